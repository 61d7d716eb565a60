#pragma once
// The starter world's town generated and kept loaded, its ground and objects
// ready for the questions the renderer asks: ground shaders through a ground
// shader source, models and their collision read from the asset folder.

#include "render/model/ModelProcessors.h"
#include "tests/world/LevelAssetsFixture.h"
#include "world/GroundTiles.h"
#include "world/ModelCollisionFiles.h"
#include "world/ShaderKeywords.h"

namespace quellmoor_test {

// Shader files load as plain records: the tiles only need their handles.
inline Resource* loadShaderRecord(const String&, char*, int, int)
{
    return new Resource();
}

inline void addShaderRecordProcessor()
{
    ResourceManager::instance()->addFileProcessor("sdr", loadShaderRecord, nullptr, 3, false, "", false, nullptr);
}

class StarterTownFixture : public LevelAssetsFixture {
protected:
    void SetUp() override
    {
        LevelAssetsFixture::SetUp();
        startAssetServices();
        addShaderRecordProcessor();
        createModelProcessors();
        registerModelProcessors();
        ShaderKeywords::create();
        ShaderKeywords::instance()->loadDefinitions();
        GroundShaderSource::install(&shaders);
        ModelCollisionSource::install(&models);
        town = loadStarterTown();
        ASSERT_NE(town, nullptr);
        ResourceManager::instance()->waitForLoadQueue();
    }

    void TearDown() override
    {
        World::destroy();
        ModelCollisionSource::install(nullptr);
        models.clear();
        GroundShaderSource::install(nullptr);
        ShaderKeywords::destroy();
        stopAssetServices();
        LevelAssetsFixture::TearDown();
    }

    static int tilesWide() { return GameRules::instance()->LevelTileWidth; }
    static int tilesHigh() { return GameRules::instance()->LevelTileHeight; }

    ResourceGroundShaders shaders;
    ModelFileCollision models;
    Level* town = nullptr;
};

}  // namespace quellmoor_test
