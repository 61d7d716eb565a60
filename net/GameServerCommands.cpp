// The game server's own console commands (a new world, a client's data
// rate and low-bandwidth mode, kicking a client), the pause rule and the
// server's settings.

#include <algorithm>

#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "net/GameServer.h"
#include "net/RemoteCommandLine.h"
#include "rules/GameEnums.h"
#include "world/World.h"

namespace {

// A missing argument reads as 0, so callers need no count check of their own: with three
// arguments, index 3 gives 0. The index must not be negative.
int numberArg(const Array<String>& args, int index)
{
    return index < args.count() ? args[size_t(index)].toInt() : 0;
}

// Replacing the world and kicking are for the host alone: the client at a
// local address (or a line that comes from no client at all).
bool isHostClient(const ClientData* client)
{
    return !client || client->isLocal();
}

void onNewWorldCommand(const Array<String>& args, ClientData* client, Player*)
{
    GameServer* server = GameServer::instance();
    // The host check stands here because the allow list lets a line from any client reach this
    // handler.
    if (!server || !isHostClient(client))
        return;
    const int startLevel = numberArg(args, 0);
    const int difficulty = int(covenantDifficultyLevelFromName(args.count() > 1 ? args[1] : String()));
    const int worldDifficulty = int(worldDifficultyLevelFromName(args.count() > 2 ? args[2] : String()));
    server->newWorld(startLevel, difficulty, worldDifficulty, numberArg(args, 3), numberArg(args, 4));
}

// Changes the sending client's own rate. A line that comes from no client has nothing to change
// and is ignored.
void onDataRateCommand(const Array<String>& args, ClientData* client, Player*)
{
    if (client)
        client->dataRate = numberArg(args, 0);
}

void onLowBandCommand(const Array<String>& args, ClientData* client, Player*)
{
    if (client)
        client->lowBandwidth = numberArg(args, 0) != 0;
}

void onKickCommand(const Array<String>& args, ClientData* client, Player*)
{
    GameServer* server = GameServer::instance();
    // Stricter than isHostClient: a line that comes from no client is refused here too.
    if (!server || !client || !client->isLocal() || args.empty())
        return;
    ClientData* kicked = server->findClientByName(args[0]);
    // A local client is the host itself and cannot be kicked, even by its own name.
    if (!kicked || kicked->isLocal())
        return;
    // Sent before the drop, while the client is still one of the server's clients.
    server->sendConnectionMessage(kicked, NetworkMessageType::Disconnect);
    server->dropClient(kicked);
}

struct ServerCommandRow {
    const char* name;
    ServerCommandHandler handler;
    // One letter for each name in argNames, in the same order: "issii" stands beside five names.
    const char* argTypes;
    const char* argNames;
    const char* help;
    bool needsPlayer;
    bool restricted;
};

// Both registerCommands and the allow list read this table, so a new row is at once a command that
// remote clients may send. A handler meant for the host alone must check that itself.
const ServerCommandRow rows[] = {
    {"newWorld", onNewWorldCommand, "issii",
     "startingLevel difficultyLevel worldDifficultyLevel numAiCovenants monsterStartLevel", "Starts a new world", true,
     true},
    {"dataRate", onDataRateCommand, "i", "dataRate", "Sets a clients data rate", false, false},
    {"lowBand", onLowBandCommand, "b", "bool", "Sets low bandwidth mode", false, false},
    {"kick", onKickCommand, "s", "clientName", "Kick's the specified client off the server", false, false},
};

const CommandAllowList& serverCommandAllowList()
{
    // Filled on the first call and kept from then on.
    static const CommandAllowList list = [] {
        CommandAllowList l;
        for (const ServerCommandRow& row : rows)
            l.allow(row.name);
        return l;
    }();
    return list;
}

}  // namespace

void GameServer::registerCommands()
{
    if (CommandSystem* commands = CommandSystem::instance())
        for (const ServerCommandRow& row : rows)
            commands->addServerCommand(row.name, row.handler, row.argTypes, row.argNames, row.help, row.needsPlayer,
                                       row.restricted);
    // Without the variable system these stay unbound, which is why their readers ask isValid
    // first.
    if (UserVarSystemBase::instance()) {
        pausedVar.bind("paused", "0");
        pausedAutoVar.bind("pausedAuto", "0");
        maxDataRateVar.bind("n_serverMaxDataRate", "10000");
        serverNameVar.bind("ServerName", "");
        passwordVar.bind("ServerPassword", "");
        maxPlayersVar.bind("ServerMaxPlayers", "4");
    }
}

bool GameServer::runServerCommand(const String& line, ClientData* client, Player* player)
{
    return runRemoteServerLine(line, serverCommandAllowList(), client, player);
}

int GameServer::getServerMaxDataRate() const
{
    // The fallback repeats the default bound in registerCommands; change both together.
    return maxDataRateVar.isValid(false) ? maxDataRateVar.getInt() : 10000;
}

// While this is true, update adds no time to the accumulator, so no new ticks come due. The order
// of the tests matters: a second player in a multiplayer game overrides both pause variables and
// the halt at the end.
bool GameServer::isPaused()
{
    if (!running)
        return false;
    Game* game = Game::instance();
    // A shared world never pauses.
    if (multiplayer && game->getPlayers().count() > 1)
        return false;
    if ((pausedVar.isValid(false) && pausedVar.getBool()) || (pausedAutoVar.isValid(false) && pausedAutoVar.getBool()))
        return true;
    return game->victory.isHaltedAtEnd();
}

void GameServer::newWorld(int startLevel, int difficulty, int worldDifficulty, int numCovenants, int monsterStartLevel)
{
    Game* game = Game::instance();
    settings.load = false;
    settings.covenantStartingLevel = startLevel;
    settings.covenantDifficulty = difficulty;
    settings.worldDifficulty = worldDifficulty;
    settings.numCovenants = numCovenants;
    settings.monsterStartingLevel = monsterStartLevel;
    game->getWorldCreation().restartWithPlayers(startLevel, difficulty, worldDifficulty, numCovenants,
                                                monsterStartLevel);
    // Must follow the restart, as the message describes the new world.
    sendNewWorld();
    // Until this is set, update only reads packets and runTicks does not advance the game.
    running = true;
}

void GameServer::sendNewWorld()
{
    for (ClientData* client : clients) {
        if (!client)
            continue;
        PackedData stream;
        // Packed for local clients too, unlike a ServerUpdate, which turns packing off after its
        // type byte for them.
        stream.setBitPacked(true);
        stream.writeUInt(uint32_t(NetworkMessageType::NewWorld), 8);
        // The join reply's world fields: the new world has a secret-level seed
        // of its own, which the client needs to build the same secret levels.
        writeWorldDescription(stream);
        sendToClient(client, stream);
        // The client starts its new world from the defaults.
        client->clearBaselines();
        // These numbers belong to entities of the old world; left here, the next ServerUpdate
        // would send them as removals in the new one.
        client->pendingRemovals.clear();
    }
}
