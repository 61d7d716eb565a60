// What a quest puts into the world: its boss or unique monster, a monster
// group, its scouts and sieges. It runs at the end of every start, for a new
// quest and for one read back from a save: a restored quest re-marks what
// still exists and spawns only what its open goals still need.

#include "entities/Actor.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// A living actor of the type already in the world (a save's survivor); null when none.
Actor* findExisting(const MonsterType* type)
{
    const ServerContext* context = ServerContext::running();
    if (!type)
        return nullptr;
    // The lookup goes by the type's entry alone. It is given no quest, so the caller has to take
    // whatever actor of that type it returns.
    return Actor::cast(context->entities.findOfEntry(type->getEntry()));
}

}  // namespace

// Spawns into spawnBlock of the quest's level, so a caller that wants another part of the level
// sets spawnBlock first. A null type gives null and does not cancel the quest; each caller decides
// whether a missing monster is fatal.
Actor* Quest::spawnQuestMonster(MonsterType* foeType, int monsterLevel)
{
    ServerContext* context = ServerContext::running();
    if (!foeType)
        return nullptr;
    return context->questHost.spawnMonsterInBlock(foeType, getLevelId(), spawnBlock, monsterLevel,
                                                  MonsterRarity::Normal, MonsterRarity::Boss);
}

void Quest::markQuestMonster(Entity* entity)
{
    if (Actor* actor = Actor::cast(entity))
        actor->setQuestMonster(true);
}

// Each case ends in one of two ways. A break goes on to the shared steps after the switch, the
// monster chance and the world modifier; a return skips them, which is how a cancelled quest
// avoids leaving its effects on the world. Helpers report failure through the cancelled member, so
// it is tested after the calls that can set it.
void Quest::spawnEntities(bool restoring, QuestBase* parent, Entity* subject, Entity* second)
{
    (void)second;
    if (!definition)
        return;
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    SpawnSystem* spawner = SpawnSystem::instance();
    const bool open = !isComplete() && !failed;
    switch (getType()) {
    case QuestType::UniqueMonsterSpotted: {
        // Leaving by break still applies the shared steps below, even though nothing is spawned
        // here.
        if (def.EntitiesAlreadySpawned || !open)
            break;
        if (!restoring) {
            // A new quest adopts the subject it was started on instead of spawning a second
            // monster. A subject that is not an actor leaves mainActor empty and cancels the quest
            // just below.
            if (subject) {
                mainActor = Actor::cast(subject);
            } else {
                mainActor = spawnQuestMonster(getGoalMonsterType(0), level);
            }
            if (!mainActor.get()) {
                cancelled = true;
                return;
            }
            // Done for a new quest only; the restoring branch never calls it, so a load does not
            // place the surroundings a second time.
            placeUniqueSurroundings(getMainActor());
        } else if (!mainActor.get()) {
            // Spawning is the last resort on a restore: first the saved mainActor, then a survivor
            // of the goal's type, then a new monster. If even that fails, the quest goes on
            // without a main actor and is not cancelled.
            Actor* actor = findExisting(getGoalMonsterType(0));
            if (!actor) {
                actor = spawnQuestMonster(getGoalMonsterType(0), level);
                if (actor && def.BlocksGate) {
                    // The warp has to come first, because the home position is read from where the
                    // actor stands afterwards. In the other order its home would be the block it
                    // spawned in, not the level entry.
                    actor->warpNear(context->spatial.getLevelEntryPosition(getLevelId()));
                    actor->setHomePosition(actor->position);
                }
            }
            mainActor = actor;
        }
        markQuestMonster(mainActor.get());
        if (restoring && def.FallenHero && questChest.get())
            questChest->questEntity = true;
        break;
    }
    case QuestType::Assassin:
    case QuestType::MonsterScout: {
        if (!open || restoring)
            break;
        // Two tries, each at a freshly drawn edge position, since one place may yield no monster.
        // A mainActor that is already set skips the loop. Without a spawn system the loop does not
        // run, and the empty mainActor cancels the quest below.
        for (int attempt = 0; attempt < 2 && !mainActor.get() && spawner; ++attempt) {
            const Position place = context->questHost.randomTownEdgePosition();
            const bool scout = getType() == QuestType::MonsterScout;
            mainActor = SpawnedMonster::actorOf(spawner->spawnMonster(
                place, getGoalMonsterType(0), level, scout ? MonsterRarity::Rare : MonsterRarity::Normal,
                scout ? MonsterRarity::VeryRare : MonsterRarity::Boss));
        }
        Actor* actor = getMainActor();
        if (!actor) {
            cancelled = true;
            return;
        }
        actor->setQuestMonster(true);
        actor->allowedToSleepFlag = false;
        // A scout looks around without picking fights until it is hurt.
        if (getType() == QuestType::MonsterScout)
            actor->setGaveUpChase(true);
        break;
    }
    case QuestType::MonsterHunter: {
        if (!open || restoring)
            break;
        const World* world = World::instance();
        // The test against zero comes first, so a quest without a unique chance uses up no random
        // number. With a chance of 0.25, a draw of 0.1 gives Unique and a draw of 0.6 gives Rare.
        // The result is passed as both rarity arguments of the spawn.
        const MonsterRarity rarity = def.UniqueChance > 0.0f && def.UniqueChance > Random::getFloat(1.0f, 0)
                                         ? MonsterRarity::Unique
                                         : MonsterRarity::Rare;
        for (int attempt = 0; attempt < 2 && !mainActor.get() && spawner && world; ++attempt)
            mainActor = SpawnedMonster::actorOf(spawner->spawnMonster(world->getRandomOpenPosition(getLevelId()),
                                                                      getGoalMonsterType(0), level, rarity, rarity));
        Actor* actor = getMainActor();
        if (!actor) {
            cancelled = true;
            return;
        }
        actor->addStatusEffectByName("EnhancementFleetOfFoot2", actor, 1);
        actor->setQuestMonster(true);
        actor->allowedToSleepFlag = false;
        break;
    }
    case QuestType::LevelQuestItem:
        // A new quest always asks for its items. A restored one does so only when those still
        // alive and those already counted fall short: with a target of 5, 2 counted and 2 alive
        // make 4 and set the flag, while 2 and 3 make 5 and leave it alone.
        if (!restoring || (open && countSpawnedAlive(false) + count < targetCount))
            questItemsPending = true;
        break;
    case QuestType::RescueNpc:
        if (open)
            spawnRescueNpc(restoring, parent);
        if (cancelled)
            return;
        break;
    case QuestType::Delivery:
        if (open)
            spawnDelivery(restoring);
        if (cancelled)
            return;
        break;
    case QuestType::Renegade:
        if (open)
            spawnRenegade(restoring, parent, subject);
        if (cancelled)
            return;
        break;
    case QuestType::Kidnapping:
        if (open)
            spawnKidnapping(restoring);
        break;
    case QuestType::Recruit:
        if (!restoring)
            spawnRecruit(false);
        if (cancelled)
            return;
        break;
    case QuestType::KillMonsterGroup:
    case QuestType::Meeting: {
        // Called without the open test, because spawnGroup checks for a finished quest itself when
        // restoring.
        Actor* last = spawnGroup(restoring, parent);
        if (cancelled)
            return;
        // The meeting's second party is the last member spawned.
        if (getType() == QuestType::Meeting && !restoring)
            secondActor = last;
        break;
    }
    case QuestType::Uprising:
        if (open)
            spawnUprising(restoring);
        break;
    case QuestType::RenegadeAttack:
        if (open)
            spawnRenegadeAttack(restoring, parent);
        if (cancelled)
            return;
        break;
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
        // Also called for a closed quest: spawnRevenge guards its own spawns and, on a restore,
        // finds the second actor again.
        spawnRevenge(restoring);
        if (cancelled)
            return;
        break;
    case QuestType::Escort:
        if (open)
            spawnEscort(restoring);
        if (cancelled)
            return;
        break;
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Illness:
        // False means the poisoned person is gone and the quest has already been failed. It is not
        // marked cancelled, so the return value is the only signal to skip the shared steps.
        if (!spawnAfflictedNpc(restoring))
            return;
        break;
    case QuestType::Siege: {
        if (restoring) {
            for (SafePtr<Entity>& slot : spawnedEntities)
                markQuestMonster(slot.get());
            break;
        }
        const World* world = World::instance();
        const GameRules* rules = GameRules::instance();
        MonsterType* siegeType = rules->findMonsterType(def.MonsterTypeName);
        // Starts at count, so progress already made is subtracted: a count of 2 with a target of 5
        // gives three rounds. A round whose siege monster fails to spawn is not repeated.
        for (int i = count; i < targetCount && spawner && world && siegeType; ++i) {
            const Position place = world->getRandomOpenPosition(getLevelId());
            if (SpawnedMonster* siege = spawner->spawnMonster(place, siegeType, level, MonsterRarity::Normal,
                                                              MonsterRarity::Boss)) {
                markQuestMonster(siege->asActor());
                addSpawnedEntity(siege->asActor());
            }
            // The companion shares the siege monster's position but is neither marked nor added to
            // the quest's entities.
            spawner->spawnMonster(place, getGoalMonsterType(0), level, MonsterRarity::Common, MonsterRarity::Boss);
        }
        break;
    }
    case QuestType::Ambush: {
        const Quest* parentQuest = dynamic_cast<Quest*>(parent);
        const Actor* leader = parentQuest ? parentQuest->getMainActor() : nullptr;
        // Level -1 stands for no place. Without a parent quest or its main actor, the loop below
        // spawns nothing.
        const Position place = leader ? leader->position : Position(-1, Vector2(0.0f, 0.0f));
        const int n = Random::getIntRange(def.MinCount, def.MaxCount, 0);
        for (int i = 0; i < n && spawner && place.level >= 0; ++i)
            spawner->spawnMonster(place, getGoalMonsterType(0), level, MonsterRarity::Normal, MonsterRarity::Boss);
        if (!def.AnnounceText.empty())
            context->messages.broadcastMessage(def.AnnounceText, 3, true);
        break;
    }
    default:
        if (def.Boss)
            spawnBoss(restoring, parent);
        else
            spawnWithoutBoss(restoring, parent, subject);
        if (cancelled)
            return;
        break;
    }
    // The chance is added for restored quests as well, while the world modifier below is added
    // only when the quest is new.
    if (def.MonsterSpawnChanceMult > 0.0f)
        if (World* world = World::instance())
            world->addModifierMonsterChance(getLevelId(), getGoalMonsterType(0), def.MonsterSpawnChanceMult, this);
    if (!restoring && !def.WorldModifier.empty())
        context->questHost.addQuestWorldModifier(def.WorldModifier);
}

void Quest::spawnBoss(bool restoring, QuestBase* parent)
{
    // A parent that spotted a unique monster overrides the type this quest had, so the boss is
    // that same kind. If the parent's goal has no type, the fallbacks below choose one: the
    // definition's default monster if named, otherwise one picked for the level.
    if (parent && parent->getType() == QuestType::UniqueMonsterSpotted)
        setMonsterType(parent->getGoalMonsterType(0));
    if (!monsterType) {
        const GameRules* rules = GameRules::instance();
        if (!definition->DefaultMonster.empty())
            setMonsterType(rules->findMonsterType(definition->DefaultMonster));
        else
            pickLevelMonsterType();
    }
    if (!monsterType) {
        cancelled = true;
        return;
    }
    const bool open = !isComplete() && !failed;
    if (open && !restoring) {
        spawnMainMonster();
        if (cancelled)
            return;
    } else if (open && !mainActor.get()) {
        Actor* actor = findExisting(monsterType);
        if (actor)
            mainActor = actor;
        else
            spawnMainMonster();
    }
    // Runs for new, found and saved actors alike, so a restored boss gets its mark and extra
    // enhancement again.
    if (Actor* actor = getMainActor()) {
        if (!definition->ExtraEnhancement.empty())
            actor->addStatusEffectByName(definition->ExtraEnhancement, actor, 1);
        actor->setQuestMonster(true);
    }
}

// Each goal stands for one monster, and the first goal's monster normally leads. Returns the last
// monster spawned here, or null on a restore, on a cancel, or when only an adopted leader is
// present.
Actor* Quest::spawnGroup(bool restoring, QuestBase* parent)
{
    for (QuestGoal& goal : goals)
        goal.targetCount = 1;
    Actor* last = nullptr;
    if (restoring) {
        if (isComplete() || failed)
            return nullptr;
        for (QuestGoal& goal : goals) {
            if (goal.count >= goal.targetCount)
                continue;
            Actor* member = findExisting(goal.monsterType);
            if (!member)
                member = spawnQuestMonster(goal.monsterType, level);
            markQuestMonster(member);
        }
        return nullptr;
    }
    Actor* leader = nullptr;
    Quest* parentQuest = dynamic_cast<Quest*>(parent);
    if (parentQuest && parent->getGoalMonsterType(0)) {
        Actor* parentActor = parentQuest->getMainActor();
        if (parentActor && parentActor->isAlive()) {
            // The parent's living main actor becomes the leader in place of the first goal's
            // monster. Its block is written to spawnBlock, so the members spawned below appear in
            // the leader's block instead of elsewhere in the level.
            leader = parentQuest->takeMainActor();
            int levelIndex = -1;
            World::getBlockIndex(leader->position, levelIndex, spawnBlock);
        }
    }
    if (!leader && !goals.empty() && goals[0].count < goals[0].targetCount) {
        leader = spawnQuestMonster(goals[0].monsterType, level);
        if (!leader) {
            cancelled = true;
            return nullptr;
        }
        last = leader;
    }
    if (leader)
        markQuestMonster(leader);
    int followers = 0;
    // Starts at 1 because the first goal was dealt with above, by an adopted leader, a spawn or an
    // earlier kill. One failed member cancels the whole quest.
    for (size_t i = 1; i < goals.size(); ++i) {
        if (goals[i].count >= goals[i].targetCount)
            continue;
        Actor* member = spawnQuestMonster(goals[i].monsterType, level);
        if (!member) {
            cancelled = true;
            return nullptr;
        }
        last = member;
        markQuestMonster(member);
        // With no leader so far, the first member spawned takes the role. After that at most ten
        // are tied to it: a leader and twelve members give ten followers, and the last two are
        // spawned and marked but act without a leader.
        if (!leader) {
            leader = member;
        } else if (followers < 10) {
            member->setLeader(leader);
            ++followers;
        }
    }
    mainActor = leader;
    return last;
}
