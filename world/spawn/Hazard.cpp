#include "world/spawn/Hazard.h"

#include <algorithm>
#include <cmath>

#include "entities/Entity.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "world/spawn/SpawnSystem.h"

namespace {
constexpr float deathEffectSeconds = 5.0f;
constexpr int triggerNameRange = 1000;
}

Hazard* Hazard::create(DatabaseEntry* entry, Entity* carrier)
{
    if (!entry)
        return nullptr;
    auto* hazard = new Hazard;
    hazard->entity.setSafePtr(carrier);
    hazard->setEntry(entry);
    // Damage must reach an entity that answers damage, or its responses never run.
    if (carrier && !hazard->damageResponseTypes.empty() && carrier->maxHealth == 0) {
        carrier->maxHealth = 1;
        carrier->health = 1;
    }
    return hazard;
}

void Hazard::load(DatabaseEntry* from)
{
    if (!from)
        return;
    onDeathSpawn = from->getString("OnDeathSpawn");
    onDeathSpawnEffect = from->getString("OnDeathSpawnEffect");
    spawnInvisible = from->getBool("SpawnInvisible");
    triggerSpawn = from->getBool("TriggerSpawn");
    spawnFadeIn = from->getFloat("SpawnFadeIn");
    spawnScaleIn = from->getFloat("SpawnScaleIn");
    onDeleteSpawn = from->getString("OnDeleteSpawn");
    onDeathEarthquake = from->getFloat("OnDeathEarthquake");
    Array<String> typeNames;
    from->getValues("DamageResponseType", typeNames);
    damageResponseTypes.clear();
    for (const String& name : typeNames)
        damageResponseTypes.push_back(damageTypeFromName(name));
    from->getBoolValues("DamageResponseDestroy", damageResponseDestroy);
    from->getValues("DamageResponseSpawn", damageResponseSpawn);
    fadeTime = from->getFloat("FadeTime");
    sourceType = damageTypeFromName(from->getString("SourceType"));
    sourceStrength = from->getFloat("SourceStrength");
    spawnOtherChance = from->getFloat("SpawnOtherChance");
    spawnOtherName = from->getString("SpawnOtherName");
    flammable = from->getBool("Flammable");
}

Entity* Hazard::getEntity() const { return static_cast<Entity*>(entity.getTarget()); }

void Hazard::trySpread()
{
    Entity* carrier = getEntity();
    DatabaseEntry* definition = getEntry();
    if (!carrier || !definition || carrier->restoredFromWorld)
        return;
    const float chance = std::min(definition->getFloat("SpreadChance"), maxSpreadChance);
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f)))
        return;
    Event* event = Entity::makeEvent(Entity::spreadEvent);
    if (!event)
        return;
    event->writeFloat(definition->getFloat("SpreadFadeIn"));
    event->writeFloat(definition->getFloat("SpreadScaleIn"));
    event->writeFloat(definition->getFloat("SpreadMoveTime"));
    carrier->postEvent(event, definition->getFloat("SpreadTime"));
}

void Hazard::spawn(const String& objectName, Entity* source)
{
    Entity* carrier = getEntity();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (objectName.empty() || !carrier || !spawner)
        return;
    Entity* object = spawner->spawnObject(objectName, carrier->getPosition(), false);
    if (!object)
        return;
    if (spawnInvisible)
        object->alpha = 0.0f;
    if (Triggerable* triggerable = Triggerable::cast(object); triggerSpawn && triggerable &&
                                                              triggerable->canBeTriggered()) {
        // Names may repeat between spawns; each fires only what it names.
        const String name = formatString("hazard%d", Random::getInt(triggerNameRange));
        triggerable->setTriggerName(name);
        triggerable->onTriggered(source, name);
    }
    if (spawnFadeIn > 0.0f)
        object->fadeIn(spawnFadeIn);
    if (spawnScaleIn > 0.0f)
        object->growIn(spawnScaleIn);
    if (source)
        object->setCreator(source);
}

void Hazard::think()
{
    Entity* carrier = getEntity();
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!carrier || !spawner || !(spawnOtherChance > 0.0f && spawnOtherChance > Random::getFloat(1.0f)))
        return;
    spawner->spawnObject(spawnOtherName, carrier->getPosition(), true);
}

void Hazard::onDamageType(Entity* source, DamageType type)
{
    for (int i = 0; i < damageResponseTypes.count(); ++i) {
        if (damageResponseTypes[size_t(i)] != type)
            continue;
        Entity* carrier = getEntity();
        if (carrier && i < damageResponseDestroy.count() && damageResponseDestroy[size_t(i)])
            carrier->fadeAndRemove(fadeTime);
        if (i < damageResponseSpawn.count())
            spawn(damageResponseSpawn[size_t(i)], source);
    }
}

void Hazard::onDeath(Entity* source)
{
    Entity* carrier = getEntity();
    if (!carrier)
        return;
    spawn(onDeathSpawn, source);
    Game* game = Game::instance();
    if (!onDeathSpawnEffect.empty() && game)
        game->spawnTemporaryEntity(onDeathSpawnEffect, carrier->getPosition(), deathEffectSeconds);
    if (onDeathEarthquake > 0.0f && game)
        game->startEarthquake(carrier->getPosition(), onDeathEarthquake);
}

void Hazard::onDelete()
{
    if (getEntity())
        spawn(onDeleteSpawn, nullptr);
}

int Hazard::getSourceStrength(DamageType type) const
{
    return type == sourceType ? int(std::floor(0.5f + sourceStrength)) : 0;
}

// ---------------------------------------------------------------- the list

HazardList::~HazardList() { clear(); }

void HazardList::clear()
{
    for (Hazard* hazard : hazards)
        delete hazard;
    hazards.clear();
    spreadsStarted = false;
}

Hazard* HazardList::add(const String& name, Entity* entity)
{
    Database* database = Database::instance();
    Hazard* hazard = Hazard::create(database && !name.empty() ? database->getEntry(name) : nullptr, entity);
    if (hazard)
        hazards.push_back(hazard);
    return hazard;
}

void HazardList::addFromEntry(const DatabaseEntry* entry, Entity* entity)
{
    if (!entry)
        return;
    Array<String> names;
    entry->getValues("Hazard", names);
    for (const String& name : names)
        add(name, entity);
}

void HazardList::think()
{
    if (!spreadsStarted) {
        spreadsStarted = true;
        for (int i = 0; i < hazards.count(); ++i)
            hazards[size_t(i)]->trySpread();
    }
    for (int i = 0; i < hazards.count(); ++i)
        hazards[size_t(i)]->think();
}

void HazardList::onDamageType(Entity* source, DamageType type)
{
    for (int i = 0; i < hazards.count(); ++i)
        hazards[size_t(i)]->onDamageType(source, type);
}

void HazardList::onDeath(Entity* source)
{
    for (int i = 0; i < hazards.count(); ++i)
        hazards[size_t(i)]->onDeath(source);
}

void HazardList::onDelete()
{
    for (int i = 0; i < hazards.count(); ++i)
        hazards[size_t(i)]->onDelete();
}

int HazardList::getSourceStrength(DamageType type) const
{
    for (const Hazard* hazard : hazards)
        if (const int strength = hazard->getSourceStrength(type); strength > 0)
            return strength;
    return 0;
}

bool HazardList::isFlammable() const
{
    return std::any_of(hazards.begin(), hazards.end(), [](const Hazard* h) { return h->isFlammable(); });
}
