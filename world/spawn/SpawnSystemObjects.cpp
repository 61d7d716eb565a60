// Objects made from database entries and from the object markers of area
// blocks, one row per object type; extra copies that some entries ask for;
// and what an opened chest drops.

#include <array>

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Entity.h"
#include "entities/EntityKinds.h"
#include "entities/Gate.h"
#include "entities/Secret.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "render/model/ModelResource.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/AreaFile.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// The free-spot search covers a level row of cells.
int levelRingCount(int level)
{
    // The count goes to findFreePosition as its second argument. Without a world, or for a level
    // it does not have, 8 is used, so callers need not test for either.
    const World* world = World::instance();
    const Level* found = world ? world->getLevel(level) : nullptr;
    return found ? found->getCellsPerRow() : 8;
}

// May be null before a database exists, so callers test the result before they look up an entry.
Database* database()
{
    return Database::instance();
}

// An entry names its model by its path under "Models", and the starter
// entries leave out the file type: a name without one means the model file.
// A name with another file type stays as it is and is refused when loaded.
String modelFileOf(const String& modelName)
{
    // For example, Barrel becomes a path under Models and then gets the mdl type, while a name
    // that already ends in another type keeps it, and spawnObjectWithModel returns null for it.
    String file = FileSystem::prependDirectory("Models", modelName);
    if (FileSystem::getExtension(file).empty())
        FileSystem::appendExtension("mdl", file);
    return file;
}

// What the spawn system reads of an object's definition.
struct ObjectKeys {
    // Left empty, it stops both spawnTrap and spawnObject: the first tests it directly, the second
    // passes an empty file name on to spawnObjectWithModel, which refuses it.
    String modelName;
    // Kept as text here; spawnObjectFromModel turns it into the ObjectType that picks the row in
    // createObjectOfType.
    String objectType;
    bool secret = false;
    // For gates the three teleport keys are tested in this order and the first that holds wins, so
    // an offset counts only when both flags are off.
    bool teleportStart = false;
    bool teleportEnd = false;
    // Only a value above 0 makes a gate a LevelOffset gate; 0 and negative values leave it at
    // GateDown.
    int teleportLevelOffset = 0;
    // The chance of each further copy, drawn again after every one. It has effect only strictly
    // between 0 and 1.
    float addAdditionalChance = 0.0f;
    // Empty means copies of the entry itself.
    String addAdditionalObject;
    // The two distances bound a single draw per call of addAdditionalObjects, so all copies made
    // in that call share one distance.
    float addAdditionalMinDistance = 0.0f;
    float addAdditionalMaxDistance = 0.0f;
};

// Reads the entry anew on each call and returns the keys by value, so code that needs several keys
// should keep the result instead of calling again.
ObjectKeys readObjectKeys(const DatabaseEntry& entry)
{
    using K = ObjectKeys;
    // Built once, on the first call. An eleventh row needs the 10 raised as well, or the
    // initialiser has too many elements to compile.
    static const std::array<KeyRow<K>, 10> rows = {{
        {"ModelName", &K::modelName},
        {"ObjectType", &K::objectType},
        {"Secret", &K::secret},
        {"TeleportStart", &K::teleportStart},
        {"TeleportEnd", &K::teleportEnd},
        {"TeleportLevelOffset", &K::teleportLevelOffset},
        {"AddAdditionalChance", &K::addAdditionalChance},
        {"AddAdditionalObject", &K::addAdditionalObject},
        {"AddAdditionalMinDistance", &K::addAdditionalMinDistance},
        {"AddAdditionalMaxDistance", &K::addAdditionalMaxDistance},
    }};
    ObjectKeys keys;
    readKeyTable(keys, entry, rows);
    return keys;
}

}  // namespace

// ---- Default object answers: the spawn system itself ----

// A random chest of the level's chest list, its level rolled like a common
// item of the level's difficulty.
Entity* SpawnContext::spawnChestAt(const Position& position)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    const World* world = World::instance();
    DatabaseEntry* entry = world ? world->getRandomChestSpawn(position.level) : nullptr;
    // A level without a chest to offer ends here, before any level is rolled.
    if (!spawner || !entry)
        return nullptr;
    // The rarity, spread and limits are the same as those in spawnTrap, so the chests and traps of
    // a level are rolled alike; a change to one probably belongs in the other too.
    const int level = spawner->rollItemLevel(getLevelDifficulty(position.level), spawner->MinItemDropLevelSpread,
                                             spawner->MaxItemDropLevelSpread, ItemRarity::Common,
                                             spawner->ItemDropAboveBaseLevel, spawner->MaxItemDropLevelAboveBase,
                                             false);
    return Chest::create(entry, position, level, true);
}

// A ground trap of the level's trap list: an area without one gets no
// traps. Level -1 means the level's own difficulty.
Entity* SpawnContext::spawnTrap(const Position& position, int level)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    const World* world = World::instance();
    if (!spawner)
        return nullptr;
    // Every negative level is replaced, not just -1. A level of 0 or more is used as the base of
    // the roll below even when it differs from the level's difficulty.
    if (level < 0)
        level = getLevelDifficulty(position.level);
    DatabaseEntry* entry = world ? world->getRandomTrapSpawn(position.level) : nullptr;
    // An entry that names no model is refused here, before the roll and before anything is
    // created.
    if (!entry || readObjectKeys(*entry).modelName.empty())
        return nullptr;
    const int trapLevel = spawner->rollItemLevel(level, spawner->MinItemDropLevelSpread,
                                                 spawner->MaxItemDropLevelSpread, ItemRarity::Common,
                                                 spawner->ItemDropAboveBaseLevel, spawner->MaxItemDropLevelAboveBase,
                                                 false);
    return TrapGround::create(entry, position, trapLevel, true);
}

// Null both when no spawn system exists and when the level offers no object, so callers cannot
// tell the two apart.
Entity* SpawnContext::spawnRandomObject(const Position& position)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    return spawner ? spawner->spawnRandomObject(position) : nullptr;
}

void SpawnContext::spawnTileObjects(int level, int column, int row, bool respawn, DatabaseEntry* specialRoom)
{
    // Without a spawn system the block simply stays without objects.
    if (SpawnSystem* spawner = SpawnSystem::instance())
        spawner->spawnTileObjects(level, column, row, respawn, specialRoom);
}

Entity* SpawnContext::spawnObject(const String& entryName, const Position& position, bool findFreeSpot)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    return spawner ? spawner->spawnObject(entryName, position, findFreeSpot) : nullptr;
}

// ---- Objects ----

Entity* SpawnSystem::spawnObject(const String& entryName, const Position& position, bool findFreeSpot)
{
    // An empty name is not looked up at all; an empty and an unknown name both give null.
    DatabaseEntry* entry = database() && !entryName.empty() ? database()->getEntry(entryName) : nullptr;
    if (!entry)
        return nullptr;
    // Even a type that takes no model from its request, such as a gate, needs a ModelName to be
    // made by this route, because spawnObjectWithModel returns null for an empty file.
    const String name = readObjectKeys(*entry).modelName;
    const String model = name.empty() ? String() : modelFileOf(name);
    // One of eight facings, drawn after the entry is known, so an unknown name uses up no random
    // number.
    const int facing = Random::getInt(8);
    return spawnObjectWithModel(position, facing, model, entryName, false, findFreeSpot);
}

Entity* SpawnSystem::spawnRandomObject(const Position& position)
{
    const World* world = World::instance();
    DatabaseEntry* entry = world ? world->getRandomObjectSpawn(position.level) : nullptr;
    // Goes through the entry's name, so the entry is looked up a second time and its model is
    // handled as for an object asked for by name. The free-spot search is switched on.
    return entry ? spawnObject(entry->getName(), position, true) : nullptr;
}

Entity* SpawnSystem::spawnObjectWithModel(const Position& position, int facing, const String& modelFile,
                                          const String& entryName, bool fromSave, bool findFreeSpot)
{
    FileSystem* files = FileSystem::instance();
    // Asking the manager for a file that does not exist ends the program: look first.
    if (!ResourceManager::instance() || !files || modelFile.empty() || !FileSystem::hasExtension(modelFile, "mdl") ||
        !files->fileExists(modelFile, DirAssets))
        return nullptr;
    // The handle stays in scope until the object is made, so the model pointer taken from it is
    // used only while the handle exists.
    ResourceHandle handle;
    handle.loadResource(modelFile);
    // The cast gives null for a resource that is not a model, and also when the handle holds none.
    const ModelResource* model = dynamic_cast<const ModelResource*>(handle.getResource());
    if (!model)
        return nullptr;
    return spawnObjectFromModel(position, model, facing, entryName, fromSave, findFreeSpot);
}

Entity* SpawnSystem::spawnObjectAtTile(int level, int column, int row, const ModelResource* model, int facing,
                                       const String& entryName, bool fromSave, bool findFreeSpot)
{
    // The rules must exist before tile objects are made, since they are used here without a test.
    const GameRules* rules = GameRules::instance();
    const float tile = rules->TileSize;
    const float grid = rules->GridSize;
    // The tile's corner plus one GridSize on each axis. If TileSize were 64 and GridSize 32,
    // column 3 would give x = 3 * 64 + 32 = 224. Column and row count tiles of the whole level
    // here, not blocks.
    const Position at(level, Vector2(float(column) * tile + grid, float(row) * tile + grid));
    return spawnObjectFromModel(at, model, facing, entryName, fromSave, findFreeSpot);
}

Entity* SpawnSystem::spawnObjectFromModel(const Position& position, const ModelResource* model, int facing,
                                          const String& entryName, bool fromSave, bool findFreeSpot)
{
    if (!database())
        return nullptr;
    // A given entry name wins over the one in the model's settings. Without either, name stays
    // empty, no entry is looked up and the result is null.
    const String& name = !entryName.empty() ? entryName : (model ? model->getSettings().objectType : entryName);
    DatabaseEntry* entry = name.empty() ? nullptr : database()->getEntry(name);
    if (!entry)
        return nullptr;
    ObjectRequest request;
    request.entry = entry;
    request.position = position;
    ResourceManager* manager = ResourceManager::instance();
    // Without a model the file name stays empty, and placeObject then leaves the entity with
    // whatever model it has.
    request.modelFile = model && manager ? manager->getNameOfResource(model) : String();
    request.facing = facing;
    request.fromSave = fromSave;
    request.findFreeSpot = findFreeSpot;
    // A value that matches no row makes createObjectOfType return null.
    const ObjectType type = objectTypeNames().nameToNum(readObjectKeys(*entry).objectType, true, true);
    return createObjectOfType(type, request);
}

// A null result does not have to mean failure: an item that a nearby chest takes in also returns
// null, as no entity is left to place.
Entity* SpawnSystem::createObjectOfType(ObjectType type, const ObjectRequest& request)
{
    // One row per object type. The kinds with a row of their own in the
    // entity-kinds table are made there; the secret and the trigger share the
    // plain entity's kind and are made by their own classes; an item and a
    // monster need the set-up of their own systems.
    using Make = Entity* (*)(SpawnSystem & spawn, const ObjectRequest& request);
    struct ObjectTypeRow {
        ObjectType type;
        Make make;
    };
    // The plus sign turns the lambda, which captures nothing, into the plain function pointer that
    // Make is.
    static const Make makePlainObject = +[](SpawnSystem& spawn, const ObjectRequest& r) {
        return spawn.placeNewObject(makeEntityOfKind(NetworkObjectType::Entity), r);
    };
    static const ObjectTypeRow rows[] = {
        {ObjectType::Normal, makePlainObject},
        {ObjectType::Door,
         +[](SpawnSystem& spawn, const ObjectRequest& r) -> Entity* {
             // A secret door only stands on levels deep enough for secrets.
             if (spawn.context->getLevelDifficulty(r.position.level) < spawn.SecretMinLevel &&
                 readObjectKeys(*r.entry).secret)
                 return nullptr;
             // With a SecretMinLevel of 5, a secret door is refused at difficulty 4 and made at 5.
             // The keys are read only when the level is too shallow, so deeper doors skip that
             // work.
             return spawn.createDoorObject(r);
         }},
        {ObjectType::Torch, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createTorchObject(r); }},
        {ObjectType::Secret, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createSecretObject(r); }},
        {ObjectType::Item,
         +[](SpawnSystem& spawn, const ObjectRequest& r) -> Entity* {
             // The item belongs to this function until a chest or an ItemGround takes it; the
             // failing paths below therefore delete it themselves.
             Item* item = new Item;
             item->setEntry(r.entry);
             // The entry has to be set before this, since the rarity and level passed in are the
             // ones the item holds by now. The modifiers are applied next, and validate judges the
             // finished item.
             spawn.addMagicModifiers(item, item->rarity, item->itemLevel);
             item->applyMagicModifiers();
             if (!item->validate()) {
                 delete item;
                 return nullptr;
             }
             // True means the chest now has the item, so it must not be deleted here, and there is
             // nothing left to put on the ground.
             if (spawn.putItemIntoNearbyChest(item, r.position))
                 return nullptr;
             // Skipped for a restored item, so loading a world does not start the quest from here.
             if (!r.fromSave && item->startQuestOnDrop)
                 spawn.context->createQuest(item->questName, item->count);
             ItemGround* ground = ItemGround::create(r.position, item, false, true, false, r.fromSave);
             if (!ground) {
                 delete item;
                 return nullptr;
             }
             ground->facing = r.facing;
             return ground;
         }},
        {ObjectType::Monster,
         +[](SpawnSystem& spawn, const ObjectRequest& r) -> Entity* {
             GameRules* rules = GameRules::instance();
             // The monster type is found by the entry's own name; the ObjectType key only led to
             // this row.
             MonsterType* monsterType = rules->findMonsterType(r.entry->getName());
             if (!monsterType)
                 return nullptr;
             int level = spawn.getSpawnLevel(monsterType, r.position.level);
             // A restored NPC is put at level 1 whatever getSpawnLevel answered; a newly placed
             // one keeps that answer.
             if (r.fromSave && monsterType->archetype && monsterType->archetype->Npc)
                 level = 1;
             SpawnedMonster* monster = spawn.createMonster(monsterType, monsterType->Rarity, level, false, false,
                                                           r.fromSave);
             Actor* actor = SpawnedMonster::actorOf(monster);
             if (!monster)
                 return nullptr;
             // A model named by the request replaces the one the monster came with; an empty file
             // name leaves that one alone.
             if (actor && !r.modelFile.empty())
                 actor->setModel(r.modelFile);
             // A new monster that cannot be placed is deleted, but a restored one is returned
             // unplaced, in the same way as placeNewObject keeps restored objects.
             if (!spawn.placeMonster(monster, r.position, monsterType, r.fromSave)) {
                 if (r.fromSave && actor)
                     return actor;
                 delete monster;
                 return nullptr;
             }
             if (actor)
                 actor->facing = r.facing;
             return actor;
         }},
        {ObjectType::Chest, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createChestObject(r); }},
        {ObjectType::Trap, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createTrapObject(r); }},
        {ObjectType::Gate, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createGateObject(r); }},
        {ObjectType::Trigger, +[](SpawnSystem& spawn, const ObjectRequest& r) { return spawn.createTriggerObject(r); }},
        {ObjectType::SimpleAnimating, makePlainObject},
    };
    // This checks the number of rows only. A type listed twice while another is left out would
    // still compile, and the missing type would then return null.
    static_assert(sizeof(rows) / sizeof(rows[0]) == size_t(objectTypeCount));
    for (const ObjectTypeRow& row : rows)
        if (row.type == type)
            return row.make(*this, request);
    return nullptr;
}

// Gives the entity its entry, model, spot and level, then hands it to the server. It never
// deletes: on false the entity is still the caller's, and placeNewObject decides what becomes of
// it.
bool SpawnSystem::placeObject(Entity* entity, const ObjectRequest& request)
{
    ServerContext* server = ServerContext::running();
    if (!entity)
        return false;
    // Set first, so that it already holds while the entry, the model and the level set-up are
    // applied.
    entity->restoredFromWorld = request.fromSave;
    entity->setEntry(request.entry);
    if (!request.modelFile.empty())
        entity->setModel(request.modelFile);
    Position at = request.position;
    // The search uses the entity's own collision mask, so it comes after the entry and the model
    // are set. If it finds nothing, the requested spot is used as it is.
    if (request.findFreeSpot) {
        Position free;
        if (server->spatial.findFreePosition(request.position, levelRingCount(request.position.level), free, entity,
                                             false, false, false, entity->getCollisionMask()))
            at = free;
    }
    entity->setPosition(at);
    entity->setGridPosition(at);
    entity->facing = request.facing;
    entity->relocatable = false;
    // Takes the level of the final spot, and runs before the entity joins the game.
    entity->initForLevel(at.level);
    // An answer of -1 means the server did not take the entity.
    return server->addEntity(entity, request.fromSave, false) != -1;
}

// Doors, torches and secrets are finished like plain objects: entry, model,
// spot, facing, level, then into the game. Whatever their own set-up adds (a
// door's second half, its trap) comes from adapting to the level.
Entity* SpawnSystem::placeNewObject(Entity* object, const ObjectRequest& request)
{
    if (placeObject(object, request))
        return object;
    // A restored object is handed back even when the server refused it, so for restored objects a
    // non-null result does not prove that they are in the game.
    if (request.fromSave)
        return object;
    // After this the caller's own pointer is dead. Callers that keep one, like createChestObject
    // and createTrapObject, must look at the returned pointer before using it.
    delete object;
    return nullptr;
}

// Each made by the entity-kinds table's row of its kind, or by its own class
// where it shares the plain entity's kind.
Entity* SpawnSystem::createDoorObject(const ObjectRequest& request)
{
    return placeNewObject(makeEntityOfKind(NetworkObjectType::Door), request);
}
Entity* SpawnSystem::createTorchObject(const ObjectRequest& request)
{
    return placeNewObject(makeEntityOfKind(NetworkObjectType::Torch), request);
}
Entity* SpawnSystem::createSecretObject(const ObjectRequest& request)
{
    return placeNewObject(new Secret, request);
}

// A gate takes no model from the tile; its kind comes from its entry.
Entity* SpawnSystem::createGateObject(const ObjectRequest& request)
{
    // Gates are placed here and not by placeObject: no model is set, relocatable is left alone and
    // initForLevel is not called. A change to the shared steps in placeObject has to be repeated
    // here.
    ServerContext* server = ServerContext::running();
    DatabaseEntry* entry = request.entry;
    if (!entry)
        return nullptr;
    const ObjectKeys keys = readObjectKeys(*entry);
    // GateDown stays when no teleport key applies. An entry with TeleportStart and an offset of 2
    // becomes a NamedGate, because the flag is tested first.
    int kind = GateKind::GateDown;
    if (keys.teleportStart)
        kind = GateKind::NamedGate;
    else if (keys.teleportEnd)
        kind = GateKind::NamedDestination;
    else if (keys.teleportLevelOffset > 0)
        kind = GateKind::LevelOffset;
    auto* gate = Gate::cast(makeEntityOfKind(NetworkObjectType::Gate));
    gate->restoredFromWorld = request.fromSave;
    gate->setEntry(entry);
    gate->gateKind = kind;
    Position at = request.position;
    // As in placeObject, a search without result leaves the gate at the requested spot.
    if (request.findFreeSpot) {
        Position free;
        if (server->spatial.findFreePosition(request.position, levelRingCount(request.position.level), free, gate,
                                             false, false, false, gate->getCollisionMask()))
            at = free;
    }
    gate->setPosition(at);
    gate->setGridPosition(at);
    gate->facing = request.facing;
    // The same ownership rule as in placeNewObject: a refused new gate is deleted, a refused
    // restored one is still returned.
    if (server->addEntity(gate, request.fromSave, false) == -1 && !request.fromSave) {
        delete gate;
        return nullptr;
    }
    return gate;
}
// A chest or a ground trap takes the difficulty of its level as its own.
Entity* SpawnSystem::createChestObject(const ObjectRequest& request)
{
    auto* chest = Chest::cast(makeEntityOfKind(NetworkObjectType::Chest));
    // Entry and level are set ahead of placeNewObject, so that both are in place when initForLevel
    // runs and the chest joins the game. The entry is set again there, to the same value.
    chest->setEntry(request.entry);
    chest->setLevel(context->getLevelDifficulty(request.position.level));
    Entity* made = placeNewObject(chest, request);
    // A new chest turns the way its set-up chose; a restored one the saved way.
    if (made && request.fromSave)
        chest->setFacing(request.facing);
    else if (made)
        chest->collectGroundItems();
    return made;
}

Entity* SpawnSystem::createTrapObject(const ObjectRequest& request)
{
    auto* ground = TrapGround::cast(makeEntityOfKind(NetworkObjectType::TrapGround));
    // As with the chest, entry and level have to be there before the shared placing steps run.
    ground->setEntry(request.entry);
    ground->setLevel(context->getLevelDifficulty(request.position.level));
    Entity* made = placeNewObject(ground, request);
    // The trap itself is created only once its ground object has been through placement. The test
    // also guards the pointer, since a refused new object has been deleted by now.
    if (made)
        ground->createTrap();
    return made;
}

Entity* SpawnSystem::createTriggerObject(const ObjectRequest& request)
{
    return placeNewObject(new Trigger, request);
}

// The nearest chest within 300 that collects lying items takes the item.
bool SpawnSystem::putItemIntoNearbyChest(Item* item, const Position& position)
{
    // On false the item still belongs to the caller, who then puts it on the ground.
    ServerContext* server = ServerContext::running();
    if (!item)
        return false;
    Array<Entity*> found;
    server->spatial.getEntitiesInRadius(position, 300.0f, false, found);
    Chest* nearest = nullptr;
    float best = 0.0f;
    for (Entity* entity : found) {
        auto* chest = Chest::cast(entity);
        if (!chest)
            continue;
        const float distance = chest->position.getDistanceTo(position);
        // The first chest found sets the mark and only a strictly nearer one replaces it, so of
        // two at equal distance the earlier in the list stays. Chests at 120, 80 and 80 leave the
        // second.
        if (!nearest || distance < best) {
            nearest = chest;
            best = distance;
        }
    }
    // Only the nearest chest is asked. If it declines, chests further away are not tried.
    return nearest && nearest->collectItem(item, position);
}

void SpawnSystem::addAdditionalObjects(Entity* entity)
{
    DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
    if (!entry)
        return;
    const ObjectKeys keys = readObjectKeys(*entry);
    const float chance = keys.addAdditionalChance;
    // A chance of 1 or more would never stop adding.
    if (!(chance > 0.0f && chance < 1.0f))
        return;
    String name = keys.addAdditionalObject;
    if (name.empty())
        name = entry->getName();
    // Drawn once before the loop: the copies lie on one circle around the entity, each in a
    // direction of its own.
    const float distance = Random::getFloatRange(keys.addAdditionalMinDistance, keys.addAdditionalMaxDistance);
    // Each success earns another draw, so the tries average chance / (1 - chance): about 1 for a
    // chance of 0.5 and about 3 for 0.75.
    while (chance > Random::getFloat(1.0f)) {
        Position at = entity->position;
        const Vector2 direction = randomUnitVector2();
        at.x += direction.x * distance;
        at.y += direction.y * distance;
        // The flag marks the copy as an extra one. A copy that could not be made is passed over
        // and the draws go on.
        if (Entity* copy = context->spawnObject(name, at, true))
            copy->additionalObject = true;
    }
}

void SpawnSystem::spawnTileObjects(int level, int column, int row, bool respawn, DatabaseEntry* specialRoom)
{
    const World* world = World::instance();
    Level* found = world ? world->getLevel(level) : nullptr;
    const AreaResource* area = found ? found->getAreaResource() : nullptr;
    const GameRules* rules = GameRules::instance();
    if (!area)
        return;
    // Column and row count blocks here. With 8 blocks in a row, column 2 of row 3 is block 2 + 3 *
    // 8 = 26. A negative answer means that nothing is to be made there.
    const int block = found->getBlockAt(column + row * Level::getBlocksPerRow());
    if (block < 0)
        return;
    const int width = rules->BlockTileWidth, height = rules->BlockTileHeight;
    FileSystem* files = FileSystem::instance();
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            // Set anew for each cell, so no facing carries over from the cell before.
            int facing = 4;
            const int object = area->getTileObject(block, x, y, facing);
            // Asked before the index is tested, so getObjectName has to accept a negative index.
            const String& modelFile = area->getObjectName(object);
            if (object < 0 || !files || !FileSystem::hasExtension(modelFile, "mdl") ||
                !files->fileExists(modelFile, DirAssets))
                continue;
            ResourceHandle handle;
            handle.loadResource(modelFile);
            const ModelResource* model = dynamic_cast<const ModelResource*>(handle.getResource());
            // Scenery models without an object entry are the collision grid's, not entities.
            if (!model || model->getSettings().objectType.empty())
                continue;
            // Turns the cell of the block into a tile of the level: with blocks 20 tiles wide, x =
            // 5 in column 2 is tile 45. The empty entry name lets the model's own objectType
            // choose the entry.
            Entity* made = spawnObjectAtTile(level, column * width + x, row * height + y, model, facing, String(),
                                             false, false);
            if (!made)
                continue;
            // Whether an object may come back is a question for the finished object, so it is made
            // first and taken out again if not. It is already in the game, hence removeEntity and
            // not delete.
            if (respawn && !made->canRespawn()) {
                ServerContext* server = ServerContext::running();
                server->removeEntity(made, true);
                continue;
            }
            // Every door made here gets the room entry as it came, null included.
            if (Door* door = Door::cast(made))
                door->setSpecialRoom(specialRoom);
        }
}

// ---- Chest contents ----

void SpawnSystem::dropChestItems(const ChestContents& chest, int moneyBonus, int countBonus, int rarityBonus,
                                 float breakChance)
{
    // Copies, because breakage lowers them while the chest's contents stay const.
    int minimum = chest.minItems, maximum = chest.maxItems;
    ServerContext* server = ServerContext::running();
    // The first test avoids a random draw when nothing can break.
    if (breakChance > 0.0f && breakChance > Random::getFloat(1.0f)) {
        // At a chance of 1 or more everything is lost and nothing drops, not even the guaranteed
        // item. Below that, one item at most is lost: a range of 2 to 4 becomes 1 to 3.
        if (breakChance >= 1.0f) {
            server->messages.broadcastMessage("$$AllItemsInChestBroken$$", 3, true);
            return;
        }
        server->messages.broadcastMessage("$$ItemInChestBroken$$", 3, true);
        --minimum;
        --maximum;
    }
    // Used for the normal drop and for the extra tries below, so both get the same magic bonus.
    const int bonus = rarityBonus + chest.increasedMagicChance;
    // Filled by dropItems and only looked through here, to see whether the guarantee is already
    // met.
    Array<Item*> dropped;
    dropItems(chest.itemChance, minimum, maximum, chest.level, moneyBonus, countBonus, bonus, 1.0f, chest.position,
              nullptr, false, &dropped);
    // A bar of Normal or lower asks for nothing special, so the ordinary drop is enough.
    if (chest.atLeastOneOrAboveRarity <= ItemRarity::Normal)
        return;
    for (const Item* item : dropped)
        if (item->rarity >= chest.atLeastOneOrAboveRarity)
            return;
    // The limit keeps a chest for which no fitting item can be made from looping forever; after
    // ten failures the chest goes without one.
    constexpr int tries = 10;
    for (int i = 0; i < tries; ++i)
        if (dropRandomItem(chest.level, chest.position, nullptr, moneyBonus, bonus, false,
                           chest.atLeastOneOrAboveRarity))
            return;
}
