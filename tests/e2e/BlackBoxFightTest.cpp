// The built program played from outside as far as a fight: a new character
// walks out of the town into the wild, spots a creature by what moves in
// the view (or, when something unseen bites, looks round the player), makes
// sure of it by the attack pointer the game draws over it and holds the
// button on it: the player walks up to it and strikes, and the creature's
// health bar shows over it, or the experience bar moves as it dies. As in
// BlackBoxTest.cpp the test drives only with xdotool and sees only pictures
// of the display. A new world differs from run to run (its hour, its
// creatures), so the player finds its fight as a person would, and the
// failure message tells the whole story.
//
// What a player who knows the map knows: a new character starts near the
// town's centre on open ground, and the town opens onto the wild through a
// passage in its top wall. So clicks at one point of the view, ahead of the
// player toward the passage, walk out of town, along the wall where it
// stops the player; the
// "Discovered" banner, or the experience a found level gives, tells the test
// the wild is reached.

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
#include "tests/e2e/CursorImage.h"
#include "tests/TestPaths.h"

namespace {

using quellmoor_test::BlackBox;
using quellmoor_test::CursorImage;
using quellmoor_test::Glance;
using quellmoor_test::Picture;
using Clock = std::chrono::steady_clock;

struct Point {
    double x = 0.0, y = 0.0;
};

// ---------------------------------------------------------------- the map as a player knows it

// Where to click, in the 640 by 480 interface space, to walk from where a
// new character stands through the passage in the town's top wall: six
// units ahead of the player, a little west of north (the camera looks
// north-west, so north is up and to the right of the player's feet at the
// view's centre).
constexpr Point towardPassage {429.0, 122.0};
// Six units west and east of the player, along a wall that runs east to west.
constexpr Point westAlongWall {152.0, 100.0};
constexpr Point eastAlongWall {487.0, 380.0};
// Four units back the way the player came.
constexpr Point backToTown {225.0, 343.0};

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

// The player's own figure, which moves as it stands (interface space).
constexpr int playerLeft = 292, playerRight = 348, playerTop = 180, playerBottom = 252;

// ---------------------------------------------------------------- what the window shows

// The level's name shown large in white above the view's centre.
template <class Window>
bool bannerShown(const Window& window)
{
    int white = 0;
    for (int uiY = 84; uiY <= 114; ++uiY)
        for (int uiX = 200; uiX <= 440; ++uiX) {
            const uint32_t v = window.at(uiX * window.width / 640, uiY * window.height / 480);
            white += (v >> 16 & 0xffu) > 225 && (v >> 8 & 0xffu) > 225 && (v & 0xffu) > 225;
        }
    return white > 20;
}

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

// What moved in the view between two pictures, apart from the player's own
// figure and the pointer's resting place: the middle of each patch of
// change, largest first, in interface space. Sampled every fourth pixel in
// cells of eight samples a side. share: the share of samples that changed
// (most of them while the view follows a walking player).
std::vector<Point> movingPlaces(const Glance& a, const Glance& b, double& share)
{
    int samples = 0, changedSamples = 0;
    constexpr int step = 4, cell = 8;
    const int columns = a.width / (step * cell) + 1, rows = a.height * 410 / 480 / (step * cell) + 1;
    std::vector<int> changed(size_t(columns * rows), 0);
    std::vector<double> sumX(changed.size(), 0.0), sumY(changed.size(), 0.0);
    // By night creatures are dark on dark ground: a smaller step counts.
    double brightness = 0.0;
    int counted = 0;
    for (int y = 0; y < a.height * 410 / 480; y += 4 * step)
        for (int x = 0; x < a.width; x += 4 * step, ++counted)
            brightness += quellmoor_test::largestChannelDifference(b.at(x, y), 0);
    const int threshold = counted > 0 && brightness / counted < 60.0 ? 14 : 24;
    for (int y = 0; y < a.height * 410 / 480; y += step)
        for (int x = 0; x < a.width; x += step) {
            const double uiX = x * 640.0 / a.width, uiY = y * 480.0 / a.height;
            if ((uiX >= playerLeft && uiX <= playerRight && uiY >= playerTop && uiY <= playerBottom) ||
                (uiX >= 600 && uiY >= 80 && uiY <= 140))
                continue;
            ++samples;
            if (quellmoor_test::largestChannelDifference(a.at(x, y), b.at(x, y)) <= threshold)
                continue;
            ++changedSamples;
            const size_t at = size_t(y / (step * cell) * columns + x / (step * cell));
            ++changed[at];
            sumX[at] += uiX;
            sumY[at] += uiY;
        }
    share = samples > 0 ? double(changedSamples) / samples : 0.0;
    // Cells with a few changed samples, joined to their neighbours.
    std::vector<int> patch(changed.size(), -1);
    struct Patch {
        int samples = 0;
        double x = 0.0, y = 0.0;
    };
    std::vector<Patch> patches;
    for (size_t start = 0; start < changed.size(); ++start) {
        if (changed[start] < 3 || patch[start] >= 0)
            continue;
        Patch found;
        std::vector<size_t> open {start};
        patch[start] = int(patches.size());
        while (!open.empty()) {
            const size_t at = open.back();
            open.pop_back();
            found.samples += changed[at];
            found.x += sumX[at];
            found.y += sumY[at];
            const int cx = int(at) % columns, cy = int(at) / columns;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                        continue;
                    const size_t next = size_t(ny * columns + nx);
                    if (changed[next] >= 3 && patch[next] < 0) {
                        patch[next] = int(patches.size());
                        open.push_back(next);
                    }
                }
        }
        patches.push_back(found);
    }
    std::sort(patches.begin(), patches.end(), [](const Patch& p, const Patch& q) { return p.samples > q.samples; });
    std::vector<Point> places;
    for (const Patch& p : patches)
        places.push_back(Point {p.x / p.samples, p.y / p.samples});
    return places;
}

// Whether the ground in view moved between two pictures by more than about
// a unit, as it does when the player walks freely: the ground of the first
// picture is looked for in the second within a unit of where it was. (A
// player sent into a wall slides along it a little with each click.)
// Where the view stood still it is found there all but exactly (llvmpipe
// draws a still view alike); where it moved, the best of those small shifts
// differs nearly as much as unrelated ground does, the mean at large shifts
// (by night too, where both are small).
bool viewMoved(const Glance& a, const Glance& b)
{
    auto difference = [&](int dx, int dy) {
        double sum = 0.0;
        int n = 0;
        for (int y = a.height / 6; y < a.height * 3 / 4; y += a.height / 24)
            for (int x = a.width / 8; x < a.width * 7 / 8; x += a.width / 32) {
                // Not the player's figure at the centre.
                if (std::abs(x - a.width / 2) < a.width / 12 && std::abs(y - a.height / 2) < a.height / 8)
                    continue;
                sum += quellmoor_test::largestChannelDifference(a.at(x, y), b.at(x + dx, y + dy));
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    double still = 1e9;
    for (int dy = -24; dy <= 24; dy += 2)
        for (int dx = -24; dx <= 24; dx += 2)
            still = std::min(still, difference(dx, dy));
    const double unrelated =
        (difference(-90, 0) + difference(90, 0) + difference(0, -90) + difference(0, 90)) / 4.0;
    return still > 0.25 * unrelated;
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

TEST_F(BlackBoxFight, WalkOutOfTownAndFightAMonster)
{
    // A world may hold no creature near the player's way, or one that kills
    // a new character before it lands a hit: then a second new game, as a
    // player would start one. A fault in walking or fighting fails both.
    std::string firstGame;
    for (int game = 1; game <= 2; ++game) {
        story_.str("");
        std::atomic<bool> done {false};
        bool menuShown = false, inWorld = false, outOfTown = false, sawMonster = false, died = false, killed = false,
             hurt = false;
        auto hurtDeadline = Clock::now();
        int steps = 0, fights = 0;
        double health0 = 0.0, xp0 = 0.0, xpWild = 1.0, xpLast = 0.0;
        std::thread player([&] {
            const auto deadline = Clock::now() + std::chrono::seconds(200);
            const auto start = Clock::now();
            auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
            waitForLog("Profiling Frame Data", 45.0);
            Picture picture;
            while (Clock::now() < deadline && !menuShown) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                menuShown = look(picture) && picture.width == 800 && quellmoor_test::menuBandLit(picture) > 1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            BlackBox::clickAt(320, 216);  // "New game"
            while (Clock::now() < deadline && !inWorld) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                inWorld = look(picture) && picture.width == 800 && quellmoor_test::viewLit(picture) > 0.6;
            }
            if (!inWorld) {
                done = true;
                return;
            }
            // The town's banner goes first, so that the next one is the wild's.
            Glance window, before;
            bool banner = true;
            restPointer();
            for (int i = 0; i < 40 && banner && Clock::now() < deadline; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                banner = glance(window) && bannerShown(window);
            }
            health0 = filled(window, Bar::Health);
            xp0 = filled(window, Bar::Experience);

            // Across the town: the ground is open from where a new character
            // stands toward the passage, so clicks at one point of the view walk
            // a straight line, each click as far ahead as the last took the
            // player. Where a wall stops the player (the view stands still), a
            // few steps along it, east first and then west, before north again.
            const Point along[] = {westAlongWall, eastAlongWall};
            int side = 1, alongSteps = 0;
            bool north = true;
            auto stepOn = [&] {
                // Stopped: the ground stands still while the button walks the
                // player toward the point.
                Glance lastStep;
                const bool looked = glance(lastStep);
                clickAt(north ? towardPassage : along[side]);
                if (!looked || !glance(window))
                    return;
                const bool stuck = !viewMoved(lastStep, window);
                if (stuck && !north)
                    side = 1 - side;
                if (stuck || (!north && ++alongSteps >= 2)) {
                    story_ << seconds() << " s: " << (stuck ? "stopped" : "along the wall") << ", now "
                           << (stuck ? (side == 0 ? "west" : "east") : "north") << "\n";
                    north = !stuck;
                    alongSteps = 0;
                }
            };
            for (; steps < 70 && !outOfTown && Clock::now() < deadline; ++steps) {
                stepOn();
                // Finding a level also gives experience: the bar shows it after the banner has gone.
                outOfTown = bannerShown(window) || filled(window, Bar::Experience) > xp0;
            }
            story_ << "out of town after " << steps << " clicks at " << seconds() << " s\n";
            if (!outOfTown) {
                done = true;
                return;
            }
            // A few steps on, so that the view holds the wild; then what the bar
            // holds once the new level is counted, before any fight.
            for (int i = 0; i < 2; ++i)
                stepOn();
            restPointer();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (glance(window))
                xpWild = xpLast = filled(window, Bar::Experience);

            // Creatures come to a player in the wild: the player stands and
            // watches, makes sure of what it sees with the pointer, and clicks on
            // it. A creature once hit shows its health bar over it, wherever the
            // walk up to it took the view: the surest place to click next.
            double health = health0;
            int ringAt = 0, unseenStrikes = 0;
            bool lostTarget = false;
            while (!died && !killed && Clock::now() < deadline) {
                restPointer();
                if (!glance(before))
                    continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(350));
                if (!glance(window))
                    continue;
                const double now = filled(window, Bar::Health);
                died = now <= 0.0;
                xpLast = filled(window, Bar::Experience);
                killed = std::fabs(xpLast - xpWild) > 0.004;
                const std::vector<Point> bars = hurtCreatures(window);
                hurt = hurt || (fights > 0 && !bars.empty());
                if (died || killed || (hurt && Clock::now() > hurtDeadline))
                    break;
                std::vector<Point> candidates = bars;
                double share = 0.0;
                std::vector<Point> moving = movingPlaces(before, window, share);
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
                // still to show: eight places round the player a round, nearest
                // first, and after a few rounds without it a step back toward
                // the town, so that what follows the player moves.
                const bool struck = now < health - 0.01;
                if (struck || lostTarget) {
                    const std::vector<Point> ring = roundThePlayer();
                    for (int i = 0; i < 8; ++i)
                        candidates.push_back(ring[size_t(ringAt++ % int(ring.size()))]);
                } else {
                    ringAt = 0;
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
                    if (fights++ == 0)
                        hurtDeadline = Clock::now() + std::chrono::seconds(40);
                    BlackBox::xdotool("mousedown 1");
                    for (int i = 0; i < 10 && !killed && !died && Clock::now() < deadline; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                        if (!glance(window))
                            continue;
                        health = filled(window, Bar::Health);
                        died = health <= 0.0;
                        xpLast = filled(window, Bar::Experience);
                        killed = std::fabs(xpLast - xpWild) > 0.004;
                        hurt = hurt || !hurtCreatures(window).empty();
                    }
                    BlackBox::xdotool("mouseup 1");
                    story_ << seconds() << " s: button released, health " << health << (hurt ? ", a creature hurt" : "")
                           << (killed ? ", killed" : "") << "\n";
                    lostTarget = true;
                } else if (struck && ++unseenStrikes % 3 == 0) {
                    clickAt(backToTown);
                } else if (!struck) {
                    // Nothing here: a step on, and a moment for the walk to end.
                    stepOn();
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                }
            }
            done = true;
        });
        quellmoor_test::ProgramTermination termination;
        termination.afterMs = 0;
        termination.ready = [&] { return done.load(); };
        termination.maxSeconds = 230;
        const quellmoor_test::ProgramRun run = runInWindow({}, termination);
        player.join();
        EXPECT_EQ(run.status, 0) << run.errors;
        ASSERT_TRUE(menuShown) << "the main menu never showed";
        ASSERT_TRUE(inWorld) << "the world never showed after New game";
        EXPECT_GT(health0, 0.9) << "a new character starts hurt";
        if (game == 1 && !(outOfTown && sawMonster && (hurt || killed))) {
            firstGame = story_.str();
            continue;
        }
        story_ << (game == 2 ? "\nthe first new game:\n" + firstGame : "");
        ASSERT_TRUE(outOfTown) << "no \"Discovered\" banner after " << steps << " clicks toward the passage\n"
                               << story_.str();
        ASSERT_TRUE(sawMonster) << "the attack pointer showed over nothing that moved in the wild\n" << story_.str();
        EXPECT_TRUE(hurt || killed) << "no creature clicked on took a hit in " << fights << " clicks"
                                    << (died ? "; the player died" : "") << "\n"
                                    << story_.str();
        return;
    }
}

}  // namespace
