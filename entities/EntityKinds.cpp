/*
 * Holds the table that ties each replicated kind to its factory, its default set-up and its class
 * registration, with the lookups over it. A caller finds a row by kind, makes an entity through it
 * and may then pass that entity to the same row's set-up, which fills it from database
 * definitions, a monster type or the default item. The pairing within a row matters, since a
 * set-up may cast the entity to the class its factory made. Registration walks the same rows from
 * first to last, so row order is also registration order.
 */
#include "entities/EntityKinds.h"

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "rules/GameRules.h"

namespace {

DatabaseEntry* findEntry(const char* name)
{
    Database* database = Database::instance();
    return database ? database->getEntry(name) : nullptr;
}

// Gives each class a factory of one common signature, so that the table can hold them as plain
// function pointers. The caller gets a bare pointer and owns it.
template <typename T>
Entity* make()
{
    return new T;
}

bool plainDefault(Entity*, Item*)
{
    return true;
}

// The orc of level one; a missing monster type leaves the actor as
// constructed (the set-up logs it).
bool actorDefault(Entity* entity, Item*)
{
    // The cast below is unchecked and holds only because the Actor row pairs this function with
    // make<Actor>.
    GameRules* rules = GameRules::instance();
    auto* actor = static_cast<Actor*>(entity);
    actor->setup(rules->findMonsterType("MonsterOrc1"), 0, false);
    // Set after setup, so the default is black with no falloff whatever setup gave the actor.
    actor->setLight(Color(0.0f, 0.0f, 0.0f), 0.0f);
    return true;
}

// The ground entity takes the default item through the full record, as from a saved world.
bool itemGroundDefault(Entity* entity, Item* item)
{
    // A missing definition is passed over here and the set-up still succeeds, unlike in
    // objectDefault.
    if (DatabaseEntry* entry = findEntry("BaseItem"))
        entity->setEntry(entry);
    if (item) {
        PackedData record;
        item->write(record, true);
        entity->readWorldData(GameRules::saveFormatVersion, record);
    }
    return true;
}

bool projectileDefault(Entity* entity, Item*)
{
    if (DatabaseEntry* entry = findEntry("BaseProj"))
        entity->load(entry);
    return true;
}

// A world object's default comes from its base definition.
bool objectDefault(Entity* entity, const char* entryName)
{
    DatabaseEntry* entry = findEntry(entryName);
    if (!entry) {
        logWarning("The default of a replicated kind needs the definition %s\n", entryName);
        return false;
    }
    entity->setEntry(entry);
    return true;
}

bool chestDefault(Entity* entity, Item*)
{
    return objectDefault(entity, "ChestBase");
}
bool gateDefault(Entity* entity, Item*)
{
    return objectDefault(entity, "ObjectGate");
}
bool doorDefault(Entity* entity, Item*)
{
    return objectDefault(entity, "ObjectBaseDoor");
}

bool torchDefault(Entity* entity, Item*)
{
    if (!objectDefault(entity, "ObjectBaseTorch"))
        return false;
    // Comes after the definition is applied, so no offset from it can remain in the default.
    entity->lightOffset = Vector2(0.0f, 0.0f);
    return true;
}

bool trapGroundDefault(Entity* entity, Item*)
{
    if (!objectDefault(entity, "TrapBase"))
        return false;
    // Forced after the definition, which may have changed the flag.
    entity->solid = true;
    return true;
}

void registerEntity()
{
    Entity::registerClass();
}
void registerActor()
{
    Sentient::registerClass();
    Actor::registerClass();
}
void registerPlayer()
{
    // The parent's record goes before the child's. A full pass runs this Sentient call a second
    // time after registerActor, so it has to bear repetition.
    Sentient::registerClass();
    Player::registerClass();
}
// A ground trap's events go to the trap it carries.
void registerTrap()
{
    Trap::registerClass();
}

// Entity stands first because the other kinds build on its record. A null last column means the
// row is skipped at registration.
const EntityKind kinds[] = {
    {NetworkObjectType::Entity, "Entity", &make<Entity>, &plainDefault, &registerEntity},
    {NetworkObjectType::Actor, "Actor", &make<Actor>, &actorDefault, &registerActor},
    {NetworkObjectType::Player, "Player", &make<Player>, &plainDefault, &registerPlayer},
    {NetworkObjectType::TrapGround, "TrapGround", &make<TrapGround>, &trapGroundDefault, &registerTrap},
    {NetworkObjectType::ItemGround, "ItemGround", &make<ItemGround>, &itemGroundDefault, nullptr},
    {NetworkObjectType::Projectile, "Projectile", &make<Projectile>, &projectileDefault, nullptr},
    {NetworkObjectType::Chest, "Chest", &make<Chest>, &chestDefault, nullptr},
    {NetworkObjectType::Gate, "Gate", &make<Gate>, &gateDefault, nullptr},
    {NetworkObjectType::Door, "Door", &make<Door>, &doorDefault, nullptr},
    {NetworkObjectType::Torch, "Torch", &make<Torch>, &torchDefault, nullptr},
};

}  // namespace

const EntityKind* entityKindsBegin()
{
    return kinds;
}
const EntityKind* entityKindsEnd()
{
    // The end follows from the array's size, so a new row needs no count changed elsewhere.
    return kinds + sizeof(kinds) / sizeof(kinds[0]);
}

const EntityKind* findEntityKind(NetworkObjectType kind)
{
    // The first match wins, so a second row with the same kind would never be found.
    for (const EntityKind& row : entityKinds())
        if (row.kind == kind)
            return &row;
    return nullptr;
}

Entity* makeEntityOfKind(NetworkObjectType kind)
{
    const EntityKind* row = findEntityKind(kind);
    return row ? row->make() : nullptr;
}

void registerEntityClasses()
{
    for (const EntityKind& row : entityKinds())
        if (row.registerClasses)
            row.registerClasses();
}
