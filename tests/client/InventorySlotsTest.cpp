// The inventory on screen in a whole game of one process: item and use slots
// of the interface send their lines through the client's request queue, the
// server decides, and the replicas show what it did. The server also meets
// lines no slot would send (a forged client) and refuses them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/ItemClient.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "tests/client/LocalSession.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UIItemSlot.h"
#include "ui/UISlotBase.h"
#include "ui/UISystem.h"
#include "ui/UIUseSlot.h"

namespace quellmoor_test {
namespace {

constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int equipment = int(InventoryGroupIndex::Equipment);
constexpr int bag1 = int(InventoryGroupIndex::Bag1);
constexpr int bag2 = int(InventoryGroupIndex::Bag2);
constexpr int hand = int(EquipedLocation::HandPrimary);

// Every line logged, so that the slots' refusals can be read.
class RefusalLog : public LogSystemBase {
public:
    explicit RefusalLog(std::vector<std::string>* lines) : lines_(lines) {}
    void print(const String& t) override { lines_->push_back(t); }
    void printDeveloper(const String& t) override { lines_->push_back(t); }
    void printWarning(const String& t) override { lines_->push_back(t); }
    void printError(const String& t) override { lines_->push_back(t); }

private:
    std::vector<std::string>* lines_;
};

class InventorySlotsTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSeeded(11u));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        ASSERT_NE(joinedPlayer(), nullptr);
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        for (int i = 0; i < 40 && !player->inventory->getItem(bag1, 0); ++i)
            frame();
        ASSERT_NE(player->inventory->getItem(bag1, 0), nullptr) << "the satchel never reached the client";
        UISystem::create();
        LogSystemBase::install(new RefusalLog(&logLines));
    }

    void TearDown() override
    {
        slots.clear();
        UISystem::destroy();
        LocalSessionTest::TearDown();
        // The log writes into this fixture: it goes with it.
        LogSystemBase::destroy();
    }

    UIItemSlot& slot(int group, int index, ItemSlotType type = ItemSlotType::General)
    {
        slots.push_back(std::make_unique<UIItemSlot>());
        UIItemSlot& made = *slots.back();
        made.setSlot(group, index);
        made.setSlotType(type);
        return made;
    }

    // From here on, queued() tells only the lines queued later.
    void markQueue()
    {
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            mark = std::max(mark, int(saved.sequence));
    }

    // The lines waiting for the server since the mark, in order.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> lines;
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            if (saved.sequence > mark)
                lines.push_back(saved.command);
        return lines;
    }

    bool queuedLine(const std::string& line) const
    {
        for (const std::string& q : queued())
            if (q == line)
                return true;
        return false;
    }

    bool loggedLine(const std::string& part) const
    {
        for (const std::string& l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }

    // A fine sword in the satchel, whatever the class set out with: the place it landed in.
    int giveWeapon()
    {
        if (!joinedPlayer()->giveStartingItem(Database::instance()->getEntry("Sword2-Fine"), bag1))
            return -1;
        const DatabaseEntry* sword = Database::instance()->getEntry("Sword2-Fine");
        for (int i = 0; i < 40; ++i) {
            for (int s = 0; s < player->inventory->getNumSlots(bag1); ++s)
                if (const ItemBase* item = player->inventory->getItem(bag1, s); item && item->getEntry() == sword)
                    return s;
            frame();
        }
        return -1;
    }

    PlayerClient* player = nullptr;
    std::vector<std::unique_ptr<UIItemSlot>> slots;
    std::vector<std::string> logLines;
    int mark = -1;
};

TEST_F(InventorySlotsTest, CarryingTheWeaponOffAndOnTheHandChangesTheDamageBothWays)
{
    // The class's own weapon, in the hand or in the satchel.
    int weapon = -1;
    for (int s = 0; s < player->inventory->getNumSlots(bag1) && weapon < 0; ++s)
        if (const ItemBase* item = player->inventory->getItem(bag1, s); item && item->isWeapon())
            weapon = s;
    UIItemSlot& handSlot = slot(equipment, hand, ItemSlotType::HandPrimary);
    ASSERT_TRUE(handSlot.getItem() || weapon >= 0) << "the class sets out unarmed";
    int freePlace = -1;
    for (int s = 0; s < player->inventory->getNumSlots(bag1) && freePlace < 0; ++s)
        if (!player->inventory->getItem(bag1, s))
            freePlace = s;
    ASSERT_GE(freePlace, 0);
    auto damage = [this] {
        return std::make_pair(player->stats.getStat(int(CharacterStat::MinDamage)),
                              player->stats.getStat(int(CharacterStat::MaxDamage)));
    };
    // Carries an item from one slot to the other; true once the server has moved it.
    auto carry = [&](UIItemSlot& from, UIItemSlot& to) {
        markQueue();
        from.clicked(0, true, 0, 0);
        EXPECT_EQ(UISystem::instance()->getHeldWidget(), &from);
        to.clicked(0, true, 0, 0);
        EXPECT_EQ(UISystem::instance()->getHeldWidget(), nullptr);
        EXPECT_TRUE(queuedLine(
            formatString("moveItem %d %d %d %d", from.getGroup(), from.getIndex(), to.getGroup(), to.getIndex())
                .c_str()));
        for (int i = 0; i < 40 && !(to.getItem() && !from.getItem()); ++i)
            frame();
        frames(4);
        return to.getItem() && !from.getItem();
    };
    if (!handSlot.getItem()) {
        UIItemSlot& packed = slot(bag1, weapon);
        ASSERT_TRUE(carry(packed, handSlot));
        freePlace = weapon;
    }
    const auto armed = damage();
    UIItemSlot& place = slot(bag1, freePlace);
    ASSERT_TRUE(carry(handSlot, place));
    EXPECT_EQ(joinedPlayer()->getInventory()->getItem(equipment, hand), nullptr);
    EXPECT_NE(damage(), armed) << "the damage did not change when the weapon came off";
    ASSERT_TRUE(carry(place, handSlot));
    ASSERT_NE(joinedPlayer()->getInventory()->getItem(equipment, hand), nullptr);
    EXPECT_TRUE(joinedPlayer()->getInventory()->getItem(equipment, hand)->isWeapon());
    EXPECT_EQ(damage(), armed);
}

// The pointer rests on a slot for many frames: the tooltip stays as built until the
// item changes on the server or its cooldown passes a second.
TEST_F(InventorySlotsTest, TheTooltipFollowsTheItemsChangesAndItsCooldown)
{
    const int place = giveWeapon();
    ASSERT_GE(place, 0);
    UIItemSlot& sword = slot(bag1, place);
    ItemClient* shown = sword.getItem();
    ASSERT_NE(shown, nullptr);
    ASSERT_GT(shown->maxDurability, 0);
    String tip, second;
    ASSERT_TRUE(sword.getHighlightInfo(0, 0, tip, second));
    const String before = tip;
    const std::string worn = formatString("$$Durability$$ %d /", shown->durability).c_str();
    EXPECT_NE(std::string(tip.c_str()).find(worn), std::string::npos) << tip.c_str();
    tip.clear();
    ASSERT_TRUE(sword.getHighlightInfo(0, 0, tip, second));
    EXPECT_EQ(tip, before);

    // Worn down on the server: the same replica is read again and the text follows.
    ItemBase* held = joinedPlayer()->getInventory()->getItem(bag1, place);
    ASSERT_NE(held, nullptr);
    const int lowered = held->durability - 1;
    held->durability = lowered;
    joinedPlayer()->inventoryChanged();
    for (int i = 0; i < 40 && shown->durability != lowered; ++i)
        frame();
    ASSERT_EQ(sword.getItem(), shown);
    ASSERT_EQ(shown->durability, lowered);
    ASSERT_TRUE(sword.getHighlightInfo(0, 0, tip, second));
    EXPECT_NE(std::string(tip.c_str()).find(formatString("$$Durability$$ %d /", lowered).c_str()), std::string::npos)
        << tip.c_str();

    // A potion's cooldown counts down in the text, second by second.
    UIItemSlot& potion = slot(bag1, 0);
    const ItemClient* drink = potion.getItem();
    ASSERT_NE(drink, nullptr);
    ASSERT_NE(drink->itemTimer, ItemTimer::None);
    player->startItemTimer(int(drink->itemTimer), 30.0f);
    ASSERT_TRUE(potion.getHighlightInfo(0, 0, tip, second));
    EXPECT_NE(std::string(tip.c_str()).find("another 30 seconds"), std::string::npos) << tip.c_str();
    player->startItemTimer(int(drink->itemTimer), 0.5f);
    ASSERT_TRUE(potion.getHighlightInfo(0, 0, tip, second));
    EXPECT_NE(std::string(tip.c_str()).find("another 1 second"), std::string::npos) << tip.c_str();
    player->startItemTimer(int(drink->itemTimer), 0.0f);
    ASSERT_TRUE(potion.getHighlightInfo(0, 0, tip, second));
    EXPECT_EQ(std::string(tip.c_str()).find("Can't use"), std::string::npos) << tip.c_str();
}

// What the client refuses, it says and does not send; the carry ends or goes on as the table says.
TEST_F(InventorySlotsTest, RefusalsSayWhyAndSendNothing)
{
    // A second, empty bag in the bar, to carry into its own places.
    ASSERT_TRUE(joinedPlayer()->giveStartingItem(Database::instance()->getEntry("BagSatchel"), mainGroup));
    for (int i = 0; i < 40 && !player->inventory->getItem(mainGroup, 1); ++i)
        frame();
    ASSERT_NE(player->inventory->getItem(mainGroup, 1), nullptr);
    const int weapon = giveWeapon();
    ASSERT_GE(weapon, 0);
    markQueue();

    struct Case {
        const char* what;
        int fromGroup, fromIndex;
        ItemSlotType fromType;
        int toGroup, toIndex;
        ItemSlotType toType;
        const char* message;
        bool stillCarried;
    };
    const Case cases[] = {
        {"a bag that holds items", mainGroup, 0, ItemSlotType::Bag, -1, -1, ItemSlotType::General,
         "$$CantPickupBagsWithItems$$", false},
        {"a weapon onto the head", bag1, weapon, ItemSlotType::General, equipment, int(EquipedLocation::Head),
         ItemSlotType::Head, "$$SlotCanOnlyHold$$ $$HeadOnlyHold$$!", false},
        {"a bag into its own places", mainGroup, 1, ItemSlotType::Bag, bag2, 0, ItemSlotType::General,
         "$$CantMoveItemHere$$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        UIItemSlot& from = slot(c.fromGroup, c.fromIndex, c.fromType);
        from.clicked(0, true, 0, 0);
        if (c.toGroup >= 0) {
            ASSERT_EQ(UISystem::instance()->getHeldWidget(), &from);
            slot(c.toGroup, c.toIndex, c.toType).clicked(0, true, 0, 0);
        }
        EXPECT_TRUE(loggedLine(c.message));
        EXPECT_EQ(UISystem::instance()->getHeldWidget() != nullptr, c.stillCarried);
        UISystem::instance()->clearHeldWidget(nullptr);
        EXPECT_TRUE(queued().empty()) << queued().front();
    }

    // An item that stays with the character is not dropped on the world.
    UIItemSlot& potion = slot(bag1, 0);
    ItemClient* item = potion.getItem();
    ASSERT_NE(item, nullptr);
    item->noDrop = true;
    logLines.clear();
    potion.clicked(0, true, 0, 0);
    potion.dropHeld();
    EXPECT_TRUE(loggedLine("$$CantDropItem$$"));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(UISystem::instance()->getHeldWidget(), nullptr);
    item->noDrop = false;
    potion.clicked(0, true, 0, 0);
    potion.dropHeld();
    EXPECT_TRUE(queuedLine(formatString("dropItem %d 0", bag1).c_str()));
}

// The loot places take from what is selected only when it is the player's to
// take from: its covenant's, a trader's, or a stash that opens the player's own
// places (the town's player stash and shared stash belong to no covenant).
TEST_F(InventorySlotsTest, TheLootPlacesTakeFromWhatIsThePlayersOwn)
{
    EntityClient* stash = nullptr;
    for (int i = 0; i < GameClient::maxEntities && !stash; ++i)
        if (EntityClient* e = GameClient::instance()->getEntity(i); e && e->isStash)
            stash = e;
    ASSERT_NE(stash, nullptr) << "no stash in sight of the start";
    player->setSelectedTarget(stash, false);
    ASSERT_EQ(ClientFrontEnd::instance()->getSelectedEntity(), stash);
    const int own = player->covenantId;
    const int other = own + 1;
    struct Case {
        const char* what;
        int covenant;
        bool playerStash, sharedStash;
        bool takes;
    };
    const Case cases[] = {
        {"the player's stash of no covenant", -1, true, false, true},
        {"the shared stash of no covenant", -1, false, true, true},
        {"the player's stash in another covenant's town", other, true, false, true},
        {"another covenant's stash", other, false, false, false},
        {"the own covenant's stash", own, false, false, true},
    };
    UIItemSlot& loot = slot(int(InventoryGroupIndex::Loot), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stash->covenantId = c.covenant;
        stash->isPlayerStash = c.playerStash;
        stash->isSharedStash = c.sharedStash;
        EXPECT_EQ(loot.canTakeFrom(), c.takes);
    }
}

TEST_F(InventorySlotsTest, APotionIsUsedOnlyOnceItsKindsTimerHasRunOut)
{
    UIItemSlot& potion = slot(bag1, 0);
    ItemClient* item = potion.getItem();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->itemTimer, ItemTimer::None);
    markQueue();
    player->startItemTimer(int(item->itemTimer), 30.0f);
    potion.clicked(1, true, 0, 0);
    EXPECT_TRUE(queued().empty());
    player->startItemTimer(int(item->itemTimer), 0.0f);
    potion.clicked(1, true, 0, 0);
    EXPECT_TRUE(queuedLine(formatString("useItem %d 0", bag1).c_str()));
}

// The bar keeps a record of where its item is and which kind it is: a stack used up
// leaves the icon, and another stack of the kind is found wherever it lands.
TEST_F(InventorySlotsTest, AUseSlotFollowsItsItemKindAndMovesBetweenSlots)
{
    UIItemSlot& potion = slot(bag1, 0);
    ASSERT_NE(potion.getItem(), nullptr);
    DatabaseEntry* kind = potion.getItem()->getEntry();
    const int id = kind->getId();
    UIUseSlot bar3;
    UIUseSlot bar4;
    ASSERT_TRUE(bar3.setIndex(3));
    ASSERT_TRUE(bar4.setIndex(4));
    auto record = [this](int index) {
        int k = 0, a = 0, b = 0, c = 0;
        player->getUseSlotInfo(index, k, a, b, c);
        return std::vector<int>{k, a, b, c};
    };

    potion.clicked(0, true, 0, 0);
    bar3.clicked(0, true, 0, 0);
    EXPECT_EQ(UISystem::instance()->getHeldWidget(), nullptr);
    EXPECT_EQ(record(3), (std::vector<int>{0, bag1, 0, id}));

    // The stack is used up: the slot keeps the kind and shows that it ran out.
    InventoryBase* inventory = joinedPlayer()->getInventory();
    for (int s = 0; s < inventory->getNumSlots(bag1); ++s)
        if (const ItemBase* item = inventory->getItem(bag1, s); item && item->getEntry() == kind)
            inventory->deleteItem(bag1, s);
    joinedPlayer()->inventoryChanged();
    for (int i = 0; i < 40 && player->inventory->getItem(bag1, 0); ++i)
        frame();
    ASSERT_EQ(player->inventory->getItem(bag1, 0), nullptr);
    bar3.update(0.05f);
    EXPECT_TRUE(bar3.hasRunOut());
    EXPECT_EQ(record(3), (std::vector<int>{0, mainGroup, -1, id}));

    // Another stack of the kind, wherever it lands, is found again.
    ASSERT_TRUE(joinedPlayer()->giveStartingItem(kind, bag1));
    int found = -1;
    for (int i = 0; i < 40 && found < 0; ++i) {
        frame();
        int g = 0;
        player->inventory->findEntry(kind, g, found);
    }
    ASSERT_GE(found, 0);
    bar3.update(0.05f);
    EXPECT_FALSE(bar3.hasRunOut());
    int group = 0;
    player->inventory->findEntry(kind, group, found);
    ASSERT_NE(bar3.getContent(), nullptr);
    int k = 0, a = 0, b = 0;
    bar3.getContent()->getSlotInfo(k, a, b);
    EXPECT_EQ((std::vector<int>{k, a, b}), (std::vector<int>{0, group, found}));

    // Carried to another bar slot, the entry moves: it is not copied.
    bar3.clicked(0, true, 0, 0);
    EXPECT_EQ(UISystem::instance()->getHeldWidget(), &bar3);
    bar4.clicked(0, true, 0, 0);
    EXPECT_EQ(bar3.getContent(), nullptr);
    EXPECT_NE(bar4.getContent(), nullptr);
    EXPECT_EQ(record(3), (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(record(4), (std::vector<int>{0, group, found, id}));

    // Dropped on itself it keeps the entry.
    bar4.clicked(0, true, 0, 0);
    bar4.clicked(0, true, 0, 0);
    EXPECT_NE(bar4.getContent(), nullptr);
    EXPECT_EQ(record(4), (std::vector<int>{0, group, found, id}));
}

// Lines no slot would send: the server checks each against the sender's own
// inventory, the trader it stands at and its skill trees.
TEST_F(InventorySlotsTest, TheServerRefusesForgedRequests)
{
    Player* server = joinedPlayer();
    InventoryBase* inventory = server->getInventory();
    // Enough of everything that only the checks of the sender's own state can refuse.
    server->stats.setStat(int(CharacterStat::Level), 40);
    server->stats.setStat(int(CharacterStat::Money), 1000000);
    server->stats.setStat(int(CharacterStat::SkillPointsLeft), 100);
    const int money = server->getStat(CharacterStat::Money);
    const int points = server->getStat(CharacterStat::SkillPointsLeft);
    auto itemsIn = [&](int group) {
        int n = 0;
        for (int s = 0; s < inventory->getNumSlots(group); ++s)
            n += inventory->getItem(group, s) ? 1 : 0;
        return n;
    };
    const int packed = itemsIn(bag1);
    const ItemBase* first = inventory->getItem(bag1, 0);
    const char* const forged[] = {
        "moveItem 15 0 2 5",    // from a shelf the sender has not opened
        "buyItem 15 0 36 -1",   // from a trader it does not stand at
        "sellItem 2 0",         // to no trader
        "increaseSkill 2 7 ",   // a tree the class does not have
        "increaseSkill 0 19 ",  // a place of its tree that holds no skill
        "useItem 40 2",         // a group that does not exist
        "dropItem 2 9999",      // a place that does not exist
        "splitItem -3 0",
        "forceUse 1499 2 0",  // an entity that is not there
    };
    for (const char* line : forged)
        client->queueCommand(line);
    frames(20);
    EXPECT_EQ(server->getStat(CharacterStat::Money), money);
    EXPECT_EQ(server->getStat(CharacterStat::SkillPointsLeft), points);
    EXPECT_EQ(itemsIn(bag1), packed);
    EXPECT_EQ(inventory->getItem(bag1, 0), first);

    // The same path takes an honest line: the skill in place 1 of tree 0 goes up.
    const int level = server->getStat(int(CharacterStat::Skill1) + 1);
    client->queueCommand("increaseSkill 0 1 ");
    frames(20);
    EXPECT_EQ(server->getStat(int(CharacterStat::Skill1) + 1), level + 1);
    EXPECT_LT(server->getStat(CharacterStat::SkillPointsLeft), points);
}

}  // namespace
}  // namespace quellmoor_test
