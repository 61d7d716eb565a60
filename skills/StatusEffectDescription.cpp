/*
 * Builds the player's description of a status effect by appending to one String, from the duration
 * down to the raid condition, so the order of the code is the order of the text. A small scaling
 * object combines the effect's own numbers with those of the per-level object, and the helpers
 * above the main function turn enum indices and times into text. An effect that carries its own
 * description can end the text early, before the detail lines. Names are written as $$...$$
 * placeholders or through LocSystem::buildKey, so nothing is translated here.
 */
#include "skills/StatusEffectDescription.h"

#include <cmath>

#include "foundation/LocSystem.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The statistics a description lists.
constexpr int describedStatCount = 135;

// Duration, time left and tick times go through this one call, so they are rounded and formatted
// alike.
String timeText(float seconds)
{
    return formatSeconds(seconds, false, 0.05f);
}

// The display form of a multiplier bonus: x for x >= 0, 1 / (1 - x) - 1 below.
float chance(float x)
{
    // With the formula above, 0.25 stays 0.25 and prints as +25%, while -0.25 becomes 1 / 1.25 - 1
    // = -0.2 and prints as -20%. A malus can thus approach -100% but not reach it.
    return GameRules::bonusToMult(x, true);
}

String statName(int s)
{
    return characterStatToName(CharacterStat(s), true);
}
String dynamicName(int d)
{
    return dynamicStatToName(DynamicStat(d), true);
}

// An index past the end reads as 0, so a list that is empty or shorter than the enum is allowed
// and the callers treat the rest as unset.
float at(const StatusEffectValues::DynamicStatValues& values, int index)
{
    return index >= 0 && index < int(values.size()) ? values[size_t(index)] : 0.0f;
}

// Numbers of the effect at the level: its own plus (L - 1) times the
// per-level object's, when there is one and L > 1.
struct Scaler {
    // Both objects are borrowed, so a Scaler must not outlive the effect it was made from.
    const StatusEffectBase& own;
    const StatusEffectBase* perLevel;
    int level;

    // Guards the access to perLevel in the operators below: a null object or level 1 leaves the
    // effect's own number unchanged.
    bool scales() const { return perLevel && level > 1; }
    // Takes a pointer to member so that the same field is read from both objects. With 10 in the
    // effect, 2 in the per-level object and level 4 the result is 10 + 3 * 2 = 16.
    float operator()(float StatusEffectBase::*field) const
    {
        return own.*field + (scales() ? float(level - 1) * (perLevel->*field) : 0.0f);
    }
    // The overload for int fields keeps the sum in integers, so the result fits the %d formats.
    int operator()(int StatusEffectBase::*field) const
    {
        return own.*field + (scales() ? (level - 1) * (perLevel->*field) : 0);
    }
    // For numbers that are not plain fields, such as array elements and stat lookups. The
    // arguments are evaluated before the call, so the caller has to test perLevel for null itself
    // and pass 0.
    float value(float mine, float perLevelValue) const
    {
        return mine + (scales() ? float(level - 1) * perLevelValue : 0.0f);
    }
    int value(int mine, int perLevelValue) const { return mine + (scales() ? (level - 1) * perLevelValue : 0); }
};

void appendLine(String& text, const String& line)
{
    text += line;
    text += "\n";
}

}  // namespace

// The stat, dynamic stat and damage type lines are decided by the effect's own value and then
// print the scaled one. Most single fields further down are scaled first and tested afterwards.
// Keep this difference in mind when adding a line.
String buildStatusEffectDescription(const StatusEffectBase& effect, const StatusEffectBase* perLevel, int level,
                                    int referenceLevel, const CharacterClass* characterClass)
{
    using SE = StatusEffectBase;
    const Scaler scaled{effect, perLevel, level};
    // Without a class the general placeholder stands in for the name of the power resource.
    const String power = characterClass ? characterClass->PowerName : String("$$Power$$");
    String text;

    // Not const, because the strength rule below may stretch or shrink it, and the tick count and
    // the "over Y" lines have to use the changed duration.
    float duration = scaled(&SE::TotalTime);
    const float tick = scaled(&SE::TickTime);
    if (duration > 0.0f && !effect.Forever) {
        // The effect's own StrengthTime switches the rule on, while the scaled one feeds it. The
        // reference level is then printed beside the duration, since the number holds for that
        // level only.
        if (effect.StrengthTime > 0.0f)
            duration *= effect.getStrengthMult(scaled(&SE::StrengthTime), referenceLevel);
        text += formatString("$$Duration$$: %s", timeText(duration).c_str());
        if (effect.StrengthTime > 0.0f)
            text += " (" + LocSystem::buildKey("LevelXEnemy", "%d", referenceLevel) + ")";
        text += "\n";
        // The line is left out when no time is left, as for an effect that is not running.
        if (const float left = effect.getTimeLeft(); left > 0.0f)
            text += formatString("$$TimeLeft$$: %s\n", timeText(left).c_str());
    }
    // Whole ticks that fit into the duration: 10 seconds at 3 seconds a tick give 3. A missing
    // tick time gives 0 instead of a division by zero.
    const int ticks = tick > 0.0f ? int(std::floor(duration / tick)) : 0;
    if (!effect.Desc.empty())
        text += "\n" + effect.Desc + "\n";
    const GameRules* rules = GameRules::instance();
    // A written description replaces the detail lines unless the rules ask for both. The duration
    // lines have already been added and stay in either case.
    if (!effect.Desc.empty() && !(rules->ShowStatusEffectDetails))
        return text;

    // The chance only decides whether the line appears; its size is not shown.
    if (effect.ItemDamageChance > 0.0f)
        text += "$$DamagesItems$$\n";

    for (int s = 0; s < describedStatCount; ++s) {
        const String name = statName(s);
        const int own = effect.StatChange.getStat(s);
        if (own != 0) {
            const int v = scaled.value(own, perLevel ? perLevel->StatChange.getStat(s) : 0);
            // Relies on the enum: ExtraMoney and the two stats after it are percentages, so
            // inserting a value between them would change how they print.
            if (s >= int(CharacterStat::ExtraMoney) && s <= int(CharacterStat::ExtraMoney) + 2)
                text += formatString("%+d%% %s\n", v, name.c_str());
            else if (s == int(CharacterStat::HealthRegen))
                text += formatString("%+.1f %s\n", float(v) / 100.0f, name.c_str());
            else
                text += formatString("%+d %s\n", v, name.c_str());
        }
        // Multipliers are held in thousandths: 250 is 0.25 and prints as +25%.
        if (const int ownMult = effect.StatMult.getStat(s); ownMult != 0) {
            float m = float(ownMult) / 1000.0f;
            const int perMult = perLevel ? perLevel->StatMult.getStat(s) : 0;
            // The per-level part is added before chance() converts the sum, because the conversion
            // is not linear below zero. For example 250 with 50 per level at level 3 is 0.25 +
            // 0.1, shown as +35%.
            if (perMult != 0 && scaled.scales())
                m += float(level - 1) * float(perMult) / 1000.0f;
            text += formatString("%+.0f%% %s\n", chance(m) * 100.0f, name.c_str());
        }
    }

    for (int d = 0; d < dynamicStatCount; ++d) {
        const String name = dynamicName(d);
        // Reads the same list from the per-level object at the current index, or 0 when there is
        // no such object.
        const auto perValue = [&](const StatusEffectValues::DynamicStatValues SE::*list) {
            return perLevel ? at(perLevel->*list, d) : 0.0f;
        };
        // Changes print as a chance and need a positive value, whereas the multipliers below print
        // for either sign.
        if (const float own = at(effect.DynamicStatChange, d); own > 0.0f)
            appendLine(text,
                       LocSystem::buildKey("XChanceOfDynamicStat", "%.1f%% %s",
                                           double(scaled.value(own, perValue(&SE::DynamicStatChange))), name.c_str()));
        if (const float own = at(effect.DynamicStatMult, d); own != 0.0f) {
            float x = chance(scaled.value(own, perValue(&SE::DynamicStatMult))) * 100.0f;
            // The sign is turned for display, so a stored bonus of 0.25 reads as -25%.
            if (d == int(DynamicStat::EscapeNotice))
                x = -x;
            // With a class known, the line names that class's own power instead of the general
            // stat name.
            const String label = d == int(DynamicStat::PowerGainMult) && characterClass ? String(power + " $$Gain$$")
                                                                                        : name;
            text += formatString("%+.0f%% %s\n", x, label.c_str());
        }
        if (const float own = at(effect.DefendingDynamicStatChange, d); own > 0.0f)
            appendLine(text, LocSystem::buildKey("XChanceOfDynamicStat", "%.1f%% %s",
                                                 double(scaled.value(own, perValue(&SE::DefendingDynamicStatChange))),
                                                 name.c_str()));
        if (const float own = at(effect.DefendingDynamicStatMult, d); own != 0.0f)
            text += formatString("%+.0f%% %s\n",
                                 chance(scaled.value(own, perValue(&SE::DefendingDynamicStatMult))) * 100.0f,
                                 name.c_str());
    }

    const float health = scaled(&SE::HealthChange);
    // Inflation does not follow the usual sum: once the effect scales and health changes, (L - 1)
    // times the per-level inflation takes the place of the effect's own. Testing scales() first
    // also keeps a null perLevel from being read.
    const float inflation = scaled.scales() && health != 0.0f ? float(level - 1) * perLevel->HealthChangeInflation
                                                              : effect.HealthChangeInflation;
    const float amount = GameRules::applyBonus(health, inflation);
    // Damage is quoted per tick with its sign removed, healing as a total over the duration. At 4
    // health a tick, 2 seconds a tick and 10 seconds the line says 5 * 4 = 20.
    if (amount < 0.0f) {
        if (effect.DamageType == ::DamageType::Physical)
            appendLine(text, LocSystem::buildKey("XDamageEveryY", "%.1f %s", double(-amount), timeText(tick).c_str()));
        else
            appendLine(text, LocSystem::buildKey("XDamageEveryYTypeZ", "%.1f %s $$%s$$", double(-amount),
                                                 timeText(tick).c_str(), damageTypeName(effect.DamageType).c_str()));
    } else if (amount > 0.0f) {
        // An endless effect has no total to quote, so the amount itself is printed.
        if (effect.Forever)
            appendLine(text, LocSystem::buildKey("XHealthEachSecond", "+%.1f", double(amount)));
        else
            appendLine(text, LocSystem::buildKey("XHealthOverY", "+%.1f %s", double(float(ticks) * amount),
                                                 timeText(duration).c_str()));
    }
    // The share is per tick and is divided by the tick time to give a rate per second: 0.02 every
    // 4 seconds prints as 0.5%. The tick > 0 test protects that division.
    if (const float p = effect.HealthChangePercent; p != 0.0f && tick > 0.0f) {
        const float x = p * 100.0f / tick;
        if (p > 0.0f)
            appendLine(text, LocSystem::buildKey("RegeneratesXHealthPerSecond", "%.1f%%", double(x)));
        else
            text += formatString("%.1f%% $$DamagePerSecond$$\n", x);
    }
    if (const float steal = scaled(&SE::LifeSteal); steal > 0.0f)
        text += formatString("%.0f%% $$LifeStolenPerHit$$\n", steal * 100.0f);
    // A drain prints too, with its minus sign, because any value but zero passes.
    if (const float p = scaled(&SE::PowerChange); p != 0.0f) {
        if (effect.Forever)
            appendLine(text, LocSystem::buildKey("XPowerEveryY", "%.1f %s %s", double(p), power.c_str(),
                                                 timeText(effect.TickTime).c_str()));
        else
            appendLine(text, LocSystem::buildKey("XPowerOverY", "%.1f %s %s", double(float(ticks) * p), power.c_str(),
                                                 timeText(duration).c_str()));
    }
    if (effect.PowerChangePercent > 0.0f && tick > 0.0f)
        appendLine(text, LocSystem::buildKey("RegeneratesPowerPerSecond", "%.1f%%",
                                             double(effect.PowerChangePercent * 100.0f / tick)));
    if (const float s = scaled(&SE::StaminaChange); s != 0.0f)
        appendLine(text, LocSystem::buildKey("XStaminaOverY", "%.1f %s", double(float(ticks) * s),
                                             timeText(duration).c_str()));
    if (const int leech = scaled(&SE::PowerLeechPerHit); leech != 0)
        appendLine(text, LocSystem::buildKey("LeachesXPowerPerHit", "%d %s", leech, power.c_str()));
    if (const int hit = scaled(&SE::DamageOnHit); hit != 0)
        appendLine(text, LocSystem::buildKey("CausesXDamageEachTimeHit", "%d", hit));
    if (const float hit = scaled(&SE::DamageOnHitPercent); hit > 0.0f)
        appendLine(text, LocSystem::buildKey("CausesXPercentDamageEachTimeHit", "%.0f%%", double(hit * 100.0f)));
    if (effect.PowerBurnPerHitPercent > 0.0f)
        appendLine(text, LocSystem::buildKey("BurnsXPowerEachSuccessfulHit", "%.0f%%",
                                             double(effect.PowerBurnPerHitPercent * 100.0f)));
    if (effect.StaminaBurnPerHitPercent > 0.0f)
        appendLine(text, LocSystem::buildKey("BurnsXStaminaEachSuccessfulHit", "%.0f%%",
                                             double(effect.StaminaBurnPerHitPercent * 100.0f)));
    // One positive end of the range is enough for a line, and both ends are then scaled
    // separately. The loop index is both the array slot and the DamageType value.
    for (int t = 0; t < damageTypeCount; ++t) {
        const int low = effect.ExtraMinDamagePercent[t];
        const int high = effect.ExtraMaxDamagePercent[t];
        if (low > 0 || high > 0)
            appendLine(text, LocSystem::buildKey("SkillXToYDamageType", "+%d %d%% $$%s$$",
                                                 scaled.value(low, perLevel ? perLevel->ExtraMinDamagePercent[t] : 0),
                                                 scaled.value(high, perLevel ? perLevel->ExtraMaxDamagePercent[t] : 0),
                                                 damageTypeName(::DamageType(t)).c_str()));
    }
    // Same rule as above for the range that belongs to no single damage type.
    if (effect.ExtraMinDamagePercentElemental > 0 || effect.ExtraMaxDamagePercentElemental > 0)
        appendLine(text, LocSystem::buildKey("XToYRandomElementalDamage", "+%d %d%%",
                                             scaled(&SE::ExtraMinDamagePercentElemental),
                                             scaled(&SE::ExtraMaxDamagePercentElemental)));
    for (int t = 0; t < damageTypeCount; ++t) {
        // Zero means no change for this damage type; negative values go on and print as a
        // reduction, -0.5 as -33%.
        if (effect.DamageMult[t] == 0.0f)
            continue;
        // This one scales whenever a per-level object is given, at any level.
        const float w = effect.DamageMult[t] + (perLevel ? float(level - 1) * perLevel->DamageMult[t] : 0.0f);
        text += formatString("%+.0f%% $$%s$$ $$damage$$\n", chance(w) * 100.0f,
                             damageTypeName(::DamageType(t)).c_str());
    }
    if (const int absorb = scaled(&SE::AbsorbDamage); absorb != 0)
        appendLine(text, LocSystem::buildKey("AbsorbsUpToXDamage", "%d", absorb));
    if (effect.AbsorbAllDamage)
        text += "$$AbsorbsAllDamage$$\n";
    // The three restrictions together are summed up in one line, and the else keeps them from
    // being listed again. CantAttack without the other two adds no line.
    if (effect.CantAttack && effect.CantUseSkills && effect.CantMove) {
        text += "$$FreezesTarget$$\n";
    } else {
        if (effect.CantUseSpells)
            text += "$$PreventsUsingSpells$$\n";
        if (effect.CantUseSkills)
            text += "$$PreventsUsingSkills$$\n";
        if (effect.CantMove)
            text += "$$PreventsMovement$$\n";
    }
    if (effect.CantFightNpcs)
        text += "$$PreventsNpcFights$$\n";
    if (effect.DamageBreaks)
        text += "$$AnyDamageBreaksEffect$$\n";
    if (effect.MustFocus)
        text += "$$MustFocusToKeepEffect$$\n";
    if (effect.MustPartiallyFocus)
        text += "$$AttackingOrSkillDisruptsEffect$$\n";
    // A first pass finds out whether there is any state at all, so that the heading is not printed
    // with nothing after it.
    bool anyState = false;
    for (int s = 0; s < entityStateCount; ++s)
        anyState = anyState || effect.hasEntityState(EntityState(s));
    if (anyState) {
        text += "$$Causes$$:";
        for (int s = 0; s < entityStateCount; ++s)
            if (effect.hasEntityState(EntityState(s)))
                (text += " ") += entityStateToName(EntityState(s), true);
        text += "\n";
    }
    if (effect.OnlyWhenRaiding)
        text += "$$OnlyActiveWhenRaiding$$\n";
    return text;
}

// Level 1 with no per-level object makes the scaling return the effect's own numbers.
String getStatusEffectDescription(const StatusEffectBase& effect, const CharacterClass* characterClass)
{
    return buildStatusEffectDescription(effect, nullptr, 1, 0, characterClass);
}
