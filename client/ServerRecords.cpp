#include "client/ServerRecords.h"

#include <array>

#include "foundation/BitArray.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "net/MessageFields.h"

namespace server_records {

namespace {

// A count from the server: refused (the stream's read error set) when it is
// negative, above its cap, or, outside object mode, larger than the bits
// left could hold at minBits per element.
bool checkCount(PackedData& stream, int64_t count, int cap, int minBits, const char* what)
{
    if (stream.hasReadError())
        return false;
    bool fits = count >= 0 && count <= cap;
    if (fits && !stream.isObjectMode())
        fits = count * minBits <= int64_t(stream.getBitsLeft());
    if (!fits) {
        logPrint("Server update refused: %lld %s\n", static_cast<long long>(count), what);
        stream.setReadError();
    }
    return fits;
}

void readInts(PackedData& stream, int count)
{
    for (int i = 0; i < count; ++i)
        stream.readInt();
}

Position readPlace(PackedData& stream)
{
    return readPosition(stream);
}

}  // namespace

bool readWorldBlock(PackedData& stream, WorldBlockForm form, WorldBlockRecord& record)
{
    record.sizeEntryId = stream.readInt();
    record.seed = stream.readUInt();
    record.adventureName = stream.readString();
    record.startLevelOffset = stream.readInt();
    if (form == WorldBlockForm::WithSecretLevelSeed)
        record.secretLevelSeed = stream.readUInt();
    record.difficulty = stream.readInt();
    record.contentMask = stream.readInt();
    return !stream.hasReadError();
}

void readEntityState(PackedData& stream, EntityRecord& record)
{
    record.entryId = stream.readInt();
    record.flags = stream.readUInt();
    stream.readBool();  // solid
    record.covenantId = stream.readInt();
    record.position = readPlace(stream);
    record.gridPosition = readPlace(stream);
    stream.readInt(12);  // attach parent
    stream.readInt();    // attach tag
    for (int i = 0; i < 6; ++i)
        stream.readFloat();  // light colour, falloff, offset
    stream.readBool();       // vendor
    record.model = stream.readInt();
    record.health = stream.readInt();
    record.maxHealth = stream.readInt();
    record.animation = stream.readInt();
    stream.readUInt(2);  // play mode
    stream.readInt();    // animation counter
    record.facing = int32_t(stream.readUInt(3));
    stream.readFloat();  // scale
    stream.readFloat();  // alpha
    const uint32_t surfaces = stream.readCount();
    if (!checkCount(stream, int64_t(surfaces), maxSurfaceMask, 1, "surface flags"))
        return;
    for (uint32_t i = 0; i < surfaces; ++i)
        stream.readBool();
    stream.readBool();  // quest entity
    const int effects = stream.readSubObjectId();
    if (!checkCount(stream, effects, maxStatusEffects, 3, "status effects"))
        return;
    // Entry id, level and whole seconds left of each: the replica keeps them
    // when it reads the record (EntityClient::readState).
    readInts(stream, effects * 3);
    stream.endSubObjectRead();
}

namespace {

void readSentientData(PackedData& stream)
{
    readInts(stream, 10);  // visible equipment
    stream.readInt();      // power
    stream.readInt();      // max power
}

void readActorData(PackedData& stream, Array<int>& offers)
{
    readSentientData(stream);
    stream.readInt();   // move speed
    stream.readBool();  // recruited
    stream.readInt();   // rarity
    stream.readIntArray(offers);
    if (!checkCount(stream, offers.count(), maxQuestOffers, 0, "offered quests"))
        return;
    stream.readUInt();  // name seed
    stream.readInt();   // level
    stream.readInt();   // money, when selected
    stream.readInt();   // happiness, when selected
    stream.readInt();   // attack speed
    stream.readBool();  // has an enemy
}

void readLockData(PackedData& stream)
{
    stream.readBool();   // locked
    stream.readFloat();  // lock-pick chance
    stream.readFloat();  // perception chance
    stream.readInt();    // shown trap
    stream.readFloat();  // disarm chance
}

}  // namespace

void readKindData(PackedData& stream, NetworkObjectType type, EntityRecord& record)
{
    using T = NetworkObjectType;
    switch (type) {
    case T::Actor:
        readActorData(stream, record.offeredQuests);
        break;
    case T::Player:
        readSentientData(stream);
        break;
    case T::Chest:
        stream.readBool();    // closed
        stream.readString();  // name
        readLockData(stream);
        break;
    case T::Door:
        readLockData(stream);
        break;
    case T::Gate:
        stream.readInt();  // target level
        stream.readFloat();
        stream.readFloat();
        break;
    case T::Projectile:
        stream.readBool();   // beam
        stream.readInt(12);  // beam start
        stream.readInt();    // its tag
        stream.readInt(12);  // beam end
        stream.readInt();    // its tag
        stream.readFloat();  // height
        break;
    case T::ItemGround: {
        // The record's two values follow for an item, money or a quest item only.
        const Database* database = Database::instance();
        const DatabaseEntry* entry = database ? database->getEntryById(record.entryId) : nullptr;
        const DatabaseEntryType kind = entry ? entry->getType() : DatabaseEntryType::None;
        if (kind == DatabaseEntryType::Item || kind == DatabaseEntryType::Money ||
            kind == DatabaseEntryType::QuestItem) {
            stream.readInt();
            stream.readInt();
        }
        break;
    }
    default:
        break;
    }
}

void readItem(PackedData& stream)
{
    stream.readInt();   // definition
    stream.readBool();  // identified
    const int modifiers = stream.readSubObjectId();
    if (!checkCount(stream, modifiers, maxItemModifiers, 2, "item modifiers"))
        return;
    for (int i = 0; i < modifiers; ++i) {
        stream.readInt();
        stream.readFloat();
    }
    stream.endSubObjectRead();
    readInts(stream, 5);  // armour, defence, damage range, count
    stream.readInt();     // linked entry
    readInts(stream, 2);  // durability
    stream.readBool();    // lost
    stream.readInt();     // ego level
}

void readQuest(PackedData& stream)
{
    readInts(stream, 4);  // level, seed, count, definition
    readInts(stream, 3);  // start time
    stream.readFloat();
    stream.readInt();   // id
    stream.readBool();  // failed
    stream.readInt();   // reason
    stream.readBool();  // obsolete
    stream.readUInt();
    stream.readBool();
    stream.readUInt();
    stream.readBool();
    readInts(stream, 3);  // monster type, item entry, second entry
    const int goals = stream.readSubObjectId();
    if (!checkCount(stream, goals, maxQuestGoals, 2, "quest goals"))
        return;
    readInts(stream, goals * 2);
    stream.endSubObjectRead();
    stream.readBool();  // idle
}

void readPlayerState(PackedData& stream, PlayerStateRecord& record, int gatedLevels,
                     const PackedDataObject* itemBaseline)
{
    record.entityNumber = stream.readInt();
    stream.readString(record.modelFile);
    readInts(stream, 3);   // animation, priority, play mode
    readInts(stream, 10);  // attributes
    readInts(stream, 3);   // power, max power, power rising
    std::array<int, 46> sheet;
    for (int& value : sheet)
        value = stream.readInt();
    record.level = sheet[13];
    record.money = sheet[24];
    readInts(stream, 7);  // combat chances
    readInts(stream, 2);  // regeneration
    record.playerGate = Position::read(stream);
    record.raidGate = Position::read(stream);
    readInts(stream, 60);  // skills
    stream.readUInt();     // flags
    const int groups = stream.readInt();
    if (!checkCount(stream, groups, inventoryGroups, 1, "inventory groups"))
        return;
    record.itemCount = 0;
    for (int g = 0; g < groups; ++g) {
        const int slots = stream.readInt();
        if (!checkCount(stream, slots, maxInventoryGroupSize, 0, "inventory slots"))
            return;
        for (int i = 0; i < inventorySlotsSent && !stream.hasReadError(); ++i) {
            if (stream.readOptionalSubObject(itemBaseline)) {
                ++record.itemCount;
                readItem(stream);
            }
            stream.endOptionalSubObjectRead();
        }
        // Only counted here: the player's replica keeps the items (InventoryClient).
    }
    stream.readString(record.name);
    stream.readIntArray(record.followers);
    if (!checkCount(stream, record.followers.count(), maxFollowers, 0, "followers"))
        return;
    readInts(stream, funStats);
    stream.readUInt();  // state flags
    for (int i = 0; i < questSlots && !stream.hasReadError(); ++i)
        readQuest(stream);
    // The gate flags come as a nested object in a packed stream, bare in a plain one.
    const bool nested = stream.isObjectMode();
    int gates = gatedLevels;
    if (nested)
        gates = stream.readSubObjectId();
    if (!checkCount(stream, gates, maxLevelFlags, 1, "gate flags"))
        return;
    for (int i = 0; i < gates; ++i)
        stream.readBool();
    if (nested)
        stream.endSubObjectRead();
    record.autoTarget = stream.readInt();
    readInts(stream, 4);  // trade requester, partner, offer version, agreed version
    stream.readBoolArray(record.visitedLevels, true);
    stream.readBoolArray(record.playerFlags, true);
    if (!checkCount(stream, record.visitedLevels.size(), maxLevelFlags, 0, "visited levels") ||
        !checkCount(stream, record.playerFlags.size(), maxLevelFlags, 0, "player flags"))
        return;
    stream.readInt();    // combat music
    stream.readFloat();  // its time
    stream.readBool();   // pet stance
}

}  // namespace server_records
