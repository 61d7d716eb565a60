// Melee's chase, swings and give-up, Ranged's firing band and pace, the
// ranges of Approach, and when Retreat runs and ends.

#include <cmath>

#include "entities/Projectile.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

class BehaviorFightingTest : public BehaviorFixture {
protected:
    // The first entry replaces the hound archetype for every test of this class: a chase lasts 2
    // seconds and always starts with a sprint. The archer gets a firing band of 3 to 9 and a
    // projectile name that has no entry, and the retreat data is applied by hand in the retreat
    // test.
    std::string extraEntries() const override
    {
        return "ArchetypeFenHoundQuickToTire overrides ArchetypeFenHound\n{\n    ChaseTime 2\n    SprintChance 1\n}\n"
               "ArchetypeTestArcher\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestArcher\n    CanBeSpawned 0\n"
               "    BehaviorStack BehaviorStackRangedMonster\n    MinFireRange 3\n    MaxFireRange 9\n"
               "    ProjName ProjectileTestMissing\n    ProjAttackSpeed 1.5\n    ProjDamage 4\n}\n"
               "BehaviorDataTestRetreat\n{\n    Type BehaviorData\n    MinRange 3\n    RetreatTime 4\n"
               "    RetreatDistance 6\n    OnHit 1\n}\n"
               "MonsterTestArcher\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestArcher\n"
               "    Name \"Archer\"\n    PluralName \"Archers\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel "
               "12\n}\n";
    }

    int countProjectiles() const
    {
        int n = 0;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i); e && e->kind() == NetworkObjectType::Projectile)
                ++n;
        return n;
    }
};

TEST_F(BehaviorFightingTest, MeleeSwingsAtTheAttackSpeedOfItsActor)
{
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(11.0f, 10.0f);
    hate(hound, player);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    // The stat is in milliseconds and the behaviour adds 0.05 seconds, so a stat of 1000 gives a
    // period of 1.05 seconds.
    const float period = float(hound->getStat(CharacterStat::AttackSpeed)) / 1000.0f + 0.05f;
    // A stat of zero would leave just the added 0.05 and make the spacing checks below
    // meaningless.
    ASSERT_GT(period, 0.05f);

    // Swings are the ticks at which the attack timer starts again.
    Array<int> swings;
    float last = 0.0f;
    for (int t = 0; t < 100; ++t) {
        hound->driveBehaviors(0.05f);
        const float left = melee->getAttackTimer().getRemaining();
        // The remaining time only falls between swings, so a rise means the timer was started
        // again. With last at 0 before the loop, a swing in the very first tick is counted too.
        if (left > last)
            swings.push_back(t);
        last = left;
    }
    ASSERT_GE(swings.count(), 2);
    EXPECT_EQ(swings[0], 0) << "the first swing comes at once";
    EXPECT_FLOAT_EQ(melee->getAttackTimer().getDuration(), period);
    // Swings can only fall on ticks, so their spacing is a range. A period of 1.07 seconds is 21.4
    // ticks, which allows 21 to 23. The 1e-3 keeps a whole number of ticks that divides to 20.9999
    // from being floored to 20.
    const float ticksApart = period / 0.05f;
    for (int i = 1; i < swings.count(); ++i) {
        EXPECT_GE(float(swings[size_t(i)] - swings[size_t(i - 1)]), std::floor(ticksApart + 1e-3f));
        EXPECT_LE(float(swings[size_t(i)] - swings[size_t(i - 1)]), std::ceil(ticksApart) + 1.0f);
    }
}

TEST_F(BehaviorFightingTest, ATargetFleesOnlyWhenItMovesAwayFromTheHunter)
{
    struct Case {
        const char* what;
        // The step the target takes from (14, 10) after melee has remembered its place. The 100
        // degree step ends about 4.15 cells from the hound, farther than the 4 before, and still
        // is no flight: the direction decides, not the distance alone.
        float dx, dy;
        bool fleeing;
    };
    // The hound stands at (10, 10), the target at (14, 10).
    const Case cases[] = {
        {"standing still", 0.0f, 0.0f, false},
        {"stepping towards the hound", -2.0f, 0.0f, false},
        {"running straight away", 2.0f, 0.0f, true},
        {"running away 80 degrees off the line", 2.0f * std::cos(1.396f), 2.0f * std::sin(1.396f), true},
        {"running 100 degrees off the line", 2.0f * std::cos(1.745f), 2.0f * std::sin(1.745f), false},
        {"walking away at a player's pace", 0.2f, 0.0f, true},
        {"shuffling away less than a twentieth of a cell", 0.04f, 0.0f, false},
    };
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(14.0f, 10.0f);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    for (const Case& c : cases) {
        moveTo(hound, 10.0f, 10.0f);
        moveTo(player, 14.0f, 10.0f);
        // Hate from the previous case is wiped so that each case begins with the same single
        // enemy.
        hound->clearEnemies();
        hate(hound, player);
        // Melee is dropped and taken up again, so each case begins with a freshly started
        // behaviour rather than the one left running by the case before.
        hound->setCurrentBehavior(nullptr);
        hound->setCurrentBehavior(melee);
        // This think stores where the target stands; the step made afterwards is measured against
        // that place.
        melee->runThink(0.05f);
        // The think may have moved the hound, so it is put back to keep the line to the target
        // along the x axis, on which the angles of the cases are based.
        moveTo(hound, 10.0f, 10.0f);
        moveTo(player, 14.0f + c.dx, 10.0f + c.dy);
        EXPECT_EQ(melee->isTargetFleeing(), c.fleeing) << c.what;
    }
}

TEST_F(BehaviorFightingTest, AChaseOfAFleeingTargetIsGivenUpAfterTheChaseTime)
{
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(13.0f, 10.0f);
    hate(hound, player);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    const int normalSpeed = hound->getStat(CharacterStat::Movement);

    // The player runs straight away, faster than the hound.
    float x = 13.0f;
    int gaveUpAt = -1;
    bool sprinted = false;
    // The limit of 80 ticks is 4 seconds, twice the chase time, so a chase that never ends fails
    // the check below instead of looping on.
    for (int t = 0; t < 80 && gaveUpAt < 0; ++t) {
        // Half a cell per tick of 0.05 seconds is 10 cells a second.
        x += 0.5f;
        moveTo(player, x, 10.0f);
        tick();
        // Gathered during the chase, because the sprint is over again by the time the loop ends.
        sprinted = sprinted || hound->isSprinting();
        if (hound->getCurrentBehavior() != melee)
            gaveUpAt = t;
    }
    ASSERT_GE(gaveUpAt, 0) << "the chase never ended";
    // Chasing starts at the second think (the first only remembers where the
    // target stood) and must run for more than 2 seconds.
    EXPECT_GT(float(gaveUpAt) * 0.05f, 2.0f);
    // Together the two bounds let the chase end at tick 41 (2.05 seconds) through tick 45 (2.25
    // seconds).
    EXPECT_LT(float(gaveUpAt) * 0.05f, 2.3f);
    EXPECT_TRUE(sprinted) << "SprintChance 1 sprints at the chase start";
    EXPECT_FALSE(hound->isSprinting());
    // Movement must be back at the value read before the chase, so the sprint leaves no lasting
    // change in the stat.
    EXPECT_EQ(hound->getStat(CharacterStat::Movement), normalSpeed);
    EXPECT_EQ(hound->getEnemy(), nullptr);
    EXPECT_EQ(hound->getHateListSize(), 0);
    EXPECT_TRUE(hound->hasGivenUpChase());
    ASSERT_NE(hound->getCurrentBehavior(), nullptr);
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::ReturnHome) << "it heads home in the same think";

    // Given up, it notices nobody until it is hurt.
    moveTo(player, 12.0f, 10.0f);
    // Two seconds with the player standing 2 cells from where the hound first stood.
    for (int t = 0; t < 40; ++t)
        tick();
    EXPECT_EQ(hound->getEnemy(), nullptr);
    // Damage from the player lifts the given-up state, and one tick later the hound has its enemy
    // and melee back.
    CombatSystem::instance()->attackWithDamage(player, hound, 5, DamageType::Physical, false, false);
    tick();
    EXPECT_EQ(hound->getEnemy(), player);
    EXPECT_EQ(hound->getCurrentBehavior(), melee);
}

TEST_F(BehaviorFightingTest, AChaseHoldsForTwoSecondsAfterTheTargetLastFled)
{
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(13.0f, 10.0f);
    hate(hound, player);
    BehaviorMelee* melee = behaviorOf<BehaviorMelee>(hound);
    // A chase time this long keeps the give-up rule out of the way, so only the target's standing
    // still can end the chase.
    melee->chaseTime = 100.0f;
    // The first think records the target's place. The move that follows, 2 cells straight away, is
    // then seen as flight by the next tick.
    hound->driveBehaviors(0.05f);
    moveTo(player, 15.0f, 10.0f);
    tick();
    ASSERT_TRUE(melee->isChasing());
    // The player now stands still.
    int stoppedAt = -1;
    for (int t = 1; t <= 60 && stoppedAt < 0; ++t) {
        tick();
        if (!melee->isChasing())
            stoppedAt = t;
    }
    // If the chase never stops, stoppedAt stays -1 and gives -0.05, which fails here, so no
    // separate check is needed.
    EXPECT_GE(float(stoppedAt) * 0.05f, 1.95f);
    EXPECT_LE(float(stoppedAt) * 0.05f, 2.2f);
}

TEST_F(BehaviorFightingTest, RangedFiresOnlyInsideItsBandAndAtItsPace)
{
    Actor* archer = monster("MonsterTestArcher", 10.0f, 10.0f);
    Player* player = sturdyPlayer(15.0f, 10.0f);
    hate(archer, player);
    BehaviorRanged* ranged = behaviorOf<BehaviorRanged>(archer);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->projectileDamage, 4);

    struct Case {
        float distance;
        bool fires;
    };
    // The distances sit on and just outside MinFireRange 3 and MaxFireRange 9: both ends belong to
    // the band, for starting as well as for going on.
    for (const Case& c : {Case{2.9f, false}, Case{3.0f, true}, Case{9.0f, true}, Case{9.1f, false}}) {
        moveTo(player, 10.0f + c.distance, 10.0f);
        EXPECT_EQ(ranged->shouldRun(), c.fires) << c.distance;
        EXPECT_EQ(ranged->shouldContinue(), c.fires) << c.distance;
    }

    // A projectile name without an entry spawns nothing, but the shot still sets the pace.
    moveTo(player, 15.0f, 10.0f);
    archer->setCurrentBehavior(ranged);
    int shots = 0;
    for (int t = 0; t < 60; ++t) {
        // Timers and think are driven directly, without choosing a behaviour, so ranged stays
        // current for the whole count.
        archer->updateBehaviorTimers(0.05f);
        const float before = ranged->getFireTimer().getRemaining();
        ranged->runThink(0.05f);
        if (ranged->getFireTimer().getRemaining() > before)
            ++shots;
    }
    // Counting from a shot at tick 0, the second comes about tick 30 and a third would be due
    // around tick 60, just after the loop.
    EXPECT_EQ(shots, 2) << "3 seconds at one shot per 1.5 seconds";
    EXPECT_EQ(countProjectiles(), 0);
}

TEST_F(BehaviorFightingTest, RangedSpawnsItsProjectileAtTheEnemy)
{
    Actor* wisp = monster("MonsterMarshWisp", 10.0f, 10.0f);
    Player* player = sturdyPlayer(15.0f, 10.0f);
    hate(wisp, player);
    // One drive both chooses ranged and lets it think, so the first shot is already in the table
    // afterwards.
    wisp->driveBehaviors(0.05f);
    ASSERT_NE(wisp->getCurrentBehavior(), nullptr);
    EXPECT_EQ(wisp->getCurrentBehavior()->getType(), ActorBehavior::Ranged);
    // Also keeps the loop below from passing without having checked a projectile.
    ASSERT_EQ(countProjectiles(), 1);
    for (int i = 0; i < Game::maxEntities; ++i)
        if (auto* shot = Projectile::cast(game->getEntityTable().get(i))) {
            EXPECT_EQ(shot->getLauncher(), wisp);
            EXPECT_EQ(shot->getTarget(), player);
        }
}

TEST_F(BehaviorFightingTest, ApproachClosesInBeyondItsRangeUntilTheOptimalRange)
{
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(30.0f, 10.0f);
    hate(hound, player);
    // Not part of the hound's own behaviours; the test asks and starts it by hand, so no other
    // behaviour competes with it.
    BehaviorApproach approach;
    approach.setActor(hound);
    approach.maxRange = 10.0f;
    approach.maxOptimalRange = 3.0f;
    struct Case {
        float distance;
        bool runs, goesOn;
    };
    // Starting needs more than maxRange, while going on holds down to maxOptimalRange inclusive.
    // Between 3 and 10 an approach under way continues but a new one does not start, which keeps
    // the actor from stopping and starting at a single border.
    for (const Case& c :
         {Case{10.5f, true, true}, Case{10.0f, false, true}, Case{3.0f, false, true}, Case{2.9f, false, false}}) {
        moveTo(player, 10.0f + c.distance, 10.0f);
        EXPECT_EQ(approach.shouldRun(), c.runs) << c.distance;
        EXPECT_EQ(approach.shouldContinue(), c.goesOn) << c.distance;
    }
    moveTo(player, 30.0f, 10.0f);
    approach.activate();
    EXPECT_TRUE(hound->isMoving());
    approach.end();
    EXPECT_FALSE(hound->isMoving());
}

TEST_F(BehaviorFightingTest, RetreatRunsFromCloseEnemiesBrokenMoraleAndHitsButNotFromItsHunter)
{
    Actor* hound = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(12.0f, 10.0f);
    hate(hound, player);
    auto* retreat = new BehaviorRetreat;
    retreat->setActor(hound);
    // Placed first so that it is asked before melee. The list holds the pointer from here on, and
    // the test does not delete it.
    hound->behaviors.insert(hound->behaviors.begin(), retreat);
    retreat->processBehaviorData(Database::instance()->getEntry("BehaviorDataTestRetreat"));

    // One retreat: away along a walk that its arrival ends, then the cooldown.
    hound->selectBehavior();
    ASSERT_EQ(hound->getCurrentBehavior(), retreat) << "the enemy is nearer than MinRange";
    EXPECT_TRUE(hound->isMoving());
    // Reports the end of the walk by hand, so the retreat finishes without the hound having to
    // cover its 6 cells.
    hound->processSimpleEvent(SimpleEvent::PathFindingSuccess, nullptr);
    EXPECT_FALSE(retreat->shouldContinue());
    hound->selectBehavior();
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Melee);
    // The cooldown starts from RetreatTime 4 and may be up to 0.4 seconds longer.
    EXPECT_GE(retreat->getCooldown().getRemaining(), 4.0f);
    EXPECT_LE(retreat->getCooldown().getRemaining(), 4.4f);
    EXPECT_FALSE(retreat->shouldRun()) << "cooling down";

    // Broken morale overrides the cooldown.
    retreat->useMorale = true;
    hound->morale = -1.0f;
    EXPECT_TRUE(retreat->shouldRun());
    // Morale goes back up so that the following checks no longer depend on it.
    hound->morale = 10.0f;

    // After the cooldown, a hit of its own sends it off even from afar.
    hound->updateBehaviorTimers(5.0f);
    // Ten cells away is well beyond MinRange 3. The refusal shows that nearness no longer counts,
    // which leaves the hit event as the cause of the next yes.
    moveTo(player, 20.0f, 10.0f);
    EXPECT_FALSE(retreat->shouldRun());
    hound->fireEventToEffects(Entity::makeEvent(Sentient::successfulHitEvent), true);
    EXPECT_TRUE(retreat->shouldRun());

    // Never from an enemy that hunts it, when told so.
    retreat->dontRunWhenTargeted = true;
    // Nothing else has changed since the yes above, so the flag together with the player's enemy
    // makes the difference, and it stops a retreat under way as well as a new one.
    player->enemy = hound;
    EXPECT_FALSE(retreat->shouldRun());
    EXPECT_FALSE(retreat->shouldContinue());
}

}  // namespace
}  // namespace quellmoor_test
