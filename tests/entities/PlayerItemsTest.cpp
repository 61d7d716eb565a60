// What players do with their items: using, splitting,
// throwing, filling, giving, dropping, identifying, repairing, the
// bookshelf, picking up and the starting equipment; and the parts of a
// player's life that items and tuning touch: soul stones, hunger and the
// end of a game.

#include "foundation/DatabaseEntry.h"
#include "rules/CharacterClass.h"
#include "rules/MonsterArchetype.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

// An object that stands in the world with a definition of its own.
class WellObject : public Entity {};

// Runs the item tests on rules and entries of its own, with helpers that create items and hand out
// a player whose first bag is empty.
class PlayerItemsTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        // Round figures that the tests can reckon with: half of a debt goes into the soul stone, a
        // purse holds 100, half a second of hunger adds 5, and a score doubles once the monsters
        // are dead. With FillRemoveChance 0 the well is still there for a second filling.
        return "    XpDebtPerDeath 0.5\n    SoulStoneXpReduction 0.5\n    MaxMoney 100\n"
               "    HungerPerSecond 10\n    MaxHunger 10\n    KillAllMonstersScoreMult 2\n"
               "    FillSource TestWell\n    FillTarget TestFullFlask\n    FillRemoveChance 0\n";
    }
    std::string extraEntries() const override
    {
        // Each entry differs in the one trait its test needs: a pot that can be thrown, a tome
        // bound to shelf place 3, an anvil that cannot be dropped, a flask that can be filled. The
        // two foods share BaseFood and differ in level, 1 against 3, for the choice of the best.
        return "TestPotProj\n{\n    Speed 100\n}\n"
               "TestFirePot\n{\n    Base ItemCommon\n    CanBeThrown 1\n    CanBeUsed 1\n    MaxStack 5\n"
               "    ThrownProj TestPotProj\n    ThrownMinDamage 4\n    ThrownMaxDamage 6\n"
               "    ThrownDamageType Fire\n}\n"
               "TestTome\n{\n    Base ItemCommon\n    ItemType Tome\n    ForcedItemSlot 3\n}\n"
               "TestEmptyFlask\n{\n    Base ItemCommon\n    CanBeFilled 1\n    MaxStack 5\n}\n"
               "TestFullFlask\n{\n    Base ItemCommon\n    ItemLevel 1\n}\n"
               "TestWell\n{\n    Type Object\n}\n"
               "TestAnvil\n{\n    Base ItemCommon\n    NoDrop 1\n}\n"
               // The starter content's BaseFood is the kind.
               "TestFoodLow\n{\n    Base BaseFood\n    ItemType Food\n    CanBeUsed 1\n    MaxStack 5\n"
               "    ItemLevel 1\n}\n"
               "TestFoodHigh\n{\n    Base BaseFood\n    ItemType Food\n    CanBeUsed 1\n    MaxStack 5\n"
               "    ItemLevel 3\n}\n"
               "StatusEffectStarving\n{\n    Base StatusEffectCommon\n    HealthChange -1\n    TickTime 1\n"
               "    TotalTime 2\n}\n";
    }

    static constexpr int bag1 = int(InventoryGroupIndex::Bag1);
    static constexpr int equipment = int(InventoryGroupIndex::Equipment);

    // Gives null when no item can be made from the entry, and sets the count only on a real item.
    // The tests hand the result on to an inventory or a ground item and do not delete it.
    Item* newItem(const char* name, int count = 1)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(name));
        if (item)
            item->count = count;
        return item;
    }
    // A new player: it sets out with a satchel, so its first bag has eight
    // places. The kit's draughts are taken out of it: the tests lay out the
    // bag themselves, and an item set over another would be lost.
    Player* joinWithBag(const char* className = "ClassWarden")
    {
        Player* player = joinPlayer(className, 10, 10);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. That is why the null check below is still needed.
        EXPECT_TRUE(player && player->getInventory()->getItem(int(InventoryGroupIndex::Main), 0))
            << "the starting satchel";
        if (!player)
            return nullptr;
        InventoryBase* inventory = player->getInventory();
        for (int slot = 0; slot < inventory->getNumSlots(bag1); ++slot)
            inventory->deleteItem(bag1, slot);
        return player;
    }
    // Counts entities of one kind in the whole table, wherever they are; the throwing test uses it
    // to see whether a projectile appeared.
    int countOfKind(NetworkObjectType kind) const
    {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->kind() == kind)
                ++n;
        return n;
    }
};

TEST_F(PlayerItemsTest, UsingAPotionHealsAndShortensTheStack)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("PotionHealing1", 3));
    player->health = 1;
    // The line carries the group and then the slot, so this is the first place of the first bag.
    EXPECT_TRUE(fromClient(player, formatString("useItem %d 0", bag1)));
    EXPECT_GT(player->health, 1);
    ASSERT_NE(inventory->getItem(bag1, 0), nullptr);
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::PowerupsUsed), 1);
    // The potions' cooldown refuses a second drink at once.
    player->health = 1;
    player->useItem(bag1, 0);
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);
    // Once it has run out, the last one is used up and leaves the bag.
    for (Timer& timer : player->itemTimers)
        timer = Timer();
    inventory->getItem(bag1, 0)->count = 1;
    player->useItem(bag1, 0);
    // The stack went from 1 to 0, and an item used up leaves a null place, not a stack of zero.
    EXPECT_EQ(inventory->getItem(bag1, 0), nullptr);
    // Nothing from the loot group, nothing while dead, nothing from places that do not exist.
    inventory->setItem(bag1, 0, newItem("PotionHealing1", 3));
    player->useItem(int(InventoryGroupIndex::Loot), 0);
    EXPECT_TRUE(fromClient(player, "useItem 99 0"));
    EXPECT_TRUE(fromClient(player, formatString("useItem %d -4", bag1)));
    // The potions are in place and the timers may still run, so the unchanged count of 3 below
    // stands for all of these refused tries together.
    player->health = 0;
    player->useItem(bag1, 0);
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 3);
    // Every try on a usable item counts, the refused one on cooldown too.
    EXPECT_EQ(player->getFunStat(CharacterFunStat::PowerupsUsed), 3);
}

TEST_F(PlayerItemsTest, SplittingTakesOneOffIntoAFreeBagPlace)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("PotionHealing1", 3));
    EXPECT_TRUE(fromClient(player, formatString("splitItem %d 0", bag1)));
    ASSERT_NE(inventory->getItem(bag1, 1), nullptr);
    // The stack of 3 becomes 2 and 1, the single one going to place 1 as the first free place.
    EXPECT_EQ(inventory->getItem(bag1, 1)->count, 1);
    EXPECT_EQ(inventory->getItem(bag1, 1)->getEntry(), inventory->getItem(bag1, 0)->getEntry());
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);

    // A single item, an item that never stacks and a stack without a free
    // place change nothing.
    EXPECT_FALSE(player->splitItem(bag1, 1));
    inventory->setItem(bag1, 2, newItem("Sword1-Crude"));
    EXPECT_FALSE(player->splitItem(bag1, 2));
    // Places 0 to 2 are taken already, so this fills the rest of the bag and leaves no room for a
    // split.
    for (int slot = 3; slot < inventory->getNumSlots(bag1); ++slot)
        inventory->setItem(bag1, slot, newItem("Sword1-Crude"));
    EXPECT_FALSE(player->splitItem(bag1, 0));
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);
    EXPECT_FALSE(player->splitItem(bag1, 40));
}

TEST_F(PlayerItemsTest, AThrownPotFliesAtTheAimAndIsUsed)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("TestFirePot", 2));
    inventory->setItem(bag1, 1, newItem("PotionHealing1", 2));

    // Nothing that cannot be thrown, nothing aimed at another level.
    EXPECT_FALSE(player->throwItem(bag1, 1, Position(1, Vector2(14, 10))));
    // After group and slot come the level and the point aimed at. The player stands on level 1, so
    // level 2 is out of bounds.
    EXPECT_TRUE(fromClient(player, formatString("ThrowObject %d 0 2 14 10", bag1)));
    // Gives the game time to act before counting, so that a projectile appearing late would be
    // seen as well.
    tick(2);
    EXPECT_EQ(countOfKind(NetworkObjectType::Projectile), 0);
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);

    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, formatString("ThrowObject %d 0 1 14 10", bag1)));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "warpDir "));
    tick(1);
    EXPECT_EQ(countOfKind(NetworkObjectType::Projectile), 1);
    // One pot of the stack of two was used up by the throw.
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 1);
}

TEST_F(PlayerItemsTest, FillingTakesOneEmptyItemAndNeedsReach)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    auto* well = new WellObject;
    // The entry is what makes it a source: FillSource in the rules names TestWell.
    well->setEntry(Database::instance()->getEntry("TestWell"));
    well->setPosition(Position(1, Vector2(20, 10)));
    well->setGridPosition(well->position);
    ASSERT_NE(game->addEntity(well, false, false), -1);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("TestEmptyFlask", 2));
    // Built after the well has been added, since the line needs its entity number. The same line
    // serves for all three tries.
    const String line = formatString("FillObject %d 0 %d", bag1, well->entityNumber);
    EXPECT_TRUE(fromClient(player, line));
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2) << "the well is out of reach";

    // Now 0.8 from the well, where it was 10 before.
    player->setPosition(Position(1, Vector2(19.2f, 10)));
    EXPECT_TRUE(fromClient(player, line));
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 1);
    ASSERT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_EQ(inventory->getItem(bag1, 1)->getEntry()->getName(), "TestFullFlask");
    // The second filling takes the empty flask in place 0 from 1 to none. That place is then free
    // for the new full flask, so the bag ends with two full ones in places 0 and 1.
    EXPECT_TRUE(fromClient(player, line));
    // The last empty one is used up, and its place takes the second full one.
    ASSERT_NE(inventory->getItem(bag1, 0), nullptr);
    EXPECT_EQ(inventory->getItem(bag1, 0)->getEntry()->getName(), "TestFullFlask");
    EXPECT_EQ(inventory->countItems(bag1), 2);
    // What cannot be filled stays as it is.
    inventory->setItem(bag1, 2, newItem("PotionHealing1", 2));
    EXPECT_FALSE(player->fillObject(bag1, 2, well));
    EXPECT_EQ(inventory->getItem(bag1, 2)->count, 2);
}

TEST_F(PlayerItemsTest, ItemsAreGivenOnlyToFriendsWithinReach)
{
    Player* player = joinWithBag();
    // The neighbour and the hound are both 0.8 away and the distant one is 20, so distance rules
    // out only the last, and the hound is refused for being a monster.
    Actor* neighbour = spawnActor("MonsterTownsfolk", 2, 10.8f, 10);
    Actor* distant = spawnActor("MonsterTownsfolk", 2, 30, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 10, 10.8f);
    ASSERT_TRUE(player && neighbour && distant && hound);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("PotionHealing1", 3));
    // With 1 health each, a potion that does reach an actor shows in its health.
    for (Actor* a : {neighbour, distant, hound})
        a->health = 1;

    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, formatString("forceUse %d %d 0", distant->entityNumber, bag1)));
    EXPECT_EQ(distant->health, 1);
    EXPECT_TRUE(fromClient(player, formatString("forceUse %d %d 0", hound->entityNumber, bag1)));
    EXPECT_EQ(hound->health, 1);
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$InvalidCantGiveItemsMonsters$$\""));
    // Neither refusal cost a potion: the count is checked after both.
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 3);

    EXPECT_TRUE(fromClient(player, formatString("forceUse %d %d 0", neighbour->entityNumber, bag1)));
    EXPECT_GT(neighbour->health, 1);
    EXPECT_EQ(inventory->getItem(bag1, 0)->count, 2);

    // Food given is the best of its kind in the bags: the highest level, the
    // first of equals; never what the main group holds.
    inventory->setItem(bag1, 1, newItem("TestFoodLow"));
    inventory->setItem(bag1, 2, newItem("TestFoodHigh"));
    inventory->setItem(bag1, 3, newItem("TestFoodHigh"));
    int group = -1, slot = -1;
    // Level 3 beats level 1, which rules out place 1. Places 2 and 3 hold equals, and the first of
    // them is chosen.
    player->findBestItemOfKind(Database::instance()->getEntry("BaseFood"), group, slot);
    EXPECT_EQ(group, bag1);
    EXPECT_EQ(slot, 2);
    EXPECT_TRUE(fromClient(player, formatString("forceFood %d", distant->entityNumber)));
    EXPECT_NE(inventory->getItem(bag1, 2), nullptr) << "out of reach";
    EXPECT_TRUE(fromClient(player, formatString("forceFood %d", neighbour->entityNumber)));
    // Only the chosen food is gone; the lower one and its equal in place 3 stay.
    EXPECT_EQ(inventory->getItem(bag1, 2), nullptr);
    EXPECT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_NE(inventory->getItem(bag1, 3), nullptr);
    // An entry counts as its own kind here, so a search for the potion's entry finds the potions
    // in place 0.
    player->findBestItemOfKind(Database::instance()->getEntry("PotionHealing1"), group, slot);
    EXPECT_EQ(slot, 0);
    player->findBestItemOfKind(Database::instance()->getEntry("BagSatchel"), group, slot);
    // The slot held 0 from the search before, so this also shows that a search without a find
    // resets it to -1.
    EXPECT_EQ(slot, -1) << "the satchel is in the main group";
}

TEST_F(PlayerItemsTest, DroppingLaysTheItemDownUnlessItStaysWithTheCharacter)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    inventory->setItem(bag1, 0, newItem("Sword1-Crude"));
    inventory->setItem(bag1, 1, newItem("TestAnvil"));
    // The anvil has NoDrop, so the command is answered but the item stays in the bag and nothing
    // lies on the ground.
    EXPECT_TRUE(fromClient(player, formatString("dropItem %d 1", bag1)));
    EXPECT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_EQ(groundItemsNear(player->position, 5.0f).count(), 0);
    EXPECT_TRUE(fromClient(player, formatString("dropItem %d 0", bag1)));
    EXPECT_EQ(inventory->getItem(bag1, 0), nullptr);
    Array<ItemGround*> lying = groundItemsNear(player->position, 5.0f);
    ASSERT_EQ(lying.count(), 1);
    EXPECT_EQ(lying[0]->getItem()->getEntry()->getName(), "Sword1-Crude");
}

TEST_F(PlayerItemsTest, IdentifyingEverythingCostsUnlessFree)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    Item* keen = newItem("Sword1-Crude");
    ASSERT_TRUE(keen->addMagicModifier(Database::instance()->getEntry("ModifierKeen"), 1.0f, true));
    // Set by hand after the modifier is added, so that there is something left to identify and the
    // cost is above zero.
    keen->identified = false;
    inventory->setItem(bag1, 0, keen);
    const int cost = rules->getIdentifyAllCost(inventory);
    ASSERT_GT(cost, 0);

    // One short of the price. The refusal must leave both the item and the purse as they were, as
    // nothing is identified in part.
    player->stats.setStat(int(CharacterStat::Money), cost - 1);
    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, "IdentifyAll"));
    EXPECT_FALSE(keen->identified);
    EXPECT_EQ(player->getStat(CharacterStat::Money), cost - 1);
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$DontHaveEnoughMoneyToIdentifyEverything$$\""));

    // Five more than the price, so exactly 5 must be left.
    player->stats.setStat(int(CharacterStat::Money), cost + 5);
    EXPECT_TRUE(fromClient(player, "IdentifyAll"));
    EXPECT_TRUE(keen->identified);
    EXPECT_EQ(player->getStat(CharacterStat::Money), 5);

    keen->identified = false;
    player->stats.setStat(int(CharacterStat::Money), 0);
    // The true makes it free: it works with an empty purse.
    EXPECT_TRUE(player->identifyAll(true));
    EXPECT_TRUE(keen->identified);
}

TEST_F(PlayerItemsTest, RepairsNeedAVendorWhoRepairsAndTheMoney)
{
    Player* player = joinWithBag();
    Actor* smith = spawnActor("MonsterTownsfolk", 2, 10.8f, 10);
    ASSERT_TRUE(player && smith && smith->getArchetype());
    InventoryBase* inventory = player->getInventory();
    // The Warden's starting weapon, already in its hand. The inventory hands out ItemBase, and the
    // cast gives the Item whose durability the test changes.
    auto* sword = dynamic_cast<Item*>(inventory->getItem(equipment, int(EquipedLocation::HandPrimary)));
    ASSERT_NE(sword, nullptr);
    sword->durability = 1;
    // Read while the sword is at durability 1, as the price depends on the wear. The purses below
    // are set relative to it.
    const int cost = sword->getRepairCost();
    ASSERT_GT(cost, 0);
    player->stats.setStat(int(CharacterStat::Money), cost);

    // Without a vendor that repairs nothing happens, and nothing is said.
    player->setTarget(smith->entityNumber);
    // The smith is the target and stands close, but is not yet a vendor. The purse holds the exact
    // price, so money is not the reason for the refusal.
    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, "RepairAll"));
    EXPECT_TRUE(fromClient(player, formatString("repairItem %d %d", equipment, int(EquipedLocation::HandPrimary))));
    EXPECT_EQ(sword->durability, 1);
    EXPECT_TRUE(linesTo(player).empty());

    smith->isVendor = true;
    // The flag belongs to the archetype and not to this one actor, so the old value is kept and
    // put back at the end of the test.
    const bool couldRepair = smith->getArchetype()->CanRepairItems;
    smith->getArchetype()->CanRepairItems = true;
    player->stats.setStat(int(CharacterStat::Money), cost - 1);
    EXPECT_TRUE(fromClient(player, "RepairAll"));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$DontHaveEnoughMoneyToRepairEverything$$\""));
    EXPECT_FALSE(player->repairItem(equipment, int(EquipedLocation::HandPrimary)));
    EXPECT_EQ(sword->durability, 1);

    // Two more than the price leaves 2, and the repair goes up to the full durability.
    player->stats.setStat(int(CharacterStat::Money), cost + 2);
    EXPECT_TRUE(fromClient(player, formatString("repairItem %d %d", equipment, int(EquipedLocation::HandPrimary))));
    EXPECT_EQ(sword->durability, sword->getMaxDurability());
    EXPECT_EQ(player->getStat(CharacterStat::Money), 2);
    EXPECT_FALSE(player->repairAll(false)) << "nothing left to repair";
    smith->getArchetype()->CanRepairItems = couldRepair;
}

TEST_F(PlayerItemsTest, TomesTakeTheirOwnShelfPlaceAndRefusedMovesAreTold)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    const int shelf = int(InventoryGroupIndex::Bookshelf);
    // The tome is forced to place 3, so the shelf must have at least four places for the test to
    // mean anything.
    ASSERT_GT(inventory->getNumSlots(shelf), 3);
    inventory->setItem(bag1, 0, newItem("TestTome"));
    outbox.sent.clear();
    // The line asks for shelf place 0, but the tome's own place wins: 0 stays empty and 3 is
    // filled.
    EXPECT_TRUE(fromClient(player, formatString("moveItem %d 0 %d 0", bag1, shelf)));
    EXPECT_EQ(inventory->getItem(shelf, 0), nullptr);
    ASSERT_NE(inventory->getItem(shelf, 3), nullptr);
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 2 \""));
    EXPECT_NE(std::string(linesTo(player)[0].c_str()).find("$$AddedToBookshelf$$"), std::string::npos);

    // Off the shelf only onto an empty place, and silently refused otherwise.
    inventory->setItem(bag1, 0, newItem("Sword1-Crude"));
    outbox.sent.clear();
    // Place 0 of the bag holds the sword. Taking a tome off the shelf does not swap the two, so
    // the tome stays where it is.
    EXPECT_FALSE(player->moveItem(shelf, 3, bag1, 0));
    EXPECT_NE(inventory->getItem(shelf, 3), nullptr);
    EXPECT_TRUE(linesTo(player).empty());

    // A sword is no tome: the inventory refuses and the player is told.
    inventory->setItem(bag1, 1, newItem("Sword1-Crude"));
    // Compared after the refused move to show that it left the character's maximum health alone.
    const int healthBefore = player->maxHealth;
    EXPECT_FALSE(player->moveItem(bag1, 1, int(InventoryGroupIndex::Main), 1));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$CantMoveItemHere$$\""));
    EXPECT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_EQ(player->maxHealth, healthBefore);
}

TEST_F(PlayerItemsTest, ATwoHandedWeaponPutsTheShieldAwayAndSaysSo)
{
    Player* player = joinWithBag("ClassSeer");
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    const int primary = int(EquipedLocation::HandPrimary);
    const int secondary = int(EquipedLocation::HandSecondary);
    // Empties the hand first, so that the staff goes onto a free place and the shield is the only
    // thing in its way.
    inventory->deleteItem(equipment, primary);
    Item* shield = newItem("Shield1-Wood");
    inventory->setItem(equipment, secondary, shield);
    inventory->setItem(bag1, 0, newItem("Staff1-Crude"));
    outbox.sent.clear();
    ASSERT_TRUE(player->moveItem(bag1, 0, equipment, primary));
    EXPECT_EQ(inventory->getItem(equipment, secondary), nullptr);
    int group = -1, slot = -1;
    // Looks for the shield by its pointer, so it must be the same item that was put away. Only the
    // bag is checked, not the place within it.
    inventory->findItem(shield, group, slot);
    EXPECT_EQ(group, bag1);
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$CantEquip2HandedWeaponAndShield$$\""));
}

TEST_F(PlayerItemsTest, TokensLeaveTheBagsAndKeysTheMainGroup)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    const int main = int(InventoryGroupIndex::Main);
    Item* token = newItem("Sword1-Crude");
    // The linked entry is what marks an otherwise plain sword as a token. The second sword has
    // none and must stay.
    token->setLinkedEntry(Database::instance()->getEntry("MonsterTownsfolk"));
    Item* key = newItem("BagSatchel");
    // The key names are what turn this satchel into a key. The one in place 0 has none and so
    // survives the clearing of the main group.
    key->keyNames.push_back("KeyBasic");
    inventory->setItem(bag1, 0, token);
    inventory->setItem(bag1, 1, newItem("Sword1-Crude"));
    inventory->setItem(main, 1, key);
    player->removeLinkedItemsFromBags();
    player->removeKeysFromMain();
    EXPECT_EQ(inventory->getItem(bag1, 0), nullptr);
    EXPECT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_EQ(inventory->getItem(main, 1), nullptr);
    EXPECT_NE(inventory->getItem(main, 0), nullptr) << "a bag that opens nothing stays";
}

TEST_F(PlayerItemsTest, ShiftingPowerupsDoesNothingWithoutPowerupPlaces)
{
    Player* player = joinWithBag();
    ASSERT_NE(player, nullptr);
    // The rules give no powerup places here, which is the condition under test.
    ASSERT_EQ(rules->InventoryNumPowerups, 0);
    InventoryBase* inventory = player->getInventory();
    const int main = int(InventoryGroupIndex::Main);
    // Leaves place 1 empty between two satchels, so that a shift in either direction would show as
    // a change.
    inventory->setItem(main, 2, newItem("BagSatchel"));
    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, "shiftPowerupsUp"));
    EXPECT_TRUE(fromClient(player, "shiftPowerupsDown"));
    EXPECT_NE(inventory->getItem(main, 0), nullptr);
    EXPECT_EQ(inventory->getItem(main, 1), nullptr);
    EXPECT_NE(inventory->getItem(main, 2), nullptr);
    EXPECT_TRUE(linesTo(player).empty());
}

TEST_F(PlayerItemsTest, AFullBagLeavesTheItemLyingAndTellsWhy)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // Without its starting satchel.
    ItemBase* satchel = player->getInventory()->getItem(int(InventoryGroupIndex::Main), 0);
    ASSERT_NE(satchel, nullptr);
    // Taking the item out does not destroy it, so the test deletes it itself.
    player->getInventory()->removeItem(int(InventoryGroupIndex::Main), 0);
    delete satchel;
    Item* sword = newItem("Sword1-Crude");
    ItemGround* lying = ItemGround::create(Position(1, Vector2(10.6f, 10)), sword, true, false, false, false);
    ASSERT_NE(lying, nullptr);
    outbox.sent.clear();
    EXPECT_FALSE(player->pickupEntity(lying->entityNumber)) << "no bag, no room";
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$NoRoomInInventory$$\""));
    // A refused pickup leaves the very same item lying, ready for the second try.
    EXPECT_EQ(lying->getItem(), sword);
    // The satchel in the main group brings the bag's places back, and the sword can then go to the
    // first of them.
    player->getInventory()->setItem(int(InventoryGroupIndex::Main), 0, newItem("BagSatchel"));
    EXPECT_TRUE(player->pickupEntity(lying->entityNumber));
    EXPECT_EQ(player->getInventory()->getItem(bag1, 0), sword);
    EXPECT_FALSE(player->pickupEntity(lying->entityNumber)) << "taken once";
}

TEST_F(PlayerItemsTest, MoneyPickedUpOnTheWayStopsAtThePurseLimitAndForAPartner)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(rules->MaxMoney, 100);
    // With 90 in the purse and 25 on the ground, the sum of 115 is cut to the limit of 100. The
    // statistic still counts the whole pile of 25.
    player->stats.setStat(int(CharacterStat::Money), 90);
    ASSERT_TRUE(SpawnSystem::instance()->dropMoneyAmount(25, Position(1, Vector2(20, 10))));
    // The pile need not lie exactly where it was dropped, so it is looked up nearby and its real
    // position is used for the walk.
    Array<ItemGround*> piles = groundItemsNear(Position(1, Vector2(20, 10)), 3.0f);
    ASSERT_EQ(piles.count(), 1);
    // Walking up to it is enough.
    player->setPosition(Position(1, Vector2(piles[0]->position.x - 0.6f, piles[0]->position.y)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 100);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GoldFound), 25);

    // With a second player in a network game nobody picks up on the way.
    class NetworkOutbox : public SimOutbox {
        bool isMultiplayer() const override { return true; }
    } network;
    game->setOutbox(&network);
    // The rule needs both a network game and a second player, so the partner joins before the next
    // pile is approached.
    Player* partner = joinPlayer("ClassSeer", 40, 10);
    ASSERT_NE(partner, nullptr);
    player->stats.setStat(int(CharacterStat::Money), 0);
    ASSERT_TRUE(SpawnSystem::instance()->dropMoneyAmount(7, Position(1, Vector2(30, 10))));
    piles = groundItemsNear(Position(1, Vector2(30, 10)), 3.0f);
    ASSERT_EQ(piles.count(), 1);
    player->setPosition(Position(1, Vector2(piles[0]->position.x - 0.6f, piles[0]->position.y)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 0);
    // Asking for the pile by its number still works: only the pickup on the way is off.
    EXPECT_TRUE(player->pickupEntity(piles[0]->entityNumber));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 7);
    game->setOutbox(&outbox);
}

TEST_F(PlayerItemsTest, ADeathLeavesASoulStoneOnlyItsOwnerMayTakeBack)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Player* other = joinPlayer("ClassSeer", 10.6f, 10.6f);
    ASSERT_TRUE(player && other);
    player->health = 0;
    player->onKilled(nullptr, nullptr, false, nullptr);
    const int debt = player->getStat(CharacterStat::XpDebt);
    // More than 1, so that half of it in whole numbers is at least 1 and the stone holds
    // something.
    ASSERT_GT(debt, 1);
    ItemGround* stone = nullptr;
    for (ItemGround* g : groundItemsNear(player->position, 5.0f))
        if (g->getItem() && g->getItem()->getEntry()->getName() == "ObjectSoulStone")
            stone = g;
    ASSERT_NE(stone, nullptr);
    // Half of the debt, rounded down: a debt of 101 would put 50 into the stone and leave 51 after
    // it is taken back.
    EXPECT_EQ(stone->getItem()->count, debt / 2);
    EXPECT_FALSE(stone->shouldSave());
    EXPECT_EQ(stone->getSpecificPlayer(), player);

    // The other player stands about 0.85 away, no matter of distance then: the stone is bound to
    // its owner.
    EXPECT_FALSE(other->pickupEntity(stone->entityNumber));
    // The owner is brought back to life before it reaches for the stone.
    ASSERT_TRUE(player->resurrect(false));
    EXPECT_TRUE(player->pickupEntity(stone->entityNumber));
    EXPECT_EQ(player->getStat(CharacterStat::XpDebt), debt - debt / 2);

    // Killed by a member of a covenant, nothing is left behind.
    Actor* hound = spawnActor("MonsterFenHound", 2, 30, 10);
    ASSERT_NE(hound, nullptr);
    // Membership of a covenant is all that sets this killer apart. Such a death adds no debt
    // either, as the last check shows.
    hound->covenantId = 1;
    // Counted beforehand, so that anything already lying there does not disturb the comparison.
    const int stones = groundItemsNear(player->position, 5.0f).count();
    player->health = 0;
    player->onKilled(hound, hound, true, nullptr);
    EXPECT_EQ(groundItemsNear(player->position, 5.0f).count(), stones);
    EXPECT_EQ(player->getStat(CharacterStat::XpDebt), debt - debt / 2);
}

class PlayerStartTest : public PlayerItemsTest {
protected:
    // Keeps the entries of the base fixture and adds an override of ClassWarden, so a player who
    // joins as ClassWarden gets this kit.
    std::string extraEntries() const override
    {
        return PlayerItemsTest::extraEntries() +
               "ClassWardenKit overrides ClassWarden\n{\n    StartingMoney 40\n    StartingItem BagSatchel\n"
               "    StartingItem PotionHealing1\n    AutoStartItem Cap1-Leather\n}\n";
    }
};

TEST_F(PlayerStartTest, ANewCharacterGetsItsClassKitWithTheWeaponInItsBag)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    InventoryBase* inventory = player->getInventory();
    // StartingMoney is paid out when the character joins.
    EXPECT_EQ(player->getStat(CharacterStat::Money), 40);
    ASSERT_NE(inventory->getItem(int(InventoryGroupIndex::Main), 0), nullptr);
    EXPECT_TRUE(inventory->getItem(int(InventoryGroupIndex::Main), 0)->isBag());
    // The satchel gives the bag places; the potion and then the weapon go there.
    ASSERT_NE(inventory->getItem(bag1, 0), nullptr);
    EXPECT_EQ(inventory->getItem(bag1, 0)->getEntry()->getName(), "PotionHealing1");
    ASSERT_NE(inventory->getItem(bag1, 1), nullptr);
    EXPECT_TRUE(inventory->getItem(bag1, 1)->isWeapon());
    EXPECT_EQ(inventory->getItem(equipment, int(EquipedLocation::HandPrimary)), nullptr);
    // An AutoStartItem is worn at once, so the cap is on the head and not in the bag.
    const ItemBase* cap = inventory->getItem(equipment, int(EquipedLocation::Head));
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->getEntry()->getName(), "Cap1-Leather");
}

// Every starter class sets out armed, with a satchel and healing draughts in it.
TEST_F(PlayerItemsTest, StarterClassesSetOutArmedWithDraughtsInTheSatchel)
{
    float x = 10.0f;
    for (const char* className : {"ClassWarden", "ClassSeer", "ClassThornguard"}) {
        SCOPED_TRACE(className);
        Player* player = joinPlayer(className, x, 10);
        // Moves each new player 5 further along, so they do not join on the same spot.
        x += 5.0f;
        ASSERT_NE(player, nullptr);
        InventoryBase* inventory = player->getInventory();
        const ItemBase* hand = inventory->getItem(equipment, int(EquipedLocation::HandPrimary));
        ASSERT_NE(hand, nullptr);
        EXPECT_TRUE(hand->isWeapon());
        // Adds up the counts of the stacks, so three draughts pass whether they lie in one stack
        // or in several.
        int draughts = 0;
        for (int s = 0; s < inventory->getNumSlots(bag1); ++s)
            if (const ItemBase* item = inventory->getItem(bag1, s);
                item && item->getEntry()->getName() == "PotionHealing1")
                draughts += item->count;
        EXPECT_EQ(draughts, 3);
    }
}

TEST_F(PlayerItemsTest, HungerGrowsOnlyInHungerModeAndStarvingIsToldOnce)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // A full second would add 10, but the player is not in hunger mode, so hunger stays at 0.
    player->updateHunger(1.0f);
    EXPECT_EQ(player->getStat(CharacterStat::Hunger), 0);

    player->setPlayerFlag(PlayerFlag::Hunger, true);
    // Half a second at 10 per second gives 5, below the maximum of 10, so there is no starving
    // yet.
    player->updateHunger(0.5f);
    EXPECT_EQ(player->getStat(CharacterStat::Hunger), 5);
    EXPECT_FALSE(player->hasStatusEffect("StatusEffectStarving"));
    outbox.sent.clear();
    // Two more half seconds take hunger from 5 to 10 and then to 15. It is not held at MaxHunger,
    // and the effect and its message cover both updates with a single line.
    player->updateHunger(0.5f);
    player->updateHunger(0.5f);
    EXPECT_EQ(player->getStat(CharacterStat::Hunger), 15);
    EXPECT_TRUE(player->hasStatusEffect("StatusEffectStarving"));
    int told = 0;
    for (const String& line : linesTo(player))
        told += std::string(line.c_str()).find("$$PlayerStarving$$") != std::string::npos;
    EXPECT_EQ(told, 1);
}

TEST_F(PlayerItemsTest, TheEndOfAGameCountsItAndScalesTheScore)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    Actor* hound = spawnActor("MonsterFenHound", 2, 30, 10);
    ASSERT_TRUE(player && hound);
    // Added twice on purpose: the player must still be sent one unlock line only.
    game->victory.addUnlock("ClassThornguard");
    game->victory.addUnlock("ClassThornguard");
    player->stats.setStat(int(CharacterStat::Score), 1001);
    outbox.sent.clear();
    player->onGameEnded(true);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesWon), 1);
    EXPECT_EQ(linesTo(player), Array<String>{"unlock ClassThornguard"});
    const float deathMult = rules->getDeathScoreMult(0);
    // The score is first scaled for the deaths, none here, and rounded down. The doubling comes
    // after that, so the later expectation is twice this rounded number: with a factor of 0.5,
    // 1001 would give 500 and then 1000.
    const int afterDeaths = int(std::floor(1001.0 * double(deathMult)));
    EXPECT_EQ(player->getStat(CharacterStat::Score), afterDeaths) << "a monster still lives";
    EXPECT_EQ(player->getFunStat(CharacterFunStat::DestroyedByMonsters), 0);

    // No living monster is left now, so the factor of 2 from the rules applies. The score is set
    // back to 1001 because the first ending has already changed it.
    hound->health = 0;
    player->stats.setStat(int(CharacterStat::Score), 1001);
    player->onGameEnded(false);
    // The argument decides which count goes up: true counted a game won, false counts one
    // partially won.
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesPartiallyWon), 1);
    EXPECT_EQ(player->getStat(CharacterStat::Score), afterDeaths * 2);
    EXPECT_EQ(player->getFunStat(CharacterFunStat::DestroyedByMonsters), 1);
}

TEST_F(PlayerItemsTest, ALostGameTakesTheHonorableWithIt)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    // Without the flag a lost game is only counted and the player lives on.
    player->onGameLost();
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesLost), 1);
    EXPECT_TRUE(player->isAlive());
    // With this flag the same call also kills the player, and the loss is still counted.
    player->setPlayerFlag(PlayerFlag::HonorableDeath, true);
    player->onGameLost();
    EXPECT_EQ(player->getFunStat(CharacterFunStat::GamesLost), 2);
    EXPECT_TRUE(player->isDead());
}

TEST_F(PlayerItemsTest, AGiftToATownPersonCostsItsLevelsPrice)
{
    Player* player = joinPlayer("ClassWarden", 10, 10);
    // The neighbour stands 20 away and still gets the gift later on: the donation goes to the
    // target, without a check that it is near.
    Actor* neighbour = spawnActor("MonsterTownsfolk", 3, 30, 10);
    Actor* hound = spawnActor("MonsterFenHound", 3, 10.8f, 10);
    ASSERT_TRUE(player && neighbour && hound && neighbour->isNpc() && neighbour->getArchetype());
    // The price comes from the receiver's level, so it is read from the actor and not written out
    // as a number.
    const int cost = rules->getDonation(neighbour->getStat(CharacterStat::Level));
    ASSERT_GT(cost, 0);
    const int theirs = neighbour->getStat(CharacterStat::Money);

    // Only a town person takes a gift, and only one the purse covers.
    player->stats.setStat(int(CharacterStat::Money), cost * 2);
    player->setTarget(hound->entityNumber);
    EXPECT_TRUE(fromClient(player, "npcDonation"));
    EXPECT_EQ(player->getStat(CharacterStat::Money), cost * 2);
    player->setTarget(neighbour->entityNumber);
    player->stats.setStat(int(CharacterStat::Money), cost - 1);
    outbox.sent.clear();
    EXPECT_TRUE(fromClient(player, "npcDonation"));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$CantAffordDonation$$\""));
    EXPECT_EQ(neighbour->getStat(CharacterStat::Money), theirs);

    // Three more than the price: 3 stay with the player and the full price arrives in the
    // neighbour's purse.
    player->stats.setStat(int(CharacterStat::Money), cost + 3);
    EXPECT_TRUE(fromClient(player, "npcDonation"));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 3);
    EXPECT_EQ(neighbour->getStat(CharacterStat::Money), theirs + cost);

    // The avatar's purse is the lottery: everybody hears that it grew.
    const NpcType was = neighbour->getArchetype()->npcType;
    neighbour->getArchetype()->npcType = NpcType::Avatar;
    player->stats.setStat(int(CharacterStat::Money), cost);
    outbox.sent.clear();
    EXPECT_TRUE(player->npcDonation(neighbour));
    neighbour->getArchetype()->npcType = was;
    bool told = false;
    // Goes through all the lines sent and not only the player's own, since the news is meant for
    // everybody.
    for (const SimOutbox::Sent& sent : outbox.sent)
        told = told || std::string(sent.line.c_str()).find("LotteryIncreased") != std::string::npos;
    EXPECT_TRUE(told);
}

}  // namespace quellmoor_test
