// Levels loaded the way the program loads them: the resource manager's
// loader thread reads the starter block files from the asset folder.

#include "tests/foundation/CapturedLog.h"
#include "tests/world/LevelAssetsFixture.h"
#include "tests/world/PathTestSupport.h"

namespace quellmoor_test {
namespace {

class LevelLoadingTest : public LevelAssetsFixture {
protected:
    void SetUp() override
    {
        LevelAssetsFixture::SetUp();
        startAssetServices();
    }

    void TearDown() override
    {
        World::destroy();
        stopAssetServices();
        LevelAssetsFixture::TearDown();
    }
};

TEST_F(LevelLoadingTest, PermanentViewerLoadsTheTownFromItsBlockFile)
{
    Level* town = loadStarterTown();
    ASSERT_NE(town, nullptr);
    ASSERT_NE(town->getAreaResource(), nullptr);
    EXPECT_EQ(town->getAreaResource()->getBlockCount() > 0, true);
    // The Normal generator fills every cell and leaves it reachable.
    for (int row = 0; row < Level::getBlocksPerColumn(); ++row) {
        for (int column = 0; column < Level::getBlocksPerRow(); ++column) {
            EXPECT_FALSE(town->isBlockEmpty(column, row)) << column << "," << row;
            EXPECT_TRUE(town->isBlockReachable(column, row));
        }
    }
    // Border cells of a closed side are walls; a gate position lies on open ground.
    int lastRow = town->getCellsPerColumn() - 1;
    EXPECT_TRUE(town->sideEdgeTypes[levelSideTop] == LevelEdgeType::Open || town->isCellBlocked(1, lastRow));
    Position open = town->getRandomOpenPosition();
    EXPECT_EQ(open.level, 0);
    // The town's people, gates and stashes stand on open ground.
    Array<Position> spots = {world().townCenterPosition, world().playerGatePosition, world().playerStashPosition,
                             world().sharedStashPosition, world().townFrontGatePosition};
    for (int i = 0; i < world().getNumTownGatePositions(); ++i)
        spots.push_back(world().getTownGatePosition(i));
    for (int i = 0; i < world().getNumNpcPositions(); ++i)
        spots.push_back(world().getNpcPosition(i));
    for (const Position& spot : spots)
        EXPECT_FALSE(world().isAreaBlocked(spot, 1.0f)) << spot.x << "," << spot.y;
    // The neighbours came along, built from their own files.
    for (int d = 0; d < 8; ++d) {
        int neighbour = world().getNeighbourLevel(0, SimpleDirection(d));
        if (neighbour != -1) {
            EXPECT_TRUE(world().getLevel(neighbour)->isGenerated());
        }
    }
}

TEST_F(LevelLoadingTest, PositionsPastABorderAskTheNeighbourOrAreBlocked)
{
    loadStarterContent();
    World::registerAreaResourceLoader();
    const GameRules& rules = *GameRules::instance();
    int withNeighbour = 0;
    int openAcross = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        ASSERT_TRUE(generate("World", "Standard", seed));
        world().addPermanentViewer(0);
        world().finishLevelLoads();
        Level* town = world().getLevel(0);
        for (int direction : {int(SimpleDirection::NorthEast), int(SimpleDirection::SouthWest)}) {
            bool up = direction == int(SimpleDirection::NorthEast);
            Level* neighbour = world().getLevel(world().getNeighbourLevel(0, SimpleDirection(direction)));
            withNeighbour += neighbour ? 1 : 0;
            for (int cellX = 0; cellX < town->getCellsPerRow(); ++cellX) {
                // One cell past the top (or below the bottom) of the town.
                float y = up ? rules.levelHeight + rules.GridOffset : rules.GridOffset - rules.GridSize;
                Position past(0, Vector2(float(cellX) * rules.GridSize + rules.GridOffset, y));
                past.crossLevels = false;
                bool expected = true;
                if (neighbour)
                    expected = neighbour->isCellBlocked(cellX, up ? 0 : neighbour->getCellsPerColumn() - 1);
                EXPECT_EQ(world().isPositionBlocked(past), expected) << seed << " " << cellX;
                openAcross += expected ? 0 : 1;
            }
        }
    }
    EXPECT_GT(withNeighbour, 0);
    EXPECT_GT(openAcross, 0);
}

TEST_F(LevelLoadingTest, ASearchReadsEachCellAsTheWorldAnswersIt)
{
    Level* town = loadStarterTown();
    ASSERT_NE(town, nullptr);
    const GameRules& rules = *GameRules::instance();
    int solid = 0;
    int open = 0;
    int beyond = 0;
    // The middle of the town, and a corner whose window reaches past two
    // sides, where cells lie in the neighbours or off the loaded world. One
    // map serves every search, as the path finder's does: nothing one search
    // worked out of the level's cells may answer for the next.
    CollisionMap map;
    for (Vector2 at : {Vector2(rules.levelWidth / 2.0f, rules.levelHeight / 2.0f), Vector2(3.0f, 4.0f),
                       Vector2(rules.levelWidth - 2.0f, rules.levelHeight - 7.0f)}) {
        PathTestEntity mover(at.x, at.y, 0.5f);
        map.reset(&mover, 1);
        for (int y = 0; y < CollisionMap::width; ++y)
            for (int x = 0; x < CollisionMap::width; ++x) {
                const Position place = map.cellToPosition(x, y);
                CollisionMap::Ground expected = CollisionMap::Ground::Unloaded;
                if (world().isLevelLoaded(place.level))
                    expected = world().isPositionBlocked(place) ? CollisionMap::Ground::Solid
                                                                : CollisionMap::Ground::Open;
                EXPECT_EQ(map.groundAt(x, y), expected) << at.x << "," << at.y << " cell " << x << "," << y;
                solid += expected == CollisionMap::Ground::Solid ? 1 : 0;
                open += expected == CollisionMap::Ground::Open ? 1 : 0;
                beyond += place.level != 0 ? 1 : 0;
            }
    }
    EXPECT_GT(solid, 0);
    EXPECT_GT(open, 0);
    EXPECT_GT(beyond, 0);
}

TEST_F(LevelLoadingTest, MissingBlockFileLeavesASolidLevelAndALogLine)
{
    loadStarterContent(R"(
Lost
{
    Type Adventure
    WorldSize WorldSizeStandard
    Section SectionLost
}
SectionLost
{
    StartArea AreaLost
    MinLevels 1
}
AreaLost
{
    Base AreaQuellmoorTown
    AreaFileName "Levels/NoSuchFile.ara"
}
)");
    World::registerAreaResourceLoader();
    CapturedLog log;
    ASSERT_TRUE(generate("Lost", "Standard", 2));
    world().addPermanentViewer(0);
    world().finishLevelLoads();
    Level* level = world().getLevel(0);
    ASSERT_TRUE(level->isGenerated());
    EXPECT_FALSE(level->isBlockReachable(0, 0));
    EXPECT_TRUE(level->isCellBlocked(40, 40));
    bool named = false;
    for (const String& line : log.errors())
        named = named || std::string(line).find("NoSuchFile") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace quellmoor_test
