#pragma once
// A crime NPCs can commit or witness (database entry type Crime). Least form:
// the record and its entry; NPC life fills it in.

#include "foundation/SimpleData.h"

class Crime : public SimpleData {
public:
    Crime() = default;
};
