#include "game/WorldRequests.h"

#include <utility>

#include "covenants/TradeOffer.h"
#include "game/Game.h"

bool WorldRequests::hasOpenQuestOfType(QuestType type) const
{
    return owner.hasOpenQuestOfType(type);
}

Quest* WorldRequests::getQuest(int slot) const
{
    return owner.getQuest(slot);
}

int WorldRequests::getQuestSlotCount() const
{
    return owner.getQuestSlotCount();
}

Quest* WorldRequests::createQuest(DatabaseEntry* entry, Quest* parent, int level, bool levelFromWorld, bool hidden)
{
    return owner.createQuest(entry, parent, level, levelFromWorld, hidden);
}

bool WorldRequests::isQuestMonsterType(const MonsterType* type) const
{
    return owner.isQuestMonsterType(type);
}

float WorldRequests::getQuestRarityMult(int levelIndex, const MonsterType* type)
{
    return owner.getQuestRarityMult(levelIndex, type);
}

void WorldRequests::handleSpawnedMonster(Actor* actor, const MonsterType* requested)
{
    owner.handleSpawnedMonster(actor, requested);
}

void WorldRequests::addQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    owner.addQuestExtraChance(entryName, chance, forEvents);
}

void WorldRequests::removeQuestExtraChance(const String& entryName, float chance, bool forEvents)
{
    owner.removeQuestExtraChance(entryName, chance, forEvents);
}

int WorldRequests::getTownLevel() const
{
    return owner.getTownLevel();
}

int WorldRequests::getTownNpcCount() const
{
    return owner.getTownNpcCount();
}

Actor* WorldRequests::getTownNpc(int slot) const
{
    return owner.getTownNpc(slot);
}

Actor* WorldRequests::getRandomTownNpc() const
{
    return owner.getRandomTownNpc();
}

void WorldRequests::considerBanishment(Entity* npc, bool decideNow)
{
    owner.considerBanishment(npc, decideNow);
}

bool WorldRequests::adventureHasBegun() const
{
    return owner.adventureHasBegun();
}

int WorldRequests::getLevelRecordCount() const
{
    return owner.getLevelRecordCount();
}

Position WorldRequests::takeCovenantPosition()
{
    return owner.takeCovenantPosition();
}

int WorldRequests::maxRaidGroupSize() const
{
    return owner.maxRaidGroupSize;
}

const Array<Vector2>& WorldRequests::pedestalOffsets() const
{
    return owner.pedestalOffsets;
}

void WorldRequests::townDestroyed(Covenant* destroyed, Covenant* destroyer)
{
    owner.townDestroyed(destroyed, destroyer);
}

bool WorldRequests::canCovenantsAfford(const Array<TradeItem>& items, Covenant* first, Covenant* second)
{
    return owner.canCovenantsAfford(items, first, second);
}

void WorldRequests::executeCovenantTrade(Array<TradeItem> items, Covenant* first, Covenant* second)
{
    owner.executeCovenantTrade(std::move(items), first, second);
}

void WorldRequests::markSpecialRoomBlock(int levelIndex, int block)
{
    owner.markSpecialRoomBlock(levelIndex, block);
}

void WorldRequests::extinguishTorches(const Position& centre, float radius, float strength)
{
    owner.extinguishTorches(centre, radius, strength);
}

void WorldRequests::startEarthquake(const Position& centre, float strength)
{
    owner.startEarthquake(centre, strength);
}
