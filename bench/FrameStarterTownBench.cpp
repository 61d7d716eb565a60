// One whole frame of a single-player game in the starter town, as the
// program runs it: the local server's update, the client's receive, update
// and render, the interface and the drawing through the real GL table in a
// 1024 by 768 window. Needs a display (run under xvfb-run for Mesa's
// software renderer; LP_NUM_THREADS sets its threads). The random streams
// are seeded before the world is made, so every run sees the same town.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "game/Game.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "platform/StartUp.h"
#include "platform/linux/WindowShell.h"
#include "render/GraphicsSystem.h"

namespace {

void runFramesFor(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && isRunning()) {
        WindowShell::pumpEvents();
        onFrameTimer();
    }
}

// Replicas whose place projects inside the window.
int replicasInView()
{
    GameClient* game = GameClient::instance();
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!game || !graphics)
        return 0;
    int count = 0;
    for (int number = 0; number < GameClient::maxEntities; ++number)
        if (EntityClient* entity = game->getEntity(number)) {
            const Position& at = entity->getPosition();
            if (at.level != graphics->getCameraTarget().level)
                continue;
            const Vector2 screen = graphics->worldToScreen(Vector3(at.x, at.y, 0.0f));
            count += screen.x >= 0.0f && screen.x <= 640.0f && screen.y >= 0.0f && screen.y <= 480.0f ? 1 : 0;
        }
    return count;
}

// Townsfolk asleep around the player (so they stay put) until about count
// replicas stand in view; how many were made.
int addTownsfolk(int count)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    Game* game = Game::instance();
    Entity* player = game && front->getPlayer() ? game->getEntity(front->getPlayer()->entityNumber) : nullptr;
    if (!player)
        return 0;
    int made = 0;
    for (int i = 0; made < count && i < count * 4; ++i) {
        Actor* actor = Actor::createByName("MonsterTownsfolk", 3);
        if (!actor)
            continue;
        // A spiral of rings about 2 to 7 units out: all of it on screen.
        const float angle = float(i) * 0.9f;
        const float distance = 2.0f + std::fmod(float(i) * 0.61f, 5.0f);
        const Position place(player->position.level, Vector2(player->position.x + std::cos(angle) * distance,
                                                             player->position.y + std::sin(angle) * distance));
        if (!actor->placeInWorld(place, false)) {
            delete actor;
            continue;
        }
        actor->setAwake(false);
        ++made;
    }
    return made;
}

}  // namespace

static void BM_FrameStarterTown(benchmark::State& state)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display");
        return;
    }
    // The program's own folders: assets from the source tree, the user folder in a temporary home.
    char pattern[] = "/tmp/quellmoor-frame-XXXXXX";
    if (!mkdtemp(pattern) || chdir(QUELLMOOR_SOURCE_DIR) != 0) {
        state.SkipWithError("no folders");
        return;
    }
    setenv("XDG_DATA_HOME", pattern, 1);
    const std::filesystem::path user = std::filesystem::path(pattern) / "Quellmoor/User";
    std::filesystem::create_directories(user);
    // The window's size, and a swap that does not wait for a monitor.
    std::ofstream(user / "user.cfg") << "r_width 1024\nr_height 768\nmonitorSync 0\nmaxFps 0\n";

    SDL_Init(SDL_INIT_EVENTS);
    startUp(nullptr, nullptr);
    for (int stream = 0; stream < Random::streamCount; ++stream)
        Random::seed(stream, 20261213u + uint32_t(stream));
    commandStart({"both", "0", "0"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ClientFrontEnd* front = ClientFrontEnd::instance();
    while (std::chrono::steady_clock::now() < deadline && !front->isInGame())
        runFramesFor(0.05);
    if (!front->isInGame()) {
        state.SkipWithError("the game did not start");
    } else {
        ResourceManager::instance()->waitForLoadQueue();
        runFramesFor(1.0);
        state.counters["townsfolkAdded"] = double(addTownsfolk(30 - replicasInView()));
        ResourceManager::instance()->waitForLoadQueue();
        runFramesFor(2.0);
        for (auto _ : state) {
            WindowShell::pumpEvents();
            onFrameTimer();
        }
        state.counters["replicasInView"] = double(replicasInView());
        state.counters["width"] = double(GraphicsSystem::instance()->getScreenWidth());
    }
    shutDown(false);
    SDL_Quit();
}
BENCHMARK(BM_FrameStarterTown)->Unit(benchmark::kMillisecond)->Iterations(200);
