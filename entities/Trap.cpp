#include "entities/Trap.h"

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Player.h"
#include "entities/Sentient.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

ClassInfo* Trap::classInfo = nullptr;
Event* Trap::triggerEvent = nullptr;
Event* Trap::activateEvent = nullptr;

namespace {

// A draw in [0, 1) below the chance; a chance of 0 never passes, 1 always does.
bool passes(float chance) { return chance > 0.0f && Random::getFloat(1.0f) < chance; }

constexpr float trapSoundRadius = 200.0f;
constexpr float trapEffectSeconds = 5.0f;

}  // namespace

Trap::Trap() = default;

Trap::~Trap()
{
    // Pending "Trigger" and "Activate" events must not reach a deleted trap.
    if (Game* game = Game::instance())
        game->cancelEventsOf(this);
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
    classInfo->addHandler(triggerEvent, &Trap::onTrigger);
    classInfo->addHandler(activateEvent, &Trap::activate);
}

EventHandler<Listener> Trap::findEventHandler(const Event* event) const
{
    ClassInfo* info = getEventMap();
    return info ? info->findHandler(event) : nullptr;
}

Event* Trap::makeEvent(const Event* kind)
{
    EventSystem* system = EventSystem::instance();
    return system && kind ? system->createEvent(kind) : nullptr;
}

void Trap::post(const Event* kind, float seconds)
{
    Game* game = Game::instance();
    Event* event = game ? makeEvent(kind) : nullptr;
    if (event)
        game->postEvent(event, this, seconds);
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
    triggerChance = definition->getFloat("TriggerChance");
    triggerSound = definition->getString("TriggerSound");
    alarmSound = definition->getString("AlarmSound");
    disarmSound = definition->getString("DisarmSound");
    trapSound = definition->getString("TrapSound");
    trapEffect = definition->getString("TrapEffect");
    shortDelayMin = definition->getFloat("ShortDelayMin");
    shortDelayMax = definition->getFloat("ShortDelayMax");
    longDelayMin = definition->getFloat("LongDelayMin");
    longDelayMax = definition->getFloat("LongDelayMax");
    groundTrapDelayMult = definition->getFloat("GroundTrapDelayMult");
    dudChance = definition->getFloat("DudChance");
    longDelayChance = definition->getFloat("LongDelayChance");
    alarmChance = definition->getFloat("AlarmChance");
    alarmRange = definition->getFloat("AlarmRange");
    silent = definition->getBool("Silent");
    multipleTriggers = definition->getBool("MultipleTriggers");
    allowedOnObjects = !definition->getBool("NotAllowedOnObjects");
    dontAffectQuestMonsters = definition->getBool("DontEffectQuestMonsters");
    canBeDisarmed = definition->getBool("CanBeDisarmed");

    delete skill;
    skill = nullptr;
    const String& skillName = definition->getString("Skill");
    GameRules* rules = GameRules::instance();
    if (SkillDefinition* found = skillName.empty() || !rules ? nullptr : rules->findSkill(skillName)) {
        skill = new Skill;
        skill->setDefinition(found);
        skill->build();
        skill->setParent(Sentient::cast(owner.get()));
    }
}

void Trap::setOwner(Entity* entity)
{
    if (owner.get() == entity)
        return;
    owner = entity;
    const int level = getLevel();
    GameRules* rules = GameRules::instance();
    perceptionLevel = rules ? rules->randomizeLevel(level) : level;
}

int Trap::getLevel() const
{
    Entity* o = owner.get();
    return o ? o->getStat(CharacterStat::Skill1) : 0;
}

bool Trap::isSpent() const
{
    if (multipleTriggers)
        return false;
    return done || (hasLaunched && !launched.get());
}

int Trap::getShownEntryId(const Trap* real, const Trap* decoy, Entity* viewer)
{
    if (real && real->isSpent())
        return -1;
    const Trap* basis = real ? real : decoy;
    const int perceptionLevel = basis ? basis->getPerceptionLevel() : 0;
    GameRules* rules = GameRules::instance();
    const float sight =
        float(viewer ? viewer->getStat(CharacterStat::Perception) : 0) * (rules ? rules->PerceptionMult : 1.0f);
    const Trap* shown = sight >= float(perceptionLevel) ? real : decoy;
    return shown ? shown->getEntryId() : -1;
}

bool Trap::isPending() const
{
    Game* game = Game::instance();
    Trap* self = const_cast<Trap*>(this);
    return game && ((triggerEvent && game->hasQueuedEvent(triggerEvent, self)) ||
                    (activateEvent && game->hasQueuedEvent(activateEvent, self)));
}

// ---------------------------------------------------------------- setting off

void Trap::tryTrigger(float delay, Entity* who)
{
    if (!who || isSpent() || triggered)
        return;
    if (!passes(triggerChance))
        return;
    target = who;
    trigger(delay);
}

void Trap::trigger(float delay)
{
    Game* game = Game::instance();
    if (game && triggerEvent)
        game->cancelEvents(triggerEvent, this);
    if (delay <= 0.0f) {
        onTrigger(nullptr);
        return;
    }
    post(triggerEvent, Random::getFloat(delay));
}

void Trap::cancelTrigger(Entity* entity)
{
    Game* game = Game::instance();
    if (!entity || entity != target.get() || !game || !triggerEvent)
        return;
    game->cancelEvents(triggerEvent, this);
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
    if (!multipleTriggers)
        triggered = true;
    if (passes(dudChance)) {
        dud = true;
        done = true;
        return;
    }
    float delay = passes(longDelayChance) ? Random::getFloatRange(longDelayMin, longDelayMax)
                                          : Random::getFloatRange(shortDelayMin, shortDelayMax);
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
    Entity* o = owner.get();
    if (!o)
        return;
    if (applySkill()) {
        done = true;
        return;
    }
    ++activations;
    Game* game = Game::instance();
    if (passes(alarmChance)) {
        playAtOwner(alarmSound);
        if (game)
            game->emitHeardSound(o, target.get(), alarmRange);
    }
    playAtOwner(trapSound);
    if (!trapEffect.empty() && game)
        game->spawnTemporaryEntity(trapEffect, o->position, trapEffectSeconds);
    if (launched.get())
        hasLaunched = true;
    else
        done = true;
}

bool Trap::applySkill()
{
    Entity* o = owner.get();
    SkillDefinition* d = skill ? skill->getDefinition() : nullptr;
    if (!d || !o)
        return false;
    if (d->TeleportDown && o->position.level == 0)
        return false;
    Entity* victim = target.get();
    Game* game = Game::instance();
    CombatSystem* combat = CombatSystem::instance();
    if (d->MonstersToSpawn > 0 || d->MaxMonstersToSpawn > 0) {
        // Summoning, wind, shutting doors and projectiles are skill uses by a
        // sentient user; a trap's owner is an object, so these wait for the
        // skills to take an object as their user.
        return false;
    }
    if (d->WindDistance > 0.0f && d->WindPower > 0.0f)
        return false;
    if (d->ShutDoorDistance > 0.0f)
        return false;
    if (!d->Projectile.empty())
        return false;
    if (DatabaseEntry* effect = skill->getStatusEffectEntry()) {
        if (!combat)
            return false;
        const int level = getLevel();
        if (d->AllEnemies) {
            Array<Entity*> around;
            if (game)
                game->findEntitiesAround(o, d->MaxRange, EntitySearchFlags::SearchEnemies, true, around);
            for (Entity* e : around)
                combat->applyStatusEffect(effect, e, o, level);
        } else if (victim && (d->MaxRange <= 0.0f || o->distanceTo(victim, true) < d->MaxRange)) {
            combat->applyStatusEffect(effect, victim, o, level);
        }
        return false;
    }
    if (dontAffectQuestMonsters) {
        const Actor* actor = Actor::cast(victim);
        if (actor && actor->isQuestMonster())
            return true;
    }
    // A plain skill use on the target also needs a sentient user (see above).
    return false;
}

void Trap::playAtOwner(const String& sound)
{
    Entity* o = owner.get();
    if (o && !sound.empty())
        o->playSound(sound, trapSoundRadius, 0);
}

// ---------------------------------------------------------------- disarming

bool Trap::tryDisarm(Entity* disarmer)
{
    if (!disarmer || !canBeDisarmed || multipleTriggers)
        return false;
    const int skillValue = disarmer->getStat(CharacterStat::DisarmTrap);
    if (skillValue == 0)
        return false;
    const float chance = GameRules::getDisarmTrapChance(getLevel(), skillValue);
    if (!passes(chance))
        return false;
    playAtOwner(disarmSound);
    // A disarmer learns from it: the experience of a disarmed trap.
    if (Sentient* s = Sentient::cast(disarmer); s && s->isPlayer())
        s->addXp(getLevel(), 5, 1.0f);
    disarmed = true;
    done = true;
    return true;
}
