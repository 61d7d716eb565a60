/*
 * Converts enumerations of the game rules to names and back. Each enumeration with names here has
 * one function that builds a static NameTable on its first call, and the public functions pass
 * that table to fromName, toName or storedName. A string's position in its array is the value of
 * its enumerator, so the arrays and the enumerations must keep the same order. Static assertions
 * compare the last enumerators with the counts. The two functions at the end use no names: they
 * turn damage types into resistance stats and back by a fixed offset.
 */
#include "rules/GameEnums.h"

#include "foundation/EnumNames.h"
#include "foundation/LogSystem.h"

namespace {

// Describes one array of names without owning it: names points at count strings held as a static
// beside the table. toName and storedName use just the array and its count; defaultValue, label
// and quiet matter to fromName, which hands them to enumFromName.
struct NameTable {
    const String* names;
    int count;
    int defaultValue;
    const char* label;
    bool quiet;
};

// Returns a plain int that the callers cast to their enumeration without a range check, so the
// table's defaultValue has to be a real enumerator.
int fromName(const NameTable& table, const String& name)
{
    return enumFromName(name, table.names, table.count, table.defaultValue, table.label, table.quiet);
}

String toName(const NameTable& table, int value, bool asKey)
{
    return enumToName(table.names, table.count, value, asKey);
}

// The stored name of value, or an empty text outside the table.
const String& storedName(const NameTable& table, int value)
{
    // Gives the reference something to refer to when value is out of range. A temporary String
    // would be gone before the caller could read it.
    static const String empty;
    return value >= 0 && value < table.count ? table.names[value] : empty;
}

// Each table is built on first use, so static initialisers anywhere may use it.

// clang-format off
const NameTable& worldDifficultyLevelTable()
{
    // The array takes its size from the enumeration's count. One string too many does not compile,
    // but one too few leaves an empty String at the end without a message, so a new enumerator
    // needs its name added at the same position.
    static const String names[worldDifficultyLevelCount] = {
        "Normal", "Champion", "Elite", "Legendary"
    };
    // The table keeps the address of names, so names must be static too; a local array would leave
    // the pointer dangling after the first call. The language runs both initialisers once, even
    // when several threads make the first call together.
    static const NameTable table{names, worldDifficultyLevelCount, int(WorldDifficultyLevel::Normal),
                                 "WorldDifficultyLevel", false};
    return table;
}

const NameTable& covenantDifficultyLevelTable()
{
    static const String names[covenantDifficultyLevelCount] = {
        "Easy", "Average", "Hard", "VeryHard"
    };
    static const NameTable table{names, covenantDifficultyLevelCount, int(CovenantDifficultyLevel::Easy),
                                 "CovenantDifficultyLevel", false};
    return table;
}

// The last string is empty and, by the assertion below, belongs to MissType::None. missTypeName
// therefore gives the same empty text for None as for a number outside the table.
const NameTable& missTypeTable()
{
    static const String names[missTypeCount] = {
        "Miss", "Block", "Parry", "Deflection", "Dodge", ""
    };
    static const NameTable table{names, missTypeCount, int(MissType::Miss),
                                 "MissType", false};
    return table;
}

const NameTable& dynamicStatTable()
{
    static const String names[dynamicStatCount] = {
        "CriticalHit", "CrushingBlow", "StunningBlow", "DeepWounds", "ExtraDamage", "HealthChange",
        "TotalTime", "ExtraPowerGainChance", "PowerGainMult", "InCombatPowerGainMult", "HateChange",
        "GeneralPower", "CastTime", "CriticalHeal", "HealingHate", "SkillDamage", "PowerNeeded", "PowerRegen",
        "HealthRegen", "MagicCriticalHit", "MagicCrushingBlow", "Attack", "ScoreKillMult", "ScoreItemMult",
        "EscapeNotice", "ItemHealMult", "ItemPowerGainMult", "AggressionMult"
    };
    static const NameTable table{names, dynamicStatCount, int(DynamicStat::CriticalHit),
                                 "DynamicStat", false};
    return table;
}

// The first thirteen names return in the same order with Enemy in front, at positions 13 to 25:
// Block is 0 and EnemyBlock 13, Stealthed 12 and EnemyStealthed 25. HasEnemies closes the list at
// 26. A state inserted into one half has to go into the other as well to keep the two parallel.
const NameTable& entityStateTable()
{
    static const String names[entityStateCount] = {
        "Block", "Parry", "Deflection", "Dodge", "Evade", "CriticalHit", "CrushingBlow", "DeepWounds", "Hit",
        "MinorDistraction", "DecentDistraction", "MajorDistraction", "Stealthed", "EnemyBlock", "EnemyParry",
        "EnemyDeflection", "EnemyDodge", "EnemyEvade", "EnemyCriticalHit", "EnemyCrushingBlow",
        "EnemyDeepWounds", "EnemyHit", "EnemyMinorDistraction", "EnemyDecentDistraction",
        "EnemyMajorDistraction", "EnemyStealthed", "HasEnemies"
    };
    // The default is Parry, position 1, not the first name.
    static const NameTable table{names, entityStateCount, int(EntityState::Parry),
                                 "EntityState", false};
    return table;
}

const NameTable& modelTypeTable()
{
    // These texts differ from the enumerator spelling, since an identifier cannot begin with a
    // digit: Model3d is found under "3d".
    static const String names[modelTypeCount] = {
        "2d", "3d"
    };
    static const NameTable table{names, modelTypeCount, int(ModelType::Model3d),
                                 "ModelType", false};
    return table;
}

const NameTable& statOtherIndexTable()
{
    static const String names[statOtherIndexCount] = {
        "Health", "MaxHealth", "Power", "MaxPower", "TimedEvent", "MaxTimedEvent", "CovenantHealth",
        "CovenantMaxHealth", "Dps", "EquipmentWorth", "InventoryWorth", "CovenantPower", "CovenantMaxPower"
    };
    static const NameTable table{names, statOtherIndexCount, int(StatOtherIndex::Health),
                                 "StatOtherIndex", false};
    return table;
}

const NameTable& statTypeTable()
{
    static const String names[statTypeCount] = {
        "Normal", "Fun", "Covenant", "CovenantFun", "PlayerCovenant", "GlobalNormal", "GlobalFun",
        "GlobalOther", "Other"
    };
    static const NameTable table{names, statTypeCount, int(StatType::Normal),
                                 "StatType", false};
    return table;
}

const NameTable& covenantFunStatTable()
{
    static const String names[covenantFunStatCount] = {
        "WorldsConquered", "WorldsLost", "WorldsAbandoned", "WorldsAllyWin"
    };
    static const NameTable table{names, covenantFunStatCount, int(CovenantFunStat::WorldsConquered),
                                 "CovenantFunStat", false};
    return table;
}

// Free1 and Free2 fill positions 1 and 2. Taking them out of the array alone would shift
// AbsoluteInfluence from 3 to 1 and pull each later name two places away from its enumerator.
const NameTable& covenantStatTable()
{
    static const String names[covenantStatCount] = {
        "GuardCosts", "Free1", "Free2", "AbsoluteInfluence", "MaxNPCs", "MaxLifeStone", "People", "Items",
        "LifeStone", "House", "Money", "InfluenceAdventure", "InfluenceCompetition", "InfluenceWorld",
        "InfluenceTransferred"
    };
    static const NameTable table{names, covenantStatCount, int(CovenantStat::GuardCosts),
                                 "CovenantStat", false};
    return table;
}

// Four records are followed directly by a name ending in Info: StrongestMonsterDefeated is 8 and
// its Info 9, then come the pairs starting at 10, 12 and 14. A new name placed before or between
// them moves the pairs, so enumeration and array have to change together.
const NameTable& characterFunStatTable()
{
    static const String names[characterFunStatCount] = {
        "Kills", "Deaths", "KillsPerDeath", "GoldFound", "TimePlayedMilliSeconds", "TimePlayedDays",
        "MaxDamageDealt", "MaxDamageTaken", "StrongestMonsterDefeated", "StrongestMonsterDefeatedInfo",
        "ToughestBattleWon", "ToughestBattleWonInfo", "StrongestMonsterKilledBy",
        "StrongestMonsterKilledByInfo", "WeakestMonsterKilledBy", "WeakestMonsterKilledByInfo",
        "QuestsSolved", "MaxDamageDealtAtOnce", "MaxHealthHealed", "RaidsOffensiveWon", "RaidsOffensiveTotal",
        "RaidsDefensiveWon", "RaidsDefensiveTotal", "DestroyedByMonsters", "BestTrapDisarmed", "GemsFound",
        "TotalDamageTaken", "PowerupsUsed", "BonusScores", "GamesWon", "GamesLost", "GamesAbandoned",
        "GamesPartiallyWon"
    };
    static const NameTable table{names, characterFunStatCount, int(CharacterFunStat::Kills),
                                 "CharacterFunStat", false};
    return table;
}

const NameTable& skillTypeTable()
{
    static const String names[skillTypeCount] = {
        "Dot", "DirectDamage", "Situational", "Finish", "Heal", "Buff", "Debuff", "Stealth", "Simple"
    };
    static const NameTable table{names, skillTypeCount, int(SkillType::DirectDamage),
                                 "SkillType", false};
    return table;
}

const NameTable& speakerTypeTable()
{
    static const String names[speakerTypeCount] = {
        "Dolby", "HeadPhones", "Mono", "Quad", "Stereo", "Surround", "Dts", "Prologic2", "Prologic2Interior"
    };
    static const NameTable table{names, speakerTypeCount, int(SpeakerType::Dolby),
                                 "SpeakerType", false};
    return table;
}

const NameTable& actorBehaviorTable()
{
    static const String names[actorBehaviorCount] = {
        "Sleep", "Idle", "Melee", "ReturnHome", "Ranged", "Approach", "Retreat", "Suicide", "Teleport",
        "Spawner", "RaiseDead", "DestroyCorpse", "EatCorpse", "FollowLeader", "AvoidLeader",
        "TeleportToLeader", "TeleportRaid", "UseSkill", "Pray", "LifestoneRegen", "Adventure", "Jump",
        "UseObject", "Activity"
    };
    static const NameTable table{names, actorBehaviorCount, int(ActorBehavior::Sleep),
                                 "ActorBehavior", false};
    return table;
}

// The order has a second use beyond naming: statToDamageType and damageTypeToStat expect the
// resistance stats to run in this same order. A seventh damage type would need a seventh
// resistance stat right after ResistanceMagic; without one, value 6 would turn into ExtraMoney.
const NameTable& damageTypeTable()
{
    static const String names[damageTypeCount] = {
        "Physical", "Fire", "Cold", "Poison", "Lightning", "Magic"
    };
    static const NameTable table{names, damageTypeCount, int(DamageType::Physical),
                                 "DamageType", false};
    return table;
}

const NameTable& magicRequirementTypeTable()
{
    static const String names[magicRequirementTypeCount] = {
        "None", "Weapon", "Armor", "Relic", "PowerRegenClass", "Durability", "Shield", "SpellFocus"
    };
    static const NameTable table{names, magicRequirementTypeCount, int(MagicRequirementType::None),
                                 "MagicRequirement", false};
    return table;
}

const NameTable& itemRequirementTypeTable()
{
    static const String names[itemRequirementTypeCount] = {
        "None", "Health", "Mana", "Faith", "ArmorCloth", "ArmorLeather", "ArmorMail", "ArmorPlate",
        "WeaponDagger", "WeaponAxe", "WeaponAxeTwoHanded", "WeaponSword", "WeaponSwordTwoHanded",
        "WeaponMace", "WeaponMaceTwoHanded", "WeaponStaff", "WeaponBow", "Shield", "Cape"
    };
    static const NameTable table{names, itemRequirementTypeCount, int(ItemRequirementType::None),
                                 "ItemRequirement", false};
    return table;
}

const NameTable& timedActionTable()
{
    static const String names[timedActionCount] = {
        "None", "UsingSkill", "IdentifyingItem", "OpeningChest", "OpeningStash", "OpeningDeadBody",
        "OpeningObject", "CreatingGate", "Resurrecting"
    };
    static const NameTable table{names, timedActionCount, int(TimedAction::None),
                                 "TimedAction", false};
    return table;
}

// Monster and item rarities agree from Normal at 0 to VeryRare at 4 and then part: 5 is Unique for
// a monster but Set for an item, whose Unique is 6. Casting one enumeration to the other would
// misread the higher values.
const NameTable& monsterRarityTable()
{
    static const String names[monsterRarityCount] = {
        "Normal", "Common", "Uncommon", "Rare", "VeryRare", "Unique", "Legend", "Boss"
    };
    static const NameTable table{names, monsterRarityCount, int(MonsterRarity::Normal),
                                 "MonsterRarity", false};
    return table;
}

const NameTable& itemRarityTable()
{
    static const String names[itemRarityCount] = {
        "Normal", "Common", "Uncommon", "Rare", "VeryRare", "Set", "Unique", "Artifact", "Legendary"
    };
    static const NameTable table{names, itemRarityCount, int(ItemRarity::Normal),
                                 "ItemRarity", false};
    return table;
}

const NameTable& simpleEventTable()
{
    static const String names[simpleEventCount] = {
        "None", "Move", "UseSkill", "SkillFinished", "PathFindingFailed", "PathFindingSuccess",
        "AttackSuccessful", "Hit", "DamageOverTime", "Attacked"
    };
    static const NameTable table{names, simpleEventCount, int(SimpleEvent::None),
                                 "SimpleEvent", false};
    return table;
}

const NameTable& statusTypeTable()
{
    static const String names[statusTypeCount] = {
        "Normal", "Distracted"
    };
    static const NameTable table{names, statusTypeCount, int(StatusType::Normal),
                                 "StatusType", false};
    return table;
}

// Despite its name, MaxCount is an ordinary entry at position 8 and not the number of entries,
// which is 9. The assertion below expects it as the last enumerator, so new types go before it.
const NameTable& statusEffectTypeTable()
{
    static const String names[statusEffectTypeCount] = {
        "Normal", "Combine", "OnlyOne", "OnePerInflicter", "OnlyOneExact", "OnlyOneKeepOld",
        "OnlyOneKeepOldResetTime", "Cancel", "MaxCount"
    };
    static const NameTable table{names, statusEffectTypeCount, int(StatusEffectType::Normal),
                                 "StatusEffectType", false};
    return table;
}

// The default None is the last entry, position 22, not 0. A slot value of zero therefore means
// Head, and new slots go before None to satisfy the assertion below.
const NameTable& itemSlotTypeTable()
{
    static const String names[itemSlotTypeCount] = {
        "Head", "Neck", "Shoulders", "Back", "Chest", "Wrists", "Hands", "Waist", "Legs", "Feet", "Ring",
        "Jewelry", "HandPrimary", "HandSecondary", "Ranged", "Bag", "Guard", "Relic", "Tome", "General",
        "Key", "Powerup", "None"
    };
    static const NameTable table{names, itemSlotTypeCount, int(ItemSlotType::None),
                                 "ItemSlotType", false};
    return table;
}

// The names match itemSlotTypeTable up to HandSecondary at 13. HandEither and HandBoth then push
// Ranged to 16, where the slot table has it at 14, so an item type cannot be cast to a slot type.
const NameTable& itemTypeTable()
{
    static const String names[itemTypeCount] = {
        "Head", "Neck", "Shoulders", "Back", "Chest", "Wrists", "Hands", "Waist", "Legs", "Feet", "Ring",
        "Jewelry", "HandPrimary", "HandSecondary", "HandEither", "HandBoth", "Ranged", "Bag", "Tome", "Guard",
        "Relic", "QuestStart", "Food", "Drink", "Potion", "Other"
    };
    static const NameTable table{names, itemTypeCount, int(ItemType::Other),
                                 "ItemType", false};
    return table;
}

// Rings and jewelry have two places each, so the numbers part from the slot types after Ring at
// 10: Ring1 and Ring2 are 10 and 11, Jewelry1 and Jewelry2 are 12 and 13, and HandPrimary is 14
// instead of 12.
const NameTable& equipedLocationTable()
{
    static const String names[equipedLocationCount] = {
        "Head", "Neck", "Shoulders", "Back", "Chest", "Wrists", "Hands", "Waist", "Legs", "Feet", "Ring1",
        "Ring2", "Jewelry1", "Jewelry2", "HandPrimary", "HandSecondary", "Ranged", "None"
    };
    static const NameTable table{names, equipedLocationCount, int(EquipedLocation::None),
                                 "EquipedLocation", false};
    return table;
}

// Bags follow their container by number: Bag1 is 2, StashBag1 is 7 and LootBag1 is 16, so
// StashBag3 is at 6 + 3 = 9. The names end with Backup at 26; the empty strings behind it stand
// for positions without a name.
const NameTable& inventoryGroupIndexTable()
{
    static const String names[inventoryGroupIndexCount] = {
        "Main", "Equipment", "Bag1", "Bag2", "Bag3", "Bag4", "Stash", "StashBag1", "StashBag2", "StashBag3",
        "StashBag4", "StashBag5", "StashBag6", "StashBag7", "StashBag8", "Loot", "LootBag1", "LootBag2",
        "LootBag3", "LootBag4", "LootBag5", "LootBag6", "LootBag7", "LootBag8", "House", "Bookshelf",
        "Backup", "", "", "", "", "", "", "", "", ""
    };
    static const NameTable table{names, inventoryGroupIndexCount, int(InventoryGroupIndex::Main),
                                 "InventoryGroupIndex", false};
    return table;
}

// Skill n stands at position n + 9, from Skill1 at 10 to Skill60 at 69. The six resistances run
// from ResistancePhysical at 97 to ResistanceMagic at 102 in the order of damageTypeTable, which
// the two conversions at the end depend on. A stat inserted before them moves all six alike and
// keeps the conversions working; one placed among them breaks them.
const NameTable& characterStatTable()
{
    static const String names[characterStatCount] = {
        "BaseStrength", "BaseDexterity", "BaseVitality", "BaseIntelligence", "BaseSpirit", "Strength",
        "Dexterity", "Vitality", "Intelligence", "Spirit", "Skill1", "Skill2", "Skill3", "Skill4", "Skill5",
        "Skill6", "Skill7", "Skill8", "Skill9", "Skill10", "Skill11", "Skill12", "Skill13", "Skill14",
        "Skill15", "Skill16", "Skill17", "Skill18", "Skill19", "Skill20", "Skill21", "Skill22", "Skill23",
        "Skill24", "Skill25", "Skill26", "Skill27", "Skill28", "Skill29", "Skill30", "Skill31", "Skill32",
        "Skill33", "Skill34", "Skill35", "Skill36", "Skill37", "Skill38", "Skill39", "Skill40", "Skill41",
        "Skill42", "Skill43", "Skill44", "Skill45", "Skill46", "Skill47", "Skill48", "Skill49", "Skill50",
        "Skill51", "Skill52", "Skill53", "Skill54", "Skill55", "Skill56", "Skill57", "Skill58", "Skill59",
        "Skill60", "Defense", "Block", "Parry", "Deflection", "Evade", "Dodge", "Attack", "AttackSpeed",
        "Armor", "ArmorPiercing", "Power", "MaxPower", "MaxHealth", "PowerRising", "Level", "Xp", "XpNeeded",
        "XpDebt", "MinDamage", "MaxDamage", "HealthRegen", "PowerRegen", "Class", "AttributePointsLeft",
        "SkillPointsLeft", "Movement", "Money", "ResistancePhysical", "ResistanceFire", "ResistanceCold",
        "ResistancePoison", "ResistanceLightning", "ResistanceMagic", "ExtraMoney", "ItemsChance",
        "MagicChance", "LightIntensity", "Size", "LastSkillRaised", "DisarmTrap", "SecretsFound",
        "SpecificSecrets", "Score", "Lives", "Stamina", "MaxStamina", "SkillTree1", "SkillTree2",
        "ReputationLevel", "ReputationPoints", "ReputationPointsNeeded", "Perception", "LockPicking",
        "SkillSpeed", "TempCriticalHit", "TempCrushingBlow", "TempStunningBlow", "TempDeepWounds",
        "TempCriticalHeal", "TempMagicCriticalHit", "TempMagicCrushingBlow", "TempHealthRegen",
        "TempPowerRegen", "Hunger", "Stats", "Num", "None"
    };
    static const NameTable table{names, characterStatCount, int(CharacterStat::None),
                                 "CharacterStat", false};
    return table;
    // clang-format on
}

}

// Each enumeration ends where its table does.
static_assert(int(WorldDifficultyLevel::Legendary) == worldDifficultyLevelCount - 1);
// These checks see just the last number: VeryHard is 3 and the count 4. A value inserted into an
// enumeration without raising its count stops the build here, but two swapped names, or a count
// raised without a new string, still compile.
static_assert(int(CovenantDifficultyLevel::VeryHard) == covenantDifficultyLevelCount - 1);
static_assert(int(MissType::None) == missTypeCount - 1);
static_assert(int(DynamicStat::AggressionMult) == dynamicStatCount - 1);
static_assert(int(EntityState::HasEnemies) == entityStateCount - 1);
static_assert(int(ModelType::Model3d) == modelTypeCount - 1);
static_assert(int(StatOtherIndex::CovenantMaxPower) == statOtherIndexCount - 1);
static_assert(int(StatType::Other) == statTypeCount - 1);
static_assert(int(CovenantFunStat::WorldsAllyWin) == covenantFunStatCount - 1);
static_assert(int(CovenantStat::InfluenceTransferred) == covenantStatCount - 1);
static_assert(int(CharacterFunStat::GamesPartiallyWon) == characterFunStatCount - 1);
static_assert(int(SkillType::Simple) == skillTypeCount - 1);
static_assert(int(SpeakerType::Prologic2Interior) == speakerTypeCount - 1);
static_assert(int(ActorBehavior::Activity) == actorBehaviorCount - 1);
static_assert(int(DamageType::Magic) == damageTypeCount - 1);
static_assert(int(MagicRequirementType::SpellFocus) == magicRequirementTypeCount - 1);
static_assert(int(ItemRequirementType::Cape) == itemRequirementTypeCount - 1);
static_assert(int(TimedAction::Resurrecting) == timedActionCount - 1);
// ColorType has no table in the namespace above. Its count is tied to its last enumerator and, on
// the next line, to ColorSystem::colorCount, so a colour added on one side alone stops the build.
static_assert(int(ColorType::LightRed) == colorTypeCount - 1);
static_assert(colorTypeCount == ColorSystem::colorCount);
static_assert(int(MonsterRarity::Boss) == monsterRarityCount - 1);
static_assert(int(ItemRarity::Legendary) == itemRarityCount - 1);
static_assert(int(SimpleEvent::Attacked) == simpleEventCount - 1);
static_assert(int(StatusType::Distracted) == statusTypeCount - 1);
static_assert(int(AnimationPriority::HighestPriority) == animationPriorityCount - 1);
static_assert(int(StatusEffectType::MaxCount) == statusEffectTypeCount - 1);
static_assert(int(ItemSlotType::None) == itemSlotTypeCount - 1);
static_assert(int(ItemType::Other) == itemTypeCount - 1);
static_assert(int(EquipedLocation::None) == equipedLocationCount - 1);
// Backup is compared with a plain 26 because the count runs past it: the array has empty names
// behind Backup, so a test against the count less one would fail. A new group after Backup can
// take over an empty place; one before it changes this number.
static_assert(int(InventoryGroupIndex::Backup) == 26);
static_assert(int(CharacterStat::None) == characterStatCount - 1);

WorldDifficultyLevel worldDifficultyLevelFromName(const String& name)
{
    return WorldDifficultyLevel(fromName(worldDifficultyLevelTable(), name));
}

// Returns a reference into the static array, so no String is copied and the result stays valid
// while the statics live. The other public functions that return a const reference work the same
// way.
const String& worldDifficultyLevelName(WorldDifficultyLevel value)
{
    return storedName(worldDifficultyLevelTable(), int(value));
}

CovenantDifficultyLevel covenantDifficultyLevelFromName(const String& name)
{
    return CovenantDifficultyLevel(fromName(covenantDifficultyLevelTable(), name));
}

const String& covenantDifficultyLevelName(CovenantDifficultyLevel value)
{
    return storedName(covenantDifficultyLevelTable(), int(value));
}

const String& missTypeName(MissType value)
{
    return storedName(missTypeTable(), int(value));
}

// Goes through enumToName, which also receives asKey, and so returns a String by value rather than
// a reference into the array.
String dynamicStatToName(DynamicStat value, bool asKey)
{
    return toName(dynamicStatTable(), int(value), asKey);
}

EntityState entityStateFromName(const String& name)
{
    return EntityState(fromName(entityStateTable(), name));
}

String entityStateToName(EntityState value, bool asKey)
{
    return toName(entityStateTable(), int(value), asKey);
}

ModelType modelTypeFromName(const String& name)
{
    return ModelType(fromName(modelTypeTable(), name));
}

StatOtherIndex statOtherIndexFromName(const String& name)
{
    return StatOtherIndex(fromName(statOtherIndexTable(), name));
}

StatType statTypeFromName(const String& name)
{
    return StatType(fromName(statTypeTable(), name));
}

CovenantFunStat covenantFunStatFromName(const String& name)
{
    return CovenantFunStat(fromName(covenantFunStatTable(), name));
}

CovenantStat covenantStatFromName(const String& name)
{
    return CovenantStat(fromName(covenantStatTable(), name));
}

CharacterFunStat characterFunStatFromName(const String& name)
{
    return CharacterFunStat(fromName(characterFunStatTable(), name));
}

String characterFunStatToName(CharacterFunStat value, bool asKey)
{
    return toName(characterFunStatTable(), int(value), asKey);
}

SkillType skillTypeFromName(const String& name)
{
    return SkillType(fromName(skillTypeTable(), name));
}

const String& speakerTypeName(SpeakerType value)
{
    return storedName(speakerTypeTable(), int(value));
}

ActorBehavior actorBehaviorFromName(const String& name)
{
    return ActorBehavior(fromName(actorBehaviorTable(), name));
}

const String& actorBehaviorName(ActorBehavior value)
{
    return storedName(actorBehaviorTable(), int(value));
}

DamageType damageTypeFromName(const String& name)
{
    return DamageType(fromName(damageTypeTable(), name));
}

const String& damageTypeName(DamageType value)
{
    return storedName(damageTypeTable(), int(value));
}

MagicRequirementType magicRequirementTypeFromName(const String& name)
{
    return MagicRequirementType(fromName(magicRequirementTypeTable(), name));
}

ItemRequirementType itemRequirementTypeFromName(const String& name)
{
    return ItemRequirementType(fromName(itemRequirementTypeTable(), name));
}

const String& itemRequirementTypeName(ItemRequirementType value)
{
    return storedName(itemRequirementTypeTable(), int(value));
}

TimedAction timedActionFromName(const String& name)
{
    return TimedAction(fromName(timedActionTable(), name));
}

String timedActionToName(TimedAction value, bool asKey)
{
    return toName(timedActionTable(), int(value), asKey);
}

// colorTypeFromName lives with the colour table (foundation/ColorSystem.cpp),
// which holds the one list of colour names.

MonsterRarity monsterRarityFromName(const String& name)
{
    return MonsterRarity(fromName(monsterRarityTable(), name));
}

const String& monsterRarityName(MonsterRarity value)
{
    return storedName(monsterRarityTable(), int(value));
}

ItemRarity itemRarityFromName(const String& name)
{
    return ItemRarity(fromName(itemRarityTable(), name));
}

String itemRarityToName(ItemRarity value, bool asKey)
{
    return toName(itemRarityTable(), int(value), asKey);
}

SimpleEvent simpleEventFromName(const String& name)
{
    return SimpleEvent(fromName(simpleEventTable(), name));
}

StatusType statusTypeFromName(const String& name)
{
    return StatusType(fromName(statusTypeTable(), name));
}

StatusEffectType statusEffectTypeFromName(const String& name)
{
    return StatusEffectType(fromName(statusEffectTypeTable(), name));
}

// None is both a listed name and the default, so a result of None does not tell the text "None"
// from a name the table lacks. The same goes for equipedLocationFromName and
// characterStatFromName.
ItemSlotType itemSlotTypeFromName(const String& name)
{
    return ItemSlotType(fromName(itemSlotTypeTable(), name));
}

const String& itemSlotTypeName(ItemSlotType value)
{
    return storedName(itemSlotTypeTable(), int(value));
}

ItemType itemTypeFromName(const String& name)
{
    return ItemType(fromName(itemTypeTable(), name));
}

const String& itemTypeName(ItemType value)
{
    return storedName(itemTypeTable(), int(value));
}

EquipedLocation equipedLocationFromName(const String& name)
{
    return EquipedLocation(fromName(equipedLocationTable(), name));
}

const String& equipedLocationName(EquipedLocation value)
{
    return storedName(equipedLocationTable(), int(value));
}

InventoryGroupIndex inventoryGroupIndexFromName(const String& name)
{
    return InventoryGroupIndex(fromName(inventoryGroupIndexTable(), name));
}

CharacterStat characterStatFromName(const String& name)
{
    return CharacterStat(fromName(characterStatTable(), name));
}

String characterStatToName(CharacterStat value, bool asKey)
{
    return toName(characterStatTable(), int(value), asKey);
}

// Subtracts the number of ResistancePhysical: by the name tables ResistanceCold is 99, and 99 - 97
// = 2 is Cold. This works because the resistances lie together in the order of the damage types,
// which no assertion above checks.
DamageType statToDamageType(CharacterStat stat)
{
    int value = int(stat);
    int first = int(CharacterStat::ResistancePhysical);
    // The upper bound is exclusive: with six damage types, 97 to 102 pass and 103, ExtraMoney, is
    // refused.
    if (value >= first && value < first + damageTypeCount)
        return DamageType(value - first);
    // Physical is also the correct answer for ResistancePhysical, so a caller cannot tell a
    // refused stat from the returned value; the log line is the sole sign.
    logError("Can't convert Stat %d to a DamageType", value);
    return DamageType::Physical;
}

// The inverse of statToDamageType: Lightning is 4, and 4 + 97 = 101 is ResistanceLightning.
// Changing the offset in one function means changing the other.
CharacterStat damageTypeToStat(DamageType type)
{
    int value = int(type);
    // A number outside the damage types must not reach the addition: 6 would yield ExtraMoney, a
    // valid but unrelated stat.
    if (value >= 0 && value < damageTypeCount)
        return CharacterStat(value + int(CharacterStat::ResistancePhysical));
    logError("Can't convert DamageType %d to a stat", value);
    return CharacterStat::ResistancePhysical;
}
