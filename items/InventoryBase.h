#pragma once
// The one inventory model of the server and the client: 36 slot groups of
// items (InventoryGroupIndex), with bags that open further groups, hand slots
// that exclude each other and items that may not leave the character. Every
// slot change is told to the owner. The server's inventory and the client's
// replica supply the owner, the game and the item factory.
//
// InventoryBase.cpp places, moves, stacks and removes; InventoryRecord.cpp
// writes and reads all groups as one record.

#include <cstdint>

#include "foundation/Containers.h"

class DatabaseEntry;
class GameBase;
class InventoryBase;
class InventoryOwner;
class ItemBase;
class PackedData;

class InventoryGroup {
public:
    InventoryGroup() = default;
    // Deletes the items unless the group is redirected.
    ~InventoryGroup();
    InventoryGroup(const InventoryGroup&) = delete;
    InventoryGroup& operator=(const InventoryGroup&) = delete;

    int getNumSlots() const { return slots.count(); }
    bool isRedirected() const { return redirected; }
    int getIndex() const { return index; }
    // Null outside the group or for an empty slot.
    ItemBase* getSlot(int slot) const { return slot >= 0 && slot < slots.count() ? slots[size_t(slot)] : nullptr; }
    // The slots in order, getNumSlots() of them, for a scan that calls
    // nothing between reads: valid until the group next changes.
    ItemBase* const* getSlotData() const { return slots.data(); }
    // The only path that fires the owner's hooks; the item then remembers its place.
    void setSlot(int slot, ItemBase* item);
    // 0 placed in the first free slot the item may take, 1 no room.
    int addItem(ItemBase* item, int first, int count);
    // True once the item's count has all gone onto stacks here.
    bool stackItem(ItemBase* item);

private:
    friend class InventoryBase;
    Array<ItemBase*> slots;  // owned, null when empty
    bool redirected = false;
    int index = 0;
    InventoryBase* inventory = nullptr;
};

class InventoryBase {
public:
    static constexpr int groupCount = 36;
    static constexpr int noGroup = 36;
    // The most slots a bag opens; the network form carries 30 per group.
    static constexpr int maxBagSize = 30;
    static constexpr int networkSlots = 30;

    InventoryBase();
    virtual ~InventoryBase();
    InventoryBase(const InventoryBase&) = delete;
    InventoryBase& operator=(const InventoryBase&) = delete;

    // ---- Virtual operations ----
    // Null outside 0..35.
    virtual InventoryGroup* getGroup(int index);
    const InventoryGroup* getGroup(int index) const { return const_cast<InventoryBase*>(this)->getGroup(index); }
    virtual void setOwner(InventoryOwner* owner) = 0;
    virtual InventoryOwner* getOwner() const = 0;
    virtual ItemBase* createItem() = 0;
    virtual GameBase* getGame() const = 0;

    // ---- Slots ----
    static int getNumGroups() { return groupCount; }
    ItemBase* getItem(int group, int slot) const;
    int getNumSlots(int group) const;
    // Items in slots that are cut off are deleted, with a log line.
    void setNumSlots(int group, int count);
    int countItems(int group) const;
    bool hasFreeSlot(int group) const;
    bool isGroupRedirected(int group) const;
    void redirectGroup(int group);
    // (0, -1) when absent.
    void findItem(const ItemBase* item, int& group, int& slot) const;
    void findEntry(const DatabaseEntry* entry, int& group, int& slot) const;

    // ---- Placing and moving ----
    void setItem(int group, int slot, ItemBase* item);
    // Takes the item out without deleting it.
    void removeItem(int group, int slot);
    // Deletes the item and empties the slot, silently.
    void deleteItem(int group, int slot);
    // 0 placed, 1 no room.
    int addItem(ItemBase* item, int group, int first = 0, int count = 0);
    bool canPlaceItem(const ItemBase* item, int group, int slot) const;
    // The item the placement would push out of the other hand.
    ItemBase* getConflictingHandItem(const ItemBase* item, int group, int slot) const;
    // Stacks, drops into a bag, or swaps. False when nothing could be done,
    // also for a full bag and for a bag that holds items leaving its slot.
    bool moveItem(int fromGroup, int fromSlot, int toGroup, int toSlot);
    bool moveItemToGroup(ItemBase* item, int group);
    bool canStack(const ItemBase* target, const ItemBase* source) const;
    void stack(ItemBase* target, ItemBase* source, int sourceGroup, int sourceSlot);
    bool stackItem(ItemBase* item, int group);
    void resizeBags();
    // noGroup when the slot opens no bag group.
    static int getBagGroup(int holderGroup, int slot);
    ItemBase* getBagHolderItem(int bagGroup) const;

    // ---- Copies and the record ----
    void copyFrom(const InventoryBase& other);
    // A redirected group is left alone.
    void copyGroupFrom(int group, const InventoryBase& other);
    void write(PackedData& stream, bool full) const;
    // False when the record was refused; what was read before stays.
    bool read(PackedData& stream, bool force, bool full, int version);
    // The most slots an owner gives a group: the bound of a record.
    static int getMaxGroupSize(int group);
    // One group's record, for files that keep single groups (the shared stash).
    void writeGroup(PackedData& stream, int group, bool full) const;
    bool readGroup(PackedData& stream, int group, bool force, bool full, int version);

private:
    bool isHolderGroup(int group) const;
    // A bag in that slot whose group still holds items.
    bool holdsFilledBag(int group, int slot) const;
    void resizeGroupForRead(int group, int count);
    void readNewItem(PackedData& stream, int group, int slot, bool full, int version);
    void skipItem(PackedData& stream, bool full, int version);

    InventoryGroup groups_[groupCount];
};
