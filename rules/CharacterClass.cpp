/*
 * Fills a character class from its database entry and answers questions about it. Loading walks a
 * table of rows: most copy a key straight into a member, while reader functions handle keys that
 * need converting, span several values or refer to other records. Those references go through the
 * game rules, so base classes and skill trees must be there before a class that names them is
 * loaded. After that, the getters multiply attributes by the loaded factors, or look up lists with
 * a fallback for an index out of range.
 */
#include "rules/CharacterClass.h"

#include <cmath>

#include "foundation/DatabaseEntry.h"
#include "foundation/Stats.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "skills/SkillTree.h"

namespace {

using Row = KeyRow<CharacterClass>;

// The class already in the list whose display name is the Name of the entry
// that BaseClass names. Only earlier classes can match, so base classes come
// first in the database.
void readBaseClass(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    // Reset first, so that each early exit, and a search without a match, means no base class;
    // getBaseClassIndex then returns the class's own index.
    cls.baseClassIndex = -1;
    const GameRules* rules = GameRules::instance();
    DatabaseEntry* base = key_table::readEntry(entry, key);
    if (!rules || !base)
        return;
    const String& baseName = base->getString("Name");
    for (int i = 0; i < rules->getNumClasses(); ++i) {
        const CharacterClass* other = rules->getClass(i);
        // Called without statistics or trees, getDisplayName has no tree names to join and gives
        // the plain Name, so classes with chosen trees can be found here too.
        if (other && other->getDisplayName().compareNoCase(baseName) == 0) {
            cls.baseClassIndex = other->index;
            return;
        }
    }
}

// Stored per point as a fraction: the key gives percent.
void readDamageMultPerStr(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    // A key of 2 is stored as 0.02, so 50 strength without a bonus gives a multiplier of 1.0.
    cls.DamageMultPerStr = entry.getFloat(key) / 100.0f;
}

void readSurfaces(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    // The key is only a prefix here: each location has its own key, made of the prefix and the
    // location's name.
    for (int i = 0; i < equipedLocationCount; ++i)
        cls.equipSurfaces[size_t(i)] = entry.getInt(key + equipedLocationName(EquipedLocation(i)));
}

// Trees are looked up by exact entry name; names of no tree are dropped.
void readSkillTrees(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    // Cleared so that loading again does not append to the old list. Without game rules it stays
    // empty.
    cls.skillTrees.clear();
    const GameRules* rules = GameRules::instance();
    Array<String> names;
    entry.getValues(key, names);
    // A dropped name leaves no gap: if the first of three is unknown, the second becomes tree 0
    // for getOwnSkillTree.
    for (const String& name : names)
        if (SkillTree* tree = rules ? rules->findSkillTree(name) : nullptr)
            cls.skillTrees.push_back(tree);
}

// An unknown kind is reported by the name lookup and kept as None.
void readItemRequirements(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    cls.itemRequirements.clear();
    Array<String> names;
    entry.getValues(key, names);
    // An entry kept as None grants nothing, since canUseItemType accepts None before it looks at
    // the list.
    for (const String& name : names)
        cls.itemRequirements.push_back(ItemRequirement{itemRequirementTypeFromName(name)});
}

void readBaseAttributes(CharacterClass& cls, const DatabaseEntry& entry, const String& key)
{
    // Sets the size as well as the values, which the indexed writes below rely on.
    cls.baseAttributes.assign(CharacterClass::attributeCount, 0);
    for (int i = 0; i < CharacterClass::attributeCount; ++i) {
        // Counts up from Strength, so the five attributes must stay consecutive in CharacterStat,
        // in the order getBaseAttribute numbers them.
        const String name = characterStatToName(CharacterStat(int(CharacterStat::Strength) + i));
        cls.baseAttributes[size_t(i)] = entry.getInt(key + name);
    }
}

// In the order the keys are read.
const std::array classRows{
    Row("Name", &CharacterClass::Name),
    Row("Desc", &CharacterClass::Desc),
    Row("BaseClass", readBaseClass),
    Row("DamageMultPerStr", readDamageMultPerStr),
    Row("CrushingBlowPerStr", &CharacterClass::CrushingBlowPerStr),
    Row("DefensePerDex", &CharacterClass::DefensePerDex),
    Row("AttackPerDex", &CharacterClass::AttackPerDex),
    Row("DeepWoundsPerDex", &CharacterClass::DeepWoundsPerDex),
    Row("MagicCrushingBlowPerDex", &CharacterClass::MagicCrushingBlowPerDex),
    Row("HealthPerVit", &CharacterClass::HealthPerVit),
    Row("StaminaPerVit", &CharacterClass::StaminaPerVit),
    Row("HealthRegenPerVit", &CharacterClass::HealthRegenPerVit),
    Row("PowerPerInt", &CharacterClass::PowerPerInt),
    Row("PowerRegenPerInt", &CharacterClass::PowerRegenPerInt),
    Row("CriticalPerInt", &CharacterClass::CriticalPerInt),
    Row("PerceptionPerInt", &CharacterClass::PerceptionPerInt),
    Row("PowerPerSpr", &CharacterClass::PowerPerSpr),
    Row("HealthRegenPerSpr", &CharacterClass::HealthRegenPerSpr),
    Row("PowerRegenPerSpr", &CharacterClass::PowerRegenPerSpr),
    Row("ResistancePerSpr", &CharacterClass::ResistancePerSpr),
    Row("PowerGainOnHit", &CharacterClass::PowerGainOnHit),
    Row("PowerGainOnCriticalHit", &CharacterClass::PowerGainOnCriticalHit),
    Row("PowerGainOnCrushingBlow", &CharacterClass::PowerGainOnCrushingBlow),
    Row("PowerGainOnDeepWounds", &CharacterClass::PowerGainOnDeepWounds),
    Row("PowerGainOnDamage", &CharacterClass::PowerGainOnDamage),
    Row("PowerGainOnBlockOrParry", &CharacterClass::PowerGainOnBlockOrParry),
    Row("PowerGainOnKill", &CharacterClass::PowerGainOnKill),
    Row("PowerRegenOutsideCombat", &CharacterClass::PowerRegenOutsideCombat),
    Row("CanRegenPower", &CharacterClass::CanRegenPower),
    Row("CanDrainPower", &CharacterClass::CanDrainPower),
    Row("MaxPowerOnLevelUp", &CharacterClass::MaxPowerOnLevelUp),
    Row("MaxPower", &CharacterClass::MaxPower),
    Row("PowerStart", &CharacterClass::PowerStart),
    Row("PowerRegen", &CharacterClass::PowerRegen),
    Row("StrengthPerLevel", &CharacterClass::StrengthPerLevel),
    Row("DexterityPerLevel", &CharacterClass::DexterityPerLevel),
    Row("VitalityPerLevel", &CharacterClass::VitalityPerLevel),
    Row("IntelligencePerLevel", &CharacterClass::IntelligencePerLevel),
    Row("SpiritPerLevel", &CharacterClass::SpiritPerLevel),
    Row("PowerName", &CharacterClass::PowerName),
    Row("PowerColor", &CharacterClass::PowerColor),
    Row("DecreasingPowerColor", &CharacterClass::DecreasingPowerColor),
    Row("PowerDirection", &CharacterClass::PowerDirection),
    Row("PowerTimer", &CharacterClass::PowerTimer),
    Row("PowerDecay", &CharacterClass::PowerDecay),
    Row("SpecificMissTypePercent", &CharacterClass::SpecificMissTypePercent),
    Row("Surface", readSurfaces),
    Row("SkillTree", readSkillTrees),
    Row("ItemRequirement", readItemRequirements),
    Row("CombatPowerRegenMultiplier", &CharacterClass::CombatPowerRegenMultiplier),
    Row("CombatHealthRegenMultiplier", &CharacterClass::CombatHealthRegenMultiplier),
    Row("BasePowerRegen", &CharacterClass::BasePowerRegen),
    Row("HealthPerLevel", &CharacterClass::HealthPerLevel),
    Row("ModelName", &CharacterClass::ModelName),
    Row("Radius", &CharacterClass::Radius),
    Row("Scale", &CharacterClass::Scale),
    Row("Male", &CharacterClass::Male),
    Row("PlayerChosenSkillTrees", &CharacterClass::PlayerChosenSkillTrees),
    Row("CombatEffect", &CharacterClass::combatEffects),
    Row("Base", readBaseAttributes),
    Row("StaminaBase", &CharacterClass::StaminaBase),
    Row("StaminaDrain", &CharacterClass::StaminaDrain),
    Row("StaminaRegen", &CharacterClass::StaminaRegen),
    Row("StaminaPauseTime", &CharacterClass::StaminaPauseTime),
    Row("PainSound", &CharacterClass::PainSound),
};

// Products in float, floored, as a 32-bit int.
int floorToInt(float value)
{
    // Rounds down for negative values too: -0.5 becomes -1, where a plain cast would give 0.
    return int(std::floor(value));
}

}  // namespace

CharacterClass::CharacterClass() : baseAttributes(attributeCount, 0)
{
}

void CharacterClass::load(DatabaseEntry* entry)
{
    // The table has to be read before the clamp, which works on the value the
    // PlayerChosenSkillTrees row has just stored.
    readKeyTable(*this, entry ? *entry : key_table::emptyEntry(), classRows);
    // A character records its chosen trees in two stats, and the name joins them in a loop.
    if (entry)
        PlayerChosenSkillTrees = entry->clampToMaximum("PlayerChosenSkillTrees", PlayerChosenSkillTrees,
                                                       maxPlayerChosenSkillTrees);
}

int CharacterClass::getEquipSurface(EquipedLocation location) const
{
    // Compared as an int, because an enum variable can hold a value outside the array.
    int i = int(location);
    return i >= 0 && i < equipedLocationCount ? equipSurfaces[size_t(i)] : -1;
}

float CharacterClass::getHealthRegenFromVitality(int vitality) const
{
    // Takes no bonus, unlike the other derived values.
    return float(vitality) * HealthRegenPerVit;
}

float CharacterClass::getPowerRegenFromIntelligence(int intelligence, float bonus) const
{
    // The bonus grows with the attribute: 20 intelligence with a factor of 0.5 and a bonus of 0.25
    // gives 15, not 10.25.
    return float(intelligence) * (bonus + PowerRegenPerInt);
}

float CharacterClass::getPowerRegenFromSpirit(int spirit, float bonus) const
{
    // Only the spirit share; the intelligence share comes from getPowerRegenFromIntelligence.
    return float(spirit) * (bonus + PowerRegenPerSpr);
}

float CharacterClass::getResistanceFromSpirit(int spirit, float bonus) const
{
    return float(spirit) * (bonus + ResistancePerSpr);
}

float CharacterClass::getDamageMultFromStrength(int strength, float bonus) const
{
    // DamageMultPerStr is already a fraction, so bonus must be one too: 0.01 for one percent per
    // point.
    return float(strength) * (bonus + DamageMultPerStr);
}

int CharacterClass::getPowerFromSpirit(int spirit, float bonus) const
{
    // Floored separately from the intelligence share: two shares of 1.5 add up to 2, not 3.
    return floorToInt(float(spirit) * (bonus + PowerPerSpr));
}

int CharacterClass::getDefenseFromDexterity(int dexterity, float bonus) const
{
    return floorToInt(float(dexterity) * (bonus + DefensePerDex));
}

int CharacterClass::getAttackFromDexterity(int dexterity, float bonus) const
{
    return floorToInt(float(dexterity) * (bonus + AttackPerDex));
}

int CharacterClass::getHealthFromVitality(int vitality, float bonus) const
{
    // The product is floored, not the factor: 10 vitality at 2.75 gives 27, not 20.
    return floorToInt(float(vitality) * (bonus + HealthPerVit));
}

int CharacterClass::getPowerFromIntelligence(int intelligence, float bonus) const
{
    return floorToInt(float(intelligence) * (bonus + PowerPerInt));
}

void CharacterClass::getCombatEffect(AttackSoundType type, String& out) const
{
    // An unknown type clears out, so text from an earlier call does not remain in it.
    int i = int(type);
    if (i >= 0 && i < attackSoundTypeCount)
        out = combatEffects[size_t(i)];
    else
        out.clear();
}

int CharacterClass::getBaseAttribute(int attribute) const
{
    return attribute >= 0 && attribute < baseAttributes.count() ? baseAttributes[size_t(attribute)] : 0;
}

SkillTree* CharacterClass::getChosenSkillTree(int treeIndex)
{
    // treeIndex counts in the game rules' list of all trees, not in this class's skillTrees.
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getSkillTree(treeIndex) : nullptr;
}

SkillTree* CharacterClass::getOwnSkillTree(int tree) const
{
    // Here the number is a position in the class's own list, so it is not interchangeable with the
    // index a character stores.
    return tree >= 0 && tree < skillTrees.count() ? skillTrees[size_t(tree)] : nullptr;
}

bool CharacterClass::canUseItemType(ItemRequirementType type) const
{
    // Tested before the list, so items without a requirement are usable even by a class that lists
    // none.
    if (type == ItemRequirementType::None)
        return true;
    for (const ItemRequirement& requirement : itemRequirements)
        if (requirement.type == type)
            return true;
    return false;
}

String CharacterClass::getDisplayName(const Stats* stats, int tree0, int tree1) const
{
    // Also covers a negative count, which would otherwise skip the loop below.
    if (PlayerChosenSkillTrees < 1)
        return Name;
    const GameRules* rules = GameRules::instance();
    String joined;
    // Needed because joined is no proof of a name: with two missing trees it still holds " / ".
    bool anyTree = false;
    for (int i = 0; i < PlayerChosenSkillTrees; ++i) {
        // The separator goes in even when the tree after it is missing.
        if (i > 0)
            joined += " / ";
        // An explicit index goes before the statistics, decided for each tree alone. With tree0 =
        // 4, tree1 = -1 and a SkillTree2 statistic of 7, trees 4 and 7 are named. With neither
        // source the index stays -1.
        int treeIndex = -1;
        if (i == 0 && tree0 != -1)
            treeIndex = tree0;
        else if (i == 1 && tree1 != -1)
            treeIndex = tree1;
        else if (stats)
            treeIndex = stats->getStat(int(CharacterStat::SkillTree1) + i);
        // A missing tree adds only its separator: "Fire" followed by no tree gives "Fire / ".
        if (const SkillTree* tree = rules ? rules->getSkillTree(treeIndex) : nullptr) {
            joined += tree->Name;
            anyTree = true;
        }
    }
    // Separators alone name nothing: the class is then shown, and found, by its Name.
    return anyTree ? joined : Name;
}
