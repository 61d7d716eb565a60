#pragma once
// The one way the server runs a command line a remote peer sent: the game
// server's own commands and the game's client commands both go through it.

#include "foundation/String.h"

class ClientData;
class CommandAllowList;
class Player;

// Runs the line for its sender: only a name in allowed with a server
// handler, its words never substituted. The restricted flag guards a
// console's own lines, so it does not stop the line here; the handler decides
// who may. False when the name is not allowed or has no server handler; true
// once the line is handled (bad arguments, or no player where one is needed,
// run nothing).
bool runRemoteServerLine(const String& line, const CommandAllowList& allowed, ClientData* client, Player* player);
