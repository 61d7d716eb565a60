#pragma once
// The table of entity slots through which every entity of the world is named
// by number. A freed slot is stamped with the game time it was freed at, so
// a number is not handed to a new entity while the clients may still speak
// of the old one.

#include "foundation/Containers.h"
#include "platform/TimerSystem.h"

class DatabaseEntry;
class Entity;

// One slot of the entity table.
struct GameEntityData {
    Entity* entity = nullptr;  // owned
    Time freedAt;
};

class EntityTable {
public:
    static constexpr int maxEntities = 1500;
    // A freed slot is not taken again before this much game time while an older one is free.
    static constexpr float slotReuseSeconds = 1.0f;

    EntityTable() : slots(size_t(maxEntities)) {}
    ~EntityTable() { clear(); }
    EntityTable(const EntityTable&) = delete;
    EntityTable& operator=(const EntityTable&) = delete;

    // The slot the next entity takes at that game time: the slot a world
    // file's entity had when saved when it is free, else the first slot freed
    // long enough ago, else the oldest of the recently freed; -1 when none.
    int chooseSlot(const Time& now);
    void occupy(int slot, Entity* entity);
    // Empties the entity's slot when it holds it, stamped with the time.
    void vacate(const Entity* entity, const Time& now);
    // The next chooseSlot takes this slot when it is free, so a loaded world
    // keeps its numbers and saves the same; -1 forgets it.
    void restoreNextInto(int slot) { restoringSlot = slot; }
    // Deletes every entity, each told first that it has no number: the
    // grids it would leave are about to go.
    void clear();

    // Numbers come from packets and commands: anything outside the table names nothing.
    Entity* get(int number) const
    {
        return number >= 0 && number < maxEntities ? slots[size_t(number)].entity : nullptr;
    }
    Entity* findByUniqueId(int id) const;
    Entity* findOfEntry(const DatabaseEntry* entry) const;
    int count() const;
    bool isFull() const;
    const Array<GameEntityData>& all() const { return slots; }

private:
    Array<GameEntityData> slots;
    // Every slot below this one is taken: the slot search starts here.
    int firstOpenSlot = 0;
    int restoringSlot = -1;
};
