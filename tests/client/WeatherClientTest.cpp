/*
 * Checks how the client turns a weather intensity into rain sounds, lightning flashes, thunder and
 * dimmed sunlight. The fixture fills an entry in memory, loads a WeatherClient from it and hands
 * over lambdas that read the fixture's own player, multiplier and winter fields, so a test changes
 * the world by assigning a field. The rain tests call setState and then update before they look,
 * because update picks the sound, and they read results through getters and the sound channels of
 * the player's entity.
 */
#include <gtest/gtest.h>

#include "client/WeatherClient.h"
#include "foundation/DatabaseEntry.h"
#include "sound/SoundChannel.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

constexpr int playerNumber = 7;

class WeatherClientTest : public soundtest::SoundFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs before the host and the assets are filled in, and TearDown takes the
        // two layers down in the opposite order.
        SoundFixture::SetUp();
        host.playerNumber = playerNumber;
        host.entities[playerNumber] = Position3();
        for (const char* name : {"light.wav", "medium.wav", "hard.wav", "thunder.wav"})
            asset(std::string("Sounds/") + name, soundtest::wavBytes(22050));
        entry.setName("Weather");
        // The expected numbers rest on these keys: rain thresholds at 0.2, 0.5 and 0.8, a flash
        // peak of 0.52, and one two-letter pattern, so that startLightning has a known result.
        const std::pair<const char*, const char*> keys[] = {{"LowestSunlightMult", "0.5"},
                                                            {"SoundLightRain", "Sounds/light.wav"},
                                                            {"SoundMediumRain", "Sounds/medium.wav"},
                                                            {"SoundHardRain", "Sounds/hard.wav"},
                                                            {"SoundThunder", "Sounds/thunder.wav"},
                                                            {"LightRainMinIntensity", "0.2"},
                                                            {"MediumRainMinIntensity", "0.5"},
                                                            {"HardRainMinIntensity", "0.8"},
                                                            {"RainSoundFadeTime", "1"},
                                                            {"LightningCheckTime", "10"},
                                                            {"MaxLightningIntensity", "0.52"},
                                                            {"MaxThunderTime", "4"},
                                                            {"LightningString", "az"}};
        for (const auto& [key, value] : keys)
            entry.setEntryValue(key, value);
        weather = std::make_unique<WeatherClient>();
        weather->load(&entry);
        for (int i = 0; i < 3; ++i)
            ResourceManager::instance()->getResource(weather->getRainSound(i));
        WeatherClient::Environment environment;
        // The lambdas capture the fixture and read its fields when called, so an assignment made
        // after SetUp still takes effect.
        environment.localPlayerEntnum = [this] { return player; };
        environment.levelMultiplier = [this] { return multiplier; };
        environment.isWinter = [this] { return winter; };
        weather->setEnvironment(environment);
    }
    void TearDown() override
    {
        weather.reset();
        SoundFixture::TearDown();
    }

    // A channel that does not exist counts as silent. The thunder test uses this for id 0 as well.
    bool rainPlaying(int id)
    {
        const VirtualSoundChannel* channel = sound->findChannel(playerNumber, id);
        return channel && channel->isActive();
    }

    DatabaseEntry entry;
    std::unique_ptr<WeatherClient> weather;
    int player = playerNumber;
    float multiplier = 1.0f;
    bool winter = false;
};

TEST_F(WeatherClientTest, EachThresholdIsStrictlyAbove)
{
    // A value equal to a threshold stays in the weaker class: 0.5 is still strength 0 and 0.8
    // still 1. One client runs through the whole table, so the last row also proves that hard rain
    // stops.
    const struct {
        float intensity;
        int strength;  // -1 none
    } cases[] = {{0.1f, -1}, {0.2f, -1}, {0.5f, 0}, {0.51f, 1}, {0.8f, 1}, {0.9f, 2}, {0.0f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        weather->setState(c.intensity, Vector2());
        weather->update(0.05f);
        EXPECT_EQ(weather->getCurrentRainSound(), c.strength < 0 ? -1 : weather->getRainSound(c.strength).getIndex());
    }
}

TEST_F(WeatherClientTest, AStrongerRainTakesTheOtherChannelWhileTheFirstFades)
{
    weather->setState(0.3f, Vector2());
    weather->update(0.05f);
    ASSERT_EQ(weather->getRainSoundId(), WeatherClient::rainSoundIdA);
    EXPECT_TRUE(rainPlaying(WeatherClient::rainSoundIdA));
    weather->setState(0.9f, Vector2());
    weather->update(0.05f);
    EXPECT_EQ(weather->getRainSoundId(), WeatherClient::rainSoundIdB);
    EXPECT_EQ(weather->getCurrentRainSound(), weather->getRainSound(2).getIndex());
    EXPECT_TRUE(rainPlaying(WeatherClient::rainSoundIdB));
    // RainSoundFadeTime is 1 and only one step of 0.05 has passed since the switch, so channel A
    // is taken again before its fade could have ended.
    weather->setState(0.3f, Vector2());
    weather->update(0.05f);
    EXPECT_EQ(weather->getRainSoundId(), WeatherClient::rainSoundIdA);
}

TEST_F(WeatherClientTest, APatternFlashesLetterByLetterThenEnds)
{
    weather->setState(0.1f, Vector2());
    weather->startLightning();
    ASSERT_EQ(weather->getLightningString(), String("az"));
    // The samples fall at 0.025, 0.075 and 0.125: within "a", within "z" and past the end. "a"
    // counts 0 and "z" 25 of 26, so the peak is 25 / 26 x 0.52 = 0.5.
    weather->update(0.025f);
    EXPECT_FLOAT_EQ(weather->getLightningFlash(), 0.0f);
    weather->update(0.05f);
    EXPECT_FLOAT_EQ(weather->getLightningFlash(), 25.0f / 26.0f * 0.52f);
    weather->update(0.05f);
    EXPECT_FLOAT_EQ(weather->getLightningFlash(), 0.0f);
    EXPECT_TRUE(weather->getLightningString().empty());
}

TEST_F(WeatherClientTest, ThunderSoundsWhenItsDelayRunsOutAndFreesItsSlot)
{
    weather->addThunder(0.1f);
    weather->update(0.05f);
    EXPECT_FALSE(rainPlaying(0));
    weather->update(0.1f);
    EXPECT_TRUE(rainPlaying(0));
    // The expired delay's slot is used again, so the list keeps one element instead of growing to
    // two.
    weather->addThunder(2.0f);
    ASSERT_EQ(weather->getThunderDelays().size(), 1u);
    EXPECT_FLOAT_EQ(weather->getThunderDelays()[0], 2.0f);
}

TEST_F(WeatherClientTest, WinterHasNoRainFlashOrThunderButStillDarkens)
{
    winter = true;
    weather->setState(0.9f, Vector2());
    weather->update(0.05f);
    EXPECT_EQ(weather->getCurrentRainSound(), -1);
    weather->startLightning();
    weather->addThunder(0.0f);
    EXPECT_TRUE(weather->getLightningString().empty());
    EXPECT_TRUE(weather->getThunderDelays().empty());
    Color sun(1.0f, 1.0f, 1.0f);
    weather->applySunlight(sun);
    // 0.9 x 0.5 = 0.45 is taken off, which leaves 0.55 in winter too.
    EXPECT_NEAR(sun.r, 1.0f - 0.9f * 0.5f, 1e-5f);
}

TEST_F(WeatherClientTest, ALevelWithoutWeatherOrAPlayerShowsNone)
{
    // The first pass has a player but a multiplier of 0, the second a multiplier of 1 but no
    // player. Either is enough to suppress everything.
    for (int which = 0; which < 2; ++which) {
        multiplier = which == 0 ? 0.0f : 1.0f;
        player = which == 0 ? playerNumber : -1;
        weather->setState(0.9f, Vector2(3.0f, 4.0f));
        weather->update(0.05f);
        EXPECT_EQ(weather->getCurrentRainSound(), -1);
        EXPECT_FALSE(weather->isLightningTimerRunning());
        EXPECT_EQ(weather->getIntensity(), 0.0f);
        EXPECT_EQ(weather->getWindVector().x, 0.0f);
        Color sun(1.0f, 1.0f, 1.0f);
        weather->applySunlight(sun);
        EXPECT_EQ(sun.r, 1.0f);
    }
    // No new setState is needed: the raw state was kept and is scaled on reading, 0.9 x 0.5 = 0.45
    // and 4 x 0.5 = 2.
    multiplier = 0.5f;
    player = playerNumber;
    EXPECT_FLOAT_EQ(weather->getIntensity(), 0.45f);
    EXPECT_FLOAT_EQ(weather->getWindVector().y, 2.0f);
}

}  // namespace
