#pragma once
// The shared definition of a kind of creature or non-player character: class,
// senses, speeds, combat timing, resistances, skills, loot, sounds, light,
// followers, morale, hiding, quest roles and town life. Every monster type
// names one archetype. Filled once by load and only read afterwards. A member
// read from one key carries the key's name; derived and resolved members are
// lower case.

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"
#include "rules/KeyTable.h"

class Attachment;
class DatabaseEntry;
class MonsterType;
class NpcChat;

class MonsterArchetype : public SimpleData {
public:
    MonsterArchetype() = default;

    // Reads every key of entry (absent keys give their zero values). Called
    // directly or through setEntry; either way the keys are read once.
    void load(DatabaseEntry* entry) override;

    // AttackTime times a factor drawn from 1 - AttackTimeSpread .. 1 + AttackTimeSpread.
    float getRandomAttackTime() const;
    // Seconds before the next skill at a health fraction 0..1; 0 without skill waits.
    float getSkillWaitTime(float healthFraction) const;
    bool hasPersonalities() const { return MaxPersonalities > 0; }
    bool hasRelationships() const { return !NoRelationships; }
    void getAttackSound(AttackSoundType kind, String& out) const;
    void getCombatEffect(AttackSoundType kind, String& out) const;
    // The share of the maximum health the blow took times the damage type's
    // MoraleChangeWhenDamaged; 0 when maxHealth is not above 0.
    float getMoraleChangeWhenDamaged(int damage, DamageType type, int maxHealth) const;
    bool hasQuestItemName() const { return !QuestItemName.empty(); }
    // Whether other's entry is among the followers; false for null.
    bool hasFollower(const MonsterArchetype* other) const;
    // A uniformly drawn DonationRewardStatusEffect; empty when there is none.
    String getRandomDonationRewardStatusEffect() const;

    // Keeps type unless it is Unique or Legend.
    void addMonsterType(MonsterType* type);
    void getMonsterTypes(Array<MonsterType*>& out) const { out = monsterTypes; }
    // The types whose level range (world difficulty applied) holds level, in order.
    void getMonsterTypesForLevel(int level, Array<MonsterType*>& out) const;
    void getMonsterTypesForLevel(int level, WorldDifficultyLevel difficulty, Array<MonsterType*>& out) const;
    // One of getMonsterTypesForLevel drawn uniformly; null when none fits.
    MonsterType* getRandomMonsterTypeForLevel(int level) const;

    // The key table load reads, in load order (after the name).
    static const Array<KeyRow<MonsterArchetype>>& keyRows();

    String name;         // the entry's name
    int classIndex = 0;  // Class, by class name; 0 when unknown
    float BaseAggressionRange = 0.0f;
    float BaseHidingAggressionRange = 0.0f;
    int BaseSpeed = 0;
    int MinSprintSpeed = 0;
    int MaxSprintSpeed = 0;
    float IdleDistance = 0.0f;
    String ArchetypeName;
    String ModelName;
    String FactionName;
    String OnSightSound;
    String OnHateSound;
    String IdleSound;
    String PainSound;
    String DeathSkill;
    float AutoRezTime = 0.0f;
    bool Npc = false;
    bool GivesQuests = false;
    bool CanBeRescued = false;
    bool CanReceiveDelivery = false;
    bool CanGiveDelivery = false;
    bool CanBeEscorted = false;
    DamageTypeInts BaseResistance{};
    DamageTypeFloats DamagePercent{};
    Array<String> Skill;
    Array<String> RequiredSkill;
    Array<String> RandomSkill;
    int NumRandomSkills = 0;
    bool UseSkillPoints = false;
    Array<String> Enhancement;
    Array<DatabaseEntry*> StartingItem;
    bool RandomItems = false;
    bool CanBeRaised = false;
    bool CanBeSpawned = false;
    bool CanGoRenegade = false;
    bool CanBeEaten = false;
    bool CanKidnap = false;
    bool CanBeScout = false;
    bool CanBeAssassin = false;
    float EnemyStealthedAggressionMultiplier = 0.0f;
    float EnemyStealthedAggressionChance = 0.0f;
    float Alpha = 0.0f;
    int LootExtraMoney = 0;
    int LootExtraItemsChance = 0;
    int LootExtraMagicChance = 0;
    bool NoLoot = false;
    float StartingMoneyMult = 0.0f;
    DatabaseEntry* idleCallGroup = nullptr;
    float ArmorMult = 0.0f;
    float DefenseMult = 0.0f;
    float AttackMult = 0.0f;
    float HealthMult = 0.0f;
    float InvisibleDistance = 0.0f;
    String RandomNameFile;
    Array<Attachment*> attachments;
    float LightIntensity = 0.0f;
    Color LightColor;
    bool NegativeLight = false;
    bool RandomColor = false;
    Color RandomColorMin;
    Color RandomColorMax;
    Array<int> HideSurface;
    Array<String> precache;
    int StartingSkillPoints = 0;
    float MaxLookAtDistance = 0.0f;
    int HeadSurface = 0;
    Array<String> randomHeadTexture;
    bool RandomScale = false;
    float MinRandomScale = 0.0f;
    float MaxRandomScale = 0.0f;
    DatabaseEntry* questItem = nullptr;
    float QuestItemDropChance = 0.0f;
    String IntroText;
    Array<NpcChat*> npcChats;
    Array<MonsterType*> monsterTypes;  // filled by addMonsterType
    float InitChance = 0.0f;
    float SpawnChance = 0.0f;
    AttackSoundTexts AttackSound;
    float AttackTime = 0.0f;
    float AttackTimeSpread = 0.0f;
    float SensesTime = 0.0f;
    float HearingTime = 0.0f;
    bool StartActive = false;
    float HealingHateMult = 0.0f;
    bool CanBeGuard = false;
    bool CanBeBoss = false;
    bool CanGiveMonsterQuest = false;
    bool CanHaveUprising = false;
    bool CanBeQuestGoal = false;
    float XpMult = 0.0f;
    int ScoreForKill = 0;
    String QuestItemName;
    DatabaseEntry* guardItem = nullptr;
    float GuardValueMult = 0.0f;
    float Scale = 0.0f;
    float Radius = 0.0f;
    float SelectRadius = 0.0f;
    bool CanTurn = false;
    bool CanMove = false;
    bool CanFly = false;
    NpcType npcType = NpcType::None;  // read only when Npc is set
    Array<DatabaseEntry*> followers;  // null where a name names no entry
    int MaxFollowers = 0;
    float FollowerRange = 0.0f;
    bool ClearFollowerEnemies = false;
    String FollowerStatusEffect;
    bool UseLeaderFaction = false;
    bool CanBeAttacked = false;
    bool CanPlayerAttack = false;
    bool CanBeSelected = false;
    bool CanBeHurt = false;
    bool CanBeCriticallyHit = false;
    bool CanGetDeepWounds = false;
    bool CanBeStunned = false;
    bool CanLifeBeStolen = false;
    bool NpcGhost = false;
    bool NpcRenegade = false;
    bool NpcPrisoner = false;
    bool NpcZarnsCursed = false;
    bool NpcThief = false;
    bool SimpleDefenseOnly = false;
    AttackSoundTexts CombatEffect;
    bool usesSkillWaits = false;  // a maximum skill wait is above 0
    float MinSkillWaitFullHealth = 0.0f;
    float MaxSkillWaitFullHealth = 0.0f;
    float MinSkillWaitLowHealth = 0.0f;
    float MaxSkillWaitLowHealth = 0.0f;
    float LowHealthPercent = 0.0f;
    bool AlwaysWander = false;
    String TextFile;
    float HideChance = 0.0f;
    float GroupExtraHideChance = 0.0f;
    bool HiddenWhenDead = false;
    float DeathFadeTime = 0.0f;
    bool HideFromMiniMap = false;
    float MinDistanceFromSameType = 0.0f;
    bool Trap = false;
    bool Inanimate = false;
    bool SecretMonster = false;
    DatabaseEntry* music = nullptr;
    float MoraleBase = 0.0f;
    float MoraleMin = 0.0f;
    float MoraleMax = 0.0f;
    float MoraleChangePerSec = 0.0f;
    float MoraleChangeOnHit = 0.0f;
    float MoraleChangeWhenHurt = 0.0f;
    float MoraleChangeWhenHurtNoEnemy = 0.0f;
    DamageTypeFloats MoraleChangeWhenDamaged{};
    float MoraleChangeOnSteal = 0.0f;
    float MoraleChangeOnNearbyLightningStrike = 0.0f;
    Array<MoraleSourceType> moraleSourceTypes;
    Array<DamageType> MoraleSourceHazardType;
    Array<float> MoraleSourceChange;
    float MoraleSourceRange = 0.0f;
    float MoraleBonusLevel = 0.0f;
    String MoraleBonusName;
    float MoralePenaltyLevel = 0.0f;
    String MoralePenaltyName;
    float VictimRaiseDeadTime = 0.0f;
    String VictimRaiseDeadStatusEffect;
    float GargoyleChance = 0.0f;
    float GargoyleStatueChance = 0.0f;
    int ReputationChangeForKill = 0;
    String CollisionMask;
    bool AlwaysNormalRarity = false;
    Array<String> PersonalityName;
    int MinPersonalities = 0;
    int MaxPersonalities = 0;
    bool CanRepairItems = false;
    float HitDurabilityMult = 0.0f;
    bool hasAttachments = false;  // the inverse of NoAttachments
    bool Male = false;
    bool ItemsCanChangeSkin = false;
    bool AttackObjectsInWay = false;
    float PainNoiseRange = 0.0f;
    float DonationRewardChance = 0.0f;
    float DonationRewardChanceSuccessMult = 0.0f;
    Array<String> DonationRewardStatusEffect;
    bool DonationRewardOnSelf = false;
    bool NoRelationships = false;
};
