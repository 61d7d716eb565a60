// Two characters made and played from outside, as a person makes them: on a
// display of its own, xdotool clicks "New game", picks a class in the
// creation screen's drop-down, types a name and clicks "Create"; Escape and
// "Save and exit" end each game. Anna (the first class) and Bram (the
// second) are made in turn, then Anna is picked from the list of saved
// characters and played again. The files tell the rest: each character
// keeps its own class, and Anna comes back with her own level.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "tests/e2e/BlackBoxPlayer.h"

namespace {

using quellmoor_test::BlackBox;
using quellmoor_test::menuBandLit;
using quellmoor_test::Picture;
using quellmoor_test::viewLit;
using Clock = std::chrono::steady_clock;

// What the test reads of a character file: its class entry name and its level.
struct CharacterFileFacts {
    bool read = false;
    std::string className;
    int level = 0;
};

int32_t wordAt(const std::string& data, size_t at)
{
    int32_t value = 0;
    if (at + 4 <= data.size())
        std::memcpy(&value, data.data() + at, 4);
    return value;
}

// The file's fields up to the class name: version, name, four words,
// two places of three words, the statistics and the fun statistics.
CharacterFileFacts readFacts(const std::string& data)
{
    CharacterFileFacts facts;
    size_t at = 4;
    const size_t nameEnd = data.find('\0', at);
    if (nameEnd == std::string::npos)
        return facts;
    at = nameEnd + 1 + 4 * 4 + 2 * 12;
    const int32_t stats = wordAt(data, at);
    if (stats < 85 || stats > 1000)
        return facts;
    facts.level = wordAt(data, at + 4 + 84 * 4);
    at += 4 + size_t(stats) * 4;
    const int32_t funStats = wordAt(data, at);
    if (funStats < 0 || funStats > 1000)
        return facts;
    at += 4 + size_t(funStats) * 4;
    const size_t classEnd = data.find('\0', at);
    if (classEnd == std::string::npos)
        return facts;
    facts.className = data.substr(at, classEnd - at);
    facts.read = true;
    return facts;
}

TEST_F(BlackBox, TwoCharactersMadeAndPlayedInTurnKeepTheirOwnClassAndLevel)
{
    bool steps[5] = {};
    CharacterFileFacts annaFirst;
    const quellmoor_test::ProgramRun run = playInWindow({}, 160, [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(150);
        waitForLog("Profiling Frame Data", 45.0);
        Picture window;
        auto waitFor = [&](auto condition) {
            while (Clock::now() < deadline) {
                if (look(window) && window.width == 800 && condition(window))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            return false;
        };
        auto atMenu = [](const Picture& w) { return menuBandLit(w) > 1000 && viewLit(w) < 0.5; };
        auto inWorld = [](const Picture& w) { return viewLit(w) > 0.6; };
        // Once the world's frames take input: Escape, and "Save and exit" once the in-game menu shows.
        auto saveAndExit = [&] {
            if (!pointerAtRest(20.0))
                return false;
            xdotool("key Escape");
            if (!waitToSee(inGameMenuShown, 20.0))
                return false;
            tapAt(320, 252);  // in-game menu: "Save and exit"
            return waitFor(atMenu);
        };
        steps[0] = waitFor(atMenu);
        steps[1] = steps[0] && createCharacter("Anna", 0) && waitFor(inWorld) && saveAndExit();
        annaFirst = readFacts(quellmoor_test::readProgramFile((userFolder() / "chars/Anna.chr").string()));
        steps[2] = steps[1] && createCharacter("Bram", 1) && waitFor(inWorld) && saveAndExit();
        // New game, "Saved characters", the first row (Anna), "Play".
        tapAt(320, 216);
        if (steps[2] && waitToSee(creationShown, 45.0)) {
            tapAt(110, 264);
            if (waitToSee(characterListShown, 45.0)) {
                tapAt(200, 110);
                tapAt(180, 400);
                steps[3] = waitFor(inWorld) && saveAndExit();
            }
        }
        tapAt(320, 396);  // Main: Quit
        steps[4] = true;
    });
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(steps[0]) << "the main menu never showed";
    ASSERT_TRUE(steps[1]) << "Anna's game did not start and end";
    ASSERT_TRUE(steps[2]) << "Bram's game did not start and end";
    ASSERT_TRUE(steps[3]) << "Anna did not play again from the list";

    const CharacterFileFacts anna = readFacts(
        quellmoor_test::readProgramFile((userFolder() / "chars/Anna.chr").string()));
    const CharacterFileFacts bram = readFacts(
        quellmoor_test::readProgramFile((userFolder() / "chars/Bram.chr").string()));
    ASSERT_TRUE(annaFirst.read && anna.read && bram.read) << "a character file is missing or unreadable";
    EXPECT_EQ(anna.className, "ClassWarden");
    EXPECT_EQ(bram.className, "ClassSeer");
    EXPECT_EQ(anna.className, annaFirst.className);
    EXPECT_EQ(anna.level, annaFirst.level);
}

}  // namespace
