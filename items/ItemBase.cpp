#include "items/ItemBase.h"

#include <cmath>

bool ItemBase::isUnidentified() const
{
    return !identified && !alwaysIdentified && (prefix || suffix);
}

int ItemBase::getValue(bool withStackCount) const
{
    double total = value;
    if (withStackCount && stacks)
        total *= stackCount;
    return int(std::ceil(total * priceMult));
}
