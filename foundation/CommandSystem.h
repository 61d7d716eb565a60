#pragma once
// The console command language: registered commands (run where executed, or
// on the server for one client), named list providers and yes/no questions
// for interface controls. Names are matched ignoring case.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

class ClientData;
class Player;

// Where a command line comes from. Program lines are trusted; typed lines
// (the debug console, key bindings) are not; remote lines come from a network
// peer and run only the commands allowed from that peer.
enum class CommandOrigin { Program, Typed, Remote };

// Where a line runs: on this side, or on the server's side for one client
// (and its player, when the command needs one).
struct CommandTarget {
    ClientData* client = nullptr;
    Player* player = nullptr;
    bool serverSide = false;
};

// One entry of a list shown by a list, drop-down box or file picker.
struct Info {
    String text;  // shown
    String description;
    String compareText;
    String value;  // stored when the entry is chosen
    bool enabled = true;
};

using CommandHandler = void (*)(const Array<String>& args);
using ServerCommandHandler = void (*)(const Array<String>& args, ClientData* client, Player* player);
using InfoProc = void (*)(Array<Info>& list);
using VerifyProc = bool (*)();
using ServerCommandSink = void (*)(const String& line);

struct CommandInfo {
    CommandHandler clientHandler = nullptr;
    ServerCommandHandler serverHandler = nullptr;
    String argTypes;
    String argNames;
    String description;
    bool internal = false;
    bool needsPlayer = false;
    uint32_t flags = 0;
};

struct InfoProcInfo {
    InfoProc proc = nullptr;
};

struct VerifyProcInfo {
    VerifyProc proc = nullptr;
};

// The command names a remote peer may run.
class CommandAllowList {
public:
    void allow(const String& name) { names_[name] = true; }
    bool isAllowed(const String& name) const { return names_.find(name) != names_.end(); }

private:
    AssociativeUniqueMap<String, bool, NonCaseStringCompare> names_;
};

class CommandSystem {
public:
    // Flag bit: the arguments are not checked at all.
    static constexpr uint32_t FlagNoArgumentCheck = 1;

    static void create();
    static void destroy();
    static CommandSystem* instance() { return instance_; }

    void registerCommands();

    void addCommand(const String& name, CommandHandler handler, const String& argTypes, const String& argNames,
                    const String& description, bool internal = false, uint32_t flags = 0);
    void addServerCommand(const String& name, ServerCommandHandler handler, const String& argTypes,
                          const String& argNames, const String& description, bool needsPlayer, bool internal = false,
                          uint32_t flags = 0);
    void addInfoProc(const String& name, InfoProc proc);
    void addVerifyProc(const String& name, VerifyProc proc);

    const CommandInfo* findCommand(const String& name) const;
    InfoProc findInfoProc(const String& name) const;
    VerifyProc findVerifyProc(const String& name) const;
    void getInfo(const String& name, Array<Info>& list) const;
    bool verify(const String& name) const;

    // Runs one line: the one path every line takes. Returns false only when
    // no command has the line's name. A remote line runs only commands in
    // allowed (none when it is null). On this side a server command is handed
    // to the server; on the server's side it runs for target's client.
    bool execute(const String& line, CommandOrigin origin, const CommandAllowList* allowed = nullptr,
                 const CommandTarget& target = CommandTarget());

    // Thin forms of execute for their callers; trusted lines are program
    // lines, others typed ones.
    bool executeCommand(const String& line, CommandOrigin origin, const CommandAllowList* allowed = nullptr);
    bool executeServerCommand(const String& line, ClientData* client, Player* player, CommandOrigin origin,
                              const CommandAllowList* allowed = nullptr);
    bool executeCommand(const String& line, bool trusted);
    bool executeServerCommand(const String& line, ClientData* client, Player* player, bool trusted);
    static CommandOrigin originOf(bool trusted) { return trusted ? CommandOrigin::Program : CommandOrigin::Typed; }
    // A console line, typed or given on the command line: a first word naming
    // a user variable sets it (or shows it); anything else runs as a command,
    // and an unknown name is reported. False when nothing knew the name.
    bool executeConsoleLine(const String& line, CommandOrigin origin);

    // Splits a line; ##name## arguments become the user variable's value
    // unless the line is remote.
    void parseCommandLine(const String& line, String& name, Array<String>& args,
                          CommandOrigin origin = CommandOrigin::Program) const;
    // The inverse of parseCommandLine for arguments without line ends.
    static void buildCommandLine(const String& name, const Array<String>& args, String& line);
    // One argument as a line word: as it is, or quoted with its quotes escaped.
    static String quoteArgument(const String& argument);

    bool checkArguments(const String& name, const Array<String>& args, const CommandInfo& info) const;
    void printCommandUsage(const String& name, const CommandInfo& info) const;
    static String getCommandUsage(const String& name, const CommandInfo& info);
    void printHelp(const String& name) const;
    void printCommands() const;
    void echoCommandLine(const String& name, const Array<String>& args) const;
    String completeCommandName(const String& prefix, const String& current) const;

    // The client front end installs where server commands met on this side go.
    void setServerCommandSink(ServerCommandSink sink) { serverCommandSink_ = sink; }

    int getCommandCount() const { return int(commands_.size()); }

private:
    CommandSystem() = default;

    AssociativeUniqueMap<String, CommandInfo, NonCaseStringCompare> commands_;
    AssociativeUniqueMap<String, InfoProcInfo, NonCaseStringCompare> infoProcs_;
    AssociativeUniqueMap<String, VerifyProcInfo, NonCaseStringCompare> verifyProcs_;
    ServerCommandSink serverCommandSink_ = nullptr;

    static CommandSystem* instance_;
};
