// The town's trader, played from outside as a person plays it: "New game";
// the world map (M) shows those the player can do business with, and the
// player walks toward them, finds the person by the white name over its head
// and the talk pointer below it, and speaks to it. A trader's word offers
// the wares; any other's is left by walking off, and the next is tried. At
// the trader's shelf two healing draughts are sold one after the other (the
// purse's figure changes each time, and each waits in a buy-back place) and
// the older sale is bought back (its place empties and the figure changes
// again); walking off ends the trade, and "Save and exit" and "Resume" keep
// the purse and the satchel. The test sees only pictures of the display; a
// failing run keeps its pictures.

#include <gtest/gtest.h>

#include <algorithm>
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

// The inventory (the menu stands at 400, 16): the empty head place, the satchel and its places.
constexpr Point headSlot{515.0, 64.0};
constexpr Point bagBarFirst{433.0, 272.0};
Point packSlot(int index)
{
    return Point{400.0 + 17.0 + 38.0 * (index % 4) + 16.0, 16.0 + 286.0 + 38.0 * (index / 4) + 16.0};
}
// The trader's shelf (the menu stands at 16, 16): its first ware and the two
// places that buy back the things sold last, the older first.
constexpr Point shelfFirst{42.0, 64.0};
constexpr Point shelfSixth{232.0, 64.0};
constexpr Point shelfLast{156.0, 178.0};
constexpr Point buyBackOlder{42.0, 250.0};
constexpr Point buyBackNewer{80.0, 250.0};
// The buttons of a townsperson's word stand one under the other from here:
// a trader's first offers the wares.
constexpr Point firstAnswer{320.0, 264.0};

// Inside, an empty slot of a menu is one dark brown, the same by day and night.
bool emptySlot(const Glance& w, Point centre)
{
    for (double d : {-6.0, 0.0, 6.0}) {
        const uint32_t v = w.at(int((centre.x + d) * w.width / 640.0), int((centre.y - d) * w.height / 480.0));
        if (quellmoor_test::largestChannelDifference(v, 0x231b14) > 12)
            return false;
    }
    return true;
}

// A menu's panel: dim brown, the ground showing faintly through.
bool panelAround(const Glance& w, Point centre)
{
    const uint32_t v = w.at(int(centre.x * w.width / 640.0), int(centre.y * w.height / 480.0));
    const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
    return r + g + b > 90 && r + g + b < 200 && r > b + 8 && g > b;
}

class BlackBoxTrader : public quellmoor_test::BlackBoxCustomer {
protected:
    static bool inventoryShown(const Glance& w)
    {
        return slotFilled(w, bagBarFirst) && quellmoor_test::darkAround(w, headSlot);
    }

    // A quest offered (the warmaster's), its Accept and Decline buttons blue
    // under the text: its panel stands where the shelf would.
    static bool questOfferShown(const Glance& w)
    {
        for (Point button : {Point{166.0, 370.0}, Point{346.0, 370.0}}) {
            const uint32_t v = w.at(int(button.x * w.width / 640.0), int(button.y * w.height / 480.0));
            const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
            if (b < 120 || b < r + 80 || b < g + 80)
                return false;
        }
        return true;
    }

    // The shelf, left of where any other menu stands: its places, each empty
    // or holding something, on the panel, beside the places that buy back. A
    // ware whose picture the loader has not brought yet shows as its place's
    // frame round a dark inside, lighter than an empty place's brown: on a
    // busy machine the shelf opens so, and its pictures follow later.
    static bool shelfShown(const Glance& w)
    {
        if (questOfferShown(w))
            return false;
        for (Point place : {buyBackOlder, buyBackNewer})
            if (!emptySlot(w, place) && !slotFilled(w, place))
                return false;
        for (Point place : {shelfFirst, shelfSixth, shelfLast})
            if (!emptySlot(w, place) && !slotFilled(w, place) && !quellmoor_test::darkAround(w, place, 8.0))
                return false;
        return panelAround(w, Point{240.0, 180.0}) && panelAround(w, Point{200.0, 240.0});
    }

    // A townsperson's word: the panel's dark corners round the middle of the view.
    static bool wordShown(const Glance& w)
    {
        for (Point p : {Point{182.0, 142.0}, Point{458.0, 142.0}, Point{182.0, 238.0}, Point{458.0, 238.0}})
            if (!quellmoor_test::darkAround(w, p, 6.0))
                return false;
        return true;
    }

    static std::string packed(const Glance& w)
    {
        std::string marks;
        for (int i = 0; i < 12; ++i)
            marks += slotFilled(w, packSlot(i)) ? 'x' : '.';
        return marks;
    }

    // Speaks to one of the people whose names show in the view, nearest the
    // player first, passing over those that already gave a word here; false
    // when no talk pointer shows under any of them.
    bool speakToSomeone(int& namesSeen)
    {
        Glance window;
        if (!glance(window))
            return false;
        std::vector<Point> labels = nameLabels(window);
        namesSeen = int(labels.size());
        labels.erase(std::remove_if(labels.begin(), labels.end(),
                                    [&](Point label) {
                                        for (Point heard : heard_)
                                            if (std::hypot(label.x - heard.x, label.y - heard.y) < 30.0)
                                                return true;
                                        return false;
                                    }),
                     labels.end());
        std::sort(labels.begin(), labels.end(), [](Point a, Point b) {
            return std::hypot(a.x - 320.0, a.y - 200.0) < std::hypot(b.x - 320.0, b.y - 200.0);
        });
        if (labels.size() > 4)
            labels.resize(4);
        // The figure's chest is some 40 units below its name.
        for (Point label : labels)
            for (double below : {40.0, 28.0, 54.0}) {
                const Point aim{label.x, label.y + below};
                if (aim.y < 400.0 && talksThere(aim)) {
                    story_ << seconds() << " s: the talk pointer at (" << aim.x << ", " << aim.y << ")\n";
                    xdotool("mousedown 1 sleep 0.3 mouseup 1");
                    restPointer();
                    return true;
                }
            }
        keepPicture("no-talk-" + std::to_string(int(seconds())) + ".xwd");
        story_ << seconds() << " s: no talk pointer; " << labels.size() << " names seen, " << unknownLooks_
               << " looks saw no pointer\n";
        restPointer();
        return false;
    }

    // Walks to those the world map shows for business until a trader's shelf
    // shows. The trader keeps his stall out at the edge of the town's square,
    // beyond the others: the farthest is tried first, kept in sight by its
    // bearing as the player walks, and one that does not trade is left for
    // the farthest of the rest. A place of business with no name over it (a
    // lifestone, a stash) is passed over as soon as the player stands by it.
    // The world map marks a trader's stall, not the trader: one who has
    // stepped off it is found by his own dot beside it, or awaited there a
    // while, before the stall is passed over.
    bool reachTheShelf(Clock::time_point deadline)
    {
        Point bearing{0.0, 0.0}, way{0.0, -10.0};
        bool chosen = false, followed = false;
        int misses = 0, unseen = 0, silent = 0, waits = 0;
        // How much farther than at the last look the one followed may lie: more after a step away from it.
        double slack = 4.0;
        std::vector<Point> steps;
        while (Clock::now() < deadline) {
            Point self;
            std::vector<Point> places;
            const bool selfSeen = businessOnWorldMap(self, places);
            if (!selfSeen) {
                // Standing on a place of business hides the player's own dot.
                story_ << seconds() << " s: the world map shows no player\n";
                // Steps read from an earlier place would send a look beside the place astray.
                steps.clear();
                if (++unseen > 4)
                    return false;
                if (!chosen) {
                    walkToward(Point{-way.x, -way.y}, 0.6);
                    continue;
                }
                bearing = Point{0.0, 0.0};
            } else {
                unseen = 0;
                steps.clear();
                for (Point p : places)
                    steps.push_back(Point{p.x - self.x, p.y - self.y});
                if (!chosen) {
                    // Those the player stands by were tried already.
                    steps.erase(std::remove_if(steps.begin(), steps.end(),
                                               [](Point q) { return std::hypot(q.x, q.y) < 9.0; }),
                                steps.end());
                    if (steps.empty()) {
                        story_ << seconds() << " s: nobody left to do business with on the world map\n";
                        return false;
                    }
                    bearing = *std::max_element(steps.begin(), steps.end(), [](Point a, Point b) {
                        return std::hypot(a.x, a.y) < std::hypot(b.x, b.y);
                    });
                    chosen = true;
                    followed = false;
                    misses = 0;
                    waits = 0;
                    heard_.clear();
                } else if (!steps.empty()) {
                    // The one whose bearing is nearest the last, no farther than it was.
                    const double was = std::hypot(bearing.x, bearing.y);
                    auto off = [&](Point q) {
                        return std::hypot(q.x - bearing.x, q.y - bearing.y) +
                               (std::hypot(q.x, q.y) > was + slack ? 100.0 : 0.0);
                    };
                    const Point best = *std::min_element(steps.begin(), steps.end(),
                                                         [&](Point a, Point b) { return off(a) < off(b); });
                    // None as near as it was: its dot lies under the player's own.
                    bearing = off(best) < 100.0 ? best : Point{0.0, 0.0};
                }
                slack = 4.0;
            }
            const double distance = std::hypot(bearing.x, bearing.y);
            story_ << seconds() << " s: the one for business " << distance << " away, toward (" << bearing.x << ", "
                   << bearing.y << ")\n";
            // Far off, a walk toward it that stops short: close by, a person's
            // figure and name may not be drawn (behind the player's own, or
            // just come into view).
            if (distance > 12.0) {
                way = bearing;
                walkToward(bearing, std::clamp(distance / 6.0 - 1.0, 0.4, 4.0));
                continue;
            }
            int names = 0;
            if (!speakToSomeone(names)) {
                if (distance > 6.0) {
                    way = bearing;
                    walkToward(bearing, 0.4);
                    continue;
                }
                // No name in view by the place: the one who keeps it has stepped
                // off it (the view reaches less far up the screen than across
                // it). Its own dot on the world map, the nearest beside the
                // place, is walked to once; with none there it is awaited a while.
                if (names == 0 && !followed) {
                    const Point* beside = nullptr;
                    for (const Point& q : steps) {
                        const double d = std::hypot(q.x, q.y);
                        if (d > distance + 2.0 && d < 16.0 && (!beside || d < std::hypot(beside->x, beside->y)))
                            beside = &q;
                    }
                    if (beside) {
                        followed = true;
                        bearing = way = *beside;
                        story_ << seconds() << " s: nobody at the place; a dot of business "
                               << std::hypot(beside->x, beside->y) << " away, toward (" << beside->x << ", "
                               << beside->y << ")\n";
                        walkToward(*beside, std::clamp(std::hypot(beside->x, beside->y) / 6.0, 0.4, 2.0));
                        continue;
                    }
                }
                // A trader back from a few steps off his stall, at two units a second,
                // is there again within some seconds.
                if (names == 0 && waits < 3) {
                    ++waits;
                    story_ << seconds() << " s: nobody at the place; waiting\n";
                    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                    continue;
                }
                // Close by, a person may stand behind the player's own figure: a few steps back.
                // A name in view is a person nearby: more tries before passing over.
                if (++misses >= (names > 0 ? 5 : 3)) {
                    story_ << seconds() << " s: passed over\n";
                    chosen = false;
                }
                walkToward(Point{-way.x, -way.y}, names > 0 ? 0.3 : 0.6);
                // The step back may leave the place farther than it was.
                slack = 12.0;
                continue;
            }
            // The player walks up; the person's word shows, or a trader's shelf at once.
            Glance window;
            const bool word = waitToSee([](const Glance& w) { return shelfShown(w) || wordShown(w); }, 8.0);
            if (word && glance(window) && !shelfShown(window)) {
                clickAt(firstAnswer);
                restPointer();
            }
            // Nothing shown in that time is a press that missed: no more waiting, while
            // the person it missed walks on.
            if (word && waitToSee(shelfShown, 5.0)) {
                story_ << seconds() << " s: the trader's shelf\n";
                return true;
            }
            glance(window);
            keepPicture("not-a-trader-" + std::to_string(int(seconds())) + ".xwd");
            // A press that showed nothing may have missed a person who stepped aside
            // (one walking by leaves the pointer's place between the look and the
            // press on a busy machine): a few times more.
            // A word that offered no wares came from someone else by the stall (the
            // trader's press opens his shelf at once): the others there are tried.
            if (word)
                rememberWhoSpoke(window);
            chosen = word ? heard_.size() < 3 : ++silent < 4;
            story_ << seconds() << " s: " << (word ? "a word but no shelf" : "nothing showed")
                   << (chosen ? "; again\n" : "; on to the next\n");
            // The press on the first answer closes a townsperson's word; one still
            // shown is left by walking off, as the next place is.
            if (chosen && !wordShown(window))
                continue;
            if (!chosen)
                silent = 0;
            // Walking off leaves whatever the person showed.
            clickAt(Point{590.0, 300.0});
            restPointer();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        }
        story_ << seconds() << " s: out of time on the way to the trader\n";
        return false;
    }

    // Purse: the figure under the inventory's bags.
    static double purseChange(const Glance& a, const Glance& b)
    {
        return quellmoor_test::boxChange(a, b, 515.0, 396.0, 628.0, 414.0);
    }

    void carry(Point from, Point to)
    {
        clickAt(from);
        clickAt(to);
        restPointer();
    }

    // The one who spoke stands by the player, the name nearest the view's
    // middle: passed over at the next try at this place of business.
    void rememberWhoSpoke(const Glance& window)
    {
        const std::vector<Point> labels = nameLabels(window);
        const auto nearest = std::min_element(labels.begin(), labels.end(), [](Point a, Point b) {
            return std::hypot(a.x - 320.0, a.y - 200.0) < std::hypot(b.x - 320.0, b.y - 200.0);
        });
        heard_.push_back(nearest != labels.end() && std::hypot(nearest->x - 320.0, nearest->y - 200.0) < 90.0
                             ? *nearest
                             : Point{-100.0, -100.0});
    }

    std::ostringstream story_;
    // The names of those by the place of business being tried whose word offered no wares.
    std::vector<Point> heard_;
};

TEST_F(BlackBoxTrader, SoldToTheTraderAndBoughtBackTheMoneyMovesBothWaysAndASaveKeepsIt)
{
    bool inWorld = false, trading = false, inventoryOpen = false, draughtsSold = false, secondSold = false,
         boughtBack = false, walkedOff = false, resumed = false, reopened = false;
    std::string packedAtStart, packedBought, packedResumed;
    double purseAfterResume = 1.0;
    const quellmoor_test::ProgramRun run = playInWindow({}, 230, [&] {
        // A loaded machine takes a minute over what a quiet one does to reach the trader.
        const auto deadline = Clock::now() + std::chrono::seconds(200);
        inWorld = newGameFromMenu("Odo");
        if (!inWorld)
            return;
        story_ << seconds() << " s: in the town\n";
        trading = reachTheShelf(deadline - std::chrono::seconds(50));
        if (!trading) {
            tellWhereItStood(story_, "town.xwd");
            return;
        }
        Glance start, sold, bought, window;
        if (!glance(window) || !inventoryShown(window))
            xdotool("key i");
        restPointer();
        inventoryOpen = waitToSee([](const Glance& w) { return inventoryShown(w) && shelfShown(w); }, 8.0) &&
                        glance(start);
        if (!inventoryOpen) {
            keepPicture("no-inventory.xwd");
            return;
        }
        packedAtStart = packed(start);
        story_ << seconds() << " s: the satchel " << packedAtStart << "\n";
        // A draught onto the shelf: money comes in, and it waits to be bought back.
        carry(packSlot(0), shelfFirst);
        draughtsSold = waitToSee(
            [&](const Glance& w) { return purseChange(start, w) > 0.004 && slotFilled(w, buyBackNewer); }, 10.0);
        Glance afterFirst;
        glance(afterFirst);
        // A second one: more money, and the first moves to the older place.
        carry(packSlot(0), shelfFirst);
        secondSold = draughtsSold &&
                     waitToSee(
                         [&](const Glance& w) {
                             return purseChange(afterFirst, w) > 0.004 && slotFilled(w, buyBackOlder) &&
                                    slotFilled(w, buyBackNewer);
                         },
                         10.0) &&
                     glance(sold);
        story_ << seconds() << " s: " << (draughtsSold ? "a draught sold" : "no draught sold") << ", "
               << (secondSold ? "a second sold" : "no second sold") << "\n";
        if (!secondSold)
            keepPicture("not-sold.xwd");
        // The older sale bought back with a right press: its place empties,
        // the newer one's stays, the satchel holds what it held, and money goes out.
        pointAt(buyBackOlder);
        xdotool("mousedown 3 sleep 0.4 mouseup 3");
        restPointer();
        boughtBack = secondSold &&
                     waitToSee(
                         [&](const Glance& w) {
                             return emptySlot(w, buyBackOlder) && slotFilled(w, buyBackNewer) &&
                                    purseChange(sold, w) > 0.004 && packed(w) == packedAtStart;
                         },
                         10.0) &&
                     glance(bought);
        story_ << seconds() << " s: " << (boughtBack ? "the draught bought back" : "nothing bought back") << "\n";
        if (!boughtBack) {
            keepPicture("not-bought.xwd");
            return;
        }
        packedBought = packed(bought);
        // Walking off ends the trade; the purse and the satchel are kept by a save.
        clickAt(Point{590.0, 300.0});
        restPointer();
        walkedOff = waitToSee([](const Glance& w) { return !shelfShown(w); }, 8.0);
        if (!walkedOff)
            keepPicture("still-trading.xwd");
        // The inventory closed, so that Escape brings the game's menu.
        if (walkedOff && glance(window) && inventoryShown(window)) {
            xdotool("key i");
            restPointer();
            waitToSee([](const Glance& w) { return !inventoryShown(w); }, 6.0);
        }
        resumed = walkedOff && saveAndResume();
        if (resumed) {
            xdotool("key i");
            restPointer();
            reopened = waitToSee(inventoryShown, 8.0) && glance(window);
        }
        if (reopened) {
            packedResumed = packed(window);
            purseAfterResume = purseChange(bought, window);
        }
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(inWorld) << "no game after New game";
    ASSERT_TRUE(trading) << "no trade with the town's trader\n" << story_.str();
    ASSERT_TRUE(inventoryOpen) << "no inventory beside the trader's shelf\n" << story_.str();
    EXPECT_TRUE(draughtsSold) << "the draught put on the shelf brought no money\n" << story_.str();
    EXPECT_TRUE(secondSold) << "a second draught put on the shelf brought no money\n" << story_.str();
    ASSERT_TRUE(boughtBack) << "the draught was not bought back for money\n" << story_.str();
    ASSERT_TRUE(walkedOff) << "walking off left the trade open\n" << story_.str();
    ASSERT_TRUE(resumed) << "the saved game did not come back\n" << story_.str();
    ASSERT_TRUE(reopened) << "I opened no inventory after Resume";
    EXPECT_LT(purseAfterResume, 0.01) << "the purse after Resume is not the purse before";
    EXPECT_EQ(packedResumed, packedBought) << "the satchel after Resume";
    std::cout << "traded and resumed in " << seconds() << " s\n" << story_.str();
}

}  // namespace
