/*
 * Gives quests a narrow way into the game: many methods pass straight on to the Game, its world
 * creation or its town chats, while the rest work out an answer from state the Game holds. The
 * object stores nothing but its reference to the Game, so results follow the current state and the
 * Game must outlive it. Covenant influence changes build on getAverageCovenantStat, so they scale
 * with how the standing covenants are doing at that moment. The random town point and the block
 * spawn also need the World singleton, and both check for it before drawing a place.
 */
#include "game/QuestHost.h"

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "entities/Actor.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

int QuestHost::getTownLevel() const
{
    return owner.getTownLevel();
}

void QuestHost::vacateTownNpcSlot(int slot)
{
    // A slot outside the roster is ignored. Only the pointer is cleared: the array keeps its
    // length, so the other slots keep their numbers, and the actor is not deleted here.
    if (slot >= 0 && slot < owner.townNpcs.count())
        owner.townNpcs[size_t(slot)] = nullptr;
}

const Array<String>& QuestHost::getNpcTypes() const
{
    return owner.getTuning().npcTypes;
}

Actor* QuestHost::createTownNpc(int slot, MonsterType* monsterType)
{
    return owner.getWorldCreation().createTownNpc(slot, monsterType);
}

Actor* QuestHost::spawnTownNpc(NpcType type, int slot, MonsterType* monsterType)
{
    return owner.getWorldCreation().spawnTownNpc(type, slot, monsterType);
}

void QuestHost::queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter,
                                   Entity* subject)
{
    owner.townChats.queueNpcEventChats(ordinary, key, argument, filter, subject);
}

// The world's recruit quest as each computer-run covenant keeps it.
void QuestHost::copyQuestToActorCovenants(const Quest* quest)
{
    CovenantRegistry& covenants = owner.getCovenants();
    // The cast gives null for other kinds of covenant and for a null entry, so both are skipped.
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* computerRun = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            computerRun->copyRecruitQuest(quest);
}

// No quest is passed in, so each computer-run covenant is told to clear, whichever quest it was
// given.
void QuestHost::clearActorCovenantQuests()
{
    CovenantRegistry& covenants = owner.getCovenants();
    for (int i = 0; i < covenants.count(); ++i)
        if (auto* computerRun = dynamic_cast<ActorCovenant*>(covenants.get(i)))
            computerRun->clearRecruitQuest();
}

void QuestHost::markUniquePlayer(Entity* player)
{
    // When no record comes back, nothing is marked.
    if (Game::UniquePlayer* record = owner.getUniquePlayer(player, false))
        record->active = true;
}

Entity* QuestHost::getSaveLocalPlayer() const
{
    return owner.getSaveLocalPlayer();
}

void QuestHost::spawnBlock(int levelIndex, int block, bool forced)
{
    owner.spawnBlock(levelIndex, block, forced);
}

void QuestHost::markSpecialRoomBlock(int levelIndex, int block)
{
    owner.markSpecialRoomBlock(levelIndex, block);
}

void QuestHost::removeWorldModifier(const String& name)
{
    owner.getWorldCreation().removeWorldModifier(name);
}

const Array<WorldModifier*>& QuestHost::getWorldModifiers() const
{
    return owner.getWorldCreation().getWorldModifiers();
}

int QuestHost::countLivingTownNpcs() const
{
    int n = 0;
    const TownLife& town = owner.getContext().town;
    // The roster sets the range of slots, but the person is looked up through TownLife. Empty
    // slots and dead people do not count.
    for (int slot = 0; slot < owner.townNpcs.count(); ++slot)
        if (const Actor* npc = town.npc(slot); npc && npc->isAlive())
            ++n;
    return n;
}

bool QuestHost::isNpcTypeSlotUsable(NpcType type) const
{
    const Array<String>& roster = owner.getTuning().npcTypes;
    const TownLife& town = owner.getContext().town;
    // Several slots may carry the same type name, so the search goes on past one that cannot be
    // filled and stops at the first that can.
    for (int slot = 0; slot < roster.count(); ++slot)
        if (npcTypeNames().nameToNum(roster[size_t(slot)], true) == type && town.canFillSlot(slot))
            return true;
    return false;
}

Position QuestHost::randomTownEdgePosition() const
{
    const World* layout = World::instance();
    const GameRules* rules = GameRules::instance();
    if (!layout)
        return Position();
    const WorldGrid& grid = worldGrid();
    // The band is one block deep along the edge drawn.
    const float bandX = rules->blockWidth > 0.0f ? rules->blockWidth : grid.levelWidth / 8.0f;
    const float bandY = rules->blockHeight > 0.0f ? rules->blockHeight : grid.levelHeight / 8.0f;
    // 0 is the low x edge, 1 the high x edge, 2 the low y edge and anything else the high y edge.
    const int edge = Random::getInt(4, 0);
    Position first;
    // Open points are drawn from the whole level and kept only if they fall in the band. The limit
    // of 64 draws ends the loop when the band has little or no open ground.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const Position place = layout->getRandomOpenPosition(owner.townLevel);
        if (place.level < 0)
            return place;
        if (attempt == 0)
            first = place;
        // Only one axis is tested. With a level width of 80 and a band of 10, edge 1 accepts x
        // from 70 upwards at any y.
        const bool inBand = edge == 0   ? place.x < bandX
                            : edge == 1 ? place.x >= grid.levelWidth - bandX
                            : edge == 2 ? place.y < bandY
                                        : place.y >= grid.levelHeight - bandY;
        if (inBand)
            return place;
    }
    // A town with no open ground along that edge gives any open spot.
    return first;
}

Covenant* QuestHost::getRandomCovenant() const
{
    Array<Covenant*> standing;
    for (Covenant* covenant : owner.getCovenants().all())
        if (covenant && !covenant->destroyed)
            standing.push_back(covenant);
    // The empty test comes first, so no index is drawn for an empty list.
    return standing.empty() ? nullptr : standing[size_t(Random::getInt(standing.count(), 0))];
}

float QuestHost::getAverageCovenantStat(CovenantStat stat) const
{
    float sum = 0.0f;
    int n = 0;
    for (const Covenant* covenant : owner.getCovenants().all())
        if (covenant && !covenant->destroyed) {
            // Absolute influence comes from the covenant itself; the other stats are looked up by
            // the enum's number, so that numbering must match the stats' own.
            sum += stat == CovenantStat::AbsoluteInfluence ? float(covenant->getInfluence())
                                                           : float(covenant->stats.getStat(int(stat)));
            ++n;
        }
    // With no standing covenant the mean is 0, which avoids a division by zero.
    return n > 0 ? sum / float(n) : 0.0f;
}

namespace {

// Both directions of the covenant influence change: the same share of the
// covenants' mean influence, capped by what the covenant holds, added or taken away.
int moveCovenantInfluence(const QuestHost& host, Covenant* covenant, float minPercent, float maxPercent, bool raise)
{
    if (!covenant)
        return 0;
    const float share = Random::getFloatRange(minPercent, maxPercent, 0);
    const float mean = host.getAverageCovenantStat(CovenantStat::AbsoluteInfluence);
    // The percentages are fractions, not divided by 100. A mean of 250 and a share of 0.25 give
    // 62.5, rounded up to 63; a covenant holding 40 moves only 40. The cap holds for raising too,
    // so one with no influence gains none.
    const int amount = std::min(int(std::ceil(mean * share)), covenant->getInfluence());
    if (amount <= 0)
        return amount;
    CovenantInfluence& parts = covenant->getInfluenceParts();
    if (raise)
        parts.add(CovenantInfluenceComponent::Transferred, amount);
    else
        parts.subtract(CovenantInfluenceComponent::Transferred, amount);
    // The amount is positive in both directions; the caller has to know which way it went.
    return amount;
}

}  // namespace

int QuestHost::raiseCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return moveCovenantInfluence(*this, covenant, minPercent, maxPercent, true);
}

int QuestHost::lowerCovenantInfluence(Covenant* covenant, float minPercent, float maxPercent)
{
    return moveCovenantInfluence(*this, covenant, minPercent, maxPercent, false);
}

void QuestHost::addQuestWorldModifier(const String& name)
{
    // Adding and applying are separate steps, and apply is called only when a modifier was
    // returned.
    if (WorldModifier* modifier = owner.getWorldCreation().addWorldModifier(name))
        modifier->apply();
}

Actor* QuestHost::spawnMonsterInBlock(MonsterType* type, int levelIndex, int& block, int monsterLevel,
                                      MonsterRarity lowest, MonsterRarity highest)
{
    GameLevelData* record = owner.getLevelData(levelIndex);
    const World* structure = World::instance();
    SpawnSystem* spawner = SpawnSystem::instance();
    const int blocks = Level::getBlocksPerRow() * Level::getBlocksPerColumn();
    if (!record || !structure || !spawner || !type || blocks <= 0)
        return nullptr;
    // Must come before the search below, which asks this record which blocks have been spawned.
    record->initialise();
    // Any block out of range starts the search, not just -1. A block in range is used as given,
    // without the tests below.
    if (block < 0 || block >= blocks) {
        Array<int> open;
        for (int b = 0; b < blocks; ++b) {
            int column = 0, row = 0;
            World::splitBlockIndex(b, column, row);
            if (!record->hasBeenSpawned(b) && structure->isBlockInUsedArea(levelIndex, column, row) &&
                structure->isBlockReachable(levelIndex, column, row) &&
                !structure->isBlockEmpty(levelIndex, column, row))
                open.push_back(b);
        }
        // When no block passes, any block of the level may be drawn. The choice is written to the
        // caller's variable even if the spawn then fails, so a second call with it stays in the
        // same block.
        block = open.empty() ? Random::getInt(blocks, 0) : open[size_t(Random::getInt(open.count(), 0))];
    }
    int column = 0, row = 0;
    World::splitBlockIndex(block, column, row);
    const Position place = structure->getRandomBlockPosition(levelIndex, column, row);
    if (place.level < 0)
        return nullptr;
    return SpawnedMonster::actorOf(spawner->spawnMonster(place, type, monsterLevel, lowest, highest));
}
