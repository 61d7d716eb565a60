// The built program played from outside as far as a fight: a new character
// walks out of the town into the wild, spots a creature by what moves in
// the view, makes sure of it by the attack pointer the game draws over it,
// holds the button on it, and the experience bar shows the kill. As in
// BlackBoxTest.cpp the test drives only with xdotool and sees only pictures
// of the display.
//
// What a player who knows the map knows: a new character starts near the
// town's centre on open ground, and the town opens onto the wild through a
// passage in its top wall. So clicks at one point of the view, ahead of the
// player toward the passage, walk a straight line out of town; the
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

// The ground a step from the player, all round, at a creature's middle height:
// where one that bites stands.
const Point roundThePlayer[] = {{354, 256}, {367, 228}, {352, 202}, {320, 192},
                                {288, 202}, {274, 228}, {286, 256}, {320, 268}};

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
    for (int y = 0; y < a.height * 410 / 480; y += step)
        for (int x = 0; x < a.width; x += step) {
            const double uiX = x * 640.0 / a.width, uiY = y * 480.0 / a.height;
            if ((uiX >= playerLeft && uiX <= playerRight && uiY >= playerTop && uiY <= playerBottom) ||
                (uiX >= 600 && uiY >= 80 && uiY <= 140))
                continue;
            ++samples;
            if (quellmoor_test::largestChannelDifference(a.at(x, y), b.at(x, y)) <= 40)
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

enum class PointerKind { Attack, Normal, Unknown };

class BlackBoxFight : public BlackBox {
protected:
    void SetUp() override
    {
        BlackBox::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string cursors = std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/Textures/cursors/";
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
        pointAt(ui);
        PointerKind kind = PointerKind::Unknown;
        for (int tries = 0; tries < 4 && kind == PointerKind::Unknown; ++tries) {
            if (tries > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (glance(window))
                kind = pointerAt(window, ui);
        }
        return kind;
    }

    CursorImage attack_;
    CursorImage normal_;
    std::ostringstream story_;
};

TEST_F(BlackBoxFight, WalkOutOfTownAndKillAMonster)
{
    std::atomic<bool> done {false};
    bool menuShown = false, inWorld = false, outOfTown = false, sawMonster = false, died = false, killed = false;
    int steps = 0, fights = 0;
    double health0 = 0.0, xp0 = 0.0, xpWild = 1.0, xpLast = 0.0;
    std::thread player([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(210);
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
        // stands to the passage, so clicks at one point of the view walk a
        // straight line through it, each click as far ahead as the last
        // took the player.
        for (; steps < 60 && !outOfTown && Clock::now() < deadline; ++steps) {
            clickAt(towardPassage);
            // Finding a level also gives experience: the bar shows it after the banner has gone.
            outOfTown = glance(window) && (bannerShown(window) || filled(window, Bar::Experience) > xp0);
        }
        story_ << "out of town after " << steps << " clicks at " << seconds() << " s\n";
        if (!outOfTown) {
            done = true;
            return;
        }
        // A few steps on, so that the view holds the wild; then what the bar
        // holds once the new level is counted, before any fight.
        for (int i = 0; i < 2; ++i)
            clickAt(towardPassage);
        restPointer();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (glance(window))
            xpWild = xpLast = filled(window, Bar::Experience);

        // Creatures come to a player in the wild: the player stands and
        // watches what moves, makes sure of it with the pointer, and holds
        // the button on it.
        double health = health0;
        int quiet = 0;
        bool lostTarget = false;
        while (!died && !killed && Clock::now() < deadline) {
            restPointer();
            if (!glance(before))
                continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (!glance(window))
                continue;
            const double now = filled(window, Bar::Health);
            died = now <= 0.0;
            // Something that bites stands next to the player: those places first.
            std::vector<Point> candidates;
            if (now < health - 0.01 || lostTarget)
                candidates.assign(std::begin(roundThePlayer), std::end(roundThePlayer));
            health = now;
            double share = 0.0;
            std::vector<Point> moving = movingPlaces(before, window, share);
            if (share > 0.2)
                moving.clear();  // the view still follows the player
            if (moving.size() > 3)
                moving.resize(3);
            // Nearest the player first: that one comes for it.
            std::sort(moving.begin(), moving.end(), [](Point p, Point q) {
                return std::hypot(p.x - 320.0, p.y - 225.0) < std::hypot(q.x - 320.0, q.y - 225.0);
            });
            candidates.insert(candidates.end(), moving.begin(), moving.end());
            story_ << seconds() << " s: health " << health << ", " << share * 100.0 << "% changed, " << moving.size()
                   << " moving";
            for (const Point& p : moving)
                story_ << " (" << p.x << ", " << p.y << ")";
            story_ << "\n";
            lostTarget = false;
            bool found = false;
            Point target;
            for (const Point& p : candidates)
                if (!found && Clock::now() < deadline && lookThere(p, window) == PointerKind::Attack) {
                    found = true;
                    target = p;
                }
            if (!found) {
                // Nothing here: on a few steps after a while.
                if (++quiet % 4 == 0)
                    clickAt(towardPassage);
                continue;
            }
            sawMonster = true;
            ++fights;
            story_ << seconds() << " s: attack pointer at (" << target.x << ", " << target.y << ")\n";
            // A click on it attacks; one that stands off is walked up to
            // first, by a click on the ground most of the way there, after
            // which it shows nearer the player's feet at the view's centre.
            const Point feet {320.0, 240.0};
            for (int i = 0; i < 30 && !killed && !died && Clock::now() < deadline; ++i) {
                clickAt(target);
                const double away = std::hypot(target.x - feet.x, target.y - feet.y);
                if (away > 70.0) {
                    const Point step {feet.x + (target.x - feet.x) * 0.6, feet.y + (target.y - feet.y) * 0.6};
                    clickAt(step);
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                    target = Point {feet.x + (target.x - feet.x) * 0.4, feet.y + (target.y - feet.y) * 0.4};
                }
                PointerKind kind = lookThere(target, window);
                for (int dy = -1; dy <= 1 && kind != PointerKind::Attack && away > 70.0; ++dy)
                    for (int dx = -1; dx <= 1 && kind != PointerKind::Attack; ++dx)
                        if (dx != 0 || dy != 0) {
                            const Point near {target.x + 20.0 * dx, target.y + 20.0 * dy};
                            kind = lookThere(near, window);
                            if (kind == PointerKind::Attack)
                                target = near;
                        }
                health = filled(window, Bar::Health);
                xpLast = filled(window, Bar::Experience);
                died = health <= 0.0;
                killed = xpLast > xpWild;
                story_ << "  " << seconds() << " s: health " << health << " pointer " << int(kind) << " at ("
                       << target.x << ", " << target.y << ")\n";
                if (kind != PointerKind::Attack)
                    break;
            }
            lostTarget = true;
            story_ << seconds() << " s: health " << health << ", experience " << xpWild << " to " << xpLast << "\n";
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
    ASSERT_TRUE(outOfTown) << "no \"Discovered\" banner after " << steps << " clicks toward the passage";
    ASSERT_TRUE(sawMonster) << "the attack pointer showed over nothing that moved in the wild\n" << story_.str();
    EXPECT_FALSE(died) << "the player died in the fight\n" << story_.str();
    EXPECT_TRUE(killed) << "the experience bar did not grow after " << fights << " fights\n" << story_.str();
}

}  // namespace
