#pragma once
// A person at the built program: on a display of its own, xdotool moves the
// pointer, clicks and presses keys, and all the test sees is pictures of the
// display taken with xwd (and the files the program writes).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/e2e/CursorImage.h"
#include "tests/e2e/MovingPlaces.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/ScreenArea.h"

namespace quellmoor_test {

// The program's window in a picture of the display as xwd wrote it, each
// pixel read only when asked: decoding all of a 1024 by 768 display takes
// a second or two in a sanitizer build, and a player who watches a fight
// looks many times a second at a few places.
class Glance {
public:
    // False unless the file is a true-colour picture that holds the box.
    bool read(std::string data, const WindowBox& box)
    {
        data_ = std::move(data);
        if (data_.size() < 100)
            return false;
        const uint32_t headerSize = bigEndian(data_, 0);
        const uint32_t screenWidth = bigEndian(data_, 16);
        const uint32_t screenHeight = bigEndian(data_, 20);
        lsbFirst_ = bigEndian(data_, 28) == 0;
        bytesPerPixel_ = bigEndian(data_, 44) / 8;
        bytesPerLine_ = bigEndian(data_, 48);
        pixels_ = size_t(headerSize) + size_t(bigEndian(data_, 76)) * 12;
        if ((bytesPerPixel_ != 3 && bytesPerPixel_ != 4) || screenWidth > 8192 || screenHeight > 8192 ||
            size_t(bytesPerLine_) < size_t(screenWidth) * bytesPerPixel_ ||
            pixels_ + size_t(bytesPerLine_) * screenHeight > data_.size() || box.width <= 0 || box.height <= 0 ||
            box.left < 0 || box.top < 0 || uint32_t(box.left + box.width) > screenWidth ||
            uint32_t(box.top + box.height) > screenHeight)
            return false;
        box_ = box;
        width = box.width;
        height = box.height;
        area_.clear();
        return true;
    }

    // Only an area of the window, read from the display, in window pixels:
    // the rest reads black. False when the area could not be read.
    bool readArea(ScreenReader& screen, const WindowBox& box, int left, int top, int areaWidth, int areaHeight)
    {
        left = std::max(left, 0);
        top = std::max(top, 0);
        areaWidth = std::min(areaWidth, box.width - left);
        areaHeight = std::min(areaHeight, box.height - top);
        data_.clear();
        if (box.width <= 0 || box.height <= 0 ||
            !screen.read(box.left + left, box.top + top, areaWidth, areaHeight, area_))
            return false;
        box_ = box;
        width = box.width;
        height = box.height;
        areaLeft_ = left;
        areaTop_ = top;
        areaWidth_ = areaWidth;
        areaHeight_ = areaHeight;
        return true;
    }

    uint32_t at(int x, int y) const
    {
        if (!area_.empty()) {
            x -= areaLeft_;
            y -= areaTop_;
            return x >= 0 && y >= 0 && x < areaWidth_ && y < areaHeight_
                       ? area_[size_t(y) * size_t(areaWidth_) + size_t(x)]
                       : 0u;
        }
        const size_t at = pixels_ + size_t(box_.top + y) * bytesPerLine_ + size_t(box_.left + x) * bytesPerPixel_;
        uint32_t value = 0;
        for (size_t b = 0; b < bytesPerPixel_; ++b) {
            const uint32_t byte = uint8_t(data_[at + b]);
            value |= lsbFirst_ ? byte << (8 * b) : byte << (8 * (bytesPerPixel_ - 1 - b));
        }
        return value & 0xffffffu;
    }

    int width = 0;
    int height = 0;

private:
    std::string data_;
    WindowBox box_;
    bool lsbFirst_ = true;
    size_t bytesPerPixel_ = 4;
    size_t bytesPerLine_ = 0;
    size_t pixels_ = 0;
    std::vector<uint32_t> area_;
    int areaLeft_ = 0;
    int areaTop_ = 0;
    int areaWidth_ = 0;
    int areaHeight_ = 0;
};

class BlackBox : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(readCursorImage(std::string(sourceDir()) + "/Assets/Textures/cursors/normalCursor.tga", normal_));
    }

    // A picture of the window; false when there is none yet.
    bool look(Picture& window) { return pictureOfWindow(window, box_); }

    // The screen point of a point of the 640 by 480 interface space.
    int screenX(double uiX) const { return box_.left + int(uiX * box_.width / 640.0); }
    int screenY(double uiY) const { return box_.top + int(uiY * box_.height / 480.0); }

    static void xdotool(const std::string& line) { std::system(("xdotool " + line + " >/dev/null 2>&1").c_str()); }

    // The program in the window with the common lines and then lines, while
    // play plays it from its own thread as a person would; the program is
    // told to end once play returns, or after maxSeconds.
    ProgramRun playInWindow(const std::vector<std::string>& lines, double maxSeconds, const std::function<void()>& play)
    {
        std::atomic<bool> done{false};
        std::thread player([&] {
            play();
            done = true;
        });
        ProgramTermination termination;
        termination.afterMs = 0;
        termination.ready = [&] { return done.load(); };
        termination.maxSeconds = maxSeconds;
        const ProgramRun run = runInWindow(lines, termination);
        player.join();
        return run;
    }

    void pointAt(double uiX, double uiY)
    {
        xdotool("mousemove " + std::to_string(screenX(uiX)) + " " + std::to_string(screenY(uiY)) + " sleep 0.25");
    }

    // The button stays down long enough for a slow frame to see it down.
    void clickAt(double uiX, double uiY)
    {
        pointAt(uiX, uiY);
        xdotool("mousedown 1 sleep 0.4 mouseup 1 sleep 0.2");
    }

    // A click on a menu's button or field, pressed and let go at once: the
    // menus take each press and key where and in the order it came, however
    // late a busy machine's frame runs, so only a screen that is still to
    // come is waited for, never the clicks and keys themselves.
    void tapAt(double uiX, double uiY)
    {
        xdotool("mousemove " + std::to_string(screenX(uiX)) + " " + std::to_string(screenY(uiY)) + " click 1");
    }

    // Glances until seen answers true; false after seconds.
    bool waitToSee(const std::function<bool(const Glance&)>& seen, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Glance window;
        while (std::chrono::steady_clock::now() < deadline) {
            if (glance(window) && seen(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // From the main menu: "New game", and once the creation screen shows,
    // the class of the drop-down's row (0 keeps the first), the name and
    // the covenant's name typed into their fields, and "Create". False when
    // the creation screen did not show.
    bool createCharacter(const std::string& name, int classRow = 0, const std::string& covenant = "Moorwatch")
    {
        tapAt(320, 216);  // Main: "New game"
        if (!waitToSee(creationShown, 45.0))
            return false;
        if (classRow > 0) {
            tapAt(110, 142);  // the class drop-down
            tapAt(110, 140 + 20 * (classRow + 1));
        }
        tapAt(530, 141);  // the name field
        xdotool("type --delay 40 '" + name + "'");
        tapAt(110, 361);  // the covenant's name field
        xdotool("type --delay 40 '" + covenant + "'");
        tapAt(530, 215);  // "Create"
        return true;
    }

    // Where the pointer rests while pictures are taken: over the view's
    // right edge, the same place in every run (the game draws the pointer).
    void restPointer() { pointAt(625, 250); }

    // Looks at the whole display until the window shows what seen sees; false after seconds.
    bool waitForWindow(const std::function<bool(const Picture&)>& seen, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Picture window;
        while (std::chrono::steady_clock::now() < deadline) {
            if (look(window) && window.width == 800 && seen(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // The main menu's entries on black; the world drawn from edge to edge.
    static bool atMainMenu(const Picture& w);
    static bool inTheWorld(const Picture& w);
    // The creation screen's "Create", the in-game menu's "Save and exit" and the saved characters' "Play".
    static bool creationShown(const Glance& w);
    static bool inGameMenuShown(const Glance& w);
    static bool characterListShown(const Glance& w);

    // The world's frames take the player's input: the pointer moved to its
    // resting place shows there, drawn by the game. False after seconds.
    bool pointerAtRest(double seconds)
    {
        xdotool("mousemove " + std::to_string(screenX(625)) + " " + std::to_string(screenY(250)));
        return waitToSee([this](const Glance& w) { return shownShare(w, normal_, 625, 250) > 0.7f; }, seconds);
    }

    // Once the program is up: the main menu, a new character made there and its world shown.
    bool newGameFromMenu(const std::string& name, int classRow = 0)
    {
        waitForLog("Profiling Frame Data", 45.0);
        return waitForWindow(atMainMenu, 45.0) && createCharacter(name, classRow) && waitForWindow(inTheWorld, 60.0) &&
               pointerAtRest(20.0);
    }

    // Escape, "Save and exit", the main menu, "Resume": the saved game back on the screen.
    bool saveAndResume()
    {
        xdotool("key Escape");
        if (!waitToSee(inGameMenuShown, 20.0))
            return false;
        tapAt(320, 252);  // in-game menu: "Save and exit"
        if (!waitForWindow(atMainMenu, 45.0))
            return false;
        tapAt(320, 261);  // Main: "Resume"
        return waitForWindow(inTheWorld, 60.0) && pointerAtRest(20.0);
    }

    // A quick picture of the window once look() has found where it lies.
    bool glance(Glance& window)
    {
        const std::string path = (home() / "glance.xwd").string();
        return box_.width > 0 && std::system(("xwd -root -silent -out '" + path + "'").c_str()) == 0 &&
               window.read(readProgramFile(path), box_);
    }

    // A quicker look at the pointer: only the window's area round an
    // interface point, wide enough for a pointer drawn with its tip there
    // or centred on it (32 units on a side).
    bool glanceAround(Glance& window, double uiX, double uiY)
    {
        if (box_.width <= 0)
            return false;
        const int left = int((uiX - 18.0) * box_.width / 640.0);
        const int top = int((uiY - 18.0) * box_.height / 480.0);
        const int right = int((uiX + 34.0) * box_.width / 640.0) + 1;
        const int bottom = int((uiY + 34.0) * box_.height / 480.0) + 1;
        return window.readArea(screen_, box_, left, top, right - left, bottom - top);
    }

    void TearDown() override
    {
        screen_.close();
        ProgramWindowTest::TearDown();
    }

    WindowBox box_;
    ScreenReader screen_;
    CursorImage normal_;
};

// The lit pixels of the main menu's entries (interface rows 200 to 367).
inline int menuBandLit(const Picture& window)
{
    int lit = 0;
    for (int uiY = 200; uiY <= 367; uiY += 2)
        for (int x = 0; x < window.width; ++x)
            lit += window.at(x, uiY * window.height / 480) != 0 ? 1 : 0;
    return lit;
}

// The share of the view above the interface bar that is not black: the
// world is drawn from edge to edge (at night too, bar the cobbles' gaps);
// the main menu is black around its entries.
inline double viewLit(const Picture& window)
{
    const int bottom = window.height * 410 / 480;
    size_t lit = 0;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < window.width; ++x) {
            const uint32_t v = window.at(x, y);
            lit += (v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu) > 24 ? 1 : 0;
        }
    return double(lit) / (double(bottom) * double(window.width));
}

inline bool BlackBox::atMainMenu(const Picture& w)
{
    return menuBandLit(w) > 1000 && viewLit(w) < 0.5;
}
inline bool BlackBox::inTheWorld(const Picture& w)
{
    return viewLit(w) > 0.6;
}

// The share of a box of the interface space (left, top, right, bottom) in
// the blue of the menus' buttons.
template <class Window>
double buttonBlue(const Window& window, double left, double top, double right, double bottom)
{
    int blue = 0, all = 0;
    for (int y = int(top * window.height / 480.0); y < int(bottom * window.height / 480.0); ++y)
        for (int x = int(left * window.width / 640.0); x < int(right * window.width / 640.0); ++x) {
            const uint32_t v = window.at(x, y);
            blue += (v & 0xffu) > 140 && (v >> 16 & 0xffu) < 70 && (v >> 8 & 0xffu) < 70 ? 1 : 0;
            ++all;
        }
    return all > 0 ? double(blue) / double(all) : 0.0;
}

// Each by the plain left end of its button, where no other screen has blue.
inline bool BlackBox::creationShown(const Glance& w)
{
    return buttonBlue(w, 450.0, 208.0, 480.0, 222.0) > 0.6;
}
inline bool BlackBox::inGameMenuShown(const Glance& w)
{
    return buttonBlue(w, 248.0, 246.0, 262.0, 258.0) > 0.6;
}
inline bool BlackBox::characterListShown(const Glance& w)
{
    return buttonBlue(w, 135.0, 395.0, 150.0, 405.0) > 0.6;
}

// The share of view pixels that changed between two pictures, by a step
// that the dim ground of a night still makes when it moves.
inline double viewChange(const Picture& a, const Picture& b)
{
    const int bottom = std::min(a.height, b.height) * 410 / 480;
    const int width = std::min(a.width, b.width);
    size_t changed = 0;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            changed += largestChannelDifference(a.at(x, y), b.at(x, y)) > 12;
    return double(changed) / (double(bottom) * double(width));
}

// ---------------------------------------------------------------- the interface as a player reads it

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

// A slot of a menu or of the quick-use bar (32 interface units a side,
// centred on a point) holds something: an empty slot is dark inside, an
// icon has bright parts.
template <class Window>
bool slotFilled(const Window& window, Point centre)
{
    int bright = 0, all = 0;
    for (double dy = -11.0; dy <= 11.0; dy += 0.5)
        for (double dx = -11.0; dx <= 11.0; dx += 0.5) {
            const uint32_t v = window.at(int((centre.x + dx) * window.width / 640.0),
                                         int((centre.y + dy) * window.height / 480.0));
            bright += (v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu) > 330 ? 1 : 0;
            ++all;
        }
    return bright * 20 > all;
}

// A square of the interface space around a point is dark on the whole, as
// an empty slot or a menu's panel is (the ground by day is not).
template <class Window>
bool darkAround(const Window& window, Point centre, double half = 10.0)
{
    double sum = 0.0;
    int all = 0;
    for (double dy = -half; dy <= half; dy += 1.0)
        for (double dx = -half; dx <= half; dx += 1.0) {
            const uint32_t v = window.at(int((centre.x + dx) * window.width / 640.0),
                                         int((centre.y + dy) * window.height / 480.0));
            sum += double((v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu));
            ++all;
        }
    return sum / all < 200.0;
}

// The share of a box of the interface space (left, top, right, bottom) that
// differs between two pictures: what a number or a name drawn there changes.
template <class Window>
double boxChange(const Window& a, const Window& b, double left, double top, double right, double bottom)
{
    int changed = 0, all = 0;
    for (int y = int(top * a.height / 480.0); y < int(bottom * a.height / 480.0); ++y)
        for (int x = int(left * a.width / 640.0); x < int(right * a.width / 640.0); ++x) {
            changed += largestChannelDifference(a.at(x, y), b.at(x, y)) > 48 ? 1 : 0;
            ++all;
        }
    return all > 0 ? double(changed) / double(all) : 0.0;
}

// Creatures the player has hurt: an enemy that has lost health shows a red
// bar on a black plate over its head, 30 by 4 interface units. The place
// below each such bar, where the creature stands, in interface space.
inline std::vector<Point> hurtCreatures(const Glance& window)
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
            places.push_back(Point{(x + barWidth / 2.0) * 640.0 / window.width, y * 480.0 / window.height + 22.0});
            x += barWidth;
        }
    return places;
}

// The ground 1.5, 2.5 and 3.5 units from the player, all round, at a
// creature's middle height: where one that bites stands. (The player's feet
// are at the view's centre; a unit of ground near them is about 22
// interface units across and 19 up the screen.)
inline std::vector<Point> roundThePlayer()
{
    std::vector<Point> places;
    for (double units : {1.5, 2.5, 3.5})
        for (int step = 0; step < 8; ++step) {
            const double angle = step * M_PI / 4.0;
            places.push_back(Point{320.0 + 22.0 * units * std::cos(angle), 230.0 + 19.0 * units * std::sin(angle)});
        }
    return places;
}

// What moved between two pictures a moment apart, the three places nearest
// the view's middle, nearest first: a creature that comes for the player.
// None while the view itself slides (more than a fifth of it changed), as it
// does while the player walks.
inline std::vector<Point> movingPlacesNearestTheMiddle(const Glance& before, const Glance& after)
{
    double share = 0.0;
    std::vector<Point> moving = movingPlaces(before, after, share);
    if (share > 0.2)
        moving.clear();
    std::sort(moving.begin(), moving.end(), [](Point p, Point q) {
        return std::hypot(p.x - 320.0, p.y - 225.0) < std::hypot(q.x - 320.0, q.y - 225.0);
    });
    if (moving.size() > 3)
        moving.resize(3);
    return moving;
}

// A dot of one colour on a map, in interface space, and how many pixels it has.
struct Blip {
    Point at;
    int pixels = 0;
};

// The dots of a colour (each channel within 40 of it) inside a box of the
// interface space, gathered into one per patch.
template <class Window>
std::vector<Blip> blips(const Window& window, uint32_t rgb, double left, double top, double right, double bottom)
{
    struct Patch {
        int x, y;
        double sumX = 0.0, sumY = 0.0;
        int pixels = 0;
    };
    std::vector<Patch> patches;
    const int x0 = std::max(0, int(left * window.width / 640.0)),
              x1 = std::min(window.width, int(right * window.width / 640.0));
    const int y0 = std::max(0, int(top * window.height / 480.0)),
              y1 = std::min(window.height, int(bottom * window.height / 480.0));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (largestChannelDifference(window.at(x, y), rgb) > 40)
                continue;
            auto patch = std::find_if(patches.begin(), patches.end(),
                                      [&](const Patch& p) { return std::abs(p.x - x) < 8 && std::abs(p.y - y) < 8; });
            if (patch == patches.end()) {
                patches.push_back(Patch{x, y});
                patch = patches.end() - 1;
            }
            patch->sumX += x;
            patch->sumY += y;
            ++patch->pixels;
        }
    std::vector<Blip> found;
    for (const Patch& p : patches)
        if (p.pixels >= 4)
            found.push_back(Blip{Point{(p.sumX / p.pixels + 0.5) * 640.0 / window.width,
                                       (p.sumY / p.pixels + 0.5) * 480.0 / window.height},
                                 p.pixels});
    return found;
}

// The maps' colours: the player green, a way into the next level purple, creatures red.
constexpr uint32_t playerBlip = 0x00ff00, passageBlip = 0x800080, creatureBlip = 0xff0000;

// The mini map in the top right corner, in interface space.
constexpr double miniMapLeft = 512.0, miniMapTop = 8.0, miniMapRight = 632.0, miniMapBottom = 128.0;

// The colour of the ground around a point of a map (interface space): the
// commonest colour of a square about it, blips and roads being small.
template <class Window>
uint32_t groundColour(const Window& window, Point at, double half = 30.0)
{
    std::vector<std::pair<uint32_t, int>> counts;
    for (double dy = -half; dy <= half; dy += 1.0)
        for (double dx = -half; dx <= half; dx += 1.0) {
            const int x = int((at.x + dx) * window.width / 640.0), y = int((at.y + dy) * window.height / 480.0);
            if (x < 0 || y < 0 || x >= window.width || y >= window.height)
                continue;
            const uint32_t v = window.at(x, y);
            auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == v; });
            if (known == counts.end())
                counts.emplace_back(v, 1);
            else
                ++known->second;
        }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? 0u : most->first;
}

// Which way a way out on a map leads out of the ground it lies at the edge
// of: the ground's patch that holds the way (its pixels of that colour joined
// to the nearest one, gaps of a few pixels left by roads, trees and blips
// crossed) is a level's box, and the way leads out through the side of the
// box it lies nearest. Beyond the edge lies unexplored black or another
// level's ground, which is near but not the same colour. The sides are read
// from the whole box, not from the few pixels about the way: a tree or a
// road beside the way does not turn it.
template <class Window>
Point wayOutward(const Window& window, Point way, uint32_t ground)
{
    const int width = window.width, height = window.height;
    auto onGround = [&](int x, int y) { return largestChannelDifference(window.at(x, y), ground) <= 10; };
    const int wayX = std::clamp(int(way.x * width / 640.0), 0, width - 1);
    const int wayY = std::clamp(int(way.y * height / 480.0), 0, height - 1);
    // The ground's pixel nearest the way: the blip drawn over the edge hides those under it.
    int seedX = -1, seedY = -1;
    for (int reach = 0; reach <= 16 && seedX < 0; ++reach)
        for (int y = std::max(0, wayY - reach); y <= std::min(height - 1, wayY + reach) && seedX < 0; ++y)
            for (int x = std::max(0, wayX - reach); x <= std::min(width - 1, wayX + reach); ++x)
                if ((std::abs(x - wayX) == reach || std::abs(y - wayY) == reach) && onGround(x, y)) {
                    seedX = x;
                    seedY = y;
                    break;
                }
    if (seedX < 0)
        return Point{0.0, -1.0};
    constexpr int gap = 4;
    std::vector<char> seen(size_t(width) * size_t(height), 0);
    std::vector<std::pair<int, int>> open{{seedX, seedY}};
    seen[size_t(seedY) * size_t(width) + size_t(seedX)] = 1;
    int left = seedX, right = seedX, top = seedY, bottom = seedY;
    while (!open.empty()) {
        const auto [cx, cy] = open.back();
        open.pop_back();
        left = std::min(left, cx);
        right = std::max(right, cx);
        top = std::min(top, cy);
        bottom = std::max(bottom, cy);
        for (int y = std::max(0, cy - gap); y <= std::min(height - 1, cy + gap); ++y)
            for (int x = std::max(0, cx - gap); x <= std::min(width - 1, cx + gap); ++x) {
                char& mark = seen[size_t(y) * size_t(width) + size_t(x)];
                if (!mark && onGround(x, y)) {
                    mark = 1;
                    open.emplace_back(x, y);
                }
            }
    }
    const std::pair<int, Point> sides[] = {{wayY - top, Point{0.0, -1.0}},
                                           {right - wayX, Point{1.0, 0.0}},
                                           {bottom - wayY, Point{0.0, 1.0}},
                                           {wayX - left, Point{-1.0, 0.0}}};
    return std::min_element(std::begin(sides), std::end(sides),
                            [](const auto& a, const auto& b) { return std::abs(a.first) < std::abs(b.first); })
        ->second;
}

// The share of a ring round a point of a map (interface space, 6 to 12
// units out, past a blip drawn there) that is the given ground: near all of
// it inside the town, about half on the town's edge, little beyond it.
template <class Window>
double groundShareAround(const Window& window, Point at, uint32_t ground)
{
    int on = 0, all = 0;
    for (double radius = 6.0; radius <= 12.0; radius += 2.0)
        for (int step = 0; step < 16; ++step) {
            const double angle = step * M_PI / 8.0;
            const int x = int((at.x + radius * std::cos(angle)) * window.width / 640.0);
            const int y = int((at.y + radius * std::sin(angle)) * window.height / 480.0);
            ++all;
            if (x >= 0 && y >= 0 && x < window.width && y < window.height)
                on += largestChannelDifference(window.at(x, y), ground) <= 10 ? 1 : 0;
        }
    return double(on) / double(all);
}

// A step on a map (y down, north up) as a step on the screen: the view looks
// at the ground from the south-west corner, so north is up and to the right.
inline Point mapStepOnScreen(double mapX, double mapY)
{
    return Point{(mapX - mapY) / std::sqrt(2.0), (mapX + mapY) / std::sqrt(2.0)};
}

// A player who walks, looks at the maps and fights: the pointers the game
// draws tell a creature under the pointer, the world map where the way out
// of the town is, and the mini map where the creatures are.
class BlackBoxFighter : public BlackBox {
protected:
    enum class PointerKind { Attack, Normal, Unknown };

    void SetUp() override
    {
        BlackBox::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string cursors = std::string(sourceDir()) + "/Assets/Textures/cursors/";
        ASSERT_TRUE(readCursorImage(cursors + "attackCursor.tga", attack_));
    }

    using BlackBox::clickAt;
    using BlackBox::pointAt;
    void pointAt(Point ui) { BlackBox::pointAt(ui.x, ui.y); }
    void clickAt(Point ui) { BlackBox::clickAt(ui.x, ui.y); }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // Looks after which no frame showed the pointer where it was moved, for a failure's story.
    int unknownLooks_ = 0;
    // Looks at the pointer and the seconds they took, for the story.
    int looks_ = 0;
    double lookSeconds_ = 0.0;

    // Which pointer the window shows with its tip at an interface point.
    PointerKind pointerAt(const Glance& window, Point ui) const
    {
        const float attack = shownShare(window, attack_, int(ui.x), int(ui.y));
        const float normal = shownShare(window, normal_, int(ui.x), int(ui.y));
        if (attack > 0.7f && attack > normal + 0.3f)
            return PointerKind::Attack;
        if (normal > 0.7f && normal > attack + 0.3f)
            return PointerKind::Normal;
        return PointerKind::Unknown;
    }

    // The pointer moved to a point, and what the game drew there once a frame showed it.
    PointerKind lookThere(Point ui, Glance& window)
    {
        const auto begin = std::chrono::steady_clock::now();
        xdotool("mousemove " + std::to_string(screenX(ui.x)) + " " + std::to_string(screenY(ui.y)));
        PointerKind kind = PointerKind::Unknown;
        for (int tries = 0; tries < 5 && kind == PointerKind::Unknown; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tries == 0 ? 120 : 100));
            if (glanceAround(window, ui.x, ui.y))
                kind = pointerAt(window, ui);
        }
        unknownLooks_ += kind == PointerKind::Unknown ? 1 : 0;
        ++looks_;
        lookSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        return kind;
    }

    // The places where a creature may stand that one look tries, nearest
    // guesses first: each takes a move of the pointer and the frames that
    // show it, slower on a busy machine, so the look counts places, not
    // seconds, and a loaded machine tries the whole ring round the player as
    // a quick one does (one that bites stands there and stays).
    static constexpr int candidatesPerLook = 16;

    // The world map shows the player outside the mini map's corner.
    static bool worldMapShown(const Glance& window)
    {
        for (const Blip& b : blips(window, playerBlip, 0.0, 0.0, 640.0, 420.0))
            if (b.at.x < miniMapLeft - 10.0 || b.at.y > miniMapBottom + 10.0)
                return true;
        return false;
    }

    // The creatures on the mini map, nearest first, as steps on the map from the player (interface units).
    static std::vector<Point> creaturesNear(const Glance& window)
    {
        std::vector<Point> steps;
        const std::vector<Blip> self = blips(window, playerBlip, miniMapLeft, miniMapTop, miniMapRight, miniMapBottom);
        if (self.empty())
            return steps;
        for (const Blip& b : blips(window, creatureBlip, miniMapLeft, miniMapTop, miniMapRight, miniMapBottom))
            steps.push_back(Point{b.at.x - self[0].at.x, b.at.y - self[0].at.y});
        std::sort(steps.begin(), steps.end(),
                  [](Point p, Point q) { return std::hypot(p.x, p.y) < std::hypot(q.x, q.y); });
        return steps;
    }

    // Where a creature a step away on the mini map may stand on the screen:
    // a few places along the line toward it (the map's scale is a guess
    // within a half), nearest first, at a creature's middle height.
    static std::vector<Point> placesToward(Point mapStep)
    {
        const Point screen = mapStepOnScreen(mapStep.x, mapStep.y);
        std::vector<Point> places;
        for (double scale : {26.0, 32.0, 38.0}) {
            const Point at{320.0 + screen.x * scale, 215.0 + screen.y * scale * 19.0 / 22.0};
            if (at.x > 10.0 && at.x < 620.0 && at.y > 10.0 && at.y < 400.0)
                places.push_back(at);
        }
        return places;
    }

    // A click on the ground on the way toward a step on the map, at most 150 interface units off.
    void walkToward(Point mapStep, double holdSeconds)
    {
        const Point screen = mapStepOnScreen(mapStep.x, mapStep.y);
        const double length = std::max(std::hypot(screen.x, screen.y), 1e-6);
        const double reach = std::min(150.0, 22.0 * length);
        pointAt(Point{320.0 + screen.x / length * reach, 230.0 + screen.y / length * reach * 19.0 / 22.0});
        xdotool("mousedown 1 sleep " + std::to_string(holdSeconds) + " mouseup 1");
        restPointer();
    }

    // The world map closed, then a walk toward a way read off it. Held against
    // a wall or a person the walk stops (stuck: the way stood where it was on
    // two looks): a step aside first. About four units a second: held until
    // near the way, and on beyond it. A look at the map costs some seconds on
    // a busy machine, so a long way is walked in few pieces.
    void closeMapAndWalkToward(Point step, int stuck)
    {
        xdotool("key m");
        waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
        if (stuck >= 2)
            step = Point{step.x - step.y * 0.8, step.y + step.x * 0.8};
        walkToward(step, std::clamp(std::hypot(step.x, step.y) / 4.0, 2.0, 16.0));
    }

    // A walk toward a step on the map, held for some seconds: true when the
    // view or the mini map moved, as both follow a player who walks (plain
    // ground changes little as it slides by, and rain changes the view where
    // nothing moves, but the mini map's ground shifts under its dots).
    bool walkMoved(Point mapStep, double holdSeconds)
    {
        Glance before, after;
        restPointer();
        const bool seen = glance(before);
        walkToward(mapStep, holdSeconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!seen || !glance(after))
            return true;
        double share = 0.0;
        movingPlaces(before, after, share);
        return share > 0.15 || boxChange(before, after, miniMapLeft, miniMapTop, miniMapRight, miniMapBottom) > 0.06;
    }

    // No creature on the mini map: a walk to find one, the way the last one
    // was seen (a map step, kept in way) and on the same way into the wild.
    // A walk that does not move the view is followed by one a quarter to the
    // left, to the right or back, in turn, so that the player goes round
    // what stands in its path.
    void seekCreatures(std::ostream& story, Point& way)
    {
        const double length = std::max(std::hypot(way.x, way.y), 1e-6);
        way = Point{way.x / length * 20.0, way.y / length * 20.0};
        if (walkMoved(way, 2.0)) {
            turns_ = 0;
            return;
        }
        const Point left{way.y, -way.x}, right{-way.y, way.x}, back{-way.x, -way.y};
        const Point tries[] = {left, right, back};
        const Point& t = tries[blocked_++ % 3];
        if (!walkMoved(t, 1.5)) {
            story << seconds() << " s: neither the walk toward (" << way.x << ", " << way.y << ") nor toward (" << t.x
                  << ", " << t.y << ") moved the view\n";
            return;
        }
        story << seconds() << " s: the walk toward (" << way.x << ", " << way.y << ") was blocked; on toward (" << t.x
              << ", " << t.y << ")\n";
        // Blocked twice without a walk the old way between: the way itself turns.
        if (++turns_ >= 2) {
            way = t;
            turns_ = 0;
        }
    }

    // From the town's middle to the wild: the world map shows where the
    // player stands and where the nearest way out is; the player walks toward
    // it with the button held, looks again, and so on. At the way it walks on
    // through the way's gap, off the town's ground, until the map shows it
    // past the town's edge; from there it keeps going the same way until the
    // mini map shows creatures about. Creatures the mini map shows before then
    // are beyond the town's edge (none live in the town), where a walk from
    // inside does not reach them: the player goes on to the way out. A way
    // out of the town's side avoidSide (none when zero), and at the first look
    // the way the player stands by, are taken only when the map shows no other.
    bool walkOutOfTown(std::ostream& story, std::chrono::steady_clock::time_point deadline,
                       Point avoidSide = Point{0.0, 0.0})
    {
        bool firstLook = true;
        int deeper = 0;
        Point heading{0.0, -1.0};
        bool groundKnown = false, through = false, toldOfCreatures = false, farOutwardKnown = false;
        Point farOutward{0.0, -1.0};
        uint32_t ground = 0;
        Point lastPlace{-1000.0, -1000.0};
        int stuck = 0, walksPast = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            Glance window;
            if (glance(window) && !creaturesNear(window).empty()) {
                if (through) {
                    story << seconds() << " s: creatures on the mini map\n";
                    return true;
                }
                if (!toldOfCreatures)
                    story << seconds() << " s: creatures on the mini map beyond the town's edge\n";
                toldOfCreatures = true;
            }
            // Past the way out the way on is straight on: the next level's own ways show on the
            // map from here on, and would lead the player back or further on.
            // Held against a bank or a wall there, it goes round as a seeker does.
            // Every few walks a look at the map: a player still on the town's ground
            // read the way wrong and went along the edge; it reads the map afresh.
            if (through && ++walksPast % 4 != 0) {
                Point way{heading.x * 20.0, heading.y * 20.0};
                seekCreatures(story, way);
                heading = Point{way.x / 20.0, way.y / 20.0};
                continue;
            }
            xdotool("key m");
            if (!waitToSee(worldMapShown, 6.0)) {
                story << seconds() << " s: M showed no world map\n";
                return false;
            }
            glance(window);
            const std::vector<Blip> self = blips(window, playerBlip, 0.0, 0.0, 615.0, 455.0);
            std::vector<Blip> ways = blips(window, passageBlip, 0.0, 0.0, 615.0, 455.0);
            if (through) {
                through = self.empty() || groundShareAround(window, self[0].at, ground) < 0.5;
                if (through) {
                    xdotool("key m");
                    waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
                    continue;
                }
                story << seconds() << " s: still on the town's ground; back to the way out\n";
                keepPicture("map-" + std::to_string(int(seconds())) + ".xwd");
            }
            Point step = Point{heading.x * 20.0, heading.y * 20.0};
            if (!self.empty() && !ways.empty()) {
                const Point me = self[0].at;
                // The first look is from the town's middle, on the town's ground; a player back
                // in the town by a way out stands on its edge and reads it as it did the first time.
                if (!groundKnown) {
                    const bool firstEver = !townGroundKnown_;
                    ground = townGroundKnown_ ? townGround_ : groundColour(window, me);
                    townGround_ = ground;
                    townGroundKnown_ = true;
                    // From the middle the map shows the whole town: the sides it has a way out of
                    // (a way is drawn twice, once by each level it joins).
                    std::vector<Point> sides;
                    for (size_t i = 0; firstEver && i < ways.size(); ++i) {
                        const Point side = wayOutward(window, ways[i].at, ground);
                        if (std::none_of(sides.begin(), sides.end(),
                                         [&](Point o) { return o.x * side.x + o.y * side.y > 0.5; }))
                            sides.push_back(side);
                    }
                    if (firstEver)
                        townSides_ = int(sides.size());
                    story << seconds() << " s: the town's ground on the world map is " << std::hex << ground << std::dec
                          << "\n";
                }
                groundKnown = true;
                std::sort(ways.begin(), ways.end(), [&](const Blip& a, const Blip& b) {
                    return std::hypot(a.at.x - me.x, a.at.y - me.y) < std::hypot(b.at.x - me.x, b.at.y - me.y);
                });
                auto avoided = [&](const Blip& b) {
                    if (avoidSide.x == 0.0 && avoidSide.y == 0.0)
                        return false;
                    const Point side = wayOutward(window, b.at, ground);
                    return side.x * avoidSide.x + side.y * avoidSide.y > 0.5 ||
                           (firstLook && std::hypot(b.at.x - me.x, b.at.y - me.y) < 25.0);
                };
                const bool onlyAvoided = std::all_of(ways.begin(), ways.end(), avoided);
                firstLook = false;
                if (!onlyAvoided) {
                    ways.erase(std::remove_if(ways.begin(), ways.end(), avoided), ways.end());
                } else if ((avoidSide.x != 0.0 || avoidSide.y != 0.0) && townSides_ > 1 && deeper < 3) {
                    // From the town's edge its far side lies off the map: further in, the map shows it.
                    ++deeper;
                    story << seconds() << " s: no other way out on the map yet; further into the town\n";
                    xdotool("key m");
                    waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
                    walkToward(Point{-avoidSide.x * 40.0, -avoidSide.y * 40.0}, 8.0);
                    continue;
                }
                const Point way = ways[0].at;
                step = Point{way.x - me.x, way.y - me.y};
                const double length = std::max(std::hypot(step.x, step.y), 1e-6);
                // The way's side is read from afar: beside it the player's own blip covers
                // the way and the edge, and the reading there swung between three sides.
                Point outward = wayOutward(window, way, ground);
                const bool nearWay = length < 25.0 && farOutwardKnown;
                if (nearWay)
                    outward = farOutward;
                else if (length >= 25.0) {
                    farOutward = outward;
                    farOutwardKnown = true;
                }
                const double past = (me.x - way.x) * outward.x + (me.y - way.y) * outward.y;
                story << seconds() << " s: on the world map at (" << me.x << ", " << me.y << "), the way out (" << way.x
                      << ", " << way.y << ") leading (" << outward.x << ", " << outward.y << ")"
                      << (nearWay ? " as read from afar" : "") << "\n";
                // Past the way's edge and off the town's ground: a misread way cannot send the
                // player on along the town's edge.
                if (length < 25.0 && past > 3.0 && groundShareAround(window, me, ground) < 0.5) {
                    heading = outward;
                    through = true;
                    wayOutward_ = outward;
                    walksPast = 0;
                    story << seconds() << " s: through the way out\n";
                    keepPicture("map-" + std::to_string(int(seconds())) + ".xwd");
                    xdotool("key m");
                    waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
                    continue;
                }
                heading = Point{step.x / length, step.y / length};
                // At the way: on to a point beyond it, through its gap and not along the town's edge.
                if (length <= 10.0)
                    step = Point{step.x + outward.x * 12.0, step.y + outward.y * 12.0};
                stuck = std::hypot(me.x - lastPlace.x, me.y - lastPlace.y) < 1.5 ? stuck + 1 : 0;
                lastPlace = me;
            } else {
                story << seconds() << " s: the world map shows " << self.size() << " player and " << ways.size()
                      << " ways out\n";
                if (!groundKnown) {
                    xdotool("key m");
                    return false;
                }
            }
            closeMapAndWalkToward(step, stuck);
        }
        story << seconds() << " s: still in the town\n";
        return false;
    }

    // The name labels that holding Alt shows over the things on the ground
    // (a plate as tall as a line of text, from about 40 interface units
    // across for a short name such as "Gold" to 150 for a long one): the rows
    // of a picture taken with Alt held that differ over a run of 24 units or
    // more from the pictures before and after it, and stay the same in a
    // second picture with Alt still held (a number that floats up over a
    // fight does not). Their middle, in interface space; false when there is none.
    bool groundLabel(Point& label)
    {
        Glance before, held, heldLater, after;
        restPointer();
        if (!glance(before))
            return false;
        xdotool("keydown alt");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool seen = glance(held);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const bool seenLater = seen && glance(heldLater);
        xdotool("keyup alt");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!seenLater || !glance(after))
            return false;
        const int bottom = held.height * 400 / 480;
        double sumX = 0.0, sumY = 0.0;
        int rows = 0;
        for (int y = 0; y < bottom; ++y) {
            int run = 0, longest = 0, gap = 0, end = 0;
            for (int x = 0; x < held.width; ++x) {
                const uint32_t v = held.at(x, y);
                const bool changed = largestChannelDifference(v, before.at(x, y)) > 60 &&
                                     largestChannelDifference(v, after.at(x, y)) > 60 &&
                                     largestChannelDifference(v, heldLater.at(x, y)) <= 24;
                if (changed) {
                    run += 1 + gap;
                    gap = 0;
                } else if (run > 0 && ++gap > 3) {
                    run = 0;
                    gap = 0;
                }
                if (run > longest) {
                    longest = run;
                    end = x;
                }
            }
            if (longest * 640 / held.width >= 24) {
                sumX += end - longest / 2.0;
                sumY += y;
                ++rows;
            }
        }
        if (rows < 3)
            return false;
        label = Point{sumX / rows * 640.0 / held.width, sumY / rows * 480.0 / held.height};
        return true;
    }

    // The last glance kept under a name of its own in the program's folder (kept after a failing test).
    std::string keepPicture(const std::string& name)
    {
        std::error_code ignored;
        std::filesystem::copy_file(home() / "glance.xwd", home() / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        return (home() / name).string();
    }

    // Back into the town through the nearest way out on its edge (the world
    // map keeps the player at its middle, so a way is found afresh at each
    // look: a way with the town's ground beside it): walked to a held walk
    // at a time, a step aside when the map shows the player where it was,
    // and on through the way's gap inward until the map shows the town's
    // ground all round the player. The side the way leads out of is kept.
    bool walkBackIntoTown(std::ostream& story, std::chrono::steady_clock::time_point deadline)
    {
        if (!townGroundKnown_)
            return false;
        // The side the player came out by, until a look from afar reads the nearest way's own.
        Point lastStep{1000.0, 1000.0}, inward{-wayOutward_.x, -wayOutward_.y};
        int stuck = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            xdotool("key m");
            if (!waitToSee(worldMapShown, 6.0)) {
                story << seconds() << " s: M showed no world map\n";
                return false;
            }
            Glance window;
            glance(window);
            const std::vector<Blip> self = blips(window, playerBlip, 0.0, 0.0, 615.0, 455.0);
            std::vector<Blip> ways = blips(window, passageBlip, 0.0, 0.0, 615.0, 455.0);
            ways.erase(std::remove_if(ways.begin(), ways.end(),
                                      [&](const Blip& b) {
                                          return groundShareAround(window, b.at, townGround_) < 0.1;
                                      }),
                       ways.end());
            Point step{inward.x * 20.0, inward.y * 20.0};
            if (!self.empty()) {
                const Point me = self[0].at;
                // Past the way inward, on ground the town's own (its roads and trees on the map
                // break the ring round the player), or with the town's ground all round.
                double past = 0.0;
                if (!ways.empty()) {
                    const auto way = std::min_element(ways.begin(), ways.end(), [&](const Blip& a, const Blip& b) {
                        return std::hypot(a.at.x - me.x, a.at.y - me.y) < std::hypot(b.at.x - me.x, b.at.y - me.y);
                    });
                    step = Point{way->at.x - me.x, way->at.y - me.y};
                    const double length = std::hypot(step.x, step.y);
                    // Its side read from afar, as on the way out.
                    if (length >= 25.0) {
                        const Point outward = wayOutward(window, way->at, townGround_);
                        inward = Point{-outward.x, -outward.y};
                    }
                    past = -(step.x * inward.x + step.y * inward.y);
                    // Near the way: on to a point well inside the town, through its gap, from
                    // either side of it (a walk to the way itself ends a step off it, in or out).
                    if (length < 25.0)
                        step = Point{step.x + inward.x * 20.0, step.y + inward.y * 20.0};
                }
                const double share = groundShareAround(window, me, townGround_);
                if (share > 0.9 || (past > 8.0 && share > 0.5)) {
                    story << seconds() << " s: back in the town\n";
                    wayOutward_ = Point{-inward.x, -inward.y};
                    xdotool("key m");
                    waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
                    return true;
                }
                story << seconds() << " s: a way into the town (" << step.x << ", " << step.y
                      << ") off on the world map\n";
                // The way where it was on the map: the walk did not move the player.
                stuck = std::hypot(step.x - lastStep.x, step.y - lastStep.y) < 1.5 ? stuck + 1 : 0;
                lastStep = step;
            }
            closeMapAndWalkToward(step, stuck);
        }
        story << seconds() << " s: not back in the town\n";
        return false;
    }

    CursorImage attack_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    // The walk's turns: blocked walks since the last free one, and in all.
    int turns_ = 0;
    int blocked_ = 0;
    // The town's ground on the world map, and the side of the town the way
    // the player last went through leads out of.
    uint32_t townGround_ = 0;
    bool townGroundKnown_ = false;
    Point wayOutward_{0.0, -1.0};
    // The sides of the town the world map showed a way out of, from its middle.
    int townSides_ = 0;
};

// ---------------------------------------------------------------- keeping after the creatures of the wild

// A fighter who does not lose the wild's creatures: when none shows on the
// mini map it walks back the way the last one was, then on into the wild,
// turning where a walk does not move the view (a tree, a wall, a bank); and
// it can say where it stands on the world map.
class BlackBoxHunter : public BlackBoxFighter {
protected:
    // The player's place on the world map (interface space), the map closed
    // again after; false when M shows no map or the map no player.
    bool placeOnWorldMap(Point& place)
    {
        xdotool("key m");
        bool found = false;
        if (waitToSee(worldMapShown, 6.0)) {
            Glance window;
            if (glance(window)) {
                const std::vector<Blip> self = blips(window, playerBlip, 0.0, 0.0, 615.0, 455.0);
                for (const Blip& b : self)
                    if (!found && (b.at.x < miniMapLeft - 10.0 || b.at.y > miniMapBottom + 10.0)) {
                        place = b.at;
                        found = true;
                    }
            }
            xdotool("key m");
            waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
        }
        restPointer();
        return found;
    }

    // For the story of a failing run: where the player stood on the world
    // map, and the last picture of the view, kept under a name.
    void tellWhereItStood(std::ostream& story, const std::string& pictureName)
    {
        Glance window;
        glance(window);
        const std::string picture = keepPicture(pictureName);
        Point place;
        if (placeOnWorldMap(place))
            story << "  the player stood at (" << place.x << ", " << place.y << ") on the world map\n";
        else
            story << "  the world map showed no player\n";
        story << "  picture " << picture << "\n";
    }

    // The creatures on the mini map (nearest first) approached a walk at a
    // time, or sought when none shows. Walks that bring the nearest no nearer
    // (a wall, water or the wild's edge stands between) turn into walks
    // aside: three to the left, longer each time, then six to the right, a
    // walk toward it after each, so that the player goes round what is in
    // the way from either end. When none of them brought it nearer it is out
    // of reach from here: the player turns away from it and seeks others for
    // a while. When the next it meets is out of reach too, it leaves this
    // wild for another while there is time.
    void approachCreatures(std::ostream& story, const std::vector<Point>& nearBy, Point& way,
                           std::chrono::steady_clock::time_point deadline)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < awayUntil_) {
            seekCreatures(story, awayWay_);
            return;
        }
        if (nearBy.empty()) {
            forgetApproach();
            seekCreatures(story, way);
            return;
        }
        const Point step = nearBy[0];
        way = step;
        const double d = std::hypot(step.x, step.y);
        if (d <= 4.0) {
            outOfReach_ = 0;
            return;
        }
        if (closest_ < 0.0 || d < closest_ - 0.5) {
            closest_ = d;
            stalled_ = 0;
            asides_ = 0;
        } else {
            ++stalled_;
        }
        if (stalled_ < 2) {
            walkToward(step, 1.0);
            return;
        }
        stalled_ = 0;
        // Every other time, from where the last walk aside left the player, a
        // click where it stands lets the game find the way round.
        roundNext_ = !roundNext_;
        if (roundNext_ && walkRound(story, step))
            return;
        if (asides_ >= 9 && ++outOfReach_ >= 2) {
            story << seconds() << " s: (" << step.x << ", " << step.y
                  << ") stays out of reach from here too; the player leaves this wild for another\n";
            if (leaveForAnotherWild(story, deadline))
                way = Point{wayOutward_.x * 20.0, wayOutward_.y * 20.0};
            return;
        }
        if (asides_ >= 9) {
            story << seconds() << " s: (" << step.x << ", " << step.y
                  << ") stays out of reach from here; the player turns away for a while\n";
            awayWay_ = Point{-step.y, step.x};
            awayUntil_ = now + std::chrono::seconds(20);
            forgetApproach();
            walkToward(Point{-step.x, -step.y}, 2.0);
            return;
        }
        const bool left = asides_ < 3;
        const double hold = 1.5 + 0.5 * (left ? asides_ : asides_ - 3);
        ++asides_;
        story << seconds() << " s: no nearer to (" << step.x << ", " << step.y << ") after two walks, " << hold
              << " s to the " << (left ? "left" : "right") << "\n";
        walkToward(left ? Point{step.y, -step.x} : Point{-step.y, step.x}, hold);
    }

    // Every creature met since the player came out stays out of reach (rock or
    // water all round it, and no way round found): back into the town by the
    // way it came out and out by another, into another wild with creatures of
    // its own; by the same way when the town shows no other. True once the
    // mini map shows creatures there.
    bool leaveForAnotherWild(std::ostream& story, std::chrono::steady_clock::time_point deadline)
    {
        outOfReach_ = 0;
        forgetApproach();
        awayUntil_ = {};
        if (!walkBackIntoTown(story, deadline))
            return false;
        const Point cameIn = wayOutward_;
        if (!walkOutOfTown(story, deadline, cameIn))
            return false;
        const bool another = wayOutward_.x * cameIn.x + wayOutward_.y * cameIn.y < 0.5;
        story << seconds() << " s: out by " << (another ? "another way" : "the same way, the town showing no other")
              << "\n";
        return true;
    }

    // The death panel's "Return to town" (its blue button's plain left end).
    static bool deathPanelShown(const Glance& w) { return buttonBlue(w, 248.0, 200.0, 262.0, 214.0) > 0.6; }

    // After a death: "Return to town" on the death panel; true once the
    // panel has gone, the health bar shows the third of its health a player
    // rises with, and the frames take input.
    bool returnToTown(std::ostream& story)
    {
        const bool panel = waitToSee(deathPanelShown, 15.0);
        if (panel)
            tapAt(320, 208);
        const bool back =
            panel &&
            waitToSee([](const Glance& w) { return !deathPanelShown(w) && filled(w, Bar::Health) > 0.25; }, 45.0) &&
            pointerAtRest(20.0);
        story << seconds() << " s: "
              << (!panel ? "no death panel"
                  : back ? "back in the town"
                         : "not back in the town")
              << "\n";
        return back;
    }

    // A fight or a look elsewhere begins the next approach afresh.
    void forgetApproach()
    {
        closest_ = -1.0;
        stalled_ = 0;
        asides_ = 0;
        roundNext_ = false;
    }

    // A click on the ground where a creature a step away on the mini map
    // stands, or as far toward it as the view shows: the game walks the
    // player there round rock and water by its own way-finding, which a
    // held walk does not do (it steers at a point that moves with the
    // player, and stops against a wall that lies across the line). Only
    // where the game shows its plain pointer: a click on a creature would
    // strike it. Watched until the view holds still; true when it moved.
    bool walkRound(std::ostream& story, Point mapStep)
    {
        const Point screen = mapStepOnScreen(mapStep.x, mapStep.y);
        Point at{320.0 + screen.x * 23.0, 230.0 + screen.y * 20.0};
        auto inView = [](Point p) {
            return p.x > 20.0 && p.x < 620.0 && p.y > 20.0 && p.y < 395.0 &&
                   !(p.x > miniMapLeft - 12.0 && p.y < miniMapBottom + 12.0);
        };
        for (int shrink = 0; shrink < 30 && !inView(at); ++shrink)
            at = Point{320.0 + (at.x - 320.0) * 0.9, 230.0 + (at.y - 230.0) * 0.9};
        Glance window;
        if (!inView(at) || lookThere(at, window) != PointerKind::Normal)
            return false;
        Glance last, now;
        const bool seen = glance(last);
        xdotool("click 1");
        bool moved = false;
        // A busy machine starts the walk some frames after the click.
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(12), startBy = start + std::chrono::seconds(3);
        int still = 0;
        while (seen && still < 2 && std::chrono::steady_clock::now() < (moved ? end : startBy)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!glance(now))
                continue;
            // Read as walkMoved reads a walk: the view slides, or the mini map's ground under its dots.
            double share = 0.0;
            movingPlaces(last, now, share);
            const bool sliding = share > 0.15 ||
                                 boxChange(last, now, miniMapLeft, miniMapTop, miniMapRight, miniMapBottom) > 0.06;
            moved = moved || sliding;
            still = sliding ? 0 : still + 1;
            last = std::move(now);
        }
        restPointer();
        story << seconds() << " s: a click at (" << at.x << ", " << at.y << ") toward (" << mapStep.x << ", "
              << mapStep.y << ") to walk round what stands between; " << (moved ? "the view moved" : "it did not move")
              << "\n";
        return moved;
    }

    // The inventory opened with its key (the satchel shows on the bag bar
    // beside the empty head place), a picture of it, and the inventory
    // closed again; false when it did not show.
    bool lookInTheInventory(Glance& window)
    {
        static constexpr Point satchel{433.0, 272.0}, head{515.0, 64.0};
        auto shown = [](const Glance& w) { return slotFilled(w, satchel) && darkAround(w, head); };
        xdotool("key i");
        restPointer();
        const bool seen = waitToSee(shown, 8.0) && glance(window) && shown(window);
        xdotool("key i");
        waitToSee([&](const Glance& w) { return !shown(w); }, 6.0);
        return seen;
    }

    // The share of the purse's figure, under the inventory's bags, that
    // differs between two pictures of the inventory: more money shows there.
    static double purseChange(const Glance& a, const Glance& b) { return boxChange(a, b, 515.0, 396.0, 628.0, 414.0); }

    // The approach: the nearest distance it reached, walks since, walks aside
    // since, and the way and time of a turn away from creatures out of reach.
    double closest_ = -1.0;
    int stalled_ = 0;
    int asides_ = 0;
    bool roundNext_ = false;
    Point awayWay_{0.0, -20.0};
    std::chrono::steady_clock::time_point awayUntil_{};
    // Creatures found out of reach since the player last came near one.
    int outOfReach_ = 0;
};

// ---------------------------------------------------------------- a ranged skill learnt and cast from the bar

// How full the power bar is, 0 to 1: the last column of its middle row in its blue.
template <class Window>
double powerFilled(const Window& window)
{
    const int y = int(450.0 * window.height / 480.0);
    const int x0 = int(10.0 * window.width / 640.0) + 1;
    const int x1 = int(160.0 * window.width / 640.0) - 1;
    int last = x0 - 1;
    for (int x = x0; x < x1; ++x) {
        const uint32_t v = window.at(x, y);
        if ((v & 0xffu) > 140 && (v >> 16 & 0xffu) < 90 && (v >> 8 & 0xffu) < 90)
            last = x;
    }
    return double(last + 1 - x0) / double(x1 - x0);
}

// A new Seer, whose first skill beyond the basic one is a bolt shot from
// afar: it spends a point on the bolt, carries it to the quick-use bar and
// casts it with the bar's hot key at the creature under the pointer.
class BlackBoxCaster : public BlackBoxHunter {
protected:
    // The skills page (interface space): the basic skill's icon, the bolt's icon and its "+".
    static constexpr Point basicSkillIcon{196.0, 116.0}, boltIcon{105.6, 216.0}, boltRaise{130.4, 206.4};
    // The bar's second place, whose hot key is 2.
    static constexpr Point boltPlace{349.0, 440.0};
    // The first place of the player's status-effect row, under the health bar's right end.
    static constexpr double statusRowLeft = 170.0, statusRowTop = 424.0, statusRowRight = 202.0,
                            statusRowBottom = 456.0;

    // The page: the first two icons of the tree on the panel's dark ground.
    static bool skillsShown(const Glance& w)
    {
        return slotFilled(w, basicSkillIcon) && slotFilled(w, boltIcon) && darkAround(w, Point{80.0, 80.0}) &&
               darkAround(w, Point{320.0, 300.0});
    }

    // K, the "+" beside the bolt, the bolt's icon carried to the bar's second
    // place, K again: true when the bar shows it and the page has closed.
    bool boltOnTheBar(std::ostream& story)
    {
        Glance page;
        xdotool("key k");
        restPointer();
        if (!waitToSee(skillsShown, 8.0) || !glance(page)) {
            story << seconds() << " s: K opened no skills page\n";
            return false;
        }
        clickAt(boltRaise);
        restPointer();
        // The points left, under the tree, change with the point spent.
        const bool spent =
            waitToSee([&](const Glance& w) { return boxChange(page, w, 160.0, 390.0, 185.0, 410.0) > 0.02; }, 10.0);
        clickAt(boltIcon);
        clickAt(boltPlace);
        restPointer();
        const bool onBar = waitToSee([](const Glance& w) { return slotFilled(w, boltPlace); }, 10.0);
        xdotool("key k");
        restPointer();
        const bool closed = waitToSee([](const Glance& w) { return !skillsShown(w); }, 8.0);
        story << seconds() << " s: " << (spent ? "a point spent" : "no point spent") << ", "
              << (onBar ? "the bolt on the bar" : "the bar's second place empty")
              << (closed ? "" : ", the page still open") << "\n";
        return onBar && closed;
    }

    // Looks at the places where a creature may stand, nearest first, until the
    // pointer the game draws there is the attack pointer: the pointer stays
    // there. before and now are two pictures a moment apart; bitten when the
    // player lost health between them.
    bool pointAtACreature(const Glance& before, const Glance& now, bool bitten, Point& at)
    {
        std::vector<Point> candidates;
        const std::vector<Point> ring = roundThePlayer();
        if (bitten)
            candidates.assign(ring.begin(), ring.begin() + 8);
        const std::vector<Point> hurt = hurtCreatures(now);
        candidates.insert(candidates.end(), hurt.begin(), hurt.end());
        const std::vector<Point> nearBy = creaturesNear(now);
        if (!nearBy.empty()) {
            const std::vector<Point> toward = placesToward(nearBy[0]);
            candidates.insert(candidates.end(), toward.begin(), toward.end());
        }
        const std::vector<Point> moving = movingPlacesNearestTheMiddle(before, now);
        candidates.insert(candidates.end(), moving.begin(), moving.end());
        // Bitten with none of those under the pointer: a wisp shoots from
        // two to five units off, so the rest of the ring is looked at too.
        if (candidates.size() > size_t(candidatesPerLook))
            candidates.resize(size_t(candidatesPerLook));
        if (bitten)
            candidates.insert(candidates.end(), ring.begin() + 8, ring.end());
        Glance window;
        const auto lookedAt = std::chrono::steady_clock::now();
        const auto passedOver = [&](Point p) {
            return std::any_of(passedOver_.begin(), passedOver_.end(), [&](const PassedOver& passed) {
                return lookedAt < passed.until && std::hypot(p.x - passed.at.x, p.y - passed.at.y) < 40.0;
            });
        };
        for (const Point& p : candidates) {
            if (passedOver(p))
                continue;
            if (lookThere(p, window) == PointerKind::Attack) {
                at = p;
                return true;
            }
        }
        return false;
    }

    // A creature under the attack pointer that the skill is never used on
    // (a shambler sunk in the mire shows the pointer but cannot be struck,
    // one beyond a bank stays out of the bolt's reach) is passed over for a
    // while: the player looks for another. Every place passed over is kept
    // for its while, so two such creatures are not tried in turn.
    void passOver(Point at)
    {
        const auto now = std::chrono::steady_clock::now();
        passedOver_.erase(std::remove_if(passedOver_.begin(), passedOver_.end(),
                                         [&](const PassedOver& passed) { return passed.until <= now; }),
                          passedOver_.end());
        passedOver_.push_back(PassedOver{at, now + std::chrono::seconds(15)});
    }

    void forgetPassedOver() { passedOver_.clear(); }

private:
    struct PassedOver {
        Point at;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<PassedOver> passedOver_;
};

// ---------------------------------------------------------------- doing business with the town's people

// On the world map those the player can do business with (a trader, a
// stash) are cyan, and medium purple while they have something for the
// player (a quest to offer).
constexpr uint32_t businessBlip = 0x00ffff, offerBlip = 0x9370db;

// A customer of the town: it finds on the world map those it can do
// business with, and the people in the view by the names over their heads
// and the talk pointer under them.
class BlackBoxCustomer : public BlackBoxHunter {
protected:
    void SetUp() override
    {
        BlackBoxHunter::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(readCursorImage(std::string(sourceDir()) + "/Assets/Textures/cursors/talkCursor.tga", talk_));
    }

    // The pointer moved to a point: true once a frame shows the talk pointer there.
    bool talksThere(Point ui)
    {
        xdotool("mousemove " + std::to_string(screenX(ui.x)) + " " + std::to_string(screenY(ui.y)));
        Glance window;
        // A busy machine shows the pointer's new place some frames later.
        for (int tries = 0; tries < 6; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tries == 0 ? 150 : 120));
            if (!glanceAround(window, ui.x, ui.y))
                continue;
            // The speech bubble stands centred on the pointer, the arrow's tip at it.
            const float talk = shownShare(window, talk_, int(ui.x) - 16, int(ui.y) - 16);
            const float normal = shownShare(window, normal_, int(ui.x), int(ui.y));
            if (talk > 0.7f && talk > normal + 0.3f)
                return true;
            if (normal > 0.7f && normal > talk + 0.3f)
                return false;
        }
        ++unknownLooks_;
        return false;
    }

    // The world map's player and the places of business on it, nearest
    // first (steps from the player, in map units, which are about a unit of
    // ground); false when M shows no map.
    bool businessOnWorldMap(Point& self, std::vector<Point>& places)
    {
        xdotool("key m");
        restPointer();
        bool seen = false;
        if (waitToSee(worldMapShown, 6.0)) {
            Glance window;
            if (glance(window)) {
                // The last reading kept, for a failure to show what it read.
                keepPicture("world-map.xwd");
                for (const Blip& b : blips(window, playerBlip, 0.0, 0.0, 615.0, 455.0))
                    if (!seen && (b.at.x < miniMapLeft - 10.0 || b.at.y > miniMapBottom + 10.0)) {
                        self = b.at;
                        seen = true;
                    }
                places.clear();
                for (uint32_t colour : {businessBlip, offerBlip})
                    for (const Blip& b : blips(window, colour, 0.0, 0.0, 615.0, 455.0))
                        if (b.pixels >= 30)
                            places.push_back(b.at);
            }
            xdotool("key m");
            waitToSee([](const Glance& w) { return !worldMapShown(w); }, 6.0);
        }
        std::sort(places.begin(), places.end(), [&](Point a, Point b) {
            return std::hypot(a.x - self.x, a.y - self.y) < std::hypot(b.x - self.x, b.y - self.y);
        });
        return seen;
    }

    // The names the game writes in white over the town's people, as patches
    // of white wider than tall; their middles in interface space, the
    // message log's corner and the mini map left out.
    static std::vector<Point> nameLabels(const Glance& window)
    {
        struct Patch {
            int left, right, top, bottom, pixels;
        };
        std::vector<Patch> patches;
        const int bottom = window.height * 400 / 480;
        for (int y = 0; y < bottom; ++y)
            for (int x = 0; x < window.width; ++x) {
                const double uiX = x * 640.0 / window.width, uiY = y * 480.0 / window.height;
                if ((uiX < 330.0 && uiY > 305.0) || (uiX > miniMapLeft - 4.0 && uiY < miniMapBottom + 4.0))
                    continue;
                const uint32_t v = window.at(x, y);
                const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
                if (std::min({r, g, b}) < 200 || std::max({r, g, b}) - std::min({r, g, b}) > 24)
                    continue;
                auto near = std::find_if(patches.begin(), patches.end(), [&](const Patch& p) {
                    return x >= p.left - 10 && x <= p.right + 10 && y >= p.top - 4 && y <= p.bottom + 4;
                });
                if (near == patches.end()) {
                    patches.push_back(Patch{x, x, y, y, 1});
                    continue;
                }
                near->left = std::min(near->left, x);
                near->right = std::max(near->right, x);
                near->bottom = std::max(near->bottom, y);
                ++near->pixels;
            }
        // The letters of one name may have started patches of their own before a row joined them.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < patches.size() && !merged; ++i)
                for (size_t j = i + 1; j < patches.size() && !merged; ++j) {
                    Patch& a = patches[i];
                    const Patch& b = patches[j];
                    if (b.left > a.right + 10 || b.right < a.left - 10 || b.top > a.bottom + 4 || b.bottom < a.top - 4)
                        continue;
                    a = Patch{std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top),
                              std::max(a.bottom, b.bottom), a.pixels + b.pixels};
                    patches.erase(patches.begin() + long(j));
                    merged = true;
                }
        }
        std::vector<Point> labels;
        for (const Patch& p : patches) {
            const double wide = (p.right - p.left + 1) * 640.0 / window.width;
            const double tall = (p.bottom - p.top + 1) * 480.0 / window.height;
            if (wide >= 24.0 && tall <= 16.0 && p.pixels >= 20)
                labels.push_back(Point{(p.left + p.right + 1) * 320.0 / window.width,
                                       (p.top + p.bottom + 1) * 240.0 / window.height});
        }
        return labels;
    }

    CursorImage talk_;
};

}  // namespace quellmoor_test
