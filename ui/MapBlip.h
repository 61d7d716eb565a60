#pragma once
// A marker on the mini map or the world map.

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Position.h"
#include "foundation/String.h"

// What a marker stands for; it picks the image and, on the world map, what a click sends.
enum class MapBlipKind : int32_t {
    Entity = 0,
    Gate = 1,
    CovenantTown = 2,
    LevelConnection = 3,
    TownGate = 4,
    LocalPlayer = 5,
    StairsUp = 6,
    StairsDown = 7,
    QuestAvailable = 8,
    QuestCompleted = 9,
};

struct MapBlip {
    Position position;
    Color color;
    MapBlipKind kind = MapBlipKind::Entity;
    // Side of the marker in map units.
    float size = 0.0f;
    // Tooltip; may hold translation keys and colour codes.
    String text;
    // Entity number, gate index or covenant index a click uses; -1 for none.
    int32_t index = -1;
    // The level a level connection leads to; -1 for other markers.
    int32_t linkedLevel = -1;
};
