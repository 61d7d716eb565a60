// Whether a definition may start now, the choices of a quest's subjects (a
// town NPC, a level, a monster type, a parent's seed or NPC), the overdue
// test and the clean-up before the Game deletes a quest.

#include <algorithm>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/WorldModifier.h"

namespace {

// Total seconds on the clock, with days counted as 1440 minutes: 1 day, 2 hours, 3 minutes and 4
// seconds is 1563 minutes, so 93784 seconds.
float gameSeconds(const Time& t)
{
    return float((t.days * 1440 + t.hours * 60 + t.minutes) * 60) + t.seconds;
}

// A town NPC slot whose kind is the NPC type.
bool slotHoldsType(const QuestHost& host, int slot, NpcType type)
{
    const Array<String>& types = host.getNpcTypes();
    // The range test comes first, so a slot outside the list gives false and is never used as an
    // index.
    return slot >= 0 && slot < types.count() && npcTypeNames().nameToNum(types[size_t(slot)], true, true) == type;
}

}  // namespace

// Works as a row of vetoes: the first unmet requirement of the definition returns false, and true
// is reached only when none objects. The quest's level and level ids are compared here, so they
// have to be chosen before the call.
bool Quest::canStart()
{
    if (!definition)
        return false;
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    // Definitions marked EventOnly or Optional pass over the win test, so they can still start
    // when checkWinConditions reports true.
    if (!def.EventOnly && !def.Optional && context->victory.checkWinConditions(false))
        return false;
    if (level < getLowestAllowedLevel())
        return false;
    // Without a world the difficulty counts as 0: a definition that asks for 0 passes, one that
    // asks for 2 is refused.
    if (def.RequiredDifficulty != QuestDefinition::noRequiredDifficulty &&
        def.RequiredDifficulty != (world ? world->getDifficulty() : 0))
        return false;
    // Only the player at index 0 is measured. When there is none, the requirement is passed over
    // rather than failed.
    if (def.MinReputationLevel > 0) {
        const Entity* first = context->players.get(0);
        if (first && const_cast<Entity*>(first)->getStat(CharacterStat::ReputationLevel) < def.MinReputationLevel)
            return false;
    }
    // MinGameTime is in seconds. With 3600 the quest is refused at 3599 and allowed from exactly
    // 3600 on.
    if (def.MinGameTime > 0.0f && gameSeconds(context->clock.time) < def.MinGameTime)
        return false;
    // A level id of -1 means that the set-up found no level for the quest.
    if (def.HasWorldLevel && getLevelId() == -1)
        return false;
    if (def.HasDestWorldLevel && getSecondLevelId() == -1)
        return false;
    if (def.AboveGroundOnly && world && world->isDungeonLevel(getLevelId()))
        return false;
    Array<Entity*> players;
    context->players.collect(players);
    // One player who has visited the level is enough to refuse. A negative level id has no visits
    // to look up and is skipped.
    if (def.RequiresUnexploredLevel)
        for (Entity* e : players)
            if (const Player* p = Player::cast(e); p && getLevelId() >= 0 && p->isLevelVisited(getLevelId()))
                return false;
    // Level 0 is the town. The rule is suspended while the board creates its initial quests.
    if (def.NoPlayerInTown && !context->questBoard.isCreatingInitialQuests())
        for (const Entity* e : players)
            if (e->position.level == 0)
                return false;
    if (def.NeedNpcType != NpcType::None) {
        const Actor* npc = context->town.randomAvailable(def.NeedNpcType);
        if (!npc || !npc->isAlive())
            return false;
    }
    // The NPC to return to can be found in two ways: as an available NPC in a town slot or,
    // failing that, as a slot of that kind for which the world has a position. The second way lets
    // the quest start before the NPC has arrived. OneShot is exempt from the search.
    if (def.ReturnNpcType != NpcType::None && def.ReturnNpcType != NpcType::OneShot) {
        bool found = false;
        for (int i = 0; i < context->town.slotCount() && !found; ++i) {
            const Actor* npc = context->town.npc(i);
            found = npc && npc->getNpcType() == def.ReturnNpcType && context->town.isAvailable(npc);
        }
        for (int i = 0; i < context->questHost.getNpcTypes().count() && !found; ++i)
            found = slotHoldsType(context->questHost, i, def.ReturnNpcType) && world && world->hasNpcPosition(i);
        if (!found)
            return false;
    }
    // Equal levels also refuse: a level 10 quest needs each player to be at 9 or lower.
    if (def.AlwaysHigherLevel)
        for (Entity* e : players)
            if (e->getStat(CharacterStat::Level) >= level)
                return false;
    // An NPC reward needs somewhere to live, so some slot of its kind must be empty or hold a dead
    // NPC.
    if (def.NpcReward != NpcType::None) {
        bool vacant = false;
        for (int i = 0; i < context->questHost.getNpcTypes().count() && !vacant; ++i) {
            const Actor* npc = context->town.npc(i);
            vacant = slotHoldsType(context->questHost, i, def.NpcReward) && (!npc || !npc->isAlive());
        }
        if (!vacant)
            return false;
    }
    if (!def.WorldModifier.empty() && !WorldModifier::canAdd(def.WorldModifier, context->questHost.getWorldModifiers(),
                                                             world ? world->getLevelDifficulty(0) : 0))
        return false;
    // Keeps two high-stress things from running together: a HighStress quest is refused while an
    // active world modifier has a non-zero HighStress in its entry.
    if (def.HighStress)
        for (const WorldModifier* modifier : context->questHost.getWorldModifiers())
            if (modifier->getEntry() && modifier->getEntry()->getInt("HighStress") != 0)
                return false;
    return true;
}

// A positive MinLevel of the definition wins. Otherwise the entries are followed through
// GetMinLevelFrom until one has a positive MinLevel: an entry without one that names an entry with
// 12 gives 12. The result 0 means no lower limit, and canStart compares the quest's level with it.
int Quest::getLowestAllowedLevel() const
{
    if (!definition)
        return 0;
    if (definition->MinLevel > 0)
        return definition->MinLevel;
    Database* database = Database::instance();
    const DatabaseEntry* entry = getEntry();
    // A chain that names itself again ends rather than loops.
    for (int steps = 0; entry && steps < 64; ++steps) {
        const int value = entry->getInt("MinLevel");
        if (value > 0)
            return value;
        const String next = entry->getString("GetMinLevelFrom");
        // An empty name, an unknown entry or a missing database ends the walk, and the answer is
        // then 0.
        entry = next.empty() || !database ? nullptr : database->getEntry(next);
    }
    return 0;
}

namespace {

// Tries up to ten times to find a fitting town NPC. Each round looks at the NPC in slot
// subjectIndex and, if it does not fit, draws a new seed and initialises the quest again before
// the next look. After a false result the seed and mainActor are those of the failed attempts, not
// the ones the quest came with.
bool pickTownSubject(Quest& quest, bool needsEffect)
{
    ServerContext* context = ServerContext::running();
    if (!quest.definition)
        return false;
    DatabaseEntry* effect = quest.definition->StatusEffect;
    // Without an effect there is nothing to afflict the NPC with, so the search ends before a seed
    // is drawn.
    if (needsEffect && !effect)
        return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        Actor* npc = context->town.npc(quest.subjectIndex);
        quest.mainActor = npc;
        // The effect's name is read only when needsEffect is set, and the test above has then
        // ruled out a null effect.
        const bool fits = npc && npc->getNpcType() != NpcType::Apothecary && npc->getNpcType() != NpcType::Avatar &&
                          context->town.isAvailable(npc) && !(needsEffect && npc->hasStatusEffect(effect->getName()));
        if (fits)
            return true;
        quest.seed = Random::getUInt(0);
        quest.initialise(false);
    }
    return false;
}

}  // namespace

// Also demands that the definition has a StatusEffect and that the NPC does not have it yet.
bool Quest::pickIllnessSubject()
{
    return pickTownSubject(*this, true);
}

// The same search without regard to status effects, so a definition without one is accepted.
bool Quest::pickPetrifySubject()
{
    return pickTownSubject(*this, false);
}

// Sets the level to the difficulty of the wanted level, then draws seeds until the set-up lands on
// that very level. MaxSyncTries limits the draws; at its default of 0 no seed is tried and the
// result is false. After a failure the new level and the last seed remain.
bool Quest::placeOnLevel(int levelIndex)
{
    const World* world = World::instance();
    if (levelIndex < 0 || !world || !definition)
        return false;
    level = world->getLevelDifficulty(levelIndex);
    for (int i = 0; i < definition->MaxSyncTries; ++i) {
        seed = Random::getUInt(0);
        initialise(false);
        if (getLevelId(true) == levelIndex)
            return true;
    }
    return false;
}

bool Quest::syncSeedWithParent(QuestBase* parent)
{
    if (!parent)
        return false;
    // Level and seed must both be copied before initialise, which makes the quest's choices from
    // them.
    level = parent->level;
    seed = parent->seed;
    initialise(false);
    return true;
}

// Copies the name seed and the gender, not the finished text. An actor whose archetype is not
// marked Npc leaves the present name alone.
void Quest::takeNpcName(Entity* npc)
{
    const Actor* actor = Actor::cast(npc);
    if (!actor || !actor->getArchetype() || !actor->getArchetype()->Npc)
        return;
    npcNameSeed = actor->getNameSeed();
    npcMale = actor->isMale();
}

void Quest::syncNpcName(QuestBase* parent)
{
    // The cast gives null for a null parent and for one that is not a Quest; the name then stays
    // as it was.
    if (Quest* parentQuest = dynamic_cast<Quest*>(parent))
        takeNpcName(parentQuest->getMainActor());
}

// Gathers the monster types of the quest's level that suit the related one, by reputation or by
// the follower list, and draws one of them. If none suits, allowAny decides between a draw from
// all types of the level and null.
MonsterType* Quest::pickRelatedMonsterType(MonsterType* related, bool byFaction, bool allowAny)
{
    const GameRules* rules = GameRules::instance();
    if (!related)
        return nullptr;
    const int n = rules->countMonsterTypesAtLevel(level, 0);
    Array<MonsterType*> candidates;
    for (int i = 0; i < n; ++i) {
        MonsterType* other = rules->getNthMonsterTypeAtLevel(level, i, 0);
        if (!other)
            continue;
        if (byFaction) {
            // The comparison is strict: a reputation exactly at maxDislike does not qualify.
            if (quest_setup::typeReputation(related, other) > quest_setup::maxDislike())
                candidates.push_back(other);
            continue;
        }
        // The relation runs one way: the related type must have the other as a follower, not the
        // reverse.
        if (related->archetype && other->archetype && related->archetype->hasFollower(other->archetype))
            candidates.push_back(other);
    }
    if (!candidates.empty())
        return candidates[size_t(Random::getInt(candidates.count(), 0))];
    if (allowAny && n > 0)
        return rules->getNthMonsterTypeAtLevel(level, Random::getInt(n, 0), 0);
    return nullptr;
}

// A monster type that is already set is kept, and with no world or no candidates nothing changes.
void Quest::pickLevelMonsterType()
{
    ServerContext* context = ServerContext::running();
    const World* world = World::instance();
    if (monsterType || !world)
        return;
    // The range of the world's first area section: its lowest and highest level.
    Array<MonsterType*> found;
    context->questBoard.collectMonsterTypes(7, world->getMinLevelDifficulty(), world->getMaxLevelDifficulty(), found);
    if (found.empty())
        return;
    // With two or more candidates the last one is never drawn; a single one is taken without a draw.
    const int index = found.count() == 1 ? 0 : Random::getInt(found.count() - 1, 0);
    setMonsterType(found[size_t(index)]);
}

// Picks the open UniqueMonsterSpotted quest with the highest success whose monster may be a boss.
// On a tie the earlier slot wins: with successes 3, 5 and 5 the second is returned. The result can
// be the asking quest itself, which tryLaterEvents rules out.
Quest* Quest::findBestBossQuest()
{
    const ServerContext* context = ServerContext::running();
    Quest* best = nullptr;
    for (int i = 0; i < context->questBoard.getQuestSlotCount(); ++i) {
        Quest* quest = context->questBoard.getQuest(i);
        if (!quest || !quest->isValid() || quest->failed || quest->isComplete() ||
            quest->getType() != QuestType::UniqueMonsterSpotted)
            continue;
        const MonsterType* type = quest->getGoalMonsterType(0);
        if (!type || !type->archetype || !type->archetype->CanBeBoss)
            continue;
        if (!best || quest->success > best->success)
            best = quest;
    }
    return best;
}

// Tells whether another open quest already seeks revenge over the same monster type. tryEvents
// asks this before it lets the monster form a group.
bool Quest::hasOpenRevengeQuest() const
{
    const ServerContext* context = ServerContext::running();
    if (getType() != QuestType::UniqueMonsterSpotted)
        return false;
    for (int i = 0; i < context->questBoard.getQuestSlotCount(); ++i) {
        const Quest* other = context->questBoard.getQuest(i);
        if (!other || other == this || other->failed || other->isComplete())
            continue;
        if ((other->getType() == QuestType::GhostRevenge || other->getType() == QuestType::Revenge) &&
            other->getGoalMonsterType(0) == getGoalMonsterType(0))
            return true;
    }
    return false;
}

bool Quest::isReturnNpcAlive() const
{
    const ServerContext* context = ServerContext::running();
    if (!definition)
        return false;
    // The first slot that holds the return type decides the answer; later slots are not looked at.
    for (int i = 0; i < context->town.slotCount(); ++i)
        if (const Actor* npc = context->town.npc(i); npc && npc->getNpcType() == definition->ReturnNpcType)
            return npc->isAlive();
    return false;
}

bool Quest::isOverdue() const
{
    const ServerContext* context = ServerContext::running();
    // A MaxTime of 0 or less means that the quest has no time limit.
    if (!definition || isComplete() || failed || definition->MaxTime <= 0.0f)
        return false;
    if (!(deadline < context->clock.time))
        return false;
    // A Recruit quest that a player has completed does not run out, even though the quest itself
    // is not marked complete yet.
    return !(getType() == QuestType::Recruit && context->questBoard.isQuestCompletedByPlayer(id));
}

// Creates the boss from goal 0 and puts it on the quest's level. Missing inputs leave the quest
// untouched, while a failed creation or placement sets cancelled.
void Quest::spawnMainMonster()
{
    SpawnSystem* spawner = SpawnSystem::instance();
    const World* world = World::instance();
    MonsterType* goalType = getGoalMonsterType(0);
    if (!goalType || !spawner || !world)
        return;
    Actor* actor = SpawnedMonster::actorOf(
        spawner->createMonster(goalType, MonsterRarity::Boss, level, false, false, false));
    if (!actor) {
        cancelled = true;
        return;
    }
    // Levels keep no place of their own for a boss: it waits at a random open spot of the level.
    const Position place = world->getRandomOpenPosition(getLevelId());
    // The actor belongs to this method until it is placed, so a failed placement has to delete it
    // here.
    if (place.level < 0 || !actor->placeInWorld(place, false)) {
        delete actor;
        cancelled = true;
        return;
    }
    mainActor = actor;
}

// Hands the actor over and forgets it, so that a later cleanUp no longer finds it as the main
// actor.
Actor* Quest::takeMainActor()
{
    Actor* actor = getMainActor();
    mainActor = nullptr;
    return actor;
}

void Quest::cleanUp()
{
    if (!definition)
        return;
    switch (getType()) {
    case QuestType::UniqueMonsterSpotted:
    case QuestType::RescueNpc:
    case QuestType::Delivery:
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
    case QuestType::Escort:
    case QuestType::MonsterQuest:
    case QuestType::WanderingVendor:
    case QuestType::MonsterScout:
    case QuestType::MonsterHunter:
    case QuestType::Meeting:
        // Only the types listed above give up their NPCs. Others may point at someone who lives on
        // without the quest, such as the resident chosen by pickTownSubject.
        if (mainActor.get() || secondActor.get())
            removeQuestNpcs(false);
        break;
    default:
        break;
    }
    // The chances are registered under this quest's pointer, so they must be taken back while the
    // quest still exists.
    if (definition->MonsterSpawnChanceMult > 0.0f)
        if (World* world = World::instance())
            world->removeModifierMonsterChances(getLevelId(), this);
    if (getType() == QuestType::Recruit)
        if (ServerContext* context = ServerContext::running())
            context->questHost.clearActorCovenantQuests();
    if (getType() == QuestType::Evidence) {
        if (Entity* chest = questChest.get())
            chest->fadeAndRemove(1.0f);
        questChest = nullptr;
    }
}
