// Going home, keeping up with a leader and wandering: ReturnHome's square,
// its legs in town, its failures (a guard is warped home, a monster gives
// up where it stands), a player who looks on; FollowLeader's sprint,
// AvoidLeader with nowhere to step, TeleportToLeader's landing and
// Adventure's goals.

#include <cmath>

#include "ai/BehaviorHome.h"
#include "foundation/FineDistance.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

// Two styles of test share this fixture. Some let tick() pick the behaviour from the actor's own
// stack and watch what comes out; the others build a behaviour on the stack, give it an actor with
// setActor() and call shouldRun(), activate(), think() and end() by hand, so no other behaviour
// can interfere. In the second style nothing walks: moveTo() stands in for the walk and
// processSimpleEvent() for the path finder's report.
class BehaviorHomeTest : public BehaviorFixture {
protected:
    // A sturdy hound in town (level 0).
    Actor* townHound(float x, float y)
    {
        // Level 0 is the last argument here, and the home positions set for these hounds use level
        // 0 too. The huge health and setAwake(true) keep death and sleep out of the tests that use
        // it.
        Actor* actor = spawnActor("MonsterFenHound", 3, x, y, 0);
        actor->maxHealth = actor->health = 1000000;
        actor->setAwake(true);
        return actor;
    }
};

// First the bare decision is checked at three distances, then a whole walk home under tick().
TEST_F(BehaviorHomeTest, ReturnHomeRunsOutsideTheHomeSquareAndEndsBackHome)
{
    Actor* hound = monster("MonsterFenHound", 30.0f, 30.0f);
    hound->setHomePosition(Position(1, Vector2(30.0f, 30.0f)));
    BehaviorReturnHome* home = behaviorOf<BehaviorReturnHome>(hound);
    ASSERT_NE(home, nullptr);
    struct Case {
        float fineAway;
        bool runs;
    };
    // With 20 fine units to a cell these are 4.5, 5.5 and 20 cells east of home, so the edge of
    // the home square must lie between 4.5 and 5.5 cells. The last case also leaves the hound 20
    // cells out, which is where the walk below starts.
    for (const Case& c : {Case{90.0f, false}, Case{110.0f, true}, Case{400.0f, true}}) {
        SCOPED_TRACE(c.fineAway);
        moveTo(hound, 30.0f + fineDistance(c.fineAway), 30.0f);
        EXPECT_EQ(home->shouldRun(), c.runs);
    }
    sturdyPlayer(40.0f, 52.0f);  // keeps the hound awake, beyond its aggression range
    int t = 0;
    // One budget of 400 ticks covers both loops: t is not reset, so a late start leaves less time
    // for the walk itself.
    while (t < 400 && !(hound->getCurrentBehavior() == home))
        tick(), ++t;
    ASSERT_EQ(hound->getCurrentBehavior(), home);
    while (t < 400 && hound->getCurrentBehavior() == home)
        tick(), ++t;
    EXPECT_NE(hound->getCurrentBehavior(), home);
    // Home, as near as the walk's last cell: within its home square, so it stays.
    EXPECT_TRUE(hound->position.isWithinSquare(Position(1, Vector2(30.0f, 30.0f)), 2.0f))
        << hound->position.x << ", " << hound->position.y << " after " << t << " ticks";
    // Were this still true at the spot where the walk ends, the hound would start for home again
    // and again.
    EXPECT_FALSE(home->shouldRun());
}

// Home is 1000 fine units away, 50 cells, and a leg covers 250 of them, 12.5 cells.
TEST_F(BehaviorHomeTest, InTownAFarHomeIsWalkedToInLegs)
{
    Actor* hound = townHound(10.0f + fineDistance(1000.0f), 10.0f);
    hound->setHomePosition(Position(0, Vector2(10.0f, 10.0f)));
    BehaviorReturnHome home;
    home.setActor(hound);
    ASSERT_TRUE(home.shouldRun());
    home.activate();
    home.think(0.05f);
    // The first goal is one leg nearer: 1000 - 250 = 750 fine units from home, x = 10 + 37.5 =
    // 47.5.
    EXPECT_NEAR(hound->moveGoal.x, 10.0f + fineDistance(750.0f), 1.0f);
    EXPECT_NEAR(hound->moveGoal.y, 10.0f, 1.0f);
    int legs = 1;
    // The goals lie 37.5, 25, 12.5 and 0 cells from home. The first leg is already counted, each
    // success short of home adds one, and the success at home finishes the behaviour, which makes
    // 4. The limit of 10 steps only stops a behaviour that never finishes.
    for (int step = 0; step < 10 && home.shouldContinue(); ++step) {
        // Each leg walked: the actor stands at its goal.
        moveTo(hound, hound->moveGoal.x, hound->moveGoal.y);
        // Only after this event may the next think() set a new goal; without it the behaviour
        // would still be on the leg just walked.
        home.processSimpleEvent(SimpleEvent::PathFindingSuccess, nullptr);
        if (!home.isFinished()) {
            home.think(0.05f);
            ++legs;
        }
    }
    EXPECT_EQ(legs, 4);
    EXPECT_TRUE(home.isFinished());
}

// Both actors start 40 cells from home and differ only in the guard flag, so the flag alone
// decides between the warp and giving up.
TEST_F(BehaviorHomeTest, AfterTenFailedLegsAGuardIsWarpedHomeAndAMonsterGivesUpWhereItStands)
{
    struct Case {
        const char* name;
        bool guard;
    };
    float row = 10.0f;
    for (const Case& c : {Case{"guard", true}, Case{"monster", false}}) {
        SCOPED_TRACE(c.name);
        // The rows are 30 and 50, which keeps the second actor well clear of the first, still
        // standing in the same world.
        row += 20.0f;
        Actor* actor = townHound(60.0f, row);
        actor->guard = c.guard;
        const Position homePlace(0, Vector2(20.0f, row));
        actor->setHomePosition(homePlace);
        BehaviorReturnHome home;
        home.setActor(actor);
        ASSERT_TRUE(home.shouldRun());
        home.activate();
        for (int i = 0; i < 9; ++i)
            home.processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
        EXPECT_FALSE(home.isFinished()) << "nine failures retry at once";
        // The tenth failure in a row, with no success between, is the one that ends the attempt.
        home.processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
        EXPECT_TRUE(home.isFinished());
        // The mark is read before end(), the position only after it, so the test does not fix
        // which of the two steps moves the guard.
        EXPECT_EQ(home.isWarpHomeMarked(), c.guard);
        home.end();
        if (c.guard) {
            // The warp needs only a spot near home, hence a tolerance instead of an exact
            // position.
            EXPECT_LE(actor->position.getDistanceTo(homePlace), 4.5f);
        } else {
            // Exact comparison is right here: the actor was never moved, so x must still be the 60
            // it was spawned with.
            EXPECT_EQ(actor->position.x, 60.0f);
            EXPECT_FALSE(home.shouldRun()) << "not again from the spot where it gave up";
            // One cell is enough to count as another place. The refusal belongs to the spot, so an
            // actor that is moved later can still go home.
            moveTo(actor, 59.0f, row);
            EXPECT_TRUE(home.shouldRun());
        }
    }
}

// The hound is some 42 cells from home and would leave at any time; only the look holds it.
// Selection and distance are changed one after the other to show that both are needed: selected at
// 2 cells holds, selected at 20 cells does not, and 2 cells without selection does not either.
TEST_F(BehaviorHomeTest, APlayerLookingAtAnActorKeepsItFromGoingHome)
{
    Player* player = sturdyPlayer(42.0f, 40.0f);
    Actor* hound = monster("MonsterFenHound", 40.0f, 40.0f);
    hound->setHomePosition(Position(1, Vector2(10.0f, 10.0f)));
    BehaviorReturnHome home;
    home.setActor(hound);
    player->selectedEntity = hound;
    EXPECT_FALSE(home.shouldRun());
    moveTo(player, 60.0f, 40.0f);
    EXPECT_TRUE(home.shouldRun()) << "beyond the look-at distance";
    player->selectedEntity = nullptr;
    moveTo(player, 42.0f, 40.0f);
    EXPECT_TRUE(home.shouldRun());
}

// The players stand 2 and 4 cells away. The three checks cover the far one looking alone, both
// looking, and the near one looking alone.
TEST_F(BehaviorHomeTest, OnlyTheClosestPlayersLookKeepsAnActorFromGoingHome)
{
    Player* near = sturdyPlayer(42.0f, 40.0f);
    Player* far = sturdyPlayer(44.0f, 40.0f);  // within the look-at distance too
    Actor* hound = monster("MonsterFenHound", 40.0f, 40.0f);
    hound->setHomePosition(Position(1, Vector2(10.0f, 10.0f)));
    BehaviorReturnHome home;
    home.setActor(hound);
    far->selectedEntity = hound;
    EXPECT_TRUE(home.shouldRun()) << "a farther player's look does not count";
    near->selectedEntity = hound;
    EXPECT_FALSE(home.shouldRun());
    far->selectedEntity = nullptr;
    EXPECT_FALSE(home.shouldRun()) << "the closest player's look alone is enough";
}

// The follower starts 15 cells from its leader, far enough that FollowLeader has to sprint.
TEST_F(BehaviorHomeTest, AFollowerSprintsToCatchUpWithItsLeaderAndStopsSprintingWhenClose)
{
    sturdyPlayer(30.0f, 62.0f);  // keeps the pack awake, beyond its aggression range
    Actor* leader = monster("MonsterFenHound", 30.0f, 40.0f);
    Actor* follower = monster("MonsterFenHound", 45.0f, 40.0f);
    leader->addFollower(follower, 1);
    ASSERT_EQ(follower->getLeader(false), leader);
    BehaviorFollowLeader* follow = behaviorOf<BehaviorFollowLeader>(follower);
    ASSERT_NE(follow, nullptr);
    bool sprinted = false;
    int t = 0;
    // Sprinting is remembered over the whole run, because it is over by the time the loop ends.
    // The loop stops at the first tick on which another behaviour has taken over after a sprint; a
    // change before any sprint does not end it.
    for (; t < 200; ++t) {
        tick();
        if (follower->getCurrentBehavior() == follow)
            sprinted = sprinted || follower->isSprinting();
        else if (sprinted)
            break;
    }
    EXPECT_TRUE(sprinted);
    // Three cells is the distance at which following may stop, with one more allowed for movement
    // during the last ticks.
    EXPECT_LT(follower->distanceTo(leader, false), 3.0f + 1.0f);
    EXPECT_FALSE(follower->isSprinting());
}

TEST_F(BehaviorHomeTest, AvoidLeaderWithNoFreeStepEndsAtOnce)
{
    Actor* leader = monster("MonsterFenHound", 40.5f, 40.5f);
    Actor* follower = monster("MonsterFenHound", 41.5f, 40.5f);
    leader->addFollower(follower, 1);
    BehaviorAvoidLeader avoid;
    avoid.setActor(follower);
    avoid.minRange = 2.0f;
    ASSERT_TRUE(avoid.shouldRun());
    // The follower is in cell 41 and its leader in cell 40, so cells (42, 39) to (42, 41) are the
    // three steps that lead away from the leader. They are blocked only after shouldRun() has
    // agreed, which leaves activate() to find that there is nowhere to go.
    for (int y = 39; y <= 41; ++y)
        world.block(1, 42, y);
    avoid.activate();
    EXPECT_TRUE(avoid.isFinished());
    EXPECT_FALSE(follower->isMoving());
}

// The pet starts 70.5 cells from the player, far beyond the maxRange of 25.
TEST_F(BehaviorHomeTest, TeleportToLeaderLandsNearThePlayerOnItsLevelOrNotAtAll)
{
    struct Case {
        const char* name;
        bool walled;
    };
    float row = 20.0f;
    for (const Case& c : {Case{"open ground", false}, Case{"walled in", true}}) {
        SCOPED_TRACE(c.name);
        row += 30.0f;
        Player* player = sturdyPlayer(80.5f, row + 0.5f);
        Actor* pet = monster("MonsterFenHound", 10.0f, row);
        player->addFollower(pet, 4);
        if (c.walled)
            for (int x = 77; x <= 84; ++x)
                for (int y = int(row) - 4; y <= int(row) + 4; ++y)
                    world.block(1, x, y);
        BehaviorTeleportToLeader teleport;
        teleport.setActor(pet);
        teleport.maxRange = 25.0f;
        teleport.maxOptimalRange = 3.0f;
        // This holds for the walled case too: shouldRun() does not look for a landing spot, so the
        // failure shows only in activate(), which must leave the pet where it is.
        ASSERT_TRUE(teleport.shouldRun());
        teleport.activate();
        if (c.walled) {
            EXPECT_EQ(pet->position.x, 10.0f);
        } else {
            EXPECT_EQ(pet->position.level, player->position.level);
            // The landing range of 3 cells plus half a cell for the position within a cell,
            // checked on each axis by itself.
            EXPECT_LE(std::fabs(pet->position.x - player->position.x), 3.5f);
            EXPECT_LE(std::fabs(pet->position.y - player->position.y), 3.5f);
        }
    }
}

// The wanderer starts 4 cells from the open position. That is less than the stepDistance of 10, so
// it heads for the final goal itself with no step goal between.
TEST_F(BehaviorHomeTest, AdventureWalksStraightToANearGoalAndChoosesANewOneAfterTooManyFailures)
{
    // The fake world's open position of every level is (8, 8).
    Actor* wanderer = monster("MonsterFenHound", 12.0f, 8.0f);
    BehaviorAdventure adventure;
    adventure.setActor(wanderer);
    adventure.wanderForEver();
    adventure.stepDistance = 10.0f;
    adventure.maxFailuresToChangeFinalGoal = 2;
    ASSERT_TRUE(adventure.shouldRun());
    adventure.activate();
    adventure.think(0.05f);
    ASSERT_TRUE(adventure.hasFinalGoal());
    EXPECT_FALSE(adventure.hasStepGoal()) << "the goal is nearer than a step";
    EXPECT_NEAR(wanderer->moveGoal.x, 8.0f, 0.5f);
    EXPECT_NEAR(wanderer->moveGoal.y, 8.0f, 0.5f);

    // From here the open position is 32 cells away, so the goal chosen after the failures needs a
    // step goal.
    moveTo(wanderer, 40.0f, 8.0f);
    // A limit of 2 means two failures are borne and the third is too many.
    for (int i = 0; i < 2; ++i) {
        adventure.processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
        EXPECT_TRUE(adventure.hasFinalGoal());
    }
    adventure.processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
    EXPECT_FALSE(adventure.hasFinalGoal()) << "the third failure drops the final goal";
    // Dropping the goal and choosing a new one are separate: the event only clears it, and the
    // next think() picks again.
    adventure.think(0.05f);
    EXPECT_TRUE(adventure.hasFinalGoal());
    ASSERT_TRUE(adventure.hasStepGoal()) << "the new goal is farther than a step";
    EXPECT_NEAR(adventure.getStepGoal().getDistanceTo(wanderer->position), 10.0f, 1.0f);
}

}  // namespace
}  // namespace quellmoor_test
