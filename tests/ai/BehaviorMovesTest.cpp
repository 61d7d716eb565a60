// The special moves: when Jump tries and how it lands, Teleport's warp away
// from a close enemy and its cooldown, and Suicide's range.

#include <algorithm>

#include "ai/BehaviorMoves.h"
#include "foundation/FineDistance.h"
#include "tests/ai/BehaviorFixture.h"

namespace quellmoor_test {
namespace {

using BehaviorMovesTest = BehaviorFixture;

// An attempt and a jump are different things: shouldRun() starts the attempt timer whenever the
// enemy is in range, and then jumps or not by chance.
TEST_F(BehaviorMovesTest, AJumpWithoutDataTriesBetweenItsDefaultRangesEveryFiveSecondsAndJumpsHalfTheTime)
{
    Player* player = sturdyPlayer(40.0f, 40.0f);
    Actor* shambler = monster("MonsterMireShambler", 40.0f, 30.0f);
    ASSERT_NE(shambler, nullptr);
    hate(shambler, player);
    BehaviorJump jump;
    jump.setActor(shambler);
    EXPECT_FLOAT_EQ(jump.minRange, fineDistance(100.0f));
    EXPECT_FLOAT_EQ(jump.maxRange, fineDistance(300.0f));

    struct Case {
        float fineDistance;
        bool attempts;
    };
    // In cells these are 4, 7.5, 14.5 and 16, against a range of 5 to 15.
    for (const Case& c : {Case{80.0f, false}, Case{150.0f, true}, Case{290.0f, true}, Case{320.0f, false}}) {
        SCOPED_TRACE(c.fineDistance);
        // A new jump for each case, since a timer started by one case would still be running in
        // the next.
        BehaviorJump fresh;
        fresh.setActor(shambler);
        moveTo(shambler, 40.0f, 40.0f - fineDistance(c.fineDistance));
        // The result depends on chance and is ignored; the timer tells whether an attempt was
        // made.
        fresh.shouldRun();
        EXPECT_EQ(fresh.getAttemptTimer().isActive(), c.attempts);
    }

    moveTo(shambler, 40.0f, 40.0f - fineDistance(200.0f));
    int jumps = 0;
    for (int attempt = 0; attempt < 400; ++attempt) {
        jumps += jump.shouldRun() ? 1 : 0;
        // The refused call must not restart or shorten the timer either, as the next check shows.
        EXPECT_FALSE(jump.shouldRun()) << "a second attempt within five seconds";
        EXPECT_FLOAT_EQ(jump.getAttemptTimer().getRemaining(), 5.0f);
        jump.updateTimers(5.0f);
    }
    // Half of 400 is 200 with a standard deviation of 10, so the bounds lie four deviations to
    // either side and chance alone will hardly ever break them.
    EXPECT_GT(jumps, 160);
    EXPECT_LT(jumps, 240);
}

// Walls are found only in activate(): shouldRun() still says yes, the jump ends at once, and the
// attempt is spent all the same.
TEST_F(BehaviorMovesTest, AJumpThatCannotLandOrFlyStraightDoesNotHappenButUsesItsAttempt)
{
    // Walls as offsets from the jumper's cell; the enemy stands four cells east.
    std::vector<std::pair<int, int>> ring;
    // This blocks 62 cells around the enemy and leaves open only the one it stands in.
    for (int x = 1; x <= 7; ++x)
        for (int y = -4; y <= 4; ++y)
            if (!(x == 4 && y == 0))
                ring.push_back({x, y});
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> walls;
    };
    // In the second case the landing spots are free, but the two blocked cells lie on the straight
    // line from the jumper to its enemy.
    const Case cases[] = {{"every landing spot is blocked", ring}, {"a wall stands in the way", {{1, 0}, {2, 0}}}};
    float row = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row += 20.0f;
        Player* player = sturdyPlayer(24.5f, row + 0.5f);
        Actor* shambler = monster("MonsterMireShambler", 20.5f, row + 0.5f);
        for (auto [x, y] : c.walls)
            world.block(1, 20 + x, int(row) + y);
        BehaviorJump* jump = behaviorOf<BehaviorJump>(shambler);
        // Chance is taken out, so a refusal later on can come only from the timer.
        jump->attemptChance = 1.0f;
        hate(shambler, player);
        const Position before = shambler->position;
        ASSERT_TRUE(jump->shouldRun());
        jump->activate();
        EXPECT_TRUE(jump->isFinished());
        EXPECT_FALSE(jump->isJumping());
        EXPECT_EQ(shambler->position.x, before.x);
        EXPECT_TRUE(jump->getAttemptTimer().isActive());
        EXPECT_FALSE(jump->shouldRun()) << "the next attempt waits for the timer";
    }
}

// activate() is called without shouldRun(), so neither range nor chance plays a part and only the
// missing animation ends the jump.
TEST_F(BehaviorMovesTest, AJumpOfAModelWithoutAJumpAnimationEndsAtOnceWhereItStood)
{
    Player* player = sturdyPlayer(24.0f, 20.0f);
    Actor* hound = monster("MonsterFenHound", 20.0f, 20.0f);
    hate(hound, player);
    BehaviorJump jump;
    jump.setActor(hound);
    jump.activate();
    EXPECT_TRUE(jump.isFinished());
    EXPECT_FALSE(jump.isJumping());
    EXPECT_EQ(hound->position.x, 20.0f);
}

// The enemy is 2 cells to the east, inside the minRange of 3, so straight away from it is west:
// 200 fine units are 10 cells, from x = 40 to x = 30.
TEST_F(BehaviorMovesTest, TeleportWarpsStraightAwayFromACloseEnemyAndCoolsDownWhenItEnds)
{
    Player* player = sturdyPlayer(42.0f, 40.0f);
    Actor* shambler = monster("MonsterMireShambler", 40.0f, 40.0f);
    hate(shambler, player);
    BehaviorTeleport teleport;
    teleport.setActor(shambler);
    teleport.minRange = 3.0f;
    teleport.teleportTime = 2.0f;
    ASSERT_TRUE(teleport.shouldRun());
    teleport.activate();
    // A free spot near the point ten cells straight west of where it stood.
    EXPECT_LE(shambler->position.getDistanceTo(Position(1, Vector2(40.0f - fineDistance(200.0f), 40.0f))), 3.0f);
    EXPECT_FALSE(teleport.getCooldown().isActive()) << "the cooldown starts at the end";
    // The warp is done within activate(), so there is nothing to go on with and the caller should
    // end it, which starts the cooldown.
    EXPECT_FALSE(teleport.shouldContinue());
    teleport.end();
    EXPECT_TRUE(teleport.getCooldown().isActive());
}

TEST_F(BehaviorMovesTest, SuicideRunsOnlyForAnEnemyNearerThanItsRange)
{
    struct Case {
        float range;
        float enemyDistance;
        bool dies;
    };
    float row = 50.0f;
    // The range is a strict limit: 0.5 is not below 0, so a range of 0 switches the behaviour off,
    // while 2 is below 3 and 4 is not.
    for (const Case& c : {Case{0.0f, 0.5f, false}, Case{3.0f, 2.0f, true}, Case{3.0f, 4.0f, false}}) {
        SCOPED_TRACE(c.range);
        row += 15.0f;
        Player* player = sturdyPlayer(60.0f + c.enemyDistance, row);
        Actor* hound = monster("MonsterFenHound", 60.0f, row);
        hate(hound, player);
        BehaviorSuicide suicide;
        suicide.setActor(hound);
        suicide.maxSuicideRange = c.range;
        const bool runs = suicide.shouldRun();
        EXPECT_EQ(runs, c.dies);
        // activate() takes all the actor's health at once, so it is called only where shouldRun()
        // agreed, as the actor's own behaviour selection would do.
        if (runs) {
            suicide.activate();
            EXPECT_EQ(hound->health, 0);
            EXPECT_FALSE(suicide.shouldContinue());
        }
    }
}

}  // namespace
}  // namespace quellmoor_test
