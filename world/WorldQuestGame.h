/*
 * Implements the quest interface by forwarding each question to the World singleton. The instance
 * is looked up again on every call and nothing is stored here, so a world that appears or is
 * replaced later is picked up by itself. Levels are handed out as indices, not pointers. Without a
 * world the answers are false, 0, an empty name, or -1 for a level.
 */
#pragma once
// What a quest asks of the world's levels, answered from the World of this
// process: the server's, or the copy a client builds. The money text is left
// to each side.

#include "quests/QuestBase.h"
#include "world/Level.h"
#include "world/World.h"

class WorldQuestGame : public QuestGame {
public:
    // A World object can exist before it has any levels, so the pointer alone is not enough.
    bool isWorldBuilt() const override
    {
        const World* world = World::instance();
        return world && world->getLevelCount() > 0;
    }
    int getLevelCount() const override
    {
        const World* world = World::instance();
        return world ? world->getLevelCount() : 0;
    }
    int pickLevelForDifficulty(int difficulty, float fraction, bool skipDungeons) const override
    {
        const World* world = World::instance();
        const Level* level = world ? world->pickLevelForDifficulty(difficulty, fraction, skipDungeons) : nullptr;
        return level ? level->getIndex() : -1;
    }
    bool isDungeonLevel(int levelId) const override
    {
        const World* world = World::instance();
        return world && world->isDungeonLevel(levelId);
    }
    int findLevelOfAreaEntry(const DatabaseEntry* area) const override
    {
        const World* world = World::instance();
        const Level* level = world ? world->findLevelOfAreaEntry(area) : nullptr;
        return level ? level->getIndex() : -1;
    }
    String getLevelName(int levelId) const override
    {
        const World* world = World::instance();
        return world ? world->getLevelName(levelId) : String();
    }
    // A level that is not a dungeon gives -1, not its own index.
    int getSurfaceLevelAbove(int levelId) const override
    {
        const World* world = World::instance();
        const Level* level = world && world->isDungeonLevel(levelId) ? world->getSurfaceLevel(levelId) : nullptr;
        return level ? level->getIndex() : -1;
    }
    // The fallback 0 is also a valid difficulty; isWorldBuilt() tells the two apart.
    int getDifficultyLevel() const override
    {
        const World* world = World::instance();
        return world ? world->getDifficulty() : 0;
    }
};
