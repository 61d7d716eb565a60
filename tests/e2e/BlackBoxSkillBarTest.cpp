// A skill point spent and the skill put on the quick-use bar, played from
// outside as a person plays it: a new Seer ("New game", the second class)
// opens the skills page with K, spends a point with the "+" beside the marsh
// bolt, carries its icon to the bar's second place and closes the page.
// "Save and exit" and "Resume" keep the point spent and the bar. The test
// sees only pictures of the display.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Glance;
using quellmoor_test::Point;
using quellmoor_test::slotFilled;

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

TEST_F(BlackBoxSkillBar, ASkillPointSpentGoesOnTheBarAndASaveKeepsBoth)
{
    bool inWorld = false, opened = false, barEmpty = false, spent = false, onBar = false, closed = false,
         resumed = false, barKept = false, reopened = false;
    double pointsAfterResume = 1.0;
    const quellmoor_test::ProgramRun run = playInWindow({}, 150, [&] {
        inWorld = newGameFromMenu("Wren", 1);
        if (!inWorld)
            return;
        Glance start, window, spentPage;
        xdotool("key k");
        restPointer();
        opened = waitToSee(skillsShown, 8.0) && glance(start);
        if (!opened)
            return;
        barEmpty = !slotFilled(start, barSecond);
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
        story_ << seconds() << " s: " << (spent ? "a point spent" : "no point spent") << ", "
               << (onBar ? "the bolt on the bar" : "the bar's second place empty") << "\n";
        if (!onBar || !closed)
            return;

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
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(opened) << "K opened no skills page";
    EXPECT_TRUE(barEmpty) << "a new character's bar holds something in its second place";
    EXPECT_TRUE(spent) << "the \"+\" beside the bolt left the points as they were";
    ASSERT_TRUE(onBar) << "the bolt's icon carried to the bar's second place is not there\n" << story_.str();
    ASSERT_TRUE(closed) << "K again left the skills page open";
    ASSERT_TRUE(resumed) << "the saved game did not come back\n" << story_.str();
    EXPECT_TRUE(barKept) << "the bar lost the bolt after Resume";
    ASSERT_TRUE(reopened) << "K opened no skills page after Resume";
    EXPECT_LT(pointsAfterResume, 0.01) << "the points left after Resume are not those after the point was spent";
}

}  // namespace
