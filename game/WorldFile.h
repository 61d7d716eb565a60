#pragma once
// The world file: the whole running world written as one stream (the level
// records, the clock, the adventure's state, the world modifiers, every saved
// entity, the town's roster, the quests and the adventure's record) and read
// back into a reset Game; older files are read by their version. A file
// refused or damaged leaves the Game empty, and is never saved over.

#include "foundation/String.h"

class Entity;
class Game;
class PackedData;
class Position;
class GameLevelData;

class WorldFile {
public:
    explicit WorldFile(Game& owner) : game(owner) {}
    WorldFile(const WorldFile&) = delete;
    WorldFile& operator=(const WorldFile&) = delete;

    // The name is the saving user's (WorldFileName.h); false when no world can be saved.
    bool saveWorld(const String& name);
    bool saveWorldAndPlayers(const String& name);
    bool loadWorld(const String& name);
    bool loadWorldAndPlayers(const String& name);
    // The whole file as a stream; false when no world can be saved.
    bool writeWorld(PackedData& stream);
    // Reads a file's stream into the reset game; false (the game reset again)
    // for a refused or damaged file.
    bool readWorld(PackedData& stream, const String& fileName);
    void writeLevelRecord(const GameLevelData& record, PackedData& stream) const;
    void readLevelRecord(GameLevelData& record, int version, PackedData& stream);
    // The world modifier names of a file: only modifiers, within their copies.
    void readWorldModifierNames(PackedData& stream, int count, const String& fileName);
    // Makes a saved entity again and adds it; null when its kind cannot be made.
    Entity* spawnSavedEntity(const String& modelPath, const String& entryName, const Position& place, int facing);
    // A bonus chest read back is its level's secret chest again.
    void restoreSecretChest(Entity* entity);

private:
    Game& game;
    // The world file that was there but could not be read; never saved over.
    String unreadableWorldFile;
};
