/*
 * Keeps damage as float ranges per type and converts to whole numbers only when a range is read or
 * rolled, so repeated adding and scaling loses no fractions to truncation. Adding goes through
 * findComponent, which appends an entry the first time a type is seen. Scaling may reverse a pair,
 * so reading and rolling put the smaller bound first.
 */
#include "items/DamageList.h"

#include <cmath>

#include "foundation/Random.h"

namespace {

// NaN is unequal to itself and gives 0. Values beyond the int32_t range saturate, since converting
// them directly is undefined behaviour.
int32_t truncate(float value)
{
    if (!(value == value))
        return 0;
    return value <= -2147483648.0f ? INT32_MIN : value >= 2147483647.0f ? INT32_MAX : int32_t(value);
}

}  // namespace

void DamageList::add(int32_t min, int32_t max, DamageType type)
{
    if (min == 0 && max == 0)
        return;
    DamageComponent* component = findComponent(type, true);
    // Reversed input is raised, not swapped: add(5, 3) on a new type stores 5 to 5.
    const float newMin = component->min + float(min);
    const float newMax = component->max + float(max);
    component->min = newMin;
    component->max = newMax > newMin ? newMax : newMin;
}

DamageComponent* DamageList::findComponent(DamageType type, bool create)
{
    for (int i = 0; i < count; ++i)
        if (at(i).damageType == int32_t(type))
            return &at(i);
    if (!create)
        return nullptr;
    // Growing the overflow array may move its components, so don't keep a returned pointer across
    // another create.
    if (count < inlineRoom)
        inlineComponents[count] = {0.0f, 0.0f, int32_t(type)};
    else
        overflow.push_back({0.0f, 0.0f, int32_t(type)});
    return &at(count++);
}

void DamageList::getComponent(int index, int32_t& min, int32_t& max, DamageType& type) const
{
    min = max = 0;
    type = DamageType::Physical;
    if (index < 0 || index >= count)
        return;
    const DamageComponent& component = at(index);
    min = truncate(component.min);
    max = truncate(component.max);
    // A negative factor reverses a pair: 2 to 5 scaled by -1 is stored as -2 to -5 and read as -5
    // to -2.
    if (max < min)
        std::swap(min, max);
    type = DamageType(component.damageType);
}

void DamageList::getRange(DamageType type, int32_t& min, int32_t& max) const
{
    min = max = 0;
    for (int i = 0; i < count; ++i)
        if (at(i).damageType == int32_t(type)) {
            DamageType ignored;
            getComponent(i, min, max, ignored);
            return;
        }
}

// Truncates each component before adding, as getComponent does: two minimums of 1.5 total 2, not
// 3.
void DamageList::getTotals(int32_t& minTotal, int32_t& maxTotal) const
{
    int64_t low = 0, high = 0;
    for (int i = 0; i < count; ++i) {
        const DamageComponent& component = at(i);
        const int32_t a = truncate(component.min);
        const int32_t b = truncate(component.max);
        low += a < b ? a : b;
        high += a < b ? b : a;
    }
    auto clamp = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    minTotal = clamp(low);
    maxTotal = clamp(high);
}

bool DamageList::hasDamage() const
{
    for (int i = 0; i < count; ++i)
        if (at(i).max > 0.0f)
            return true;
    return false;
}

void DamageList::scale(float factor)
{
    if (factor == 1.0f)
        return;
    for (int i = 0; i < count; ++i) {
        DamageComponent& component = at(i);
        component.min *= factor;
        component.max *= factor;
    }
}

void DamageList::scaleType(float factor, DamageType type)
{
    if (factor == 1.0f)
        return;
    if (DamageComponent* component = findComponent(type, false)) {
        component->min *= factor;
        component->max *= factor;
    }
}

// Renames in place without merging, so two components may share a type; lookups by type then find
// the first, while totals and rolls count both.
void DamageList::replaceType(DamageType from, DamageType to)
{
    for (int i = 0; i < count; ++i)
        if (at(i).damageType == int32_t(from))
            at(i).damageType = int32_t(to);
}

int32_t DamageList::rollComponent(int index, DamageType* type) const
{
    if (index < 0 || index >= count)
        return 0;
    const DamageComponent& component = at(index);
    if (type)
        *type = DamageType(component.damageType);
    const float low = component.min < component.max ? component.min : component.max;
    const float high = component.min < component.max ? component.max : component.min;
    return Random::roundRandomly(Random::getFloatRange(low, high));
}

int32_t DamageList::rollTotal() const
{
    // Each component is rolled and rounded on its own; 64 bits hold the sum until it is clamped.
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += rollComponent(i);
    return int32_t(total < INT32_MIN ? INT32_MIN : total > INT32_MAX ? INT32_MAX : total);
}
