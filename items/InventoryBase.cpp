/*
 * Places, moves, stacks and removes items across the slot groups, and keeps the size of each bag
 * group in step with the bag that opens it. Requests such as moveItem check everything first and
 * then go through setItem, which writes the slot, resizes the bag groups and clears a conflicting
 * hand. The slot write itself is InventoryGroup::setSlot, which tells the owner. Groups own their
 * items unless redirected, so taking an item out passes it to the caller, while shrinking a group
 * deletes what is cut off.
 */
#include "items/InventoryBase.h"

#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "items/InventoryOwner.h"
#include "items/ItemBase.h"

namespace {

constexpr int mainGroup = int(InventoryGroupIndex::Main);
constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);
constexpr int stashGroup = int(InventoryGroupIndex::Stash);
constexpr int lootGroup = int(InventoryGroupIndex::Loot);
constexpr int houseGroup = int(InventoryGroupIndex::House);
// Its slots 0 to 7 open the bag groups 28 to 35.
constexpr int sharedStashGroup = 27;
constexpr int firstBag = int(InventoryGroupIndex::Bag1);
constexpr int lastBag = int(InventoryGroupIndex::Bag4);
constexpr int primaryHand = int(EquipedLocation::HandPrimary);
constexpr int secondaryHand = int(EquipedLocation::HandSecondary);

}  // namespace

// ---------------------------------------------------------------------------
// The owner's view

ItemBase* InventoryOwner::getInventoryItem(int group, int slot) const
{
    // An owner without an inventory answers like one with empty slots and no room.
    const InventoryBase* inventory = getInventory();
    return inventory ? inventory->getItem(group, slot) : nullptr;
}

bool InventoryOwner::hasFreeSlot(int group) const
{
    const InventoryBase* inventory = getInventory();
    return inventory && inventory->hasFreeSlot(group);
}

// ---------------------------------------------------------------------------
// Groups

InventoryGroup::~InventoryGroup()
{
    // A redirected group shows another container's items, so deleting them here would free them
    // twice.
    if (redirected)
        return;
    for (ItemBase* item : slots)
        delete item;
}

// Replaces the slot's content without deleting the old item, which the caller must still hold or
// have placed elsewhere. Setting the same item again returns early and fires no hook.
void InventoryGroup::setSlot(int slot, ItemBase* item)
{
    if (slot < 0 || slot >= slots.count() || slots[size_t(slot)] == item)
        return;
    InventoryOwner* owner = inventory ? inventory->getOwner() : nullptr;
    // Called while the old item is still in the slot; for a slot that was empty the hook receives
    // null.
    if (owner)
        owner->onInventoryItemRemoved(index, slot, slots[size_t(slot)]);
    slots[size_t(slot)] = item;
    if (owner)
        owner->onInventoryItemAdded(index, slot, item);
    // After the hook, so that it still sees the item's former place.
    if (item) {
        item->group = index;
        item->slot = slot;
    }
}

int InventoryGroup::addItem(ItemBase* item, int first, int count)
{
    // A count of 0 or less searches to the end of the group; first 2 with count 3 tries slots 2 to
    // 4.
    const int last = count > 0 ? first + count - 1 : slots.count() - 1;
    for (int i = first < 0 ? 0 : first; i <= last && i < slots.count(); ++i)
        if (!slots[size_t(i)] && inventory->canPlaceItem(item, index, i)) {
            // Goes through the inventory, not setSlot, so that a placed bag opens its group and a
            // conflicting hand is cleared.
            inventory->setItem(index, i, item);
            return 0;
        }
    return 1;
}

// Spreads the count over several stacks if need be: 15 items meeting stacks of 18 and 5, each with
// a limit of 20, put 2 on the first and 13 on the second.
bool InventoryGroup::stackItem(ItemBase* item)
{
    for (ItemBase* held : slots)
        if (inventory->canStack(held, item)) {
            // The -1 place keeps stack from deleting the item, so an emptied item is still the
            // caller's to delete.
            inventory->stack(held, item, -1, -1);
            if (item->count == 0)
                return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// The inventory

InventoryBase::InventoryBase()
{
    for (int g = 0; g < groupCount; ++g) {
        groups_[g].index = g;
        groups_[g].inventory = this;
    }
}

InventoryBase::~InventoryBase() = default;

InventoryGroup* InventoryBase::getGroup(int index)
{
    return index >= 0 && index < groupCount ? &groups_[index] : nullptr;
}

ItemBase* InventoryBase::getItem(int group, int slot) const
{
    const InventoryGroup* slots = getGroup(group);
    return slots ? slots->getSlot(slot) : nullptr;
}

int InventoryBase::getNumSlots(int group) const
{
    const InventoryGroup* slots = getGroup(group);
    return slots ? slots->getNumSlots() : 0;
}

// A negative count is taken as 0, and slots gained by growing start empty.
void InventoryBase::setNumSlots(int group, int count)
{
    InventoryGroup* slots = getGroup(group);
    if (count < 0)
        count = 0;
    if (!slots || count == slots->getNumSlots())
        return;
    // Items that would fall off the end would be lost to everyone: delete them.
    int lost = 0;
    for (int i = count; i < slots->getNumSlots(); ++i)
        if (ItemBase* item = slots->slots[size_t(i)]) {
            // Items in a redirected group belong to the other container and are only dropped from
            // view, though they still count in the log line.
            if (!slots->redirected)
                delete item;
            ++lost;
        }
    if (lost > 0)
        logPrint("%d item%s cut off from inventory group %d deleted\n", lost, lost == 1 ? "" : "s", group);
    slots->slots.resize(size_t(count), nullptr);
}

int InventoryBase::countItems(int group) const
{
    const InventoryGroup* slots = getGroup(group);
    int count = 0;
    for (int i = 0; slots && i < slots->getNumSlots(); ++i)
        if (slots->getSlot(i))
            ++count;
    return count;
}

bool InventoryBase::hasFreeSlot(int group) const
{
    const InventoryGroup* slots = getGroup(group);
    for (int i = 0; slots && i < slots->getNumSlots(); ++i)
        if (!slots->getSlot(i))
            return true;
    return false;
}

bool InventoryBase::isGroupRedirected(int group) const
{
    const InventoryGroup* slots = getGroup(group);
    return slots && slots->isRedirected();
}

void InventoryBase::redirectGroup(int group)
{
    if (InventoryGroup* slots = getGroup(group))
        slots->redirected = true;
}

void InventoryBase::findItem(const ItemBase* item, int& group, int& slot) const
{
    for (int g = 0; item && g < groupCount; ++g)
        for (int s = 0; s < getNumSlots(g); ++s)
            if (getItem(g, s) == item) {
                group = g;
                slot = s;
                return;
            }
    group = 0;
    slot = -1;
}

void InventoryBase::findEntry(const DatabaseEntry* entry, int& group, int& slot) const
{
    for (int g = 0; entry && g < groupCount; ++g)
        for (int s = 0; s < getNumSlots(g); ++s) {
            const ItemBase* item = getItem(g, s);
            const DatabaseEntry* own = item ? item->getEntry() : nullptr;
            // An item also matches when its entry inherits from the one sought, so a base entry
            // finds its variants.
            if (own && (own == entry || own->inheritsFrom(entry))) {
                group = g;
                slot = s;
                return;
            }
        }
    group = 0;
    slot = -1;
}

// The groups whose slots can open bag groups; a change in one of them calls for resizeBags.
bool InventoryBase::isHolderGroup(int group) const
{
    return group == mainGroup || group == stashGroup || group == lootGroup || group == sharedStashGroup;
}

void InventoryBase::setItem(int group, int slot, ItemBase* item)
{
    InventoryGroup* slots = getGroup(group);
    if (!slots)
        return;
    slots->setSlot(slot, item);
    if (isHolderGroup(group))
        resizeBags();
    // Checked after the item is in place. The displaced item goes to the first bag with room,
    // counting from Bag1; canPlaceItem checks beforehand that such room exists, so call it before
    // setItem.
    if (ItemBase* displaced = getConflictingHandItem(item, group, slot)) {
        moveItemToGroup(displaced, firstBag);
        if (InventoryOwner* owner = getOwner())
            owner->onItemEquipped(item, displaced);
    }
}

void InventoryBase::removeItem(int group, int slot)
{
    InventoryGroup* slots = getGroup(group);
    if (!slots)
        return;
    slots->setSlot(slot, nullptr);
    // An emptied bag slot shrinks its group to 0 slots, which deletes anything still inside. Empty
    // the bag before taking it out.
    if (isHolderGroup(group))
        resizeBags();
}

void InventoryBase::deleteItem(int group, int slot)
{
    InventoryGroup* slots = getGroup(group);
    if (!slots || slot < 0 || slot >= slots->getNumSlots() || !slots->slots[size_t(slot)])
        return;
    // Bypasses setSlot, so no hook fires, and the bag groups are not resized either.
    delete slots->slots[size_t(slot)];
    slots->slots[size_t(slot)] = nullptr;
}

int InventoryBase::addItem(ItemBase* item, int group, int first, int count)
{
    // An item without a database entry is refused like one that finds no room; in both cases it
    // stays with the caller.
    if (!item || !item->getEntry())
        return 1;
    InventoryGroup* slots = getGroup(group);
    if (!slots)
        return 1;
    if (slots->addItem(item, first, count) == 0)
        return 0;
    // The bag chain runs forward only.
    for (int bag = group + 1; group >= firstBag && group < lastBag && bag <= lastBag; ++bag)
        if (InventoryGroup* next = getGroup(bag))
            if (next->addItem(item, 0, 0) == 0)
                return 0;
    return 1;
}

// A two-handed item in the primary hand conflicts with whatever the secondary holds, and an item
// for the secondary hand conflicts with a two-handed one in the primary. Only the other hand is
// looked at, so the answer is the same before and after the placement.
ItemBase* InventoryBase::getConflictingHandItem(const ItemBase* item, int group, int slot) const
{
    if (!item)
        return nullptr;
    const InventoryOwner* owner = getOwner();
    if (group != equipmentGroup && !(group == lootGroup && owner && owner->hasOwnCovenantNpcSelected()))
        return nullptr;
    if (slot == primaryHand && item->itemType == ItemType::HandBoth)
        return getItem(group, secondaryHand);
    if (slot == secondaryHand) {
        ItemBase* other = getItem(group, primaryHand);
        return other && other->itemType == ItemType::HandBoth ? other : nullptr;
    }
    return nullptr;
}

bool InventoryBase::canPlaceItem(const ItemBase* item, int group, int slot) const
{
    // Null may go anywhere, which lets moveItem check a swap with an empty slot in the same way as
    // one between two items.
    if (!item)
        return true;
    if (!item->canGoInSlot(group, slot, getOwner()))
        return false;
    // Such items live only with the character: Main, Equipment, the first four bags and House.
    if ((item->noDrop || item->noStash) && group > lastBag && group != houseGroup)
        return false;
    // The item pushed out of the other hand needs a free slot in one of the four character bags,
    // or the placement is refused.
    if (!getConflictingHandItem(item, group, slot))
        return true;
    for (int bag = firstBag; bag <= lastBag; ++bag)
        if (hasFreeSlot(bag))
            return true;
    return false;
}

bool InventoryBase::holdsFilledBag(int group, int slot) const
{
    const ItemBase* item = getItem(group, slot);
    const int bagGroup = getBagGroup(group, slot);
    return item && item->isBag() && bagGroup != noGroup && countItems(bagGroup) > 0;
}

// Tries stacking first, then dropping into a bag in the target slot, and last a swap. Stacking
// reports success even when only part of the count fits; the rest stays in the source slot.
bool InventoryBase::moveItem(int fromGroup, int fromSlot, int toGroup, int toSlot)
{
    if (fromGroup == toGroup && fromSlot == toSlot)
        return true;
    ItemBase* target = getItem(toGroup, toSlot);
    ItemBase* source = getItem(fromGroup, fromSlot);
    if (canStack(target, source)) {
        stack(target, source, fromGroup, fromSlot);
        return true;
    }
    const int bag = getBagGroup(toGroup, toSlot);
    // Dropping onto a bag puts the source inside it and never falls through to a swap.
    if (bag != noGroup && target && target->isBag()) {
        // A full bag takes nothing: the player is told the move failed.
        if (!source || !hasFreeSlot(bag) || holdsFilledBag(fromGroup, fromSlot))
            return false;
        return moveItemToGroup(source, bag);
    }
    // A bag still holding items stays in its slot: its contents would be lost.
    if (holdsFilledBag(fromGroup, fromSlot) || holdsFilledBag(toGroup, toSlot))
        return false;
    // Both directions are checked before either slot is written, so a refused swap changes
    // nothing.
    if (!canPlaceItem(source, toGroup, toSlot) || !canPlaceItem(target, fromGroup, fromSlot))
        return false;
    setItem(toGroup, toSlot, source);
    setItem(fromGroup, fromSlot, target);
    return true;
}

bool InventoryBase::moveItemToGroup(ItemBase* item, int group)
{
    int fromGroup = 0, fromSlot = -1;
    // Looked up before addItem, because afterwards the item sits in two slots and the search could
    // return the new one.
    findItem(item, fromGroup, fromSlot);
    if (fromSlot >= 0 && holdsFilledBag(fromGroup, fromSlot))
        return false;
    if (addItem(item, group, 0, 0) == 0) {
        // An item that was not in this inventory has slot -1 here, so no slot is cleared.
        setItem(fromGroup, fromSlot, nullptr);
        return true;
    }
    // With no free slot that suits it, equipment is swapped with whatever occupies its own
    // location.
    if (group == equipmentGroup && item && item->getEquipLocation() != EquipedLocation::None)
        return moveItem(fromGroup, fromSlot, equipmentGroup, int(item->getEquipLocation()));
    return false;
}

// Requires the same entry and some room on the target; a full stack is refused, so moveItem goes
// on to swap two full stacks.
bool InventoryBase::canStack(const ItemBase* target, const ItemBase* source) const
{
    return target && source && target != source && target->getEntry() == source->getEntry() && target->maxStack > 1 &&
           target->count < target->maxStack;
}

void InventoryBase::stack(ItemBase* target, ItemBase* source, int sourceGroup, int sourceSlot)
{
    // Added in 64 bits so that two large counts cannot overflow. With a limit of 20, 15 and 8
    // become 20 and 3.
    const int64_t total = int64_t(target->count) + source->count;
    const int oldTarget = target->count, oldSource = source->count;
    if (total > target->maxStack) {
        target->count = target->maxStack;
        source->count = int(total - target->maxStack);
    } else {
        target->count = int(total);
        source->count = 0;
    }
    // The value is invalidated only for an item whose count really changed.
    if (target->count != oldTarget)
        target->invalidateValue();
    if (source->count != oldSource)
        source->invalidateValue();
    // Only a source with a known place is deleted here; callers passing -1 keep the emptied item.
    if (source->count == 0 && sourceGroup != -1 && sourceSlot != -1)
        deleteItem(sourceGroup, sourceSlot);
}

// False can still mean that part of the count moved onto stacks, so read the item's count before
// placing the remainder.
bool InventoryBase::stackItem(ItemBase* item, int group)
{
    InventoryGroup* slots = getGroup(group);
    if (!slots || !item)
        return false;
    if (slots->stackItem(item))
        return true;
    for (int bag = group + 1; group >= firstBag && group < lastBag && bag <= lastBag; ++bag)
        if (InventoryGroup* next = getGroup(bag))
            if (next->stackItem(item))
                return true;
    return false;
}

// Sizes every bag group from its holder slot, with 0 for an empty slot. Groups already at the
// right size are left untouched by setNumSlots, so repeated calls are harmless.
void InventoryBase::resizeBags()
{
    auto sizeFrom = [this](int holder, int slot) {
        const ItemBase* bag = getItem(holder, slot);
        setNumSlots(getBagGroup(holder, slot), bag ? bag->size : 0);
    };
    for (int s = 0; s < 4 && s < getNumSlots(mainGroup); ++s)
        sizeFrom(mainGroup, s);
    // The loot group's slots open bags only while that group is redirected.
    if (isGroupRedirected(lootGroup))
        for (int s = 0; s < 8 && s < getNumSlots(lootGroup); ++s)
            sizeFrom(lootGroup, s);
    for (int s = 0; s < 8 && s < getNumSlots(stashGroup); ++s)
        sizeFrom(stashGroup, s);
    for (int s = 0; s < 8 && s < getNumSlots(sharedStashGroup); ++s)
        sizeFrom(sharedStashGroup, s);
}

// Maps a holder slot to the group it opens: main slot 2 gives group 4, stash slot 3 gives group
// 10. getBagHolderItem is the inverse, so change the offsets in both together.
int InventoryBase::getBagGroup(int holderGroup, int slot)
{
    if (holderGroup == mainGroup && slot >= 0 && slot < 4)
        return slot + 2;
    if (holderGroup == stashGroup && slot >= 0 && slot < 8)
        return slot + 7;
    if (holderGroup == lootGroup && slot >= 0 && slot < 8)
        return slot + 16;
    if (holderGroup == sharedStashGroup && slot >= 0 && slot < 8)
        return slot + 28;
    return noGroup;
}

ItemBase* InventoryBase::getBagHolderItem(int bagGroup) const
{
    if (bagGroup >= 2 && bagGroup <= 5)
        return getItem(mainGroup, bagGroup - 2);
    if (bagGroup >= 16 && bagGroup <= 23)
        return getItem(lootGroup, bagGroup - 16);
    if (bagGroup >= 7 && bagGroup <= 14)
        return getItem(stashGroup, bagGroup - 7);
    if (bagGroup >= 28 && bagGroup <= 35)
        return getItem(sharedStashGroup, bagGroup - 28);
    return nullptr;
}

void InventoryBase::copyFrom(const InventoryBase& other)
{
    // Ascending order copies the shared stash, group 27, before its bags. Filling a holder resizes
    // the bag groups after each item, which would empty bags copied earlier whose holder slot was
    // not yet filled.
    for (int g = 0; g < groupCount; ++g)
        copyGroupFrom(g, other);
}

// The other inventory must not be this one, since the items here are deleted before the originals
// are read.
void InventoryBase::copyGroupFrom(int group, const InventoryBase& other)
{
    // A redirected group shows another container's items: they are not ours to replace.
    if (!getGroup(group) || isGroupRedirected(group))
        return;
    for (int i = 0; i < getNumSlots(group); ++i)
        deleteItem(group, i);
    const int n = other.getNumSlots(group);
    setNumSlots(group, n);
    for (int i = 0; i < n; ++i) {
        const ItemBase* original = other.getItem(group, i);
        if (!original)
            continue;
        ItemBase* copy = createItem();
        // The slot receives a new item, so the two inventories share none; when copying fails, the
        // unfinished item is deleted and the slot stays empty.
        if (copy && copy->copyFrom(*original))
            setItem(group, i, copy);
        else
            delete copy;
    }
}
