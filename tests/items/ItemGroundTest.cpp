// Items on the ground: placing, expiring, the kind record and the world file.

#include <gtest/gtest.h>

#include "foundation/PackedData.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "tests/entities/ServerEffectSupport.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {
namespace {

// Adds the few definitions these tests need to the server fixture. The game and its entity table
// come from the base, which may already hold entities, so the tests compare counts with one taken
// beforehand.
class ItemGroundTest : public ServerEffectFixture {
protected:
    std::string entries() const override
    {
        // Pebble has a TimeOnGround of 5 and Keepsake has none. That difference is what the expiry
        // test relies on.
        return "ItemRoot { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1\n"
               "           ModifiersAllowed 1  ValueMult 1  BaseValue 7 }\n"
               "Pebble { Base ItemRoot  TimeOnGround 5 }\n"
               "Keepsake { Base ItemRoot }\n"
               "Money { Type Money  ItemType Other  ItemTimer None  ItemRequirement None  ValueMult 1 }\n"
               "SpawnSystem { MaxNormalItemLevel 100 }\n";
    }
    // Returns an owning raw pointer. It passes to the ItemGround when create succeeds; otherwise
    // the caller still has to delete it.
    Item* make(const char* name) { return Item::createFromEntry(Database::instance()->getEntry(name)); }
};

TEST_F(ItemGroundTest, DropsExpireAfterTheirTimeUnlessAskedNotTo)
{
    const int before = game->getEntityTable().count();
    ItemGround* expiring = ItemGround::create(Position(1, Vector2(10.0f, 10.0f)), make("Pebble"), false, false, true,
                                              false);
    // Differs from the first pebble only in the first flag, which keeps it from expiring although
    // its definition sets a time.
    ItemGround* lasting = ItemGround::create(Position(1, Vector2(12.0f, 10.0f)), make("Pebble"), true, false, true,
                                             false);
    // The flag is false here, but the definition gives no time on the ground, so this one stays as
    // well.
    ItemGround* timeless = ItemGround::create(Position(1, Vector2(14.0f, 10.0f)), make("Keepsake"), false, true, false,
                                              false);
    ASSERT_NE(expiring, nullptr);
    ASSERT_NE(lasting, nullptr);
    ASSERT_NE(timeless, nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before + 3);
    // The life is the definition's TimeOnGround, already set when create returns.
    EXPECT_FLOAT_EQ(expiring->getLife(), 5.0f);
    EXPECT_FALSE(expiring->canPurge());
    // 120 steps of 0.05 seconds pass the pebble's five seconds by a full one, so rounding in the
    // summed steps cannot decide the result.
    tick(120, 0.05f);                                       // six seconds
    // The expiring pointer may dangle from here on and must not be used again.
    EXPECT_EQ(game->getEntityTable().count(), before + 2);  // the expired one is gone with its item
    // Neither the position with -1 nor the null item yields an entity; the call has to return null
    // instead of failing.
    EXPECT_EQ(ItemGround::create(Position(-1, Vector2(1.0f, 1.0f)), nullptr, false, false, false, false), nullptr);
}

TEST_F(ItemGroundTest, KindRecordsAndTheWorldFile)
{
    Item* money = make("Money");
    ASSERT_NE(money, nullptr);
    // For money the count is the amount in the pile.
    money->count = 321;
    ItemGround* pile = ItemGround::create(Position(1, Vector2(10.0f, 10.0f)), money, true, false, false, false);
    ASSERT_NE(pile, nullptr);
    PackedData kind;
    pile->writeKindData(kind, nullptr);
    // Writing leaves the position at the end, so the record has to be rewound before it can be
    // read.
    kind.rewind();
    // A money pile sends its amount and a 0.
    EXPECT_EQ(kind.readInt(32), 321);
    EXPECT_EQ(kind.readInt(32), 0);

    ItemGround* pebble = ItemGround::create(Position(1, Vector2(12.0f, 10.0f)), make("Pebble"), true, false, false,
                                            false);
    PackedData file;
    pebble->writeWorldData(file);
    // A local object that is never added to the game, read into twice from the same bytes.
    ItemGround restored;
    file.rewind();
    // Read as version 55, the record must leave the entity without an item. The same bytes, read
    // again below as the current version, bring it back.
    restored.readWorldData(55, file);
    EXPECT_EQ(restored.getItem(), nullptr);  // old files carry no item here
    file.rewind();
    restored.readWorldData(GameRules::saveFormatVersion, file);
    ASSERT_NE(restored.getItem(), nullptr);
    // Compares pointers: the restored item must refer to the very definition held by the database.
    EXPECT_EQ(restored.getItem()->getEntry(), Database::instance()->getEntry("Pebble"));
}

TEST_F(ItemGroundTest, TheSpawnerDropsOntoTheGround)
{
    SpawnSystem spawn;
    ASSERT_TRUE(spawn.load());
    const int before = game->getEntityTable().count();
    EXPECT_TRUE(spawn.dropMoneyAmount(40, Position(1, Vector2(20.0f, 20.0f))));
    EXPECT_NE(spawn.createItemAt(Database::instance()->getEntry("Keepsake"), Position(1, Vector2(20.0f, 22.0f)),
                                 nullptr, true),
              nullptr);
    // One entity for the money and one for the keepsake.
    EXPECT_EQ(game->getEntityTable().count(), before + 2);
}

TEST_F(ItemGroundTest, TheItemKnowsItsGroundAndAKeptEntityHasItsLifeBeforeTheGameHoldsIt)
{
    Item* pebble = make("Pebble");
    ItemGround* ground = ItemGround::create(Position(1, Vector2(10.0f, 10.0f)), pebble, false, false, false, false);
    ASSERT_NE(ground, nullptr);
    // The link runs both ways. The item's side has to be cleared whenever the two part, as the
    // checks after takeItem and after a failed create confirm.
    EXPECT_EQ(pebble->ground.get(), ground);
    // Shown for another owner it is still saved, unless marked not to be.
    ground->setReleased(true);
    EXPECT_TRUE(ground->shouldSave());
    ground->dontSave = true;
    EXPECT_FALSE(ground->shouldSave());
    // Hands the item back to the caller, which is why the test deletes it afterwards.
    EXPECT_EQ(ground->takeItem(), pebble);
    EXPECT_EQ(pebble->ground.get(), nullptr);
    delete pebble;

    // Fills the table so that the next create cannot add its entity. The assertion also ends the
    // loop if an add fails early; otherwise it would never finish.
    while (!game->getEntityTable().isFull())
        ASSERT_NE(game->addEntity(new Entity, false, false), -1);
    // Not added: the caller keeps the item, or (kept) the entity with its life already set.
    Item* lost = make("Pebble");
    // With the last flag false a failed add returns null. The item survives, no longer linked to a
    // ground entity, and still belongs to the caller.
    EXPECT_EQ(ItemGround::create(Position(1, Vector2(14.0f, 10.0f)), lost, false, false, false, false), nullptr);
    EXPECT_EQ(lost->ground.get(), nullptr);
    delete lost;
    // With the last flag true the same failure returns the entity, which no table holds, so the
    // test has to delete it.
    ItemGround* kept = ItemGround::create(Position(1, Vector2(14.0f, 10.0f)), make("Pebble"), false, false, false,
                                          true);
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->getLife(), 5.0f);
    delete kept;
}

}  // namespace
}  // namespace quellmoor_test
