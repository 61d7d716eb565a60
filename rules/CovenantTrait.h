#pragma once
// A named peculiarity of a computer-run covenant: texts, an icon, an optional
// status effect, one factor per covenant multiplier and an optional trait it
// cannot be combined with.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/SimpleData.h"
#include "foundation/String.h"

class DatabaseEntry;
enum class CovenantMultiplierType : int;

class CovenantTrait : public SimpleData {
public:
    static constexpr int multiplierCount = 14;

    CovenantTrait();

    void load(DatabaseEntry* entry) override;

    // 1.0 unless the entry gave the factor; 0.0 for a type outside the table.
    float getCovMult(CovenantMultiplierType type) const;
    // The name, and on a new line the description when there is one.
    void getText(String& out) const;
    // Whether one of the chosen traits is the very entry this trait names as conflicting.
    bool conflictsWith(const Array<CovenantTrait*>& chosen) const;

    // Position in the game rules' trait list; -1 until the loader sets it.
    int32_t index = -1;
    String Name;
    String Desc;
    String TextureName;
    DatabaseEntry* statusEffect = nullptr;
    Array<float> covMults;  // by CovenantMultiplierType
    DatabaseEntry* conflictingTrait = nullptr;
};
