#pragma once
// The statistics of every character ever played on this machine, one record
// per (name, covenant): character, fun and other statistics and the player
// flags. Kept up to date from the local player's state, saved to
// "chars/global.sts" with the running game and read back at start-up. Also
// holds, for this run only, the names unlocked by unlocks that do not use
// the user profile.

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class PackedData;
struct Info;

struct SavedPlayerStats {
    String playerName;
    String covenantName;
    Stats stats;
    Stats funStats;
    Stats otherStats;
    Array<bool> flags;
    SavedPlayerStats();
};

class GlobalStats {
public:
    static constexpr int fileVersion = 101;
    // Older files lack the other statistics up to this version, the flags up to the next.
    static constexpr int lastVersionWithoutOtherStats = 81;
    static constexpr int lastVersionWithoutFlags = 91;
    static constexpr int characterStatCount = 135;
    static constexpr int funStatCount = 33;
    static constexpr int otherStatCount = 13;
    static const char* const fileName;

    static void create();
    static void init();
    static void destroy();
    static GlobalStats* instance() { return instance_; }

    GlobalStats() = default;
    ~GlobalStats();
    GlobalStats(const GlobalStats&) = delete;
    GlobalStats& operator=(const GlobalStats&) = delete;

    // ---- The file
    // Nothing when there is no file; a damaged or newer one is refused with a
    // line, and then never written over for the rest of the run.
    void load();
    // Through the safe save; false, with a log line, when nothing was written.
    bool save() const;
    void encode(PackedData& stream) const;
    bool decode(PackedData& stream);
    bool isRefused() const { return refused; }

    // ---- Recorders of the local player (each does nothing without one)
    SavedPlayerStats* getCurrentRecord(const String& playerName, const String& covenantName, const Stats& stats,
                                       const Stats& funStats);
    void storeFirstStats(const Stats& stats);
    void storeSecondStats(const Stats& funStats);
    void addCurrentPlayerStat(int index, int value);
    void setCurrentPlayerStat(int index, int value);
    void setCurrentPlayerFlags(const BitArray& flags);

    // ---- Queries. statType: GlobalNormal, GlobalFun, anything else the other statistics.
    const Array<SavedPlayerStats*>& getRecords() const { return records; }
    int sumStat(StatType statType, int stat) const;
    bool isBetter(StatType statType, int stat, const SavedPlayerStats& a, const SavedPlayerStats& b) const;
    // The leading record, or null without records.
    const SavedPlayerStats* getLeader(StatType statType, int stat) const;
    void getStatLeader(StatType statType, int stat, String& text, int& value) const;
    bool anyRecordHasFlags(const Array<int>& flagIndices, const DatabaseEntry* classEntry) const;
    // The records best first by the statistic; ties keep their file order.
    Array<const SavedPlayerStats*> ranked(StatType statType, int stat) const;

    // The list of the hall of records: every character by score, best first,
    // with its level and score; the value is the character's name.
    static void hallOfRecords(Array<Info>& list);

    // ---- The unlocks of this run
    void addUnlock(const String& name) { unlocks.push_backUnique(name); }
    bool hasUnlock(const String& name) const;

    // For the tests.
    void clear();

private:
    SavedPlayerStats* currentRecord();
    static int valueOf(StatType statType, int stat, const SavedPlayerStats& record);

    static GlobalStats* instance_;
    Array<SavedPlayerStats*> records;
    Array<String> unlocks;
    bool refused = false;
};
