#include "game/ServerServices.h"

#include "entities/CombatSystem.h"
#include "foundation/EventSystem.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "world/ModelCollisionFiles.h"
#include "world/PathFinder.h"
#include "world/ShaderKeywords.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// What the running set started, for stopping it in the reverse order.
struct Running {
    bool running = false;
    ServerServiceOptions started;
};

Running& running()
{
    static Running state;
    return state;
}

// Scenery standing on tiles blocks movement and sight through its model's collision grid.
ModelFileCollision& tileModels()
{
    static ModelFileCollision models;
    return models;
}

}

void startServerServices(const ServerServiceOptions& options)
{
    Running& state = running();
    state.running = true;
    state.started = options;
    state.started.afterRules = nullptr;
    state.started.beforeGame = nullptr;

    // Ends the program when the database's version is not this program's.
    GameRules::create();
    if (options.worldGrid)
        GameRules::instance()->sizeWorldGrid();
    if (options.afterRules)
        options.afterRules();
    if (options.world) {
        World::create();
        if (options.worldFiles)
            World::registerAreaResourceLoader();
    }
    if (options.worldFiles) {
        // Collision reads the ground shaders' keywords through this reader
        // until the renderer's shader system exists.
        ShaderKeywords::create();
        ShaderKeywords::instance()->loadDefinitions();
        ModelCollisionSource::install(&tileModels());
    }
    if (options.pathFinder)
        PathFinder::create();
    if (options.beforeGame)
        options.beforeGame();
    if (options.game)
        Game::create();
    if (options.spawnSystem) {
        SpawnSystem::create();
        SpawnSystem::instance()->load();
        if (options.commands)
            SpawnSystem::instance()->registerCommands();
    }
    if (options.game)
        ClassInfoRegistry::instance()->initClasses();
    if (options.game && options.combatEffectsOff)
        CombatSystem::instance()->init();
}

void stopServerServices()
{
    Running& state = running();
    if (!state.running)
        return;
    const ServerServiceOptions& started = state.started;
    if (started.spawnSystem)
        SpawnSystem::destroy();
    if (started.game)
        Game::destroy();
    if (started.pathFinder)
        PathFinder::destroy();
    if (started.worldFiles) {
        ModelCollisionSource::install(nullptr);
        tileModels().clear();
        ShaderKeywords::destroy();
    }
    if (started.world)
        World::destroy();
    GameRules::destroy();
    state = Running();
}

bool serverServicesRunning()
{
    return running().running;
}
