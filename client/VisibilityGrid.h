#pragma once
// The line-of-sight grids around the player: 49 by 49 cells, row-major
// (index = row x 49 + column), columns along world x and rows along world y,
// the centre cell (24, 24) on the grid's centre position. A set cell is in
// shadow. Rays are cast from the centre to every border cell; once a ray is
// blocked, each further cell it crosses is shadowed in the strict grid and,
// after the first margin cells, in the lenient grid too.

#include <functional>

#include "foundation/Containers.h"
#include "foundation/Position.h"

// An entity that blocks sight: its place and radius.
struct SightBlocker {
    Position position;
    float radius = 0.0f;
};

namespace visibility_grid {

inline constexpr int side = 49;
inline constexpr int cellCount = side * side;
inline constexpr int centreCell = 24;

// Whether the world's sight-blocking cell at a place is set (also outside
// the world or on a level that is not loaded).
using CellTest = std::function<bool(const Position&)>;

// Both grids become cellCount clear cells, then every border line is cast
// with a margin of 1.
void build(const Position& centre, float gridSize, const Array<SightBlocker>& blockers, const CellTest& blocked,
           Array<bool>& strict, Array<bool>& lenient);

// The border points from (x0, y0) to (x1, y1) in whole steps, and a ray
// from the centre to each.
void castLine(const Position& centre, float gridSize, int x0, int y0, int x1, int y1,
              const Array<SightBlocker>& blockers, const CellTest& blocked, int margin, Array<bool>& strict,
              Array<bool>& lenient);

// Whether any cell of the 3 by 3 block around the position's cell is clear;
// false for an empty grid. A position beyond the edge finds no cell there.
bool test(const Position& position, const Array<bool>& grid, const Position& centre, float gridSize);

}  // namespace visibility_grid
