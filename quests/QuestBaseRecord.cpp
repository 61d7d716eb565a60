// The quest record in its file (save) and network forms. Only identity and
// progress travel; the reader draws the rest again from the seed.

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "quests/QuestBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

namespace {

// File versions after which each field is present.
constexpr int definitionByNameAfter = 57;
constexpr int npcNameSeedAfter = 56;
constexpr int npcMaleAfter = 67;
constexpr int secondNpcAfter = 70;
constexpr int itemEntryAfter = 66;
constexpr int secondEntryAfter = 68;
constexpr int obsoleteAfter = 78;
constexpr int failReasonAfter = 80;

// The least a goal takes in a plain stream: a 32-bit count after its monster
// type, a 32-bit index in the network form or at least a string's closing byte
// in a file. Inside an object's deltas sizes are not known; the cap holds there.
int minGoalBits(bool fromFile)
{
    return fromFile ? 40 : 64;
}

void writeEntry(PackedData& stream, const DatabaseEntry* entry, bool toFile)
{
    if (toFile)
        stream.writeString(entry ? entry->getName() : String());
    else
        stream.writeInt(entry ? entry->getId() : -1);
}

DatabaseEntry* readEntry(PackedData& stream, bool byName)
{
    Database* database = Database::instance();
    if (byName) {
        const String name = stream.readString();
        return name.empty() || !database ? nullptr : database->getEntry(name);
    }
    const int id = stream.readInt();
    return id == -1 || !database ? nullptr : database->getEntryById(id);
}

MonsterType* readMonsterType(PackedData& stream, bool fromFile, int version)
{
    const GameRules* rules = GameRules::instance();
    return rules->readMonsterTypeRef(stream, fromFile, version);
    // Without the rules the reference is still read past.
    if (fromFile && version >= 38)
        stream.readString();
    else
        stream.readInt();
    return nullptr;
}

}  // namespace

void QuestBase::write(PackedData& stream, bool toFile) const
{
    const GameRules* rules = GameRules::instance();
    stream.writeInt(level);
    stream.writeUInt(seed);
    stream.writeInt(count);
    writeEntry(stream, getEntry(), toFile);
    startTime.writePackedData(stream);
    stream.writeInt(id);
    stream.writeBool(failed);
    stream.writeInt(failReason);
    stream.writeBool(obsolete);
    stream.writeUInt(npcNameSeed);
    stream.writeBool(npcMale);
    stream.writeUInt(secondNpcNameSeed);
    stream.writeBool(secondNpcMale);
    if (toFile) {
        const bool present = monsterType && monsterType->getEntry();
        stream.writeBool(present);
        if (present)
            rules->writeMonsterTypeRef(monsterType, true, stream);
    } else {
        rules->writeMonsterTypeRef(monsterType, false, stream);
    }
    writeEntry(stream, itemEntry, toFile);
    writeEntry(stream, secondEntry, toFile);
    stream.beginSubObject(goals.count());
    for (const QuestGoal& goal : goals) {
        rules->writeMonsterTypeRef(goal.monsterType, toFile, stream);
        stream.writeInt(goal.count);
    }
    stream.endSubObjectWrite();
    if (!toFile)
        stream.writeBool(idle);
}

bool QuestBase::read(PackedData& stream, bool recompute, bool fromFile, int version)
{
    const bool file = fromFile;
    auto after = [&](int limit) { return !file || version > limit; };

    const int readLevel = stream.readInt();
    const uint32_t readSeed = stream.readUInt();
    const int readCount = stream.readInt();
    DatabaseEntry* entry = readEntry(stream, file && version > definitionByNameAfter);
    Time readStart;
    readStart.readPackedData(stream);
    id = stream.readInt();
    bool changed = set(readLevel, readSeed, entry, readStart, readCount);
    count = readCount;

    failed = stream.readBool();
    if (after(failReasonAfter))
        failReason = stream.readInt();
    if (after(obsoleteAfter))
        obsolete = stream.readBool();
    if (after(npcNameSeedAfter)) {
        npcNameSeed = stream.readUInt();
        if (after(npcMaleAfter)) {
            npcMale = stream.readBool();
            if (after(secondNpcAfter)) {
                secondNpcNameSeed = stream.readUInt();
                secondNpcMale = stream.readBool();
            }
        }
    }
    if (!file || stream.readBool())
        monsterType = readMonsterType(stream, file, version);
    if (after(itemEntryAfter))
        itemEntry = readEntry(stream, file);
    if (after(secondEntryAfter))
        secondEntry = readEntry(stream, file);

    const int goalCount = stream.readSubObjectId();
    if (stream.hasReadError() || goalCount < 0 || goalCount > maxGoals ||
        (!stream.isObjectMode() && int64_t(goalCount) * minGoalBits(file) > stream.getBitsLeft())) {
        if (!stream.hasReadError())
            logPrint("Quest record with %d goals refused\n", goalCount);
        stream.setReadError();
        clear();
        return false;
    }
    if (goalCount != goals.count()) {
        goals.assign(size_t(goalCount), QuestGoal());
        changed = true;
    }
    for (QuestGoal& goal : goals) {
        goal.monsterType = readMonsterType(stream, file, version);
        goal.count = stream.readInt();
        if (goal.monsterType && goal.monsterType->isUnique())
            goal.rarity = int(MonsterRarity::Unique);
        else if (goal.monsterType && goal.monsterType->isLegend())
            goal.rarity = int(MonsterRarity::Legend);
    }
    stream.endSubObjectRead();
    if (!file)
        idle = stream.readBool();
    if (stream.hasReadError()) {
        clear();
        return false;
    }
    // A definition the rules do not know (a save made with other definitions)
    // leaves nothing to follow: the slot is empty.
    if (isValid() && !definition) {
        logPrint("Quest record naming an unknown definition read as an empty slot\n");
        clear();
        return false;
    }
    if (changed && recompute) {
        initialise(false);
        start(true, nullptr, nullptr, nullptr);
        computeGoals();
        return true;
    }
    return false;
}
