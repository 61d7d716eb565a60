/*
 * Takes a trap from being set off to being used up, on behalf of the owner it is attached to.
 * tryTrigger rolls the chance and notes the target, trigger waits, onTrigger allows a disarm and
 * rolls for a dud, and activate works the skill, alarm, sounds and effect. Both waits are events
 * on the server's queue that come back through the registered handlers; a delay of zero or less
 * calls the next step directly. The flags triggered, done and hasLaunched carry the state between
 * steps. The class must be registered before a wait can be queued.
 */
#include "entities/Trap.h"

#include <algorithm>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Door.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "entities/Sentient.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/spawn/SpawnSystem.h"

ClassInfo* Trap::classInfo = nullptr;
// These two are the registered kinds from which makeEvent creates the events to post. They are
// shared by all traps and stay null until registerEvents has run, so their users test them first.
Event* Trap::triggerEvent = nullptr;
Event* Trap::activateEvent = nullptr;

namespace {

// A draw in [0, 1) below the chance; a chance of 0 never passes, 1 always does.
bool passes(float chance)
{
    return chance > 0.0f && Random::getFloat(1.0f) < chance;
}

constexpr float trapSoundRadius = 200.0f;
// Rings searched around the trap for room for each summoned monster.
constexpr int summonRings = 6;
constexpr float trapEffectSeconds = 5.0f;

}  // namespace

Trap::Trap() = default;

Trap::~Trap()
{
    // Pending "Trigger" and "Activate" events must not reach a deleted trap.
    ServerContext::running()->events.cancelAllOf(this);
    delete skill;
    skill = nullptr;
}

// ---------------------------------------------------------------- class record

void Trap::registerClass()
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry ? registry->addClass("Trap", "Listener", &Trap::registerEvents, &Trap::registerHandlers)
                         : nullptr;
}

void Trap::registerEvents()
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    triggerEvent = system->registerEvent("Trigger");
    activateEvent = system->registerEvent("Activate");
}

void Trap::registerHandlers()
{
    if (!classInfo)
        return;
    // The event pointers are handed over here, so registerEvents must have filled them before this
    // runs.
    classInfo->addHandler(triggerEvent, &Trap::onTrigger);
    classInfo->addHandler(activateEvent, &Trap::activate);
}

Event* Trap::makeEvent(const Event* kind)
{
    EventSystem* system = EventSystem::instance();
    return system && kind ? system->createEvent(kind) : nullptr;
}

void Trap::post(const Event* kind, float seconds)
{
    ServerContext* server = ServerContext::running();
    // Without an event system or a registered kind nothing is queued, and the trap simply does not
    // go on to its next step.
    Event* event = makeEvent(kind);
    if (event)
        server->events.post(event, this, seconds);
}

// ---------------------------------------------------------------- definition

Trap* Trap::create(Entity* owner, DatabaseEntry* entry, bool onGround)
{
    if (!owner || !entry)
        return nullptr;
    auto* trap = new Trap;
    trap->setOwner(owner);
    trap->groundTrap = onGround;
    trap->setEntry(entry);
    return trap;
}

void Trap::load(DatabaseEntry* definition)
{
    if (!definition)
        return;
    // The definition's keys, one row each, read in order.
    using T = Trap;
    // One table serves all traps. It is built on the first load and holds member pointers, with no
    // state of a single trap.
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"TriggerChance", &T::triggerChance});
        add({"TriggerSound", &T::triggerSound});
        add({"AlarmSound", &T::alarmSound});
        add({"DisarmSound", &T::disarmSound});
        add({"TrapSound", &T::trapSound});
        add({"TrapEffect", &T::trapEffect});
        add({"ShortDelayMin", &T::shortDelayMin});
        add({"ShortDelayMax", &T::shortDelayMax});
        add({"LongDelayMin", &T::longDelayMin});
        add({"LongDelayMax", &T::longDelayMax});
        add({"GroundTrapDelayMult", &T::groundTrapDelayMult});
        add({"DudChance", &T::dudChance});
        add({"LongDelayChance", &T::longDelayChance});
        add({"AlarmChance", &T::alarmChance});
        add({"AlarmRange", &T::alarmRange});
        add({"Silent", &T::silent});
        add({"MultipleTriggers", &T::multipleTriggers});
        // The key states a ban and the field a permission, so the flag is turned round on reading:
        // a set key gives allowedOnObjects false.
        add({"NotAllowedOnObjects", &T::allowedOnObjects, KeyKind::InverseFlag});
        add({"DontEffectQuestMonsters", &T::dontAffectQuestMonsters});
        add({"CanBeDisarmed", &T::canBeDisarmed});
        // The trap's own copy of the skill it uses, made afresh.
        add({"Skill", +[](T& trap, const DatabaseEntry& e, const String& k) {
                 // The old copy goes first, so a second load does not leak it, and a definition
                 // with an empty or unknown skill name leaves the trap without a skill.
                 delete trap.skill;
                 trap.skill = nullptr;
                 const String& skillName = e.getString(k);
                 GameRules* rules = GameRules::instance();
                 if (SkillDefinition* found = skillName.empty() ? nullptr : rules->findSkill(skillName)) {
                     trap.skill = new Skill;
                     trap.skill->setDefinition(found);
                     trap.skill->build();
                     trap.skill->setParent(Sentient::cast(trap.owner.get()));
                 }
             }});
        return r;
    }();
    readKeyTable(*this, *definition, rows);
}

void Trap::setOwner(Entity* entity)
{
    // Setting the same owner again keeps the level already rolled; otherwise a repeated call would
    // change how hard the trap is to notice.
    if (owner.get() == entity)
        return;
    owner = entity;
    // getLevel reads the owner, so this must follow the assignment. With a null owner the roll
    // starts from level 0.
    const int level = getLevel();
    GameRules* rules = GameRules::instance();
    perceptionLevel = rules->randomizeLevel(level);
}

int Trap::getLevel() const
{
    Entity* o = owner.get();
    // The level is read from the owner on each call and not stored, so it follows changes of the
    // owner's stat.
    return o ? o->getStat(CharacterStat::Skill1) : 0;
}

bool Trap::isSpent() const
{
    if (multipleTriggers)
        return false;
    // After a launch done stays false, and the trap counts as spent only when the launched pointer
    // has become empty.
    return done || (hasLaunched && !launched.get());
}

int Trap::getShownEntryId(const Trap* real, const Trap* decoy, Entity* viewer)
{
    if (real && real->isSpent())
        return -1;
    const Trap* basis = real ? real : decoy;
    const int perceptionLevel = basis ? basis->getPerceptionLevel() : 0;
    GameRules* rules = GameRules::instance();
    // With perception 40 and a multiplier of 0.5 the sight is 20: a real trap of perception level
    // 20 is noticed, while at 21 the viewer gets the decoy, or -1 without one. A null viewer has
    // sight 0.
    const float sight = float(viewer ? viewer->getStat(CharacterStat::Perception) : 0) * rules->PerceptionMult;
    const Trap* shown = sight >= float(perceptionLevel) ? real : decoy;
    return shown ? shown->getEntryId() : -1;
}

bool Trap::isPending() const
{
    ServerContext* server = ServerContext::running();
    // The cast only gives the queue the pointer type it takes. Either wait counts as pending, the
    // one before onTrigger or the one before activate.
    Trap* self = const_cast<Trap*>(this);
    return ((triggerEvent && server->events.has(triggerEvent, self)) ||
            (activateEvent && server->events.has(activateEvent, self)));
}

// ---------------------------------------------------------------- setting off

void Trap::tryTrigger(float delay, Entity* who)
{
    // The triggered flag is set only in onTrigger, so while the first wait runs another entity can
    // still get past this test, take over as target and restart the wait. Each call makes its own
    // roll.
    if (!who || isSpent() || triggered)
        return;
    if (!passes(triggerChance))
        return;
    // Stored only after the roll has passed, so a failed try does not take the target away from a
    // trigger already waiting.
    target = who;
    trigger(delay);
}

void Trap::trigger(float delay)
{
    ServerContext* server = ServerContext::running();
    // Removes a trigger still waiting, so there is at most one per trap and a new call starts the
    // wait again.
    if (triggerEvent)
        server->events.cancel(triggerEvent, this);
    if (delay <= 0.0f) {
        onTrigger(nullptr);
        return;
    }
    // The delay is an upper limit: with 2 the event comes after a random time between 0 and 2
    // seconds.
    post(triggerEvent, Random::getFloat(delay));
}

void Trap::cancelTrigger(Entity* entity)
{
    ServerContext* server = ServerContext::running();
    // Only the wait before onTrigger can be called off here. Once that has run, the queued
    // activation stays, even if the target walks away.
    if (!entity || entity != target.get() || !triggerEvent)
        return;
    server->events.cancel(triggerEvent, this);
}

void Trap::onTrigger(Event* event)
{
    (void)event;
    if (!owner.get())
        return;
    // The one it was set off for may still catch it in time.
    if (tryDisarm(target.get()))
        return;
    if (!silent)
        playAtOwner(triggerSound);
    // Set before the dud roll, so a dud counts as triggered too. A trap with multiple triggers
    // leaves the flag clear and stays open to the next tryTrigger.
    if (!multipleTriggers)
        triggered = true;
    // A dud has already made its trigger sound, but no activation is queued for it.
    if (passes(dudChance)) {
        dud = true;
        done = true;
        return;
    }
    float delay = passes(longDelayChance) ? Random::getFloatRange(longDelayMin, longDelayMax)
                                          : Random::getFloatRange(shortDelayMin, shortDelayMax);
    // A short delay of 1.5 with a multiplier of 0.5 becomes 0.75. A multiplier of 0 makes the
    // delay 0, and the trap then works at once through the direct call below.
    if (groundTrap)
        delay *= groundTrapDelayMult;
    if (delay <= 0.0f)
        activate(nullptr);
    else
        post(activateEvent, delay);
}

void Trap::activate(Event* event)
{
    (void)event;
    // The owner is asked for again because it may have gone while the event was waiting.
    Entity* o = owner.get();
    if (!o)
        return;
    // This way out uses the trap up without adding to the activation count.
    if (applySkill()) {
        done = true;
        return;
    }
    ++activations;
    ServerContext* server = ServerContext::running();
    if (passes(alarmChance)) {
        playAtOwner(alarmSound);
        server->spatial.emitHeardSound(o, target.get(), alarmRange);
    }
    playAtOwner(trapSound);
    if (!trapEffect.empty())
        server->spawnTemporaryEntity(trapEffect, o->position, trapEffectSeconds);
    // With a projectile under way the trap is not done yet, and isSpent watches the pointer from
    // here on. A launch that gave no projectile ends the trap at once, like the other skills.
    if (launched.get())
        hasLaunched = true;
    else
        done = true;
}

// The definition's fields pick one branch, tested in a fixed order, so a skill with both monsters
// and a projectile only summons. A false result lets activate go on to the alarm, sounds and
// effect, even when the skill itself did nothing.
bool Trap::applySkill()
{
    Entity* o = owner.get();
    SkillDefinition* d = skill ? skill->getDefinition() : nullptr;
    if (!d || !o)
        return false;
    // A skill that teleports down does nothing on level 0, but the trap still sounds and is used
    // up.
    if (d->TeleportDown && o->position.level == 0)
        return false;
    // A trap's skill has no owner to learn it: it works at the trap's level
    // (at least its first), so deeper traps hit harder.
    const int level = std::max(1, getLevel());
    skill->setExplicitLevel(level);
    Entity* victim = target.get();
    ServerContext* server = ServerContext::running();
    if (d->MonstersToSpawn > 0 || d->MaxMonstersToSpawn > 0) {
        summonMonsters(*d, level);
    } else if (d->WindDistance > 0.0f && d->WindPower > 0.0f) {
        server->passages.extinguishTorches(o->position, d->WindDistance, d->WindPower);
        if (!d->AreaEffect.empty())
            server->spawnTemporaryEntity(d->AreaEffect, o->position, d->EffectTime);
    } else if (d->ShutDoorDistance > 0.0f) {
        shutDoors(d->ShutDoorDistance);
    } else if (!d->Projectile.empty()) {
        launched = fireProjectile(*d, level);
    } else if (DatabaseEntry* effect = skill->getStatusEffectEntry()) {
        CombatSystem* combat = CombatSystem::instance();
        if (!combat)
            return false;
        // The area form needs no target and takes whatever the search returns. The single form
        // needs the target still there and, unless MaxRange is 0 or less, nearer than MaxRange;
        // exactly at that range it escapes.
        if (d->AllEnemies) {
            Array<Entity*> around;
            server->spatial.findEntitiesAround(o, d->MaxRange, EntitySearchFlags::SearchEnemies, true, around);
            for (Entity* e : around)
                combat->applyStatusEffect(effect, e, o, getLevel());
        } else if (victim && (d->MaxRange <= 0.0f || o->distanceTo(victim, true) < d->MaxRange)) {
            combat->applyStatusEffect(effect, victim, o, getLevel());
        }
    } else {
        const Actor* actor = Actor::cast(victim);
        // The flag is tested in this branch only; summons, wind, doors, projectiles and status
        // effects do not look at it.
        if (dontAffectQuestMonsters && actor && actor->isQuestMonster())
            return true;
        useOnTarget(*d, level);
    }
    return false;
}

// The skill's monsters appear around the trap and turn on its target. They
// follow nobody: an object leads no followers.
void Trap::summonMonsters(const SkillDefinition& d, int level)
{
    Entity* o = owner.get();
    ServerContext* server = ServerContext::running();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!o || !spawner)
        return;
    // A range beats the fixed number as soon as either bound is above 0: with bounds 2 and 4, a
    // MonstersToSpawn of 10 is ignored.
    const int count = d.MinMonstersToSpawn > 0 || d.MaxMonstersToSpawn > 0
                          ? Random::getIntRange(d.MinMonstersToSpawn, d.MaxMonstersToSpawn)
                          : d.MonstersToSpawn;
    int monsterLevel = d.getMonsterLevel(level, level);
    // A definition that gives no positive monster level falls back to the trap's level, which
    // applySkill keeps at 1 or more.
    if (monsterLevel <= 0)
        monsterLevel = level;
    const Position where = o->position;
    for (int i = 0; i < count; ++i) {
        Actor* monster = nullptr;
        // Archetypes come before a fixed type, and the level's own monsters are the last choice.
        // The archetypes are tried in list order until one gives a monster; the rest are then
        // skipped.
        if (!d.MonsterArchetype.empty()) {
            for (DatabaseEntry* archetype : d.MonsterArchetype)
                if (archetype && !monster)
                    monster = SpawnedMonster::actorOf(spawner->spawnMonsterOfArchetype(
                        where, archetype->getName(), monsterLevel, d.MinMonsterRarity, d.MaxMonsterRarity));
        } else if (d.MonsterType) {
            monster = SpawnedMonster::actorOf(spawner->spawnMonsterOfType(where, d.MonsterType, monsterLevel,
                                                                          d.MinMonsterRarity, d.MaxMonsterRarity));
        } else {
            monster = SpawnedMonster::actorOf(
                spawner->spawnLevelMonster(where, d.MinMonsterRarity, d.MaxMonsterRarity));
        }
        // A spawn that failed costs only this monster, and the loop goes on to the next.
        if (!monster)
            continue;
        Position free;
        // The monster has to exist before the search, which needs its collision mask. If there is
        // no room it is taken out again and the remaining ones are given up, as they would search
        // around the same spot.
        if (!server->spatial.findFreePosition(where, summonRings, free, monster, false, false, false,
                                              monster->getCollisionMask())) {
            server->removeEntity(monster, true);
            return;
        }
        monster->setPosition(free);
        monster->setGridPosition(free);
        // The target may have gone during the wait, or may be no sentient; the monsters then stay
        // but are given nobody to hate.
        if (Entity* victim = target.get(); victim && victim->isSentient())
            monster->addHate(victim, 1.0f, 0);
    }
}

void Trap::shutDoors(float distance)
{
    Entity* o = owner.get();
    ServerContext* server = ServerContext::running();
    if (!o)
        return;
    Array<Entity*> around;
    server->spatial.getEntitiesInRadius(o->position, distance, true, around);
    for (Entity* e : around)
        if (Door* door = Door::cast(e))
            door->closeBySkill();
}

// The projectile leaves the trap itself: the trap's object is its launcher,
// and the damage is the skill's own at the trap's level.
Entity* Trap::fireProjectile(const SkillDefinition& d, int level)
{
    Entity* o = owner.get();
    Entity* victim = target.get();
    if (!o)
        return nullptr;
    DamageList direct;
    // Damage is added only when its maximum at this level is above 0, so an empty list stands for
    // none. Direct and radius damage are kept in separate lists because the projectile takes them
    // separately.
    if (d.getProjMaxDamage(level) > 0)
        d.addProjectileDamage(level, direct);
    DamageList radius;
    if (d.getProjRadiusMaxDamage(level) > 0)
        d.addRadiusDamage(level, radius);
    DatabaseEntry* carried = d.ProjStatusEffect ? skill->getStatusEffectEntry() : nullptr;
    // A chance of 0 means the effect is carried without a roll, which is why it is tested apart:
    // passes would refuse 0 every time. At 0.3 about three projectiles in ten carry it.
    if (carried && d.ProjStatusEffectChance > 0.0f && !passes(d.ProjStatusEffectChance))
        carried = nullptr;
    // With no target left, the shot is aimed at the owner's own position.
    const Position aim = victim ? victim->position : o->position;
    return Projectile::spawn(d.Projectile, direct, d.ProjNormalAttack, d.ProjMagicAttack, o, victim, aim, carried,
                             level, d.getProjRadius(level), radius, skill, d.ProjEarthquake, d.ProjPhysicalAttack);
}

// A plain use strikes the target with the skill's damage, from the trap.
void Trap::useOnTarget(const SkillDefinition& d, int level)
{
    Entity* o = owner.get();
    Entity* victim = target.get();
    CombatSystem* combat = CombatSystem::instance();
    // The target may have died or gone between setting off the trap and this strike.
    if (!o || !victim || !combat || victim->isDead())
        return;
    // A MaxRange of 0 means no limit. Otherwise the target must be strictly nearer: with 100, a
    // distance of 99 is hit and 100 is not.
    if (d.MaxRange > 0.0f && !(o->distanceTo(victim, true) < d.MaxRange))
        return;
    DamageList damage;
    d.addDamage(level, damage);
    // A skill without damage makes no attack, but its target effect below is still shown.
    if (damage.getCount() > 0)
        combat->attack(o, victim, damage, false, false, skill);
    if (!d.TargetEffect.empty())
        ServerContext::running()->spawnTemporaryEntity(d.TargetEffect, victim->position, d.EffectTime);
}

void Trap::playAtOwner(const String& sound)
{
    Entity* o = owner.get();
    // The trap is no entity and has no place of its own, so its sounds come from the owner.
    if (o && !sound.empty())
        o->playSound(sound, trapSoundRadius, 0);
}

// ---------------------------------------------------------------- disarming

bool Trap::tryDisarm(Entity* disarmer)
{
    // A trap with multiple triggers cannot be disarmed, whatever its definition says in
    // CanBeDisarmed.
    if (!disarmer || !canBeDisarmed || multipleTriggers)
        return false;
    const int skillValue = disarmer->getStat(CharacterStat::DisarmTrap);
    // A disarmer without the skill is turned away before the chance is worked out, so the rule's
    // formula is not asked about a value of 0.
    if (skillValue == 0)
        return false;
    const float chance = GameRules::getDisarmTrapChance(getLevel(), skillValue);
    if (!passes(chance))
        return false;
    playAtOwner(disarmSound);
    // A player keeps the best trap disarmed and learns from it.
    if (Player* player = Player::cast(disarmer)) {
        const int best = int(CharacterFunStat::BestTrapDisarmed);
        // The record only rises: with a best of 7, disarming a level 5 trap leaves 7, and a level
        // 9 trap makes it 9.
        player->funStats.setStat(best, std::max(player->funStats.getStat(best), getLevel()));
        player->addXp(getLevel(), 5, 1.0f);
    }
    disarmed = true;
    // This is the flag isSpent reads, so later tryTrigger calls are refused; disarmed only records
    // how the trap ended.
    done = true;
    return true;
}
