#pragma once
// A user profile: one person's record that outlives characters and worlds.
// Its name and difficulty, everything unlocked, its own block of character
// statistics (profile skill points and levels), the best and worst
// statistics of every official adventure won with the classes that won it,
// and kill and death counts by monster. Kept in "chars/<name>.usr" in the
// user folder; the client game holds at most one current profile.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Stats.h"
#include "foundation/String.h"

class DatabaseEntry;
class PackedData;

class UserProfile {
public:
    static constexpr int fileVersion = 101;
    static constexpr int characterStatCount = 135;
    static constexpr int funStatCount = 33;

    struct AdventureData {
        DatabaseEntry* adventure = nullptr;
        Stats lowestStats;
        Stats highestStats;
        Stats lowestFunStats;
        Stats highestFunStats;
        Array<String> classes;
        AdventureData();
    };
    // A kill or death count by monster entry id (-1 when none).
    struct CountData {
        int32_t id = -1;
        int32_t count = 0;
    };

    UserProfile();

    // ---- The file. An empty name reads the user variable UserName.
    static String fileNameOf(const String& name);
    // False, profile untouched, when the file cannot be opened, is damaged
    // or comes from a newer program; the last two are logged and mark the
    // profile so that it never writes over that file.
    bool load(const String& name);
    // Through the safe save; false, with a log line, when nothing was written.
    bool save() const;
    void encode(PackedData& stream) const;
    // False when the stream is damaged (values read so far are kept).
    bool decode(PackedData& stream, const String& fileName);
    bool isRefused() const { return refused; }

    // ---- Queries the menus and unlocks read
    const String& getName() const { return name; }
    void setName(const String& value) { name = value; }
    int getDifficulty() const { return difficulty; }
    void setDifficulty(int value) { difficulty = value; }
    int getStat(int stat) const { return stats.getStat(stat); }
    Stats& getStats() { return stats; }
    int getAdventureStat(int index, int stat, bool useHighest, bool characterStat) const;
    int getBestAdventureStat(int stat, bool useHighest, bool characterStat) const;
    int getAdventureStatTotal(int stat, bool useHighest, bool characterStat) const;
    int getNumAdventures() const { return adventures.count(); }
    const AdventureData* getAdventure(int index) const;
    int findAdventure(const String& adventureName) const;
    int findAdventureByEntry(const DatabaseEntry* entry) const;
    bool adventureHasName(int index, const String& className) const;
    bool isUnlocked(const String& unlock) const;
    // These two read the names unlocked since the game started.
    bool hasUnlockNoCase(const String& unlock) const;
    bool hasUnlockContaining(const String& text) const;
    String findLastUnlockWithPrefix(const String& prefix) const;
    int getKillCount(const String& monsterName) const;
    int getDeathCount(const String& killerName) const;
    bool isTrophyLevel(int index, const String& trophy, const String& nextTrophy) const;
    bool hasAdventureTrophy(const String& adventureName, const String& trophy, const String& nextTrophy) const;
    int getTrophyPoints(const String& adventureName) const;
    // The text that lists the names unlocked since the game started.
    void checkUnlocks(String& text) const;
    const Array<String>& getUnlocks() const { return unlocks; }
    const Array<String>& getNewUnlocks() const { return newUnlocks; }

    // ---- Changes
    void addUnlock(const String& unlock);
    void removeUnlock(const String& unlock);
    void clearNewUnlocks() { newUnlocks.clear(); }
    void addKill(int entryId);
    void addDeath(int entryId);
    // A won adventure: its record takes the character's lows and highs, the
    // class is listed and a rise in trophy level pays profile skill points.
    void recordAdventureWin(const String& adventureName, const Stats& characterStats, const Stats& characterFunStats,
                            const DatabaseEntry* characterClass);
    // One profile skill level bought with profile points; false when they do not reach.
    bool buyStat(int levelStat, int cost);
    // The skill in that slot of the menus' fake player, one level up on the
    // profile's points; the fake player is updated and the profile saved.
    bool increaseSkill(int tree, int slot);

    // The validator of the new-user screen: reads NewUserName, sets LastError.
    static bool verifyNewUserName();

private:
    void addUnlocksOnWin();
    static void addCount(Array<CountData>& records, int entryId);
    static int countOf(const Array<CountData>& records, const String& entryName);

    String name;
    int32_t difficulty = 0;
    Array<String> unlocks;
    Array<String> newUnlocks;
    Stats stats;
    Array<AdventureData> adventures;
    Array<CountData> kills;
    Array<CountData> deaths;
    // Loaded from a file this program must not write over.
    bool refused = false;
};
