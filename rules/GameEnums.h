#pragma once
// The enumerations shared by server and client that definitions, menus,
// commands and statistics name as text. The value of each is the index of its
// name; name lookups ignore case.

#include "foundation/ColorSystem.h"
#include "foundation/String.h"

// clang-format off
enum class WorldDifficultyLevel : int {
    Normal, Champion, Elite, Legendary,
};
inline constexpr int worldDifficultyLevelCount = 4;
// An unknown name gives WorldDifficultyLevel::Normal.
WorldDifficultyLevel worldDifficultyLevelFromName(const String& name);
const String& worldDifficultyLevelName(WorldDifficultyLevel value);

enum class CovenantDifficultyLevel : int {
    Easy, Average, Hard, VeryHard,
};
inline constexpr int covenantDifficultyLevelCount = 4;
// An unknown name gives CovenantDifficultyLevel::Easy.
CovenantDifficultyLevel covenantDifficultyLevelFromName(const String& name);
const String& covenantDifficultyLevelName(CovenantDifficultyLevel value);

// The last value has the empty name.
enum class MissType : int {
    Miss, Block, Parry, Deflection, Dodge, None,
};
inline constexpr int missTypeCount = 6;
const String& missTypeName(MissType value);

// How a defender avoided a blow that missed; None is a plain miss. Block to
// Dodge share MissType's numbers, and Block to Evade follow EntityState's.
enum class AvoidanceKind : int {
    None, Block, Parry, Deflection, Dodge, Evade,
};

enum class DynamicStat : int {
    CriticalHit, CrushingBlow, StunningBlow, DeepWounds, ExtraDamage,
    HealthChange = 5, TotalTime, ExtraPowerGainChance, PowerGainMult, InCombatPowerGainMult,
    HateChange = 10, GeneralPower, CastTime, CriticalHeal, HealingHate,
    SkillDamage = 15, PowerNeeded, PowerRegen, HealthRegen, MagicCriticalHit,
    MagicCrushingBlow = 20, Attack, ScoreKillMult, ScoreItemMult, EscapeNotice,
    ItemHealMult = 25, ItemPowerGainMult, AggressionMult,
};
inline constexpr int dynamicStatCount = 28;
String dynamicStatToName(DynamicStat value, bool asKey = false);

enum class EntityState : int {
    Block, Parry, Deflection, Dodge, Evade,
    CriticalHit = 5, CrushingBlow, DeepWounds, Hit, MinorDistraction,
    DecentDistraction = 10, MajorDistraction, Stealthed, EnemyBlock, EnemyParry,
    EnemyDeflection = 15, EnemyDodge, EnemyEvade, EnemyCriticalHit, EnemyCrushingBlow,
    EnemyDeepWounds = 20, EnemyHit, EnemyMinorDistraction, EnemyDecentDistraction, EnemyMajorDistraction,
    EnemyStealthed = 25, HasEnemies,
};
inline constexpr int entityStateCount = 27;
// An unknown name gives EntityState::Parry.
EntityState entityStateFromName(const String& name);
String entityStateToName(EntityState value, bool asKey = false);

// Names that start with a digit: the values are Model2d ("2d") and Model3d ("3d").
enum class ModelType : int {
    Model2d, Model3d,
};
inline constexpr int modelTypeCount = 2;
// An unknown name gives ModelType::Model3d.
ModelType modelTypeFromName(const String& name);

enum class StatOtherIndex : int {
    Health, MaxHealth, Power, MaxPower, TimedEvent,
    MaxTimedEvent = 5, CovenantHealth, CovenantMaxHealth, Dps, EquipmentWorth,
    InventoryWorth = 10, CovenantPower, CovenantMaxPower,
};
inline constexpr int statOtherIndexCount = 13;
// An unknown name gives StatOtherIndex::Health.
StatOtherIndex statOtherIndexFromName(const String& name);

enum class StatType : int {
    Normal, Fun, Covenant, CovenantFun, PlayerCovenant, GlobalNormal, GlobalFun, GlobalOther, Other,
};
inline constexpr int statTypeCount = 9;
// An unknown name gives StatType::Normal.
StatType statTypeFromName(const String& name);

enum class CovenantFunStat : int {
    WorldsConquered, WorldsLost, WorldsAbandoned, WorldsAllyWin,
};
inline constexpr int covenantFunStatCount = 4;
// An unknown name gives CovenantFunStat::WorldsConquered.
CovenantFunStat covenantFunStatFromName(const String& name);

enum class CovenantStat : int {
    GuardCosts, Free1, Free2, AbsoluteInfluence, MaxNPCs,
    MaxLifeStone = 5, People, Items, LifeStone, House,
    Money = 10, InfluenceAdventure, InfluenceCompetition, InfluenceWorld, InfluenceTransferred,
};
inline constexpr int covenantStatCount = 15;
// An unknown name gives CovenantStat::GuardCosts.
CovenantStat covenantStatFromName(const String& name);

enum class CharacterFunStat : int {
    Kills, Deaths, KillsPerDeath, GoldFound, TimePlayedMilliSeconds,
    TimePlayedDays = 5, MaxDamageDealt, MaxDamageTaken, StrongestMonsterDefeated,
    StrongestMonsterDefeatedInfo = 9, ToughestBattleWon, ToughestBattleWonInfo, StrongestMonsterKilledBy,
    StrongestMonsterKilledByInfo = 13, WeakestMonsterKilledBy, WeakestMonsterKilledByInfo, QuestsSolved,
    MaxDamageDealtAtOnce = 17, MaxHealthHealed, RaidsOffensiveWon, RaidsOffensiveTotal, RaidsDefensiveWon,
    RaidsDefensiveTotal = 22, DestroyedByMonsters, BestTrapDisarmed, GemsFound, TotalDamageTaken,
    PowerupsUsed = 27, BonusScores, GamesWon, GamesLost, GamesAbandoned,
    GamesPartiallyWon = 32,
};
inline constexpr int characterFunStatCount = 33;
// An unknown name gives CharacterFunStat::Kills.
CharacterFunStat characterFunStatFromName(const String& name);
String characterFunStatToName(CharacterFunStat value, bool asKey = false);

enum class SkillType : int {
    Dot, DirectDamage, Situational, Finish, Heal, Buff, Debuff, Stealth, Simple,
};
inline constexpr int skillTypeCount = 9;
// An unknown name gives SkillType::DirectDamage.
SkillType skillTypeFromName(const String& name);

// The sound output layouts the sound system offers.
enum class SpeakerType : int {
    Dolby, HeadPhones, Mono, Quad, Stereo, Surround, Dts, Prologic2, Prologic2Interior,
};
inline constexpr int speakerTypeCount = 9;
const String& speakerTypeName(SpeakerType value);

enum class ActorBehavior : int {
    Sleep, Idle, Melee, ReturnHome, Ranged,
    Approach = 5, Retreat, Suicide, Teleport, Spawner,
    RaiseDead = 10, DestroyCorpse, EatCorpse, FollowLeader, AvoidLeader,
    TeleportToLeader = 15, TeleportRaid, UseSkill, Pray, LifestoneRegen,
    Adventure = 20, Jump, UseObject, Activity,
};
inline constexpr int actorBehaviorCount = 24;
// An unknown name gives ActorBehavior::Sleep.
ActorBehavior actorBehaviorFromName(const String& name);
const String& actorBehaviorName(ActorBehavior value);

enum class DamageType : int {
    Physical, Fire, Cold, Poison, Lightning, Magic,
};
inline constexpr int damageTypeCount = 6;
// An unknown name gives DamageType::Physical.
DamageType damageTypeFromName(const String& name);
const String& damageTypeName(DamageType value);

enum class MagicRequirementType : int {
    None, Weapon, Armor, Relic, PowerRegenClass, Durability, Shield, SpellFocus,
};
inline constexpr int magicRequirementTypeCount = 8;
// An unknown name gives MagicRequirementType::None.
MagicRequirementType magicRequirementTypeFromName(const String& name);

enum class ItemRequirementType : int {
    None, Health, Mana, Faith, ArmorCloth,
    ArmorLeather = 5, ArmorMail, ArmorPlate, WeaponDagger, WeaponAxe,
    WeaponAxeTwoHanded = 10, WeaponSword, WeaponSwordTwoHanded, WeaponMace, WeaponMaceTwoHanded,
    WeaponStaff = 15, WeaponBow, Shield, Cape,
};
inline constexpr int itemRequirementTypeCount = 19;
// An unknown name gives ItemRequirementType::None.
ItemRequirementType itemRequirementTypeFromName(const String& name);
const String& itemRequirementTypeName(ItemRequirementType value);

enum class TimedAction : int {
    None, UsingSkill, IdentifyingItem, OpeningChest, OpeningStash,
    OpeningDeadBody = 5, OpeningObject, CreatingGate, Resurrecting,
};
inline constexpr int timedActionCount = 9;
// An unknown name gives TimedAction::None.
TimedAction timedActionFromName(const String& name);
String timedActionToName(TimedAction value, bool asKey = false);

// ColorType itself is the named-colour table's enumeration (foundation/ColorSystem.h).
inline constexpr int colorTypeCount = 149;
// An unknown name gives ColorType::None, without a message.
ColorType colorTypeFromName(const String& name);

enum class MonsterRarity : int {
    Normal, Common, Uncommon, Rare, VeryRare, Unique, Legend, Boss,
};
inline constexpr int monsterRarityCount = 8;
// An unknown name gives MonsterRarity::Normal.
MonsterRarity monsterRarityFromName(const String& name);
const String& monsterRarityName(MonsterRarity value);

enum class ItemRarity : int {
    Normal, Common, Uncommon, Rare, VeryRare, Set, Unique, Artifact, Legendary,
};
inline constexpr int itemRarityCount = 9;
// An unknown name gives ItemRarity::Normal.
ItemRarity itemRarityFromName(const String& name);
String itemRarityToName(ItemRarity value, bool asKey = false);

enum class SimpleEvent : int {
    None, Move, UseSkill, SkillFinished, PathFindingFailed,
    PathFindingSuccess = 5, AttackSuccessful, Hit, DamageOverTime, Attacked,
};
inline constexpr int simpleEventCount = 10;
// An unknown name gives SimpleEvent::None.
SimpleEvent simpleEventFromName(const String& name);

enum class StatusType : int {
    Normal, Distracted,
};
inline constexpr int statusTypeCount = 2;
// An unknown name gives StatusType::Normal.
StatusType statusTypeFromName(const String& name);

// Used as numbers only: no name functions.
enum class AnimationPriority : int {
    None, Override, Idle, IdleHidden, IdleSound,
    Movement = 5, ClientSideIdle, ClientSideIdleStealth, ClientSideMovement, Attak,
    SpecialAttackStart = 10, SpecialAttack, Dead, Dying, ServerControlled,
    HighestPriority = 15,
};
inline constexpr int animationPriorityCount = 16;

enum class StatusEffectType : int {
    Normal, Combine, OnlyOne, OnePerInflicter, OnlyOneExact,
    OnlyOneKeepOld = 5, OnlyOneKeepOldResetTime, Cancel, MaxCount,
};
inline constexpr int statusEffectTypeCount = 9;
// An unknown name gives StatusEffectType::Normal.
StatusEffectType statusEffectTypeFromName(const String& name);

enum class ItemSlotType : int {
    Head, Neck, Shoulders, Back, Chest,
    Wrists = 5, Hands, Waist, Legs, Feet,
    Ring = 10, Jewelry, HandPrimary, HandSecondary, Ranged,
    Bag = 15, Guard, Relic, Tome, General,
    Key = 20, Powerup, None,
};
inline constexpr int itemSlotTypeCount = 23;
// An unknown name gives ItemSlotType::None.
ItemSlotType itemSlotTypeFromName(const String& name);
const String& itemSlotTypeName(ItemSlotType value);

enum class ItemType : int {
    Head, Neck, Shoulders, Back, Chest,
    Wrists = 5, Hands, Waist, Legs, Feet,
    Ring = 10, Jewelry, HandPrimary, HandSecondary, HandEither,
    HandBoth = 15, Ranged, Bag, Tome, Guard,
    Relic = 20, QuestStart, Food, Drink, Potion,
    Other = 25,
};
inline constexpr int itemTypeCount = 26;
// An unknown name gives ItemType::Other.
ItemType itemTypeFromName(const String& name);
const String& itemTypeName(ItemType value);

enum class EquipedLocation : int {
    Head, Neck, Shoulders, Back, Chest,
    Wrists = 5, Hands, Waist, Legs, Feet,
    Ring1 = 10, Ring2, Jewelry1, Jewelry2, HandPrimary,
    HandSecondary = 15, Ranged, None,
};
inline constexpr int equipedLocationCount = 18;
// An unknown name gives EquipedLocation::None.
EquipedLocation equipedLocationFromName(const String& name);
const String& equipedLocationName(EquipedLocation value);

// 36 places, one per inventory group; places 27 to 35 have empty names.
enum class InventoryGroupIndex : int {
    Main, Equipment, Bag1, Bag2, Bag3,
    Bag4 = 5, Stash, StashBag1, StashBag2, StashBag3,
    StashBag4 = 10, StashBag5, StashBag6, StashBag7, StashBag8,
    Loot = 15, LootBag1, LootBag2, LootBag3, LootBag4,
    LootBag5 = 20, LootBag6, LootBag7, LootBag8, House,
    Bookshelf = 25, Backup,
};
inline constexpr int inventoryGroupIndexCount = 36;
// An unknown name gives InventoryGroupIndex::Main.
InventoryGroupIndex inventoryGroupIndexFromName(const String& name);

// Num is the length of a character's statistics array.
enum class CharacterStat : int {
    BaseStrength, BaseDexterity, BaseVitality, BaseIntelligence, BaseSpirit,
    Strength = 5, Dexterity, Vitality, Intelligence, Spirit,
    Skill1 = 10, Skill2, Skill3, Skill4, Skill5,
    Skill6 = 15, Skill7, Skill8, Skill9, Skill10,
    Skill11 = 20, Skill12, Skill13, Skill14, Skill15,
    Skill16 = 25, Skill17, Skill18, Skill19, Skill20,
    Skill21 = 30, Skill22, Skill23, Skill24, Skill25,
    Skill26 = 35, Skill27, Skill28, Skill29, Skill30,
    Skill31 = 40, Skill32, Skill33, Skill34, Skill35,
    Skill36 = 45, Skill37, Skill38, Skill39, Skill40,
    Skill41 = 50, Skill42, Skill43, Skill44, Skill45,
    Skill46 = 55, Skill47, Skill48, Skill49, Skill50,
    Skill51 = 60, Skill52, Skill53, Skill54, Skill55,
    Skill56 = 65, Skill57, Skill58, Skill59, Skill60,
    Defense = 70, Block, Parry, Deflection, Evade,
    Dodge = 75, Attack, AttackSpeed, Armor, ArmorPiercing,
    Power = 80, MaxPower, MaxHealth, PowerRising, Level,
    Xp = 85, XpNeeded, XpDebt, MinDamage, MaxDamage,
    HealthRegen = 90, PowerRegen, Class, AttributePointsLeft, SkillPointsLeft,
    Movement = 95, Money, ResistancePhysical, ResistanceFire, ResistanceCold,
    ResistancePoison = 100, ResistanceLightning, ResistanceMagic, ExtraMoney, ItemsChance,
    MagicChance = 105, LightIntensity, Size, LastSkillRaised, DisarmTrap,
    SecretsFound = 110, SpecificSecrets, Score, Lives, Stamina,
    MaxStamina = 115, SkillTree1, SkillTree2, ReputationLevel, ReputationPoints,
    ReputationPointsNeeded = 120, Perception, LockPicking, SkillSpeed, TempCriticalHit,
    TempCrushingBlow = 125, TempStunningBlow, TempDeepWounds, TempCriticalHeal, TempMagicCriticalHit,
    TempMagicCrushingBlow = 130, TempHealthRegen, TempPowerRegen, Hunger, Stats,
    Num = 135, None,
};
inline constexpr int characterStatCount = 137;
// An unknown name gives CharacterStat::None.
CharacterStat characterStatFromName(const String& name);
String characterStatToName(CharacterStat value, bool asKey = false);

// The resistance stats and the damage types correspond in order.
DamageType statToDamageType(CharacterStat stat);
CharacterStat damageTypeToStat(DamageType type);

// The next three are named through the game rules' name tables (rules/GameRules.h).
enum class AttackSoundType : int {
    DeadlyHit, CriticalHit, CrushingBlow, DeepWounds, NormalHit, Block, Parry, NormalMiss,
};
inline constexpr int attackSoundTypeCount = 8;

enum class NpcType : int {
    None, Warmaster, Apothecary, Steward, Recruit,
    OneShot = 5, VendorBasic, VendorWeapon, VendorArmor, VendorGuard,
    Gambler = 10, Tutor, VendorWandering, Normal, Avatar,
};
inline constexpr int npcTypeCount = 15;

enum class MoraleSourceType : int {
    None, Faction, Hazard,
};
inline constexpr int moraleSourceTypeCount = 3;

// What one line of an offer between covenants is; value 0 names nothing.
enum class TradeType : int {
    Influence = 1, PeaceTreaty, NonAggressionPact, MutualProtectionPact, Alliance,
    Gold = 6, Item, Crystals, TradeRoute, Adventure,
    Agreement = 11,
};
// clang-format on
