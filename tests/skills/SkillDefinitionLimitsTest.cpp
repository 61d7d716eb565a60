// Hostile numbers in skill and status-effect definitions: costs never pay,
// level formulas and heals saturate, changes per tick are finite and held.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "rules/DefinitionLimits.h"
#include "skills/SkillBase.h"
#include "skills/SkillDefinition.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/skills/SkillTestSupport.h"

namespace {

using namespace definition_limits;
using quellmoor_test::CapturedLog;
using quellmoor_test::FakeSentient;
using quellmoor_test::SkillFixture;

using SkillDefinitionLimitsTest = SkillFixture;

TEST_F(SkillDefinitionLimitsTest, RaisingASkillNeverPaysThePlayer)
{
    CapturedLog log;
    loadRules(R"(
SkillRefund { Base SkillBase  BaseCost -5  CostIncreasePerLevel -3 }
SkillRefundLater { Base SkillBase  BaseCost 10  CostIncreasePerLevel -4 }
SkillDear { Base SkillBase  BaseCost 2147483647  CostIncreasePerLevel 2147483647 }
SkillPlain { Base SkillBase  BaseCost 2  CostIncreasePerLevel 1 }
)");
    // The cost is the base plus the level times the increase: SkillPlain at 5 costs 2 + 5 * 1 = 7.
    // Negative numbers count as 0, so SkillRefundLater stays at 10 at level 9 instead of falling
    // to 10 - 36 = -26. Both numbers of SkillDear are held at maxSkillCost, which gives three
    // times that at level 2 and INT_MAX once the sum no longer fits.
    const struct {
        const char* skill;
        int level;
        int cost;
    } cases[] = {
        {"SkillRefund", 0, 0},           {"SkillRefund", 7, 0},          {"SkillRefundLater", 0, 10},
        {"SkillRefundLater", 9, 10},     {"SkillDear", 0, maxSkillCost}, {"SkillDear", 2, 3 * maxSkillCost},
        {"SkillDear", INT_MAX, INT_MAX}, {"SkillPlain", 0, 2},           {"SkillPlain", 5, 7},
    };
    for (const auto& c : cases) {
        SkillBase held;
        held.setDefinition(skill(c.skill));
        EXPECT_EQ(held.getCost(c.level), c.cost) << c.skill << " at " << c.level;
    }
    EXPECT_EQ(log.warningsNaming("BaseCost"), 2) << "SkillRefund and SkillDear, once each";
    // SkillRefund, SkillRefundLater and SkillDear, once each although the cases ask for their
    // costs repeatedly.
    EXPECT_EQ(log.warningsNaming("CostIncreasePerLevel"), 3);
}

TEST_F(SkillDefinitionLimitsTest, LevelFormulasAndHealsSaturate)
{
    CapturedLog log;
    // SkillHugeStep stands before SkillHuge because a per-level entry has to be loaded before the
    // skill that names it.
    loadRules(R"(
SkillHugeStep { Base SkillBase  Heal 2147483647  Stamina -2147483648  MinDamage 1e30  MaxDamage 1e39
                PointsReq 2147483647 }
SkillHuge { Base SkillBase  PerLevel SkillHugeStep  Heal 2147483647  Stamina -5  MinDamage 1e30
            MaxDamage 1e30  HealPercent 1e30  StatReq Strength  PointsReq 10 }
SkillNegativeReq { Base SkillBase  StatReq Strength  PointsReq -20 }
SkillHorde { Base SkillBase  MonstersToSpawn 2147483647  MinMonstersToSpawn -4  MaxMonstersToSpawn 100000 }
)");
    const SkillDefinition* huge = skill("SkillHuge");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->getHeal(5, nullptr), INT_MAX);
    // The per-level step alone is INT_MIN, so adding it to -5 must stop at the lower limit;
    // wrapping would turn the cost positive.
    EXPECT_EQ(huge->getStamina(5), INT_MIN);
    // Converting 1e30 straight to int is undefined in C++ and often yields a negative number, so
    // the value must be limited before the conversion.
    EXPECT_EQ(huge->getMinDamage(1), INT_MAX) << "1e30 is no negative number";
    EXPECT_EQ(huge->getMaxDamage(3), INT_MAX);
    FakeSentient target;
    EXPECT_EQ(huge->getHeal(1, &target), INT_MAX) << "the share of maximum health saturates too";

    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::Strength), INT_MIN);
    // What is missing is the requirement minus the strength held, and subtracting INT_MIN from
    // even a small requirement exceeds an int.
    EXPECT_EQ(huge->getStatPointsMissing(stats, 1000), INT_MAX);
    // Level 1 needs 10 points, and one more step of 2147483647 goes past INT_MAX. A requirement
    // merely held at INT_MAX would count as met here and give a higher level.
    EXPECT_EQ(huge->getLevelFromStatPoints(INT_MAX), 1);

    // A negative requirement reads as none, with a warning.
    EXPECT_EQ(skill("SkillNegativeReq")->PointsReq, 0);
    EXPECT_EQ(log.warningsNaming("PointsReq"), 1);

    // Summons loop once per monster.
    const SkillDefinition* horde = skill("SkillHorde");
    EXPECT_EQ(horde->MonstersToSpawn, maxSummonsPerUse);
    EXPECT_EQ(horde->MinMonstersToSpawn, 0);
    EXPECT_EQ(horde->MaxMonstersToSpawn, maxSummonsPerUse);
    EXPECT_EQ(log.warningsNaming("MonstersToSpawn"), 1);

    // A heal at the limit meets a full or a wounded sentient without wrapping.
    EXPECT_EQ(target.heal(INT_MAX, nullptr, false), 0);
    EXPECT_EQ(target.health, 100);
    target.health = 40;
    // The return value is the health gained, 100 - 40 = 60. Adding INT_MAX to 40 before comparing
    // with the maximum would overflow.
    EXPECT_EQ(target.heal(INT_MAX, nullptr, false), 60);
    EXPECT_EQ(target.health, 100);
}

TEST_F(SkillDefinitionLimitsTest, StatusEffectChangesAreFiniteAndHeld)
{
    CapturedLog log;
    // A float ends near 3.4e38, so 3e38 is still finite while 1e39 is not. Adding one RotStep to
    // Rot makes 6e38, which is already infinite.
    loadRules(R"(
EffectBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType Normal  StatusType Normal  DamageType Physical
             RemoveOnEvent None }
RotStep { Base EffectBase  HealthChange 3e38  PowerChange -3e38 }
Rot { Base EffectBase  PerLevel RotStep  HealthChange 3e38  PowerChange -3e38  StaminaChange 1e39
      HealthChangeInflation 1e39  HealthChangePercent -1e39 }
Blight { Base EffectBase  HealthChange -1e39  PowerChange 2.5 }
)");
    const struct {
        const char* entry;
        int level;
        float health, power, stamina, inflation, percent;
    } cases[] = {
        // Finite but past the limit at level 1; infinite after the per-level sum at level 4.
        {"Rot", 1, maxEffectAmount, -maxEffectAmount, 0.0f, 0.0f, 0.0f},
        {"Rot", 4, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"Blight", 1, 0.0f, 2.5f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " at " + std::to_string(c.level));
        // A new effect for each case, so an expected 0 cannot be hidden by a value left from the
        // case before.
        StatusEffectBase effect;
        effect.setup(entry(c.entry), c.level);
        // Finite amounts past the limit keep their sign and are held at maxEffectAmount, but
        // infinite ones become 0. Ordinary amounts such as 2.5 pass unchanged.
        EXPECT_FLOAT_EQ(effect.HealthChange, c.health);
        EXPECT_FLOAT_EQ(effect.PowerChange, c.power);
        EXPECT_FLOAT_EQ(effect.StaminaChange, c.stamina);
        EXPECT_FLOAT_EQ(effect.HealthChangeInflation, c.inflation);
        EXPECT_FLOAT_EQ(effect.HealthChangePercent, c.percent);
    }
    EXPECT_EQ(log.warningsNaming("HealthChange"), 2) << "Rot and Blight, once each however often read";
    EXPECT_EQ(log.warningsNaming("StaminaChange"), 1);
}

}  // namespace
