#pragma once
// A computer-run creature: monsters, town people, guards and pets. It is a
// sentient set up from a monster type and a level, with a hate list that
// picks its target, a walk along the path finder's paths, and a life that
// wakes, fights, dies, lies as a corpse and fades away.
//
// The operations live in ActorSetup.cpp (construction, set-up, names, stat
// bases, outgoing damage), ActorHate.cpp (hate list, targeting, senses),
// ActorLife.cpp (think, damage reactions, death, loot),
// ActorMovement.cpp (walking toward places and entities), ActorRecord.cpp
// (its records for the clients and the world file) and
// ai/ActorBehaviors.cpp (its behaviours: choosing, running, events).

#include <cstdint>

#include "ai/Behavior.h"
#include "entities/Sentient.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "world/PathFinder.h"
#include "world/spawn/SpawnSystem.h"

class MonsterArchetype;
class MonsterBaseInfo;
class MonsterType;
class NpcChat;
struct NpcRelationship;
class Personality;

// One hate-list entry.
struct EnemyInfo {
    SafePtr<Entity> entity;
    float hate = 0.0f;
    Timer reachTimer;
    bool reachable = true;
};

// Simple events the walk sends to the actor's behaviours.
enum class WalkResult { None, Success, Failed };

class Actor : public Sentient, public SpawnedMonster {
public:
    // How the path finder sees an entity; a walking actor's own view also
    // gathers the solid entities around it as obstacles.
    class PathView : public PathEntity {
    public:
        PathView(const Entity* e, const Actor* walker) : entity(e), owner(walker) {}
        float getRadius() const override;
        Position getGridPosition() const override;
        // Walls stop every walker; only solidity decides who blocks whom.
        bool passesThrough() const override { return false; }
        bool isDead() const override;
        void addCollidingEntities(CollisionMap& map, float width, float height, int mask) const override;

    private:
        const Entity* entity;
        const Actor* owner;
    };

    static constexpr int equipmentSlots = 18;
    static constexpr int lootSlots = 8;
    static constexpr int happinessStat = 134;
    static constexpr float soundRange = 500.0f;

    // With statsHeld the actor's recalculations wait until releaseStats: create
    // passes it so that nothing is worked out before setup gives the type.
    explicit Actor(bool statsHeld = false);
    ~Actor() override;

    // A set-up actor of the type at the level; null, with a log line, when the
    // type does not exist. With keepModel the type's model is not applied.
    static Actor* create(MonsterType* type, int level, bool fromRecord, bool keepModel = false);
    static Actor* createByName(const String& typeName, int level);

    static void registerClass();
    static void registerEvents();
    static void registerHandlers();
    ClassInfo* getEventMap() const override { return classInfo; }
    static Actor* cast(Entity* entity) { return kindCast<Actor>(entity); }
    static const Actor* cast(const Entity* entity) { return kindCast<Actor>(entity); }

    // ---- Set-up ----
    bool setup(MonsterType* type, int level, bool fromRecord);
    MonsterType* getMonsterType() const { return monsterType; }
    MonsterArchetype* getArchetype() const { return archetype; }
    String getName();
    void setNameSeed(uint32_t seed);
    uint32_t getNameSeed() const { return nameSeed; }
    void setRarity(MonsterRarity value);
    MonsterRarity getRarity() const { return rarity; }
    bool addSelfStatusEffectEntry(DatabaseEntry* entry);
    void setHomePosition(const Position& place);
    const Position& getHomePosition() const { return homePosition; }
    bool hasHomePosition() const { return hasHome; }
    void setHappiness(int value);
    void changeHappiness(float amount);
    int getHappiness() const { return getStat(happinessStat); }
    void levelUpTo(int level);
    bool levelUp() override;
    // Town people who learn by points spend them on their cheapest raise.
    void spendSkillPoints();
    bool isGargoyle() const { return gargoyle; }
    bool isGargoyleStatue() const { return gargoyleStatue; }
    bool isNpcActor() const { return npc; }
    bool isAwake() const { return awake; }
    bool isQuestMonster() const { return questMonster || rarity >= MonsterRarity::Unique; }
    // Its update lists the quests it offers each viewer.
    bool offersQuests() const;
    // The indexes of the quests it offers that viewer, as its update lists
    // them; empty when it offers none.
    void collectOfferedQuests(Entity* viewer, Array<int>& out);
    // A quest's own monster: it never respawns and the quests follow it.
    void setQuestMonster(bool value) { questMonster = value; }
    void setPeaceful(bool value) { peaceful = value; }
    void setAwake(bool value) { awake = value; }
    // Personalities, chat lines, faction and immunities from the definitions.
    void addPersonality(Personality* personality);
    void pickPersonalities();
    const Array<Personality*>& getPersonalities() const { return personalities; }
    const Array<NpcChat*>& getNpcChats() const { return npcChats; }
    const String& getFactionName() const { return factionName; }
    bool knowsEntry(const DatabaseEntry* entry) const override;
    // Its own covenant's players dress it freely; anyone else may only give it
    // a better item for the one it wears (PlayerItems.cpp, beside the move).
    bool handleItemMove(Player* player, int fromGroup, int fromSlot, int toGroup, int toSlot, bool tell) override;
    void setPet(bool value);
    bool isPet() const override { return pet || Sentient::isPet(); }
    void clearGargoyleForm();
    // The rating of this creature measured against a character of the level,
    // and its record in a pair of statistics, for the strongest-foe records.
    int getMonsterRating(int againstLevel) const;
    void recordMonster(Stats& target, int index, int againstLevel) const;

    // SpawnedMonster: how the spawn system finishes a monster.
    bool isNpc() const override { return npc; }
    int getLevel() const override { return getStat(CharacterStat::Level); }
    void setMonsterRarity(MonsterRarity value) override { rarity = value; }
    bool addSelfStatusEffect(DatabaseEntry* effect, int level) override;
    void recalculateStats() override { updateStats(false); }
    void removeStatusEffect(DatabaseEntry* effect) override { Sentient::removeStatusEffect(effect); }
    MonsterRarity getMonsterRarity() const override { return rarity; }
    void attachModel(const String& model, bool attach) override;
    Actor* asActor() override { return this; }
    // Stands the actor at a free place near the position and adds it to the
    // Game; false (the caller keeps it) when there is no room.
    bool placeInWorld(const Position& place, bool fromSave);

    // ---- Stat bases and damage ----
    int getBaseArmor() override;
    int getBaseDefense() override;
    int getBaseAttack() override;
    int getBaseMaxHealth() override;
    int getBaseMinDamage() override;
    int getBaseMaxDamage() override;
    int getBaseResistance(int stat) override;
    float getBaseAttackSpeed() override;
    float getBaseSize() override;
    void updateStatSpecific(int stat, int& value, int phase) override;
    void scaleOutgoingDamage(DamageList& list) override;
    void clearDamageList(DamageList& list) override;
    float getStrengthDamageBonus() override { return 0.0f; }
    float getDifficultyMultiplier() override;
    int getScoreForKill() override;
    bool canGainExperience() const override { return npc; }
    bool isGuard() const override { return guard; }
    // An actor's gender is its archetype's: townsfolk of one class are men and women.
    bool isMale() const override;
    Entity* getKiller() const override { return killer.get(); }
    float getMorale() const override { return morale; }
    bool countAsKill() const override;
    // A merchant (Vendor.h), made instead of a plain actor for a vendor type.
    virtual bool isVendorActor() const { return false; }
    bool canUseItemType(ItemType type) const;
    bool isInanimate() const override;
    bool canMove() const override;
    float getMoveSpeed() const override;
    NpcType getNpcType() const override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Actor;
    NetworkObjectType kind() const override { return ownKind; }
    void addedToGame(bool loading) override;
    bool canPurge() const override { return !npc && !isPet() && rarity < MonsterRarity::Unique; }
    bool isSentient() const override;
    bool canBeCriticallyHit() const override;
    bool canGetDeepWounds() const override;
    const String& getHitSoundName(AttackSoundType kind) const override;
    String getHitEffectName(AttackSoundType kind) const override;
    float getHitDurabilityMult() const override;
    bool allowedToSleep() const override { return allowedToSleepFlag; }
    void nearbyLightningStrike() override;

    // ---- Hate list and targeting ----
    void addEnemy(Entity* entity);
    void addHate(Entity* entity, float amount, int kind);
    void removeEnemy(Entity* entity);
    void clearEnemies();
    EnemyInfo* findEnemy(const Entity* entity);
    float getHate(const Entity* entity);
    Entity* getNearestHated() const;
    bool hasUnreachableEnemy() const;
    void chooseTarget(float seconds);
    bool isValidTarget(const EnemyInfo& entry) const;
    bool isReachable(EnemyInfo& entry);
    bool sense();
    // The roll that lets the actor notice a sneaking target within its aggression range.
    bool noticesStealthed(float distance, float range) const;
    void gatherFollowers();
    float getAggressionRange(Entity* target);
    // Its leader when the archetype takes the leader's side and it has one, else itself.
    Entity* getFactionEntity();
    // Town people of one faction: whether this one picks a fight with other,
    // and whether a fight between them ends short of a death.
    bool wantsToFight(Entity* other);
    bool shouldStopFighting(Entity* other);
    int getHateListSize() const { return int(hateList.size()); }
    bool canAttack(const EntityBase* target) const override;
    bool isEnemy(const Entity* other) const override;
    Entity* getEnemy() const override { return enemy.get(); }
    Position getTargetPosition() const override;
    void considerEnemy(Entity* entity) override;
    void chooseEnemy(Entity* entity) override;
    void onEnemyKilledEvent(Event* event);
    void onSuccessfulKillEvent(Event* event);
    void onEnemyHealedEvent(Event* event);
    void onEnemyBuffedEvent(Event* event);
    void onHeardSoundEvent(Event* event);

    // ---- Life and death ----
    void think(float seconds) override;
    void takeHit(const Hit& hit) override;
    void onDamageType(Entity* source, int amount, DamageType type) override;
    void onDamageTaken(int amount, Entity* source, bool overTime, bool silent) override;
    void handleBeingAttacked(Entity* attacker) override;
    void onKilled(Entity* creditedKiller, Entity* killer, bool meleeKill, const Skill* skill) override;
    // The first think after the killing blow: loot, notices, DeathState::Dying.
    void beginDying();
    void becomeCorpse();
    void dropLoot(bool allowWorldLoot);
    Entity* chooseKiller(Entity* attacker);
    int getReputationChangeForKill() const;
    void changeMorale(float amount);
    void updateMorale(float seconds);
    void checkWake();
    void updateVisibility();
    bool isPlayerWithin(float range) const;
    void updateHunger(float seconds);
    // Rising again: by its covenant or as its killer's undead, or raised by a skill.
    bool canBeRaised() const;
    bool isRaisedByKiller() const;
    void becomeUndeadOf(Actor* raiser);
    void riseAgain();
    bool canRespawn() const { return canRespawnFlag; }
    // A player's gift may earn the giver (or the actor) a blessing.
    void giveDonationReward(Entity* donor);
    // A town person takes up a fight a player asked for; false when it may not.
    bool requestFight(Entity* player);
    bool hasPlayerEnemy() const;
    // Ends the fight once no player is left on its hate list; true when it ended.
    bool endFightIfOver();
    float getDeathTimeLeft() const { return deathTimer.getRemaining(); }
    bool isLootDropped() const { return lootDropped; }

    // ---- Behaviours ----
    // Each think of a living, awake actor: timers, the choice, the current one's think.
    void driveBehaviors(float seconds);
    void updateBehaviorTimers(float seconds);
    void selectBehavior();
    // Ends the old current behaviour and starts the new one; nothing when unchanged.
    void setCurrentBehavior(BehaviorBase* behavior);
    BehaviorBase* getCurrentBehavior() const { return currentBehavior; }
    bool isCurrentBehavior(ActorBehavior type) const;
    const Array<BehaviorBase*>& getBehaviors() const { return behaviors; }
    void clearBehaviors();
    void processSimpleEvent(SimpleEvent event, Entity* other) override;
    void fireEventToEffects(Event* event, bool release) override;
    void passEventToBehavior(Event* event);
    bool isSelectedEntity(const Entity* object) const override;
    void printDebugInfo() override;
    bool isWalkingSlowly() const;
    void setSprinting(bool value);
    bool isSprinting() const { return sprinting; }
    // A chase given up leaves the actor blind to new enemies until it is hurt or home.
    void setGaveUpChase(bool value) { ignoringEnemies = value; }
    bool hasGivenUpChase() const { return ignoringEnemies; }
    bool isBlinded() const override;
    void setPlayerAlly(bool value) { playerAlly = value; }
    bool isPlayerAlly() const { return playerAlly; }
    DatabaseEntry* getIdleCallGroup() const;
    static Event* getPassToBehaviorEvent() { return passToBehaviorEvent; }

    // ---- Records ----
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    // Every value but the offered quests: a quest giver keeps no snapshot.
    bool takeKindSnapshot(KindSnapshot& snapshot, Entity* viewer) override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    virtual void writeExtraState(PackedData& stream);
    virtual void readExtraState(PackedData& stream, int version);
    // The record quests keep of a creature they place later; reading makes
    // a new actor, or none (with a log line) for a type that does not exist.
    void writeTemplate(PackedData& stream);
    static Actor* readTemplate(PackedData& stream, int version);

    // ---- Movement ----
    void moveTo(const Position& place);
    void moveToEntity(Entity* entity);
    void stopMoving(bool resetStep);
    void walk();
    bool isMoving() const { return moving; }
    int getPathCount() const { return path[0]; }
    WalkResult takeWalkResult()
    {
        WalkResult r = walkResult;
        walkResult = WalkResult::None;
        return r;
    }
    void setPosition(const Position& value) override;
    void warpTo(const Position& place) override;
    bool canStandAt(const Position& place) override;
    // Replaces the path (tests and the path request); a longer path than the
    // buffer holds is refused.
    bool setPath(const int32_t* directions, int count);
    bool canReachWithPath(Entity* target);
    // Path searches all actors have asked for (reach tests and walks), for measuring.
    static int64_t pathSearchCount;

    // ---- Fields ----
    MonsterType* monsterType = nullptr;
    MonsterArchetype* archetype = nullptr;
    MonsterBaseInfo* baseInfo = nullptr;
    bool hasHome = false;
    Position homePosition;
    LinkedList<EnemyInfo> hateList;
    SafePtr<Entity> enemy;
    Position moveGoal;
    bool moving = false;
    bool pathWanted = false;
    bool stepDone = true;
    Position stepPosition;
    int32_t stepFacing = 0;
    bool stepping = false;
    SafePtr<Entity> moveGoalEntity;
    PathFinder::Path path{};
    // Side by side: every tick counts them all down.
    Timer deathTimer;
    Timer wakeCheckTimer;
    Timer sensesTimer;
    Timer hearingTimer;
    Timer moraleTimer;
    int32_t resistanceBonus[damageTypeCount] = {};
    float wakeDistance = 0.0f;
    bool ignoringEnemies = false;
    bool hurtOnlyHate = false;
    int32_t sprintSpeed = 0;
    bool sprinting = false;
    bool npc = false;
    bool awake = false;
    MonsterRarity rarity = MonsterRarity::Normal;
    SafePtr<Entity> killer;
    bool guard = false;
    uint32_t uniqueSeed = 0;
    uint32_t nameSeed = 0;
    String generatedName;
    bool peaceful = false;
    bool questMonster = false;
    bool allowedToSleepFlag = true;
    bool canRespawnFlag = true;
    SafePtr<Entity> lastAttacker;
    // Damage taken from each covenant's members, in the order they first hit;
    // the kill is credited among them.
    Array<int32_t> damageCovenants;
    Array<int32_t> damageByCovenant;
    bool lootDropped = false;
    float moraleBase = 0.0f;
    float morale = 0.0f;
    bool gargoyle = false;
    bool gargoyleStatue = false;
    Array<DatabaseEntry*> immunities;
    Array<Personality*> personalities;
    Skill* deathSkill = nullptr;
    Array<NpcChat*> npcChats;
    String factionName;
    // This NPC's opinions of other NPCs (owned); only the faction system touches them.
    Array<NpcRelationship*> npcRelationships;
    bool pet = false;
    float donationRewardChance = 0.0f;
    WalkResult walkResult = WalkResult::None;
    // Clones of the archetype's stack, owned, in priority order; the current one is among them.
    Array<BehaviorBase*> behaviors;
    BehaviorBase* currentBehavior = nullptr;
    bool playerAlly = false;

private:
    // The quests the update offers a viewer, kept from one update to the next
    // so a steady update allocates none.
    Array<int> offeredRoom;
    // The kind data's plain values in record order: the sentient's, then
    // three before the offered quests and six after them.
    static constexpr int kindValueCount = Sentient::kindValueCount + 9;
    void getKindValues(int32_t* values, Entity* viewer) const;

    void requestPath(const Position& from);
    void copyBehaviorStack();
    float difficultyFactor(const float* table) const;

    static ClassInfo* classInfo;
    static Event* enemyHealedEvent;
    static Event* enemyBuffedEvent;
    static Event* passToBehaviorEvent;
    static Event* heardSoundEvent;
};
