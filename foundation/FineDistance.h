#pragma once
// Distances the code fixes itself (the database's are in world units) are
// written in fine units, twenty to a grid cell, and turned into world units
// here, so that they follow the grid: a level is 256 cells across, and a
// figure of 200 fine units is ten cells.

#include "foundation/Geometry.h"

inline constexpr float fineUnitsPerCell = 20.0f;

inline float fineDistance(float fineUnits)
{
    return fineUnits / fineUnitsPerCell * worldGrid().cellWidth;
}
