// A new character's first fight, played from outside as a person plays it:
// "New game", a name, "Create"; the world map (M) shows where the way out of
// the town is, and the player walks there with the button held, through it
// and on until the mini map shows creatures about. It picks the nearest on the mini map, makes
// sure of it by the attack pointer the game draws over it, holds the button
// on it until it dies (the experience bar moves) or the player does, and
// holds Alt to see the names of what the kill left on the ground (a creature
// drops the money it carried, "Gold", and now and then an item). When the
// creatures leave the mini map the player walks back the way the last one
// was, and round what blocks its walk. A kill whose loot is not seen is
// followed by another, within a bounded time. The test sees only pictures of
// the display; the failure message tells the whole story, where the player
// stood on the world map and the last picture, and the program's files (the
// pictures among them) stay for a failing run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/MovingPlaces.h"

namespace {

using quellmoor_test::Bar;
using quellmoor_test::filled;
using quellmoor_test::Glance;
using quellmoor_test::hurtCreatures;
using quellmoor_test::Picture;
using quellmoor_test::Point;
using Clock = std::chrono::steady_clock;

class BlackBoxFirstFight : public quellmoor_test::BlackBoxHunter {
protected:
    std::ostringstream story_;
};

// Bounded to fit the time a run of the end-to-end tests is given: the walk
// out takes up to a minute on a busy machine and more on two busy cores, where
// the wild's ground opens only once its level has loaded in the background;
// a kill takes about ten seconds.
TEST_F(BlackBoxFirstFight, ANewCharacterWalksIntoTheWildWinsItsFirstFightAndTheKillLeavesLoot)
{
    bool menuShown = false, inWorld = false, inWild = false, sawCreature = false, died = false, looted = false;
    int kills = 0;
    // The health as the first button press began, and as the first kill
    // ended it, and what the first fight cost: the health lost while the
    // button was held on a creature, from the first press to the first kill.
    // Bites taken while the pointer looked for a creature between presses are
    // the slowness of the test's eyes, not the fight's: on a loaded machine
    // each look takes a third of a second, and a search tries a dozen places.
    double health0 = 0.0, healthAtFirstPress = -1.0, healthAfterFirst = -1.0, heldCost = 0.0;
    const quellmoor_test::ProgramRun run = playInWindow({}, 220, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(190);
        waitForLog("Profiling Frame Data", 45.0);
        Picture picture;
        while (Clock::now() < deadline && !menuShown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            menuShown = look(picture) && picture.width == 800 && quellmoor_test::menuBandLit(picture) > 1000;
        }
        const bool created = menuShown && createCharacter("Tamsin");
        inWorld = created && waitForWindow(inTheWorld, 60.0) && pointerAtRest(20.0);
        if (!inWorld)
            return;
        story_ << seconds() << " s: in the town\n";
        Glance window, before;
        if (glance(window))
            health0 = filled(window, Bar::Health);
        // The purse as the player sets out: the money a kill drops is picked
        // up at the player's next step, and may be gone before Alt is held.
        // Looked at in the town, where nothing bites while the inventory is
        // open (in the wild the creatures come while a busy machine shows it).
        Glance purse;
        bool purseSeen = lookInTheInventory(purse);
        inWild = walkOutOfTown(story_, deadline - std::chrono::seconds(25));
        if (!inWild) {
            tellWhereItStood(story_, "town.xwd");
            return;
        }

        // Fights until a kill's loot is seen, the player dies or time runs out.
        // The experience as the fights begin (the walk out may have found
        // a secret, which gives some), and where the last creature was seen
        // on the mini map: the way back to them when none shows.
        glance(window);
        double xp = filled(window, Bar::Experience);
        double health = filled(window, Bar::Health);
        Point way{0.0, -20.0};
        // Bitten while the button was held on another: the one that bites stands next to the player.
        bool bittenInTheLastFight = false;
        if (!creaturesNear(window).empty())
            way = creaturesNear(window)[0];
        // A kill counted: the health it left, the experience it gave, and
        // the loot it dropped, whose name shows while Alt is held, or the
        // money that the purse holds more.
        auto afterKill = [&](double healthAtKill) {
            sawCreature = true;
            if (++kills == 1)
                healthAfterFirst = healthAtKill;
            xp = filled(window, Bar::Experience);
            Point label;
            for (int tries = 0; tries < 2 && !looted; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                looted = groundLabel(label);
            }
            if (looted) {
                story_ << seconds() << " s: loot on the ground, its label at (" << label.x << ", " << label.y << ")\n";
                return;
            }
            Glance inventory;
            if (lookInTheInventory(inventory)) {
                const double change = purseSeen ? purseChange(purse, inventory) : 0.0;
                looted = change > 0.005;
                purse = inventory;
                purseSeen = true;
                story_ << seconds() << " s: " << (looted ? "no loot on the ground, more money in the purse" : "no loot")
                       << " (the purse's figure " << change * 100.0 << "% changed)\n";
            } else {
                story_ << seconds() << " s: no loot on the ground, and the inventory did not show\n";
            }
        };
        while (!died && !looted && Clock::now() < deadline) {
            restPointer();
            if (!glance(before))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            if (!glance(window))
                continue;
            // A dead player's bar stays empty under "You have died" until
            // "Return to town" is clicked, which this player never does (its
            // walks click far from the middle, and it looks before each
            // click). Health that jumps up is a kill that raised the level:
            // the new level fills the bar, and its experience bar may show
            // about the share the old one showed (a few points of the 120 a
            // first level needs before a kill worth 123, a few more of the
            // next level's 186 after it).
            const double now = filled(window, Bar::Health);
            const bool jumped = now > health + 0.3;
            const bool xpMoved = std::fabs(filled(window, Bar::Experience) - xp) > 0.002 || jumped;
            died = now <= 0.0;
            if (died)
                break;
            const bool struck = now < health - 0.01 || bittenInTheLastFight;
            bittenInTheLastFight = false;
            // A walk toward a creature holds the button where it stands: the
            // player may have fought it and won on the way.
            if (xpMoved) {
                story_ << seconds() << " s: a creature died on the walk, health " << now << "\n";
                if (kills == 0)
                    heldCost += std::max(0.0, health - now);
                afterKill(std::min(health, now));
                health = now;
                continue;
            }
            health = now;
            // Where to look for a creature: those already hurt, the nearest on
            // the mini map, what moves nearest the player, and when something
            // bites, the ground all round.
            // One that bites stands next to the player: that ring first.
            std::vector<Point> candidates;
            const std::vector<Point> ring = quellmoor_test::roundThePlayer();
            if (struck)
                candidates.assign(ring.begin(), ring.begin() + 8);
            const std::vector<Point> hurt = hurtCreatures(window);
            candidates.insert(candidates.end(), hurt.begin(), hurt.end());
            const std::vector<Point> nearBy = creaturesNear(window);
            if (!nearBy.empty()) {
                way = nearBy[0];
                const std::vector<Point> toward = placesToward(nearBy[0]);
                candidates.insert(candidates.end(), toward.begin(), toward.end());
            }
            const std::vector<Point> moving = quellmoor_test::movingPlacesNearestTheMiddle(before, window);
            candidates.insert(candidates.end(), moving.begin(), moving.end());
            if (struck)
                candidates.insert(candidates.end(), ring.begin() + 8, ring.end());
            story_ << seconds() << " s: health " << health << ", " << nearBy.size() << " on the mini map";
            if (!nearBy.empty())
                story_ << ", the nearest (" << nearBy[0].x << ", " << nearBy[0].y << ") away";
            story_ << ", " << moving.size() << " moving, " << unknownLooks_ << " looks saw no pointer\n";
            // The mini map covers the world under it: a creature the pointer finds
            // there stands far off, often beyond a bank the walk up cannot pass.
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [](Point p) {
                                                return p.x > quellmoor_test::miniMapLeft - 8.0 &&
                                                       p.y < quellmoor_test::miniMapBottom + 8.0;
                                            }),
                             candidates.end());
            if (candidates.size() > size_t(candidatesPerLook))
                candidates.resize(size_t(candidatesPerLook));
            bool found = false;
            for (const Point& p : candidates)
                if (!found && Clock::now() < deadline && lookThere(p, window) == PointerKind::Attack) {
                    found = true;
                    story_ << seconds() << " s: the attack pointer at (" << p.x << ", " << p.y << ")\n";
                }
            if (!found) {
                // Nothing under the pointer: a few steps toward the nearest
                // creature, or back the way the last one was.
                approachCreatures(story_, nearBy, way, deadline);
                continue;
            }
            // The button held on it: the player walks up to it, strikes, and follows it.
            sawCreature = true;
            forgetApproach();
            // The health as the press begins, the looks' bites behind it.
            if (glance(window))
                health = filled(window, Bar::Health);
            const double healthAtPress = health;
            bool killed = false;
            // The health as the fight ends: the kill may raise the level,
            // which fills the bar again, so the picture before it counts too.
            double healthAtKill = health;
            // Bitten again and again while the held one does not die (it runs,
            // or it is not the one that bites): the player lets go and strikes
            // back at what stands next to it, as a player would.
            int bites = 0;
            if (healthAtFirstPress < 0.0)
                healthAtFirstPress = health;
            xdotool("mousedown 1");
            for (int i = 0; i < 25 && !killed && !died && Clock::now() < deadline; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                if (!glance(window))
                    continue;
                const double previous = health;
                health = filled(window, Bar::Health);
                killed = std::fabs(filled(window, Bar::Experience) - xp) > 0.002 || health > previous + 0.3;
                died = health <= 0.0;
                if (killed)
                    healthAtKill = std::min(previous, health);
                bites += !killed && health < previous - 0.01 ? 1 : 0;
                if (bites >= 3 && i >= 5 && !killed && !died) {
                    bittenInTheLastFight = true;
                    break;
                }
            }
            xdotool("mouseup 1");
            story_ << seconds() << " s: button released, health " << health << (killed ? ", killed" : "")
                   << (died ? ", the player died" : "") << (bittenInTheLastFight ? ", bitten meanwhile" : "") << "\n";
            if (kills == 0)
                heldCost += std::max(0.0, healthAtPress - (killed ? healthAtKill : health));
            if (killed)
                afterKill(healthAtKill);
        }
        if (!looted)
            tellWhereItStood(story_, "fight.xwd");
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(menuShown) << "the main menu never showed";
    ASSERT_TRUE(inWorld) << "the town never showed after New game";
    EXPECT_GT(health0, 0.95) << "a new character starts hurt";
    ASSERT_TRUE(inWild) << "the player never got out of the town\n" << story_.str();
    ASSERT_TRUE(sawCreature) << "the attack pointer showed over no creature in the wild\n" << story_.str();
    ASSERT_GT(kills, 0) << "no creature died" << (died ? "; the player died first" : "") << "\n" << story_.str();
    // A kill on the walk, before any press, began from the health the walk began with.
    const double fightCost = healthAtFirstPress < 0.0 ? 1.0 - healthAfterFirst : heldCost;
    EXPECT_LT(fightCost, 0.5) << "the first fight cost half the health or more\n" << story_.str();
    EXPECT_TRUE(looted) << "no loot seen after " << kills << " kills in " << seconds() << " s"
                        << (died ? "; the player died" : "") << "\n"
                        << story_.str();
    std::cout << "first fight won with " << healthAfterFirst * 100.0 << "% of the health left, begun with "
              << healthAtFirstPress * 100.0 << "%, the holds took " << fightCost * 100.0 << "%; " << kills << " kills, "
              << (looted ? "loot seen" : "no loot") << " in " << seconds() << " s; " << looks_
              << " looks at the pointer, " << (looks_ > 0 ? lookSeconds_ / looks_ : 0.0) << " s each\n";
}

}  // namespace
