#pragma once
// The engine services a whole starter world runs on, for the tests and the
// benchmarks that make one: the platform, colours, the starter database,
// commands, user variables, the file system over the source tree's Assets,
// resources and the model readers, the listener classes and events, then every server service
// through the server's one start-up (game/ServerServices.h). They stop in
// the reverse order. Plain C++, so that benchmarks can share it.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "entities/CombatSystem.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/foundation/StarterAssets.h"
#include "world/PathFinder.h"
#include "world/ShaderKeywords.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {

struct StarterWorldSetup {
    // Random stream 0 is seeded with this once everything has started.
    uint32_t seed = 0;
    // Database text of the caller's own, loaded after the starter database
    // and before the rules read it; nothing is loaded when it is empty.
    std::string extraText;
    std::string extraName = "test.gdb";
    int extraIndex = -1;
};

// Models load in the loader thread, which numbers the records of a model's
// parts while the caller goes on acquiring; loading the starter models one by
// one before anything else gives every record the same number in every run.
inline std::vector<ResourceHandle>& starterModelHandles()
{
    static std::vector<ResourceHandle> handles;
    return handles;
}

inline void loadStarterModelsInOrder()
{
    const std::filesystem::path assets = std::string(quellmoor_test::sourceDir()) + "/Assets";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assets / "Models"))
        if (entry.path().extension() == ".mdl")
            names.push_back(entry.path().lexically_relative(assets).generic_string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        ResourceHandle& handle = starterModelHandles().emplace_back();
        handle.loadResource(name.c_str());
        handle.getResource();
    }
}

// Starts every service; returns the starter database files that read empty
// (see loadStarterDatabase), for the caller to refuse.
inline std::vector<std::string> startStarterWorldServices(const StarterWorldSetup& setup)
{
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    PlatformSystem::instance()->setExpansionPresent(1);
    ColorSystem::create();
    Database::create();
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    installAssetFileSystem(std::string(quellmoor_test::sourceDir()) + "/Assets");
    ResourceManager::create();
    ResourceManager::instance()->init();
    // The server reads model files for animation timing and the collision of scenery on tiles.
    createModelProcessors();
    registerModelProcessors();
    loadStarterModelsInOrder();
    std::vector<std::string> unread = loadStarterDatabase();
    if (!setup.extraText.empty())
        Database::instance()->loadSubDatabaseText(setup.extraName.c_str(), setup.extraIndex, -1, setup.extraText.data(),
                                                  int(setup.extraText.size()));
    ClassInfoRegistry::create();
    EventSystem::create();
    EventSystem::instance()->init();
    ServerServiceOptions server;
    server.combatEffectsOff = true;
    startServerServices(server);
    Random::seed(0, setup.seed);
    return unread;
}

// Stops what startStarterWorldServices started and sets the world grid back
// to its defaults.
inline void stopStarterWorldServices()
{
    stopServerServices();
    EntityBase::setModelCatalog(nullptr);
    starterModelHandles().clear();
    EventSystem::destroy();
    ClassInfoRegistry::destroy();
    ResourceManager::destroy();
    destroyModelProcessors();
    GraphicsSystem::destroyInstance();
    FileSystem::destroy();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
    Database::destroy();
    ColorSystem::destroy();
    PlatformSystem::destroyInstance();
    worldGrid() = WorldGrid();
}

}  // namespace quellmoor_test
