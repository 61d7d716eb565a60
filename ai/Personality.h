#pragma once
// An NPC personality (database entry type Personality): extra talk lines,
// the draw weight, the personalities it excludes, and larger or smaller
// chances of chosen activities.

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

class DatabaseEntry;
class NpcChat;

class Personality : public SimpleData {
public:
    Personality() = default;

    void load(DatabaseEntry* entry) override;

    // Both exist and either lists the other's entry name (ignoring case).
    static bool areIncompatible(const Personality* a, const Personality* b);
    // The chance times bonusToMult of every listed activity that is the asked
    // one or derives from it; an unknown name matches nothing.
    void applyActivityChance(const DatabaseEntry* activity, float& chance) const;

    Array<NpcChat*> npcChats;
    Array<String> IncompatiblePersonality;
    // Parallel lists; emptied both when their lengths differ.
    Array<DatabaseEntry*> ModifiedActivityName;
    Array<float> ModifiedActivityChanceMult;
    float SpawnChance = 0.0f;
};
