#pragma once
// The table of entity kinds: one row for each kind of entity a client is sent
// as an object of its own (its NetworkObjectType). The game's class records,
// the replication defaults and every question "what kind is this entity"
// come from here and from the kind each class answers.
//
// How to add an entity kind:
// 1. Give it a NetworkObjectType value (rules/GameBase.h; 4 bits on the wire,
//    so a new value changes the protocol) or share one, as the secret, the
//    stash and the trigger share Entity.
// 2. In its class: `static constexpr NetworkObjectType ownKind = ...;`,
//    `NetworkObjectType kind() const override { return ownKind; }` and
//    `static X* cast(Entity* entity) { return kindCast<X>(entity); }`. Code asks
//    `entity->kind()` or `X::cast(entity)`, never a number or a dynamic_cast.
// 3. Add its row to the table in EntityKinds.cpp: the class name, the factory,
//    how its replication default is set up, and its class registration when
//    it handles events. Handlers go into the class record in registerHandlers;
//    nothing overrides findEventHandler, the record chain answers it.
// 4. Where it is made in the world: its object type's row in
//    SpawnSystem::createObjectOfType (world/spawn/SpawnSystemObjects.cpp,
//    made through makeEntityOfKind) and, when it is saved, its definition
//    type's row of the saved-entity makers (game/WorldFile.cpp).
// EntityKindsTest checks every row: the factory makes the row's kind, the
// class records exist, and the default is built.

#include "rules/GameBase.h"

class Entity;
class Item;

struct EntityKind {
    NetworkObjectType kind;
    const char* name;  // the class
    // A fresh entity of the kind, in no game.
    Entity* (*make)();
    // Sets a fresh entity up as the kind's replication default; the game's
    // default item is given for the kinds that carry one. False when a
    // definition it needs is missing: the kind's default is then empty.
    bool (*setUpDefault)(Entity* entity, Item* defaultItem);
    // Registers the class's event record and its ancestors' (in that order);
    // null for a kind with no record of its own.
    void (*registerClasses)();
};

// Every row, in the order the class records are registered (a parent before
// its children).
const EntityKind* entityKindsBegin();
const EntityKind* entityKindsEnd();
struct EntityKindTable {
    const EntityKind* begin() const { return entityKindsBegin(); }
    const EntityKind* end() const { return entityKindsEnd(); }
};
inline EntityKindTable entityKinds()
{
    return {};
}

// The row of a kind; null for the kinds that are not entities.
const EntityKind* findEntityKind(NetworkObjectType kind);
// A fresh entity of a kind; null for the kinds that are not entities.
Entity* makeEntityOfKind(NetworkObjectType kind);
// Every row's class records, after the Listener's own.
void registerEntityClasses();
