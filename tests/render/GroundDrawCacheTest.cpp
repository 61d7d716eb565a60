// The frame's copy of what each ground cell draws: it answers what the level
// answers, beyond the town's sides too, looks nothing up again while nothing
// changes, and looks again once a tile or a resource record changes.

#include <gtest/gtest.h>

#include "render/GroundDrawCache.h"
#include "tests/world/StarterTownFixture.h"

namespace quellmoor_test {
namespace {

class GroundDrawCacheTest : public StarterTownFixture {
protected:
    // Every cell of a window reaching three tiles past the town's south-west corner.
    void drawWindow()
    {
        for (int y = -3; y < 12; ++y)
            for (int x = -3; x < 12; ++x)
                cache.getCell(world(), 0, x, y);
    }

    GroundDrawCache cache;
};

TEST_F(GroundDrawCacheTest, CellsAreThoseTheWorldDraws)
{
    for (int y = -3; y < 12; ++y)
        for (int x = -3; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ResourceHandle model;
            const LevelObjectCache* object = nullptr;
            const Tile* tile = world().getCellTile(0, x, y, model, object);
            const GroundDrawCell* cell = cache.getCell(world(), 0, x, y);
            EXPECT_EQ(cell ? cell->tile : nullptr, tile);
            EXPECT_EQ(cell ? cell->objectCache : nullptr, object);
        }
}

TEST_F(GroundDrawCacheTest, ARowHoldsTheCellsOneByOneAcrossEveryLevelEdge)
{
    // Columns from beyond the level to the west to beyond the level to the
    // east, on rows inside the town, below it and above it.
    const int width = tilesWide();
    GroundDrawCache single;
    Array<const GroundDrawCell*> row;
    for (const int y : {5, -3, width + 2}) {
        cache.getRow(world(), 0, y, -width - 3, 2 * width + 3, row);
        ASSERT_EQ(row.size(), size_t(3 * width + 6));
        for (int x = -width - 3; x < 2 * width + 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const GroundDrawCell* expected = single.getCell(world(), 0, x, y);
            const GroundDrawCell* got = row[size_t(x + width + 3)];
            ASSERT_EQ(got == nullptr, expected == nullptr);
            if (got) {
                EXPECT_EQ(got->tile, expected->tile);
                EXPECT_EQ(got->objectCache, expected->objectCache);
                EXPECT_EQ(got->plain, expected->plain);
                EXPECT_EQ(got->blended, expected->blended);
            }
        }
    }
}

TEST_F(GroundDrawCacheTest, ASteadyFrameLooksNothingUpAndAChangeLooksAgain)
{
    // The first look makes the tiles' blended shaders; once they have loaded the ground is steady.
    drawWindow();
    ASSERT_GT(cache.getLookupCount(), 0);
    ResourceManager::instance()->waitForLoadQueue();
    drawWindow();
    const int64_t first = cache.getLookupCount();
    drawWindow();
    EXPECT_EQ(cache.getLookupCount(), first) << "a second frame looked cells up again";

    // A painted tile: the town's cells are looked up again, once.
    town->invalidateTilesAround(5, 5);
    drawWindow();
    const int64_t afterPaint = cache.getLookupCount();
    EXPECT_GT(afterPaint, first);
    drawWindow();
    EXPECT_EQ(cache.getLookupCount(), afterPaint);

    // A record that changes (a shader or texture arriving) may make a cell ready.
    ResourceHandle arriving;
    ResourceManager::instance()->acquireResource("Shaders/ArrivingLater.sdr", arriving);
    ResourceManager::instance()->waitForLoadQueue();
    drawWindow();
    EXPECT_GT(cache.getLookupCount(), afterPaint);
    ResourceManager::instance()->releaseResource(arriving);
}

}  // namespace
}  // namespace quellmoor_test
