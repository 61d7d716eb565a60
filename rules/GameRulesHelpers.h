#pragma once
// Small helpers the game rules' lookup and formula files share.

#include "foundation/Containers.h"
#include "foundation/String.h"

class DatabaseEntry;

namespace game_rules_detail {

inline const String& emptyText()
{
    static const String empty;
    return empty;
}

inline bool inRange(int value, int count)
{
    return value >= 0 && value < count;
}

template <typename R>
const DatabaseEntry* entryOf(const R* record)
{
    return record ? record->getEntry() : nullptr;
}

// The line from high at price 0 down to low at the threshold, low beyond it.
inline float priceLine(float price, int threshold, float low, float high)
{
    if (threshold <= 0 || price >= float(threshold))
        return low;
    return high - (price / float(threshold)) * (high - low);
}

}  // namespace game_rules_detail
