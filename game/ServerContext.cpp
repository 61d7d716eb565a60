/*
 * Forwards the context's calls to the Game that owns it, so that callers need not include the
 * Game's own header. Entity work and the world lookup go straight through; the one thing kept here
 * is a table of model file checks. The static functions find the running game themselves and need
 * no context in hand.
 */
#include "game/ServerContext.h"

#include "foundation/FileSystem.h"
#include "game/Game.h"

WorldAccess& ServerContext::world() const
{
    // The pointer is dereferenced unchecked, which relies on getWorld giving a world for as long
    // as the game runs.
    return *owner.getWorld();
}

GameBase& ServerContext::shared() const
{
    return owner;
}

ServerContext* ServerContext::running()
{
    Game* game = Game::instance();
    return game ? &game->getContext() : nullptr;
}

WorldAccess* ServerContext::runningWorld()
{
    // Asks the Game class rather than an instance, so it also works when running() gives null.
    return Game::runningWorld();
}

int ServerContext::addEntity(Entity* entity, bool loading, bool allowPurge)
{
    return owner.addEntity(entity, loading, allowPurge);
}

void ServerContext::releaseEntitySlot(Entity* entity)
{
    owner.releaseEntitySlot(entity);
}

void ServerContext::removeEntity(Entity* entity, bool now)
{
    owner.removeEntity(entity, now);
}

Entity* ServerContext::spawnTemporaryEntity(const String& modelName, const Position& place, float lifetime)
{
    return owner.spawnTemporaryEntity(modelName, place, lifetime);
}

bool ServerContext::modelFileExists(const String& path)
{
    // Missing files are remembered as well as found ones, so a file added after its first check is
    // still reported missing.
    const auto known = modelFilesFound.find(path);
    if (known != modelFilesFound.end())
        return known->second;
    FileSystem* files = FileSystem::instance();
    const bool found = files && files->fileExists(path, DirAssets);
    // An answer without a file system is not kept: one may be made later.
    if (files)
        modelFilesFound.emplace(path, found);
    return found;
}

Entity* ServerContext::spawnObject(const String& entryName, const Position& place)
{
    return owner.spawnObject(entryName, place);
}
