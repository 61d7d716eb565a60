// What the player's client is sent in its loot group for the container its
// action mode opens: another's equipment, another covenant's house, nothing
// out of reach or in other modes; and what the server refuses there.

#include <memory>

#include "covenants/PlayerCovenant.h"
#include "entities/Stash.h"
#include "foundation/DatabaseEntry.h"
#include "tests/entities/ClientStateReader.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

// A town run by no one in particular: its house is its own store.
struct Town : Covenant {
    Sentient* getLeader() override { return nullptr; }
};

class PlayerOpenedContainerTest : public PassageFixture {
protected:
    std::string extraEntries() const override
    {
        return "TestVest\n{\n    Base ItemCommon\n    ItemType Chest\n    BaseValue 500\n}\n"
               "TestHood\n{\n    Base ItemCommon\n    ItemType Head\n    BaseValue 50\n}\n"
               "TestRelic\n{\n    Base ItemCommon\n    ItemType Relic\n    BaseValue 900\n}\n"
               "TestWhistle\n{\n    Base ItemCommon\n    ItemType Guard\n    BaseValue 80\n}\n";
    }

    static constexpr int loot = int(InventoryGroupIndex::Loot);
    static constexpr int equipment = int(InventoryGroupIndex::Equipment);
    static constexpr int house = Covenant::houseGroup;
    static constexpr int bag1 = int(InventoryGroupIndex::Bag1);
    static constexpr int chest = int(EquipedLocation::Chest);
    static constexpr int head = int(EquipedLocation::Head);

    static void put(InventoryBase* inventory, int group, int slot, const char* entryName)
    {
        inventory->deleteItem(group, slot);
        inventory->setItem(group, slot, Item::createFromEntry(Database::instance()->getEntry(entryName)));
    }
    // Each test's own items alone: what a character starts with is cleared.
    static void clear(InventoryBase* inventory, int group)
    {
        for (int slot = 0; slot < inventory->getNumSlots(group); ++slot)
            inventory->deleteItem(group, slot);
    }
    static String nameAt(const InventoryBase* inventory, int group, int slot)
    {
        const ItemBase* item = inventory ? inventory->getItem(group, slot) : nullptr;
        return item ? item->getEntry()->getName() : String("none");
    }

    // An entity of the covenant standing at (x, y), as a relic's pedestal does.
    Entity* pedestal(const Covenant* covenant, float x, float y)
    {
        Entity* stone = place(new Entity, "ObjectPedestal", 1, x, y);
        if (stone)
            stone->covenantId = covenant ? covenant->index : -1;
        return stone;
    }

    // The loot group of the player's state as its client reads it.
    const InventoryBase* lootSent(Player* player)
    {
        PackedData out;
        out.setBitPacked(true);
        player->writeClientState(out);
        out.rewind();
        skipClientStateToInventory(out);
        scratch = std::make_unique<Player>();
        EXPECT_TRUE(scratch->getInventory()->read(out, false, false, 0));
        return scratch->getInventory();
    }

    std::unique_ptr<Player> scratch;
};

TEST_F(PlayerOpenedContainerTest, TheLootGroupCarriesWhatTheActionModeOpens)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    Player* other = joinPlayer("ClassWarden", 21.5f, 21.5f);
    Actor* recruit = spawnActor("MonsterTownsfolk", 10, 21.5f, 20.5f);
    Actor* distant = spawnActor("MonsterTownsfolk", 10, 60.5f, 60.5f);
    ASSERT_TRUE(player && other && recruit && distant);
    for (Sentient* wearer : {static_cast<Sentient*>(other), static_cast<Sentient*>(recruit)})
        clear(wearer->getInventory(), equipment);
    put(recruit->getInventory(), equipment, chest, "TestVest");
    put(distant->getInventory(), equipment, chest, "TestVest");
    put(other->getInventory(), equipment, head, "TestHood");

    auto* town = new Town;
    game->getCovenants().add(town);
    put(town->inventory, house, 4, "TestRelic");
    auto* rival = new PlayerCovenant;
    game->getCovenants().add(rival);
    other->setCovenant(rival);
    // A player's covenant keeps its house in its leader's own places.
    put(other->getInventory(), house, 1, "TestWhistle");
    Entity* townStone = pedestal(town, 19.5f, 20.5f);
    Entity* rivalStone = pedestal(rival, 20.5f, 21.5f);
    Entity* farStone = pedestal(town, 70.5f, 70.5f);
    Entity* loneStone = pedestal(nullptr, 20.5f, 19.5f);
    ASSERT_TRUE(townStone && rivalStone && farStone && loneStone);

    struct Case {
        const char* what;
        int mode;
        Entity* target;
        int slot;  // where the item shows in the loot group; -1 for an empty group
        const char* expected;
        int slots;  // the places of the group sent
    };
    const Case cases[] = {
        {"no interaction", 0, nullptr, -1, "", 0},
        {"a recruit's equipment", ActionMode::Equipment, recruit, chest, "TestVest", 18},
        {"another player's equipment", ActionMode::Equipment, other, head, "TestHood", 18},
        {"equipment out of reach", ActionMode::Equipment, distant, -1, "", 0},
        {"the player's own equipment is no other container", ActionMode::Equipment, player, -1, "", 0},
        {"using a character opens nothing", ActionMode::Use, recruit, -1, "", 0},
        {"a town's house", ActionMode::CovenantHouse, townStone, 4, "TestRelic", 8},
        {"a player covenant's house", ActionMode::CovenantHouse, rivalStone, 1, "TestWhistle", 8},
        {"a house out of reach", ActionMode::CovenantHouse, farStone, -1, "", 0},
        {"an entity of no covenant", ActionMode::CovenantHouse, loneStone, -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->setAction(c.mode, c.target ? c.target->entityNumber : -1);
        const InventoryBase* sent = lootSent(player);
        if (c.slot == -1) {
            EXPECT_EQ(sent->countItems(loot), 0);
            continue;
        }
        EXPECT_EQ(sent->getNumSlots(loot), c.slots);
        EXPECT_EQ(nameAt(sent, loot, c.slot), c.expected);
        EXPECT_EQ(sent->countItems(loot), 1) << "only the opened container";
    }
}

// The client's places 16..23 show a trade partner's bags (where its offered
// goods lie) or the bags of a stash looked into; the player's own otherwise.
TEST_F(PlayerOpenedContainerTest, TheBagPlacesShowAPartnersBagsOrAnOpenStashsBags)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    Player* partner = joinPlayer("ClassWarden", 21.5f, 21.5f);
    Stash* stash = place(new Stash, "ObjectPlayerStash", 1, 21.5f, 20.5f);
    ASSERT_TRUE(player && partner && stash);
    const int lootBag1 = int(InventoryGroupIndex::LootBag1);
    const int stashBag1 = int(InventoryGroupIndex::StashBag1);
    // Bags of eight places each, as a bag item in their slot gives them.
    for (Player* p : {player, partner})
        for (int g : {bag1, stashBag1}) {
            p->getInventory()->setNumSlots(g, 8);
            clear(p->getInventory(), g);
        }
    put(partner->getInventory(), bag1, 2, "TestVest");
    put(player->getInventory(), stashBag1, 3, "TestHood");

    auto bagPlaces = [&](const char* what) {
        SCOPED_TRACE(what);
        const InventoryBase* sent = lootSent(player);
        return std::make_pair(sent->countItems(lootBag1),
                              String(nameAt(sent, lootBag1, 2) + "/" + nameAt(sent, lootBag1, 3)));
    };
    player->setAction(0, -1);
    EXPECT_EQ(bagPlaces("nothing open").first, 0);

    player->setAction(ActionMode::LookInto, stash->entityNumber);
    EXPECT_EQ(bagPlaces("the player's stash open").second, "none/TestHood");

    player->setTradeRequester(partner);
    player->startTrade();
    ASSERT_EQ(player->getTradePartner(), partner);
    EXPECT_EQ(bagPlaces("trading: the partner's bags win over the stash").second, "TestVest/none");
    partner->cancelTrade(true);
    player->setAction(0, -1);
    EXPECT_EQ(bagPlaces("the trade over").first, 0);
}

// The client's slots only advise: another covenant's house is there to be
// looked at, and another player's equipment is its own, whatever a line asks.
TEST_F(PlayerOpenedContainerTest, TheServerRefusesMovesIntoAndOutOfWhatItOnlyShows)
{
    Player* player = joinPlayer("ClassWarden", 20.5f, 20.5f);
    Player* other = joinPlayer("ClassWarden", 21.5f, 21.5f);
    ASSERT_TRUE(player && other);
    auto* town = new Town;
    game->getCovenants().add(town);
    Entity* townStone = pedestal(town, 19.5f, 20.5f);
    ASSERT_NE(townStone, nullptr);
    put(town->inventory, house, 4, "TestRelic");
    clear(other->getInventory(), equipment);
    put(other->getInventory(), equipment, head, "TestHood");
    InventoryBase* bags = player->getInventory();
    clear(bags, bag1);

    struct Case {
        const char* what;
        int mode;
        Entity* target;
        int fromGroup, fromSlot, toGroup, toSlot;
    };
    const Case cases[] = {
        {"a relic taken from a town's house", ActionMode::CovenantHouse, townStone, loot, 4, bag1, 1},
        {"an item put into a town's house", ActionMode::CovenantHouse, townStone, bag1, 0, loot, 5},
        {"a town's house rearranged", ActionMode::CovenantHouse, townStone, loot, 4, loot, 5},
        {"another player's hood taken", ActionMode::Equipment, other, loot, head, bag1, 1},
        {"another player handed a vest", ActionMode::Equipment, other, bag1, 0, loot, chest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(bags, bag1, 0, "TestVest");
        player->setAction(c.mode, c.target->entityNumber);
        fromClient(player, formatString("moveItem %d %d %d %d", c.fromGroup, c.fromSlot, c.toGroup, c.toSlot));
        EXPECT_EQ(nameAt(bags, bag1, 0), "TestVest");
        EXPECT_EQ(nameAt(bags, bag1, 1), "none");
        EXPECT_EQ(nameAt(town->inventory, house, 4), "TestRelic");
        EXPECT_EQ(nameAt(town->inventory, house, 5), "none");
        EXPECT_EQ(nameAt(other->getInventory(), equipment, head), "TestHood");
        EXPECT_EQ(nameAt(other->getInventory(), equipment, chest), "none");
        EXPECT_EQ(lootSent(player)->countItems(loot), 1) << "the container still shows what it held";
    }
    // The refusal is said where the client looks for it.
    player->setAction(ActionMode::CovenantHouse, townStone->entityNumber);
    outbox.sent.clear();
    fromClient(player, formatString("moveItem %d 4 %d 2", loot, bag1));
    EXPECT_TRUE(anyLineStarts(linesTo(player), "msg 4 \"$$CantMoveItemHere$$\""));
}

}  // namespace
}  // namespace quellmoor_test
