#pragma once
// Levels loaded the way the program loads them: the file system over an
// asset folder, the console and user variables, and the resource manager
// whose loader thread reads the block files, over a world fixture.

#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelProcessors.h"
#include "tests/TestPaths.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {

class LevelAssetsFixture : public WorldFixture {
protected:
    static std::string starterAssets() { return std::string(quellmoor_test::sourceDir()) + "/Assets"; }

    static void startAssetServices(const std::string& assets = starterAssets())
    {
        installAssetFileSystem(assets);
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        ResourceManager::create();
        ResourceManager::instance()->init();
    }

    // The resource manager goes first, while the processors it loads with stand.
    static void stopAssetServices()
    {
        ResourceManager::destroy();
        destroyModelProcessors();
        GraphicsSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
    }

    // The starter world of the seed generated and its town kept loaded by a
    // permanent viewer; null when the town was not generated.
    Level* loadStarterTown(uint32_t seed = 44)
    {
        loadStarterContent();
        World::registerAreaResourceLoader();
        if (!generate("World", "Standard", seed))
            return nullptr;
        world().addPermanentViewer(0);
        world().finishLevelLoads();
        Level* town = world().getLevel(0);
        return town && town->isGenerated() ? town : nullptr;
    }
};

}  // namespace quellmoor_test
