// The shared formulas not covered by GameRulesFormulasTest: the perception
// and lock-picking chances, the guarded lookups, damage per second and the
// two draws, on tuning values set by hand.

#include <gtest/gtest.h>

#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "rules/GameRules.h"

namespace {

// Each test gets its own GameRules, with no database behind it, so tuning values set in one test
// do not reach the next.
class SharedFormulasTest : public ::testing::Test {
protected:
    GameRules rules;
};

TEST_F(SharedFormulasTest, PerceptionAndLockPickingChancesAreClamped)
{
    EXPECT_EQ(GameRules::getDisarmTrapChance(40, 1), 0.0f);

    rules.PerceptionMult = 2.0f;
    rules.PerceptionChanceChange = 0.1f;
    EXPECT_EQ(rules.getPerceptionChance(5, 0), 0.0f);
    // The result equals 0.5 + (3 * 2 - 5) * 0.1 = 0.6. By the same sum, 0 against 50 gives 10.5,
    // which is held at 1.
    EXPECT_FLOAT_EQ(rules.getPerceptionChance(5, 3), 0.6f);
    EXPECT_EQ(rules.getPerceptionChance(0, 50), 1.0f);

    rules.LockPickMult = 1.0f;
    rules.LockPickChanceChange = 0.05f;
    // A zero second argument gives no chance at all, although 0.5 + (0 - 3) * 0.05 would be 0.35.
    EXPECT_EQ(rules.getLockPickChance(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(rules.getLockPickChance(10, 6), 0.3f);
    // 0.5 + (1 - 100) * 0.05 is negative and is held at 0.
    EXPECT_EQ(rules.getLockPickChance(100, 1), 0.0f);
}

TEST_F(SharedFormulasTest, LookupsGuardTheirKinds)
{
    // -1 is handed back as it is instead of being added, which would give 9; -2 is added as usual.
    EXPECT_EQ(GameRules::applyOffset(10, -1), -1);
    EXPECT_EQ(GameRules::applyOffset(10, -2), 8);

    rules.MaxAttribute[4] = 250;
    EXPECT_EQ(rules.getMaxAttribute(4), 250);
    EXPECT_EQ(rules.getMaxAttribute(5), 0);
    // A negative index must answer 0 and not read in front of the array.
    EXPECT_EQ(rules.getMaxAttribute(-1), 0);
    rules.ArmorValueMultPlate = 2.5f;
    EXPECT_EQ(rules.getArmorValueMult(ItemRequirementType::ArmorPlate), 2.5f);
    // A kind without a multiplier of its own gets the neutral 1, while an influence kind out of
    // range gets 0.
    EXPECT_EQ(rules.getArmorValueMult(ItemRequirementType::Shield), 1.0f);
    rules.InfluenceMultQuestXp = 0.3f;
    EXPECT_EQ(rules.getInfluenceMult(2), 0.3f);
    EXPECT_EQ(rules.getInfluenceMult(4), 0.0f);
    EXPECT_EQ(rules.getInfluenceMult(-1), 0.0f);
}

TEST_F(SharedFormulasTest, DamagePerSecondNeedsDamageAndAnAttackTime)
{
    EXPECT_EQ(GameRules::getDamagePerSecond(nullptr), 0.0f);
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::MinDamage), 4);
    stats.setStat(int(CharacterStat::MaxDamage), 8);
    EXPECT_EQ(GameRules::getDamagePerSecond(&stats), 0.0f);  // no attack time
    stats.setStat(int(CharacterStat::AttackSpeed), 1500);
    // The average of 4 and 8 is 6, and 1500 milliseconds are 1.5 seconds, so 6 / 1.5 = 4.
    EXPECT_FLOAT_EQ(GameRules::getDamagePerSecond(&stats), 4.0f);
}

TEST_F(SharedFormulasTest, RumourFailureAndLevelRandomisationDrawInTheirRanges)
{
    rules.RumorFailureChancePartial = 1.0f;
    rules.RumorFailureChanceComplete = 0.0f;
    rules.RumorFailureChanceUnknownBackfire = 0.0f;
    rules.RumorFailureChanceCompleteBackfire = 0.0f;
    // With one chance at 1 and the others at 0 the draw has a single possible result, so the loop
    // does not depend on the random seed.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rules.rollRumorFailure(), 0);
    rules.RumorFailureChancePartial = 0.0f;
    rules.RumorFailureChanceCompleteBackfire = 1.0f;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rules.rollRumorFailure(), 3);

    EXPECT_EQ(rules.randomizeLevel(7), 7);  // no perception change: unchanged
    rules.PerceptionChanceChange = 0.25f;   // spread of 2
    bool low = false;
    bool high = false;
    // Five levels are possible, 5 to 9. If they are equally likely, 200 draws practically cannot
    // miss either end.
    for (int i = 0; i < 200; ++i) {
        const int level = rules.randomizeLevel(7);
        EXPECT_GE(level, 5);
        EXPECT_LE(level, 9);
        low = low || level == 5;
        high = high || level == 9;
    }
    EXPECT_TRUE(low && high);
}

}  // namespace
