// The mini map's texture: which zoom it uses, when it repaints, how explored
// ground darkens the map images, and which marker the pointer highlights.

#include <gtest/gtest.h>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "ui/MiniMap.h"

namespace quellmoor_test {
namespace {

// Positions are divided by this to get cells: 100 / 4 is column 25, the camera's column in most
// tests here.
constexpr float tile = 4.0f;

// The map asks its three queries while painting, and the answers come from the fields below. A
// test changes explored, halfColumn or blankColumn and has the map repaint. The answers depend on
// the column alone, so all rows look alike.
class MiniMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The variable system is there before the map because the map takes miniMapZoom and
        // miniMapOn from it.
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        MiniMap::create();
        map = MiniMap::instance();
        map->setTileSize(tile);
        map->init();
        // Every cell shows one image: texel k of a level is (k, 100, 200, 250).
        for (int k = 0; k < 16; ++k) {
            // Red holds the texel's index, so a test can tell which of the 4x4 texels was copied.
            // The other three are equal throughout.
            image.mip4[k * 4 + 0] = uint8_t(k);
            image.mip4[k * 4 + 1] = 100;
            image.mip4[k * 4 + 2] = 200;
            image.mip4[k * 4 + 3] = 250;
        }
        image.valid = true;
        MiniMapQueries q;
        // Keeps the level and leaves column and row as they are, so each cell stands for itself.
        q.resolveCell = [](int level, int&, int&) { return level; };
        q.getCellImage = [this](int, int column, int) { return column == blankColumn ? nullptr : &image; };
        // halfColumn goes before explored, so one column can differ from the rest.
        q.getExplored = [this](int, int column, int) { return column == halfColumn ? 0.5f : explored; };
        map->setQueries(q);
    }

    void TearDown() override
    {
        MiniMap::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }

    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
    static Position at(float x, float y, int level = 0) { return Position(level, Vector2(x, y)); }
    // Texel (x, y) of the texture.
    const uint8_t* texel(int x, int y) const { return map->getPixels() + (y * MiniMap::textureSide + x) * 4; }
    // The first texel of the texture cell showing the level column.
    const uint8_t* cellOf(int column) const
    {
        // With the camera in column 25 and zoom 8 the origin is 25 - 16 - 1 = 8, so column 22
        // starts at texel (22 - 8) * 4 = 56. The column has to be one the texture currently shows.
        return texel((column - map->getOriginColumn()) * map->getTexelsPerCell(), 0);
    }

    CapturedLog log;
    MiniMap* map = nullptr;
    MapImage image;
    float explored = 1.0f;
    // No test here brings the map near column -1000, so the value means that no column is special.
    int blankColumn = -1000;
    int halfColumn = -1000;
};

TEST_F(MiniMapTest, ZoomPicksTheCellsAcrossAndUnknownZoomsCountAsEight)
{
    struct Case {
        const char* zoom;
        int used;
        int cellsAcross;
        int texelsPerCell;
    };
    // The cells across are four times the zoom, and cells times texels per cell is 128 in each
    // row. The origin follows from the width: 25 - 16 - 1 = 8 at zoom 8 and 25 - 64 - 1 = -40 at
    // zoom 32, so it can be negative.
    const Case cases[] = {{"8", 8, 32, 4}, {"16", 16, 64, 2}, {"32", 32, 128, 1}, {"12", 8, 32, 4}, {"0", 8, 32, 4}};
    for (const Case& c : cases) {
        setVar("miniMapZoom", c.zoom);
        // The camera stays where it is, and a changed zoom alone does not repaint, so each case
        // has to ask for it.
        map->invalidate();
        ASSERT_TRUE(map->prepare(at(100.0f, 100.0f), 1.0f)) << c.zoom;
        EXPECT_EQ(map->getZoom(), c.used) << c.zoom;
        EXPECT_EQ(map->getCellsAcross(), c.cellsAcross) << c.zoom;
        EXPECT_EQ(map->getTexelsPerCell(), c.texelsPerCell) << c.zoom;
        // The camera's cell (25, 25) sits half the width in from the first column.
        EXPECT_EQ(map->getOriginColumn(), 25 - c.cellsAcross / 2 - 1) << c.zoom;
    }
}

TEST_F(MiniMapTest, RepaintsOnlyWhenTheCameraCellLevelOrZoomChanges)
{
    ASSERT_TRUE(map->prepare(at(100.0f, 100.0f), 1.0f));
    const int first = map->getRebuildCount();
    // 103 / 4 and 101 / 4 both round down to 25, so the camera has moved but not left its cell.
    EXPECT_FALSE(map->prepare(at(103.0f, 101.0f), 1.0f)) << "same cell";
    setVar("miniMapZoom", "16");
    EXPECT_FALSE(map->prepare(at(103.5f, 101.0f), 1.0f)) << "a new zoom waits for a move";
    EXPECT_EQ(map->getZoom(), 8);
    // 104.5 / 4 rounds down to 26. This repaint also picks up the zoom of 16 that was set before
    // the last call.
    EXPECT_TRUE(map->prepare(at(104.5f, 101.0f), 1.0f)) << "next cell";
    EXPECT_EQ(map->getZoom(), 16);
    EXPECT_TRUE(map->prepare(at(104.5f, 101.0f, 1), 1.0f)) << "another level";
    EXPECT_TRUE(map->prepare(at(104.5f, 101.0f, 1), 0.8f)) << "camera zoom";
    EXPECT_FALSE(map->prepare(at(104.5f, 101.0f, 1), 0.8f));
    map->invalidate();
    EXPECT_TRUE(map->prepare(at(104.5f, 101.0f, 1), 0.8f)) << "invalidated";
    // The four are the next cell, the other level, the camera zoom and the invalidation. Calls
    // that returned false did not count.
    EXPECT_EQ(map->getRebuildCount(), first + 4);
}

TEST_F(MiniMapTest, TurnedOffItNeitherPaintsNorCountsAsValid)
{
    setVar("miniMapOn", "0");
    // Painting unexplored ground would turn the texels black, so the white one below proves that
    // nothing was painted.
    explored = 0.0f;
    // The answer is true although the rebuild count stays 0, so here true does not mean that the
    // cells were painted.
    EXPECT_TRUE(map->prepare(at(100.0f, 100.0f), 1.0f));
    EXPECT_FALSE(map->isValid());
    EXPECT_EQ(map->getRebuildCount(), 0);
    EXPECT_EQ(texel(0, 0)[0], 255) << "the texels stay white";
}

TEST_F(MiniMapTest, ExploredGroundShowsTheImageAndUnexploredIsBlack)
{
    // Columns: 20 unexplored, 21 half explored, 22 fully, 23 without an image.
    explored = 1.0f;
    halfColumn = 21;
    blankColumn = 23;
    ASSERT_TRUE(map->prepare(at(100.0f, 100.0f), 1.0f));
    ASSERT_EQ(map->getTexelsPerCell(), 4);
    const uint8_t* full = cellOf(22);
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1], 100);
    EXPECT_EQ(full[2], 200);
    EXPECT_EQ(full[3], 250) << "copied unchanged";
    EXPECT_EQ(cellOf(22)[4], 1) << "the next texel of the 4x4 level";
    const uint8_t* half = cellOf(21);
    // Half explored scales the colours and not the alpha: 100 * 0.5 = 50 and 200 * 0.5 = 100,
    // while 250 stays.
    EXPECT_EQ(half[1], 50);
    EXPECT_EQ(half[2], 100);
    EXPECT_EQ(half[3], 250) << "alpha kept";
    const uint8_t* blank = cellOf(23);
    // The three bytes add up to 0 only if each of them is 0.
    EXPECT_EQ(blank[0] + blank[1] + blank[2], 0);
    EXPECT_EQ(blank[3], 255);

    explored = 0.0f;
    halfColumn = -1000;
    // The camera has not moved, so without this the map would keep the old texels and ignore the
    // new explored value.
    map->invalidate();
    ASSERT_TRUE(map->prepare(at(100.0f, 100.0f), 1.0f));
    EXPECT_EQ(cellOf(22)[1], 0);
    EXPECT_EQ(cellOf(22)[3], 255) << "opaque black";
}

TEST_F(MiniMapTest, HighlightsTheNearestMarkerAndTheFirstOnATie)
{
    const Vector2 mouse(100.0f, 100.0f);
    // Both markers are 5 away, one on each side, and the lower index wins.
    EXPECT_EQ(MiniMap::findHighlighted({Vector2(105.0f, 100.0f), Vector2(95.0f, 100.0f)}, mouse), 0);
    // The distances are 6 and 3, so the later marker wins by being nearer.
    EXPECT_EQ(MiniMap::findHighlighted({Vector2(106.0f, 100.0f), Vector2(97.0f, 100.0f)}, mouse), 1);
    EXPECT_EQ(MiniMap::findHighlighted({Vector2(110.0f, 100.0f)}, mouse), -1) << "10 away is too far";
    // An empty list gives the same -1 as a list with nothing in reach.
    EXPECT_EQ(MiniMap::findHighlighted({}, mouse), -1);
}

}  // namespace
}  // namespace quellmoor_test
