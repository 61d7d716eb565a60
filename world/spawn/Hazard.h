#pragma once
// Hazards: behaviour an entity of the world carries, from the "Hazard" values
// of its definition or a chest's hazard pick. A hazard spreads copies of its
// entity, spawns objects when the entity dies, is deleted or takes damage of
// chosen kinds, spawns objects at random, and makes the entity a source of a
// damage kind that other code measures. It acts by spawning objects through
// the spawn system.

#include <memory>

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class Entity;

class Hazard : public SafeClass {
public:
    // A spread chance of 1 or more would copy the entity without end: a
    // definition's chance is held below this.
    static constexpr float maxSpreadChance = 0.9f;

    // Null without an entry.
    static Hazard* create(DatabaseEntry* entry, Entity* entity);
    ~Hazard() override = default;
    void load(DatabaseEntry* entry) override;

    // The life events of the carrying entity.
    void think();
    void onDamageType(Entity* source, DamageType type);
    void onDeath(Entity* source);
    void onDelete();
    // Starts a spread of the entity when the definition's chance allows;
    // never for an entity restored from a saved world.
    void trySpread();

    // floor(0.5 + strength) when the hazard is a source of that kind, else 0.
    int getSourceStrength(DamageType type) const;
    int getPhysicalSourceStrength() const { return getSourceStrength(DamageType::Physical); }
    bool isFlammable() const { return flammable; }
    Entity* getEntity() const;

private:
    Hazard() = default;
    void spawn(const String& objectName, Entity* source);

    SafePtr<SafeClass> entity;
    String onDeathSpawn;
    String onDeathSpawnEffect;
    bool spawnInvisible = false;
    bool triggerSpawn = false;
    float spawnFadeIn = 0.0f;
    float spawnScaleIn = 0.0f;
    String onDeleteSpawn;
    float onDeathEarthquake = 0.0f;
    Array<DamageType> damageResponseTypes;
    Array<bool> damageResponseDestroy;
    Array<String> damageResponseSpawn;
    float fadeTime = 0.0f;
    DamageType sourceType = DamageType::Physical;
    float sourceStrength = 0.0f;
    float spawnOtherChance = 0.0f;
    String spawnOtherName;
    bool flammable = false;
};

// The hazards an entity carries, owned, in the order they were added. The
// first think starts their spreads: by then the entity knows whether it was
// restored from a saved world.
class HazardList {
public:
    HazardList() = default;
    HazardList(const HazardList&) = delete;
    HazardList& operator=(const HazardList&) = delete;
    ~HazardList();

    // One hazard per "Hazard" value of the entry.
    void addFromEntry(const DatabaseEntry* entry, Entity* entity);
    Hazard* add(const String& name, Entity* entity);
    void clear();
    int count() const { return hazards.count(); }
    Hazard* get(int index) const { return hazards[size_t(index)]; }

    // Every entity thinks its list each tick, and nearly every list is
    // empty: once the first think has passed, an empty one returns inline.
    void think()
    {
        if (spreadsStarted && hazards.empty())
            return;
        thinkHazards();
    }
    void onDamageType(Entity* source, DamageType type);
    void onDeath(Entity* source);
    void onDelete();
    // The first answer above 0 of the hazards in order.
    int getSourceStrength(DamageType type) const;
    bool isFlammable() const;

private:
    void thinkHazards();

    Array<Hazard*> hazards;
    bool spreadsStarted = false;
};
