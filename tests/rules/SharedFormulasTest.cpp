// The formulas that the server's and the client's game objects share, on
// tuning values set by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "rules/GameRules.h"

namespace {

class SharedFormulasTest : public ::testing::Test {
protected:
    GameRules rules;
};

TEST_F(SharedFormulasTest, LevelDifferenceIsCappedOnlyUpwards)
{
    rules.HardGoalEachLevel = 1.1f;
    rules.EasyGoalEachLevel = 0.8f;
    rules.MaxXpLevelDiff = 3;
    EXPECT_EQ(rules.getLevelDifferenceMult(10, 10), 1.0f);
    EXPECT_FLOAT_EQ(rules.getLevelDifferenceMult(10, 13), 1.1f * 1.1f * 1.1f);
    EXPECT_EQ(rules.getLevelDifferenceMult(10, 20), rules.getLevelDifferenceMult(10, 13));
    EXPECT_FLOAT_EQ(rules.getLevelDifferenceMult(20, 10), std::pow(0.8f, 10.0f));
    EXPECT_FLOAT_EQ(rules.getLevelDifferencePercent(10, 11), 110.0f);
    rules.MaxXpLevelDiff = 0;
    EXPECT_EQ(rules.getLevelDifferenceMult(10, 20), 1.0f);
}

TEST_F(SharedFormulasTest, HitChanceWeighsOneAndAHalfTimesTheAttack)
{
    const struct {
        int attack;
        int defense;
        float chance;
    } cases[] = {
        {0, 0, 0.0f}, {0, 50, 0.0f}, {10, 15, 0.5f}, {10, 30, 0.25f}, {1, 0, 1.0f}, {3, 4, 0.5f}, {10, 5, 1.0f - 0.5f * 5 / 15},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GameRules::getHitChance(c.attack, c.defense), c.chance) << c.attack << " vs " << c.defense;
}

TEST_F(SharedFormulasTest, ExpectedMoneyAddsPerLevelMoneyFromLevelTwo)
{
    rules.MinMoneyBase = 2;
    rules.MaxMoneyBase = 6;
    rules.MinMoneyPerLevel = 1;
    rules.MaxMoneyPerLevel = 3;
    rules.MoneyChance = 0.5f;
    EXPECT_FLOAT_EQ(rules.getExpectedMoneyDrop(0), 2.0f);
    EXPECT_FLOAT_EQ(rules.getExpectedMoneyDrop(1), 2.0f);
    EXPECT_FLOAT_EQ(rules.getExpectedMoneyDrop(3), (4.0f + 2 * 2.0f) * 0.5f);
}

TEST_F(SharedFormulasTest, ChancesAreClampedAndZeroSkillNeverSucceeds)
{
    EXPECT_EQ(GameRules::getDisarmTrapChance(0, 0), 0.0f);
    EXPECT_EQ(GameRules::getDisarmTrapChance(0, 5), 1.0f);
    EXPECT_FLOAT_EQ(GameRules::getDisarmTrapChance(10, 12), 0.6f);
    EXPECT_EQ(GameRules::getDisarmTrapChance(1, 30), 1.0f);
    EXPECT_EQ(GameRules::getDisarmTrapChance(40, 1), 0.0f);

    rules.PerceptionMult = 2.0f;
    rules.PerceptionChanceChange = 0.1f;
    EXPECT_EQ(rules.getPerceptionChance(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(rules.getPerceptionChance(5, 3), 0.6f);
    EXPECT_EQ(rules.getPerceptionChance(0, 50), 1.0f);

    rules.LockPickMult = 1.0f;
    rules.LockPickChanceChange = 0.05f;
    EXPECT_EQ(rules.getLockPickChance(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(rules.getLockPickChance(10, 6), 0.3f);
    EXPECT_EQ(rules.getLockPickChance(100, 1), 0.0f);
}

TEST_F(SharedFormulasTest, SellAndRepairPercentagesFallToTheirMinimumAtOneThreshold)
{
    rules.MinSellPercentPrice = 1000;
    rules.MaxSellPercent = 0.5f;
    rules.MinSellPercent = 0.2f;
    rules.MaxRepairCostPercent = 0.3f;
    rules.MinRepairCostPercent = 0.1f;
    EXPECT_FLOAT_EQ(rules.getSellPercent(0), 0.5f);
    EXPECT_FLOAT_EQ(rules.getSellPercent(500), 0.35f);
    EXPECT_FLOAT_EQ(rules.getSellPercent(1000), 0.2f);
    EXPECT_FLOAT_EQ(rules.getSellPercent(50000), 0.2f);
    EXPECT_FLOAT_EQ(rules.getRepairCostPercent(0), 0.3f);
    EXPECT_FLOAT_EQ(rules.getRepairCostPercent(999), 0.3f - 0.999f * 0.2f);
    EXPECT_FLOAT_EQ(rules.getRepairCostPercent(1000), 0.1f);
}

TEST_F(SharedFormulasTest, SkillPointsRiseEveryFewLevels)
{
    rules.BaseSkillPointsPerLevel = 2;
    rules.SkillPointRaise = 1;
    rules.LevelsBetweenSkillPointRaises = 0;
    EXPECT_EQ(rules.getSkillPointsForLevel(1), 2);
    EXPECT_EQ(rules.getSkillPointsForLevel(30), 2);
    rules.LevelsBetweenSkillPointRaises = 5;
    EXPECT_EQ(rules.getSkillPointsForLevel(0), 2);
    EXPECT_EQ(rules.getSkillPointsForLevel(4), 2);
    EXPECT_EQ(rules.getSkillPointsForLevel(5), 3);
    EXPECT_EQ(rules.getSkillPointsForLevel(9), 3);
    EXPECT_EQ(rules.getSkillPointsForLevel(10), 4);
}

TEST_F(SharedFormulasTest, ReductionsAbsorbAShareUpToTheirMaximum)
{
    rules.ResistanceReasonablePerLevel = 10.0f;
    rules.ResistanceReasonableBase = 20.0f;
    rules.ResistanceMaxPercent = 0.75f;
    EXPECT_EQ(rules.getResistanceReduction(-5, 3), 0.0f);
    EXPECT_FLOAT_EQ(rules.getResistanceReduction(50, 3), 0.5f);
    EXPECT_FLOAT_EQ(rules.getResistanceReduction(5000, 3), 0.75f);
    rules.ResistanceReasonableBase = -100.0f;
    EXPECT_FLOAT_EQ(rules.getResistanceReduction(0, 3), 0.75f);

    rules.ArmorReasonablePerLevel = 5.0f;
    rules.ArmorReasonableBase = 0.0f;
    rules.ArmorMaxPercent = 0.9f;
    EXPECT_FLOAT_EQ(rules.getArmorReduction(10, 2), 0.5f);
}

TEST_F(SharedFormulasTest, AttackSoundFollowsTheOutcome)
{
    const struct {
        bool hit, critical, crushing, deepWounds;
        MissType miss;
        AttackSoundType sound;
    } cases[] = {
        {true, true, true, true, MissType::None, AttackSoundType::DeadlyHit},
        {true, true, false, true, MissType::None, AttackSoundType::CriticalHit},
        {true, false, true, true, MissType::None, AttackSoundType::CrushingBlow},
        {true, false, false, true, MissType::None, AttackSoundType::DeepWounds},
        {true, false, false, false, MissType::Block, AttackSoundType::NormalHit},
        {false, true, true, true, MissType::Block, AttackSoundType::Block},
        {false, false, false, false, MissType::Parry, AttackSoundType::Parry},
        {false, false, false, false, MissType::Deflection, AttackSoundType::Parry},
        {false, false, false, false, MissType::Dodge, AttackSoundType::NormalMiss},
        {false, false, false, false, MissType::Miss, AttackSoundType::NormalMiss},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(GameRules::getAttackSoundType(c.hit, c.critical, c.crushing, c.deepWounds, c.miss), c.sound) << i;
    }
}

TEST_F(SharedFormulasTest, DayAndNightBlendAtDawnAndDusk)
{
    rules.SunriseStart = 5.0f;
    rules.SunriseEnd = 7.0f;
    rules.SunsetStart = 19.0f;
    rules.SunsetEnd = 21.0f;
    const Color day(1.0f, 1.0f, 0.8f);
    const Color night(0.0f, 0.2f, 0.4f);
    EXPECT_EQ(rules.getDayNightColor(2.0f, day, night), night);
    EXPECT_EQ(rules.getDayNightColor(23.0f, day, night), night);
    EXPECT_EQ(rules.getDayNightColor(12.0f, day, night), day);
    EXPECT_EQ(rules.getDayNightColor(7.0f, day, night), day);
    EXPECT_EQ(rules.getDayNightColor(19.0f, day, night), day);
    EXPECT_TRUE(rules.getDayNightColor(6.0f, day, night).isNear(Color(0.5f, 0.6f, 0.6f), 1e-5f));
    EXPECT_TRUE(rules.getDayNightColor(20.5f, day, night).isNear(Color(0.25f, 0.4f, 0.5f), 1e-5f));
    EXPECT_TRUE(rules.isNightHour(4.9f));
    EXPECT_FALSE(rules.isNightHour(5.0f));
    EXPECT_TRUE(rules.isNightHour(21.1f));
}

TEST_F(SharedFormulasTest, SmallLookupsAndTheirGuards)
{
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::HandBoth), EquipedLocation::HandPrimary);
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::Jewelry), EquipedLocation::Jewelry1);
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::Ring), EquipedLocation::Ring1);
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::Feet), EquipedLocation::Feet);
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::Food), EquipedLocation::None);
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType(40)), EquipedLocation::None);

    EXPECT_FLOAT_EQ(GameRules::bonusToMult(-1.0f, false), 0.5f);
    EXPECT_FLOAT_EQ(GameRules::bonusToMult(-1.0f, true), -0.5f);
    EXPECT_FLOAT_EQ(GameRules::bonusToMult(1.0f, false), 2.0f);
    EXPECT_EQ(GameRules::applyOffset(10, -1), -1);
    EXPECT_EQ(GameRules::applyOffset(10, -2), 8);

    rules.MaxAttribute[4] = 250;
    EXPECT_EQ(rules.getMaxAttribute(4), 250);
    EXPECT_EQ(rules.getMaxAttribute(5), 0);
    EXPECT_EQ(rules.getMaxAttribute(-1), 0);
    rules.ArmorValueMultPlate = 2.5f;
    EXPECT_EQ(rules.getArmorValueMult(ItemRequirementType::ArmorPlate), 2.5f);
    EXPECT_EQ(rules.getArmorValueMult(ItemRequirementType::Shield), 1.0f);
    rules.InfluenceMultQuestXp = 0.3f;
    EXPECT_EQ(rules.getInfluenceMult(2), 0.3f);
    EXPECT_EQ(rules.getInfluenceMult(4), 0.0f);
    EXPECT_EQ(rules.getInfluenceMult(-1), 0.0f);
}

TEST_F(SharedFormulasTest, PriceIncreaseAndDamagePerSecondGuardTheirDivisions)
{
    EXPECT_EQ(rules.getPriceIncreaseMult(100.0f), 1.0f);  // no interval
    rules.IntervalForPriceIncrease = 100.0f;
    rules.PriceIncreaseEachInterval = 10.0f;
    EXPECT_EQ(rules.getPriceIncreaseMult(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(rules.getPriceIncreaseMult(100.0f), 1.0f + 2.0f * 10.0f * 0.1f);

    EXPECT_EQ(GameRules::getDamagePerSecond(nullptr), 0.0f);
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::MinDamage), 4);
    stats.setStat(int(CharacterStat::MaxDamage), 8);
    EXPECT_EQ(GameRules::getDamagePerSecond(&stats), 0.0f);  // no attack time
    stats.setStat(int(CharacterStat::AttackSpeed), 1500);
    EXPECT_FLOAT_EQ(GameRules::getDamagePerSecond(&stats), 4.0f);
}

TEST_F(SharedFormulasTest, RumourFailureAndLevelRandomisationDrawInTheirRanges)
{
    rules.RumorFailureChancePartial = 1.0f;
    rules.RumorFailureChanceComplete = 0.0f;
    rules.RumorFailureChanceUnknownBackfire = 0.0f;
    rules.RumorFailureChanceCompleteBackfire = 0.0f;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rules.rollRumorFailure(), 0);
    rules.RumorFailureChancePartial = 0.0f;
    rules.RumorFailureChanceCompleteBackfire = 1.0f;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rules.rollRumorFailure(), 3);

    EXPECT_EQ(rules.randomizeLevel(7), 7);  // no perception change: unchanged
    rules.PerceptionChanceChange = 0.25f;    // spread of 2
    bool low = false;
    bool high = false;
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
