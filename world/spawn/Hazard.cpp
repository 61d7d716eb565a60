/*
 * Turns the life events of an entity that carries hazards into spawned objects, effects,
 * earthquakes and its own removal. HazardList takes an event and passes it to its hazards in
 * order. A hazard fetches its carrier through a safe pointer when the event arrives and skips the
 * work if there is none. Spawns for death, deletion and damage share one private method, while the
 * random spawn in think calls the spawn system directly. Spreading runs from the list's first
 * think and posts a delayed event to the carrier instead of spawning anything here.
 */
#include "world/spawn/Hazard.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "entities/Entity.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/KeyTable.h"
#include "world/spawn/SpawnSystem.h"

namespace {
constexpr float deathEffectSeconds = 5.0f;
// The random draw stays below this bound, so trigger names run from hazard0 to hazard999.
constexpr int triggerNameRange = 1000;
}

Hazard* Hazard::create(DatabaseEntry* entry, Entity* carrier)
{
    if (!entry)
        return nullptr;
    auto* hazard = new Hazard;
    hazard->entity.setSafePtr(carrier);
    // The damage response list tested below is filled from the definition, so the entry has to be
    // set first.
    hazard->setEntry(entry);
    // Damage must reach an entity that answers damage, or its responses never run.
    if (carrier && !hazard->damageResponseTypes.empty() && carrier->maxHealth == 0) {
        // Only a maximum of exactly 0 is replaced: a carrier with its own health keeps it, and
        // without damage responses a carrier stays at 0.
        carrier->maxHealth = 1;
        carrier->health = 1;
    }
    return hazard;
}

void Hazard::load(DatabaseEntry* from)
{
    if (!from)
        return;
    // The definition's keys, one row each, read in order.
    using H = Hazard;
    // Built once at the first load and shared by later ones. A row pairs a key with the member it
    // fills or with a function that reads it.
    static const Array<KeyRow<H>> rows = [] {
        Array<KeyRow<H>> r;
        auto add = [&r](KeyRow<H> row) { r.push_back(row); };
        add({"OnDeathSpawn", &H::onDeathSpawn});
        add({"OnDeathSpawnEffect", &H::onDeathSpawnEffect});
        add({"SpawnInvisible", &H::spawnInvisible});
        add({"TriggerSpawn", &H::triggerSpawn});
        add({"SpawnFadeIn", &H::spawnFadeIn});
        add({"SpawnScaleIn", &H::spawnScaleIn});
        add({"OnDeleteSpawn", &H::onDeleteSpawn});
        add({"OnDeathEarthquake", &H::onDeathEarthquake});
        add({"DamageResponseType", +[](H& hazard, const DatabaseEntry& e, const String& k) {
                 Array<String> typeNames;
                 e.getValues(k, typeNames);
                 // Emptied first, so loading again replaces the types instead of adding to them.
                 hazard.damageResponseTypes.clear();
                 for (const String& name : typeNames)
                     hazard.damageResponseTypes.push_back(damageTypeFromName(name));
             }});
        // This list and DamageResponseSpawn run parallel to DamageResponseType: value i belongs to
        // type i. Reordering one of them in a definition means reordering the others.
        add({"DamageResponseDestroy", +[](H& hazard, const DatabaseEntry& e, const String& k) {
                 e.getBoolValues(k, hazard.damageResponseDestroy);
             }});
        add({"DamageResponseSpawn", &H::damageResponseSpawn});
        add({"FadeTime", &H::fadeTime});
        add({"SourceType", &key_table::readNamed<H, &H::sourceType, &damageTypeFromName>});
        add({"SourceStrength", &H::sourceStrength});
        add({"SpawnOtherChance", &H::spawnOtherChance});
        add({"SpawnOtherName", &H::spawnOtherName});
        add({"Flammable", &H::flammable});
        return r;
    }();
    readKeyTable(*this, *from, rows);
}

namespace {

// How a hazard spreads: read when it tries, from its definition.
struct SpreadKeys {
    float chance = 0.0f;
    float fadeIn = 0.0f;
    float scaleIn = 0.0f;
    float moveTime = 0.0f;
    float time = 0.0f;
};

SpreadKeys readSpreadKeys(const DatabaseEntry& entry)
{
    static const std::array<KeyRow<SpreadKeys>, 5> rows = {{
        {"SpreadChance", &SpreadKeys::chance},
        {"SpreadFadeIn", &SpreadKeys::fadeIn},
        {"SpreadScaleIn", &SpreadKeys::scaleIn},
        {"SpreadMoveTime", &SpreadKeys::moveTime},
        {"SpreadTime", &SpreadKeys::time},
    }};
    SpreadKeys keys;
    readKeyTable(keys, entry, rows);
    return keys;
}

}  // namespace

Entity* Hazard::getEntity() const
{
    return static_cast<Entity*>(entity.getTarget());
}

void Hazard::trySpread()
{
    Entity* carrier = getEntity();
    DatabaseEntry* definition = getEntry();
    if (!carrier || !definition || carrier->restoredFromWorld)
        return;
    const SpreadKeys spread = readSpreadKeys(*definition);
    // A definition's 1.5 becomes 0.9, while 0.25 stays as it is.
    const float chance = std::min(spread.chance, maxSpreadChance);
    // A chance of 0 returns before the random draw, so it uses up no random number. Written as a
    // negated comparison, the test also returns for a NaN chance.
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f)))
        return;
    Event* event = Entity::makeEvent(Entity::spreadEvent);
    if (!event)
        return;
    // The three values carry no names, so whoever handles the event has to read them in this
    // order: fade, scale, move time. SpreadTime is not among them; it goes to postEvent.
    event->writeFloat(spread.fadeIn);
    event->writeFloat(spread.scaleIn);
    event->writeFloat(spread.moveTime);
    carrier->postEvent(event, spread.time);
}

// An empty name means nothing to spawn, so callers hand over unset keys without testing them. The
// object appears at the carrier's present position, which is why a carrier is required.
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
    if (Triggerable* triggerable = Triggerable::cast(object);
        triggerSpawn && triggerable && triggerable->canBeTriggered()) {
        // Names may repeat between spawns; each fires only what it names.
        const String name = formatString("hazard%d", Random::getInt(triggerNameRange));
        triggerable->setTriggerName(name);
        triggerable->onTriggered(source, name);
    }
    if (spawnFadeIn > 0.0f)
        object->fadeIn(spawnFadeIn);
    if (spawnScaleIn > 0.0f)
        object->growIn(spawnScaleIn);
    // Deletion passes no source, so objects spawned then get no creator here.
    if (source)
        object->setCreator(source);
}

void Hazard::think()
{
    Entity* carrier = getEntity();
    SpawnSystem* spawner = SpawnSystem::instance();
    // Rolled anew at each think, so the spawn rate depends on how often the list thinks: a chance
    // of 0.01 gives about one object per hundred thinks.
    if (!carrier || !spawner || !(spawnOtherChance > 0.0f && spawnOtherChance > Random::getFloat(1.0f)))
        return;
    spawner->spawnObject(spawnOtherName, carrier->getPosition(), true);
}

// The loop goes on after a match, so a type listed twice runs both of its responses. Where the
// destroy or spawn list is shorter than the type list, the types beyond its end skip that part.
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
    ServerContext* server = ServerContext::running();
    // Unlike the object above, the effect skips the trigger, fade and creator steps of spawn and
    // is given a lifetime instead.
    if (!onDeathSpawnEffect.empty())
        server->spawnTemporaryEntity(onDeathSpawnEffect, carrier->getPosition(), deathEffectSeconds);
    if (onDeathEarthquake > 0.0f)
        server->earthquakes.start(carrier->getPosition(), onDeathEarthquake);
}

// Has to run while the carrier can still be reached, since the spawn takes its position from it.
void Hazard::onDelete()
{
    if (getEntity())
        spawn(onDeleteSpawn, nullptr);
}

int Hazard::getSourceStrength(DamageType type) const
{
    // Halves round up: 2.5 gives 3 and 2.4 gives 2. A strength of 0.4 gives 0, which the list
    // treats as no source.
    return type == sourceType ? int(std::floor(0.5f + sourceStrength)) : 0;
}

// ---------------------------------------------------------------- the list

HazardList::~HazardList()
{
    clear();
}

void HazardList::clear()
{
    for (Hazard* hazard : hazards)
        delete hazard;
    hazards.clear();
    // Reset with the contents, so a refilled list tries its spreads again at its next think.
    spreadsStarted = false;
}

// A missing database or an empty name leads to a null entry, for which create returns null and
// nothing is listed. The list owns the result, so the returned pointer lasts until clear. A hazard
// added after the first think does not try to spread.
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
    // A name given twice adds two separate hazards.
    for (const String& name : names)
        add(name, entity);
}

void HazardList::thinkHazards()
{
    if (!spreadsStarted) {
        spreadsStarted = true;
        // Spreads are tried for the whole list before a hazard thinks. Indexing with a fresh count
        // keeps the loop valid should the list grow during a call.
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
    // An empty list is not flammable, as any_of finds nothing in it.
    return std::any_of(hazards.begin(), hazards.end(), [](const Hazard* h) { return h->isFlammable(); });
}
