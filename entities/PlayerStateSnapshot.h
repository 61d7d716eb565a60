#pragma once
// The values a player's client state records, as plain words and texts:
// two equal snapshots give records that compare the same, so a state whose
// snapshot matches the one its last unchanged record was made from need
// not be recorded again (see Player::takeClientStateSnapshot).

#include <cstdint>
#include <cstring>

#include "foundation/Containers.h"
#include "foundation/String.h"

class InventoryBase;

// Words written in place: the storage keeps the size it grew to (so that a
// snapshot taken again neither allocates nor clears it), and count says how
// many of them the snapshot holds.
struct SnapshotWordList {
    Array<uint32_t> words;
    size_t count = 0;

    bool sameAs(const SnapshotWordList& other) const
    {
        return count == other.count &&
               (count == 0 || std::memcmp(words.data(), other.words.data(), count * sizeof(uint32_t)) == 0);
    }
};

struct PlayerStateSnapshot {
    SnapshotWordList words;
    String modelFile;
    String name;
    // Scratch for the follower numbers, kept so that taking allocates nothing.
    Array<int> followers;

    bool sameValuesAs(const PlayerStateSnapshot& other) const
    {
        return words.sameAs(other.words) && modelFile == other.modelFile && name == other.name;
    }
};

// What InventoryBase::write writes of the source for a network update,
// value for value, in place of the list's words: equal words give equal
// records, and equal bits outside object mode. False when a value is a float
// that is no number, which a record finds changed however often it is written.
bool snapshotInventory(SnapshotWordList& words, const InventoryBase& source);
