#pragma once
// One stretch of the world, read from a Section entry of the adventure. While
// the world is generated it lays its surface levels on the next free rows of
// the world grid (start Area, Areas row after row, end Area, Areas beside
// them, then the holes), adds chains below and beside them, and afterwards
// gives every level a difficulty that grows with length, width and depth.
// Every draw here is on the world layout stream.

#include "foundation/Containers.h"
#include "foundation/String.h"

class Area;
class DatabaseEntry;
class Level;

class Section {
public:
    Section() = default;
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    void load(DatabaseEntry* entry, int contentMask);
    void placeLevels();
    void assignDifficulty(int start);
    void spawnGates();
    Area* getFirstArea() const;
    int getMinLevels() const;
    int getMonsterLevelsFromLength() const { return int(monsterLevelsFromLength); }

    Area* loadArea(const String& name);
    void addArea(const String& name, bool dungeon);
    Area* pickArea(bool dungeon);
    void pickNextRowColumn(int width, int& column, int& row) const;
    void placeArea(Area* area, int width, int height, int column, int row, bool primary);
    bool isCellFree(int column, int row) const;
    bool isHoleCell(int column, int row) const;
    int countHoleCells() const;
    bool findSidePlacement(int width, int height, int& column, int& row) const;
    bool findHole(int& column, int& row, int& width, int& height) const;
    void addAreaLinks(Level* level);
    void addNeighbourArea(const String& name, Level* level, int dx, int dy);
    void addDungeon(Level* level);
    void propagateDifficulty(Level* level, float value, Level* from);

    int lockedSize = 0;
    int baseSize = 0;
    int levelsPlaced = 0;
    int firstRow = 0;
    int lastRow = -1;
    Area* startArea = nullptr;
    Area* endArea = nullptr;
    Array<Area*> areas;
    int areasLeft = 0;
    Array<Area*> dungeons;
    int dungeonsLeft = 0;
    float monsterLevelsFromDepth = 0.0f;
    float monsterLevelsFromWidth = 0.0f;
    float monsterLevelsFromLength = 0.0f;
    int startDifficulty = 0;
    int maxDifficulty = 0;
    int minLevels = 0;
    bool needExtraStartArea = false;
    int contentMask = 0;
    // Areas made by loadArea for links beside and below levels; owned here too.
    Array<Area*> linkAreas;
    bool linkLimitLogged = false;

private:
    bool isBlockFree(int column, int row, int width, int height) const;
    Level* makeLevel(Area* area, int column, int row, int depth);
};
