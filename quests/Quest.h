#pragma once
// The server's quest: the shared QuestBase plus what the running world needs
// to carry one quest out: its actors, the entities it spawned, its victims,
// its timed-event timer and its bookkeeping. The Game owns a list of them
// and drives their life: creation, start, the per-tick update, completion,
// solving, failure and removal.
//
// Where the steps live: Quest.cpp (life cycle and per-tick update),
// QuestSetUp.cpp (what a new quest is about, by type), QuestConditions.cpp
// (start conditions, pickers, overdue test, clean-up), QuestSpawning.cpp
// (what a quest puts into the world) and QuestWorldRecord.cpp (the quest in
// the world file).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "platform/TimerSystem.h"
#include "quests/QuestBase.h"

class Actor;
class Chest;
class DatabaseEntry;
class Entity;
class Game;
class MonsterType;
class PackedData;
class QuestRecord;
class Sentient;

// One person a plague-like quest has struck. The two indices are what a save
// keeps; the pointer is found again from them after a load.
struct QuestVictim {
    SafePtr<Entity> victim;
    int32_t covenantIndex = -1;  // -1: a town NPC (or, with memberIndex -1, the local player)
    int32_t memberIndex = -1;
};

class Quest : public QuestBase {
public:
    // Oldest world file version whose quest records carry each later field.
    static constexpr int versionRecruitFlag = 28;
    static constexpr int versionEntityRefs = 54;
    static constexpr int versionQuestion = 55;
    static constexpr int versionHidden = 74;
    static constexpr int versionTriggerObject = 78;
    static constexpr int versionWaves = 91;
    // No quest keeps more spawned entities or victims than the entity table holds.
    static constexpr int maxListedEntities = 1500;

    explicit Quest(bool playerCopy = false);
    ~Quest() override;

    // QuestBase's virtual operations.
    void reset() override;
    void start(bool restoring, QuestBase* parent, Entity* subject, Entity* second) override;
    bool canAddToProgress() override;
    void complete() override;
    void fail(bool obsoleteFlag) override { fail(obsoleteFlag, false); }
    void fail(bool obsoleteFlag, bool noFollowUps);
    QuestGame* getGame() const override;
    int getNpcCount() const override;
    String getNpcName(int index) const override;
    NpcType getNpcType(int index) const override;

    // Life cycle.
    void update(float dt, Entity* player);
    // The per-type steps that depend on a player holding the quest.
    void updateForPlayer(float dt, Entity* player);
    void solve(Entity* player);
    // Before the Game deletes the quest: its NPCs, spawn-chance change and chest go.
    void cleanUp();
    // fail, then the Game reports the end and drops the quest unless a player holds it.
    void end(bool obsoleteFlag);

    // Start conditions and subject choice (QuestConditions.cpp).
    bool canStart();
    // The lowest quest level the definition allows.
    int getLowestAllowedLevel() const;
    bool pickIllnessSubject();
    bool pickPetrifySubject();
    bool placeOnLevel(int levelIndex);
    bool syncSeedWithParent(QuestBase* parent);
    void takeNpcName(Entity* npc);
    void syncNpcName(QuestBase* parent);
    MonsterType* pickRelatedMonsterType(MonsterType* type, bool byFaction, bool allowAny);
    void pickLevelMonsterType();
    bool hasOpenRevengeQuest() const;
    bool isReturnNpcAlive() const;
    bool isOverdue() const;
    void spawnMainMonster();
    Actor* takeMainActor();
    Actor* getMainActor() const;

    // Set-up and spawning.
    void setUp(QuestBase* parent, Entity* subject, Entity* second);
    void spawnEntities(bool restoring, QuestBase* parent, Entity* subject, Entity* second);
    void addSpawnedEntity(Entity* entity);
    // The guards of the quest's NPC: its block's ordinary monsters once the
    // quest's level is loaded (QuestSpawningTypes.cpp).
    void spawnPendingGuards();
    // "ArchetypeNpc" + the definition's NPC type name (else the word) + the
    // gender of the first or second NPC.
    String getArchetypeNpcKey(const String& word, bool secondNpc) const;
    int countSpawnedAlive(bool recount);
    void removeSpawnedEntities();
    void removeQuestNpcs(bool force);
    void relinkVictims();
    int countLivingVictims() const;
    // A living person who is not a victim yet, drawn evenly among the town
    // NPCs, the covenants' members and the players (only that one when given);
    // an empty victim when there is none.
    QuestVictim pickVictim(Entity* only) const;
    // A plague's victim also loses some of its happiness.
    void addVictim(const QuestVictim& victim);
    // The town NPC of the slot is a vendor that is available and has wares to lose.
    bool isRobbableVendor(int slot) const;
    // The thief goes to a robbable vendor; with none left it wins (giveUp) or
    // waits away. True when the quest ended.
    bool moveThief(bool giveUp);
    void thiefWins();
    // A town attack's attackers: marked, sleepless, roaming when asked.
    void makeAttacker(Actor* actor, bool wander);
    void addAttacker(Actor* actor);
    // The next wave of a town attack comes through at the attack point.
    void startInvasionWave(bool first);
    // Chooses the attack point: the town centre, its edge or a covenant's lifestone.
    void announceTownAttackHouse(QuestBase* parent, bool announce);
    // The town's food or drink supply is divided back and multiplied anew.
    void changeSupply(float divisor, float multiplier);
    // The open unique-monster quest with the most success whose monster may become a boss; null when none.
    static Quest* findBestBossQuest();

    // The world file record (QuestWorldRecord.cpp).
    void writeWorldData(PackedData& stream) const;
    bool readWorldData(int version, PackedData& stream);
    // Steps over the rest of a record whose definition the rules no longer know.
    bool skipUnknownServerPart(int version, PackedData& stream);
    void writeVictims(PackedData& stream) const;
    bool readVictims(PackedData& stream);
    float getMainActorHealthRatio() const;

    // A player's copy of the quest as its record travels.
    void copyToRecord(QuestRecord& record) const;
    // A group that gained members since the copy was made: the goals the
    // holder's copy lacks are appended from this quest, counts and all.
    void copyMissingGoalsTo(QuestRecord& record) const;

    SafePtr<Entity> mainActor;
    SafePtr<Entity> secondActor;
    SafePtr<Entity> questChest;
    SafePtr<Entity> triggerObject;
    bool isPlayerCopy = false;
    Timer eventTimer;
    int32_t success = 0;
    float supplyMult = 1.0f;
    Array<QuestVictim> victims;
    bool victimsNeedRelink = false;
    Position attackPosition;
    float actorHealthRatio = 1.0f;
    Array<SafePtr<Entity>> spawnedEntities;
    int32_t numSpawnedAlive = 0;
    bool actorsAway = false;
    bool questItemsPending = false;
    int32_t pendingGuardBlock = -1;
    bool hasParent = false;
    DatabaseEntry* stealthEffect = nullptr;
    bool playerMet = false;
    bool questionAsked = false;
    int32_t answerIndex = 0;
    bool hidden = false;
    bool solved = false;
    int32_t wavesLeft = 0;
    float waveTimeLeft = 0.0f;
    int32_t fallenHeroIndex = -1;
    bool beingRemoved = false;

private:
    // A quest monster of the type in the quest's block (chosen on first use); null when none was made.
    Actor* spawnQuestMonster(MonsterType* type, int monsterLevel);
    void markQuestMonster(Entity* entity);
    void startFollowUps(const Array<String>& names, const Array<float>& chances, bool onlyOne);
    void startNextQuest();
    void spawnBoss(bool restoring, QuestBase* parent);
    // The group's members; the last one spawned is returned (null when none).
    Actor* spawnGroup(bool restoring, QuestBase* parent);
    // Spawning of the NPC, object and event types (QuestSpawningTypes.cpp).
    Actor* spawnArchetypeNpc(const String& word, bool secondNpc);
    void placeUniqueSurroundings(Actor* actor);
    void placeFallenHeroChest(const Position& place);
    void spawnRescueNpc(bool restoring, QuestBase* parent);
    void spawnDelivery(bool restoring);
    void spawnRenegade(bool restoring, QuestBase* parent, Entity* subject);
    void spawnKidnapping(bool restoring);
    void spawnRecruit(bool restoring);
    void spawnWithoutBoss(bool restoring, QuestBase* parent, Entity* subject);
    void spawnMonsterQuestActor(bool restoring, QuestBase* parent);
    void spawnTraps(bool restoring);
    void spawnCovenantEvent();
    void spawnTreasureMap(bool restoring);
    void spawnNewNpc();
    void spawnWanderingVendor(bool restoring);
    void spawnTrigger(bool restoring);
    void spawnUseSkill();
    void spawnPersonalGift(QuestBase* parent, Entity* subject);
    // The spawning of the rows that change a town person or bring an invasion (QuestSpawningEvents.cpp).
    void spawnUprising(bool restoring);
    void spawnRenegadeAttack(bool restoring, QuestBase* parent);
    void spawnRevenge(bool restoring);
    void spawnRevengeSecondActor(bool restoring);
    void spawnEscort(bool restoring);
    bool spawnAfflictedNpc(bool restoring);
    void spawnPoisonedSupply(bool restoring);
    void spawnTownAttack(bool restoring);
    void spawnGuardBreaksFree();
    void spawnThief(bool restoring);
    void spawnEvidence(bool restoring);

    int32_t spawnBlock = -1;
    Game* owner = nullptr;
};
