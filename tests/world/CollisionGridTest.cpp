#include "world/CollisionGrid.h"

#include <gtest/gtest.h>

#include "tests/world/AreaTestSupport.h"
#include "world/BlockLayout.h"
#include "world/ShaderKeywords.h"

using namespace quellmoor_test;

namespace {

// Blocks of 2 x 2 tiles, 2 x 2 cells per tile: 4 x 4 cells per block; a level of 3 x 3 blocks.
CollisionGridSize gridSize()
{
    CollisionGridSize size;
    size.cellsPerTile = 2;
    size.blockTileWidth = 2;
    size.blockTileHeight = 2;
    size.blocksPerRow = 3;
    size.blocksPerColumn = 3;
    return size;
}

BlockLayoutSettings layoutSettings()
{
    BlockLayoutSettings settings;
    settings.blocksPerRow = 3;
    settings.blocksPerColumn = 3;
    settings.seed = 4;
    return settings;
}

// Blocks for every requirement a Normal layout can make, all on shader 0.
std::string normalArea()
{
    std::vector<BlockText> blocks;
    for (const char* top : {"ground", "levelEdgeClosed", "levelBottleneck"})
        for (const char* left : {"ground", "levelEdgeClosed", "levelBottleneck"})
            for (const char* right : {"ground", "levelEdgeClosed", "levelBottleneck"})
                for (const char* bottom : {"ground", "levelEdgeClosed", "levelBottleneck"})
                    blocks.emplace_back(top, left, right, bottom);
    return areaText(blocks, 2, 2);
}

class ShaderKeywordsScope {
public:
    explicit ShaderKeywordsScope(const std::string& text)
    {
        ShaderKeywords::create();
        ShaderKeywords::instance()->parse(text.data(), int(text.size()));
    }
    ~ShaderKeywordsScope() { ShaderKeywords::destroy(); }
};

TEST(CollisionGrid, TheFirstQuestionBuildsOnlyItsBlock)
{
    AreaResource area(2, 2);
    ASSERT_TRUE(parseArea(area, normalArea()));
    BlockLayout layout;
    layout.build(&area, layoutSettings());
    CollisionGrid grid;
    grid.setUp(gridSize());
    EXPECT_EQ(grid.getBuiltBlockCount(), 0);
    EXPECT_FALSE(grid.isCellBlocked(layout, 5, 6));
    EXPECT_TRUE(grid.isBlockBuilt(4));
    EXPECT_EQ(grid.getBuiltBlockCount(), 1);
    EXPECT_FALSE(grid.isCellSightBlocked(layout, 7, 4));
    EXPECT_EQ(grid.getBuiltBlockCount(), 1);
    EXPECT_TRUE(grid.isCellBlocked(layout, 0, 0));
    EXPECT_TRUE(grid.isBlockBuilt(0));
    EXPECT_EQ(grid.getBuiltBlockCount(), 2);
    grid.resetCollision();
    EXPECT_EQ(grid.getBuiltBlockCount(), 0);
}

TEST(CollisionGrid, BorderWallsFollowTheSideEdgeTypes)
{
    struct Case {
        LevelEdgeType type;
        int bottleneck;
        bool wall[3];  // per block row (Left) or column (Top)
    } cases[] = {
        {LevelEdgeType::Closed, -1, {true, true, true}},     {LevelEdgeType::Pending, -1, {true, true, true}},
        {LevelEdgeType::Open, -1, {false, false, false}},    {LevelEdgeType::Bottleneck, 1, {true, false, true}},
        {LevelEdgeType::Bottleneck, 2, {true, true, false}},
    };
    AreaResource area(2, 2);
    ASSERT_TRUE(parseArea(area, normalArea()));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge type " << int(c.type) << " at " << c.bottleneck);
        for (BlockEdge side : {BlockEdge::Left, BlockEdge::Top}) {
            BlockLayoutSettings settings = layoutSettings();
            settings.sideEdgeTypes[int(side)] = c.type;
            settings.bottleneckPositions[int(side)] = c.bottleneck;
            BlockLayout layout;
            layout.build(&area, settings);
            CollisionGrid grid;
            grid.setUp(gridSize());
            for (int along = 0; along < 12; ++along) {
                // Skip the corner blocks, which the other walled sides also touch.
                int block = along / 4;
                if ((side == BlockEdge::Left && (block == 0 || block == 2)) ||
                    (side == BlockEdge::Top && (block == 0 || block == 2)))
                    continue;
                int x = side == BlockEdge::Left ? 0 : along;
                int y = side == BlockEdge::Left ? along : 11;
                EXPECT_EQ(grid.isCellBlocked(layout, x, y), c.wall[block]) << "side " << int(side) << " at " << along;
                EXPECT_EQ(grid.isCellSightBlocked(layout, x, y), c.wall[block]);
                // Only the outermost line is walled.
                int innerX = side == BlockEdge::Left ? 1 : along;
                int innerY = side == BlockEdge::Left ? along : 10;
                EXPECT_FALSE(grid.isCellBlocked(layout, innerX, innerY));
            }
            // Corner blocks: the bottleneck opening of block 0 or 2 never shows, and
            // the walled neighbour sides stay.
            EXPECT_TRUE(grid.isCellBlocked(layout, 2, 0));
            EXPECT_EQ(grid.isCellBlocked(layout, side == BlockEdge::Left ? 0 : 5, side == BlockEdge::Left ? 2 : 11),
                      c.wall[side == BlockEdge::Left ? 0 : 1]);
        }
    }
}

TEST(CollisionGrid, GroundShadersBlockByTheirKeywords)
{
    ShaderKeywordsScope keywords("Textures/rock { BlocksCollision BlocksSight { texture rock.tga } }\n"
                                 "Textures/water { BlocksCollision }\n"
                                 "Textures/mist { BlocksSight }\n"
                                 "Textures/grass { { texture grass.tga } }\n");
    AreaResource area(2, 2);
    std::vector<std::string> shaders = {"Textures/grass.sdr", "Textures/rock.sdr", "Textures/water.sdr",
                                        "textures/MIST.sdr"};
    std::vector<BlockText> blocks;
    for (int shader = 0; shader < 4; ++shader)
        blocks.emplace_back("ground", "ground", "ground", "ground", "b 1 15", shader);
    ASSERT_TRUE(parseArea(area, areaText(blocks, 2, 2, shaders)));
    struct Case {
        int block;
        bool collision;
        bool sight;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {3, false, true}};
    for (const Case& c : cases) {
        BlockLayout layout;
        layout.showSingleBlock(&area, c.block, layoutSettings());
        CollisionGrid grid;
        grid.setUp(gridSize());
        // The editor's single block has no border walls, so even cell (0, 0) shows the ground.
        for (int cell : {0, 5, 27, 143}) {
            EXPECT_EQ(grid.isCellBlocked(layout, cell % 12, cell / 12), c.collision) << c.block << " cell " << cell;
            EXPECT_EQ(grid.isCellSightBlocked(layout, cell % 12, cell / 12), c.sight) << c.block << " cell " << cell;
        }
    }
}

TEST(CollisionGrid, UnusedUnreachableAndUnbuiltCellsAreSolidWithoutBuilding)
{
    AreaResource area(2, 2);
    ASSERT_TRUE(parseArea(area, normalArea()));
    CollisionGrid grid;
    grid.setUp(gridSize());

    BlockLayout unbuilt;
    EXPECT_TRUE(grid.isCellBlocked(unbuilt, 5, 5));

    BlockLayoutSettings settings = layoutSettings();
    settings.maxBlockWidth = 2;
    BlockLayout narrow;
    narrow.build(&area, settings);
    EXPECT_TRUE(grid.isCellBlocked(narrow, 9, 5));
    EXPECT_FALSE(grid.isCellBlocked(narrow, 5, 5));

    BlockLayout failed;
    failed.build(nullptr, layoutSettings());
    CollisionGrid solid;
    solid.setUp(gridSize());
    for (int cell = 0; cell < 144; ++cell)
        EXPECT_TRUE(solid.isCellBlocked(failed, cell % 12, cell / 12));
    EXPECT_EQ(solid.getBuiltBlockCount(), 0);

    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {12, 0}, {0, 12}})
        EXPECT_TRUE(grid.isCellBlocked(narrow, x, y)) << x << ", " << y;
    EXPECT_EQ(grid.getBuiltBlockCount(), 1);
}

TEST(CollisionGrid, AReaderAnswersAsTheGridAndBuildsOnlyTheBlocksItIsAsked)
{
    AreaResource area(2, 2);
    ASSERT_TRUE(parseArea(area, normalArea()));
    BlockLayoutSettings narrowSettings = layoutSettings();
    narrowSettings.maxBlockWidth = 2;
    BlockLayout unbuilt, normal, narrow, failed;
    normal.build(&area, layoutSettings());
    narrow.build(&area, narrowSettings);
    failed.build(nullptr, layoutSettings());
    for (const BlockLayout* layout : {&unbuilt, &normal, &narrow, &failed}) {
        SCOPED_TRACE(testing::Message() << "layout "
                                        << (layout == &unbuilt  ? "unbuilt"
                                            : layout == &normal ? "normal"
                                            : layout == &narrow ? "narrow"
                                                                : "failed"));
        CollisionGrid asked;
        asked.setUp(gridSize());
        CollisionGrid read;
        read.setUp(gridSize());
        CollisionCellReader reader;
        reader.attach(&read, layout);
        EXPECT_EQ(reader.isCellBlocked(5, 6), asked.isCellBlocked(*layout, 5, 6));
        EXPECT_EQ(read.getBuiltBlockCount(), asked.getBuiltBlockCount());
        // Twice over: the second walk answers from the blocks remembered.
        for (int pass = 0; pass < 2; ++pass)
            for (int y = -1; y <= 12; ++y)
                for (int x = -1; x <= 12; ++x) {
                    EXPECT_EQ(reader.isCellBlocked(x, y), asked.isCellBlocked(*layout, x, y)) << x << ", " << y;
                    EXPECT_EQ(reader.isCellSightBlocked(x, y), asked.isCellSightBlocked(*layout, x, y))
                        << x << ", " << y;
                }
        EXPECT_EQ(read.getBuiltBlockCount(), asked.getBuiltBlockCount());
    }
}

// Models: a 3 x 3 house centred on its tile that blocks sight, and a chest
// that is spawned as an entity.
class FakeModels : public ModelCollisionSource {
public:
    bool getRotatedGrid(const String& model, int, Grid& out) const override
    {
        if (model != "Models/house.mdl")
            return false;
        out.width = 3;
        out.height = 3;
        out.offsetX = -1;
        out.offsetY = -1;
        out.blocksSight = true;
        out.onMap = true;
        return true;
    }
    bool blocksCellRotated(const String&, int u, int v, int) const override { return !(u == 1 && v == 1); }
    bool namesObjectType(const String& model) const override { return model == "Models/chest.mdl"; }
};

TEST(CollisionGrid, TileModelsAddTheirCellsInsideTheLevelOnly)
{
    FakeModels models;
    ModelCollisionSource::install(&models);
    ShaderKeywordsScope keywords("Textures/rock { BlocksCollision }\n");
    AreaResource area(2, 2);
    // Block 0: a house on tile (0, 0), storage row 1. Block 1: a chest on
    // rock at tile (1, 1), storage row 0; its tile adds nothing.
    std::vector<BlockText> blocks = {
        BlockText("ground", "ground", "ground", "ground", "b 1 15", 0, "0 1 0 4\n"),
        BlockText("ground", "ground", "ground", "ground", "b 1 15", 1, "1 0 1 4\n"),
    };
    ASSERT_TRUE(parseArea(area, areaText(blocks, 2, 2, {"Textures/grass.sdr", "Textures/rock.sdr"},
                                         {"Models/house.mdl", "Models/chest.mdl"})));

    BlockLayout house;
    house.showSingleBlock(&area, 0, layoutSettings());
    CollisionGrid grid;
    grid.setUp(gridSize());
    // The tile's first cell is (0, 0); the grid covers (-1..1, -1..1) without its centre.
    EXPECT_TRUE(grid.isCellBlocked(house, 1, 0));
    EXPECT_TRUE(grid.isCellSightBlocked(house, 0, 1));
    EXPECT_FALSE(grid.isCellBlocked(house, 0, 0));
    EXPECT_FALSE(grid.isCellBlocked(house, 2, 2));

    BlockLayout chest;
    chest.showSingleBlock(&area, 1, layoutSettings());
    CollisionGrid chestGrid;
    chestGrid.setUp(gridSize());
    EXPECT_TRUE(chestGrid.isCellBlocked(chest, 0, 0));
    EXPECT_FALSE(chestGrid.isCellBlocked(chest, 2, 2));
    EXPECT_FALSE(chestGrid.isCellBlocked(chest, 3, 3));
    EXPECT_TRUE(chestGrid.isCellBlocked(chest, 1, 3));
    ModelCollisionSource::install(nullptr);
}

TEST(CollisionGrid, TileObjectsOnTheMapAreRecordedForLevelLayouts)
{
    FakeModels models;
    ModelCollisionSource::install(&models);
    AreaResource area(2, 2);
    std::vector<BlockText> blocks;
    for (const char* top : {"ground", "levelEdgeClosed"})
        for (const char* left : {"ground", "levelEdgeClosed"})
            for (const char* right : {"ground", "levelEdgeClosed"})
                for (const char* bottom : {"ground", "levelEdgeClosed"})
                    blocks.emplace_back(top, left, right, bottom, "b 1 15", 0, "1 0 0 4\n");
    ASSERT_TRUE(parseArea(area, areaText(blocks, 2, 2, {"Textures/grass.sdr"}, {"Models/house.mdl"})));
    BlockLayout layout;
    layout.build(&area, layoutSettings());
    CollisionGrid grid;
    grid.setUp(gridSize());
    grid.isCellBlocked(layout, 5, 5);
    // Block (1, 1) starts at tile (2, 2); its house stands on tile (3, 3) and reaches tiles 2 to 4.
    EXPECT_EQ(grid.getTileObject(3, 3), 0);
    EXPECT_EQ(grid.getTileObject(2, 2), 0);
    EXPECT_EQ(grid.getTileObject(0, 0), CollisionGrid::noTileObject);
    EXPECT_EQ(grid.getTileObject(-1, 0), CollisionGrid::noTileObject);
    ModelCollisionSource::install(nullptr);
}

}
