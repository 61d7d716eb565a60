#pragma once
// Rounding down for the grid sums that searches and sight lines make for
// cell after cell.

#include <cmath>

// Truncation, corrected below zero: the same as std::floor for any number
// whose magnitude stays below 2^22, where every whole number and its float
// agree, in a few instructions. Anything larger (or not a number) takes the
// library's rounding.
inline float floorOnGrid(float value)
{
    constexpr float small = 4194304.0f;
    if (!(std::fabs(value) < small))
        return std::floor(value);
    const int whole = int(value);
    return float(whole) > value ? float(whole - 1) : float(whole);
}
