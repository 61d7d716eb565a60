// The tiles of the starter levels as the renderer asks for them: ground
// shaders loaded through a ground shader source, blended with the eight
// neighbours (across the level's sides too), the objects standing on tiles
// with the look they keep, and the shaders the maps show.

#include "foundation/Random.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/world/AreaTestSupport.h"
#include "tests/world/StarterTownFixture.h"

namespace quellmoor_test {
namespace {

class LevelTilesTest : public StarterTownFixture {
protected:
    static String nameOf(int handle)
    {
        return handle < 0 ? String() : ResourceManager::instance()->getResourceNameByIndex(handle);
    }
};

TEST_F(LevelTilesTest, GroundBlendsTowardsTheNeighbourThatDiffers)
{
    ASSERT_NE(town->getTileShader(10, 10), -1) << "the town's shaders were not loaded";
    // Corner of each diagonal neighbour: (dx, dy) -> corner.
    auto cornerOf = [](int dx, int dy) { return dy > 0 ? (dx < 0 ? 0 : 1) : (dx > 0 ? 2 : 3); };
    int uniform = 0, oneDiagonal = 0;
    for (int y = 1; y < tilesHigh() - 1; ++y)
        for (int x = 1; x < tilesWide() - 1; ++x) {
            const int own = town->getTileShader(x, y);
            int differing = 0, diagonalX = 0, diagonalY = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (town->getTileShader(x + dx, y + dy) != own) {
                        ++differing;
                        diagonalX = dx;
                        diagonalY = dy;
                    }
            const Tile* tile = town->getTile(x, y);
            ASSERT_NE(tile, nullptr);
            if (differing == 0) {
                ++uniform;
                for (const CornerWeights& weights : tile->cornerWeights)
                    EXPECT_EQ(weights, (CornerWeights{255, 0})) << x << "," << y;
                EXPECT_EQ(nameOf(tile->shader.getIndex()), formatString("BT %d %d.sdr", own, own));
            } else if (differing == 1 && diagonalX != 0 && diagonalY != 0) {
                ++oneDiagonal;
                const int corner = cornerOf(diagonalX, diagonalY);
                for (int c = 0; c < 4; ++c) {
                    const CornerWeights& weights = tile->cornerWeights[c];
                    ASSERT_EQ(weights.size(), 3u) << x << "," << y;
                    EXPECT_EQ(weights[0], 255);
                    EXPECT_EQ(weights[2], c == corner ? 64 : 0) << x << "," << y << " corner " << c;
                }
            }
        }
    EXPECT_GT(uniform, 0);
    EXPECT_GT(oneDiagonal, 0) << "no tile of the town has a single diagonal neighbour of another ground";

    // A painted tile's neighbourhood is computed again on the next question.
    town->invalidateTilesAround(5, 5);
    EXPECT_TRUE(town->getTile(5, 5)->computed);
}

TEST_F(LevelTilesTest, TilesBeyondTheSidesComeFromTheNeighbourOrTheDefaultShader)
{
    int fromNeighbour = 0, fromDefault = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const int x = dx < 0 ? -1 : dx > 0 ? tilesWide() : 10;
            const int y = dy < 0 ? -1 : dy > 0 ? tilesHigh() : 10;
            const String shown = nameOf(world().getEdgeTileShader(0, x, y, true));
            int wrappedX = x, wrappedY = y;
            const int holder = world().wrapTileCoords(0, wrappedX, wrappedY);
            Level* neighbour = holder >= 0 ? world().getLevel(holder) : nullptr;
            if (neighbour && neighbour->isLoaded()) {
                ++fromNeighbour;
                // The neighbour's own ground at the wrapped tile, one its own block file names.
                const AreaResource* file = neighbour->getAreaResource();
                ASSERT_NE(file, nullptr);
                bool named = false;
                for (int i = 0; i < file->getShaderCount(); ++i)
                    named = named || shown == file->getShaderName(i);
                EXPECT_TRUE(named) << shown << " at " << dx << "," << dy;
                EXPECT_EQ(world().getEdgeTileShader(0, x, y, false), neighbour->getTileShader(wrappedX, wrappedY));
            } else {
                ++fromDefault;
                EXPECT_EQ(shown, town->getDefaultShader()) << dx << "," << dy;
                EXPECT_EQ(world().getEdgeTileShader(0, x, y, false), -1);
            }
        }
    EXPECT_GT(fromNeighbour + fromDefault, 0);
    // The corner tile blends with whatever stands beyond it.
    const Tile* corner = town->getTile(0, 0);
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->shader.isValid());
}

TEST_F(LevelTilesTest, TileObjectsKeepTheirLookWhileTheLevelStaysLoaded)
{
    int objectX = -1, objectY = -1;
    for (int y = 0; y < tilesHigh() && objectX < 0; ++y)
        for (int x = 0; x < tilesWide() && objectX < 0; ++x) {
            ResourceHandle model;
            int facing = 4;
            if (town->getTileObject(x, y, model, facing) != -1) {
                objectX = x;
                objectY = y;
                EXPECT_EQ(facing, 0);
                EXPECT_EQ(nameOf(model.getIndex()), "Models/Objects/door.mdl");
            }
        }
    ASSERT_GE(objectX, 0);
    ResourceHandle model;
    const LevelObjectCache* cache = town->getObjectCache(objectX, objectY, model);
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->initialized);
    EXPECT_EQ(cache->facing, 0);
    EXPECT_EQ(cache->scale, 1.0f);
    EXPECT_EQ(cache->alpha, 1.0f);
    EXPECT_EQ(town->getObjectCache(objectX, objectY, model), cache);

    // A tile without an object gives none and lets go of the model.
    const int emptyX = objectX == 0 ? 1 : 0;
    EXPECT_EQ(town->getObjectCache(emptyX, objectY, model), nullptr);
    EXPECT_FALSE(model.isValid());
}

TEST_F(LevelTilesTest, MapsShowTheDefaultMapShaderForUnreachableGround)
{
    // A cave level leaves blocks the flood did not reach.
    Level* cave = nullptr;
    for (int id = 0; id < world().getLevelCount() && !cave; ++id) {
        Level* level = world().getLevel(id);
        if (level->area && level->area->AreaFileName == "Levels/HollowCaves.ara")
            cave = level;
    }
    ASSERT_NE(cave, nullptr);
    world().addPermanentViewer(cave->getIndex());
    world().finishLevelLoads();
    ASSERT_TRUE(cave->isGenerated());
    const int blockTiles = GameRules::instance()->BlockTileWidth;
    const int cellsPerTile = cave->getCollisionGridSize().cellsPerTile;
    int unreachable = 0, open = 0;
    for (int row = 0; row < Level::getBlocksPerColumn(); ++row)
        for (int column = 0; column < Level::getBlocksPerRow(); ++column) {
            const int x = column * blockTiles + blockTiles / 2, y = row * blockTiles + blockTiles / 2;
            if (!cave->isBlockReachable(column, row)) {
                ++unreachable;
                EXPECT_EQ(cave->getMapTileShader(x, y), cave->getDefaultMapShader());
            } else if (!cave->isCellBlocked(x * cellsPerTile + 1, y * cellsPerTile + 1)) {
                ++open;
                EXPECT_EQ(cave->getMapTileShader(x, y), nameOf(cave->getTileShader(x, y)));
            }
        }
    EXPECT_GT(unreachable, 0);
    EXPECT_GT(open, 0);
}

// One block with a model that turns and scales at random, shown by a level
// on its own (as the area editor shows a block).
class TileObjectCacheTest : public LevelAssetsFixture {
protected:
    void SetUp() override
    {
        LevelAssetsFixture::SetUp();
        loadDefinitions("");
        filetest::writeFile(folder / "Models/spin.mdl", "type 3d\nrandomRotation 1\nrandomScale 0.5 2\n");
        startAssetServices(folder.path());
        addShaderRecordProcessor();
        createModelProcessors();
        registerModelProcessors();
        GroundShaderSource::install(&shaders);

        // Object 0 stands on tile (1, 1), written on storage row 2 of four, facing 3.
        ASSERT_TRUE(
            parseArea(area, areaText({BlockText("ground", "ground", "ground", "ground", "b 1 15", 0, "1 2 0 3\n")}, 4,
                                     4, {"Textures/Ground/grass.sdr"}, {"Models/spin.mdl"})));
        level = std::make_unique<Level>();
        level->showSingleBlock(&area, 0);
        area.prepare();
        ResourceManager::instance()->waitForLoadQueue();
    }

    void TearDown() override
    {
        level.reset();
        GroundShaderSource::install(nullptr);
        stopAssetServices();
        LevelAssetsFixture::TearDown();
    }

    static std::string nameOfHandle(int handle)
    {
        return handle < 0 ? std::string() : std::string(ResourceManager::instance()->getResourceNameByIndex(handle));
    }

    filetest::TempFolder folder;
    ResourceGroundShaders shaders;
    AreaResource area{4, 4};
    std::unique_ptr<Level> level;
};

TEST_F(TileObjectCacheTest, ARandomlyTurnedObjectKeepsItsLookOnEveryQuery)
{
    Random::seed(0, 7);
    ResourceHandle model;
    const LevelObjectCache* first = level->getObjectCache(1, 1, model);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(model.isValid());
    const int facing = first->facing;
    const float scale = first->scale;
    EXPECT_GE(facing, 0);
    EXPECT_LE(facing, 7);
    EXPECT_GE(scale, 0.5f);
    EXPECT_LE(scale, 2.0f);
    // Other draws in between change nothing: the look was decided once.
    for (uint32_t seed : {1u, 99u, 12345u}) {
        Random::seed(0, seed);
        const LevelObjectCache* again = level->getObjectCache(1, 1, model);
        ASSERT_EQ(again, first);
        EXPECT_EQ(again->facing, facing);
        EXPECT_EQ(again->scale, scale);
    }
    // The same object in the next block has a look of its own, drawn when first asked.
    Random::seed(0, 7);
    const LevelObjectCache* twin = level->getObjectCache(5, 1, model);
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(twin, first);
    EXPECT_EQ(twin->facing, facing);
    EXPECT_EQ(twin->scale, scale);
    // A tile without an object has no look.
    EXPECT_EQ(level->getObjectCache(0, 0, model), nullptr);
}

// Ground detail: the Area's "GroundDetail<file><level>" entry replaces shaders pair by pair.
class GroundDetailShaders : public ResourceGroundShaders {
public:
    int getGroundDetail() const override { return detail; }
    int detail = 2;
};

TEST_F(TileObjectCacheTest, GroundDetailReplacesShadersPairByPairInListOrder)
{
    loadText("GroundDetailBogHigh\n{\n    Replace Shaders/A.sdr\n    Replace Shaders/B.sdr\n"
             "    With Shaders/B.sdr\n    With Shaders/D.sdr\n}\n"
             "GroundDetailBogLow\n{\n    Replace Shaders/C.sdr\n    With shaders/a.SDR\n}\n",
             1, "detail.gdb");
    GroundDetailShaders detailShaders;
    GroundShaderSource::install(&detailShaders);
    AreaResource bog(4, 4);
    const std::string text = areaText({BlockText("ground", "ground", "ground", "ground")}, 4, 4,
                                      {"Shaders/A.sdr", "Shaders/B.sdr", "Shaders/C.sdr", "Shaders/D.sdr"});
    ASSERT_TRUE(bog.parse(text.data(), int(text.size()), "Levels/Bog.ara"));
    bog.prepare();
    const int a = 0, b = 1, c = 2, d = 3;
    // High: A becomes B, then everything drawn as B (A included) becomes D.
    EXPECT_EQ(bog.getShaderHandle(a), bog.getShaderHandle(d));
    EXPECT_EQ(bog.getShaderHandle(b), bog.getShaderHandle(d));
    EXPECT_NE(bog.getShaderHandle(c), bog.getShaderHandle(d));
    EXPECT_EQ(nameOfHandle(bog.getShaderHandle(a)), "Shaders/D.sdr");
    // Low: names match ignoring case; normal has no entry, so every shader is drawn as itself.
    detailShaders.detail = 0;
    bog.applyGroundDetail();
    EXPECT_EQ(nameOfHandle(bog.getShaderHandle(c)), "Shaders/A.sdr");
    EXPECT_EQ(nameOfHandle(bog.getShaderHandle(a)), "Shaders/A.sdr");
    detailShaders.detail = 1;
    bog.applyGroundDetail();
    for (int shader : {a, b, c, d})
        EXPECT_EQ(nameOfHandle(bog.getShaderHandle(shader)), std::string(bog.getShaderName(shader))) << shader;
    bog.release();
    GroundShaderSource::install(&shaders);
}

}  // namespace
}  // namespace quellmoor_test
