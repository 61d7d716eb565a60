#pragma once
// The block grid of a loaded level: which block of the Area's block file
// stands in each cell, and which cells can be reached from the start cell.
// Built from the level seed alone (random stream 2), so every machine that
// loads a level builds the same grid.

#include <array>
#include <cstdint>
#include <deque>
#include <map>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "world/AreaFile.h"

// How a level side meets its neighbour level.
enum class LevelEdgeType : int { Bottleneck = 0, Closed = 1, Open = 2, Pending = 3 };

// The block layout generators an Area can name.
enum class RandomLevelGenerator : int { Normal = 0, Cave = 1, Dungeon = 2 };

// What a level and its Area tell the layout.
struct BlockLayoutSettings {
    int blocksPerRow = 0;     // LevelTileWidth / BlockTileWidth
    int blocksPerColumn = 0;  // LevelTileHeight / BlockTileHeight
    int maxBlockWidth = 0;    // used columns; 0 = the whole grid
    int maxBlockHeight = 0;   // used rows; 0 = the whole grid
    int minBlocks = 0;
    int maxBlockFailures = 0;
    int maxLevelFailures = 0;
    RandomLevelGenerator generator = RandomLevelGenerator::Normal;
    LevelEdgeType sideEdgeTypes[blockEdgeCount] = {LevelEdgeType::Closed, LevelEdgeType::Closed, LevelEdgeType::Closed,
                                                   LevelEdgeType::Closed};
    int bottleneckPositions[blockEdgeCount] = {-1, -1, -1, -1};
    uint32_t seed = 0;
};

class BlockLayout {
public:
    // The failure counts an Area may ask for are held to this, so that a
    // layout whose MinBlocks can never be met still ends in bounded time.
    static constexpr int maxFailureCount = 50;

    // Builds the grid from the seed. A null or refused resource (an area file
    // that never loaded) leaves every cell empty and every reach bit clear,
    // so the whole level is solid.
    void build(const AreaResource* resource, const BlockLayoutSettings& settings);
    // Area editor: the resource laid out by the Normal generator, every cell in use.
    void buildFromOverride(const AreaResource* resource, const BlockLayoutSettings& settings);
    // Area editor: one block shown in every cell, without a layout.
    void showSingleBlock(const AreaResource* resource, int block, const BlockLayoutSettings& settings);
    // Forgets the grid (the level's loaded data is going away).
    void reset();

    bool isBuilt() const { return built_; }
    const AreaResource* getResource() const { return resource_; }
    bool hasOverride() const { return override_; }
    int getOverrideBlock() const { return overrideBlock_; }
    bool overrideUsesGrid() const { return overrideUsesGrid_; }
    const BlockLayoutSettings& getSettings() const { return settings_; }

    int getBlocksPerRow() const { return settings_.blocksPerRow; }
    int getBlocksPerColumn() const { return settings_.blocksPerColumn; }
    // Block of a cell index; -1 when empty or outside.
    int getBlockAt(int index) const;
    int getBlock(int column, int row) const;
    // The block that collision and drawing use for a cell (the editor's single block when shown).
    int getShownBlock(int index) const;
    bool isBlockEmpty(int column, int row) const;
    bool isBlockReachable(int column, int row) const;
    // Inline: every collision question about a cell asks these.
    bool isBlockInUse(int column, int row) const
    {
        if (!built_)
            return false;
        if (override_)
            return true;
        if (settings_.maxBlockWidth > 0 && column >= settings_.maxBlockWidth)
            return false;
        if (settings_.maxBlockHeight > 0 && row >= settings_.maxBlockHeight)
            return false;
        return true;
    }
    int getUsedBlockColumns() const
    {
        return settings_.maxBlockWidth != 0 ? settings_.maxBlockWidth : settings_.blocksPerRow;
    }
    int getUsedBlockRows() const
    {
        return settings_.maxBlockHeight != 0 ? settings_.maxBlockHeight : settings_.blocksPerColumn;
    }
    const Array<int>& getGrid() const { return grid_; }
    const BitArray& getReachBits() const { return reach_; }
    const Array<int>& getUseCounts() const { return useCounts_; }

    void getRequiredEdges(int column, int row, int required[blockEdgeCount]) const;
    int getBorderRequirement(BlockEdge side, int position) const;
    int getPlacedEdge(int column, int row, BlockEdge side) const;

private:
    void prepareGrid(const AreaResource* resource, const BlockLayoutSettings& settings);
    void fillBlockLayout();
    void generateBlockLayout();
    // One try of the queue generator; false when the try was a repeat past the bound.
    bool generateOnce(int attempt, int& levelFailuresOut);
    void flood(int startColumn);
    bool addNeighbourCell(int cell, BlockEdge side, bool flood, std::deque<int>& queue) const;

    // A queue-grown layout covers only the cells its growth reached, so a
    // side the level declares passable may face rock. An opening is the
    // border cell that must hold ground joined to the rest of the level, with
    // the edge its side asks for; one that is not gets a path carved to the
    // nearest reached cell.
    struct Opening {
        int cell = -1;
        BlockEdge side = BlockEdge::Top;
        int required = requireNothing;
    };
    void collectOpenings(Array<Opening>& openings) const;
    void connectOpenings();
    bool isOpeningSound(const Opening& opening) const;
    bool findPathToReached(int from, Array<int>& path) const;
    bool carvePath(const Array<int>& path, const Array<Opening>& openings);
    // A block fitting the requirements that can be walked through on every
    // side of the mask; -1 when none fits.
    int choosePassableBlock(const int required[blockEdgeCount], int passableSides);
    int drawFittingBlock(const int required[blockEdgeCount], int passableSides);
    // The cell beyond a side; -1 outside the grid.
    int neighbourOf(int cell, BlockEdge side) const;
    void clearBlockLayout();
    bool inGrid(int column, int row) const;

    // The blocks that fit one set of required edges, kept per layout so that
    // a cell costs a look-up, not a scan of the whole block file. Drawn by
    // weight exactly as a scan in block order would: running sums in that
    // order, the first at or above the draw.
    struct Candidates {
        Array<int> blocks;    // fitting and not used up, in block order
        Array<float> sums;    // running weight sums in that order
        bool ordered = true;  // every weight finite and not negative: the sums only grow
        uint32_t usedUpGeneration = 0;
        bool built = false;
    };
    int chooseBlock(const int required[blockEdgeCount]);
    void collectCandidates(const int required[blockEdgeCount], Candidates& candidates);

    BlockLayoutSettings settings_;
    const AreaResource* resource_ = nullptr;
    bool built_ = false;
    bool override_ = false;
    bool overrideUsesGrid_ = false;
    int overrideBlock_ = -1;
    Array<int> grid_;
    BitArray reach_;
    Array<int> useCounts_;
    int floodCount_ = 0;
    int floodStart_ = 0;
    std::map<std::array<int, blockEdgeCount>, Candidates> candidates_;
    // Grows each time a block reaches its use limit: the lists drop it when next used.
    uint32_t usedUpGeneration_ = 0;
};
