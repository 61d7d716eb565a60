/*
 * Drives the debug console through its public calls and checks what it shows, what lands in
 * log.txt and how typed keys behave. Most tests run on a fixture that builds the systems over a
 * temporary folder; the start tests build just what they need, because they look at the time
 * before and during init. Log calls and typed lines both end up as console lines, which the tests
 * read newest first, while the file is read back from disk in the order written. The systems are
 * process-wide singletons, so each test has to destroy what it created.
 */
#include "foundation/DebugSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxFileSystem.h"

namespace {

// The handlers are plain functions without access to the fixture, so their results go into globals
// that SetUp clears. A count left over from an earlier test would otherwise be mistaken for a call
// in this one.
int internalRuns = 0;
std::vector<Array<String>> typedRuns;

void internalHandler(const Array<String>&)
{
    ++internalRuns;
}

void typedHandler(const Array<String>& args)
{
    typedRuns.push_back(args);
}

// Every system the console talks to, set up in start-up order, with the
// writable user folder in a temporary folder.
class DebugSystemTest : public testing::Test {
protected:
    // The debug system is created before the log system, but init waits until the file system and
    // the variables exist, since it opens log.txt in the writable folder. Commands are registered
    // last, once both owners are in place.
    void SetUp() override
    {
        internalRuns = 0;
        typedRuns.clear();
        char pattern[] = "/tmp/quellmoor-debug-XXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the pattern has to be a
        // writable array and not a pointer to a literal.
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        std::filesystem::create_directories(root + "/ro");
        std::filesystem::create_directories(root + "/rw");

        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem::instance()->setDirectory(DirReadOnlyUser, root + "/ro");
        FileSystem::instance()->setDirectory(DirWritableUser, root + "/rw");
        DebugSystem::create();
        LogSystemBase::install(new LogSystem());
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystem());
        debug = DebugSystem::instance();
        debug->init();
        CommandSystem::instance()->registerCommands();
        UserVarSystemBase::instance()->registerCommands();
        vars = UserVarSystemBase::instance();
    }

    // Tears down in reverse order of set-up. The folder goes last, after the debug system that
    // writes log.txt into it is gone.
    void TearDown() override
    {
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        LogSystemBase::destroy();
        DebugSystem::destroy();
        FileSystem::destroy();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Copies the lines into a vector so that a test can compare the whole console with one
    // expected list. The front is the newest line, so expected lists read from bottom to top in
    // time.
    std::vector<String> console() const
    {
        const auto& lines = debug->getConsoleLines();
        return std::vector<String>(lines.begin(), lines.end());
    }

    // Opens the file separately while the console may still be logging, so it sees just what has
    // already been handed to the operating system. Binary mode keeps the bytes as written.
    std::string readLog() const
    {
        std::ifstream in(root + "/rw/log.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sends one key press per character. The key code 100 stands for an ordinary key here, as the
    // character travels in the last argument; the cast keeps characters above 127 from turning
    // negative.
    void type(const std::string& text)
    {
        for (char c : text)
            debug->onKey(100, true, false, static_cast<unsigned char>(c));
    }

    // Sends a key with no character and also checks that the console reports it as handled, even
    // where the key has nothing to do.
    void press(int key) { EXPECT_TRUE(debug->onKey(key, true, false)); }

    void enter(const std::string& text)
    {
        type(text);
        press(DebugSystem::KeyEnter);
    }

    std::string root;
    DebugSystem* debug = nullptr;
    UserVarSystemBase* vars = nullptr;
};

TEST(DebugSystemStartTest, LinesBeforeInitWaitForIt)
{
    DebugSystem::create();
    LogSystemBase::install(new LogSystem());
    logPrint("early\n");
    // An error gets a colour prefix on the console, which is why this line is later searched for
    // while the others are compared whole.
    logError("early error\n");
    DebugSystem::instance()->print("direct\n");
    EXPECT_TRUE(DebugSystem::instance()->getConsoleLines().empty());
    EXPECT_FALSE(DebugSystem::instance()->isInitialised());

    // Without a user-variable system or a file system the console still works.
    DebugSystem::instance()->init();
    logPrint("late\n");
    const auto& lines = DebugSystem::instance()->getConsoleLines();
    const std::vector<String> newestFirst(lines.begin(), lines.end());
    ASSERT_EQ(newestFirst.size(), 4u);
    EXPECT_EQ(newestFirst[0], "late\n");
    EXPECT_EQ(newestFirst[1], "direct\n");
    EXPECT_NE(newestFirst[2].find("early error\n"), std::string::npos);
    EXPECT_EQ(newestFirst[3], "early\n");
    LogSystemBase::destroy();
    DebugSystem::destroy();
    // Both systems are gone by now; the test passes here if logging without them simply returns.
    logPrint("after\n");
}

// What goes wrong before the log opens (a damaged archive, too many
// bindings) reaches log.txt; a flood of such lines is cut with one line.
// A user folder that cannot be written leaves the log nowhere to go: one
// line on the error output says so.
TEST(DebugSystemStartTest, UnwritableLogIsReportedOnceOnStandardError)
{
    char pattern[] = "/tmp/quellmoor-debug-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // A regular file sits where a folder is needed, so no folder can be made below it. Unlike
    // removed write permission, this also fails for a superuser.
    std::ofstream(root + "/notAFolder") << "a file where the user folder should be";
    FileSystem::install(new LinuxFileSystem(), "Assets");
    FileSystem::instance()->setDirectory(DirWritableUser, root + "/notAFolder/User");
    DebugSystem::create();
    LogSystemBase::install(new LogSystem());
    testing::internal::CaptureStderr();
    DebugSystem::instance()->init();
    // Gives the console a second occasion to complain after init, so that a message repeated for
    // each line would be caught.
    logWarning("Could not save user.cfg\n");
    const std::string said = testing::internal::GetCapturedStderr();
    // Clean-up comes before the checks because a failing ASSERT leaves the test at once and would
    // leave the singletons behind for the next one.
    DebugSystem::destroy();
    LogSystemBase::destroy();
    FileSystem::destroy();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    const std::string line = "Cannot write log.txt in " + root + "/notAFolder/User";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    // Searches again from one character past the first hit; finding nothing proves the message
    // came once.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos);
}

TEST(DebugSystemStartTest, EarlyLinesReachTheLogFile)
{
    char pattern[] = "/tmp/quellmoor-debug-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    FileSystem::install(new LinuxFileSystem(), "Assets");
    FileSystem::instance()->setDirectory(DirWritableUser, root);
    DebugSystem::create();
    LogSystemBase::install(new LogSystem());
    // Five lines more than the limit: numbers 0 to maxEarlyLines - 1 are kept, and the five from
    // maxEarlyLines on are dropped and counted in the closing line. The earliest lines survive,
    // not the latest.
    for (int i = 0; i < DebugSystem::maxEarlyLines + 5; ++i)
        logWarning("Could not open archive %d\n", i);
    DebugSystem::instance()->init();
    // Destroyed before the file is read, so the check covers the finished log.
    DebugSystem::destroy();
    LogSystemBase::destroy();
    FileSystem::destroy();

    std::ifstream in(root + "/log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("Could not open archive 0\n"), std::string::npos);
    EXPECT_NE(log.find(formatString("Could not open archive %d\n", DebugSystem::maxEarlyLines - 1)), std::string::npos);
    EXPECT_EQ(log.find(formatString("Could not open archive %d\n", DebugSystem::maxEarlyLines)), std::string::npos);
    EXPECT_NE(log.find("5 more lines from before the log opened were not kept\n"), std::string::npos);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

TEST_F(DebugSystemTest, LineKindsGetTheirPrefixesAndTheLogGetsPlainText)
{
    vars->setString("logfile", "2");
    logPrint("plain %d\n", 1);
    logDeveloper("developer\n");
    logWarning("warning\n");
    // The colour codes inside the text stay on the console, after the ^c001 prefix for errors, but
    // are stripped for the file, which gets "error Hot".
    logError("error ^c005Hot^c145\n");
    const std::vector<String> expected = {"^c001error ^c005Hot^c145\n", "^c005warning\n", "developer\n", "plain 1\n"};
    EXPECT_EQ(console(), expected);
    EXPECT_EQ(readLog(), "plain 1\ndeveloper\nwarning\nerror Hot\n");
}

TEST_F(DebugSystemTest, DeveloperZeroHidesDeveloperLinesOnly)
{
    vars->setString("developer", "0");
    logDeveloper("hidden\n");
    // The echo of a typed line and the answer of help are developer lines, so neither appears in
    // the expected list with developer at 0.
    enter("help");
    enter("nothing here");
    logError("shown\n");
    // An unknown command is answered as a warning, which shows.
    const std::vector<String> expected = {"^c001shown\n", "^c005Unknown command - nothing here\n"};
    EXPECT_EQ(console(), expected);
}

TEST_F(DebugSystemTest, HelpGivesGeneralOrCommandHelp)
{
    enter("help");
    // The name is typed in capitals but found all the same, and the answer shows the registered
    // spelling.
    enter("help TOGGLEUSERVAR");
    const std::vector<String> expected = {
        "toggleUserVar string varName - Toggles the user var specified\n",
        "help TOGGLEUSERVAR\n",
        "Type help <VarName> for help on a specific command\n",
        "Type printvars for a list of valid user vars\n",
        "Type printcommands for a list of valid commands\n",
        "help\n",
    };
    EXPECT_EQ(console(), expected);
}

TEST_F(DebugSystemTest, LongLinesAreSplitWithIndentedContinuations)
{
    // A console line holds 80 characters. The first piece takes 80 of the 170; continuations spend
    // two on the indent and carry 78, so the rest is 78 and then 12. The last piece is the newest
    // and comes first.
    const std::string text(170, 'x');
    logPrint("%s", text.c_str());
    const std::vector<String> expected = {"  " + std::string(12, 'x'), "  " + std::string(78, 'x'),
                                          std::string(80, 'x')};
    EXPECT_EQ(console(), expected);

    // Exactly 80 characters fit without a split, so the count goes from three to four.
    logPrint("%s", std::string(80, 'y').c_str());
    EXPECT_EQ(console().size(), 4u);
}

TEST_F(DebugSystemTest, AVeryLongLineIsSplitInOnePass)
{
    // Cutting a line of some megabytes by copying what is left after each
    // piece would not end in any reasonable time.
    std::string text(4 * 1024 * 1024, 'v');
    text += "end";
    debug->print(text);
    const std::vector<String> lines = console();
    ASSERT_EQ(lines.size(), 100u);
    // The length of the last piece: 4194307 characters less the first 80 leave 4194227, and the
    // remainder by 78 is 11. The newest line is thus the indent, eight v and "end".
    const size_t rest = (text.size() - 80) % 78;
    EXPECT_EQ(lines.front(), "  " + std::string(rest - 3, 'v') + "end");
    EXPECT_EQ(lines[1], "  " + std::string(78, 'v'));
    // Splitting concerns the console alone; the file gets the text in one piece, including what
    // the limit of 100 lines has already pushed off the console.
    EXPECT_EQ(readLog(), text);
}

TEST_F(DebugSystemTest, TheConsoleKeepsAtMostTheConfiguredNumberOfLines)
{
    for (int i = 0; i < 101; ++i)
        logPrint("line %d\n", i);
    std::vector<String> lines = console();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 100\n");
    EXPECT_EQ(lines.back(), "line 1\n");

    // A lower limit takes effect with the next print, which cuts the list down to 10 in one go.
    vars->setString("d_maxConsoleLines", "10");
    logPrint("one more\n");
    EXPECT_EQ(console().size(), 10u);
    // A limit of 0 still leaves the newest line.
    vars->setString("d_maxConsoleLines", "0");
    logPrint("last\n");
    EXPECT_EQ(console().size(), 1u);
}

TEST_F(DebugSystemTest, LogFileSettingControlsWritingAndEveryLineReachesTheFileAtOnce)
{
    // This setting governs the file alone: the line is missing from the log but is still the
    // oldest on the console.
    vars->setString("logfile", "0");
    logPrint("not written\n");
    // Read while the log is still open: what a crash right now would leave.
    vars->setString("logfile", "1");
    logPrint("written 1\n");
    EXPECT_EQ(readLog(), "written 1\n");
    vars->setString("logfile", "2");
    logPrint("written 2\n");
    EXPECT_EQ(readLog(), "written 1\nwritten 2\n");
    EXPECT_EQ(console().front(), "written 2\n");
    EXPECT_EQ(console().back(), "not written\n");
}

TEST_F(DebugSystemTest, InitEmptiesAnOldLog)
{
    vars->setString("logfile", "2");
    logPrint("first run\n");
    // Only the debug system is restarted, over the same folder, so log.txt from the first run is
    // still there when init opens it. The fixture's pointer must be fetched again, since the old
    // object is gone.
    DebugSystem::destroy();
    DebugSystem::create();
    debug = DebugSystem::instance();
    debug->init();
    EXPECT_EQ(readLog(), "");
    logPrint("second run\n");
    EXPECT_EQ(readLog(), "second run\n");
}

TEST_F(DebugSystemTest, PrintStatsWritesItsHeading)
{
    debug->printStats();
    // The heading keeps its leading newline within a single entry: text is not split at newlines.
    const std::vector<String> expected = {"-----------------\n", "-----------------\n", "\nDebug System Stats\n"};
    EXPECT_EQ(console(), expected);
}

TEST_F(DebugSystemTest, LinesFromTwoThreadsAllArrive)
{
    // Two threads print 200 lines each, which the default limit of 100 would cut; with 1000 a
    // total below 400 means a lost line.
    vars->setString("d_maxConsoleLines", "1000");
    vars->setString("logfile", "2");
    auto work = [] {
        for (int i = 0; i < 200; ++i)
            logPrint("%d\n", i);
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(console().size(), 400u);
    const std::string log = readLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 400);
}

// ---------------------------------------------------------------- typed lines

TEST_F(DebugSystemTest, TypedLinesSetOrShowVariablesAndRunCommandsUntrusted)
{
    // The last argument marks the command as internal. A typed line must not run it, so
    // internalRuns stays 0 below.
    CommandSystem::instance()->addCommand("secret", internalHandler, "", "", "", true);
    CommandSystem::instance()->addCommand("echo", typedHandler, "S", "text", "");
    vars->setString("r_width", "800");

    // Variable names match regardless of case, so this sets the existing r_width and does not make
    // a second variable.
    enter("R_WIDTH 1024");
    EXPECT_EQ(vars->getString("r_width"), "1024");
    enter("r_width");
    EXPECT_EQ(console().front(), "r_width - 1024\n");

    enter("secret");
    EXPECT_EQ(internalRuns, 0);
    enter("echo \"two words\"");
    ASSERT_EQ(typedRuns.size(), 1u);
    // The quotes make one argument of two words, and index 0 is the first argument, not the
    // command name.
    EXPECT_EQ(typedRuns[0][0], "two words");

    enter("unknownCommand");
    EXPECT_NE(console().front().find("Unknown command - unknownCommand\n"), std::string::npos) << console().front();
    EXPECT_EQ(debug->getInputLine(), "");
}

TEST_F(DebugSystemTest, KeysEditTheInputLine)
{
    type("abc");
    EXPECT_TRUE(debug->onKey(100, false, false, 'z'));  // releases are ignored
    press(DebugSystem::KeyBackspace);
    press(DebugSystem::KeyConsole);
    press(DebugSystem::KeyPageUp);
    press(DebugSystem::KeyHome);
    EXPECT_TRUE(debug->onKey(100, true, true, 0));  // a key without a character
    EXPECT_EQ(debug->getInputLine(), "ab");
    press(DebugSystem::KeyBackspace);
    press(DebugSystem::KeyBackspace);
    // The third backspace meets an empty line and must leave it empty.
    press(DebugSystem::KeyBackspace);
    EXPECT_EQ(debug->getInputLine(), "");
}

TEST_F(DebugSystemTest, HistoryKeepsDistinctLinesNewestFirst)
{
    press(DebugSystem::KeyUp);
    // -1 means that no history entry is selected; with an empty history neither arrow key may move
    // away from it.
    EXPECT_EQ(debug->getHistoryIndex(), -1);
    press(DebugSystem::KeyDown);
    EXPECT_EQ(debug->getHistoryIndex(), -1);

    enter("first");
    enter("second");
    // Repeating the newest line adds no entry. Entries are stored with a newline, which is left
    // out when one is brought back into the input line.
    enter("second");
    const std::vector<String> expected = {"second\n", "first\n"};
    EXPECT_EQ(std::vector<String>(debug->getHistory().begin(), debug->getHistory().end()), expected);

    // The draft is not kept. Up goes to index 0, then 1, and stays at 1 on the oldest entry; Down
    // goes back to 0 and then to -1, which empties the line.
    type("draft");
    press(DebugSystem::KeyUp);
    EXPECT_EQ(debug->getInputLine(), "second");
    press(DebugSystem::KeyUp);
    press(DebugSystem::KeyUp);
    EXPECT_EQ(debug->getHistoryIndex(), 1);
    EXPECT_EQ(debug->getInputLine(), "first");
    press(DebugSystem::KeyDown);
    EXPECT_EQ(debug->getInputLine(), "second");
    press(DebugSystem::KeyDown);
    EXPECT_EQ(debug->getHistoryIndex(), -1);
    EXPECT_EQ(debug->getInputLine(), "");
}

TEST_F(DebugSystemTest, HistoryKeepsAtMostTheConfiguredNumberOfEntries)
{
    vars->setString("d_maxConsoleHistory", "3");
    for (const char* line : {"a", "b", "c", "d"})
        enter(line);
    const std::vector<String> expected = {"d\n", "c\n", "b\n"};
    EXPECT_EQ(std::vector<String>(debug->getHistory().begin(), debug->getHistory().end()), expected);
}

TEST_F(DebugSystemTest, TabOffersCommandsThenVariablesThenNothing)
{
    CommandSystem::instance()->addCommand("r_reload", typedHandler, "", "", "");
    // An internal command is not offered, so r_hidden is missing from the offers below.
    CommandSystem::instance()->addCommand("r_hidden", typedHandler, "", "", "", true);
    vars->setString("r_width", "1");
    vars->setString("R_gamma", "1");
    type("r_");
    // Matching ignores case, so "r_" also finds R_gamma. After the last variable comes one empty
    // offer, and the next Tab starts over with the first command. The typed text stays as it was
    // throughout.
    const char* offers[] = {"r_reload", "R_gamma", "r_width", "", "r_reload"};
    for (const char* offer : offers) {
        press(DebugSystem::KeyTab);
        EXPECT_EQ(debug->getCompletion(), offer);
    }
    EXPECT_EQ(debug->getInputLine(), "r_");
}

TEST_F(DebugSystemTest, BackspaceAfterTabRemovesOnlyTheOffer)
{
    vars->setString("r_width", "1");
    type("r_w");
    press(DebugSystem::KeyTab);
    EXPECT_EQ(debug->getCompletion(), "r_width");
    press(DebugSystem::KeyBackspace);
    EXPECT_EQ(debug->getCompletion(), "");
    EXPECT_EQ(debug->getInputLine(), "r_w");
}

TEST_F(DebugSystemTest, TypingOrEnterAcceptsTheOffer)
{
    vars->setString("r_width", "1");
    type("r_w");
    press(DebugSystem::KeyTab);
    // The space accepts the offer into the input line before it is added itself, which turns "r_w"
    // into "r_width 5".
    type(" 5");
    EXPECT_EQ(debug->getInputLine(), "r_width 5");
    press(DebugSystem::KeyEnter);
    EXPECT_EQ(vars->getString("r_width"), "5");

    type("printc");
    press(DebugSystem::KeyTab);
    // Enter runs the offered name and not the typed "printc", as the history entry shows.
    press(DebugSystem::KeyEnter);
    EXPECT_EQ(debug->getHistory().front(), "printcommands\n");
}

TEST_F(DebugSystemTest, PageKeysScrollTheViewWithinTheLines)
{
    // Lines that fit the panel do not scroll.
    debug->print("one\n");
    press(DebugSystem::KeyPageUp);
    EXPECT_EQ(debug->getScrollBack(), 0);

    for (int i = 0; i < 30; ++i)
        debug->print(formatString("line %d\n", i));
    const int count = int(debug->getConsoleLines().size());
    // Scrolling needs more lines than the panel shows, so the steps below would prove nothing with
    // fewer.
    ASSERT_GT(count, DebugSystem::visibleLines);
    struct Step {
        int key;
        int scrollBack;
    };
    // A page is 10 lines. With 31 lines the view goes 10, 20, 10, then Home to 30, where Page Up
    // cannot go further, and End to 0, where Page Down cannot.
    const Step steps[] = {
        {DebugSystem::KeyPageUp, 10},        {DebugSystem::KeyPageUp, 20}, {DebugSystem::KeyPageDown, 10},
        {DebugSystem::KeyHome, count - 1},  // the oldest line at the bottom
        {DebugSystem::KeyPageUp, count - 1}, {DebugSystem::KeyEnd, 0},     {DebugSystem::KeyPageDown, 0},
    };
    for (const Step& step : steps) {
        press(step.key);
        EXPECT_EQ(debug->getScrollBack(), step.scrollBack) << "key " << step.key;
    }

    // A new line keeps a view scrolled back at its distance from the newest.
    press(DebugSystem::KeyPageUp);
    debug->print("newer\n");
    EXPECT_EQ(debug->getScrollBack(), 10);

    // Fewer lines than the view skipped: it stops at the oldest.
    press(DebugSystem::KeyHome);
    vars->setString("d_maxConsoleLines", "20");
    debug->print("after the cut\n");
    // With 20 lines left the oldest is 19 lines behind the newest, so that is the furthest the
    // view can be.
    EXPECT_EQ(debug->getScrollBack(), 19);
}

}  // namespace
