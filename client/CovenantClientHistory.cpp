// The world history of the player's covenant: one snapshot of every
// covenant's powers and influence per game minute, and its file
// chars/<name>.his.
//
// Every snapshot is grown to the covenant list before it is written into,
// and all to the longest before saving, so that the file's one entry count
// fits them all. A damaged or newer file is refused with a line and kept:
// nothing is saved over it for the rest of the run.

#include <algorithm>

#include "client/CovenantClient.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"

namespace {

constexpr int powerKinds = 5;
constexpr int influenceParts = 4;

// Folds a game time into the index its snapshot has in history: day 1, 02:03 is 1440 + 120 + 3 =
// 1563. The sum is made in 64 bits so that a huge day count cannot overflow before the clamp. The
// clamp leaves -1 for a time before the start and maxSnapshots for one past the cap, and
// getSnapshotForTime refuses both.
int minuteOf(const Time& time)
{
    const int64_t minute = int64_t(time.days) * 1440 + int64_t(time.hours) * 60 + time.minutes;
    return int(std::clamp<int64_t>(minute, -1, PlayerCovenantClient::maxSnapshots));
}

}  // namespace

// Widens the range to take in value. One else-if is enough because low stays at or below high.
// After a reset both ends are 0, so the range includes zero: the values 5 and 9 give 0 to 9, not 5
// to 9.
void PlayerCovenantClient::noteExtremes(int32_t value, int32_t& low, int32_t& high)
{
    if (value < low)
        low = value;
    else if (value > high)
        high = value;
}

void PlayerCovenantClient::clearSnapshot(WorldHistorySnapshot& snapshot, int count)
{
    snapshot.assign(size_t(std::clamp(count, 0, maxHistoryEntries)), CovenantHistorySnapshot());
}

// Only lengthens: entries already held keep their values and the added ones are zero.
void PlayerCovenantClient::growSnapshot(WorldHistorySnapshot& snapshot, int count)
{
    if (snapshot.count() < count)
        snapshot.resize(size_t(std::min(count, maxHistoryEntries)));
}

// The place in history is the game minute, so a gap must be filled before the wanted minute can be
// returned. With 10 snapshots held, minute 12 adds zeroed ones for minutes 10, 11 and 12. A minute
// already held comes back with its values. The pointer stays good while history grows, until reset
// deletes the snapshots.
WorldHistorySnapshot* PlayerCovenantClient::getSnapshotForTime(const Time& now)
{
    const int minute = minuteOf(now);
    // A clock before the game began or past the cap starts no backfill.
    if (minute < 0 || minute >= maxSnapshots)
        return nullptr;
    const int count = clientCovenantCount();
    while (history.count() < minute + 1) {
        auto* snapshot = new WorldHistorySnapshot;
        clearSnapshot(*snapshot, count);
        history.push_back(snapshot);
    }
    return history[size_t(minute)];
}

// The reverse of minuteOf for the first minute not yet held: 1563 snapshots give day 1, 02:03.
Time PlayerCovenantClient::getNextSnapshotTime() const
{
    const int minutes = history.count();
    return Time(minutes / 1440, (minutes / 60) % 24, minutes % 60, 0.0f);
}

WorldHistorySnapshot* PlayerCovenantClient::getHistorySnapshot(int at) const
{
    return at >= 0 && at < history.count() ? history[size_t(at)] : nullptr;
}

void PlayerCovenantClient::updateHistory()
{
    if (!env.firstUpdateDone || !env.firstUpdateDone())
        return;
    const Time now = env.gameTime ? env.gameTime() : Time();
    // The time is compared only while the history is empty. Once a snapshot is held, each call
    // writes the current minute again, so a minute ends up with the last values seen in it.
    if (now < nextSnapshotTime && history.empty())
        return;
    WorldHistorySnapshot* snapshot = getSnapshotForTime(now);
    if (!snapshot)
        return;
    const int count = clientCovenantCount();
    // A snapshot made or loaded when the covenant list was shorter has fewer entries than the loop
    // below indexes.
    growSnapshot(*snapshot, count);
    for (int i = 0; i < count; ++i) {
        // A covenant without a replica is recorded as zeros, which also go into the extremes.
        CovenantClient* covenant = env.getCovenant ? env.getCovenant(i) : nullptr;
        CovenantHistorySnapshot& entry = (*snapshot)[size_t(i)];
        for (int k = 0; k < powerKinds; ++k) {
            const int value = covenant ? covenant->getPower(CovenantPower(k)) : 0;
            entry.power[k] = value;
            noteExtremes(value, powerMin[k], powerMax[k]);
        }
        for (int k = 0; k < influenceParts; ++k) {
            const int value = covenant ? covenant->getInfluenceComponent(CovenantInfluenceComponent(k)) : 0;
            entry.influence[k] = value;
            noteExtremes(value, influenceMin[k], influenceMax[k]);
        }
    }
    nextSnapshotTime = getNextSnapshotTime();
}

// ---------------------------------------------------------------- the file

void PlayerCovenantClient::writeHistory(PackedData& stream)
{
    int entries = 0;
    for (const WorldHistorySnapshot* snapshot : history)
        entries = std::max(entries, snapshot->count());
    // Snapshots of 3, 5 and 5 entries are saved as 5 each, the first with two zero entries added.
    // This changes the live history, not a copy.
    for (WorldHistorySnapshot* snapshot : history)
        growSnapshot(*snapshot, entries);

    // readHistory takes the fields in exactly this order, so a change to the layout needs a new
    // historyVersion and a branch there.
    stream.writeInt(historyVersion);
    nextSnapshotTime.writePackedData(stream);
    for (int k = 0; k < powerKinds; ++k) {
        stream.writeInt(powerMin[k]);
        stream.writeInt(powerMax[k]);
    }
    for (int k = 0; k < influenceParts; ++k) {
        stream.writeInt(influenceMin[k]);
        stream.writeInt(influenceMax[k]);
    }
    stream.writeInt(history.count());
    stream.writeInt(history.empty() ? 0 : entries);
    for (const WorldHistorySnapshot* snapshot : history)
        for (const CovenantHistorySnapshot& entry : *snapshot) {
            for (int32_t value : entry.power)
                stream.writeInt(value);
            for (int32_t value : entry.influence)
                stream.writeInt(value);
        }
}

// The header and the table size are checked before reset, so a refusal up to that point leaves the
// members as they were.
bool PlayerCovenantClient::readHistory(PackedData& stream)
{
    auto damaged = [&](const char* what, int value) {
        logError("The world history is damaged (%s %d) and was not loaded\n", what, value);
        return false;
    };
    const int version = stream.readInt();
    if (stream.hasReadError() || version < 1)
        return damaged("version", version);
    if (version > historyVersion) {
        logError("The world history has version %d; this program reads up to %d. It was not loaded\n", version,
                 historyVersion);
        return false;
    }
    Time next;
    next.readPackedData(stream);
    int32_t lows[powerKinds + influenceParts] = {};
    int32_t highs[powerKinds + influenceParts] = {};
    for (int k = 0; k < powerKinds + influenceParts; ++k) {
        // Version 1 holds no minima; they stay 0 and just the nine maxima are read. Places 0 to 4
        // are the powers, 5 to 8 the influence parts.
        if (version > 1)
            lows[k] = stream.readInt();
        highs[k] = stream.readInt();
    }
    const int count = stream.readInt();
    const int entries = stream.readInt();
    if (stream.hasReadError())
        return damaged("length", stream.size());
    // With zero entries the table takes no bits whatever the count says, so this cap alone limits
    // how many snapshots are made.
    if (count < 0 || count > maxSnapshots)
        return damaged("snapshot count", count);
    if (entries < 0 || entries > maxHistoryEntries || (count == 0 && entries != 0))
        return damaged("entry count", entries);
    // The table must fill exactly the rest of the file.
    const int64_t tableBits = int64_t(count) * entries * 9 * 32;
    // Ten snapshots of 4 entries need 10 * 4 * 9 * 32 = 11520 bits. Both a cut file and one with
    // bytes left over are refused.
    if (tableBits != stream.getBitsLeft())
        return damaged("table bits", int(std::min<int64_t>(tableBits, INT32_MAX)));

    // Must come before the assignments below, which it would zero. It also sets the raid flags,
    // the alarm wait and the leading covenants back, so values loadCharacter put there do not
    // outlive a later history load.
    reset();
    nextSnapshotTime = next;
    for (int k = 0; k < powerKinds; ++k) {
        powerMin[k] = lows[k];
        powerMax[k] = highs[k];
    }
    for (int k = 0; k < influenceParts; ++k) {
        influenceMin[k] = lows[powerKinds + k];
        influenceMax[k] = highs[powerKinds + k];
    }
    history.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        auto* snapshot = new WorldHistorySnapshot(size_t(entries));
        for (CovenantHistorySnapshot& entry : *snapshot) {
            for (int32_t& value : entry.power)
                value = stream.readInt();
            for (int32_t& value : entry.influence)
                value = stream.readInt();
        }
        history.push_back(snapshot);
    }
    return !stream.hasReadError();
}

String PlayerCovenantClient::getHistoryFileName(const String& playerName)
{
    return FileSystem::makeFileName("chars", playerName, "his", true);
}

bool PlayerCovenantClient::saveHistory(const String& playerName)
{
    FileSystem* files = FileSystem::instance();
    const String fileName = getHistoryFileName(playerName);
    // Set by loadHistory and not cleared by reset. It is not tied to a player name, so one refused
    // file stops every later save by this object.
    if (historyRefused) {
        logError("The world history %s could not be read; it is kept and not saved over\n", fileName.c_str());
        return false;
    }
    if (!files)
        return false;
    PackedData stream;
    writeHistory(stream);
    if (!files->savePackedData(fileName, DirWritableUser, stream)) {
        logWarning("The world history was not saved to %s\n", fileName.c_str());
        return false;
    }
    return true;
}

bool PlayerCovenantClient::loadHistory(const String& playerName)
{
    FileSystem* files = FileSystem::instance();
    const String fileName = getHistoryFileName(playerName);
    // A missing file is not a refusal: the flag stays clear and a new player's history can be
    // saved.
    if (!files || !files->fileExists(fileName, DirWritableUser))
        return false;
    PackedData stream;
    if (!files->loadPackedData(fileName, DirWritableUser, stream)) {
        logError("The world history %s cannot be read\n", fileName.c_str());
        historyRefused = true;
        return false;
    }
    stream.rewind();
    if (!readHistory(stream)) {
        historyRefused = true;
        return false;
    }
    return true;
}
