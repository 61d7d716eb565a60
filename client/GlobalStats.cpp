// The statistics of all characters: the file, the recorders fed by the local
// player's state and the leaders and sums the menus and unlocks read.

#include "client/GlobalStats.h"

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"

GlobalStats* GlobalStats::instance_ = nullptr;
const char* const GlobalStats::fileName = "chars/global.sts";

namespace {

constexpr int classStat = 92;
constexpr int levelStat = 84;
constexpr int xpStat = 85;

int recordedRating(const Stats& funStats, int index, bool useThirdLevel)
{
    const GameRules* rules = GameRules::instance();
    return rules ? rules->getRecordedMonsterRating(funStats, index, useThirdLevel) : 0;
}

}  // namespace

SavedPlayerStats::SavedPlayerStats()
{
    stats.setCount(GlobalStats::characterStatCount);
    funStats.setCount(GlobalStats::funStatCount);
    otherStats.setCount(GlobalStats::otherStatCount);
}

void GlobalStats::create()
{
    if (!instance_)
        instance_ = new GlobalStats();
}

void GlobalStats::init()
{
    if (instance_)
        instance_->load();
}

void GlobalStats::destroy()
{
    // Freed without saving: only the save of a running game writes the file.
    delete instance_;
    instance_ = nullptr;
}

GlobalStats::~GlobalStats()
{
    clear();
}

void GlobalStats::clear()
{
    records.deleteMembers();
    unlocks.clear();
    refused = false;
}

// ---------------------------------------------------------------- the file

void GlobalStats::load()
{
    FileSystem* files = FileSystem::instance();
    PackedData stream;
    if (!files || !files->fileExists(fileName, DirWritableUser) ||
        !files->loadPackedData(fileName, DirWritableUser, stream))
        return;
    if (!decode(stream))
        refused = true;
}

bool GlobalStats::save() const
{
    if (refused) {
        logError("The statistics of all characters are not saved: %s was refused\n", fileName);
        return false;
    }
    FileSystem* files = FileSystem::instance();
    PackedData stream;
    encode(stream);
    if (!files || !files->savePackedData(fileName, DirWritableUser, stream)) {
        logError("Could not save the statistics of all characters to %s\n", fileName);
        return false;
    }
    return true;
}

void GlobalStats::encode(PackedData& stream) const
{
    stream.writeInt(fileVersion);
    stream.writeInt(records.count());
    for (const SavedPlayerStats* record : records) {
        stream.writeString(record->playerName);
        stream.writeString(record->covenantName);
        record->stats.save(stream);
        record->funStats.save(stream);
        record->otherStats.save(stream);
        stream.writeBoolArray(record->flags);
    }
}

bool GlobalStats::decode(PackedData& stream)
{
    const int version = stream.readInt();
    const int count = stream.readInt();
    // The smallest record: two empty names and two empty blocks.
    if (stream.hasReadError() || version < 0 || count < 0 || int64_t(count) * 10 * 8 > stream.getBitsLeft()) {
        logError("%s is damaged and was not loaded\n", fileName);
        return false;
    }
    const GameRules* rules = GameRules::instance();
    if (rules ? !rules->checkSaveVersion(version, fileName) : version > fileVersion)
        return false;
    Array<SavedPlayerStats*> read;
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        auto* record = new SavedPlayerStats();
        read.push_back(record);
        record->playerName = stream.readString();
        record->covenantName = stream.readString();
        record->stats.load(stream);
        record->funStats.load(stream);
        if (version > lastVersionWithoutOtherStats)
            record->otherStats.load(stream);
        if (version > lastVersionWithoutFlags)
            stream.readBoolArray(record->flags, true);
    }
    if (stream.hasReadError()) {
        read.deleteMembers();
        logError("%s is damaged and was not loaded\n", fileName);
        return false;
    }
    records.push_backArray(read);
    return true;
}

// ---------------------------------------------------------------- recorders

SavedPlayerStats* GlobalStats::getCurrentRecord(const String& playerName, const String& covenantName,
                                                const Stats& stats, const Stats& funStats)
{
    for (SavedPlayerStats* record : records)
        if (record->playerName == playerName && record->covenantName == covenantName)
            return record;
    auto* record = new SavedPlayerStats();
    record->playerName = playerName;
    record->covenantName = covenantName;
    record->stats.copyValues(stats);
    record->funStats.copyValues(funStats);
    records.push_back(record);
    return record;
}

SavedPlayerStats* GlobalStats::currentRecord()
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    if (!player)
        return nullptr;
    const String name = player->playerName.empty() ? ClientFrontEnd::getLocalPlayerName() : player->playerName;
    const PlayerCovenantClient* covenant = front->getPlayerCovenant();
    return getCurrentRecord(name, covenant ? covenant->name : String(), player->stats, player->funStats);
}

void GlobalStats::storeFirstStats(const Stats& stats)
{
    if (SavedPlayerStats* record = currentRecord())
        record->stats.copyValues(stats);
}

void GlobalStats::storeSecondStats(const Stats& funStats)
{
    if (SavedPlayerStats* record = currentRecord())
        record->funStats.copyValues(funStats);
}

void GlobalStats::addCurrentPlayerStat(int index, int value)
{
    // Despite its name it replaces the value: the player's total is sent whole.
    if (SavedPlayerStats* record = currentRecord())
        record->funStats.setStat(index, value);
}

void GlobalStats::setCurrentPlayerStat(int index, int value)
{
    if (SavedPlayerStats* record = currentRecord())
        record->otherStats.setStat(index, value);
}

void GlobalStats::setCurrentPlayerFlags(const BitArray& flags)
{
    SavedPlayerStats* record = currentRecord();
    if (!record)
        return;
    record->flags.assign(size_t(flags.size()), false);
    for (int i = 0; i < flags.size(); ++i)
        record->flags[size_t(i)] = flags.test(i);
}

// ---------------------------------------------------------------- queries

int GlobalStats::valueOf(StatType statType, int stat, const SavedPlayerStats& record)
{
    switch (statType) {
    case StatType::GlobalNormal:
        return record.stats.getStat(stat);
    case StatType::GlobalFun:
        return record.funStats.getStat(stat);
    default:
        return record.otherStats.getStat(stat);
    }
}

int GlobalStats::sumStat(StatType statType, int stat) const
{
    int64_t sum = 0;
    for (const SavedPlayerStats* record : records)
        sum += valueOf(statType, stat, *record);
    return sum > INT32_MAX ? INT32_MAX : int(sum);
}

bool GlobalStats::isBetter(StatType statType, int stat, const SavedPlayerStats& a, const SavedPlayerStats& b) const
{
    if (statType == StatType::GlobalFun) {
        // The info halves of the monster records compare as their first halves.
        const int pair = (stat >= 8 && stat <= 15) ? stat & ~1 : stat;
        switch (pair) {
        case 4: {
            const int daysA = a.funStats.getStat(5), daysB = b.funStats.getStat(5);
            if (daysA != daysB)
                return daysA > daysB;
            return a.funStats.getStat(4) > b.funStats.getStat(4);
        }
        case 8:
            return recordedRating(a.funStats, 8, false) > recordedRating(b.funStats, 8, false);
        case 10:
        case 12: {
            const bool third = pair == 10;
            const int ratingA = recordedRating(a.funStats, pair, third);
            return ratingA > 0 && ratingA > recordedRating(b.funStats, pair, third);
        }
        case 14: {
            const int ratingA = recordedRating(a.funStats, 14, false);
            const int ratingB = recordedRating(b.funStats, 14, false);
            return ratingA > 0 && (ratingA < ratingB || ratingB == 0);
        }
        default:
            break;
        }
    }
    if (statType == StatType::GlobalNormal && stat == levelStat) {
        const int levelA = a.stats.getStat(levelStat), levelB = b.stats.getStat(levelStat);
        if (levelA != levelB)
            return levelA > levelB;
        return a.stats.getStat(xpStat) > b.stats.getStat(xpStat);
    }
    return valueOf(statType, stat, a) > valueOf(statType, stat, b);
}

const SavedPlayerStats* GlobalStats::getLeader(StatType statType, int stat) const
{
    const SavedPlayerStats* leader = nullptr;
    for (const SavedPlayerStats* record : records)
        if (!leader || isBetter(statType, stat, *record, *leader))
            leader = record;
    return leader;
}

void GlobalStats::getStatLeader(StatType statType, int stat, String& text, int& value) const
{
    const SavedPlayerStats* leader = getLeader(statType, stat);
    if (!leader) {
        text = "-";
        value = 0;
        return;
    }
    const GameRules* rules = GameRules::instance();
    text = leader->playerName + " (";
    const int classIndex = leader->stats.getStat(classStat);
    if (rules && classIndex >= 0 && classIndex < rules->getNumClasses())
        if (const CharacterClass* characterClass = rules->getClass(classIndex))
            text += characterClass->getDisplayName(&leader->stats);
    if (rules && rules->UsingCovenants)
        text += " $$JournalFrom$$ " + leader->covenantName;
    text += ")";
    value = valueOf(statType, stat, *leader);
}

bool GlobalStats::anyRecordHasFlags(const Array<int>& flagIndices, const DatabaseEntry* classEntry) const
{
    const GameRules* rules = GameRules::instance();
    for (const SavedPlayerStats* record : records) {
        bool all = true;
        for (int index : flagIndices)
            if (index < 0 || index >= record->flags.count() || !record->flags[size_t(index)]) {
                all = false;
                break;
            }
        if (!all)
            continue;
        if (classEntry) {
            const int classIndex = record->stats.getStat(classStat);
            const CharacterClass* characterClass = rules && classIndex >= 0 && classIndex < rules->getNumClasses()
                                                       ? rules->getClass(classIndex)
                                                       : nullptr;
            const DatabaseEntry* entry = characterClass ? characterClass->getEntry() : nullptr;
            if (!entry || (entry != classEntry && entry->getBase() != classEntry))
                continue;
        }
        return true;
    }
    return false;
}

Array<const SavedPlayerStats*> GlobalStats::ranked(StatType statType, int stat) const
{
    Array<const SavedPlayerStats*> order(records.begin(), records.end());
    std::stable_sort(order.begin(), order.end(), [&](const SavedPlayerStats* a, const SavedPlayerStats* b) {
        return isBetter(statType, stat, *a, *b);
    });
    return order;
}

void GlobalStats::hallOfRecords(Array<Info>& list)
{
    list.clear();
    if (!instance_)
        return;
    constexpr int scoreStat = 112;
    for (const SavedPlayerStats* record : instance_->ranked(StatType::GlobalNormal, scoreStat)) {
        Info entry;
        entry.text = formatString("%s - $$Level$$ %d - $$Score$$ %d", record->playerName.c_str(),
                                  record->stats.getStat(levelStat), record->stats.getStat(scoreStat));
        entry.value = record->playerName;
        list.push_back(entry);
    }
}

bool GlobalStats::hasUnlock(const String& name) const
{
    for (const String& unlock : unlocks)
        if (unlock.compareNoCase(name) == 0)
            return true;
    return false;
}
