// The world map: the explored value, uncovering by sight as the player
// walks, and the map file: its round trip and the refusals of damaged files
// that keep the maps in memory and the file on disk.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "ui/WorldMap.h"

namespace quellmoor_test {
namespace {

// A cell is 4 units wide and a level has 64 of them a side, so a level spans 256 units and cell
// (c, r) has its centre at (4c + 2, 4r + 2). The tests pick points on centres so that distances
// come out exact: x = 206 gives 206 / 4 = 51.5, cell 51, whose centre is 206 again.
constexpr float tile = 4.0f;
constexpr int side = 64;

// Gives a test a fresh WorldMap with a small fake world behind its queries. Tests steer that world
// through worldSizeId, worldSeed and hidden: the query lambdas read them through this at the time
// of the call, so a change counts at once, without another setQueries.
class WorldMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The command and variable systems are in place before the map and outlive it in TearDown,
        // since the map answers console commands such as clearMap.
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        WorldMap::create();
        map = WorldMap::instance();
        map->setGeometry({tile, side, side});
        map->setQueries(queries());
    }

    void TearDown() override
    {
        // The map goes first, while the systems it was set up on still exist. FileSystem::destroy
        // also runs for the plain map tests, which install no file system; WorldMapFileTest relies
        // on it to remove the one it installs.
        WorldMap::destroy();
        FileSystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }

    // One loaded level 0 of a world of four levels; a cell's colour is its column, row and 7.
    WorldMapQueries queries()
    {
        WorldMapQueries q;
        q.getWorld = [this](int& sizeId, uint32_t& seed, int& levelCount) {
            sizeId = worldSizeId;
            seed = worldSeed;
            levelCount = 4;
            return true;
        };
        q.isLevelLoaded = [](int level) { return level == 0; };
        // Returns the level that holds the cell, or -1 for a cell outside the 64 x 64 square.
        // Column and row are references so that a world with neighbours can rewrite them; here
        // they stay as they came.
        q.resolveCell = [](int level, int& column, int& row) {
            return column < 0 || row < 0 || column >= side || row >= side ? -1 : level;
        };
        // An empty hidden means that everything is visible. The test for emptiness must come
        // first, because calling an empty std::function throws.
        q.isVisible = [this](const Position& p) { return !hidden || !hidden(p); };
        q.getCellColor = [](int, int column, int row, uint8_t rgb[3]) {
            rgb[0] = uint8_t(column);
            rgb[1] = uint8_t(row);
            rgb[2] = 7;
            return true;
        };
        return q;
    }

    static Position at(float x, float y, int level = 0) { return Position(level, Vector2(x, y)); }
    // The alpha of the cell holding the point.
    int alphaAt(float x, float y) const
    {
        // The raw value is a fraction of 255, so 153 comes back as 0.6. Rounding instead of
        // truncating keeps a float slightly below 153 from turning into 152. The casts cut towards
        // zero, so the point must not be negative.
        return int(std::lround(map->getExploredRaw(0, int(x / tile), int(y / tile), true) * 255.0f));
    }

    // Writes the explored value straight into the map, past the rules for sight and distance.
    // Passing true to getLevelMap creates the level's map if it is missing; with false the caller
    // would get null for it. Pixels lie row by row with four bytes a cell, alpha last: cell (10,
    // 10) has its alpha at (10 + 640) * 4 + 3 = 2603.
    void setAlpha(int level, int column, int row, uint8_t alpha)
    {
        map->getLevelMap(level, true)->pixels[size_t(column + row * side) * 4 + 3] = alpha;
    }

    WorldMap* map = nullptr;
    int worldSizeId = 3;
    uint32_t worldSeed = 4711u;
    // Returns true for positions the player can't see. It is asked with the position's own level
    // and that level's coordinates.
    std::function<bool(const Position&)> hidden;
};

// ---------------------------------------------------------------- explored value

TEST_F(WorldMapTest, ExploredValueBlendsTheCellWithItsBestCorner)
{
    // Cell (10, 10) with the given neighbours fully explored.
    struct Case {
        // The value is (3 x cell + the best corner sum) / 6, where a corner sum adds the three
        // neighbours around one corner of the cell. The cell alone gives 3 / 6, a full corner
        // alone also 3 / 6, and the cell with two of a corner (3 + 2) / 6.
        const char* what;
        bool centre;
        std::vector<std::pair<int, int>> neighbours;
        float expected;
    };
    const Case cases[] = {
        {"alone and unexplored", false, {}, 0.0f},
        {"explored, its neighbours not", true, {}, 0.5f},
        {"all nine explored", true, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}, 1.0f},
        // One full corner group (x-1,y) (x-1,y+1) (x,y+1) gives (3 + 3) / 6.
        {"one corner explored", true, {{-1, 0}, {-1, 1}, {0, 1}}, 1.0f},
        {"two of a corner", true, {{-1, 0}, {-1, 1}}, 5.0f / 6.0f},
        {"a corner without the cell", false, {{-1, 0}, {-1, 1}, {0, 1}}, 0.5f},
    };
    for (const Case& c : cases) {
        // Drops the alphas of the case before, which would otherwise add to this one. The first
        // case then paints nothing, so it also covers a level that has no map yet.
        map->reset();
        if (c.centre)
            setAlpha(0, 10, 10, 255);
        for (auto [dx, dy] : c.neighbours)
            setAlpha(0, 10 + dx, 10 + dy, 255);
        EXPECT_NEAR(map->getExploredValue(0, 10, 10, false), c.expected, 1e-5f) << c.what;
    }
    // A raw sum giving 0.95 or more counts as fully explored.
    map->reset();
    // All nine cells at 245 give 245 / 255 = 0.961, just over the limit. The exact comparison
    // below fails if that value is returned without being raised to 1.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            setAlpha(0, 10 + dx, 10 + dy, 245);
    EXPECT_EQ(map->getExploredValue(0, 10, 10, false), 1.0f);
    EXPECT_EQ(map->getExploredValue(-1, 10, 10, false), 0.0f) << "no level";
    EXPECT_EQ(map->getExploredValue(2, 10, 10, false), 0.0f) << "a level without a map";
}

// ---------------------------------------------------------------- uncovering

TEST_F(WorldMapTest, WalkingUncoversBySightAndDistance)
{
    // A wall: nothing east of x = 200 is visible.
    hidden = [](const Position& p) { return p.x > 200.0f; };
    // Sight is full up to 200 units and fades to nothing over the next 100, so the reach is 300.
    // The return value tells whether the player entered another cell, which is true for the first
    // call.
    ASSERT_TRUE(map->uncoverAround(at(10.0f, 10.0f)));
    // The player stands in cell (2, 2): its centre is (10, 10).
    EXPECT_EQ(alphaAt(10.0f, 10.0f), 255);
    // x = 206 is the centre of cell 51. Its distance of 196 alone would give 255, so only the
    // visibility query can keep it at 0.
    EXPECT_EQ(alphaAt(10.0f + 196.0f, 10.0f), 0) << "within reach but behind the wall";
    EXPECT_EQ(alphaAt(10.0f, 10.0f + 200.0f), 255) << "200 units away: full sight";
    // 240 units north: (1 - 40 / 100) x 255, truncated.
    EXPECT_EQ(alphaAt(10.0f, 10.0f + 240.0f), int((1.0f - 40.0f / 100.0f) * 255.0f));
    // Uncovering also copies the cell's colour into the map. Cell (2, 2) starts at byte (2 + 128)
    // * 4 = 520: red at 520 holds the column, blue at 522 the constant 7.
    EXPECT_EQ(map->getLevelMap(0, false)->pixels[size_t(2 + 2 * side) * 4 + 0], 2) << "the cell's colour";
    EXPECT_EQ(map->getLevelMap(0, false)->pixels[size_t(2 + 2 * side) * 4 + 2], 7);
    EXPECT_EQ(map->getLevelMap(1, false), nullptr) << "level 1 is not loaded";

    // A step within the same cell does nothing.
    EXPECT_FALSE(map->uncoverAround(at(11.0f, 11.0f)));
}

TEST_F(WorldMapTest, UncoveringNeverLowersWhatWasSeen)
{
    // From here the northern cell is 240 units away and gets 153, a partly faded value that can
    // still both rise and fall. The two asserts on far make sure of that, as the test would prove
    // nothing with 0 or 255.
    ASSERT_TRUE(map->uncoverAround(at(10.0f, 10.0f)));
    const float northY = 10.0f + 240.0f;
    const int far = alphaAt(10.0f, northY);
    ASSERT_GT(far, 0);
    // From y = 106 the same cell is 144 units away, within full sight.
    ASSERT_LT(far, 255);
    // Nearer: the cell becomes fully explored.
    ASSERT_TRUE(map->uncoverAround(at(10.0f, 106.0f)));
    EXPECT_EQ(alphaAt(10.0f, northY), 255);
    // Walking back away keeps it, and keeps the start.
    ASSERT_TRUE(map->uncoverAround(at(10.0f, 10.0f)));
    EXPECT_EQ(alphaAt(10.0f, northY), 255);
    // With everything hidden, uncoverAround still returns true, because the player changed cells.
    // The start is about 57 units from (50, 50), so distance is no reason for it to be left alone.
    hidden = [](const Position&) { return true; };
    ASSERT_TRUE(map->uncoverAround(at(50.0f, 50.0f)));
    EXPECT_EQ(alphaAt(10.0f, 10.0f), 255) << "out of sight now, but seen before";
}

TEST_F(WorldMapTest, ALevelTallerThanWideWritesNoRowPastTheMap)
{
    // 64 wide, 80 high: the map holds 64 x 64 cells and rows 64..79 are skipped.
    map->setGeometry({tile, side, 80});
    map->reset();
    // The player stands in row 75, which the map doesn't hold, and sight reaches down across row
    // 63. Pixels has 64 x 64 x 4 = 16384 bytes, so a write for row 64 or above would land behind
    // its end.
    ASSERT_TRUE(map->uncoverAround(at(128.0f, 300.0f)));
    const LevelMap* level = map->getLevelMap(0, false);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->pixels.size(), size_t(side * side * 4));
    EXPECT_EQ(alphaAt(128.0f, 252.0f), 255) << "row 63 is inside";
}

// Three levels side by side, west to east: sight past the east edge lands on
// the next level, in its own coordinates.
class LevelsInARow : public LevelLayout {
public:
    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        // Turns the direction into a step on the grid and accepts only steps along the row: level
        // 0 has level 1 to the east and -1, no neighbour, in the other directions.
        int column = 0, row = 0;
        getLevelDirectionStep(direction, column, row);
        const int next = level + column;
        return row == 0 && next >= 0 && next < 3 ? next : -1;
    }
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        // The grid position must agree with getNeighbourLevel: the column is the level number, so
        // one level to the east lies one level width further along x.
        column = level;
        row = layer = 0;
    }
};

TEST_F(WorldMapTest, SightPastTheEdgeUncoversTheLoadedNeighbourInItsOwnCells)
{
    // The layout and worldGrid are global, not part of the fixture. Both are put back at the end
    // so that later tests don't see them, and the layout must be uninstalled before this local
    // object goes out of scope.
    LevelsInARow layout;
    LevelLayout::install(&layout);
    const WorldGrid savedGrid = worldGrid();
    // One level width must equal 64 cells of 4 units, 256, for cells east of column 63 to continue
    // at column 0 of the next level.
    worldGrid().levelWidth = worldGrid().levelHeight = tile * float(side);
    WorldMapQueries q = queries();
    q.isLevelLoaded = [](int level) { return level == 0 || level == 1; };
    q.getCellColor = [](int level, int column, int row, uint8_t rgb[3]) {
        rgb[0] = uint8_t(column);
        rgb[1] = uint8_t(row);
        rgb[2] = uint8_t(10 + level);
        return true;
    };
    // Replaces the whole set of queries from SetUp. The visibility query in the copy still reads
    // hidden, so the wall set next takes effect.
    map->setQueries(q);
    // A wall across level 1, asked in level 1's own coordinates.
    hidden = [](const Position& p) { return p.level == 1 && p.x > 100.0f && p.x < 200.0f; };

    // The player stands in level 0's cell (62, 2), 2 cells from the east edge.
    ASSERT_TRUE(map->uncoverAround(at(250.0f, 10.0f)));
    // Level 1 starts at x = 256 as seen from level 0. Its cell 5 has the centre 256 + 22 = 278, 28
    // units from the player at 250, and its cell 60 has 256 + 242 = 498, 248 units away.
    const LevelMap* east = map->getLevelMap(1, false);
    ASSERT_NE(east, nullptr);
    auto texel = [&](int column, int row) { return &east->pixels[size_t(column + row * side) * 4]; };
    // Level 1's cell (5, 2) is 7 cells east of the player: fully seen, with level 1's colour.
    EXPECT_EQ(texel(5, 2)[3], 255);
    EXPECT_EQ(texel(5, 2)[0], 5);
    EXPECT_EQ(texel(5, 2)[2], 11);
    // Cell (60, 2), past the wall: 248 units away, 48 past full sight.
    EXPECT_EQ(texel(60, 2)[3], int((1.0f - 48.0f / 100.0f) * 255.0f));
    EXPECT_EQ(texel(60, 2)[0], 60);
    EXPECT_EQ(map->getExploredRaw(1, 30, 2, true), 0.0f) << "behind the wall";
    EXPECT_EQ(map->getExploredRaw(0, 63, 2, true), 1.0f) << "the player's own level";
    // Level 2 begins 512 - 250 = 262 units away, inside the reach of 300, so only isLevelLoaded
    // keeps a map from being created for it.
    EXPECT_EQ(map->getLevelMap(2, false), nullptr) << "level 2 is in reach but not loaded";

    worldGrid() = savedGrid;
    LevelLayout::install(nullptr);
}

TEST_F(WorldMapTest, AnotherWorldClearsTheMaps)
{
    // The first call makes the map take over the world's size id and seed. The next call then
    // finds the same world and keeps the maps; a different seed alone is enough to drop them.
    map->resetIfWorldChanged();
    ASSERT_TRUE(map->uncoverAround(at(10.0f, 10.0f)));
    map->resetIfWorldChanged();
    EXPECT_NE(map->getLevelMap(0, false), nullptr) << "same world";
    worldSeed = 99u;
    map->resetIfWorldChanged();
    EXPECT_EQ(map->getLevelMap(0, false), nullptr);
    EXPECT_EQ(map->getWorldSeed(), 99u);
}

TEST_F(WorldMapTest, ShowingLevelsAboveAndBelowStaysWithinTheMaps)
{
    WorldMapQueries q = queries();
    // The view starts on the player's level, 1. Level numbers grow downwards, so the level above
    // is 0.
    q.getPlayerPosition = [](Position& p) {
        p = Position(1, Vector2(10.0f, 10.0f));
        return true;
    };
    map->setQueries(q);
    map->init();
    map->resetIfWorldChanged();
    map->getLevelMap(3, true);  // four map slots: levels 0 to 3
    map->showLevelAbove();
    EXPECT_EQ(map->getViewedLevel(), 0);
    map->showLevelAbove();
    EXPECT_EQ(map->getViewedLevel(), 0) << "the top level keeps showing";
    // Five steps from level 0 are two more than the slots allow: the view goes to 1, 2 and 3 and
    // then stays. Levels 1 and 2 have no map of their own, yet the view passes through them.
    for (int i = 0; i < 5; ++i)
        map->showLevelBelow();
    EXPECT_EQ(map->getViewedLevel(), 3) << "stops at the last map slot";

    // clearMap empties the viewed level's map.
    map->paintCell(3, 4, 4, 255);
    CommandSystem::instance()->execute("clearMap", CommandOrigin::Typed);
    EXPECT_EQ(map->getExploredRaw(3, 4, 4, true), 0.0f);
}

// ---------------------------------------------------------------- the file

class WorldMapFileTest : public WorldMapTest {
protected:
    void SetUp() override
    {
        // The map must exist before anything is painted. The writable user folder is then pointed
        // at the temporary folder, so saves land there; folder is a member and so outlives
        // TearDown.
        WorldMapTest::SetUp();
        auto* files = new LinuxFileSystem();
        FileSystem::install(files, "Assets");
        files->setDirectory(DirWritableUser, String(folder.path().c_str()));
        // Takes over size id 3 and seed 4711 before anything is uncovered. These go into the
        // file's header.
        map->resetIfWorldChanged();
        ASSERT_TRUE(map->uncoverAround(at(10.0f, 10.0f)));
        LevelMap* level = map->getLevelMap(0, false);
        // Level 0 gets a gate and two connecting gates, the second a default Position with level
        // -1, and level 2 gets one alpha of 200. Level 1 is left without a map, so the file has to
        // carry a gap between levels.
        level->gatePosition = at(40.0f, 44.0f);
        level->connectingGatePositions.push_back(at(100.0f, 4.0f));
        level->connectingGatePositions.push_back(Position());
        map->getLevelMap(2, true)->pixels[3] = 200;
    }

    std::string path(const char* name = "Hero") const { return folder / (std::string("chars/") + name + ".map"); }

    // A map file of one level written with side n, version v and the given gate count word.
    static PackedData fileOf(int n, int version, int gateCountWord, int level = 0)
    {
        // Builds the file by hand, word by word, so that a test can break one part: version, size
        // id and seed, then a record mark, the level, the cells and the gates, and last a false
        // mark for the end. The side is not stored, so a reader must notice a wrong one by other
        // means.
        PackedData stream;
        stream.writeInt(version, 32);
        stream.writeInt(3, 32);
        stream.writeUInt(4711u, 32);
        stream.writeBool(true);
        stream.writeInt(level, 32);
        // The top byte of a cell's word is its alpha, so these cells are black and fully explored.
        for (int i = 0; i < n * n; ++i)
            stream.writeUInt(0xff000000u, 32);
        if (version >= WorldMap::firstVersionWithGates) {
            Position().write(stream);
            stream.writeInt(gateCountWord, 32);
            // A count of 4 or more is written without its positions, so a huge count promises data
            // that the file doesn't hold. A negative count writes none either.
            for (int i = 0; i < gateCountWord && gateCountWord < 4; ++i)
                Position().write(stream);
        }
        stream.writeBool(false);
        return stream;
    }

    void writeBytes(const PackedData& stream, const char* name = "Hero") const
    {
        filetest::writeFile(path(name),
                            std::string(reinterpret_cast<const char*>(stream.getData()), size_t(stream.size())));
    }

    filetest::TempFolder folder;
};

TEST_F(WorldMapFileTest, SaveAndLoadGiveBackEveryLevelAndGate)
{
    ASSERT_TRUE(map->save("Hero"));
    // version, world, seed; two records; the end word.
    const size_t words = 3 + 2 * (2 + side * side + 4) + 2 * 3 + 1;
    EXPECT_EQ(std::filesystem::file_size(path()), words * 4);

    // A copy, because reset drops the map it comes from. After the reset, what is found in memory
    // can only come from the file.
    const Array<uint8_t> level0 = map->getLevelMap(0, false)->pixels;
    map->reset();
    ASSERT_TRUE(map->load("Hero"));
    const LevelMap* loaded = map->getLevelMap(0, false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->pixels, level0);
    EXPECT_EQ(loaded->gatePosition.level, 0);
    EXPECT_FLOAT_EQ(loaded->gatePosition.y, 44.0f);
    ASSERT_EQ(loaded->connectingGatePositions.size(), 2u);
    EXPECT_FLOAT_EQ(loaded->connectingGatePositions[0].x, 100.0f);
    EXPECT_EQ(loaded->connectingGatePositions[1].level, -1);
    EXPECT_EQ(map->getLevelMap(1, false), nullptr);
    ASSERT_NE(map->getLevelMap(2, false), nullptr);
    EXPECT_EQ(map->getLevelMap(2, false)->pixels[3], 200);
    EXPECT_EQ(map->getWorldSizeId(), 3);
    EXPECT_EQ(map->getWorldSeed(), 4711u);
}

TEST_F(WorldMapFileTest, AnEmptyMapIsSixteenBytesAndNoNameWritesNothing)
{
    // Version, size id, seed and the end word are four words of four bytes. Reset drops the level
    // maps but keeps the size id, which the failed load leaves alone too.
    map->reset();
    PackedData stream;
    map->write(stream);
    EXPECT_EQ(stream.size(), 16);
    EXPECT_FALSE(map->save(""));
    EXPECT_FALSE(std::filesystem::exists(folder / "chars"));
    EXPECT_FALSE(map->load("Nobody")) << "a missing file";
    EXPECT_EQ(map->getWorldSizeId(), 3);
}

TEST_F(WorldMapFileTest, AnOldFileHoldsNoGates)
{
    // Such a load must leave the gate fields at their defaults: a position with level -1 and an
    // empty list.
    writeBytes(fileOf(side, 34, 0));
    ASSERT_TRUE(map->load("Hero"));
    const LevelMap* loaded = map->getLevelMap(0, false);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->gatePosition.level, -1);
    EXPECT_TRUE(loaded->connectingGatePositions.empty());
    EXPECT_EQ(map->getExploredRaw(0, 5, 5, true), 1.0f);
}

TEST_F(WorldMapFileTest, DamagedFilesAreRefusedAndTheMapsKept)
{
    // Each case builds its file only when it runs. The world has four levels, so level 4 is the
    // first one past it. With a side of 32 the file has 1024 cells where the reader takes 4096;
    // with 128 the reader comes to the gates while still among the cells.
    struct Case {
        const char* what;
        std::function<PackedData()> make;
    };
    const Case cases[] = {
        {"a newer version", [] { return fileOf(side, WorldMap::fileVersion + 1, 0); }},
        {"a gate count larger than the file", [] { return fileOf(side, WorldMap::fileVersion, 1000000); }},
        {"a negative gate count", [] { return fileOf(side, WorldMap::fileVersion, -1); }},
        {"written with a smaller side", [] { return fileOf(side / 2, WorldMap::fileVersion, 0); }},
        {"written with a larger side", [] { return fileOf(side * 2, WorldMap::fileVersion, 0); }},
        {"a negative level", [] { return fileOf(side, WorldMap::fileVersion, 0, -1); }},
        {"a level past the world", [] { return fileOf(side, WorldMap::fileVersion, 0, 4); }},
        {"a record mark of 2",
         [] {
             PackedData s = fileOf(side, WorldMap::fileVersion, 0);
             PackedData bad;
             bad.writeInt(WorldMap::fileVersion, 32);
             bad.writeInt(3, 32);
             bad.writeUInt(4711u, 32);
             // A record mark is a word that must be 0 or 1, so 2 is neither another record nor the
             // end.
             bad.writeInt(2, 32);
             (void)s;
             return bad;
         }},
        {"data after the end",
         [] {
             PackedData s = fileOf(side, WorldMap::fileVersion, 0);
             s.writeInt(0, 32);
             return s;
         }},
        {"cut short",
         [] {
             PackedData s;
             s.writeInt(WorldMap::fileVersion, 32);
             s.writeInt(3, 32);
             s.writeUInt(4711u, 32);
             s.writeBool(true);
             s.writeInt(0, 32);
             return s;
         }},
    };
    // The cases share one map without setting it up again. That works because a refused load must
    // change nothing, and a case that did change the pixels would also show in the ones after it.
    const Array<uint8_t> before = map->getLevelMap(0, false)->pixels;
    for (const Case& c : cases) {
        // A new log for each case, so that a warning from an earlier one can't stand in for a
        // missing one.
        CapturedLog log;
        writeBytes(c.make());
        const std::string bytes = filetest::readFile(path());
        EXPECT_FALSE(map->load("Hero")) << c.what;
        EXPECT_FALSE(log.warnings().empty()) << c.what;
        ASSERT_NE(map->getLevelMap(0, false), nullptr) << c.what;
        EXPECT_EQ(map->getLevelMap(0, false)->pixels, before) << c.what;
        EXPECT_NE(map->getLevelMap(2, false), nullptr) << c.what;
        EXPECT_EQ(map->getWorldSeed(), 4711u) << c.what;
        EXPECT_EQ(filetest::readFile(path()), bytes) << c.what << ": the file is left as it was";
    }
}

TEST_F(WorldMapFileTest, AFailedSaveKeepsThePreviousFileAndSaysSo)
{
    ASSERT_TRUE(map->save("Hero"));
    const std::string before = filetest::readFile(path());
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(path() + ".tmp");
    // Adds a fourth level slot, so that a second save would write a different file than the first.
    // Otherwise equal bytes would not show that the old file was kept.
    map->getLevelMap(3, true);
    CapturedLog log;
    EXPECT_FALSE(map->save("Hero"));
    EXPECT_EQ(filetest::readFile(path()), before);
    ASSERT_FALSE(log.errors().empty());
    // The message must name the file. Find returns -1 when the text is missing, so 0 or more means
    // found.
    EXPECT_GE(log.errors().back().find("Hero.map"), 0);
}

TEST_F(WorldMapFileTest, NamesAreCleanedIntoTheCharsFolder)
{
    // Dots, slashes and the star are dropped, so a name can't lead out of chars. Different names
    // can end up at the same file, as these two do. An empty name gives an empty path instead of
    // "chars/.map".
    EXPECT_EQ(std::string(WorldMap::getFileName("Hero").c_str()), "chars/Hero.map");
    EXPECT_EQ(std::string(WorldMap::getFileName("../He*ro").c_str()), "chars/Hero.map");
    EXPECT_TRUE(WorldMap::getFileName("").empty());
}

}  // namespace
}  // namespace quellmoor_test
