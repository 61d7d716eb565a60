/*
 * Makes a town NPC choose an Activity from time to time and carry it out. shouldRun waits for
 * activityTimer and rolls a chance that depends on happiness; start picks the activity and then
 * its partners; think walks to the target if the activity asks for it and performs the outcomes,
 * perhaps again after a pause on continueTimer. The steps work together through phase, pathDone,
 * the partner handles with their wanted flags, and finished, which makes shouldContinue give up
 * the actor. Partners can be gone by a later think, so the handles are tested again there.
 */
#include "ai/BehaviorActivity.h"

#include <algorithm>
#include <cmath>

#include "ai/Activity.h"
#include "ai/BehaviorHome.h"
#include "ai/BehaviorQueries.h"
#include "covenants/FactionSystem.h"
#include "entities/Player.h"
#include "entities/Vendor.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "quests/Quest.h"
#include "rules/GameRules.h"

using namespace BehaviorQuery;

namespace {

GameRules* rules()
{
    return GameRules::instance();
}
FactionSystem* factions()
{
    return FactionSystem::instance();
}

float expectedMoney(int level)
{
    // With no rules this is 0, so the money changes based on it come to nothing.
    return rules() ? rules()->getExpectedMoneyDrop(level) : 0.0f;
}

int money(const Sentient* sentient)
{
    return sentient ? sentient->getStat(CharacterStat::Money) : 0;
}
int levelOf(const Sentient* sentient)
{
    return sentient ? sentient->getStat(CharacterStat::Level) : 0;
}

// Changes what holder thinks of about, not the reverse. Without a faction system nothing happens.
void changeOpinion(Actor* holder, Actor* about, float amount)
{
    if (FactionSystem* f = factions())
        f->changeNpcReputation(holder, about, amount);
}

// Null means no quest was made, be it for an empty name or a missing entry; perform() relies on
// this to decide about the traitor quest.
Quest* createQuestAbout(const String& entryName, Entity* subject, Entity* second)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry ? ServerContext::running()->questBoard.createQuestAbout(entry, subject, second) : nullptr;
}

}  // namespace

void addMoneyForLevel(Actor* actor, float factor)
{
    if (!actor || factor == 0.0f)
        return;
    // The amount follows the expected money for the actor's level, not the money it holds: an
    // expected 200 with a factor of -0.25 takes 50 away.
    actor->changeMoney(Random::roundRandomly(expectedMoney(levelOf(actor)) * factor));
}

// ---------------------------------------------------------------- set-up and tuning

BehaviorActivity::BehaviorActivity()
{
    // Registered timers advance with updateTimers, which the actor calls for its whole list on
    // each drive. The wait for the next activity therefore goes on while another behaviour is
    // current.
    timers.add(&activityTimer);
    timers.add(&continueTimer);
}

void BehaviorActivity::copyFrom(const BehaviorBase* prototype)
{
    const auto* other = dynamic_cast<const BehaviorActivity*>(prototype);
    if (!other)
        return;
    // Only tuning is copied; timers, phase and partners belong to a single actor's run.
    activityTime = other->activityTime;
    minHappyLevels = other->minHappyLevels;
    happyActivityChances = other->happyActivityChances;
}

void BehaviorActivity::processBehaviorData(DatabaseEntry* entry)
{
    activityTime = BehaviorTuning::seconds(entry, "ActivityTime");
    minHappyLevels.clear();
    happyActivityChances.clear();
    if (!entry)
        return;
    entry->getIntValues("MinHappyLevel", minHappyLevels);
    entry->getFloatValues("HappyActivityChance", happyActivityChances);
    // The two lists are read side by side by index. If their lengths differ both are dropped, and
    // shouldRun then has no level to accept.
    if (minHappyLevels.count() != happyActivityChances.count()) {
        minHappyLevels.clear();
        happyActivityChances.clear();
    }
}

void BehaviorActivity::resetActivityTimer()
{
    const float t = ServerContext::running()->tuning.getModifiedNumber(ModifiedNumberType::ActivityTime, activityTime);
    // A time of 60 gives a wait between 60 and 66, so actors with the same tuning do not stay in
    // step.
    activityTimer.start(Random::getFloatRange(t, t * 1.1f));
}

// ---------------------------------------------------------------- selection

bool BehaviorActivity::shouldRun()
{
    if (!actor || !actor->isInTown() || actor->isBeingRemoved())
        return false;
    // This leaves before the timer is touched. A wait that has run out stays that way, and the
    // roll comes once no player is looking.
    if (BehaviorReturnHome::getLookingPlayer(actor))
        return false;
    // The first call only starts the wait, so an actor new to town does not begin an activity at
    // once.
    if (!activityTimer.isActive())
        resetActivityTimer();
    if (!activityTimer.isExpired())
        return false;
    // Restarted before the roll, so a failed roll costs a whole new wait instead of being repeated
    // at the next think.
    resetActivityTimer();
    const int happiness = actor->getHappiness();
    // The first level that the happiness reaches decides and later ones are not asked, so the
    // levels have to be listed from high to low. With levels 70, 30, 0 and chances 0.1, 0.3, 0.6,
    // a happiness of 45 skips 70 and rolls against 0.3.
    for (int i = 0; i < minHappyLevels.count(); ++i) {
        if (happiness < minHappyLevels[size_t(i)])
            continue;
        const float chance = happyActivityChances[size_t(i)];
        return chance > 0.0f && Random::getFloat(1.0f) < chance;
    }
    return false;
}

bool BehaviorActivity::shouldContinue()
{
    return !finished && !BehaviorReturnHome::getLookingPlayer(actor);
}

void BehaviorActivity::start()
{
    // Picked without looking at partners, because which partners are wanted depends on the
    // activity.
    activity = pickActivity();
    if (!activity) {
        finished = true;
        return;
    }
    // A pause left over from an earlier run would otherwise hold up think().
    continueTimer.stop();
    target = nullptr;
    targetPlayer = nullptr;
    if (activity->WalkToTarget) {
        phase = Phase::Approach;
        pathFailures = 0;
        // True means that no leg is under way, which lets the first approach() start one.
        pathDone = true;
    } else {
        phase = Phase::Perform;
    }
    target = pickTarget();
    thirdParty = pickThirdParty();
    targetPlayer = pickTargetPlayer();
    // The third party has to be someone other than the target and the actor. An absent one is no
    // conflict, even when the target is absent too.
    if (Actor* third = thirdParty.get(); third && (third == target.get() || third == actor)) {
        finished = true;
        return;
    }
    // The second check adds the conditions on marriage and theft; theft could not be judged before
    // a target was picked.
    if (!isActivityAllowed(activity, true))
        finished = true;
}

void BehaviorActivity::end()
{
    // The wait starts over here, so it counts from the end of the activity, however long that
    // took.
    resetActivityTimer();
    actor->stopMoving(false);
}

Entity* BehaviorActivity::getTarget() const
{
    // The flag alone decides: when a player is wanted but gone the result is null, not the NPC
    // target.
    return targetIsPlayer ? static_cast<Entity*>(targetPlayer.get()) : static_cast<Entity*>(target.get());
}

Activity* BehaviorActivity::pickActivity() const
{
    GameRules* r = rules();
    if (!r)
        return nullptr;
    ServerContext* server = ServerContext::running();
    // Two walks over the activities, the weights worked out again in the
    // second, rather than a list of the allowed ones built at each pick.
    const auto weightOf = [&](const Activity* candidate) {
        // The town turns the activity's own UseWeight into the weight used for this actor.
        return server->town.activityChance(candidate->getEntry(), actor, candidate->UseWeight);
    };
    float total = 0.0f;
    for (Activity* candidate : r->activities)
        if (isActivityAllowed(candidate, false))
            total += weightOf(candidate);
    const float draw = Random::getFloat(total);
    float sum = 0.0f;
    for (Activity* candidate : r->activities) {
        if (!isActivityAllowed(candidate, false))
            continue;
        sum += weightOf(candidate);
        // If the weights come out as 2, 6 and 2, a draw of 7 passes over the first at 2 and takes
        // the second at 8.
        if (sum >= draw)
            return candidate;
    }
    return nullptr;
}

bool BehaviorActivity::isActivityAllowed(const Activity* candidate, bool withPartners) const
{
    if (!candidate || !actor)
        return false;
    if (!candidate->isHappinessAllowed(actor->getHappiness()))
        return false;
    if (!candidate->isMoneyAllowed(money(actor), levelOf(actor)))
        return false;
    if (withPartners) {
        // Needs both the faction system and the rules; without them the marriage condition is not
        // applied.
        if (candidate->RequiresNoHappyMarriage && factions() && rules()) {
            Actor* spouse = factions()->getSpouse(actor);
            const NpcRelationship* record = factions()->findNpcRelationship(actor, spouse, false);
            // The actor's own opinion of the spouse counts here, and one exactly at the minimum
            // already makes the marriage happy.
            if (spouse && record && record->reputation >= rules()->MinReputationForHappyMarriage)
                return false;
        }
        // Only an NPC target with money can be stolen from; a target player does not fill this
        // role.
        if (candidate->Steal && (!target.get() || money(target.get()) <= 0))
            return false;
    }
    // Activities with a walk are kept to NPCs of the Normal type, with or without partners chosen.
    return !(candidate->WalkToTarget && actor->getNpcType() != NpcType::Normal);
}

// ---------------------------------------------------------------- partners

Actor* BehaviorActivity::pickTarget()
{
    ServerContext* server = ServerContext::running();
    // Set ahead of the choices so that a pick that finds nobody differs from an activity that
    // wants nobody: think() gives up on the first and goes on with the second. The first matching
    // case wins, so a Gamble activity ignores NeedNpcType.
    targetWanted = true;
    if (activity->Gamble)
        return server->town.randomAvailable(NpcType::Gambler);
    if (activity->Marriage)
        return findMarriagePartner();
    if (activity->NeedNpcType != NpcType::None)
        return server->town.randomAvailable(activity->NeedNpcType);
    if (activity->hasTargetPickWeights())
        return pickPartner(true);
    if (activity->RandomTargetNpc)
        return server->town.randomNpc();
    targetWanted = false;
    return nullptr;
}

Actor* BehaviorActivity::pickThirdParty()
{
    // Works like targetWanted: it is cleared again only if the activity asks for no third party.
    thirdPartyWanted = true;
    if (activity->hasThirdPartyPickWeights())
        return pickPartner(false);
    if (activity->RandomThirdPartyNpc)
        return ServerContext::running()->town.randomNpc();
    thirdPartyWanted = false;
    return nullptr;
}

Player* BehaviorActivity::pickTargetPlayer()
{
    // Stays set when no player is found, and think() then ends the activity.
    targetIsPlayer = activity->RandomTargetPlayer;
    return targetIsPlayer ? Player::cast(ServerContext::running()->players.closest(actor->position)) : nullptr;
}

Actor* BehaviorActivity::pickPartner(bool forTarget) const
{
    ServerContext* server = ServerContext::running();
    // As in pickActivity: two walks over the town's people, no list built.
    const auto weightOf = [&](int slot) {
        Actor* npc = server->town.npc(slot);
        // Weight 0 leaves the slot out of both walks, so the dead and the unavailable cannot be
        // drawn.
        if (!npc || !npc->isAlive() || !server->town.isAvailable(npc))
            return 0.0f;
        return getCandidateWeight(npc, forTarget);
    };
    float total = 0.0f;
    bool any = false;
    for (int slot = 0; slot < server->town.slotCount(); ++slot) {
        const float weight = weightOf(slot);
        if (weight <= 0.0f)
            continue;
        any = true;
        total += weight;
    }
    if (!any)
        return nullptr;
    const float draw = Random::getFloat(total);
    float sum = 0.0f;
    for (int slot = 0; slot < server->town.slotCount(); ++slot) {
        const float weight = weightOf(slot);
        if (weight <= 0.0f)
            continue;
        sum += weight;
        // With weights 1, 0 and 3, draws below 1 take the first slot and draws from 1 up to 4 the
        // third. The comparison is strict, so a draw of exactly 1 goes to the third.
        if (sum > draw)
            return server->town.npc(slot);
    }
    return nullptr;
}

float BehaviorActivity::getCandidateWeight(Actor* candidate, bool forTarget) const
{
    if (!candidate || !activity)
        return 0.0f;
    const Activity& a = *activity;
    const float moreMoney = forTarget ? a.PickTargetMultMoreMoney : a.PickThirdPartyMultMoreMoney;
    const float good = forTarget ? a.PickTargetMultGoodReputation : a.PickThirdPartyMultGoodReputation;
    const float bad = forTarget ? a.PickTargetMultBadReputation : a.PickThirdPartyMultBadReputation;
    const float close = forTarget ? a.PickTargetMultCloseDistance : a.PickThirdPartyMultCloseDistance;
    const bool opposite = forTarget ? a.PickTargetOppositeGender : a.PickThirdPartyOppositeGender;
    // Gender is the one preference here that shuts a candidate out; those below scale the weight.
    if (opposite && candidate->isMale() == actor->isMale())
        return 0.0f;
    // Starting at 1 keeps a candidate without any bonus in the draw.
    float weight = 1.0f;
    const float richer = float(money(candidate) - money(actor));
    const float expected = expectedMoney(levelOf(actor));
    // Only a richer candidate gets this bonus, measured in expected money. With 500 against the
    // actor's 200, an expected 100 and a multiple of 0.5, the bonus is 300 / 100 * 0.5 = 1.5. A
    // poorer one is not marked down.
    if (moreMoney != 0.0f && richer > 0.0f && expected > 0.0f)
        weight = GameRules::bonusToMult(richer / expected * moreMoney, false);
    // The actor's opinion of the candidate, with 50 as the neutral middle and as the value without
    // a faction system. An opinion of 75 with a good multiple of 2 gives a bonus of 1. At exactly
    // 50 neither opinion bonus applies, and the two can't apply together.
    const float opinion = factions() ? factions()->getNpcReputation(actor, candidate) : 50.0f;
    if (good != 0.0f && opinion > 50.0f)
        weight *= GameRules::bonusToMult((opinion - 50.0f) / 50.0f * good, false);
    if (bad != 0.0f && opinion < 50.0f)
        weight *= GameRules::bonusToMult((50.0f - opinion) / 50.0f * bad, false);
    if (close != 0.0f && rules()) {
        const float levelWidth = float(rules()->LevelTileWidth) * rules()->TileSize;
        const float distance = actor->position.getDistanceTo(candidate->position);
        // The distance is capped at the level's width, so the bonus runs from 1.05 times the
        // multiple on the same spot down to 0.05 times at that width or beyond, and does not
        // change sign.
        if (levelWidth > 0.0f)
            weight *= GameRules::bonusToMult((1.05f - std::min(levelWidth, distance) / levelWidth) * close, false);
    }
    return weight;
}

Actor* BehaviorActivity::findMarriagePartner() const
{
    FactionSystem* f = factions();
    if (!f || !rules() || !f->canMarry(actor))
        return nullptr;
    const NpcRelationship* best = nullptr;
    // Only people the actor already has a relationship record for can be chosen.
    for (const NpcRelationship* record : actor->npcRelationships) {
        Actor* other = record->other.get();
        if (!other || other->isMale() == actor->isMale() || !other->isAlive())
            continue;
        if (FactionSystem::barsMarriage(record->kind) || other->getNpcType() != NpcType::Normal)
            continue;
        // On equal opinions the earlier record stays.
        if (!best || record->reputation > best->reputation)
            best = record;
    }
    // Availability is asked for the favourite alone. If that one is busy there is no partner,
    // rather than the second best.
    if (!best || !ServerContext::running()->town.isAvailable(best->other.get()))
        return nullptr;
    // This tests the actor's opinion of the partner; doMarriage() tests the partner's opinion of
    // the actor.
    return best->reputation >= rules()->MinReputationForMarriage ? best->other.get() : nullptr;
}

// ---------------------------------------------------------------- the run

void BehaviorActivity::think(float seconds)
{
    (void)seconds;
    // The actor runs think() in the same pass as start(), so a start that found no activity still
    // arrives here.
    if (!activity) {
        finished = true;
        return;
    }
    if ((targetWanted && !target.get()) || (thirdPartyWanted && !thirdParty.get()) ||
        (targetIsPlayer && !targetPlayer.get())) {
        finished = true;
        return;
    }
    // Covers both the pause after reaching the target and the one between two performances. The
    // timer itself advances in updateTimers.
    if (continueTimer.isActive() && !continueTimer.isExpired())
        return;
    if (phase == Phase::Approach)
        approach();
    else
        perform();
}

void BehaviorActivity::approach()
{
    Entity* goal = getTarget();
    // The walk does not follow a goal that has died or gone to another level.
    if (!goal || !goal->isAlive() || goal->position.level != actor->position.level) {
        finished = true;
        return;
    }
    // A leg is still being walked; processSimpleEvent() sets this when it succeeds.
    if (!pathDone)
        return;
    if (actor->distanceTo(goal, false) < fineDistance(fineReachDistance)) {
        phase = Phase::Perform;
        // The actor pauses beside the target, and think() calls perform() once this has run out.
        continueTimer.start(activity->getContinueTime());
        return;
    }
    // A completed leg clears the count, so the limit applies to failures in a row and not to the
    // whole walk.
    pathFailures = 0;
    walkToward(goal);
}

void BehaviorActivity::walkToward(Entity* goal)
{
    if (!goal)
        return;
    const float leg = fineDistance(fineLegLength);
    // Within one leg's length the actor heads for the goal itself, otherwise for a point one leg
    // along the straight line. Each leg aims anew, which lets the walk follow a goal that moves.
    if (actor->distanceTo(goal, false) < leg) {
        actor->moveToEntity(goal);
    } else {
        Vector2 toward = goal->position - actor->position;
        toward.normalize();
        const Position point = actor->position + toward * leg;
        Position spot = point;
        if (!ServerContext::running()->spatial.findFreePosition(point, legRings, spot, actor, false, false, true,
                                                                actor->getCollisionMask()))
            spot = point;
        actor->moveTo(spot);
    }
    // Holds approach() until this leg has succeeded. After a failure it stays false, and the retry
    // comes from processSimpleEvent().
    pathDone = false;
}

void BehaviorActivity::processSimpleEvent(SimpleEvent event, Entity* other)
{
    (void)other;
    if (event == SimpleEvent::PathFindingSuccess) {
        pathDone = true;
    } else if (event == SimpleEvent::PathFindingFailed) {
        // A limit of 3 would allow three retries, with the fourth failure in a row ending the
        // activity.
        ++pathFailures;
        if (pathFailures > maxPathFailures)
            finished = true;
        else if (!finished)
            walkToward(getTarget());
    }
}

void BehaviorActivity::floatText(Entity* over, const char* text, const char* prefix) const
{
    if (!over)
        return;
    ServerContext* server = ServerContext::running();
    const float radius = rules() ? rules()->OnScreenDistance : 0.0f;
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    server->messages.sendFloatingText(over, radius, "%s%s", prefix, text);
}

void BehaviorActivity::perform()
{
    ServerContext* server = ServerContext::running();
    const Activity& a = *activity;
    Actor* npcTarget = target.get();
    Actor* third = thirdParty.get();
    if (!a.PrintText.empty())
        floatText(actor, a.PrintText.c_str(), "^c000");

    // These changes are made again at each repeat, on the same partners.
    actor->changeHappiness(a.HappinessChange);
    if (npcTarget)
        npcTarget->changeHappiness(a.TargetHappinessChange);
    if (third)
        third->changeHappiness(a.ThirdPartyHappinessChange);

    if (a.StatusEffectChance > 0.0f && Random::getFloat(1.0f) < a.StatusEffectChance)
        actor->addStatusEffectByName(a.StatusEffectName, actor, 1);

    // Kept in a variable because each call may draw another name.
    const String questName = a.pickQuestName();
    const bool questMade = !questName.empty() && createQuestAbout(questName, actor, nullptr);
    // The traitor quest is made when no main quest was asked for or when the main one came about;
    // it is dropped only if the main one failed. The actor is the subject of the main quest but
    // the second party of this one.
    if ((questName.empty() || questMade) && !a.TraitorQuestName.empty())
        createQuestAbout(a.TraitorQuestName, nullptr, actor);

    if (a.SolveQuest)
        if (Quest* quest = Quest::pickGatherableQuest(a.QuestMinTimeNeeded))
            quest->tryGather(actor, a.QuestSuccessMult, a.QuestFailureMult, a.QuestNothingMult);

    // The four outcomes do not exclude each other; an activity may set several and they run in
    // this order.
    if (a.Gamble)
        doGamble();
    if (a.Marriage)
        doMarriage();
    if (a.Divorce)
        doDivorce();
    if (a.Steal)
        doTheft();

    // Comes on top of whatever gambling or theft has already moved.
    addMoneyForLevel(actor, a.getRandomMoneyChangeMult());

    // The first argument holds the opinion: ReputationChange alters the actor's view of the
    // target, ReputationChangeTarget the target's view of the actor.
    changeOpinion(actor, npcTarget, a.ReputationChange);
    changeOpinion(actor, third, a.ReputationChangeForThirdParty);
    changeOpinion(npcTarget, actor, a.ReputationChangeTarget);
    changeOpinion(npcTarget, third, a.ReputationChangeTargetForThirdParty);
    changeOpinion(third, actor, a.ReputationChangeThirdParty);
    changeOpinion(third, npcTarget, a.ReputationChangeThirdPartyForTarget);

    applyRivalReactions();

    // Leaving comes after the outcomes, since a marriage looks up the house the actor is in.
    if (a.LeaveTown)
        server->town.npcLeavesTown(actor, false);

    // phase stays at Perform, so a repeat keeps the activity and partners and does not walk again.
    // If nothing cuts it short, a chance of 0.75 gives 1 / (1 - 0.75) = 4 performances on average.
    if (a.ChanceToContinue > 0.0f && Random::getFloat(1.0f) < a.ChanceToContinue)
        continueTimer.start(a.getContinueTime());
    else
        finished = true;
}

// ---------------------------------------------------------------- outcomes

void BehaviorActivity::applyRivalReactions()
{
    const Activity& a = *activity;
    FactionSystem* f = factions();
    // Without either reaction the walk over the town would change nothing.
    if (!f || (a.ReputationChangeTargetSuitor == 0.0f && a.ReputationChangeTargetSpouse == 0.0f))
        return;
    ServerContext* server = ServerContext::running();
    Actor* npcTarget = target.get();
    for (int slot = 0; slot < server->town.slotCount(); ++slot) {
        Actor* npc = server->town.npc(slot);
        if (!npc)
            continue;
        int kind = 0;
        float opinion = 0.0f;
        // Reads what this resident is to the target and thinks of it. The changes below then fall
        // on the resident's opinion of the actor, and the spouse and suitor tests are independent
        // of each other.
        f->getNpcRelationship(npc, npcTarget, kind, opinion);
        if (a.ReputationChangeTargetSpouse != 0.0f && FactionSystem::isSpouse(kind))
            f->changeNpcReputation(npc, actor, a.ReputationChangeTargetSpouse);
        if (a.ReputationChangeTargetSuitor != 0.0f && npcTarget &&
            FactionSystem::isSuitor(opinion, npc->isMale() ? 1 : 0, npcTarget->isMale() ? 1 : 0))
            f->changeNpcReputation(npc, actor, a.ReputationChangeTargetSuitor);
    }
}

void BehaviorActivity::doMarriage()
{
    FactionSystem* f = factions();
    ServerContext* server = ServerContext::running();
    Actor* partner = target.get();
    if (!f || !rules() || !f->canMarry(actor))
        return;
    // Shown before the partner is tested, so a refused proposal is seen too.
    floatText(actor, "$$NpcPropose$$");
    if (!partner || !f->canMarry(partner))
        return;
    // The partner's opinion of the actor has to reach the same minimum that findMarriagePartner()
    // asked of the actor's.
    const NpcRelationship* record = f->findNpcRelationship(partner, actor, false);
    if (!record || record->reputation < rules()->MinReputationForMarriage)
        return;
    // Looked up before anything changes, so an actor without a house slot marries nobody.
    const int home = server->town.findHouseSlotAt(actor);
    if (home == -1)
        return;
    floatText(actor, "$$NpcMarried$$");
    floatText(partner, "$$NpcMarried$$");
    f->makeSpouses(actor, partner, false);
    // The partner's old slot is read before anyone moves. With home 4 and own 9, the resident of 4
    // goes to 9 and the partner takes 4; placing the partner first would lose track of that
    // resident.
    const int own = server->town.slotOf(partner);
    if (Actor* resident = server->town.npc(home); resident && own != -1)
        server->town.setSlot(resident, own);
    server->town.setSlot(partner, home);
    server->messages.broadcastMessage(LocSystem::buildKey("NpcMarriage", "%s %s",
                                                          ServerMessages::displayName(actor).c_str(),
                                                          ServerMessages::displayName(partner).c_str()),
                                      3, true);
}

void BehaviorActivity::doDivorce()
{
    FactionSystem* f = factions();
    ServerContext* server = ServerContext::running();
    Actor* spouse = f ? f->getSpouse(actor) : nullptr;
    const NpcRelationship* record = spouse ? f->findNpcRelationship(actor, spouse, false) : nullptr;
    // An opinion exactly at the maximum still keeps the couple together.
    if (!record || !rules() || record->reputation >= rules()->MaxReputationForDivorce)
        return;
    // The spouse is the one who moves out, so without a vacant slot there is no divorce at all.
    const int vacant = server->town.findVacantSlot(NpcType::Normal);
    if (vacant == -1)
        return;
    floatText(actor, "$$NpcDivorced$$");
    floatText(spouse, "$$NpcDivorced$$");
    f->divorce(actor, spouse);
    server->town.setSlot(spouse, vacant);
    server->messages.broadcastMessage(LocSystem::buildKey("NpcDivorce", "%s %s",
                                                          ServerMessages::displayName(actor).c_str(),
                                                          ServerMessages::displayName(spouse).c_str()),
                                      3, true);
}

void BehaviorActivity::doTheft()
{
    Actor* victim = target.get();
    if (!victim)
        return;
    const Activity& a = *activity;
    if (a.StealSuccessChance > 0.0f && Random::getFloat(1.0f) < a.StealSuccessChance) {
        const int held = money(victim);
        // Takes a share of what the victim holds, but at least a share of the expected money.
        // Holding 1000 with StealNormalMult 0.1, an expected 300 and StealMinMult 0.5 gives the
        // larger of 100 and 150, so 150.
        const float wanted = std::max(float(held) * a.StealNormalMult, expectedMoney(levelOf(victim)) * a.StealMinMult);
        // Rounded up to whole money, then capped at what is held: a victim with 80 loses 80, not
        // 150.
        const int amount = std::min(int(std::ceil(wanted)), held);
        actor->changeMoney(amount);
        victim->changeMoney(-amount);
        // A successful theft leaves a quest about the victim, with the thief as second party; only
        // a failed one is reported as a crime.
        createQuestAbout("QuestEvidenceTheft", victim, actor);
        return;
    }
    ServerContext::running()->town.reportCrime(a.Crime, actor, victim);
}

void BehaviorActivity::doGamble()
{
    // A target that is no Vendor ends the gamble here, while the rest of perform() still goes on.
    Vendor* gambler = Vendor::cast(target.get());
    if (!gambler || !gambler->getInventory())
        return;
    gambler->greet(actor);
    // Empty slots are left out first, so the draw is even among the wares and always lands on one.
    Array<Item*> wares;
    for (int slot = 0; slot < Vendor::slotCount; ++slot)
        if (Item* item = gambler->getStock(slot))
            wares.push_back(item);
    if (wares.empty())
        return;
    const Item* drawn = wares[size_t(Random::getInt(wares.count()))];
    const Activity& a = *activity;
    // The drawn item's count serves as the chance to win in percent: a count of 30 wins on 0 to
    // 29, and one of 100 or more always wins.
    if (Random::getInt(100) < drawn->count) {
        actor->changeHappiness(a.GambleWinHappinessChange);
        addMoneyForLevel(actor, a.GambleWinMoneyChangeMult);
        floatText(actor, "$$GambleWin$$");
    } else {
        actor->changeHappiness(a.GambleLoseHappinessChange);
        // The loss follows the expected money for the level, so GambleLoseMoneyChangeMult has to
        // be negative to take money away.
        addMoneyForLevel(actor, a.GambleLoseMoneyChangeMult);
        changeOpinion(actor, gambler, a.ReputationChangeGambleLose);
        floatText(actor, "$$GambleLoss$$");
    }
}
