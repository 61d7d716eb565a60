/*
 * Turns area text into an AreaResource and checks the result: blocks, tiles, objects and edges,
 * writing back to text, edge matching and the choice of blocks. The text comes from areaText, a
 * literal or a fixture file, and the block size is given to the constructor, not read from the
 * text, so it must be right before parse. Matching and choosing then work on the parsed edge names
 * by index. Damaged input is either loaded in part or refused, and the captured log shows which
 * file was at fault.
 */
#include "world/AreaFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/Random.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/world/AreaTestSupport.h"

using namespace quellmoor_test;

namespace {

const std::string fixtures = std::string(quellmoor_test::fixturesDir()) + "/areas/";

// A file that can't be opened gives an empty string, not an error, so callers have to check for
// that. Binary mode keeps the bytes as they are on disk.
std::string readFixture(const std::string& name)
{
    std::ifstream in(fixtures + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AreaFile, BlockLineGivesDefaultsAndReadsOnlyItsOwnLine)
{
    AreaResource area(2, 2);
    // The fields after the name are weight, open edges, use limit and four flags. A block line may
    // stop early, and the missing fields must then take their defaults instead of the numbers on
    // the next line.
    std::string text = areaText({{"closed", "closed", "closed", "closed", "onlyName"},
                                 {"closed", "closed", "closed", "closed", "full 2.5 5 3 1 0 1 1"},
                                 {"closed", "closed", "closed", "closed", "part 0.5"}},
                                2, 2);
    ASSERT_TRUE(parseArea(area, text));
    ASSERT_EQ(area.getBlockCount(), 3);

    const AreaBlock* plain = area.getBlock(0);
    EXPECT_EQ(plain->getName(), "onlyName");
    EXPECT_FLOAT_EQ(plain->weight, 1.0f);
    // 15 sets all four edge bits, so a block is open on all sides unless its line says otherwise.
    // A use limit of 0 doesn't forbid the block.
    EXPECT_EQ(plain->openEdges, 15);
    EXPECT_EQ(plain->maxUse, 0);
    EXPECT_FALSE(plain->alwaysHasMonsters || plain->alwaysHasChest || plain->isSpecialRoom || plain->hasHouse);

    const AreaBlock* full = area.getBlock(1);
    EXPECT_FLOAT_EQ(full->weight, 2.5f);
    EXPECT_EQ(full->openEdges, 5);
    EXPECT_EQ(full->maxUse, 3);
    EXPECT_TRUE(full->alwaysHasMonsters);
    EXPECT_FALSE(full->alwaysHasChest);
    EXPECT_TRUE(full->isSpecialRoom);
    EXPECT_TRUE(full->hasHouse);

    // Only the weight is given here, so the open edges fall back to 15 while the weight is kept.
    const AreaBlock* part = area.getBlock(2);
    EXPECT_FLOAT_EQ(part->weight, 0.5f);
    EXPECT_EQ(part->openEdges, 15);
    EXPECT_EQ(area.getBlockConnection(2, BlockEdge::Top), edgeIndex("closed"));
    EXPECT_EQ(area.getBlock(3), nullptr);
    EXPECT_EQ(area.getBlock(-1), nullptr);
}

TEST(AreaFile, TilesAndObjectsAreStoredTopRowFirst)
{
    // A 3 x 2 block: storage row 0 is the top row (y = 1).
    std::string text = "3\na.sdr\nb.sdr\nc.sdr\n1\nclosed\n1\nModels/rock.mdl\n"
                       "block b\n{\n0 1 2\n2 1 0\n0 0 0 0\n2 0 0 6\n}\n";
    AreaResource area(3, 2);
    ASSERT_TRUE(parseArea(area, text));
    EXPECT_EQ(area.getTileShader(0, 0, 1), 0);
    EXPECT_EQ(area.getTileShader(0, 2, 1), 2);
    EXPECT_EQ(area.getTileShader(0, 0, 0), 2);
    EXPECT_EQ(area.getTileShader(0, 2, 0), 0);
    // Column 3 is one past the width, and block -1 doesn't exist. Both read as -1, the same answer
    // as a tile without a shader.
    EXPECT_EQ(area.getTileShader(0, 3, 0), -1);
    EXPECT_EQ(area.getTileShader(-1, 0, 0), -1);
    int facing = -1;
    EXPECT_EQ(area.getTileObject(0, 2, 1, facing), 0);
    EXPECT_EQ(facing, 6);
    EXPECT_EQ(area.getTileObject(0, 2, 0, facing), -1);
    EXPECT_EQ(area.getObjectName(0), "Models/rock.mdl");
}

TEST(AreaFile, WritingDropsUnusedShadersAndObjectsAndReadsBackTheSame)
{
    AreaResource area(2, 2);
    area.addEdgeName("closed");
    area.addEdgeName("ground");
    AreaBlock* block = area.addBlock();
    block->setName("kept");
    block->weight = 0.25f;
    block->maxUse = 2;
    block->openEdges = 9;
    block->hasHouse = true;
    block->edges[int(BlockEdge::Right)] = 1;
    // Added before the used ones, so the used shader and object have indices above 0 until writing
    // drops the unused names and renumbers the rest. That is why the shaders are compared by name
    // below, and why the tree is object 0 after reading.
    area.addShader("unused.sdr");
    area.setTileShader(0, 0, 0, "grass.sdr");
    area.setTileShader(0, 1, 1, "rock.sdr");
    area.addObject("Models/unused.mdl");
    area.setTileObject(0, 1, 0, "Models/tree.mdl", 3);

    String text = area.write();
    AreaResource again(2, 2);
    ASSERT_TRUE(again.parse(text.data(), int(text.size()), "again.ara"));
    ASSERT_EQ(again.getShaderCount(), 2);
    EXPECT_EQ(again.getShaderName(again.getTileShader(0, 0, 0)), "grass.sdr");
    EXPECT_EQ(again.getShaderName(again.getTileShader(0, 1, 1)), "rock.sdr");
    // A tile that was not set must come back as unset, not as shader 0.
    EXPECT_EQ(again.getTileShader(0, 1, 0), -1);
    ASSERT_EQ(again.getObjectCount(), 1);
    int facing = 0;
    EXPECT_EQ(again.getTileObject(0, 1, 0, facing), 0);
    EXPECT_EQ(facing, 3);
    const AreaBlock* read = again.getBlock(0);
    EXPECT_EQ(read->getName(), "kept");
    EXPECT_FLOAT_EQ(read->weight, 0.25f);
    EXPECT_EQ(read->maxUse, 2);
    EXPECT_EQ(read->openEdges, 9);
    EXPECT_TRUE(read->hasHouse);
    EXPECT_EQ(read->edges[int(BlockEdge::Right)], 1);
    // A second write of what was read is the same text.
    EXPECT_EQ(again.write(), text);
}

TEST(AreaFile, RemovingAnEdgeNameRenumbersTheBlocks)
{
    AreaResource area(1, 1);
    for (const char* name : {"closed", "ground", "passage"})
        area.addEdgeName(name);
    AreaBlock* block = area.addBlock();
    // The three edges cover the three outcomes of removing index 1: 0 lies below it and stays, 1
    // was removed and falls back to 0, and 2 moves down to 1 to keep pointing at "passage".
    block->edges[0] = 0;
    block->edges[1] = 1;
    block->edges[2] = 2;
    area.removeEdgeName("ground");
    EXPECT_EQ(area.getEdgeNameCount(), 2);
    EXPECT_EQ(block->edges[0], 0);
    EXPECT_EQ(block->edges[1], 0);
    EXPECT_EQ(block->edges[2], 1);
}

TEST(AreaFile, OpenEdgesText)
{
    AreaBlock block(1, 1);
    EXPECT_EQ(block.getOpenEdgesText(), "1111");
    // Character i sets bit i when it is 1, so "1010" gives 1 + 4 = 5 and "0001" gives 8. Missing
    // characters and ones that are not digits count as closed.
    struct Case {
        const char* text;
        int mask;
    } cases[] = {{"1010", 5}, {"101", 5}, {"0001", 8}, {"1x00", 1}, {"11111", 1}, {"0000", 0}};
    for (const Case& c : cases) {
        block.setOpenEdgesText(c.text);
        EXPECT_EQ(block.openEdges, c.mask) << c.text;
    }
}

TEST(AreaFile, EdgeMatchingTable)
{
    AreaResource area(1, 1);
    // No blocks are needed, only the edge names, whose positions edgeIndex returns.
    ASSERT_TRUE(parseArea(area, areaText({}, 1, 1)));
    auto e = [](const char* name) { return edgeIndex(name); };
    // What is required is either the edge index of a neighbour or one of the require constants,
    // which share the same int. The table shows that matching isn't plain equality: "cornerOnly"
    // doesn't fit itself, and requireClosed takes "levelEdgeClosed" although a neighbour's
    // "closed" edge doesn't.
    struct Case {
        int required;
        const char* edge;
        bool matches;
    } cases[] = {
        {requireClosed, "levelEdgeClosed", true},
        {requireClosed, "closed", true},
        {requireClosed, "wall", false},
        {requireClosed, "ground", false},
        {requireLevelEdgeOpen, "levelEdgeOpen", true},
        {requireLevelEdgeOpen, "ground", false},
        {requireBottleneck, "levelBottleneck", true},
        {requireBottleneck, "closed", false},
        {requireNothing, "ground", true},
        {requireNothing, "closed", true},
        {requireNothing, "levelEdgeClosed", false},
        {requireNothing, "levelEdgeOpen", false},
        {requireNothing, "levelBottleneck", false},
        {e("door"), "passage", true},
        {e("wall"), "levelBottleneck", false},
        {e("bottomOpen"), "bottomOpen", true},
        {e("bottomOpen"), "cornerOnly", true},
        {e("bottomOpen"), "door", true},
        {e("leftOpen"), "bottomOpen", false},
        {e("leftOpen"), "wall", true},
        {e("cornerOnly"), "bottomOpen", true},
        {e("cornerOnly"), "leftOpen", true},
        {e("cornerOnly"), "cornerOnly", false},
        {e("ground"), "ground", true},
        {e("ground"), "door", true},
        {e("ground"), "wall", true},
        {e("ground"), "passage", false},
        {e("closed"), "closed", true},
        {e("closed"), "levelEdgeClosed", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(area.connectionMatches(c.required, e(c.edge)), c.matches)
            << "required " << c.required << " edge " << c.edge;

    // A wall blocks nothing here: only the two closed names count as closed.
    EXPECT_TRUE(area.isClosedEdge(e("closed")));
    EXPECT_TRUE(area.isClosedEdge(e("levelEdgeClosed")));
    EXPECT_FALSE(area.isClosedEdge(e("wall")));
}

TEST(AreaFile, MissingSpecialNamesMatchNothingButTheirOwnRows)
{
    // Without "closed" or "levelEdgeClosed" no edge satisfies a closed requirement.
    AreaResource area(1, 1);
    std::string text = "1\ng.sdr\n2\nground\npassage\n0\n";
    ASSERT_TRUE(parseArea(area, text));
    // A missing name has the index -1. That must not be treated as an edge that matches:
    // isClosedEdge(-1) stays false although the index of Closed is -1 as well. For requireNothing
    // the missing level names simply exclude nothing.
    EXPECT_EQ(area.getSpecialEdge(SpecialEdge::Closed), -1);
    EXPECT_FALSE(area.connectionMatches(requireClosed, 0));
    EXPECT_FALSE(area.connectionMatches(requireClosed, 1));
    EXPECT_TRUE(area.connectionMatches(requireNothing, 0));
    EXPECT_FALSE(area.isClosedEdge(-1));
}

TEST(AreaFile, ChoiceKeepsToUseLimitsAndFittingEdges)
{
    AreaResource area(1, 1);
    BlockText limited{"ground", "ground", "ground", "ground", "limited 1 15 2"};
    BlockText closedTop{"closed", "ground", "ground", "ground", "closedTop 1 15"};
    ASSERT_TRUE(parseArea(area, areaText({limited, closedTop}, 1, 1)));
    int g = edgeIndex("ground");
    // Every side asks for ground. The second block has a closed top and never fits, so the first
    // is the only candidate and the result doesn't hang on the random seed.
    int open[4] = {g, g, g, g};
    Array<int> uses;
    Random::seed(2, 7);
    // The caller keeps uses and passes it to each call; chooseBlock sizes it to the number of
    // blocks and counts its own choices. After two uses the first block has reached its limit of 2
    // and nothing is left, which gives -1 and changes no count.
    EXPECT_EQ(area.chooseBlock(open, uses), 0);
    EXPECT_EQ(area.chooseBlock(open, uses), 0);
    EXPECT_EQ(area.chooseBlock(open, uses), -1);
    ASSERT_EQ(uses.count(), 2);
    EXPECT_EQ(uses[0], 2);
    // The closed top now rules out the first block by its edge as well as by its limit, and the
    // second one fits.
    int top[4] = {requireClosed, g, requireNothing, g};
    EXPECT_EQ(area.chooseBlock(top, uses), 1);
    EXPECT_EQ(uses[1], 1);
}

TEST(AreaFile, DamagedFilesLoadWhatTheyCanOrAreRefused)
{
    // A bad count or a cut among the names refuses the whole file and leaves no blocks. A cut
    // further on keeps the block that was read.
    struct Case {
        const char* file;
        bool refused;
        int blocks;
    } cases[] = {
        {"truncated.ara", false, 1},     {"truncated_names.ara", true, 0}, {"huge_count.ara", true, 0},
        {"negative_count.ara", true, 0}, {"bad_indices.ara", false, 1},    {"no_match.ara", false, 1},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        AreaResource area(2, 2);
        std::string text = readFixture(c.file);
        // Empty text is refused as well, so without this check a missing fixture would pass as a
        // refused file.
        ASSERT_FALSE(text.empty()) << c.file;
        EXPECT_EQ(area.parse(text.data(), int(text.size()), c.file), !c.refused) << c.file;
        EXPECT_EQ(area.isRefused(), c.refused) << c.file;
        EXPECT_EQ(area.getBlockCount(), c.blocks) << c.file;
        // The file without a match is sound, only its blocks can't be placed, so it must load
        // without an error that names it.
        bool damaged = std::string(c.file) != "no_match.ara";
        bool named = false;
        for (const String& line : log.errors())
            named = named || line.find(c.file) != -1;
        EXPECT_EQ(named, damaged) << c.file;
    }
}

TEST(AreaFile, OutOfRangeValuesReadAsTheirDefaults)
{
    CapturedLog log;
    AreaResource area(2, 2);
    std::string text = readFixture("bad_indices.ara");
    ASSERT_TRUE(parseArea(area, text, "bad_indices.ara"));
    // Storage row 0 is the top row (y = 1).
    EXPECT_EQ(area.getTileShader(0, 0, 1), -1);
    EXPECT_EQ(area.getTileShader(0, 1, 1), 0);
    EXPECT_EQ(area.getTileShader(0, 0, 0), -1);
    const AreaBlock* block = area.getBlock(0);
    EXPECT_EQ(block->edges[0], 0);
    EXPECT_EQ(block->edges[1], 1);
    EXPECT_EQ(block->edges[2], 0);
    EXPECT_EQ(block->edges[3], 1);
    // Preset to -1 so that the 4 below can only come from the object that was found.
    int facing = -1;
    EXPECT_EQ(area.getTileObject(0, 0, 1, facing), -1);
    EXPECT_EQ(area.getTileObject(0, 1, 1, facing), 0);
    EXPECT_EQ(facing, 4);
    // Bad values are counted over the whole file and reported in one message, so a badly damaged
    // file doesn't fill the log.
    ASSERT_EQ(log.errors().count(), 1);
    EXPECT_NE(log.errors()[0].find("6 bad values"), -1) << log.errors()[0];
}

TEST(AreaFile, EmptyTextAndUnsetBlockSizesAreRefused)
{
    CapturedLog log;
    AreaResource empty(2, 2);
    EXPECT_FALSE(empty.parse("", 0, "empty.ara"));
    // A width of 0 is enough for a refusal, even though the height is set and the text itself is
    // well formed. Each of the two refusals logs one error.
    AreaResource unsized(0, 2);
    std::string text = areaText({}, 1, 1);
    EXPECT_FALSE(parseArea(unsized, text, "unsized.ara"));
    EXPECT_EQ(log.errors().count(), 2);
}

}
