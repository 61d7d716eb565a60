// Leaving a wild for another, played from outside: a new character walks
// out of the town into the wild, then back into the town by the way it came
// out and out again by another way, as the window player does when every
// creature it meets in a wild stays out of reach. A new world differs from
// run to run and none can be made to wall its creatures off, so the way out
// is taken here on purpose. The world map tells the two ways apart.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <sstream>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Point;
using Clock = std::chrono::steady_clock;

class BlackBoxLeaveTheWild : public quellmoor_test::BlackBoxHunter {
protected:
    std::ostringstream story_;
};

TEST_F(BlackBoxLeaveTheWild, BackIntoTheTownByTheWayItCameAndOutByAnother)
{
    bool inWorld = false, inWild = false, left = false;
    Point first, second;
    int sides = 0;
    const quellmoor_test::ProgramRun run = playInWindow({}, 225, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(200);
        inWorld = newGameFromMenu("Wren");
        inWild = inWorld && walkOutOfTown(story_, deadline - std::chrono::seconds(80));
        if (inWild) {
            first = wayOutward_;
            left = leaveForAnotherWild(story_, deadline);
            second = wayOutward_;
            sides = townSides_;
        }
        if (!left)
            tellWhereItStood(story_, "left.xwd");
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(inWild) << "the player never got out of the town\n" << story_.str();
    ASSERT_TRUE(left) << "the player did not get back into the town and out again\n" << story_.str();
    // A town with one way out sends the player out by it again.
    if (sides > 1) {
        EXPECT_LT(second.x * first.x + second.y * first.y, 0.5)
            << "out by the way it came in, of ways out of " << sides << " sides\n"
            << story_.str();
    }
    std::cout << "out of the town's side (" << first.x << ", " << first.y << "), back and out of the side (" << second.x
              << ", " << second.y << ") of " << sides << " sides with a way out in " << seconds() << " s\n"
              << story_.str();
}

}  // namespace
