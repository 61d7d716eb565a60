#pragma once
// The server's quest: the shared QuestBase plus what the running world needs
// to carry one quest out: its actors, the entities it spawned, its victims,
// its timed-event timer and its bookkeeping. The Game owns a list of them
// and drives their life: creation, start, the per-tick update, completion,
// solving, failure and removal.
//
// Where the steps live: Quest.cpp (life cycle and per-tick update),
// QuestSetUp.cpp (what a new quest is about, by type), QuestSetUpWorld.cpp
// (the quests that change the world, their victims), QuestConditions.cpp
// (start conditions, pickers, overdue test, clean-up), QuestSpawning.cpp
// (what a quest puts into the world), QuestKills.cpp (what the world's events
// do to it), QuestRewards.cpp (rewards and follow-ups), QuestEvents.cpp (timed
// events), QuestMechanics.cpp (thieves, sieges, groups, gathering, robbers,
// blocked gates), QuestRescue.cpp (rescues, settlers, failed meetings,
// recruits taken by covenants, quest items and the entities' events),
// QuestAnnouncements.cpp (the news of a new quest),
// QuestPlayerActions.cpp (taking, declining, skipping, answering) and
// QuestWorldRecord.cpp (the quest in the world file).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "platform/TimerSystem.h"
#include "quests/QuestBase.h"

class Actor;
class Chest;
class Covenant;
class DatabaseEntry;
class Entity;
class Game;
class Item;
class MonsterType;
class PackedData;
class Player;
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

    // Always a game quest: a player's copy is a QuestRecord (QuestRecord.h says why).
    Quest();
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
    // The thief takes some of the vendor's wares; the vendor grows unhappy.
    void stealItems();
    // The thief vanishes in the definition's effect until it shows up again.
    void thiefDisappears();
    // Every spawned engine shoots at a random place of the town.
    void fireSiegeProjectiles();
    // A group grows by one rare monster that gets on with every member.
    void addGroupMember();
    // Each unkilled member goes its own way with a quest of its own; true when the group split.
    bool splitGroup();
    // An open quest drawn evenly among those townspeople may gather for, started
    // more than the seconds ago and with its return NPC alive; null when none.
    static Quest* pickGatherableQuest(float minSeconds);
    // A townsperson tries to solve the quest (or pays the debt) by the weights.
    void tryGather(Actor* npc, float successWeight, float failureWeight, float nothingWeight);
    bool gatherSucceeded(Actor* npc);
    // The townsperson dies trying; every quest hears of it.
    void gatherFailed(Actor* npc);
    // The war of the quest's monster ends: an uprising falls or peace is made.
    void resolveUprising();
    void recruitTurnsRenegade();
    // Each spawned robber empties one nearby townsperson's purse.
    void robNearbyTownspeople();
    // False while the quest holds its level's gates shut to this move; message
    // (when given) then says why.
    bool canPassGate(int fromLevel, int toLevel, String* message);
    void placeQuestItems();
    // The item (lying or held) counts for the quest: its entry is wanted, and
    // a placed level item must be one the quest put down itself.
    bool isQuestItem(const Entity* item) const;
    // The player frees the quest's hostage or lost NPC; unless skipped, only
    // with no mobile enemy of the NPC in sight within the safe range.
    void rescue(Entity* npc, Entity* player, bool skipSafetyTest);
    // The actor becomes the model's double: its name, looks and model, and
    // none of its own equipment, which would otherwise show on the new body.
    static void takeIdentity(Actor& actor, const Actor& model);
    // A new townsperson of an ordinary slot who takes the model's identity.
    void addNewNpc(Actor* model);
    // The meeting's parties fall out with the town and go their own ways.
    void failMeeting();
    // A covenant took the quest's recruit before any player did.
    void onRecruitTakenByCovenant(Covenant* covenant);
    int findSpawnedEntity(const Entity* entity) const;
    bool removeSpawnedEntity(const Entity* entity);
    // The news line of the quest; empty when it has no announcement key.
    String buildAnnouncement(QuestBase* parent);
    // The town's remarks, follow-ups and the news of a quest entering the world.
    void announce(QuestBase* parent, bool force);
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

    // Kills and progress events (QuestKills.cpp). Every handler that ends the
    // quest may have it deleted by the Game: nothing of it is touched afterwards.
    void onEntityKilled(Entity* victim, Entity* killer);
    // A kill by another covenant than the first player's ends the quest; true then.
    bool endIfKilledByCovenant(Entity* killer);
    void onTownNpcDied(Entity* npc, QuestFailReason code);
    void onActorRemoved(Entity* entity, QuestFailReason code);
    // A unique monster of the quest killed someone: its success grows.
    void countMonsterKill(Entity* killer);
    void onTrapRemoved(Entity* trap);
    void onProjectileImpact(Entity* projectile, Entity* target);
    void onTriggerFired(Entity* player, Entity* trigger, const String& triggerName);
    void onChestOpened(Entity* player, Entity* chest);
    bool canOpenChest(const Entity* chest) const;
    void onDonation(Entity* npc, Entity* player);
    void onSummoned(Actor* creature, Entity* summoner);
    void onLevelActivated(int levelIndex);
    // Items still waiting are placed once a holder has joined.
    void onPlayerJoined(Entity* player);
    // A holder picked up one of the quest's items.
    void onItemPickedUp(Entity* entity);
    // A deal between covenants, told with the first of the two.
    void onCovenantTrade(Covenant* covenant);
    // Food given to the quest's hungry person feeds it.
    void onItemGiven(const Item* item, Entity* receiver, Entity* giver);
    // An escort near the gate its holder left by follows through the gate.
    void onGatePassed(Entity* player, const Position& from, const Position& to);
    // A plague victim raised from the dead is sick again.
    void onRaisedAsUndead(Entity* raised);
    // A player struck one of a meeting's parties: the parties have been met.
    void onMeetingContact(Entity* actor, Entity* attacker);
    // A holder talking to the escorted person takes it along as a follower.
    void joinEscort(Entity* player, Entity* npc);
    // A holder hands the package to its receiver: true when the quest took it.
    bool completeDelivery(Entity* player, Entity* npc);
    // A holder of a no-death bet died.
    void onBetLost(Entity* player);
    // The NPC takes the finished quest back from the player.
    bool isReturnNpc(Entity* npc, Entity* player) const;
    bool isTarget(NpcType npcType, Entity* entity, Entity* player) const override;
    // The entity is the quest's main actor or of its default monster type.
    bool concernsEntity(const Entity* entity) const;
    // The other quest already does what this one would: the Game refuses this one then.
    bool isSameQuest(const Quest& other) const;
    bool isVictim(const Entity* entity) const;
    bool isRescueSubject(const Entity* entity) const;
    bool isDeliveryReceiver(const Entity* entity) const;
    bool isEscortSubject(const Entity* entity) const;
    // A meeting whose every goal is reached starts a war between its parties.
    void checkMeetingWar();
    // fail, the reason, then the Game reports the end and drops the quest unless held.
    void endWithReason(bool obsoleteFlag, bool noFollowUps, QuestFailReason reason);
    // The town NPCs will talk about the topic.
    void queueNews(const char* topic, const String& argument) const;

    // Rewards and follow-ups (QuestRewards.cpp).
    void giveRewards(Entity* player);
    bool giveItemReward(Player* player, float classSkewChance);
    Item* createRewardItem(Player* player, float classSkewChance);
    Quest* startNextQuest();
    void startFollowUpQuests(const Array<String>& names, const Array<float>& chances, bool onlyOne);
    void queueNpcDialog(const String& dialogKey);
    void setSolvedBits(Entity* player);
    void announceSolved();

    // Timed events (QuestEvents.cpp): true when an event ended the quest or split its group.
    bool runTimedEvents(float dt);
    float getEventTimeMult() const;

    // What a player does with the quest (QuestPlayerActions.cpp).
    // False refuses the quest: a BetNoDeath stake the player cannot pay.
    bool payBet(Entity* player);
    void onAccepted(Entity* player);
    // The game quest after a holder declined it: a treasure map goes, a failed
    // quest ends unless still held, an open one stays.
    void abandon();
    bool canSkip(Entity* player) const;
    void skip(Entity* player);
    void answerQuestion(Entity* player, Entity* npc, int answer);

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

    SafePtr<Entity> mainActor;
    SafePtr<Entity> secondActor;
    SafePtr<Entity> questChest;
    SafePtr<Entity> triggerObject;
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
    void onProtectedKilled(Entity* victim, Entity* killer);
    void placeTownDefense(Player* player);
    bool canHaveEvents() const;
    // A meeting's party has a living player closest to it within reach.
    bool isAttended(const Entity* party) const;
    // The tutorial goals the holder's current interaction reaches.
    Array<int> tutorialGoalsReached(Player& player) const;
    // Goal -1: the count grows by one; else that goal is reached. The
    // finished tutorial is completed.
    void advanceTutorial(int goal);
    bool tryEvents();
    bool tryLaterEvents();
    bool tryRescueEvents();
    bool endEvent();
    void overthrowAttempt(Quest* challenger);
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
    // Stands the main actor at the town's recruit place and adds it to the
    // world; false (the actor deleted, the pointer cleared) when it cannot.
    bool placeRecruit();
    void spawnWithoutBoss(bool restoring, QuestBase* parent, Entity* subject);
    void spawnMonsterQuestActor(bool restoring, QuestBase* parent);
    void spawnTraps(bool restoring);
    void spawnCovenantEvent();
    void spawnTreasureMap(bool restoring);
    void spawnNewNpc();
    void spawnWanderingVendor(bool restoring);
    void spawnTrigger(bool restoring);
    void spawnUseSkill(QuestBase* parent);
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
