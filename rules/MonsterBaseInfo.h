#pragma once
// How the base statistics of a computer-run actor of one character class grow
// with its level: the five base attributes, damage, armour and resistance,
// each a value at level 1 and a growth per level.

#include <array>

#include "foundation/String.h"

class MonsterBaseInfo {
public:
    static constexpr int attributeCount = 5;  // BaseStrength .. BaseSpirit

    MonsterBaseInfo() = default;

    // Reads "MonsterAttributes" + classKey, else "MonsterAttributesNpcBase";
    // without either every value stays 0.
    void load(const String& classKey);

    // Values at level (levels up to 1 give the level-1 value).
    int getAttribute(int attribute, int level) const;  // 0 for an index outside 0..4
    int getMinDamage(int level) const;
    int getMaxDamage(int level) const;
    int getArmor(int level) const;
    int getResistance(int level) const;

    std::array<int, attributeCount> baseAttributes{};
    std::array<float, attributeCount> attributeGrowth{};
    float MinDamage = 0.0f;
    float MaxDamage = 0.0f;
    float MinDamagePerLevel = 0.0f;
    float MaxDamagePerLevel = 0.0f;
    float BaseArmor = 0.0f;
    float ArmorPerLevel = 0.0f;
    float BaseResistance = 0.0f;
    float ResistancePerLevel = 0.0f;
};
