// The server covenant: taxes, influence, the per-tick update with its
// lifestone alarm, attacks, destruction, deaths and respawn times, the kills
// its members are credited with, and the state record. Covenants are tested through a small subclass with no
// guards, recruits or offers.

#include "covenants/Covenant.h"
#include "entities/CombatSystem.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// The overridden hooks do no work of their own: two return what the test has set and two count
// their calls, so a test can tell whether destruction ran once or twice.
struct TestCovenant : Covenant {
    Sentient* getLeader() override { return leader; }
    Covenant* getDestroyingCovenant() override { return destroyer; }
    void killCovenantMembers() override { ++kills; }
    void fadeOutCovenantMembers() override { ++fades; }

    Sentient* leader = nullptr;
    // Whoever is set here is credited with the destruction; null means that no covenant is.
    Covenant* destroyer = nullptr;
    int kills = 0;
    int fades = 0;
};

// Tests build covenants by hand on a game with small round rule numbers, so each expected value
// can be worked out from the settings below.
class CovenantTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override
    {
        // The cap of 1000 and the 100 needed for a level keep influence sums short, and the two
        // experience multipliers differ, so a mix-up of the kinds would show.
        return "    MaxInfluence 1000\n    InfluenceMultDestroyedCovenant 1\n    InfluenceMultCombatXp 0.5\n"
               "    InfluenceMultQuestXp 2\n    BaseXpNeededEachLevel 100\n    TaxMult 10\n    MaxRecruits 4\n";
    }

    void SetUp() override
    {
        ActorFixture::SetUp();
        // A respawn takes 10 seconds at full lifestone health and 40 at none, and the leader waits
        // twice as long.
        definition.MinRezTime = 10.0f;
        definition.MaxRezTime = 40.0f;
        definition.HeroRezTimeMult = 2.0f;
    }

    // A covenant of the game's list with a lifestone of that health in town at (10, 10).
    TestCovenant* addCovenant(int health = 1000, int maxHealth = 1000)
    {
        // The list takes the covenant over and gives it the index that the treaty and member
        // checks use. All lifestones stand on the same spot, so distances from any town are
        // measured from (10, 10).
        auto* covenant = new TestCovenant;
        game->getCovenants().add(covenant);
        // Every covenant points at the one definition of the fixture, so a change to it would
        // reach all of them.
        covenant->definition = &definition;
        SimEntity* stone = spawn(1, 10.0f, 10.0f);
        stone->maxHealth = maxHealth;
        stone->health = health;
        covenant->setLifestone(stone);
        return covenant;
    }

    SimEntity* spawn(int level, float x, float y)
    {
        auto* entity = new SimEntity;
        // The position and the grid position are set before the entity joins the game, so it is
        // never listed at a place where it does not stand.
        entity->setPosition(Position(level, Vector2(x, y)));
        entity->setGridPosition(entity->position);
        // An entity that was refused still belongs to the caller and is deleted here; after
        // success the game has it and the test must not delete it.
        if (game->addEntity(entity, false, false) == -1) {
            delete entity;
            return nullptr;
        }
        return entity;
    }

    // A player to receive the news.
    Entity* spawnPlayerEntity()
    {
        SimEntity* player = spawn(1, 5.0f, 5.0f);
        // The kind is changed before addPlayer, so the plain entity is already marked as a player
        // when the game lists it as one.
        player->simKind = int(NetworkObjectType::Player);
        game->addPlayer(player);
        return player;
    }

    // The lifestone warnings sent to the one player so far.
    int warnings(Entity* player) const
    {
        // The outbox is not emptied between calls, so the number only grows. A test that starts
        // later has to subtract the count it began with.
        int n = 0;
        for (const String& line : outbox.linesFor(player))
            n += line.find("Lifestone") >= 0 ? 1 : 0;
        return n;
    }

    CovenantDefinition definition;
};

TEST_F(CovenantTest, TaxesAndStrengthFollowTheRules)
{
    TestCovenant* town = addCovenant();
    town->influence.add(CovenantInfluenceComponent::World, 150);  // passes one threshold: 10 taxes
    town->setStat(CovenantStat::GuardCosts, 30);
    EXPECT_EQ(town->getBaseTaxes(), 10);
    // The guard costs are taken off the base: 10 - 30 = -20.
    EXPECT_EQ(town->getTaxes(), -20);
    town->multipliers[size_t(CovenantMultiplierType::Taxes)] = 1.5f;
    // The multiplier works on the result after costs, so -20 x 1.5 is -30. On the base alone it
    // would have been 15 - 30 = -15.
    EXPECT_EQ(town->getTaxes(), -30);

    // The multipliers stand in the order of the powers, House first and Lifestone last: 2 x 1.0 +
    // 1 x 0.5 + 2 x 0.25 = 3. Cutting each part to a whole number first would give 2.
    rules->CovenantPowerMult = {1.0f, 0.5f, 0.0f, 0.0f, 0.25f};
    town->setPower(CovenantPower::House, 2);
    town->setPower(CovenantPower::Influence, 1);
    town->setPower(CovenantPower::Lifestone, 2);
    EXPECT_EQ(town->getStrength(), 3) << "2 + 0.5 + 0.5 summed before rounding";
}

TEST_F(CovenantTest, InfluenceIsCappedAndTransfersLoseWhatTheCapCuts)
{
    CovenantInfluence giver, taker;
    giver.add(CovenantInfluenceComponent::Adventure, 400);
    giver.add(CovenantInfluenceComponent::World, 500);
    // The cap holds for the total of all parts. 400 + 500 leaves room for 100 of these 300, and
    // the part becomes 500 and not 700.
    giver.add(CovenantInfluenceComponent::Adventure, 300);
    EXPECT_EQ(giver.getPart(CovenantInfluenceComponent::Adventure), 500) << "only 100 fit under 1000";
    giver.add(CovenantInfluenceComponent::Competition, 5);
    EXPECT_EQ(giver.getTotal(), 1000);

    taker.add(CovenantInfluenceComponent::Transferred, INT32_MAX);
    EXPECT_EQ(taker.getPart(CovenantInfluenceComponent::Transferred), 1000) << "no overflow past the cap";
    // The giver pays the full 50, as a negative Transferred part, although the taker stands at its
    // cap and gains nothing. The sum over both covenants therefore shrinks.
    giver.transferTo(taker, 50);
    EXPECT_EQ(giver.getPart(CovenantInfluenceComponent::Transferred), -50);
    EXPECT_EQ(taker.getTotal(), 1000);

    CovenantInfluence destroyer;
    CovenantInfluence victim;
    victim.add(CovenantInfluenceComponent::Adventure, 10);
    victim.add(CovenantInfluenceComponent::Transferred, 300);
    // Only the 10 earned points count: 10 x 1.5 = 15. With the transferred 300 included it would
    // be 465.
    EXPECT_EQ(destroyer.addCompetition(victim, 1.5f), 15) << "the Transferred part earns nothing";
}

TEST_F(CovenantTest, ExperienceOfEachKindFeedsItsPart)
{
    TestCovenant* town = addCovenant();
    // The level share is taken from the rules instead of being written as a number, so the test
    // does not depend on its value.
    const float p = rules->getLevelDifferencePercent(1, 1);
    town->addInfluenceFromXp(1, 0, 4);
    // Kind 0 uses the combat multiplier and kind 2 the quest multiplier. If p is 1, the first call
    // gives 4 x 0.5 = 2 and the second 1 x 2 = 2, each in a different part.
    EXPECT_EQ(town->influence.getPart(CovenantInfluenceComponent::Adventure), int(p * 4 * 0.5f));
    town->addInfluenceFromXp(1, 2, 1);
    EXPECT_EQ(town->influence.getPart(CovenantInfluenceComponent::World), int(p * 2));
    const int world = town->influence.getTotal();
    // The amount of 100 is large enough that it would be seen in the total if it reached any part.
    town->addInfluenceFromXp(1, 5, 100);
    EXPECT_EQ(town->influence.getTotal(), world) << "an unknown kind adds nothing";
}

TEST_F(CovenantTest, TheLifestoneAlarmWarnsOnceUntilHealthRecovers)
{
    Entity* player = spawnPlayerEntity();
    TestCovenant* town = addCovenant();
    Entity* stone = town->getLifestone();
    struct Step {
        int health;
        int warningsAfter;
        float markAfter;
    };
    // Falling past both marks at once warns once; the quarter mark rearms above 0.3.
    const Step fall[] = {{600, 0, 0.6f}, {200, 1, 0.2f}, {280, 1, 0.2f}, {310, 1, 0.31f}, {240, 2, 0.24f}};
    for (const Step& step : fall) {
        // Health is written straight to the stone; the covenant notices the change only in think,
        // by comparing it with the mark.
        stone->health = step.health;
        town->think(0.05f);
        EXPECT_EQ(warnings(player), step.warningsAfter) << "at " << step.health;
        EXPECT_FLOAT_EQ(town->alarmMark, step.markAfter) << "at " << step.health;
    }

    // A second covenant starts with an unused mark. The warnings of the first remain in the
    // outbox, so they are counted now and subtracted below.
    TestCovenant* other = addCovenant();
    stone = other->getLifestone();
    const int before = warnings(player);
    // The half mark rearms only above 0.55.
    const Step half[] = {{400, 1, 0.4f}, {520, 1, 0.4f}, {450, 1, 0.4f}, {560, 1, 0.56f}, {490, 2, 0.49f}};
    for (const Step& step : half) {
        stone->health = step.health;
        other->think(0.05f);
        EXPECT_EQ(warnings(player) - before, step.warningsAfter) << "at " << step.health;
        EXPECT_FLOAT_EQ(other->alarmMark, step.markAfter) << "at " << step.health;
    }
}

TEST_F(CovenantTest, RegenerationBelowHalfIsHalvedBeforeRandomRounding)
{
    TestCovenant* town = addCovenant(100, 1000);
    // Below half health the 3 becomes 1.5, and the random rounding makes it 1 or 2. Rounding
    // before halving could never give both results.
    town->regenPerMinute = 180;  // 3 per second
    Entity* stone = town->getLifestone();
    bool sawOne = false, sawTwo = false;
    // At most 2 points a pass add up to 128, so the health ends at 228 or less and stays below
    // half of 1000 throughout. Over 64 passes it is next to impossible to see only one of the two
    // results.
    for (int i = 0; i < 64; ++i) {
        const int before = stone->health;
        town->think(1.0f);
        const int gained = stone->health - before;
        ASSERT_TRUE(gained == 1 || gained == 2) << gained;
        sawOne |= gained == 1;
        sawTwo |= gained == 2;
    }
    EXPECT_TRUE(sawOne && sawTwo);
    // One point is missing and the full rate of 3 applies up here, so only the cap can bring the
    // result to 1000.
    stone->health = 999;
    town->think(1.0f);
    EXPECT_EQ(stone->health, 1000) << "capped at the maximum";
}

TEST_F(CovenantTest, AnAttackNearTownRaisesTheAlarmForTenSeconds)
{
    TestCovenant* town = addCovenant();
    SimEntity* attacker = spawn(1, 0.0f, 0.0f);
    struct Case {
        float x;
        bool quiet;
        bool alarmed;
    };
    // The alarm reaches 200 fine units, ten cells, from the town at (10, 10).
    const Case cases[] = {{18.0f, false, true}, {22.0f, false, false}, {18.0f, true, false}};
    for (const Case& c : cases) {
        // An alarm left from the case before would still be running, since the clock does not move
        // inside this loop.
        town->clearAlarm();
        SimEntity* victim = spawn(1, c.x, 10.0f);
        town->memberAttacked(victim, attacker, 5.0f, c.quiet);
        EXPECT_EQ(town->isAlarmed(), c.alarmed) << c.x << (c.quiet ? " quiet" : "");
    }
    town->memberAttacked(spawn(1, 18.0f, 10.0f), attacker, 5.0f, false);
    // The clock is moved by hand, so nothing else in the game happens meanwhile. 9.9 seconds are
    // within the ten, and 9.9 + 0.2 = 10.1 are past them.
    game->clock.time = game->clock.time + 9.9f;
    EXPECT_TRUE(town->isAlarmed());
    game->clock.time = game->clock.time + 0.2f;
    EXPECT_FALSE(town->isAlarmed());
}

TEST_F(CovenantTest, AnAttackByAnotherCovenantsMemberMeansWar)
{
    TestCovenant* town = addCovenant();
    TestCovenant* raiders = addCovenant();
    SimEntity* attacker = spawn(1, 30.0f, 10.0f);
    attacker->covenantId = raiders->index;
    // The attack is marked quiet, and war follows all the same: quiet holds back the alarm but not
    // the treaty. The stone still has its health, so the town is not destroyed.
    town->memberAttacked(town->getLifestone(), attacker, 5.0f, true);
    EXPECT_EQ(town->getTreaty(raiders->index), CovenantTreaty::War);
    EXPECT_EQ(raiders->getTreaty(town->index), CovenantTreaty::War);
    EXPECT_FALSE(town->destroyed);
}

TEST_F(CovenantTest, KillingTheLifestoneDestroysTheCovenantOnce)
{
    TestCovenant* town = addCovenant();
    TestCovenant* raiders = addCovenant();
    TestCovenant* friends = addCovenant();
    // Each covenant keeps its own record of a treaty or trade route, so both directions have to be
    // set here and checked again afterwards.
    town->setTreaty(friends->index, CovenantTreaty::Alliance);
    friends->setTreaty(town->index, CovenantTreaty::Alliance);
    town->setTradeRoute(friends->index, TradeRoute::Large);
    friends->setTradeRoute(town->index, TradeRoute::Large);
    town->setTreaty(raiders->index, CovenantTreaty::War);
    raiders->setTreaty(town->index, CovenantTreaty::War);
    town->influence.add(CovenantInfluenceComponent::Adventure, 40);
    town->destroyer = raiders;

    Entity* stone = town->getLifestone();
    // The health is brought to zero before the attack is reported; the covenant falls because the
    // report finds its lifestone dead.
    stone->health = 0;
    SimEntity* attacker = spawn(1, 12.0f, 10.0f);
    town->memberAttacked(stone, attacker, 50.0f, false);
    EXPECT_TRUE(town->destroyed);
    EXPECT_EQ(town->kills, 1);
    EXPECT_EQ(town->getInfluence(), 0);
    EXPECT_EQ(town->getPower(CovenantPower::Lifestone), 0);
    // The 40 earned influence goes over at a multiplier of 1, while the town's own influence is
    // cleared.
    EXPECT_EQ(raiders->influence.getPart(CovenantInfluenceComponent::Competition), 40);
    // The enemy and the ally end alike: war and alliance both turn into peace, and the routes are
    // gone on both sides.
    for (TestCovenant* other : {raiders, friends}) {
        EXPECT_EQ(town->getTreaty(other->index), CovenantTreaty::Peace);
        EXPECT_EQ(other->getTreaty(town->index), CovenantTreaty::Peace);
        EXPECT_EQ(town->getTradeRoute(other->index), TradeRoute::None);
        EXPECT_EQ(other->getTradeRoute(town->index), TradeRoute::None);
    }

    // A second destruction must change nothing, or the members would be killed and the destroyer
    // rewarded twice.
    town->destroy(attacker, true, true);
    EXPECT_EQ(town->kills, 1);
    EXPECT_EQ(raiders->influence.getPart(CovenantInfluenceComponent::Competition), 40);
    // A negative time means that there is no respawn, unlike the 0 that a null member gets.
    EXPECT_EQ(town->getRespawnTime(attacker), -1.0f);
    const int health = stone->health;
    // 6000 a minute is 100 points in this one second, so a covenant that still regenerated would
    // be noticed at once.
    town->regenPerMinute = 6000;
    town->think(1.0f);
    EXPECT_EQ(stone->health, health) << "a destroyed covenant thinks no more";
}

TEST_F(CovenantTest, ThePointInFrontOfTheLifestoneIsTenCellsAlong)
{
    TestCovenant* town = addCovenant();
    const Position front = town->getLifestoneFrontPosition();
    const Position stone = town->getLifestone()->getPosition();
    EXPECT_EQ(front.level, stone.level);
    // 200 fine units at 20 to a cell are 10 cells, all of them along x, which is why y must stay
    // the same.
    EXPECT_NEAR(front.x - stone.x, 10.0f, 1.0f) << "200 fine units, within the grid's snap";
    EXPECT_NEAR(front.y, stone.y, 1.0f);
}

TEST_F(CovenantTest, TheDestroyerEarnsCompetitionByItsOwnInfluenceMultiplier)
{
    TestCovenant* town = addCovenant();
    TestCovenant* raiders = addCovenant();
    town->influence.add(CovenantInfluenceComponent::Adventure, 40);
    // The multiplier is set on the destroyer and not on the fallen town: 40 x 1.5 = 60. The
    // victory rules are called directly, so the rest of the destruction plays no part.
    raiders->multipliers[size_t(CovenantMultiplierType::Influence)] = 1.5f;
    game->victory.townDestroyed(town, raiders);
    EXPECT_EQ(raiders->influence.getPart(CovenantInfluenceComponent::Competition), 60);
}

TEST_F(CovenantTest, EquipmentValueCountsTheWornSlotsWithTheirStacks)
{
    EXPECT_EQ(Covenant::getEquipmentValue(nullptr), 0);
    EXPECT_EQ(Covenant::getSentientEquipmentValue(nullptr), 0);
    TestCovenant* town = addCovenant();
    EXPECT_EQ(town->getLeaderItem(1, 0), nullptr) << "no leader";
    Inventory worn;
    worn.setNumSlots(Covenant::equipmentGroup, Covenant::equipmentSlots);
    worn.setNumSlots(2, 1);
    struct Placed {
        int group, slot, count;
    };
    // Slot 17 is the last one that counts and holds a stack of 3, so both the upper end and the
    // stack size are tested. The item in group 2 lies in a bag and must be left out.
    const Placed placed[] = {{1, 0, 1}, {1, 17, 3}, {2, 0, 1}};
    int expected = 0;
    for (const Placed& p : placed) {
        Item* item = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
        ASSERT_NE(item, nullptr);
        item->count = p.count;
        worn.setItem(p.group, p.slot, item);
        if (p.group == 1 && p.slot < 18)
            expected += item->getValue(true);
    }
    // Without this check, worthless bread would let the comparison pass with 0 on both sides.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(Covenant::getEquipmentValue(&worn), expected) << "slots 0-17 of the equipment group only";
}

TEST_F(CovenantTest, MemberDeathsWearTheLifestoneDownToAQuarter)
{
    TestCovenant* town = addCovenant(300, 1000);
    Actor* member = spawnActor("MonsterTownsfolk", 1, 20.0f, 20.0f);
    ASSERT_NE(member, nullptr);
    member->maxHealth = 200;
    town->onMemberDied(member);
    // The stone goes from 300 to 250, a quarter of its maximum of 1000, which is as low as deaths
    // can bring it.
    EXPECT_EQ(town->getHealth(), 250);
    // Already under the quarter, the health neither falls further nor gets lifted back to 250.
    town->setHealth(240);
    town->onMemberDied(member);
    EXPECT_EQ(town->getHealth(), 240);
    town->onMemberDied(nullptr);
    EXPECT_EQ(town->getHealth(), 240);
}

TEST_F(CovenantTest, RespawnTimesFollowTheLifestonesHealth)
{
    TestCovenant* town = addCovenant();
    Actor* leader = spawnActor("MonsterTownsfolk", 1, 20.0f, 20.0f);
    Actor* member = spawnActor("MonsterTownsfolk", 1, 22.0f, 20.0f);
    town->leader = leader;
    // At full health the shortest time of 10 applies, doubled for the leader. At half health a
    // member waits midway between 10 and 40, so 25 seconds.
    EXPECT_FLOAT_EQ(town->getRespawnTime(leader), 20.0f);
    EXPECT_FLOAT_EQ(town->getRespawnTime(member), 10.0f);
    town->setHealth(500);
    EXPECT_FLOAT_EQ(town->getRespawnTime(member), 25.0f);
    EXPECT_FLOAT_EQ(town->getRespawnTime(nullptr), 0.0f);
}

TEST_F(CovenantTest, WithoutALifestoneHealthIsZeroAndItsOperationsDoNothing)
{
    auto* town = new TestCovenant;
    game->getCovenants().add(town);
    // With no stone to hold the numbers, the setters have nowhere to store them, and the getters
    // report 0 instead of failing.
    town->setHealth(50);
    town->setMaxHealth(80);
    EXPECT_EQ(town->getHealth(), 0);
    EXPECT_EQ(town->getMaxHealth(), 0);
    EXPECT_FLOAT_EQ(town->getHealthFraction(), 0.0f);
    // The tick, a member's death and the state record must all get by without a lifestone; the
    // record is still written.
    town->think(1.0f);
    town->onMemberDied(nullptr);
    PackedData state;
    town->writeState(state);
    EXPECT_GT(state.size(), 0);
}

TEST_F(CovenantTest, TheStateRecordCarriesEveryRelationship)
{
    TestCovenant* town = addCovenant(700, 1000);
    TestCovenant* other = addCovenant();
    town->name = "Eastmarch";
    town->influence.add(CovenantInfluenceComponent::Competition, 12);
    town->setRelation(other->index, 70.0f);
    town->setTreaty(other->index, CovenantTreaty::NonAggressionPact);
    town->setTradeRoute(other->index, TradeRoute::Medium, Time(1, 2, 3, 4.0f));
    town->raidTarget = other->index;
    town->enemyKills = 4;

    PackedData out;
    out.setBitPacked(true);
    town->writeState(out);
    // From here every read has to match the writer in type and order, since the record is read as
    // one sequence. A field added to writeState must be added here at the same place.
    out.rewind();
    EXPECT_EQ(out.readInt(), -1);
    EXPECT_EQ(out.readString(), "Eastmarch");
    EXPECT_EQ(Position::read(out).level, 1);
    EXPECT_FALSE(out.readBool());
    EXPECT_EQ(out.readInt(), 0);
    EXPECT_EQ(out.readInt(), 12);
    // The skipped fields are 2 influence parts and 1 + 4 + 1 further numbers, eight in all; they
    // are read only to reach the level.
    for (int i = 0; i < 2 + 6; ++i)
        (void)out.readInt();  // World, Transferred, guard costs, four powers, money
    EXPECT_EQ(out.readInt(), 1) << "level";
    EXPECT_EQ(out.readInt(), 700);
    EXPECT_EQ(out.readInt(), 1000);
    // One block of four fields is written for every covenant of the list, the town itself
    // included. All are read, even where nothing is checked, because the fields behind them would
    // otherwise be misread.
    for (int i = 0; i < game->getCovenants().count(); ++i) {
        const float relation = out.readFloat();
        const int treaty = out.readInt();
        const int route = out.readInt();
        Time start;
        start.readPackedData(out);
        if (i == other->index) {
            EXPECT_FLOAT_EQ(relation, 70.0f);
            EXPECT_EQ(treaty, int(CovenantTreaty::NonAggressionPact));
            EXPECT_EQ(route, int(TradeRoute::Medium));
            EXPECT_TRUE(start == Time(1, 2, 3, 4.0f));
        }
    }
    EXPECT_EQ(out.readInt(), 0) << "the raid target the computer covenant reports";
    EXPECT_EQ(out.readInt(), 0) << "no traits";
    EXPECT_EQ(out.readInt(), 0) << "no leader's gold";
    EXPECT_FALSE(out.readBool());
    // The covenant's own raid target comes near the end, apart from the earlier field that reads 0
    // here.
    EXPECT_EQ(out.readInt(), other->index);
    EXPECT_EQ(out.readInt(), 4) << "the kills outside the covenant, last";
    // Reading past the end would have set the error, so this confirms that the record was long
    // enough for all the reads above.
    EXPECT_FALSE(out.hasReadError());
}

TEST_F(CovenantTest, AKillIsCreditedToTheKillersCovenantOnlyWhenTheVictimIsOutsideIt)
{
    TestCovenant* town = addCovenant();
    TestCovenant* rivals = addCovenant();
    struct Case {
        const char* what;
        int killerCovenant;  // 0 town, 1 rivals, -1 none
        int victimCovenant;
        bool victimLives;  // a sentient, else a plain object
        int townKills, rivalKills;
    };
    const Case cases[] = {
        {"a member kills a wild monster", 0, -1, true, 1, 0},
        {"a member kills another covenant's member", 0, 1, true, 1, 0},
        {"a monster of nobody's covenant kills a member", -1, 0, true, 0, 0},
        {"a member kills one of its own", 0, 0, true, 0, 0},
        {"a member breaks an object", 0, -1, false, 0, 0},
    };
    // The case numbers 0 and 1 are places in this array and not covenant indexes; the real index
    // is looked up through it below.
    const TestCovenant* covenants[] = {town, rivals};
    for (const Case& c : cases) {
        // The kills add up on the covenants, so both counts are cleared to let every case stand
        // alone.
        town->enemyKills = 0;
        rivals->enemyKills = 0;
        Actor* killer = spawnActor("MonsterFenHound", 1, 40.0f, 40.0f);
        // The cast gives both branches a common type, as an actor and a plain entity are different
        // classes.
        Entity* victim = c.victimLives ? static_cast<Entity*>(spawnActor("MonsterFenHound", 1, 42.0f, 40.0f))
                                       : spawn(1, 42.0f, 40.0f);
        ASSERT_TRUE(killer && victim) << c.what;
        killer->covenantId = c.killerCovenant < 0 ? -1 : covenants[c.killerCovenant]->index;
        victim->covenantId = c.victimCovenant < 0 ? -1 : covenants[c.victimCovenant]->index;
        // The kill is reported directly, without a fight, so the result depends only on the two
        // covenant ids and on what kind of thing the victim is.
        CombatSystem::instance()->onKill(victim, killer, true, nullptr);
        EXPECT_EQ(town->enemyKills, c.townKills) << c.what;
        EXPECT_EQ(rivals->enemyKills, c.rivalKills) << c.what;
    }
}

TEST_F(CovenantTest, TheStrongestLiveCovenantWinsTiesByListOrder)
{
    // Only the House power counts here, so the strengths are simply the 5, 9 and 9 set below.
    rules->CovenantPowerMult = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(game->getCovenants().strongest(), nullptr);
    TestCovenant* first = addCovenant();
    TestCovenant* second = addCovenant();
    TestCovenant* third = addCovenant();
    first->setPower(CovenantPower::House, 5);
    second->setPower(CovenantPower::House, 9);
    third->setPower(CovenantPower::House, 9);
    EXPECT_EQ(game->getCovenants().strongest(), second);
    // Only the flag is set and destroy is not called, so the power of 9 remains and the flag alone
    // must rule the covenant out. The third then wins with 9 against 5.
    second->destroyed = true;
    EXPECT_EQ(game->getCovenants().strongest(), third);
}

}  // namespace
}  // namespace quellmoor_test
