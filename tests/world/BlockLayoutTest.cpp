/*
 * Builds block layouts from small area files made in memory and checks the finished grid: which
 * block stands in a cell, which edges meet, and which cells can be reached. A test parses an area,
 * fills BlockLayoutSettings through settingsFor(), calls build() and then queries the layout. Row
 * 0 is the bottom row, so the Top edge of one row meets the Bottom edge of the next. Block indexes
 * follow the order of blocks in the file, and -1 stands for a cell without a block. The area must
 * outlive the calls that use it, and several tests also read the captured log, since failed
 * placements are reported there.
 */
#include "world/BlockLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/Random.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/world/AreaTestSupport.h"

using namespace quellmoor_test;

namespace {

// Every block whose four sides are drawn from the given edge names: a file
// in which any requirement those names can make has a fitting block.
std::string everyCombination(const std::vector<const char*>& names, const std::string& header = "b 1 15")
{
    // The count is the fourth power of the number of names: two names give 16 blocks, three give
    // 81. Bottom changes fastest, so with {"closed", "passage"} block 0 is closed all round and
    // block 1 differs from it only in its Bottom edge.
    std::vector<BlockText> blocks;
    for (const char* top : names)
        for (const char* left : names)
            for (const char* right : names)
                for (const char* bottom : names)
                    blocks.emplace_back(top, left, right, bottom, header);
    return areaText(blocks, 1, 1);
}

BlockLayoutSettings settingsFor(RandomLevelGenerator generator, int perRow, int perColumn, uint32_t seed)
{
    // The three limits below are small starting values. Tests that depend on the minimum or on the
    // number of repeats set their own after this call.
    BlockLayoutSettings settings;
    settings.blocksPerRow = perRow;
    settings.blocksPerColumn = perColumn;
    settings.generator = generator;
    settings.seed = seed;
    settings.minBlocks = 4;
    settings.maxBlockFailures = 5;
    settings.maxLevelFailures = 5;
    return settings;
}

TEST(BlockLayout, TheSameSeedGivesTheSameGrid)
{
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"closed", "passage"})));
    for (RandomLevelGenerator generator : {RandomLevelGenerator::Normal, RandomLevelGenerator::Cave}) {
        // Two different seeds may draw the same grid by chance, so one differing pair among the
        // twenty is enough. Without this check a layout that ignored its seed would pass.
        bool anyDiffers = false;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            BlockLayoutSettings settings = settingsFor(generator, 6, 6, seed);
            BlockLayout first;
            first.build(&area, settings);
            // A second object, built after the first has drawn its numbers, shows whether a build
            // depends on random state left behind by the one before.
            BlockLayout second;
            second.build(&area, settings);
            EXPECT_EQ(first.getGrid(), second.getGrid()) << "seed " << seed;
            EXPECT_EQ(first.getReachBits(), second.getReachBits()) << "seed " << seed;
            BlockLayout other;
            other.build(&area, settingsFor(generator, 6, 6, seed + 1000));
            anyDiffers = anyDiffers || other.getGrid() != first.getGrid();
        }
        EXPECT_TRUE(anyDiffers) << "generator " << int(generator);
    }
}

TEST(BlockLayout, NormalFillsEveryCellAndMeetsTheBorders)
{
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"ground", "levelEdgeClosed", "levelBottleneck"})));
    // Five columns by four rows. The Bottom side has its bottleneck at column 2, so the expected
    // Bottom edges of row 0 are closed, closed, bottleneck, closed, closed.
    BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Normal, 5, 4, 99);
    settings.sideEdgeTypes[int(BlockEdge::Bottom)] = LevelEdgeType::Bottleneck;
    settings.bottleneckPositions[int(BlockEdge::Bottom)] = 2;
    settings.sideEdgeTypes[int(BlockEdge::Left)] = LevelEdgeType::Open;
    BlockLayout layout;
    layout.build(&area, settings);
    const int closed = edgeIndex("levelEdgeClosed");
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(testing::Message() << "cell " << column << ", " << row);
            // The edge checks below need a placed block, so an empty cell ends the test here.
            ASSERT_NE(layout.getBlock(column, row), -1);
            EXPECT_TRUE(layout.isBlockReachable(column, row));
            int bottom = layout.getPlacedEdge(column, row, BlockEdge::Bottom);
            if (row == 0) {
                EXPECT_EQ(bottom, column == 2 ? edgeIndex("levelBottleneck") : closed);
            } else {
                // Edges shared by two rows are compared from the upper cell, which covers each
                // such pair once: row 1 looks down at row 0, and row 3 at row 2.
                EXPECT_EQ(bottom, layout.getPlacedEdge(column, row - 1, BlockEdge::Top));
            }
            // An Open side still asks for a closed edge; only collision leaves it open.
            if (column == 0) {
                EXPECT_EQ(layout.getPlacedEdge(column, row, BlockEdge::Left), closed);
            }
            if (row == 3) {
                EXPECT_EQ(layout.getPlacedEdge(column, row, BlockEdge::Top), closed);
            }
        }
}

TEST(BlockLayout, CellsOutsideTheUsedAreaStayEmpty)
{
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"closed", "passage"}, "b 1 15")));
    for (RandomLevelGenerator generator : {RandomLevelGenerator::Normal, RandomLevelGenerator::Cave}) {
        BlockLayoutSettings settings = settingsFor(generator, 5, 5, 3);
        // Of the 25 cells only columns 0 and 1 in rows 0 to 2 are used, six in all. The grid keeps
        // its full size, so the other 19 can still be queried and must answer -1.
        settings.maxBlockWidth = 2;
        settings.maxBlockHeight = 3;
        settings.minBlocks = 1;
        BlockLayout layout;
        layout.build(&area, settings);
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column) {
                bool used = column < 2 && row < 3;
                EXPECT_EQ(layout.isBlockInUse(column, row), used);
                if (!used) {
                    EXPECT_EQ(layout.getBlock(column, row), -1) << column << ", " << row;
                }
            }
        // The used area's last column and row meet the border requirement.
        for (int row = 0; row < 3; ++row)
            if (layout.getBlock(1, row) != -1) {
                EXPECT_TRUE(area.isClosedEdge(layout.getPlacedEdge(1, row, BlockEdge::Right)));
            }
        for (int column = 0; column < 2; ++column)
            if (layout.getBlock(column, 2) != -1) {
                EXPECT_TRUE(area.isClosedEdge(layout.getPlacedEdge(column, 2, BlockEdge::Top)));
            }
    }
}

TEST(BlockLayout, ReachNeedsTheOpenSideBitsOfBothBlocks)
{
    // Two cells; the start column can only be 1. Its block leads Left into a
    // block that leads Right; the flood passes only when both bits are set.
    struct Case {
        const char* startMask;
        bool reached;
    } cases[] = {{"0100", true}, {"0000", false}, {"1011", false}};
    // The mask has one digit per side in the order Top, Left, Right, Bottom. "0100" opens Left
    // alone, and "1011" opens every side but Left, so only the first lets the flood go from column
    // 1 to column 0.
    for (const Case& c : cases) {
        // The probe turns the mask text into the number the header needs, so the test does not
        // repeat which bit belongs to which side.
        AreaBlock probe(1, 1);
        probe.setOpenEdgesText(c.startMask);
        std::string startHeader = "start 1 " + std::to_string(probe.openEdges);
        AreaResource area(1, 1);
        // The end block keeps 15, all four bits, in each case. Only the start block's mask
        // changes, so a different result can come from nothing else.
        ASSERT_TRUE(parseArea(area, areaText({{"closed", "passage", "closed", "closed", startHeader},
                                              {"closed", "closed", "passage", "closed", "end 1 15"}},
                                             1, 1)));
        BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Dungeon, 2, 1, 5);
        settings.minBlocks = 1;
        BlockLayout layout;
        layout.build(&area, settings);
        // Both blocks must stand in every case, even where the way is shut. Otherwise an unreached
        // cell could just be an empty one and the open bits would go untested.
        ASSERT_EQ(layout.getBlock(1, 0), 0) << c.startMask;
        ASSERT_EQ(layout.getBlock(0, 0), 1) << c.startMask;
        EXPECT_TRUE(layout.isBlockReachable(1, 0));
        EXPECT_EQ(layout.isBlockReachable(0, 0), c.reached) << c.startMask;
    }
}

TEST(BlockLayout, AnUnreachableMinimumStopsAfterBoundedRepeats)
{
    // No block can ever stand anywhere: every try leaves one counted cell.
    CapturedLog log;
    AreaResource area(1, 1);
    ASSERT_TRUE(
        parseArea(area, areaText({{"levelEdgeOpen", "levelEdgeOpen", "levelEdgeOpen", "levelEdgeOpen"}}, 1, 1)));
    // With 0 there is still one try, and a million must be cut down to the layout's own maximum.
    // The bound below therefore uses maxFailureCount and not the setting.
    for (int maxLevelFailures : {0, 1, 3, 1000000}) {
        // The number of tries is read from the number of errors, so lines from the case before
        // must be gone.
        log.clear();
        BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Cave, 4, 4, 11);
        // A 4 by 4 grid has 16 cells, so a minimum of 100 cannot be met and only the failure
        // limits end the build.
        settings.minBlocks = 100;
        settings.maxBlockFailures = 1000000;
        settings.maxLevelFailures = maxLevelFailures;
        BlockLayout layout;
        layout.build(&area, settings);
        int tries = log.errors().count();
        EXPECT_GE(tries, 1);
        EXPECT_LE(tries, BlockLayout::maxFailureCount + 1) << maxLevelFailures;
        EXPECT_EQ(log.errors()[0], String("Added closed block: -1 -1 -1 -3\n"));
        // Marks carried over from an earlier try could raise this above one if the tries started
        // in different columns.
        EXPECT_EQ(layout.getReachBits().countSet(), 1);
    }
}

TEST(BlockLayout, DeadEndsAreRedrawnUntilTheMinimumIsMet)
{
    // A dead-end block is light, a passage block heavy; a small minimum is
    // always reached, and every marked cell holds a block.
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"closed", "passage"})));
    // Growth depends on the draws, so thirty seeds give it many different places to run into dead
    // ends.
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Cave, 5, 5, seed);
        settings.minBlocks = 6;
        settings.maxBlockFailures = 10;
        settings.maxLevelFailures = 10;
        BlockLayout layout;
        layout.build(&area, settings);
        int marked = 0;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column)
                if (layout.isBlockReachable(column, row)) {
                    ++marked;
                    EXPECT_NE(layout.getBlock(column, row), -1) << seed;
                }
        EXPECT_GE(marked, 1) << seed;
    }
}

TEST(BlockLayout, OneBlockWideStartsInColumnZero)
{
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"closed", "passage"})));
    // In wider grids the start cell is never in column 0: two columns leave only column 1, and
    // four leave 1 to 3. A single column has no such choice, so the start must fall back to 0 and
    // not to a cell outside the grid.
    BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Cave, 1, 5, 8);
    settings.minBlocks = 1;
    BlockLayout layout;
    layout.build(&area, settings);
    EXPECT_NE(layout.getBlock(0, 0), -1);
    EXPECT_TRUE(layout.isBlockReachable(0, 0));
}

TEST(BlockLayout, AnAreaFileThatNeverLoadedLeavesNothingReachable)
{
    AreaResource refused(1, 1);
    CapturedLog log;
    // An empty text is refused. The object still exists afterwards, so build() can be handed a
    // resource that holds nothing, which is a different case from a null pointer.
    EXPECT_FALSE(refused.parse("", 0, "gone.ara"));
    // The casts give both list entries one type; a bare nullptr beside a pointer would leave the
    // type of the list undecided.
    for (const AreaResource* resource :
         {static_cast<const AreaResource*>(nullptr), static_cast<const AreaResource*>(&refused)}) {
        BlockLayout layout;
        layout.build(resource, settingsFor(RandomLevelGenerator::Cave, 3, 3, 1));
        // A build without blocks still counts as built, and its reach bits have the full size of 3
        // times 3. Callers can then query it like any other layout.
        EXPECT_TRUE(layout.isBuilt());
        EXPECT_EQ(layout.getReachBits().size(), 9);
        EXPECT_EQ(layout.getReachBits().countSet(), 0);
        for (int cell = 0; cell < 9; ++cell)
            EXPECT_EQ(layout.getBlockAt(cell), -1);
    }
}

TEST(BlockLayout, QueriesOutsideTheGridOrBeforeBuildingAnswerEmpty)
{
    BlockLayout layout;
    EXPECT_FALSE(layout.isBlockReachable(0, 0));
    // Before a build a cell is not reported as empty although getBlockAt() gives -1, so the two
    // answers do not mean the same.
    EXPECT_FALSE(layout.isBlockEmpty(0, 0));
    EXPECT_EQ(layout.getBlockAt(0), -1);
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, everyCombination({"closed", "passage"})));
    layout.build(&area, settingsFor(RandomLevelGenerator::Normal, 2, 2, 1));
    // Column and row need their own range checks. In this 2 by 2 grid, row times width plus column
    // gives 2 for column 2 of row 0, which is a valid index but belongs to column 0 of row 1.
    EXPECT_FALSE(layout.isBlockReachable(2, 0));
    EXPECT_FALSE(layout.isBlockReachable(0, -1));
    EXPECT_EQ(layout.getBlock(-1, 0), -1);
    // Four cells have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(layout.getBlockAt(4), -1);
}

}

namespace {

// Mangled copies of a bundled block file (cut short, numbers replaced by
// huge, negative or out-of-range values) load or are refused, and whatever
// loads lays out with either generator in bounded time.
TEST(BlockLayout, MangledBlockFilesLoadOrAreRefusedAndAlwaysLayOut)
{
    std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/Levels/HollowCaves.ara", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string original = buffer.str();
    ASSERT_FALSE(original.empty());
    const char* replacements[] = {"2147483647", "-2147483648", "-1", "999", "block", "}", "{", "x", ""};
    // A fixed start value makes each round repeat exactly, so a failing round can be run again.
    uint32_t state = 2024;
    auto next = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped before
        // the remainder is taken. The argument n must not be 0.
        return (state >> 8) % n;
    };
    CapturedLog log;
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        std::string text = original;
        // A third of the rounds, 50 of 150, cut the text short at a random length below the full
        // one. The others make five replacements each.
        if (round % 3 == 0) {
            text.resize(next(uint32_t(text.size())));
        } else {
            for (int change = 0; change < 5; ++change) {
                size_t at = next(uint32_t(text.size()));
                size_t end = text.find_first_of(" \n\t", at);
                // The replacement starts at the chosen character, which may be inside a word: at
                // the second digit of "15", "999" gives "1999". On a separator, or with no
                // separator left, nothing is removed and the text is inserted. The empty
                // replacement deletes the rest of the word.
                text.replace(at, end == std::string::npos ? 0 : end - at,
                             replacements[next(sizeof(replacements) / sizeof(replacements[0]))]);
            }
        }
        AreaResource area(8, 8);
        if (!area.parse(text.data(), int(text.size()), "mangled.ara"))
            continue;
        ++loaded;
        for (RandomLevelGenerator generator : {RandomLevelGenerator::Normal, RandomLevelGenerator::Cave}) {
            BlockLayoutSettings settings = settingsFor(generator, 8, 8, uint32_t(round));
            // The minimum is the whole 8 by 8 grid, so a layout that leaves unreachable cells is
            // driven into its repeats, where the time limit matters.
            settings.minBlocks = 64;
            settings.maxBlockFailures = 1000;
            settings.maxLevelFailures = 1000;
            BlockLayout layout;
            layout.build(&area, settings);
            for (int cell = 0; cell < 64; ++cell) {
                int block = layout.getBlockAt(cell);
                // A mangled file may hold fewer blocks than the original, so the upper bound comes
                // from what was loaded.
                EXPECT_TRUE(block >= -1 && block < area.getBlockCount());
            }
        }
    }
    // Guards against a parser that refuses nearly everything, which would leave the loop above
    // with little to check. The cut rounds number 50, so at least one file with replacements must
    // have loaded as well.
    EXPECT_GT(loaded, 50);
}

}

namespace {

// The layout keeps the blocks that fit each requirement between cells; its
// draws must be the ones a scan of the whole block file makes (the area's own
// choice), also once blocks reach their use limits and with weights of 0 or
// below. The Normal generator fills row by row, so the reference knows what
// each cell asked for.
TEST(BlockLayout, KeptChoicesDrawWhatAScanOfEveryBlockDraws)
{
    struct Case {
        const char* name;
        std::vector<const char*> weights;
        int limitEvery;  // every n-th block may be used once
    };
    const Case cases[] = {
        {"plain weights", {"1", "0.5", "3", "2"}, 0},
        {"use limits", {"1", "0.5", "3", "2"}, 3},
        {"zero and negative weights", {"0", "-1", "2", "0.25"}, 4},
    };
    const std::vector<const char*> names = {"closed", "passage", "ground"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BlockText> blocks;
        int k = 0;
        for (const char* top : names)
            for (const char* left : names)
                for (const char* right : names)
                    for (const char* bottom : names) {
                        // Weights repeat every four blocks. In the "use limits" case block 3 takes
                        // the fourth weight and, as a multiple of 3, a limit of one use, which
                        // makes its header "b 2 15 1". Because 3 and 4 share no factor, the limit
                        // falls on each of the weights in turn.
                        std::string header = std::string("b ") + c.weights[size_t(k) % c.weights.size()] + " 15";
                        if (c.limitEvery > 0 && k % c.limitEvery == 0)
                            header += " 1";
                        blocks.emplace_back(top, left, right, bottom, header);
                        ++k;
                    }
        AreaResource area(1, 1);
        ASSERT_TRUE(parseArea(area, areaText(blocks, 1, 1)));
        const int columns = 7, rows = 6;
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            BlockLayout layout;
            layout.build(&area, settingsFor(RandomLevelGenerator::Normal, columns, rows, seed));

            // The layout has already drawn its numbers, so the generator is seeded again for the
            // reference to start at the same point. Any other draw between here and chooseBlock()
            // would shift the sequence and make the grids differ.
            Random::seed(2, seed);
            // Kept across all cells of one seed, since a block's use limit counts over the whole
            // level.
            Array<int> uses;
            std::vector<int> grid(size_t(columns * rows), -1);
            auto edgeOf = [&](int column, int row, BlockEdge side) {
                const int block = grid[size_t(row * columns + column)];
                // An empty neighbour gives -1, the same value that stands for a side without a
                // requirement.
                return block == -1 ? -1 : area.getBlockConnection(block, side);
            };
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    // Cells are filled from left to right and from the bottom row up, so only the
                    // left and lower neighbours are known. Cell 3, 2 takes Left from cell 2, 2 and
                    // Bottom from cell 3, 1, and leaves Top and Right free. The last cell, 6, 5,
                    // has all four sides fixed: two by neighbours and two by the border.
                    int required[blockEdgeCount];
                    required[int(BlockEdge::Top)] = row < rows - 1
                                                        ? -1
                                                        : layout.getBorderRequirement(BlockEdge::Top, column);
                    required[int(BlockEdge::Left)] = column > 0 ? edgeOf(column - 1, row, BlockEdge::Right)
                                                                : layout.getBorderRequirement(BlockEdge::Left, row);
                    required[int(BlockEdge::Right)] = column < columns - 1
                                                          ? -1
                                                          : layout.getBorderRequirement(BlockEdge::Right, row);
                    required[int(BlockEdge::Bottom)] = row > 0 ? edgeOf(column, row - 1, BlockEdge::Top)
                                                               : layout.getBorderRequirement(BlockEdge::Bottom, column);
                    grid[size_t(row * columns + column)] = area.chooseBlock(required, uses);
                    // Stops at the first difference, because each later cell builds on the blocks
                    // and draws before it.
                    ASSERT_EQ(layout.getBlock(column, row), grid[size_t(row * columns + column)])
                        << "seed " << seed << " cell " << column << ", " << row;
                }
            EXPECT_EQ(layout.getUseCounts(), uses);
        }
    }
}

}  // namespace

namespace {

// Blocks of every combination of closed, level edge and bottleneck sides,
// plus, weighted 0 and so never drawn while a closed block fits, the same
// with passages: a queue-grown layout stops at its start cell, and only a
// carved way can reach the rest.
std::string deadEndArea(bool withPassages)
{
    const std::vector<const char*> walls = {"closed", "levelEdgeClosed", "levelBottleneck"};
    const std::vector<const char*> all = {"closed", "levelEdgeClosed", "levelBottleneck", "passage"};
    std::vector<BlockText> blocks;
    for (bool passages : {false, true}) {
        // Without passages only the 81 walled blocks are written, and no carved way can exist.
        if (passages && !withPassages)
            break;
        const std::vector<const char*>& names = passages ? all : walls;
        for (const char* top : names)
            for (const char* left : names)
                for (const char* right : names)
                    for (const char* bottom : names) {
                        bool hasPassage = false;
                        for (const char* side : {top, left, right, bottom})
                            hasPassage = hasPassage || std::string(side) == "passage";
                        // The second pass runs over all four names and would meet the 81 walled
                        // blocks again. Keeping only those with a passage adds 256 less 81, which
                        // is 175, and leaves no duplicates.
                        if (hasPassage == passages)
                            blocks.emplace_back(top, left, right, bottom, passages ? "p 0 15" : "c 1 15");
                    }
    }
    return areaText(blocks, 1, 1);
}

TEST(BlockLayout, AQueueGrownLevelIsCarvedOpenToEveryOpening)
{
    AreaResource area(1, 1);
    ASSERT_TRUE(parseArea(area, deadEndArea(true)));
    // A bottleneck at its position; an Open side in the middle of the side,
    // where the level beyond lands too, on the level's edge rather than a wall.
    struct Opening {
        BlockEdge side;
        int position;
        LevelEdgeType type = LevelEdgeType::Bottleneck;
    };
    // The start cell is in row 0, columns 1 to 3: none of these is reached by growth.
    const std::vector<std::vector<Opening>> cases = {
        {{BlockEdge::Bottom, 0}},
        {{BlockEdge::Top, 3}},
        {{BlockEdge::Left, 2}},
        {{BlockEdge::Right, 2}},
        {{BlockEdge::Bottom, 0}, {BlockEdge::Top, 1}, {BlockEdge::Right, 1}},
        {{BlockEdge::Top, 2, LevelEdgeType::Open}},
        {{BlockEdge::Left, 1, LevelEdgeType::Open}, {BlockEdge::Bottom, 0}},
    };
    const int columns = 4, rows = 3;
    for (const auto& openings : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Cave, columns, rows, seed);
            // One block meets the minimum and no repeats are allowed, so the layout grown from the
            // start cell is kept as it is. What the openings need beyond it must come from
            // carving.
            settings.minBlocks = 1;
            settings.maxBlockFailures = 0;
            settings.maxLevelFailures = 0;
            for (const Opening& opening : openings) {
                settings.sideEdgeTypes[int(opening.side)] = opening.type;
                // An Open side has no position setting. The position in its case is the expected
                // middle: 2 for four columns, 1 for three rows.
                if (opening.type == LevelEdgeType::Bottleneck)
                    settings.bottleneckPositions[int(opening.side)] = opening.position;
            }
            CapturedLog log;
            BlockLayout layout;
            layout.build(&area, settings);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " first side " << int(openings[0].side));
            // An opening that could not be joined to the level would be logged as an error.
            EXPECT_TRUE(log.errors().empty());
            for (const Opening& opening : openings) {
                const bool across = opening.side == BlockEdge::Top || opening.side == BlockEdge::Bottom;
                // A position counts columns on Top and Bottom and rows on Left and Right. In this
                // 4 by 3 level, Right at 2 is the cell in column 3, row 2.
                const int column = across ? opening.position : opening.side == BlockEdge::Left ? 0 : columns - 1;
                const int row = !across ? opening.position : opening.side == BlockEdge::Bottom ? 0 : rows - 1;
                EXPECT_TRUE(layout.isBlockReachable(column, row)) << column << ", " << row;
                EXPECT_EQ(layout.getPlacedEdge(column, row, opening.side),
                          edgeIndex(opening.type == LevelEdgeType::Open ? "levelEdgeClosed" : "levelBottleneck"));
            }
            // The carved blocks fit their neighbours, and every reached cell holds one.
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    if (layout.isBlockReachable(column, row)) {
                        EXPECT_NE(layout.getBlock(column, row), -1) << column << ", " << row;
                    }
                    // Each cell looks only to the right and upwards, so a shared edge is compared
                    // once. Pairs with an empty cell are skipped, since carving need not fill the
                    // grid.
                    if (column + 1 < columns && layout.getBlock(column, row) != -1 &&
                        layout.getBlock(column + 1, row) != -1) {
                        EXPECT_EQ(layout.getPlacedEdge(column, row, BlockEdge::Right),
                                  layout.getPlacedEdge(column + 1, row, BlockEdge::Left));
                    }
                    if (row + 1 < rows && layout.getBlock(column, row) != -1 &&
                        layout.getBlock(column, row + 1) != -1) {
                        EXPECT_EQ(layout.getPlacedEdge(column, row, BlockEdge::Top),
                                  layout.getPlacedEdge(column, row + 1, BlockEdge::Bottom));
                    }
                }
        }
    }
}

TEST(BlockLayout, AnOpeningNoBlockCanReachIsLoggedAndTheLayoutKept)
{
    AreaResource area(1, 1);
    // The blocks have walls on every side, so the bottleneck at the top can be placed at best but
    // never joined to the start cell.
    ASSERT_TRUE(parseArea(area, deadEndArea(false)));
    BlockLayoutSettings settings = settingsFor(RandomLevelGenerator::Cave, 4, 3, 2);
    settings.minBlocks = 1;
    settings.maxBlockFailures = 0;
    settings.maxLevelFailures = 0;
    settings.sideEdgeTypes[int(BlockEdge::Top)] = LevelEdgeType::Bottleneck;
    settings.bottleneckPositions[int(BlockEdge::Top)] = 2;
    CapturedLog log;
    BlockLayout layout;
    layout.build(&area, settings);
    // Exactly one error: the failure is reported once and not repeated for each block that was
    // considered.
    ASSERT_EQ(log.errors().count(), 1);
    EXPECT_EQ(log.errors()[0], String("No way from the level's edge 0 into the level\n"));
    EXPECT_EQ(layout.getReachBits().countSet(), 1);
    int placed = 0;
    for (int block : layout.getGrid())
        placed += block != -1 ? 1 : 0;
    // Only the start block remains. A failed carving must not leave parts of its way in the grid.
    EXPECT_EQ(placed, 1);
}

}  // namespace
