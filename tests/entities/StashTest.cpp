/*
 * Checks how a stash entity turns the loot groups a client addresses into groups of the player's
 * own inventory, and when it lets the player in. The tests place stashes beside a joined player,
 * name one through the player's action, then move bread by loot group or read back the state sent
 * to the client. Loot group 15 is the first of nine stash groups, so the same move lands in
 * different inventory groups depending on the stash looked into.
 */
#include <memory>

#include "foundation/DatabaseEntry.h"
#include "tests/entities/ClientStateReader.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class StashTest : public PassageFixture {
protected:
    // Owns the player that the sent state is read into. Items found there stay valid until the
    // next read replaces it.
    std::unique_ptr<Player> scratch;
    Stash* stash(const char* entryName, float x, float y) { return place(new Stash, entryName, 1, x, y); }
};

TEST_F(StashTest, LootGroupsShowThePlayerOrTheSharedStashGroups)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(player, nullptr);
    Stash* own = stash("ObjectPlayerStash", 21.5f, 20.5f);
    Stash* shared = stash("ObjectSharedStash", 22.5f, 20.5f);
    ASSERT_TRUE(own && shared);
    struct Case {
        Stash* which;
        int loot;
        int expected;
    };
    // Loot groups 15 to 23 shift by a fixed amount: minus 9 for the player's stash (15 gives 6),
    // plus 12 for the shared one (15 gives 27). Groups just outside, zero and negative ones give
    // -1.
    const Case cases[] = {
        {own, 15, 6},     {own, 16, 7},     {own, 23, 14},    {own, 14, -1},   {own, 24, -1},
        {shared, 15, 27}, {shared, 16, 28}, {shared, 23, 35}, {shared, 0, -1}, {shared, -3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.which == own ? "own " : "shared ") << c.loot);
        EXPECT_EQ(c.which->mapGroup(c.loot), c.expected);
        // The container is the player's inventory itself, so a stash holds no items of its own.
        EXPECT_EQ(c.which->getContainer(c.loot, player), c.expected == -1 ? nullptr : player->getInventory());
        EXPECT_EQ(c.which->getContainer(c.loot, nullptr), nullptr);
    }
    // A stash that is neither shows the covenant's stash, and without a covenant nothing.
    own->playerStash = false;
    own->sharedStash = false;
    EXPECT_EQ(own->getContainer(15, player), nullptr);
}

TEST_F(StashTest, PlayerMovesItemsIntoTheOpenStashWithinReach)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(player, nullptr);
    Stash* shared = stash("ObjectSharedStash", 21.5f, 20.5f);
    Stash* farAway = stash("ObjectPlayerStash", 90.5f, 90.5f);
    ASSERT_TRUE(shared && farAway);
    const int main = int(InventoryGroupIndex::Main);
    ItemBase* bread = giveItem(player, "FoodBread", main, 0);

    player->setAction(ActionMode::LookInto, farAway->entityNumber);
    EXPECT_FALSE(player->moveItem(main, 0, 15, 0)) << "a stash out of reach stays shut";
    // This stash is one cell away, so the refusal comes from the action mode and not from
    // distance.
    player->setAction(ActionMode::Use, shared->entityNumber);
    EXPECT_FALSE(player->moveItem(main, 0, 15, 0)) << "only looking into the stash opens it";

    player->setAction(ActionMode::LookInto, shared->entityNumber);
    ASSERT_TRUE(player->moveItem(main, 0, 15, 0));
    // 15 + 12 = 27. The same item pointer shows the bread was moved, not copied.
    EXPECT_EQ(player->getInventoryItem(27, 0), bread);
    EXPECT_EQ(player->getInventoryItem(main, 0), nullptr);
}

// The client's walk up to a stash ends about two cells from it, edge to edge,
// measured to the cell it sees the stash in: there the stash opens on the
// server too, and well beyond it stays shut.
TEST_F(StashTest, TheStashOpensWhereTheWalkUpToItEnds)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(player, nullptr);
    const int main = int(InventoryGroupIndex::Main);
    struct Case {
        float edgeToEdge;
        bool opens;
    };
    const Case cases[] = {{1.0f, true}, {2.1f, true}, {2.6f, true}, {3.5f, false}};
    // Every stash here opens onto the same inventory groups, so each pass needs a fresh slot.
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edgeToEdge);
        Stash* own = stash("ObjectPlayerStash", 20.5f, 24.5f);
        ASSERT_NE(own, nullptr);
        // Both radii are added to the gap, so the case value runs from edge to edge along x.
        own->setPosition(Position(1, Vector2(20.5f + player->radius + own->radius + c.edgeToEdge, 20.5f)));
        ItemBase* bread = giveItem(player, "FoodBread", main, 0);
        player->setAction(ActionMode::LookInto, own->entityNumber);
        EXPECT_EQ(player->moveItem(main, 0, 15, slot), c.opens);
        EXPECT_EQ(player->getInventoryItem(Stash::playerStashGroup, slot) == bread, c.opens);
        ++slot;
    }
}

// The state sent to the player shows the open stash's places in the loot
// group, where the stash menu reads them; a stash out of reach shows nothing.
TEST_F(StashTest, TheStateSentShowsTheOpenStashInTheLootGroup)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(player, nullptr);
    Stash* own = stash("ObjectPlayerStash", 21.5f, 20.5f);
    Stash* farAway = stash("ObjectPlayerStash", 90.5f, 90.5f);
    ASSERT_TRUE(own && farAway);
    giveItem(player, "FoodBread", Stash::playerStashGroup, 0);
    const int loot = int(InventoryGroupIndex::Loot);
    // Rewinding and skipping must come before the inventory is read. A new player for each call
    // keeps items of an earlier read from showing up.
    auto lootSent = [&]() -> const ItemBase* {
        PackedData out;
        out.setBitPacked(true);
        player->writeClientState(out);
        out.rewind();
        quellmoor_test::skipClientStateToInventory(out);
        scratch = std::make_unique<Player>();
        EXPECT_TRUE(scratch->getInventory()->read(out, false, false, 0));
        return scratch->getInventory()->getItem(loot, 0);
    };
    player->setAction(ActionMode::LookInto, own->entityNumber);
    // Points into scratch, so it must be checked before lootSent runs again.
    const ItemBase* shown = lootSent();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getEntry()->getName(), "FoodBread");
    player->setAction(ActionMode::LookInto, farAway->entityNumber);
    EXPECT_EQ(lootSent(), nullptr) << "a stash out of reach";
    player->setAction(0, -1);
    EXPECT_EQ(lootSent(), nullptr) << "nothing looked into";
}

}  // namespace
}  // namespace quellmoor_test
