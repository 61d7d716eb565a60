#include <algorithm>
#include <vector>

#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

// A 4 x 3 grid of one Area, so every level has its neighbours; no area file
// is loaded in these tests, so levels build without blocks.
const char* const fourByThree = R"(
Adv
{
    Type Adventure
    WorldSize SizeOne
    Section Sec
}
SizeOne
{
    Name "Standard"
    Width 4
    Height 3
    SectionLevelDepth 3
    SectionMinLevelsMult 1
}
Sec
{
    StartArea AreaPlain
    MinLevels 1
}
AreaPlain
{
    Type Area
    Name "Plain"
    MinWidth 4
    MaxWidth 4
    MinHeight 3
    MaxHeight 3
}
)";

class WorldViewerTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        loadDefinitions(fourByThree);
        ASSERT_TRUE(generate("Adv", "Standard", 8));
        world().addLevelCallbacks([this](int level) { loaded.push_back(level); },
                                  [this](int level) { unloaded.push_back(level); }, false);
        world().addLevelCallbacks([this](int level) { presented.push_back(level); },
                                  [this](int level) { unpresented.push_back(level); }, true);
    }

    int levelAt(int column, int row) const
    {
        for (int id = 0; id < world().getLevelCount(); ++id)
            if (world().getLevel(id)->gridColumn == column && world().getLevel(id)->gridRow == row)
                return id;
        return -1;
    }

    int loadedCount() const
    {
        int n = 0;
        for (int id = 0; id < world().getLevelCount(); ++id)
            n += world().isLevelLoaded(id) ? 1 : 0;
        return n;
    }

    std::vector<int> loaded, unloaded, presented, unpresented;
};

TEST_F(WorldViewerTest, ViewerRecentresOnlyHalfALevelPastTheBorder)
{
    World& w = world();
    int a = levelAt(1, 1);
    int b = levelAt(2, 1);  // SouthEast of a: one level along x
    ASSERT_EQ(w.getNeighbourLevel(a, SimpleDirection::SouthEast), b);
    w.addViewer(7, a);
    EXPECT_EQ(loadedCount(), 9);
    w.finishLevelLoads();
    EXPECT_EQ(loaded.size(), 9u);
    EXPECT_TRUE(presented.empty());  // a player's viewer wants no drawing

    float width = worldGrid().levelWidth;
    int centre = -2;
    // On b, less than one level width from the middle of a: a stays the centre.
    w.updateViewer(7, Position(b, Vector2(width * 0.5f - 1.0f, 10.0f)), &centre);
    EXPECT_EQ(centre, a);
    EXPECT_TRUE(unloaded.empty());
    // A step further the set moves to b; only the column b's set lacks goes.
    w.updateViewer(7, Position(b, Vector2(width * 0.5f + 1.0f, 10.0f)), &centre);
    EXPECT_EQ(centre, b);
    std::vector<int> expected = {levelAt(0, 0), levelAt(0, 1), levelAt(0, 2)};
    std::sort(unloaded.begin(), unloaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unloaded, expected);
    EXPECT_TRUE(w.isLevelLoaded(levelAt(3, 1)));
    // A position on no level changes nothing.
    w.updateViewer(7, Position(), &centre);
    EXPECT_EQ(centre, -1);
    EXPECT_EQ(w.findViewer(7)->loadedCentre, b);
}

TEST_F(WorldViewerTest, LevelsSharedByTwoViewersGoOnlyWhenBothLeave)
{
    World& w = world();
    int a = levelAt(1, 1);
    w.addViewer(1, a);
    w.addViewer(2, a);
    EXPECT_EQ(w.getLevel(a)->loadedData->users, 2);
    w.removeViewer(1);
    EXPECT_TRUE(unloaded.empty());
    EXPECT_EQ(loadedCount(), 9);
    // Removing the last viewer releases its levels at once, not at the next reset.
    w.removeViewer(2);
    EXPECT_EQ(unloaded.size(), 9u);
    EXPECT_EQ(loadedCount(), 0);
    EXPECT_EQ(w.getNumViewers(), 0);
    // Adding a known viewer again goes back to its stored level, not the argument.
    w.addViewer(3, a);
    w.addViewer(3, levelAt(3, 2));
    EXPECT_EQ(w.findViewer(3)->loadedCentre, a);
}

TEST_F(WorldViewerTest, PermanentViewersTakeFreshIdsAndWantDrawing)
{
    World& w = world();
    w.addPermanentViewer(0);
    w.addPermanentViewer(0);
    EXPECT_EQ(w.getNumViewers(), 1);
    ASSERT_NE(w.findViewer(-2), nullptr);
    int other = levelAt(3, 2);
    w.addPermanentViewer(other);
    ASSERT_NE(w.findViewer(-3), nullptr);
    EXPECT_EQ(w.findViewer(-3)->requestedLevel, other);
    w.finishLevelLoads();
    EXPECT_FALSE(presented.empty());
    EXPECT_EQ(presented.size(), loaded.size());
    Level* town = w.getLevel(0);
    ASSERT_TRUE(town->isLoaded());
    EXPECT_TRUE(town->loadedData->graphicsPrepared);
    // Unbuilt area data: a level with no blocks is solid everywhere.
    EXPECT_TRUE(town->isGenerated());
    EXPECT_TRUE(town->isCellBlocked(10, 10));
    EXPECT_FALSE(town->isBlockReachable(0, 0));
    EXPECT_EQ(town->getRandomOpenPosition().level, 0);
    w.removeViewer(-2);
    w.removeViewer(-3);
    EXPECT_FALSE(unpresented.empty());
    EXPECT_EQ(loadedCount(), 0);
}

TEST_F(WorldViewerTest, ResetReleasesEverythingWithoutNotifyingAfterDestroy)
{
    World& w = world();
    w.addViewer(4, 0);
    w.reset();
    EXPECT_EQ(unloaded.size(), 4u);  // level 0 in its corner and its three neighbours
    unloaded.clear();
    ASSERT_TRUE(generate("Adv", "Standard", 8));
    w.addViewer(4, 0);
    World::destroy();
    EXPECT_TRUE(unloaded.empty());
}

}  // namespace
}  // namespace quellmoor_test
