// The town's people: the roster slots as marriages and divorces move them,
// who is free for an errand, their fights, the weight of an activity for one
// NPC, the crimes reported against them and their leaving the town.

#include "game/TownLife.h"

#include <algorithm>
#include <cmath>

#include "ai/Crime.h"
#include "ai/Personality.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/QuestNotices.h"
#include "game/ServerMessages.h"
#include "items/Money.h"
#include "quests/Quest.h"
#include "rules/GameBase.h"
#include "rules/GameRules.h"
#include "world/World.h"
#include "world/spawn/WorldModifier.h"

// ---------------------------------------------------------------- fights among the town's people

void TownLife::startFight(Entity* npc)
{
    Actor* actor = Actor::cast(npc);
    if (!actor)
        return;
    actor->addStatusEffectByName("StatusEffectNpcFight", actor, 1);
    // A slot emptied by endFights, or one whose entity is gone, is filled before the list grows.
    for (SafePtr<Entity>& slot : links.fighters)
        if (!slot.get()) {
            slot = npc;
            return;
        }
    links.fighters.push_back(SafePtr<Entity>(npc));
}

void TownLife::endFights()
{
    // Finished fighters are set to null instead of erased, which keeps the walk valid and leaves
    // the slot for startFight. endFightIfOver both ends the fight and reports that it did.
    for (SafePtr<Entity>& slot : links.fighters) {
        Actor* actor = Actor::cast(slot.get());
        if (actor && actor->endFightIfOver())
            slot = nullptr;
    }
}

void TownLife::npcAttackedByNpc(Actor* attacker, Actor* victim)
{
    if (!attacker || !victim)
        return;
    const GameRules* rules = GameRules::instance();
    if (FactionSystem* factions = FactionSystem::instance()) {
        // The victim's opinion of the attacker and the opinions of others are changed by separate
        // rules, so each can be tuned alone.
        factions->changeNpcReputation(victim, attacker, rules->FightVictimReputationChange);
        factions->spreadNpcReputation(attacker, victim, rules->FightOthersReputationChange, 500.0f, true);
    }
    links.messages.broadcastMessage(LocSystem::buildKey("FightStarted", "%s %s",
                                                        ServerMessages::displayName(attacker).c_str(),
                                                        ServerMessages::displayName(victim).c_str()),
                                    3, true);
}

void TownLife::fightStopped(Entity* a, Entity* b)
{
    // A fight that ends with either side dead gets no such news.
    if (!a || !b || !a->isAlive() || !b->isAlive())
        return;
    links.messages.broadcastMessage(LocSystem::buildKey("FightStopped", "%s %s", ServerMessages::displayName(a).c_str(),
                                                        ServerMessages::displayName(b).c_str()),
                                    3, true);
}

// ---------------------------------------------------------------- roster slots

Actor* TownLife::npc(int slot) const
{
    // Any slot number may be asked for: one out of range gives null like an empty slot. Callers
    // rely on this when they walk slotTypes, which can be longer than the roster until setSlot has
    // grown it.
    return slot >= 0 && slot < links.roster.count() ? Actor::cast(links.roster[size_t(slot)].get()) : nullptr;
}

bool TownLife::canFillSlot(int slot) const
{
    World* layout = World::instance();
    if (!layout || slot < 0 || !layout->hasNpcPosition(slot))
        return false;
    // Slots past the end of slotNeedsHouse need no house, only a position in the world's layout.
    bool needsHouse = slot < links.slotNeedsHouse.count() && links.slotNeedsHouse[size_t(slot)];
    return !needsHouse || layout->hasHouseAt(layout->getNpcPosition(slot));
}

// The first slot of the type, whether or not anyone holds it; -1 when no slot has the type.
int TownLife::typeSlot(NpcType type) const
{
    for (int slot = 0; slot < links.slotTypes.count(); ++slot)
        if (npcTypeNames().nameToNum(links.slotTypes[size_t(slot)], true) == type)
            return slot;
    return -1;
}

// Looks at the first slot of the type only: the result is null when that slot is empty, even if a
// later slot of the same type is held.
Actor* TownLife::npcOfType(NpcType type) const
{
    for (int slot = 0; slot < links.slotTypes.count(); ++slot)
        if (npcTypeNames().nameToNum(links.slotTypes[size_t(slot)], true) == type)
            return npc(slot);
    return nullptr;
}

bool TownLife::isAvailable(const Entity* npc) const
{
    if (!npc || !npc->isAlive())
        return false;
    // An NPC is taken while it is the main actor of a kidnapping or petrify quest that has not
    // failed; a failed quest no longer holds it back.
    for (const Quest* quest : links.quests)
        if (quest && !quest->failed &&
            (quest->getType() == QuestType::Kidnapping || quest->getType() == QuestType::Petrify) &&
            quest->mainActor.get() == npc)
            return false;
    return true;
}

Actor* TownLife::randomAvailable(NpcType type) const
{
    Array<Actor*> candidates;
    // Compares the type of the actor itself, not the type its slot is listed under as npcOfType
    // does.
    for (int i = 0; i < links.roster.count(); ++i)
        if (Actor* candidate = npc(i); candidate && candidate->getNpcType() == type && isAvailable(candidate))
            candidates.push_back(candidate);
    return candidates.empty() ? nullptr : candidates[size_t(Random::getInt(candidates.count(), 0))];
}

int TownLife::slotOf(const Entity* npc) const
{
    // Empty slots hold null, so without this test a null NPC would match the first vacant slot.
    if (!npc)
        return -1;
    for (int slot = 0; slot < links.roster.count(); ++slot)
        if (links.roster[size_t(slot)].get() == npc)
            return slot;
    return -1;
}

void TownLife::setSlot(Entity* npc, int slot)
{
    Actor* actor = Actor::cast(npc);
    if (!actor || slot < 0 || slot >= links.slotTypes.count())
        return;
    // The roster is brought up to one entry per slot type before it is indexed; it is never shrunk
    // here.
    if (links.roster.count() < links.slotTypes.count())
        links.roster.resize(size_t(links.slotTypes.count()));
    // Replaces whoever held the slot. A slot the NPC held before is not emptied here; clearSlot
    // does that, and it has to run before this call, since slotOf finds only the lowest slot.
    links.roster[size_t(slot)] = npc;
    if (const World* layout = World::instance(); layout && layout->hasNpcPosition(slot))
        actor->setHomePosition(layout->getNpcPosition(slot));
}

void TownLife::clearSlot(Entity* npc)
{
    const int slot = slotOf(npc);
    if (slot != -1)
        links.roster[size_t(slot)] = nullptr;
}

int TownLife::findVacantSlot(NpcType type) const
{
    for (int slot = 0; slot < links.slotTypes.count(); ++slot) {
        const Actor* holder = npc(slot);
        // A dead holder does not keep its slot: the slot counts as vacant although the roster
        // still names the holder.
        if (holder && holder->isAlive())
            continue;
        if (!canFillSlot(slot))
            continue;
        if (npcTypeNames().nameToNum(links.slotTypes[size_t(slot)], true) == type)
            return slot;
    }
    return -1;
}

int TownLife::findHouseSlotAt(const Actor* actor) const
{
    const World* layout = World::instance();
    if (!actor || !layout)
        return -1;
    // The -1 shows afterwards whether the position was matched to a level at all.
    int level = -1, block = -1;
    World::getBlockIndex(actor->position, level, block);
    if (level == -1)
        return -1;
    for (int slot = 0; slot < links.slotTypes.count(); ++slot) {
        // The actor's own slot is passed over, so the result is a slot of someone else or a vacant
        // one whose position lies in the block where the actor stands.
        if (!layout->hasNpcPosition(slot) || npc(slot) == actor)
            continue;
        int houseLevel = -1, houseBlock = -1;
        World::getBlockIndex(layout->getNpcPosition(slot), houseLevel, houseBlock);
        if (houseLevel == level && houseBlock == block)
            return slot;
    }
    return -1;
}

Actor* TownLife::randomNpc() const
{
    // Counted, then the drawn one found by a second walk: no list is built.
    int living = 0;
    for (int slot = 0; slot < links.roster.count(); ++slot)
        if (Actor* resident = npc(slot); resident && resident->isAlive())
            ++living;
    if (living == 0)
        return nullptr;
    int drawn = Random::getInt(living, 0);
    // The countdown is last in the condition, so only living residents lower it. With three living
    // and 1 drawn, the first living one compares 1 with 0 and leaves 0, and the second is
    // returned. Both walks must use the same test, or the draw could run past the end.
    for (int slot = 0; slot < links.roster.count(); ++slot)
        if (Actor* resident = npc(slot); resident && resident->isAlive() && drawn-- == 0)
            return resident;
    return nullptr;
}

// ---------------------------------------------------------------- activities and happiness

float TownLife::activityChance(const DatabaseEntry* activity, const Actor* actor, float weight) const
{
    // World modifiers go first and personalities second, so a personality works on the weight the
    // world has already set. Without an actor only the modifiers count.
    for (const WorldModifier* modifier : links.modifiers)
        if (modifier)
            weight = modifier->applyToActivityChance(activity, weight);
    if (actor)
        for (const Personality* personality : actor->getPersonalities())
            if (personality)
                personality->applyActivityChance(activity, weight);
    return weight;
}

void TownLife::changeHappiness(Actor* actor, float amount, float relationAmount, float nearbyAmount)
{
    FactionSystem* factions = FactionSystem::instance();
    GameRules* rules = GameRules::instance();
    if (!actor || !factions)
        return;
    // Without rules the distance is 0, and the strict comparison below then finds nobody in view.
    const float inView = rules ? rules->NpcInViewDistance : 0.0f;
    for (int slot = 0; slot < links.roster.count(); ++slot) {
        Actor* other = npc(slot);
        if (!other || other == actor || !other->isAlive())
            continue;
        int kind = 0;
        float opinion = 0.0f;
        // The relationship is read from the other resident's side: what it thinks of the actor
        // decides how much it is affected.
        factions->getNpcRelationship(other, actor, kind, opinion);
        if (FactionSystem::isSpouse(kind))
            other->changeHappiness(amount);
        // Only the part of an opinion above 50 counts: with a relationAmount of 0.2, an opinion of
        // 80 gives 30 * 0.2 = 6 and one of 40 gives 0. A spouse gets this on top of the full
        // amount.
        other->changeHappiness(std::max(0.0f, opinion - 50.0f) * relationAmount);
        // This one goes to the actor, once for each living resident in view: three of them nearby
        // change it three times.
        if (nearbyAmount != 0.0f && other->distanceTo(actor, false) < inView)
            actor->changeHappiness(nearbyAmount);
    }
}

// ---------------------------------------------------------------- crimes and departures

void TownLife::reportCrime(DatabaseEntry* crimeEntry, Actor* criminal, Actor* victim)
{
    GameRules* rules = GameRules::instance();
    // An entry the rules do not know as a crime has no effect at all: no news, no fine, no change
    // of reputation.
    const Crime* crime = rules ? rules->findCrime(crimeEntry) : nullptr;
    if (!criminal || !crime)
        return;
    criminal->changeHappiness(crime->CaughtHappinessChange);
    if (FactionSystem* factions = FactionSystem::instance()) {
        factions->changeNpcReputation(victim, criminal, crime->VictimReputationChange);
        factions->changeTownReputation(criminal, crime->TownReputationChange);
    }
    const String criminalName = ServerMessages::displayName(criminal);
    // The crime's text takes two names with a victim and one without.
    if (victim)
        links.messages.broadcastMessage(LocSystem::buildKey(crime->Text, "%s %s", criminalName.c_str(),
                                                            ServerMessages::displayName(victim).c_str()),
                                        3, true);
    else
        links.messages.broadcastMessage(LocSystem::buildKey(crime->Text, "%s", criminalName.c_str()), 3, true);
    // The fine comes last so that its message follows the news of the crime.
    fineCriminal(criminal, crime->FineMult);
}

void TownLife::fineCriminal(Actor* criminal, float fineMult)
{
    GameRules* rules = GameRules::instance();
    if (!criminal || fineMult == 0.0f || !rules)
        return;
    // The fine is a change of money, so a negative multiplier takes money away and the message
    // shows the amount with its sign turned. Rounding up moves a negative value towards zero: -0.5
    // times an expected drop of 25 is -12.5, which takes 12.
    const int fine = int(std::ceil(fineMult * rules->getExpectedMoneyDrop(criminal->getStat(CharacterStat::Level))));
    criminal->changeMoney(fine);
    links.messages.broadcastMessage(LocSystem::buildKey("CriminalFine", "%s %s",
                                                        ServerMessages::displayName(criminal).c_str(),
                                                        formatMoney(-fine, true).c_str()),
                                    3, true);
}

void TownLife::npcLeavesTown(Actor* npc, bool plainNews)
{
    GameRules* rules = GameRules::instance();
    if (!npc)
        return;
    links.messages.broadcastMessage(LocSystem::buildKey(plainNews ? "NpcLeftTown" : "NpcLeftTownBanished", "%s",
                                                        ServerMessages::displayName(npc).c_str()),
                                    3, true);
    links.notices.actorRemoved(npc, 2, nullptr);
    // The steps below still use the NPC, so it has to outlast this call; the removal is meant to
    // follow the fade.
    npc->fadeAndRemove(5.0f);
    if (rules)
        changeHappiness(npc, rules->NpcLeftTownHappinessChangeFamily, rules->NpcLeftTownHappinessChangeFriendsMult,
                        0.0f);
    // Marked gone only after changeHappiness, which still reads the residents' relationships with
    // the NPC.
    if (FactionSystem* factions = FactionSystem::instance())
        factions->markNpcGone(npc, NpcRelationship::LeftTown);
}

int TownLife::foodPrice(int level) const
{
    const GameRules* rules = GameRules::instance();
    // Rounded up, so a price above zero never falls to nothing: an expected drop of 10 with
    // multipliers 0.25 and 1.5 is 3.75 and costs 4.
    return int(std::ceil(rules->getExpectedMoneyDrop(level) * rules->NpcFoodCostMult * links.prices.FoodPriceMult));
}
