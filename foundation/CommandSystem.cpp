/*
 * Keeps the tables of commands, info procs and verify procs by name and runs text lines against
 * the commands. Every way of running a line ends in execute, which splits it, finds the command,
 * applies the limits of the line's origin, checks the arguments and then calls a handler or
 * forwards the line to the server. executeConsoleLine puts the user variables in front of that.
 * Splitting and building are counterparts: buildCommandLine quotes words so that parseCommandLine
 * on the other side finds the same ones. The instance has to be created before anything can be
 * registered.
 */
#include "foundation/CommandSystem.h"

#include "foundation/LogSystem.h"
#include "foundation/TextParser.h"
#include "foundation/UserVarSystem.h"

CommandSystem* CommandSystem::instance_ = nullptr;

namespace {
// The cast matters where plain char is signed: there the byte 0x93 would be negative and never
// equal the constant.
bool isQuoteChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u == '"' || u == 0x93 || u == 0x94;
}

// Whole texts go to the log as they are, without the formatting buffer's limit.
void logText(const String& text)
{
    if (LogSystemBase* log = LogSystemBase::instance())
        log->print(text);
}

// Bridges from the plain function a registration takes to the method of the instance.
void printCommandsHandler(const Array<String>&)
{
    if (CommandSystem* system = CommandSystem::instance())
        system->printCommands();
}
}

void CommandSystem::create()
{
    if (!instance_)
        instance_ = new CommandSystem();
}

// Pointers handed out by findCommand point into the tables and end here.
void CommandSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

// Not called by create, so the start-up has to call it. The empty type string means the command
// takes no arguments; any given one brings up the usage line.
void CommandSystem::registerCommands()
{
    addCommand("printcommands", printCommandsHandler, "", "", "Prints out info for all commands");
}

// Fills the client handler only. Such a command does nothing when its line is run on the server
// side, though execute still reports it as handled.
void CommandSystem::addCommand(const String& name, CommandHandler handler, const String& argTypes,
                               const String& argNames, const String& description, bool internal, uint32_t flags)
{
    CommandInfo info;
    info.clientHandler = handler;
    info.argTypes = argTypes;
    info.argNames = argNames;
    info.description = description;
    info.internal = internal;
    info.flags = flags;
    commands_.emplace(name, info);  // an existing name keeps its first registration
}

// Leaves the client handler unset, which is what makes execute forward the line when it is run on
// the client side. Client and server commands share one table, so a name already taken by either
// kind is not registered again.
void CommandSystem::addServerCommand(const String& name, ServerCommandHandler handler, const String& argTypes,
                                     const String& argNames, const String& description, bool needsPlayer, bool internal,
                                     uint32_t flags)
{
    CommandInfo info;
    info.serverHandler = handler;
    info.argTypes = argTypes;
    info.argNames = argNames;
    info.description = description;
    info.internal = internal;
    info.needsPlayer = needsPlayer;
    info.flags = flags;
    commands_.emplace(name, info);
}

void CommandSystem::addInfoProc(const String& name, InfoProc proc)
{
    infoProcs_.emplace(name, InfoProcInfo{proc});
}

void CommandSystem::addVerifyProc(const String& name, VerifyProc proc)
{
    verifyProcs_.emplace(name, VerifyProcInfo{proc});
}

// Gives the table's own entry and not a copy; null for an unknown name.
const CommandInfo* CommandSystem::findCommand(const String& name) const
{
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

InfoProc CommandSystem::findInfoProc(const String& name) const
{
    auto it = infoProcs_.find(name);
    return it == infoProcs_.end() ? nullptr : it->second.proc;
}

VerifyProc CommandSystem::findVerifyProc(const String& name) const
{
    auto it = verifyProcs_.find(name);
    return it == verifyProcs_.end() ? nullptr : it->second.proc;
}

// The list is emptied first, so an unknown name gives an empty list and not what the caller had in
// it.
void CommandSystem::getInfo(const String& name, Array<Info>& list) const
{
    list.clear();
    if (InfoProc proc = findInfoProc(name))
        proc(list);
}

// False for a name without a proc too, so a failed check and an unknown name look alike.
bool CommandSystem::verify(const String& name) const
{
    VerifyProc proc = findVerifyProc(name);
    return proc ? proc() : false;
}

bool CommandSystem::executeCommand(const String& line, CommandOrigin origin, const CommandAllowList* allowed)
{
    return execute(line, origin, allowed);
}

bool CommandSystem::executeServerCommand(const String& line, ClientData* client, Player* player, CommandOrigin origin,
                                         const CommandAllowList* allowed)
{
    return execute(line, origin, allowed, CommandTarget{client, player, true});
}

bool CommandSystem::executeCommand(const String& line, bool trusted)
{
    return execute(line, originOf(trusted));
}

// No allow list goes along, so a line whose origin comes out as Remote is refused whatever command
// it names.
bool CommandSystem::executeServerCommand(const String& line, ClientData* client, Player* player, bool trusted)
{
    return execute(line, originOf(trusted), nullptr, CommandTarget{client, player, true});
}

// A variable wins over a command of the same name. With one word its value is printed, with two it
// is set to the second, and further words are ignored. False means only that the line names
// neither a variable nor a command.
bool CommandSystem::executeConsoleLine(const String& line, CommandOrigin origin)
{
    TextParser parser;
    parser.setBuffer(line.data(), line.length(), false);
    String first;
    parser.readToken(first, false);

    UserVarSystemBase* vars = UserVarSystemBase::instance();
    UserVar* var = (vars && !first.empty()) ? vars->find(first, "", false) : nullptr;
    if (var) {
        String value;
        if (parser.readToken(value, false))
            var->setString(value, false);
        else if (LogSystemBase* log = LogSystemBase::instance())
            log->printDeveloper(var->getName() + " - " + var->getString() + "\n");
        return true;
    }
    if (execute(line, origin))
        return true;
    // Line ends are taken off because the warning adds its own.
    String shown = line;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    logWarning("Unknown command - %s\n", shown.c_str());
    return false;
}

// Returns false only when no command has the name. Refused, malformed and dropped lines return
// true, which keeps executeConsoleLine from reporting them as unknown.
bool CommandSystem::execute(const String& line, CommandOrigin origin, const CommandAllowList* allowed,
                            const CommandTarget& target)
{
    const bool serverSide = target.serverSide;
    String name;
    Array<String> args;
    parseCommandLine(line, name, args, origin);

    auto it = commands_.find(name);
    if (it == commands_.end())
        return false;
    // A copy: a handler may register further commands or run further lines.
    const String registeredName = it->first;
    const CommandInfo info = it->second;

    // A remote line needs an allow list that contains the command; without a list everything is
    // refused, and internal commands are refused even when listed. The registered name is what
    // gets compared, not the spelling in the line. This stands before the argument check, so a
    // refused line prints no usage.
    if (origin == CommandOrigin::Remote && (info.internal || !allowed || !allowed->isAllowed(registeredName))) {
        logDeveloper("Command %s is not allowed from a remote peer\n", registeredName.c_str());
        return true;
    }
    if (!checkArguments(name, args, info))
        return true;
    // Internal commands run for the program itself only. Console users get no message, just as
    // printCommands and completeCommandName leave these commands out.
    if (info.internal && origin != CommandOrigin::Program)
        return true;

    // A server command entered on the client side. The line is built again from its split words,
    // so any ##name## in it has already been replaced by this side's value.
    if (!serverSide && !info.clientHandler) {
        if (!info.serverHandler)
            return true;
        String forwarded;
        buildCommandLine(name, args, forwarded);
        if (serverCommandSink_)
            serverCommandSink_(forwarded);
        else
            logDeveloper("No server to send the command to, dropped: %s\n", forwarded.c_str());
        return true;
    }

    // Comes after the forwarding above: the client side sends the line without knowing a player,
    // and the server side decides here.
    if (info.needsPlayer && !target.player)
        return true;

    // The client branch needs no test of its handler, because a missing one has already returned
    // above. On the server side a command with a client handler alone runs nothing.
    if (serverSide) {
        if (info.serverHandler)
            info.serverHandler(args, target.client, target.player);
    } else {
        info.clientHandler(args);
    }
    return true;
}

// The first word becomes the name and the rest the arguments. A line without words gives an empty
// name and no arguments.
void CommandSystem::parseCommandLine(const String& line, String& name, Array<String>& args, CommandOrigin origin) const
{
    name.clear();

    TextParser parser;
    parser.setBuffer(line.data(), line.length(), false);
    if (!parser.readToken(name, false)) {
        args.clear();
        return;
    }
    // Each word is read into the slot a caller's kept list already has, so
    // that a list parsed line after line keeps its words' storage.
    size_t count = 0;
    for (;; ++count) {
        if (count == args.size())
            args.emplace_back();
        if (!parser.readToken(args[count], false))
            break;
    }
    // The loop stops on a slot it could not fill, and a reused list may hold more old words behind
    // it. With five old words and two new ones, count is 2 and the other three go.
    args.resize(count);

    // Remote peers never read this side's variables.
    if (origin == CommandOrigin::Remote)
        return;
    for (String& arg : args) {
        const size_t length = arg.size();
        // Five characters is the shortest form with a name inside, as in "##x##"; "####" stays as
        // it is. For "##hp##" the length is 6 and substr(2, 2) gives "hp".
        if (length >= 5 && arg.compare(0, 2, "##") == 0 && arg.compare(length - 2, 2, "##") == 0) {
            const String varName = arg.substr(2, length - 4);
            UserVarSystemBase* vars = UserVarSystemBase::instance();
            // Replaced after splitting, so a value with blanks in it remains one argument. The
            // value is not searched for further ##name## forms.
            arg = vars ? vars->getString(varName) : String();
        }
    }
}

// Words that need no quotes come back bare. Otherwise say "hi" becomes "say \"hi\"", with the
// inner quotes escaped.
String CommandSystem::quoteArgument(const String& argument)
{
    // Without the pair of quotes an empty argument would vanish from the line and the later ones
    // would move up one place.
    if (argument.empty())
        return "\"\"";

    // Line ends and the 0xFF byte end a line for the splitter; they travel as blanks.
    String text = argument;
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == '\n' || u == '\r' || u == 0xFF)
            c = ' ';
    }

    // Looked for after line ends have become blanks, so a word that held one is quoted and does
    // not fall apart in two.
    bool needsQuotes = false;
    for (size_t i = 0; i < text.size() && !needsQuotes; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || isQuoteChar(c))
            needsQuotes = true;
        else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*'))
            needsQuotes = true;
    }
    if (!needsQuotes)
        return text;

    String quoted = "\"";
    for (char c : text) {
        if (isQuoteChar(c))
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    // A backslash right before the closing quote would escape it.
    if (text.back() == '\\')
        quoted.push_back(' ');
    quoted.push_back('"');
    return quoted;
}

// The name goes in unquoted. give with the arguments red key and 2 becomes: give "red key" 2
void CommandSystem::buildCommandLine(const String& name, const Array<String>& args, String& line)
{
    line = name;
    for (const String& arg : args) {
        line.push_back(' ');
        line += quoteArgument(arg);
    }
}

// Small letters in argTypes are required and checked; capitals are optional and not checked when
// given. With "iS", the single argument 5 passes, and no argument at all is refused.
bool CommandSystem::checkArguments(const String& name, const Array<String>& args, const CommandInfo& info) const
{
    // A handler registered with this flag has to check the count and form of its arguments itself.
    if (info.flags & FlagNoArgumentCheck)
        return true;

    bool wellFormed = args.count() <= info.argTypes.length();
    for (int i = 0; wellFormed && i < info.argTypes.length(); ++i) {
        const char letter = info.argTypes[i];
        // Only the first missing place is looked at, so optional letters belong at the end of
        // argTypes.
        if (i >= args.count())
            return letter == 'I' || letter == 'F' || letter == 'S';  // a missing required one: silently refused
        const String& arg = args[i];
        if ((letter == 'i' || letter == 'f') && !arg.isNumber())
            wellFormed = false;
        else if (letter == 's' && arg.empty())
            wellFormed = false;
    }
    if (wellFormed)
        return true;

    // The usage line names the command as registered; the echo shows the line as split.
    auto it = commands_.find(name);
    logPrint("Incorrect format\n");
    printCommandUsage(it != commands_.end() ? it->first : name, info);
    echoCommandLine(name, args);
    return false;
}

// Types and names are matched by position. For give with types "sI", names "item count" and
// description "Gives an item" the result is: give string item int count (opt) - Gives an item
String CommandSystem::getCommandUsage(const String& name, const CommandInfo& info)
{
    Array<String> argNames;
    String word;
    for (char c : info.argNames) {
        if (c == ' ') {
            // Several blanks in a row make no empty name, which would shift the later names
            // against their types.
            if (!word.empty())
                argNames.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // The last name has no blank after it to end it.
    if (!word.empty())
        argNames.push_back(word);

    String usage = name + " ";
    for (int i = 0; i < info.argTypes.length(); ++i) {
        const char letter = info.argTypes[i];
        switch (foldCase(letter)) {
        case 'i':
            usage += "int ";
            break;
        case 'f':
            usage += "float ";
            break;
        case 's':
            usage += "string ";
            break;
        default:
            break;
        }
        if (i < argNames.count())
            usage += argNames[i];
        usage += " ";
        if (foldCase(letter) != letter)
            usage += "(opt) ";
    }
    if (!info.description.empty())
        usage += "- " + info.description;
    return usage;
}

void CommandSystem::printCommandUsage(const String& name, const CommandInfo& info) const
{
    logText(getCommandUsage(name, info) + "\n");
}

void CommandSystem::printHelp(const String& name) const
{
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        logPrint("%s command not found\n", name.c_str());
        return;
    }
    printCommandUsage(it->first, it->second);
}

void CommandSystem::printCommands() const
{
    logDeveloper("%d Commands\n", getCommandCount());
    logDeveloper("-----------\n");
    for (const auto& entry : commands_)
        if (!entry.second.internal)
            printCommandUsage(entry.first, entry.second);
}

// The words are joined without quotes, so this is for display; only buildCommandLine makes a line
// that splits the same way again.
void CommandSystem::echoCommandLine(const String& name, const Array<String>& args) const
{
    String line = name;
    for (const String& arg : args)
        line += " " + arg;
    logText(line + "\n");
}

// Steps through the matches, one per call, when given the last result as current. If the table
// holds map, mapinfo and quit in that order, the prefix "ma" gives map, then mapinfo, then an
// empty text. A current that names no listed command gives an empty text as well.
String CommandSystem::completeCommandName(const String& prefix, const String& current) const
{
    bool passedCurrent = current.empty();
    for (const auto& entry : commands_) {
        if (entry.second.internal)
            continue;
        // Everything up to and including current is passed over, so the same name is not offered
        // twice in a row.
        if (!passedCurrent) {
            passedCurrent = entry.first.compareNoCase(current) == 0;
            continue;
        }
        if (entry.first.startsWithNoCase(prefix))
            return entry.first;
    }
    return "";
}
