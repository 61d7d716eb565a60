#pragma once
// The world's quests: a list of slots that may be empty and are reused (a
// quest's id is its slot), how quests are made from definitions (variants,
// tries, follow-ups), the scheduler that makes new quests as the world runs
// and deletes outgrown ones, the players' copies, the kills that count and
// the quest block of the world file. The Game owns the board; the board owns
// the scheduler's numbers and timers (QuestSchedule.h).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "game/QuestSchedule.h"

class Actor;
class DatabaseEntry;
class Entity;
class Game;
class MonsterType;
class PackedData;
class Quest;
enum class NpcType : int;
enum class QuestType : int;

class QuestBoard {
public:
    QuestBoard(Game& game, const Array<Entity*>& playerList) : owner(game), players(playerList) {}
    QuestBoard(const QuestBoard&) = delete;
    QuestBoard& operator=(const QuestBoard&) = delete;

    // The slots (null ones are free), read by the notices and the world's tests.
    const Array<Quest*>& slots() const { return list; }
    int getQuestSlotCount() const { return list.count(); }
    Quest* getQuest(int slot) const;

    // Making quests: null when nothing was kept (no definition, an event,
    // refused after every try).
    Quest* createQuest(DatabaseEntry* entry, Quest* parent, int level, bool levelFromWorld, bool hidden);
    Quest* createQuestAbout(DatabaseEntry* entry, Entity* subject, Entity* second);
    Quest* createQuestNamed(const String& entryName, Quest* parent);
    Quest* createQuestAboutNamed(const String& entryName, Entity* subject);
    Quest* createQuestOfType(QuestType type, Quest* parent, int level);
    Quest* createQuestAboutOfType(QuestType type, Entity* subject, Entity* second);
    // One random event: an event-only definition does its work and leaves no quest.
    Quest* createEvent();
    // A quest whose definition is epic, above the highest quest of the list.
    void createEpicQuest();
    // The quest that brings a missing Warmaster, Apothecary or Steward back.
    void createNpcArrivalQuest(NpcType type, const char* entryName);
    void addQuest(Quest* quest, Quest* parent);
    int computeQuestLevel(int level, bool levelFromWorld) const;

    // A quest's end.
    // Cleans the quest up, deletes it and empties its slot.
    void removeQuest(int slot);
    void removeQuestIfUnheld(int slot);
    void completeQuest(int slot);
    void solveQuest(Entity* player, int slot);
    // The quest's failure is counted and every holder's copy learns it.
    void notifyQuestFailed(int slot);
    // A failed quest's end: the failure reported, the quest dropped unless held.
    void endQuest(int slot);
    // Every quest deleted with no clean-up: the world they lived in is gone.
    void deleteQuests();

    // The scheduler, once a tick.
    void updateQuestScheduler(float dt);
    void createInitialQuests();
    void deleteOldQuests();
    // The range of the first quests by the world's lowest level difficulty.
    int getMinInitialQuests(int level) const;
    int getMaxInitialQuests(int level) const;
    // Each true user variable "Quest_<entry>" starts the quest of that entry.
    void createQuestsFromUserVars();
    bool isCreatingInitialQuests() const { return creatingInitialQuests; }
    // Quests offer their town spots each scheduler run; the one nearest the
    // town's default position is kept (level -1 when none was offered).
    void offerTownPosition(const Position& place);
    const Position& getNearestTownQuestPosition() const { return nearestTownQuestPosition; }
    // Extra quest and event weights of the active world modifiers.
    void addQuestExtraChance(const String& entryName, float chance, bool forEvents);
    void removeQuestExtraChance(const String& entryName, float chance, bool forEvents);

    // Questions about the list.
    bool isQuestHeld(int slot) const;
    bool isQuestCompletedByPlayer(int slot) const;
    int countActiveQuests() const;
    bool anyQuestOnLevel(int levelIndex) const;
    bool isDuplicateQuest(const Quest* quest) const;
    // The first open quest of the type about the entity; null when none.
    Quest* findQuestForEntity(const Entity* entity, QuestType type) const;
    bool hasOpenQuestOfType(QuestType type) const;
    Quest* findQuestOfType(QuestType type) const;
    Quest* findQuestOfDefinition(const DatabaseEntry* entry) const;
    // The quest's town defence reward is already given by another open quest or stands in town.
    bool hasTownRewardDuplicate(const Quest* quest) const;
    bool isQuestMonsterType(const MonsterType* type) const;
    // Unique (bit 5) and legend (bit 6) types of 7 = both, in the level range, that no open quest targets.
    void collectMonsterTypes(int rarities, int lowest, int highest, Array<MonsterType*>& out) const;

    // What the spawning asks of the quests.
    // The product of every quest's rarity multiplier for the level and the type.
    float getQuestRarityMult(int levelIndex, const MonsterType* type) const;
    // A unique or legend the rarity roll made: removed when a quest already
    // hunts its type, else a quest about it is tried.
    void handleSpawnedMonster(Actor* actor, const MonsterType* requested);

    // The players' copies and kills.
    // A player's kill counts for every quest that wants it.
    void countKillForQuests(Entity* killer, Actor* killed);
    // The holders' copies follow the game quest's progress.
    void refreshPlayerQuests(int slot);
    // The player takes a copy of the quest; false when its six slots are full.
    bool giveQuestToPlayer(Entity* player, Quest* quest);
    // Each held copy asks its game quest for the steps that depend on the holder.
    void updatePlayerQuests(Entity* player, float dt);

    // The scheduler's tuning, timers and the modifiers' extra weights.
    QuestSchedule schedule;

    // The quest slots of the world file.
    void writeQuests(PackedData& stream) const;
    bool readQuests(int version, PackedData& stream);

private:
    // A quest just made joins the list, unless it was only an event (its
    // start has done its work) or was refused (it cleans up after itself first).
    Quest* keepMadeQuest(Quest* quest);

    Game& owner;
    const Array<Entity*>& players;
    Array<Quest*> list;  // owned; null slots are free
    bool creatingInitialQuests = false;
    Position nearestTownQuestPosition;
};
