// The short record an item is stored and sent as: its definition, its
// identification, its random modifiers with their quality rolls and the few
// numbers rolled or changed in play. The rest is rebuilt from the definitions.
//
// Records come from files and peers: the modifier count is bounded before
// anything is built from it, qualities, counts and durability are clamped into
// their ranges, and a record naming no definition leaves an item the caller
// discards.

#include <algorithm>
#include <cmath>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "items/ItemBase.h"

namespace {

// Files name their definitions; the wire numbers them.
void writeRef(PackedData& stream, const DatabaseEntry* entry, bool toFile)
{
    GameRules::instance()->writeEntryRef(entry ? entry->getId() : -1, toFile, stream);
}

DatabaseEntry* readRef(PackedData& stream, bool fromFile, int fileVersion)
{
    return GameRules::instance()->readEntryRef(stream, fromFile, fileVersion);
}

// Into [0, 1); a value that is no number counts as 0.
float clampQuality(float quality)
{
    if (!(quality > 0.0f))
        return 0.0f;
    return quality < 1.0f ? quality : std::nextafter(1.0f, 0.0f);
}

constexpr int firstEgoLevelVersion = 93;

bool isItemDefinition(const DatabaseEntry* entry)
{
    const DatabaseEntryType type = entry->getType();
    return type == DatabaseEntryType::Item || type == DatabaseEntryType::Money || type == DatabaseEntryType::QuestItem;
}

bool isMagicModifier(const DatabaseEntry* entry)
{
    return entry->getType() == DatabaseEntryType::MagicModifier;
}

// A record's reference to an entry of another kind than the place wants is
// dropped: a monster read as an item or a status effect as a modifier would
// be built from keys it does not have.
DatabaseEntry* expectKind(DatabaseEntry* entry, bool (*fits)(const DatabaseEntry*), const char* what)
{
    if (!entry || fits(entry))
        return entry;
    logWarning("Item record names %s as %s; it is dropped\n", entry->getName().c_str(), what);
    return nullptr;
}

}  // namespace

int ItemBase::getMaxRecordModifiers()
{
    const GameRules* rules = GameRules::instance();
    int most = 0;
    for (int r = 0; r < itemRarityCount; ++r)
        most = std::max(most, rules->getItemRarityRandomMagicModifiers(ItemRarity(r)));
    return most;
}

void ItemBase::write(PackedData& stream, bool toFile) const
{
    const GameRules* rules = GameRules::instance();
    writeRef(stream, getEntry(), toFile);
    stream.writeBool(identified || alwaysIdentified);
    const int random = rules->getItemRarityRandomMagicModifiers(rarity);
    const int n = std::max(0, std::min(modifiers.count(), random));
    stream.beginSubObject(n);
    for (int i = modifiers.count() - n; i < modifiers.count(); ++i) {
        writeRef(stream, modifiers[size_t(i)].entry, toFile);
        stream.writeFloat(modifiers[size_t(i)].quality);
    }
    stream.endSubObjectWrite();
    // A player's state records every item it holds for each client every
    // round: the runs of plain values go through recorders.
    {
        PackedDataRecorder run(stream, 5);
        run.writeInt(armor);
        run.writeInt(defense);
        run.writeInt(minDamage[0]);
        run.writeInt(maxDamage[0]);
        run.writeInt(count);
    }
    writeRef(stream, linkedEntry, toFile);
    PackedDataRecorder run(stream, 4);
    run.writeInt(durability);
    run.writeInt(maxDurability);
    run.writeBool(lost);
    run.writeInt(egoLevelRequirement);
}

bool ItemBase::read(PackedData& stream, bool fromFile, int fileVersion)
{
    const DatabaseEntry* definition = expectKind(readRef(stream, fromFile, fileVersion), isItemDefinition,
                                                 "an item definition");
    const int entryId = definition ? definition->getId() : -1;
    const bool readIdentified = stream.readBool();
    const int n = stream.readSubObjectId();
    // The count is outside input: no more than any rarity carries.
    if (n < 0 || n > getMaxRecordModifiers()) {
        logPrint("Item record with %d modifiers refused\n", n);
        stream.setReadError();
        return false;
    }
    // On the stack while the rules' bound allows: an update of an unchanged
    // item allocates nothing.
    ItemModifier local[16];
    Array<ItemModifier> spill;
    if (n > 16)
        spill.resize(size_t(n));
    ItemModifier* list = n > 16 ? spill.data() : local;
    int kept = 0;
    for (int i = 0; i < n && !stream.hasReadError(); ++i) {
        DatabaseEntry* const named = readRef(stream, fromFile, fileVersion);
        const float quality = clampQuality(stream.readFloat());
        DatabaseEntry* modifier = expectKind(named, isMagicModifier, "a magic modifier");
        if (named && !modifier)
            continue;
        list[kept].entry = modifier;
        list[kept].quality = quality;
        ++kept;
    }
    stream.endSubObjectRead();
    const int readArmor = stream.readInt();
    const int readDefense = stream.readInt();
    const int readMin = stream.readInt();
    const int readMax = stream.readInt();
    const int readCount = stream.readInt();
    DatabaseEntry* readLinked = readRef(stream, fromFile, fileVersion);
    const int readDurability = stream.readInt();
    const int readMaxDurability = stream.readInt();
    const bool readLost = stream.readBool();
    const int readEgo = !fromFile || fileVersion >= firstEgoLevelVersion ? stream.readInt() : 0;
    if (stream.hasReadError())
        return false;

    if (differsFromRecord(entryId, list, kept, readArmor, readDefense, readMin, readMax))
        rebuild(entryId, list, kept, readArmor, readDefense, readMin, readMax);
    if (!getEntry()) {
        logPrint("Item record names no definition; the item is discarded\n");
        return false;
    }
    identified = readIdentified;
    // Money and quest starters count an amount or a level, not a stack.
    // An amount of money is never negative: picking it up must not take from a purse.
    int newCount = isMoney() ? std::max(0, readCount) : readCount;
    if (!isMoney() && itemType != ItemType::QuestStart)
        newCount = std::max(1, std::min(newCount, std::max(1, maxStack)));
    if (newCount != count) {
        count = newCount;
        invalidateValue();
    }
    setLinkedEntry(readLinked);
    maxDurability = std::max(0, readMaxDurability);
    durability = std::max(0, std::min(readDurability, getMaxDurability()));
    lost = readLost;
    if (readEgo != 0)
        egoLevelRequirement = readEgo;
    return true;
}

bool ItemBase::differsFromRecord(int entryId, const ItemModifier* list, int listed, int armorValue, int defenseValue,
                                 int minValue, int maxValue) const
{
    if (entryId != getEntryId())
        return true;
    if (armorValue != armor || defenseValue != defense || minValue != minDamage[0] || maxValue != maxDamage[0])
        return true;
    const int held = modifiers.count();
    if (held < listed)
        return true;
    if (!isSetOrBetter() && !isFood() && held != listed)
        return true;
    for (int i = 0; i < listed; ++i) {
        const ItemModifier& own = modifiers[size_t(held - listed + i)];
        const ItemModifier& other = list[i];
        if (own.entry != other.entry || !(own.quality == other.quality))
            return true;
    }
    return false;
}

void ItemBase::rebuild(int entryId, const ItemModifier* list, int listed, int armorValue, int defenseValue,
                       int minValue, int maxValue)
{
    resetStats();
    clearEntry();
    setEntryById(entryId);
    for (int i = 0; i < listed; ++i)
        addMagicModifier(list[i].entry, list[i].quality, false);
    applyMagicModifiers();
    validate();
    armor = armorValue;
    defense = defenseValue;
    minDamage[0] = minValue;
    maxDamage[0] = maxValue;
    invalidateValue();
}

bool ItemBase::copyFrom(const ItemBase& other)
{
    PackedData stream;
    other.write(stream, false);
    stream.rewind();
    return read(stream, false, 0);
}
