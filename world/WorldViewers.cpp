// Level streaming: whoever needs levels around a place registers as a viewer
// and holds its centre level, the eight around it and (for players) the
// levels their stairs lead to. The held set follows the viewer with half a
// level of hysteresis; levels tell the registered game objects when their
// data is ready or gone.

#include "rules/GameRules.h"
#include "world/World.h"

void World::moveViewer(PlayerLevelInfo& viewer, int newCentre, bool followConnectors)
{
    int old = viewer.loadedCentre;
    if (newCentre == old)
        return;
    // The new set is taken before the old one is let go, so levels both share stay loaded.
    if (newCentre != -1) {
        loadLevelForViewer(newCentre, viewer.id, followConnectors);
        for (int d = 0; d < 8; ++d)
            loadLevelForViewer(getNeighbourLevel(newCentre, SimpleDirection(d)), viewer.id, followConnectors);
    }
    if (old != -1) {
        for (int d = 0; d < 8; ++d)
            unloadLevelForViewer(getNeighbourLevel(old, SimpleDirection(d)), viewer.id, followConnectors);
        unloadLevelForViewer(old, viewer.id, followConnectors);
    }
    viewer.loadedCentre = newCentre;
}

void World::loadLevelForViewer(int id, int viewerId, bool followConnectors)
{
    Level* level = getLevel(id);
    if (!level)
        return;
    level->acquire(viewerId);
    if (!followConnectors)
        return;
    for (const LevelPointConnector& connector : level->pointConnectors)
        loadLevelForViewer(connector.targetLevel, viewerId, false);
}

void World::unloadLevelForViewer(int id, int viewerId, bool followConnectors)
{
    Level* level = getLevel(id);
    if (!level)
        return;
    // Connector targets first: the level's own list is read while it still exists.
    if (followConnectors)
        for (const LevelPointConnector& connector : level->pointConnectors)
            unloadLevelForViewer(connector.targetLevel, viewerId, false);
    level->release(viewerId);
}

void World::addViewer(int id, int level)
{
    auto found = viewers.find(id);
    PlayerLevelInfo* record = nullptr;
    if (found == viewers.end()) {
        record = new PlayerLevelInfo();
        record->requestedLevel = level;
        record->loadedCentre = -1;
        record->id = id;
        viewers[id] = record;
    } else {
        record = found->second;
    }
    moveViewer(*record, record->requestedLevel, true);
}

void World::updateViewer(int id, const Position& position, int* centreOut)
{
    if (centreOut)
        *centreOut = -1;
    auto found = viewers.find(id);
    if (position.level == -1 || found == viewers.end())
        return;
    PlayerLevelInfo& record = *found->second;
    record.requestedLevel = position.level;
    const GameRules* rules = GameRules::instance();
    float width = rules ? rules->levelWidth : 0.0f;
    float height = rules ? rules->levelHeight : 0.0f;
    bool move = record.loadedCentre == -1;
    if (!move) {
        Position centre(record.loadedCentre, Vector2(width * 0.5f, height * 0.5f));
        Vector2 delta = centre - position;
        move = delta.x >= width || delta.x <= -width || delta.y >= height || delta.y <= -height;
    }
    if (move)
        moveViewer(record, position.level, true);
    if (centreOut)
        *centreOut = record.loadedCentre;
}

void World::addPermanentViewer(int level)
{
    if (!generated)
        return;
    for (int id = -2;; --id) {
        auto found = viewers.find(id);
        if (found != viewers.end()) {
            if (found->second->requestedLevel == level)
                return;
            continue;
        }
        PlayerLevelInfo* record = new PlayerLevelInfo();
        record->requestedLevel = level;
        record->loadedCentre = -1;
        record->id = id;
        moveViewer(*record, level, false);
        viewers[id] = record;
        return;
    }
}

void World::removeViewer(int id)
{
    auto found = viewers.find(id);
    if (found == viewers.end())
        return;
    PlayerLevelInfo* record = found->second;
    // The levels the viewer held are let go with it, not kept until the next reset.
    moveViewer(*record, -1, record->id >= -1);
    viewers.erase(found);
    delete record;
}

const PlayerLevelInfo* World::findViewer(int id) const
{
    auto found = viewers.find(id);
    return found == viewers.end() ? nullptr : found->second;
}

void World::addLevelCallbacks(LevelCallback loaded, LevelCallback unloaded, bool presentation)
{
    if (presentation) {
        presentationLoadedCallbacks.push_back(loaded);
        presentationUnloadedCallbacks.push_back(unloaded);
    } else {
        levelLoadedCallbacks.push_back(loaded);
        levelUnloadedCallbacks.push_back(unloaded);
    }
}

void World::notifyLevelLoaded(int level, bool presentationWanted)
{
    if (!notificationsEnabled)
        return;
    for (const LevelCallback& callback : levelLoadedCallbacks)
        if (callback)
            callback(level);
    if (presentationWanted)
        for (const LevelCallback& callback : presentationLoadedCallbacks)
            if (callback)
                callback(level);
}

void World::notifyLevelUnloaded(int level, bool presentation)
{
    if (!notificationsEnabled)
        return;
    const Array<LevelCallback>& list = presentation ? presentationUnloadedCallbacks : levelUnloadedCallbacks;
    for (const LevelCallback& callback : list)
        if (callback)
            callback(level);
}

void World::finishLevelLoads()
{
    for (Level* level : levels)
        if (level->needsPrepare())
            level->prepare();
}
