// A computer-run covenant's stores, raids and adventures: where loot goes,
// guard purchases, the raid gate and party, the stop test, joint raids, the
// adventure machine and shared adventures; and a town raided through its
// raid gate until the raid stops by its rules.

#include <map>
#include <memory>

#include "covenants/Covenant.h"
#include "covenants/Recruit.h"
#include "entities/Gate.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant run by the raid and adventure steps each tick, as the mind will run it.
struct RaidingTown : Covenant {
    // The town owns its recruit records, which addRecruit makes with new. Each is parted from its
    // entity before it is deleted, and the list is emptied so that the base destructor, which runs
    // next, finds no dangling pointers.
    ~RaidingTown() override
    {
        for (Recruit* record : recruits)
            if (record) {
                record->setEntity(nullptr, true);
                delete record;
            }
        recruits.clear();
    }
    // Null until addRecruit makes the first hound the hero, which lets a test look at a town
    // without a leader.
    Sentient* getLeader() override { return leader; }
    // The raid step runs after the base step, and only when a test asks for it. Tests that call
    // updateAdventure or shouldStopRaid by hand leave runsRaids off, so no tick moves the state
    // under them.
    void think(float dt) override
    {
        Covenant::think(dt);
        if (runsRaids)
            updateRaidAndAdventure(dt);
    }
    // Answers from a table the test fills instead of from real fighting. A covenant with no entry
    // reads as 0, since the map's operator[] inserts a zero, and a null covenant is looked up
    // under -1.
    float getAttitude(Covenant* other) override { return damageBy[other ? other->index : -1]; }
    // The bound is inclusive: with raidBelow at 0, a relation of exactly 0 is already low enough.
    // The joint raid test depends on this to see where the relation stops falling.
    bool wantsToRaid(int targetIndex) override { return getRelation(targetIndex) <= raidBelow; }
    // The notices are appended to lists, so comparing with a one-element list checks both who was
    // named and that the notice came exactly once.
    void raidStartedBy(int covenantIndex) override { raidedBy.push_back(covenantIndex); }
    void raidEnded(int covenantIndex) override { raidEndedBy.push_back(covenantIndex); }
    // Changes add up per covenant, so two notices of 3 would read as 6. A test that expects one
    // change should start from a town that has not been told of another.
    void relationChanged(int covenantIndex, float delta) override { toldChange[covenantIndex] += delta; }

    Sentient* leader = nullptr;
    bool runsRaids = false;
    float raidBelow = -1.0f;
    std::map<int, float> damageBy;
    std::map<int, float> toldChange;
    std::vector<int> raidedBy;
    std::vector<int> raidEndedBy;
};

class CovenantRaidsTest : public ActorFixture {
protected:
    // Equal minimum and maximum sell percents pin the selling price at half an item's value, so
    // the gold in the store tests can be worked out exactly. MaxRecruits 4 gives the five slots
    // from which the raid party is counted.
    std::string extraGameSystem() const override
    {
        return "    MaxInfluence 100000\n    MaxRecruits 4\n    TaxPeriod 60\n    MaxRaidGroupSize 4\n"
               "    MinSellPercent 0.5\n    MaxSellPercent 0.5\n    MinSellPercentPrice 1\n    LevelDiscoveryXpMult "
               "100\n";
    }
    // One plain item per storage route: the item type alone decides whether storeItem tries a
    // pedestal, a worn slot or the stash. Values are left out here because newItem sets them.
    std::string extraEntries() const override
    {
        return "HoundWhistle { Base ItemCommon  ItemType Guard  MaxStack 1  ItemLevel 1 }\n"
               "TestRelic { Base ItemCommon  ItemType Relic  MaxStack 1  ItemLevel 1 }\n"
               "TestGreatAxe { Base ItemCommon  ItemType HandBoth  MaxStack 1  ItemLevel 1 }\n"
               "TestBoots { Base ItemCommon  ItemType Feet  MaxStack 1  ItemLevel 1 }\n"
               "TestTrinket { Base ItemCommon  ItemType Other  MaxStack 1  ItemLevel 1 }\n";
    }

    // The lifestone levels are shares of full health and the two winning differences are gaps
    // between such shares. The raid times are 5 and 10 minutes. The stop test's table is built
    // around these numbers, so changing one here moves its cases across a boundary.
    void SetUp() override
    {
        ActorFixture::SetUp();
        game->getTuning().maxRaidGroupSize = 4;
        definition.SellPercent = 1.0f;
        definition.StopRaidTime = 1.0f;
        definition.LifeStoneDangerLevel = 0.25f;
        definition.LifeStoneThreatenedLevel = 0.5f;
        definition.LifeStoneDamagedLevel = 0.75f;
        definition.WinningRaidLifeStoneDifference = 0.2f;
        definition.WinningRaidWellLifeStoneDifference = 0.5f;
        definition.MediumRaidTime = Time(0, 0, 5, 0.0f);
        definition.LongRaidTime = Time(0, 0, 10, 0.0f);
        definition.AdventureTypeTime = 1.0f;
        definition.TimePerAdventure = 30.0f;
        definition.TimeBetweenAdventures = 10.0f;
        for (float& t : definition.TimeBetweenSimilatedBattles)
            t = 5.0f;
    }

    // Builds a town around a lifestone. The default health of 1000 lets tests write health in
    // thousandths: 200 is a share of 0.2. The town joins the game's list first because later steps
    // and tests need its index.
    RaidingTown* addTown(float x, float y, int stoneHealth = 1000)
    {
        auto* town = new RaidingTown;
        game->getCovenants().add(town);
        town->definition = &definition;
        auto* stone = new Entity;
        stone->setPosition(Position(1, Vector2(x, y)));
        stone->setGridPosition(stone->position);
        stone->maxHealth = stone->health = stoneHealth;
        // A result of -1 means the game did not take the stone, so it is still ours to delete.
        if (game->addEntity(stone, false, false) == -1) {
            delete stone;
            return nullptr;
        }
        town->setLifestone(stone);
        return town;
    }

    // A hound recruit of the town standing beside it; the first is the hero and leads.
    Recruit* addRecruit(RaidingTown* town, int level = 3)
    {
        Actor* hound = spawnActor("MonsterFenHound", level, town->position.x + 2.0f, town->position.y + 2.0f);
        if (!hound)
            return nullptr;
        // The hound is marked as the town's own before the record is bound to it, so the binding
        // sees an entity that already belongs to this covenant.
        hound->covenantId = town->index;
        auto* record = new Recruit;
        record->covenant = town->index;
        record->setEntity(hound, true);
        // Must be read before the push_back below: the list is empty only for the first recruit,
        // and that one becomes both hero and leader.
        record->hero = town->recruits.empty();
        if (record->hero)
            town->leader = hound;
        town->recruits.push_back(record);
        return record;
    }

    // Sets the value directly, so a test chooses the worth and the entry's own price plays no
    // part. The caller owns the item until a store or a guard slot accepts it.
    Item* newItem(const char* entry, int value)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entry));
        item->value = value;
        return item;
    }

    // An empty slot gives -1, which no test value equals, so a misplaced item shows up as a failed
    // comparison and not as a null access.
    int stashValue(Covenant* town, int slot) const
    {
        const ItemBase* item = town->inventory->getItem(Covenant::stashGroup, slot);
        return item ? item->getValue(true) : -1;
    }

    void warWith(Covenant* a, Covenant* b)
    {
        game->getDiplomacy().setTreaty(a->index, b->index, CovenantTreaty::War, true);
    }

    CovenantDefinition definition;
};

// ---------------------------------------------------------------- stores

TEST_F(CovenantRaidsTest, ACheapRelicGoesToTheStashOrIsSold)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    addRecruit(town);
    // The loop variable only counts: four relics of 100 fill the pedestals. Stash slot 0 must
    // still be empty afterwards, which shows that relics try the pedestals first.
    for (int slot = 4; slot < 8; ++slot)
        ASSERT_TRUE(town->storeItem(newItem("TestRelic", 100)));
    EXPECT_EQ(town->inventory->getItem(Covenant::stashGroup, 0), nullptr) << "relics took the pedestals";

    // Cheaper than every pedestal relic: an empty stash slot takes it.
    ASSERT_TRUE(town->storeItem(newItem("TestRelic", 50)));
    EXPECT_EQ(stashValue(town, 0), 50);

    // A full stash: the cheapest item worth less is replaced, and sold.
    for (int slot = 1; slot < Covenant::stashSlots; ++slot)
        ASSERT_TRUE(town->storeItem(newItem("TestTrinket", slot == 6 ? 10 : 40)));
    // Gold is compared as a difference, so whatever the leader carried at spawn does not matter.
    const int goldBefore = town->getLeaderGold();
    ASSERT_TRUE(town->storeItem(newItem("TestRelic", 30)));
    EXPECT_EQ(stashValue(town, 6), 30);
    EXPECT_EQ(town->getLeaderGold() - goldBefore, 5) << "the replaced item sold: floor(10 x 0.5 x 1)";

    // Nothing cheaper: the relic is sold, not stored.
    Item* last = newItem("TestRelic", 8);
    const int before = town->getLeaderGold();
    // The stash now holds 50, 30 and 40s and the pedestals 100s, so 8 beats nothing. The relic
    // brings floor(8 x 0.5) = 4 gold, yet false is returned and the object stays with the caller,
    // who deletes it below.
    EXPECT_FALSE(town->storeItem(last));
    EXPECT_EQ(town->getLeaderGold() - before, 4);
    delete last;
}

TEST_F(CovenantRaidsTest, EquipmentGoesToTheCheapestWearerAndBlockedHandsToTheStash)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    Recruit* first = addRecruit(town);
    Recruit* second = addRecruit(town);
    ASSERT_TRUE(first && second);

    // Boots: the first recruit's empty slot ends the search.
    Item* boots = newItem("TestBoots", 20);
    // Both recruits have bare feet here. The search stops at the first empty slot, so the list
    // order of the recruits decides who gets the boots.
    ASSERT_TRUE(town->storeItem(boots));
    const int feet = int(EquipedLocation::Feet);
    EXPECT_EQ(first->getInventory()->getItem(Covenant::equipmentGroup, feet), boots);
    EXPECT_TRUE(boots->identified);
    // Better boots: the second recruit's empty slot beats the first's cheaper pair.
    Item* better = newItem("TestBoots", 30);
    ASSERT_TRUE(town->storeItem(better));
    EXPECT_EQ(second->getInventory()->getItem(Covenant::equipmentGroup, feet), better);

    // Both wear two-handed axes: a shield-hand item finds every slot blocked and goes to the stash.
    const int primary = int(EquipedLocation::HandPrimary);
    // A two-handed axe in the primary hand blocks the other hand as well. Both recruits need one,
    // or the shield would find a free slot and be worn.
    for (Recruit* r : {first, second})
        r->getInventory()->setItem(Covenant::equipmentGroup, primary, newItem("TestGreatAxe", 500));
    Item* shield = Item::createFromEntry(Database::instance()->getEntry("TestTrinket"));
    // A trinket turned into a shield-hand item by overwriting its type, which is what sends it
    // through the equipment search and not straight to the stash.
    shield->itemType = ItemType::HandSecondary;
    shield->value = 40;
    ASSERT_TRUE(town->storeItem(shield));
    // Slot 0 is the first free one because both pairs of boots were worn and nothing has been
    // stashed yet.
    EXPECT_EQ(town->inventory->getItem(Covenant::stashGroup, 0), shield);
}

TEST_F(CovenantRaidsTest, SellingPaysTheLeaderMoneyAsItsAmountAndNothingWithoutALeader)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    Item* coins = Item::createFromEntry(Database::instance()->getEntry("Money"));
    ASSERT_NE(coins, nullptr);
    // The amount of a money item is its count. It is paid in full, not at the half price of other
    // goods, which would give 38.
    coins->count = 77;
    town->sellItem(coins);  // no leader yet: nothing is paid
    addRecruit(town);
    const int before = town->getLeaderGold();
    // The same object is sold a second time: sellItem neither deletes nor uses up the item, so the
    // caller keeps it and frees it at the end.
    town->sellItem(coins);
    EXPECT_EQ(town->getLeaderGold() - before, 77) << "a money drop adds its amount";
    delete coins;
}

TEST_F(CovenantRaidsTest, AGuardItemWorthAsMuchAsTheOldIsBought)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    addRecruit(town);
    // Every guard slot is filled, so a purchase has to replace something. Slot 2 holds the one
    // cheap item and is the slot a purchase must pick.
    for (int slot = 0; slot < Covenant::guardSlots; ++slot) {
        Item* held = newItem("HoundWhistle", slot == 2 ? 100 : 300);
        held->setLinkedEntry(type("MonsterFenHound")->getEntry());
        town->inventory->setItem(Covenant::houseGroup, slot, held);
        town->spawnGuard(held, slot);
    }
    struct Case {
        int value;
        int crystals;
        bool bought;
    };
    // The old item (100) sells for 50: crystals + 50 must reach the price.
    const Case cases[] = {{99, 1000, false}, {100, 50, true}, {100, 49, false}};
    // The order of the cases matters little because the bought item is worth 100 like the one it
    // replaces. Worked through: 99 is below 100 and refused despite 1000 crystals; 50 + 50 reaches
    // 100 and leaves 0; 49 + 50 = 99 falls one short.
    for (const Case& c : cases) {
        town->setStat(CovenantStat::Money, c.crystals);
        Item* candidate = newItem("HoundWhistle", c.value);
        candidate->setLinkedEntry(type("MonsterFenHound")->getEntry());
        const bool bought = town->buyGuardItem(candidate);
        EXPECT_EQ(bought, c.bought) << c.value << " for " << c.crystals;
        // A refused item still belongs to the test. A bought one now sits in the house group and
        // must not be deleted here.
        if (!bought) {
            delete candidate;
            continue;
        }
        EXPECT_EQ(town->inventory->getItem(Covenant::houseGroup, 2), candidate);
        EXPECT_EQ(town->getStat(CovenantStat::Money), c.crystals + 50 - c.value);
        EXPECT_NE(town->getGuard(2), nullptr) << "a guard stands for the new item";
    }
}

// ---------------------------------------------------------------- raids

TEST_F(CovenantRaidsTest, ARaidOpensAGateAndSendsTheHeroAndHalfTheSlots)
{
    RaidingTown* raider = addTown(30.0f, 30.0f);
    RaidingTown* target = addTown(60.0f, 30.0f);
    // Five recruits fill all slots, so more are at hand than may go. The count checked below is
    // then set by the slot rule and not by a shortage of hounds.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(addRecruit(raider), nullptr);
    warWith(raider, target);

    raider->startRaid(target->index);
    EXPECT_EQ(raider->raidTarget, target->index);
    EXPECT_TRUE(raider->isRaiding());
    EXPECT_EQ(target->raidedBy, std::vector<int>{raider->index});
    Entity* gate = raider->adventure.raidGate.get();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getPosition().x, target->getLifestoneFrontPosition().x);
    EXPECT_EQ(gate->covenantId, raider->index);
    // Kept as a number because endRaid removes the gate and the pointer must not be used after
    // that. The number can still be looked up in the entity table.
    const int gateNumber = gate->entityNumber;

    // Slots = MaxRecruits + 1 = 5: (5 - 1) / 2 = 2 join the hero.
    int away = 0;
    for (Recruit* record : raider->recruits) {
        if (!record->away)
            continue;
        ++away;
        Actor* actor = record->getEntity();
        // Compares two distances in place of an exact spot: the towns lie 30 apart, so a recruit
        // left at home would be nearer to its own town than to the gate.
        EXPECT_LT(actor->getPosition().getDistanceTo(gate->getPosition()),
                  actor->getPosition().getDistanceTo(raider->position))
            << "warped beside the gate";
        if (!record->hero) {
            EXPECT_EQ(actor->getLeader(false), raider->leader);
        }
    }
    EXPECT_EQ(away, 3);

    // Ending the raid undoes all that startRaid set up: the target is cleared and told, the gate
    // is removed and the party is no longer away. Only the war remains.
    raider->endRaid();
    EXPECT_EQ(raider->raidTarget, -1);
    EXPECT_EQ(raider->getTreaty(target->index), CovenantTreaty::War) << "the raid becomes a war";
    EXPECT_EQ(target->raidEndedBy, std::vector<int>{raider->index});
    EXPECT_EQ(raider->adventure.raidGate.get(), nullptr);
    EXPECT_EQ(game->getEntityTable().get(gateNumber), nullptr) << "the gate is gone";
    EXPECT_EQ(raider->adventure.state, AdventureState::Back);
    for (Recruit* record : raider->recruits)
        EXPECT_FALSE(record->away);
}

TEST_F(CovenantRaidsTest, ARaidOnAMissingOrDestroyedTargetNeverStarts)
{
    RaidingTown* raider = addTown(30.0f, 30.0f);
    RaidingTown* target = addTown(60.0f, 30.0f);
    addRecruit(raider);
    // Only two towns exist, so 7 names no covenant. The next two calls try the raider itself and a
    // destroyed town. One check at the end covers all three, since a raid begun by any of them
    // would leave a target and a gate behind.
    raider->startRaid(7);
    raider->startRaid(raider->index);
    target->destroyed = true;
    raider->startRaid(target->index);
    EXPECT_EQ(raider->raidTarget, -1);
    EXPECT_EQ(raider->adventure.raidGate.get(), nullptr);
}

TEST_F(CovenantRaidsTest, TheStopTestAddsItsChangesWithoutADraw)
{
    struct Case {
        const char* what;
        int ownHealth;     // of 1000
        int targetHealth;  // of 1000
        float minutes;
        // Points to the one definition field that the case changes, so a single loop can test
        // every rule by itself. Null leaves the definition as it is.
        float CovenantDefinition::*change;
        bool stops;
    };
    // Shares decide the rule: 200 of 1000 is 0.2, below the danger level 0.25; 400 is 0.4,
    // threatened; 700 is 0.7, damaged. Threatened and damaged use equal healths so that the
    // difference is 0. For winning, 1.0 - 0.7 = 0.3 passes 0.2 but not 0.5, while 1.0 - 0.4 = 0.6
    // passes both and counts only as winning well.
    const Case cases[] = {
        {"unchanged", 1000, 1000, 0.0f, nullptr, false},
        {"lifestone in danger", 200, 1000, 0.0f, &CovenantDefinition::StopRaidChanceChangeLifeStoneDanger, true},
        {"threatened", 400, 400, 0.0f, &CovenantDefinition::StopRaidChanceChangeLifeStoneThreatened, true},
        {"damaged", 700, 700, 0.0f, &CovenantDefinition::StopRaidChanceChangeLifeStoneDamaged, true},
        {"danger is not threat", 200, 200, 0.0f, &CovenantDefinition::StopRaidChanceChangeLifeStoneThreatened, false},
        {"winning well", 1000, 400, 0.0f, &CovenantDefinition::StopRaidChanceChangeWinningRaidWell, true},
        {"winning", 1000, 700, 0.0f, &CovenantDefinition::StopRaidChanceChangeWinningRaid, true},
        {"winning well is not winning", 1000, 400, 0.0f, &CovenantDefinition::StopRaidChanceChangeWinningRaid, false},
        {"losing badly", 400, 1000, 0.0f, &CovenantDefinition::StopRaidChanceChangeLosingRaidBadly, true},
        {"losing", 750, 1000, 0.0f, &CovenantDefinition::StopRaidChanceChangeLosingRaid, true},
        {"medium raid", 1000, 1000, 6.0f, &CovenantDefinition::StopRaidChanceChangeMediumRaid, true},
        {"long raid", 1000, 1000, 11.0f, &CovenantDefinition::StopRaidChanceChangeLongRaid, true},
        {"long is not medium", 1000, 1000, 11.0f, &CovenantDefinition::StopRaidChanceChangeMediumRaid, false},
    };
    for (const Case& c : cases) {
        // The definition is shared by all towns of the test, so it is copied and put back after
        // each case. Otherwise the changes would pile up and a later case could stop for an
        // earlier one's reason.
        CovenantDefinition saved = definition;
        // The value d starts at 1, so one change of -0.995 leaves 0.005. That is low enough to
        // stop the raid for certain, and a rule that does not apply leaves d at 1.
        if (c.change)
            definition.*c.change = -0.995f;
        RaidingTown* raider = addTown(30.0f, 30.0f);
        RaidingTown* target = addTown(60.0f, 30.0f);
        ASSERT_TRUE(raider && target) << c.what;
        warWith(raider, target);
        raider->startRaid(target->index);
        raider->getLifestone()->health = c.ownHealth;
        target->getLifestone()->health = c.targetHealth;
        // Moves the game clock and not the start of the raid: 6 minutes becomes raidStart + 360
        // seconds, past the medium time of 5 minutes and short of the long time of 10.
        game->clock.time = raider->adventure.raidStart + c.minutes * 60.0f;
        EXPECT_FALSE(raider->shouldStopRaid()) << c.what << ": the first test waits for the timer";
        // StopRaidTime is 1, so this lets the timer run out. The call before it has to come first
        // and return false even in the cases that stop.
        raider->adventure.stopRaidTimer.update(1.0f);
        EXPECT_EQ(raider->shouldStopRaid(), c.stops) << c.what;
        raider->endRaid();
        // Towns stay in the game's list, and the next case puts two more on the same spots.
        // Marking the old pair destroyed takes it out of play.
        raider->destroyed = target->destroyed = true;
        definition = saved;
    }
}

TEST_F(CovenantRaidsTest, WithNoChangesARaidEndsOnlyByWarPeaceOrDestruction)
{
    RaidingTown* raider = addTown(30.0f, 30.0f);
    RaidingTown* target = addTown(60.0f, 30.0f);
    warWith(raider, target);
    raider->startRaid(target->index);
    // Health of 10 in 1000 is deep in the danger range and an hour is far beyond a long raid. Both
    // rules apply, but their changes are left unset, so d does not move.
    raider->getLifestone()->health = 10;
    game->clock.time = raider->adventure.raidStart + 3600.0f;
    for (int i = 0; i < 3; ++i) {
        raider->adventure.stopRaidTimer.update(1.0f);
        EXPECT_FALSE(raider->shouldStopRaid()) << "d stays 1";
    }
    game->getDiplomacy().setTreaty(raider->index, target->index, CovenantTreaty::Peace, true);
    // Set by hand so that the stop test sees a target without a war, whatever the peace treaty did
    // to the raid.
    raider->raidTarget = target->index;
    raider->adventure.stopRaidTimer.update(1.0f);
    EXPECT_TRUE(raider->shouldStopRaid()) << "no longer at war";
    warWith(raider, target);
    target->destroyed = true;
    EXPECT_TRUE(raider->shouldStopRaid()) << "the target is destroyed: no timer waits";
    // The target is restored so that the last check can succeed only through the raider's own
    // destruction.
    target->destroyed = false;
    raider->destroyed = true;
    EXPECT_TRUE(raider->shouldStopRaid());
}

TEST_F(CovenantRaidsTest, AJointRaidSettlesByTheDamageEachSideDid)
{
    // Equal bounds fix the outcome at +4 or -3, with no spread between minimum and maximum. A
    // total damage share of 0 keeps that rule from deciding any case.
    definition.SharedRaidMinTotalDamagePercent = 0.0f;
    definition.SharedRaidSuccessMinRelation = 4.0f;
    definition.SharedRaidSuccessMaxRelation = 4.0f;
    definition.SharedRaidFailureMinRelation = 3.0f;
    definition.SharedRaidFailureMaxRelation = 3.0f;
    struct Case {
        float own;      // e
        float partner;  // g, raw damage
        float minShare;
        float change;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 0.0f, 4.0f},                               // g = 0: success only when 0 >= the minimum share
        {5.0f, 0.0f, 0.1f, -3.0f},  {5.0f, 10.0f, 5.0f, 4.0f},  // the partner did more
        {10.0f, 5.0f, 0.4f, 4.0f},                              // 5 / 10 >= 0.4
        {10.0f, 5.0f, 0.6f, -3.0f},
    };
    // When the partner did less, its damage divided by the raider's is held against the minimum
    // share: 5 / 10 = 0.5 passes 0.4 and fails 0.6. When it did more, the share is not asked: 10 /
    // 5 = 2 is below 5 and still succeeds.
    for (const Case& c : cases) {
        definition.SharedRaidMinDamagePercent = c.minShare;
        RaidingTown* raider = addTown(30.0f, 30.0f);
        RaidingTown* partner = addTown(45.0f, 30.0f);
        RaidingTown* target = addTown(60.0f, 30.0f);
        ASSERT_TRUE(raider && partner && target);
        raider->setRelation(target->index, 3.0f);
        // joinRaid lowers the relation until wantsToRaid agrees. From 3 that first happens at 0,
        // which is why the relation is expected to end exactly there.
        raider->raidBelow = 0.0f;  // willing only once the relation reached 0
        raider->joinRaid(partner, target);
        EXPECT_FLOAT_EQ(raider->getRelation(target->index), 0.0f) << "the relation fell step by step";
        EXPECT_EQ(raider->raidTarget, target->index);
        EXPECT_TRUE(raider->isJointRaidPartner(partner->index));
        const float before = raider->getRelation(partner->index);
        // The damage must be in place before endRaid, which settles the joint raid by asking the
        // target for its attitude to both raiders.
        target->damageBy[raider->index] = c.own;
        target->damageBy[partner->index] = c.partner;
        raider->endRaid();
        EXPECT_FLOAT_EQ(raider->getRelation(partner->index) - before, c.change) << c.own << "/" << c.partner;
        // The partner is new in every case, so its summed changes hold this one settlement and
        // nothing from earlier cases.
        EXPECT_FLOAT_EQ(partner->toldChange[raider->index], c.change);
        EXPECT_FALSE(raider->isJointRaidPartner(partner->index));
        raider->destroyed = partner->destroyed = target->destroyed = true;
    }
}

// A covenant at war raids a town each tick of the game: its party stands at
// the raid gate before the town's lifestone, and the raid ends when the raid
// has lasted long enough, the gate gone and the party home.
TEST_F(CovenantRaidsTest, AWarringCovenantRaidsATownUntilTheRaidRunsLong)
{
    // Once the raid counts as long, a change of -1 takes d from 1 to 0. The long time is cut to
    // one minute to keep the run short.
    definition.StopRaidChanceChangeLongRaid = -1.0f;
    definition.LongRaidTime = Time(0, 0, 1, 0.0f);
    definition.MediumRaidTime = Time(0, 0, 1, 0.0f);
    RaidingTown* raider = addTown(30.0f, 30.0f);
    RaidingTown* town = addTown(90.0f, 30.0f);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(addRecruit(raider, 5), nullptr);
    // From here on the covenant's own tick drives the raid. The test starts it by hand and
    // afterwards only watches.
    raider->runsRaids = true;
    warWith(raider, town);
    ASSERT_TRUE(raider->isAtWarWith(town->index));

    raider->startRaid(town->index);
    ASSERT_TRUE(raider->isRaiding());
    Entity* gate = raider->adventure.raidGate.get();
    ASSERT_NE(gate, nullptr);
    EXPECT_NE(Gate::cast(gate), nullptr);
    const int gateNumber = gate->entityNumber;
    Actor* hero = raider->getHeroRecord()->getEntity();
    EXPECT_LT(hero->getPosition().getDistanceTo(gate->getPosition()),
              hero->getPosition().getDistanceTo(raider->position))
        << "the hero went through the gate";

    int ticks = 0;
    // The limit keeps a raid that does not stop from hanging the test; the check after the loop
    // then fails. At 1200 ticks to the minute, 2000 ticks are 100 seconds, well past the time of a
    // long raid.
    while (raider->raidTarget != -1 && ticks < 2000) {
        tick();
        ++ticks;
        if (ticks == 20) {
            EXPECT_TRUE(raider->isRaiding()) << "a minute has not passed";
        }
    }
    EXPECT_EQ(raider->raidTarget, -1) << "the raid stopped";
    EXPECT_GE(ticks, 1200) << "not before a minute of game time (1200 ticks)";
    EXPECT_EQ(raider->getTreaty(town->index), CovenantTreaty::War);
    EXPECT_EQ(town->raidEndedBy, std::vector<int>{raider->index});
    EXPECT_EQ(raider->adventure.raidGate.get(), nullptr);
    EXPECT_EQ(game->getEntityTable().get(gateNumber), nullptr);
    // The towns are 60 apart, so a hero who was sent home is well beyond 10 from the raided
    // lifestone, while one left at the gate is not.
    EXPECT_GT(hero->getPosition().getDistanceTo(town->getLifestoneFrontPosition()), 10.0f)
        << "the hero left the raided town";
    EXPECT_EQ(hero->getEnemy(), nullptr);
}

// ---------------------------------------------------------------- adventures

TEST_F(CovenantRaidsTest, AHeroAloneGathersOnlyItself)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    Recruit* hero = addRecruit(town);
    hero->level = 2;
    // The party size is drawn anew each time, but with a single recruit it can only be 1.
    // Repeating the call shows that no draw leaves the hero behind.
    for (int i = 0; i < 5; ++i) {
        town->gatherParty();
        EXPECT_TRUE(hero->away);
        EXPECT_EQ(hero->getEntity()->getPosition().level, 2) << "teleported to its adventure level";
    }
    RaidingTown* other = addTown(60.0f, 30.0f);
    addRecruit(other);
    addRecruit(other);
    int both = 0;
    // Counts how often the second recruit goes along. This works only because each gathering
    // decides the away flag afresh. If both sizes are equally likely, twenty equal draws in a row
    // happen about once in 500,000 runs.
    for (int i = 0; i < 20; ++i) {
        other->gatherParty();
        both += other->recruits[1]->away ? 1 : 0;
    }
    EXPECT_GT(both, 0) << "with two recruits n may be 2";
    EXPECT_LT(both, 20) << "and may be 1";
}

TEST_F(CovenantRaidsTest, FightsFourLevelsUpAreAlwaysLost)
{
    Actor* recruit = spawnActor("MonsterFenHound", 3, 10.0f, 10.0f);
    struct Case {
        int monsterLevel;
        int minWins, maxWins;  // of 200
    };
    // The recruit is level 3, so 7 is exactly four levels up and must give no win at all. Three
    // levels up, 6 allows 10 to 40 percent, and an equal level 90 percent or more. The ranges are
    // wide because these fights are drawn.
    const Case cases[] = {{7, 0, 0}, {12, 0, 0}, {6, 20, 80}, {3, 180, 200}};
    for (const Case& c : cases) {
        Actor* monster = spawnActor("MonsterFenHound", c.monsterLevel, 12.0f, 10.0f);
        ASSERT_NE(monster, nullptr);
        int wins = 0;
        for (int i = 0; i < 200; ++i) {
            // Put back before every fight so that the gap stays as the table states. Were the
            // recruit to reach level 4, a monster of level 7 would be only three levels up and
            // could be beaten.
            recruit->stats.setStat(int(CharacterStat::Level), 3);
            wins += CombatSystem::instance()->simulateRecruitFight(recruit, monster) ? 1 : 0;
        }
        EXPECT_GE(wins, c.minWins) << c.monsterLevel;
        EXPECT_LE(wins, c.maxWins) << c.monsterLevel;
        game->removeEntity(monster, true);
    }
}

// Every level offers hounds of a fixed level.
struct HoundLevels : RecordingSpawnContext {
    // Ignores the level asked for and reports houndLevel through the reference, so the test sets
    // the strength of each simulated opponent.
    MonsterType* getRandomMonsterType(int, int& difficulty) const override
    {
        difficulty = houndLevel;
        return hound;
    }
    MonsterType* hound = nullptr;
    int houndLevel = 1;
};

TEST_F(CovenantRaidsTest, SimulatedBattlesAreFoughtAwayFromPlayAndCounted)
{
    // Quest experience is paid after every battle, and equal multiplier bounds take the spread out
    // of its size.
    definition.QuestChancePerBattle = 1.0f;
    definition.QuestXpMultMin = 50.0f;
    definition.QuestXpMultMax = 50.0f;
    HoundLevels levels;
    levels.hound = type("MonsterFenHound");
    // The spawn system now holds a pointer to a local object. The fixture's context must be set
    // again before this test returns, as its last line does.
    SpawnSystem::instance()->setContext(&levels);
    RaidingTown* town = addTown(30.0f, 30.0f);
    Recruit* hero = addRecruit(town, 5);
    Actor* actor = hero->getEntity();
    // Only an actor marked as a person gains experience, and the check after each battle depends
    // on that gain.
    actor->npc = true;
    hero->away = true;
    hero->level = 2;  // its adventure level; the hero itself stands in the town of level 0
    actor->warpTo(Position(0, Vector2(8.0f, 8.0f)));
    town->adventure.state = AdventureState::Adventuring;

    struct Case {
        int houndLevel;
        int wins, losses;
    };
    // Four levels up is always lost; below, this seed wins both.
    const Case cases[] = {{9, 0, 2}, {15, 0, 2}, {2, 2, 0}};
    for (const Case& c : cases) {
        levels.houndLevel = c.houndLevel;
        hero->wins = hero->losses = 0;
        for (int battle = 0; battle < 2; ++battle) {
            // Quest experience may raise the hero's level. Resetting it to 5 keeps a hound of
            // level 9 exactly four levels up in the second battle too.
            actor->stats.setStat(int(CharacterStat::Level), 5);
            const int64_t xp = actor->getStat(CharacterStat::Xp);
            town->runSimulatedBattles();
            // Either sign of progress counts, because a gain that raises the level may leave the
            // experience figure itself unchanged.
            EXPECT_TRUE(actor->getStat(CharacterStat::Xp) != xp || actor->getStat(CharacterStat::Level) != 5)
                << "quest experience each battle";
            // The timer is running after the first battle, yet the second call fights again.
            // runSimulatedBattles does not wait for it, so pacing is up to the caller.
            EXPECT_TRUE(town->adventure.battleTimer.isActive());
        }
        EXPECT_EQ(hero->wins, c.wins) << c.houndLevel;
        EXPECT_EQ(hero->losses, c.losses) << c.houndLevel;
    }

    // On a running level the hero plays for real: no battle is simulated.
    actor->warpTo(Position(2, Vector2(8.0f, 8.0f)));
    hero->wins = hero->losses = 0;
    town->runSimulatedBattles();
    EXPECT_EQ(hero->wins + hero->losses, 0);
    SpawnSystem::instance()->setContext(&spawnContext);
}

TEST_F(CovenantRaidsTest, TheAdventureMachineGoesOutComesBackAndRests)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    Recruit* hero = addRecruit(town);
    hero->level = 2;
    CovenantAdventure& a = town->adventure;
    town->updateAdventure();
    EXPECT_EQ(a.state, AdventureState::Adventuring);
    EXPECT_TRUE(hero->away);
    EXPECT_TRUE(a.adventureTimer.isActive());

    // 31 outlasts the 30 of TimePerAdventure, so the next update must bring the party back.
    a.adventureTimer.update(31.0f);
    town->updateAdventure();
    EXPECT_EQ(a.state, AdventureState::Back) << "the adventure's time ran out";
    EXPECT_FALSE(hero->away);
    EXPECT_EQ(hero->getEntity()->getPosition().level, town->position.level) << "teleported home";

    // Each update makes one step: Back leads to the town outing, and only after the rest of 10,
    // passed here by 11, does the covenant count as at home.
    town->updateAdventure();
    EXPECT_EQ(a.state, AdventureState::TownOuting);
    EXPECT_EQ(hero->level, 0) << "a town outing is at home";
    a.restTimer.update(11.0f);
    town->updateAdventure();
    EXPECT_EQ(a.state, AdventureState::AtHome);

    // An alarmed covenant stays home, once the cached choice runs out.
    town->raiseAlarm();
    // Without this the choice made before the alarm would still be in use and the alarm would have
    // no effect yet.
    a.choiceTimer.update(2.0f);
    town->updateAdventure();
    EXPECT_EQ(a.state, AdventureState::AtHome);
    EXPECT_EQ(a.cachedChoice, AdventureChoice::Stay);
}

TEST_F(CovenantRaidsTest, ANewLevelGivesExperienceOnceAndBadIndexesAreIgnored)
{
    RaidingTown* town = addTown(30.0f, 30.0f);
    Recruit* hero = addRecruit(town, 1);
    Actor* actor = hero->getEntity();
    actor->npc = true;  // an actor gains experience only as a person
    // Folds level and experience into one rising number, so a gain that raises the level and
    // lowers the experience figure still reads as progress. It holds as long as experience stays
    // below a million.
    auto progress = [&] {
        return int64_t(actor->getStat(CharacterStat::Level)) * 1000000 + actor->getStat(CharacterStat::Xp);
    };
    const int64_t start = progress();
    town->levelVisited(0, actor);
    EXPECT_TRUE(town->adventure.visitedLevels[0]);
    EXPECT_EQ(progress(), start) << "the town gives none";
    town->levelVisited(2, actor);
    const int64_t afterFirst = progress();
    EXPECT_GT(afterFirst, start);
    town->levelVisited(2, actor);
    EXPECT_EQ(progress(), afterFirst) << "a level is new once";
    // One below the range, the first index past it, and one far beyond. None may give experience
    // or be marked as visited.
    for (int bad : {-1, world.levelCount, 100000})
        town->levelVisited(bad, actor);
    EXPECT_EQ(progress(), afterFirst);
    EXPECT_FALSE(town->adventure.visitedLevels[world.levelCount]) << "beyond the world's levels";
    town->levelVisited(1, nullptr);
    EXPECT_FALSE(town->adventure.visitedLevels[1]) << "nothing without an entity";
}

TEST_F(CovenantRaidsTest, SharedAdventureXpBefriendsThePartnerAndMakesOthersJealous)
{
    definition.SharedAdventureXp = 100;
    definition.RelationChangeSharedAdventureXp = 6.0f;
    definition.SharedAdventureJealousMinRelation = 40.0f;
    definition.RelationChangeSharedAdventureJealous = -10.0f;
    RaidingTown* town = addTown(30.0f, 30.0f);
    RaidingTown* partner = addTown(60.0f, 30.0f);
    RaidingTown* onlooker = addTown(90.0f, 30.0f);
    addRecruit(town);
    addRecruit(partner);
    // 20 is under the jealousy limit of 40 and 50 is over it. The onlooker therefore resents the
    // town for befriending the partner, but not the partner for befriending the town.
    onlooker->setRelation(partner->index, 20.0f);  // dislikes the partner
    onlooker->setRelation(town->index, 50.0f);

    town->startSharedAdventure(partner);
    EXPECT_EQ(town->adventure.state, AdventureState::Shared);
    // Taken after the shared adventure begins, so that only the experience can account for a later
    // change.
    const float before = town->getRelation(partner->index);
    town->sharedAdventureXp(partner->leader, 60);
    EXPECT_FLOAT_EQ(town->getRelation(partner->index), before);
    // Experience counts only when the partner's leader earns it. Had these 500 been added, the
    // relation would have risen several times over.
    town->sharedAdventureXp(town->leader, 500);  // not the partner's leader
    town->sharedAdventureXp(partner->leader, 60);
    EXPECT_FLOAT_EQ(town->getRelation(partner->index), before + 6.0f);
    EXPECT_FLOAT_EQ(partner->toldChange[town->index], 6.0f);
    // 60 + 60 = 120 reaches the 100 needed for one change. The 100 is spent and 20 carries over to
    // the next.
    EXPECT_FLOAT_EQ(town->sharedXp[partner->index], 20.0f);
    // The onlooker dislikes the partner: its relation to the town falls by 10 x (1 - 20 / 40).
    EXPECT_FLOAT_EQ(onlooker->getRelation(town->index), 45.0f);
    EXPECT_FLOAT_EQ(onlooker->getRelation(partner->index), 20.0f) << "it likes the town well enough";

    // Stopping clears the partner and leaves the state at Back, from where the machine goes on to
    // a town outing as after any other adventure.
    town->stopSharedAdventure(town);
    EXPECT_EQ(town->sharedAdventurePartner, -1);
    EXPECT_EQ(town->adventure.state, AdventureState::Back);
}

}  // namespace
}  // namespace quellmoor_test
