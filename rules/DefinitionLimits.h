#pragma once
// The largest values definitions may give the numbers that size grids,
// allocations, loops and counts, or that flow into integer arithmetic, and
// saturating integer helpers for the sums such numbers feed. A value past its
// limit is held there by the reader with a log line (key_table::holdInt,
// key_table::holdFloat), so a modder's typo never hangs or ends the program.

#include <climits>
#include <cmath>
#include <cstdint>

namespace definition_limits {

// World grid cells a side: the grid holds Width x Height level slots and the
// placement searches walk it row by row.
constexpr int maxWorldGridSide = 256;
// Levels of one Area across or down: placement tries every cell of the block.
constexpr int maxAreaLevelsAlong = 32;
// Levels chained below one level (AreaDown, dungeons, DepthMult): deeper
// chains only lengthen generation and the recursion that links them.
constexpr int maxLinkDepth = 64;
// Levels one world may hold: self-naming Area chains stop here.
constexpr int maxWorldLevels = 4096;
// Multipliers of a world size (SectionMinLevelsMult, DepthMult).
constexpr float maxWorldSizeMult = 16.0f;
// Monsters, chests, traps, objects or quest items one block may roll: each is
// an entity, and the entity table holds 1,500.
constexpr int maxSpawnsPerBlock = 64;
// Monsters one skill use summons: each is an entity, and a use loops over them.
constexpr int maxSummonsPerUse = 64;
// Monster types a level picks from its candidates.
constexpr int maxMonsterTypesPerLevel = 64;
// Monster level offsets of an Area: types are collected level by level
// between the offsets, and monster levels end far below this.
constexpr int maxMonsterLevelOffset = 1000;
// Monster levels a Section adds per column, row or depth step: a level's
// difficulty is a whole monster level.
constexpr float maxMonsterLevelsPerStep = 1000.0f;
// Health, power or stamina a status effect changes per tick, and the points a
// skill heals: no stat comes near, and sums of many stay far from the limit.
constexpr float maxEffectAmount = 1000000.0f;
// A status effect's inflation rate, a fraction per level.
constexpr float maxEffectInflation = 100.0f;
// An item's damage per attack, armour, defence and durability: sums over
// equipment and damage types stay far from the integer limit.
constexpr float maxItemAmount = 1000000.0f;
// An item's attack time in seconds.
constexpr float maxItemSpeed = 1000.0f;
// Skill points a skill level costs, or adds per level.
constexpr int maxSkillCost = 1000000;
// Weights of a weighted pick (Area SpawnChance and the like).
constexpr float maxWeight = 1.0e9f;

// Saturating integer helpers: values at the limits stay there.
inline int32_t toInt32Saturated(double value)
{
    if (!(value == value))
        return 0;
    return value <= double(INT32_MIN) ? INT32_MIN : value >= double(INT32_MAX) ? INT32_MAX : int32_t(value);
}

inline int32_t addSaturated(int32_t a, int32_t b)
{
    return toInt32Saturated(double(int64_t(a) + int64_t(b)));
}

inline int32_t mulSaturated(int32_t a, int32_t b)
{
    return toInt32Saturated(double(int64_t(a) * int64_t(b)));
}

inline int32_t floorSaturated(double value)
{
    return toInt32Saturated(std::floor(value));
}

}  // namespace definition_limits
