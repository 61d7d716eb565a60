// The bag of a new character, played from outside as a person plays it:
// "New game", then I opens the inventory; the weapon is carried from the hand
// to the satchel and back (the damage shown changes and comes back), the
// healing draughts are carried out onto the ground and taken again with a
// press on their name while Alt is held; "Save and exit" and "Resume" bring
// all of it back. The test sees only pictures of the display.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Glance;
using quellmoor_test::Point;
using quellmoor_test::slotFilled;

// The inventory's places in interface space (the menu stands at 400, 16).
constexpr Point handSlot{433.0, 136.0};
constexpr Point headSlot{515.0, 64.0};
constexpr Point neckSlot{556.0, 64.0};
constexpr Point bagBarFirst{433.0, 272.0};  // the satchel itself, shown only while the inventory is open
Point packSlot(int index)
{
    return Point{400.0 + 17.0 + 38.0 * (index % 4) + 16.0, 16.0 + 286.0 + 38.0 * (index / 4) + 16.0};
}
// The damage numbers, "3 - 8".
constexpr double damageLeft = 510.0, damageTop = 236.0, damageRight = 600.0, damageBottom = 252.0;

class BlackBoxInventory : public quellmoor_test::BlackBoxFighter {
protected:
    // The satchel on the bag bar beside the empty head and neck places.
    static bool inventoryShown(const Glance& w)
    {
        return slotFilled(w, bagBarFirst) && quellmoor_test::darkAround(w, headSlot) &&
               quellmoor_test::darkAround(w, neckSlot);
    }

    // The satchel's places that hold something, as a row of marks.
    static std::string packed(const Glance& w)
    {
        std::string marks;
        for (int i = 0; i < 12; ++i)
            marks += slotFilled(w, packSlot(i)) ? 'x' : '.';
        return marks;
    }

    static double damageChange(const Glance& a, const Glance& b)
    {
        return quellmoor_test::boxChange(a, b, damageLeft, damageTop, damageRight, damageBottom);
    }

    // The inventory opened with its key, and a picture of it.
    bool openInventory(Glance& window)
    {
        xdotool("key i");
        restPointer();
        return waitToSee(inventoryShown, 8.0) && glance(window);
    }

    // A press on one place and then on another: what lay in the first is carried to the second.
    void carry(Point from, Point to)
    {
        clickAt(from);
        clickAt(to);
        restPointer();
    }

    std::ostringstream story_;
};

TEST_F(BlackBoxInventory, TheWeaponTakenOffAndOnAndDraughtsDroppedAndTakenAgainAreKeptByASave)
{
    bool inWorld = false, opened = false, unarmedShown = false, armedAgain = false, dropped = false, labelSeen = false,
         takenAgain = false, resumed = false, reopened = false;
    std::string packedAtStart, packedAtEnd, packedResumed;
    double damageAfterResume = 1.0;
    bool handAfterResume = false;
    const quellmoor_test::ProgramRun run = playInWindow({}, 170, [&] {
        inWorld = newGameFromMenu("Rowan");
        if (!inWorld)
            return;
        Glance start, window;
        opened = openInventory(start);
        if (!opened)
            return;
        packedAtStart = packed(start);
        story_ << seconds() << " s: the inventory open, the satchel " << packedAtStart << "\n";

        // The weapon from the hand into the first free place of the satchel: the damage shown drops.
        const size_t free = packedAtStart.find('.');
        const Point place = packSlot(free == std::string::npos ? 11 : int(free));
        carry(handSlot, place);
        unarmedShown = waitToSee(
            [&](const Glance& w) {
                return !slotFilled(w, handSlot) && slotFilled(w, place) && damageChange(start, w) > 0.02;
            },
            10.0);
        story_ << seconds() << " s: " << (unarmedShown ? "unarmed" : "the weapon not taken off") << "\n";
        // And back into the hand: the damage shown is the first again.
        carry(place, handSlot);
        armedAgain = waitToSee(
            [&](const Glance& w) {
                return slotFilled(w, handSlot) && !slotFilled(w, place) && damageChange(start, w) < 0.01;
            },
            10.0);
        story_ << seconds() << " s: " << (armedAgain ? "armed again" : "the weapon not back in the hand") << "\n";

        // The draughts in the satchel's first place carried out onto the ground beside the player.
        carry(packSlot(0), Point{250.0, 300.0});
        dropped = waitToSee([](const Glance& w) { return !slotFilled(w, packSlot(0)); }, 10.0);
        // Their name shows with Alt held; a press on it takes them again.
        Point label;
        for (int tries = 0; tries < 5 && dropped && !labelSeen; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            labelSeen = groundLabel(label);
        }
        story_ << seconds() << " s: " << (dropped ? "dropped" : "not dropped")
               << (labelSeen ? ", the label at (" + std::to_string(label.x) + ", " + std::to_string(label.y) + ")" : "")
               << "\n";
        for (int tries = 0; tries < 3 && labelSeen && !takenAgain; ++tries) {
            xdotool("keydown alt");
            clickAt(label);
            xdotool("keyup alt");
            restPointer();
            takenAgain = waitToSee([&](const Glance& w) { return packed(w) == packedAtStart; }, 8.0);
        }
        if (glance(window))
            packedAtEnd = packed(window);

        // Saved, left and resumed: the weapon in the hand, the satchel as it was, the damage as it was.
        resumed = saveAndResume();
        reopened = resumed && openInventory(window);
        if (reopened) {
            packedResumed = packed(window);
            handAfterResume = slotFilled(window, handSlot);
            damageAfterResume = damageChange(start, window);
        }
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(opened) << "I opened no inventory";
    EXPECT_NE(packedAtStart.find('x'), std::string::npos) << "a new character's satchel is empty";
    EXPECT_TRUE(unarmedShown) << "the weapon carried to the satchel left the damage shown as it was\n" << story_.str();
    EXPECT_TRUE(armedAgain) << "the weapon carried back to the hand\n" << story_.str();
    EXPECT_TRUE(dropped) << "the draughts carried out of the menus stayed in the satchel\n" << story_.str();
    EXPECT_TRUE(labelSeen) << "Alt showed no name over the dropped draughts\n" << story_.str();
    EXPECT_TRUE(takenAgain) << "the draughts were not taken again: the satchel " << packedAtEnd << ", was "
                            << packedAtStart << "\n"
                            << story_.str();
    ASSERT_TRUE(resumed) << "the saved game did not come back\n" << story_.str();
    ASSERT_TRUE(reopened) << "I opened no inventory after Resume";
    EXPECT_TRUE(handAfterResume) << "the weapon is not in the hand after Resume";
    EXPECT_EQ(packedResumed, packedAtStart) << "the satchel after Resume";
    EXPECT_LT(damageAfterResume, 0.01) << "the damage shown after Resume is not the one before";
}

}  // namespace
