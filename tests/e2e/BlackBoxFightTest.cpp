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
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/CursorImage.h"
#include "tests/e2e/MovingPlaces.h"

namespace {

using quellmoor_test::BlackBox;
using quellmoor_test::CursorImage;
using quellmoor_test::Glance;
using quellmoor_test::Picture;
using quellmoor_test::Point;
using Clock = std::chrono::steady_clock;

// The character of the saved game.
constexpr const char* savedCharacter = "Player";

// ---------------------------------------------------------------- the view as a player knows it

// Four units back toward the town's passage, and a step on into the wild
// (interface space, the player's feet at the view's centre).
constexpr Point backToTown {225.0, 343.0};
constexpr Point intoTheWild {429.0, 122.0};

// The ground 1.5, 2.5 and 3.5 units from the player, all round, at a
// creature's middle height: where one that bites stands. (The player's feet
// are at the view's centre; a unit of ground near them is about 22
// interface units across and 19 up the screen.)
std::vector<Point> roundThePlayer()
{
    std::vector<Point> places;
    for (double units : {1.5, 2.5, 3.5})
        for (int step = 0; step < 8; ++step) {
            const double angle = step * M_PI / 4.0;
            places.push_back(Point {320.0 + 22.0 * units * std::cos(angle), 230.0 + 19.0 * units * std::sin(angle)});
        }
    return places;
}

// ---------------------------------------------------------------- what the window shows

enum class Bar { Health, Experience };

// How far a bar of the interface is filled, 0 to 1: the last column of its
// middle row in the bar's colour (the health bar red, experience yellow).
template <class Window>
double filled(const Window& window, Bar bar)
{
    const double left = 10.0, width = bar == Bar::Health ? 150.0 : 620.0;
    const double middle = bar == Bar::Health ? 434.0 : 468.0;
    const int y = int(middle * window.height / 480.0);
    const int x0 = int(left * window.width / 640.0) + 1;
    const int x1 = int((left + width) * window.width / 640.0) - 1;
    int last = x0 - 1;
    for (int x = x0; x < x1; ++x) {
        const uint32_t v = window.at(x, y);
        const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
        const bool coloured = bar == Bar::Health ? r > 140 && g < 90 && b < 90 : r > 140 && g > 140 && b < 90;
        if (coloured)
            last = x;
    }
    return double(last + 1 - x0) / double(x1 - x0);
}

// Creatures the player has hurt: an enemy that has lost health shows a red
// bar on a black plate over its head, 30 by 4 interface units. The place
// below each such bar, where the creature stands, in interface space.
std::vector<Point> hurtCreatures(const Glance& window)
{
    auto red = [&](int x, int y) {
        const uint32_t v = window.at(x, y);
        return (v >> 16 & 0xffu) > 150 && (v >> 8 & 0xffu) < 80 && (v & 0xffu) < 80;
    };
    auto dark = [&](int x, int y) {
        const uint32_t v = window.at(x, y);
        return (v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu) < 90;
    };
    const int barWidth = 30 * window.width / 640, barHeight = 4 * window.height / 480;
    std::vector<Point> places;
    for (int y = 1; y + barHeight + 2 < window.height * 400 / 480; ++y)
        for (int x = 1; x + barWidth + 1 < window.width; ++x) {
            if (!red(x, y) || red(x - 1, y) || red(x, y - 1) || !dark(x - 1, y))
                continue;
            int length = 0;
            while (length < barWidth + 2 && red(x + length, y))
                ++length;
            int thickness = 0;
            while (thickness < barHeight + 3 && red(x, y + thickness))
                ++thickness;
            // Cut short by the black of the plate; as tall as a bar, no taller.
            if (length < 2 || length >= barWidth || !dark(x + length, y) || !dark(x + barWidth - 1, y) ||
                thickness < barHeight - 1 || thickness > barHeight + 1)
                continue;
            places.push_back(Point {(x + barWidth / 2.0) * 640.0 / window.width, y * 480.0 / window.height + 22.0});
            x += barWidth;
        }
    return places;
}

enum class PointerKind { Attack, Normal, Unknown };

class BlackBoxFight : public BlackBox {
protected:
    void SetUp() override
    {
        BlackBox::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string cursors = std::string(quellmoor_test::sourceDir()) + "/Assets/Textures/cursors/";
        ASSERT_TRUE(quellmoor_test::readCursorImage(cursors + "attackCursor.tga", attack_));
        ASSERT_TRUE(quellmoor_test::readCursorImage(cursors + "normalCursor.tga", normal_));
    }

    void pointAt(Point ui) { BlackBox::pointAt(ui.x, ui.y); }
    void clickAt(Point ui) { BlackBox::clickAt(ui.x, ui.y); }

    // Which pointer the window shows with its tip at an interface point.
    PointerKind pointerAt(const Glance& window, Point ui) const
    {
        const float attack = quellmoor_test::shownShare(window, attack_, int(ui.x), int(ui.y));
        const float normal = quellmoor_test::shownShare(window, normal_, int(ui.x), int(ui.y));
        if (attack > 0.7f && attack > normal + 0.3f)
            return PointerKind::Attack;
        if (normal > 0.7f && normal > attack + 0.3f)
            return PointerKind::Normal;
        return PointerKind::Unknown;
    }

    // The pointer moved to a point, and what the game drew there once a frame showed it.
    PointerKind lookThere(Point ui, Glance& window)
    {
        xdotool("mousemove " + std::to_string(screenX(ui.x)) + " " + std::to_string(screenY(ui.y)));
        PointerKind kind = PointerKind::Unknown;
        for (int tries = 0; tries < 5 && kind == PointerKind::Unknown; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tries == 0 ? 120 : 100));
            if (glance(window))
                kind = pointerAt(window, ui);
        }
        return kind;
    }

    CursorImage attack_;
    CursorImage normal_;
    std::ostringstream story_;
};

TEST_F(BlackBoxFight, ACreatureBesideTheTownIsFoughtWithTheMouse)
{
    const std::filesystem::path saves = std::filesystem::path(quellmoor_test::fixturesDir()) / "saves/fight";
    std::filesystem::create_directories(userFolder());
    std::filesystem::copy(saves / "chars", userFolder() / "chars", std::filesystem::copy_options::recursive);

    std::atomic<bool> done {false};
    bool menuShown = false, inWorld = false, sawMonster = false, died = false, killed = false, hurt = false;
    int fights = 0;
    double health0 = 0.0, xp0 = 0.0;
    std::thread player([&] {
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
        if (!inWorld) {
            done = true;
            return;
        }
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
            const std::vector<Point> bars = hurtCreatures(window);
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
                    hurt = hurt || !hurtCreatures(window).empty();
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
        done = true;
    });
    quellmoor_test::ProgramTermination termination;
    termination.afterMs = 0;
    termination.ready = [&] { return done.load(); };
    termination.maxSeconds = 55;
    const quellmoor_test::ProgramRun run = runInWindow({"+setUserVar resumeGameChar " + std::string(savedCharacter)},
                                                       termination);
    player.join();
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
