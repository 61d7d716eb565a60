// A skill's numbers at a level: the value here plus, for every level above 1,
// the same key of the PerLevel definition.

#include <cmath>

#include "entities/Sentient.h"
#include "items/DamageList.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"

namespace {

// Saturated: a definition's value times a level may pass the integer limits.
int floorToInt(float v)
{
    // The value is widened to double before flooring, and every float to int step of the level
    // formulas in this unit goes through here.
    return definition_limits::floorSaturated(double(v));
}

}  // namespace

// Level 1 is the definition's own value and each further level adds one step: base 10 with step 2
// gives 10 at level 1 and 16 at level 4. A definition without a PerLevel entry keeps its base at
// every level.
float SkillDefinition::levelF(float SkillDefinition::*key, int L) const
{
    const float base = this->*key;
    // Level 0 has to return early, since L - 1 would be -1 and take one step away from the base.
    if (L == 0)
        return base;
    const float step = perLevel ? perLevel->*key : 0.0f;
    return base + step * float(L - 1);
}

// The integer twin of levelF: the same formula and the same treatment of level 0, but without a
// detour through float, which cannot hold every large int exactly.
int SkillDefinition::levelI(int SkillDefinition::*key, int L) const
{
    const int base = this->*key;
    if (!perLevel || L == 0)
        return base;
    // Both the product and the sum saturate, because either one alone can leave the int range.
    return definition_limits::addSaturated(base, definition_limits::mulSaturated(perLevel->*key, L - 1));
}

// The floor comes after the scaling, so fractions of a step add up over the levels: base 1 with
// step 0.5 gives 1 at level 2 and 2 at level 3.
int SkillDefinition::levelFL(float SkillDefinition::*key, int L) const
{
    return floorToInt(levelF(key, L));
}

// Damage grows twice: first linearly by levelF, then by a bonus of L - 1 times the inflation. With
// an inflation of 0.1, level 3 passes a bonus of 0.2 to applyBonus. The floor comes last, so no
// fraction is lost between the two.
int SkillDefinition::levelD(float SkillDefinition::*key, float SkillDefinition::*inflation, int L) const
{
    // Without a PerLevel definition there is neither step nor inflation, and the level has no
    // influence.
    if (!perLevel)
        return floorToInt(this->*key);
    // Only the PerLevel definition's inflation counts, also at level 0.
    return floorToInt(GameRules::applyBonus(levelF(key, L), float(L - 1) * (perLevel->*inflation)));
}

// For multipliers whose base and step the caller has already looked up. The step counts only from
// level 2 on, so levels 0 and 1 both give the base.
float SkillDefinition::levelM(float base, float step, int L) const
{
    return base + (L > 1 && perLevel ? step : 0.0f) * float(L - 1);
}

// Power is a float field that is floored after scaling, while stamina below is an integer field
// and stays in integer arithmetic.
int SkillDefinition::getPower(int L) const
{
    return levelFL(&SkillDefinition::Power, L);
}
int SkillDefinition::getStamina(int L) const
{
    return levelI(&SkillDefinition::Stamina, L);
}
float SkillDefinition::getReuseTime(int L) const
{
    return levelF(&SkillDefinition::ReuseTime, L);
}
float SkillDefinition::getTotalTime(int L) const
{
    return levelF(&SkillDefinition::TotalTime, L);
}
float SkillDefinition::getUseCheckTime(int L) const
{
    return levelF(&SkillDefinition::UseCheckTime, L);
}
float SkillDefinition::getUseCheckChance(int L) const
{
    return levelF(&SkillDefinition::UseCheckChance, L);
}
float SkillDefinition::getSuccessChance(int L) const
{
    return levelF(&SkillDefinition::SuccessChance, L);
}
int SkillDefinition::getMinCharLevel(int L) const
{
    return levelI(&SkillDefinition::MinCharLevel, L);
}
int SkillDefinition::getPowerAdded(int L) const
{
    return levelI(&SkillDefinition::PowerAdded, L);
}
int SkillDefinition::getSteal(int L) const
{
    return levelI(&SkillDefinition::Steal, L);
}
int SkillDefinition::getChangePowerupTries(int L) const
{
    return levelI(&SkillDefinition::ChangePowerupTries, L);
}

// A flat amount that grows with the level, plus a share of the target's maximum health that does
// not. HealPercent is a fraction: 0.25 on a target with 400 maximum health adds 100.
int SkillDefinition::getHeal(int L, const Sentient* target) const
{
    int heal = levelI(&SkillDefinition::Heal, L);
    // A null target is allowed and leaves the share out; the skill's description relies on this to
    // show the flat amount alone.
    if (HealPercent > 0.0f && target)
        heal = definition_limits::toInt32Saturated(double(heal) + double(HealPercent) * double(target->maxHealth));
    return heal;
}

int SkillDefinition::getExplosionDamage(int L) const
{
    return levelI(&SkillDefinition::ExplosionDamage, L);
}
float SkillDefinition::getExplosionRange(int L) const
{
    return levelF(&SkillDefinition::ExplosionRange, L);
}
float SkillDefinition::getHateChange(int L) const
{
    return levelF(&SkillDefinition::HateChange, L);
}
float SkillDefinition::getSilentHateChange(int L) const
{
    return levelF(&SkillDefinition::SilentHateChange, L);
}
float SkillDefinition::getReduceAllHate(int L) const
{
    return levelF(&SkillDefinition::ReduceAllHate, L);
}
float SkillDefinition::getDamagePerExtraRage(int L) const
{
    return levelF(&SkillDefinition::DamagePerExtraRage, L);
}
float SkillDefinition::getCureEffectStrength(int L) const
{
    return levelF(&SkillDefinition::CureEffectStrength, L);
}
float SkillDefinition::getProjRadius(int L) const
{
    return levelF(&SkillDefinition::ProjRadius, L);
}
int SkillDefinition::getProjExtras(int L) const
{
    return levelFL(&SkillDefinition::ProjExtras, L);
}
float SkillDefinition::getMonsterTimeLimit(int L) const
{
    return levelF(&SkillDefinition::MonsterTimeLimit, L);
}
int SkillDefinition::getMonsterMaxCount(int L) const
{
    return levelFL(&SkillDefinition::MonsterMaxCount, L);
}

// Both the skill's level and the user's level raise the monster, and the sum is floored once. With
// MonsterLevel 1.5 and 0.5 per user level, skill level 1 and user level 4 give 1.5 + 1.5 = 3;
// flooring each part first would give 2.
int SkillDefinition::getMonsterLevel(int L, int userLevel) const
{
    return floorToInt(levelF(&SkillDefinition::MonsterLevel, L) + float(userLevel - 1) * MonsterLevelPerUserLevel);
}

float SkillDefinition::getPowerGainOnHit(int L) const
{
    return levelF(&SkillDefinition::PowerGainOnHit, L);
}
float SkillDefinition::getPowerGainOnCriticalHit(int L) const
{
    return levelF(&SkillDefinition::PowerGainOnCriticalHit, L);
}
float SkillDefinition::getPowerGainOnCrushingBlow(int L) const
{
    return levelF(&SkillDefinition::PowerGainOnCrushingBlow, L);
}
float SkillDefinition::getPowerGainOnDeepWounds(int L) const
{
    return levelF(&SkillDefinition::PowerGainOnDeepWounds, L);
}
float SkillDefinition::getPowerGainWhenHit(int L) const
{
    return levelF(&SkillDefinition::PowerGainWhenHit, L);
}
float SkillDefinition::getPowerGainWhenBlock(int L) const
{
    return levelF(&SkillDefinition::PowerGainWhenBlock, L);
}
float SkillDefinition::getPowerGainWhenParry(int L) const
{
    return levelF(&SkillDefinition::PowerGainWhenParry, L);
}
float SkillDefinition::getPowerGainOnKill(int L) const
{
    return levelF(&SkillDefinition::PowerGainOnKill, L);
}
float SkillDefinition::getDamageMultAll(int L) const
{
    return levelF(&SkillDefinition::DamageMultAll, L);
}

// The multiplier for one damage type. A common multiplier, if the definition has one, replaces the
// list of types entirely and is not added to it.
float SkillDefinition::getDamageMult(int L, DamageType type) const
{
    // The test looks at this definition's own value, so a PerLevel DamageMultAll alone does not
    // switch the list off.
    if (DamageMultAll != 0.0f)
        return getDamageMultAll(L);
    const int t = int(type);
    // The type indexes a fixed array, both here and in the PerLevel definition, so a value outside
    // it is answered with 0 before either is read.
    if (t < 0 || t >= damageTypeCount)
        return 0.0f;
    const float base = DamageMult[size_t(t)];
    if (L == 0)
        return base;
    return base + (perLevel ? perLevel->DamageMult[size_t(t)] : 0.0f) * float(L - 1);
}

int SkillDefinition::getMinDamage(int L) const
{
    return levelD(&SkillDefinition::MinDamage, &SkillDefinition::DamageInflation, L);
}
int SkillDefinition::getMaxDamage(int L) const
{
    return levelD(&SkillDefinition::MaxDamage, &SkillDefinition::DamageInflation, L);
}
int SkillDefinition::getProjMinDamage(int L) const
{
    return levelD(&SkillDefinition::ProjMinDamage, &SkillDefinition::ProjDamageInflation, L);
}
int SkillDefinition::getProjMaxDamage(int L) const
{
    return levelD(&SkillDefinition::ProjMaxDamage, &SkillDefinition::ProjDamageInflation, L);
}
int SkillDefinition::getProjRadiusMinDamage(int L) const
{
    return levelD(&SkillDefinition::ProjRadiusMinDamage, &SkillDefinition::ProjRadiusDamageInflation, L);
}
int SkillDefinition::getProjRadiusMaxDamage(int L) const
{
    return levelD(&SkillDefinition::ProjRadiusMaxDamage, &SkillDefinition::ProjRadiusDamageInflation, L);
}

// Looks up the same statistic in both definitions. At level 0 the base is returned, as in levelI.
int SkillDefinition::getStatChange(int L, CharacterStat stat) const
{
    const int base = StatChange.getStat(int(stat));
    if (!perLevel || L == 0)
        return base;
    return base + perLevel->StatChange.getStat(int(stat)) * (L - 1);
}

// StatMult holds thousandths: 1250 with a PerLevel value of 50 gives 1.25 + 2 * 0.05 = 1.35 at
// level 3. A statistic the definition leaves at 0 comes out as 0 from level 1 on, if its step is 0
// too.
float SkillDefinition::getStatMult(int L, CharacterStat stat) const
{
    // Level 0 answers with the neutral factor 1 and not with the base, unlike the other getters
    // here.
    if (L == 0)
        return 1.0f;
    const float base = float(StatMult.getStat(int(stat))) / 1000.0f;
    const float step = perLevel ? float(perLevel->StatMult.getStat(int(stat))) / 1000.0f : 0.0f;
    return levelM(base, step, L);
}

// With none set the result is 0, which is not the neutral 1 that getStatMult gives at level 0.
float SkillDefinition::getMaxDamageMult(int L, bool none) const
{
    return none ? 0.0f : getStatMult(L, CharacterStat::MaxDamage);
}

namespace {

// A dynamic statistic's value in one of the four lists; 0 outside them.
float dynamicValue(const std::array<float, dynamicStatCount>& list, DynamicStat stat)
{
    // The enum is turned into an int first so that negative values can be tested as well as those
    // past the end.
    const int d = int(stat);
    return d >= 0 && d < dynamicStatCount ? list[size_t(d)] : 0.0f;
}

}  // namespace

float SkillDefinition::getDynamicStatChange(int L, DynamicStat stat) const
{
    const float base = dynamicValue(DynamicStatChange, stat);
    if (L == 0)
        return base;
    return base + (perLevel ? dynamicValue(perLevel->DynamicStatChange, stat) : 0.0f) * float(L - 1);
}

float SkillDefinition::getDefendingDynamicStatChange(int L, DynamicStat stat) const
{
    const float base = dynamicValue(DefendingDynamicStatChange, stat);
    if (L == 0)
        return base;
    return base + (perLevel ? dynamicValue(perLevel->DefendingDynamicStatChange, stat) : 0.0f) * float(L - 1);
}

// Goes through levelM, so at level 0 it gives the base and not the 1 of getStatMult. A result of 0
// stands for no multiplier where the description reads it.
float SkillDefinition::getDynamicStatMult(int L, DynamicStat stat) const
{
    return levelM(dynamicValue(DynamicStatMult, stat), perLevel ? dynamicValue(perLevel->DynamicStatMult, stat) : 0.0f,
                  L);
}

float SkillDefinition::getDefendingDynamicStatMult(int L, DynamicStat stat) const
{
    return levelM(dynamicValue(DefendingDynamicStatMult, stat),
                  perLevel ? dynamicValue(perLevel->DefendingDynamicStatMult, stat) : 0.0f, L);
}

// Adds to what the sum already holds, so the caller must set it to a start value and can collect
// several skills in it. With skip set the sum stays as it was.
void SkillDefinition::addDynamicStatChange(int L, bool skip, DynamicStat stat, float& sum) const
{
    if (!skip)
        sum += getDynamicStatChange(L, stat);
}

void SkillDefinition::addDefendingDynamicStatChange(int L, bool skip, DynamicStat stat, float& sum) const
{
    if (!skip)
        sum += getDefendingDynamicStatChange(L, stat);
}

// The two ends of the range are scaled and floored independently before they go into the list.
void SkillDefinition::addDamage(int L, DamageList& damage) const
{
    damage.add(getMinDamage(L), getMaxDamage(L), DamageType_);
}

void SkillDefinition::addProjectileDamage(int L, DamageList& damage) const
{
    damage.add(getProjMinDamage(L), getProjMaxDamage(L), ProjDamageType);
}

// The radius damage has its own range and inflation but shares the damage type of the projectile.
void SkillDefinition::addRadiusDamage(int L, DamageList& damage) const
{
    damage.add(getProjRadiusMinDamage(L), getProjRadiusMaxDamage(L), ProjDamageType);
}

// Takes the range from the changes to the damage statistics, not from the MinDamage and MaxDamage
// fields that addDamage uses. A kind other than 1 adds nothing.
void SkillDefinition::addStatDamage(int L, int kind, DamageList& damage) const
{
    if (kind == 1)
        damage.add(getStatChange(L, CharacterStat::MinDamage), getStatChange(L, CharacterStat::MaxDamage),
                   DamageType::Physical);
}
