// Two people on one machine play together, as they would: two copies of the
// built program, each on a display of its own, driven only with xdotool and
// seen only in pictures taken with xwd. The first hosts from the
// "Multiplayer" menu, the second finds that game in its list (the local
// query, answered on 127.0.0.1) and joins it; then each walks in turn, and
// the other copy's window shows it move while its own player stands still.
// Both end as a desktop session ends them, cleanly. Both copies are given
// the same client port, so the second must take another.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/e2e/Seat.h"

namespace quellmoor_test {
namespace {
// Pixels of the view that differ between two pictures by a clear step.
int changedPixels(const Picture& before, const Picture& after)
{
    if (before.width != after.width || before.height != after.height)
        return 0;
    int changed = 0;
    // The world only: not the mini map at the top right, nor the messages
    // that come and fade above the bar.
    const int bottom = before.height * 360 / 480;
    const int right = before.width * 500 / 640;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < right; ++x) {
            const uint32_t a = before.at(x, y), b = after.at(x, y);
            const int d = std::abs(int(a >> 16 & 0xffu) - int(b >> 16 & 0xffu)) +
                          std::abs(int(a >> 8 & 0xffu) - int(b >> 8 & 0xffu)) +
                          std::abs(int(a & 0xffu) - int(b & 0xffu));
            changed += d > 60 ? 1 : 0;
        }
    return changed;
}

// While mover walks, watcher's view changes more than while nobody does: the
// other player is drawn and moves there. Tried a few times, since a walk on
// a busy machine may start late.
bool watcherSeesMoverWalk(Seat& mover, Seat& watcher, int& quiet, int& walking, int& attempts)
{
    // A player walks on to the clicked place after the button is let go:
    // both stand still again before the still view is taken. A walk that the
    // mover starts hidden (under the mini map) is tried again, and so is one
    // whose still view was busy with the town's own walkers (a covenant's
    // people crossing the view change as many pixels as a walk).
    for (int attempt = 0; attempt < 5; ++attempt) {
        attempts = attempt + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        Picture a, b, c;
        if (!watcher.look(a))
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (!watcher.look(b))
            continue;
        quiet = changedPixels(a, b);
        mover.walkToward(attempt % 2 == 0 ? 200 : 440, attempt % 2 == 0 ? 300 : 160, 1.0);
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
    TwoSeats seats;
    Seat& host = seats.host;
    Seat& guest = seats.guest;
    ASSERT_TRUE(host.ready() && guest.ready()) << "Xvfb did not start";
    const int serverPort = freePort();
    const int clientPort = freePort();
    ASSERT_GT(serverPort, 0);
    const std::vector<std::string> ports = {"+setUserVar PortServer " + std::to_string(serverPort),
                                            "+setUserVar PortClient " + std::to_string(clientPort)};
    const auto started = Clock::now();
    seats.start(ports, ports);

    std::string phases;
    auto since = [](Clock::time_point from) { return int(std::chrono::duration<double>(Clock::now() - from).count()); };
    bool hosted = false, listed = false, joined = false, guestSeen = false, hostSeen = false;
    int quietA = 0, walkA = 0, quietB = 0, walkB = 0;
    std::thread people([&] {
        hosted = seats.hostFromMenu();
        phases += " hosted " + std::to_string(since(started));
        if (hosted) {
            joined = seats.joinFromMenu(listed);
            phases += " joined " + std::to_string(since(started));
        }
        if (joined) {
            int attemptsA = 0, attemptsB = 0;
            guestSeen = watcherSeesMoverWalk(guest, host, quietA, walkA, attemptsA);
            hostSeen = watcherSeesMoverWalk(host, guest, quietB, walkB, attemptsB);
            phases += " (walks tried " + std::to_string(attemptsA) + " and " + std::to_string(attemptsB) + ")";
            phases += " walked " + std::to_string(since(started));
        }
    });
    people.join();
    seats.end();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    host.keep = guest.keep = true;

    ASSERT_TRUE(hosted) << "the host's world never showed; " << host.where();
    ASSERT_TRUE(listed) << "the hosted game never showed in the guest's list; " << guest.where();
    ASSERT_TRUE(joined) << "the guest's world never showed after Join; " << guest.where();
    EXPECT_TRUE(guestSeen) << "the host's window did not show the guest walk (" << walkA << " pixels changed, "
                           << quietA << " while still)";
    EXPECT_TRUE(hostSeen) << "the guest's window did not show the host walk (" << walkB << " pixels changed, " << quietB
                          << " while still)";
    EXPECT_NE(guest.log().find("Client port " + std::to_string(clientPort) + " is taken"), std::string::npos);
    EXPECT_EQ(guest.run.status, 0) << guest.run.errors;
    EXPECT_EQ(host.run.status, 0) << host.run.errors;
    std::cerr << "two players took " << seconds << " s:" << phases << "\n";
    host.keep = guest.keep = HasFailure();
}

}  // namespace
}  // namespace quellmoor_test
