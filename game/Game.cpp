#include "game/Game.h"

#include <algorithm>

#include "covenants/FactionSystem.h"
#include "entities/Chest.h"
#include "entities/CombatSystem.h"
#include "entities/Entity.h"
#include "entities/EntityKinds.h"
#include "entities/Sentient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Trap.h"
#include "game/GameCommands.h"
#include "game/GameSystems.h"
#include "game/PersistentPlayerList.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"

Game* Game::instance_ = nullptr;

// ---------------------------------------------------------------- level records

GameLevelData::GameLevelData() = default;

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

bool GameLevelData::hasBeenSpawned(int block) const { return spawnedBlocks.test(block); }

bool GameLevelData::hasBeenSpawnedBefore(int block) const { return spawnedBeforeBlocks.test(block); }

void GameLevelData::markFixedSpawn(int block)
{
    initialise();
    fixedSpawnBlocks.set(block);
}

bool GameLevelData::isFixedSpawn(int block) const { return fixedSpawnBlocks.test(block); }

// ---------------------------------------------------------------- life cycle

void Game::create()
{
    if (instance_)
        return;
    // The registry first: the systems register themselves when made. Then
    // the factions, before the game: the world's reset reloads them.
    GameEventData::create();
    FactionSystem::create();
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
    FactionSystem::destroy();
    // The baselines' child objects went back to the shared pool; nothing else holds them.
    PackedDataObject::freePool();
    if (EntityBase::getModelCatalog() == getModelLink())
        EntityBase::setModelCatalog(nullptr);
}

Game::Game() : entities(size_t(maxEntities))
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        numActiveVar = vars->find("ai_numActive", "0", true);
    registerLevelCallbacks();
    setRunningWorldLookup(&Game::runningWorld);
    numCovenantPositions = 0;
    taxTimer.setRegistered();
    newQuestTimer.setRegistered();
    newEventTimer.setRegistered();
    deleteOldQuestsTimer.setRegistered();
    purgeTimer.setRegistered();
    winConfirmTimer.setRegistered();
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

void Game::reset()
{
    frameTime = 0.0f;
    adventureBegun = adventureOver = townSavedGiven = alliedVictoryOffered = false;
    adventureWon = adventureLost = winPending = winConfirmed = false;
    worldCreated = false;
    numCovenantPositions = covenantPositions.count();
    townLevel = -1;
    gameTime = Time();
    numAiCovenants = 0;
    loadedLevels.clear();
    secretChestFound.clear();
    secretChestPlaced.clear();
    secretLevelsLedTo = 0;

    // Events go before and after the entities: deleting an entity may post more.
    clearEvents();
    for (GameEntityData& slot : entities) {
        Entity* entity = slot.entity;
        slot.entity = nullptr;
        slot.freedAt = Time();
        if (entity) {
            // The grids are about to go: the entity leaves without touching them.
            entity->entityNumber = -1;
            delete entity;
        }
    }
    firstOpenSlot = 0;
    largestEntityRadius = 0.0f;
    clearEvents();
    levelData.clear();
    players.clear();
    deleteQuests();
    deleteCovenants();
    // Every world starts from the database's factions; a loaded one lays its own over them.
    if (FactionSystem* factions = FactionSystem::instance())
        factions->reloadFactions();
    clearWorldModifiers();
    weather.reset();
    townNpcs.clear();
    mainGate = nullptr;
    timeOfDay = double(Random::getFloat(24.0f));
    day = 0;
    lastRaidTarget = -1;
    initialQuestsPending = false;
    FoodPriceMult = DrinkPriceMult = ItemPriceMult = 1.0f;
    lastActorHid = false;
    unlocks.clear();
    hardestQuestScore = -1;
    hardestQuestTitle.clear();
    toughestKillScore = -1;
    toughestKillName.clear();
    questsSolved = questsFailed = questsFailedFlagged = townNpcsLost = 0;
    crimeQueue.clear();
    npcFighters.clear();
    uniquePlayers.clear();
}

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
    secretChestFound.resize(count);
    secretChestPlaced.resize(count);
}

GameLevelData* Game::getLevelData(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < levelData.count() ? &levelData[size_t(levelIndex)] : nullptr;
}

// ---------------------------------------------------------------- entity table

int Game::addEntity(Entity* entity, bool loading, bool allowPurge)
{
    if (!entity)
        return -1;
    int chosen = -1;
    Time oldest;
    bool haveOldest = false;
    const bool restoring =
        restoringSlot >= 0 && restoringSlot < maxEntities && !entities[size_t(restoringSlot)].entity;
    if (restoring)
        chosen = restoringSlot;
    restoringSlot = -1;
    for (int i = firstOpenSlot; i < maxEntities && !restoring; ++i) {
        const GameEntityData& slot = entities[size_t(i)];
        if (slot.entity)
            continue;
        Time age = gameTime - slot.freedAt;
        if (age >= Time().setSeconds(slotReuseSeconds)) {
            chosen = i;
            break;
        }
        // The oldest of the recently freed; the first wins a tie.
        if (!haveOldest || age > oldest) {
            oldest = age;
            chosen = i;
            haveOldest = true;
        }
    }
    if (chosen == -1) {
        if (allowPurge) {
            purgeEntities(true);
            return addEntity(entity, loading, false);
        }
        logPrint("Couldn't add entity, too many entities\n");
        return -1;
    }
    entities[size_t(chosen)].entity = entity;
    if (chosen == firstOpenSlot)
        ++firstOpenSlot;
    if (entity->kind() == NetworkObjectType::Player)
        addPlayer(entity);
    entity->entityNumber = chosen;
    entity->addedToGame(loading);
    gridAdd(entity);
    return chosen;
}

void Game::releaseEntitySlot(Entity* entity)
{
    if (!entity)
        return;
    int index = players.find(entity);
    if (index != -1) {
        players[size_t(index)] = nullptr;
        getWorld()->removeViewer(entity->entityNumber);
    }
    int number = entity->entityNumber;
    if (number >= 0 && number < maxEntities && entities[size_t(number)].entity == entity) {
        entities[size_t(number)].entity = nullptr;
        entities[size_t(number)].freedAt = gameTime;
        firstOpenSlot = std::min(firstOpenSlot, number);
    }
    cancelEventsOf(entity);
    gridRemove(entity);
    if (outbox && number >= 0)
        outbox->removeEntityFromClients(number);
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
    Event* event = Entity::makeEvent(Entity::deleteEvent);
    if (event)
        postEvent(event, entity, 0.0f);
}

void Game::removeEntityLeavingBody(Entity* actor)
{
    // A town person leaves a body holding what it carried; others leave none.
    if (Actor* person = Actor::cast(actor))
        Chest::createDeadBody(person, person->position, true);
    removeEntity(actor, false);
}

Entity* Game::getEntity(int number) const
{
    // Numbers come from packets and commands: anything outside the table names nothing.
    if (number < 0 || number >= maxEntities)
        return nullptr;
    return entities[size_t(number)].entity;
}

int Game::getEntityNumber(const Entity* entity) const { return entity ? entity->entityNumber : -1; }

Entity* Game::findEntityByUniqueId(int id) const
{
    for (const GameEntityData& slot : entities)
        if (slot.entity && slot.entity->savedNumber == id)
            return slot.entity;
    return nullptr;
}

Entity* Game::findEntityOfEntry(const DatabaseEntry* entry) const
{
    for (const GameEntityData& slot : entities)
        if (slot.entity && slot.entity->getEntry() == entry)
            return slot.entity;
    return nullptr;
}

int Game::countEntities() const
{
    int n = 0;
    for (const GameEntityData& slot : entities)
        if (slot.entity)
            ++n;
    return n;
}

void Game::purgeEntities(bool force)
{
    if (!purgeTimer.isActive())
        purgeTimer.restart();
    if (!force && !purgeTimer.isExpired())
        return;
    // Without a threshold (no tuning entry) only a forced purge runs.
    if (!force && (purgeThreshold <= 0.0f || float(countEntities()) < float(maxEntities) * purgeThreshold))
        return;

    for (;;) {
        int chosen = -1;
        for (int i = 1; i < levelData.count(); ++i) {
            const GameLevelData& record = levelData[size_t(i)];
            if (!record.initialised || record.keptBlockCount <= 0)
                continue;
            if (record.lastVisited == gameTime || loadedLevels.find(i) != -1)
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
            Entity* entity = getEntity(number);
            if (!entity || !entity->canPurge())
                continue;
            if (rules->blocksPerLevelX > 0 && rules->levelWidth > 0.0f && rules->levelHeight > 0.0f) {
                int column = int(entity->position.x / (rules->levelWidth / float(rules->blocksPerLevelX)));
                int row = int(entity->position.y / (rules->levelHeight / float(rules->blocksPerLevelY)));
                if (record.fixedSpawnBlocks.test(row * rules->blocksPerLevelX + column))
                    continue;
            }
            removeEntity(entity, false);
            ++purged;
        }
        record.lastVisited = gameTime;
        if (purged > 0)
            break;
    }
    purgeTimer.restart();
}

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
        postEvent(event, entity, lifetime);
    return entity;
}

// ---------------------------------------------------------------- grids

void Game::gridAdd(Entity* entity)
{
    if (!entity || entity->entityNumber == -1)
        return;
    largestEntityRadius = std::max(largestEntityRadius, entity->radius);
    GameLevelData* record = getLevelData(entity->position.level);
    if (record && record->entityGrid)
        record->entityGrid->add(entity->entityNumber, Vector2(entity->position.x, entity->position.y));
}

void Game::gridRemove(Entity* entity)
{
    if (!entity || entity->entityNumber == -1)
        return;
    GameLevelData* record = getLevelData(entity->position.level);
    if (record && record->entityGrid)
        record->entityGrid->remove(entity->entityNumber, Vector2(entity->position.x, entity->position.y), true);
}

void Game::gridMove(Entity* entity, const Position& oldPlace, const Position& newPlace)
{
    if (!entity || entity->entityNumber == -1)
        return;
    largestEntityRadius = std::max(largestEntityRadius, entity->radius);
    GameLevelData* from = getLevelData(oldPlace.level);
    GameLevelData* to = getLevelData(newPlace.level);
    Vector2 oldPoint(oldPlace.x, oldPlace.y);
    Vector2 newPoint(newPlace.x, newPlace.y);
    if (!from && to)
        to->entityGrid->add(entity->entityNumber, newPoint);
    else if (from && !to)
        from->entityGrid->remove(entity->entityNumber, oldPoint, true);
    else if (from && to)
        to->entityGrid->move(entity->entityNumber, *from->entityGrid, oldPoint, newPoint);
}

// ---------------------------------------------------------------- delayed events

void Game::postEvent(Event* event, Listener* listener, float delay)
{
    if (!event)
        return;
    event->setDelay(delay);
    event->setListener(listener);
    event->setHeld(false);
    event->setCancelled(false);
    events.push_back({event, listener});
    queuedByListener[listener].push_back(event);
}

void Game::unindexEvent(const QueuedEvent& queued)
{
    auto found = queuedByListener.find(queued.indexedUnder);
    if (found == queuedByListener.end())
        return;
    found->second.remove(queued.event);
    if (found->second.empty())
        queuedByListener.erase(found);
}

namespace {

// The game whose runEvents is walking its events (the game runs on one
// thread), and the events cancelled during that walk.
const Game* walkingGame = nullptr;
Array<Event*> cancelledDuringWalk;

void cancelQueued(const Game* game, Event* queued)
{
    queued->setCancelled(true);
    // One cancelled while the events run stays queued until the next walk,
    // even when the walk has yet to reach it; the held mark says so.
    if (walkingGame == game) {
        queued->setHeld(true);
        cancelledDuringWalk.push_back(queued);
    }
}

} // namespace

bool Game::cancelEvents(Event* event, Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return false;
    bool any = false;
    for (Event* queued : found->second) {
        // An entry left by a deleted listener at this address is not this one's.
        if (queued->isCancelled() || queued->getListener() != listener)
            continue;
        if (Event::areSameEvents(queued, event)) {
            cancelQueued(this, queued);
            any = true;
        }
    }
    return any;
}

Event* Game::findQueuedEvent(Event* event, Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return nullptr;
    for (Event* queued : found->second) {
        if (queued->isCancelled() || queued->getListener() != listener)
            continue;
        if (Event::areSameEvents(queued, event)) {
            queued->rewind();
            return queued;
        }
    }
    return nullptr;
}

void Game::cancelEventsOf(Listener* listener)
{
    auto found = queuedByListener.find(listener);
    if (found == queuedByListener.end())
        return;
    for (Event* queued : found->second)
        if (!queued->isCancelled() && queued->getListener() == listener)
            cancelQueued(this, queued);
}

void Game::deliverEventTo(Event* event, const Array<Listener*>& listeners)
{
    if (!event)
        return;
    for (Listener* listener : listeners)
        if (listener)
            listener->handleEvent(event, false);
    if (EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

void Game::runEvents(float dt)
{
    EventSystem* system = EventSystem::instance();
    // One walk over the events queued when it starts. Handlers post to the
    // back of the list (std::list iterators stay valid), so the walk stops
    // after the ones it started with: what they post waits for the next tick.
    // An event cancelled before the walk is released as it is met; one
    // cancelled during the walk carries the held mark and stays until the next.
    size_t left = events.size();
    walkingGame = this;
    for (auto it = events.begin(); left > 0; --left) {
        const QueuedEvent entry = *it;
        Event* queued = entry.event;
        if (queued->isCancelled() && !queued->isHeld()) {
            it = events.erase(it);
            unindexEvent(entry);
            if (system)
                system->releaseEvent(queued);
            continue;
        }
        queued->setDelay(queued->getDelay() - dt);
        if (queued->getDelay() > 0.0f || queued->isCancelled()) {
            ++it;
            continue;
        }
        it = events.erase(it);
        unindexEvent(entry);
        Listener* listener = queued->getListener();
        if (listener)
            listener->handleEvent(queued, true);
        else if (system)
            system->releaseEvent(queued);
    }
    walkingGame = nullptr;
    for (Event* queued : cancelledDuringWalk)
        queued->setHeld(false);
    cancelledDuringWalk.clear();
}

void Game::clearEvents()
{
    EventSystem* system = EventSystem::instance();
    while (!events.empty()) {
        const QueuedEvent entry = events.front();
        events.pop_front();
        unindexEvent(entry);
        if (system)
            system->releaseEvent(entry.event);
    }
}
