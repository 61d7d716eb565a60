/*
 * Builds an item's tooltip as one string, appended to the caller's text, with inline colour and
 * font codes and $$...$$ keys left in place. The entry point, appendItemDescription, takes one of
 * three paths: a gamble offer, an unidentified item, or the full description. On the full path a
 * head is built in a separate string first, then a fixed row of helpers each append their own
 * section, so the order of those calls is the order on screen. Sections put the line break in
 * front of their lines, and a colour opened with color() is closed with pop(), so a new section
 * has to leave the colour state as it found it. Nothing here changes the item, the user or the
 * covenant.
 */
#include "items/ItemDescription.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "covenants/CovenantBase.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Stats.h"
#include "items/InventoryBase.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"
#include "items/Money.h"
#include "platform/TimerSystem.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterBaseInfo.h"
#include "skills/StatusEffectDefinition.h"
#include "skills/StatusEffectDescription.h"

namespace {

String color(ColorType type)
{
    return ColorSystem::getColorCode(type);
}
const String& pop()
{
    // Looked up on the first call and kept for the life of the program, so the returned reference
    // stays valid, but a later change of the code in ColorSystem would not be seen here. color()
    // asks afresh each time.
    static const String code = ColorSystem::getColorCode(ColorType::Pop);
    return code;
}
String itemFont()
{
    return makeTextCode('f', 7);
}

// The shared stash is group 27, past the named groups.
constexpr int sharedStashGroup = 27;

// Stash, Loot and the shared stash: containers the user looks into.
bool isContainerGroup(int group)
{
    return group == int(InventoryGroupIndex::Stash) || group == int(InventoryGroupIndex::Loot) ||
           group == sharedStashGroup;
}

String rarityKey(ItemRarity rarity)
{
    return "$$Rarity" + itemRarityToName(rarity) + "$$";
}

// The class whose power a potion restores: "Mage" for mana, "Priest" for faith.
const CharacterClass* powerClass(const ItemBase& item, const GameRules* rules)
{
    // Other requirements give nullptr, which callers have to expect: appendGains then falls back
    // to a generic power name.
    if (item.itemRequirement == ItemRequirementType::Mana)
        return rules->findClassByDisplayName("Mage");
    if (item.itemRequirement == ItemRequirementType::Faith)
        return rules->findClassByDisplayName("Priest");
    return nullptr;
}

// Decides the currency for the whole tooltip: priceText picks the unit by it, and appendPrices
// uses it to choose whose money is compared and whether a tax line appears. The flag alone is not
// enough, the item must also have a linked entry.
bool crystalPriced(const ItemBase& item)
{
    return item.hasLinkedEntry() && item.buyWithCrystals;
}

String priceText(const ItemBase& item, int amount)
{
    return crystalPriced(item) ? formatString("%d $$Crystals$$", amount) : formatMoney(amount, false);
}

// Shows only the base name, the prompt and the price, so nothing about quality or bonuses is given
// away before the gamble.
void appendGamble(const ItemBase& item, const Stats& stats, String& text)
{
    text += item.baseName;
    text += color(ColorType::Cyan) + "\n$$RightClickToGambleOn$$" + pop();
    const int price = item.getGamblePrice();
    // Having exactly the price is enough: 500 money against a price of 500 stays uncoloured. Only
    // the label turns red, as the colour is popped before the amount is added.
    const bool poor = stats.getStat(int(CharacterStat::Money)) < price;
    if (poor)
        text += color(ColorType::Red);
    text += "\n$$GamblePrice$$: ";
    if (poor)
        text += pop();
    text += formatMoney(price, false);
}

void appendRarityName(const ItemBase& item, const GameRules* rules, String& text)
{
    text += rules->getItemRarityColor(item.rarity);
    text += rarityKey(item.rarity);
    text += pop();
}

// Tells name, rarity and type but none of the bonuses. The caller returns right after it, so
// durability, requirements and prices are left out as well.
void appendUnidentified(const ItemBase& item, const ItemDescriptionFlags& flags, const GameRules* rules, String& text)
{
    text += rules->getItemRarityColor(item.rarity);
    // The quality prefix is added for Normal rarity only, and as a $$ key, unlike the name that
    // follows it.
    if (item.rarity == ItemRarity::Normal && !item.qualityName.empty())
        text += "$$" + item.qualityName + "$$ ";
    // A set or better item keeps its own name hidden until identified.
    text += item.isSetOrBetter() ? item.baseName : item.name;
    text += pop();
    text += "\n$$Rarity$$: ";
    appendRarityName(item, rules, text);
    if (const String type = item.getBasicTypeName(); !type.empty())
        text += "    $$Type$$: " + type;
    text += color(ColorType::Cyan);
    // The identify wording goes to pickup items, to items outside containers and to items in the
    // user's own container; anything else must be looted first. The listing flag matters only in
    // this first branch, where it swaps the click prompt for a plain statement.
    if (item.useOnPickup || !isContainerGroup(item.group) || flags.ownContainer)
        text += flags.listing ? "\n$$Unidentified$$" : "\n$$RightClickToIdentify$$";
    else
        text += "\n$$RightClickToLoot$$";
    text += pop();
}

// Writes the head for an item that stands for a guard. Call it only once hasLinkedEntry() has been
// checked, since linkedEntry is used at once. Each early return leaves a shorter but complete
// head.
void appendGuardLines(const ItemBase& item, const GameRules* rules, String& text)
{
    // Assigns instead of appending: the display name, rarity name and description gathered so far
    // are dropped. That is why the caller passes its separate body string and not the final text,
    // which already holds the font code.
    text = item.linkedEntry->getString("Name");
    text += " $$Guard$$";
    // The shown level is one below the linked level. A linked level of 5 reads as level 4, while 1
    // gives 0 and ends with the bare name and guard word.
    const int level = item.getLinkedLevel() - 1;
    if (level <= 0)
        return;
    text += formatString(" ($$LevelAbrev$$ %d)", level);
    text += "\n$$GuardDesc$$";
    const MonsterArchetype* archetype = item.linkedArchetype;
    if (!archetype)
        return;
    const MonsterBaseInfo* info = rules->getMonsterBaseInfo(archetype->classIndex);
    const CharacterClass* characterClass = rules->getClass(archetype->classIndex);
    if (!info || !characterClass)
        return;
    // Clamped because it indexes the difficulty multiplier arrays below.
    const int difficulty = std::clamp(item.getWorldDifficulty(), 0, worldDifficultyLevelCount - 1);
    // getAttribute counts from Strength as 0, so the stat number is turned into an offset from it.
    // The same goes for vitality.
    const int dexterity = info->getAttribute(int(CharacterStat::Dexterity) - int(CharacterStat::Strength), level);
    const int vitality = info->getAttribute(int(CharacterStat::Vitality) - int(CharacterStat::Strength), level);
    // The product is computed in float and rounded down once at the end, so fractions from the
    // single factors are not lost early. The archetype and difficulty factors apply to armour,
    // defence and health.
    text += formatString("\n\n$$Armor$$: %d",
                         int(std::floor(archetype->ArmorMult * 1.4f * float(info->getArmor(level)) *
                                        rules->DifficultyArmorMult[difficulty])));
    // Attack takes neither an archetype nor a difficulty factor. A class value of 33 gives 33 *
    // 1.4 = 46.2, shown as 46.
    text += formatString("\n$$Attack$$: %d",
                         int(std::floor(float(characterClass->getAttackFromDexterity(dexterity, 0.0f)) * 1.4f)));
    text += formatString("\n$$Defense$$: %d",
                         int(std::floor(float(characterClass->getDefenseFromDexterity(dexterity, 0.0f)) * 1.4f *
                                        archetype->DefenseMult * rules->DifficultyDefenseMult[difficulty])));
    text += formatString("\n$$MaxHealth$$: %d\n",
                         int(std::floor(float(characterClass->getHealthFromVitality(vitality, 0.0f)) * 6.0f *
                                        archetype->HealthMult * rules->DifficultyHealthMult[difficulty])));
}

// An item whose maxDurability field is zero or less has no durability line at all. The maximum
// that is printed comes from getMaxDurability(), not from that field.
void appendDurability(const ItemBase& item, String& text)
{
    if (item.maxDurability <= 0)
        return;
    const int most = item.getMaxDurability();
    // The three cases are worn in yellow, fine without colour, and used up in red. The test for
    // more than 0 comes first so that an item at 0 is shown as broken and not as worn.
    if (item.durability > 0 && item.isDurabilityLow())
        text += color(ColorType::Yellow) +
                formatString("\n$$Durability$$ %d / %d ($$ItemWorn$$)", item.durability, most) + pop();
    else if (item.durability > 0)
        text += formatString("\n$$Durability$$ %d / %d", item.durability, most);
    else
        text += color(ColorType::Red) +
                formatString("\n$$Durability$$ %d / %d ($$ItemBroken$$)", item.durability, most) + pop();
}

void appendCombat(const ItemBase& item, String& text)
{
    int low = item.getMinDamage(7);
    int high = item.getMaxDamage(7);
    // Puts the smaller number first, so the range never reads backwards even if the item's
    // modifiers push the minimum above the maximum.
    if (low > high)
        std::swap(low, high);
    const float time = item.getAttackTime();
    // The time check also guards the division below; an item without an attack time shows no
    // damage lines.
    if (time > 0.0f && (low > 0 || high > 0)) {
        (text += "\n") += LocSystem::buildKey("XtoYDamage", "%d %d", low, high);
        // The speed shown is the attack time itself, so a smaller number means a faster weapon.
        text += formatString("     $$Speed$$ %.2f", double(time));
        // Average damage divided by attack time. For 10 to 20 damage and a time of 1.5 this is 30
        // / 3.0 = 10.0.
        text += formatString("^f001^c061\n%.1f $$DamagePerSecond$$^c145^f002",
                             double(float(low + high) / (2.0f * time)));
    }
    if (const int armor = item.getArmor(); armor > 0)
        text += formatString("^f001^c061\n%d $$armor$$^c145^f002", armor);
    if (const int defense = item.getDefense(); defense > 0)
        text += formatString("^f001^c061\n%d $$defense$$^c145^f002", defense);
}

// Expects the bonus as a fraction, not as a full multiplier: 0.25 becomes +25. The sign is always
// printed.
String percentKey(const char* key, float value)
{
    return LocSystem::buildKey(key, "%+.0f", double(100.0f * value));
}

void appendMaterialBonuses(const ItemBase& item, const GameRules* rules, String& text)
{
    // This rule is a full multiplier, so 1 is taken off first: 1.25 becomes +25. The ego, crystal
    // and obsidian rules below are fractions and go through percentKey.
    if (item.cursed)
        (text += "\n") += LocSystem::buildKey("ItemCursedBonus", "%+.0f",
                                              double((rules->CursedItemRequirementsMult - 1.0f) * 100.0f));
    // The ego, crystal and obsidian flags are tested separately, so an item with several of them
    // gets a line for each.
    if (item.ego) {
        text += "\n";
        if (item.isArmor())
            text += percentKey("ItemEgoBonusArmor", rules->EgoArmorMult);
        else if (item.isWeapon())
            text += percentKey("ItemEgoBonusWeapon", rules->EgoDamageMult);
        else if (item.isShield())
            text += percentKey("ItemEgoBonusShield", rules->EgoDefenseMult);
    }
    if (item.crystal) {
        text += "\n";
        if (item.isArmor())
            text += percentKey("ItemCrystalBonusArmor", rules->CrystalArmorMult);
        else if (item.isWeapon())
            text += percentKey("ItemCrystalBonusWeapon", rules->CrystalDamageMult);
    }
    if (item.obsidian) {
        text += "\n";
        if (item.isArmor())
            text += percentKey("ItemObsidianBonusArmor", rules->ObsidianArmorMult);
        else if (item.isWeapon())
            text += percentKey("ItemObsidianBonusWeapon", rules->ObsidianDamageMult);
    }
}

// Adds one line per monster type, all with the same multiplier, and skips null entries in the
// list. The caller picks the wording through the key, for enemies or for friends.
void appendTypeBonuses(const char* key, const Array<MonsterArchetype*>& types, float mult, String& text)
{
    for (const MonsterArchetype* type : types)
        if (type)
            (text += "\n") += LocSystem::buildKey(key, "%+.0f %s", double(GameRules::bonusToMult(mult, true) * 100.0f),
                                                  type->ArchetypeName.c_str());
}

void appendGains(const ItemBase& item, const GameRules* rules, String& text)
{
    // The minimum decides whether the range is shown; a maximum on its own adds no line.
    if (item.minHealthGain > 0)
        (text += "\n") += LocSystem::buildKey("RegainXtoYHealth", "%d %d", item.minHealthGain, item.maxHealthGain);
    if (item.healthGainPercent > 0.0f)
        text += formatString("\nRegain %.0f%% health", double(100.0f * item.healthGainPercent));
    if (item.powerGainPercent > 0.0f || item.minPowerGain > 0) {
        const CharacterClass* owner = powerClass(item, rules);
        // Mana and Faith items name the power of their class; any other item uses the generic key.
        // The copy in a local string keeps the c_str() pointers below valid.
        const String power = owner ? owner->PowerName : String("$$PowerName$$");
        if (item.minPowerGain > 0)
            (text += "\n") += LocSystem::buildKey("RegainXtoYPower", "%d %d %s", item.minPowerGain, item.maxPowerGain,
                                                  power.c_str());
        if (item.powerGainPercent > 0.0f)
            text += formatString("\nRegain %.0f%% %s", double(100.0f * item.powerGainPercent), power.c_str());
    }
    // These amounts are printed as stored, with one decimal and no scaling to percent. A new steal
    // type needs only a row here and its key.
    const struct {
        const char* key;
        float value;
    } steals[] = {{"LifeStealPerHitX", item.lifeStealPerHit},
                  {"LifeStealPerKillX", item.lifeStealPerKill},
                  {"ManaStealPerHitX", item.manaStealPerHit},
                  {"ManaStealPerKillX", item.manaStealPerKill},
                  {"ManaStealPerBlockX", item.manaStealPerBlock}};
    for (const auto& steal : steals)
        if (steal.value > 0.0f)
            (text += "\n") += LocSystem::buildKey(steal.key, "%.1f", double(steal.value));
}

// Reads a list that may be shorter than the enum it is indexed by. A missing entry counts as 0,
// which both callers treat as no bonus.
float valueAt(const Array<float>& values, int index)
{
    return index >= 0 && index < values.count() ? values[size_t(index)] : 0.0f;
}

void appendStats(const ItemBase& item, String& text)
{
    // Zero stats are left out. Negative ones are shown too, in their own colour, and the + flag in
    // the formats gives both kinds a sign.
    for (int s = 0; s < ItemBase::statCount; ++s) {
        const int value = item.stats.getStat(s);
        if (value == 0)
            continue;
        const CharacterStat stat = CharacterStat(s);
        const String name = characterStatToName(stat, true);
        if (value < 0)
            text += "^c005";
        if (stat == CharacterStat::ExtraMoney || stat == CharacterStat::ItemsChance ||
            stat == CharacterStat::MagicChance)
            text += formatString("\n%+d%% %s", value, name.c_str());
        else if (stat == CharacterStat::HealthRegen)
            text += formatString("\n%+.1f %s", double(value) / 100.0, name.c_str());
        else
            text += formatString("\n%+d %s", value, name.c_str());
        if (value < 0)
            text += "^c145";
    }
    for (int d = 0; d < dynamicStatCount; ++d) {
        const String name = dynamicStatToName(DynamicStat(d), true);
        // The chance is already in percent and only gains are shown, whereas the multiplier below
        // is shown for either sign.
        if (const float change = valueAt(item.dynamicStatChange, d); change > 0.0f)
            (text += "\n") += LocSystem::buildKey("XChanceOfDynamicStat", "%.1f%% %s", double(change), name.c_str());
        if (const float mult = valueAt(item.dynamicStatMult, d); mult != 0.0f)
            text += formatString("\n%+.0f%% %s", double(GameRules::bonusToMult(mult, true) * 100.0f), name.c_str());
    }
    for (int k = 0; k < covenantMultiplierTypeCount; ++k) {
        // Here 1 is the neutral value, and it also stands in for entries the list does not have.
        // 1.25 is shown as +25.0% and 0.75 as -25.0%.
        const float mult = item.covenantMults.count() > k ? item.covenantMults[size_t(k)] : 1.0f;
        if (mult != 1.0f)
            text += formatString("\n%+.1f%% %s", double((mult - 1.0f) * 100.0f),
                                 covenantMultiplierTypeNames().numToName(CovenantMultiplierType(k), true).c_str());
    }
    // These three go through GameRules::bonusToMult before scaling, unlike the armour, speed and
    // durability values further down. Keep the two tables apart when adding a row. In both, values
    // of 0 or less are not shown.
    const struct {
        const char* format;
        float value;
    } mults[] = {{"\n%+.0f%% $$damage$$", item.damageMult},
                 {"\n%+.0f%% $$MinimumDamage$$", item.minDamageMult},
                 {"\n%+.0f%% $$MaximumDamage$$", item.maxDamageMult}};
    for (const auto& mult : mults)
        if (mult.value > 0.0f)
            text += formatString(mult.format, double(GameRules::bonusToMult(mult.value, true) * 100.0f));
    // Relies on the damage types from Fire to Magic being consecutive, as the counter is both the
    // array index and the enum value. Either bound above 0 is enough for a line.
    for (int t = int(DamageType::Fire); t <= int(DamageType::Magic); ++t)
        if (item.minDamage[t] > 0 || item.maxDamage[t] > 0)
            text += "\n+" + LocSystem::buildKey("XtoYDamageType", "%d %d $$%s$$", item.minDamage[t], item.maxDamage[t],
                                                damageTypeName(DamageType(t)).c_str());
    // Plain fractions, only scaled by 100: 0.25 is shown as +25%.
    const struct {
        const char* format;
        float value;
    } plain[] = {{"\n%+.0f%% $$armor$$", item.armorMult},
                 {"\n%+.0f%% $$WeaponSpeed$$", item.weaponSpeed},
                 {"\n%+.0f%% $$durability$$", item.durabilityMult}};
    for (const auto& mult : plain)
        if (mult.value > 0.0f)
            text += formatString(mult.format, double(100.0f * mult.value));
}

void appendUseAndProcs(const ItemBase& item, const GameRules* rules, String& text)
{
    if (item.statusEffect) {
        text += "\n";
        // With the use-level flag set, the description gets the class whose power the item
        // concerns, which may be null. Otherwise the text is built from the effect and its
        // per-level part without a class.
        if (item.statusEffectUseLevel)
            text += getStatusEffectDescription(*item.statusEffect, powerClass(item, rules));
        else
            text += buildStatusEffectDescription(*item.statusEffect, item.statusEffectPerLevel, 1, 0, nullptr);
    }
    // An empty skill name means no proc. The chance is a fraction, so 0.25 is printed as 25.0.
    if (!item.onHitSkill.empty())
        (text += "\n") += LocSystem::buildKey("OnHitProcText", "$$%s$$ %.1f %d", item.onHitSkill.c_str(),
                                              double(100.0f * item.onHitSkillChance), item.onHitSkillLevel);
    if (!item.whenHitSkill.empty())
        (text += "\n") += LocSystem::buildKey("WhenHitProcText", "$$%s$$ %.1f %d", item.whenHitSkill.c_str(),
                                              double(100.0f * item.whenHitSkillChance), item.whenHitSkillLevel);
}

// A worn item counts if its entry is the wanted one or inherits from it, so variants derived from
// a set piece complete the set too. Empty slots and items without an entry are skipped.
bool wearsEntry(const InventoryBase& inventory, const DatabaseEntry* entry)
{
    const int equipment = int(InventoryGroupIndex::Equipment);
    for (int s = 0; s < inventory.getNumSlots(equipment); ++s) {
        const ItemBase* worn = inventory.getItem(equipment, s);
        const DatabaseEntry* own = worn ? worn->getEntry() : nullptr;
        if (own && (own == entry || own->inheritsFrom(entry)))
            return true;
    }
    return false;
}

// Lists the pieces of the item's set, lit when worn, then the bonuses, lit when enough pieces are
// worn. It looks at what the user wears now, whether or not this item is among it.
void appendSet(const ItemBase& item, const InventoryBase& inventory, String& text)
{
    const DatabaseEntry* set = item.itemSetEntry;
    if (!set)
        return;
    text += color(ColorType::Cyan);
    text += formatString("\n\n%s $$Set$$", set->getString("SetName").c_str());
    text += pop() + ": ";
    Array<String> names;
    set->getValues("Item", names);
    // Names without an entry are left out of the list; the full bonus still counts them.
    Database* database = Database::instance();
    Array<const DatabaseEntry*> pieces;
    for (const String& pieceName : names)
        if (const DatabaseEntry* piece = database ? database->getEntry(pieceName) : nullptr)
            pieces.push_back(piece);
    // Counts distinct set pieces, not filled slots: wearsEntry stops at its first match, so two
    // copies of one piece add 1.
    int worn = 0;
    for (int i = 0; i < pieces.count(); ++i) {
        const bool wearing = wearsEntry(inventory, pieces[size_t(i)]);
        worn += wearing ? 1 : 0;
        text += color(wearing ? ColorType::Cyan : ColorType::DarkCyan);
        text += pieces[size_t(i)]->getString("Name");
        text += pop();
        const bool last = i + 1 == pieces.count();
        if (!last)
            text += ", ";
        // Breaks the line after the first piece, then after each pair, and once at the end. Five
        // pieces come out as A / B, C / D, E. Testing both conditions together keeps the last
        // piece from getting two breaks.
        if (i % 2 == 0 || last)
            text += "\n";
    }
    const struct {
        const StatusEffectBase* effect;
        int count;
        bool full;
    } bonuses[] = {{item.partialBonusEffect, item.partialBonusCount, false},
                   {item.partialBonusEffect2, item.partialBonusCount2, false},
                   {item.fullBonusEffect, item.setItemCount, true}};
    // A bonus is dark until worn reaches its count: with a count of 2 and one piece worn it stays
    // dark. For the full bonus the colour goes by the item's setItemCount, while the caption
    // prints the number of names listed in the set.
    for (const auto& bonus : bonuses) {
        if (!bonus.effect)
            continue;
        text += color(worn < bonus.count ? ColorType::DarkCyan : ColorType::Cyan);
        text += "\n";
        text += bonus.full ? LocSystem::buildKey("WithAllXItems", "%d", names.count())
                           : LocSystem::buildKey("WithXItems", "%d", bonus.count);
        text += ":\n";
        text += getStatusEffectDescription(*bonus.effect, nullptr);
        text += pop();
    }
}

// Adds the line in either case; the flag only decides the colour. Callers that want a line left
// out must test for that themselves.
void appendRedLine(bool red, const String& line, String& text)
{
    if (red)
        text += color(ColorType::Red);
    text += line;
    if (red)
        text += pop();
}

// Returns an empty string, never null, for requirements that have no line, so the caller can test
// the first character.
const char* requirementLine(ItemRequirementType requirement)
{
    switch (requirement) {
    case ItemRequirementType::Mana:
        return "\n$$RequiresClassMage$$";
    case ItemRequirementType::Faith:
        return "\n$$RequiresClassPriest$$";
    case ItemRequirementType::ArmorCloth:
        return "\n$$RequiresArmorSkillCloth$$";
    case ItemRequirementType::ArmorLeather:
        return "\n$$RequiresArmorSkillLeather$$";
    case ItemRequirementType::ArmorMail:
        return "\n$$RequiresArmorSkillMail$$";
    case ItemRequirementType::ArmorPlate:
        return "\n$$RequiresArmorSkillPlate$$";
    case ItemRequirementType::WeaponDagger:
        return "\n$$RequiresWeaponSkillDagger$$";
    case ItemRequirementType::WeaponAxe:
        return "\n$$RequiresWeaponSkillAxe$$";
    case ItemRequirementType::WeaponAxeTwoHanded:
        return "\n$$RequiresWeaponSkillTwoHandedAxe$$";
    case ItemRequirementType::WeaponSword:
        return "\n$$RequiresWeaponSkillSword$$";
    case ItemRequirementType::WeaponSwordTwoHanded:
        return "\n$$RequiresWeaponSkillTwoHandedSword$$";
    case ItemRequirementType::WeaponMace:
        return "\n$$RequiresWeaponSkillMace$$";
    case ItemRequirementType::WeaponMaceTwoHanded:
        return "\n$$RequiresWeaponSkillTwoHandedMace$$";
    case ItemRequirementType::WeaponStaff:
        return "\n$$RequiresWeaponSkillStaff$$";
    case ItemRequirementType::WeaponBow:
        return "\n$$RequiresWeaponSkillBow$$";
    case ItemRequirementType::Shield:
        return "\n$$RequiresSkillShield$$";
    case ItemRequirementType::Cape:
        return "\n$$RequiresSkillCape$$";
    default:
        return "";
    }
}

void appendRequirements(const ItemBase& item, const InventoryOwner& user, const Stats& stats,
                        const ItemDescriptionFlags& flags, String& text)
{
    if (item.maxStack > 1)
        text += formatString("\n$$MaxStack$$: %d", item.maxStack);
    if (item.itemTimer != ItemTimer::None)
        text += "\n$$ReuseTime$$: " + formatSeconds(item.itemTimerTime, false, 0.05f);
    // The stricter of the two level requirements applies. Level 1 is not worth a line.
    const int level = std::max(item.egoLevelRequirement, item.levelRequirement);
    if (level > 1)
        appendRedLine(stats.getStat(int(CharacterStat::Level)) < level, formatString("\n$$RequiresLevel$$ %d", level),
                      text);
    for (int a = 0; a < ItemBase::attributeCount; ++a) {
        // Relies on the attributes following Strength in the enum in the same order as
        // attributeRequirements.
        const int stat = int(CharacterStat::Strength) + a;
        // An item that lowers an attribute by n needs n + 1 of it, as the fit test counts.
        const int64_t own = item.getStat(CharacterStat(stat));
        // The larger of the two needs wins. With a requirement of 10 and an item that lowers the
        // attribute by 12, the need is max(10, 13) = 13. A raised attribute gives a negative value
        // here and so never adds a need. The 64-bit type keeps the negation from overflowing.
        const int64_t need = std::max<int64_t>(item.attributeRequirements[a], own < 0 ? -own + 1 : -own);
        if (need > 0)
            appendRedLine(stats.getStat(stat) < need,
                          formatString("\n$$Requires$$ %lld %s", static_cast<long long>(need),
                                       characterStatToName(CharacterStat(stat), true).c_str()),
                          text);
    }
    // Shown as the reduction: 0.75 reads as 25.0, and a multiplier above 1 comes out negative.
    if (item.requirementsMult != 1.0f)
        (text += "\n") += LocSystem::buildKey("LowerRequirements", "%.1f",
                                              double((1.0f - item.requirementsMult) * 100.0f));
    const char* line = requirementLine(item.itemRequirement);
    if (*line)
        appendRedLine(!user.meetsItemRequirement(item.itemRequirement), line, text);
    // The two mode lines appear only when the user is refused, so they are always red, unlike the
    // requirements above, which are listed even when met.
    if (item.isRefusedInCursedMode(&user))
        appendRedLine(true, "\n$$RequiresCurse$$", text);
    if (item.isRefusedInPrimaDonnaMode(&user))
        appendRedLine(true, "\n$$CantUsePrimaDonna$$", text);
    // A tome already lying in the bookshelf group needs no remark on whether the shelf has it.
    if (item.itemType == ItemType::Tome && item.group != int(InventoryGroupIndex::Bookshelf))
        text += flags.tomeOnBookshelf ? "\n$$AlreadyHaveThisTomeOnOurBookshelf$$"
                                      : "\n$$DontHaveThisTomeOnOurBookshelf$$";
}

// Picks at most one click hint, then the history and selling hints. The order of the tests is what
// matters: the first match wins.
void appendHints(const ItemBase& item, const ItemDescriptionFlags& flags, const GameRules* rules, String& text)
{
    if (!flags.showHints)
        return;
    text += color(ColorType::Cyan);
    if (!flags.listing) {
        bool hinted = true;
        const bool inContainer = isContainerGroup(item.group);
        // Buying comes before everything else, so goods on sale never offer to be opened, looted
        // or used.
        if (flags.forSale)
            text += "\n\n$$PressSpaceOrRightClickToBuy$$";
        else if (item.isBag() && (inContainer || item.group == int(InventoryGroupIndex::Main)))
            text += "\n\n$$RightClickToOpen$$";
        else if (inContainer && !item.useOnPickup && !flags.ownContainer)
            text += "\n\n$$RightClickToLoot$$";
        else if (item.canBeUsed)
            text += rules->EitherButtonToUseItem ? "\n\n$$LeftOrRightClickToUse$$" : "\n\n$$RightClickToUse$$";
        else if (item.canEquipFromBag())
            text += item.hasLinkedEntry() ? "\n\n$$PutHouseLayoutScreenSlot$$" : "\n\n$$RightClickToEquip$$";
        else
            hinted = false;
        // The hinted flag chooses the wording: if a click already does something else, only the
        // key is offered for the history text.
        if (!item.textFile.empty() && rules->DisplayHistory)
            text += hinted ? "\n\n$$PressKeyToReadHistory$$" : "\n\n$$ClickOrPressKeyToReadHistory$$";
    }
    if (flags.atVendor && !flags.forSale)
        text += "\n\n$$PressKeyOrDropOntoVendorToSell$$";
    text += pop();
}

void appendPrices(const ItemBase& item, const Stats& stats, const InventoryOwner& user, const CovenantBase* covenant,
                  const ItemDescriptionFlags& flags, String& text)
{
    // True on request, in a listing, or at a vendor for an item that is not the vendor's own
    // offer.
    const bool showSell = flags.showSellValue || (flags.atVendor && !flags.forSale) || flags.listing;
    if (showSell) {
        text += "\n$$SellValue$$: " + priceText(item, item.getSellPrice());
        if (flags.atVendor)
            if (const int repair = item.getRepairCost(); repair > 0)
                text += "\n$$RepairCost$$: " + formatMoney(repair, false);
    }
    if (flags.repurchase)
        text += "\n$$RepurchasePrice$$: " + priceText(item, item.getSellPrice());
    // The retail price is left out only for a repurchase where no sell value is shown, so that the
    // repurchase price stands alone.
    if (showSell || !flags.repurchase) {
        // Kept in 64 bits so that multiplying by the level cannot overflow an int, then clamped.
        // 50,000,000 at level 60 is 3,000,000,000 and is shown as 2,147,483,647.
        int64_t price = item.getValue(false);
        if (item.perLevelCost)
            price *= stats.getStat(int(CharacterStat::Level));
        const int retail = int(std::clamp<int64_t>(price, INT32_MIN, INT32_MAX));
        bool poor = false;
        // Crystal prices are measured against the covenant's money, ordinary ones against the
        // character's. Without a covenant the label stays plain, and a linked item not priced in
        // crystals is not checked at all.
        if (flags.forSale) {
            if (crystalPriced(item))
                poor = covenant && covenant->getStat(CovenantStat::Money) < retail;
            else if (!item.hasLinkedEntry())
                poor = stats.getStat(int(CharacterStat::Money)) < retail;
        }
        // Only the label is passed, so a price that is too high turns the label red and leaves the
        // amount in its usual colour.
        appendRedLine(poor, "\n$$RetailValue$$: ", text);
        const bool upgrade = item.isUpgradeFor(&user);
        // An upgrade for the user has its price set in another font; itemFont() then restores the
        // one the description began with.
        if (upgrade)
            text += "^f001";
        text += priceText(item, retail);
        if (upgrade)
            text += itemFont();
    }
    if (crystalPriced(item))
        if (const int tax = item.getTax(); tax > 0) {
            // The covenant's income of one tax period stands for its trade income.
            const bool short_ = flags.forSale && (covenant ? covenant->getTaxes() : 0) < tax;
            // Here a missing covenant counts as an income of 0, so any tax on an item for sale is
            // marked yellow.
            if (short_)
                text += color(ColorType::Yellow);
            (text += "\n") += LocSystem::buildKey("CrystalCostPerTaxPeriod", "%d", tax);
            if (short_)
                text += pop();
        }
}

}  // namespace

// Appends to text and leaves it untouched if the user has no stats or no inventory. The covenant
// may be null; the price section checks for it.
void appendItemDescription(const ItemBase& item, const InventoryOwner& user, const CovenantBase* covenant,
                           const ItemDescriptionFlags& flags, String& text)
{
    const Stats* stats = user.getStats();
    const InventoryBase* inventory = user.getInventory();
    if (!stats || !inventory)
        return;
    const GameRules* rules = GameRules::instance();
    text += itemFont();
    // Must come before the unidentified check: a gamble offer shows just its base name and price,
    // whatever state the item is in.
    if (flags.forSale && flags.gamble) {
        appendGamble(item, *stats, text);
        return;
    }
    if (item.isUnidentified()) {
        appendUnidentified(item, flags, rules, text);
        return;
    }

    // The head is built apart from text because appendGuardLines overwrites the string it is
    // given. Done on text itself, that would wipe the font code and whatever the caller had put
    // there.
    String body = item.getDisplayName(true);
    // Set and better items have a name of their own, so the base name goes on a second line in the
    // rarity colour.
    if (item.isSetOrBetter())
        body += "\n" + rules->getItemRarityColor(item.rarity) + item.baseName + pop();
    if (!item.desc.empty())
        body += "\n" + item.desc;
    if (item.hasLinkedEntry()) {
        // A guard or recruit shows its fighting figures in place of name and rarity.
        appendGuardLines(item, rules, body);
    } else if (!item.useOnPickup) {
        if (rules->ShowItemRarities) {
            body += "\n$$Rarity$$: ";
            appendRarityName(item, rules, body);
        }
        if (const String type = item.getBasicTypeName(); !type.empty())
            body += "    $$BasicType$$: " + type;
    }
    text += body;

    // From here on each helper writes straight to text, and linked items go through the same
    // sections as ordinary ones.
    appendDurability(item, text);
    if (item.isBroken())
        text += item.hasLinkedEntry() ? "\n$$ItemDead$$" : "\n$$ItemBroken$$";
    if (item.itemType == ItemType::HandBoth)
        text += "\n$$Twohanded$$";
    appendCombat(item, text);
    appendMaterialBonuses(item, rules, text);
    appendTypeBonuses("EgoEnemyFormat", item.enemyTypes, item.enemyDamageMult, text);
    appendTypeBonuses("EgoFriendFormat", item.friendTypes, item.friendDamageMult, text);
    appendGains(item, rules, text);
    appendStats(item, text);
    appendUseAndProcs(item, rules, text);
    appendSet(item, *inventory, text);
    appendRequirements(item, user, *stats, flags, text);
    appendHints(item, flags, rules, text);
    appendPrices(item, *stats, user, covenant, flags, text);
}
