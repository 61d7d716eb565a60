#pragma once
// The fixed description of one skill (database entry type Skill), shared by
// every skill object of every owner: identity, levels and costs, equipment,
// use conditions, targets, the computer player's view, and the keys of its
// effects. Numbers that grow with the level are kept at level 1; the entry
// named by PerLevel holds what each further level adds.

#include <array>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class EntityBase;
class ItemBase;
class DamageList;
class DatabaseEntry;
class Entity;
class Sentient;
class SkillBase;
class StatusEffectBase;

// The values of a skill entry's keys, each field named after its key
// ("-One"/"-All" lose the dash; SkillType and DamageType gain an underscore).
struct SkillKeys {
    // Identity and presentation.
    String Name, Desc, BaseName, TextureName, SoundName, Animation, CastingAnimation;
    bool SoundOnlyOnSuccess = false, ShowAttackTime = false, ShowSkillHint = false, HardCodedLocation = false;
    // Levels, costs and learning.
    int MaxSkillLevel = 0, StartingSkillLevel = 0, BaseCost = 0, CostIncreasePerLevel = 0;
    CharacterStat StatReq = CharacterStat::None;
    int PointsReq = 0, MinCharLevel = 0;
    String Linked;
    bool BasicSkill = false, LinkedEnd = false, Passive = false, ApplyStatsOnIncrease = false;
    // Equipment.
    Array<ItemRequirementType> ItemRequirement, WeaponType;
    bool RequiresShield = false;
    // Use costs, timing and pacing.
    float Power = 0.0f;
    int Stamina = 0;
    float ReuseTime = 0.0f, TotalTime = 0.0f, UseCheckTime = 0.0f, UseCheckChance = 0.0f, SuccessChance = 0.0f;
    bool WaitForAnim = false, LowPriority = false, StandStillToCast = false, Spell = false, Attack = false,
         BasicAttack = false, MagicAttack = false, CanAutoAttack = false, Interrupt = false, AlwaysWorks = false,
         DontLookAtTarget = false, UseMousePosition = false, CheckMousePosition = false;
    // Use conditions.
    bool NeedsEnemy = false, NeedsDeadBody = false, NeedsFriend = false, NeedsLockAbleObject = false,
         TargetMustBeEdible = false, CombatOnly = false, NoAttackers = false;
    StatusType RequiredEnemyStatus = StatusType::Normal;
    SimpleEvent EnemyEvent = SimpleEvent::None;
    uint32_t RequiredEntityStateOne = 0, RequiredEntityStateAll = 0;
    float MinRange = 0.0f, MaxRange = 0.0f, LineOfSightDegrees = 0.0f, MinMorale = 0.0f, MaxMorale = 0.0f,
          MinHealthPercent = 0.0f, MaxHealthPercent = 0.0f;
    // Targets.
    bool Self = false, AllEnemies = false, VictimMustMove = false, AllAllies = false, AllPets = false,
         AllObjects = false;
    int ExtraEnemies = 0;
    // The computer player's view.
    SkillType SkillType_ = SkillType::DirectDamage;  // key "SkillType"
    float BasePriority = 0.0f, ComparePointsMult = 0.0f;
    bool SaveForToughEnemies = false;

    // Damage.
    float MinDamage = 0.0f, MaxDamage = 0.0f, DamageInflation = 0.0f;
    DamageType DamageType_ = DamageType::Physical;  // key "DamageType"
    std::array<float, damageTypeCount> DamageMult{};
    float DamageMultAll = 0.0f, DamagePerExtraRage = 0.0f;
    bool UseAllRage = false, Explosion = false;
    int ExplosionDamage = 0;
    float ExplosionRange = 0.0f;
    DamageType ExplosionDamageType = DamageType::Physical;
    float Earthquake = 0.0f;
    // Projectiles.
    String Projectile, ProjectileExtra;
    float ProjMinDamage = 0.0f, ProjMaxDamage = 0.0f, ProjDamageInflation = 0.0f, ProjRadiusMinDamage = 0.0f,
          ProjRadiusMaxDamage = 0.0f, ProjRadiusDamageInflation = 0.0f, ProjRadius = 0.0f;
    DamageType ProjDamageType = DamageType::Physical;
    bool ProjNormalAttack = false, ProjMagicAttack = false, ProjPhysicalAttack = false, ProjStatusEffect = false,
         ProjectileOnKill = false, ProjectileDamage = false, RadiusDamage = false, ReverseProjectile = false;
    float ProjStatusEffectChance = 0.0f, ProjExtras = 0.0f, ProjEarthquake = 0.0f;
    Array<int> ProjAdditionalDir;
    // Status effects and effect entities.
    float StatusEffectChance = 0.0f;
    bool StatusEffectOnSelf = false;
    String EffectCancelEffect, DispelEffectName, CureEffectName, TargetEffect, AreaEffect;
    int DispelEffectStrength = 0;
    Array<DamageType> CureEffectDamageType;
    float CureEffectStrength = 0.0f, EffectTime = 0.0f;
    Array<DatabaseEntry*> EnhanceStatusEffect;
    // Statistics.
    Stats StatChange, StatMult;  // StatMult in thousandths
    std::array<float, dynamicStatCount> DynamicStatChange{}, DynamicStatMult{}, DefendingDynamicStatChange{},
        DefendingDynamicStatMult{};
    CharacterStat StatChangePerAttributeStat = CharacterStat::None;
    CharacterStat StatChangePerAttributeAttribute = CharacterStat::None;
    float StatChangePerAttributeChange = 0.0f;
    // Power, healing, money, hate and morale.
    int PowerAdded = 0;
    bool PowerAddedOnKill = false, HaltsPowerDrop = false;
    float PowerGainOnHit = 0.0f, PowerGainOnCriticalHit = 0.0f, PowerGainOnCrushingBlow = 0.0f,
          PowerGainOnDeepWounds = 0.0f, PowerGainWhenHit = 0.0f, PowerGainWhenBlock = 0.0f, PowerGainWhenParry = 0.0f,
          PowerGainOnKill = 0.0f;
    int Heal = 0, Refresh = 0, Steal = 0;
    float HealPercent = 0.0f, HateChange = 0.0f, SilentHateChange = 0.0f, ReduceAllHate = 0.0f;
    bool RandomHateVictim = false, ClearEnemies = false, StopAttacking = false, MoraleEveryone = false;
    String AlertFaction, MoraleFaction;
    float AlertHateMult = 0.0f, MoraleChange = 0.0f, NoiseRange = 0.0f;
    // Summons and the dead.
    int MonstersToSpawn = 0, MinMonstersToSpawn = 0, MaxMonstersToSpawn = 0;
    Array<DatabaseEntry*> MonsterArchetype;
    DatabaseEntry* MonsterType = nullptr;
    MonsterRarity MinMonsterRarity = MonsterRarity::Normal, MaxMonsterRarity = MonsterRarity::Legend;
    String MonsterStatusEffect, SpawnFromBaseItemType;
    bool MonsterNoSave = false, MonsterAddAsFollower = false, MonsterSpawnAtMouse = false, MonsterResurrect = false,
         MarkAsPet = false, DestroysBody = false;
    float MonsterTimeLimit = 0.0f, MonsterLevel = 0.0f, MonsterLevelPerUserLevel = 0.0f, MonsterMaxCount = 0.0f;
    Array<DatabaseEntry*> DespawnMonsterType;  // null where a name was not found
    // Objects and items.
    String SpawnObject;
    float SpawnObjectTime = 0.0f;
    ItemType UpgradeItemType = ItemType::Other;
    DatabaseEntry* AddItemInList = nullptr;
    int ChangePowerupTries = 0;
    bool IdentifyAll = false, RepairAll = false;
    // Movement and world.
    bool Blink = false, Teleport = false, TeleportDown = false, TeleportRandom = false, TurnLeft = false,
         TurnRight = false, Hide = false, Unhide = false, Suicide = false, TryToDisappear = false;
    float BlinkMinDist = 0.0f, BlinkMaxDist = 0.0f, WindDistance = 0.0f, WindPower = 0.0f, ShutDoorDistance = 0.0f,
          LockDoorDistance = 0.0f;
    int TeleportDownMinLevels = 0, TeleportDownMaxLevels = 0;
};

template <typename R>
struct KeyRow;

class SkillDefinition : public SimpleData, public SkillKeys {
public:
    SkillDefinition();
    ~SkillDefinition() override;
    SkillDefinition(const SkillDefinition&) = delete;
    SkillDefinition& operator=(const SkillDefinition&) = delete;

    void load(DatabaseEntry* entry) override;
    // Resolves the entry's "Skill" names (base entries included) into the
    // skills it enhances; run once every skill exists. Unknown names are skipped.
    void linkSkills();
    const Array<SkillDefinition*>& getEnhancedSkills() const { return enhancedSkills; }
    const SkillDefinition* getPerLevel() const { return perLevel; }

    // Values at level L (SkillDefinitionLevels.cpp).
    int getPower(int L) const;
    int getStamina(int L) const;
    float getReuseTime(int L) const;
    float getTotalTime(int L) const;
    float getUseCheckTime(int L) const;
    float getUseCheckChance(int L) const;
    float getSuccessChance(int L) const;
    int getMinCharLevel(int L) const;
    int getPowerAdded(int L) const;
    int getSteal(int L) const;
    int getChangePowerupTries(int L) const;
    // Plus HealPercent of the target's maximum health, truncated, when both are given.
    int getHeal(int L, const Sentient* target) const;
    int getExplosionDamage(int L) const;
    float getExplosionRange(int L) const;
    float getHateChange(int L) const;
    float getSilentHateChange(int L) const;
    float getReduceAllHate(int L) const;
    float getDamagePerExtraRage(int L) const;
    float getCureEffectStrength(int L) const;
    float getProjRadius(int L) const;
    int getProjExtras(int L) const;
    float getMonsterTimeLimit(int L) const;
    int getMonsterMaxCount(int L) const;
    int getMonsterLevel(int L, int userLevel) const;
    float getPowerGainOnHit(int L) const;
    float getPowerGainOnCriticalHit(int L) const;
    float getPowerGainOnCrushingBlow(int L) const;
    float getPowerGainOnDeepWounds(int L) const;
    float getPowerGainWhenHit(int L) const;
    float getPowerGainWhenBlock(int L) const;
    float getPowerGainWhenParry(int L) const;
    float getPowerGainOnKill(int L) const;
    float getDamageMultAll(int L) const;
    // DamageMultAll at L for every type when its own value is not 0.
    float getDamageMult(int L, DamageType type) const;
    int getMinDamage(int L) const;
    int getMaxDamage(int L) const;
    int getProjMinDamage(int L) const;
    int getProjMaxDamage(int L) const;
    int getProjRadiusMinDamage(int L) const;
    int getProjRadiusMaxDamage(int L) const;
    int getStatChange(int L, CharacterStat stat) const;
    // Whether any level of the skill changes the stat: one that does not adds
    // nothing to it whoever holds it.
    bool changesStat(CharacterStat stat) const
    {
        return StatChange.getStat(int(stat)) != 0 || (perLevel && perLevel->StatChange.getStat(int(stat)) != 0);
    }
    // 1 at level 0; the stored thousandths as a fraction otherwise.
    float getStatMult(int L, CharacterStat stat) const;
    float getMaxDamageMult(int L, bool none) const;
    float getDynamicStatChange(int L, DynamicStat stat) const;
    float getDefendingDynamicStatChange(int L, DynamicStat stat) const;
    float getDynamicStatMult(int L, DynamicStat stat) const;
    float getDefendingDynamicStatMult(int L, DynamicStat stat) const;
    // Add the level's damage ranges to a list; a (0, 0) range adds nothing.
    void addDamage(int L, DamageList& damage) const;
    void addProjectileDamage(int L, DamageList& damage) const;
    void addRadiusDamage(int L, DamageList& damage) const;
    // Only kind 1: the skill's MinDamage and MaxDamage statistic changes, as Physical.
    void addStatDamage(int L, int kind, DamageList& damage) const;
    void addDynamicStatChange(int L, bool skip, DynamicStat stat, float& sum) const;
    void addDefendingDynamicStatChange(int L, bool skip, DynamicStat stat, float& sum) const;

    // Levels and use tests shared by server and client (SkillDefinitionUse.cpp).
    int getMaxLevel() const;
    int getLevelFromStatPoints(int points) const;
    int getLevelForOwner(const Sentient* owner, int statIndex) const;
    int getLevelFromStats(const Stats& stats, int statIndex) const;
    int getStatPointsMissing(const Stats& stats, int n) const;
    // 0 or the result code (6 to 13) of the first test that fails. User and
    // target are the server's entities or the client's replicas alike.
    int checkUse(const EntityBase* user, const Stats& stats, const EntityBase* target, uint32_t stateFlags, int L,
                 bool ignoreStates) const;
    // The whole test of a skill's use, the one the server's skills and the
    // client's player both ask: 16 when the two hands (null: empty) do not
    // hold what the skill needs, else checkUse's answer.
    int checkUseInHands(const ItemBase* primaryHand, const ItemBase* secondaryHand, const EntityBase* user,
                        const Stats& stats, const EntityBase* target, uint32_t stateFlags, int L,
                        bool ignoreStates) const;
    // The range and the line-of-sight cone, asked by the server of its
    // entities and by the client of its replicas.
    bool isTargetInRange(const EntityBase* user, const EntityBase* target) const;
    // The weapon kind and the shield asked for, against what the two hands
    // hold (null: empty); a one-handed kind also stands for its two-handed form.
    bool weaponTypeMatches(ItemRequirementType kind) const;
    bool meetsWeaponRequirement(const ItemBase* primaryHand, const ItemBase* secondaryHand) const;
    bool isSafelyInRange(const Sentient* user, const Sentient* target) const;
    bool meetsStateRequirements(uint32_t stateFlags) const;
    void clearRequiredStates(Sentient* entity) const;
    bool meetsMorale(float morale) const;
    bool meetsHealthShare(float health, float maximum) const;
    DamageType getMainDamageType() const;
    bool hasItemRequirement(ItemRequirementType kind) const;
    bool enhances(const SkillBase* skill, const DatabaseEntry* statusEffectEntry, bool strict) const;
    void appendRequiredLevelText(bool onlyIfConstant, int L, const Stats& stats, String& text) const;
    void appendDecreaseCostText(const Stats& stats, int statIndex, String& text) const;

    // The status effects named by StatusEffect and MonsterStatusEffect, set up
    // at level 1, with their own per-level entries; owned.
    StatusEffectBase* statusEffect = nullptr;
    StatusEffectBase* statusEffectPerLevel = nullptr;
    StatusEffectBase* monsterStatusEffectData = nullptr;
    StatusEffectBase* monsterStatusEffectPerLevel = nullptr;

private:
    // The level rules: B is the field here, P the same field of perLevel.
    float levelF(float SkillDefinition::*key, int L) const;
    int levelI(int SkillDefinition::*key, int L) const;
    int levelFL(float SkillDefinition::*key, int L) const;
    int levelD(float SkillDefinition::*key, float SkillDefinition::*inflation, int L) const;
    float levelM(float base, float step, int L) const;

    // The entry's keys, one row each.
    static const Array<KeyRow<SkillDefinition>>& keyRows();
    void readStatusEffect(const String& name, StatusEffectBase*& data, StatusEffectBase*& dataPerLevel);
    void deleteStatusEffects();

    SkillDefinition* perLevel = nullptr;  // owned by the game rules
    Array<SkillDefinition*> enhancedSkills;
};

// How many successive levels the points buy when the first costs firstCost
// and each next one increase more. Counting stops at a level that costs
// nothing while the cost does not grow.
int getLevelsForPoints(int firstCost, int increase, int points);
