// The town layout: where gates, stashes, the centre and the town's people
// stand on level 0, read from the entry of level 0's Area.

#include "foundation/DatabaseEntry.h"
#include "world/Area.h"
#include "world/World.h"

// Needs level 0 with its area, so generate() calls it after the levels are placed. If any of these
// is absent, the former layout values stay as they were.
void World::readTownLayout()
{
    Level* town = getLevel(0);
    if (!town || !town->area || !town->area->entry)
        return;
    const DatabaseEntry& entry = *town->area->entry;
    Array<String> values;
    entry.getValues("TownGatePosition", values);
    townGatePositions.clear();
    for (const String& value : values)
        townGatePositions.push_back(Position(0, parseVector2(value)));
    // The 0 in these positions is the town's level index; the entry holds only the coordinates
    // within it.
    playerGatePosition = Position(0, parseVector2(entry.getString("PlayerGatePosition")));
    playerStashPosition = Position(0, parseVector2(entry.getString("PlayerStashPosition")));
    sharedStashPosition = Position(0, parseVector2(entry.getString("SharedStashPosition")));
    townCenterPosition = Position(0, parseVector2(entry.getString("TownCenterPosition")));
    townFrontGatePosition = Position(0, parseVector2(entry.getString("TownFrontGatePosition")));
    faceNpcsTowardsTownCenter = entry.getBool("FaceNpcsTowardsTownCenter");
    entry.getValues("NpcPosition", values);
    npcPositions.clear();
    for (const String& value : values)
        npcPositions.push_back(Position(0, parseVector2(value)));
    // Directions match positions by index, but the two lists may differ in length, so each getter
    // checks its own.
    entry.getValues("NpcDirection", values);
    npcDirections.clear();
    for (const String& value : values)
        npcDirections.push_back(getDirectionNames().nameToNum(value));
}

// An index outside the list gives the town centre, so callers still get a place in the town.
Position World::getTownGatePosition(int index) const
{
    if (index < 0 || index >= townGatePositions.count())
        return townCenterPosition;
    return townGatePositions[size_t(index)];
}

// An invalid index gives a default Position. Callers can ask hasNpcPosition() first to learn
// whether the index has an entry.
Position World::getNpcPosition(int index) const
{
    if (index < 0 || index >= npcPositions.count())
        return Position();
    return npcPositions[size_t(index)];
}

bool World::hasNpcPosition(int index) const
{
    return index >= 0 && index < npcPositions.count() && npcPositions[size_t(index)].level != -1;
}

// A person without a direction entry faces North.
SimpleDirection World::getNpcDirection(int index) const
{
    if (index < 0 || index >= npcDirections.count())
        return SimpleDirection::North;
    return npcDirections[size_t(index)];
}
