#pragma once
// What the server's quests ask of the world beyond the quest board and the
// shared services: the town's people and their roster, the covenants'
// standing, the players' records, spawning in a block and the active world
// modifiers. The questions about the town's people and the covenants, the
// spawning in a block and a quest's world modifier are answered here; the
// rest goes to the Game. The quests reach it through the ServerContext,
// rather than through the game object.

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Actor;
class Covenant;
class DatabaseEntry;
class Entity;
class Game;
class MonsterType;
class Quest;
class WorldModifier;

class QuestHost {
public:
    explicit QuestHost(Game& game) : owner(game) {}
    QuestHost(const QuestHost&) = delete;
    QuestHost& operator=(const QuestHost&) = delete;

    // The town: its level and what fills or empties its roster (the people
    // themselves are the town service's, TownLife).
    int getTownLevel() const;
    // The slot's person is gone from the roster; the slot stays.
    void vacateTownNpcSlot(int slot);
    // The roster's type name of each slot.
    const Array<String>& getNpcTypes() const;
    Actor* createTownNpc(int slot, MonsterType* monsterType);
    Actor* spawnTownNpc(NpcType type, int slot, MonsterType* monsterType);
    // A random open point in a band along one edge of the town level.
    Position randomTownEdgePosition() const;
    int countLivingTownNpcs() const;
    // Some town NPC slot of the type can hold an NPC, occupied or not.
    bool isNpcTypeSlotUsable(NpcType type) const;
    void queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter, Entity* subject);

    // The covenants' standing.
    // A random covenant that is not destroyed; null when none.
    Covenant* getRandomCovenant() const;
    // The covenant stat's mean over the covenants not destroyed.
    float getAverageCovenantStat(CovenantStat stat) const;
    // The amount moved into or out of the covenant's transferred influence.
    int raiseCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent);
    int lowerCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent);
    void copyQuestToActorCovenants(const Quest* quest);
    void clearActorCovenantQuests();

    // The players' records (their rewards, the news of deaths, the win and
    // the unlocks are the kills', the victory's and the lottery's services).
    void markUniquePlayer(Entity* player);
    Entity* getSaveLocalPlayer() const;

    // Spawning and the world's modifiers.
    // A monster of the type at a random spot of the level's block; a block of
    // -1 is first chosen among the level's unspawned blocks and written back.
    Actor* spawnMonsterInBlock(MonsterType* type, int levelIndex, int& block, int monsterLevel, MonsterRarity lowest,
                               MonsterRarity highest);
    void spawnBlock(int levelIndex, int block, bool forced);
    void markSpecialRoomBlock(int levelIndex, int block);
    // A world modifier a quest brings: applied at once; taking it off undoes it.
    void addQuestWorldModifier(const String& name);
    void removeWorldModifier(const String& name);
    const Array<WorldModifier*>& getWorldModifiers() const;

private:
    Game& owner;
};
