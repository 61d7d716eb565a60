// How fast the starter classes get health and power back on their own, out
// of combat, as the server's updates run: a caster's bar drains with its
// spells and refills over some tens of seconds, a fighter's resolve ebbs
// away over about a minute, and health keeps at least its old slow pace.

#include <gtest/gtest.h>

#include "entities/Player.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class RegenerationPace : public ActorFixture {
protected:
    static constexpr int ticksPerSecond = 20;
    void seconds(int count) { tick(count * ticksPerSecond); }
    static int power(const Player* p) { return p->getStat(CharacterStat::Power); }
};

TEST_F(RegenerationPace, ASeersPowerRefillsOverTensOfSeconds)
{
    Player* seer = joinPlayer("ClassSeer", 10, 10);
    ASSERT_NE(seer, nullptr);
    ASSERT_TRUE(seer->hasStatusEffect("StatusEffectBasicRegen"));
    const int maximum = seer->getStat(CharacterStat::MaxPower);
    ASSERT_GT(maximum, 40);
    seer->setStat(CharacterStat::Power, 0);
    seconds(1);
    EXPECT_GT(power(seer), 0) << "no power back in a second";
    EXPECT_LE(power(seer), 10) << "a second gave back more than a bolt costs";
    seconds(4);
    EXPECT_LT(power(seer), maximum / 2) << "half the bar back within five seconds";
    seconds(55);
    EXPECT_EQ(power(seer), maximum) << "the bar is not full after a minute";
}

TEST_F(RegenerationPace, AWardensResolveEbbsOverAboutAMinute)
{
    Player* warden = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(warden, nullptr);
    const int maximum = warden->getStat(CharacterStat::MaxPower);
    warden->addPower(maximum);
    ASSERT_EQ(power(warden), maximum);
    seconds(10);
    EXPECT_GT(power(warden), maximum / 2) << "resolve gone within ten seconds of the fight";
    EXPECT_LT(power(warden), maximum) << "resolve does not ebb outside a fight";
    seconds(60);
    EXPECT_EQ(power(warden), 0);
}

// Health came back at about a fifth of a point a second at the first level;
// the pace per second is kept (or bettered) for every starter class.
TEST_F(RegenerationPace, HealthComesBackAtLeastAFifthOfAPointASecond)
{
    float x = 10.0f;
    for (const char* cls : {"ClassWarden", "ClassSeer", "ClassThornguard"}) {
        SCOPED_TRACE(cls);
        Player* player = joinPlayer(cls, x, 10);
        x += 5.0f;
        ASSERT_NE(player, nullptr);
        player->health = player->maxHealth / 4;
        const int wounded = player->health;
        seconds(100);
        EXPECT_GE(player->health - wounded, 15) << "health came back slower than before";
        EXPECT_LE(player->health - wounded, 60);
    }
}

}  // namespace
}  // namespace quellmoor_test
