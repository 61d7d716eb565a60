// The tooltips of the stat widgets: the stat's name and value, and for the
// local player's attributes and combat numbers what they do against a
// monster of the player's level.

#include <algorithm>

#include "client/EntityClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/LocSystem.h"
#include "items/Money.h"
#include "rules/CharacterClass.h"
#include "rules/MonsterBaseInfo.h"
#include "skills/SkillDefinition.h"
#include "ui/UIStatValue.h"

namespace {

using CS = CharacterStat;

// Wraps a name in the $$ marks that these tooltip texts put around names. No lookup happens here,
// so the result still holds the bare name: "Armor" becomes "$$Armor$$".
String quoted(const String& name)
{
    return "$$" + name + "$$";
}

// A monster of the generic class at a level: its attack, defence and armour.
struct GenericMonster {
    // The zeros are what callers get when the monster cannot be built, so they must remain usable
    // as plain numbers.
    int attack = 0;
    int defense = 0;
    int armor = 0;
};

// Builds the opponent that getCombatTooltip measures the player against. One class index selects
// both the monster's base info and its character class; if the rules or either of these is
// missing, the all-zero monster comes back instead of an error.
GenericMonster genericMonsterAt(int level)
{
    GenericMonster out;
    const GameRules* rules = GameRules::instance();
    if (!rules)
        return out;
    const int index = rules->getGenericMonsterClassIndex();
    const MonsterBaseInfo* info = rules->getMonsterBaseInfo(index);
    const CharacterClass* cls = rules->getClass(index);
    if (!info || !cls)
        return out;
    const int dexterity = info->getAttribute(1, level);
    // Attack and defence both derive from the same dexterity. The 0.0f stands where the player's
    // calls pass skillBonus, so the monster gets no skill bonus per point.
    out.attack = cls->getAttackFromDexterity(dexterity, 0.0f);
    out.defense = cls->getDefenseFromDexterity(dexterity, 0.0f);
    out.armor = info->getArmor(level);
    return out;
}

// What a skill adds per point of an attribute to a stat.
float skillBonus(const PlayerClient& player, CS stat, CS attribute)
{
    return player.getStatChangePerAttribute(int(stat), int(attribute));
}

// The format must hold exactly one conversion, and it must take a double. A literal percent sign
// is written %%, so "+%.1f%%" with 12.5 gives "+12.5%".
String format(const char* f, double a)
{
    String out;
    out.assignFormat(f, a);
    return out;
}

// Separate from format() because %d needs an int argument; passing a double through a variadic
// call would not match it.
String formatInt(const char* f, int a)
{
    String out;
    out.assignFormat(f, a);
    return out;
}

}

// Lists what x points of the attribute in statIndex_ give in total, not what one more point adds.
// x is a parameter rather than the current value, so getAttributeTooltip can call this twice, for
// v and v + 1. An index outside the five attributes gives an empty text.
String UIStatValue::getAttributeLines(const PlayerClient& player, const CharacterClass& cls, int x) const
{
    const float fx = float(x);
    const String& power = cls.PowerName;
    String out;
    switch (CS(statIndex_)) {
    case CS::Strength:
        // The multiplier is a fraction, hence the factor 100: 0.25 is shown as +25.0%.
        out += format("  +%.1f%% $$Damage$$\n",
                      double(cls.getDamageMultFromStrength(x, skillBonus(player, CS::MaxDamage, CS::Strength))) *
                          100.0);
        // Per-point factors are multiplied by x, and lines that would show nothing are left out.
        // With a factor of 0.05 and 40 points the line reads +2.0%; a class whose factor is 0 gets
        // no line.
        if (fx * cls.CrushingBlowPerStr > 0.0f)
            out += format("  +%.1f%% $$CrushingBlowChance$$\n\n", double(fx * cls.CrushingBlowPerStr));
        break;
    case CS::Dexterity:
        out += formatInt("  +%d $$Defense$$\n",
                         cls.getDefenseFromDexterity(x, skillBonus(player, CS::Defense, CS::Dexterity)));
        out += formatInt("  +%d $$Attack$$\n",
                         cls.getAttackFromDexterity(x, skillBonus(player, CS::Attack, CS::Dexterity)));
        if (fx * cls.DeepWoundsPerDex > 0.0f)
            out += format("  +%.1f%% $$DeepWoundsChance$$\n", double(fx * cls.DeepWoundsPerDex));
        if (fx * cls.MagicCrushingBlowPerDex > 0.0f)
            out += format("  +%.1f%% $$MagicCrushingBlowChance$$\n", double(fx * cls.MagicCrushingBlowPerDex));
        out += "\n";
        break;
    case CS::Vitality: {
        out += formatInt("  +%d $$Health$$\n",
                         cls.getHealthFromVitality(x, skillBonus(player, CS::MaxHealth, CS::Vitality)));
        // The class returns regeneration in hundredths of the shown unit: 25 becomes +0.250. The
        // float divisor keeps the fraction.
        const float regen = cls.getHealthRegenFromVitality(x) / 100.0f;
        if (regen > 0.0f)
            out += format("  +%.3f $$HealthRegen$$\n", double(regen));
        if (fx * cls.StaminaPerVit > 0.0f)
            out += format("  +%.1f $$Stamina$$\n", double(fx * cls.StaminaPerVit));
        out += "\n";
        break;
    }
    case CS::Intelligence: {
        const int gain = cls.getPowerFromIntelligence(x, skillBonus(player, CS::MaxPower, CS::Intelligence));
        const float regen = cls.getPowerRegenFromIntelligence(x, skillBonus(player, CS::PowerRegen, CS::Intelligence));
        String line;
        // The comma expression formats into line first and then yields line for the append.
        // format() and formatInt() take a single number, so they cannot also insert the class's
        // own power name.
        if (gain > 0)
            out += (line.assignFormat("  +%d %s\n", gain, power.c_str()), line);
        if (regen > 0.0f)
            out += (line.assignFormat("  +%.2f %s $$RegenEverySecond$$\n", double(regen), power.c_str()), line);
        if (fx * cls.CriticalPerInt > 0.0f)
            out += format("  +%.1f%% $$CriticalHitSpellChance$$\n", double(fx * cls.CriticalPerInt));
        if (fx * cls.PerceptionPerInt > 0.0f)
            out += format("  +%.1f $$Perception$$\n\n", double(fx * cls.PerceptionPerInt));
        break;
    }
    case CS::Spirit: {
        String line;
        const float regen = cls.getPowerRegenFromSpirit(x, skillBonus(player, CS::PowerRegen, CS::Spirit));
        if (regen > 0.0f)
            out += (line.assignFormat("  +%.2f %s $$RegenEverySecond$$\n", double(regen), power.c_str()), line);
        float resistance = 0.0f;
        // The single resistance line shows the lowest of the four values, so it holds for each
        // element. The flag makes the first value seed the minimum; starting from the initial 0
        // would hold positive results at 0. Values of 3.0, 2.5, 4.0 and 3.5 give +2.50.
        bool first = true;
        for (CS r : {CS::ResistanceFire, CS::ResistanceCold, CS::ResistancePoison, CS::ResistanceLightning}) {
            const float value = cls.getResistanceFromSpirit(x, skillBonus(player, r, CS::Spirit));
            resistance = first ? value : std::min(resistance, value);
            first = false;
        }
        out += format("  +%.2f $$ToElementalResistances$$\n", double(resistance));
        const int gain = cls.getPowerFromSpirit(x, skillBonus(player, CS::MaxPower, CS::Spirit));
        if (gain != 0)
            out += (line.assignFormat("  +%d %s\n", gain, power.c_str()), line);
        out += "\n";
        break;
    }
    default:
        break;
    }
    return out;
}

// Puts the totals at the current value above those at one point more, so the reader can compare
// them, then names the next skill the attribute leads to, if one is found.
String UIStatValue::getAttributeTooltip(const PlayerClient& player, const CharacterClass& cls) const
{
    const int v = getValue(0);
    String out = highlightText_.empty() ? quoted(statName_) + "\n\n" : highlightText_ + "\n\n";
    out += "$$BaseAmount$$: " + getBaseValueText(true) + "\n";
    // The second argument is false here, so a maxed mark can come only from the base amount line
    // above.
    out += "$$CurrentAmount$$: " + getValueText(true, false) + "\n";
    out += getAttributeLines(player, cls, v);
    String statAt;
    statAt.assignFormat("$$StatAt$$ %d $$%s$$:\n", v + 1, statName_.c_str());
    out += statAt;
    out += getAttributeLines(player, cls, v + 1);
    const int attribute = attributeOfPlayer();
    // findSkillRequiringStat fills both numbers, which are read only when it returns a skill. With
    // 20 points, level 0 and 3 missing, the text names skill level 1 at 23 points. An attribute of
    // -1 skips the search.
    int level = 0, missing = 0;
    if (const SkillDefinition* next = attribute >= 0 ? player.findSkillRequiringStat(attribute, level, missing)
                                                     : nullptr) {
        out += "$$NextBonusSkill$$:\n";
        out += LocSystem::buildKey("SkillLevelXAtYAttribute", "%s %d %d $$%s$$", next->Name.c_str(), level + 1,
                                   player.stats.getStat(attribute) + missing, statName_.c_str());
    }
    return out;
}

// Returns an empty text for stats without a special tooltip; getNormalStatTooltip relies on that
// to keep the default text.
String UIStatValue::getCombatTooltip(const PlayerClient& player, const CharacterClass& cls) const
{
    const GameRules* rules = GameRules::instance();
    const int v = getValue(0);
    // The player's own level sets both the monster's level and the level named in the texts.
    const int level = player.stats.getStat(int(CS::Level));
    const String name = quoted(statName_) + "\n\n";
    const String current = "$$CurrentAmount$$: " + getValueText(true, true) + "\n";
    String out;
    switch (CS(statIndex_)) {
    case CS::Defense: {
        // The attacker's number goes first in getHitChance: here the monster's attack against the
        // player's defence, in the Attack case the player's attack against the monster's defence.
        const float chance = GameRules::getHitChance(genericMonsterAt(level).attack, v);
        out = name + current +
              LocSystem::buildKey("XChanceLevelYMonsterWillHitYou", "%.0f%% %d", double(chance) * 100.0, level);
        const char* lines[] = {"\n\n$$Block$$: %d", "\n$$Parry$$: %d", "\n$$Deflection$$: %d", "\n$$Evade$$: %d",
                               "\n$$Dodge$$: %d"};
        // Reads five consecutive stats starting at Block, so the enumerators must stay in the
        // order of the lines array: Block, Parry, Deflection, Evade, Dodge.
        for (int i = 0; i < 5; ++i)
            out += formatInt(lines[i], player.stats.getStat(int(CS::Block) + i));
        break;
    }
    case CS::Attack: {
        const float chance = GameRules::getHitChance(v, genericMonsterAt(level).defense);
        out = name + current +
              LocSystem::buildKey("XChanceToHitLevelYMonster", "%.0f%% %d", double(chance) * 100.0, level);
        break;
    }
    case CS::Armor: {
        // Without the rules the reduction falls back to 0, so the tooltip still appears and shows
        // 0%.
        const float reduction = rules ? rules->getArmorReduction(v, level) : 0.0f;
        out = name + current +
              LocSystem::buildKey("AbsorbXDamageFromLevelYMonster", "%.0f%% %d", double(reduction) * 100.0, level);
        break;
    }
    case CS::ArmorPiercing: {
        const int armor = genericMonsterAt(level).armor;
        // The share is capped at 100 once piercing reaches the monster's armour: 150 against 600
        // gives 25%, 600 or more gives 100%. The comparison also keeps a zero armour from becoming
        // the divisor when v is 0 or more.
        const double share = v < armor ? double(v) / double(armor) * 100.0 : 100.0;
        out = name + current + LocSystem::buildKey("ArmorPiercingText", "%.0f%% %d", share, level);
        break;
    }
    case CS::Power:
        out = cls.PowerName + "\n" + getValueText(false, true);
        break;
    case CS::MinDamage: {
        String line;
        // The upper end comes from the widget's maximum stat and is 0 when none is set. Values 12
        // and 18 with the divider "-" start the line with "12 - 18".
        line.assignFormat("%d %s %d $$DamagePerSuccessulHit$$", v, divider_.c_str(), getMaxValue());
        out = "$$Damage$$\n\n" + line;
        break;
    }
    case CS::Money:
        out = "$$Money$$\n\n" + formatMoneyLong(v) + "\n\n" + formatCoinExchange();
        break;
    case CS::ResistanceFire:
    case CS::ResistanceCold:
    case CS::ResistancePoison:
    case CS::ResistanceLightning:
    case CS::ResistanceMagic: {
        const float reduction = rules ? rules->getResistanceReduction(v, level) : 0.0f;
        // The damage type's name is derived from the stat, which lets five resistances share one
        // case.
        const String& type = damageTypeName(statToDamageType(CS(statIndex_)));
        out = name + current +
              LocSystem::buildKey("AbsorbXYDamageFromLevelZMonster", "%.1f%% $$%s$$ %d", double(reduction) * 100.0,
                                  type.c_str(), level);
        break;
    }
    case CS::ExtraMoney:
    case CS::ItemsChance:
    case CS::MagicChance:
    case CS::LightIntensity:
    case CS::TempCriticalHit:
    case CS::TempCrushingBlow:
    case CS::TempStunningBlow:
    case CS::TempDeepWounds:
    case CS::TempCriticalHeal:
    case CS::TempMagicCriticalHit:
    case CS::TempMagicCrushingBlow:
        out = name + current;
        break;
    case CS::DisarmTrap:
        out = name + current +
              LocSystem::buildKey("DisarmTrapText", "%.0f%% %d",
                                  double(GameRules::getDisarmTrapChance(level, v)) * 100.0, level);
        break;
    case CS::Perception: {
        const float chance = rules ? rules->getPerceptionChance(level, v) : 0.0f;
        out = name + current + LocSystem::buildKey("PerceptionTrapText", "%.0f%% %d", double(chance) * 100.0, level);
        break;
    }
    case CS::LockPicking: {
        const float chance = rules ? rules->getLockPickChance(level, v) : 0.0f;
        out = name + current + LocSystem::buildKey("LockPickingText", "%.0f%% %d", double(chance) * 100.0, level);
        break;
    }
    case CS::TempHealthRegen:
        out = name + LocSystem::buildKey("RegeneratesXHealthPerSecond", "%s", getValueText(true, true).c_str());
        break;
    case CS::TempPowerRegen:
        out = name + LocSystem::buildKey("RegeneratesPowerPerSecond", "%s", getValueText(true, true).c_str());
        break;
    default:
        break;
    }
    return out;
}

// False means the tooltip cannot be built at all, and getHighlightInfo then shows none. True with
// text untouched means the stat has no special tooltip. The class comes from the widget's entity,
// the numbers from the local player.
bool UIStatValue::getNormalStatTooltip(String& text) const
{
    const EntityClient* entity = getEntity();
    const PlayerClient* player = localPlayer();
    if (!entity || !entity->characterClass || !player)
        return false;
    const CharacterClass& cls = *entity->characterClass;
    String special;
    // The range test needs the five attributes to be contiguous in the enum, with Strength first
    // and Spirit last.
    if (statIndex_ >= int(CS::Strength) && statIndex_ <= int(CS::Spirit))
        special = getAttributeTooltip(*player, cls);
    else
        special = getCombatTooltip(*player, cls);
    if (!special.empty())
        text = special;
    return true;
}

// A redirected highlight wins over everything else and is the only path here that passes
// secondText on. Otherwise the text starts as name and value, and some stats replace it.
bool UIStatValue::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    if (getRedirectedHighlightInfo(x, y, text, secondText))
        return true;
    if (!localPlayer())
        return false;
    // Set before the kinds are examined, so it survives where no branch replaces it, for instance
    // for Dps without an entity. It may also be left in text when the result is false.
    text = quoted(statName_) + "\n" + getValueText(false, true);
    if (statKind_ == StatType::Normal) {
        if (!getNormalStatTooltip(text))
            return false;
    } else if (statKind_ == StatType::Covenant && statIndex_ == int(CovenantStat::Money)) {
        text = "$$Money$$\n\n" + formatInt("%d $$Crystals$$", getValue(0));
    } else if (statKind_ == StatType::Other && statIndex_ == int(StatOtherIndex::Dps)) {
        if (const EntityClient* entity = getEntity())
            text = "$$DPS$$\n\n" + format("%.1f $$DamagePerSecond$$", double(entity->getDps()));
    }
    // The widget's extra texts are appended last, because the branches above assign text as a
    // whole and would discard anything added earlier.
    if (!highlightText_.empty())
        text += highlightText_;
    if (hasHighlightTextSources())
        text += getHighlightSourceText();
    return true;
}
