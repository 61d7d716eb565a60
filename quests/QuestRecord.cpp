// The network form of a player's quest copy, field by field, and the checks
// a record from a client must pass before anything keeps it.

#include "quests/QuestRecord.h"

#include <cmath>

#include "foundation/Database.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "quests/QuestBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

namespace {

// Quest levels follow monster levels; no level or count goes past this.
constexpr int maxQuestNumber = 1000000;
// The highest value read() accepts for failReason; the lowest is 0, which a fresh record holds. A
// reason numbered 9 would get its whole record refused until this is raised.
constexpr int lastFailReason = 8;  // NpcRenegade

// Both ends belong to the range: inRange(64, 0, 64) is true.
bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

bool namesMonsterType(int index)
{
    const GameRules* rules = GameRules::instance();
    return index == -1 || rules->getMonsterType(index);
}

bool namesEntry(int id)
{
    // Without a database only -1 passes, since no other id can be looked up.
    return id == -1 || (Database::instance() && Database::instance()->getEntryById(id));
}

// Stricter than namesEntry: the id must name an entry, and the rules must also know a quest
// definition for that entry.
bool namesQuestDefinition(int id)
{
    if (id == -1)
        return true;
    const GameRules* rules = GameRules::instance();
    const DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntryById(id) : nullptr;
    return entry && rules->getQuestDefinitionOfEntry(entry);
}

// Seconds stop short of 60, so 59.5 passes and 60.0 is refused, as is a NaN or infinite value.
bool isClockTime(const Time& time)
{
    return inRange(time.days, 0, maxQuestNumber) && inRange(time.hours, 0, 23) && inRange(time.minutes, 0, 59) &&
           std::isfinite(time.seconds) && time.seconds >= 0.0f && time.seconds < 60.0f;
}

}  // namespace

void QuestRecord::clear()
{
    *this = QuestRecord();
}

// Goals are matched by position. When the copy has two goals and the quest now has three, the
// third is appended first and then all three counts are taken over.
void QuestRecord::copyProgressFrom(const QuestBase& gameQuest)
{
    copyMissingGoalsFrom(gameQuest);
    count = gameQuest.count;
    if (goals.count() == gameQuest.goals.count())
        for (size_t g = 0; g < goals.size(); ++g)
            goals[g].count = gameQuest.goals[g].count;
}

void QuestRecord::copyMissingGoalsFrom(const QuestBase& gameQuest)
{
    // Starts behind the goals the copy already has, which keep their monster types, and stops at
    // maxGoals, since read() would refuse a longer list.
    for (int g = goals.count(); g < gameQuest.goals.count() && g < maxGoals; ++g) {
        const QuestGoal& goal = gameQuest.goals[size_t(g)];
        QuestGoalRecord copy;
        copy.monsterType = goal.monsterType ? goal.monsterType->index : -1;
        copy.count = goal.count;
        goals.push_back(copy);
    }
}

// read() takes the values back in exactly this order, so a field added or moved here must be added
// or moved there as well.
void QuestRecord::write(PackedData& stream) const
{
    // Every client's own state records each of its player's quests every
    // round: the runs of plain values go through recorders.
    {
        PackedDataRecorder run(stream, 4);
        run.writeInt(level);
        run.writeUInt(seed);
        run.writeInt(count);
        run.writeInt(definitionId);
    }
    startTime.writePackedData(stream);
    {
        PackedDataRecorder run(stream, 12);
        run.writeInt(id);
        run.writeBool(failed);
        run.writeInt(failReason);
        run.writeBool(obsolete);
        run.writeUInt(npcNameSeed);
        run.writeBool(npcMale);
        run.writeUInt(secondNpcNameSeed);
        run.writeBool(secondNpcMale);
        run.writeInt(monsterType);
        run.writeInt(itemEntryId);
        run.writeInt(secondEntryId);
    }
    // The goal count travels as the sub-object's id, and read() gets it back from readSubObjectId.
    stream.beginSubObject(goals.count());
    {
        PackedDataRecorder run(stream, 2 * goals.count());
        for (const QuestGoalRecord& goal : goals) {
            run.writeInt(goal.monsterType);
            run.writeInt(goal.count);
        }
    }
    stream.endSubObjectWrite();
    stream.writeBool(idle);
}

// The fields are filled in before they are checked, so after false this record holds the refused
// values and must not be kept.
bool QuestRecord::read(PackedData& stream)
{
    level = stream.readInt();
    seed = stream.readUInt();
    count = stream.readInt();
    definitionId = stream.readInt();
    startTime.readPackedData(stream);
    id = stream.readInt();
    failed = stream.readBool();
    failReason = stream.readInt();
    obsolete = stream.readBool();
    npcNameSeed = stream.readUInt();
    npcMale = stream.readBool();
    secondNpcNameSeed = stream.readUInt();
    secondNpcMale = stream.readBool();
    monsterType = stream.readInt();
    itemEntryId = stream.readInt();
    secondEntryId = stream.readInt();
    const int goalCount = stream.readSubObjectId();
    if (stream.hasReadError())
        return false;
    // The count is checked before the list is sized by it, so a number from the stream cannot ask
    // for more than 64 goals.
    if (!inRange(goalCount, 0, maxGoals)) {
        logPrint("Quest record with %d goals refused\n", goalCount);
        stream.setReadError();
        return false;
    }
    goals.assign(size_t(goalCount), QuestGoalRecord());
    for (QuestGoalRecord& goal : goals) {
        goal.monsterType = stream.readInt();
        goal.count = stream.readInt();
    }
    stream.endSubObjectRead();
    idle = stream.readBool();
    if (stream.hasReadError())
        return false;

    // Level -1, the empty slot, passes while 0 is refused; counts may be 0, and the quest id may
    // be -1.
    bool sound = (level == -1 || inRange(level, 1, maxQuestNumber)) && inRange(count, 0, maxQuestNumber) &&
                 namesQuestDefinition(definitionId) && isClockTime(startTime) && inRange(id, -1, maxQuestNumber) &&
                 inRange(failReason, 0, lastFailReason) && namesMonsterType(monsterType) && namesEntry(itemEntryId) &&
                 namesEntry(secondEntryId);
    // A single goal out of range refuses the whole record.
    for (const QuestGoalRecord& goal : goals)
        sound = sound && namesMonsterType(goal.monsterType) && inRange(goal.count, 0, maxQuestNumber);
    if (!sound) {
        logPrint("Quest record with numbers out of range refused\n");
        stream.setReadError();
        return false;
    }
    return true;
}
