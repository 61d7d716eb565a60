// What a player hears, taken from OpenAL Soft's own output written to a wave
// file: the whole program in this process plays a new game, and the file
// holds the click of "New game", the town's theme, a blow on a monster and the monster's death,
// each when it happened, and a sound to the player's left is louder on the
// left. Each starter effect has its own pitch, so each is found by its
// energy at that pitch in 50 ms steps; the debug beep, played first, ties
// the file's time to the wall clock.

#include <gtest/gtest.h>

#include "foundation/UserVarSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "entities/Actor.h"
#include "foundation/DebugSystem.h"
#include "foundation/ResourceManager.h"
#include "sound/SoundSystem.h"
#include "tests/e2e/GameInWindow.h"
#include "tests/e2e/ProgramRun.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<float> left, right;

    double seconds() const { return rate > 0 ? double(left.size()) / rate : 0.0; }
};

// 16-bit PCM as the wave writer leaves it (its sizes may be unset when it is cut short).
bool readWave(const std::string& bytes, Wave& wave)
{
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0)
        return false;
    size_t at = 12;
    size_t data = 0;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            wave.channels = int(u16(at + 10));
            wave.rate = int(u32(at + 12));
            if (u16(at + 22) != 16)
                return false;
        } else if (id == "data") {
            data = at + 8;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (data == 0 || wave.channels < 1 || wave.rate <= 0)
        return false;
    const size_t frameBytes = size_t(wave.channels) * 2;
    for (size_t p = data; p + frameBytes <= bytes.size(); p += frameBytes) {
        const float l = float(int16_t(u16(p))) / 32768.0f;
        const float r = wave.channels > 1 ? float(int16_t(u16(p + 2))) / 32768.0f : l;
        wave.left.push_back(l);
        wave.right.push_back(r);
    }
    return true;
}

// Power at a frequency over [from, from + length) seconds of one side.
double power(const std::vector<float>& side, int rate, double hz, double from, double length)
{
    const long first = std::max(0L, long(from * rate));
    const long last = std::min(long(side.size()), long((from + length) * rate));
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (long i = first; i < last; ++i) {
        const double s = side[size_t(i)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const long n = std::max(1L, last - first);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(n * n);
}

enum class Side { Both, Left, Right };

// The loudest 50 ms step of a pitch (the strongest of a few neighbours) in a time window.
double loudest(const Wave& wave, std::initializer_list<double> pitches, double from, double to, Side side = Side::Both)
{
    double best = 0.0;
    for (double t = std::max(0.0, from); t + 0.05 <= std::min(to, wave.seconds()); t += 0.025)
        for (double hz : pitches) {
            const double left = side == Side::Right ? 0.0 : power(wave.left, wave.rate, hz, t, 0.05);
            const double right = side == Side::Left ? 0.0 : power(wave.right, wave.rate, hz, t, 0.05);
            best = std::max(best, left + right);
        }
    return best;
}

// A pitch's usual level over the whole file: most of it is quiet.
double usual(const Wave& wave, std::initializer_list<double> pitches)
{
    std::vector<double> levels;
    for (double t = 0.0; t + 0.05 <= wave.seconds(); t += 0.05) {
        double level = 0.0;
        for (double hz : pitches)
            level = std::max(level,
                             power(wave.left, wave.rate, hz, t, 0.05) + power(wave.right, wave.rate, hz, t, 0.05));
        levels.push_back(level);
    }
    if (levels.empty())
        return 0.0;
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

class SoundWaveTest : public quellmoor_test::GameInWindowTest {
protected:
    // Seconds into the file of a moment on the wall clock, told by the debug
    // beep: it played at beeped and starts in the file at beepHeard.
    struct Moment {
        double earliest = 0.0, latest = 0.0;
    };
    Moment at(Clock::time_point when) const
    {
        const double t = beepHeard + std::chrono::duration<double>(when - beeped).count();
        return {t - 0.25, t + 0.5};
    }

    Clock::time_point beeped;
    double beepHeard = 0.0;
};

// The starter effects' and music's pitches (content/StarterSounds.cpp).
const std::initializer_list<double> townPitch = {220.0, 277.0};
const std::initializer_list<double> clickPitch = {1760.0};
const std::initializer_list<double> hitPitch = {325.0, 335.0, 345.0};
const std::initializer_list<double> deathPitch = {600.0, 615.0};
const std::initializer_list<double> beepPitch = {1000.0};

// The first 50 ms step where a pitch rises far above its usual level; -1 when none.
double firstHeard(const Wave& wave, std::initializer_list<double> pitch)
{
    const double normally = usual(wave, pitch);
    for (double t = 0.0; t + 0.05 <= wave.seconds(); t += 0.025)
        if (loudest(wave, pitch, t, t + 0.05) > 30.0 * normally + 1e-7)
            return t;
    return -1.0;
}

TEST_F(SoundWaveTest, ANewGameIsHeard)
{
    const std::string folder = dataHome_.string();
    const std::string file = folder + "/heard.wav";
    {
        std::ofstream conf(folder + "/alsoft.conf");
        conf << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 22050\n"
                "hrtf = false\n[wave]\nfile = "
             << file << "\n";
    }
    quellmoor_test::SavedVariable drivers("ALSOFT_DRIVERS"), conf("ALSOFT_CONF");
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", (folder + "/alsoft.conf").c_str(), 1);
    withSound = true;

    start();
    ASSERT_TRUE(SoundSystem::instance()->isEnabled()) << "the wave writer opens as a device";

    ASSERT_TRUE(framesUntil([] { return menuShown("Main"); }, 200));
    // The clock's mark in the file.
    beeped = Clock::now();
    DebugSystem::beep();
    frames(20);
    const Clock::time_point clicked = Clock::now();
    ASSERT_TRUE(createCharacter("Player"));
    ASSERT_TRUE(framesUntil(inGame, 900));
    // Two seconds in town by the clock, not a count of frames: the file's window
    // of the town is this span less the margins of at(), and a quick machine ran
    // forty frames in under those margins.
    const Clock::time_point townFrom = Clock::now();
    while (Clock::now() < townFrom + std::chrono::seconds(2))
        frame();
    const Clock::time_point townTo = Clock::now();

    Player* player = serverPlayer();
    Actor* monster = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(1.5f, 0.0f));
    ASSERT_NE(monster, nullptr);
    const int number = monster->entityNumber;
    const SafePtr<Entity> alive(monster);
    const int fullHealth = monster->health;
    Clock::time_point firstHit{}, died{};
    for (int clicks = 0; clicks < 60 && died == Clock::time_point{}; ++clicks) {
        EntityClient* target = replica(number);
        if (!target)
            break;
        click(onScreen(target->getPosition()));
        for (int i = 0; i < 10; ++i) {
            frame();
            if (firstHit == Clock::time_point{} && alive.get() && monster->health < fullHealth)
                firstHit = Clock::now();
            if (died == Clock::time_point{} && (!alive.get() || monster->isDead())) {
                died = Clock::now();
                break;
            }
        }
    }
    ASSERT_NE(firstHit, Clock::time_point{}) << "the monster was never hit";
    ASSERT_NE(died, Clock::time_point{}) << "the monster did not die";
    frames(30);

    // The music falls silent and the world stops, so that the blow to the left
    // is measured alone: on a slow machine the town's own sounds (talk, news,
    // steps) had still been playing under it.
    UserVarSystemBase::instance()->setString("s_volumeMusic", "0");
    UserVarSystemBase::instance()->setString("paused", "1");
    const Clock::time_point quietFrom = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < quietFrom)
        frame();
    // A blow twenty units to the player's left.
    ResourceHandle blow;
    ResourceManager::instance()->acquireResource("Sounds/Combat/hit1.wav", blow);
    Position3 left(serverPlayer()->position);
    left.x -= 20.0f;
    const Clock::time_point leftPlayed = Clock::now();
    SoundSystem::instance()->playSound(blow, -1, 0, false, left, 0.0f, 0.0f);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(600);
    while (Clock::now() < until)
        frame();
    blow.release();
    // Closing the device finishes the file. The loader thread stops first, as
    // at the program's end: it unloads released sounds, which deletes their
    // buffers through the driver that the shut-down frees.
    ResourceManager::instance()->stopLoaderThread();
    SoundSystem::instance()->shutDown();

    Wave wave;
    ASSERT_TRUE(readWave(quellmoor_test::readProgramFile(file), wave)) << file;
    ASSERT_GT(wave.seconds(), 1.0);
    beepHeard = firstHeard(wave, beepPitch);
    ASSERT_GE(beepHeard, 0.0) << "the debug beep is not in the file";
    struct Heard {
        const char* what;
        std::initializer_list<double> pitch;
        Clock::time_point when;
    };
    for (const Heard& h : {Heard{"the click of New game", clickPitch, clicked}, Heard{"the blow", hitPitch, firstHit},
                           Heard{"the death", deathPitch, died}}) {
        const Moment m = at(h.when);
        const double there = loudest(wave, h.pitch, m.earliest, m.latest);
        const double normally = usual(wave, h.pitch);
        EXPECT_GT(there, 30.0 * normally + 1e-7) << h.what << " is not heard between " << m.earliest << " and "
                                                 << m.latest << " s of " << wave.seconds() << " s";
    }
    // The town's theme plays in the town; there was none in the menu.
    const double inMenu = loudest(wave, townPitch, at(beeped).latest, at(clicked).earliest);
    const double inTown = loudest(wave, townPitch, at(townFrom).latest, at(townTo).earliest);
    EXPECT_GT(inTown, 30.0 * inMenu + 1e-7) << "the town's theme is not heard in the town";
    const Moment m = at(leftPlayed);
    const double onLeft = loudest(wave, hitPitch, m.earliest, m.latest, Side::Left);
    const double onRight = loudest(wave, hitPitch, m.earliest, m.latest, Side::Right);
    EXPECT_GT(onLeft, 2.0 * onRight) << "a sound on the player's left is louder on the left";
}

}  // namespace
