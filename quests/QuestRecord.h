#pragma once
// A player's copy of a quest as it travels between a client and the server:
// the quest's identity and progress in their network form (definition,
// monster types and items by id). A quest's random choices are not in the
// record; the quest itself draws them again from its seed.
//
// This record is the whole of a player's copy. A copy never spawns,
// announces, fails or rewards by itself: what it would do goes through the
// game's quest of the same id, which the game keeps while anyone holds it
// (a copy from another world links to none and stays still), and what it
// would compute (texts, targets, rewards, deadline) any holder draws again
// from definition, level, seed and start time. So the server keeps no Quest
// object per player, only this.

#include <cstdint>

#include "foundation/Containers.h"
#include "platform/TimerSystem.h"

class PackedData;
class QuestBase;

struct QuestGoalRecord {
    int32_t monsterType = -1;  // the monster type's index, -1 for none
    int32_t count = 0;
};

class QuestRecord {
public:
    // No quest sets more goals than this; a longer list is not a quest.
    static constexpr int maxGoals = 64;

    // An empty slot: level -1, no definition.
    void clear();
    bool isValid() const { return level != -1; }

    void write(PackedData& stream) const;
    // Reads the whole record, then checks it: numbers in their ranges, ids
    // naming something of the kind expected. False for a record that cannot
    // be a quest; the stream's read error is set then.
    bool read(PackedData& stream);

    // The game's quest made progress: its count, and its goal counts when
    // both have as many goals. A group that gained members first hands the
    // copy the goals it lacks, counts and all.
    void copyProgressFrom(const QuestBase& gameQuest);
    void copyMissingGoalsFrom(const QuestBase& gameQuest);

    int32_t level = -1;
    uint32_t seed = 0;
    int32_t count = 0;
    int32_t definitionId = -1;
    Time startTime;
    int32_t id = 0;
    bool failed = false;
    int32_t failReason = 0;
    bool obsolete = false;
    uint32_t npcNameSeed = 0;
    bool npcMale = false;
    uint32_t secondNpcNameSeed = 0;
    bool secondNpcMale = false;
    int32_t monsterType = -1;
    int32_t itemEntryId = -1;
    int32_t secondEntryId = -1;
    Array<QuestGoalRecord> goals;
    bool idle = false;
};
