#pragma once
// The game's record of each world level: which blocks were spawned and are
// kept, its entity grid, the respawns waiting on it and when a player was
// last there. Saved in the world file.

#include <cstdint>
#include <memory>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "game/QuadTree.h"
#include "platform/TimerSystem.h"

struct MonsterSpawnData {
    Position position;
    Timer timer;
};

// The Game's record of one world level. Its grid is owned, so the record
// moves but is never copied.
class GameLevelData {
public:
    GameLevelData();
    GameLevelData(GameLevelData&&) noexcept = default;
    GameLevelData& operator=(GameLevelData&&) noexcept = default;
    GameLevelData(const GameLevelData&) = delete;
    GameLevelData& operator=(const GameLevelData&) = delete;

    // Sizes the three block sets to the rules' blocks per level on first use.
    void initialise();
    bool hasBeenSpawned(int block) const;
    bool hasBeenSpawnedBefore(int block) const;
    void markFixedSpawn(int block);
    bool isFixedSpawn(int block) const;
    bool isSpecialRoomBlock(int block) const { return specialRoomBlocks.test(block); }

    bool initialised = false;
    BitArray spawnedBlocks;
    int32_t keptBlockCount = 0;
    BitArray spawnedBeforeBlocks;
    BitArray fixedSpawnBlocks;
    BitArray specialRoomBlocks;
    std::unique_ptr<QuadTree<int>> entityGrid;
    Array<MonsterSpawnData> pendingRespawns;
    Time lastVisited;
    int32_t pendingRespawnBonus = 0;
    bool cleared = false;
};
