// A skill point spent and the skill used from the quick-use bar, played
// from outside as a person plays it: a new Seer ("New game", the second
// class) opens the skills page with K, spends a point with the "+" beside the
// marsh bolt, carries its icon to the bar's second place and closes the
// page; out in the wild, with the pointer on a creature, the key 2 casts the
// bolt (the power bar drops by its cost). "Save and exit" and "Resume" keep
// the point spent and the bar. The test sees only pictures of the display.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Bar;
using quellmoor_test::filled;
using quellmoor_test::Glance;
using quellmoor_test::Point;
using quellmoor_test::slotFilled;
using Clock = std::chrono::steady_clock;

// The skills page (interface space): the bolt's icon, its "+", the points left.
constexpr Point basicIcon{196.0, 116.0};
constexpr Point boltIcon{105.6, 216.0};
constexpr Point boltRaise{130.4, 206.4};
constexpr double pointsLeft = 160.0, pointsTop = 390.0, pointsRight = 185.0, pointsBottom = 410.0;
// The quick-use bar's second place, whose hot key is 2.
constexpr Point barSecond{349.0, 440.0};

class BlackBoxSkillBar : public quellmoor_test::BlackBoxFighter {
protected:
    // The page: the first two icons of the tree on the panel's dark ground.
    static bool skillsShown(const Glance& w)
    {
        return slotFilled(w, basicIcon) && slotFilled(w, boltIcon) &&
               quellmoor_test::darkAround(w, Point{80.0, 80.0}) && quellmoor_test::darkAround(w, Point{320.0, 300.0});
    }
    static double pointsChange(const Glance& a, const Glance& b)
    {
        return quellmoor_test::boxChange(a, b, pointsLeft, pointsTop, pointsRight, pointsBottom);
    }

    std::ostringstream story_;
};

TEST_F(BlackBoxSkillBar, ASkillPointSpentGoesOnTheBarItsHotKeyCastsItAndASaveKeepsBoth)
{
    std::atomic<bool> done{false};
    bool inWorld = false, opened = false, spent = false, onBar = false, closed = false, inWild = false, cast = false,
         resumed = false, barKept = false, reopened = false;
    double pointsAfterResume = 1.0;
    std::thread player([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(260);
        inWorld = newGameFromMenu("Wren", 1);
        if (!inWorld) {
            done = true;
            return;
        }
        Glance start, window, spentPage;
        xdotool("key k");
        restPointer();
        opened = waitToSee(skillsShown, 8.0) && glance(start);
        if (!opened) {
            done = true;
            return;
        }
        clickAt(boltRaise);
        restPointer();
        spent = waitToSee([&](const Glance& w) { return pointsChange(start, w) > 0.02; }, 10.0) && glance(spentPage);
        // The icon carried from the page to the bar.
        clickAt(boltIcon);
        clickAt(barSecond);
        restPointer();
        onBar = waitToSee([](const Glance& w) { return slotFilled(w, barSecond); }, 10.0);
        xdotool("key k");
        restPointer();
        closed = waitToSee([](const Glance& w) { return !skillsShown(w); }, 8.0);
        glance(window);
        story_ << "  picture " << keepPicture("closed.xwd") << "\n";
        story_ << seconds() << " s: " << (spent ? "a point spent" : "no point spent") << ", "
               << (onBar ? "the bolt on the bar" : "the bar's second place empty") << "\n";
        if (!onBar || !closed) {
            done = true;
            return;
        }

        // Out in the wild, the pointer on a creature, and the hot key.
        inWild = walkOutOfTown(story_, deadline - std::chrono::seconds(90));
        while (inWild && !cast && Clock::now() < deadline - std::chrono::seconds(50)) {
            restPointer();
            if (!glance(window))
                continue;
            if (filled(window, Bar::Health) <= 0.0) {
                story_ << seconds() << " s: the player died\n";
                break;
            }
            const std::vector<Point> nearBy = creaturesNear(window);
            story_ << seconds() << " s: power " << filled(window, Bar::Power) << ", " << nearBy.size()
                   << " creatures on the mini map\n";
            std::vector<Point> candidates = quellmoor_test::hurtCreatures(window);
            if (!nearBy.empty()) {
                const std::vector<Point> toward = placesToward(nearBy[0]);
                candidates.insert(candidates.end(), toward.begin(), toward.end());
            }
            const std::vector<Point> ring = quellmoor_test::roundThePlayer();
            candidates.insert(candidates.end(), ring.begin(), ring.begin() + 8);
            bool found = false;
            for (const Point& p : candidates)
                if (!found && lookThere(p, window) == PointerKind::Attack) {
                    found = true;
                    const double power = filled(window, Bar::Power);
                    xdotool("key 2");
                    // Cast: the power drops by the bolt's cost, or the creature shows the bar of one hurt.
                    const double xp = filled(window, Bar::Experience);
                    cast = waitToSee(
                        [&](const Glance& w) {
                            return filled(w, Bar::Power) < power - 0.02 || !quellmoor_test::hurtCreatures(w).empty() ||
                                   filled(w, Bar::Experience) > xp + 0.002;
                        },
                        4.0);
                    glance(window);
                    story_ << "  picture " << keepPicture("cast.xwd") << "\n";
                    story_ << seconds() << " s: 2 pressed on a creature at (" << p.x << ", " << p.y << "), power "
                           << power << (cast ? ", the bolt cast" : ", nothing cast") << "\n";
                }
            // None under the pointer: a few steps toward the nearest.
            if (!found && !nearBy.empty() && std::hypot(nearBy[0].x, nearBy[0].y) > 4.0)
                walkToward(nearBy[0], 1.0);
        }

        // Saved, left and resumed: the bar and the point spent are kept.
        resumed = saveAndResume();
        barKept = resumed && waitToSee([](const Glance& w) { return slotFilled(w, barSecond); }, 10.0);
        if (resumed) {
            xdotool("key k");
            restPointer();
            reopened = waitToSee(skillsShown, 8.0) && glance(window);
            if (reopened)
                pointsAfterResume = pointsChange(spentPage, window);
        }
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    termination.maxSeconds = 280;
    const quellmoor_test::ProgramRun run = runInWindow({}, termination);
    player.join();
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(opened) << "K opened no skills page";
    EXPECT_TRUE(spent) << "the \"+\" beside the bolt left the points as they were";
    ASSERT_TRUE(onBar) << "the bolt's icon carried to the bar's second place is not there\n" << story_.str();
    ASSERT_TRUE(closed) << "K again left the skills page open";
    ASSERT_TRUE(inWild) << "the player never got out of the town\n" << story_.str();
    EXPECT_TRUE(cast) << "2 with the pointer on a creature cast nothing\n" << story_.str();
    ASSERT_TRUE(resumed) << "the saved game did not come back\n" << story_.str();
    EXPECT_TRUE(barKept) << "the bar lost the bolt after Resume";
    ASSERT_TRUE(reopened) << "K opened no skills page after Resume";
    EXPECT_LT(pointsAfterResume, 0.01) << "the points left after Resume are not those after the point was spent";
}

}  // namespace
