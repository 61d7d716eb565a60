// The whole road through a master server on one machine: the test's own
// master server runs on a free port of 127.0.0.1, a host started with its
// game listed logs in and lists it, and a second copy of the program logs
// in from the menu line, asks for the games (clicked, as a person would),
// finds the host's game and joins it with the password.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "tests/e2e/BlackBoxPlayer.h"
#include "tests/e2e/Seat.h"
#include "tests/net/TestMasterServer.h"

namespace quellmoor_test {
namespace {

void writeZones(const Seat& seat, const String& text)
{
    std::filesystem::create_directories(seat.userFolder());
    std::ofstream out(seat.userFolder() / "zones.cfg", std::ios::binary);
    out << text;
}

TEST(MasterServerGame, AListedGameIsFoundThroughTheMasterServerAndJoinedWithThePassword)
{
    for (const char* tool : {"Xvfb", "xwd", "xdotool"})
        if (!onPath(tool))
            GTEST_SKIP() << "needs " << tool;
    SavedVariable savedDisplay("DISPLAY");
    NetworkSystem::setInstance(new LinuxNetworkSystem());
    NetworkSystem::instance()->setLocalOnly(false);
    NetworkSystem::instance()->init();
    std::atomic<int> listed{0};
    std::atomic<bool> stop{false};
    {
        TestMasterServer ms;
        ASSERT_TRUE(ms.start());
        std::thread master([&] {
            while (!stop) {
                ms.poll();
                listed = int(ms.listings.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

        Seat host("host"), guest("guest");
        ASSERT_TRUE(host.ready() && guest.ready()) << "Xvfb did not start";
        writeZones(host, ms.zonesText());
        writeZones(guest, ms.zonesText());
        const std::string serverPort = std::to_string(freePort());
        setenv("DISPLAY", host.display().c_str(), 1);
        host.start({"+setUserVar PortServer " + serverPort, "+setUserVar PortClient " + std::to_string(freePort()),
                    "+setUserVar PortMSClient " + std::to_string(freePort()), "+setUserVar ServerName Listed",
                    "+setUserVar ServerPassword letmein", "+hostGame 1"});
        while (host.log().empty() && !host.finished)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setenv("DISPLAY", guest.display().c_str(), 1);
        guest.start({"+setUserVar PortServer " + serverPort, "+setUserVar PortClient " + std::to_string(freePort()),
                     "+setUserVar PortMSClient " + std::to_string(freePort()), "+setUserVar ClientPassword letmein",
                     "+MasterServerLogin"});

        bool hostListed = false, found = false, joined = false;
        std::thread person([&] {
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < deadline && listed == 0 && !host.finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            hostListed = listed > 0;
            // The guest's internet list opens once its login is answered.
            if (hostListed)
                found = guest.waitFor(
                    [&](const Picture& w) {
                        if (listTextPixels(w, 121, 259) > 40)
                            return true;
                        guest.clickAt(190, 304);  // Get games
                        return false;
                    },
                    40.0);
            if (found) {
                guest.clickAt(450, 304);  // Join
                joined = guest.waitFor([](const Picture& w) { return viewLit(w) > 0.6; }, 50.0);
            }
            guest.end = true;
            guest.join();
            host.end = true;
        });
        person.join();
        host.join();
        guest.join();
        stop = true;
        master.join();
        host.keep = guest.keep = true;
        ASSERT_TRUE(hostListed) << "the host never listed its game; " << host.where();
        ASSERT_TRUE(found) << "the listed game never showed in the guest's list; " << guest.where();
        EXPECT_TRUE(joined) << "the guest's world never showed after Join; " << guest.where();
        EXPECT_EQ(guest.run.status, 0) << guest.run.errors;
        EXPECT_EQ(host.run.status, 0) << host.run.errors;
        host.keep = guest.keep = HasFailure();
    }
    NetworkSystem::destroyInstance();
}

}  // namespace
}  // namespace quellmoor_test
