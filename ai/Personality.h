#pragma once
// An NPC personality (database entry type Personality). Least form: the draw
// weight and the incompatibilities; NPC life fills in the rest.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

class Personality : public SimpleData {
public:
    Personality() = default;

    void load(DatabaseEntry* entry) override;

    // Both exist and either lists the other's entry name (ignoring case).
    static bool isIncompatible(const Personality* a, const Personality* b);

    float SpawnChance = 0.0f;
    Array<String> IncompatiblePersonality;
};
