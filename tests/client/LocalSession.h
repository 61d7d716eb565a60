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
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "net/ClientData.h"
#include "net/GameServer.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "tests/game/StarterWorldServices.h"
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
    void startLocalGame()
    {
        AdventureSettings settings;
        settings.adventureName = "World";
        server->startGame(settings, false);
        World::instance()->finishLevelLoads();
        client->startGame(false, false);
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

    ClientFrontEnd* client = nullptr;
    GameServer* server = nullptr;

private:
    bool started = false;
};

} // namespace quellmoor_test
