// A lightning strike of the weather near creatures: each one within reach
// hears it, and its nerve answers as its archetype says.

#include "rules/MonsterArchetype.h"
#include "tests/entities/ActorFixture.h"
#include "world/spawn/Weather.h"

namespace quellmoor_test {
namespace {

using LightningStrikeTest = ActorFixture;

TEST_F(LightningStrikeTest, ACreatureNearAStrikeLosesNerveAsItsArchetypeSays)
{
    // A player sees the strike; a strike is certain.
    ASSERT_NE(joinPlayer("ClassWarden", 20.0f, 20.0f), nullptr);
    Actor* timid = spawnActor("MonsterFenHound", 3, 22.0f, 20.0f);
    Actor* steady = spawnActor("MonsterMireShambler", 3, 24.0f, 20.0f);
    ASSERT_TRUE(timid && steady);
    MonsterArchetype* nervous = type("MonsterFenHound")->archetype;
    nervous->MoraleChangeOnNearbyLightningStrike = -20.0f;
    const float timidBefore = timid->getMorale();
    const float steadyBefore = steady->getMorale();

    Weather weather;
    WeatherSettings settings;
    settings.BaseRealLightningChance = 1.0f;
    weather.setSettings(settings);
    weather.tryLightning(Position(1, Vector2(21.0f, 20.0f)), 1.0f, 0.0f);

    EXPECT_FLOAT_EQ(timid->getMorale(), timidBefore - 20.0f);
    EXPECT_FLOAT_EQ(steady->getMorale(), steadyBefore) << "an archetype without the key keeps its nerve";
}

}  // namespace
}  // namespace quellmoor_test
