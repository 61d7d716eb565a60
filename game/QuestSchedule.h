#pragma once
// The quest scheduler's numbers and its running state: how many quests a new
// world starts with, how often new quests and events are drawn, when
// outgrown quests go, and the extra quest and event weights the active world
// modifiers add. The quest board owns one; its tuning comes from the
// "GameSystem" entry, its timers tick with the world.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Stats.h"
#include "foundation/String.h"

class DatabaseEntry;

struct QuestSchedule {
    // Reads the scheduler's keys of the "GameSystem" entry; an absent key gives 0.
    void read(const DatabaseEntry& entry);
    // The timers tick with the game's timer list.
    void registerTimers();
    void updateTimers(float dt);

    // The first quests of a new world: one range, or one by the lowest level
    // difficulty (the first index whose level is at least it).
    int32_t minInitialQuests = 0;
    int32_t maxInitialQuests = 0;
    Array<int> initialQuestsMaxLevels;
    Array<int> minInitialQuestsByLevel;
    Array<int> maxInitialQuestsByLevel;
    int32_t initialQuestsMinLevelOffset = 0;
    int32_t initialQuestsMaxLevelOffset = 0;
    int32_t createQuestTries = 0;
    Array<String> beginningQuests;
    // Fewer open quests than a threshold draws a new one with its chance.
    Array<int> questThresholds;
    Array<float> questChances;
    float eventChance = 0.0f;
    int32_t deleteOldQuestsThreshold = 0;
    int32_t deleteOldQuestsLevelDiff = 0;
    int32_t easyQuestLevelDiff = 0;
    int32_t hardQuestLevelDiff = 0;
    int32_t minLevelForHardQuests = 0;
    float deleteOldQuestsTime = 0.0f;

    Timer newQuestTimer;
    Timer newEventTimer;
    Timer deleteOldQuestsTimer;
    // A new world's first quests wait for its first player.
    bool initialQuestsPending = false;
    // The world modifiers' extra quest and event definitions and weights.
    Array<DatabaseEntry*> questExtraEntries;
    Array<float> questExtraWeights;
    float questExtraTotal = 0.0f;
    Array<DatabaseEntry*> eventExtraEntries;
    Array<float> eventExtraWeights;
    float eventExtraTotal = 0.0f;
};
