// What a joining player is given by the world: the players already here
// share their gates, keys and score as the rules allow, and the world keeps
// one record per player that ever joined.

#include "foundation/Database.h"
#include "items/Item.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

// Tests what players share on joining and on key pickup. Two tests call onPlayerJoined by hand
// after joinPlayer, so a test can prepare gates, stats or an id before the sharing runs. The
// pickup test skips that call and drives pickupEntity with the key rule switched at run time. Key
// checks go through countKeys, which reads the inventories directly, so copying a key can be told
// from moving it.
class PlayerJoinWelcomeTest : public PassageFixture {
protected:
    std::string extraGameSystem() const override
    {
        return "    ShouldShareGates 1\n    ShouldShareKeys 1\n    ShouldShareScore 1\n";
    }
    // A key in the player's starting satchel: the starter rules give keys no
    // place in the main group.
    void giveKey(Player* player, const char* name)
    {
        // The ASSERT macros return from the enclosing function, which must therefore be void; a
        // failure here ends this helper and marks the test failed, but does not itself stop the
        // caller.
        Item* key = Item::createFromEntry(Database::instance()->getEntry(name));
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(player->getInventory()->addItem(key, int(InventoryGroupIndex::Bag1)), 0);
    }
    static int countKeys(const Player* player, const char* name)
    {
        int count = 0;
        const InventoryBase* inventory = player->getInventory();
        // The loop includes both ends and relies on the group values from Main to Bag4 being
        // consecutive. Each matching item adds one, and empty slots are skipped by the null check.
        for (int group = int(InventoryGroupIndex::Main); group <= int(InventoryGroupIndex::Bag4); ++group)
            for (int i = 0; i < inventory->getNumSlots(group); ++i)
                if (const ItemBase* item = inventory->getItem(group, i); item && item->keyNames.find(name) != -1)
                    ++count;
        return count;
    }
};

TEST_F(PlayerJoinWelcomeTest, TheJoinerTakesTheFirstPlayersGatesKeysAndScore)
{
    passages.gated = {1, 3, 5};
    Player* first = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(first, nullptr);
    game->onPlayerJoined(first);
    // Progress is given after the first player's own join call, so only the joiner's call can pass
    // it on.
    first->activateGate(3);
    first->stats.setStat(int(CharacterStat::Score), 40);
    first->stats.setStat(int(CharacterStat::SecretsFound), 2);
    giveKey(first, "KeyBasic");

    Player* joiner = joinPlayer("ClassWarden", 22.5f, 20.5f);
    ASSERT_NE(joiner, nullptr);
    // Opened before the join call so that sharing has something to carry in both directions: 3
    // goes to the joiner, 5 to the first player.
    joiner->activateGate(5);
    game->onPlayerJoined(joiner);
    EXPECT_TRUE(joiner->hasActivatedGate(3));
    EXPECT_TRUE(joiner->hasActivatedGate(5));
    EXPECT_TRUE(first->hasActivatedGate(5)) << "a gate either knows is opened for everybody";
    // Gate 1 is gated but neither player opened it, so it shows that sharing merges known gates
    // and does not open them all.
    EXPECT_FALSE(joiner->hasActivatedGate(1));
    EXPECT_EQ(joiner->stats.getStat(int(CharacterStat::Score)), 40);
    EXPECT_EQ(joiner->stats.getStat(int(CharacterStat::SecretsFound)), 2);
    EXPECT_EQ(countKeys(joiner, "KeyBasic"), 1);
    EXPECT_EQ(countKeys(first, "KeyBasic"), 1) << "the first player keeps its key";
}

TEST_F(PlayerJoinWelcomeTest, EachPlayerHasOneUniqueRecordWhoseMarkTheJoinCarries)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    ASSERT_NE(player, nullptr);
    // The id must be set before the join, since the new record is expected to carry it.
    player->uniqueId = 77;
    EXPECT_EQ(game->getUniquePlayer(player, false), nullptr);
    game->onPlayerJoined(player);
    Game::UniquePlayer* record = game->getUniquePlayer(player, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, 77u);
    EXPECT_TRUE(player->getPlayerFlag(PlayerFlag::TeleportStone));
    // A record made inactive (a used teleport stone) clears the mark at the next join.
    record->active = false;
    game->onPlayerJoined(player);
    EXPECT_FALSE(player->getPlayerFlag(PlayerFlag::TeleportStone));
    // The same pointer must come back even when the second argument is true, so the record has to
    // stay in place across joins.
    EXPECT_EQ(game->getUniquePlayer(player, true), record) << "no second record";
    game->getContext().questHost.markUniquePlayer(player);
    EXPECT_TRUE(record->active);
}

TEST_F(PlayerJoinWelcomeTest, AKeyPickedUpIsCopiedToTheOtherPlayersWhenTheRulesShareKeys)
{
    Player* finder = joinPlayer("ClassWarden", 20.5f, 20.5f);
    Player* other = joinPlayer("ClassSeer", 40.5f, 20.5f);
    ASSERT_TRUE(finder && other);
    auto dropKey = [&] {
        Item* key = Item::createFromEntry(Database::instance()->getEntry("KeyBasic"));
        return key ? ItemGround::create(Position(1, Vector2(21.1f, 20.5f)), key, true, false, false, false) : nullptr;
    };
    for (bool share : {true, false}) {
        SCOPED_TRACE(share ? "keys shared" : "keys kept");
        rules->ShouldShareKeys = share;
        // Counts are compared with a fresh baseline because keys pile up: starting from none, the
        // finder goes 0, 1, 2 while the other player goes 0, 1, 1.
        const int finderBefore = countKeys(finder, "KeyBasic");
        const int otherBefore = countKeys(other, "KeyBasic");
        ItemGround* lying = dropKey();
        ASSERT_NE(lying, nullptr);
        ASSERT_TRUE(finder->pickupEntity(lying->entityNumber));
        EXPECT_EQ(countKeys(finder, "KeyBasic"), finderBefore + 1);
        EXPECT_EQ(countKeys(other, "KeyBasic"), otherBefore + (share ? 1 : 0));
    }
    // A copy that finds no room is not given.
    rules->ShouldShareKeys = true;
    InventoryBase* full = other->getInventory();
    const int bag = int(InventoryGroupIndex::Bag1);
    // Only free slots are filled, so keys from the earlier passes stay and keysBefore is taken
    // after the filling.
    for (int i = 0; i < full->getNumSlots(bag); ++i)
        if (!full->getItem(bag, i))
            full->setItem(bag, i, Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude")));
    const int keysBefore = countKeys(other, "KeyBasic");
    ItemGround* lying = dropKey();
    ASSERT_TRUE(lying && finder->pickupEntity(lying->entityNumber));
    EXPECT_EQ(countKeys(other, "KeyBasic"), keysBefore);
}

}
}
