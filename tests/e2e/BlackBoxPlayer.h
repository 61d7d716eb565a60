#pragma once
// A person at the built program: on a display of its own, xdotool moves the
// pointer, clicks and presses keys, and all the test sees is pictures of the
// display taken with xwd (and the files the program writes).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/PictureCompare.h"
#include "tests/e2e/ProgramRun.h"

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
        return true;
    }

    uint32_t at(int x, int y) const
    {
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
};

class BlackBox : public ProgramWindowTest {
protected:
    // A picture of the window; false when there is none yet.
    bool look(Picture& window) { return pictureOfWindow(window, box_); }

    // The screen point of a point of the 640 by 480 interface space.
    int screenX(double uiX) const { return box_.left + int(uiX * box_.width / 640.0); }
    int screenY(double uiY) const { return box_.top + int(uiY * box_.height / 480.0); }

    static void xdotool(const std::string& line) { std::system(("xdotool " + line + " >/dev/null 2>&1").c_str()); }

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

    // From the main menu: "New game", the class of the drop-down's row (0 keeps
    // the first), the name and the covenant's name typed into their fields, and "Create".
    void createCharacter(const std::string& name, int classRow = 0, const std::string& covenant = "Moorwatch")
    {
        clickAt(320, 216);  // Main: "New game"
        // A busy machine shows the next screen a while later.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        if (classRow > 0) {
            clickAt(110, 142);  // the class drop-down
            clickAt(110, 140 + 20 * (classRow + 1));
        }
        clickAt(530, 141);  // the name field
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xdotool("type --delay 200 '" + name + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        clickAt(110, 361);  // the covenant's name field
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        xdotool("type --delay 200 '" + covenant + "'");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        clickAt(530, 215);  // "Create"
    }

    // Where the pointer rests while pictures are taken: over the view's
    // right edge, the same place in every run (the game draws the pointer).
    void restPointer() { pointAt(625, 250); }

    // A quick picture of the window once look() has found where it lies.
    bool glance(Glance& window)
    {
        const std::string path = (home() / "glance.xwd").string();
        return box_.width > 0 && std::system(("xwd -root -silent -out '" + path + "'").c_str()) == 0 &&
               window.read(readProgramFile(path), box_);
    }

    WindowBox box_;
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

}  // namespace quellmoor_test
