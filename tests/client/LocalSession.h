#pragma once

// A server and a client in one process, joined as on one machine: the starter
// world's services, the network, the client front end and game, and the game
// server, made and torn down in the program's order. The client tests and
// benchmarks derive from it (or hold one) and drive frames through it.

#include <functional>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "rules/GameRules.h"
#include "tests/game/StarterWorldServices.h"
#include "tests/world/OpenGround.h"
#include "world/World.h"

namespace quellmoor_test {

class LocalSession {
public:
    LocalSession() = default;
    LocalSession(const LocalSession&) = delete;
    LocalSession& operator=(const LocalSession&) = delete;
    ~LocalSession() { stopSession(); }

    // Starts everything and names the player. `beforeClient` runs once the
    // server-side services stand and before the network and client are made
    // (a test installs its graphics system there). Answers the services'
    // start-up errors: empty when all started.
    std::vector<std::string> startSession(const StarterWorldSetup& setup, const char* playerName = "Tester",
                                          const std::function<void()>& beforeClient = {})
    {
        std::vector<std::string> errors = startStarterWorldServices(setup);
        started = true;
        if (beforeClient)
            beforeClient();
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem::instance()->registerUserVars();
        ClientFrontEnd::create();
        client = ClientFrontEnd::instance();
        client->registerCommands();
        GameClient::create();
        GameServer::create();
        server = GameServer::instance();
        server->registerCommands();
        UserVarSystemBase::instance()->setString("PlayerName", playerName);
        return errors;
    }

    void stopSession()
    {
        if (!started)
            return;
        started = false;
        GameServer::destroy();
        ClientFrontEnd::destroy();
        GameClient::destroy();
        NetworkSystem::destroyInstance();
        stopStarterWorldServices();
        client = nullptr;
        server = nullptr;
    }

    // What `start both` does over the local queue: the server makes the world
    // and the client joins it.
    void startLocalGame() { startBoth(false); }

    // `start both` over the local queue or over UDP. Over UDP both ends take
    // free ports of 127.0.0.1 and the client joins the chosen server, as
    // `start client` with a chosen server does; false when no port was free.
    bool startBoth(bool udp)
    {
        if (udp) {
            NetworkSystem::instance()->setLocalOnly(false);
            const int serverPort = freeUdpPort();
            const int clientPort = freeUdpPort();
            if (serverPort <= 0 || clientPort <= 0)
                return false;
            UserVarSystemBase::instance()->setString("PortServer", formatString("%d", serverPort));
            UserVarSystemBase::instance()->setString("PortClient", formatString("%d", clientPort));
        }
        AdventureSettings settings;
        settings.adventureName = "World";
        server->startGame(settings, udp);
        World::instance()->finishLevelLoads();
        if (udp) {
            client->startClient(true);
            client->setServerAddress(loopback(NetworkSystem::getPort(server->getSocket().boundAddress)));
        }
        client->startGame(udp, udp);
        return true;
    }

    // A UDP port of 127.0.0.1 that is free now; 0 when none could be had.
    static int freeUdpPort()
    {
        NetworkSystem* net = NetworkSystem::instance();
        NetworkSocket probe;
        NetworkSystem::makeAddressFromText(probe.boundAddress, "127.0.0.1", 0);
        if (!net->openSocket(probe, false))
            return 0;
        const int port = NetworkSystem::getPort(probe.boundAddress);
        net->closeSocket(probe, true);
        return port;
    }

    static NetworkAddress loopback(int port)
    {
        NetworkAddress address;
        NetworkSystem::makeAddressFromText(address, "127.0.0.1", port);
        return address;
    }

    // One frame in the program's order. `beforeTicks` runs between the
    // client's update and the server's ticks; `render` off leaves drawing out
    // (the benchmarks measure the update alone).
    void frame(float seconds = 0.05f, bool render = true, const std::function<void()>& beforeTicks = {})
    {
        server->update(uint32_t(seconds * 1000.0f), false);
        client->receive();
        client->update(seconds);
        if (beforeTicks)
            beforeTicks();
        server->runTicks(seconds);
        if (render)
            client->render(seconds);
        World::instance()->finishLevelLoads();
    }

    // Frames until the client is in the game, and one more so the first
    // update has been applied.
    bool frameUntilInGame(int frames = 60, float seconds = 0.05f, bool render = true)
    {
        for (int i = 0; i < frames && client->getConnectionState() != ConnectionState::InGame; ++i)
            frame(seconds, render);
        frame(seconds, render);
        return client->getConnectionState() == ConnectionState::InGame;
    }

    // The server's record of the (first) joined client, and its player.
    ClientData* record() const
    {
        for (ClientData* data : server->getClients())
            if (data)
                return data;
        return nullptr;
    }

    Player* joinedPlayer() const
    {
        ClientData* data = record();
        return data ? data->getPlayer() : nullptr;
    }

    // Moves the joined player to open ground about offset from where it
    // stands, clear of what the town puts around the start, and confirms the
    // warp as the client's notification would. False when no place is open
    // or the server still waits for the confirmation.
    bool movePlayerToOpenGround(const Vector2& offset)
    {
        Player* player = joinedPlayer();
        Position place;
        if (!player || !findOpenGround(player->position, offset, player->radius, place))
            return false;
        player->warpTo(place);
        if (PlayerClient* own = client->getPlayer())
            own->warpTo(place);
        client->queueCommand(formatString("WarpConfirm %d %f %f", place.level, place.x, place.y));
        for (int i = 0; i < 10 && player->isAwaitingWarpConfirm(); ++i)
            frame();
        return !player->isAwaitingWarpConfirm() && player->position.getDistanceTo(place) < 0.1f;
    }

    // A level-1 monster of the named type put at offset from the joined
    // player, as it stands, and added to the game; null when the type, the
    // player or a free entity number is missing.
    Actor* placeMonsterBesidePlayer(const char* typeName, const Vector2& offset) const
    {
        Player* player = joinedPlayer();
        MonsterType* type = GameRules::instance()->findMonsterType(typeName);
        Actor* monster = player && type ? Actor::create(type, 1, false) : nullptr;
        if (!monster)
            return nullptr;
        monster->setPosition(player->position + offset);
        monster->setGridPosition(monster->position);
        return Game::instance()->addEntity(monster, false, false) == -1 ? nullptr : monster;
    }

    ClientFrontEnd* client = nullptr;
    GameServer* server = nullptr;

private:
    bool started = false;
};

}  // namespace quellmoor_test
