#pragma once
// A seat at the built program for the tests of several players: one copy of
// the program on a display of its own with a user folder of its own, driven
// with xdotool and seen through xwd, both named for that display alone.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace quellmoor_test {

using Clock = std::chrono::steady_clock;

// A UDP port of 127.0.0.1 free now.
inline int freePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One copy of the program on its own display, with its own user folder.
class Seat {
public:
    explicit Seat(const char* name) : name_(name)
    {
        display_ = std::make_unique<OwnDisplay>(true);
        char pattern[] = "/tmp/quellmoor-seat-XXXXXX";
        if (mkdtemp(pattern))
            home_ = pattern;
    }
    ~Seat()
    {
        if (!keep && !home_.empty())
            std::filesystem::remove_all(home_);
    }

    bool ready() const { return !display_->name().empty() && !home_.empty(); }
    std::filesystem::path userFolder() const { return home_ / "Quellmoor/User"; }
    const std::string& display() const { return display_->name(); }
    std::string log() const { return readProgramFile((home_ / "Quellmoor/User/log.txt").string()); }
    std::string where() const { return name_ + " (" + home_.string() + ")"; }

    // Runs the program until told to end; the display is its own, set only for it.
    void start(const std::vector<std::string>& lines)
    {
        thread_ = std::thread([this, lines] {
            std::vector<std::string> all = {"+setUserVar ui_hardwareCursor 0", "+setUserVar profile 2",
                                            "+setUserVar pauseWhenInactive 0"};
            all.insert(all.end(), lines.begin(), lines.end());
            ProgramTermination termination;
            termination.afterMs = 0;
            termination.ready = [this] { return end.load(); };
            // Two programs and their players share the machine: on a loaded one a
            // whole game of two took 109 s. Still under the test's own limit.
            termination.maxSeconds = 200;
            run = runProgram({folder.string(), home_.string(), (home_ / "stderr.txt").string()}, all, true,
                             termination);
            finished = true;
        });
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    void xdotool(const std::string& line) const
    {
        std::system(("DISPLAY=" + display() + " xdotool " + line + " >/dev/null 2>&1").c_str());
    }
    // A picture of the window; once its place is known only that part of the display is decoded.
    bool look(Picture& window)
    {
        const std::string path = (home_ / "screen.xwd").string();
        if (std::system(("xwd -display " + display() + " -root -silent -out '" + path + "'").c_str()) != 0)
            return false;
        const std::string data = readProgramFile(path);
        if (box_.width != 800 || !readBox(data, window))
            return readWindow(data, window, box_) && window.width == 800;
        return true;
    }
    // The last picture looked at, kept under a name of its own in the seat's folder.
    void keepPicture(const std::string& name) const
    {
        std::error_code ignored;
        std::filesystem::copy_file(home_ / "screen.xwd", home_ / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    void clickAt(double uiX, double uiY) const
    {
        pointAt(uiX, uiY);
        xdotool("mousedown 1 sleep 0.4 mouseup 1 sleep 0.2");
    }
    void pointAt(double uiX, double uiY) const
    {
        const int x = box_.left + int(uiX * box_.width / 640.0);
        const int y = box_.top + int(uiY * box_.height / 480.0);
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.25");
    }
    // Holds the button toward a point, so the player walks there a while.
    void walkToward(double uiX, double uiY, double seconds) const
    {
        pointAt(uiX, uiY);
        xdotool("mousedown 1 sleep " + std::to_string(seconds) + " mouseup 1");
        // Parked at the right edge, below the mini map, where a still pointer changes nothing.
        pointAt(625, 250);
    }

    // Waits until the window shows what done sees; false after seconds.
    bool waitFor(const std::function<bool(const Picture&)>& done, double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        Picture window;
        while (Clock::now() < deadline && !finished) {
            if (look(window) && done(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }

    std::atomic<bool> end{false};
    std::atomic<bool> finished{false};
    ProgramRun run;
    bool keep = false;
    // The folder the program starts in, which holds Assets/ and User/.
    std::filesystem::path folder = sourceDir();

private:
    bool readBox(const std::string& data, Picture& window) const
    {
        if (data.size() < 100)
            return false;
        const uint32_t headerSize = bigEndian(data, 0);
        const uint32_t lsbFirst = bigEndian(data, 28) == 0;
        const size_t bytesPerPixel = bigEndian(data, 44) / 8;
        const size_t bytesPerLine = bigEndian(data, 48);
        const size_t pixels = size_t(headerSize) + size_t(bigEndian(data, 76)) * 12;
        if ((bytesPerPixel != 3 && bytesPerPixel != 4) ||
            pixels + bytesPerLine * size_t(box_.top + box_.height) > data.size() ||
            size_t(box_.left + box_.width) * bytesPerPixel > bytesPerLine)
            return false;
        window.width = box_.width;
        window.height = box_.height;
        window.rgb.resize(size_t(box_.width) * size_t(box_.height));
        for (int y = 0; y < box_.height; ++y) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(data.data()) + pixels +
                                 size_t(box_.top + y) * bytesPerLine + size_t(box_.left) * bytesPerPixel;
            for (int x = 0; x < box_.width; ++x, row += bytesPerPixel) {
                uint32_t value = 0;
                for (size_t b = 0; b < bytesPerPixel; ++b)
                    value |= lsbFirst ? uint32_t(row[b]) << (8 * b) : uint32_t(row[b]) << (8 * (bytesPerPixel - 1 - b));
                window.rgb[size_t(y) * size_t(box_.width) + size_t(x)] = value & 0xffffffu;
            }
        }
        return true;
    }

    std::string name_;
    std::unique_ptr<OwnDisplay> display_;
    std::filesystem::path home_;
    std::thread thread_;
    WindowBox box_;
};

// The bright text of a menu list between two interface rows (the panel behind it is darker).
inline int listTextPixels(const Picture& window, int top, int bottom)
{
    int lit = 0;
    for (int uiY = top; uiY < bottom; ++uiY)
        for (int uiX = 122; uiX < 518; ++uiX) {
            const uint32_t v = window.at(uiX * window.width / 640, uiY * window.height / 480);
            lit += (v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu) > 600 ? 1 : 0;
        }
    return lit;
}

// Two copies of the program on one machine: the first hosts, the second
// joins, each on its own display; both given the same ports.
struct TwoSeats {
    Seat host{"host"};
    Seat guest{"guest"};

    // Starts both, the host first: each program takes DISPLAY when it starts.
    void start(const std::vector<std::string>& hostLines, const std::vector<std::string>& guestLines)
    {
        setenv("DISPLAY", host.display().c_str(), 1);
        host.start(hostLines);
        while (host.log().empty() && !host.finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setenv("DISPLAY", guest.display().c_str(), 1);
        guest.start(guestLines);
    }

    // The host: Multiplayer, Host a game, a name for it, Host; true once its world shows.
    bool hostFromMenu()
    {
        if (!host.waitFor(onMenu, 45.0))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        host.clickAt(320, 351);
        host.clickAt(320, 204);
        host.clickAt(390, 163);
        host.xdotool("type --delay 80 Den");
        host.clickAt(235, 299);
        return host.waitFor(inWorld, 50.0);
    }

    // The guest: Multiplayer, Join; the hosted game shows in the list (the
    // local query, answered on 127.0.0.1), Join; the message that tells of
    // the join closed as a person would. listed: the game showed in the list.
    bool joinFromMenu(bool& listed)
    {
        listed = false;
        if (!guest.waitFor(onMenu, 30.0))
            return false;
        guest.clickAt(320, 351);
        guest.clickAt(320, 244);
        listed = guest.waitFor(
            [&](const Picture& w) {
                if (listTextPixels(w, 106, 225) > 40)
                    return true;
                guest.clickAt(180, 249);  // Refresh
                return false;
            },
            20.0);
        if (!listed)
            return false;
        guest.clickAt(460, 249);
        const bool joined = guest.waitFor(inWorld, 50.0);
        guest.clickAt(320, 77);
        guest.pointAt(625, 250);
        host.pointAt(625, 250);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return joined;
    }

    // The guest leaves first, then the host, and both programs are waited for.
    void end()
    {
        guest.end = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        host.end = true;
        host.join();
        guest.join();
    }

    static bool onMenu(const Picture& w) { return menuBandLit(w) > 1000; }
    static bool inWorld(const Picture& w) { return viewLit(w) > 0.6; }
};

}  // namespace quellmoor_test
