// What a use does to its surroundings: actors rallied against the user's
// enemy, morale changed, an object placed, a short-lived area effect, wind
// that blows out torches, and doors shut or locked. Traps call these with
// their own skill, so each stands alone.

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Door.h"
#include "entities/Sentient.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/spawn/SpawnSystem.h"
#include "world/spawn/Weather.h"

namespace {

// Every actor within range of the user, the user left out.
void actorsAround(Sentient* user, float range, Array<Actor*>& out)
{
    ServerContext* server = ServerContext::running();
    if (!user)
        return;
    Array<Entity*> found;
    server->spatial.getEntitiesInRadius(user->getPosition(), range, false, found);
    // Matches are appended and the list is not cleared, so the caller must pass an empty one for a
    // fresh result.
    for (Entity* entity : found)
        if (Actor* actor = Actor::cast(entity); actor && actor != user)
            out.push_back(actor);
}

void doorsAround(const Position& place, float range, Array<Door*>& out)
{
    ServerContext* server = ServerContext::running();
    // Stops a skill with no door distance from searching at all, so it neither shuts nor locks a
    // door.
    if (range <= 0.0f)
        return;
    Array<Entity*> found;
    server->spatial.getEntitiesInRadius(place, range, false, found);
    for (Entity* entity : found)
        if (Door* door = Door::cast(entity))
            out.push_back(door);
}

// A faction's index by name; -1 when no faction has it (or no game runs).
int factionIndexOf(const String& name)
{
    const FactionSystem* factions = FactionSystem::instance();
    return factions ? factions->getFactionIndex(name) : -1;
}

}  // namespace

bool Skill::hasMonsterSpawn() const
{
    return definition && (definition->MonstersToSpawn > 0 || definition->MaxMonstersToSpawn > 0);
}

// Both distance and power must be above zero. applyWind does not test them itself.
bool Skill::hasWind() const
{
    return definition && definition->WindDistance > 0.0f && definition->WindPower > 0.0f;
}

bool Skill::shutsDoors() const
{
    return definition && definition->ShutDoorDistance > 0.0f;
}

// Makes the actors around the user hate the user's present enemy. Without an enemy, or with a
// faction name that nobody knows, nothing happens.
void Skill::alertFaction(Sentient* user)
{
    if (!definition || !user)
        return;
    const SkillDefinition& d = *definition;
    Sentient* enemy = Sentient::cast(user->getEnemy());
    if (!enemy)
        return;
    const bool all = d.AlertFaction.compareNoCase("all") == 0;
    // The index is -1 both for everyone and for an unknown name, so the two are told apart by the
    // flag. Without the return below, an unknown name would match actors whose own faction id is
    // -1.
    const int faction = all ? -1 : factionIndexOf(d.AlertFaction);
    if (!all && faction == -1)
        return;
    float amount = 1.0f;
    // Without a multiplier each actor gets 1 point of hate. With one, the user's damage is rolled:
    // a total of 20 with a multiplier of 1.5 gives 30. The roll is made once, before the loop, so
    // all the actors receive the same amount.
    if (d.AlertHateMult > 0.0f) {
        DamageList damage;
        user->getDamage(nullptr, nullptr, damage);
        amount = float(damage.rollTotal()) * d.AlertHateMult;
    }
    Array<Actor*> around;
    actorsAround(user, d.MaxRange, around);
    for (Actor* actor : around)
        if (all || actor->getFactionId() == faction)
            actor->addHate(enemy, amount, 0);
}

// Gathers the actors first and changes their morale afterwards. The user is never among them, as
// actorsAround leaves the user out.
void Skill::changeMorale(Sentient* user)
{
    if (!definition || !user)
        return;
    const SkillDefinition& d = *definition;
    Array<Actor*> changed;
    if (d.MoraleEveryone)
        actorsAround(user, d.MaxRange, changed);
    // An actor of the faction found by both searches changes twice.
    if (const int faction = d.MoraleFaction.empty() ? -1 : factionIndexOf(d.MoraleFaction); faction != -1) {
        Array<Actor*> around;
        actorsAround(user, d.MaxRange, around);
        for (Actor* actor : around)
            if (actor->getFactionId() == faction)
                changed.push_back(actor);
    }
    // With a change of -10 and both searches active, an outsider gets -10 once and a member of the
    // faction gets it two times.
    for (Actor* actor : changed)
        actor->changeMorale(d.MoraleChange);
}

// Places the object at the user's own position, not at a target or an aimed point.
void Skill::spawnObject(Sentient* user)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    if (!definition || !user || definition->SpawnObject.empty() || !spawner)
        return;
    Entity* object = spawner->spawnObject(definition->SpawnObject, user->getPosition(), false);
    if (!object)
        return;
    spawner->addAdditionalObjects(object);
    // A time of zero or less posts no delete event, so the object is not removed by the skill.
    if (definition->SpawnObjectTime > 0.0f)
        if (Event* event = Entity::makeEvent(Entity::deleteEvent))
            object->postEvent(event, definition->SpawnObjectTime);
}

// The effect's time is handed over with it, so no delete event is posted here as there is for a
// spawned object.
void Skill::startAreaEffect(const Position& place)
{
    ServerContext* server = ServerContext::running();
    if (definition && !definition->AreaEffect.empty())
        server->spawnTemporaryEntity(definition->AreaEffect, place, definition->EffectTime);
}

// Takes a place and not a user, so it also works where nobody stands, as do the door functions
// below.
void Skill::applyWind(const Position& place)
{
    if (definition)
        ServerContext::running()->weather.applyWind(place, definition->WindDistance, definition->WindPower);
}

void Skill::shutDoors(const Position& place)
{
    if (!definition)
        return;
    Array<Door*> doors;
    doorsAround(place, definition->ShutDoorDistance, doors);
    // Doors that are already shut are passed over, so they are not closed a second time.
    for (Door* door : doors)
        if (door->isOpen())
            door->closeBySkill();
}

// Uses its own distance, apart from the one for shutting, so a skill can do either alone. Doors
// are locked without asking whether they stand open, and this function closes none itself.
void Skill::lockDoors(const Position& place)
{
    if (!definition)
        return;
    Array<Door*> doors;
    doorsAround(place, definition->LockDoorDistance, doors);
    for (Door* door : doors)
        door->lockWithBasicKey();
}
