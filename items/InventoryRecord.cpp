// The inventory as one record: every group's slot count and its slots, each
// an optional item record. Save files carry the full form; network updates
// carry 30 slot entries per group, delta-coded against the game's baseline.
//
// Records come from files and peers: the group count and every slot count are
// bounded before anything is sized from them, and items for groups or slots
// that do not exist here are read and dropped, never placed.

#include <algorithm>
#include <cstdint>

#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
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

// The object the stream's writers would record into, or null when they
// write to the stream itself.
PackedDataObject* recordingObject(const PackedData& stream)
{
    PackedDataObject* top = stream.getObject();
    return top && stream.isObjectMode() && !stream.isBypassObject() ? top->innermost() : nullptr;
}

// Whether any slot holds an item, asked of all of them at once: most
// groups hold none.
bool holdsAny(ItemBase* const* slots, int count)
{
    uintptr_t any = 0;
    for (int i = 0; i < count; ++i)
        any |= reinterpret_cast<uintptr_t>(slots[i]);
    return any != 0;
}

// A run of empty slots, as the stream's writer records it; object is the
// stream's recording object.
void writeAbsent(PackedData& stream, PackedDataObject* object, int count)
{
    if (count <= 0)
        return;
    if (!object || !object->addAbsentChildren(count))
        stream.writeAbsentSubObjects(count);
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
    // A player's state records some thirty groups, nearly all empty, for
    // each client every round: the object they go into is found once, and
    // the count and each run of empty slots are recorded into it directly.
    PackedDataObject* object = recordingObject(stream);
    if (object)
        object->addInt(uint32_t(count), 32, true, false);
    else
        stream.writeInt(count, 32);
    const int entries = full ? count : networkSlots;
    const int held = std::min(count, entries);
    ItemBase* const* items = held > 0 ? slots->getSlotData() : nullptr;
    // Entries written so far; the ones past the group's slots are empty too.
    int written = 0;
    if (items && holdsAny(items, held)) {
        const PackedDataObject* baseline = slotBaseline(getGame());
        for (int i = 0; i < held; ++i) {
            const ItemBase* item = items[i];
            if (!item)
                continue;
            writeAbsent(stream, object, i - written);
            stream.beginOptionalSubObject(true, baseline);
            item->write(stream, full);
            stream.endOptionalSubObjectWrite();
            object = recordingObject(stream);
            written = i + 1;
        }
    }
    writeAbsent(stream, object, entries - written);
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
