#pragma once
// Everything that lives and fights: the character sheet and its
// recalculation, the timed actions and combat reactions, the status effects
// it carries, its group, skills and items, and its experience and levels.
// Actor and Player derive from it.
//
// The operations live in SentientStats.cpp (class, recalculation, dynamic
// chances, regeneration, power, stamina, money), SentientActions.cpp
// (construction, think, attacks and timed actions, damage lists, reactions,
// combat events, death), SentientEffects.cpp (the status effect list),
// SentientGroup.cpp (group, skills, inventory) and SentientExperience.cpp
// (experience, debt, levels, reputation).

#include <cstdint>

#include "entities/Entity.h"
#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "items/DamageList.h"
#include "items/InventoryOwner.h"
#include "rules/GameEnums.h"

class CharacterClass;
class Inventory;
class InventoryBase;
class Item;
class ItemBase;
class PackedData;
class Player;
class Skill;
class SkillDefinition;
enum class SkillUseStage : int;
enum class ItemTimer : int;
class SkillBase;
class SkillList;
class SkillListBase;
class StatusEffect;
class StatusEffectBase;

// One remembered combat event; other -1 marks a free record.
struct CombatEvent {
    int32_t other = -1;
    float timeLeft = 0.0f;
    int32_t kind = 0;
};

// A neutralised combat event record: its kind sets no flag.
inline constexpr int combatEventIgnored = 27;

// Where a sentient is on its way from the killing blow to its removal; a
// player stops at Corpse until it is resurrected.
enum class DeathState : int32_t {
    Alive,        // alive, or dead this tick and not yet handled
    Dying,        // the dying animation plays
    Corpse,       // lies dead until its timer runs out
    Fading,       // fades away
    ToBeRemoved,  // the same think takes it out of the game
};

class Sentient : public Entity, public InventoryOwner {
public:
    static constexpr int statCount = 135;
    static constexpr int equipmentPositions = 18;
    static constexpr float attackerRange = 300.0f;

    Sentient();
    ~Sentient() override;

    // Listener class "Sentient" and its events; registered once by Game::create.
    static void registerClass();
    static void registerEvents();
    static void registerHandlers();
    ClassInfo* getEventMap() const override { return classInfo; }
    // The entity as a sentient; null for none or another kind.
    static Sentient* cast(Entity* entity)
    {
        return entity && entity->isSentient() ? static_cast<Sentient*>(entity) : nullptr;
    }
    static const Sentient* cast(const Entity* entity)
    {
        return entity && entity->isSentient() ? static_cast<const Sentient*>(entity) : nullptr;
    }
    // Players, covenant members, pets and actors above the common rarity: worth
    // a hiding creature's notice and a skill saved for a tough enemy.
    static bool isImportant(const Entity* entity);
    Sentient* sentientObject() override { return this; }
    const Sentient* sentientObject() const override { return this; }
    Sentient* ownerSentient() override { return this; }

    // ---- The character sheet ----
    // False, with a log line, for an index naming no class; the sheet is then unchanged.
    bool setClass(int classIndex, bool keepAttachments);
    CharacterClass* getCharacterClass() const { return characterClass; }
    // Nothing without a class: a sentient is never recalculated without one.
    void updateStats(bool reset);
    // While an entity is being built, each recalculation it asks for would be
    // overwritten by the next one: holdStats defers them, releaseStats runs
    // the last one once (with a reset when any deferred one asked for it).
    // A deferred recalculation still makes its random draws (the base attack
    // time, and the start happiness of a reset) where it would have made
    // them, so the draws keep their order and values; the last ones are used.
    void holdStats();
    void releaseStats();
    void updateStatsPhase(int phase, bool reset);
    void updateStat(int stat, int phase);
    // What each statistic of one recalculation asks for, found once per phase
    // instead of once per statistic.
    struct StatSources {
        Array<const Item*> worn;  // the equipment, then the bookshelf
        const SkillList* skillList = nullptr;
    };
    StatSources getStatSources() const;
    void updateStat(int stat, int phase, const StatSources& sources);
    bool isStatModifiedInPhase(int stat, int phase) const;
    float getCombatChance(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect);
    void applyDynamicStatModifiers(const Skill* skill, const StatusEffectBase* effect, int pass, DynamicStat kind,
                                   float& value);
    void modifyDynamicStat(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, float& value);
    void modifyDynamicStatInt(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, int& value);
    void applyEnemyDynamicStatModifiers(DynamicStat kind, float& value);
    void gainPower(float amount);
    void addPower(int amount);
    void updatePowerRising();
    void setPowerRising(bool rising);
    void addMoney(int amount);
    Stats* getStats() override { return &stats; }
    const Stats* getStats() const override { return &stats; }
    int getStat(CharacterStat stat) override { return stats.getStat(int(stat)); }
    int getStat(CharacterStat stat) const { return stats.getStat(int(stat)); }
    int getStat(int index) const { return stats.getStat(index); }
    void setStat(CharacterStat stat, int value) { stats.setStat(int(stat), value); }
    float getMoveSpeed() const override { return float(stats.getStat(int(CharacterStat::Movement))); }
    virtual void updateStatSpecific(int stat, int& value, int phase) { (void)stat, (void)value, (void)phase; }
    virtual void changeStamina(int amount);
    virtual void regenerate();
    virtual float getStrengthDamageBonus();
    virtual int getBaseArmor() { return 0; }
    virtual int getBaseDefense();
    virtual int getBaseAttack();
    virtual int getBaseMaxHealth();
    virtual int getBaseMinDamage() { return 1; }
    virtual int getBaseMaxDamage() { return 4; }
    virtual int getBaseResistance(int stat);
    virtual float getBaseSize() { return 1.0f; }
    virtual bool hasSimpleDefenseOnly() const { return false; }
    virtual float getBaseAttackSpeed() { return 1.5f; }
    virtual void changeMoney(int amount) { stats.changeStat(int(CharacterStat::Money), amount); }
    // Game modes of the owning player (none for a plain sentient).
    virtual bool isFragileMode() const { return false; }
    virtual bool isClumsyMode() const { return false; }
    virtual bool isUnluckyMode() const { return false; }
    virtual bool isPovertyMode() const { return false; }

    // ---- Actions, reactions and combat events ----
    void think(float seconds) override;
    void startMeleeAttack();
    const String& getAttackAnimationName() const;
    bool isWieldingBow() const;
    void startTimedAction(TimedAction action, float seconds, Event* kind);
    void startIdentify(ItemBase* item, float seconds);
    bool startSkillUse(SkillBase* skill, float seconds, Entity* target, bool sendTimer, int level);
    // Virtual so that tests of the use check can answer without a queue.
    virtual bool isUsingSkill(const SkillBase* skill) const;
    void stopSkillUse();
    void stopTimedAction();
    void cancelActions();
    void useEntity(int number);
    void getDamage(const Skill* skill, Entity* target, DamageList& list);
    void applyDamagePhase(int phase, const Skill* skill, Entity* target, DamageList& list);
    float getPowerGainOnHit(bool melee, bool critical, bool crushing, bool deepWounds);
    void notifyBuffed(Entity* source, int effectId);
    void removeFromEnemyLists();
    Entity* getNearestAttacker(bool skipHidden, bool skipBreakable, bool skipInanimate);
    void dropEnemiesIfUnseen();
    bool hasNearbyGroupEnemy() const { return findNearbyEnemy(false, true, false, attackerRange, false); }
    bool hasNearbyEnemy() const { return findNearbyEnemy(false, false, true, attackerRange, false); }
    CombatEvent* findCombatEvent(int kind, int other);
    void clearCombatEvent(int kind, int other);
    void clearCombatEventsOfKind(int kind);
    void addCombatEvent(int kind, int other);
    void updateCombatEvents(float seconds);
    void removeOwnProjectiles();
    int getVisibleEquipmentId(int position, bool hideBroken) const;
    bool isInTown() const { return position.level == 0; }
    void setHidden(bool hidden) { flags = hidden ? (flags | EntityFlags::Hidden) : (flags & ~EntityFlags::Hidden); }
    bool isHidden() const { return (flags & EntityFlags::Hidden) != 0; }
    DeathState getDeathState() const { return deathState; }
    void setDeathState(DeathState value) { deathState = value; }
    int getFactionId() const { return factionId; }
    bool getSharesWithAllies() const { return sharesWithAllies; }
    void setSharesWithAllies(bool value) { sharesWithAllies = value; }
    const LinkedList<SafePtr<Entity>>& getAttackers() const { return attackers; }
    void addedAsEnemy(Entity* hater);
    void removedAsEnemy(Entity* hater);

    // Entity operations a sentient answers for itself.
    void takeHit(const Hit& hit) override;
    int heal(int amount, Entity* source, bool showText) override;
    void handleBeingAttacked(Entity* attacker) override;
    void onHitByAttack(Entity* attacker, bool silent);
    void onAttackAvoided(Entity* attacker, AvoidanceKind missKind);
    bool isAlly(const Entity* other) const override;
    bool isEnemy(const Entity* other) const override;
    void warpTo(const Position& place) override;
    bool isSentient() const override { return true; }
    bool isInanimate() const override { return false; }
    bool canMove() const override { return true; }
    bool canBeCriticallyHit() const override { return true; }
    bool canGetDeepWounds() const override { return true; }
    // A name read with the definitions, or an empty one.
    virtual const String& getHitSoundName(AttackSoundType kind) const;
    // The class's effect for the kind; an actor answers from its archetype.
    String getHitEffectName(AttackSoundType kind) const override;
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    // The values of the sentient's part of the kind data, in record order:
    // the worn items' ids where they show, then power and its maximum.
    static constexpr int kindValueCount = 12;
    void getKindValues(int32_t* values) const;

    // The virtual slots; "nothing" for a plain sentient.
    virtual void onDamageTaken(int amount, Entity* source, bool overTime, bool silent);
    virtual void onDamageDealt(int amount, Entity* target, bool melee, bool critical, bool crushing, bool deepWounds,
                               bool overTime);
    virtual void onKilledEntity(Entity* victim, bool meleeKill, const Skill* skill);
    virtual bool findNearbyEnemy(bool onlyMine, bool myGroup, bool needSight, float range, bool moversOnly) const;
    virtual void considerEnemy(Entity* enemy) { (void)enemy; }
    virtual void chooseEnemy(Entity* enemy) { (void)enemy; }
    virtual bool isAllyOf(const Entity* other) const
    {
        (void)other;
        return false;
    }
    // The killing blow, heard at once; the slow stages of a death run in think.
    virtual void onKilled(Entity* creditedKiller, Entity* killer, bool meleeKill, const Skill* skill);
    virtual void clearDamageList(DamageList& list);
    virtual void scaleOutgoingDamage(DamageList& list) { (void)list; }
    virtual float getLeaderLevelMultiplier() { return 1.0f; }
    virtual float getDifficultyMultiplier() { return 1.0f; }
    virtual int getScoreForKill() { return 0; }
    virtual void fireEventToEffects(Event* event, bool release);
    virtual bool useClassAsDatabaseEntry() const { return false; }
    virtual bool isAttacking() const { return false; }
    virtual Entity* getSelectedEntity() const { return nullptr; }
    virtual bool isGuard() const { return false; }
    virtual bool canGainExperience() const { return true; }
    virtual void sendMessage(const String& text, int kind) { (void)text, (void)kind; }
    virtual bool isMale() const;
    virtual Entity* getKiller() const { return nullptr; }
    virtual bool canLifeBeStolen() const { return true; }
    // The most health healed at once, for a player's record; nothing for others.
    virtual void recordHealthHealed(int amount) { (void)amount; }
    virtual bool countAsKill() const { return true; }
    virtual float getMorale() const { return 0.0f; }
    virtual bool stealGold(Sentient* victim, int amount);
    virtual float getMultiplayerXpSplit() const { return 1.0f; }
    // The chance that a monster killing this sentient grows stronger.
    virtual float getKillUpgradeChance() const { return 0.0f; }
    virtual void inventoryChanged() {}
    virtual bool useDpsForSkills() const { return false; }
    virtual bool knowsEntry(const DatabaseEntry* entry) const
    {
        (void)entry;
        return false;
    }
    // May the player move an item between its inventory and this one's
    // equipment (group 15 of the move)? Nobody else's equipment changes by default.
    virtual bool handleItemMove(Player* player, int fromGroup, int fromSlot, int toGroup, int toSlot, bool tell);
    virtual bool isPlayer() const { return false; }
    // A player's own client; none for other sentients.
    virtual Entity* getClientPlayer() { return nullptr; }
    // What the skill checks ask of a target.
    virtual bool isEdible() const { return false; }
    // The entity's sight tests, asked through the sentient so that the skill
    // checks can be tried without a world.
    virtual bool hasLineOfSightTo(const Entity* other) const { return Entity::hasLineOfSightTo(other); }
    virtual bool hasClearLineTo(const Position& place) const { return Entity::hasClearLineTo(place); }

    // ---- Status effects ----
    void addStatusEffectByName(const String& name, Entity* source, int level);
    void addStatusEffect(DatabaseEntry* entry, Entity* source, int level) override;
    void insertStatusEffect(StatusEffect* effect, Entity* source);
    // The same, but an effect not taken into the list stays the caller's
    // (false), set up as it was, to be made afresh and used again.
    bool placeStatusEffect(StatusEffect* effect, Entity* source);
    bool canAddStatusEffect(StatusEffect* effect, Entity* source);
    bool canAddStatusEffectByName(const String& name, Entity* source);
    StatusEffect* findSameEffect(StatusEffect* effect, Entity* source);
    int countSameEffects(StatusEffect* effect, Entity* source);
    bool hasStatusEffect(const String& name) const;
    void removeStatusEffect(DatabaseEntry* entry) override;
    void endAllStatusEffects();
    void weakenStatusEffect(const String& name, int amount);
    void cureStatusEffect(const String& name, float amount);
    void cureStatusEffectsOfType(DamageType type, float amount);
    // By group name: a dispel weakens the group's effects in list order until
    // one gives way; a cure reaches every effect of the group.
    void dispelStatusEffects(const String& groupName, int strength);
    void cureStatusEffects(const String& groupName, float amount);
    void tickStatusEffects(float seconds);
    bool checkStatus(StatusType type) const;
    virtual void processSimpleEvent(SimpleEvent event, Entity* entity);
    int modifyIncomingDamage(Entity* attacker, int amount, DamageType type);
    bool allStatusEffectsExpired() const;
    void getStatusEffects(Array<StatusEffect*>& out) const;
    const LinkedList<StatusEffect*>& getStatusEffectList() const { return statusEffects; }
    virtual bool isBlinded() const;
    bool isPet() const override;
    // Virtual so that tests of the use check can answer without effects.
    virtual bool canUseSkill(bool spell, bool attack) const;
    bool canAttackNow() const;
    bool canFightNpcs() const;
    bool hasDamageBreakableEffect() const;
    bool mustFocus() const;
    bool allowsPlayerToAttack() const;
    bool disallowsPlayerToAttack() const;
    bool isDrunk() const;
    bool hasFactionEffect() const;
    bool hasHarmfulEffectFrom(const Entity* entity) const;
    void writeSavedStatusEffects(PackedData& stream) const;
    void readSavedStatusEffects(PackedData& stream);

    // ---- Group ----
    Sentient* getLeader(bool orSelf);
    bool hasLeaderOrFollowers() const;
    bool canAddFollower(Sentient* candidate, int maximum) const;
    bool hasRoomForFollowers(int maximum) const;
    void addFollower(Sentient* candidate, int maximum);
    void setLeader(Sentient* newLeader);
    void removeFollower(Sentient* follower);
    void clearFollowers();
    void clearLeaderPointer() { leader = nullptr; }
    bool isInGroup(const Entity* entity);
    void collectGroup(Array<Sentient*>& out);
    void collectFollowers(Array<Sentient*>& out) const;
    void collectFollowerNumbers(Array<int>& out) const;
    Sentient* getFirstFollower() const;
    float getXpSplit() const { return xpSplit; }
    void updateXpSplit();
    void getNearbyAllies(Array<Sentient*>& out, float range);
    void considerEnemyForGroup(Entity* enemy);
    void chooseEnemyForFollowers(Entity* enemy);
    void fireEventToGroup(Event* event, bool includeSelf, bool release);

    // ---- Skills and inventory ----
    SkillListBase* getSkillList() const { return skills; }
    Skill* addSkill(const String& name);
    Skill* getSkill(int index) const;
    Skill* getSkillAt(int tree, int slot) const;
    Skill* findSkillByName(const String& name) const;
    int getSkillCount() const;
    // A use by tree and slot; the target falls back to the selected entity
    // when the skill cannot take it. False when no skill sits there.
    bool useSkillAt(int tree, int slot, Entity* target);
    bool useSkillByName(const String& name, Entity* target, bool useTarget, SkillUseStage stage);
    // Every skill rates itself; the best becomes the list's chosen skill (none when none scores).
    Skill* chooseBestSkill();
    InventoryBase* getInventory() const override { return inventory; }
    // Virtual so that tests of the skill checks can hand items in directly.
    virtual ItemBase* getInventoryItem(int group, int slot) const;
    int addItemToInventory(ItemBase* item, int group, bool deleteWhenMerged);
    bool moveItemToGroup(ItemBase* item, int group);
    bool meetsItemRequirement(ItemRequirementType kind) const override;
    bool hasFullSetEquipped(const StatusEffectBase* setEffect) const;
    bool hasKey(const String& keyName) const;
    // Uses the first carried item that opens the lock; false when none does.
    // Where the inventory cannot use items, the key is shown and kept.
    bool useKey(const String& keyName);
    // A new item of the definition, equipped where it goes; with replace the
    // items in its way are deleted, without it the new one is dropped.
    void giveNewItem(DatabaseEntry* entry, bool random, int level, bool replace);
    void equipItemCycle(DatabaseEntry* entry);
    void cycleEquippedItem(ItemType type);
    // Refuses what may not be dropped; else the item goes on the ground at the sentient.
    void dropItem(int group, int slot, Entity* receiver);
    void dropAllItems(int group);
    // The server inventory and its equipped items in combat.
    Inventory* getServerInventory() const;
    Item* getEquippedItem(int position) const;
    // Every equipped item offers its set bonuses; true when one was added.
    bool applyEquipmentSetBonuses();
    // A player's wear rolls: one equipment position hit (flags: critical,
    // crushing, stunning, deep wounds as bits 0-3), an attack it avoided, and
    // its own attack that was avoided.
    void wearEquipmentWhenHit(uint32_t hitFlags);
    void wearEquipmentOnAvoid(AvoidanceKind missKind);
    void wearWeaponOnMiss(AvoidanceKind missKind);
    // Shared item cooldowns (potions, food): a player keeps them; others never wait.
    virtual bool canUseItemTimer(ItemTimer timer) const
    {
        (void)timer;
        return true;
    }
    virtual void startItemTimer(ItemTimer timer, float seconds) { (void)timer, (void)seconds; }

    // ---- Experience, debt, levels, reputation ----
    virtual int addXp(int sourceLevel, int kind, float amount);
    virtual bool levelUp();
    virtual void reputationLevelUp() {}
    int payXpDebt(int experience);
    int addXpDebtForDeath();
    void reduceXpDebt(int amount);
    bool canLevelUp() const { return getStat(CharacterStat::Level) < 100; }
    int changeReputationPoints(int amount, int otherLevel);
    int gainReputation(int amount, int otherLevel);
    int loseReputation(int amount, int otherLevel);

    // Event handlers.
    void onIdentifyItemEvent(Event* event);
    void onUseSkillEvent(Event* event);
    void onUseEntityEvent(Event* event);
    void onAttackEvent(Event* event);

    // The event kinds of the "Sentient" class.
    static Event* successfulHitEvent;
    static Event* whenHitEvent;
    static Event* whenMissedEvent;
    static Event* whenKilledEvent;
    static Event* enemyKilledEvent;
    static Event* successfulKillEvent;
    static Event* identifyItemEvent;
    static Event* useSkillEvent;
    static Event* useEntityEvent;
    static Event* attackEvent;
    static Event* createGateEvent;
    static Event* resurrectEvent;

    // ---- Fields ----
    // Side by side: every tick counts both down.
    Timer attackTimer;
    Timer powerRisingTimer;
    Stats stats;
    InventoryBase* inventory = nullptr;  // owned
    SkillListBase* skills = nullptr;     // owned
    DeathState deathState = DeathState::Alive;
    LinkedList<StatusEffect*> statusEffects;  // owned
    int32_t factionId = -1;
    CharacterClass* characterClass = nullptr;
    Array<ItemRequirementType> itemRequirements;
    int32_t baseSpeed = 0;
    SafePtr<Sentient> leader;
    LinkedList<SafePtr<Sentient>> followers;
    LinkedList<SafePtr<Entity>> attackers;
    float xpSplit = 1.0f;
    Array<CombatEvent> combatEvents;
    float lightIntensity = 0.0f;
    Color sentientLightColor;
    bool sharesWithAllies = true;

private:
    // The recalculation; useHeldDraws takes the attack time and start
    // happiness the deferred recalculations drew instead of drawing anew.
    void recalculate(bool reset, bool useHeldDraws);
    void updateStatsPhase(int phase, bool reset, bool useHeldDraws, const StatSources& sources);
    // Every statistic from 10 on in one phase, each through the body that
    // updateStat runs, with what a skill answers found once for the phase.
    void updatePhaseStats(int phase, const StatSources& sources);
    // One statistic in one phase, the one body of both: eachSkill(visit)
    // calls visit with each skill of the list as the caller sees it (found
    // once for a phase, or as it is now). The sources that add nothing in
    // the phase are left out. Used in SentientStats.cpp only.
    // A skill of the list as one phase of a recalculation sees it. Whether
    // the holder can use it and its level are read from the holder's weapon
    // and statistics; unless the statistic is one the phase itself
    // recalculates, they hold for the whole phase and are found once (fixed).
    struct PhaseSkill {
        const Skill* skill = nullptr;
        const SkillDefinition* definition = nullptr;
        int level = 0;
        bool usable = false;
        bool fixed = false;
    };
    // The phase's skills, kept between recalculations for their room.
    Array<PhaseSkill> phaseSkillScratch;
    template <class EachSkill>
    void updateStatOver(int stat, int phase, const StatSources& sources, const EachSkill& eachSkill);
    PhaseSkill getPhaseSkill(const StatSources& sources, int index) const;
    void gatherPhaseSkills(int phase, const StatSources& sources, Array<PhaseSkill>& out) const;
    // What the skill adds to the statistic's percentage bonus.
    float getSkillStatPercent(const PhaseSkill& entry, int stat) const;
    float drawAttackTime();
    bool statsHeld = false;
    bool statsPending = false;
    bool statsResetPending = false;
    float heldAttackTime = 0.0f;

    // An event of that kind (this, source, value) to every entity that hates this sentient.
    void tellAttackers(const char* kindName, Entity* source, int value);
    // The skill's place in the skill list, which the "UseSkill" event carries; -1 when absent.
    int getSkillIndex(const SkillBase* skill) const;
    // Sends "timer" with the seconds and the action to this sentient's client.
    void sendTimer(float seconds, TimedAction action);

protected:
    // The skill list and worn items a dynamic stat sums over, found once
    // for all three passes (and for a player's row of chances); worn items
    // in slot order, so sums add up alike.
    struct DynamicStatSources {
        const SkillList* list = nullptr;
        const ItemBase* worn[equipmentPositions] = {};
        int wornCount = 0;
        // The list's part of the stats of this mask (bit n: DynamicStat n),
        // asked with neither a skill nor an effect, summed in one walk; the
        // sums are read only for the mask's stats (set with them).
        uint32_t listSummed = 0;
        float listChanges[dynamicStatCount];
        float listMults[dynamicStatCount];
        static_assert(dynamicStatCount <= 32, "one bit a stat");
    };
    void getDynamicStatSources(DynamicStatSources& sources) const;
    // Sums the skill list's part of the mask's stats once, for a row of
    // chances asked of the sources with no skill and no effect.
    void sumSkillListWithoutUse(DynamicStatSources& sources, uint32_t mask) const;
    // As the public ones, over sources already found.
    float getCombatChance(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect,
                          const DynamicStatSources& sources);

private:
    void modifyDynamicStat(DynamicStat kind, const Skill* skill, const StatusEffectBase* effect, float& value,
                           const DynamicStatSources& sources);
    void applyDynamicStatModifiers(const Skill* skill, const StatusEffectBase* effect, int pass, DynamicStat kind,
                                   float& value, const DynamicStatSources& sources);
    // Sums of the contributors to a dynamic stat.
    float sumDynamicStatChanges(const Skill* skill, const StatusEffectBase* effect, DynamicStat kind, bool skip,
                                const DynamicStatSources& sources);
    float sumDynamicStatMults(const Skill* skill, const StatusEffectBase* effect, DynamicStat kind,
                              const DynamicStatSources& sources);

    static ClassInfo* classInfo;
};
