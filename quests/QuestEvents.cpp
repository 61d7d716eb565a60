// The world moving on around an open quest: each time the quest's event timer
// runs out, the definition's event chances are tried in a fixed order. An
// event may make child quests, change the world, send news or end the quest.

#include <algorithm>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "quests/QuestSetUpRules.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// A chance key that is above 0 and beats a draw of stream 0.
bool happens(float chance)
{
    // A chance of 0 returns before the draw, so an event that is switched off uses no random
    // number and does not shift the later draws. A chance of 0.25 succeeds for draws below 0.25.
    return chance > 0.0f && chance > Random::getFloat(1.0f, 0);
}

void news(const String& text)
{
    ServerContext::running()->messages.broadcastMessage(text, 3, true);
}

float distanceToPlayers(const Entity* entity)
{
    // A missing entity counts as far away. Callers that need the entity to exist have to test for
    // it themselves.
    return entity ? ServerContext::running()->players.distanceToClosest(entity->position) : 10000.0f;
}

}  // namespace

// Scales the delay between events by the number of players beyond the first. With three players
// and an EventTimeMultPerPlayer of 0.25 the bonus is 0.5, which bonusToMult turns into a factor
// before the tuning is applied.
float Quest::getEventTimeMult() const
{
    const ServerContext* context = ServerContext::running();
    const GameRules* rules = GameRules::instance();
    const float bonus = float(context->players.count() - 1) * rules->EventTimeMultPerPlayer;
    return context->tuning.getModifiedNumber(ModifiedNumberType::QuestEventTime, GameRules::bonusToMult(bonus, false));
}

// Also guards the rest of the event code, which uses the definition without testing it. While this
// is false, runTimedEvents returns before it touches the timer, so the remaining time stands
// still.
bool Quest::canHaveEvents() const
{
    if (!definition || level == -1 || failed || definition->MaxEventTime <= 0.0f)
        return false;
    const QuestDefinition& def = *definition;
    // Events need the board's level to be near the quest's own. For level 10 with differences -3
    // and 5, levels 7 to 15 pass. Shell quests and hidden quests are not held to this.
    if (getType() != QuestType::Shell && !hidden) {
        const int drawn = ServerContext::running()->questBoard.computeQuestLevel(-1, false);
        if (drawn < level + def.MinEventLevelDiff || drawn > level + def.MaxEventLevelDiff)
            return false;
    }
    if (isComplete() && !def.SpawnEventsWhenCompleted)
        return false;
    // A monster group whose first goal has reached its target gets no more events, even if it is
    // not marked complete.
    return !(getType() == QuestType::KillMonsterGroup && !goals.empty() && goals[0].count >= goals[0].targetCount);
}

// Starts, advances and restarts the event timer and runs a round of events when it expires. The
// result is that of tryEvents: true when an event cut the round short, in many cases because it
// ended the quest.
bool Quest::runTimedEvents(float dt)
{
    if (!canHaveEvents())
        return false;
    const QuestDefinition& def = *definition;
    const float mult = getEventTimeMult();
    // The first call only sets the timer, so a full random delay passes before the first round.
    if (!eventTimer.isActive()) {
        eventTimer.start(Random::getFloatRange(mult * def.MinEventTime, mult * def.MaxEventTime, 0));
        return false;
    }
    // Time runs twice as fast for a hidden quest: a delay of 100 seconds is over after 50.
    eventTimer.update(hidden ? 2.0f * dt : dt);
    if (!eventTimer.isExpired())
        return false;
    // A town attack between waves waits until its next wave comes through.
    if (getType() == QuestType::TownAttack && def.NumWaves >= 1 && idle)
        return false;
    // Restarted only after the wave test, so a waiting attack keeps its expired timer and gets its
    // round as soon as it is no longer idle. The events come last because they may end the quest,
    // and nothing here touches it afterwards.
    eventTimer.start(Random::getFloatRange(mult * def.MinEventTime, mult * def.MaxEventTime, 0));
    return tryEvents();
}

// Events 1 to 17; the rest follow in tryLaterEvents.
bool Quest::tryEvents()
{
    // Each chance has its own draw, so several events can happen in one round, and moving one
    // changes which draws the others get. A return of true stops the round; otherwise it goes on
    // into tryLaterEvents.
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    // The first round brings a hidden quest to light and then carries on with the ordinary events.
    if (hidden && !def.StayHidden) {
        hidden = false;
        news("$$DiscoveredQuestLate$$");
        announce(nullptr, false);
    }
    Actor* actor = getMainActor();
    // A player nearby cancels the whole round. The timer has already been restarted, so the next
    // attempt comes after another full delay.
    if (def.NoEventsNearPlayer && actor && distanceToPlayers(actor) < def.PlayerNearDistance)
        return false;
    // A hit here spends the round on nothing: at 0.5, about half the rounds stay quiet.
    if (happens(def.NoEventChance))
        return false;
    if (happens(def.UprisingChance)) {
        // The uprising is created for any quest type; only the news is limited to ClearLevel.
        Quest* child = context->questBoard.createQuestOfType(QuestType::Uprising, this, -1);
        if (child && child->getGoalMonsterType(0) && getType() == QuestType::ClearLevel)
            news(LocSystem::buildKey("QuestEventUprisingClearLevel", "%s %s %s", getLevelText(false, false).c_str(),
                                     child->getMonsterName(true, false, 0, false, 1).c_str(),
                                     child->getLevelText(false, false).c_str()));
    }
    if (happens(def.WinWarChance))
        resolveUprising();
    if (happens(def.NpcDeathChance) && actor) {
        fail(false, false);
        // Written after fail, so that NpcDied is the reason that remains.
        failReason = int32_t(QuestFailReason::NpcDied);
        if (!def.NpcDiedText.empty())
            news(LocSystem::buildKey(def.NpcDiedText, "%s", getNpcNameText(0).c_str()));
        removeQuestNpcs(true);
        context->questBoard.endQuest(id);
        return true;
    }
    // The quest gives way only if the group quest was really created. mainActor is cleared before
    // endQuest so that cleanUp does not find the monster and remove it.
    if (happens(def.FormGroupChance) && !hasOpenRevengeQuest())
        if (context->questBoard.createQuestOfType(QuestType::KillMonsterGroup, this, -1)) {
            fail(true, false);
            mainActor = nullptr;
            context->questBoard.endQuest(id);
            return true;
        }
    // Splitting and gaining followers happen out of the players' reach: the actor must exist and
    // be farther off than PlayerNearDistance.
    const bool actorFar = actor && distanceToPlayers(actor) > def.PlayerNearDistance;
    if (happens(def.SplitChance) && actorFar) {
        splitGroup();
        return true;
    }
    if (happens(def.AddFollowerChance) && actorFar)
        addGroupMember();
    if (happens(def.SpreadChance)) {
        const QuestVictim victim = pickVictim(nullptr);
        // When no victim is found, nothing is recorded or announced.
        if (Entity* struck = victim.victim.get()) {
            addVictim(victim);
            if (!def.EventText.empty())
                news(LocSystem::buildKey(def.EventText, "%s", context->messages.displayName(struck).c_str()));
            if (Sentient* s = Sentient::cast(struck); s && def.StatusEffect)
                s->addStatusEffect(def.StatusEffect, s, 1);
        }
    }
    // Adds at most one monster a round, and only while the count is below the limit: with
    // MaxMonsters 5 the last one is added at a count of 4. At the default of 0 none is spawned.
    if (happens(def.SpawnChance) && actor && countSpawnedAlive(false) < def.MaxMonsters)
        if (SpawnSystem* spawner = SpawnSystem::instance())
            addAttacker(SpawnedMonster::actorOf(
                spawner->spawnMonster(attackPosition, monsterType, level, MonsterRarity::Normal, MonsterRarity::Boss)));
    // Undoes an earlier gate-out by bringing the leader and the spawned entities back to
    // attackPosition. It is tried before the gate-out, so a group that returns may leave again in
    // the same round.
    if (happens(def.GateInChance) && actorsAway) {
        announceTownAttackHouse(nullptr, true);
        if (Entity* leader = mainActor.get())
            leader->warpNear(attackPosition);
        for (SafePtr<Entity>& slot : spawnedEntities)
            if (Entity* e = slot.get())
                e->warpNear(attackPosition);
        actorsAway = false;
    }
    if (happens(def.GateOutChance) && !actorsAway && actor) {
        if (!def.EffectModelName.empty())
            context->spawnTemporaryEntity(def.EffectModelName, attackPosition, 5.0f);
        // Level -1 takes the group off all levels without deleting anyone. The pointers stay in
        // place, which is what lets the gate-in find them again.
        const Position offLevels(-1, Vector2(0.0f, 0.0f));
        actor->setPosition(offLevels);
        for (SafePtr<Entity>& slot : spawnedEntities)
            if (Entity* e = slot.get())
                e->setPosition(offLevels);
        news("$$QuestEventGateOut$$");
        actorsAway = true;
    }
    if (happens(def.StealItemChance) && !actorsAway && actor && actor->hasStateFlag(12)) {
        stealItems();
        thiefDisappears();
    }
    if (happens(def.ShowThiefChance) && actorsAway && moveThief(true))
        return true;
    // The thief gets away for good only once success has reached MinSuccess.
    if (happens(def.ThiefLeaveChance) && actor && actor->hasStateFlag(12) && success >= def.MinSuccess) {
        thiefWins();
        return true;
    }
    // Reached only if no event above cut the round short, so a quest that has just ended starts no
    // follow-ups.
    startFollowUpQuests(def.OnEventQuestName, def.OnEventQuestChance, def.OnEventQuestOnlyOne);
    return tryLaterEvents();
}

bool Quest::tryLaterEvents()
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    const float townAttack = context->tuning.getModifiedNumber(ModifiedNumberType::TownAttack, def.TownAttackChance);
    // The level must be above TownAttackMinLevel: with 5, attacks begin at level 6. The chance has
    // already passed through the tuning.
    if (happens(townAttack) && def.TownAttackMinLevel < level) {
        if (getType() == QuestType::Renegade) {
            // A renegade's quest turns into the attack and ends once that exists. Other quests
            // stay open beside the attack they cause.
            if (context->questBoard.createQuestOfType(QuestType::RenegadeAttack, this, -1)) {
                fail(true, false);
                context->questBoard.endQuest(id);
                return true;
            }
        } else if (context->questBoard.createQuestOfType(QuestType::TownAttack, this, -1) &&
                   getType() == QuestType::TownAttack) {
            news("$$QuestEventTownAttackTownAttack$$");
        }
    }
    if (happens(def.KidnapChance))
        context->questBoard.createQuestOfType(QuestType::Kidnapping, this, -1);
    // The type test stands last on purpose of effect: the siege is created for any quest type, and
    // only the news needs an Uprising.
    if (happens(def.SiegeAttackChance) && context->questBoard.createQuestOfType(QuestType::Siege, this, -1) &&
        getType() == QuestType::Uprising)
        news(LocSystem::buildKey("QuestEventSiegeUprising", "%s %s", getMonsterName(true, false, 0, false, 1).c_str(),
                                 getLevelText(false, false).c_str()));
    // A further renegade joins in only while a RenegadeAttack is already open, and its own quest
    // ends in exchange.
    if (happens(def.GroupAttackChance) && getType() == QuestType::Renegade &&
        context->questBoard.hasOpenQuestOfType(QuestType::RenegadeAttack) &&
        context->questBoard.createQuestOfType(QuestType::RenegadeAttack, this, -1)) {
        fail(true, false);
        context->questBoard.endQuest(id);
        return true;
    }
    // endEvent can decline, for example when a player is near; the round then goes on.
    if (happens(def.EndChance) && endEvent())
        return true;
    if (happens(def.SupplyChangeChance) && supplyMult < def.MaxMult) {
        // The step is capped: from 1.4 with a MultChange of 0.25 and a MaxMult of 1.5 the new
        // value is 1.5. At the cap the event no longer happens.
        changeSupply(supplyMult, std::min(supplyMult + def.MultChange, def.MaxMult));
        const String item = textIndex >= 0 && textIndex < def.TextList.count() ? def.TextList[size_t(textIndex)]
                                                                               : String();
        news(LocSystem::buildKey("QuestEventSupplyChange", "%s", item.c_str()));
    }
    // The chance grows with success: 3 successes at a SuccessMult of 0.05 plus a BossChance of 0.1
    // give 0.25. An existing Boss quest blocks a second one.
    if (happens(float(success) * def.SuccessMult + def.BossChance) &&
        !context->questBoard.findQuestOfType(QuestType::Boss)) {
        Database* database = Database::instance();
        DatabaseEntry* boss = database ? database->getEntry("QuestBoss") : nullptr;
        if (boss && context->questBoard.createQuest(boss, this, -1, false, false)) {
            fail(true, false);
            removeQuestNpcs(false);
            context->questBoard.endQuest(id);
            return true;
        }
    }
    if (happens(def.OverthrowAttemptChance))
        if (Quest* challenger = findBestBossQuest(); challenger && challenger != this)
            overthrowAttempt(challenger);
    return tryRescueEvents();
}

// Ends the quest in the way its type calls for. False means that it stays open, because a player
// is near or a vendor has settled in town.
bool Quest::endEvent()
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    if (def.DontEndNearPlayer) {
        // A missing main actor must not hold the quest open; the second test ensures that even if
        // PlayerNearDistance is above the 10000 given for a null entity.
        if (distanceToPlayers(mainActor.get()) < def.PlayerNearDistance && mainActor.get())
            return false;
        for (const SafePtr<Entity>& slot : spawnedEntities)
            if (Actor* a = Actor::cast(slot.get()); a && distanceToPlayers(a) < def.PlayerNearDistance)
                return false;
    }
    switch (getType()) {
    case QuestType::War: {
        FactionSystem* factions = FactionSystem::instance();
        const MonsterType* a = getGoalMonsterType(0);
        const MonsterType* b = getGoalMonsterType(1);
        const int fa = quest_setup::factionOf(a);
        const int fb = quest_setup::factionOf(b);
        // Peace is made and announced only if the two factions are still at war; the quest ends in
        // either case.
        if (factions && factions->areAtWar(fa, fb)) {
            factions->makePeace(fa, fb);
            news(LocSystem::buildKey("QuestEventEndWar", "%s %s", factions->getFactionDisplayName(fa).c_str(),
                                     factions->getFactionDisplayName(fb).c_str()));
        }
        break;
    }
    case QuestType::TownAttack:
        // For a town attack the main actor is the gate, which goes together with the attackers
        // that were spawned.
        if (Entity* gate = mainActor.get())
            context->removeEntity(gate, true);
        mainActor = nullptr;
        removeSpawnedEntities();
        break;
    case QuestType::WanderingVendor:
        if (def.InTown) {
            const GameRules* rules = GameRules::instance();
            Actor* vendor = getMainActor();
            // A vendor stays if he is happy enough and a roll falls below the same threshold. With
            // a threshold of 60, a vendor at 70 stays on a roll of 55 and leaves on 65.
            if (vendor && vendor->getHappiness() >= rules->LocalHeroMinHappiness &&
                Random::getIntRange(rules->HappinessStartMin, rules->HappinessStartMax, 0) <
                    rules->LocalHeroMinHappiness) {
                news(LocSystem::buildKey("QuestAnnounceWanderingVendorStayedInTown", "%s",
                                         context->messages.displayName(vendor).c_str()));
                return false;
            }
            news(LocSystem::buildKey("QuestAnnounceWanderingVendorInTownLeft", "%s",
                                     context->messages.displayName(vendor).c_str()));
        }
        break;
    default:
        if (!def.EndText.empty())
            news(LocSystem::buildKey(def.EndText, "%s", context->messages.displayName(mainActor.get()).c_str()));
        break;
    }
    fail(false, false);
    context->questBoard.endQuest(id);
    return true;
}

// Lets another boss quest's monster take this quest over. Both sides roll between 0 and their
// success, this one's scaled by SuccessMult: 8 against 4 at 1.5 means rolls up to 8 and up to 6. A
// tie keeps the present boss.
void Quest::overthrowAttempt(Quest* challenger)
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    // Both names are taken before the fight, because a win replaces this quest's monster and may
    // remove the challenger.
    const String theirs = challenger->getMonsterName(true, false, 0, false, 1);
    const String ours = getMonsterName(true, false, 0, false, 1);
    const float theirRoll = Random::getFloat(float(challenger->success), 0);
    if (theirRoll > Random::getFloat(float(success) * def.SuccessMult, 0)) {
        news(LocSystem::buildKey("QuestEventOverthrowAttemptSucess", "%s %s", theirs.c_str(), ours.c_str()));
        success = challenger->success;
        // Read, like the success above, before the challenger's quest is failed and possibly
        // removed.
        MonsterType* newcomer = challenger->getGoalMonsterType(0);
        challenger->fail(true, false);
        challenger->removeQuestNpcs(false);
        context->questBoard.removeQuestIfUnheld(challenger->id);
        // The old boss has to go before spawnMainMonster, which overwrites mainActor.
        removeQuestNpcs(false);
        if (newcomer) {
            setMonsterType(newcomer);
            // The goal must change too, since spawnMainMonster takes the type to create from goal
            // 0.
            if (!goals.empty())
                goals[0].monsterType = newcomer;
        }
        spawnMainMonster();
        return;
    }
    news(LocSystem::buildKey("QuestEventOverthrowAttemptFailed", "%s %s", theirs.c_str(), ours.c_str()));
    if (happens(def.OverthrowFailureWarChance))
        context->questBoard.createQuestOfType(QuestType::War, this, -1);
}

// Events 26 to 35.
bool Quest::tryRescueEvents()
{
    const QuestDefinition& def = *definition;
    ServerContext* context = ServerContext::running();
    // True for an NPC that exists, is not being escorted and is farther from the players than
    // PlayerNearDistance.
    auto awayAlone = [&](const Entity* npc) {
        return npc && !(npc->flags & EntityFlags::Escorted) && distanceToPlayers(npc) > def.PlayerNearDistance;
    };
    if (happens(def.RescueChance)) {
        if (getType() == QuestType::Escort) {
            // An escort left alone becomes a rescue, which replaces this quest; other types stay
            // open beside the rescue they cause.
            if (awayAlone(mainActor.get()) && context->questBoard.createQuestOfType(QuestType::RescueNpc, this, -1)) {
                fail(true, false);
                context->questBoard.endQuest(id);
                return true;
            }
        } else if (context->questBoard.createQuestOfType(QuestType::RescueNpc, this, -1)) {
            news(LocSystem::buildKey("QuestEventRescue", "%s", getLevelText(false, false).c_str()));
        }
    }
    if (happens(def.DeathChance) && getType() == QuestType::Escort && awayAlone(mainActor.get()))
        if (Actor* escorted = getMainActor()) {
            // Health is set to 0 first, so that the actor is already dead when onKilled runs, here
            // without a killer. The round then continues.
            escorted->health = 0;
            escorted->onKilled(nullptr, nullptr, false, nullptr);
        }
    if (happens(def.NpcGatherSuccessChance) && isReturnNpcAlive())
        if (gatherSucceeded(context->town.randomAvailable(NpcType::Normal)))
            return true;
    if (happens(def.NpcGatherFailureChance))
        gatherFailed(context->town.randomAvailable(NpcType::Normal));
    // Needs a success of exactly 0, and the step to -1 below keeps the event from repeating while
    // the value stays there.
    if (happens(def.NpcGatherRescueChance) && success == 0)
        if (Quest* child = context->questBoard.createQuestOfType(QuestType::RescueNpc, this, -1)) {
            if (getType() == QuestType::LevelQuestItem) {
                news(LocSystem::buildKey("QuestEventGatherRescueLevelItem", "%s %s", child->getNpcNameText(0).c_str(),
                                         getItemName(2).c_str()));
            } else if (getType() == QuestType::MonsterQuestItem) {
                const MonsterType* target = getGoalMonsterType(0);
                const MonsterArchetype* archetype = target ? target->archetype : nullptr;
                news(LocSystem::buildKey("QuestEventGatherRescueMonsterItem", "%s %s %s",
                                         child->getNpcNameText(0).c_str(), target ? target->Name.c_str() : "",
                                         archetype ? archetype->QuestItemName.c_str() : ""));
            }
            success -= 1;
        }
    if (happens(def.NpcEscapeRescueChance)) {
        if (getType() == QuestType::RescueNpc)
            if (Entity* npc = mainActor.get()) {
                news(LocSystem::buildKey("QuestEventEscapeRescue", "%s", getNpcNameText(0).c_str()));
                // The NPC is added to the town before the entity fades out. mainActor is then
                // cleared, so the clean-up of a RescueNpc quest leaves the fading entity alone.
                if (def.AddNpcToTown)
                    addNewNpc(Actor::cast(npc));
                npc->fadeAndRemove(5.0f);
                mainActor = nullptr;
            }
        endWithReason(false, false, QuestFailReason::NpcSolved);
        return true;
    }
    if (happens(def.RecruitChance))
        recruitTurnsRenegade();
    if (happens(def.ProjectileChance))
        fireSiegeProjectiles();
    if (happens(def.StealChance))
        robNearbyTownspeople();
    // Success here counts for the other side, so a single one ends the quest with EnemyObjective
    // as the reason.
    if (def.EndOnSuccess && success > 0) {
        if (getType() == QuestType::MonsterScout) {
            const MonsterType* target = getGoalMonsterType(0);
            news(LocSystem::buildKey("QuestEndOnSuccessScout", "%s", target ? target->Name.c_str() : ""));
        }
        endWithReason(false, false, QuestFailReason::EnemyObjective);
        return true;
    }
    return false;
}
