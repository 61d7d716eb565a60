// A computer-run covenant as a new starter world makes it: members made as
// actors from the starter recruit types, the leader's gold, a living
// lifestone and the start items; what an item it would receive is worth to
// it; and the item it offers to buy from a player's bags.

#include <gtest/gtest.h>

#include <cmath>

#include "covenants/CovenantMind.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "covenants/TradeOffer.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "rules/MonsterType.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/WorldFileSupport.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// The other side of a deal: a covenant led by a player, that lends the
// player's items to offers and records the answers it gets.
struct BuyerSide : Covenant {
    Sentient* getLeader() override { return leader; }
    // The location packed into an offer is looked up in the leader's own slots, so an offer that
    // names group 2, slot 0 means the first slot of the player's first bag. The leader must be set
    // before any offer is valued.
    ItemBase* getTradeItem(int group, int slot) override { return getLeaderItem(group, slot); }
    // Nothing is decided here. The offer and the response are appended together, so both arrays
    // keep equal length and their last elements belong to the same answer.
    void receiveResponse(Covenant* from, const TradeOffer& offer, bool accepted, CovenantResponse response) override
    {
        (void)from, (void)accepted;
        answers.push_back(offer);
        responses.push_back(response);
    }
    Sentient* leader = nullptr;
    Array<TradeOffer> answers;
    Array<CovenantResponse> responses;
};

// Each test gets a fresh game with a small generated world in a temporary folder. Towns are then
// created through the same call that the game's set-up uses, so what the tests inspect are
// finished covenants rather than hand-built ones.
class CovenantStartTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    UsingCovenants 1\n"; }
    std::string extraEntries() const override
    {
        // The two items differ only in their ItemType. Boots fit the feet and can therefore be an
        // upgrade; the trinket fits no worn place and serves as the counter-example in the value,
        // buying and trade tests.
        return "TestBoots { Base ItemCommon  ItemType Feet  MaxStack 1  ItemLevel 1 }\n"
               "TestTrinket { Base ItemCommon  ItemType Other  MaxStack 1  ItemLevel 1 }\n";
    }

    void SetUp() override
    {
        // The base fixture comes first because the game object used below is its work. The user
        // folder is installed before the world is created and generated. A failed ASSERT here
        // keeps the test body from running, but TearDown still follows.
        ActorFixture::SetUp();
        ASSERT_FALSE(folder.path().empty());
        installUserFolderFileSystem(folder.path());
        World::create();
        ASSERT_TRUE(generateSmallWorld(*game));
        game->setWorldCreated(true);
    }

    void TearDown() override
    {
        // The game goes before the world it plays in, and the file system after both; the base
        // fixture, which was set up first, is taken down last.
        Game::destroy();
        World::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    // One computer covenant of a new world at the level.
    ActorCovenant* newTown(int worldLevel)
    {
        // The level is passed through unchanged, so tests can hand in values outside the rules'
        // range. Any result other than one created covenant gives null, which callers must check.
        if (createComputerCovenants(1, worldLevel, int(CovenantDifficultyLevel::Average), 0) != 1)
            return nullptr;
        // A new covenant is the last in the list, so this must be read before a test adds its own
        // covenants. Earlier towns in the same game do no harm.
        return dynamic_cast<ActorCovenant*>(game->getCovenants().get(game->getCovenants().count() - 1));
    }

    Item* newItem(const char* entry, int value)
    {
        // The value is overwritten after creation so that price sums rest on a number the test
        // chose and not on the entry's own. An entry that makes no item gives null.
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entry));
        if (item)
            item->value = value;
        return item;
    }

    // Items held by the covenant: its members' equipment, its stash and its House slots.
    static int itemsHeld(ActorCovenant& town)
    {
        // Occupied slots are counted, not stack sizes. Recruit slots can be empty and a recruit
        // may have no inventory, so both are checked before its equipment is walked.
        int count = 0;
        for (Recruit* recruit : town.recruits)
            if (recruit && recruit->getInventory())
                for (int slot = 0; slot < recruit->getInventory()->getNumSlots(Covenant::equipmentGroup); ++slot)
                    count += recruit->getInventory()->getItem(Covenant::equipmentGroup, slot) ? 1 : 0;
        for (int slot = 0; slot < ActorCovenant::stashSlots; ++slot)
            count += town.inventory->getItem(ActorCovenant::stashGroup, slot) ? 1 : 0;
        // The House group has two runs of guardSlots slots, and the relics' pedestals are the
        // second run; stopping at guardSlots would miss them.
        for (int slot = 0; slot < 2 * Covenant::guardSlots; ++slot)
            count += town.inventory->getItem(Covenant::houseGroup, slot) ? 1 : 0;
        return count;
    }

    // As a member of the fixture it is destroyed only after TearDown has run, so the folder
    // outlasts the game, the world and the file system that use it.
    filetest::TempFolder folder;
};

// ---------------------------------------------------------------- a new world's covenants

TEST_F(CovenantStartTest, ANewStarterWorldsTownsHaveLeadersGoldLivingLifestonesAndStartItems)
{
    // World level 6: two recruits and the hero, random start items and one relic.
    ASSERT_EQ(createComputerCovenants(3, 6, int(CovenantDifficultyLevel::Average), 0), 3);
    // Every covenant in the list is checked, so this holds only while no player covenant has been
    // added to the game.
    for (Covenant* covenant : game->getCovenants().all()) {
        auto* town = dynamic_cast<ActorCovenant*>(covenant);
        ASSERT_NE(town, nullptr);
        const char* kind = town->definition->Name.c_str();
        // 0.4 x 6 is 2.4, which rounds down to 2 recruits; the hero is counted on top, giving 3.
        EXPECT_EQ(town->getNumRecruits(), 3) << kind << ": floor(0.4 x 6) recruits and the hero";
        EXPECT_EQ(town->definition->getNumBaseStartItems(), 2) << kind << ": a weapon and a piece of armour";

        // The sum is kept in 64 bits and multiplied only once it is complete, as the lifestone's
        // maximum is derived from all members together.
        int64_t memberHealth = 0;
        for (Recruit* recruit : town->recruits) {
            if (!recruit)
                continue;
            Actor* member = recruit->getEntity();
            ASSERT_NE(member, nullptr) << kind << ": every starting member stands in the world";
            // Looking the member up by its own number must give back the same object, which shows
            // that it was really registered with the game and not merely created.
            EXPECT_EQ(game->getEntityTable().get(member->entityNumber), member);
            EXPECT_EQ(member->covenantId, town->index);
            EXPECT_TRUE(member->isAlive());
            ASSERT_NE(recruit->getMonsterType(), nullptr);
            const String archetype = recruit->hero ? "ArchetypeCovenantHero" : "ArchetypeCovenantRecruit";
            EXPECT_EQ(recruit->getMonsterType()->getEntry()->getString("Archetype"), archetype) << kind;
            EXPECT_GE(member->getStat(CharacterStat::Level), 1);
            memberHealth += member->getStat(CharacterStat::MaxHealth);
        }

        Sentient* leader = town->getLeader();
        ASSERT_NE(leader, nullptr) << kind << ": the hero leads";
        // The hero takes the full world level, while the other members are only required to have
        // reached level 1.
        EXPECT_EQ(leader->getStat(CharacterStat::Level), 6);
        EXPECT_GT(town->getLeaderGold(), 0) << kind << ": the starting gold reached the leader";

        Entity* stone = town->getLifestone();
        ASSERT_NE(stone, nullptr);
        EXPECT_EQ(stone->getEntry(), Database::instance()->getEntry("ObjectLifestone"));
        // The product is rounded down once, at the end. With a health sum of 301 and multipliers
        // of 1.0 and 0.5 it is 150.5, so 150; rounding between the factors could give another
        // number.
        const int expectedMax = int(
            std::floor(double(memberHealth) * double(town->getStatMult(CovenantMultiplierType::LifeStone)) *
                       double(town->definition->LifestoneHealthMult)));
        EXPECT_GT(stone->maxHealth, 0) << kind;
        EXPECT_EQ(stone->maxHealth, expectedMax) << kind << ": the members' health makes the lifestone's";
        EXPECT_EQ(stone->health, stone->maxHealth) << kind << ": it starts whole";
        EXPECT_GT(town->getHealthFraction(), 0.99f);

        // One relic (floor(0.25 x 6)) stands on a pedestal.
        int relics = 0;
        // Only the pedestal half of the House group is walked. 0.25 x 6 is 1.5, so exactly one
        // relic is due, and anything else found there fails the type check.
        for (int slot = Covenant::guardSlots; slot < 2 * Covenant::guardSlots; ++slot)
            if (const ItemBase* held = town->inventory->getItem(Covenant::houseGroup, slot)) {
                EXPECT_EQ(held->itemType, ItemType::Relic);
                ++relics;
            }
        EXPECT_EQ(relics, 1) << kind;
        // Two base items for each member and three random ones were made;
        // those that found no place were sold, the rest are kept.
        EXPECT_GE(itemsHeld(*town), 1 + town->getNumRecruits()) << kind;
    }
    // The towns go on living: a minute of game time passes without harm.
    for (int step = 0; step < 1200; ++step)
        game->update(0.05f);
    // 1200 steps of 0.05 make 60 seconds. A leader lost or a lifestone worn down in that time,
    // with nobody attacking, would show here.
    for (Covenant* covenant : game->getCovenants().all()) {
        EXPECT_NE(covenant->getLeader(), nullptr);
        EXPECT_GT(covenant->getHealthFraction(), 0.99f);
    }
}

TEST_F(CovenantStartTest, WorldLevelZeroGivesNoStartItems)
{
    ActorCovenant* town = newTown(0);
    ASSERT_NE(town, nullptr);
    ASSERT_NE(town->getLeader(), nullptr) << "the hero comes at level 1 even in a level-0 world";
    // Equipment, stash and House slots must all be empty, so an item that was merely put in
    // another place would still fail the test.
    EXPECT_EQ(itemsHeld(*town), 0);
    EXPECT_GT(town->getLifestone()->health, 0);
}

// A starting level past the rules' levels (a hand-edited set-up value) makes
// a town of the highest level, not billions of recruits or an overflowing purse.
TEST_F(CovenantStartTest, AStartingLevelBeyondTheRulesIsHeldToTheirHighestLevel)
{
    // One value lies below the lowest level and the other close to the top of a 32-bit int, where
    // a multiplication by the level would overflow. Both towns are made in the same game, one
    // after the other.
    for (int worldLevel : {-50, 2000000000}) {
        SCOPED_TRACE(worldLevel);
        ActorCovenant* town = newTown(worldLevel);
        ASSERT_NE(town, nullptr);
        // 64 is a generous ceiling and not the expected number; it only tells a held level from
        // one that was used as given.
        EXPECT_LE(int(town->recruits.count()), 64);
        ASSERT_NE(town->getLeader(), nullptr);
        // Money that ran past the int range would typically come out negative.
        EXPECT_GE(town->getLeader()->getStat(CharacterStat::Money), 0);
    }
}

// ---------------------------------------------------------------- items it would receive

TEST_F(CovenantStartTest, AnItemItWouldReceiveIsWorthItsUpgradeOfWhatItsPlaceHolds)
{
    ActorCovenant* town = newTown(1);
    ASSERT_NE(town, nullptr);
    ASSERT_NE(town->getLeader(), nullptr);
    // The first recruit's inventory is only a fallback; the loop replaces it with the hero's, so
    // the cases below dress and undress the hero.
    InventoryBase* worn = town->recruits[0] ? town->recruits[0]->getInventory() : nullptr;
    for (Recruit* recruit : town->recruits)
        if (recruit && recruit->hero)
            worn = recruit->getInventory();
    ASSERT_NE(worn, nullptr);
    const int feet = int(EquipedLocation::Feet);
    worn->deleteItem(Covenant::equipmentGroup, feet);
    // One sell share serves all cases because the offered boots keep the value 60 throughout.
    const float sell = rules->getSellPercent(60);
    // The fallback of 0 makes a missing setting fail the next check. With no addition, an upgrade
    // and a useless item would have the same price and the cases would prove nothing.
    const float extra = Database::instance()->getEntry("GameSystem")->getFloat("TradeAdditionPercent", 0.0f);
    ASSERT_GT(extra, 0.0f);

    Item* offered = newItem("TestBoots", 60);
    // The fraction is the gain in value over the worn item's value, held between 0 and 1. Worn 40
    // gives 20 / 40 = 0.5; worn 20 gives 40 / 20 = 2, cut to 1; worn 60 or 90 gives no gain. Bare
    // feet count as a full upgrade.
    const struct {
        int wornValue;  // 0: the feet are bare
        float fraction;
    } cases[] = {{0, 1.0f}, {40, 0.5f}, {20, 1.0f}, {60, 0.0f}, {90, 0.0f}};
    for (const auto& c : cases) {
        // The last case's boots are removed first, so a wornValue of 0 really leaves the feet
        // bare.
        worn->deleteItem(Covenant::equipmentGroup, feet);
        if (c.wornValue > 0)
            worn->setItem(Covenant::equipmentGroup, feet, newItem("TestBoots", c.wornValue));
        EXPECT_FLOAT_EQ(town->getUpgradeFraction(offered), c.fraction) << "worn " << c.wornValue;
        // The sell share is paid in any case and the addition only in proportion to the upgrade.
        // With shares of 0.25 and 0.5, for instance, worn 40 would give (0.25 + 0.25) x 60 = 30.
        EXPECT_FLOAT_EQ(town->getItemTradeValue(offered, false), (sell + c.fraction * extra) * 60.0f)
            << "worn " << c.wornValue;
    }
    // No member can wear a trinket and the stash does not count: no upgrade.
    Item* trinket = newItem("TestTrinket", 60);
    EXPECT_FLOAT_EQ(town->getUpgradeFraction(trinket), 0.0f);

    // Only the received items that upgrade count as wanted.
    auto* buyer = new BuyerSide;  // the game's list owns it
    game->getCovenants().add(buyer);
    Player* player = joinPlayer("ClassWarden", 12.0f, 12.0f);
    ASSERT_NE(player, nullptr);
    buyer->leader = player;
    InventoryBase* bags = player->getInventory();
    ASSERT_GE(bags->getNumSlots(2), 2);
    // The last case left boots worth 90 on the feet, against which the offered pair would be no
    // upgrade at all.
    worn->deleteItem(Covenant::equipmentGroup, feet);
    bags->deleteItem(2, 0);
    bags->deleteItem(2, 1);
    bags->setItem(2, 0, offered);
    bags->setItem(2, 1, trinket);
    TradeOffer offer;
    // Side 0 is the buyer's side in this offer. The item is named by its place, group and slot
    // packed into one int, so the boots and the trinket must already lie in those slots.
    offer.addToOffer(TradeType::Item, 0, packItemLocation(2, 0));
    offer.addToOffer(TradeType::Item, 0, packItemLocation(2, 1));
    // The last argument is the town's own side, so the items of side 0 are those it receives. The
    // trinket adds nothing, not even its sell share.
    EXPECT_FLOAT_EQ(town->valueWantedItems(offer, buyer, 1), town->getItemTradeValue(offered, false));
    EXPECT_FLOAT_EQ(town->valueWantedItems(offer, buyer, 0), 0.0f) << "its own side's items are not received";
}

// ---------------------------------------------------------------- buying from a player

TEST_F(CovenantStartTest, ItOffersGoldForTheNextUpgradeInThePlayersBagsAndStartsOverAtTheEnd)
{
    ActorCovenant* town = newTown(1);
    ASSERT_NE(town, nullptr);
    // With every member's feet bare, both the 80 and the 50 boots are upgrades, so the order of
    // the offers depends on the search alone.
    for (Recruit* recruit : town->recruits)
        if (recruit && recruit->getInventory())
            recruit->getInventory()->deleteItem(Covenant::equipmentGroup, int(EquipedLocation::Feet));
    // The purse is made large enough that it cannot be what limits an offer.
    town->addLeaderGold(100000);

    auto* buyer = new BuyerSide;  // the game's list owns it
    game->getCovenants().add(buyer);
    Player* player = joinPlayer("ClassWarden", 12.0f, 12.0f);
    ASSERT_NE(player, nullptr);
    buyer->leader = player;
    InventoryBase* bags = player->getInventory();
    ASSERT_GE(bags->getNumSlots(2), 4);
    // Whatever the joined player carries in this bag is removed, so the four items below are all
    // the search can meet there.
    for (int slot = 0; slot < bags->getNumSlots(2); ++slot)
        bags->deleteItem(2, slot);
    Item* bound = newItem("TestBoots", 80);
    bound->noDrop = true;
    bags->setItem(2, 0, bound);                       // never sold
    bags->setItem(2, 1, newItem("TestTrinket", 80));  // no upgrade: not worth buying
    bags->setItem(2, 2, newItem("TestBoots", 80));    // bought first
    bags->setItem(2, 3, newItem("TestBoots", 50));    // then this one

    const float advantage = town->definition->TradeAdvantage;
    // Checks the newest answer against the slot it should be about. An ASSERT in here leaves only
    // the lambda, and the test itself goes on with its next call.
    auto expectOfferFor = [&](int slot, const char* what) {
        ASSERT_EQ(buyer->answers.count(), buyer->responses.count());
        ASSERT_FALSE(buyer->answers.empty()) << what;
        const TradeOffer& offer = buyer->answers.back();
        EXPECT_EQ(buyer->responses.back(), CovenantResponse::OfferGood) << what;
        ASSERT_EQ(offer.items.count(), 2) << what;
        EXPECT_EQ(offer.items[0].side, 0);
        EXPECT_EQ(offer.items[0].type, TradeType::Item);
        EXPECT_EQ(offer.items[0].value, packItemLocation(2, slot)) << what;
        EXPECT_EQ(offer.items[1].side, 1);
        EXPECT_EQ(offer.items[1].type, TradeType::Gold);
        ItemBase* item = bags->getItem(2, slot);
        // The town divides the item's worth to it by its advantage and rounds down: a worth of 50
        // at an advantage of 1.5 would give an offer of 33 gold.
        const int expected = int(std::floor(town->getItemTradeValue(item, false) / advantage));
        EXPECT_EQ(offer.items[1].value, expected) << what;
        // The cursor rests on the item just offered, and the next search begins after it.
        EXPECT_EQ(town->buyCursorGroup, 2);
        EXPECT_EQ(town->buyCursorSlot, slot);
    };
    town->tryBuyItem(buyer);
    expectOfferFor(2, "the first droppable upgrade, past the bound boots and the trinket");
    town->tryBuyItem(buyer);
    expectOfferFor(3, "the search resumes after the last one");
    // Offers are only recorded and never carried out, so the boots in slot 2 are still there to be
    // found a second time.
    town->tryBuyItem(buyer);
    expectOfferFor(2, "past the end it starts over from the first bag");

    // Nothing worth buying: no answer, and the cursor is left empty.
    bags->deleteItem(2, 2);
    bags->deleteItem(2, 3);
    // The count is taken before the call, since the earlier answers stay in the array and only a
    // new one would matter.
    const int answered = buyer->answers.count();
    town->tryBuyItem(buyer);
    EXPECT_EQ(buyer->answers.count(), answered);
    EXPECT_EQ(town->buyCursorGroup, -1);
    EXPECT_EQ(town->buyCursorSlot, -1);
}

// ---------------------------------------------------------------- item trades

TEST_F(CovenantStartTest, AnItemTradeMovesTheItemFromThePlayersBagIntoTheTownAndBack)
{
    ActorCovenant* town = newTown(1);
    ASSERT_NE(town, nullptr);
    auto* own = new PlayerCovenant;  // the game's list owns it
    game->getCovenants().add(own);
    Player* player = joinPlayer("ClassWarden", 12.0f, 12.0f);
    ASSERT_NE(player, nullptr);
    // The player must have joined before it can be tied to its covenant; the trade reaches the
    // bags and the money through that covenant.
    own->setPlayer(player);
    InventoryBase* bags = player->getInventory();
    for (int slot = 0; slot < bags->getNumSlots(2); ++slot)
        bags->deleteItem(2, slot);
    Item* trinket = newItem("TestTrinket", 30);
    bags->setItem(2, 0, trinket);
    town->addLeaderGold(1000);
    // Read after the gift of gold, so the difference checked later is the price alone.
    const int townGold = town->getLeaderGold();
    player->setStat(CharacterStat::Money, 0);

    TradeOffer deal;
    deal.addToOffer(TradeType::Item, 0, packItemLocation(2, 0));
    deal.addToOffer(TradeType::Gold, 1, 25);
    // The order of the covenants gives the sides their meaning: side 0 is the first one passed,
    // here the player's, which gives the item, and side 1 is the town, which pays.
    game->trades.executeCovenantTrade(deal.items, own, town);
    EXPECT_EQ(bags->getItem(2, 0), nullptr) << "the item left the player's bag";
    // The test does not presume which stash slot is used. It looks for the very same object
    // through the view that trades use, and -1 remains if it is not there.
    int stashSlot = -1;
    for (int slot = 0; slot < ActorCovenant::stashSlots; ++slot)
        if (town->getTradeItem(ActorCovenant::offerItemGroup, slot) == trinket)
            stashSlot = slot;
    ASSERT_GE(stashSlot, 0) << "no member wears it: the stash keeps it";
    EXPECT_EQ(player->getStat(CharacterStat::Money), 25);
    EXPECT_EQ(town->getLeaderGold(), townGold - 25);

    // Sold back: out of the stash and into the player's bags.
    TradeOffer back;
    // The town is now passed first, so side 0 means the town and the location refers to its
    // offered items. No gold is asked in return.
    back.addToOffer(TradeType::Item, 0, packItemLocation(ActorCovenant::offerItemGroup, stashSlot));
    game->trades.executeCovenantTrade(back.items, town, own);
    EXPECT_EQ(town->getTradeItem(ActorCovenant::offerItemGroup, stashSlot), nullptr);
    bool carried = false;
    // Any bag may take the item, so groups 2 to 5 are all searched; comparing pointers shows that
    // the item itself came back and not a copy.
    for (int group = 2; group <= 5; ++group)
        for (int slot = 0; slot < bags->getNumSlots(group); ++slot)
            carried = carried || bags->getItem(group, slot) == trinket;
    EXPECT_TRUE(carried) << "the player carries it again";
}

}  // namespace
}  // namespace quellmoor_test
