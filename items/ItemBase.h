#pragma once
// The shared base of items on the server and the client. Least form: the
// identification state and money value the game rules' prices read; the
// item system fills in the rest.

#include <cstdint>

class DatabaseEntry;

class ItemBase {
public:
    ItemBase() = default;
    virtual ~ItemBase() = default;

    // Not identified, not always identified, and with a prefix or a suffix.
    bool isUnidentified() const;
    // The money value, times the stack count when asked and the item stacks,
    // times the price multiplier, rounded up.
    int getValue(bool withStackCount) const;

    bool identified = false;
    bool alwaysIdentified = false;
    const DatabaseEntry* prefix = nullptr;
    const DatabaseEntry* suffix = nullptr;
    int value = 0;
    int stackCount = 1;
    bool stacks = false;
    float priceMult = 1.0f;
};
