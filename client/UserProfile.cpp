// The user profile: its file, its queries and the changes a game makes to it.

#include "client/UserProfile.h"

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"

namespace {

constexpr int scoreStat = 112;
constexpr int profilePointsStat = 94;

// An empty name gives null without a lookup, which is how records written without a name are
// recognised and dropped.
DatabaseEntry* entryNamed(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

String userVar(const char* name)
{
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    return vars ? vars->getString(name) : String();
}

void setUserVar(const char* name, const String& value)
{
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        vars->setString(name, value);
}

bool containsNoCase(const Array<String>& names, const String& name)
{
    for (const String& other : names)
        if (other.compareNoCase(name) == 0)
            return true;
    return false;
}

// Records are saved by entry name and found again by name in readCounts, so the file does not
// depend on the ids. A record whose entry is gone is written with an empty name, not skipped,
// because the count written first has to match.
void writeCounts(PackedData& stream, const Array<UserProfile::CountData>& records)
{
    Database* database = Database::instance();
    stream.writeInt(records.count());
    for (const UserProfile::CountData& record : records) {
        const DatabaseEntry* entry = database ? database->getEntryById(record.id) : nullptr;
        stream.writeString(entry ? entry->getName() : String());
        stream.writeInt(record.count);
    }
}

// A count that cannot fit the bytes left marks the stream damaged.
int readRecordCount(PackedData& stream, int smallestRecordBytes)
{
    const int count = stream.readInt();
    // The product is taken in 64 bits so that a huge count cannot wrap round. 100 records of at
    // least 5 bytes need 4000 bits; with fewer left the error is set and 0 is returned, so the
    // caller's loop does not start.
    if (count < 0 || int64_t(count) * smallestRecordBytes * 8 > stream.getBitsLeft()) {
        stream.setReadError();
        return 0;
    }
    return count;
}

bool readCounts(PackedData& stream, Array<UserProfile::CountData>& records)
{
    const int count = readRecordCount(stream, 5);
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        const String entryName = stream.readString();
        UserProfile::CountData record;
        record.count = stream.readInt();
        // A record of an entry this database lacks is dropped.
        if (const DatabaseEntry* entry = entryNamed(entryName)) {
            record.id = entry->getId();
            records.push_back(record);
        }
    }
    return !stream.hasReadError();
}

}  // namespace

UserProfile::AdventureData::AdventureData()
{
    lowestStats.setCount(characterStatCount);
    highestStats.setCount(characterStatCount);
    lowestFunStats.setCount(funStatCount);
    highestFunStats.setCount(funStatCount);
}

UserProfile::UserProfile()
{
    stats.setCount(characterStatCount);
}

// ---------------------------------------------------------------- the file

String UserProfile::fileNameOf(const String& name)
{
    return FileSystem::makeFileName("chars", name.empty() ? userVar("UserName") : name, "usr", true);
}

bool UserProfile::load(const String& profileName)
{
    FileSystem* files = FileSystem::instance();
    const String fileName = fileNameOf(profileName);
    PackedData stream;
    // A missing or unreadable file fails without setting refused, so this failure does not stop a
    // later save from writing one.
    if (!files || !files->fileExists(fileName, DirWritableUser) ||
        !files->loadPackedData(fileName, DirWritableUser, stream))
        return false;
    // Decoding goes into a separate object, so a file that fails halfway leaves the present
    // profile as it was, apart from the refused mark.
    UserProfile read;
    if (!read.decode(stream, fileName)) {
        // From here on save declines to write, which keeps the file that could not be taken from
        // being overwritten by this profile.
        refused = true;
        return false;
    }
    *this = std::move(read);
    // Has to follow the assignment, which would otherwise overwrite the added unlocks. It adds
    // what the database now grants for adventures already won.
    addUnlocksOnWin();
    return true;
}

bool UserProfile::save() const
{
    const String fileName = fileNameOf(name);
    if (refused) {
        logError("The user profile %s is not saved: its file was refused\n", fileName.c_str());
        return false;
    }
    FileSystem* files = FileSystem::instance();
    PackedData stream;
    encode(stream);
    if (!files || !files->savePackedData(fileName, DirWritableUser, stream)) {
        logError("Could not save the user profile %s\n", fileName.c_str());
        return false;
    }
    return true;
}

// The order of the writes is the file format: decode reads the same fields in the same order, so
// the two have to change together. newUnlocks is not written, so the list of fresh unlocks is not
// carried over in the file.
void UserProfile::encode(PackedData& stream) const
{
    stream.writeInt(fileVersion);
    stream.writeString(name);
    stream.writeInt(difficulty);
    stream.writeStringArray(unlocks);
    stats.save(stream);
    stream.writeInt(adventures.count());
    for (const AdventureData& record : adventures) {
        stream.writeString(record.adventure ? record.adventure->getName() : String());
        record.lowestStats.save(stream);
        record.highestStats.save(stream);
        record.lowestFunStats.save(stream);
        record.highestFunStats.save(stream);
        stream.writeStringArray(record.classes);
    }
    writeCounts(stream, kills);
    writeCounts(stream, deaths);
}

bool UserProfile::decode(PackedData& stream, const String& fileName)
{
    const int version = stream.readInt();
    if (stream.hasReadError() || version < 0) {
        logError("The user profile %s is damaged and was not loaded\n", fileName.c_str());
        return false;
    }
    const GameRules* rules = GameRules::instance();
    // With GameRules the version check is left to checkSaveVersion; without it, files newer than
    // fileVersion are turned down. Either way this happens before any other field is read.
    if (rules ? !rules->checkSaveVersion(version, fileName) : version > fileVersion)
        return false;
    name = stream.readString();
    difficulty = stream.readInt();
    stream.readStringArray(unlocks);
    stats.load(stream);
    // The smallest record: an empty name, four empty blocks and an empty list.
    const int adventureCount = readRecordCount(stream, 21);
    for (int i = 0; i < adventureCount && !stream.hasReadError(); ++i) {
        AdventureData record;
        // All fields of the record are read even when the adventure is unknown, to stay in step
        // with the stream; the record is then dropped, so every kept record has a non-null
        // adventure. addUnlocksOnWin and isTrophyLevel rely on that.
        record.adventure = entryNamed(stream.readString());
        record.lowestStats.load(stream);
        record.highestStats.load(stream);
        record.lowestFunStats.load(stream);
        record.highestFunStats.load(stream);
        stream.readStringArray(record.classes);
        if (record.adventure)
            adventures.push_back(std::move(record));
    }
    if (stream.hasReadError() || !readCounts(stream, kills) || !readCounts(stream, deaths)) {
        logError("The user profile %s is damaged and was not loaded\n", fileName.c_str());
        return false;
    }
    return true;
}

void UserProfile::addUnlocksOnWin()
{
    // addUnlock ignores names already present, so running this after a load adds each unlock once
    // and marks as new just those the file did not hold.
    for (const AdventureData& record : adventures) {
        Array<String> names;
        record.adventure->getValues("UnlockOnWin", names);
        for (const String& unlock : names)
            addUnlock(unlock);
    }
}

// ---------------------------------------------------------------- queries

const UserProfile::AdventureData* UserProfile::getAdventure(int index) const
{
    // Any index outside the list gives null; this lets the -1 of findAdventure pass through the
    // queries as no record.
    return index >= 0 && index < adventures.count() ? &adventures[size_t(index)] : nullptr;
}

int UserProfile::getAdventureStat(int index, int stat, bool useHighest, bool characterStat) const
{
    const AdventureData* record = getAdventure(index);
    if (!record)
        return 0;
    if (characterStat)
        return (useHighest ? record->highestStats : record->lowestStats).getStat(stat);
    return (useHighest ? record->highestFunStats : record->lowestFunStats).getStat(stat);
}

// Returns -1 when there are no records. With highest values 40, 70 and 55 the result is 70; with
// useHighest off the smallest of the lowest values is taken.
int UserProfile::getBestAdventureStat(int stat, bool useHighest, bool characterStat) const
{
    if (adventures.empty())
        return -1;
    int best = getAdventureStat(0, stat, useHighest, characterStat);
    for (int i = 1; i < adventures.count(); ++i) {
        const int value = getAdventureStat(i, stat, useHighest, characterStat);
        best = useHighest ? std::max(best, value) : std::min(best, value);
    }
    return best;
}

int UserProfile::getAdventureStatTotal(int stat, bool useHighest, bool characterStat) const
{
    int64_t total = 0;
    for (int i = 0; i < adventures.count(); ++i)
        total += getAdventureStat(i, stat, useHighest, characterStat);
    // Summed in 64 bits and clamped, so many large values end at the int limit instead of wrapping
    // to a negative number.
    return int(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int UserProfile::findAdventure(const String& adventureName) const
{
    const DatabaseEntry* entry = entryNamed(adventureName);
    return entry ? findAdventureByEntry(entry) : -1;
}

int UserProfile::findAdventureByEntry(const DatabaseEntry* entry) const
{
    for (int i = 0; i < adventures.count(); ++i)
        if (adventures[size_t(i)].adventure == entry)
            return i;
    return -1;
}

bool UserProfile::adventureHasName(int index, const String& className) const
{
    const AdventureData* record = getAdventure(index);
    return record && containsNoCase(record->classes, className);
}

bool UserProfile::isUnlocked(const String& unlock) const
{
    return containsNoCase(unlocks, unlock);
}

// Searches newUnlocks, the names addUnlock found to be new, whereas isUnlocked searches the full
// list that is saved.
bool UserProfile::hasUnlockNoCase(const String& unlock) const
{
    return containsNoCase(newUnlocks, unlock);
}

bool UserProfile::hasUnlockContaining(const String& text) const
{
    for (const String& unlock : newUnlocks)
        if (unlock.find(text) >= 0)
            return true;
    return false;
}

// Walks backwards because new names are appended, so the most recent match is returned; an empty
// string means there is none.
String UserProfile::findLastUnlockWithPrefix(const String& prefix) const
{
    for (int i = unlocks.count() - 1; i >= 0; --i)
        if (unlocks[size_t(i)].startsWithNoCase(prefix))
            return unlocks[size_t(i)];
    return String();
}

// Looks for the entry's own id. addCount stores a monster type under its archetype where it has
// one, so such a kill is found by the archetype's name and not by the type's.
int UserProfile::countOf(const Array<CountData>& records, const String& entryName)
{
    const DatabaseEntry* entry = entryNamed(entryName);
    if (!entry)
        return 0;
    for (const CountData& record : records)
        if (record.id == entry->getId())
            return record.count;
    return 0;
}

int UserProfile::getKillCount(const String& monsterName) const
{
    return countOf(kills, monsterName);
}

int UserProfile::getDeathCount(const String& killerName) const
{
    return countOf(deaths, killerName);
}

bool UserProfile::isTrophyLevel(int index, const String& trophy, const String& nextTrophy) const
{
    const AdventureData* record = getAdventure(index);
    if (!record)
        return false;
    const int score = record->highestStats.getStat(scoreStat);
    const int minimum = record->adventure->getInt(trophy + "TrophyMinScore");
    // A trophy ends one point below the next: with Bronze at 1000 and Silver at 2000 the limit is
    // 1999, so 1999 is Bronze and 2000 is not. A limit below 1 means no upper end, as for Gold,
    // where nextTrophy is empty.
    const int limit = nextTrophy.empty() ? 0 : record->adventure->getInt(nextTrophy + "TrophyMinScore") - 1;
    return score >= minimum && (limit < 1 || score <= limit);
}

bool UserProfile::hasAdventureTrophy(const String& adventureName, const String& trophy, const String& nextTrophy) const
{
    return isTrophyLevel(findAdventure(adventureName), trophy, nextTrophy);
}

int UserProfile::getTrophyPoints(const String& adventureName) const
{
    const GameRules* rules = GameRules::instance();
    if (!rules)
        return 0;
    if (hasAdventureTrophy(adventureName, "Bronze", "Silver"))
        return rules->BronzeTrophyPoints;
    if (hasAdventureTrophy(adventureName, "Silver", "Gold"))
        return rules->SilverTrophyPoints;
    if (hasAdventureTrophy(adventureName, "Gold", String()))
        return rules->GoldTrophyPoints;
    return 0;
}

void UserProfile::checkUnlocks(String& text) const
{
    if (newUnlocks.empty()) {
        text += "$$NoNewUnlocks$$\n";
        return;
    }
    for (const String& unlock : newUnlocks) {
        // An unlock may have an entry under its own name or under that name with Unlock in front:
        // for Foo the second try is UnlockFoo. A name with neither adds nothing to the text.
        const DatabaseEntry* entry = entryNamed(unlock);
        if (!entry)
            entry = entryNamed("Unlock" + unlock);
        if (!entry)
            continue;
        switch (entry->getType()) {
        case DatabaseEntryType::MonsterArchetype:
            text += LocSystem::buildKey("BeastiaryEntryUnlock", "%s", entry->getString("ArchetypeName").c_str());
            break;
        case DatabaseEntryType::Adventure:
            text += LocSystem::buildKey("NextAdventureUnlock", "%s", entry->getString("Name").c_str());
            break;
        case DatabaseEntryType::Unlock: {
            const String& unlockName = entry->getString("UnlockName");
            if (unlockName.containsNoCase("award"))
                text += LocSystem::buildKey("AwardUnlock", "%s", unlockName.c_str());
            break;
        }
        case DatabaseEntryType::Class:
            text += LocSystem::buildKey("ClassUnlock", "%s %s", entry->getString("PlayerName").c_str(),
                                        entry->getString("Name").c_str());
            break;
        default:
            continue;
        }
        text += "\n";
    }
}

// ---------------------------------------------------------------- changes

void UserProfile::addUnlock(const String& unlock)
{
    // Exact when adding: a name differing only in case is a second name.
    if (unlocks.push_backUnique(unlock))
        newUnlocks.push_backUnique(unlock);
}

void UserProfile::removeUnlock(const String& unlock)
{
    unlocks.remove(unlock);
}

// Monster types of one archetype share a record: one kill each of two such types leaves a single
// record with count 2. Other ids are counted as they are, starting at 1.
void UserProfile::addCount(Array<CountData>& records, int entryId)
{
    const GameRules* rules = GameRules::instance();
    if (const DatabaseEntry* archetype = rules ? rules->getArchetypeEntryOfMonsterType(entryId) : nullptr)
        entryId = archetype->getId();
    for (CountData& record : records)
        if (record.id == entryId) {
            ++record.count;
            return;
        }
    records.push_back({entryId, 1});
}

void UserProfile::addKill(int entryId)
{
    addCount(kills, entryId);
}

void UserProfile::addDeath(int entryId)
{
    addCount(deaths, entryId);
}

// Updates the record of a won adventure, pays profile points for a better trophy and saves. An
// unknown or unofficial adventure changes nothing and is not saved.
void UserProfile::recordAdventureWin(const String& adventureName, const Stats& characterStats,
                                     const Stats& characterFunStats, const DatabaseEntry* characterClass)
{
    DatabaseEntry* entry = entryNamed(adventureName);
    if (!entry || !entry->getBool("OfficialAdventure"))
        return;
    const int before = getTrophyPoints(adventureName);
    int index = findAdventureByEntry(entry);
    // On a first win the lowest and highest values start out equal; later wins widen the range one
    // statistic at a time.
    if (index < 0) {
        AdventureData fresh;
        fresh.adventure = entry;
        fresh.lowestStats.copyValues(characterStats);
        fresh.highestStats.copyValues(characterStats);
        fresh.lowestFunStats.copyValues(characterFunStats);
        fresh.highestFunStats.copyValues(characterFunStats);
        adventures.push_back(std::move(fresh));
        index = adventures.count() - 1;
    } else {
        AdventureData& record = adventures[size_t(index)];
        auto keep = [](Stats& lowest, Stats& highest, const Stats& current) {
            for (int i = 0; i < lowest.getCount(); ++i) {
                lowest.setStat(i, std::min(lowest.getStat(i), current.getStat(i)));
                highest.setStat(i, std::max(highest.getStat(i), current.getStat(i)));
            }
        };
        keep(record.lowestStats, record.highestStats, characterStats);
        keep(record.lowestFunStats, record.highestFunStats, characterFunStats);
    }
    // An unofficial class still counts for the statistics and points but is not listed among the
    // classes that won.
    if (characterClass && characterClass->getBool("OfficialClass"))
        adventures[size_t(index)].classes.push_backUnique(characterClass->getName());
    const int after = getTrophyPoints(adventureName);
    // Points are paid for the step up: going from a trophy worth 1 to one worth 3 pays 2, and the
    // same trophy again pays nothing.
    if (after - before > 0)
        stats.addStat(profilePointsStat, after - before, 0);
    save();
}

// The points are checked first so that a purchase cannot take more than there are. Saving is left
// to the caller, as increaseSkill does.
bool UserProfile::buyStat(int levelStat, int cost)
{
    if (stats.getStat(profilePointsStat) < cost)
        return false;
    stats.addStat(levelStat, 1, 0);
    stats.subtractStat(profilePointsStat, cost, 0);
    return true;
}

bool UserProfile::increaseSkill(int tree, int slot)
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    // Skills can be raised this way for a fake player alone; any other player gives no definition,
    // and the call fails before points are touched.
    const SkillDefinition* definition = player && player->isFakePlayer() ? player->getSkill(tree, slot) : nullptr;
    if (!definition || definition->BasicSkill)
        return false;
    // The slot's own level statistic, and the server's price of the next level.
    const int levelStat = int(CharacterStat::Skill1) + PlayerClient::skillSlots * tree + slot;
    // A skill with a StatReq costs nothing here. Otherwise the price grows with the level held:
    // BaseCost 2, an increase of 1 and level 3 give 5. The 64-bit result is clamped before it is
    // narrowed for buyStat.
    const int64_t price = definition->StatReq != CharacterStat::None
                              ? 0
                              : int64_t(definition->BaseCost) +
                                    int64_t(stats.getStat(levelStat)) * int64_t(definition->CostIncreasePerLevel);
    if (!buyStat(levelStat, int(std::clamp<int64_t>(price, 0, INT32_MAX))))
        return false;
    // Runs after the purchase so that the command finds the new level in place; the save follows
    // whether or not a CommandSystem exists.
    if (CommandSystem* commands = CommandSystem::instance())
        commands->executeCommand("updateFakePlayer", CommandOrigin::Program);
    save();
    return true;
}

bool UserProfile::verifyNewUserName()
{
    String wanted = userVar("NewUserName");
    if (wanted.empty()) {
        setUserVar("LastError", "$$ErrorUserNameEmpty$$");
        return false;
    }
    wanted = FileSystem::stripPath(wanted);
    FileSystem::removeExtension(wanted);
    // A name that stripping empties names no file, so it is free.
    if (wanted.empty())
        return true;
    FileSystem* files = FileSystem::instance();
    // wanted is known to be non-empty here; fileNameOf would turn an empty name into the file of
    // the user in UserName and so test the wrong one.
    if (files && files->fileExists(fileNameOf(wanted), DirWritableUser)) {
        setUserVar("LastError", "$$ErrorUserNameUsed$$");
        return false;
    }
    return true;
}
