// The formulas the server and the client game objects share: level
// differences, chances, costs, combat reductions and the like. Nothing here
// changes the rules or logs.

#include <cmath>
#include <cstdlib>

#include "foundation/ColorSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "rules/GameRules.h"
#include "rules/GameRulesHelpers.h"

using namespace game_rules_detail;

namespace {

// The linear chance formulas below run past both ends for large differences, so they pass their
// sums through here. A disarm value 15 above the trap level gives 0.5 + 0.05 * 15 = 1.25 before
// the limit.
float clampChance(float chance)
{
    return Math::forceRange(0.0f, 1.0f, true, chance);
}

// A product of repeated multiplications, as the curves are defined.
float power(float base, int exponent)
{
    // An exponent of 0 or less skips the loop and gives 1.
    float result = 1.0f;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Formulas shared by the server and the client game objects

float GameRules::getLevelDifferenceMult(int level, int otherLevel) const
{
    // The two directions are not symmetrical: a harder goal counts at most MaxXpLevelDiff steps,
    // an easier one counts the full difference. With a limit of 3, level 10 against 14 gives
    // HardGoalEachLevel cubed, while level 10 against 4 gives EasyGoalEachLevel to the sixth.
    if (otherLevel > level) {
        // A limit of 0 or less switches the harder-goal change off instead of producing a negative
        // step count.
        if (MaxXpLevelDiff <= 0)
            return 1.0f;
        const int steps = otherLevel - level < MaxXpLevelDiff ? otherLevel - level : MaxXpLevelDiff;
        return power(HardGoalEachLevel, steps);
    }
    if (otherLevel == level)
        return 1.0f;
    return power(EasyGoalEachLevel, level - otherLevel);
}

float GameRules::getLevelDifferencePercent(int level, int otherLevel) const
{
    return getLevelDifferenceMult(level, otherLevel) * 100.0f;
}

// The 5 matches the five character stats that readFamilies loads into MaxAttribute, so both places
// must change together.
int GameRules::getMaxAttribute(int attribute) const
{
    return inRange(attribute, 5) ? MaxAttribute[attribute] : 0;
}

float GameRules::getPointsValue(ItemValueType category, float amount) const
{
    const int index = int(category);
    return inRange(index, itemValueTypeCount) ? amount * ValueEachPoint[index] : 0.0f;
}

float GameRules::getPriceIncreaseMult(float value) const
{
    const float interval = IntervalForPriceIncrease;
    const float increase = PriceIncreaseEachInterval;
    // The interval is a divisor, so 0 or less means no increase. The quotient is not rounded, so
    // the multiplier climbs smoothly: value 20, interval 10 and increase 2 give 1 + (2 + 1) * 2 *
    // (2 / 10) = 2.2.
    if (interval > 0.0f && value > 0.0f)
        return 1.0f + (value / interval + 1.0f) * increase * (increase / interval);
    return 1.0f;
}

float GameRules::getArmorValueMult(ItemRequirementType type) const
{
    switch (type) {
    case ItemRequirementType::ArmorCloth:
        return ArmorValueMultCloth;
    case ItemRequirementType::ArmorLeather:
        return ArmorValueMultLeather;
    case ItemRequirementType::ArmorMail:
        return ArmorValueMultMail;
    case ItemRequirementType::ArmorPlate:
        return ArmorValueMultPlate;
    // Requirements other than the four armour kinds stay neutral under multiplication.
    default:
        return 1.0f;
    }
}

float GameRules::getHitChance(int attack, int defense)
{
    // Besides meaning no chance, this keeps 0 against 0 out of the division below, where scaled
    // would be 0.
    if (attack == 0)
        return 0.0f;
    const int scaled = int(1.5f * float(attack));
    // Both branches give 0.5 where scaled equals defense, so the curve has no jump there. Attack
    // 100 scales to 150: against defence 100 the chance is 1 - 50 / 150, about 0.67, and against
    // 300 it is 75 / 300 = 0.25.
    if (scaled >= defense)
        return 1.0f - 0.5f * float(defense) / float(scaled);
    // Only a negative attack can fall below a defence of 0.
    if (defense == 0)
        return 0.0f;
    return 0.5f * float(scaled) / float(defense);
}

// The result refers to the table itself, not to a copy, so loading the rules again changes the
// text behind a reference that a caller has kept.
const String& GameRules::getItemRarityColor(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemColor[index] : emptyText();
}

// Comes from the same key as the colour text of getItemRarityColor, stored as an enum value.
ColorType GameRules::getItemRarityColorType(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemColorType[index] : ColorType::None;
}

const String& GameRules::getMonsterRarityColor(MonsterRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, monsterRarityCount) ? MonsterColor[index] : emptyText();
}

AttackSoundType GameRules::getAttackSoundType(bool hit, bool critical, bool crushing, bool deepWounds,
                                              MissType missType)
{
    if (hit) {
        // The combined case has to be tested before the single ones, or a critical crushing hit
        // would sound like a plain critical. Deep wounds are heard only when the hit is neither.
        if (critical && crushing)
            return AttackSoundType::DeadlyHit;
        if (critical)
            return AttackSoundType::CriticalHit;
        if (crushing)
            return AttackSoundType::CrushingBlow;
        if (deepWounds)
            return AttackSoundType::DeepWounds;
        return AttackSoundType::NormalHit;
    }
    switch (missType) {
    case MissType::Block:
        return AttackSoundType::Block;
    case MissType::Parry:
    case MissType::Deflection:
        return AttackSoundType::Parry;
    default:
        return AttackSoundType::NormalMiss;
    }
}

// The bounds themselves do not count as night, which agrees with getDayNightColor: there
// SunriseStart and SunsetEnd fall into the blends.
bool GameRules::isNightHour(float hour) const
{
    return hour < SunriseStart || hour > SunsetEnd;
}

Color GameRules::getDayNightColor(float hour, const Color& day, const Color& night) const
{
    if (hour < SunriseStart || hour > SunsetEnd)
        return night;
    // The comparisons are strict, so SunriseEnd and SunsetStart go on to the blends, which yield
    // the day colour at those points.
    if (hour > SunriseEnd && hour < SunsetStart)
        return day;
    if (hour <= SunriseEnd) {
        const float span = SunriseEnd - SunriseStart;
        // A sunrise without length would divide by 0, so it counts as finished. With a sunrise
        // from 6 to 8, hour 7 gives t = 0.5, halfway from night to day.
        const float t = span > 0.0f ? (hour - SunriseStart) / span : 1.0f;
        return night + (day - night) * t;
    }
    const float span = SunsetEnd - SunsetStart;
    const float t = span > 0.0f ? (hour - SunsetStart) / span : 1.0f;
    // Runs the other way from the sunrise blend: t = 0 is day and t = 1 is night. For a sunset
    // from 18 to 20, hour 19.5 gives t = 0.75, three quarters of the way to night.
    return day - (day - night) * t;
}

// The tile is worked out once in loadGameSystem, so before a successful load there is no computed
// position here.
void GameRules::getStartTile(int& column, int& row) const
{
    column = startTileX;
    row = startTileY;
}

float GameRules::getDamagePerSecond(const Stats* stats)
{
    if (!stats)
        return 0.0f;
    const float minimum = float(stats->getStat(int(CharacterStat::MinDamage)));
    const float maximum = float(stats->getStat(int(CharacterStat::MaxDamage)));
    // AttackSpeed is the time of one attack in milliseconds, so a higher value means slower
    // attacks.
    const float seconds = float(stats->getStat(int(CharacterStat::AttackSpeed))) / 1000.0f;
    // Average damage divided by the attack time: 10 to 20 damage at 1500 ms gives 30 / (2 * 1.5) =
    // 10. A stat of 0 or less, the attack time included, gives 0 instead of a division by 0.
    if (minimum > 0.0f && maximum > 0.0f && seconds > 0.0f)
        return (minimum + maximum) / (2.0f * seconds);
    return 0.0f;
}

float GameRules::getItemRarityTimeOnGroundMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemTimeOnGroundMult[index] : 0.0f;
}

float GameRules::getBalanceBase(ItemRequirementType type) const
{
    const int index = int(type);
    return inRange(index, itemRequirementTypeCount) ? BalanceBase[index] : 0.0f;
}

float GameRules::getBalancePerLevel(ItemRequirementType type) const
{
    const int index = int(type);
    return inRange(index, itemRequirementTypeCount) ? BalancePerLevel[index] : 0.0f;
}

// Despite the name, the stored value is a fraction: readFamilies has already multiplied the key's
// percentage by 0.01.
float GameRules::getArmorPiecePercent(ItemType type) const
{
    const int index = int(type);
    return inRange(index, itemTypeCount) ? BalanceArmorPiecePercent[index] : 0.0f;
}

float GameRules::getInfluenceMult(int source) const
{
    switch (source) {
    case 0:
        return InfluenceMultCombatXp;
    case 1:
        return InfluenceMultSecretXp;
    case 2:
        return InfluenceMultQuestXp;
    case 3:
        return InfluenceMultExplorationXp;
    default:
        return 0.0f;
    }
}

float GameRules::getDifficultyTimeMult(CovenantDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, covenantDifficultyLevelCount) ? DifficultyTimeMult[index] : 0.0f;
}

// Selling and repairing use the same MinSellPercentPrice, so moving that key shifts both price
// curves.
float GameRules::getSellPercent(int price) const
{
    return priceLine(float(price), MinSellPercentPrice, MinSellPercent, MaxSellPercent);
}

float GameRules::getRepairCostPercent(int price) const
{
    return priceLine(float(price), MinSellPercentPrice, MinRepairCostPercent, MaxRepairCostPercent);
}

const String& GameRules::getCombatElementalEffect(DamageType type) const
{
    const int index = int(type);
    return inRange(index, damageTypeCount) ? CombatElementalEffect[index] : emptyText();
}

float GameRules::getDisarmTrapChance(int trapLevel, int disarm)
{
    // Tested before the trap level, so a character without the skill fails even against a level 0
    // trap.
    if (disarm == 0)
        return 0.0f;
    if (trapLevel == 0)
        return 1.0f;
    // Equal values give an even chance and each point of difference moves it by 0.05: disarm 14
    // against trap 10 gives 0.7. Ten points either way reach the limits.
    return clampChance(0.5f + 0.05f * float(disarm - trapLevel));
}

int GameRules::getDifficultyMonsterLevelStart(WorldDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, worldDifficultyLevelCount) ? DifficultyMonsterLevelStart[index] : 0;
}

int GameRules::getDifficultyMonsterLevelEnd(WorldDifficultyLevel level) const
{
    const int index = int(level);
    return inRange(index, worldDifficultyLevelCount) ? DifficultyMonsterLevelEnd[index] : 0;
}

float GameRules::bonusToMult(float bonus, bool changeOnly)
{
    // A penalty divides instead of subtracting, so equal bonuses and penalties cancel out and the
    // multiplier stays above 0: 0.5 gives 1.5, -0.5 gives 1 / 1.5, about 0.67. With changeOnly
    // these become 0.5 and about -0.33.
    const float mult = bonus >= 0.0f ? 1.0f + bonus : 1.0f / (1.0f - bonus);
    return changeOnly ? mult - 1.0f : mult;
}

int GameRules::rollRumorFailure() const
{
    // The four chances are weights stacked into running bounds and need not add up to 1. Weights
    // 10, 20, 30 and 40 give bounds 10, 30, 60 and 100, so a draw of 45 returns 2, the unknown
    // backfire. The results 0 to 3 follow the order in which the weights are added.
    const float partial = RumorFailureChancePartial;
    const float complete = partial + RumorFailureChanceComplete;
    const float unknown = complete + RumorFailureChanceUnknownBackfire;
    const float r = Random::getFloat(unknown + RumorFailureChanceCompleteBackfire);
    if (partial > r)
        return 0;
    if (complete > r)
        return 1;
    if (unknown > r)
        return 2;
    return 3;
}

int GameRules::getSkillPointsForLevel(int level) const
{
    if (LevelsBetweenSkillPointRaises <= 0)
        return BaseSkillPointsPerLevel;
    // The integer division makes the points rise in steps. With a raise of 1 every 5 levels and a
    // base of 3, level 4 gives 3, level 5 gives 4 and level 14 gives 5.
    return (level / LevelsBetweenSkillPointRaises) * SkillPointRaise + BaseSkillPointsPerLevel;
}

EquipedLocation GameRules::getEquipLocationForItemType(ItemType type)
{
    const int index = int(type);
    // Up to Feet the number is carried over unchanged, so ItemType and EquipedLocation must keep
    // the same order in that stretch. Reordering one enum alone would put items into the wrong
    // slots.
    if (index >= 0 && index <= int(ItemType::Feet))
        return EquipedLocation(index);
    switch (type) {
    case ItemType::Ring:
        return EquipedLocation::Ring1;
    case ItemType::Jewelry:
        return EquipedLocation::Jewelry1;
    case ItemType::HandPrimary:
        return EquipedLocation::HandPrimary;
    case ItemType::HandSecondary:
        return EquipedLocation::HandSecondary;
    // An either-hand item starts in the primary hand; its alternate is the
    // secondary one, so it can be placed without the player.
    case ItemType::HandEither:
        return EquipedLocation::HandPrimary;
    case ItemType::HandBoth:
        return EquipedLocation::HandPrimary;
    case ItemType::Ranged:
        return EquipedLocation::Ranged;
    default:
        return EquipedLocation::None;
    }
}

// An offset of -1 is a marker for "none" and passes through unchanged, so it cannot mean one step
// back: base 10 with offset 3 gives 13, with offset -1 it gives -1.
int GameRules::applyOffset(int base, int offset)
{
    return offset == -1 ? -1 : base + offset;
}

int GameRules::getItemRarityRandomMagicModifiers(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemRandomMagicModifiers[index] : 0;
}

float GameRules::getPerceptionChance(int level, int perception) const
{
    if (perception == 0)
        return 0.0f;
    // The chance is even where perception times its multiplier equals the level. With
    // PerceptionMult 2 and a change of 0.05, perception 12 against level 20 gives (24 - 20) * 0.05
    // + 0.5 = 0.7.
    return clampChance((float(perception) * PerceptionMult - float(level)) * PerceptionChanceChange + 0.5f);
}

int GameRules::randomizeLevel(int level) const
{
    if (PerceptionChanceChange <= 0.0f)
        return level;
    // The spread is the number of levels over which the perception formula moves from 0.5 to 0 or
    // 1, rounded to the nearest whole level. A change of 0.05 gives 10, so level 20 is drawn
    // between 10 and 30.
    const int spread = int(std::floor(0.5f / PerceptionChanceChange + 0.5f));
    return Random::getIntRange(level - spread, level + spread);
}

float GameRules::getLockPickChance(int lockLevel, int lockPicking) const
{
    if (lockPicking == 0)
        return 0.0f;
    // Same shape as getPerceptionChance but with its own two keys, so locks can be tuned without
    // touching perception.
    return clampChance((float(lockPicking) * LockPickMult - float(lockLevel)) * LockPickChanceChange + 0.5f);
}

float GameRules::getItemRarityDamageMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemDamageMult[index] : 0.0f;
}

float GameRules::getItemRarityArmorMult(ItemRarity rarity) const
{
    const int index = int(rarity);
    return inRange(index, itemRarityCount) ? ItemArmorMult[index] : 0.0f;
}

float GameRules::getRandomSpouseReputation() const
{
    return Random::getFloatRange(ReputationStartSpouseMin, ReputationStartSpouseMax);
}

int GameRules::getRandomStartHappiness() const
{
    return Random::getIntRange(HappinessStartMin, HappinessStartMax);
}

namespace {

// The share of damage that a value absorbs at a level.
float reduction(int value, int level, float perLevel, float base, float maxPercent)
{
    // A negative value counts as no protection; it does not increase the damage taken.
    if (value < 0)
        return 0.0f;
    // This is the value that absorbs exactly half at the given level, before the cap.
    const float reasonable = float(level) * perLevel + base;
    if (reasonable < 0.0f)
        return maxPercent;
    // Nothing against nothing absorbs nothing.
    if (reasonable + float(value) <= 0.0f)
        return 0.0f;
    // With 10 per level and a base of 50, level 10 gives a reasonable value of 150. A value of 50
    // then absorbs 50 / 200 = 0.25, and 450 would absorb 0.75 unless maxPercent is lower. The
    // share nears 1 but does not reach it while reasonable is above 0.
    const float share = float(value) / (reasonable + float(value));
    return share < maxPercent ? share : maxPercent;
}

}  // namespace

float GameRules::getArmorReduction(int armor, int level) const
{
    return reduction(armor, level, ArmorReasonablePerLevel, ArmorReasonableBase, ArmorMaxPercent);
}

float GameRules::getResistanceReduction(int resistance, int level) const
{
    return reduction(resistance, level, ResistanceReasonablePerLevel, ResistanceReasonableBase, ResistanceMaxPercent);
}
