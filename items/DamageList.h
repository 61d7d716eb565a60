#pragma once
// An amount of damage split by damage type: one range per type, in the order
// the types were first added. Weapons add into it, skills and effects scale
// it, combat rolls it into hit points.

#include <cstdint>

#include "foundation/Containers.h"
#include "rules/GameEnums.h"

struct DamageComponent {
    float min = 0.0f;
    float max = 0.0f;
    int32_t damageType = 0;
};

class DamageList {
public:
    DamageList() = default;
    DamageList(int32_t min, int32_t max, DamageType type) { add(min, max, type); }

    // Nothing for (0, 0); the stored max never falls below the stored min.
    void add(int32_t min, int32_t max, DamageType type);
    // The first component of the type; with create, appended as (0, 0) when absent.
    DamageComponent* findComponent(DamageType type, bool create);
    int getCount() const { return count; }
    // Truncated to whole numbers, the smaller first; (0, 0, 0) outside the list.
    void getComponent(int index, int32_t& min, int32_t& max, DamageType& type) const;
    // (0, 0) for an absent type.
    void getRange(DamageType type, int32_t& min, int32_t& max) const;
    void getTotals(int32_t& minTotal, int32_t& maxTotal) const;
    bool hasDamage() const;
    // Nothing for a factor of exactly 1.
    void scale(float factor);
    void scaleType(float factor, DamageType type);
    void replaceType(DamageType from, DamageType to);
    // One random amount, rounded randomly; 0 outside the list.
    int32_t rollComponent(int index, DamageType* type = nullptr) const;
    int32_t rollTotal() const;
    void clear()
    {
        count = 0;
        overflow.clear();
    }
    void assign(const DamageList& other) { *this = other; }

private:
    // A list holds a type or two and is made for every blow: its components
    // live inline, and only one that outgrows the room (types renamed, then
    // added again) spills into an array.
    static constexpr int inlineRoom = damageTypeCount;
    DamageComponent& at(int index)
    {
        return index < inlineRoom ? inlineComponents[index] : overflow[size_t(index - inlineRoom)];
    }
    const DamageComponent& at(int index) const
    {
        return index < inlineRoom ? inlineComponents[index] : overflow[size_t(index - inlineRoom)];
    }

    DamageComponent inlineComponents[inlineRoom];
    int count = 0;
    Array<DamageComponent> overflow;
};
