// The bundled area block files: each loads cleanly with the blocks its
// generator needs, names only ground shaders that exist, and lays out levels
// that fill (Normal) or reach their minimum (Cave, Dungeon) for many seeds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"
#include "world/BlockLayout.h"
#include "world/ShaderKeywords.h"

using quellmoor_test::CapturedLog;

namespace {

const std::string assets = std::string(quellmoor_test::sourceDir()) + "/Assets/";

std::string readAsset(const std::string& name)
{
    return quellmoor_test::readStarterAsset(name);
}

struct StarterArea {
    const char* file;
    RandomLevelGenerator generator;
    // Least number of reached cells for Cave and Dungeon. Normal areas carry 0 because they are
    // checked for a full grid instead.
    int minBlocks;
};

const StarterArea starterAreas[] = {
    {"Levels/QuellmoorTown.ara", RandomLevelGenerator::Normal, 0},
    {"Levels/Fenwood.ara", RandomLevelGenerator::Normal, 0},
    {"Levels/Mirefen.ara", RandomLevelGenerator::Normal, 0},
    {"Levels/HollowCaves.ara", RandomLevelGenerator::Cave, 12},
    {"Levels/BarrowCrypt.ara", RandomLevelGenerator::Dungeon, 10},
};

TEST(StarterAreas, LoadWithTheBlocksTheirGeneratorsNeed)
{
    ShaderKeywords keywords;
    for (const auto& entry : std::filesystem::directory_iterator(assets + "Shaders")) {
        std::string text = readAsset("Shaders/" + entry.path().filename().string());
        // Each call adds to the definitions already read, so after the loop the object knows the
        // shaders of all files in the folder.
        keywords.parse(text.data(), int(text.size()));
    }
    for (const StarterArea& starter : starterAreas) {
        SCOPED_TRACE(starter.file);
        // A new capture for each area keeps the errors of one file from failing the next.
        CapturedLog log;
        AreaResource area(8, 8);
        std::string text = readAsset(starter.file);
        ASSERT_TRUE(area.parse(text.data(), int(text.size()), starter.file));
        EXPECT_TRUE(log.errors().empty());
        // -1 means that the file does not define this special edge, and each of them has to be
        // there.
        for (int which = 0; which < int(SpecialEdge::Count); ++which)
            EXPECT_NE(area.getSpecialEdge(SpecialEdge(which)), -1) << which;

        int closedEverywhere = 0;
        int bottleneckSides[blockEdgeCount] = {};
        int blocking = 0;
        for (int b = 0; b < area.getBlockCount(); ++b) {
            const AreaBlock* block = area.getBlock(b);
            bool allClosed = true;
            for (int side = 0; side < blockEdgeCount; ++side) {
                // Stays true only while each side so far is closed, so a single open side rules
                // the block out.
                allClosed = allClosed && block->edges[side] == area.getSpecialEdge(SpecialEdge::Closed);
                if (block->edges[side] == area.getSpecialEdge(SpecialEdge::LevelBottleneck))
                    ++bottleneckSides[side];
            }
            closedEverywhere += allClosed ? 1 : 0;
            // Tiles are indices into the area's shader names. Each blocking tile adds 1, so a
            // shader used by five tiles counts five times; only zero or not zero matters below.
            for (int tile : block->tiles)
                blocking += keywords.getFlags(area.getShaderName(tile)) != 0 ? 1 : 0;
        }
        EXPECT_GE(closedEverywhere, 1);
        for (int side = 0; side < blockEdgeCount; ++side)
            EXPECT_GE(bottleneckSides[side], 1) << "side " << side;
        // A ground shader without keywords has flags 0 just like a misspelt one, so the check asks
        // for the definition itself.
        for (int shader = 0; shader < area.getShaderCount(); ++shader)
            EXPECT_TRUE(keywords.hasDefinition(area.getShaderName(shader))) << area.getShaderName(shader);
        // The town blocks nothing; the wild Areas have ground that does.
        if (std::string(starter.file) == "Levels/QuellmoorTown.ara") {
            EXPECT_EQ(blocking, 0);
        } else {
            EXPECT_GT(blocking, 0);
        }
    }
}

TEST(StarterAreas, LayoutsFillOrReachTheirMinimumForManySeeds)
{
    for (const StarterArea& starter : starterAreas) {
        SCOPED_TRACE(starter.file);
        AreaResource area(8, 8);
        std::string text = readAsset(starter.file);
        ASSERT_TRUE(area.parse(text.data(), int(text.size()), starter.file));
        // Created after the parse, so it captures what the 200 layouts log and nothing from
        // reading the file.
        CapturedLog log;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            BlockLayoutSettings settings;
            settings.blocksPerRow = 8;
            settings.blocksPerColumn = 8;
            settings.generator = starter.generator;
            settings.minBlocks = starter.minBlocks;
            settings.maxBlockFailures = 4;
            settings.maxLevelFailures = 4;
            settings.seed = seed;
            // The seed also picks the side and the position of the bottleneck. Seed 9 gives side 1
            // and position 1 + 3 = 4. Positions run from 1 to 6, which keeps the bottleneck out of
            // the corner cells 0 and 7.
            int side = int(seed % 4);
            settings.sideEdgeTypes[side] = LevelEdgeType::Bottleneck;
            settings.bottleneckPositions[side] = 1 + int(seed % 6);
            BlockLayout layout;
            layout.build(&area, settings);
            int filled = 0;
            // -1 marks a cell without a block; the grid has 8 * 8 = 64 cells.
            for (int cell = 0; cell < 64; ++cell)
                filled += layout.getBlockAt(cell) != -1 ? 1 : 0;
            if (starter.generator == RandomLevelGenerator::Normal) {
                EXPECT_EQ(filled, 64) << "seed " << seed;
                int position = settings.bottleneckPositions[side];
                // Turns side and position into the border cell that must carry the bottleneck.
                // Sides 1 and 2 are columns 0 and 7, with the position as row; sides 0 and 3 are
                // rows 7 and 0, with the position as column. Seed 9 thus checks column 0, row 4.
                int column = side == 1 ? 0 : side == 2 ? 7 : position;
                int row = side == 0 ? 7 : side == 3 ? 0 : position;
                EXPECT_EQ(layout.getPlacedEdge(column, row, BlockEdge(side)),
                          area.getSpecialEdge(SpecialEdge::LevelBottleneck));
            } else {
                // The minimum applies to the cells in the reach bits, not to the number of filled
                // cells.
                EXPECT_GE(layout.getReachBits().countSet(), starter.minBlocks) << "seed " << seed;
            }
        }
        // The message after the macro is evaluated only on failure, so errors()[0] is not read
        // while the list is empty.
        EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
    }
}

}
