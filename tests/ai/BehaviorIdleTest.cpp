// Idle's patrol between home and a goal near home, its facing and calls,
// and how Sleep lets an actor fall asleep and wake again.

#include <cmath>
#include <cstdlib>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

// These tests run on monsters defined in extraEntries(), whose timing and chances are fixed so
// that a short run of ticks is enough. TestWanderer shows the walking, TestRooted the calls, and
// the ordinary FenHound serves as the contrast.
class BehaviorIdleTest : public BehaviorFixture {
protected:
    // Every think is a wander step and every pause is over at once.
    std::string extraEntries() const override
    {
        // Rooted takes everything from Restless and adds DontMove, so both call with chance 1 at
        // intervals of 1 second. The answer chance of 0 is chosen to differ from that 1, which
        // lets a test see which of the two is in force. The wanderer's stack holds only Idle and
        // Sleep and its aggression range is 0, so neither a fight nor a walk home can interrupt a
        // patrol.
        return "BehaviorDataTestRestless\n{\n    Type BehaviorData\n    IdleDistance 1000\n    MaxSoundDistance 30\n"
               "    IdleSoundChance 1\n    IdleSoundAnswerChance 0\n    MinIdleSoundTime 1\n    MaxIdleSoundTime 1\n}\n"
               "BehaviorDataTestRooted\n{\n    Base BehaviorDataTestRestless\n    DontMove 1\n}\n"
               "CallGroupTestHowlers\n{\n    Type BehaviorData\n}\n"
               "BehaviorStackTestIdle\n{\n    Type BehaviorStack\n    Behavior Idle\n    Behavior Sleep\n}\n"
               "ArchetypeTestWanderer\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestWanderer\n    CanBeSpawned "
               "0\n"
               "    BehaviorStack BehaviorStackTestIdle\n"
               "    IdleData BehaviorDataTestRestless\n    BaseAggressionRange 0\n}\n"
               "MonsterTestWanderer\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestWanderer\n"
               "    Name \"Wanderer\"\n    PluralName \"Wanderers\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel "
               "12\n}\n"
               "ArchetypeTestRooted\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestRooted\n    CanBeSpawned 0\n"
               "    IdleData BehaviorDataTestRooted\n    IdleCallGroupName CallGroupTestHowlers\n}\n"
               "MonsterTestRooted\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestRooted\n"
               "    Name \"Rooted\"\n    PluralName \"Rooted\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel "
               "12\n}\n";
    }
};

TEST_F(BehaviorIdleTest, IdlePatrolsBetweenHomeAndAReachableGoalNearHome)
{
    // Idle wants an actor only while a player is within its idle distance, so a player is needed
    // even here. It stands about 50 cells off and selects nothing, so it does not hold the
    // wanderer.
    sturdyPlayer(5.0f, 5.0f);
    Actor* wanderer = monster("MonsterTestWanderer", 40.5f, 40.5f);
    const Position home = wanderer->getHomePosition();
    auto* idle = behaviorOf<BehaviorIdle>(wanderer);
    EXPECT_EQ(BehaviorIdle::getPatrolHalfWidth(), 12.5f) << "250 fine units, within one path search's 25 cells";
    EXPECT_EQ(BehaviorIdle::getPatrolHalfHeight(), 10.0f);

    bool reachedGoal = false;
    bool backHome = false;
    // The loop ends as soon as the wanderer is back, and 2000 ticks is only the upper limit.
    for (int t = 0; t < 2000 && !backHome; ++t) {
        tick();
        ASSERT_EQ(wanderer->getCurrentBehavior(), idle);
        // Between patrols there may be no goal, and getPatrolGoal() is read only once one is set.
        if (!idle->hasPatrolGoal())
            continue;
        const Position& goal = idle->getPatrolGoal();
        // The bounds are twice the patrol's half sizes: 2 * 12.5 = 25 across and 2 * 10 = 20 down.
        ASSERT_LE(std::fabs(goal.x - home.x), 25.0f);
        ASSERT_LE(std::fabs(goal.y - home.y), 20.0f);
        // Reaching the goal is remembered, since the goal may be gone or changed by the time the
        // wanderer returns.
        reachedGoal = reachedGoal || wanderer->position.getDistanceTo(goal) < 0.75f;
        // The wanderer starts at home, so being there counts only after the goal was reached.
        backHome = reachedGoal && wanderer->position.getDistanceTo(home) < 0.75f;
    }
    EXPECT_TRUE(reachedGoal);
    EXPECT_TRUE(backHome) << "out to the goal and back home";
}

// A player who stands by and has it selected (talking, trading) holds it:
// walking off would leave the player's requests out of reach.
TEST_F(BehaviorIdleTest, IdleStaysWhileTheNearestPlayerHasItSelectedAndWalksOnAfter)
{
    Player* player = sturdyPlayer(42.5f, 40.5f);
    Actor* wanderer = monster("MonsterTestWanderer", 40.5f, 40.5f);
    const Position start = wanderer->position;
    auto* idle = behaviorOf<BehaviorIdle>(wanderer);
    player->selectedEntity = wanderer;
    // The check runs on every tick, not just at the end, so walking off and coming back would be
    // caught as well.
    for (int t = 0; t < 400; ++t) {
        tick();
        ASSERT_LT(wanderer->position.getDistanceTo(start), 0.75f) << "walked off at tick " << t;
    }
    player->selectedEntity = nullptr;
    bool walked = false;
    for (int t = 0; t < 400 && !walked; ++t) {
        tick();
        // Both conditions are needed: isWalking() alone could be a walk that gets nowhere, and
        // distance alone could come from something other than the patrol.
        walked = idle->isWalking() && wanderer->position.getDistanceTo(start) > 0.75f;
    }
    EXPECT_TRUE(walked) << "let go, it patrols again";
}

// The wanderer's home is the middle cell, (40, 40), of a closed pen.
TEST_F(BehaviorIdleTest, AGoalNoPathReachesIsNotTaken)
{
    sturdyPlayer(5.0f, 5.0f);
    Actor* wanderer = monster("MonsterTestWanderer", 40.5f, 40.5f);
    // A pen of 3 by 3 cells around its home.
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (std::abs(dx) == 2 || std::abs(dy) == 2)
                world.block(1, 40 + dx, 40 + dy);
    auto* idle = behaviorOf<BehaviorIdle>(wanderer);
    for (int t = 0; t < 100; ++t) {
        tick();
        // A goal in the pen's own wall counts as reached from the cell beside it;
        // one beyond the wall has no path and is never taken.
        if (idle->hasPatrolGoal()) {
            // The farthest wall cell is a corner, offset 2 on both axes: the square root of 8 is
            // about 2.83, just under 2.9.
            ASSERT_LE(idle->getPatrolGoal().getDistanceTo(wanderer->getHomePosition()), 2.9f);
        }
        // A corner of the free cells is offset 1 on both axes, about 1.42 from home, so 1.5 means
        // it never left the pen.
        ASSERT_LE(wanderer->position.getDistanceTo(wanderer->getHomePosition()), 1.5f);
    }
}

TEST_F(BehaviorIdleTest, AnActorThatMustNotMoveStaysAndStillCalls)
{
    Player* player = sturdyPlayer(45.0f, 40.0f);
    Actor* rooted = monster("MonsterTestRooted", 40.0f, 40.0f);
    auto* idle = behaviorOf<BehaviorIdle>(rooted);
    rooted->setCurrentBehavior(idle);
    // Sounds sent while the monster was set up must not count as idle calls.
    outbox.sounds.clear();
    for (int t = 0; t < 60; ++t) {
        // runThink() is called directly, without tick(), so the timers must be moved on by hand.
        // Sixty steps of 0.05 are 3 seconds, enough for a sound interval of 1 second to run out.
        rooted->updateBehaviorTimers(0.05f);
        idle->runThink(0.05f);
    }
    EXPECT_FALSE(idle->isWalking());
    EXPECT_FALSE(rooted->isMoving());
    EXPECT_FALSE(outbox.sounds.empty()) << "idle sounds go on";

    // Facing the enemy is for actors that may move.
    const int towards = int((player->position - rooted->position).getDirection());
    hate(rooted, player);
    // Four of eight directions further on is the opposite way, for instance 6 becomes (6 + 4) % 8
    // = 2. Starting with its back to the enemy, any turn towards it would show.
    rooted->setFacing((towards + 4) % 8);
    idle->runThink(0.05f);
    EXPECT_EQ(rooted->getFacing(), (towards + 4) % 8);
    // The same think with a hound that may move, to show that it is DontMove that stops the
    // turning and not a missing enemy.
    Actor* hound = monster("MonsterFenHound", 40.0f, 44.0f);
    hate(hound, player);
    auto* houndIdle = behaviorOf<BehaviorIdle>(hound);
    hound->setCurrentBehavior(houndIdle);
    hound->setFacing(0);
    houndIdle->runThink(0.05f);
    EXPECT_EQ(hound->getFacing(), int((player->position - hound->position).getDirection()));
}

// The player is moved between 20 and 40 cells away, to either side of the idle distance of 30 set
// here.
TEST_F(BehaviorIdleTest, IdleWantsTheActorOnlyWhileAPlayerIsNearButFinishesItsWalk)
{
    Player* player = sturdyPlayer(60.0f, 40.0f);
    Actor* wanderer = monster("MonsterTestWanderer", 40.0f, 40.0f);
    auto* idle = behaviorOf<BehaviorIdle>(wanderer);
    idle->idleDistance = 30.0f;
    EXPECT_TRUE(idle->shouldRun());
    moveTo(player, 80.0f, 40.0f);
    EXPECT_FALSE(idle->shouldRun());
    EXPECT_FALSE(idle->shouldContinue());

    moveTo(player, 60.0f, 40.0f);
    // The walk has to be under way before the player leaves, because without one shouldContinue()
    // is false at 40 cells, as checked above.
    for (int t = 0; t < 400 && !idle->isWalking(); ++t)
        tick();
    ASSERT_TRUE(idle->isWalking());
    moveTo(player, 80.0f, 40.0f);
    EXPECT_TRUE(idle->shouldContinue()) << "a walk under way is finished";
}

// The stranger stands between caller and listener, nearer to the call, so distance cannot be the
// reason it does not answer.
TEST_F(BehaviorIdleTest, ACallIsAnsweredOnceByActorsOfTheSameGroup)
{
    sturdyPlayer(50.0f, 40.0f);
    Actor* caller = monster("MonsterTestRooted", 40.0f, 40.0f);
    Actor* listener = monster("MonsterTestRooted", 44.0f, 40.0f);
    Actor* stranger = monster("MonsterFenHound", 42.0f, 40.0f);
    // Selecting by hand puts each of them in Idle without a tick, which might already set off a
    // call. The checks below make sure the stranger idles too, so that its silence comes from its
    // group.
    for (Actor* a : {caller, listener, stranger})
        a->selectBehavior();
    auto* heard = behaviorOf<BehaviorIdle>(listener);
    ASSERT_EQ(listener->getCurrentBehavior(), heard);
    ASSERT_EQ(stranger->getCurrentBehavior(), behaviorOf<BehaviorIdle>(stranger));

    auto* calling = behaviorOf<BehaviorIdle>(caller);
    // One second is the whole sound interval, so the next think makes the call, with chance 1.
    caller->updateBehaviorTimers(1.0f);
    calling->runThink(0.05f);
    EXPECT_TRUE(heard->isAnswerPending());
    EXPECT_FALSE(behaviorOf<BehaviorIdle>(stranger)->isAnswerPending()) << "another group does not answer";
    EXPECT_EQ(heard->getSoundChance(), 0.0f) << "the answer chance replaces the idle sound chance";

    // The answer is used at the next sound check, and only there.
    listener->updateBehaviorTimers(1.0f);
    // This sound check uses up the answer, whatever its chance was, and the chance goes back from
    // 0 to the idle 1.
    heard->runThink(0.05f);
    EXPECT_FALSE(heard->isAnswerPending());
    EXPECT_EQ(heard->getSoundChance(), 1.0f);
}

// Two distances matter: Idle's own idle distance decides whether Idle wants the hound, and the
// wake distance whether a sleeping one wakes. The player stands at 22 or 40 cells.
TEST_F(BehaviorIdleTest, AnActorFallsAsleepOnlyInSleepAndWakesWhenAPlayerComesNear)
{
    Player* player = sturdyPlayer(62.0f, 40.0f);
    Actor* hound = monster("MonsterFenHound", 40.0f, 40.0f);
    // No walk under way to hold Idle.
    behaviorOf<BehaviorIdle>(hound)->pauseTimer.setMinMax(100.0f, 100.0f);
    tick(2);
    ASSERT_EQ(hound->getCurrentBehavior(), behaviorOf<BehaviorIdle>(hound));

    // Beyond the wake distance (30) but inside a longer idle distance, Idle
    // goes on and keeps the hound awake.
    behaviorOf<BehaviorIdle>(hound)->idleDistance = 100.0f;
    moveTo(player, 80.0f, 40.0f);
    tick(30);
    EXPECT_TRUE(hound->isAwake());
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Idle);

    // At 40 cells the player is now outside the idle distance too. Idle gives the hound up, Sleep
    // takes over, and only then may it fall asleep.
    behaviorOf<BehaviorIdle>(hound)->idleDistance = 30.0f;
    tick(30);
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Sleep);
    EXPECT_FALSE(hound->isAwake());

    moveTo(player, 62.0f, 40.0f);
    tick(30);
    EXPECT_TRUE(hound->isAwake());
    EXPECT_EQ(hound->getCurrentBehavior()->getType(), ActorBehavior::Idle);
}

}  // namespace
}  // namespace quellmoor_test
