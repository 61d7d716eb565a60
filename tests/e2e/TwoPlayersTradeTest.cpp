// Two people on one machine trade, as they would: two copies of the built
// program, each on a display of its own, driven only with xdotool and seen
// only in pictures taken with xwd. The first hosts, the second joins. The
// guest finds the host's figure by watching it walk, clicks it and asks to
// trade; the host answers "Trade"; each puts goods in from its bags, both
// agree, and both save and leave. The character files tell the rest: what
// one gave, the other holds.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/MovingPlaces.h"
#include "tests/e2e/Seat.h"

namespace quellmoor_test {
namespace {

// The share of a box of interface space that shows the interface's panel
// (a dark brown plate, as Textures/UI/panel.tga holds it).
double panelShare(const Picture& window, int left, int top, int right, int bottom)
{
    int panel = 0, samples = 0;
    for (int uiY = top; uiY < bottom; uiY += 2)
        for (int uiX = left; uiX < right; uiX += 2, ++samples) {
            const uint32_t v = window.at(uiX * window.width / 640, uiY * window.height / 480);
            const int r = int(v >> 16 & 0xffu), g = int(v >> 8 & 0xffu), b = int(v & 0xffu);
            panel += std::abs(r - 61) < 25 && std::abs(g - 48) < 25 && std::abs(b - 33) < 25 ? 1 : 0;
        }
    return samples > 0 ? double(panel) / samples : 0.0;
}

// The trade's plates, each seen in a strip of it that no text or button
// covers (interface space): the question to ask, the question asked of the
// other, and the trade screen itself.
bool askShown(const Picture& w) { return panelShare(w, 251, 6, 259, 30) > 0.7; }
bool requestShown(const Picture& w) { return panelShare(w, 142, 56, 198, 78) > 0.7; }
bool tradeShown(const Picture& w) { return panelShare(w, 42, 100, 54, 380) > 0.7; }

// What the test reads of a character file: its purse and how often each
// name (of an item, among others) is written in it.
struct CharacterFacts {
    bool read = false;
    int money = 0;
    std::map<std::string, int> names;
};

CharacterFacts readFacts(const std::string& data)
{
    CharacterFacts facts;
    // Version, name, four words, two places of three words, then the statistics.
    const size_t nameEnd = data.find('\0', 4);
    if (nameEnd == std::string::npos)
        return facts;
    const size_t at = nameEnd + 1 + 4 * 4 + 2 * 12;
    int32_t count = 0;
    if (at + 4 > data.size())
        return facts;
    std::memcpy(&count, data.data() + at, 4);
    constexpr int money = 96;
    if (count <= money || at + 4 + size_t(count) * 4 > data.size())
        return facts;
    std::memcpy(&facts.money, data.data() + at + 4 + money * 4, 4);
    // Names are written as text ending in a zero.
    std::string word;
    for (char c : data) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        if (c == '\0' && word.size() >= 5)
            ++facts.names[word];
        word.clear();
    }
    facts.read = true;
    return facts;
}

// The guest clicks the host's figure, found where the view changes while
// the host walks a step; true once the question to ask shows.
bool guestSelectsHost(TwoSeats& seats, std::ostringstream& story)
{
    Seat& guest = seats.guest;
    Seat& host = seats.host;
    for (int attempt = 0; attempt < 6; ++attempt) {
        Picture before, after;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (!guest.look(before))
            continue;
        host.walkToward(attempt % 2 == 0 ? 250 : 390, attempt % 2 == 0 ? 270 : 190, 0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        if (!guest.look(after))
            continue;
        double share = 0.0;
        std::vector<Point> places = movingPlaces(before, after, share);
        story << "attempt " << attempt << ": " << share * 100.0 << "% changed, " << places.size() << " places";
        for (const Point& p : places)
            story << " (" << p.x << ", " << p.y << ")";
        story << "\n";
        if (share > 0.2 || places.empty())
            continue;
        // Two patches, where the host stood and where it stands: the later
        // picture shows it in one of them.
        if (places.size() > 2)
            places.resize(2);
        for (const Point& p : places) {
            guest.clickAt(p.x, p.y);
            guest.pointAt(625, 250);
            if (guest.waitFor(askShown, 2.0)) {
                story << "the host clicked at (" << p.x << ", " << p.y << ")\n";
                return true;
            }
            // A miss walks the guest there: the view moved, look again.
            break;
        }
    }
    return false;
}

TEST(TwoPlayers, OneAsksTheOtherToTradeEachPutsInGoodsBothAgreeAndEachHoldsTheOthers)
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
    ASSERT_GT(serverPort, 0);
    const std::vector<std::string> ports = {"+setUserVar PortServer " + std::to_string(serverPort),
                                            "+setUserVar PortClient " + std::to_string(freePort())};
    std::vector<std::string> hostLines = ports, guestLines = ports;
    hostLines.push_back("+setUserVar PlayerName Hilde");
    guestLines.push_back("+setUserVar PlayerName Gero");
    const auto started = Clock::now();
    seats.start(hostLines, guestLines);

    std::ostringstream story;
    auto phase = [&](const char* what) {
        story << what << " at " << int(std::chrono::duration<double>(Clock::now() - started).count()) << " s\n";
    };
    bool hosted = false, listed = false, joined = false, selected = false, asked = false, trading = false, done = false,
         saved = false;
    std::thread people([&] {
        hosted = seats.hostFromMenu();
        joined = hosted && seats.joinFromMenu(listed);
        phase("joined");
        selected = joined && guestSelectsHost(seats, story);
        if (!selected)
            return;
        guest.clickAt(320, 18);  // "Ask to trade"
        guest.pointAt(625, 250);
        asked = host.waitFor(requestShown, 10.0);
        phase("asked");
        if (!asked)
            return;
        host.clickAt(255, 66);  // the question's "Trade"
        host.pointAt(625, 250);
        trading = host.waitFor(tradeShown, 10.0) && guest.waitFor(tradeShown, 10.0);
        phase("trading");
        if (!trading)
            return;
        // Each puts in the first goods of its bags; the host a second as well.
        guest.clickAt(140, 109);
        host.clickAt(140, 109);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        host.clickAt(140, 109);
        // Both agree once the offers have gone round.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        guest.clickAt(140, 410);
        host.clickAt(140, 410);
        done = host.waitFor([](const Picture& w) { return !tradeShown(w); }, 10.0) &&
               guest.waitFor([](const Picture& w) { return !tradeShown(w); }, 10.0);
        phase("traded");
        // Each saves and leaves, the guest first: the files keep what each holds.
        auto saveAndExit = [](Seat& seat) {
            seat.xdotool("key Escape");
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            seat.clickAt(320, 252);  // in-game menu: "Save and exit"
            return seat.waitFor(TwoSeats::onMenu, 20.0);
        };
        saved = saveAndExit(guest) && saveAndExit(host);
        phase("saved");
    });
    people.join();
    seats.end();
    host.keep = guest.keep = true;

    ASSERT_TRUE(hosted) << "the host's world never showed; " << host.where();
    ASSERT_TRUE(listed) << "the hosted game never showed in the guest's list; " << guest.where();
    ASSERT_TRUE(joined) << "the guest's world never showed after Join; " << guest.where();
    ASSERT_TRUE(selected) << "the guest found no host to click on, or no question to ask showed; " << guest.where()
                          << "\n"
                          << story.str();
    ASSERT_TRUE(asked) << "the host was never asked to trade; " << host.where() << "\n" << story.str();
    ASSERT_TRUE(trading) << "the trade screen did not open on both; " << host.where() << ", " << guest.where();
    ASSERT_TRUE(done) << "the trade screen stayed open after both agreed; " << host.where() << ", " << guest.where();
    ASSERT_TRUE(saved) << "a game did not save and end; " << host.where() << ", " << guest.where();

    const CharacterFacts hostFile = readFacts(readProgramFile((host.userFolder() / "chars/Hilde.chr").string()));
    const CharacterFacts guestFile = readFacts(readProgramFile((guest.userFolder() / "chars/Gero.chr").string()));
    ASSERT_TRUE(hostFile.read && guestFile.read) << "a character file is missing or unreadable";
    // Both set out with the same kit: the host gave two of its goods, the
    // guest one, so the guest now holds more of what the host gave.
    std::string moved;
    for (const auto& [name, count] : guestFile.names) {
        const auto other = hostFile.names.find(name);
        const int hostCount = other == hostFile.names.end() ? 0 : other->second;
        if (count != hostCount)
            moved += " " + name + " " + std::to_string(hostCount) + " to " + std::to_string(count);
    }
    EXPECT_FALSE(moved.empty()) << "both files name the same goods as many times: nothing changed hands";
    std::cerr << "the trade took " << std::chrono::duration<double>(Clock::now() - started).count()
              << " s; host to guest:" << moved << "\n"
              << story.str();
    EXPECT_EQ(host.run.status, 0) << host.run.errors;
    EXPECT_EQ(guest.run.status, 0) << guest.run.errors;
    host.keep = guest.keep = HasFailure();
}

}  // namespace
}  // namespace quellmoor_test
