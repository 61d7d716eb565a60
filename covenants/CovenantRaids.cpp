// A computer-run covenant's raids: the raid gate before the target's
// lifestone, the raid party sent through it, the stop test each tick, the
// end that brings everyone home, and raids made jointly with a partner.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "covenants/Recruit.h"
#include "entities/Actor.h"
#include "entities/Gate.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/CovenantDefinition.h"

namespace {

// How far the search for a free arrival spot around the gate may reach, counted in rings.
constexpr int raidGateRings = 5;
// The stop score starts at 1, so the definition's changes must sum to about -0.99 or lower to end
// a raid. The small margin also absorbs rounding when they sum to exactly -1.
constexpr float stopThreshold = 0.01f;

// Null when no server is running. The announce helpers use it unchecked, which holds because a
// non-null target can only have come from a running server.
ServerContext* server()
{
    return ServerContext::running();
}

bool isWarOrRaid(CovenantTreaty treaty)
{
    return treaty == CovenantTreaty::War || treaty == CovenantTreaty::Raid;
}

float minutesOf(const Time& t)
{
    // One day, 2 hours, 30 minutes and 30 seconds give 1440 + 120 + 30 + 0.5 = 1590.5.
    return float(t.days) * 1440.0f + float(t.hours) * 60.0f + float(t.minutes) + t.seconds / 60.0f;
}

// The game's side of a raid's start: the news and the sound, the target hears
// of it and both take the Raid treaty.
void announceRaidStart(Covenant* raider, Covenant* target)
{
    server()->diplomacy.startCovenantRaid(raider->index, target->index);
}

// The game's side of a raid's end: the news, the raid becomes a war unless the
// target raids back, and the town talks of the defence.
void announceRaidEnd(Covenant* raider, Covenant* target)
{
    // Cleared even when the target can no longer be found, so the raider never keeps a raid
    // without an opponent. Callers must read raidTarget before this point.
    raider->setRaidTarget(-1);
    if (target)
        server()->diplomacy.stopCovenantRaid(raider->index, target->index);
}

}  // namespace

Recruit* Covenant::getHeroRecord() const
{
    for (Recruit* record : recruits)
        if (record && record->hero)
            return record;
    return nullptr;
}

// Does nothing for an unknown or destroyed target, for itself, or when this covenant is destroyed.
// Otherwise the raid stands once the gate and treaty are set, even if there is no hero to lead a
// party through.
void Covenant::startRaid(int targetIndex)
{
    ServerContext* g = server();
    Covenant* target = g ? g->covenants.get(targetIndex) : nullptr;
    if (!target || target->destroyed || target == this || destroyed)
        return;
    stopSharedAdventure(this);
    setRaidTarget(targetIndex);
    // shouldStopRaid measures the raid's length from here.
    adventure.raidStart = g->clock.time;

    Gate* gate = Gate::create("ObjectRaidGate", target->getLifestoneFrontPosition(), GateKind::PlayerPair);
    if (gate) {
        gate->setGridPosition(gate->getPosition());
        gate->covenantId = index;
        // The gate lives only as long as the raid that made it.
        gate->dontSave = true;
    }
    adventure.raidGate = gate;

    announceRaidStart(this, target);
    // An offer made to the town now raided no longer stands.
    if (auto* mind = dynamic_cast<ActorCovenant*>(this))
        mind->withdrawOffer(targetIndex, false);
    recallParty(false);

    Recruit* hero = getHeroRecord();
    if (!hero)
        return;
    // The away flag marks the raid party from here on, so marks left from an earlier outing must
    // go first or those recruits would be sent along too.
    for (Recruit* record : recruits)
        if (record)
            record->away = false;
    hero->away = true;
    hero->releaseFollowers();
    const int slots = getMaxRecruits() + 1;
    Actor* leader = hero->getEntity();
    // Half the recruit places, rounded down, go with the hero: with 5 places that is 2 recruits.
    // The picking stops early when nobody is left at home.
    for (int pick = 0; pick < (slots - 1) / 2; ++pick) {
        Recruit* chosen = nullptr;
        float best = -1.0f;
        for (Recruit* record : recruits) {
            if (!record || record->away)
                continue;
            // Each candidate draws a number and the highest wins, so all have the same chance.
            // Starting from -1 lets even a draw of 0 win.
            const float draw = Random::getFloat(1.0f);
            if (draw > best) {
                best = draw;
                chosen = record;
            }
        }
        if (!chosen)
            break;
        chosen->away = true;
        // A recruit who finds no room among the followers is still away and still goes through the
        // gate, only not as a follower.
        if (leader && chosen->getEntity() && leader->hasRoomForFollowers(g->requests.maxRaidGroupSize()))
            leader->addFollower(chosen->getEntity(), g->requests.maxRaidGroupSize());
    }

    for (Recruit* record : recruits) {
        Actor* actor = record && record->away ? record->getEntity() : nullptr;
        if (!actor)
            continue;
        // Set even when no free spot is found: that member then stays where it stands but still
        // has the lifestone as an enemy.
        actor->addEnemy(target->getLifestone());
        Position spot;
        if (gate && g->spatial.findFreePosition(gate->getPosition(), raidGateRings, spot, actor, false, false, false,
                                                Entity::maskNormal))
            actor->warpTo(spot);
        actor->updateStats(false);
    }
}

// Nothing here is random: the definition's changes are added up and compared with a fixed
// threshold. The first test runs on each call, the rest only once per StopRaidTime.
bool Covenant::shouldStopRaid()
{
    ServerContext* g = server();
    Covenant* target = g ? g->covenants.get(raidTarget) : nullptr;
    if (destroyed || !target || target->destroyed || !target->canTrade())
        return true;
    Timer& timer = adventure.stopRaidTimer;
    if (!timer.isActive())
        timer.start(definition ? definition->StopRaidTime : 0.0f);
    if (!timer.isExpired())
        return false;
    // Restarted before the tests below, so a raid that goes on waits a full interval until the
    // next one.
    timer.start(definition ? definition->StopRaidTime : 0.0f);

    if (!isWarOrRaid(getTreaty(raidTarget)))
        return true;
    if (!definition)
        return false;
    const CovenantDefinition& d = *definition;
    const float own = getHealthFraction();
    float chance = 1.0f;
    // Ordered from worst to mildest, so a lifestone below several levels takes only the change of
    // the lowest one.
    if (own < d.LifeStoneDangerLevel)
        chance += d.StopRaidChanceChangeLifeStoneDanger;
    else if (own < d.LifeStoneThreatenedLevel)
        chance += d.StopRaidChanceChangeLifeStoneThreatened;
    else if (own < d.LifeStoneDamagedLevel)
        chance += d.StopRaidChanceChangeLifeStoneDamaged;

    // Positive when this covenant's lifestone is in better shape: 0.9 against 0.4 gives 0.5, and
    // the same numbers swapped give -0.5, which counts as losing.
    const float diff = own - target->getHealthFraction();
    if (diff > d.WinningRaidWellLifeStoneDifference)
        chance += d.StopRaidChanceChangeWinningRaidWell;
    else if (diff > d.WinningRaidLifeStoneDifference)
        chance += d.StopRaidChanceChangeWinningRaid;
    if (diff < -d.WinningRaidWellLifeStoneDifference)
        chance += d.StopRaidChanceChangeLosingRaidBadly;
    else if (diff < -d.WinningRaidLifeStoneDifference)
        chance += d.StopRaidChanceChangeLosingRaid;

    if (isBeingRaided(raidTarget))
        chance += d.StopRaidChanceChangeBeingRaided;

    const float raided = minutesOf(g->clock.time - adventure.raidStart);
    if (raided > minutesOf(d.LongRaidTime))
        chance += d.StopRaidChanceChangeLongRaid;
    else if (raided > minutesOf(d.MediumRaidTime))
        chance += d.StopRaidChanceChangeMediumRaid;
    return chance <= stopThreshold;
}

// The joint raid is settled and the target looked up first, because announceRaidEnd clears the
// raidTarget both depend on.
void Covenant::endRaid()
{
    ServerContext* g = server();
    settleJointRaid(adventure.jointRaidPartner);
    Covenant* target = g ? g->covenants.get(raidTarget) : nullptr;
    announceRaidEnd(this, target);
    if (g)
        adventure.lastRaidEnd = g->clock.time;
    if (Entity* gate = adventure.raidGate.get(); gate && g)
        g->removeEntity(gate, true);
    adventure.raidGate = nullptr;
    // An inactive timer makes shouldStopRaid start a full interval, so the next raid doesn't
    // inherit the rest of this one.
    adventure.stopRaidTimer.stop();
    for (Recruit* record : recruits) {
        if (!record || !record->away)
            continue;
        record->away = false;
        if (Actor* actor = record->getEntity()) {
            actor->warpTo(getSpawnPosition(actor));
            // Drops the target's lifestone, which startRaid added as an enemy.
            actor->clearEnemies();
            actor->updateStats(false);
        }
    }
    adventure.state = AdventureState::Back;
}

void Covenant::updateRaidAndAdventure(float dt)
{
    CovenantAdventure& a = adventure;
    // Advanced before the stop test, so a timer that runs out in this tick already counts in it.
    for (Timer* timer :
         {&a.stopRaidTimer, &a.choiceTimer, &a.battleTimer, &a.adventureTimer, &a.restTimer, &a.guardTimer})
        timer->update(dt);
    if (raidTarget != -1 && shouldStopRaid())
        endRaid();
    // Checked after the stop test, which answers true for a destroyed covenant, so its raid is
    // still ended and its gate removed.
    if (destroyed)
        return;
    updateAdventure();
}

// ---------------------------------------------------------------- joint raids

bool Covenant::isJointRaidPartner(int covenantIndex)
{
    // With no partner the field holds -1, so without the first test an index of -1 would match.
    return covenantIndex != -1 && covenantIndex == adventure.jointRaidPartner;
}

void Covenant::joinRaid(Covenant* partner, Covenant* target)
{
    if (!partner || !target || raidTarget != -1)
        return;
    settleJointRaid(adventure.jointRaidPartner);
    float r = getRelation(target->index);
    // Lowers the relation a point at a time until the raid decision agrees or it reaches 0: 2.5
    // goes to 1.5, 0.5 and 0. The raid starts in either case.
    while (!wantsToRaid(target->index) && r > 0.0f) {
        r = std::max(0.0f, r - 1.0f);
        setRelation(target->index, r);
    }
    adventure.jointRaidPartner = partner->index;
    // Starting values taken before the raid, so that settleJointRaid counts only what was added
    // during it.
    adventure.jointRaidOwnDamage = target->getAttitude(this);
    adventure.jointRaidPartnerDamage = target->getAttitude(partner);
    startRaid(target->index);
}

// Judges the joint raid once and moves the relation with the partner. The partner is forgotten on
// every path; an index that isn't the current partner clears it without any judgement.
void Covenant::settleJointRaid(int partnerIndex)
{
    ServerContext* g = server();
    const int partnerWas = adventure.jointRaidPartner;
    if (partnerIndex == -1 || partnerIndex != partnerWas || !g) {
        adventure.jointRaidPartner = -1;
        return;
    }
    adventure.jointRaidPartner = -1;
    Covenant* target = g->covenants.get(raidTarget);
    Covenant* partner = g->covenants.get(partnerWas);
    const float m = float(getMaxHealth());
    if (!target || !partner || m <= 0.0f || !definition)
        return;
    const CovenantDefinition& d = *definition;
    const float e = target->getAttitude(this) - adventure.jointRaidOwnDamage;
    const float gained = target->getAttitude(partner) - adventure.jointRaidPartnerDamage;
    // Only the partner's damage is a share of the lifestone.
    if (gained / m + e <= d.SharedRaidMinTotalDamagePercent)
        return;
    // The partner did its part if it added more than this covenant, or a large enough share of it:
    // 4 against 10 gives 0.4, compared with SharedRaidMinDamagePercent. Testing e above 0 keeps
    // the division valid.
    const bool success = (gained > 0.0f && e < gained) || (e > 0.0f && gained / e >= d.SharedRaidMinDamagePercent);
    // The absolute values fix the direction whatever signs the definition uses: success raises the
    // relation, failure lowers it.
    const float change =
        success ? std::abs(Random::getFloatRange(d.SharedRaidSuccessMinRelation, d.SharedRaidSuccessMaxRelation))
                : -std::abs(Random::getFloatRange(d.SharedRaidFailureMinRelation, d.SharedRaidFailureMaxRelation));
    changeRelation(partnerWas, change);
    partner->relationChanged(index, change);
}
