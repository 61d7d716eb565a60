// The bag of a new character, played from outside as a person plays it:
// "New game", then I opens the inventory; the weapon is carried from the hand
// to the satchel and back (the damage shown changes and comes back), the
// healing draughts are carried out onto the ground and taken again with a
// press on their name while Alt is held; "Save and exit" and "Resume" bring
// all of it back. And at the trader: the world map shows where the town's
// traders are, the player walks up to the nearest and presses on him when the
// pointer says he talks; the draughts and the weapon are sold on his shelf,
// and the draughts bought back. The test sees only pictures of the display.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::Glance;
using quellmoor_test::Point;
using quellmoor_test::slotFilled;
using Clock = std::chrono::steady_clock;

// The inventory's places in interface space (the menu stands at 400, 16).
constexpr Point handSlot{433.0, 136.0};
constexpr Point headSlot{515.0, 64.0};
constexpr Point neckSlot{556.0, 64.0};
constexpr Point bagBarFirst{433.0, 272.0};  // the satchel itself, shown only while the inventory is open
Point packSlot(int index)
{
    return Point{400.0 + 17.0 + 38.0 * (index % 4) + 16.0, 16.0 + 286.0 + 38.0 * (index / 4) + 16.0};
}
// The money, "0" for a new character.
constexpr double moneyLeft = 505.0, moneyTop = 400.0, moneyRight = 600.0, moneyBottom = 416.0;
// The trader's shelf and the places to buy back the last two things sold (the menu stands at 16, 16).
constexpr Point shelfFirst{42.0, 64.0};
constexpr Point shelfSecond{80.0, 64.0};
constexpr Point buyBackFirst{42.0, 250.0};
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

    static double moneyChange(const Glance& a, const Glance& b)
    {
        return quellmoor_test::boxChange(a, b, moneyLeft, moneyTop, moneyRight, moneyBottom);
    }

    static bool tradeShown(const Glance& w) { return slotFilled(w, shelfFirst) && slotFilled(w, shelfSecond); }

    // The nearest of the town's traders on the world map, walked up to and
    // pressed on (held a moment, so that the player follows him as he
    // walks) until his shelf shows.
    bool walkToTrader(std::chrono::steady_clock::time_point deadline)
    {
        while (std::chrono::steady_clock::now() < deadline) {
            xdotool("key m");
            if (!waitToSee(worldMapShown, 6.0)) {
                story_ << seconds() << " s: M showed no world map\n";
                return false;
            }
            Glance window;
            glance(window);
            const std::vector<quellmoor_test::Blip> self = quellmoor_test::blips(window, quellmoor_test::playerBlip,
                                                                                 0.0, 0.0, 615.0, 455.0);
            std::vector<quellmoor_test::Blip> traders = quellmoor_test::blips(window, quellmoor_test::traderBlip, 0.0,
                                                                              0.0, 615.0, 455.0);
            xdotool("key m");
            waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
            if (self.empty() || traders.empty()) {
                story_ << seconds() << " s: the world map shows " << self.size() << " player and " << traders.size()
                       << " traders\n";
                return false;
            }
            const Point me = self[0].at;
            std::sort(traders.begin(), traders.end(), [&](const auto& a, const auto& b) {
                return std::hypot(a.at.x - me.x, a.at.y - me.y) < std::hypot(b.at.x - me.x, b.at.y - me.y);
            });
            const Point step{traders[0].at.x - me.x, traders[0].at.y - me.y};
            const double distance = std::hypot(step.x, step.y);
            story_ << seconds() << " s: the nearest trader " << distance << " units away\n";
            if (distance > 7.0) {
                walkToward(step, std::min(3.0, distance / 6.0));
                continue;
            }
            // Where he is now: the places toward him, what walks nearest those, and round the player.
            std::vector<Point> candidates = placesToward(step);
            Glance before;
            double share = 0.0;
            std::vector<Point> moving;
            if (glance(before)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(350));
                if (glance(window))
                    moving = quellmoor_test::movingPlaces(before, window, share);
            }
            const Point ahead = quellmoor_test::mapStepOnScreen(step.x, step.y);
            const Point expected{320.0 + ahead.x * 30.0, 215.0 + ahead.y * 26.0};
            std::sort(moving.begin(), moving.end(), [&](Point a, Point b) {
                return std::hypot(a.x - expected.x, a.y - expected.y) < std::hypot(b.x - expected.x, b.y - expected.y);
            });
            if (moving.size() > 3)
                moving.resize(3);
            candidates.insert(candidates.begin(), moving.begin(), moving.end());
            const std::vector<Point> ring = quellmoor_test::roundThePlayer();
            candidates.insert(candidates.end(), ring.begin(), ring.end());
            bool pressed = false;
            for (const Point& p : candidates)
                if (!pressed && lookThere(p, window) == PointerKind::Talk) {
                    story_ << seconds() << " s: the talk pointer at (" << p.x << ", " << p.y << ")\n";
                    xdotool("mousedown 1 sleep 1.5 mouseup 1");
                    restPointer();
                    pressed = true;
                    if (waitToSee(tradeShown, 8.0))
                        return true;
                }
            if (!pressed)
                walkToward(step, 0.6);
        }
        story_ << seconds() << " s: no trade\n";
        return false;
    }

    std::ostringstream story_;
};

TEST_F(BlackBoxInventory, TheWeaponTakenOffAndOnAndDraughtsDroppedAndTakenAgainAreKeptByASave)
{
    std::atomic<bool> done{false};
    bool inWorld = false, opened = false, unarmedShown = false, armedAgain = false, dropped = false, labelSeen = false,
         takenAgain = false, resumed = false, reopened = false;
    std::string packedAtStart, packedAtEnd, packedResumed;
    double damageAfterResume = 1.0;
    bool handAfterResume = false;
    std::thread player([&] {
        inWorld = newGameFromMenu("Rowan");
        if (!inWorld) {
            done = true;
            return;
        }
        Glance start, window;
        opened = openInventory(start);
        if (!opened) {
            done = true;
            return;
        }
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
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    termination.maxSeconds = 170;
    const quellmoor_test::ProgramRun run = runInWindow({}, termination);
    player.join();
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

TEST_F(BlackBoxInventory, DraughtsAndAWeaponSoldToTheTraderAndTheDraughtsBoughtBack)
{
    std::atomic<bool> done{false};
    bool inWorld = false, trading = false, inventoryOpen = false, draughtsSold = false, weaponSold = false,
         boughtBack = false, resumed = false, reopened = false;
    double moneyAfterResume = 1.0;
    std::thread player([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(150);
        inWorld = newGameFromMenu("Odo");
        if (!inWorld) {
            done = true;
            return;
        }
        Glance start, window, sold, bought;
        trading = walkToTrader(deadline - std::chrono::seconds(60));
        if (!trading) {
            done = true;
            return;
        }
        if (!glance(window) || !inventoryShown(window))
            xdotool("key i");
        restPointer();
        inventoryOpen = waitToSee(inventoryShown, 8.0) && glance(start);
        if (!inventoryOpen) {
            done = true;
            return;
        }
        const std::string packedAtStart = packed(start);
        // The draughts onto the shelf: they leave the satchel and money comes in (from none).
        carry(packSlot(0), shelfFirst);
        draughtsSold = waitToSee(
            [&](const Glance& w) { return !slotFilled(w, packSlot(0)) && moneyChange(start, w) > 0.02; }, 10.0);
        Glance afterDraughts;
        glance(afterDraughts);
        // The weapon from the hand onto the shelf: more money.
        carry(handSlot, shelfFirst);
        weaponSold =
            waitToSee([&](const Glance& w) { return !slotFilled(w, handSlot) && moneyChange(afterDraughts, w) > 0.02; },
                      10.0) &&
            glance(sold);
        story_ << seconds() << " s: " << (draughtsSold ? "the draughts sold" : "the draughts not sold") << ", "
               << (weaponSold ? "the weapon sold" : "the weapon not sold") << "\n";
        // The draughts, the older sale, bought back with a right press: back in the satchel, and money goes out.
        pointAt(buyBackFirst);
        xdotool("mousedown 3 sleep 0.4 mouseup 3");
        restPointer();
        boughtBack =
            waitToSee([&](const Glance& w) { return packed(w) == packedAtStart && moneyChange(sold, w) > 0.02; },
                      10.0) &&
            glance(bought);
        story_ << seconds() << " s: " << (boughtBack ? "the draughts bought back" : "nothing bought back") << "\n";
        // Walking off ends the trade; the money is kept by a save.
        if (boughtBack) {
            clickAt(Point{320.0, 380.0});
            std::this_thread::sleep_for(std::chrono::seconds(2));
            resumed = saveAndResume();
            xdotool("key i");
            restPointer();
            reopened = resumed && waitToSee(inventoryShown, 8.0) && glance(window);
            if (reopened)
                moneyAfterResume = moneyChange(bought, window);
        }
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    termination.maxSeconds = 170;
    const quellmoor_test::ProgramRun run = runInWindow({}, termination);
    player.join();
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(trading) << "no trade with the town's trader\n" << story_.str();
    ASSERT_TRUE(inventoryOpen) << "no inventory beside the trader's shelf";
    EXPECT_TRUE(draughtsSold) << "the draughts put on the shelf brought no money\n" << story_.str();
    EXPECT_TRUE(weaponSold) << "the weapon put on the shelf brought no money\n" << story_.str();
    ASSERT_TRUE(boughtBack) << "the draughts were not bought back for money\n" << story_.str();
    ASSERT_TRUE(resumed) << "the saved game did not come back";
    ASSERT_TRUE(reopened) << "I opened no inventory after Resume";
    EXPECT_LT(moneyAfterResume, 0.01) << "the money after Resume is not the money before";
}

}  // namespace
