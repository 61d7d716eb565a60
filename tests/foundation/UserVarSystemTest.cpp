/*
 * Checks user variables from a single value up to the whole system: how text, float, int and bool
 * readings follow each other, how configuration files load, and how saved values are written back.
 * The system tests run in a fixture that makes a fresh pair of folders for each test. The files
 * are read while install() runs, so a test writes its configuration files first and installs
 * afterwards. Calling install() again against the same folders plays the part of a restart, which
 * is how saved values are read back. Log texts land in vectors of the fixture, where tests compare
 * them.
 */
#include "foundation/UserVarSystem.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "platform/linux/LinuxFileSystem.h"

namespace {

// Borrows the vectors and copies each text into them, so they must outlive the installed log. The
// fixture keeps to this: its vectors are members, and TearDown() destroys the log system before
// they go.
struct ErrorLog : public LogSystemBase {
    explicit ErrorLog(std::vector<String>* errors, std::vector<String>* developer,
                      std::vector<String>* warnings = nullptr)
        : errors_(errors), developer_(developer), warnings_(warnings)
    {
    }
    void printError(const String& text) override { errors_->push_back(text); }
    void printDeveloper(const String& text) override { developer_->push_back(text); }
    void printWarning(const String& text) override
    {
        // The warnings vector is optional and defaults to null; the other two are used unchecked,
        // so they must be given.
        if (warnings_)
            warnings_->push_back(text);
    }

    std::vector<String>* errors_;
    std::vector<String>* developer_;
    std::vector<String>* warnings_;
};

// A read-only and a writable user folder under a temporary folder, a file
// system pointing at them, and a command system for the console commands.
class UserVarSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quellmoor-uservar-XXXXXX";
        const char* made = mkdtemp(pattern);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with an
        // empty root.
        ASSERT_NE(made, nullptr);
        root = made;
        std::filesystem::create_directories(root + "/ro");
        std::filesystem::create_directories(root + "/rw");
        // The log goes in first, so that whatever the systems set up after it print is already
        // captured.
        LogSystemBase::install(new ErrorLog(&errors, &developer, &warnings));
        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem::instance()->setDirectory(DirReadOnlyUser, root + "/ro");
        FileSystem::instance()->setDirectory(DirWritableUser, root + "/rw");
        CommandSystem::create();
    }

    void TearDown() override
    {
        // The systems go down in the reverse of the order they came up: the variables that
        // install() added, then the commands, the files and the log.
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
        LogSystemBase::destroy();
        // With an error code, remove_all() reports a failure instead of throwing, so a folder that
        // can't be deleted doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void writeConfig(const std::string& folder, const std::string& name, const std::string& text)
    {
        // Writing a std::string in binary mode keeps NUL bytes and line ends as given. The
        // sixteen-bit and damaged-file tests need that.
        std::ofstream out(root + "/" + folder + "/" + name, std::ios::binary);
        out << text;
    }

    // A missing file gives the same empty text as an empty one. Tests that need to tell them apart
    // ask std::filesystem::exists().
    std::string readUserConfig() const
    {
        std::ifstream in(root + "/rw/user.cfg", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Replaces the system of an earlier call, and its variables with it. Pointers taken before a
    // second call must be fetched again; only a UserVarHandle notices the change.
    UserVarSystemBase* install()
    {
        UserVarSystemBase::install(new UserVarSystem());
        UserVarSystemBase* vars = UserVarSystemBase::instance();
        vars->registerCommands();
        return vars;
    }

    // A true result says that the command was run, not that it changed anything: addFloatUserVar
    // on an unknown name passes here too.
    void run(const String& line) { EXPECT_TRUE(CommandSystem::instance()->executeCommand(line, false)) << line; }

    std::string root;
    std::vector<String> errors;
    std::vector<String> developer;
    std::vector<String> warnings;
};

// ---------------------------------------------------------------- one variable

TEST(UserVarTest, TextSetsTheFloatAndIntReadings)
{
    struct Case {
        const char* text;
        float floatValue;
        int intValue;
        bool boolValue;
    };
    // The number is read from the start of the text, so "12abc" gives 12 and "true" gives 0. The
    // bool follows the int and not the float or the word: "0.5" reads as 0.5, its int is 0, and so
    // its bool is false.
    const Case cases[] = {
        {"2.7", 2.7f, 2, true},  {"true", 0.0f, 0, false},   {"0.5", 0.5f, 0, false},
        {"-3", -3.0f, -3, true}, {"12abc", 12.0f, 12, true}, {"", 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UserVar var("v");
        // A new variable already holds the empty text, so without another text first the last case
        // would set nothing and only look at initial values.
        var.setString("seed", true);
        var.setString(c.text, true);
        EXPECT_EQ(var.getString(), c.text);
        EXPECT_FLOAT_EQ(var.getFloat(), c.floatValue);
        EXPECT_EQ(var.getInt(), c.intValue);
        EXPECT_EQ(var.getBool(), c.boolValue);
    }
}

TEST(UserVarTest, NumbersSetTheText)
{
    UserVar var("v");
    var.setFloat(0.5f, true);
    EXPECT_EQ(var.getString(), "0.500000");
    EXPECT_EQ(var.getInt(), 0);
    EXPECT_FALSE(var.getBool());
    // The int reading cuts towards zero: -2.7 gives -2, where rounding down would give -3.
    var.setFloat(-2.7f, true);
    EXPECT_EQ(var.getInt(), -2);
    var.setInt(42, true);
    EXPECT_EQ(var.getString(), "42");
    EXPECT_FLOAT_EQ(var.getFloat(), 42.0f);

    // Floats outside the int range hold the int reading at its limits.
    var.setFloat(1e20f, true);
    EXPECT_EQ(var.getInt(), 2147483647);
    var.setFloat(-1e20f, true);
    // The lowest int is written as a subtraction because 2147483648 on its own doesn't fit an int.
    EXPECT_EQ(var.getInt(), -2147483647 - 1);
    // NaN compares false with both limits, so clamping by comparison alone would let it through to
    // an int conversion that C++ leaves undefined. It has to read as 0.
    var.setFloat(std::nanf(""), true);
    EXPECT_EQ(var.getInt(), 0);
}

TEST(UserVarTest, OnlyRealChangesCountAndTheFirstChangeIsTheDefault)
{
    UserVar var("v");
    // The text is already empty, so this is no change, and the default stays open for the first
    // text that differs.
    var.setString("", true);
    EXPECT_FALSE(var.hasChanged());
    EXPECT_FALSE(var.hasDefault());

    var.setString("1", true);
    EXPECT_TRUE(var.hasChanged());
    EXPECT_EQ(var.getDefault(), "1");
    var.clearChanged();

    var.setString("1", true);
    // Changes are judged by text: setInt(1) produces "1", which the variable already holds.
    var.setInt(1, true);
    EXPECT_FALSE(var.hasChanged());

    // Equal as a number but different as text, so it counts as a change. The default was fixed by
    // the first change and stays "1".
    var.setString("1.0", true);
    EXPECT_TRUE(var.hasChanged());
    EXPECT_EQ(var.getDefault(), "1");

    var.setString("7", true);
    var.resetToDefault();
    EXPECT_EQ(var.getString(), "1");
}

// ---------------------------------------------------------------- registry

TEST_F(UserVarSystemTest, NamesIgnoreCaseAndMissingNamesReadEmpty)
{
    UserVarSystemBase* vars = install();
    vars->setString("r_Width", "1024");
    EXPECT_EQ(vars->getInt("R_WIDTH"), 1024);
    // Comparing pointers shows that both spellings reach one variable, not two with equal values.
    EXPECT_EQ(vars->find("r_width", "", false), vars->find("R_Width", "", false));
    EXPECT_EQ(vars->getString("absent"), "");
    EXPECT_EQ(vars->getInt("absent"), 0);
    EXPECT_FALSE(vars->getBool("absent"));
    // With false, find() doesn't create. Coming after the three reads above, this also shows that
    // reading an unknown name leaves nothing behind.
    EXPECT_EQ(vars->find("absent", "", false), nullptr);
}

TEST_F(UserVarSystemTest, NewVariablesReportAChangeOnlyForANonEmptyDefault)
{
    UserVarSystemBase* vars = install();
    // The default is applied to an empty variable: "5" differs from the empty text and counts as a
    // change, while an empty default changes nothing. That leaves the default of b open, so the
    // later "x" becomes it.
    UserVar* withText = vars->find("a", "5", true);
    UserVar* empty = vars->find("b", "", true);
    EXPECT_TRUE(withText->hasChanged());
    EXPECT_FALSE(empty->hasChanged());
    empty->setString("x", true);
    EXPECT_EQ(empty->getDefault(), "x");
}

TEST_F(UserVarSystemTest, ConsoleCommandsSetToggleClearAndAdd)
{
    UserVarSystemBase* vars = install();
    // Toggling an unknown name creates it, as if it had been off: the first call gives "1", the
    // second "0".
    run("toggleUserVar fresh");
    EXPECT_EQ(vars->getString("fresh"), "1");
    run("toggleUserVar fresh");
    EXPECT_EQ(vars->getString("fresh"), "0");

    run("setUserVar speed 1");
    // The sum is stored as a float, so its text has six decimals: 1 + 0.25 becomes "1.250000",
    // although "1" was set as plain text.
    run("addFloatUserVar speed 0.25");
    EXPECT_EQ(vars->getString("speed"), "1.250000");

    // Unlike toggling, adding to an unknown name must not create it.
    run("addFloatUserVar nothing 1");
    EXPECT_EQ(vars->find("nothing", "", false), nullptr);

    run("clearUserVar speed");
    EXPECT_EQ(vars->getString("speed"), "");
    EXPECT_EQ(vars->getInt("speed"), 0);
}

TEST_F(UserVarSystemTest, AddingFloatsNeverStoresAValueThatIsNotFinite)
{
    // Save makes each change reach user.cfg, which the last check of this test reads.
    writeConfig("ro", "default.cfg", "developer 1 Save\n");
    UserVarSystemBase* vars = install();
    // FLT_MAX is about 3.4e38. The first step overshoots it and is held there. The second gives
    // 3.4e38 - 1e39 = -6.6e38, which is held at -FLT_MAX; an amount limited to the float range
    // before adding would give 0 instead. In the last step 0.5 is far below the precision of so
    // large a float, so the value stays.
    const struct {
        const char* amount;
        float expected;
    } steps[] = {{"1e39", FLT_MAX}, {"-1e39", -FLT_MAX}, {"1e39", FLT_MAX}, {"0.5", FLT_MAX}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.amount);
        run(String("addFloatUserVar developer ") + step.amount);
        EXPECT_TRUE(std::isfinite(vars->getFloat("developer")));
        EXPECT_FLOAT_EQ(vars->getFloat("developer"), step.expected);
    }
    // A text too large for a float reads as the largest float.
    vars->setString("developer", "-1e39");
    EXPECT_FLOAT_EQ(vars->getFloat("developer"), -FLT_MAX);
    run("addFloatUserVar developer -1e39");
    EXPECT_FLOAT_EQ(vars->getFloat("developer"), -FLT_MAX);
    // Printing a float that is not finite gives a text with one of these words, so finding neither
    // shows that no such value was saved.
    for (const char* word : {"nan", "inf"})
        EXPECT_EQ(readUserConfig().find(word), std::string::npos) << readUserConfig();
}

TEST_F(UserVarSystemTest, CompletionAndPrefixListsFollowNameOrder)
{
    UserVarSystemBase* vars = install();
    vars->setString("r_width", "1");
    vars->setString("R_height", "2");
    vars->setString("s_volume", "3");
    // The second argument is the name offered last: empty starts at the first match, and a name
    // gives the match after it. An empty result means that the matches are used up; s_volume lacks
    // the prefix and isn't offered.
    EXPECT_EQ(vars->completeName("r_", ""), "R_height");
    EXPECT_EQ(vars->completeName("r_", "r_height"), "r_width");
    EXPECT_EQ(vars->completeName("r_", "r_width"), "");

    Array<UserVar*> found;
    // The array receives pointers to the variables of the system, so it is of no use after another
    // install().
    vars->collectByPrefix("R_", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->getName(), "R_height");
    EXPECT_EQ(found[1]->getName(), "r_width");
}

TEST_F(UserVarSystemTest, PrintVarsListsEveryVariable)
{
    UserVarSystemBase* vars = install();
    vars->setString("b", "two words");
    vars->setString("A", "1");
    // Drops what installing may have printed, since the whole vector is compared below.
    developer.clear();
    vars->printVars();
    // Sorted by name without regard to case, so A comes first although b was set before it. A
    // value with a blank is printed without the quotes it would get in user.cfg.
    const std::vector<String> expected = {"2 Vars\n", "-----------\n", "A - 1\n", "b - two words\n"};
    EXPECT_EQ(developer, expected);
}

// ---------------------------------------------------------------- configuration files

TEST_F(UserVarSystemTest, FilesAreReadInOrderAndOnlyDefaultMarksVariables)
{
    // Covers the forms a line can take: flags in different case, a quoted value, a name with no
    // value, and a variable that starts on the line where a block comment ends.
    writeConfig("ro", "default.cfg",
                "// shipped settings\n"
                "r_width 800 Save vidRestart\n"
                "r_title \"My Game\" save\n"
                "s_volume 5 Save\n"
                "empty\n"
                "/* a block\n comment */ r_fov 90\n");
    writeConfig("ro", "build.cfg", "s_volume 6 Save\nbuildOnly yes save\n");
    writeConfig("ro", "zones.cfg", "zone 1\n");
    writeConfig("rw", "zones.cfg", "zone 2\n");
    // Read last, so s_volume goes from 5 to 6 to 7. In the same way the writable zones.cfg wins
    // over the read-only one.
    writeConfig("rw", "user.cfg", "s_volume 7\nuserOnly 1 Save\n");
    UserVarSystemBase* vars = install();

    EXPECT_EQ(vars->getString("r_width"), "800");
    UserVar* width = vars->find("r_width", "", false);
    ASSERT_NE(width, nullptr);
    EXPECT_TRUE(width->isSave());
    EXPECT_TRUE(width->isVidRestart());
    EXPECT_EQ(vars->getString("r_title"), "My Game");
    EXPECT_TRUE(vars->find("r_title", "", false)->isSave());
    EXPECT_EQ(vars->getString("s_volume"), "7");
    EXPECT_EQ(vars->getString("zone"), "2");
    EXPECT_EQ(vars->getString("r_fov"), "90");
    ASSERT_NE(vars->find("empty", "", false), nullptr);
    EXPECT_EQ(vars->getString("empty"), "");
    // Both lines carry the save flag, but outside default.cfg it has no effect, so a user.cfg
    // can't add variables to the saved set.
    EXPECT_FALSE(vars->find("buildOnly", "", false)->isSave());
    EXPECT_FALSE(vars->find("userOnly", "", false)->isSave());
    EXPECT_TRUE(vars->isReady());
}

TEST_F(UserVarSystemTest, ReadingFilesNeverRewritesUserConfig)
{
    writeConfig("ro", "default.cfg", "volume 5 Save\n");
    writeConfig("rw", "user.cfg", "volume 7\n");
    install();
    EXPECT_EQ(readUserConfig(), "volume 7\n");
}

TEST_F(UserVarSystemTest, KeyBindingLinesDoNotBecomeVariables)
{
    // This fixture creates no key binding system, so the lines have to be skipped whole, in either
    // spelling. The count of 1 shows that neither the keyword, the binding names nor the trailing
    // word became a variable.
    writeConfig("ro", "default.cfg", "VirtualKey Attack \"Left Mouse\" extra\nvirtualkey Jump \"Space\"\nafter 1\n");
    UserVarSystemBase* vars = install();
    EXPECT_EQ(vars->getVarCount(), 1);
    EXPECT_EQ(vars->getString("after"), "1");
}

TEST_F(UserVarSystemTest, SixteenBitFilesAreRead)
{
    const std::string text = "name \"Ana Lee\"\r\nlevel 3\r\n";
    // The byte order mark of little-endian UTF-16. Each character below follows as its low byte
    // and a zero byte, so "n" becomes 6E 00.
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    writeConfig("ro", "default.cfg", bytes);
    UserVarSystemBase* vars = install();
    EXPECT_EQ(vars->getString("name"), "Ana Lee");
    EXPECT_EQ(vars->getInt("level"), 3);
}

TEST_F(UserVarSystemTest, DamagedFilesKeepWhatParsed)
{
    // Holds NUL bytes, so it is turned into a string by its size, less the terminator. Built from
    // the pointer alone, the string would end at the first NUL.
    const char junk[] = "good 1\n\x01\x02\x80\x93 \x94\x94\x93\n\0\0\0 bin\n";
    // Each text starts with the good line and then breaks off or goes wrong in its own way: open
    // quotes, open comments, an empty name, control bytes, or no line end.
    const std::vector<std::string> texts = {
        "good 1\nbad \"never closed\nlater 2\n",
        "good 1\n/* never closed\nlater 2\n",
        "good 1\n\"\" 5\nx",
        std::string(junk, sizeof(junk) - 1),
        std::string("good 1\nstop \xFF after 2\n"),
        "good 1\n\"",
        "good 1\n   \t \n\n//\n/*",
        "good",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        writeConfig("ro", "default.cfg", text);
        UserVarSystemBase* vars = install();
        ASSERT_NE(vars->find("good", "", false), nullptr);
        // The last text is a name alone: the variable exists, with an empty value.
        EXPECT_EQ(vars->getString("good"), text == "good" ? "" : "1");
        // A quoted empty name, as in the third text, must not create a variable without a name.
        EXPECT_EQ(vars->find("", "", false), nullptr);
    }
}

TEST_F(UserVarSystemTest, SavedVariablesRewriteUserConfigOnEveryChange)
{
    // The quoted empty value keeps its place in the line. Without it, Save would be read as the
    // value of last and not as the flag.
    writeConfig("ro", "default.cfg", "name player Save\nvolume 5 Save\nlast \"\" Save\nnotSaved 1\n");
    install();

    run("setUserVar name \"Ana Lee\"");
    // Saved variables in name order, with quotes only where the value needs them: "Ana Lee" has a
    // blank, 5 has none, and the empty value leaves just the blank after its name. A blank line
    // closes the variables; key bindings come after it when there are any.
    EXPECT_EQ(readUserConfig(), "last \nname \"Ana Lee\"\nvolume 5\n\n");

    run("setUserVar name Bo");
    EXPECT_EQ(readUserConfig(), "last \nname Bo\nvolume 5\n\n");
    // Neither working file may stay behind once the write is complete.
    EXPECT_FALSE(std::filesystem::exists(root + "/rw/user.cfg.tmp"));
    EXPECT_FALSE(std::filesystem::exists(root + "/rw/user.cfg.bak"));

    // Changing a variable that is not saved, or to the text it has, writes nothing.
    std::filesystem::remove(root + "/rw/user.cfg");
    run("setUserVar notSaved 2");
    run("setUserVar name Bo");
    EXPECT_FALSE(std::filesystem::exists(root + "/rw/user.cfg"));
}

TEST_F(UserVarSystemTest, SavedValuesReadBackUnchanged)
{
    // Values that would come back changed if written carelessly: inner quotes, text that looks
    // like a comment, a tab and backslashes.
    const std::vector<std::string> values = {"two words", "say \"hi\"", "a // not a comment",
                                             "/* x */",   "tab\there",  "back\\slash",
                                             "\"",        "plain"};
    writeConfig("ro", "default.cfg", "v x Save\n");
    UserVarSystemBase* vars = install();
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        // Setting the value writes user.cfg. If its line were dropped or misread, the new system
        // would show the "x" of default.cfg or a damaged text.
        vars->setString("v", value);
        install();  // reads default.cfg, then the user.cfg just written
        vars = UserVarSystemBase::instance();
        EXPECT_EQ(vars->getString("v"), value) << readUserConfig();
    }
}

TEST_F(UserVarSystemTest, ValuesWithoutAFormThatReadsBackAreNotSaved)
{
    writeConfig("ro", "default.cfg", "v x Save\nw y Save\n");
    UserVarSystemBase* vars = install();
    // A second saved variable shows that one value that can't be written doesn't stop the rest of
    // the file.
    vars->setString("w", "kept");
    // The first two need quotes, and their last backslash would stand right before the closing
    // quote and turn it into part of the text. The third would break its line in two.
    for (const std::string value : {"two words\\", "say \"hi\\", "line\nend"}) {
        SCOPED_TRACE(value);
        warnings.clear();
        vars->setString("v", value);
        // The line of v is left out entirely, so the next start gives v the "x" of default.cfg and
        // not a damaged value.
        EXPECT_EQ(readUserConfig(), "w kept\n\n");
        EXPECT_EQ(warnings,
                  (std::vector<String>{
                      "v is not saved in user.cfg: its value can't be written so that it reads back the same\n"}));
        EXPECT_EQ(vars->getString("v"), value) << "the value itself stays as set";
    }
    // Without a blank the backslash needs no quotes and reads back.
    vars->setString("v", "ends\\");
    install();
    EXPECT_EQ(UserVarSystemBase::instance()->getString("v"), "ends\\");
}

TEST_F(UserVarSystemTest, UnwritableUserConfigIsSkipped)
{
    writeConfig("ro", "default.cfg", "v 1 Save\n");
    UserVarSystemBase* vars = install();
    // A folder below a plain file can never be made.
    writeConfig("rw", "plainFile", "x");
    // Moved only after install(), so the variables load normally and just the later write meets
    // the bad path.
    FileSystem::instance()->setDirectory(DirWritableUser, root + "/rw/plainFile/User");
    errors.clear();
    vars->setString("v", "2");
    EXPECT_EQ(vars->getString("v"), "2");
    // A user folder that can't be made is not treated as an error: the value is set, and nothing
    // is logged as an error.
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(std::filesystem::exists(root + "/rw/plainFile/User/user.cfg"));
}

// ---------------------------------------------------------------- handles

TEST_F(UserVarSystemTest, HandlesKeepConfiguredValuesOverTheirDefault)
{
    writeConfig("ro", "default.cfg", "r_shadows 0\n");
    install();
    UserVarHandle shadows;
    // The default given to bind() is used only when the variable doesn't exist yet. Here
    // default.cfg has already set it, so both value and default stay "0", and the other spelling
    // finds the same variable.
    shadows.bind("R_SHADOWS", "1");
    EXPECT_EQ(shadows.getInt(), 0);
    EXPECT_EQ(UserVarSystemBase::instance()->find("r_shadows", "", false)->getDefault(), "0");

    UserVarHandle fresh;
    fresh.bind("fresh", "3");
    EXPECT_EQ(fresh.getString(), "3");
    // The non-empty default counts as a change, so code that polls hasChanged() also sees the
    // starting value once.
    EXPECT_TRUE(fresh.hasChanged());
    fresh.clearChanged();
    EXPECT_FALSE(fresh.hasChanged());
    fresh.setInt(4);
    EXPECT_TRUE(fresh.hasChanged());
    EXPECT_EQ(fresh.getFloat(), 4.0f);
}

TEST_F(UserVarSystemTest, UnboundOrStaleHandlesReadEmptyAndSaySo)
{
    install();
    UserVarHandle unbound;
    // With false the check is silent, as the empty error list shows. The two reads that follow
    // report one error each, hence the count of 2.
    EXPECT_FALSE(unbound.isValid(false));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(unbound.getInt(), 0);
    EXPECT_EQ(unbound.getString(), "");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Trying to reference a userVar before it has been set up!\n");

    UserVarHandle stale;
    stale.bind("v", "1");
    EXPECT_TRUE(stale.getBool());
    install();  // the variable it referred to is gone
    EXPECT_FALSE(stale.isValid(false));
    EXPECT_FALSE(stale.getBool());
    // Must neither crash nor write to the variable that is gone. The destroy() after it takes this
    // further: the handle has to answer with no system at all.
    stale.setInt(5);
    UserVarSystemBase::destroy();
    EXPECT_FALSE(stale.isValid(true));
}

TEST_F(UserVarSystemTest, SetSaveThroughAHandleMarksTheVariable)
{
    install();
    UserVarHandle name;
    name.bind("name", "x");
    // Has to come before the new text: a change to a variable that isn't saved writes nothing.
    name.setSave(true);
    name.setString("Cy");
    EXPECT_EQ(readUserConfig(), "name Cy\n\n");
}

}
