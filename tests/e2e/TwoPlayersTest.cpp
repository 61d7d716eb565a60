// Two people on one machine play together, as they would: two copies of the
// built program, each on a display of its own, driven only with xdotool and
// seen only in pictures taken with xwd. The first hosts from the
// "Multiplayer" menu, the second finds that game in its list (the local
// query, answered on 127.0.0.1) and joins it; then each walks in turn, and
// the other copy's window shows it move while its own player stands still.
// Both end as a desktop session ends them, cleanly. Both copies are given
// the same client port, so the second must take another.

#include <gtest/gtest.h>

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

#include "foundation/String.h"
#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/OwnDisplay.h"
#include "tests/e2e/ProgramRun.h"

namespace quellmoor_test {
namespace {

using Clock = std::chrono::steady_clock;

// A UDP port of 127.0.0.1 free now.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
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
            termination.maxSeconds = 110;
            run = runProgram({sourceDir(), home_.string(), (home_ / "stderr.txt").string()}, all, true,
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
    bool look(Picture& window)
    {
        const std::string path = (home_ / "screen.xwd").string();
        return std::system(("xwd -display " + display() + " -root -silent -out '" + path + "'").c_str()) == 0 &&
               readWindow(readProgramFile(path), window, box_) && window.width == 800;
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
        pointAt(620, 100);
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

    std::atomic<bool> end {false};
    std::atomic<bool> finished {false};
    ProgramRun run;
    bool keep = false;

private:
    std::string name_;
    std::unique_ptr<OwnDisplay> display_;
    std::filesystem::path home_;
    std::thread thread_;
    WindowBox box_;
};

// The bright text of the join menu's list (the panel behind it is darker).
int listTextPixels(const Picture& window)
{
    int lit = 0;
    for (int uiY = 106; uiY < 225; ++uiY)
        for (int uiX = 122; uiX < 518; ++uiX) {
            const uint32_t v = window.at(uiX * window.width / 640, uiY * window.height / 480);
            lit += (v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu) > 600 ? 1 : 0;
        }
    return lit;
}

// Pixels of the view that differ between two pictures by a clear step.
int changedPixels(const Picture& before, const Picture& after)
{
    if (before.width != after.width || before.height != after.height)
        return 0;
    int changed = 0;
    const int bottom = before.height * 410 / 480;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < before.width; ++x) {
            const uint32_t a = before.at(x, y), b = after.at(x, y);
            const int d = std::abs(int(a >> 16 & 0xffu) - int(b >> 16 & 0xffu)) +
                          std::abs(int(a >> 8 & 0xffu) - int(b >> 8 & 0xffu)) + std::abs(int(a & 0xffu) - int(b & 0xffu));
            changed += d > 60 ? 1 : 0;
        }
    return changed;
}

// While mover walks, watcher's view changes more than while nobody does: the
// other player is drawn and moves there. Tried a few times, since a walk on
// a busy machine may start late.
bool watcherSeesMoverWalk(Seat& mover, Seat& watcher, int& quiet, int& walking)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Picture a, b, c;
        if (!watcher.look(a))
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (!watcher.look(b))
            continue;
        quiet = changedPixels(a, b);
        mover.walkToward(attempt % 2 == 0 ? 200 : 440, attempt % 2 == 0 ? 300 : 160, 1.5);
        if (!watcher.look(c))
            continue;
        walking = changedPixels(b, c);
        // A walking figure is some hundreds of pixels where it was and where it is.
        if (walking > quiet + 300)
            return true;
    }
    return false;
}

TEST(TwoPlayers, OneHostsFromTheMenuTheOtherFindsItJoinsAndEachSeesTheOtherWalk)
{
    for (const char* tool : {"Xvfb", "xwd", "xdotool"})
        if (!onPath(tool))
            GTEST_SKIP() << "needs " << tool;
    SavedVariable savedDisplay("DISPLAY");
    Seat host("host"), guest("guest");
    ASSERT_TRUE(host.ready() && guest.ready()) << "Xvfb did not start";
    const int serverPort = freePort();
    const int clientPort = freePort();
    ASSERT_GT(serverPort, 0);
    const std::vector<std::string> ports = {"+setUserVar PortServer " + std::to_string(serverPort),
                                            "+setUserVar PortClient " + std::to_string(clientPort)};
    const auto started = Clock::now();

    // Each program takes DISPLAY when it starts.
    setenv("DISPLAY", host.display().c_str(), 1);
    host.start(ports);
    while (host.log().empty() && !host.finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("DISPLAY", guest.display().c_str(), 1);
    guest.start(ports);

    bool hosted = false, listed = false, joined = false, guestSeen = false, hostSeen = false;
    int quietA = 0, walkA = 0, quietB = 0, walkB = 0;
    std::thread people([&] {
        auto onMenu = [](const Picture& w) { return menuBandLit(w) > 1000; };
        auto inWorld = [](const Picture& w) { return viewLit(w) > 0.6; };
        // The host: Multiplayer, Host a game, a name, Host.
        if (host.waitFor(onMenu, 45.0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            host.clickAt(320, 396);
            host.clickAt(320, 204);
            host.clickAt(390, 163);
            host.xdotool("type --delay 80 Den");
            host.clickAt(235, 299);
            hosted = host.waitFor(inWorld, 50.0);
        }
        // The guest: Multiplayer, Join; the game shows in the list; Join.
        if (hosted && guest.waitFor(onMenu, 30.0)) {
            guest.clickAt(320, 396);
            guest.clickAt(320, 244);
            listed = guest.waitFor([&](const Picture& w) {
                if (listTextPixels(w) > 40)
                    return true;
                guest.clickAt(180, 249);  // Refresh
                return false;
            }, 20.0);
            if (listed) {
                guest.clickAt(460, 249);
                joined = guest.waitFor(inWorld, 50.0);
                // The message that tells of the join is closed as a person would.
                guest.clickAt(320, 77);
                guest.pointAt(620, 100);
                host.pointAt(620, 100);
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
        }
        if (joined) {
            guestSeen = watcherSeesMoverWalk(guest, host, quietA, walkA);
            hostSeen = watcherSeesMoverWalk(host, guest, quietB, walkB);
        }
        // The guest leaves first, then the host.
        guest.end = true;
        guest.join();
        host.end = true;
    });
    people.join();
    host.join();
    guest.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    host.keep = guest.keep = true;

    ASSERT_TRUE(hosted) << "the host's world never showed; " << host.where();
    ASSERT_TRUE(listed) << "the hosted game never showed in the guest's list; " << guest.where();
    ASSERT_TRUE(joined) << "the guest's world never showed after Join; " << guest.where();
    EXPECT_TRUE(guestSeen) << "the host's window did not show the guest walk (" << walkA << " pixels changed, "
                           << quietA << " while still)";
    EXPECT_TRUE(hostSeen) << "the guest's window did not show the host walk (" << walkB << " pixels changed, "
                          << quietB << " while still)";
    EXPECT_NE(guest.log().find("Client port " + std::to_string(clientPort) + " is taken"), std::string::npos);
    EXPECT_EQ(guest.run.status, 0) << guest.run.errors;
    EXPECT_EQ(host.run.status, 0) << host.run.errors;
    std::cerr << "two players took " << seconds << " s\n";
    host.keep = guest.keep = HasFailure();
}

}  // namespace
}  // namespace quellmoor_test
