#pragma once
// A join record as read from its client and checked whole, before any player
// is made or changed from it (Player::readJoinRecord, Player::applyJoinRecord).

#include <cstdint>
#include <utility>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "items/Inventory.h"
#include "quests/QuestRecord.h"
#include "world/GateInfoList.h"

struct PlayerJoinData {
    static constexpr int questSlots = 6;
    static constexpr int challengeModes = 14;

    // Both forms.
    bool full = false;
    String name;
    int32_t skillTree1 = -1;
    int32_t skillTree2 = -1;
    int32_t classIndex = -1;
    uint32_t uniqueId = 0;
    // The items, held here until the whole record has passed.
    Inventory inventory;

    // The full form: a character that has played.
    int32_t maxHealth = 0;
    int32_t health = 0;
    Stats stats;
    Stats funStats;
    QuestRecord quests[questSlots];
    BitArray playerFlags;
    bool worldState = false;
    Position playerGatePosition;
    Position raidGatePosition;
    BitArray visitedLevels;
    int32_t worldSizeId = -1;
    uint32_t worldSeed = 0;
    bool gateStates = false;
    GateInfoList knownGates;  // one per gated level of this world, in level order
    bool carriedGatesRead = false;
    GateInfoList carriedGates{true};  // one per entry of the per-gate list
    Array<int> recruits;
    bool warp = false;
    Position warpPosition;

    // The new form: a character just made.
    Array<std::pair<int, int>> skillBonuses;  // stat, points
    bool challenge[challengeModes] = {};
};
