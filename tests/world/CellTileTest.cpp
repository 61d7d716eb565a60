// The cells the frame draws around a place, asked in one level's
// coordinates: beyond a side or a corner of the level they are the cells of
// the level a walker would step into there, and nothing where no level lies
// or where no viewer holds the level.

#include <cmath>

#include "foundation/Position.h"
#include "tests/world/StarterTownFixture.h"

namespace quellmoor_test {
namespace {

class CellTileTest : public StarterTownFixture {
protected:
    static float tileSize() { return float(GameRules::instance()->TileSize); }

    // Where a walker standing at the middle of tile (x, y) of a level really is.
    static Position walkedTo(int level, int x, int y)
    {
        Position place(level, Vector2((float(x) + 0.5f) * tileSize(), (float(y) + 0.5f) * tileSize()));
        place.moveIntoNeighbourLevel();
        return place;
    }

    // The tile and object of that place, asked of the level itself.
    struct Cell {
        const Tile* tile = nullptr;
        const LevelObjectCache* object = nullptr;
        int model = -1;
    };

    static Cell ownCell(const Position& place)
    {
        Cell cell;
        Level* level = world().getLevel(place.level);
        const int x = int(std::floor(place.x / tileSize())), y = int(std::floor(place.y / tileSize()));
        cell.tile = level->getTile(x, y);
        ResourceHandle model;
        cell.object = level->getObjectCache(x, y, model);
        cell.model = model.isValid() ? model.getIndex() : -1;
        return cell;
    }

    static Cell drawnCell(int level, int x, int y)
    {
        Cell cell;
        ResourceHandle model;
        cell.tile = world().getCellTile(level, x, y, model, cell.object);
        cell.model = model.isValid() ? model.getIndex() : -1;
        return cell;
    }
};

TEST_F(CellTileTest, CellsBeyondEachSideAndCornerAreTheNeighboursCells)
{
    const int w = tilesWide(), h = tilesHigh();
    // Beyond each side (at both of its ends) and each corner, one tile out and deeper in.
    struct Case {
        const char* where;
        int x, y;
    };
    // clang-format off
    const Case cases[] = {
        {"west", -1, 0},          {"west, deeper", -7, h - 1},   {"east", w, 0},
        {"east, deeper", w + 6, h - 1}, {"south", 0, -1},         {"south, deeper", w - 1, -5},
        {"north", 0, h},          {"north, deeper", w - 1, h + 4}, {"south-west", -1, -1},
        {"south-east", w + 2, -3}, {"north-west", -4, h + 1},    {"north-east", w, h},
    };
    // clang-format on
    int neighbours = 0, objects = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Position there = walkedTo(0, c.x, c.y);
        const Cell drawn = drawnCell(0, c.x, c.y);
        if (there.level == 0) {
            // The world ends here: nothing is drawn beyond the town.
            EXPECT_EQ(drawn.tile, nullptr);
            EXPECT_EQ(drawn.object, nullptr);
            EXPECT_EQ(drawn.model, -1);
            continue;
        }
        ++neighbours;
        ASSERT_TRUE(world().getLevel(there.level)->isLoaded()) << "the town's viewer holds its neighbours";
        const Cell own = ownCell(there);
        ASSERT_NE(own.tile, nullptr);
        EXPECT_EQ(drawn.tile, own.tile);
        EXPECT_EQ(drawn.object, own.object);
        EXPECT_EQ(drawn.model, own.model);
    }
    EXPECT_GT(neighbours, 0) << "the town of this seed has no neighbour";

    // Seen from each neighbour beside the town, the town's cells come with their objects and the look they keep.
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        const int beside = walkedTo(0, dx < 0 ? -1 : dx > 0 ? w : 5, dy < 0 ? -1 : dy > 0 ? h : 5).level;
        if (beside == 0)
            continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fromX = x - dx * w, fromY = y - dy * h;
                const Position there = walkedTo(beside, fromX, fromY);
                ASSERT_EQ(there.level, 0) << fromX << "," << fromY;
                const Cell drawn = drawnCell(beside, fromX, fromY);
                const Cell own = ownCell(there);
                ASSERT_EQ(drawn.tile, own.tile) << fromX << "," << fromY;
                ASSERT_EQ(drawn.object, own.object) << fromX << "," << fromY;
                ASSERT_EQ(drawn.model, own.model) << fromX << "," << fromY;
                objects += drawn.object ? 1 : 0;
            }
    }
    EXPECT_GT(objects, 0) << "no object of the town was found from beside it";
}

TEST_F(CellTileTest, NothingIsDrawnWhereNoLevelIsHeldOrNoneLies)
{
    // A level next to the town's neighbours that no viewer holds.
    int held = -1, unheld = -1, outX = 0, outY = 0;
    const int w = tilesWide(), h = tilesHigh();
    const std::pair<int, int> beyond[] = {{-1, 5}, {w, 5}, {5, -1}, {5, h}, {-1, -1}, {w, -1}, {-1, h}, {w, h}};
    for (int id = 1; id < world().getLevelCount() && unheld < 0; ++id) {
        Level* level = world().getLevel(id);
        if (!level->isLoaded() || level->isDungeon)
            continue;
        for (const auto& [x, y] : beyond) {
            const Position there = walkedTo(id, x, y);
            if (there.level != id && !world().getLevel(there.level)->isLoaded()) {
                held = id;
                unheld = there.level;
                outX = x;
                outY = y;
                break;
            }
        }
    }
    ASSERT_GE(unheld, 0) << "every neighbour of the town's neighbours is loaded";
    EXPECT_EQ(drawnCell(held, outX, outY).tile, nullptr) << "a level nobody holds was drawn";
    EXPECT_FALSE(world().getLevel(unheld)->isLoaded()) << "drawing loaded a level";

    // An underground level has no neighbours: only its own cells are drawn.
    Level* below = nullptr;
    for (int id = 0; id < world().getLevelCount() && !below; ++id)
        if (world().getLevel(id)->isDungeon)
            below = world().getLevel(id);
    ASSERT_NE(below, nullptr);
    world().addPermanentViewer(below->getIndex());
    world().finishLevelLoads();
    ASSERT_TRUE(below->isGenerated());
    EXPECT_NE(drawnCell(below->getIndex(), 5, 5).tile, nullptr);
    for (const auto& [x, y] : beyond)
        EXPECT_EQ(drawnCell(below->getIndex(), x, y).tile, nullptr) << x << "," << y;

    // No level at all.
    EXPECT_EQ(drawnCell(-1, 5, 5).tile, nullptr);
    EXPECT_EQ(drawnCell(world().getLevelCount(), 5, 5).tile, nullptr);
}

}  // namespace
}  // namespace quellmoor_test
