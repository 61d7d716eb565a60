#pragma once
// The definition of a status effect (database entry type StatusEffect), read
// for one use at one level: numbers marked "scaled" below are read through
// getInt/getFloat, so they hold the value at `level`. The server's running
// effect and the client's replica derive from it; items and skills hold
// plain ones to describe and price what they give.
//
// Key fields carry the name of their key.

#include <array>
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class DatabaseEntry;

// What the applicability test asks of a holder; the entity classes answer it.
struct StatusEffectTarget {
    bool canMove = true;
    bool canFly = false;
    bool inanimate = false;
    bool canBeStunned = true;
};

template <typename R>
struct KeyRow;

// What a definition entry gives one status effect at one level: the fields
// its reader fills. Kept apart from the running state (timers, owner) so that
// a reading can be kept and given to the next effect of the same entry.
struct StatusEffectValues {
    String Name;
    String Desc;

    float TickTime = 0.0f;               // scaled
    float RandomizeTickTime = 0.0f;      // scaled
    float TotalTime = 0.0f;              // scaled
    float HealthChange = 0.0f;           // scaled
    float HealthChangeInflation = 0.0f;  // scaled
    float HealthChangePercent = 0.0f;    // scaled, a fraction
    ::DamageType DamageType = ::DamageType::Physical;
    float DamageOthersRange = 0.0f;   // scaled
    float PowerChange = 0.0f;         // scaled
    float PowerChangePercent = 0.0f;  // scaled, a fraction
    bool isPowerRegen = false;
    float StaminaChange = 0.0f;  // scaled
    bool BasicRegen = false;
    bool Public = true;
    bool Forever = false;
    Stats StatChange;  // scaled, by CharacterStat
    Stats StatMult;    // scaled, thousandths
    // Fixed in size, so that an effect made in a fight allocates nothing for them.
    using DynamicStatValues = std::array<float, dynamicStatCount>;
    DynamicStatValues DynamicStatChange{};  // scaled, by DynamicStat
    DynamicStatValues DynamicStatMult{};
    DynamicStatValues DefendingDynamicStatChange{};
    DynamicStatValues DefendingDynamicStatMult{};
    ::StatusEffectType EffectType = ::StatusEffectType::Normal;
    String CombinedStatusEffect;
    String GroupName;
    ::StatusType StatusType = ::StatusType::Normal;
    SimpleEvent RemoveOnEvent = SimpleEvent::None;
    bool MustFocus = false;
    bool MustPartiallyFocus = false;
    bool MustRemainUnknown = false;
    bool MustHaveNoEnemy = false;
    bool MustHaveLeader = false;
    bool PrintFailure = false;
    int DamageOnHit = 0;              // scaled
    float DamageOnHitPercent = 0.0f;  // scaled
    float DamageOnHitRange = 0.0f;    // scaled
    bool CantAttack = false;
    bool CantSee = false;
    bool CantUseSkills = false;
    bool CantUseSpells = false;
    bool CantMove = false;
    bool CantFightNpcs = false;
    bool DamageBreaks = false;
    bool SkillUseBreaks = false;
    bool AttackedBreaks = false;
    int PowerLeechPerHit = 0;               // scaled
    float PowerBurnPerHitPercent = 0.0f;    // scaled
    float StaminaBurnPerHitPercent = 0.0f;  // scaled
    int Strength = 0;                       // scaled
    int AbsorbDamage = 0;                   // scaled
    bool AbsorbAllDamage = false;
    float AbsorbDamageAwayFromPlayer = 0.0f;  // scaled
    float AbsorbDamagePercent = 0.0f;         // scaled
    bool AbsorbTrapDamageOnly = false;
    int ExtraMinDamagePercent[damageTypeCount] = {};  // scaled
    int ExtraMaxDamagePercent[damageTypeCount] = {};  // scaled
    int ExtraMinDamagePercentElemental = 0;           // scaled
    int ExtraMaxDamagePercentElemental = 0;           // scaled
    float LifeSteal = 0.0f;                           // scaled, a fraction
    bool clientFlag = true;
    bool RemoveOnDeath = false;
    float DamageMult[damageTypeCount] = {};  // scaled
    bool Aura = false;
    bool AuraOffensive = false;
    bool AuraFriends = false;
    bool AuraPets = false;
    float AuraDistance = 0.0f;  // scaled
    DatabaseEntry* AuraStatusEffect = nullptr;
    bool AuraSentientsOnly = false;
    float AuraProjectileSpeedMult = 0.0f;
    Array<String> EffectModelName;
    Array<String> EffectTagName;
    String OnHitEffectModelName;
    String WhenHitEffectModelName;
    float EffectTime = 0.0f;
    float Alpha = 0.0f;
    bool ItemSetEffect = false;
    bool OnlyWhenRaiding = false;
    bool OnlyWhenBeingRaided = false;
    bool InformOthers = false;
    String OnHitSkill;
    String WhenHitSkill;
    String WhenMissedSkill;
    String WhenKilledSkill;
    float SkillChance = 0.0f;   // scaled
    float StrengthTime = 0.0f;  // scaled
    float StrengthEffectEasy = 0.0f;
    float StrengthEffectHard = 0.0f;
    bool CheckSuccess = false;
    DatabaseEntry* SuccessEndEffect = nullptr;
    float ItemDamageChance = 0.0f;
    bool CanAddToDead = false;
    String FactionChange;
    String ModelChange;
    String StartSound;
    String EndSound;
    bool Save = false;
    bool Hide = false;
    String EntityName;
    String EntityNamePrefix;
    String EntityNameSuffix;
    bool CanEat = false;
    int MaxCount = 0;
    Array<int> ShowSurface;
    bool AllowsPlayerToAttack = false;
    bool DisallowsPlayerToAttack = false;
    bool GroundMovementOnly = false;
    bool AnimateOnly = false;
    bool Pet = false;
    bool HideFromMiniMap = false;
    bool Drunk = false;
};

class StatusEffectBase : public SimpleData, public StatusEffectValues {
public:
    static constexpr int statCount = 135;  // every CharacterStat but Num and None

    StatusEffectBase();
    ~StatusEffectBase() override = default;
    StatusEffectBase(const StatusEffectBase&) = delete;
    StatusEffectBase& operator=(const StatusEffectBase&) = delete;

    // Level-scaled reads: the entry's value plus (level - 1) times the value
    // the per-level entry gives for the same key; the plain value at level 1
    // or below or without a per-level entry.
    int getInt(const String& key) override;
    float getFloat(const String& key) override;
    void load(DatabaseEntry* entry) override;
    // Stores the level first (the reader reads at it), then the entry.
    virtual void setup(DatabaseEntry* entry, int level);
    // Seconds left on the duration; 0 while it is not running.
    virtual float getTimeLeft() const { return totalTimer.getRemaining(); }

    // ---- Plain queries ----
    const String& getName() const { return Name; }
    bool isPublic() const { return Public; }
    const String& getGroupName() const { return GroupName; }
    ::StatusEffectType getEffectType() const { return EffectType; }
    bool hasStatusType(::StatusType type) const { return StatusType == type; }
    bool isHarmful() const { return HealthChange < 0.0f || HealthChangePercent < 0.0f; }
    bool changesFaction() const { return !FactionChange.empty(); }
    bool isDistracting() const;
    bool causesDeepWounds() const;
    bool causesCrushingBlow() const;
    bool causesCriticalHit() const;
    bool hasEntityState(EntityState state) const { return (entityStates >> (int(state) % 32)) & 1u; }
    uint32_t getEntityStates() const { return entityStates; }
    DatabaseEntry* getPerLevelEntry() const { return perLevelEntry; }
    int getLevel() const { return level; }
    bool isEnded() const { return ended; }
    void setEnded() { ended = true; }
    int getStrengthLeft() const { return strengthLeft; }

    // ---- Values, strength and comparisons ----
    // This object's TotalTime, plus (L - 1) x other's when other is given and L > 1.
    float getTotalTime(const StatusEffectBase* perLevel, int level) const;
    // x scaled by what is left of the strength.
    float getStrengthScaled(float x) const;
    // The duration factor of a strength x against a level n.
    float getStrengthMult(float x, int n) const;
    // Measured against the full strength; the strength removed.
    int weaken(int amount);
    bool isSameEffect(const StatusEffectBase* other) const;
    // Shrinks a harmful effect; ends it once its health change is no longer negative.
    void cure(float amount);
    void cureDamageType(::DamageType type, float amount);
    // A null target is refused.
    bool canApplyTo(const StatusEffectTarget* target) const;
    // The money value of what the effect gives (negative for harm).
    float getValue() const;

    // What the holder sums over its effects; nothing while ended.
    float getDamageMult(::DamageType type) const;
    void addDynamicStatChange(bool skip, DynamicStat stat, float& sum) const;
    float getDynamicStatMult(DynamicStat stat) const;
    void addDefendingDynamicStatChange(bool skip, DynamicStat stat, float& sum) const;
    float getDefendingDynamicStatMult(DynamicStat stat) const;
    bool letsDamageThrough() const { return ended || !AbsorbAllDamage; }

    // ---- Fields (the read values are in StatusEffectValues) ----
    Timers timers;     // the two below
    Timer totalTimer;  // the duration
    Timer tickTimer;   // until the next tick

protected:
    // The entry's keys, one row each; the per-statistic keys are read apart.
    static const Array<KeyRow<StatusEffectBase>>& keyRows();
    // Back to the values and state of a newly made effect, no entry read,
    // the storage of its texts and lists kept. Its timers must not have run.
    void resetToUnread();

    DatabaseEntry* perLevelEntry = nullptr;  // not owned
    int level = 0;
    bool ended = false;
    int strengthLeft = 0;
    uint32_t entityStates = 0;  // bit s for EntityState s

private:
    // Reads the entry's keys into this effect (the whole reader of load).
    void readEntry(DatabaseEntry* entry);
    // A later load adds to what the first one read (a combined effect).
    bool loadedOnce = false;
};
