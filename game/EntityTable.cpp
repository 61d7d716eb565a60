/*
 * Hands out entity numbers, which are indexes into a fixed array of slots. A caller asks
 * chooseSlot for a number and then passes it to occupy, since choosing reserves nothing. vacate
 * stamps the slot it empties, and later choices weigh that stamp.
 */
#include "game/EntityTable.h"

#include <algorithm>

#include "entities/Entity.h"

int EntityTable::chooseSlot(const Time& now)
{
    int chosen = -1;
    Time oldest;
    bool haveOldest = false;
    const bool restoring = restoringSlot >= 0 && restoringSlot < maxEntities && !slots[size_t(restoringSlot)].entity;
    if (restoring)
        chosen = restoringSlot;
    // The request is spent whether or not its slot was free, so it can't steer a later entity.
    restoringSlot = -1;
    for (int i = firstOpenSlot; i < maxEntities && !restoring; ++i) {
        const GameEntityData& slot = slots[size_t(i)];
        if (slot.entity)
            continue;
        // A slot freed at 10.0 has an age of 0.4 at 10.4: too fresh to end the search, but taken
        // if no free slot is older.
        Time age = now - slot.freedAt;
        if (age >= Time().setSeconds(slotReuseSeconds)) {
            chosen = i;
            break;
        }
        // The oldest of the recently freed; the first wins a tie.
        if (!haveOldest || age > oldest) {
            oldest = age;
            chosen = i;
            haveOldest = true;
        }
    }
    return chosen;
}

void EntityTable::occupy(int slot, Entity* entity)
{
    slots[size_t(slot)].entity = entity;
    // Moves up by one at most, so it may rest on a taken slot, but it must not pass a free one.
    if (slot == firstOpenSlot)
        ++firstOpenSlot;
}

void EntityTable::vacate(const Entity* entity, const Time& now)
{
    const int number = entity->entityNumber;
    // An entity without a number, or whose slot now holds another, empties nothing.
    if (number >= 0 && number < maxEntities && slots[size_t(number)].entity == entity) {
        slots[size_t(number)].entity = nullptr;
        slots[size_t(number)].freedAt = now;
        firstOpenSlot = std::min(firstOpenSlot, number);
    }
}

void EntityTable::clear()
{
    for (GameEntityData& slot : slots) {
        Entity* entity = slot.entity;
        slot.entity = nullptr;
        slot.freedAt = Time();
        if (entity) {
            entity->entityNumber = -1;
            delete entity;
        }
    }
    firstOpenSlot = 0;
}

Entity* EntityTable::findByUniqueId(int id) const
{
    for (const GameEntityData& slot : slots)
        if (slot.entity && slot.entity->savedNumber == id)
            return slot.entity;
    return nullptr;
}

Entity* EntityTable::findOfEntry(const DatabaseEntry* entry) const
{
    for (const GameEntityData& slot : slots)
        if (slot.entity && slot.entity->getEntry() == entry)
            return slot.entity;
    return nullptr;
}

int EntityTable::count() const
{
    int n = 0;
    for (const GameEntityData& slot : slots)
        if (slot.entity)
            ++n;
    return n;
}

bool EntityTable::isFull() const
{
    for (int i = std::max(firstOpenSlot, 0); i < maxEntities && i < slots.count(); ++i)
        if (!slots[size_t(i)].entity)
            return false;
    return true;
}
