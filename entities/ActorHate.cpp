// The actor's hate list: who it hates and how much, which entry it targets,
// whom it may attack, and the look around that finds new enemies.

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "skills/SkillDefinition.h"

namespace {

// Tested when an entry or hate is added, but not by canAttack or isValidTarget, so setting the
// flag later leaves an existing entry on the list.
constexpr uint32_t flagBlockedAsEnemy = 0x40;
constexpr float reachSeconds = 1.0f;

bool excludedAsEnemy(const Entity* e)
{
    return (e->flags & flagBlockedAsEnemy) != 0;
}

}  // namespace

// ---------------------------------------------------------------- the list

void Actor::addEnemy(Entity* e)
{
    // The findEnemy test keeps one entry per entity. Without it a duplicate would split the hate,
    // because findEnemy returns the first match.
    if (!e || excludedAsEnemy(e) || !canAttack(e) || findEnemy(e))
        return;
    // Pairs with removedAsEnemy in removeEnemy and clearEnemies; an entry must not leave the list
    // without that call.
    if (Sentient* s = Sentient::cast(e))
        s->addedAsEnemy(this);
    EnemyInfo info;
    info.entity = e;
    info.reachTimer.setRange(reachSeconds, 0.1f);
    info.reachTimer.restart();
    // A new entry counts as reachable until its timer runs out, so adding many enemies at once
    // does not start a path search for each of them.
    info.reachable = true;
    hateList.push_back(info);
    // An NPC turning unprovoked on one of its own faction is the town's business.
    const Actor* other = Actor::cast(e);
    if (npc && other && other->npc && other->getFactionId() == getFactionId() && !other->isEnemy(this))
        ServerContext::running()->town.npcAttackedByNpc(this, Actor::cast(e));
}

// Finds or creates the entry, adjusts the amount by kind, then adds it. Kind 1 goes through the
// HateChange stat and kind 2 through HealingHate; another kind, such as the 4 from
// onEnemyBuffedEvent, is taken without either.
void Actor::addHate(Entity* e, float amount, int kind)
{
    if (!e || excludedAsEnemy(e) || !canAttack(e))
        return;
    // While the actor is blinded and hurtOnlyHate is set, kind 1 alone still gets through.
    if (isBlinded() && hurtOnlyHate && kind != 1)
        return;
    EnemyInfo* info = findEnemy(e);
    if (!info) {
        addEnemy(e);
        info = findEnemy(e);
        // addEnemy may refuse without saying so, hence the second look-up before the entry is
        // used.
        if (!info)
            return;
    }
    if (Sentient* s = Sentient::cast(e)) {
        if (kind == 1)
            s->modifyDynamicStat(DynamicStat::HateChange, nullptr, nullptr, amount);
        else if (kind == 2)
            s->modifyDynamicStat(DynamicStat::HealingHate, nullptr, nullptr, amount);
        if (s->isGuard() && GameRules::instance())
            amount = GameRules::instance()->GuardHateMult;
    }
    // Plays when hate first rises from exactly zero, so later additions stay silent. It must come
    // before the sum below, which ends that state.
    if (info->hate == 0.0f && amount > 0.0f && archetype && !archetype->OnHateSound.empty())
        playSound(archetype->OnHateSound, soundRange, 0);
    // The multiplier applies to healing hate alone: with a HealingHateMult of 0.5, a kind 2 amount
    // of 40 adds 20, while 40 of another kind adds 40.
    info->hate += kind == 2 ? (archetype ? archetype->HealingHateMult : 1.0f) * amount : amount;
}

// Drops the entity from the list and, if it was the current target, leaves the actor without one
// until chooseTarget picks again. Pointers from findEnemy to the erased entry must not be used
// afterwards.
void Actor::removeEnemy(Entity* e)
{
    if (!e)
        return;
    bool found = false;
    for (auto it = hateList.begin(); it != hateList.end();) {
        if (it->entity.get() == e) {
            // erase hands back the following entry, so the iterator advances only in the other
            // branch.
            it = hateList.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (enemy.get() == e)
        enemy = nullptr;
    // Told only when an entry was really removed, so that it balances the addedAsEnemy call made
    // by addEnemy.
    if (found)
        if (Sentient* s = Sentient::cast(e))
            s->removedAsEnemy(this);
}

void Actor::clearEnemies()
{
    // The entities are told first, since the list is what still names them.
    for (EnemyInfo& info : hateList)
        if (Sentient* s = Sentient::cast(info.entity.get()))
            s->removedAsEnemy(this);
    hateList.clear();
    enemy = nullptr;
}

// The pointer leads into hateList itself, so callers change the real entry, and it lasts only as
// long as that entry stays on the list.
EnemyInfo* Actor::findEnemy(const Entity* e)
{
    for (EnemyInfo& info : hateList)
        if (info.entity.get() == e)
            return &info;
    return nullptr;
}

float Actor::getHate(const Entity* e)
{
    const EnemyInfo* info = findEnemy(e);
    return info ? info->hate : 0.0f;
}

// Judges by distance alone: hate, reachability and whether the entity would pass isValidTarget
// play no part. Entries whose entity is gone are skipped, and null means none was left.
Entity* Actor::getNearestHated() const
{
    Entity* best = nullptr;
    float bestDistance = 0.0f;
    for (const EnemyInfo& info : hateList) {
        Entity* e = info.entity.get();
        if (!e)
            continue;
        const float d = distanceTo(e, false);
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

// Reads the answers isReachable stored earlier and starts no path search, so a result can be as
// old as the entry's reach period.
bool Actor::hasUnreachableEnemy() const
{
    for (const EnemyInfo& info : hateList)
        if (info.entity.get() && !info.reachable)
            return true;
    return false;
}

// ---------------------------------------------------------------- choosing

bool Actor::isValidTarget(const EnemyInfo& info) const
{
    const Entity* e = info.entity.get();
    if (!e || !e->isAlive() || (e->flags & EntityFlags::Hidden))
        return false;
    // Every sentient carries effects that never end (its regeneration), so
    // asking that all have ended would make nothing a target: what rules a
    // target out is an effect that still takes all its damage. The flag is
    // asked first: it lies near the ones the other per-tick tests read, the
    // ended mark on another line.
    if (const Sentient* s = Sentient::cast(e))
        for (const StatusEffect* effect : s->getStatusEffectList())
            if (effect->AbsorbAllDamage && !effect->isEnded())
                return false;
    return true;
}

// Answers from the stored result while the entry's timer runs and works it out anew once it has
// expired. chooseTarget advances that timer; without its updates the old answer would stand.
bool Actor::isReachable(EnemyInfo& info)
{
    if (info.reachTimer.isActive() && !info.reachTimer.isExpired())
        return info.reachable;
    info.reachTimer.restart();
    Entity* e = info.entity.get();
    if (!e) {
        info.reachable = false;
        return false;
    }
    GameRules* rules = GameRules::instance();
    const float gridOffset = rules->GridOffset;
    // Close enough to need no path. With both radii 1 and a GridOffset of 0.5 the limit is 1 + 1 +
    // 2 * 0.5 = 3, so a target 2.9 away is reachable at once.
    if (position.getDistanceTo(e->position) < radius + e->radius + 2.0f * gridOffset) {
        info.reachable = true;
        return true;
    }
    // One path search per entry per reach period at most.
    PathFinder* finder = PathFinder::instance();
    // Without a path finder, anything beyond that close range counts as unreachable.
    info.reachable = finder && canReachWithPath(e);
    return info.reachable;
}

// Ends a town fight that is due to stop, then picks the valid, reachable entry with the most hate;
// between equals the nearer one wins. The current target is weighed first, so another must have
// more hate, or as much and be nearer, to replace it.
void Actor::chooseTarget(float seconds)
{
    if (Entity* rival = enemy.get(); rival && shouldStopFighting(rival)) {
        // The rival's own list decides who reports: while it still holds this actor the fight is
        // not over, so the town hears of it from the second of the two to let go.
        if (!rival->isEnemy(this))
            ServerContext::running()->town.fightStopped(this, rival);
        removeEnemy(rival);
    }
    // Starts below zero so that an entry with no hate yet, such as one sense has just added, can
    // still be chosen.
    float best = -1.0f;
    Entity* chosen = nullptr;
    Entity* current = enemy.get();
    if (EnemyInfo* info = findEnemy(current))
        if (isValidTarget(*info) && isReachable(*info)) {
            best = info->hate;
            chosen = current;
        }
    for (EnemyInfo& info : hateList) {
        // Runs before any skip, so the timers of the current target and of invalid entries advance
        // too.
        info.reachTimer.update(seconds);
        Entity* e = info.entity.get();
        if (e && e == chosen)
            continue;
        if (!isValidTarget(info)) {
            // An entity that is dead, hidden or fully shielded loses its built-up hate but keeps
            // its entry; once valid again it restarts from zero.
            info.hate = -1.0f;
            continue;
        }
        if (info.hate < 0.0f)
            info.hate = 0.0f;
        // Hate is compared first, so a path search is spent only on an entry that would win. With
        // hates 5, 9 and 7 in list order and no current target, the third is never searched if the
        // second is reachable.
        if (info.hate > best && isReachable(info)) {
            best = info.hate;
            chosen = e;
        } else if (info.hate == best && chosen && isReachable(info) &&
                   distanceTo(e, false) < distanceTo(chosen, false)) {
            chosen = e;
        }
    }
    if (chosen && chosen != current && archetype && !archetype->OnSightSound.empty())
        playSound(archetype->OnSightSound, soundRange, 0);
    // Becomes null when no entry qualifies, which lets sense look around again.
    enemy = chosen;
}

// ---------------------------------------------------------------- who may be attacked

bool Actor::canAttack(const EntityBase* target) const
{
    if (!target || target == this)
        return false;
    const Entity* e = static_cast<const Entity*>(target);
    // This extra condition binds NPCs alone; other actors go on to the tests below.
    if (npc && !e->canBeAttacked())
        return false;
    const Actor* other = Actor::cast(e);
    const bool isPlayer = e->kind() == NetworkObjectType::Player;
    if (peaceful && (isPlayer || (other && (other->npc || other->isPet()))))
        return false;
    if (npc && other && other->peaceful)
        return false;
    // Members of one covenant never fight each other.
    if (covenantId != -1 && e->covenantId == covenantId)
        return false;
    // The leader is looked up through a const_cast because getLeader is not const. A player at the
    // top makes the actor share that player's restrictions further down.
    const Sentient* top = const_cast<Actor*>(this)->getLeader(false);
    const bool playerLed = top && top->isPlayer();
    if (isPlayer && playerLed)
        return false;
    if (e->kind() == NetworkObjectType::TrapGround)
        return false;
    // Players and other entities that are not actors have passed every test that concerns them;
    // the rest is about actors.
    if (!other)
        return true;
    if (!other->archetype || !other->archetype->CanBeAttacked)
        return false;
    if (!playerLed)
        return true;
    if (!top->canAttack(e))
        return false;
    // An actor led by a player may attack another actor only if the leader could and that actor
    // already counts the leader as an enemy, so it does not start fights on its own.
    return e->isEnemy(top);
}

bool Actor::isEnemy(const Entity* other) const
{
    for (const EnemyInfo& info : hateList)
        if (info.entity.get() == other)
            return true;
    // Once dead, the actor counts whatever it could attack as an enemy, listed or not.
    return isDead() && canAttack(other);
}

Position Actor::getTargetPosition() const
{
    const Entity* e = enemy.get();
    // With no target the actor's own position is returned, so callers always get a usable place.
    return e ? e->position : position;
}

void Actor::considerEnemy(Entity* e)
{
    if (isBlinded() && hurtOnlyHate)
        return;
    addEnemy(e);
}

void Actor::chooseEnemy(Entity* e)
{
    if (!e || (isBlinded() && hurtOnlyHate))
        return;
    if (Sentient::cast(e))
        addEnemy(e);
    // Doors and chests a leader attacks join with those objects.
}

void Actor::onEnemyKilledEvent(Event* event)
{
    if (!event)
        return;
    removeEnemy(static_cast<Entity*>(event->readSafeClass()));
}

// ---------------------------------------------------------------- senses

float Actor::getAggressionRange(Entity* target)
{
    if (!archetype || !target)
        return 0.0f;
    ServerContext* server = ServerContext::running();
    float a = 0.0f;
    // A hidden actor has range 0 towards ordinary targets and uses its hiding range for important
    // ones.
    if (!isHidden())
        a = server->tuning.getModifiedNumber(ModifiedNumberType::BaseAggressionRange, archetype->BaseAggressionRange);
    else if (Sentient::isImportant(target))
        a = archetype->BaseHidingAggressionRange;
    float b = 1.0f;
    if (!getCovenant()) {
        if (!isHidden() && !isPet() && !isQuestMonster()) {
            // Ten levels change the factor by 1, within 0.25 to 2. Level 12 against 7 gives 5 / 10
            // + 1 = 1.5; level 5 against 20 gives -0.5, raised to 0.25.
            const int c = getLevel() - target->getStat(CharacterStat::Level);
            if (c != 0)
                b = std::clamp(float(c) / 10.0f + 1.0f, 0.25f, 2.0f);
        }
    } else if (target->getCovenant()) {
        // Towns at odds watch for each other's people from farther off.
        b = 1.25f;
    }
    b *= getCombatChance(DynamicStat::AggressionMult, nullptr, nullptr);
    if (!isHidden()) {
        if (target->hasStateFlag(int(EntityState::Stealthed)))
            b *= archetype->EnemyStealthedAggressionMultiplier;
        if (Sentient* s = Sentient::cast(target))
            b *= s->getCombatChance(DynamicStat::EscapeNotice, nullptr, nullptr);
    }
    a *= b;
    // One busy with an object, or one the actor's side hates, is seen from farther off.
    if (Sentient::useEntityEvent && target->hasQueuedEvent(Sentient::useEntityEvent))
        a *= 1.5f;
    if (server->spatial.getAttitude(getFactionEntity(), target) == FactionSystem::Hate)
        a *= 1.25f;
    return a;
}

bool Actor::noticesStealthed(float distance, float range) const
{
    // The chance is whole at half the range or nearer and falls to nothing
    // at its edge; the archetype's chance scales it.
    if (!archetype || !(range > 0.0f))
        return false;
    // With a range of 20, a distance of 10 or less gives 0.5 times the archetype's chance, 15
    // gives 0.25 times and 20 gives nothing.
    const float p = (1.0f - std::max(range * 0.5f, distance) / range) * archetype->EnemyStealthedAggressionChance;
    return p > 0.0f && p > Random::getFloat(1.0f);
}

bool Actor::sense()
{
    // An actor that has a target stops looking only if it can move and is not hidden; one that is
    // rooted or hiding keeps searching. A gargoyle may look even when it cannot attack now.
    if ((enemy.get() && canMove() && !isHidden()) || isBlinded() || (!canAttackNow() && !gargoyle))
        return false;
    if (sensesTimer.isActive() && !sensesTimer.isExpired())
        return false;
    // The varied interval keeps actors that woke together from all searching in the same tick.
    sensesTimer.start(Random::vary(archetype ? archetype->SensesTime : 1.0f, 0.25f));
    ServerContext* server = ServerContext::running();
    if (!archetype)
        return true;
    const float r = server->tuning.getModifiedNumber(ModifiedNumberType::BaseAggressionRange,
                                                     archetype->BaseAggressionRange);
    {
        // Handed back before the followers' search borrows it.
        SpatialIndex::LentList nearby(server->spatial);
        // The search radius also caps the result: with a base range of 20 it covers 30, even where
        // getAggressionRange would allow 40.
        server->spatial.findEntitiesAround(this, 1.5f * r, EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf,
                                           false, nearby.list);
        for (Entity* e : nearby.list) {
            if (!e->isAlive() || (e->flags & (0x10u | EntityFlags::Hidden)))
                continue;
            // An attitude of 2 or more spares the entity, unless wantsToFight finds a personal
            // quarrel.
            if (server->spatial.getAttitude(getFactionEntity(), e) >= 2 && !wantsToFight(e))
                continue;
            const float distance = position.getDistanceTo(e->position);
            const float range = getAggressionRange(e);
            if (distance > range)
                continue;
            // A sneaking target, or any target of a gargoyle, must first be noticed.
            if ((e->hasStateFlag(int(EntityState::Stealthed)) || gargoyle) && !isHidden() &&
                !noticesStealthed(distance, range))
                continue;
            // Left until last, so the sight test runs only for candidates that passed the others.
            if (!hasLineOfSightTo(e))
                continue;
            addEnemy(e);
        }
    }
    gatherFollowers();
    // True means that a look took place, not that an enemy was found.
    return true;
}

void Actor::gatherFollowers()
{
    ServerContext* server = ServerContext::running();
    if (!archetype || archetype->MaxFollowers <= 0 || !hasRoomForFollowers(archetype->MaxFollowers))
        return;
    SpatialIndex::LentList nearby(server->spatial);
    server->spatial.findEntitiesAround(this, archetype->FollowerRange,
                                       EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, false, nearby.list);
    for (Entity* e : nearby.list) {
        // Asked again for each candidate, since every follower added uses up room.
        if (!hasRoomForFollowers(archetype->MaxFollowers))
            break;
        Actor* other = Actor::cast(e);
        // Actors that already have a leader are passed over, so none is taken from another group.
        if (!other || other->getLeader(false) || !other->isAlive() || !archetype->hasFollower(other->archetype) ||
            !canAddFollower(other, archetype->MaxFollowers))
            continue;
        addFollower(other, archetype->MaxFollowers);
        if (archetype->ClearFollowerEnemies)
            other->clearEnemies();
        if (!archetype->FollowerStatusEffect.empty())
            other->addStatusEffectByName(archetype->FollowerStatusEffect, this, 1);
    }
}

// ---------------------------------------------------------------- fights among the town's people

Entity* Actor::getFactionEntity()
{
    Sentient* head = archetype && archetype->UseLeaderFaction ? getLeader(false) : nullptr;
    return head ? static_cast<Entity*>(head) : this;
}

namespace {

// A running effect that hurts its holder and came from the other one.
bool sufferingFrom(const Actor* holder, const Entity* other)
{
    for (const StatusEffect* effect : holder->getStatusEffectList())
        if (!effect->isEnded() && effect->getInflicter() == other &&
            (effect->HealthChange < 0.0f || effect->HealthChangePercent < 0.0f || effect->PowerChange < 0.0f ||
             effect->PowerChangePercent < 0.0f))
            return true;
    return false;
}

float opinionOf(Actor* npc, Actor* other)
{
    FactionSystem* factions = FactionSystem::instance();
    return factions ? factions->getNpcReputation(npc, other) : FactionSystem::getDefaultNpcReputation();
}

}  // namespace

// Lower opinions mean more hostility. Both must be NPCs that can be hurt, and this one must be
// healthy enough; then a deep grudge decides at once, and a milder one is weighed with mood and
// drink.
bool Actor::wantsToFight(Entity* target)
{
    Actor* other = Actor::cast(target);
    const GameRules* rules = GameRules::instance();
    if (!npc || !archetype || !archetype->CanBeHurt || getHealthFraction() < rules->MinHealthToStartFight ||
        !canFightNpcs() || !other || !other->npc || !other->archetype || !other->archetype->CanBeHurt)
        return false;
    const float opinion = opinionOf(this, other);
    // Comes before the other's health is checked, so a deadly grudge also falls on a weakened
    // opponent.
    if (opinion < rules->ReputationFightToDeath)
        return true;
    if (other->getHealthFraction() < rules->MinHealthToStartFight)
        return false;
    // With an opinion of -20, happiness of -30 and a multiplier of 0.5 the grudge is -35, which
    // starts a fight if the threshold is -30.
    float grudge = opinion + float(getHappiness()) * rules->HappinessFightMult;
    if (isDrunk())
        grudge += rules->DrunkFightChange;
    return grudge < ServerContext::running()->tuning.getModifiedNumber(ModifiedNumberType::ReputationFight,
                                                                       rules->ReputationFight);
}

// Concerns only two NPCs of one faction; against anyone else the fight is never called off here.
bool Actor::shouldStopFighting(Entity* target)
{
    Actor* other = Actor::cast(target);
    if (!npc || !other || !other->npc || other->getFactionId() != getFactionId())
        return false;
    if (!canFightNpcs() && !other->wantsToFight(this))
        return true;
    const GameRules* rules = GameRules::instance();
    // A grudge deep enough, or a poison still working, is fought to the end.
    if (opinionOf(this, other) < rules->ReputationFightToDeath ||
        opinionOf(other, this) < rules->ReputationFightToDeath || sufferingFrom(this, other) ||
        sufferingFrom(other, this))
        return false;
    // The same health limit bars wantsToFight from starting, so a fight ended here does not flare
    // up again at once over an ordinary grudge.
    return getHealthFraction() < rules->MinHealthToStartFight ||
           other->getHealthFraction() < rules->MinHealthToStartFight;
}

// ---------------------------------------------------------------- what it hears of its enemies

void Actor::onEnemyHealedEvent(Event* event)
{
    if (!event)
        return;
    // The reads must follow the order in which the event was filled: healed, healer, amount.
    Entity* healed = static_cast<Entity*>(event->readSafeClass());
    Entity* healer = static_cast<Entity*>(event->readSafeClass());
    const int amount = event->readInt32();
    const GameRules* rules = GameRules::instance();
    // Healing oneself earns no extra hate, and healing matters only for someone this actor counts
    // as an enemy.
    if (healed && healer && healed != healer && isEnemy(healed))
        addHate(healer, float(amount) * rules->HealHateMult, 2);
}

void Actor::onEnemyBuffedEvent(Event* event)
{
    if (!event)
        return;
    Entity* buffed = static_cast<Entity*>(event->readSafeClass());
    Entity* buffer = static_cast<Entity*>(event->readSafeClass());
    const int entryId = event->readInt32();
    GameRules* rules = GameRules::instance();
    Database* database = Database::instance();
    const SkillDefinition* definition = database ? rules->findSkillByEntry(database->getEntryById(entryId)) : nullptr;
    if (!buffed || !buffer || !definition || !isEnemy(buffed))
        return;
    float amount = definition->getSilentHateChange(1);
    if (Sentient* s = Sentient::cast(buffer))
        s->modifyDynamicStat(DynamicStat::HateChange, nullptr, nullptr, amount);
    // HateChange has been applied just above, so kind 4 is passed to keep addHate from applying it
    // a second time.
    if (amount > 0.0f)
        addHate(buffer, amount, 4);
}

void Actor::onHeardSoundEvent(Event* event)
{
    if (!event)
        return;
    Entity* source = static_cast<Entity*>(event->readSafeClass());
    if (!source || source == this || hurtOnlyHate || !canAttackNow())
        return;
    ServerContext* server = ServerContext::running();
    // Tested before the timer, so a sound from someone the actor would leave alone does not use up
    // its hearing interval.
    if (server->spatial.getAttitude(getFactionEntity(), source) >= 2)
        return;
    if (hearingTimer.isActive() && !hearingTimer.isExpired())
        return;
    hearingTimer.start(Random::vary(archetype ? archetype->SensesTime : 1.0f, 0.25f));
    // Hearing needs neither line of sight nor an aggression range, unlike sense; addEnemy still
    // applies its own tests.
    if (!isEnemy(source))
        addEnemy(source);
}
