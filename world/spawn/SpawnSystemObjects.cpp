// Objects made from database entries and from the object markers of area
// blocks: plain and animated objects, ground items and monsters here, the
// other object kinds through their own factories; extra copies that some
// entries ask for; and what an opened chest drops.

#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Entity.h"
#include "entities/Gate.h"
#include "entities/Secret.h"
#include "entities/Torch.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "render/model/ModelResource.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/AreaFile.h"
#include "world/Level.h"
#include "world/spawn/SpawnSystem.h"
#include "world/World.h"

namespace {

// The free-spot search covers a level row of cells.
int levelRingCount(int level)
{
    const World* world = World::instance();
    const Level* found = world ? world->getLevel(level) : nullptr;
    return found ? found->getCellsPerRow() : 8;
}

Database* database() { return Database::instance(); }

// An entry names its model by its path under "Models", and the starter
// entries leave out the file type: a name without one means the model file.
// A name with another file type stays as it is and is refused when loaded.
String modelFileOf(const String& modelName)
{
    String file = FileSystem::prependDirectory("Models", modelName);
    if (FileSystem::getExtension(file).empty())
        FileSystem::appendExtension("mdl", file);
    return file;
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
    if (!spawner || !entry)
        return nullptr;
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
    if (level < 0)
        level = getLevelDifficulty(position.level);
    DatabaseEntry* entry = world ? world->getRandomTrapSpawn(position.level) : nullptr;
    if (!entry || entry->getString("ModelName").empty())
        return nullptr;
    const int trapLevel = spawner->rollItemLevel(level, spawner->MinItemDropLevelSpread,
                                                 spawner->MaxItemDropLevelSpread, ItemRarity::Common,
                                                 spawner->ItemDropAboveBaseLevel,
                                                 spawner->MaxItemDropLevelAboveBase, false);
    return TrapGround::create(entry, position, trapLevel, true);
}

Entity* SpawnContext::spawnRandomObject(const Position& position)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    return spawner ? spawner->spawnRandomObject(position) : nullptr;
}

void SpawnContext::spawnTileObjects(int level, int column, int row, bool respawn, DatabaseEntry* specialRoom)
{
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
    DatabaseEntry* entry = database() && !entryName.empty() ? database()->getEntry(entryName) : nullptr;
    if (!entry)
        return nullptr;
    const String& name = entry->getString("ModelName");
    const String model = name.empty() ? String() : modelFileOf(name);
    const int facing = Random::getInt(8);
    return spawnObjectWithModel(position, facing, model, entryName, false, findFreeSpot);
}

Entity* SpawnSystem::spawnRandomObject(const Position& position)
{
    const World* world = World::instance();
    DatabaseEntry* entry = world ? world->getRandomObjectSpawn(position.level) : nullptr;
    return entry ? spawnObject(entry->getName(), position, true) : nullptr;
}

Entity* SpawnSystem::spawnObjectWithModel(const Position& position, int facing, const String& modelFile,
                                          const String& entryName, bool fromSave, bool findFreeSpot)
{
    FileSystem* files = FileSystem::instance();
    // Asking the manager for a file that does not exist ends the program: look first.
    if (!ResourceManager::instance() || !files || modelFile.empty() ||
        !FileSystem::hasExtension(modelFile, "mdl") || !files->fileExists(modelFile, DirAssets))
        return nullptr;
    ResourceHandle handle;
    handle.loadResource(modelFile);
    const ModelResource* model = dynamic_cast<const ModelResource*>(handle.getResource());
    if (!model)
        return nullptr;
    return spawnObjectFromModel(position, model, facing, entryName, fromSave, findFreeSpot);
}

Entity* SpawnSystem::spawnObjectAtTile(int level, int column, int row, const ModelResource* model, int facing,
                                       const String& entryName, bool fromSave, bool findFreeSpot)
{
    const GameRules* rules = GameRules::instance();
    const float tile = rules ? rules->TileSize : 0.0f;
    const float grid = rules ? rules->GridSize : 0.0f;
    const Position at(level, Vector2(float(column) * tile + grid, float(row) * tile + grid));
    return spawnObjectFromModel(at, model, facing, entryName, fromSave, findFreeSpot);
}

Entity* SpawnSystem::spawnObjectFromModel(const Position& position, const ModelResource* model, int facing,
                                          const String& entryName, bool fromSave, bool findFreeSpot)
{
    if (!database())
        return nullptr;
    const String& name = !entryName.empty() ? entryName : (model ? model->getSettings().objectType : entryName);
    DatabaseEntry* entry = name.empty() ? nullptr : database()->getEntry(name);
    if (!entry)
        return nullptr;
    ObjectRequest request;
    request.entry = entry;
    request.position = position;
    ResourceManager* manager = ResourceManager::instance();
    request.modelFile = model && manager ? manager->getNameOfResource(model) : String();
    request.facing = facing;
    request.fromSave = fromSave;
    request.findFreeSpot = findFreeSpot;
    const ObjectType type = objectTypeNames().nameToNum(entry->getString("ObjectType"), true, true);
    return createObjectOfType(type, request);
}

Entity* SpawnSystem::createObjectOfType(ObjectType type, const ObjectRequest& request)
{
    switch (type) {
    case ObjectType::Normal:
    case ObjectType::SimpleAnimating: {
        auto* object = new Entity;
        if (!placeObject(object, request)) {
            if (request.fromSave)
                return object;
            delete object;
            return nullptr;
        }
        return object;
    }
    case ObjectType::Item: {
        Item* item = new Item;
        item->setEntry(request.entry);
        addMagicModifiers(item, item->rarity, item->itemLevel);
        item->applyMagicModifiers();
        if (!item->validate()) {
            delete item;
            return nullptr;
        }
        if (putItemIntoNearbyChest(item, request.position))
            return nullptr;
        if (!request.fromSave && item->startQuestOnDrop)
            context->createQuest(item->questName, item->count);
        ItemGround* ground = ItemGround::create(request.position, item, false, true, false, request.fromSave);
        if (!ground) {
            delete item;
            return nullptr;
        }
        ground->facing = request.facing;
        return ground;
    }
    case ObjectType::Monster: {
        GameRules* rules = GameRules::instance();
        MonsterType* type_ = rules ? rules->findMonsterType(request.entry->getName()) : nullptr;
        if (!type_)
            return nullptr;
        int level = getSpawnLevel(type_, request.position.level);
        if (request.fromSave && type_->archetype && type_->archetype->Npc)
            level = 1;
        SpawnedMonster* monster = createMonster(type_, type_->Rarity, level, false, false, request.fromSave);
        Actor* actor = dynamic_cast<Actor*>(monster);
        if (!monster)
            return nullptr;
        if (actor && !request.modelFile.empty())
            actor->setModel(request.modelFile);
        if (!placeMonster(monster, request.position, type_, request.fromSave)) {
            if (request.fromSave && actor)
                return actor;
            delete monster;
            return nullptr;
        }
        if (actor)
            actor->facing = request.facing;
        return actor;
    }
    case ObjectType::Door: {
        // A secret door only stands on levels deep enough for secrets.
        if (context->getLevelDifficulty(request.position.level) < SecretMinLevel &&
            request.entry->getBool("Secret"))
            return nullptr;
        return createDoorObject(request);
    }
    case ObjectType::Torch: return createTorchObject(request);
    case ObjectType::Secret: return createSecretObject(request);
    case ObjectType::Chest: return createChestObject(request);
    case ObjectType::Trap: return createTrapObject(request);
    case ObjectType::Gate: return createGateObject(request);
    case ObjectType::Trigger: return createTriggerObject(request);
    }
    return nullptr;
}

bool SpawnSystem::placeObject(Entity* entity, const ObjectRequest& request)
{
    Game* game = Game::instance();
    if (!entity || !game)
        return false;
    entity->restoredFromWorld = request.fromSave;
    entity->setEntry(request.entry);
    if (!request.modelFile.empty())
        entity->setModel(request.modelFile);
    Position at = request.position;
    if (request.findFreeSpot) {
        Position free;
        if (game->findFreePosition(request.position, levelRingCount(request.position.level), free, entity, false,
                                   false, false, entity->getCollisionMask()))
            at = free;
    }
    entity->setPosition(at);
    entity->setGridPosition(at);
    entity->facing = request.facing;
    entity->relocatable = false;
    entity->initForLevel(at.level);
    return game->addEntity(entity, request.fromSave, false) != -1;
}

// Doors, torches and secrets are finished like plain objects: entry, model,
// spot, facing, level, then into the game. Whatever their own set-up adds (a
// door's second half, its trap) comes from adapting to the level.
Entity* SpawnSystem::placeNewObject(Entity* object, const ObjectRequest& request)
{
    if (placeObject(object, request))
        return object;
    if (request.fromSave)
        return object;
    delete object;
    return nullptr;
}

Entity* SpawnSystem::createDoorObject(const ObjectRequest& request) { return placeNewObject(new Door, request); }
Entity* SpawnSystem::createTorchObject(const ObjectRequest& request) { return placeNewObject(new Torch, request); }
Entity* SpawnSystem::createSecretObject(const ObjectRequest& request) { return placeNewObject(new Secret, request); }

// A gate takes no model from the tile; its kind comes from its entry.
Entity* SpawnSystem::createGateObject(const ObjectRequest& request)
{
    Game* game = Game::instance();
    DatabaseEntry* entry = request.entry;
    if (!game || !entry)
        return nullptr;
    int kind = GateKind::GateDown;
    if (entry->getBool("TeleportStart"))
        kind = GateKind::NamedGate;
    else if (entry->getBool("TeleportEnd"))
        kind = GateKind::NamedDestination;
    else if (entry->getInt("TeleportLevelOffset") > 0)
        kind = GateKind::LevelOffset;
    auto* gate = new Gate;
    gate->restoredFromWorld = request.fromSave;
    gate->setEntry(entry);
    gate->gateKind = kind;
    Position at = request.position;
    if (request.findFreeSpot) {
        Position free;
        if (game->findFreePosition(request.position, levelRingCount(request.position.level), free, gate, false,
                                   false, false, gate->getCollisionMask()))
            at = free;
    }
    gate->setPosition(at);
    gate->setGridPosition(at);
    gate->facing = request.facing;
    if (game->addEntity(gate, request.fromSave, false) == -1 && !request.fromSave) {
        delete gate;
        return nullptr;
    }
    return gate;
}
// A chest or a ground trap takes the difficulty of its level as its own.
Entity* SpawnSystem::createChestObject(const ObjectRequest& request)
{
    auto* chest = new Chest;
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
    auto* ground = new TrapGround;
    ground->setEntry(request.entry);
    ground->setLevel(context->getLevelDifficulty(request.position.level));
    Entity* made = placeNewObject(ground, request);
    if (made)
        ground->createTrap();
    return made;
}

Entity* SpawnSystem::createTriggerObject(const ObjectRequest& request) { return placeNewObject(new Trigger, request); }

// The nearest chest within 300 that collects lying items takes the item.
bool SpawnSystem::putItemIntoNearbyChest(Item* item, const Position& position)
{
    Game* game = Game::instance();
    if (!game || !item)
        return false;
    Array<Entity*> found;
    game->getEntitiesInRadius(position, 300.0f, false, found);
    Chest* nearest = nullptr;
    float best = 0.0f;
    for (Entity* entity : found) {
        auto* chest = Chest::cast(entity);
        if (!chest)
            continue;
        const float distance = chest->position.getDistanceTo(position);
        if (!nearest || distance < best) {
            nearest = chest;
            best = distance;
        }
    }
    return nearest && nearest->collectItem(item, position);
}

void SpawnSystem::addAdditionalObjects(Entity* entity)
{
    DatabaseEntry* entry = entity ? entity->getEntry() : nullptr;
    if (!entry)
        return;
    const float chance = entry->getFloat("AddAdditionalChance");
    // A chance of 1 or more would never stop adding.
    if (!(chance > 0.0f && chance < 1.0f))
        return;
    String name = entry->getString("AddAdditionalObject");
    if (name.empty())
        name = entry->getName();
    const float distance =
        Random::getFloatRange(entry->getFloat("AddAdditionalMinDistance"), entry->getFloat("AddAdditionalMaxDistance"));
    while (chance > Random::getFloat(1.0f)) {
        Position at = entity->position;
        const Vector2 direction = randomUnitVector2();
        at.x += direction.x * distance;
        at.y += direction.y * distance;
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
    if (!area || !rules)
        return;
    const int block = found->getBlockAt(column + row * Level::getBlocksPerRow());
    if (block < 0)
        return;
    const int width = rules->BlockTileWidth, height = rules->BlockTileHeight;
    FileSystem* files = FileSystem::instance();
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            int facing = 4;
            const int object = area->getTileObject(block, x, y, facing);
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
            Entity* made = spawnObjectAtTile(level, column * width + x, row * height + y, model, facing, String(),
                                             false, false);
            if (!made)
                continue;
            if (respawn && !made->canRespawn()) {
                if (Game* game = Game::instance())
                    game->removeEntity(made, true);
                continue;
            }
            if (Door* door = Door::cast(made))
                door->setSpecialRoom(specialRoom);
        }
}

// ---- Chest contents ----

void SpawnSystem::dropChestItems(const ChestContents& chest, int moneyBonus, int countBonus, int rarityBonus,
                                 float breakChance)
{
    int minimum = chest.minItems, maximum = chest.maxItems;
    Game* game = Game::instance();
    if (breakChance > 0.0f && breakChance > Random::getFloat(1.0f)) {
        if (breakChance >= 1.0f) {
            if (game)
                game->broadcastMessage("$$AllItemsInChestBroken$$", 3, true);
            return;
        }
        if (game)
            game->broadcastMessage("$$ItemInChestBroken$$", 3, true);
        --minimum;
        --maximum;
    }
    const int bonus = rarityBonus + chest.increasedMagicChance;
    Array<Item*> dropped;
    dropItems(chest.itemChance, minimum, maximum, chest.level, moneyBonus, countBonus, bonus, 1.0f, chest.position,
              nullptr, false, &dropped);
    if (chest.atLeastOneOrAboveRarity <= ItemRarity::Normal)
        return;
    for (const Item* item : dropped)
        if (item->rarity >= chest.atLeastOneOrAboveRarity)
            return;
    constexpr int tries = 10;
    for (int i = 0; i < tries; ++i)
        if (dropRandomItem(chest.level, chest.position, nullptr, moneyBonus, bonus, false,
                           chest.atLeastOneOrAboveRarity))
            return;
}
