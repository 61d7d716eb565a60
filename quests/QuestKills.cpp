// What the world tells a quest as it runs: kills and deaths, removed NPCs,
// traps, triggers, chests, projectiles, donations, summons and levels coming
// into play. Each handler decides from the quest's type whether the event
// concerns it and then counts progress, reaches the goal or ends the quest
// with a reason.

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/Entity.h"
#include "entities/Player.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestPlayerActions.h"
#include "rules/GameEnums.h"
#include "rules/MonsterType.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

void broadcast(const String& text)
{
    ServerContext::running()->messages.broadcastMessage(text, 3, true);
}

// Gives null for an entity that is not an Actor, so callers test the result before comparing it.
// The const_cast is there because Actor::cast takes a non-const pointer; nothing is changed
// through it.
const MonsterType* typeOf(const Entity* entity)
{
    const Actor* actor = Actor::cast(const_cast<Entity*>(entity));
    return actor ? actor->getMonsterType() : nullptr;
}

// The first player present, whose covenant the kill credit is measured against.
Entity* firstPlayer()
{
    // Slots may be empty, so the scan takes the lowest occupied one. With nobody in the game the
    // result is null, and endIfKilledByCovenant then gives no credit.
    const ServerContext* context = ServerContext::running();
    for (int slot = 0; slot < context->players.slotCount(); ++slot)
        if (Entity* player = context->players.get(slot))
            return player;
    return nullptr;
}

}  // namespace

void Quest::queueNews(const char* topic, const String& argument) const
{
    ServerContext::running()->questHost.queueNpcEventChats(false, topic, argument, NpcType::None, nullptr);
}

// Fails the quest, records why, and only then hands it to the board. Because the board may delete
// the object, callers must return without reading any member once this has run.
void Quest::endWithReason(bool obsoleteFlag, bool noFollowUps, QuestFailReason reason)
{
    fail(obsoleteFlag, noFollowUps);
    failReason = int32_t(reason);
    // The Game may delete the quest here: nothing of it is touched afterwards.
    ServerContext::running()->questBoard.endQuest(id);
}

// Returns true when the kill belonged to a rival covenant and the quest has been ended; the caller
// must then stop at once. False means the kill is handled as the players' own. Handlers test the
// victim first and call this second, since the call itself ends the quest.
bool Quest::endIfKilledByCovenant(Entity* killer)
{
    Covenant* theirs = killer ? killer->getCovenant() : nullptr;
    Entity* first = firstPlayer();
    Covenant* ours = first ? first->getCovenant() : nullptr;
    // A covenant adventuring together with the first player's takes no credit.
    if (!theirs || !ours || theirs == ours || theirs->sharedAdventurePartner == ours->index)
        return false;
    // The messages and the experience award read the quest's type, names and level, so they have
    // to come before endWithReason.
    const String name = theirs->getName();
    switch (getType()) {
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
        broadcast(LocSystem::buildKey("QuestCovKillRenegade", "%s %s", name.c_str(), getNpcNameText(0).c_str()));
        break;
    case QuestType::Thief:
        broadcast(LocSystem::buildKey("QuestCovKillThief", "%s", name.c_str()));
        break;
    case QuestType::MonsterScout: {
        const MonsterType* target = getGoalMonsterType(0);
        broadcast(
            LocSystem::buildKey("QuestCovKillMonsterScout", "%s %s", name.c_str(), target ? target->Name.c_str() : ""));
        break;
    }
    default:
        broadcast(LocSystem::buildKey("QuestCovKillMonster", "%s %s", name.c_str(),
                                      getMonsterName(true, false, 0, false, 1).c_str()));
        break;
    }
    if (Sentient* s = Sentient::cast(killer))
        s->addXp(level, 2, 1.0f);
    endWithReason(false, true, QuestFailReason::CovenantSolved);
    return true;
}

// Holds only while the quest is open. For a rescue it covers the main actor and also any actor
// whose type entry is the definition's DefaultMonster; an unset DefaultMonster matches nobody. For
// a kidnapping only the main actor counts.
bool Quest::isRescueSubject(const Entity* entity) const
{
    if (!entity || !definition || failed || isComplete())
        return false;
    if (getType() == QuestType::RescueNpc) {
        if (entity == mainActor.get())
            return true;
        const MonsterType* foeType = typeOf(entity);
        return !definition->DefaultMonster.empty() && foeType && foeType->getEntryName() == definition->DefaultMonster;
    }
    return getType() == QuestType::Kidnapping && entity == mainActor.get();
}

// The receiver is the second actor. The main actor of a delivery is not matched here, so its death
// does not fail the quest through onProtectedKilled.
bool Quest::isDeliveryReceiver(const Entity* entity) const
{
    return entity && !failed && !isComplete() && getType() == QuestType::Delivery && entity == secondActor.get();
}

bool Quest::isEscortSubject(const Entity* entity) const
{
    return entity && !failed && !isComplete() && getType() == QuestType::Escort && entity == mainActor.get();
}

// Starts a war once every goal of a meeting has reached its target. With two goals of target 1,
// the first kill leaves counts 1 and 0 and returns early; the second gives 1 and 1 and creates the
// war. It passes this quest along as the source, so it runs before the meeting itself is
// completed.
void Quest::checkMeetingWar()
{
    if (getType() != QuestType::Meeting)
        return;
    for (const QuestGoal& goal : goals)
        if (goal.count < goal.targetCount)
            return;
    ServerContext::running()->questBoard.createQuestOfType(QuestType::War, this, -1);
}

// Settles the kill by quest type. Types with a case of their own return from it; the rest fall
// through to onProtectedKilled, which asks whether the victim was someone to keep alive. Quests
// that are over, or whose level is -1, ignore the kill.
void Quest::onEntityKilled(Entity* victim, Entity* killer)
{
    if (!victim || !definition || level == -1 || failed || isComplete())
        return;
    ServerContext* context = ServerContext::running();
    const QuestDefinition& def = *definition;
    const MonsterType* target = getGoalMonsterType(0);
    const String typeName = target ? target->Name : String();
    const bool isMain = victim == mainActor.get();
    auto monsterText = [this](int goal) { return getMonsterName(true, false, goal, false, 1); };
    auto killed = [&](const char* key, const String& text) { broadcast(LocSystem::buildKey(key, "%s", text.c_str())); };
    // The Boss flag is tested before the type switch, so it overrides whatever the quest's type
    // would do. The texts are built after completeQuest, so this branch relies on that call
    // leaving the quest object in place, unlike endQuest.
    if (def.Boss) {
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        context->questBoard.completeQuest(id);
        killed("QuestKilledMonster", monsterText(0));
        queueNews("BossKilled", monsterText(0));
        return;
    }
    switch (getType()) {
    case QuestType::UniqueMonsterSpotted:
    case QuestType::Assassin: {
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        const Actor* actor = Actor::cast(victim);
        if (getType() == QuestType::UniqueMonsterSpotted) {
            // A unique monster makes news only above VeryRare, while an assassin's death is always
            // news.
            if (actor && actor->getRarity() > MonsterRarity::VeryRare)
                queueNews("UniqueMonster", monsterText(0));
        } else {
            const World* world = World::instance();
            queueNews("AssassinKilled",
                      formatString("%s %s", monsterText(0).c_str(), world ? world->getLevelName(0).c_str() : ""));
        }
        // The definition's own text key wins, then the wording for objects, then the general one.
        if (!def.KilledText.empty())
            killed(def.KilledText.c_str(), monsterText(0));
        else if (def.Object)
            killed("QuestDestroyedObject", monsterText(0));
        else
            killed("QuestKilledMonster", monsterText(0));
        context->questBoard.completeQuest(id);
        // Letting go of the dead actor keeps later comparisons with mainActor from matching it.
        mainActor = nullptr;
        return;
    }
    case QuestType::KillMonsterGroup:
    case QuestType::Meeting: {
        const MonsterType* foeType = typeOf(victim);
        bool counted = false;
        // One kill can fill several goals, but each goal counts once. With goals A, B, A, killing
        // an A sets the first and third to 1 and leaves B at 0; another A then changes nothing. A
        // victim without a monster type skips the loop.
        for (int i = 0; foeType && i < goals.count(); ++i) {
            QuestGoal& goal = goals[size_t(i)];
            if (goal.monsterType != foeType || goal.count != 0)
                continue;
            goal.count = 1;
            counted = true;
            context->questBoard.refreshPlayerQuests(id);
            killed("QuestKilledMonster", monsterText(i));
            // Does nothing for a KillMonsterGroup quest, as it checks for Meeting itself.
            checkMeetingWar();
        }
        // Completion waits until the loop is done, so a kill that fills several goals is fully
        // counted first.
        if (counted && isComplete())
            context->questBoard.completeQuest(id);
        return;
    }
    case QuestType::Renegade:
    case QuestType::RenegadeAttack:
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        broadcast(
            LocSystem::buildKey("QuestKilledRenegade", "%s %s", getNpcNameText(0).c_str(), def.NpcTypeName.c_str()));
        queueNews("RenegadeKilled", getNpcNameText(0));
        context->questBoard.completeQuest(id);
        return;
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
        // Any monster of the goal type settles the revenge, not one particular entity. If the main
        // actor dies instead, the quest fails with NpcDied. The type test comes first, so a victim
        // that fits both counts as the target.
        if (target && typeOf(victim) == target) {
            if (!endIfKilledByCovenant(killer))
                context->questBoard.completeQuest(id);
        } else if (isMain) {
            killed("QuestKilledRevenge", context->messages.displayName(victim));
            endWithReason(false, false, QuestFailReason::NpcDied);
        }
        return;
    // The attack is beaten when three things hold: the main actor is gone, no spawned attacker is
    // left and no wave is still to come. The main actor is cleared separately and does not lower
    // numSpawnedAlive. For example, killing it with two attackers left and no waves leaves the
    // quest open; the next two kills bring the count from 2 to 0 and complete it.
    case QuestType::TownAttack: {
        if (isMain) {
            mainActor = nullptr;
        } else {
            for (SafePtr<Entity>& slot : spawnedEntities)
                if (slot.get() == victim) {
                    slot = nullptr;
                    --numSpawnedAlive;
                    break;
                }
        }
        if (!mainActor.get() && numSpawnedAlive <= 0 && wavesLeft <= 0) {
            broadcast("$$QuestSuccessTownAttack$$");
            queueNews("TownAttackRepelled", typeName);
            context->questBoard.completeQuest(id);
        }
        return;
    }
    case QuestType::Thief:
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        broadcast("$$QuestKilledThief$$");
        queueNews("ThiefKilled", String());
        context->questBoard.completeQuest(id);
        return;
    case QuestType::Siege:
        for (SafePtr<Entity>& slot : spawnedEntities)
            if (slot.get() == victim) {
                // Emptying the slot keeps the same entity from being counted twice, and the alive
                // count has to drop together with it.
                slot = nullptr;
                --numSpawnedAlive;
                addProgress(1);
                context->questBoard.refreshPlayerQuests(id);
                break;
            }
        return;
    case QuestType::MonsterScout:
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        queueNews("ScoutKilled", typeName);
        killed("QuestKilledMonsterScout", monsterText(0));
        context->questBoard.completeQuest(id);
        mainActor = nullptr;
        return;
    case QuestType::MonsterHunter:
        if (!isMain || endIfKilledByCovenant(killer))
            return;
        // A definition with a UniqueChance gets the slayer message and no news; the others get
        // both a hunter message and news.
        if (def.UniqueChance > 0.0f) {
            killed("QuestKilledMonsterSlayer", monsterText(0));
        } else {
            queueNews("HunterKilled", typeName);
            killed("QuestKilledMonsterHunter", monsterText(0));
        }
        context->questBoard.completeQuest(id);
        mainActor = nullptr;
        return;
    default:
        break;
    }
    onProtectedKilled(victim, killer);
}

// Fails the quest when someone it needed alive has died. The caller has already made sure that the
// definition exists and the quest is still open, so neither is checked again.
void Quest::onProtectedKilled(Entity* victim, Entity* killer)
{
    ServerContext* context = ServerContext::running();
    const QuestDefinition& def = *definition;
    const bool isMain = victim == mainActor.get();
    // This must be worked out before fail() below, because the three tests answer false for a
    // failed quest.
    bool isProtected = isRescueSubject(victim) || isDeliveryReceiver(victim) || isEscortSubject(victim);
    switch (getType()) {
    case QuestType::Recruit:
    case QuestType::MonsterQuest:
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Kidnapping:
    case QuestType::WanderingVendor:
    case QuestType::Illness:
        // For these types the main actor's death alone is enough.
        isProtected = isProtected || isMain;
        break;
    default:
        break;
    }
    if (!isProtected)
        return;
    // The two follow-up quests are rolled separately, so one death can start both, one or neither.
    // With a chance of 0.25, a roll of 0.1 starts the quest and 0.4 does not; a chance of 0 skips
    // the roll. Both take this quest as their source, so they are created while it still exists.
    if (def.GhostRevengeChance > 0.0f && Random::getFloat(1.0f, 0) < def.GhostRevengeChance)
        context->questBoard.createQuestOfType(QuestType::GhostRevenge, this, -1);
    if (def.RevengeChance > 0.0f && Random::getFloat(1.0f, 0) < def.RevengeChance)
        context->questBoard.createQuestOfType(QuestType::Revenge, this, -1);
    // Fails by hand instead of through endWithReason, because the messages below still read the
    // quest's names and actors. The board gets it only in the last line.
    fail(false, false);
    failReason = int32_t(QuestFailReason::NpcDied);
    const String questNpcName = getNpcNameText(0);
    auto say = [](const char* key, const String& text) { broadcast(LocSystem::buildKey(key, "%s", text.c_str())); };
    switch (getType()) {
    case QuestType::Recruit: {
        Actor* actor = getMainActor();
        say("QuestKilledRecruit", actor ? actor->getName() : String());
        break;
    }
    case QuestType::RescueNpc:
        say("QuestKilledRescueNpc", questNpcName);
        queueNews("RescueNpcDied", questNpcName);
        break;
    case QuestType::Delivery:
        say("QuestKilledDelivery", getNpcNameText(1));
        queueNews("DeliveryNpcDied", getNpcNameText(1));
        break;
    case QuestType::Escort:
        say("QuestKilledEscort", questNpcName);
        queueNews("EscortNpcDied", formatString("%s %s", questNpcName.c_str(), getLevelText(false, true).c_str()));
        break;
    case QuestType::DeadlyPoison:
        say("QuestKilledDeadlyPoison", questNpcName);
        break;
    case QuestType::Petrify:
        say("QuestKilledPetrify", questNpcName);
        break;
    case QuestType::Kidnapping:
        say("QuestKilledKidnapping", context->messages.displayName(mainActor.get()));
        context->kills.announceDeath(Actor::cast(victim), killer, true);
        // With the hostage dead, the kidnapper found by its type entry fades out of the world too.
        if (def.GoalMonsterQuestion)
            if (const MonsterType* kidnapperType = getGoalMonsterType(0))
                if (Entity* kidnapper = context->entities.findOfEntry(kidnapperType->getEntry()))
                    kidnapper->fadeAndRemove(2.0f);
        break;
    case QuestType::Illness:
        if (!def.EventText.empty())
            say(def.EventText.c_str(), questNpcName);
        break;
    // The remaining protected types, such as MonsterQuest and WanderingVendor, end without a
    // message.
    default:
        break;
    }
    // Has to stay last, as the quest may be deleted here.
    context->questBoard.endQuest(id);
}

// Tests solved rather than isComplete, so a quest whose goal is reached but which is not yet
// solved can still fail through this death. Evidence depends on both of its actors; other types
// only on the main actor, and only when the definition picked a random NPC.
void Quest::onTownNpcDied(Entity* npc, QuestFailReason code)
{
    if (!npc || !definition || level == -1 || failed || solved)
        return;
    const bool evidence = getType() == QuestType::Evidence && (npc == mainActor.get() || npc == secondActor.get());
    if (evidence || (definition->PickRandomNpc && npc == mainActor.get()))
        endWithReason(false, false, code);
}

// Applies to every type, for either actor. Once the goal is reached, a removal no longer matters.
void Quest::onActorRemoved(Entity* entity, QuestFailReason code)
{
    if (!entity || !definition || level == -1 || failed || isComplete())
        return;
    if (entity == mainActor.get() || entity == secondActor.get())
        endWithReason(false, false, code);
}

// Here the killer is the quest's monster, not a player: success goes up when that monster has
// killed something. Boss and unique quests compare the exact entity, while a group quest accepts
// any monster of a goal type.
void Quest::countMonsterKill(Entity* killer)
{
    if (!killer || !definition || level == -1 || failed || isComplete())
        return;
    bool counts = false;
    if (getType() == QuestType::Boss || getType() == QuestType::UniqueMonsterSpotted)
        counts = killer == mainActor.get();
    else if (getType() == QuestType::KillMonsterGroup)
        for (const QuestGoal& goal : goals)
            counts = counts || (goal.monsterType && goal.monsterType == typeOf(killer));
    if (counts)
        ++success;
}

// Clears the trap's slot, lowers the alive count and adds one step of progress. When that
// completes the goal, the quest is ended directly with endQuest, and nothing of it may be used
// afterwards.
void Quest::onTrapRemoved(Entity* trap)
{
    if (!trap || !definition || getType() != QuestType::Traps)
        return;
    ServerContext* context = ServerContext::running();
    for (SafePtr<Entity>& slot : spawnedEntities)
        if (slot.get() == trap) {
            slot = nullptr;
            --numSpawnedAlive;
            addProgress(1);
            context->questBoard.refreshPlayerQuests(id);
            break;
        }
    if (isComplete())
        context->questBoard.endQuest(id);
}

// Each hit on a target counts one step, but only for a projectile on level 0. The target merely
// has to exist; what it is does not matter.
void Quest::onProjectileImpact(Entity* projectile, Entity* target)
{
    if (!projectile || !target || !definition || getType() != QuestType::Infestation || failed || isComplete() ||
        projectile->position.level != 0)
        return;
    ServerContext* context = ServerContext::running();
    addProgress(1);
    context->questBoard.refreshPlayerQuests(id);
    if (isComplete())
        context->questBoard.completeQuest(id);
}

// Trigger names are compared without regard to case. The quest completes even when no trigger
// entity is given; the entity is needed only for the spawning and removal that follow.
void Quest::onTriggerFired(Entity* player, Entity* trigger, const String& triggerName)
{
    (void)player;
    if (!definition || getType() != QuestType::Trigger || failed || isComplete() ||
        triggerName.compareNoCase(definition->TriggerName) != 0)
        return;
    ServerContext* context = ServerContext::running();
    context->questBoard.completeQuest(id);
    if (!trigger)
        return;
    // The spawn reads the trigger's position, so it comes before the removal. With a spawn set,
    // the trigger is removed at once and TriggerObjectFade is not consulted; fading applies only
    // when nothing is spawned.
    if (definition->TriggerSpawn) {
        if (SpawnSystem* spawner = SpawnSystem::instance())
            spawner->spawnObject(definition->TriggerSpawn->getName(), trigger->position, false);
        if (definition->TriggerObject)
            context->removeEntity(trigger, false);
    } else if (definition->TriggerObject && definition->TriggerObjectFade) {
        trigger->fadeAndRemove(1.0f);
    }
}

void Quest::onChestOpened(Entity* player, Entity* chest)
{
    if (!chest || !definition || failed || isComplete() || chest != questChest.get())
        return;
    ServerContext* context = ServerContext::running();
    // A map without ReturnForReward is solved on the spot for the player who opened the chest, and
    // stays open if no player is given. Otherwise opening the chest only completes the goal.
    if (getType() == QuestType::TreasureMap && !definition->ReturnForReward) {
        if (player)
            context->questBoard.solveQuest(player, id);
    } else if (getType() == QuestType::TreasureMap || getType() == QuestType::Evidence) {
        context->questBoard.completeQuest(id);
    }
}

// Refuses just one chest, the quest's own, and only until the goal is complete.
bool Quest::canOpenChest(const Entity* chest) const
{
    return isComplete() || chest != questChest.get();
}

void Quest::onDonation(Entity* npc, Entity* player)
{
    (void)player;
    if (!npc || !definition || getType() != QuestType::Debt || npc != mainActor.get() || (isComplete() && failed))
        return;
    // The debt is the NPC's negative money. A donation that lifts it from -50 to -10 changes
    // nothing here; reaching 0 or more completes the quest.
    if (npc->getStat(CharacterStat::Money) >= 0)
        complete();
}

// A creature called by one of the spawned attackers joins the attack as an attacker itself.
// Summons by anyone else are ignored.
void Quest::onSummoned(Actor* creature, Entity* summoner)
{
    if (!creature || !summoner || !definition || getType() != QuestType::TownAttack)
        return;
    for (const SafePtr<Entity>& slot : spawnedEntities)
        if (slot.get() == summoner) {
            makeAttacker(creature, true);
            addAttacker(creature);
            // Returning right after addAttacker matters, since that call may change the list being
            // looped over.
            return;
        }
}

// Does the work that had to wait for the quest's level to come into play. Pending items need the
// quest to be held and go first; guards are spawned only when the item branch was not taken, so
// one activation does one or the other.
void Quest::onLevelActivated(int levelIndex)
{
    if (!definition || level == -1 || levelIndex != getLevelId())
        return;
    ServerContext* context = ServerContext::running();
    if (questItemsPending && context->questBoard.isQuestHeld(id)) {
        placeQuestItems();
    } else if (pendingGuardBlock >= 0) {
        spawnPendingGuards();
    }
    if (getType() != QuestType::Meeting)
        return;
    Entity* first = mainActor.get();
    Entity* second = secondActor.get();
    if (!first || !second || !first->isAlive() || !second->isAlive())
        return;
    // Warps the second actor next to the first until both stand in the same block, since a warp
    // may land across a block border: block 5 against block 6 means another try. After ten tries
    // the last position is kept.
    for (int attempt = 0; attempt < 10; ++attempt) {
        second->warpNear(first->position);
        if (Actor* actor = Actor::cast(second))
            actor->setHomePosition(second->position);
        int firstLevel = -1, firstBlock = -1, secondLevel = -1, secondBlock = -1;
        World::getBlockIndex(first->position, firstLevel, firstBlock);
        World::getBlockIndex(second->position, secondLevel, secondBlock);
        if (firstLevel == secondLevel && firstBlock == secondBlock)
            break;
    }
}

// Notes that a player has attacked one of the meeting's monsters. Only playerMet is set; goal
// counts are left to onEntityKilled.
void Quest::onMeetingContact(Entity* actor, Entity* attacker)
{
    if (!actor || !Player::cast(attacker) || getType() != QuestType::Meeting || failed || isComplete())
        return;
    const MonsterType* attacked = typeOf(actor);
    if (!attacked)
        return;
    for (const QuestGoal& goal : goals)
        if (goal.monsterType == attacked) {
            playerMet = true;
            return;
        }
}

// The bet is lost only for a player who actually holds this quest, which findHeldSlot denies with
// -1.
void Quest::onBetLost(Entity* player)
{
    if (!definition || !definition->BetNoDeath || failed || isComplete() ||
        QuestPlayerActions::findHeldSlot(Player::cast(player), id) == -1)
        return;
    endWithReason(false, false, QuestFailReason::PlayerKilled);
}

// Looser than isRescueSubject: neither the quest's type nor its state is checked, so a finished or
// failed quest still claims its entities.
bool Quest::concernsEntity(const Entity* entity) const
{
    if (!entity || !definition)
        return false;
    if (entity == mainActor.get())
        return true;
    const MonsterType* foeType = typeOf(entity);
    return !definition->DefaultMonster.empty() && foeType && foeType->getEntryName() == definition->DefaultMonster;
}

// Tells whether two quests are too alike to exist side by side. The checks run from broad to
// narrow, and the type switch decides only what the earlier ones leave open.
bool Quest::isSameQuest(const Quest& other) const
{
    if (!definition || !other.definition)
        return false;
    // Sharing an NPC reward is enough by itself, even if the types differ or the other quest is
    // already finished or failed.
    if (definition->NpcReward != NpcType::None && definition->NpcReward == other.definition->NpcReward)
        return true;
    // From here on the other quest must be open and have the same type and entry.
    if (other.isComplete() || other.failed || getType() != other.getType() || getEntry() != other.getEntry())
        return false;
    if (definition->NoDuplicatesOfSameType)
        return true;
    // getLevelId is not callable on a const quest, hence the casts.
    auto* self = const_cast<Quest*>(this);
    auto* them = const_cast<Quest*>(&other);
    switch (getType()) {
    case QuestType::Boss:
    case QuestType::LevelQuestItem:
    case QuestType::Traps:
    case QuestType::ClearLevel:
    case QuestType::ScoutLocation:
        // Tied to a place: the same quest on two different levels counts as two.
        return self->getLevelId() == them->getLevelId();
    case QuestType::MonsterQuestItem:
    case QuestType::GhostRevenge:
    case QuestType::Revenge:
    case QuestType::WarAgainstBarbarians:
        // Tied to the monster: two quests after different types may run together.
        return getGoalMonsterType(0) == other.getGoalMonsterType(0);
    case QuestType::PoisonedSupply:
    case QuestType::DeadlyPoison:
    case QuestType::Petrify:
    case QuestType::Kidnapping:
        return subjectIndex == other.subjectIndex;
    case QuestType::WanderingVendor: {
        const MonsterType* mine = typeOf(mainActor.get());
        // The null test keeps two vendors without a monster type from counting as the same.
        return mine && mine == typeOf(other.mainActor.get());
    }
    case QuestType::Trigger:
        return definition->TriggerName.compareNoCase(other.definition->TriggerName) == 0;
    case QuestType::Debt:
        return mainActor.get() == other.mainActor.get();
    default:
        // For other types, the equal type and entry found above already make them the same.
        return true;
    }
}
