/*
 * Drives a Weather by hand over a generated starter world and checks how strong the rain is, where
 * fronts start and drift, how definitions are held to bounds and how the state is saved. Where
 * exact values matter, the minimum and maximum of a setting agree, so strength, life and size are
 * known numbers in place of rolls. Time moves only when a test calls update, in steps of one
 * second. Each test owns its Weather objects, but the world, the database and the random generator
 * are shared, so the fixture prepares them before a front can be placed.
 */
#include <cstring>

#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "tests/world/WorldFixture.h"
#include "world/spawn/Weather.h"

namespace quellmoor_test {
namespace {

class WeatherTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        loadStarterContent();
        ASSERT_TRUE(generate("World", "Small", 5));
        // Seeding comes after generation, so the rolls of a test start from one fixed point
        // whatever generating the world used up.
        Random::seed(0, 3);
    }

    // A calm, still front of intensity 2 that grows for 10 seconds, lasts
    // 20 and fades for 10; no random changes, strikes or new fronts.
    static WeatherSettings steadySettings()
    {
        WeatherSettings s;
        // The 1000 second timers outlast the short runs, none of which goes past 30 seconds. The
        // drift test runs 20003 seconds, so what it checks has to hold beyond them as well.
        s.MinFrontStartTime = s.MaxFrontStartTime = 1000.0f;
        s.MaxFronts = 2;
        s.FrontChance = 1.0f;
        s.MinFrontIntensity = s.MaxFrontIntensity = 2.0f;
        s.MaxTotalIntensity = 10.0f;
        s.MaxTotalWindSpeed = -1.0f;
        s.MinFrontFadeUpTime = s.MaxFrontFadeUpTime = 10.0f;
        // This time counts from the start and takes in the growth: 10 seconds growing, 10 at full
        // strength and 10 fading make a life of 30 seconds, not 40.
        s.MinFrontTime = s.MaxFrontTime = 20.0f;
        s.MinFrontFadeDownTime = s.MaxFrontFadeDownTime = 10.0f;
        s.RandomChangeTime = 1000.0f;
        s.TornadoTryTime = 1000.0f;
        // Radii are shares of a level's width: up to 0.1 the rain is full, from 0.3 on there is
        // none.
        s.MinFrontMinDistance = s.MaxFrontMinDistance = 0.1f;
        s.MinFrontMaxDistance = s.MaxFrontMaxDistance = 0.3f;
        return s;
    }

    // From the middle, the outer radius of 0.3 widths reaches from 0.2 to 0.8 of the level, so
    // samples taken along x within it stay on the same level.
    static Position middleOf(int level)
    {
        return Position(level, Vector2(worldGrid().levelWidth * 0.5f, worldGrid().levelHeight * 0.5f));
    }

    static float rainAt(const Weather& weather, const Position& place)
    {
        float rain = 0.0f;
        Vector2 wind;
        weather.getWeatherAt(place, rain, wind);
        return rain;
    }

    // One-second steps add up exactly in a float, so timers of 10 and 20 run out on the expected
    // step and a test can check the step before.
    static void run(Weather& weather, int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            weather.update(1.0f);
    }
};

// Strength follows the clock: 2 * 5 / 10 = 1 after 5 seconds, 2 after 10, still 2 at 20, 1 again
// at 25, and at 30 the front is gone.
TEST_F(WeatherTest, AFrontGrowsLastsFadesAndGoes)
{
    Weather weather;
    weather.setSettings(steadySettings());
    const Position centre = middleOf(1);
    ASSERT_NE(weather.startFront(centre), nullptr);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 0.0f);
    run(weather, 5);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 1.0f);
    run(weather, 5);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 2.0f);
    run(weather, 10);  // the front timer runs out: fading starts
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 2.0f);
    run(weather, 5);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 1.0f);
    EXPECT_EQ(weather.getFrontCount(), 1);
    run(weather, 5);
    EXPECT_EQ(weather.getFrontCount(), 0);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 0.0f);
}

// Without fades the front's life is just its 20 seconds: full before the first update, still there
// at 19, gone at 20.
TEST_F(WeatherTest, ZeroFadeTimesGiveFullStrengthAtOnceAndEndWithTheFront)
{
    WeatherSettings s = steadySettings();
    s.MinFrontFadeUpTime = s.MaxFrontFadeUpTime = 0.0f;
    s.MinFrontFadeDownTime = s.MaxFrontFadeDownTime = 0.0f;
    Weather weather;
    weather.setSettings(s);
    const Position centre = middleOf(1);
    ASSERT_NE(weather.startFront(centre), nullptr);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 2.0f);
    run(weather, 19);
    EXPECT_EQ(weather.getFrontCount(), 1);
    run(weather, 1);
    EXPECT_EQ(weather.getFrontCount(), 0);
}

TEST_F(WeatherTest, AFrontDriftsAtItsSpeedAndStaysOnTheWorld)
{
    WeatherSettings s = steadySettings();
    s.MinFrontSpeed = s.MaxFrontSpeed = 10.0f;
    // Longer than the whole run, so the front does not end while the test still reads through its
    // pointer.
    s.MinFrontTime = s.MaxFrontTime = 100000.0f;
    Weather weather;
    weather.setSettings(s);
    const Position start = middleOf(1);
    Weather::Front* front = weather.startFront(start);
    ASSERT_NE(front, nullptr);
    run(weather, 3);
    // The heading is not fixed by the settings, so the distance is checked and not the place: 3
    // seconds at 10 give 30.
    EXPECT_NEAR(front->centre.getDistanceTo(start), 30.0f, 0.01f);
    // Long enough to meet the world's edge many times over: it turns about
    // there and never leaves the levels.
    for (int i = 0; i < 20000; ++i) {
        weather.update(1.0f);
        ASSERT_GE(front->centre.level, 0);
        ASSERT_GE(front->centre.x, 0.0f);
        ASSERT_LT(front->centre.x, worldGrid().levelWidth);
        ASSERT_GE(front->centre.y, 0.0f);
        ASSERT_LT(front->centre.y, worldGrid().levelHeight);
    }
    EXPECT_NEAR(front->velocity.length(), 10.0f, 0.001f);
}

TEST_F(WeatherTest, RainFallsOffBetweenTheRadiiAndItsSumIsCapped)
{
    WeatherSettings s = steadySettings();
    s.MinFrontFadeUpTime = s.MaxFrontFadeUpTime = 0.0f;
    s.MaxTotalIntensity = 3.0f;
    Weather weather;
    weather.setSettings(s);
    const Position centre = middleOf(1);
    ASSERT_NE(weather.startFront(centre), nullptr);
    const float inner = 0.1f * worldGrid().levelWidth;
    const float outer = 0.3f * worldGrid().levelWidth;
    // Halfway between the radii, at 0.2 widths, the 2 has dropped to 1. The farthest sample is 0.6
    // widths out, past the level's own edge at 0.5.
    auto at = [&](float d) { return rainAt(weather, centre + Vector2(d, 0.0f)); };
    EXPECT_FLOAT_EQ(at(inner * 0.5f), 2.0f);
    EXPECT_NEAR(at((inner + outer) * 0.5f), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(at(outer), 0.0f);
    EXPECT_FLOAT_EQ(at(outer * 2.0f), 0.0f);

    // Two fronts on one place: 4 is capped at 3, or at a front's 2 when the
    // total's cap is negative.
    ASSERT_NE(weather.startFront(centre), nullptr);
    EXPECT_FLOAT_EQ(rainAt(weather, centre), 3.0f);
    s.MaxTotalIntensity = -1.0f;
    Weather capped;
    capped.setSettings(s);
    capped.startFront(centre);
    capped.startFront(centre);
    EXPECT_FLOAT_EQ(rainAt(capped, centre), 2.0f);
    // No slot is left for a third front.
    EXPECT_EQ(capped.startFront(centre), nullptr);
}

TEST_F(WeatherTest, FrontsStartOnlyOnLevelsThatAllowWeather)
{
    const World& w = world();
    // The picks below prove something only if both kinds of level exist, so one with a multiplier
    // above 0 and one with exactly 0 are asserted first.
    bool anyAllowed = false;
    for (int id = 0; id < w.getLevelCount(); ++id)
        anyAllowed = anyAllowed || w.getLevel(id)->getWeatherIntensityMult() > 0.0f;
    ASSERT_TRUE(anyAllowed) << "the starter wild areas have weather";
    ASSERT_EQ(w.getLevel(0)->getWeatherIntensityMult(), 0.0f) << "the town has none";
    Weather weather;
    for (int i = 0; i < 200; ++i) {
        const Position place = weather.pickFrontLocation();
        ASSERT_GE(place.level, 0);
        EXPECT_GT(w.getLevel(place.level)->getWeatherIntensityMult(), 0.0f);
    }
}

TEST_F(WeatherTest, DefinitionsCannotAskForEndlessFronts)
{
    // Index 20 lies clear of 0 to 5, which the starter files take.
    loadText("WeatherHuge { MaxFronts 1000000  MaxFrontMaxDistance 1e30  MinFrontMaxDistance -5 }\n", 20, "w.gdb");
    WeatherSettings s;
    s.load(Database::instance()->getEntry("WeatherHuge"));
    EXPECT_EQ(s.MaxFronts, WeatherSettings::maxFrontsBound);
    EXPECT_EQ(s.MaxFrontMaxDistance, WeatherSettings::maxRadiusLevels);
    EXPECT_EQ(s.MinFrontMaxDistance, 0.0f);
}

TEST_F(WeatherTest, TheFileFormRoundTripsAndSurplusFrontsAreDropped)
{
    WeatherSettings s = steadySettings();
    s.MinFrontSpeed = 1.0f;
    s.MaxFrontSpeed = 5.0f;
    s.MaxFrontWindSpeed = 4.0f;
    Weather weather;
    weather.setSettings(s);
    weather.startFront(middleOf(1));
    weather.startFront(middleOf(2));
    // Stops part way through the 10 second growth, so the saved fronts are no longer in their
    // starting state.
    run(weather, 3);
    PackedData first;
    weather.write(first);
    first.writeInt(12345);  // what follows in the file

    Weather loaded;
    loaded.setSettings(s);
    loaded.read(first, 100);
    EXPECT_FALSE(first.hasReadError());
    EXPECT_EQ(loaded.getFrontCount(), 2);
    // Getting the marker back shows that read took exactly what write had put in, no more and no
    // less.
    EXPECT_EQ(first.readInt(), 12345);
    PackedData second;
    loaded.write(second);
    second.writeInt(12345);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.getData(), second.getData(), size_t(first.size())), 0);

    // No slots: every stored front is read past and dropped.
    WeatherSettings none = s;
    none.MaxFronts = 0;
    Weather slotless;
    slotless.setSettings(none);
    // The stream was read to its end above and has to go back to the start for the second reader.
    first.rewind();
    slotless.read(first, 100);
    EXPECT_EQ(slotless.getFrontCount(), 0);
    EXPECT_EQ(first.readInt(), 12345);

    // A count the stream cannot hold is refused.
    PackedData forged;
    // A count of 268435456 fronts with no data behind it.
    forged.writeInt(1 << 28);
    slotless.read(forged, 100);
    EXPECT_TRUE(forged.hasReadError());
    EXPECT_EQ(slotless.getFrontCount(), 0);
}

}  // namespace
}  // namespace quellmoor_test
