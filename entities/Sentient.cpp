#include "entities/Sentient.h"

#include "items/ItemBase.h"

const Stats& Sentient::getStats() const
{
    static const Stats none;
    return none;
}

float Sentient::distanceTo(const Sentient* other, bool edgeToEdge) const
{
    (void)edgeToEdge;  // the least form has no radii
    if (!other)
        return 1e10f;
    return getPosition().getDistanceTo(other->getPosition());
}

bool Sentient::getInventoryItemRequirement(int group, int slot, ItemRequirementType& out) const
{
    const ItemBase* item = getInventoryItem(group, slot);
    if (!item)
        return false;
    out = ItemRequirementType::None;
    return true;
}
