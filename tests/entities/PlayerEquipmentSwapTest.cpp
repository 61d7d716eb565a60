// Moving items between the player's bags and a selected character's
// equipment: the character decides on the server whatever the client sent.
// Its own covenant's players dress it freely; anyone else only trades it up.

#include <memory>

#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

// Sends moveItem lines as a client would and compares what lies in the bag place and in the
// character's equipment place before and after. The line names only group 15, not whose equipment
// is meant, so the player must first select the character through setAction in Equipment mode.
// Covenant ids on both sides and the base values of the test items then decide whether the move
// goes through. Characters are spawned within reach, except where distance itself is tested.
class PlayerEquipmentSwapTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        return "TestVestPlain\n{\n    Base ItemCommon\n    ItemType Chest\n    BaseValue 10\n}\n"
               "TestVestFine\n{\n    Base ItemCommon\n    ItemType Chest\n    BaseValue 500\n}\n"
               "TestSling\n{\n    Base ItemCommon\n    ItemType Ranged\n    BaseValue 50\n}\n";
    }

    static constexpr int bag1 = int(InventoryGroupIndex::Bag1);
    static constexpr int worn = 15;  // the selected character's equipment, as the client names it
    static constexpr int chest = int(EquipedLocation::Chest);
    static constexpr int equipment = int(InventoryGroupIndex::Equipment);

    // An empty name gives null, which the swap cases use to leave a place empty. The caller owns
    // the item until it is set into an inventory.
    Item* newItem(const String& name)
    {
        return name.empty() ? nullptr : Item::createFromEntry(Database::instance()->getEntry(name));
    }
    // An empty place reads as "none", so a swap with an empty place is compared in the same way as
    // a swap of two items.
    static String nameAt(const InventoryBase* inventory, int group, int slot)
    {
        const ItemBase* item = inventory->getItem(group, slot);
        return item ? item->getEntry()->getName() : String("none");
    }
};

TEST_F(PlayerEquipmentSwapTest, TheSelectedCharacterDecidesEverySwapWithItsEquipment)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    InventoryBase* bags = player->getInventory();
    for (int slot = 0; slot < bags->getNumSlots(bag1); ++slot)
        bags->deleteItem(bag1, slot);
    {
        // The cases below rest on this order of values, so it is checked first. These two never
        // enter an inventory and are freed at the end of the block.
        std::unique_ptr<Item> plain(newItem("TestVestPlain")), fine(newItem("TestVestFine"));
        ASSERT_TRUE(plain && fine);
        ASSERT_LT(plain->getValue(true), fine->getValue(true));
    }

    enum class Side { Stranger, Recruit, OtherCovenant };
    struct Case {
        const char* what;
        Side side;
        const char* offered;  // in the player's bag place; "" for none
        const char* wearing;  // on the character's chest; "" for none
        bool give;            // bag to chest, else chest to bag
        bool moves;
        bool toldCheaper;
    };
    // An empty bag place counts as the cheaper side: a stranger who takes a vest and leaves
    // nothing is refused with the same message as one who offers a worse vest.
    const Case cases[] = {
        {"a stranger traded up", Side::Stranger, "TestVestFine", "TestVestPlain", true, true, false},
        {"a stranger handed a cheaper vest", Side::Stranger, "TestVestPlain", "TestVestFine", true, false, true},
        {"a stranger stripped into an empty place", Side::Stranger, "", "TestVestPlain", false, false, true},
        {"a stranger stripped for a cheaper vest", Side::Stranger, "TestVestPlain", "TestVestFine", false, false, true},
        {"another covenant's member stripped", Side::OtherCovenant, "", "TestVestFine", false, false, true},
        {"the covenant's recruit undressed", Side::Recruit, "", "TestVestFine", false, true, false},
        {"the covenant's recruit handed a cheaper vest", Side::Recruit, "TestVestPlain", "TestVestFine", true, true,
         false},
    };
    const int ownCovenant = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Actor* npc = spawnActor("MonsterTownsfolk", 10, 10.8f, 10);
        ASSERT_NE(npc, nullptr);
        InventoryBase* gear = npc->getInventory();
        // The place is cleared first, so that the chest holds just what the case names, or
        // nothing.
        gear->deleteItem(equipment, chest);
        if (Item* item = newItem(c.wearing))
            gear->setItem(equipment, chest, item);
        bags->deleteItem(bag1, 0);
        if (Item* item = newItem(c.offered))
            bags->setItem(bag1, 0, item);
        // A stranger and the character both get -1, so equal ids alone must not pass for a shared
        // covenant. A recruit gives 3 and 3, another covenant's member 3 and 4.
        player->covenantId = c.side == Side::Stranger ? -1 : ownCovenant;
        npc->covenantId = c.side == Side::Stranger ? -1 : c.side == Side::Recruit ? ownCovenant : ownCovenant + 1;
        player->setAction(ActionMode::Equipment, npc->entityNumber);
        const String bagBefore = nameAt(bags, bag1, 0), chestBefore = nameAt(gear, equipment, chest);

        outbox.sent.clear();
        // The order is source group and slot, then target group and slot. Giving names bag place 0
        // first, and taking names the chest first.
        const String line = c.give ? formatString("moveItem %d 0 %d %d", bag1, worn, chest)
                                   : formatString("moveItem %d %d %d 0", worn, chest, bag1);
        fromClient(player, line);
        if (c.moves) {
            // A move that goes through is an exchange: with the fine vest offered and the plain
            // one worn, the plain vest ends in the bag.
            EXPECT_EQ(nameAt(bags, bag1, 0), chestBefore);
            EXPECT_EQ(nameAt(gear, equipment, chest), bagBefore);
        } else {
            EXPECT_EQ(nameAt(bags, bag1, 0), bagBefore);
            EXPECT_EQ(nameAt(gear, equipment, chest), chestBefore);
        }
        // Compared in both directions, so a move that goes through must also stay free of the
        // message. The outbox was cleared before the line was sent, so an earlier case's message
        // cannot count.
        EXPECT_EQ(anyLineStarts(linesTo(player), "msg 4 \"$$CantReplaceWithCheaperItem$$\""), c.toldCheaper);
        // The selection is dropped before the character is removed, so that the player's action
        // does not keep naming an entity that is gone.
        player->setAction(ActionMode::Use, -1);
        game->removeEntity(npc, true);
    }
}

TEST_F(PlayerEquipmentSwapTest, OnlyTheEquipmentModeReachesAnotherCharactersEquipment)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* recruit = spawnActor("MonsterTownsfolk", 10, 10.8f, 10);
    Actor* distant = spawnActor("MonsterTownsfolk", 10, 30, 10);
    ASSERT_TRUE(player && recruit && distant);
    for (Actor* npc : {recruit, distant}) {
        npc->getInventory()->deleteItem(equipment, chest);
        npc->getInventory()->setItem(equipment, chest, newItem("TestVestFine"));
        // Sharing covenant 3 would let the player undress both freely, which leaves the mode or
        // the distance as the reason for a refusal.
        npc->covenantId = player->covenantId = 3;
    }
    InventoryBase* bags = player->getInventory();
    bags->deleteItem(bag1, 0);
    const String take = formatString("moveItem %d %d %d 0", worn, chest, bag1);

    player->setAction(ActionMode::Use, recruit->entityNumber);
    fromClient(player, take);
    EXPECT_EQ(nameAt(bags, bag1, 0), "none") << "the use mode opens no equipment";
    player->setAction(ActionMode::Equipment, distant->entityNumber);
    fromClient(player, take);
    EXPECT_EQ(nameAt(bags, bag1, 0), "none") << "out of reach";
    // The same line now succeeds, which shows that the two refusals did not come from a malformed
    // command or a missing vest.
    player->setAction(ActionMode::Equipment, recruit->entityNumber);
    fromClient(player, take);
    EXPECT_EQ(nameAt(bags, bag1, 0), "TestVestFine");
    EXPECT_EQ(nameAt(recruit->getInventory(), equipment, chest), "none");
}

}  // namespace quellmoor_test

namespace quellmoor_test {

TEST_F(PlayerEquipmentSwapTest, TheWarmasterHandsARangedWeaponOnAsADonation)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* warmaster = spawnActor("MonsterTownsfolk", 10, 10.8f, 10);
    Actor* archer = spawnActor("MonsterTownsfolk", 10, 10, 10.8f);
    ASSERT_TRUE(player && warmaster && archer);
    // The town's first warmaster post, made when the world names none.
    int post = 0;
    // When no post matches, the loop ends with post equal to the count, which is the index the
    // appended name then takes: with five types and no warmaster, post is 5.
    while (post < game->getTuning().npcTypes.count() &&
           npcTypeNames().nameToNum(game->getTuning().npcTypes[size_t(post)], true) != NpcType::Warmaster)
        ++post;
    if (post == game->getTuning().npcTypes.count())
        game->getTuning().npcTypes.push_back("Warmaster");
    game->getContext().town.setSlot(warmaster, post);
    ASSERT_EQ(game->getContext().town.npcOfType(NpcType::Warmaster), warmaster);
    const int ranged = int(EquipedLocation::Ranged);
    InventoryBase* bags = player->getInventory();

    // Handed to anyone else, a sling is simply worn.
    for (Actor* npc : {archer, warmaster}) {
        SCOPED_TRACE(npc == warmaster ? "the warmaster" : "a townsperson");
        // An empty ranged place makes the sling a step up for either character, so the rule
        // against cheaper items has no cause to refuse it.
        npc->getInventory()->deleteItem(equipment, ranged);
        bags->deleteItem(bag1, 0);
        bags->setItem(bag1, 0, newItem("TestSling"));
        player->setAction(ActionMode::Equipment, npc->entityNumber);
        fromClient(player, formatString("moveItem %d 0 %d %d", bag1, worn, ranged));
        // The sling leaves the bag in both cases, so only the equipment check below tells a
        // donation from a weapon that is worn.
        EXPECT_EQ(nameAt(bags, bag1, 0), "none");
        // The warmaster's goes on to the town (a sling dresses nobody: the lottery takes it).
        EXPECT_EQ(nameAt(npc->getInventory(), equipment, ranged), npc == warmaster ? "none" : "TestSling");
    }
}

}  // namespace quellmoor_test
