#include "game/QuestHost.h"

#include "entities/Actor.h"
#include "game/Game.h"

int QuestHost::getTownLevel() const
{
    return owner.getTownLevel();
}



void QuestHost::vacateTownNpcSlot(int slot)
{
    if (slot >= 0 && slot < owner.townNpcs.count())
        owner.townNpcs[size_t(slot)] = nullptr;
}

const Array<String>& QuestHost::getNpcTypes() const
{
    return owner.npcTypes;
}



Actor* QuestHost::createTownNpc(int slot, MonsterType* monsterType)
{
    return owner.createTownNpc(slot, monsterType);
}

Actor* QuestHost::spawnTownNpc(NpcType type, int slot, MonsterType* monsterType)
{
    return owner.spawnTownNpc(type, slot, monsterType);
}


Position QuestHost::randomTownEdgePosition() const
{
    return owner.randomTownEdgePosition();
}


void QuestHost::donateItem(Item* item, bool silent)
{
    owner.donateItem(item, silent);
}

String QuestHost::randomNpcArmorName()
{
    return Game::randomNpcArmorName();
}

void QuestHost::queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter,
                                   Entity* subject)
{
    owner.townChats.queueNpcEventChats(ordinary, key, argument, filter, subject);
}


void QuestHost::announceDeath(Actor* victim, Entity* killer, bool silent)
{
    owner.announceDeath(victim, killer, silent);
}

Covenant* QuestHost::getRandomCovenant() const
{
    return owner.getRandomCovenant();
}

float QuestHost::getAverageCovenantStat(CovenantStat stat) const
{
    return owner.getAverageCovenantStat(stat);
}

int QuestHost::raiseCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return owner.raiseCovenantInfluence(covenant, minPercent, maxPercent);
}

int QuestHost::lowerCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return owner.lowerCovenantInfluence(covenant, minPercent, maxPercent);
}

void QuestHost::copyQuestToActorCovenants(const Quest* quest)
{
    owner.copyQuestToActorCovenants(quest);
}

void QuestHost::clearActorCovenantQuests()
{
    owner.clearActorCovenantQuests();
}

void QuestHost::changePlayersReputation(int points, int level, Entity* source)
{
    owner.changePlayersReputation(points, level, source);
}

void QuestHost::giveMoneyToPlayers(int amount)
{
    owner.giveMoneyToPlayers(amount);
}

void QuestHost::shareScore(Entity* from, int amount)
{
    owner.shareScore(from, amount);
}

void QuestHost::shareExperience(Entity* from, int sourceLevel, int kind, float amount)
{
    owner.shareExperience(from, sourceLevel, kind, amount);
}

void QuestHost::markUniquePlayer(Entity* player)
{
    owner.markUniquePlayer(player);
}

Entity* QuestHost::getSaveLocalPlayer() const
{
    return owner.getSaveLocalPlayer();
}

void QuestHost::addUnlock(const String& name)
{
    owner.addUnlock(name);
}

bool QuestHost::checkWinConditions(bool ignorePending) const
{
    return owner.checkWinConditions(ignorePending);
}

Actor* QuestHost::spawnMonsterInBlock(MonsterType* type, int levelIndex, int& block, int monsterLevel,
                                      MonsterRarity lowest, MonsterRarity highest)
{
    return owner.spawnMonsterInBlock(type, levelIndex, block, monsterLevel, lowest, highest);
}

void QuestHost::spawnBlock(int levelIndex, int block, bool forced)
{
    owner.spawnBlock(levelIndex, block, forced);
}

void QuestHost::markSpecialRoomBlock(int levelIndex, int block)
{
    owner.markSpecialRoomBlock(levelIndex, block);
}

void QuestHost::addQuestWorldModifier(const String& name)
{
    owner.addQuestWorldModifier(name);
}

void QuestHost::removeWorldModifier(const String& name)
{
    owner.removeWorldModifier(name);
}

const Array<WorldModifier*>& QuestHost::getWorldModifiers() const
{
    return owner.getWorldModifiers();
}
