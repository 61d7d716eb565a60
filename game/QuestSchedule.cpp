/*
 * Fills the quest scheduler's settings from a database entry through a table of keys, and drives
 * its three timers. Most rows tie a key straight to a member; the others use a small function,
 * where one key feeds two members or a timer. The timers get their ranges and duration in read,
 * and updateTimers then moves them on together.
 */
#include "game/QuestSchedule.h"

#include "foundation/DatabaseEntry.h"
#include "rules/KeyTable.h"

void QuestSchedule::read(const DatabaseEntry& entry)
{
    using S = QuestSchedule;
    // Built on the first read and kept for later ones. The rows hold member pointers or functions
    // that take the schedule as an argument, never an object, so one table serves every
    // QuestSchedule.
    static const Array<KeyRow<S>> rows = [] {
        Array<KeyRow<S>> r;
        auto add = [&r](KeyRow<S> row) { r.push_back(row); };
        // One value, or a list by the level limits of InitialQuestsMaxLevel.
        add({"MinInitialQuests", +[](S& s, const DatabaseEntry& e, const String& k) {
                 // The same key is read both as a single number and as a list, so both forms are
                 // filled from one setting.
                 s.minInitialQuests = e.getInt(k);
                 e.getIntValues(k, s.minInitialQuestsByLevel);
             }});
        add({"MaxInitialQuests", +[](S& s, const DatabaseEntry& e, const String& k) {
                 s.maxInitialQuests = e.getInt(k);
                 e.getIntValues(k, s.maxInitialQuestsByLevel);
             }});
        // These limits choose the index into the two by-level lists: with limits 10, 20 and 30, a
        // lowest level difficulty of 15 gives index 1, since 20 is the first limit not below it.
        // The three lists must therefore keep the same order.
        add({"InitialQuestsMaxLevel", &S::initialQuestsMaxLevels});
        add({"CreateQuestTries", &S::createQuestTries});
        add({"BeginningQuest", &S::beginningQuests});
        // Thresholds and chances are read as separate lists, and a threshold belongs with its own
        // chance, so the entry must list both in the same order.
        add({"QuestThreshold", &S::questThresholds});
        add({"QuestChance", &S::questChances});
        add({"InitialQuestsMinLevelOffset", &S::initialQuestsMinLevelOffset});
        add({"InitialQuestsMaxLevelOffset", &S::initialQuestsMaxLevelOffset});
        add({"EventChance", &S::eventChance});
        // The key followed by MinTime and MaxTime.
        add({"NewQuest", +[](S& s, const DatabaseEntry& e, const String& k) {
                 // For this row the keys read are NewQuestMinTime and NewQuestMaxTime.
                 s.newQuestTimer.setMinMax(e.getFloat(k + "MinTime"), e.getFloat(k + "MaxTime"));
             }});
        add({"NewEvent", +[](S& s, const DatabaseEntry& e, const String& k) {
                 s.newEventTimer.setMinMax(e.getFloat(k + "MinTime"), e.getFloat(k + "MaxTime"));
             }});
        add({"DeleteOldQuestsThreshold", &S::deleteOldQuestsThreshold});
        add({"DeleteOldQuestsLevelDiff", &S::deleteOldQuestsLevelDiff});
        add({"EasyQuestLevelDiff", &S::easyQuestLevelDiff});
        add({"HardQuestLevelDiff", &S::hardQuestLevelDiff});
        add({"MinLevelForHardQuests", &S::minLevelForHardQuests});
        add({"DeleteOldQuestsTime", +[](S& s, const DatabaseEntry& e, const String& k) {
                 // The time is stored and also handed to the timer, so changing the field later
                 // does not change the timer's duration.
                 s.deleteOldQuestsTime = e.getFloat(k);
                 s.deleteOldQuestsTimer.setDuration(s.deleteOldQuestsTime);
             }});
        return r;
    }();
    readKeyTable(*this, entry, rows);
}

void QuestSchedule::registerTimers()
{
    newQuestTimer.setRegistered();
    newEventTimer.setRegistered();
    deleteOldQuestsTimer.setRegistered();
}

void QuestSchedule::updateTimers(float dt)
{
    // Only time passes here: drawing quests or events and deleting old ones is left to whoever
    // checks the timers.
    newQuestTimer.update(dt);
    newEventTimer.update(dt);
    deleteOldQuestsTimer.update(dt);
}
