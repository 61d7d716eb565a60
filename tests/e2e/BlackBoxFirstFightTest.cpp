// A new character's first fight, played from outside as a person plays it:
// "New game", a name, "Create"; the world map (M) shows where the way out of
// the town is, and the player walks there with the button held until the
// mini map shows creatures about. It picks the nearest on the mini map, makes
// sure of it by the attack pointer the game draws over it, holds the button
// on it until it dies (the experience bar moves) or the player does, and
// holds Alt to see the names of what the kill left on the ground. A kill
// that leaves nothing is followed by another, as a player goes on looking
// for loot. The test sees only pictures of the display; the failure message
// tells the whole story, and the program's files (the pictures among them)
// stay for a failing run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

class BlackBoxFirstFight : public quellmoor_test::BlackBoxFighter {
protected:
    std::ostringstream story_;
};

// Off until it holds on a loaded machine: the walk out and the first fight
// come through in most runs (and the fight leaves more than half the health
// in every run seen), but a player that follows a creature out of sight of
// the others, or stands against something between it and the nearest, waits
// till the time runs out, and most kills leave nothing on the ground, so that
// eight kills without loot are not rare. Run it by name with
// --gtest_also_run_disabled_tests.
TEST_F(BlackBoxFirstFight, DISABLED_ANewCharacterWalksIntoTheWildWinsItsFirstFightAndTheKillLeavesLoot)
{
    std::atomic<bool> done{false};
    bool menuShown = false, inWorld = false, inWild = false, sawCreature = false, died = false, looted = false;
    int kills = 0;
    double health0 = 0.0, healthAfterFirst = -1.0;
    std::thread player([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(260);
        waitForLog("Profiling Frame Data", 45.0);
        Picture picture;
        while (Clock::now() < deadline && !menuShown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            menuShown = look(picture) && picture.width == 800 && quellmoor_test::menuBandLit(picture) > 1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        createCharacter("Tamsin");
        while (Clock::now() < deadline && !inWorld) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            inWorld = menuShown && look(picture) && picture.width == 800 && quellmoor_test::viewLit(picture) > 0.6;
        }
        if (!inWorld) {
            done = true;
            return;
        }
        story_ << seconds() << " s: in the town\n";
        restPointer();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Glance window, before;
        if (glance(window))
            health0 = filled(window, Bar::Health);
        inWild = walkOutOfTown(story_, deadline - std::chrono::seconds(110));
        if (!inWild) {
            glance(window);
            story_ << "  picture " << keepPicture("town.xwd") << "\n";
            done = true;
            return;
        }

        // Fights until a kill leaves loot (or eight kills leave none: most kills leave nothing), the player
        // dies or time runs out.
        double xp = filled(window, Bar::Experience);
        double health = health0;
        while (!died && !looted && kills < 8 && Clock::now() < deadline) {
            restPointer();
            if (!glance(before))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            if (!glance(window))
                continue;
            const double now = filled(window, Bar::Health);
            died = now <= 0.0;
            if (died)
                break;
            const bool struck = now < health - 0.01;
            health = now;
            // Where to look for a creature: those already hurt, the nearest on
            // the mini map, what moves nearest the player, and when something
            // bites, the ground all round.
            std::vector<Point> candidates = hurtCreatures(window);
            const std::vector<Point> nearBy = creaturesNear(window);
            if (!nearBy.empty()) {
                const std::vector<Point> toward = placesToward(nearBy[0]);
                candidates.insert(candidates.end(), toward.begin(), toward.end());
            }
            double share = 0.0;
            std::vector<Point> moving = quellmoor_test::movingPlaces(before, window, share);
            if (share > 0.2)
                moving.clear();
            std::sort(moving.begin(), moving.end(), [](Point p, Point q) {
                return std::hypot(p.x - 320.0, p.y - 225.0) < std::hypot(q.x - 320.0, q.y - 225.0);
            });
            if (moving.size() > 3)
                moving.resize(3);
            candidates.insert(candidates.end(), moving.begin(), moving.end());
            if (struck) {
                const std::vector<Point> ring = quellmoor_test::roundThePlayer();
                candidates.insert(candidates.end(), ring.begin(), ring.end());
            }
            story_ << seconds() << " s: health " << health << ", " << nearBy.size() << " on the mini map";
            if (!nearBy.empty())
                story_ << ", the nearest (" << nearBy[0].x << ", " << nearBy[0].y << ") away";
            story_ << ", " << moving.size() << " moving\n";
            bool found = false;
            for (const Point& p : candidates)
                if (!found && Clock::now() < deadline && lookThere(p, window) == PointerKind::Attack) {
                    found = true;
                    story_ << seconds() << " s: the attack pointer at (" << p.x << ", " << p.y << ")\n";
                }
            if (!found) {
                // Nothing under the pointer: a few steps toward the nearest creature.
                if (!nearBy.empty() && std::hypot(nearBy[0].x, nearBy[0].y) > 4.0)
                    walkToward(nearBy[0], 1.0);
                continue;
            }
            // The button held on it: the player walks up to it, strikes, and follows it.
            sawCreature = true;
            bool killed = false;
            xdotool("mousedown 1");
            for (int i = 0; i < 25 && !killed && !died && Clock::now() < deadline; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                if (!glance(window))
                    continue;
                health = filled(window, Bar::Health);
                died = health <= 0.0;
                killed = std::fabs(filled(window, Bar::Experience) - xp) > 0.002;
            }
            xdotool("mouseup 1");
            story_ << seconds() << " s: button released, health " << health << (killed ? ", killed" : "")
                   << (died ? ", the player died" : "") << "\n";
            if (!killed)
                continue;
            if (++kills == 1)
                healthAfterFirst = health;
            xp = filled(window, Bar::Experience);
            // The loot falls as the creature dies: its name shows while Alt is held.
            Point label;
            for (int tries = 0; tries < 4 && !looted; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                looted = groundLabel(label);
            }
            story_ << seconds() << " s: " << (looted ? "loot on the ground" : "no loot") << "\n";
            if (looted)
                story_ << "  its label at (" << label.x << ", " << label.y << ")\n";
        }
        if (!looted) {
            glance(window);
            story_ << "  picture " << keepPicture("fight.xwd") << "\n";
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
    ASSERT_TRUE(menuShown) << "the main menu never showed";
    ASSERT_TRUE(inWorld) << "the town never showed after New game";
    EXPECT_GT(health0, 0.95) << "a new character starts hurt";
    ASSERT_TRUE(inWild) << "the player never got out of the town\n" << story_.str();
    ASSERT_TRUE(sawCreature) << "the attack pointer showed over no creature in the wild\n" << story_.str();
    ASSERT_GT(kills, 0) << "no creature died" << (died ? "; the player died first" : "") << "\n" << story_.str();
    EXPECT_GT(healthAfterFirst, 0.5) << "the first fight was won with half the health or less\n" << story_.str();
    EXPECT_TRUE(looted) << kills << " kills left nothing on the ground\n" << story_.str();
    std::cout << "first fight won with " << healthAfterFirst * 100.0 << "% of the health left; " << kills << " kills, "
              << (looted ? "loot seen" : "no loot") << "\n";
}

}  // namespace
