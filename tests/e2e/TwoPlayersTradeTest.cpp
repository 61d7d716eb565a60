// Two people on one machine trade, as they would: two copies of the built
// program, each on a display of its own, driven only with xdotool and seen
// only in pictures taken with xwd. Each brings a character of its earlier
// games (the rules of this copy keep characters between worlds): the host a
// loaf of bread and a little money, the guest its healing draughts and a
// fuller purse. The first hosts, the second joins. The guest finds the
// host's figure by its name over its head (or by watching it walk), clicks
// it and asks to trade; the host answers "Trade"; the guest puts in money
// and its draughts, the host its bread, both agree, and both save and leave.
// The character files tell the rest: what one gave, the other holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Database.h"
#include "foundation/FileSystem.h"
#include "items/Item.h"
#include "tests/client/LocalSession.h"
#include "tests/e2e/MovingPlaces.h"
#include "tests/e2e/Seat.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

// A copy of the program's folders whose rules keep characters between
// worlds, so that each player joins with the character its file holds.
bool makeTreeKeepingCharacters(const fs::path& tree)
{
    std::error_code failed;
    fs::create_directories(tree, failed);
    fs::copy(fs::path(sourceDir()) / "Assets", tree / "Assets", fs::copy_options::recursive, failed);
    fs::copy(fs::path(sourceDir()) / "User", tree / "User", fs::copy_options::recursive, failed);
    if (failed)
        return false;
    const fs::path core = tree / "Assets/Database/core.gdb";
    std::string rules = readProgramFile(core.string());
    const std::string off = "PersistentCharacters 0";
    const size_t at = rules.find(off);
    if (at == std::string::npos)
        return false;
    rules.replace(at, off.size(), "PersistentCharacters 1");
    std::ofstream(core, std::ios::trunc) << rules;
    return true;
}

// A character as its earlier games left it: a purse, and in its bags the
// kit every character sets out with, or only the one item named.
struct KeptCharacter {
    const char* name;
    int money;
    const char* onlyItem;  // null: the kit stays
};

// Plays the character a moment in a world of the test's own and saves its
// file into the user folder, as the program saves it.
::testing::AssertionResult keepCharacter(const KeptCharacter& kept, const fs::path& userFolder)
{
    LocalSession session;
    StarterWorldSetup setup;
    setup.seed = 7u;
    const std::vector<std::string> errors = session.startSession(setup, kept.name);
    if (!errors.empty())
        return ::testing::AssertionFailure() << "the starter world did not start: " << errors.front();
    session.client->loadGame(false);
    session.startLocalGame();
    Player* player = session.frameUntilInGame() ? session.joinedPlayer() : nullptr;
    if (!player)
        return ::testing::AssertionFailure() << kept.name << " never joined";
    player->stats.setStat(int(CharacterStat::Money), kept.money);
    if (kept.onlyItem) {
        InventoryBase* bags = player->getInventory();
        for (int group = int(InventoryGroupIndex::Bag1); group <= int(InventoryGroupIndex::Bag4); ++group)
            for (int slot = 0; slot < bags->getNumSlots(group); ++slot)
                bags->deleteItem(group, slot);
        Item* item = Item::createFromEntry(Database::instance()->getEntry(kept.onlyItem));
        if (!item || !bags->moveItemToGroup(item, int(InventoryGroupIndex::Bag1)))
            return ::testing::AssertionFailure() << "no " << kept.onlyItem << " in the bags of " << kept.name;
        player->inventoryChanged();
    }
    PlayerClient* replica = session.client->getPlayer();
    for (int i = 0; i < 40 && replica->getStat(CharacterStat::Money) != kept.money; ++i)
        session.frame();
    session.frame();
    FileSystem::instance()->setDirectory(DirWritableUser, String(userFolder.string().c_str()));
    if (replica->getStat(CharacterStat::Money) != kept.money || !replica->saveCharacter(kept.name))
        return ::testing::AssertionFailure() << "the file of " << kept.name << " was not saved";
    return ::testing::AssertionSuccess();
}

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
bool askShown(const Picture& w)
{
    return panelShare(w, 251, 6, 259, 30) > 0.7;
}
bool requestShown(const Picture& w)
{
    return panelShare(w, 142, 56, 198, 78) > 0.7;
}
bool tradeShown(const Picture& w)
{
    return panelShare(w, 42, 100, 54, 380) > 0.7;
}

// A first row of text in a list of the trade screen: the player's offer
// (left 236) or the other's (left 416), empty until something is put in.
bool offerRowShown(const Picture& w, int left)
{
    int lit = 0;
    for (int uiY = 100; uiY < 118; ++uiY)
        for (int uiX = left; uiX < left + 170; ++uiX) {
            const uint32_t v = w.at(uiX * w.width / 640, uiY * w.height / 480);
            lit += int(v >> 16 & 0xffu) + int(v >> 8 & 0xffu) + int(v & 0xffu) > 400 ? 1 : 0;
        }
    return lit > 12;
}

// The money chooser stands over the trade screen: its amount boxes are black
// where the screen beneath shows its panel.
bool chooserShown(const Picture& w)
{
    int dark = 0, samples = 0;
    for (int uiY = 226; uiY < 238; uiY += 2)
        for (int uiX = 322; uiX < 346; uiX += 2, ++samples) {
            const uint32_t v = w.at(uiX * w.width / 640, uiY * w.height / 480);
            dark += int(v >> 16 & 0xffu) + int(v >> 8 & 0xffu) + int(v & 0xffu) < 60 ? 1 : 0;
        }
    return samples > 0 && dark > samples * 4 / 5;
}

// What the test reads of a character file: its purse and how often each
// name (of an item, among others) is written in it.
struct CharacterFacts {
    bool read = false;
    int money = 0;
    std::map<std::string, int> names;
    std::string text;

    bool holds(const std::string& name) const { return names.count(name) != 0; }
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
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            word += c;
            continue;
        }
        if (c == '\0' && word.size() >= 5)
            ++facts.names[word];
        word.clear();
    }
    facts.text = data;
    facts.read = true;
    return facts;
}

// The other players in the view: each shows its name over a short green
// bar of health. The places under those bars where the figures' feet stand,
// which a click picks (interface space); the mini map's corner is left out.
std::vector<Point> otherPlayers(const Picture& w)
{
    auto green = [&](int x, int y) {
        const uint32_t v = w.at(x, y);
        return (v >> 8 & 0xffu) > 150 && (v >> 16 & 0xffu) < 110 && (v & 0xffu) < 110;
    };
    std::vector<Point> places;
    const int bottom = w.height * 400 / 480;
    for (int y = 1; y < bottom; ++y)
        for (int x = 1; x < w.width; ++x) {
            if (!green(x, y) || green(x - 1, y) || green(x, y - 1))
                continue;
            int length = 0;
            while (x + length < w.width && green(x + length, y))
                ++length;
            const double uiX = (x + length / 2.0) * 640.0 / w.width, uiY = y * 480.0 / w.height;
            // The player's own name stands over the view's centre.
            const bool own = std::abs(uiX - 312.0) < 40.0 && std::abs(uiY - 183.0) < 50.0;
            if (length >= 6 && green(x, y + 1) && !own && !(uiX > 500 && uiY < 140))
                places.push_back(Point{uiX, uiY + 52.0});
            x += length;
        }
    return places;
}

// The guest clicks the host's figure, found where the view changes while
// the host walks a step; true once the question to ask shows.
bool guestSelectsHost(TwoSeats& seats, std::ostringstream& story)
{
    Seat& guest = seats.guest;
    Seat& host = seats.host;
    // Both join where the rules start a player: the host first steps out
    // from under the guest's own figure, where its name would be hidden.
    host.walkToward(250, 270, 0.6);
    for (int attempt = 0; attempt < 8; ++attempt) {
        Picture before, after;
        // A click that missed walks the guest: the view follows it a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 1500 : 2500));
        if (!guest.look(before))
            continue;
        // The host's name over its head, when it stands in the view.
        const std::vector<Point> named = otherPlayers(before);
        story << "attempt " << attempt << ": " << named.size() << " named";
        for (const Point& p : named)
            story << " (" << p.x << ", " << p.y << ")";
        story << "\n";
        if (!named.empty()) {
            guest.clickAt(named[0].x, named[0].y);
            guest.pointAt(625, 250);
            if (guest.waitFor(askShown, 3.0)) {
                guest.keepPicture("ask.xwd");
                story << "the host clicked at (" << named[0].x << ", " << named[0].y << ")\n";
                return true;
            }
            continue;
        }
        // Else where the view changes while the host walks a step.
        guest.keepPicture("before" + std::to_string(attempt) + ".xwd");
        host.walkToward(attempt % 2 == 0 ? 250 : 390, attempt % 2 == 0 ? 270 : 190, 0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        if (!guest.look(after))
            continue;
        guest.keepPicture("after" + std::to_string(attempt) + ".xwd");
        Picture seen;
        if (host.look(seen))
            host.keepPicture("host" + std::to_string(attempt) + ".xwd");
        double share = 0.0;
        std::vector<Point> places = movingPlaces(before, after, share);
        story << "  " << share * 100.0 << "% changed, " << places.size() << " places";
        for (const Point& p : places)
            story << " (" << p.x << ", " << p.y << ")";
        story << "\n";
        // Not the mini map in the corner, where the host's mark moves too.
        places.erase(std::remove_if(places.begin(), places.end(), [](Point p) { return p.x > 500 && p.y < 140; }),
                     places.end());
        if (share > 0.2)
            continue;
        if (places.empty()) {
            // The host stands out of sight: a few steps on, each time another way.
            const double angle = attempt * 2.4;
            guest.walkToward(320.0 + 150.0 * std::cos(angle), 230.0 + 110.0 * std::sin(angle), 1.5);
            continue;
        }
        // Two patches, where the host stood and where it stands: the later
        // picture shows it in one of them.
        if (places.size() > 2)
            places.resize(2);
        for (const Point& p : places) {
            guest.clickAt(p.x, p.y);
            guest.pointAt(625, 250);
            if (guest.waitFor(askShown, 2.0)) {
                guest.keepPicture("ask.xwd");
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
    constexpr const char* bread = "FoodBread";
    constexpr const char* draught = "PotionHealing1";
    constexpr int hostMoney = 700, guestMoney = 2000, paid = 500;  // five silver
    ASSERT_TRUE(keepCharacter({"Hilde", hostMoney, bread}, host.userFolder()));
    ASSERT_TRUE(keepCharacter({"Gero", guestMoney, nullptr}, guest.userFolder()));
    const CharacterFacts hostBefore = readFacts(readProgramFile((host.userFolder() / "chars/Hilde.chr").string()));
    const CharacterFacts guestBefore = readFacts(readProgramFile((guest.userFolder() / "chars/Gero.chr").string()));
    ASSERT_TRUE(hostBefore.holds(bread) && !hostBefore.holds(draught) && hostBefore.money == hostMoney);
    ASSERT_TRUE(guestBefore.holds(draught) && !guestBefore.holds(bread) && guestBefore.money == guestMoney);
    const fs::path tree = fs::path(host.userFolder()).parent_path().parent_path() / "tree";
    ASSERT_TRUE(makeTreeKeepingCharacters(tree)) << "the rules no longer say PersistentCharacters 0";
    host.folder = guest.folder = tree;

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
    bool hosted = false, listed = false, joined = false, selected = false, asked = false, trading = false,
         chooser = false, moneyIn = false, moneySeen = false, done = false, saved = false;
    std::thread people([&] {
        hosted = seats.hostFromMenu();
        joined = hosted && seats.joinFromMenu(listed);
        phase("joined");
        selected = joined && guestSelectsHost(seats, story);
        if (!selected)
            return;
        guest.clickAt(320, 18);  // "Ask to trade"
        guest.pointAt(625, 250);
        Picture asking;
        if (guest.look(asking))
            guest.keepPicture("asking.xwd");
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
        // The guest puts in five silver from its purse, through the amount
        // chooser under its offer, and the first goods of its bags, the
        // draughts; the host the first of its own, the bread. Like a person,
        // the guest looks whether the money shows in its offer and tries
        // again when it does not, clearing what the boxes hold first.
        for (int attempt = 0; attempt < 3 && !moneyIn; ++attempt) {
            guest.clickAt(300, 343);
            guest.pointAt(625, 250);
            if (!guest.waitFor(chooserShown, 5.0))
                continue;
            chooser = true;
            if (attempt > 0)
                for (const double box : {246.0, 318.0, 390.0}) {
                    guest.clickAt(box, 231);
                    guest.xdotool("key --delay 60 BackSpace BackSpace BackSpace BackSpace");
                }
            guest.clickAt(318, 231);  // silver
            guest.xdotool("type --delay 80 5");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            guest.clickAt(265, 272);  // "Ok"
            guest.pointAt(625, 250);
            guest.waitFor([](const Picture& w) { return !chooserShown(w); }, 5.0);
            moneyIn = guest.waitFor([](const Picture& w) { return offerRowShown(w, 236); }, 3.0);
            guest.keepPicture("money" + std::to_string(attempt) + ".xwd");
            story << "money put in at attempt " << attempt << ": " << moneyIn << "\n";
        }
        phase("money");
        if (!moneyIn)
            return;
        guest.clickAt(140, 109);
        host.clickAt(140, 109);
        guest.pointAt(625, 250);
        host.pointAt(625, 250);
        // The host sees the money it gets; both agree once the goods too have gone round.
        moneySeen = host.waitFor([](const Picture& w) { return offerRowShown(w, 416); }, 8.0);
        host.keepPicture("offers.xwd");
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
    ASSERT_TRUE(chooser) << "the money chooser did not open; " << guest.where();
    ASSERT_TRUE(moneyIn) << "the money never showed in the guest's offer; " << guest.where() << "\n" << story.str();
    EXPECT_TRUE(moneySeen) << "the host never saw the money it gets; " << host.where();
    ASSERT_TRUE(done) << "the trade screen stayed open after both agreed; " << host.where() << ", " << guest.where();
    ASSERT_TRUE(saved) << "a game did not save and end; " << host.where() << ", " << guest.where();

    const CharacterFacts hostFile = readFacts(readProgramFile((host.userFolder() / "chars/Hilde.chr").string()));
    const CharacterFacts guestFile = readFacts(readProgramFile((guest.userFolder() / "chars/Gero.chr").string()));
    ASSERT_TRUE(hostFile.read && guestFile.read) << "a character file is missing or unreadable";
    // Both ways: the money and the draughts went to the host, the bread to the guest.
    EXPECT_EQ(guestFile.money, guestMoney - paid);
    EXPECT_EQ(hostFile.money, hostMoney + paid);
    EXPECT_FALSE(guestFile.holds(draught)) << "the guest still holds what it gave";
    EXPECT_TRUE(hostFile.holds(draught)) << "the host holds no draughts";
    EXPECT_FALSE(hostFile.holds(bread)) << "the host still holds what it gave";
    EXPECT_TRUE(guestFile.holds(bread)) << "the guest holds no bread";
    // Each was told of the trade (the messages are kept in the file).
    EXPECT_NE(hostFile.text.find("$$TradeExecuted$$"), std::string::npos);
    EXPECT_NE(guestFile.text.find("$$TradeExecuted$$"), std::string::npos);
    std::cerr << "the trade took " << std::chrono::duration<double>(Clock::now() - started).count() << " s\n"
              << story.str();
    EXPECT_EQ(host.run.status, 0) << host.run.errors;
    EXPECT_EQ(guest.run.status, 0) << guest.run.errors;
    host.keep = guest.keep = HasFailure();
}

}  // namespace
}  // namespace quellmoor_test
