/*
 * Builds the tooltip of a skill by appending to a string the caller supplies, so the order of the
 * calls is the layout. appendSkillDescription derives the level from the statistics, writes the
 * head and, if the rules show details, the general requirements, then has appendSkillLevelEffects
 * write the current and the next level before the price of the next point ends the text. The
 * numbers for a level come mostly from SkillDefinition's getters, which keeps the tooltip in step
 * with the formulas the game uses. Names between $$ are keys for localised text, and each colour
 * that is opened is closed again with the pop code.
 */
#include "skills/SkillDescription.h"

#include <cmath>

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/Stats.h"
#include "items/Money.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "skills/StatusEffectDefinition.h"
#include "skills/StatusEffectDescription.h"

namespace {

// Colours of the tooltip: short of something, enough, a marker, done, back.
constexpr int colourShort = 1;
constexpr int colourEnough = 2;
constexpr int colourMaxed = 61;
constexpr int colourPassive = 121;
constexpr int colourPop = 145;
// The range line's foot when the rules give none; the rules' UnitsPerFoot
// follows the world's own scale (the starter's cell is a metre).
constexpr float defaultUnitsPerFoot = 16.0f;
// The statistics loop stops here, so a statistic with a higher number does not appear in the
// tooltip.
constexpr int describedStatCount = 135;
// Bits of the requirement masks from this number up are not listed. It must stay at or below 32,
// as the masks are shifted by the index.
constexpr int requirementStateCount = 27;

String colour(int n)
{
    return ColorSystem::getColorCode(n);
}
String timeText(float seconds)
{
    return formatSeconds(seconds, false, 0.05f);
}
// Callers test the raw multiplier for 0 and convert it only afterwards, then print the result
// times 100 as a signed percentage.
float shown(float m)
{
    return GameRules::bonusToMult(m, true);
}

void line(String& text, const String& part)
{
    text += part;
    text += "\n";
}

// The same rule as SkillDefinition::getMaxLevel. Callers check for a value above 0 first, as
// anything else means there is no highest level.
int topLevel(const SkillDefinition& skill)
{
    return skill.BasicSkill ? 1 : skill.MaxSkillLevel;
}

// Classes name their power themselves; without a class the general localised word stands in.
String powerName(const CharacterClass* characterClass)
{
    return characterClass ? characterClass->PowerName : String("$$Power$$");
}

// Only the first match is written, so the order is a ranking. The combination of Self and
// NeedsFriend must be tested before Self alone, or it would never be reached. NeedsFriend without
// Self writes nothing.
void appendTarget(const SkillDefinition& s, String& text)
{
    if (s.AllEnemies)
        text += "$$TargetAllEnemiesInRange$$\n";
    else if (s.NeedsEnemy)
        text += "$$TargetCurrentEnemy$$\n";
    else if (s.NeedsDeadBody)
        text += "$$TargetDeadBody$$\n";
    else if (s.AllAllies)
        text += "$$TargetAllAllies$$\n";
    else if (s.AllPets)
        text += "$$TargetAllPets$$\n";
    else if (s.Self && s.NeedsFriend)
        text += "$$TargetSelfOrFriend$$\n";
    else if (s.Self)
        text += "$$TargetSelf$$\n";
    else if (s.NeedsLockAbleObject)
        text += "$$TargetLockableObject$$\n";
}

// The states of which one is required. The distraction states are steps of
// one scale: the lowest one listed stands for those above it.
void appendOneOfStates(uint32_t mask, String& text)
{
    const int minor = int(EntityState::EnemyMinorDistraction);
    const int decent = int(EntityState::EnemyDecentDistraction);
    const int major = int(EntityState::EnemyMajorDistraction);
    Array<int> states;
    for (int s = 0; s < requirementStateCount; ++s) {
        if (!((mask >> s) & 1u))
            continue;
        const bool hasMinor = (mask >> minor) & 1u;
        const bool hasDecent = (mask >> decent) & 1u;
        // A lower step makes the higher ones redundant: with minor and major in the mask only
        // minor is kept, and it is later written as "at least" minor.
        if ((s == decent && hasMinor) || (s == major && (hasMinor || hasDecent)))
            continue;
        states.push_back(s);
    }
    // The heading counts what is left after the reduction, so a mask with several distraction
    // steps can still read as a single requirement.
    text += states.count() == 1 ? "$$Requires$$:" : "$$RequiresOne$$:";
    const int count = states.count();
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            text += " ";
        } else {
            text += ",";
            // Breaks the line before the third, fifth and so on, which puts two states on each
            // line.
            if (i % 2 == 0)
                text += "\n  ";
            else
                text += " ";
        }
        if (i == count - 1 && i > 0)
            text += "$$or$$ ";
        const int s = states[size_t(i)];
        // Major is the top of the scale and gets no "at least".
        if (s == minor || s == decent)
            text += "$$AtLeast$$ ";
        text += entityStateToName(EntityState(s), true);
    }
    text += "\n";
}

void appendAttributeBonus(const SkillDefinition& s, String& text)
{
    const float v = s.StatChangePerAttributeChange;
    if (v == 0.0f)
        return;
    const String stat = characterStatToName(s.StatChangePerAttributeStat, true);
    const String attribute = characterStatToName(s.StatChangePerAttributeAttribute, true);
    // A change to maximum damage is stored as a fraction and shown times 100: 0.05 becomes +5.0.
    // Other statistics are shown as stored, and positive values up to 0.1 get a second decimal,
    // since 0.04 would otherwise read as +0.0.
    if (s.StatChangePerAttributeStat == CharacterStat::MaxDamage)
        text += LocSystem::buildKey("MaxDamagePerAttribute", "%+.1f %s %s", double(100.0f * v), stat.c_str(),
                                    attribute.c_str());
    else if (v > 0.1f || v <= 0.0f)
        text += LocSystem::buildKey("StatChangePerAttribute", "%+.1f %s %s", double(v), stat.c_str(),
                                    attribute.c_str());
    else
        text += LocSystem::buildKey("StatChangePerAttribute", "%+.2f %s %s", double(v), stat.c_str(),
                                    attribute.c_str());
    text += "\n";
}

}  // namespace

// The level is worked out here from the statistics and levelStat. At level 0 the text says that
// the skill is missing and still shows what level 1 would bring.
void appendSkillDescription(const SkillDefinition& s, const Stats& stats, const CharacterClass* characterClass,
                            int levelStat, bool noMoney, String& text)
{
    const int L = s.getLevelFromStats(stats, levelStat);
    text += makeTextCode('f', 7);
    text += s.BaseName;
    // Without a PerLevel definition the numbers do not change with the level, so it is not worth a
    // mention in the title.
    if (L > 0 && s.getPerLevel())
        text += " - " + LocSystem::buildKey("SkillLevel", "%d", L);
    text += "\n";
    if (!s.Desc.empty())
        text += "\n" + s.Desc + "\n";
    text += "\n";
    if (s.Passive)
        text += colour(colourPassive) + "$$PassiveSkill$$\n" + colour(colourPop);

    const GameRules* rules = GameRules::instance();
    if (rules->ShowSkillDetails) {
        s.appendRequiredLevelText(true, 1, stats, text);
        // A cost that is equal at levels 1 and 2 is printed once up here; appendSkillLevelEffects
        // makes the opposite test and prints it per level. A passive skill that costs nothing gets
        // no line.
        if (s.getPower(1) == s.getPower(2) && !(s.Passive && s.getPower(L) == 0))
            line(text, LocSystem::buildKey("PowerNeededX", "%s %d", powerName(characterClass).c_str(), s.getPower(L)));
        if (s.getStamina(1) == s.getStamina(2) && s.getStamina(L) != 0)
            line(text, LocSystem::buildKey("StaminaNeededX", "%d", s.getStamina(L)));
        appendTarget(s, text);
        if (s.MinRange > 0.0f || s.MaxRange > 0.0f) {
            // Ranges are stored in world units. With the fallback of 16 units to a foot, a
            // MaxRange of 160 reads as 10 feet.
            const float unitsPerFoot = rules && rules->UnitsPerFoot > 0.0f ? rules->UnitsPerFoot : defaultUnitsPerFoot;
            text += LocSystem::buildKey("RangeInFeet", "%.0f %.0f", double(s.MinRange / unitsPerFoot),
                                        double(s.MaxRange / unitsPerFoot));
            if (s.UseMousePosition)
                text += " ($$CenteredAtMouseCurser$$)";
            text += "\n";
        }
        text += "\n";
        if (s.ExtraEnemies == 1)
            text += "$$HitsOneExtraNearbyEnemy$$\n";
        else if (s.ExtraEnemies > 1)
            line(text, LocSystem::buildKey("HitsXExtraNearbyEnemies", "%d", s.ExtraEnemies));
        if (s.Interrupt)
            text += "$$InterruptsSpells$$\n";
        // The time comes from the character's statistics and not from the skill, in thousandths:
        // 1500 is shown as 1.50.
        if (s.ShowAttackTime)
            text.appendFormat("$$AttackTime$$: %0.2f\n",
                              double(stats.getStat(int(CharacterStat::AttackSpeed))) / 1000.0);
        if (s.RequiredEntityStateOne != 0)
            appendOneOfStates(s.RequiredEntityStateOne, text);
        // Here every state counts, so the distraction steps are not reduced as they are in
        // appendOneOfStates.
        if (s.RequiredEntityStateAll != 0) {
            text += "$$RequiresAll$$:";
            for (int i = 0; i < requirementStateCount; ++i)
                if ((s.RequiredEntityStateAll >> i) & 1u)
                    (text += " ") += entityStateToName(EntityState(i), true);
            text += "\n";
        }
        appendAttributeBonus(s, text);
        if (L > 0) {
            text.appendFormat("$$AtCurrentSkillLevel$$ (%d)\n", L);
            appendSkillLevelEffects(s, L, stats, characterClass, text);
        } else {
            text += colour(colourShort) + "$$DontHaveThisSkill$$\n" + colour(colourPop);
        }
        const int top = topLevel(s);
        // At the highest level there is no next block. A skill without a limit never gets here and
        // always shows the next level.
        if (top > 0 && L >= top) {
            text += colour(colourMaxed) + "\n$$SkillMaxed$$" + colour(colourPop);
        } else {
            text.appendFormat("\n$$AtNextSkillLevel$$ (%d)\n", L + 1);
            appendSkillLevelEffects(s, L + 1, stats, characterClass, text);
            if (top > 0)
                text.appendFormat("$$MaxSkillLevel$$: %d\n", top);
        }
    }
    // Outside the details block, so the price appears even when the rules hide everything else. It
    // derives the level again itself and adds nothing at the highest level.
    appendSkillIncreaseCostText(s, stats, levelStat, noMoney, text);
}

// Describes the skill as it would be at level N, which need not be the level the character has.
// The character's own level is taken from the statistics and stays the same for both blocks, so a
// comparison of the two shows the effect of the skill level alone.
void appendSkillLevelEffects(const SkillDefinition& s, int N, const Stats& stats, const CharacterClass* characterClass,
                             String& text)
{
    const String power = powerName(characterClass);
    const int characterLevel = stats.getStat(int(CharacterStat::Level));
    const GameRules* rules = GameRules::instance();
    s.appendRequiredLevelText(false, N, stats, text);
    // Only costs that change with the level belong here; constant ones are already in the head of
    // the tooltip.
    if (!s.Passive) {
        if (s.getPower(1) != s.getPower(2))
            line(text, LocSystem::buildKey("PowerNeededX", "%s %d", power.c_str(), s.getPower(N)));
        if (s.getStamina(1) != s.getStamina(2))
            line(text, LocSystem::buildKey("StaminaNeededX", "%d", s.getStamina(N)));
    }

    for (int i = 0; i < describedStatCount; ++i) {
        const CharacterStat stat = CharacterStat(i);
        const String name = characterStatToName(stat, true);
        // Only gains are listed; a change of 0 or below leaves no line.
        if (const int value = s.getStatChange(N, stat); value > 0) {
            text.appendFormat("+%d %s\n", value, name.c_str());
            // The bonus alone says little, so the resulting chance against the character's own
            // level is added beneath it. The chance is a fraction and is shown times 100.
            if (stat == CharacterStat::DisarmTrap) {
                text += "  ";
                line(text, LocSystem::buildKey("ChanceToDisarmTrap", "%.1f%% %d",
                                               double(100.0f * GameRules::getDisarmTrapChance(characterLevel, value)),
                                               characterLevel));
            } else if (stat == CharacterStat::LockPicking) {
                text += "  ";
                line(text, LocSystem::buildKey("ChanceToPickLock", "%.1f%% %d",
                                               double(100.0f * rules->getLockPickChance(characterLevel, value)),
                                               characterLevel));
            }
        }
        // The raw entries are tested first because getStatMult answers 1 at level 0 for every
        // statistic, which would otherwise list them all.
        if (s.StatMult.getStat(i) != 0 || (s.getPerLevel() && s.getPerLevel()->StatMult.getStat(i) != 0))
            if (const float m = s.getStatMult(N, stat); m != 0.0f)
                text.appendFormat("%+.0f%% %s\n", double(100.0f * shown(m)), name.c_str());
    }

    for (int d = 0; d < dynamicStatCount; ++d) {
        const DynamicStat stat = DynamicStat(d);
        const String name = dynamicStatToName(stat, true);
        if (const float change = s.getDynamicStatChange(N, stat); change > 0.0f) {
            // This label contains the name of the class's power, so it can be built only when a
            // class is known.
            const String label = stat == DynamicStat::ExtraPowerGainChance && characterClass
                                     ? LocSystem::buildKey("ExtraPowerGainChanceFormat", "%s", power.c_str())
                                     : name;
            // Three ways of storing the value: extra damage is a plain amount, the in-combat gain
            // is a fraction, so 0.15 reads +15.0%, and the others are percentages already, so 5
            // reads +5.0%.
            if (stat == DynamicStat::ExtraDamage)
                text.appendFormat("+%.0f %s\n", double(change), label.c_str());
            else if (stat == DynamicStat::InCombatPowerGainMult)
                text.appendFormat("+%.1f%% %s\n", double(100.0f * change), label.c_str());
            else
                text.appendFormat("+%.1f%% %s\n", double(change), label.c_str());
        }
        if (const float mult = s.getDynamicStatMult(N, stat); mult != 0.0f)
            text.appendFormat("%+.0f%% %s\n", double(100.0f * shown(mult)), name.c_str());
        // A positive defending change is worded as a loss for the enemy, which is why it carries
        // no sign.
        if (const float change = s.getDefendingDynamicStatChange(N, stat); change > 0.0f)
            line(text, LocSystem::buildKey("XPercentLessChanceOfEnemyStat", "%.1f %s", double(change), name.c_str()));
        if (const float mult = s.getDefendingDynamicStatMult(N, stat); mult != 0.0f)
            line(text,
                 LocSystem::buildKey("XChanceOfEnemyStat", "%+.0f%% %s", double(100.0f * shown(mult)), name.c_str()));
    }

    // The condition is the one getDamageMult uses. With a common multiplier that method returns
    // the same number for every type, so the list below would only repeat it.
    if (const float all = s.getDamageMultAll(N); s.DamageMultAll != 0.0f) {
        text.appendFormat("%+.0f%% $$damage$$\n", double(100.0f * shown(all)));
    } else {
        for (int t = 0; t < damageTypeCount; ++t)
            if (const float m = s.getDamageMult(N, DamageType(t)); m != 0.0f)
                line(text, LocSystem::buildKey("PercentDamageType", "%+.0f%% $$%s$$", double(100.0f * shown(m)),
                                               damageTypeName(DamageType(t)).c_str()));
    }
    if (const float rage = N == 0 ? s.DamagePerExtraRage : s.getDamagePerExtraRage(N); rage > 0.0f)
        text.appendFormat("%+.1f $$ExtraDamagePerRage$$\n", double(rage));
    // The definition's own value decides whether the line appears, and the value at level N is
    // what it shows. The lines for power added, healing, times and damage work in the same way.
    if (s.CureEffectStrength > 0.0f)
        if (const float v = s.getCureEffectStrength(N); v > 0.0f) {
            // A named effect replaces the list of types. Without a name each type gets its own
            // line with the full strength, which is not divided among them.
            if (!s.CureEffectName.empty())
                line(text,
                     LocSystem::buildKey("CuresXDamageTypePerSec", "%.1f $$%s$$", double(v), s.CureEffectName.c_str()));
            else
                for (DamageType type : s.CureEffectDamageType)
                    line(text, LocSystem::buildKey("CuresXDamageTypePerSec", "%.1f $$%s$$", double(v),
                                                   damageTypeName(type).c_str()));
        }
    if (const float hate = s.getHateChange(N); hate != 0.0f)
        text.appendFormat("%+.0f $$EnemyHate$$\n", double(hate));
    if (s.PowerAdded != 0)
        line(text, LocSystem::buildKey(s.PowerAddedOnKill ? "AddsPowerIfKillingBlow" : "AddsPower", "%d %s",
                                       s.getPowerAdded(N), power.c_str()));
    if (s.HaltsPowerDrop)
        text += "$$HaltsMomentumDrop$$\n";
    if (s.ProjMinDamage > 0.0f || s.ProjMaxDamage > 0.0f)
        line(text, LocSystem::buildKey("SkillXToYDamageType", "%d %d $$%s$$", s.getProjMinDamage(N),
                                       s.getProjMaxDamage(N), damageTypeName(s.ProjDamageType).c_str()));
    // Damage and radius belong together, so a projectile without area damage shows no radius
    // either.
    if (s.ProjRadiusMinDamage > 0.0f || s.ProjRadiusMaxDamage > 0.0f) {
        line(text, LocSystem::buildKey("SkillXToYDamageTypeWithinRadius", "%d %d $$%s$$", s.getProjRadiusMinDamage(N),
                                       s.getProjRadiusMaxDamage(N), damageTypeName(s.ProjDamageType).c_str()));
        line(text, LocSystem::buildKey("SkillProjectileRadius", "%.0f", double(s.getProjRadius(N))));
    }
    if (s.MinDamage > 0.0f || s.MaxDamage > 0.0f)
        line(text, LocSystem::buildKey("SkillXToYDamageType", "%d %d $$%s$$", s.getMinDamage(N), s.getMaxDamage(N),
                                       damageTypeName(s.DamageType_).c_str()));
    // Tests the floored value at level N, so a fraction below 1 shows nothing until enough levels
    // have added up.
    if (const int extras = s.getProjExtras(N); extras > 0)
        text.appendFormat("$$ExtraProjectiles$$: %d\n", extras);
    // There is no target in a tooltip, so the share of maximum health is left out and only the
    // flat amount is shown.
    if (s.Heal > 0)
        text.appendFormat("$$Healing$$: %d\n", s.getHeal(N, nullptr));
    // Stored as a fraction: 0.3 is shown as 30%.
    if (s.ReduceAllHate > 0.0f)
        text.appendFormat("$$ReducesHate$$ %.0f%%\n", double(100.0f * s.getReduceAllHate(N)));
    if (s.TotalTime > 0.0f)
        text += "$$Time$$: " + timeText(s.getTotalTime(N)) + "\n";
    if (s.ReuseTime > 0.0f)
        text += "$$ReuseTime$$: " + timeText(s.getReuseTime(N)) + "\n";
    if (const float success = s.getSuccessChance(N); success > 0.0f)
        line(text, LocSystem::buildKey("SkillSuccessChanceX", "%.1f", double(100.0f * success)));
    // The effect has a PerLevel definition of its own, which is handed on with N so that its
    // numbers belong to the same level as the rest of the block.
    if (s.statusEffect)
        text += buildStatusEffectDescription(*s.statusEffect, s.statusEffectPerLevel, N, characterLevel,
                                             characterClass);
    if (s.monsterStatusEffectData)
        text += buildStatusEffectDescription(*s.monsterStatusEffectData, s.monsterStatusEffectPerLevel, N,
                                             characterLevel, characterClass);
    // Uses the character's present level, so the line can change as the character advances without
    // a point being spent. A result of 0 means the skill has no monster level to show.
    if (const int monsterLevel = s.getMonsterLevel(N, characterLevel); monsterLevel > 0)
        text.appendFormat("$$SkillMonsterLevel$$: %d\n", monsterLevel);
    if (const int most = s.getMonsterMaxCount(N); most > 0)
        text.appendFormat("$$SkillMonsterMaxCount$$: %d\n", most);
    if (const float limit = s.getMonsterTimeLimit(N); limit > 0.0f)
        text.appendFormat("$$SkillMonsterTimeLimit$$: %.1f\n", double(limit));
}

// Skills come in two kinds: those bought with skill points, which show a price, and those that
// follow a statistic, which show how much of it is lacking.
void appendSkillIncreaseCostText(const SkillDefinition& s, const Stats& stats, int levelStat, bool noMoney,
                                 String& text)
{
    const int L = s.getLevelFromStats(stats, levelStat);
    const int top = topLevel(s);
    // Nothing can be bought beyond the highest level; a limit of 0 or less does not stop here.
    if (top > 0 && L >= top)
        return;
    String part;
    if (s.StatReq == CharacterStat::None) {
        // The price of level L + 1: BaseCost 2 with an increase of 1 gives 5 at level 3.
        const int points = s.BaseCost + L * s.CostIncreasePerLevel;
        part += colour(stats.getStat(int(CharacterStat::SkillPointsLeft)) < points ? colourShort : colourEnough);
        part.appendFormat("\n  $$SkillPoints$$: %d", points);
        part += colour(colourPop);
        const GameRules* rules = GameRules::instance();
        if (!noMoney) {
            // Fractions of the smallest coin are dropped, and a price that comes to 0 gets no
            // line.
            const int money = int(std::floor(rules->getPointsValueInt(ItemValueType::Training, points)));
            if (money > 0) {
                part += colour(stats.getStat(int(CharacterStat::Money)) < money ? colourShort : colourEnough);
                part += "\n  $$Money$$: " + formatMoney(money, false);
                part += colour(colourPop);
            }
        }
    } else {
        // The need for level L + 1: PointsReq 10 with 5 per level gives 20 at level 2, so a
        // statistic of 17 leaves 3 missing. At level 0 only PointsReq counts.
        int need = s.PointsReq;
        if (s.getPerLevel() && L > 0)
            need += L * s.getPerLevel()->PointsReq;
        const int missing = std::max(0, need - stats.getStat(int(s.StatReq)));
        part += colour(colourShort);
        part += LocSystem::buildKey("XMoreStatRequired", "%d %s", missing,
                                    characterStatToName(s.StatReq, true).c_str());
        // Only the word for level takes a plural ending here. It is appended directly to the name,
        // so it must come before the colour is closed.
        if (s.StatReq == CharacterStat::Level)
            if (const LocSystem* loc = LocSystem::instance())
                part += loc->getPluralEnding(missing);
        part += colour(colourPop);
    }
    if (!part.empty())
        text += "$$CostForNextPoint$$: " + part;
}
