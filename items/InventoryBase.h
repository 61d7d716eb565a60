#pragma once
// The shared base of inventories: 36 slot groups of items. Least form: what
// the game rules' identify costs walk; the item system fills in the rest.

#include "foundation/Containers.h"

class ItemBase;

class InventoryGroup {
public:
    // A redirected group stands for the owner's own group of that index.
    bool isRedirected() const { return redirected; }
    int getNumSlots() const { return slots.count(); }

    bool redirected = false;
    Array<ItemBase*> slots;  // empty slots are null; owned elsewhere
};

class InventoryBase {
public:
    static constexpr int groupCount = 36;

    InventoryBase() = default;
    virtual ~InventoryBase() = default;

    static int getNumGroups() { return groupCount; }
    // None above the last group.
    virtual InventoryGroup* getGroup(int index);
    virtual const InventoryGroup* getGroup(int index) const;
    // None out of range or for an empty slot.
    ItemBase* getItem(int group, int slot) const;

private:
    InventoryGroup groups_[groupCount];
};
