#pragma once
// The server commands through which a client acts for its player: the table
// the Game registers at start-up, the set a client may send, and the way a
// client's line is run.

#include <cstdint>

#include "foundation/CommandSystem.h"
#include "foundation/String.h"

class Entity;

namespace GameCommandFlags {
constexpr uint32_t PlayerRequired = 1;
constexpr uint32_t Restricted = 2;
constexpr uint32_t Unchecked = 4;
}

struct GameCommandRow {
    const char* name;
    const char* argNames;
    const char* argTypes;
    uint32_t flags;
    const char* help;
    ServerCommandHandler handler;
};

// The 73 rows in registration order.
const GameCommandRow* getGameCommandTable(int& count);
// Registers every row with the command system (once, from Game::create).
void registerGameCommands();
// The commands a client may send: the table less useEntity.
const CommandAllowList& getClientCommandAllowList();
// Runs one line from a client for its player. The restricted flag guards
// only a client's own console and keys, so it does not stop the line here;
// the name must be one the client may send, and its words are never
// substituted. False when the line names no such command.
bool runClientCommand(const String& line, ClientData* client, Player* player);
// The sender is the host: the player in slot 0, or a line not from a client.
bool isHostSender(ClientData* client, Player* player);
// An entity number word as the handlers read it: a plain decimal conversion
// (a word that is no number reads 0).
int readCommandNumber(const String& word);
