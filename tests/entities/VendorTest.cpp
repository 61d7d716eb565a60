// Vendors: how each kind lays out and stocks its shelves, the prices a
// player buys and sells at through its commands, the buyback shelf, gambling,
// restocking, and the shelf kept in the saved state.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "entities/Vendor.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Builds the text of a monster type that is a vendor: fixed common keys first, then the caller's
// keys, then the closing brace. Each key in keys must end its own line, because the brace follows
// directly.
std::string vendorType(const char* name, const char* keys)
{
    return std::string(name) +
           "\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypePeatTrader\n    Name \"Test Vendor\"\n"
           "    Rarity Normal\n    Level 1\n    Vendor 1\n    MaxItemGenerationTries 40\n" +
           keys + "}\n";
}

// Fixture with six small vendor types, each made to show one rule of stocking, and helpers that
// put a paying customer beside a vendor. Tests stock a shelf through greet, think or a client
// command, and compare snapshots of purse, bags and shelf taken before and after.
class VendorTest : public ActorFixture {
protected:
    // MonsterTestPicky allows nothing, so no random ware can pass. MonsterTestLimited has equal
    // minimum and maximum, which fixes its number of random wares at 3, and its ItemChangeTime of
    // 1 keeps the timer tests short.
    std::string extraEntries() const override
    {
        return vendorType("MonsterTestGambler",
                          "    Gambler 1\n    AllowWeapons 1\n    AllowArmor 1\n    MinGambleSucessChance 40\n"
                          "    MaxGambleSucessChance 60\n") +
               vendorType("MonsterTestGuardVendor", "    GuardVendor 1\n") +
               vendorType("MonsterTestLimited", "    AllowWeapons 1\n    AllowArmor 1\n    MaxRandomItemsToGenerate 3\n"
                                                "    MinRandomItemsToGenerate 3\n    ItemChangeTime 1\n") +
               vendorType("MonsterTestPicky", "    ItemChangeTime 1\n") +
               vendorType("MonsterTestSkewed", "    AllowWeapons 1\n    AllowArmor 1\n    ClassSkewChance 1\n") +
               vendorType("MonsterTestListed", "    AllowItemType Potion\n    AllowItemRequirement ArmorPlate\n");
    }

    // Null when the type does not make a vendor, as an ordinary monster shows in the first test.
    Vendor* spawnVendor(const char* typeName, float x = 10.0f, float y = 10.0f)
    {
        return Vendor::cast(spawnActor(typeName, 1, x, y));
    }

    // A warden standing next to the vendor, trading with it, with money to spend.
    Player* customerOf(Vendor* vendor, int money = 100000)
    {
        // One step away keeps the customer in reach of the vendor; from further off its trading
        // commands are refused.
        Player* player = joinPlayer("ClassWarden", vendor->position.x + 1.0f, vendor->position.y);
        if (!player)
            return nullptr;
        player->setStat(CharacterStat::Money, money);
        // Selecting the vendor has two effects the tests rely on: buying and selling are accepted
        // only in this mode, and the shelf does not change on its timer while it lasts.
        player->setAction(ActionMode::Vendor, vendor->entityNumber);
        return player;
    }

    static int money(const Player* player) { return player->getStat(CharacterStat::Money); }

    static ItemBase* item(Sentient* owner, int group, int slot) { return owner->getInventory()->getItem(group, slot); }

    // Every item of the player's bags, by place.
    static std::map<std::pair<int, int>, ItemBase*> bags(Player* player)
    {
        // Only filled places get an entry, and items are held by pointer. Comparing two such maps
        // shows any item added, lost, moved or swapped for an equal one.
        std::map<std::pair<int, int>, ItemBase*> out;
        for (int g = int(InventoryGroupIndex::Main); g <= int(InventoryGroupIndex::Bag4); ++g)
            for (int s = 0; s < player->getInventory()->getNumSlots(g); ++s)
                if (ItemBase* i = item(player, g, s))
                    out[{g, s}] = i;
        return out;
    }

    // The count is stored beside the pointer, so a comparison also notices a stack that shrank
    // while the item itself stayed.
    static std::map<int, std::pair<ItemBase*, int>> shelf(Vendor* vendor)
    {
        std::map<int, std::pair<ItemBase*, int>> out;
        for (int s = 0; s < Vendor::slotCount; ++s)
            if (Item* i = vendor->getStock(s))
                out[s] = {i, i->count};
        return out;
    }

    // The first slot of that kind holding an item that is not a stack; -1 when none.
    static int singleWareSlot(Vendor* vendor)
    {
        // A maxStack of 1 matters to callers: such a ware changes hands as the very same object,
        // so it can be followed by its pointer.
        for (int s = 0; s < Vendor::slotCount; ++s)
            if (vendor->getSlotType(s) == VendorSlotType::Random && vendor->getStock(s) &&
                vendor->getStock(s)->maxStack == 1)
                return s;
        return -1;
    }

    // Leaves out basic goods and buyback shelves, so 0 means that no random ware is in stock even
    // when potions are.
    static int randomStock(Vendor* vendor)
    {
        int n = 0;
        for (int s = 0; s < Vendor::slotCount; ++s)
            n += vendor->getSlotType(s) == VendorSlotType::Random && vendor->getStock(s) ? 1 : 0;
        return n;
    }

    // A weapon in the player's first free bag place; its place.
    std::pair<int, int> giveWeapon(Player* player, const char* entry = "Sword2-Fine")
    {
        Item* sword = Item::createFromEntry(Database::instance()->getEntry(entry));
        EXPECT_NE(sword, nullptr);
        // The tests treat a return of 1 as the refusal to take the item. The place is read from
        // the item afterwards, since adding it is what sets group and slot.
        EXPECT_NE(player->addItemToInventory(sword, int(InventoryGroupIndex::Bag1), true), 1);
        return {sword->group, sword->slot};
    }
};

// The shelf has 24 slots: 0 to 3 for the first goods, 4 to 19 for the bulk of the stock, 20 and 21
// left unstocked, 22 and 23 for buyback. Only the first twenty differ between kinds of vendor.
TEST_F(VendorTest, EachKindOfVendorLaysOutItsShelves)
{
    using K = VendorSlotType;
    struct Case {
        const char* type;
        K first[4];
        K middle;
    } cases[] = {
        {"MonsterPeatTrader", {K::HealthPotion, K::Food, K::ManaPotion, K::Drink}, K::Random},
        // A gambler has no basic goods: its first shelves are random like the others.
        {"MonsterTestGambler", {K::Random, K::Random, K::Random, K::Random}, K::Random},
        {"MonsterTestGuardVendor", {K::Pet, K::Pet, K::Pet, K::Pet}, K::Pet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Vendor* vendor = spawnVendor(c.type);
        ASSERT_NE(vendor, nullptr) << "a vendor type makes a vendor";
        EXPECT_TRUE(vendor->isVendor);
        EXPECT_EQ(vendor->getInventory()->getNumSlots(Vendor::stockGroup), 24);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(vendor->getSlotType(s), c.first[s]) << s;
        for (int s = 4; s < 20; ++s)
            EXPECT_EQ(vendor->getSlotType(s), c.middle) << s;
        EXPECT_EQ(vendor->getSlotType(20), K::Unstocked);
        EXPECT_EQ(vendor->getSlotType(21), K::Unstocked);
        EXPECT_EQ(vendor->getSlotType(22), K::Buyback);
        EXPECT_EQ(vendor->getSlotType(23), K::Buyback);
        // A vendor level of -1 marks a shelf that has never been stocked; the first customer's
        // level replaces it.
        EXPECT_EQ(vendor->getVendorLevel(), -1) << "nothing is stocked before the first customer";
        EXPECT_TRUE(shelf(vendor).empty());
    }
    EXPECT_EQ(Vendor::cast(spawnActor("MonsterFenHound", 1, 20.0f, 20.0f)), nullptr);
}

TEST_F(VendorTest, TheFirstLookAtTheShelfStocksItForTheCustomer)
{
    Vendor* vendor = spawnVendor("MonsterPeatTrader");
    ASSERT_NE(vendor, nullptr);
    Player* player = customerOf(vendor);
    ASSERT_NE(player, nullptr);
    // Set before the shelf is looked at, because stocking takes its level from the customer at
    // that moment.
    player->setStat(CharacterStat::Level, 3);
    // Clients address the shelf as group 15. resolveGroup takes the number by reference and turns
    // it into the vendor's own stock group; that call alone also stocks the shelf, with no greet
    // before it.
    int group = 15;
    ASSERT_EQ(player->resolveGroup(group), vendor->getInventory());
    EXPECT_EQ(group, Vendor::stockGroup);
    EXPECT_EQ(vendor->getVendorLevel(), 3);
    ASSERT_NE(vendor->getStock(0), nullptr);
    EXPECT_EQ(vendor->getStock(0)->getEntryName(), "PotionHealing1");
    ASSERT_NE(vendor->getStock(1), nullptr);
    EXPECT_EQ(vendor->getStock(1)->getEntryName(), "FoodBread");
    EXPECT_EQ(vendor->getStock(2), nullptr) << "the starter content has no mana potion";
    EXPECT_EQ(vendor->getStock(3), nullptr) << "nor a drink";
    EXPECT_GT(randomStock(vendor), 0);
    // A filled slot is not guaranteed, since generation may run out of tries, so each ware is
    // checked only where there is one.
    for (int s = 4; s < 20; ++s)
        if (Item* ware = vendor->getStock(s)) {
            EXPECT_TRUE(ware->identified);
            EXPECT_TRUE(ware->canSpawnOnVendor);
            EXPECT_GT(ware->getValue(true), 0);
            EXPECT_TRUE(ware->isWeapon() || ware->isArmor() || ware->isShield()) << ware->getEntryName().c_str();
        }
    for (int s = 20; s < 24; ++s)
        EXPECT_EQ(vendor->getStock(s), nullptr);
}

TEST_F(VendorTest, RandomShelvesKeepOnlyWhatTheVendorDeals)
{
    {
        SCOPED_TRACE("no category and no list: every try is thrown away");
        Vendor* picky = spawnVendor("MonsterTestPicky");
        picky->greet(customerOf(picky));
        EXPECT_EQ(randomStock(picky), 0);
        // Slots 4 to 19 make 16 attempts. Each is counted although it left its slot empty, so a
        // vendor with a limit cannot go on trying for ever.
        EXPECT_EQ(picky->randomItemsGenerated, 16) << "an empty try still counts";
    }
    {
        SCOPED_TRACE("the class skew keeps what suits the customer off the shelf");
        // Vendors and customers of the later blocks stand well away from the earlier ones, as
        // nearby players can affect what a vendor stocks.
        Vendor* skewed = spawnVendor("MonsterTestSkewed", 30.0f, 30.0f);
        Player* player = customerOf(skewed);
        skewed->greet(player);
        EXPECT_GT(randomStock(skewed), 0) << "a warden cannot use everything";
        for (int s = 4; s < 20; ++s)
            if (Item* ware = skewed->getStock(s)) {
                // With the skew chance at 1 every ware that suits the customer is dropped, so a
                // single suitable piece of armor is a failure.
                EXPECT_FALSE(player->isSuitableArmor(ware)) << ware->getEntryName().c_str();
            }
    }
    {
        SCOPED_TRACE("listed types and requirements pass without a category");
        Vendor* listed = spawnVendor("MonsterTestListed", 50.0f, 50.0f);
        listed->greet(customerOf(listed));
        for (int s = 4; s < 20; ++s)
            if (Item* ware = listed->getStock(s)) {
                // Either list is enough by itself: a potion passes by its type, and plate armor by
                // its requirement, whatever its type.
                EXPECT_TRUE(ware->itemType == ItemType::Potion ||
                            ware->itemRequirement == ItemRequirementType::ArmorPlate)
                    << ware->getEntryName().c_str();
            }
    }
}

// The limit counts wares made and not wares in stock, so emptying the shelf does not earn a new
// batch. The count is not carried over by saving, which is why a loaded vendor starts afresh.
TEST_F(VendorTest, ALimitedVendorMakesItsRandomWaresOnceUntilItIsLoadedAgain)
{
    Vendor* vendor = spawnVendor("MonsterTestLimited");
    Player* player = customerOf(vendor);
    vendor->greet(player);
    // The number of attempts is exact, while the stock may be smaller, because an attempt that
    // finds no fitting ware still counts.
    EXPECT_EQ(vendor->randomItemsGenerated, 3);
    const int stocked = randomStock(vendor);
    EXPECT_LE(stocked, 3);
    EXPECT_GT(stocked, 0);
    // Nobody looks: the shelves change on the timer, but no random ware is made again.
    player->setAction(0, -1);
    for (int s = 4; s < 20; ++s)
        vendor->setStock(s, nullptr);
    // This passes 100 seconds against a change time of 1, ample time for a new ware to appear if
    // the limit did not hold.
    for (int i = 0; i < 200; ++i)
        vendor->think(0.5f);
    EXPECT_EQ(randomStock(vendor), 0);
    EXPECT_EQ(vendor->randomItemsGenerated, 3);

    // Loaded again, it makes random wares anew.
    PackedData saved;
    vendor->writeExtraState(saved);
    saved.rewind();
    Vendor* copy = spawnVendor("MonsterTestLimited", 40.0f, 40.0f);
    // The copy is a freshly spawned vendor, so its level can only have come from the saved state;
    // without it the level would still be -1.
    copy->readExtraState(saved, GameRules::saveFormatVersion);
    EXPECT_EQ(copy->getVendorLevel(), vendor->getVendorLevel());
    // Slots are refilled by chance over time, so the loop stops at the first ware and gives up
    // after 200 seconds.
    for (int i = 0; i < 400 && randomStock(copy) == 0; ++i)
        copy->think(0.5f);
    EXPECT_GT(randomStock(copy), 0);
}

TEST_F(VendorTest, TheShelfChangesOnItsTimerOnlyWhileNobodyLooks)
{
    Vendor* vendor = spawnVendor("MonsterTestGambler");
    Player* player = customerOf(vendor);
    vendor->greet(player);
    // The gambler's entry sets no change time, so the test shortens it here, after greet has
    // already stocked the shelf.
    vendor->itemChangeTime = 1.0f;
    // All twenty slots are random ones on a gambler. Emptying them makes any later ware proof of a
    // restock.
    for (int s = 0; s < 20; ++s)
        vendor->setStock(s, nullptr);
    for (int i = 0; i < 100; ++i)
        vendor->think(0.5f);
    EXPECT_EQ(randomStock(vendor), 0) << "the customer has the vendor selected";
    // Drops the vendor selection, the only thing changed between the two loops.
    player->setAction(0, -1);
    for (int i = 0; i < 100 && randomStock(vendor) == 0; ++i)
        vendor->think(0.5f);
    EXPECT_GT(randomStock(vendor), 0);
}

TEST_F(VendorTest, TheBasicGoodsFollowTheLowestCustomer)
{
    Vendor* vendor = spawnVendor("MonsterPeatTrader");
    Player* first = customerOf(vendor);
    first->setStat(CharacterStat::Level, 7);
    vendor->greet(first);
    EXPECT_EQ(vendor->getVendorLevel(), 7);
    // Kept only to be compared. Restocking replaces the item, so it must not be read after that.
    const Item* potion = vendor->getStock(0);
    // The newcomer does not greet or select the vendor. Its presence alone brings the level down
    // from 7 to 3 on the next think.
    Player* second = joinPlayer("ClassWarden", 14.0f, 14.0f);
    ASSERT_NE(second, nullptr);
    second->setStat(CharacterStat::Level, 3);
    vendor->think(0.05f);
    EXPECT_EQ(vendor->getVendorLevel(), 3);
    EXPECT_NE(vendor->getStock(0), potion) << "the first shelves are stocked again";
}

// Follows one ware by its pointer from the shelf to the bag, on to the buyback shelf and away
// again, checking the purse at each step. Prices are read before each command, while the item is
// still where it was.
TEST_F(VendorTest, APlayerBuysAndSellsAtTheVendorsPrices)
{
    Vendor* vendor = spawnVendor("MonsterPeatTrader");
    Player* player = customerOf(vendor);
    // Adds up counts and not places, because bought potions may join a stack from the starting
    // kit.
    auto potionsHeld = [&] {
        int potions = 0;
        for (const auto& [place, held] : bags(player))
            if (held->getEntryName() == "PotionHealing1")
                potions += held->count;
        return potions;
    };
    // The starting kit brings potions of its own.
    const int kitPotions = potionsHeld();
    // Nobody has greeted the vendor yet, so this first purchase also stocks the shelf. It is made
    // before the purse is noted, which is why the total later grows by two potions and the price
    // is taken once.
    ASSERT_TRUE(fromClient(player, "buyItem 15 0 -1 -1"));
    // Basic goods: the potion costs its value, and the shelf never runs out.
    Item* potion = vendor->getStock(0);
    ASSERT_NE(potion, nullptr);
    const int purse = money(player);
    const int potionPrice = potion->getValue(false);
    ASSERT_TRUE(fromClient(player, "buyItem 15 0 -1 -1"));
    EXPECT_EQ(money(player), purse - potionPrice);
    ASSERT_NE(vendor->getStock(0), nullptr) << "buying the last potion leaves a new one";
    EXPECT_EQ(vendor->getStock(0)->getEntryName(), "PotionHealing1");
    EXPECT_EQ(vendor->getStock(0)->count, 1);
    EXPECT_EQ(potionsHeld(), kitPotions + 2);

    // A single random ware goes to the buyer as it is, at its value.
    const int slot = singleWareSlot(vendor);
    ASSERT_NE(slot, -1);
    Item* ware = vendor->getStock(slot);
    const int warePrice = ware->getValue(false);
    const int purse2 = money(player);
    // A destination of -1 -1 names no place, and the ware is expected in the first bag with room,
    // Bag1.
    ASSERT_TRUE(fromClient(player, formatString("buyItem 15 %d -1 -1", slot)));
    EXPECT_EQ(money(player), purse2 - warePrice);
    EXPECT_EQ(vendor->getStock(slot), nullptr);
    EXPECT_EQ(ware->group, int(InventoryGroupIndex::Bag1));
    EXPECT_EQ(item(player, ware->group, ware->slot), ware);

    // Sold back: the sell price, then on the newest buyback shelf at the sell percentage.
    const int sellPrice = ware->getSellPrice();
    const int purse3 = money(player);
    ASSERT_TRUE(fromClient(player, formatString("sellItem %d %d", ware->group, ware->slot)));
    EXPECT_EQ(money(player), purse3 + sellPrice);
    EXPECT_EQ(vendor->getStock(Vendor::buybackNewSlot), ware);
    // Buyback wares cost a fraction of their value, the same fraction the seller was paid by, so a
    // sale can be undone without paying full price.
    const float mult = vendor->getSlotPriceMult(Vendor::buybackNewSlot);
    EXPECT_FLOAT_EQ(mult, rules->getSellPercent(ware->getValue(false)));
    EXPECT_LT(mult, 1.0f);
    ASSERT_TRUE(fromClient(player, "buyItem 15 23 -1 -1"));
    // The price is rounded down after multiplying: a value of 25 at 0.5 would cost 12. Group 15,
    // slot 23 is the newest buyback shelf as a client names it.
    EXPECT_EQ(money(player), purse3 + sellPrice - int(std::floor(double(ware->getValue(false)) * double(mult))));
    EXPECT_EQ(vendor->getStock(Vendor::buybackNewSlot), nullptr);
}

// Each sale goes to the new shelf and moves the earlier one to the old shelf. After three sales
// the first item is gone and slots 22 and 23 hold the second and the third.
TEST_F(VendorTest, TheBuybackShelvesKeepTheLastTwoSales)
{
    Vendor* vendor = spawnVendor("MonsterPeatTrader");
    Player* player = customerOf(vendor);
    ItemBase* sold[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The middle item is an axe, so neighbouring sales are of different kinds and cannot be
        // mistaken for each other.
        const auto place = giveWeapon(player, i == 1 ? "Axe2-Bearded" : "Sword2-Fine");
        sold[i] = item(player, place.first, place.second);
        ASSERT_TRUE(fromClient(player, formatString("sellItem %d %d", place.first, place.second)));
        EXPECT_EQ(vendor->getStock(Vendor::buybackNewSlot), sold[i]);
        if (i > 0) {
            EXPECT_EQ(vendor->getStock(Vendor::buybackOldSlot), sold[i - 1]);
        }
    }
    // One piece of a stack: the seller keeps the rest, the shelf gets a one-piece copy.
    Item* bread = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
    bread->count = 3;
    ASSERT_NE(player->addItemToInventory(bread, int(InventoryGroupIndex::Bag1), true), 1);
    ASSERT_TRUE(fromClient(player, formatString("sellItem %d %d", bread->group, bread->slot)));
    EXPECT_EQ(bread->count, 2);
    ASSERT_NE(vendor->getStock(Vendor::buybackNewSlot), nullptr);
    // The bread the seller keeps is the original object, with 2 left of 3, so the shelf must hold
    // another object. It pushes the last weapon to the old shelf just like a whole item would.
    EXPECT_NE(vendor->getStock(Vendor::buybackNewSlot), bread);
    EXPECT_EQ(vendor->getStock(Vendor::buybackNewSlot)->count, 1);
    EXPECT_EQ(vendor->getStock(Vendor::buybackOldSlot), sold[2]);
}

TEST_F(VendorTest, RefusedRequestsChangeNothing)
{
    Vendor* vendor = spawnVendor("MonsterPeatTrader");
    // Starts with no money for the first case; the second case fills the purse, and it stays full
    // for the rest.
    Player* player = customerOf(vendor, 0);
    vendor->greet(player);
    const auto weapon = giveWeapon(player);
    Item* token = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
    // The link to a monster type is what makes this sword a guard token, which a plain vendor does
    // not buy.
    token->setLinkedEntry(rules->findMonsterType("MonsterFenHound")->getEntry());
    ASSERT_NE(player->addItemToInventory(token, int(InventoryGroupIndex::Bag1), true), 1);
    Item* bound = Item::createFromEntry(Database::instance()->getEntry("Axe2-Bearded"));
    bound->noDrop = true;
    ASSERT_NE(player->addItemToInventory(bound, int(InventoryGroupIndex::Bag1), true), 1);
    const int slot = singleWareSlot(vendor);
    ASSERT_NE(slot, -1);

    // The cases run in order and each arrange step stays in force for those after it. "Selling
    // outside the trading mode" relies on the LookInto set one case earlier, and "selling out of
    // reach" on the move to (40, 40), so the order may not be changed freely.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        String line;
    } cases[] = {
        {"a purse short of the price", [] {}, formatString("buyItem 15 %d -1 -1", slot)},
        {"a shelf slot that is empty", [&] { player->setStat(CharacterStat::Money, 100000); }, "buyItem 15 21 -1 -1"},
        {"another group than the shelf", [] {}, "buyItem 2 0 -1 -1"},
        {"a slot off the shelf", [] {}, "buyItem 15 99 -1 -1"},
        {"selling from the shelf", [] {}, formatString("sellItem 15 %d", slot)},
        {"selling what may not be dropped", [] {}, formatString("sellItem %d %d", bound->group, bound->slot)},
        {"a guard token to a plain vendor", [] {}, formatString("sellItem %d %d", token->group, token->slot)},
        {"not in the trading mode", [&] { player->setAction(ActionMode::LookInto, vendor->entityNumber); },
         formatString("buyItem 15 %d -1 -1", slot)},
        {"selling outside the trading mode", [] {}, formatString("sellItem %d %d", weapon.first, weapon.second)},
        {"out of reach",
         [&] {
             // Back to the trading mode first, so that distance is the only reason left for the
             // refusal.
             player->setAction(ActionMode::Vendor, vendor->entityNumber);
             player->setPosition(Position(1, Vector2(40.0f, 40.0f)));
         },
         formatString("buyItem 15 %d -1 -1", slot)},
        {"selling out of reach", [] {}, formatString("sellItem %d %d", weapon.first, weapon.second)},
        {"taking a ware through a move", [&] { player->setPosition(Position(1, Vector2(11.0f, 10.0f))); },
         formatString("moveItem 15 %d 2 7", slot)},
        {"moving a ware onto the first shelf", [] {}, formatString("moveItem 15 %d 15 0", slot)},
        {"moving onto a buyback shelf", [] {}, formatString("moveItem 15 %d 15 23", slot)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // The snapshots come after arrange, so its own changes to the purse are not taken for an
        // effect of the command.
        const int purse = money(player);
        const auto carried = bags(player);
        const auto stock = shelf(vendor);
        // The result is ignored on purpose: what counts is that purse, bags and shelf are the same
        // as before.
        fromClient(player, c.line);
        EXPECT_EQ(money(player), purse);
        EXPECT_EQ(bags(player), carried);
        EXPECT_EQ(shelf(vendor), stock);
    }
    // A random shelf may be rearranged.
    ASSERT_TRUE(fromClient(player, formatString("moveItem 15 %d 15 21", slot)));
    // Slot 21 is never stocked by the vendor itself, yet a ware may be moved there from a random
    // shelf, unlike the first and the buyback shelves.
    EXPECT_NE(vendor->getStock(21), nullptr);
}

TEST_F(VendorTest, AGambleIsWonOrLostByTheChanceItsWareCarries)
{
    for (int chance : {0, 100}) {
        SCOPED_TRACE(chance);
        // The two vendors stand at x 10 and x 30, which keeps the second trade clear of the first
        // customer.
        Vendor* vendor = spawnVendor("MonsterTestGambler", 10.0f + float(chance) / 5.0f, 10.0f);
        Player* player = customerOf(vendor);
        vendor->greet(player);
        const int slot = singleWareSlot(vendor);
        ASSERT_NE(slot, -1);
        Item* ware = vendor->getStock(slot);
        // On a gambler's shelf the count of a ware holds its chance of winning in percent. The
        // entry allows 40 to 60; forcing 0 or 100 makes the outcome certain.
        ware->count = chance;
        // Read before the gamble, because after a loss the ware may no longer exist.
        const int price = ware->getGamblePrice();
        const int purse = money(player);
        const size_t carried = bags(player).size();
        ASSERT_TRUE(fromClient(player, formatString("buyItem 15 %d -1 -1", slot)));
        EXPECT_EQ(money(player), purse - price);
        // Won or lost, the ware leaves the shelf and the player gains exactly one item, so only
        // its identity tells the two outcomes apart.
        EXPECT_EQ(vendor->getStock(slot), nullptr);
        EXPECT_EQ(bags(player).size(), carried + 1);
        bool gotTheWare = false;
        // Compares pointers without reading the ware, which a lost gamble may have destroyed.
        for (const auto& [place, held] : bags(player))
            gotTheWare = gotTheWare || held == ware;
        EXPECT_EQ(gotTheWare, chance == 100) << "a lost gamble gives a plain item in its place";
        player->setAction(0, -1);
    }
}

}  // namespace
}  // namespace quellmoor_test
