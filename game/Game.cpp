/*
 * Builds and tears down the running game, and takes entities into the world and out of it. An
 * entity added gets a table slot, then its number, then its place in the spatial grid;
 * releaseEntitySlot undoes these and cancels its queued events. Most removals go through the event
 * queue, so the entity lives until the queue next runs. The per-level records note which blocks
 * have spawned, and purgeEntities uses them to empty the level left alone longest when the table
 * fills up.
 */
#include "game/Game.h"

#include <algorithm>

#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/Chest.h"
#include "entities/CombatSystem.h"
#include "entities/Entity.h"
#include "entities/EntityKinds.h"
#include "entities/Player.h"
#include "entities/Sentient.h"
#include "entities/Trap.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/GameCommands.h"
#include "game/GameSystems.h"
#include "game/PersistentPlayerList.h"
#include "rules/GameRules.h"

Game* Game::instance_ = nullptr;

// ---------------------------------------------------------------- level records

GameLevelData::GameLevelData() = default;

// Sizes the block sets on first use. Later calls return at once, so the bits already set survive.
void GameLevelData::initialise()
{
    if (initialised)
        return;
    GameRules* rules = GameRules::instance();
    int blocks = rules->blocksPerLevelX * rules->blocksPerLevelY;
    spawnedBlocks.resize(blocks);
    spawnedBeforeBlocks.resize(blocks);
    fixedSpawnBlocks.resize(blocks);
    specialRoomBlocks.resize(blocks);
    initialised = true;
}

bool GameLevelData::hasBeenSpawned(int block) const
{
    return spawnedBlocks.test(block);
}

bool GameLevelData::hasBeenSpawnedBefore(int block) const
{
    return spawnedBeforeBlocks.test(block);
}

void GameLevelData::markFixedSpawn(int block)
{
    // The block sets have no size until this has run, so it must come before the set.
    initialise();
    fixedSpawnBlocks.set(block);
}

bool GameLevelData::isFixedSpawn(int block) const
{
    return fixedSpawnBlocks.test(block);
}

// ---------------------------------------------------------------- life cycle

void Game::create()
{
    if (instance_)
        return;
    // The registry first: the systems register themselves when made. Then
    // the factions, before the game: the world's reset reloads them.
    GameEventData::create();
    FactionSystem::create();
    // instance_ stays null until the constructor returns, so code run by the constructor can't
    // reach the game through it.
    instance_ = new Game;
    if (!EntityBase::getModelCatalog())
        EntityBase::setModelCatalog(getModelLink());
    Listener::registerClass("Listener", String(), &Listener::registerEvents, &Listener::registerHandlers);
    registerEntityClasses();
    CombatSystem::create();
    StatSystem::create();
    PersistentPlayerList::create();
    registerGameCommands();
    // The replication baselines follow.
    instance_->buildBaselines();
}

void Game::destroy()
{
    if (!instance_)
        return;
    PersistentPlayerList::destroy();
    StatSystem::destroy();
    CombatSystem::destroy();
    GameEventData::destroy();
    delete instance_;
    instance_ = nullptr;
    // The factions outlast the game because its destructor runs reset, which has them reload.
    FactionSystem::destroy();
    // The baselines' child objects went back to the shared pool; nothing else holds them.
    PackedDataObject::freePool();
    // Only the catalog that create installs is taken down; one set by someone else stays.
    if (EntityBase::getModelCatalog() == getModelLink())
        EntityBase::setModelCatalog(nullptr);
}

Game::Game()
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        numActiveVar = vars->find("ai_numActive", "0", true);
    registerLevelCallbacks();
    setRunningWorldLookup(&Game::runningWorld);
    taxTimer.setRegistered();
    questBoard.schedule.registerTimers();
    tuning.purgeTimer.setRegistered();
    loadGameSystem();
    weather.load();
    reset();
}

Game::~Game()
{
    reset();
    // Pointers into the game must not outlive it.
    if (instance_ == this)
        instance_ = nullptr;
}

// Brings the game back to an empty world. The constructor and the destructor both run it, so it
// has to work on a game that has never held a world as well as on a full one.
void Game::reset()
{
    clock.frameTime = 0.0f;
    adventureBegun = false;
    victory.reset();
    worldCreated = false;
    tuning.numCovenantPositions = tuning.covenantPositions.count();
    townLevel = -1;
    clock.time = Time();
    creation.numAiCovenants = 0;
    loadedLevels.clear();
    creation.secretChestPlaced.clear();

    // Events go before and after the entities: deleting an entity may post more.
    events.clear();
    table.clear();
    spatial.forgetLargestRadius();
    events.clear();
    levelData.clear();
    players.clear();
    questBoard.deleteQuests();
    covenants.clear();
    // Every world starts from the database's factions; a loaded one lays its own over them.
    if (FactionSystem* factions = FactionSystem::instance())
        factions->reloadFactions();
    creation.clearWorldModifiers();
    weather.reset();
    townNpcs.clear();
    tutor = nullptr;
    passages.reset();
    clock.timeOfDay = double(Random::getFloat(24.0f));
    day = 0;
    lastRaidTarget = -1;
    questBoard.schedule.initialQuestsPending = false;
    FoodPriceMult = DrinkPriceMult = ItemPriceMult = 1.0f;
    lastActorHid = false;
    crimeQueue.clear();
    npcFighters.clear();
    uniquePlayers.clear();
}

// Replaces all level records with count empty ones, a negative count giving none. Each gets its
// entity grid here, while its block sets wait for initialise.
void Game::sizeLevelRecords(int count)
{
    levelData.clear();
    if (count < 0)
        count = 0;
    // The grid spans one level in world units (start-up copies the size from the rules).
    float width = worldGrid().levelWidth;
    float height = worldGrid().levelHeight;
    levelData.resize(size_t(count));
    for (GameLevelData& record : levelData)
        record.entityGrid = std::make_unique<QuadTree<int>>(0.0f, 0.0f, width, height, 10, 4);
    passages.sizeSecretChests(count);
    creation.secretChestPlaced.resize(count);
}

// Null for an index outside the records. The pointer holds only until sizeLevelRecords or reset
// clears them.
GameLevelData* Game::getLevelData(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < levelData.count() ? &levelData[size_t(levelIndex)] : nullptr;
}

// ---------------------------------------------------------------- entity table

int Game::addEntity(Entity* entity, bool loading, bool allowPurge)
{
    if (!entity)
        return -1;
    const int chosen = table.chooseSlot(clock.time);
    if (chosen == -1) {
        if (allowPurge) {
            purgeEntities(true);
            // The retry passes false for allowPurge, so a table that is still full ends in -1
            // instead of recursing for ever.
            return addEntity(entity, loading, false);
        }
        logPrint("Couldn't add entity, too many entities\n");
        return -1;
    }
    table.occupy(chosen, entity);
    // addPlayer runs before the entity has been given this slot's number, so it can't rely on
    // entityNumber.
    if (entity->kind() == NetworkObjectType::Player)
        addPlayer(entity);
    entity->entityNumber = chosen;
    entity->addedToGame(loading);
    spatial.gridAdd(entity);
    return chosen;
}

// Takes the entity out of the game without deleting it; that is left to the caller.
void Game::releaseEntitySlot(Entity* entity)
{
    if (!entity)
        return;
    int index = players.find(entity);
    if (index != -1) {
        // The entry is nulled, not erased, so the other players keep their indexes. Loops over
        // players must expect nulls.
        players[size_t(index)] = nullptr;
        getWorld()->removeViewer(entity->entityNumber);
    }
    int number = entity->entityNumber;
    table.vacate(entity, clock.time);
    events.cancelAllOf(entity);
    spatial.gridRemove(entity);
    messages.removeFromClients(number);
}

void Game::removeEntity(Entity* entity, bool now)
{
    if (!entity)
        return;
    if (now) {
        releaseEntitySlot(entity);
        delete entity;
        return;
    }
    // With no delay the event falls due at the queue's next run, or the one after if posted by a
    // handler. Until then the entity keeps its slot and can still be looked up.
    Event* event = Entity::makeEvent(Entity::deleteEvent);
    if (event)
        events.post(event, entity, 0.0f);
}

void Game::removeEntityLeavingBody(Entity* actor)
{
    // A town person leaves a body holding what it carried; others leave none.
    if (Actor* person = Actor::cast(actor))
        Chest::createDeadBody(person, person->position, true);
    removeEntity(actor, false);
}

// Clears out the least recently visited level that yields anything to remove. A forced call skips
// both the timer and the threshold.
void Game::purgeEntities(bool force)
{
    if (!tuning.purgeTimer.isActive())
        tuning.purgeTimer.restart();
    if (!force && !tuning.purgeTimer.isExpired())
        return;
    // Without a threshold (no tuning entry) only a forced purge runs.
    if (!force && (tuning.purgeThreshold <= 0.0f || float(table.count()) < float(maxEntities) * tuning.purgeThreshold))
        return;

    for (;;) {
        int chosen = -1;
        for (int i = 1; i < levelData.count(); ++i) {
            const GameLevelData& record = levelData[size_t(i)];
            if (!record.initialised || record.keptBlockCount <= 0)
                continue;
            // A level stamped with the current time was visited or purged this tick. The stamp set
            // at the end of each round therefore keeps a level from being chosen twice, which is
            // what ends the outer loop.
            if (record.lastVisited == clock.time || loadedLevels.find(i) != -1)
                continue;
            if (!getWorld()->canBePurged(i))
                continue;
            // The smallest stamp; on equal stamps the later level.
            if (chosen == -1 || !(levelData[size_t(chosen)].lastVisited < record.lastVisited))
                chosen = i;
        }
        if (chosen == -1)
            return;

        GameLevelData& record = levelData[size_t(chosen)];
        // Fixed blocks that have spawned stay marked; the rest lose their mark, so hasBeenSpawned
        // answers false for them. With no block kept, the level is not picked again until its
        // count rises.
        int kept = 0;
        for (int b = 0; b < record.spawnedBlocks.size(); ++b) {
            if (record.spawnedBlocks.test(b) && record.fixedSpawnBlocks.test(b))
                ++kept;
            else
                record.spawnedBlocks.set(b, false);
        }
        record.keptBlockCount = kept;
        record.pendingRespawns.clear();
        Array<int> numbers;
        if (record.entityGrid)
            record.entityGrid->getAllLeaves(numbers);
        int purged = 0;
        GameRules* rules = GameRules::instance();
        for (int number : numbers) {
            // The grid holds numbers, not pointers, so one may name an empty slot.
            Entity* entity = table.get(number);
            if (!entity || !entity->canPurge())
                continue;
            if (rules->blocksPerLevelX > 0 && rules->levelWidth > 0.0f && rules->levelHeight > 0.0f) {
                // Finds the block the entity stands in. On a level 100 by 100 with 10 by 10
                // blocks, x 37 and y 52 give column 3 and row 5, so block 53. Entities in fixed
                // blocks stay, in step with the marks kept above.
                int column = int(entity->position.x / (rules->levelWidth / float(rules->blocksPerLevelX)));
                int row = int(entity->position.y / (rules->levelHeight / float(rules->blocksPerLevelY)));
                if (record.fixedSpawnBlocks.test(row * rules->blocksPerLevelX + column))
                    continue;
            }
            removeEntity(entity, false);
            ++purged;
        }
        record.lastVisited = clock.time;
        // One level that gave something up is enough; a level with nothing to remove sends the
        // search on to the next oldest.
        if (purged > 0)
            break;
    }
    tuning.purgeTimer.restart();
}

// Makes a hidden, non-solid entity that is deleted after its lifetime. The table owns it, so the
// caller must not delete it or keep the pointer beyond that time. Null when no slot was found.
Entity* Game::spawnTemporaryEntity(const String& modelName, const Position& place, float lifetime)
{
    auto* entity = new Entity;
    entity->setModel(modelName);
    entity->setPosition(place);
    if (addEntity(entity, false, true) == -1) {
        delete entity;
        return nullptr;
    }
    entity->flags |= EntityFlags::HideModel;
    entity->solid = false;
    if (Event* event = Entity::makeEvent(Entity::deleteEvent))
        events.post(event, entity, lifetime);
    return entity;
}
