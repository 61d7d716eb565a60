#pragma once
// Something an NPC does during the day (database entry type Activity).
// Least form: the record and its entry; NPC life fills it in.

#include "foundation/SimpleData.h"

class Activity : public SimpleData {
public:
    Activity() = default;
};
