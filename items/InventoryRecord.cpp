// The inventory as one record: every group's slot count and its slots, each
// an optional item record. Save files carry the full form; network updates
// carry 30 slot entries per group, delta-coded against the game's baseline.
//
// Records come from files and peers: the group count and every slot count are
// bounded before anything is sized from them, and items for groups or slots
// that do not exist here are read and dropped, never placed.

#include <algorithm>

#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "rules/GameBase.h"
#include "rules/GameRules.h"

namespace {

// A client's inventory may stand on no game of its own.
const PackedDataObject* slotBaseline(GameBase* game)
{
    return game ? game->getBaseline(NetworkObjectType::Item) : nullptr;
}

}  // namespace

int InventoryBase::getMaxGroupSize(int group)
{
    const GameRules* rules = GameRules::instance();
    switch (group) {
    case int(InventoryGroupIndex::Main):
        return std::max(0, rules->InventorySize);
    case int(InventoryGroupIndex::Equipment):
        return 18;
    case int(InventoryGroupIndex::Stash):
        return 10;
    case int(InventoryGroupIndex::Loot):
        return 24;
    case int(InventoryGroupIndex::House):
        return 8;
    case int(InventoryGroupIndex::Bookshelf):
        return std::max(0, rules->BookshelfSize);
    case int(InventoryGroupIndex::Backup):
        return 2;
    case 27:
        return 8;  // the shared stash's bag bar
    default:
        return group >= 0 && group < groupCount ? maxBagSize : 0;
    }
}

void InventoryBase::write(PackedData& stream, bool full) const
{
    stream.writeInt(groupCount, 32);
    for (int g = 0; g < groupCount; ++g)
        writeGroup(stream, g, full);
}

void InventoryBase::writeGroup(PackedData& stream, int group, bool full) const
{
    // The group is looked up once, not once a slot.
    const InventoryGroup* slots = getGroup(group);
    const int count = slots ? slots->getNumSlots() : 0;
    stream.writeInt(count, 32);
    const PackedDataObject* baseline = slotBaseline(getGame());
    const int entries = full ? count : networkSlots;
    // A group is mostly empty slots: each run of them is written at once,
    // and the entries past the group's slots are one run.
    const int held = std::min(count, entries);
    int empty = 0;
    for (int i = 0; i < held; ++i) {
        const ItemBase* item = slots->getSlot(i);
        if (!item) {
            ++empty;
            continue;
        }
        stream.writeAbsentSubObjects(empty);
        empty = 0;
        stream.beginOptionalSubObject(true, baseline);
        item->write(stream, full);
        stream.endOptionalSubObjectWrite();
    }
    stream.writeAbsentSubObjects(empty + entries - held);
}

bool InventoryBase::read(PackedData& stream, bool force, bool full, int version)
{
    const int groups = stream.readInt(32);
    if (stream.hasReadError())
        return false;
    if (groups < 0 || groups > groupCount) {
        logPrint("Inventory record with %d groups refused\n", groups);
        stream.setReadError();
        return false;
    }
    for (int g = 0; g < groups; ++g)
        if (!readGroup(stream, g, force, full, version))
            return false;
    return true;
}

bool InventoryBase::readGroup(PackedData& stream, int group, bool force, bool full, int version)
{
    const int count = stream.readInt(32);
    if (stream.hasReadError())
        return false;
    if (count < 0 || count > getMaxGroupSize(group)) {
        logPrint("Inventory record with %d slots in group %d refused\n", count, group);
        stream.setReadError();
        return false;
    }
    resizeGroupForRead(group, count);
    const PackedDataObject* baseline = slotBaseline(getGame());
    const bool apply = force || !isGroupRedirected(group);
    const int entries = full ? count : networkSlots;
    for (int i = 0; i < entries; ++i) {
        const bool present = stream.readOptionalSubObject(baseline);
        if (stream.hasReadError())
            return false;
        const bool exists = apply && getGroup(group) && i < getNumSlots(group);
        ItemBase* held = exists ? getItem(group, i) : nullptr;
        if (!exists) {
            // Read and dropped, so the stream stays in step.
            if (present)
                skipItem(stream, full, version);
        } else if (!present) {
            deleteItem(group, i);
        } else if (!held) {
            readNewItem(stream, group, i, full, version);
        } else if (full) {
            deleteItem(group, i);
            readNewItem(stream, group, i, full, version);
        } else if (!held->read(stream, false, version)) {
            deleteItem(group, i);
        }
        stream.endOptionalSubObjectRead();
        if (stream.hasReadError())
            return false;
    }
    return true;
}

void InventoryBase::resizeGroupForRead(int group, int count)
{
    if (!getGroup(group))
        return;
    const ItemBase* bag = getBagHolderItem(group);
    setNumSlots(group, bag && bag->isBag() ? bag->size : count);
}

void InventoryBase::readNewItem(PackedData& stream, int group, int slot, bool full, int version)
{
    ItemBase* item = createItem();
    if (!item) {
        skipItem(stream, full, version);
        return;
    }
    // An item without a definition is discarded.
    if (item->read(stream, full, version) && item->getEntry())
        setItem(group, slot, item);
    else
        delete item;
}

void InventoryBase::skipItem(PackedData& stream, bool full, int version)
{
    if (ItemBase* item = createItem()) {
        item->read(stream, full, version);
        delete item;
    }
}
