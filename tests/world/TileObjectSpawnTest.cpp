// The object markers of a loaded level's area blocks becoming entities when
// a block is populated: on the marked tile with the marked facing, gone
// again at once on a respawn when their entry may not come back, and the
// doors of a special room locked and leading into it. Also objects made
// from an entry, whose model is named by the entry under the models folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "entities/Door.h"
#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelProcessors.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/AssetFileSystem.h"
#include "world/AreaFile.h"
#include "world/Level.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The world's own answers, with no random monsters, chests, traps or objects
// so that only the tile objects come.
class TileObjectsOnly : public SpawnContext {
public:
    int rollMonsterCount(int, int, bool, float) const override { return 0; }
    int rollChestCount(int, int, float) const override { return 0; }
    int rollTrapCount(int, float) const override { return 0; }
    int rollObjectCount(int, float) const override { return 0; }
    bool isSpecialRoomBlock(int, int) const override { return false; }
};

class TileObjectSpawnTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        return "TilePost { Type Object  ObjectType Normal }\n"
               "TileFence { Type Object  ObjectType Normal  DontRespawn 1 }\n"
               "TileDoor { Type Object  ObjectType Door }\n"
               "TileIronDoor { Type Object  ObjectType Door  RequiresKey KeyIron }\n"
               "TileVault { Type Object }\n"
               "NamedBare { Type Object  ObjectType Normal  ModelName \"Tiles/Post\" }\n"
               "NamedFull { Type Object  ObjectType Normal  ModelName \"Tiles/Post.mdl\" }\n"
               "NamedInFolder { Type Object  ObjectType Normal  ModelName \"Models/Tiles/Post\" }\n"
               "NamedMissing { Type Object  ObjectType Normal  ModelName \"Tiles/Gone\" }\n"
               "NamedOtherType { Type Object  ObjectType Normal  ModelName \"Tiles/Post.mds\" }\n"
               "NamedOutside { Type Object  ObjectType Normal  ModelName \"../Post\" }\n"
               "NamedNothing { Type Object  ObjectType Normal }\n"
               "Tiles { Type Adventure  WorldSize WorldSizeStandard  Section SectionTiles }\n"
               "SectionTiles { StartArea AreaTiles  MinLevels 1 }\n"
               "AreaTiles { Base AreaQuellmoorTown  AreaFileName \"Levels/TileObjects.ara\" }\n";
    }

    void SetUp() override
    {
        ActorFixture::SetUp();
        char pattern[] = "/tmp/quellmoor-tiles-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        folder = made;
        writeAssets();
        installAssetFileSystem(String(folder.c_str()));
        UserVarSystemBase::install(new UserVarSystemBase());
        ResourceManager::create();
        ResourceManager::instance()->init();
        createModelProcessors();
        registerModelProcessors();
        World::create();
        World::registerAreaResourceLoader();
        World* levels = World::instance();
        levels->setSizeEntryId(-1);
        levels->setSeed(31u);
        ASSERT_TRUE(levels->generate("Tiles", 1, 0, "Standard", 1));
        levels->addPermanentViewer(0);
        levels->finishLevelLoads();
        ASSERT_TRUE(levels->isLevelLoaded(0));
        SpawnSystem::instance()->setContext(&onlyTiles);
    }

    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        ResourceManager::destroy();
        destroyModelProcessors();
        GraphicsSystem::destroyInstance();
        UserVarSystemBase::destroy();
        FileSystem::destroy();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ActorFixture::TearDown();
    }

    void writeFile(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // The town's blocks with a post, a fence, a door and a locked door on
    // the bottom row of every block, and a plain model that is no object.
    void writeAssets() const
    {
        for (const char* name : {"Post", "Fence", "Door", "IronDoor"})
            writeFile(std::string("Models/Tiles/") + name + ".mdl",
                      std::string("type 3d\nObjectType Tile") + name + "\n");
        writeFile("Models/Tiles/Rock.mdl", "type 3d\n");
        // Files that a refused name would otherwise reach.
        writeFile("Models/Tiles/Post.mds", "type 3d\n");
        writeFile("Post.mdl", "type 3d\n");
        const std::string town = readAsset("Levels/QuellmoorTown.ara");
        AreaResource area(rules->BlockTileWidth, rules->BlockTileHeight);
        ASSERT_TRUE(area.parse(town.data(), int(town.size()), "QuellmoorTown.ara"));
        for (int b = 0; b < area.getBlockCount(); ++b) {
            area.setTileObject(b, 0, 0, "Models/Tiles/Post.mdl", 2);
            area.setTileObject(b, 1, 0, "Models/Tiles/Fence.mdl", 4);
            area.setTileObject(b, 2, 0, "Models/Tiles/Door.mdl", 0);
            area.setTileObject(b, 3, 0, "Models/Tiles/IronDoor.mdl", 0);
            area.setTileObject(b, 4, 0, "Models/Tiles/Rock.mdl", 0);
        }
        const String text = area.write();
        writeFile("Levels/TileObjects.ara", std::string(text.c_str(), text.length()));
    }

    // Blocks of the town that hold an area block and can be reached.
    Array<int> populatableBlocks() const
    {
        Array<int> out;
        const World* levels = World::instance();
        for (int row = 0; row < Level::getBlocksPerColumn(); ++row)
            for (int column = 0; column < Level::getBlocksPerRow(); ++column)
                if (levels->isBlockInUsedArea(0, column, row) && !levels->isBlockEmpty(0, column, row) &&
                    levels->isBlockReachable(0, column, row))
                    out.push_back(column + row * Level::getBlocksPerRow());
        return out;
    }

    // The entities of the entry standing in the block.
    Array<Entity*> inBlock(const char* entryName, int block) const
    {
        Array<Entity*> out;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            int level = -1, index = -1;
            if (!e || e->getEntryName() != entryName)
                continue;
            World::getBlockIndex(e->position, level, index);
            if (level == 0 && index == block)
                out.push_back(e);
        }
        return out;
    }

    Position tileSpot(int block, int x, int y) const
    {
        int column = 0, row = 0;
        World::splitBlockIndex(block, column, row);
        const float tile = float(rules->TileSize);
        return Position(0, Vector2(float(column * rules->BlockTileWidth + x) * tile + rules->GridSize,
                                   float(row * rules->BlockTileHeight + y) * tile + rules->GridSize));
    }

    std::string folder;
    TileObjectsOnly onlyTiles;
};

TEST_F(TileObjectSpawnTest, APopulatedBlockMakesItsTileObjectsAndARespawnLeavesOutWhatMayNotComeBack)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    const Array<int> blocks = populatableBlocks();
    ASSERT_GE(blocks.count(), 2);
    const int first = blocks[0], second = blocks[1];

    ASSERT_TRUE(SpawnSystem::instance()->populateBlock(0, first, false, false));
    const Array<Entity*> posts = inBlock("TilePost", first);
    ASSERT_EQ(posts.count(), 1);
    const Position spot = tileSpot(first, 0, 0);
    EXPECT_FLOAT_EQ(posts[0]->position.x, spot.x);
    EXPECT_FLOAT_EQ(posts[0]->position.y, spot.y);
    EXPECT_EQ(posts[0]->getFacing(), 2);
    EXPECT_EQ(posts[0]->getModelFile(), "Models/Tiles/Post.mdl");
    EXPECT_EQ(inBlock("TileFence", first).count(), 1);
    ASSERT_EQ(inBlock("TileDoor", first).count(), 1);
    EXPECT_NE(Door::cast(inBlock("TileDoor", first)[0]), nullptr);
    // Outside a special room a door keeps its own lock.
    EXPECT_EQ(Door::cast(inBlock("TileDoor", first)[0])->specialRoom, nullptr);
    EXPECT_TRUE(inBlock("TileDoor", second).empty()) << "only the asked block is populated";

    // A block visited before comes back without what may not respawn.
    ASSERT_TRUE(SpawnSystem::instance()->populateBlock(0, second, false, true));
    EXPECT_EQ(inBlock("TilePost", second).count(), 1);
    EXPECT_EQ(inBlock("TileDoor", second).count(), 1);
    EXPECT_TRUE(inBlock("TileFence", second).empty());
}

TEST_F(TileObjectSpawnTest, TheDoorsOfASpecialRoomLockAndLeadIntoIt)
{
    const Array<int> blocks = populatableBlocks();
    ASSERT_FALSE(blocks.empty());
    int column = 0, row = 0;
    World::splitBlockIndex(blocks[0], column, row);
    DatabaseEntry* vault = Database::instance()->getEntry("TileVault");
    ASSERT_NE(vault, nullptr);
    SpawnSystem::instance()->spawnTileObjects(0, column, row, false, vault);

    ASSERT_EQ(inBlock("TileDoor", blocks[0]).count(), 1);
    Door* plain = Door::cast(inBlock("TileDoor", blocks[0])[0]);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->requiredKey, Door::basicKeyName);
    EXPECT_EQ(plain->specialRoom, vault);
    // A door with a key of its own keeps it.
    ASSERT_EQ(inBlock("TileIronDoor", blocks[0]).count(), 1);
    Door* iron = Door::cast(inBlock("TileIronDoor", blocks[0])[0]);
    ASSERT_NE(iron, nullptr);
    EXPECT_EQ(iron->requiredKey, "KeyIron");
    EXPECT_EQ(iron->specialRoom, vault);
    // Other objects are left as they are.
    EXPECT_EQ(inBlock("TilePost", blocks[0]).count(), 1);
}

}  // namespace
}  // namespace quellmoor_test

namespace quellmoor_test {
namespace {

// The starter entries name their models without the file type; the name
// means the model file under the models folder, and a name that leaves the
// folder, names another file type or no file makes nothing.
TEST_F(TileObjectSpawnTest, AnEntryNamesItsModelWithOrWithoutTheFileType)
{
    const struct {
        const char* entry;
        bool made;
    } cases[] = {
        {"NamedBare", true},       {"NamedFull", true},     {"NamedInFolder", true}, {"NamedMissing", false},
        {"NamedOtherType", false}, {"NamedOutside", false}, {"NamedNothing", false},
    };
    const Position at = tileSpot(populatableBlocks()[0], 3, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Entity* made = SpawnSystem::instance()->spawnObject(c.entry, at, false);
        ASSERT_EQ(made != nullptr, c.made);
        if (!made)
            continue;
        EXPECT_EQ(made->getEntryName(), c.entry);
        EXPECT_EQ(made->getModelFile(), "Models/Tiles/Post.mdl");
        EXPECT_EQ(game->getEntityTable().get(made->entityNumber), made) << "the object is in the game";
    }
}

}  // namespace
}  // namespace quellmoor_test
