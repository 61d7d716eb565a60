// The lives of the town's people as the Game keeps them: which roster slot
// each holds as marriages and divorces move them, the weight of an activity
// for one NPC, the crimes reported against them and their leaving the town.

#include <algorithm>
#include <cmath>

#include "ai/Crime.h"
#include "ai/Personality.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Money.h"
#include "rules/GameRules.h"
#include "world/World.h"
#include "world/spawn/WorldModifier.h"

// ---------------------------------------------------------------- fights among the town's people

void Game::npcAttackedByNpc(Actor* attacker, Actor* victim)
{
    if (!attacker || !victim)
        return;
    const GameRules* rules = GameRules::instance();
    // The news below goes out even without a faction system; the changes of opinion need one. The
    // victim's view of the attacker changes by its own amount, apart from what is spread to
    // others.
    if (FactionSystem* factions = FactionSystem::instance()) {
        factions->changeNpcReputation(victim, attacker, rules->FightVictimReputationChange);
        factions->spreadNpcReputation(attacker, victim, rules->FightOthersReputationChange, 500.0f, true);
    }
    broadcastMessage(LocSystem::buildKey("FightStarted", "%s %s", getEntityDisplayName(attacker).c_str(),
                                         getEntityDisplayName(victim).c_str()),
                     3, true);
}

void Game::fightStopped(Entity* a, Entity* b)
{
    // A fight ended by a death, or by one side disappearing, is not announced as stopped.
    if (!a || !b || !a->isAlive() || !b->isAlive())
        return;
    broadcastMessage(LocSystem::buildKey("FightStopped", "%s %s", getEntityDisplayName(a).c_str(),
                                         getEntityDisplayName(b).c_str()),
                     3, true);
}

// ---------------------------------------------------------------- roster slots

int Game::getTownNpcSlot(const Entity* npc) const
{
    // Without this test a null npc would match the first emptied slot.
    if (!npc)
        return -1;
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        if (townNpcs[size_t(slot)].get() == npc)
            return slot;
    return -1;
}

void Game::setTownNpc(Entity* npc, int slot)
{
    Actor* actor = Actor::cast(npc);
    if (!actor || slot < 0 || slot >= npcTypes.count())
        return;
    // The list can be shorter than the roster, so it is grown to full length before the index is
    // used.
    if (townNpcs.count() < npcTypes.count())
        townNpcs.resize(size_t(npcTypes.count()));
    townNpcs[size_t(slot)] = npc;
    // The home follows the slot, so an NPC moved to a new slot gets that slot's position as its
    // home; where the layout has none, the old home stays.
    if (const World* layout = World::instance(); layout && layout->hasNpcPosition(slot))
        actor->setHomePosition(layout->getNpcPosition(slot));
}

void Game::clearTownNpc(Entity* npc)
{
    const int slot = getTownNpcSlot(npc);
    // Emptied rather than erased: the slot number also indexes npcTypes and the layout, so later
    // slots must not shift.
    if (slot != -1)
        townNpcs[size_t(slot)] = nullptr;
}

int Game::findVacantNpcSlot(NpcType type) const
{
    for (int slot = 0; slot < npcTypes.count(); ++slot) {
        const Actor* holder = getTownNpc(slot);
        // A dead holder leaves the slot as vacant as no holder at all.
        if (holder && holder->isAlive())
            continue;
        if (!canFillNpcSlot(slot))
            continue;
        if (npcTypeNames().nameToNum(npcTypes[size_t(slot)], true) == type)
            return slot;
    }
    return -1;
}

int Game::findHouseSlotAt(const Actor* actor) const
{
    const World* layout = World::instance();
    if (!actor || !layout)
        return -1;
    int level = -1, block = -1;
    World::getBlockIndex(actor->position, level, block);
    if (level == -1)
        return -1;
    for (int slot = 0; slot < npcTypes.count(); ++slot) {
        // An NPC's own slot is passed over, so one standing at its own house gets -1 unless
        // another slot lies in the same block.
        if (!layout->hasNpcPosition(slot) || getTownNpc(slot) == actor)
            continue;
        int houseLevel = -1, houseBlock = -1;
        World::getBlockIndex(layout->getNpcPosition(slot), houseLevel, houseBlock);
        if (houseLevel == level && houseBlock == block)
            return slot;
    }
    return -1;
}

Actor* Game::getRandomTownNpc() const
{
    // The living are gathered first because a slot drawn directly could be empty or hold a dead
    // NPC.
    Array<Actor*> living;
    for (int slot = 0; slot < townNpcs.count(); ++slot)
        if (Actor* npc = getTownNpc(slot); npc && npc->isAlive())
            living.push_back(npc);
    return living.empty() ? nullptr : living[size_t(Random::getInt(living.count(), 0))];
}

// ---------------------------------------------------------------- activities and happiness

float Game::getActivityChance(const DatabaseEntry* activity, const Actor* actor, float weight) const
{
    // Each step works on the weight left by the one before: the world modifiers first, then the
    // personalities, which change it in place.
    for (const WorldModifier* modifier : worldModifiers)
        if (modifier)
            weight = modifier->applyToActivityChance(activity, weight);
    if (actor)
        for (const Personality* personality : actor->getPersonalities())
            if (personality)
                personality->applyActivityChance(activity, weight);
    return weight;
}

void Game::changeTownHappiness(Actor* actor, float amount, float relationAmount, float nearbyAmount)
{
    FactionSystem* factions = FactionSystem::instance();
    GameRules* rules = GameRules::instance();
    if (!actor || !factions)
        return;
    // Without rules the distance is 0, which no NPC can be below, so nearbyAmount then has no
    // effect.
    const float inView = rules ? rules->NpcInViewDistance : 0.0f;
    for (int slot = 0; slot < townNpcs.count(); ++slot) {
        Actor* npc = getTownNpc(slot);
        if (!npc || npc == actor || !npc->isAlive())
            continue;
        int kind = 0;
        float opinion = 0.0f;
        factions->getNpcRelationship(npc, actor, kind, opinion);
        if (FactionSystem::isSpouse(kind))
            npc->changeHappiness(amount);
        // Opinions of 50 or less add nothing. With an opinion of 80 and a relationAmount of 0.5
        // the NPC's happiness changes by 15; a spouse gets this on top of amount.
        npc->changeHappiness(std::max(0.0f, opinion - 50.0f) * relationAmount);
        // This change goes to actor, once for each living townsperson in view: three of them with
        // a nearbyAmount of 2 give 6.
        if (nearbyAmount != 0.0f && npc->distanceTo(actor, false) < inView)
            actor->changeHappiness(nearbyAmount);
    }
}

// ---------------------------------------------------------------- crimes and departures

void Game::reportCrime(DatabaseEntry* crimeEntry, Actor* criminal, Actor* victim)
{
    GameRules* rules = GameRules::instance();
    const Crime* crime = rules ? rules->findCrime(crimeEntry) : nullptr;
    // An entry the rules do not know is dropped here, before anything changes.
    if (!criminal || !crime)
        return;
    criminal->changeHappiness(crime->CaughtHappinessChange);
    if (FactionSystem* factions = FactionSystem::instance()) {
        factions->changeNpcReputation(victim, criminal, crime->VictimReputationChange);
        factions->changeTownReputation(criminal, crime->TownReputationChange);
    }
    const String criminalName = getEntityDisplayName(criminal);
    // A crime without a victim fills its text with one name instead of two.
    if (victim)
        broadcastMessage(LocSystem::buildKey(crime->Text, "%s %s", criminalName.c_str(),
                                             getEntityDisplayName(victim).c_str()),
                         3, true);
    else
        broadcastMessage(LocSystem::buildKey(crime->Text, "%s", criminalName.c_str()), 3, true);
    fineCriminal(criminal, crime->FineMult);
}

void Game::fineCriminal(Actor* criminal, float fineMult)
{
    GameRules* rules = GameRules::instance();
    if (!criminal || fineMult == 0.0f || !rules)
        return;
    // A fine is a negative amount, so fineMult has to be negative for money to be taken. With -1.5
    // and an expected drop of 25, -37.5 rounds up to -37: the criminal loses 37, and the news is
    // given 37.
    const int fine = int(std::ceil(fineMult * rules->getExpectedMoneyDrop(criminal->getStat(CharacterStat::Level))));
    criminal->changeMoney(fine);
    broadcastMessage(LocSystem::buildKey("CriminalFine", "%s %s", getEntityDisplayName(criminal).c_str(),
                                         formatMoney(-fine, true).c_str()),
                     3, true);
}

void Game::npcLeavesTown(Actor* npc, bool plainNews)
{
    GameRules* rules = GameRules::instance();
    if (!npc)
        return;
    broadcastMessage(LocSystem::buildKey(plainNews ? "NpcLeftTown" : "NpcLeftTownBanished", "%s",
                                         getEntityDisplayName(npc).c_str()),
                     3, true);
    notifyQuestsActorRemoved(npc, 2, nullptr);
    // npc is still used below, so it has to outlive this call.
    npc->fadeAndRemove(5.0f);
    // Runs before markNpcGone because it reads the others' relationships with npc. The last
    // argument of 0 leaves npc's own happiness out of it.
    if (rules)
        changeTownHappiness(npc, rules->NpcLeftTownHappinessChangeFamily, rules->NpcLeftTownHappinessChangeFriendsMult,
                            0.0f);
    if (FactionSystem* factions = FactionSystem::instance())
        factions->markNpcGone(npc, NpcRelationship::LeftTown);
}
