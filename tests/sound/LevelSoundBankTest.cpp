// Level sound banks: the file, the random sounds' timing, chance and
// distance, and the base sound's fades.

#include <gtest/gtest.h>

#include <cmath>

#include "sound/LevelSoundBank.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Time passes only as the argument of update or by moving host.clock, so no test waits. The player
// stands at (50, 60, 0), the point from which distances are measured.
class LevelSoundBankTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        asset("Sounds/a.wav", wavBytes(100));
        asset("Sounds/b.wav", wavBytes(100));
        host.player = Position3(0, Vector3(50.0f, 60.0f, 0.0f));
    }

    LevelSoundBankResource* bank(const std::string& text)
    {
        // The counter gives each bank its own file name, so one test can load several; load must
        // then use the number just written.
        asset("Sounds/level" + std::to_string(++banks) + ".lsb", text);
        return resourceOf<LevelSoundBankResource>(load("Sounds/level" + std::to_string(banks) + ".lsb"));
    }

    int totalPlays()
    {
        int n = 0;
        for (const DriverChannel& c : driver->channels)
            n += c.plays;
        return n;
    }

    // Calls of update, one second each, in which a sound started.
    std::vector<int> playsOver(LevelSoundBankResource* level, int seconds)
    {
        // A start is seen as a rise in the driver's play count, which stays up after a sound
        // stops. Stopping all channels after each second keeps earlier sounds from holding
        // channels that later ones need.
        std::vector<int> at;
        for (int s = 1; s <= seconds; ++s) {
            const int before = totalPlays();
            LevelSoundBankResource::update(level, 1.0f);
            if (totalPlays() > before)
                at.push_back(s);
            sound->stopAllChannels();
        }
        return at;
    }

    int banks = 0;
};

TEST_F(LevelSoundBankTest, TheFileGivesRandomSoundsAndTheLastBaseSound)
{
    // Also pins the lenient reading: keys match in any case, an unknown word before a key is
    // passed over, and a second baseSound replaces the first.
    LevelSoundBankResource* level = bank("RANDOMSOUND Sounds/a.wav 10 2 0.5 5 9\nbaseSound Sounds/a.wav\n"
                                         "junk randomSound Sounds/b.wav 1\nbaseSound Sounds/b.wav\n");
    ASSERT_EQ(level->getSoundCount(), 2);
    const LevelSoundBankSound& first = level->getSound(0);
    EXPECT_EQ(first.delayAfterPlay, 10.0f);
    EXPECT_EQ(first.checkInterval, 2.0f);
    EXPECT_EQ(first.chance, 0.5f);
    EXPECT_EQ(first.minDistance, 5.0f);
    EXPECT_EQ(first.maxDistance, 9.0f);
    EXPECT_EQ(level->getSound(1).chance, 0.0f) << "values missing on the line read 0";
    EXPECT_EQ(level->getBaseSoundName(), "Sounds/b.wav");
    // An empty file still gives a bank; its base sound is a handle with a negative index.
    EXPECT_TRUE(bank("")->getBaseSound().getIndex() < 0);
}

TEST_F(LevelSoundBankTest, ChanceZeroNeverPlaysAndChanceOneAtEveryCheck)
{
    EXPECT_TRUE(playsOver(bank("randomSound Sounds/a.wav 0 2 0 5 9\n"), 10).empty());
    // The first check comes with the first update, not after a full interval, so an interval of 2
    // gives 1, 3, 5, 7 and not 2, 4, 6.
    EXPECT_EQ(playsOver(bank("randomSound Sounds/a.wav 0 2 1 5 9\n"), 7), (std::vector<int>{1, 3, 5, 7}));
}

TEST_F(LevelSoundBankTest, AfterAPlayTheDelayPassesBeforeTheNextCheck)
{
    // The delay of 10 runs from the play and the interval of 2 is not added to it: 1 + 10 = 11,
    // not 13.
    EXPECT_EQ(playsOver(bank("randomSound Sounds/a.wav 10 2 1 5 9\n"), 25), (std::vector<int>{1, 11, 21}));
}

TEST_F(LevelSoundBankTest, EqualDistancesPlayExactlyThatFarFromThePlayer)
{
    LevelSoundBankResource* level = bank("randomSound Sounds/a.wav 0 1 1 30 30\n");
    // With both distances at 30 only the direction is left to chance. Stopping the channels after
    // each pass brings the next sound back to channel 2, where its place is read.
    for (int i = 0; i < 5; ++i) {
        LevelSoundBankResource::update(level, 1.0f);
        const Position3& place = sound->getChannel(2)->getPosition();
        EXPECT_NEAR(std::hypot(place.x - 50.0f, place.y - 60.0f), 30.0f, 1e-3);
        sound->stopAllChannels();
    }
}

TEST_F(LevelSoundBankTest, TheBaseSoundFadesInAndOutOverFiveSeconds)
{
    LevelSoundBankResource* level = bank("baseSound Sounds/a.wav\n");
    // The base sound is tied to the player's entity number, so that entity needs a position before
    // the sound starts.
    host.entities[host.playerNumber] = host.player;
    LevelSoundBankResource::playBaseSound(level);
    VirtualSoundChannel* base = sound->findChannel(host.playerNumber, LevelSoundBankResource::baseSoundId);
    ASSERT_NE(base, nullptr);
    EXPECT_FLOAT_EQ(base->getPosition().x, 50.0f) << "with the player, at the listener";
    // Half of the five seconds gives half volume; the next 2.5 complete the fade, so the stop
    // below begins from a sound fully faded in.
    host.clock += 2.5;
    sound->update();
    EXPECT_NEAR(base->getVolume(), 0.5f, 1e-4);
    host.clock += 2.5;
    sound->update();
    LevelSoundBankResource::stopBaseSound();
    LevelSoundBankResource::playBaseSound(level);
    EXPECT_EQ(playingChannels(), 2) << "the new base sound fades in while the old fades out";
    // Slightly more than five seconds, so that rounding cannot leave the old sound just short of
    // its end.
    host.clock += 5.01;
    sound->update();
    EXPECT_EQ(playingChannels(), 1);
}

}  // namespace
