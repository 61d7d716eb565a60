#pragma once
// What the covenants and the spawn system ask of the world's own work that
// no service of its own holds yet: the quest list, the town's people, the
// covenants' place in the world, the covenant trades, and the passages and
// earthquakes. Each answer is the Game's (the file its header names); the
// folders reach them through the ServerContext, not the Game object.

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"

class Actor;
class Covenant;
class DatabaseEntry;
class Entity;
class Game;
class MonsterType;
class Quest;
struct TradeItem;
enum class QuestType : int;

class WorldRequests {
public:
    explicit WorldRequests(Game& owner) : owner(owner) {}
    WorldRequests(const WorldRequests&) = delete;
    WorldRequests& operator=(const WorldRequests&) = delete;

    // The quests (game/GameQuests.cpp).
    bool hasOpenQuestOfType(QuestType type) const;
    Quest* getQuest(int slot) const;
    int getQuestSlotCount() const;
    Quest* createQuest(DatabaseEntry* entry, Quest* parent, int level, bool levelFromWorld, bool hidden);
    bool isQuestMonsterType(const MonsterType* type) const;
    float getQuestRarityMult(int levelIndex, const MonsterType* type);
    void handleSpawnedMonster(Actor* actor, const MonsterType* requested);
    void addQuestExtraChance(const String& entryName, float chance, bool forEvents);
    void removeQuestExtraChance(const String& entryName, float chance, bool forEvents);

    // The town and its people.
    int getTownLevel() const;
    int getTownNpcCount() const;
    Actor* getTownNpc(int slot) const;
    Actor* getRandomTownNpc() const;
    void considerBanishment(Entity* npc, bool decideNow);

    // The covenants in the world: the adventure, their places, raids, a fallen town, trades.
    bool adventureHasBegun() const;
    int getLevelRecordCount() const;
    Position takeCovenantPosition();
    int maxRaidGroupSize() const;
    const Array<Vector2>& pedestalOffsets() const;
    void townDestroyed(Covenant* destroyed, Covenant* destroyer);
    bool canCovenantsAfford(const Array<TradeItem>& items, Covenant* first, Covenant* second);
    void executeCovenantTrade(Array<TradeItem> items, Covenant* first, Covenant* second);

    // Blocks, torches and earthquakes.
    void markSpecialRoomBlock(int levelIndex, int block);
    void extinguishTorches(const Position& centre, float radius, float strength);
    void startEarthquake(const Position& centre, float strength);

private:
    Game& owner;
};
