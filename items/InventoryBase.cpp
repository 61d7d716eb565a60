#include "items/InventoryBase.h"

InventoryGroup* InventoryBase::getGroup(int index)
{
    return index >= 0 && index < groupCount ? &groups_[index] : nullptr;
}

const InventoryGroup* InventoryBase::getGroup(int index) const
{
    return index >= 0 && index < groupCount ? &groups_[index] : nullptr;
}

ItemBase* InventoryBase::getItem(int group, int slot) const
{
    const InventoryGroup* slots = getGroup(group);
    if (!slots || slot < 0 || slot >= slots->getNumSlots())
        return nullptr;
    return slots->slots[size_t(slot)];
}
