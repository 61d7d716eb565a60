// The built program played from outside as far as a fight: a character
// saved in the wild just past the town's passage, with creatures about, is
// resumed from the main menu; the test spots a creature by what moves in the
// view (or, when something unseen bites, looks round the player), makes sure
// of it by the attack pointer the game draws over it and holds the button on
// it: the player walks up to it and strikes, and the creature's health bar
// shows over it, or the experience bar moves as it dies. As in
// BlackBoxTest.cpp the test drives only with xdotool and sees only pictures
// of the display; the failure message tells the whole story.
//
// The saved game (tests/fixtures/saves/fight) was made by the program, with
// the player's covenant in its town: a new game walked through the passage
// and on toward the creatures of the wild until one bit the player down to
// about half its health, then "saveAndExit" on the console. Saved
// while a creature was in reach, the fight is there in every run; starting
// from it keeps the test to seconds. The walk out of town itself is played
// by GateAndDeathTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/MovingPlaces.h"

namespace {

using quellmoor_test::Bar;
using quellmoor_test::BlackBox;
using quellmoor_test::filled;
using quellmoor_test::Glance;
using quellmoor_test::hurtCreatures;
using quellmoor_test::Picture;
using quellmoor_test::Point;
using quellmoor_test::roundThePlayer;
using Clock = std::chrono::steady_clock;

// The character of the saved game.
constexpr const char* savedCharacter = "Player";

// ---------------------------------------------------------------- the view as a player knows it

// Four units back toward the town's passage, and a step on into the wild
// (interface space, the player's feet at the view's centre).
constexpr Point backToTown{225.0, 343.0};
constexpr Point intoTheWild{429.0, 122.0};

// Creatures the player has hurt, wherever they stand. The bar over a hurt
// enemy is drawn with a gradient, its red and its plate fading toward the
// right; over dark fen ground the plate reads black and hurtCreatures()
// finds it, but over the pale stone by the town, or over the player itself
// when the creature bites at its feet, nothing dark frames it. What stays
// is a block of pure red as tall as the bar, sharp at its left edge: no
// letter of the red damage numbers is that solid.
std::vector<Point> hurtCreaturesOnAnyGround(const Glance& window)
{
    auto red = [&](int x, int y) {
        const uint32_t v = window.at(x, y);
        return (v >> 16 & 0xffu) >= 200 && (v >> 8 & 0xffu) <= 40 && (v & 0xffu) <= 40;
    };
    const int barWidth = 30 * window.width / 640, barHeight = 4 * window.height / 480;
    std::vector<Point> places = hurtCreatures(window);
    for (int y = 1; y + barHeight + 2 < window.height * 400 / 480; ++y)
        for (int x = 1; x + barWidth + 1 < window.width; ++x) {
            if (!red(x, y) || red(x - 1, y) || red(x, y - 1))
                continue;
            int thickness = 0;
            while (thickness < barHeight + 3 && red(x, y + thickness))
                ++thickness;
            if (thickness < barHeight - 1 || thickness > barHeight + 1)
                continue;
            // Solid: every row of the block red for a few pixels, none longer than a bar.
            bool solid = true;
            for (int row = 0; row < thickness && solid; ++row) {
                int length = 0;
                while (length <= barWidth && red(x + length, y + row))
                    ++length;
                solid = length >= 4 && length <= barWidth && !red(x - 1, y + row);
            }
            if (!solid)
                continue;
            const Point place{(x + barWidth / 2.0) * 640.0 / window.width, y * 480.0 / window.height + 22.0};
            const bool known = std::any_of(places.begin(), places.end(), [&](Point p) {
                return std::fabs(p.x - place.x) < 30.0 && std::fabs(p.y - place.y) < 8.0;
            });
            if (!known)
                places.push_back(place);
            x += barWidth;
        }
    return places;
}

class BlackBoxFight : public quellmoor_test::BlackBoxFighter {
protected:
    std::ostringstream story_;
};

TEST_F(BlackBoxFight, ACreatureBesideTheTownIsFoughtWithTheMouse)
{
    const std::filesystem::path saves = std::filesystem::path(quellmoor_test::fixturesDir()) / "saves/fight";
    std::filesystem::create_directories(userFolder());
    std::filesystem::copy(saves / "chars", userFolder() / "chars", std::filesystem::copy_options::recursive);

    bool menuShown = false, inWorld = false, sawMonster = false, died = false, killed = false, hurt = false;
    int fights = 0;
    double health0 = 0.0, xp0 = 0.0;
    const std::vector<std::string> lines = {"+setUserVar resumeGameChar " + std::string(savedCharacter)};
    const quellmoor_test::ProgramRun run = playInWindow(lines, 55, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(45);
        const auto start = Clock::now();
        auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        waitForLog("Profiling Frame Data", 30.0);
        Picture picture;
        while (Clock::now() < deadline && !menuShown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            menuShown = look(picture) && picture.width == 800 && quellmoor_test::menuBandLit(picture) > 1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        BlackBox::clickAt(320, 261);  // "Resume"
        while (Clock::now() < deadline && !inWorld) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            inWorld = look(picture) && picture.width == 800 && quellmoor_test::viewLit(picture) > 0.6;
        }
        if (!inWorld)
            return;
        story_ << "in the world at " << seconds() << " s\n";
        Glance window, before;
        restPointer();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (glance(window)) {
            health0 = filled(window, Bar::Health);
            xp0 = filled(window, Bar::Experience);
        }

        // Creatures come to a player in the wild: the player stands and
        // watches, makes sure of what it sees with the pointer, and clicks on
        // it. A creature once hit shows its health bar over it, wherever the
        // walk up to it took the view: the surest place to click next.
        double health = health0;
        int rounds = 0, unseenStrikes = 0, quietRounds = 0;
        bool lostTarget = false;
        while (!died && !killed && !hurt && Clock::now() < deadline) {
            restPointer();
            if (!glance(before))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            if (!glance(window))
                continue;
            const double now = filled(window, Bar::Health);
            died = now <= 0.0;
            killed = std::fabs(filled(window, Bar::Experience) - xp0) > 0.004;
            const std::vector<Point> bars = hurtCreaturesOnAnyGround(window);
            hurt = fights > 0 && !bars.empty();
            if (died || killed || hurt)
                break;
            std::vector<Point> candidates = bars;
            double share = 0.0;
            std::vector<Point> moving = quellmoor_test::movingPlaces(before, window, share);
            if (share > 0.2)
                moving.clear();  // the view still follows the player
            // Nearest the player first: that one comes for it.
            std::sort(moving.begin(), moving.end(), [](Point p, Point q) {
                return std::hypot(p.x - 320.0, p.y - 225.0) < std::hypot(q.x - 320.0, q.y - 225.0);
            });
            if (moving.size() > 3)
                moving.resize(3);
            candidates.insert(candidates.end(), moving.begin(), moving.end());
            // Something that bites stands next to the player, perhaps too
            // still to show (as when the game comes back: it was saved with
            // a creature in reach): the places round the player, nearest
            // first, and after a few rounds without it a step back toward
            // the town, so that what follows the player moves.
            const bool struck = now < health - 0.01 || rounds++ == 0;
            if (struck || lostTarget) {
                const std::vector<Point> ring = roundThePlayer();
                candidates.insert(candidates.begin(), ring.begin(), ring.end());
            }
            health = now;
            story_ << seconds() << " s: health " << health << ", " << bars.size() << " hurt, " << share * 100.0
                   << "% changed, " << moving.size() << " moving";
            for (const Point& p : moving)
                story_ << " (" << p.x << ", " << p.y << ")";
            story_ << "\n";
            lostTarget = false;
            bool found = false;
            for (const Point& p : candidates)
                if (!found && Clock::now() < deadline && lookThere(p, window) == PointerKind::Attack) {
                    found = true;
                    story_ << seconds() << " s: the attack pointer at (" << p.x << ", " << p.y << ")\n";
                }
            if (found) {
                // The button held on it: the player walks up to it and
                // strikes, and follows it while the button stays down.
                sawMonster = true;
                ++fights;
                BlackBox::xdotool("mousedown 1");
                for (int i = 0; i < 10 && !killed && !died && Clock::now() < deadline; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    if (!glance(window))
                        continue;
                    health = filled(window, Bar::Health);
                    died = health <= 0.0;
                    killed = std::fabs(filled(window, Bar::Experience) - xp0) > 0.004;
                    hurt = hurt || !hurtCreaturesOnAnyGround(window).empty();
                }
                BlackBox::xdotool("mouseup 1");
                story_ << seconds() << " s: button released, health " << health << (hurt ? ", a creature hurt" : "")
                       << (killed ? ", killed" : "") << "\n";
                lostTarget = true;
            } else if (struck && ++unseenStrikes % 3 == 0) {
                clickAt(backToTown);
            } else if (!struck && ++quietRounds % 4 == 0) {
                // Nothing near for a while: a step on into the wild.
                clickAt(intoTheWild);
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
            }
        }
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(menuShown) << "the main menu never showed";
    ASSERT_TRUE(inWorld) << "the saved game never showed after Resume";
    // A creature was biting when the game was saved: the health comes back as saved, about half.
    EXPECT_GT(health0, 0.4) << "the saved character comes back with less health than it was saved with";
    EXPECT_LT(health0, 0.7) << "the saved character comes back healed";
    ASSERT_TRUE(sawMonster) << "the attack pointer showed over nothing that moved in the wild\n" << story_.str();
    EXPECT_TRUE(hurt || killed) << "no creature clicked on took a hit in " << fights << " clicks"
                                << (died ? "; the player died" : "") << "\n"
                                << story_.str();
}

}  // namespace
