/*
 * Runs text lines through the command system and checks what each line does: which handler is
 * called, with which arguments, what is logged and what is returned. A line is split into a name
 * and arguments, looked up, checked against the command's type letters and its origin, and then
 * run, sent to a sink or refused. Handlers are plain functions that record into file-level lists,
 * and a recording log keeps the messages, so a test can compare both afterwards. The fixture
 * builds the log, the variable system and the command system anew for each test and clears the
 * lists. The return value tells whether the name was known, not whether the command ran.
 */
#include "foundation/CommandSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/LogSystem.h"
#include "foundation/UserVarSystem.h"

namespace {

// One value for each print method of the log, so a test can check how a message was reported as
// well as its text.
enum class Level { Plain, Developer, Warning, Error };

struct LoggedLine {
    Level level;
    String text;
};

// Writes into a list owned by the fixture, so the lines can be read while the log system owns this
// object. The list must outlive the log, which holds as TearDown destroys the log before the
// fixture's members go.
class RecordingLog : public LogSystemBase {
public:
    explicit RecordingLog(std::vector<LoggedLine>* lines) : lines_(lines) {}
    void print(const String& text) override { lines_->push_back({Level::Plain, text}); }
    void printDeveloper(const String& text) override { lines_->push_back({Level::Developer, text}); }
    void printWarning(const String& text) override { lines_->push_back({Level::Warning, text}); }
    void printError(const String& text) override { lines_->push_back({Level::Error, text}); }

private:
    std::vector<LoggedLine>* lines_;
};

// client and player stay null for handlers of ordinary commands, which are not passed any.
struct Call {
    std::string command;
    Array<String> args;
    ClientData* client = nullptr;
    Player* player = nullptr;
};

// The handlers have no parameter through which a test could hand them a place to record, so they
// share these lists. SetUp empties both, or calls from an earlier test would be counted again.
std::vector<Call> calls;
std::vector<String> sunk;

void recordEcho(const Array<String>& args)
{
    calls.push_back({"echo", args});
}

void recordSecret(const Array<String>& args)
{
    calls.push_back({"secret", args});
}

void recordOther(const Array<String>& args)
{
    calls.push_back({"other", args});
}

void recordServer(const Array<String>& args, ClientData* client, Player* player)
{
    calls.push_back({"server", args, client, player});
}

void sink(const String& line)
{
    sunk.push_back(line);
}

// Only appends, so a caller that sees exactly one entry knows the list was emptied before this
// ran.
void fillList(Array<Info>& list)
{
    Info info;
    info.text = "First";
    info.value = "1";
    list.push_back(info);
}

bool answerYes()
{
    return true;
}

class CommandSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        sunk.clear();
        // The log and the variable system go in before the command system, which logs through the
        // one and looks variables up in the other.
        LogSystemBase::install(new RecordingLog(&lines));
        UserVarSystemBase::install(new UserVarSystemBase());
        CommandSystem::create();
        commands = CommandSystem::instance();
        // Adds the built-in printcommands, which the help, listing and completion tests count on.
        commands->registerCommands();
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the systems the command system uses outlast
        // it.
        CommandSystem::destroy();
        UserVarSystemBase::destroy();
        LogSystemBase::destroy();
    }

    std::vector<String> texts() const
    {
        std::vector<String> result;
        for (const LoggedLine& line : lines)
            result.push_back(line.text);
        return result;
    }

    std::vector<LoggedLine> lines;
    CommandSystem* commands = nullptr;
};

// ---------------------------------------------------------------- splitting and building

TEST_F(CommandSystemTest, SplitsLinesIntoNameAndArguments)
{
    struct Case {
        const char* line;
        const char* name;
        std::vector<const char*> args;
    };
    // Spaces and tabs separate words, and quotes keep them inside one argument, which may be
    // empty. A // outside quotes ends the line, while inside quotes it is text. A line end stops
    // the split, so "quit now" is not read. The bytes 0x93 and 0x94 are curly quotes in
    // Windows-1252 and work like plain ones.
    const Case cases[] = {
        {"", "", {}},
        {"   \t ", "", {}},
        {"say hello world", "say", {"hello", "world"}},
        {"say \"hello world\" \"\" x", "say", {"hello world", "", "x"}},
        {"say\ta\t\tb", "say", {"a", "b"}},
        {"say a // the rest is a comment", "say", {"a"}},
        {"say \"a // b\"", "say", {"a // b"}},
        {"say \"x\\\"y\"", "say", {"x\"y"}},
        {"say a\nquit now", "say", {"a"}},
        {"say \x93quoted words\x94", "say", {"quoted words"}},
    };
    // One list kept across the lines, as a caller reading line after line
    // keeps it: no word of a longer line before may stay behind.
    Array<String> args = {"stale", "words", "left", "behind"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        String name = "stale";
        commands->parseCommandLine(c.line, name, args);
        EXPECT_EQ(name, c.name);
        // Stops here on a wrong count, since the loop below indexes the expected list by the size
        // of args.
        ASSERT_EQ(args.size(), c.args.size());
        for (size_t i = 0; i < args.size(); ++i)
            EXPECT_EQ(args[i], c.args[i]);
    }
}

TEST_F(CommandSystemTest, BuiltLinesSplitBackIntoTheSameArguments)
{
    // Each of these could be misread if written bare or quoted carelessly: empty text, separators,
    // quotes, backslashes next to quotes, comment starts, variable signs and curly quotes.
    const std::vector<std::string> arguments = {
        "",
        "plain",
        "two words",
        "tab\there",
        "quote\"inside",
        "\"",
        "\"\"",
        "\\",
        "back\\slash",
        "a\\\"b",
        "\\\" x",
        "x \\\"",
        "ends with quote\"",
        "http://host/path",
        "/*not a comment*/",
        "a/b",
        "/",
        "##notAVariable##",
        std::string("curly \x93quoted\x94 text"),
        std::string("\x93"),
        "-5",
        "semi;colon",
    };
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        // The second argument shows that the first one ended where it should. A quote left open
        // would swallow "after", and the count would no longer be 2.
        const Array<String> args = {String(argument), "after"};
        String line;
        CommandSystem::buildCommandLine("cmd", args, line);
        String name;
        Array<String> split;
        // Split as a remote line, for which ##name## is not substituted; otherwise
        // "##notAVariable##" would not come back as written.
        commands->parseCommandLine(line, name, split, CommandOrigin::Remote);
        EXPECT_EQ(name, "cmd");
        ASSERT_EQ(split.size(), 2u) << line;
        EXPECT_EQ(split[0], argument) << line;
        EXPECT_EQ(split[1], "after") << line;
    }
}

TEST_F(CommandSystemTest, BuildWritesPlainArgumentsBareAndQuotesTheRest)
{
    String line;
    CommandSystem::buildCommandLine("give", {"sword", "", "two words", "say \"hi\""}, line);
    // Only arguments that need quotes get them. The empty one must have them, or it would vanish
    // when the line is split again and the later arguments would move up.
    EXPECT_EQ(line, "give sword \"\" \"two words\" \"say \\\"hi\\\"\"");
}

TEST_F(CommandSystemTest, ArgumentsThatCannotTravelExactlyStillKeepTheirNeighbours)
{
    // A line end, the 0xFF byte and a backslash right before the closing
    // quote have no written form; the arguments after them must survive.
    const Array<String> args = {"line\nend", std::string("y\xFFz"), "path with \\", "last"};
    String line;
    CommandSystem::buildCommandLine("cmd", args, line);
    String name;
    Array<String> split;
    commands->parseCommandLine(line, name, split);
    ASSERT_EQ(split.size(), 4u) << line;
    // The line end and the 0xFF byte each become a space. The trailing backslash gets a space
    // after it, because \" would be read as an escaped quote and the argument would run on into
    // "last".
    EXPECT_EQ(split[0], "line end");
    EXPECT_EQ(split[1], "y z");
    EXPECT_EQ(split[2], "path with \\ ");
    EXPECT_EQ(split[3], "last");
}

// ---------------------------------------------------------------- running

TEST_F(CommandSystemTest, UnknownAndBlankLinesReturnFalseSilently)
{
    // False means no command has that name, which lets a caller try something else or report it.
    // Nothing is logged here; executeConsoleLine is what answers an unknown name.
    EXPECT_FALSE(commands->executeCommand("nosuchcommand a b", true));
    EXPECT_FALSE(commands->executeCommand("   ", true));
    EXPECT_FALSE(commands->executeCommand("", false));
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommandSystemTest, NamesMatchInAnyCaseAndTheFirstRegistrationStays)
{
    commands->addCommand("echo", recordEcho, "S", "text", "Echoes");
    // Differs from the first name only in case, so it counts as a second registration of the same
    // command and is ignored: both the handler and the description stay those of the first.
    commands->addCommand("ECHO", recordOther, "", "", "Replaces nothing");
    EXPECT_TRUE(commands->executeCommand("eChO hi", false));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "echo");
    ASSERT_EQ(calls[0].args.size(), 1u);
    EXPECT_EQ(calls[0].args[0], "hi");
    EXPECT_EQ(commands->findCommand("Echo")->description, "Echoes");
}

TEST_F(CommandSystemTest, ArgumentChecksFollowTheTypeLetters)
{
    // One letter describes one argument: s is text, i and f are numbers, b is a flag. An upper
    // case letter makes the argument optional, so "sI" takes one or two arguments.
    commands->addCommand("echo", recordEcho, "sI", "text count", "Echoes");
    commands->addCommand("math", recordOther, "if", "a b", "");
    commands->addCommand("flag", recordSecret, "b", "value", "");
    struct Case {
        const char* line;
        bool runs;
        bool complains;
    };
    // Refusals come in two kinds. A missing required argument is dropped without a message, while
    // a surplus, empty or non-numeric one is reported. A number is judged by how it starts: "7up"
    // and "+2" pass, but a lone "-" does not.
    const Case cases[] = {
        {"echo a", true, false},     {"echo a 2", true, false},
        {"echo a x", true, false},    // upper case letters are not checked
        {"echo a 2 3", false, true},  // more arguments than letters
        {"echo", false, false},       // a missing required argument: silently
        {"echo \"\"", false, true},   // an empty text
        {"math 1 2.5", true, false}, {"math -1 +2", true, false},
        {"math 7up 2", true, false},  // only the start of a number is looked at
        {"math x 2", false, true},   {"math 1 -", false, true},
        {"math 1", false, false},    {"flag anything", true, false},
        {"flag", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        lines.clear();
        // True even for a refused line, because the name was found; only calls shows whether the
        // handler ran.
        EXPECT_TRUE(commands->executeCommand(c.line, true));
        EXPECT_EQ(calls.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(!lines.empty(), c.complains);
    }
}

TEST_F(CommandSystemTest, RefusedFormatPrintsMessageUsageAndEcho)
{
    commands->addCommand("echo", recordEcho, "sI", "text count", "Echoes text");
    EXPECT_TRUE(commands->executeCommand("ECHO a  2   3", false));
    EXPECT_TRUE(calls.empty());
    // The usage line shows the name as registered, while the echo keeps the typed "ECHO" and joins
    // the arguments with single spaces, whatever spacing was typed. Three arguments against two
    // letters cause the refusal.
    const std::vector<String> expected = {"Incorrect format\n", "echo string text int count (opt) - Echoes text\n",
                                          "ECHO a 2 3\n"};
    EXPECT_EQ(texts(), expected);
    for (const LoggedLine& line : lines)
        EXPECT_EQ(line.level, Level::Plain);
}

TEST_F(CommandSystemTest, FlagBitZeroAcceptsAnyArguments)
{
    // The letter "i" would refuse both lines below, the first for a missing number and the second
    // for too many arguments. The flag switches the whole check off.
    commands->addCommand("raw", recordEcho, "i", "n", "", false, CommandSystem::FlagNoArgumentCheck);
    EXPECT_TRUE(commands->executeCommand("raw", true));
    EXPECT_TRUE(commands->executeCommand("raw x y z \"\"", true));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommandSystemTest, InternalCommandsRunOnlyFromProgramLines)
{
    // The last argument marks the command as internal. A bool in place of an origin tells whether
    // the line comes from the program itself, so false is refused just as Typed is.
    commands->addCommand("secret", recordSecret, "", "", "Hidden", true);
    EXPECT_TRUE(commands->executeCommand("secret", false));
    EXPECT_TRUE(commands->executeCommand("secret", CommandOrigin::Typed));
    EXPECT_TRUE(calls.empty());
    // The refusal is silent, though the calls still return true since the name exists.
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(commands->executeCommand("secret", true));
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CommandSystemTest, VariableArgumentsAreSubstituted)
{
    commands->addCommand("echo", recordEcho, "sS", "a b", "");
    UserVarSystemBase::instance()->setString("playerName", "Ana Lee");
    // Substitution happens after splitting, so the value "Ana Lee" stays one argument despite its
    // space. Otherwise the line would have three arguments and fail the "sS" check.
    EXPECT_TRUE(commands->executeCommand("echo ##playerName## ####", false));
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0], "Ana Lee");
    EXPECT_EQ(calls[0].args[1], "####");  // four signs name nothing

    // An unknown variable becomes empty and fails the text check.
    calls.clear();
    // The line does carry an argument, but it is empty after substitution, so this is reported as
    // a wrong format and not dropped silently like a missing one.
    EXPECT_TRUE(commands->executeCommand("echo ##missing##", false));
    EXPECT_TRUE(calls.empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "Incorrect format\n");
}

// ---------------------------------------------------------------- console lines

// A console line, typed or from the command line, takes one road: a variable
// first, then a command, and an unknown name is answered.
TEST_F(CommandSystemTest, ConsoleLinesSetVariablesRunCommandsAndReportUnknownNames)
{
    commands->addCommand("echo", recordEcho, "S", "text", "");
    commands->addCommand("secret", recordSecret, "", "", "", true);
    UserVarSystemBase::instance()->setString("fps", "0");
    struct Case {
        const char* line;
        CommandOrigin origin;
        bool known;
        const char* call;    // the command that ran, if any
        const char* logged;  // the one line logged, if any
        Level level;
    };
    // The order matters: the first case sets fps to 1 and the second prints that value. A variable
    // name with a value sets it silently, and without one shows it. The typed "secret" is known
    // but does not run. A line end already in the text is not doubled in the warning.
    const Case cases[] = {
        {"FPS 1", CommandOrigin::Program, true, nullptr, nullptr, Level::Plain},
        {"fps", CommandOrigin::Typed, true, nullptr, "fps - 1\n", Level::Developer},
        {"echo hi", CommandOrigin::Typed, true, "echo", nullptr, Level::Plain},
        {"secret", CommandOrigin::Program, true, "secret", nullptr, Level::Plain},
        {"secret", CommandOrigin::Typed, true, nullptr, nullptr, Level::Plain},
        {"blargh 3\n", CommandOrigin::Typed, false, nullptr, "Unknown command - blargh 3\n", Level::Warning},
        {"blargh", CommandOrigin::Program, false, nullptr, "Unknown command - blargh\n", Level::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        lines.clear();
        EXPECT_EQ(commands->executeConsoleLine(c.line, c.origin), c.known);
        // The ASSERT keeps the next lines from indexing an empty list when nothing ran.
        ASSERT_EQ(calls.size(), c.call ? 1u : 0u);
        if (c.call) {
            EXPECT_EQ(calls[0].command, c.call);
        }
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(lines[0].text, c.logged);
            EXPECT_EQ(lines[0].level, c.level);
        }
    }
    // Set through "FPS", read through "fps": variable names match in any case too.
    EXPECT_EQ(UserVarSystemBase::instance()->getString("fps"), "1");
}

// ---------------------------------------------------------------- remote lines

TEST_F(CommandSystemTest, RemoteLinesRunOnlyAllowedCommands)
{
    commands->addCommand("echo", recordEcho, "S", "text", "");
    commands->addCommand("other", recordOther, "", "", "");
    commands->addCommand("secret", recordSecret, "", "", "", true);
    // Names on the list match in any case, so "ECHO" lets echo through. Listing secret must not be
    // enough to run it.
    CommandAllowList allowed;
    allowed.allow("ECHO");
    allowed.allow("secret");

    // Only this line runs. The next three are refused because other is not listed, secret is
    // internal, and a null list allows nothing. They still return true, as the commands exist.
    EXPECT_TRUE(commands->executeCommand("echo hi", CommandOrigin::Remote, &allowed));
    EXPECT_TRUE(commands->executeCommand("other", CommandOrigin::Remote, &allowed));
    EXPECT_TRUE(commands->executeCommand("secret", CommandOrigin::Remote, &allowed));
    EXPECT_TRUE(commands->executeCommand("echo hi", CommandOrigin::Remote, nullptr));
    EXPECT_FALSE(commands->executeCommand("unknown", CommandOrigin::Remote, &allowed));

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "echo");
    // One developer line for each of the three refusals; the unknown name adds none.
    ASSERT_EQ(lines.size(), 3u);
    for (const LoggedLine& line : lines)
        EXPECT_EQ(line.level, Level::Developer);
}

TEST_F(CommandSystemTest, RemoteLinesAreNeverSubstituted)
{
    commands->addCommand("echo", recordEcho, "S", "text", "");
    UserVarSystemBase::instance()->setString("password", "hunter2");
    CommandAllowList allowed;
    allowed.allow("echo");
    // The handler must get the text with its signs, not the variable's value, so a line from
    // outside cannot pull local variables into a command.
    EXPECT_TRUE(commands->executeCommand("echo ##password##", CommandOrigin::Remote, &allowed));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], "##password##");
}

// ---------------------------------------------------------------- server commands

TEST_F(CommandSystemTest, ServerCommandsRunOnTheServerSideWithTheirClient)
{
    commands->addServerCommand("useItem", recordServer, "i", "slot", "", true);
    commands->addCommand("echo", recordEcho, "", "", "");
    // Made-up addresses that serve only as markers: recordServer stores them and the test compares
    // them. They must never be read through.
    auto* client = reinterpret_cast<ClientData*>(0x10);
    auto* player = reinterpret_cast<Player*>(0x20);

    EXPECT_TRUE(commands->executeServerCommand("useItem 3", client, player, true));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].client, client);
    EXPECT_EQ(calls[0].player, player);

    // Needs a player, and a client command runs nothing on the server side.
    EXPECT_TRUE(commands->executeServerCommand("useItem 3", client, nullptr, true));
    EXPECT_TRUE(commands->executeServerCommand("echo", client, player, true));
    EXPECT_EQ(calls.size(), 1u);

    CommandAllowList allowed;
    allowed.allow("useItem");
    // The server side takes an allow list for remote lines as well, and a listed command still
    // gets its client and player.
    EXPECT_TRUE(commands->executeServerCommand("useItem 4", client, player, CommandOrigin::Remote, &allowed));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(CommandSystemTest, ServerCommandsOnTheClientGoToTheSinkRequoted)
{
    commands->addServerCommand("say", recordServer, "sS", "to text", "", false);
    commands->setServerCommandSink(sink);
    // Run through executeCommand, a server command is not called locally but written out again as
    // a line for the sink.
    EXPECT_TRUE(commands->executeCommand("say \"all of you\" \"\"", false));
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(sunk.size(), 1u);
    // The line is rebuilt from the split arguments, so the quotes must be put back; without them
    // the receiver would see three words in place of one and lose the empty argument.
    EXPECT_EQ(sunk[0], "say \"all of you\" \"\"");
}

TEST_F(CommandSystemTest, ServerCommandsWithoutASinkAreDroppedWithADeveloperLine)
{
    commands->addServerCommand("say", recordServer, "s", "text", "", false);
    // The fixture made a new command system for this test, so the sink set in another test is not
    // in force. The line is dropped, yet the call returns true because the command is known.
    EXPECT_TRUE(commands->executeCommand("say hi", true));
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Level::Developer);
}

// ---------------------------------------------------------------- help, lists and completion

TEST_F(CommandSystemTest, UsageLinesHaveTheExactForm)
{
    CommandInfo help;
    help.argTypes = "S";
    help.argNames = "commandName";
    help.description = "Gives general help or help on commands";
    EXPECT_EQ(CommandSystem::getCommandUsage("help", help),
              "help string commandName (opt) - Gives general help or help on commands");

    CommandInfo mixed;
    mixed.argTypes = "ifbF";
    mixed.argNames = "count  scale flag";
    // The two spaces between names count as one separator. The letter b writes no type word, only
    // its name. The fourth letter has no name left, which leaves two spaces before (opt), and with
    // no description the line ends in a space.
    EXPECT_EQ(CommandSystem::getCommandUsage("mix", mixed), "mix int count float scale flag float  (opt) ");
}

TEST_F(CommandSystemTest, PrintHelpNamesUnknownCommands)
{
    commands->printHelp("PRINTCOMMANDS");
    commands->printHelp("nothing");
    // A found command is shown under its registered spelling, not the one asked for.
    const std::vector<String> expected = {"printcommands - Prints out info for all commands\n",
                                          "nothing command not found\n"};
    EXPECT_EQ(texts(), expected);
}

TEST_F(CommandSystemTest, PrintCommandsListsVisibleCommandsInNameOrder)
{
    commands->addCommand("Zeta", recordEcho, "", "", "Last");
    commands->addCommand("alpha", recordEcho, "", "", "First");
    commands->addCommand("hidden", recordEcho, "", "", "", true);
    EXPECT_TRUE(commands->executeCommand("printcommands", false));
    // The count of 4 includes the internal command, though only three are listed. Order ignores
    // case: a plain byte comparison would put "Zeta" before "alpha".
    const std::vector<String> expected = {"4 Commands\n", "-----------\n", "alpha - First\n",
                                          "printcommands - Prints out info for all commands\n", "Zeta - Last\n"};
    EXPECT_EQ(texts(), expected);
    // The heading lines go out at developer level and the commands themselves as plain text.
    EXPECT_EQ(lines[0].level, Level::Developer);
    EXPECT_EQ(lines[1].level, Level::Developer);
    EXPECT_EQ(lines[2].level, Level::Plain);
}

TEST_F(CommandSystemTest, CompletionWalksVisibleNamesWithThePrefix)
{
    commands->addCommand("preload", recordEcho, "", "", "");
    commands->addCommand("PrivateThing", recordEcho, "", "", "", true);
    commands->addCommand("print", recordEcho, "", "", "");
    commands->addCommand("quit", recordEcho, "", "", "");
    // The second argument is the previous answer, and an empty one starts the walk. Feeding each
    // answer back gives preload, print, printcommands and then empty text at the end. PrivateThing
    // would come next by name, but it is internal and is passed over.
    EXPECT_EQ(commands->completeCommandName("pr", ""), "preload");
    EXPECT_EQ(commands->completeCommandName("PR", "preload"), "print");
    EXPECT_EQ(commands->completeCommandName("pr", "print"), "printcommands");
    EXPECT_EQ(commands->completeCommandName("pr", "printcommands"), "");
    EXPECT_EQ(commands->completeCommandName("x", ""), "");
}

TEST_F(CommandSystemTest, InfoAndVerifyProcsAreFoundByName)
{
    commands->addInfoProc("getThings", fillList);
    commands->addVerifyProc("verifyThing", answerYes);
    // Starts with three entries, so the size of 1 below proves that getInfo empties the list
    // before the handler appends to it.
    Array<Info> list(3);
    commands->getInfo("GETTHINGS", list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "First");
    // fillList does not set enabled, so an entry must come out enabled without its help.
    EXPECT_TRUE(list[0].enabled);
    // An unknown name still empties the list, so a caller does not go on showing the entries of an
    // earlier request.
    commands->getInfo("unknown", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(commands->verify("verifything"));
    // An unknown name answers false, the same as a check that fails, so the caller cannot tell the
    // two apart.
    EXPECT_FALSE(commands->verify("unknown"));
}

}
