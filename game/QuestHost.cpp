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
    return owner.getTuning().npcTypes;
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

void QuestHost::queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter,
                                   Entity* subject)
{
    owner.townChats.queueNpcEventChats(ordinary, key, argument, filter, subject);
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

void QuestHost::markUniquePlayer(Entity* player)
{
    owner.markUniquePlayer(player);
}

Entity* QuestHost::getSaveLocalPlayer() const
{
    return owner.getSaveLocalPlayer();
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
