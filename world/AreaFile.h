#pragma once
// Area block files: the ground shaders, edge type names, object models and
// blocks of one Area, read from and written to a text file ("ara"). Levels
// choose blocks from it by their edge types and build collision from its
// tiles; the area editor edits and saves it.
//
// These files come from outside: every count, index and facing is checked
// while reading, and a file too damaged to read is refused with a log line
// (its resource is then empty and marked refused).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"

class TextParser;

// The sides of a block or a level; Top faces row + 1, Bottom row - 1.
enum class BlockEdge : int { Top = 0, Left = 1, Right = 2, Bottom = 3 };
constexpr int blockEdgeCount = 4;

inline BlockEdge oppositeBlockEdge(BlockEdge edge)
{
    return BlockEdge(3 - int(edge));
}

// The edge type names with a meaning of their own; the file gives their indices.
enum class SpecialEdge : int {
    LevelEdgeClosed = 0,
    LevelEdgeOpen,
    LevelBottleneck,
    Closed,
    Door,
    Wall,
    BottomOpen,
    LeftOpen,
    CornerOnly,
    Count
};

// Required edges that are not an edge type index of the file.
constexpr int requireNothing = -1;  // no block placed there yet
constexpr int requireLevelEdgeOpen = -2;
constexpr int requireClosed = -3;
constexpr int requireBottleneck = -4;

struct AreaShaderInfo {
    String name;
    ResourceHandle handle;
    // The shader drawn at the current ground detail; the renderer fills both handles.
    ResourceHandle detailHandle;
    int32_t useCount = 0;  // only while saving
};

struct AreaObjectInfo {
    String name;
    ResourceHandle handle;
    int32_t useCount = 0;  // only while saving
};

struct AreaBlockObject {
    int32_t object = -1;
    int32_t facing = 4;
};

class AreaResource;

class AreaBlock {
public:
    AreaBlock(int tileWidth, int tileHeight);

    const String& getName() const { return name; }
    void setName(const String& text) { name = text; }
    // Four characters '1'/'0' for the open-sides bits, Top first.
    String getOpenEdgesText() const;
    // Only a text of exactly four characters is taken.
    void setOpenEdgesText(const String& text);

    // Storage index of tile (x, y): rows are stored top row first.
    int tileIndex(int x, int y) const { return x + (tileHeight - 1 - y) * tileWidth; }
    bool hasTile(int x, int y) const { return x >= 0 && x < tileWidth && y >= 0 && y < tileHeight; }

    void write(String& out) const;

    int tileWidth;
    int tileHeight;
    Array<int> tiles;                // shader index per tile, -1 = no ground
    Array<AreaBlockObject> objects;  // per tile, storage order
    int edges[blockEdgeCount] = {0, 0, 0, 0};
    String name;
    float weight = 1.0f;
    int32_t maxUse = 0;  // 0 or less: no limit
    bool alwaysHasMonsters = false;
    bool alwaysHasChest = false;
    bool hasHouse = false;
    bool isSpecialRoom = false;
    int32_t openEdges = 15;  // bit s: passable through side s
};

class AreaResource : public Resource {
public:
    // Block sizes in tiles: a file is only valid for the sizes it was written with.
    AreaResource(int blockTileWidth, int blockTileHeight);
    ~AreaResource() override;

    // Reads a whole file. False when the file is refused: it then holds
    // nothing. A damaged part that can be skipped is logged naming fileName.
    bool parse(const char* text, int length, const String& fileName);
    bool isRefused() const { return refused_; }

    // The resource manager's load and placeholder functions for "ara" files
    // (block sizes from the game rules) and their registration.
    static Resource* load(const String& fileName, char* data, int size, int parameter);
    static Resource* makePlaceholder(const String& fileName);
    static void registerLoader();

    // Graphics users: the first loads the shaders (through the installed
    // ground shader source; with none, users are only counted) and the models.
    void prepare();
    void release();
    void applyGroundDetail();
    bool isPrepared() const { return prepared_; }

    // Queries; a block index of -1 means no block.
    int getBlockCount() const { return blocks_.count(); }
    const AreaBlock* getBlock(int index) const;
    AreaBlock* getBlock(int index);
    int getBlockTileWidth() const { return blockTileWidth_; }
    int getBlockTileHeight() const { return blockTileHeight_; }
    int getBlockConnection(int block, BlockEdge edge) const;
    // Index of the tile's shader, -1 for none; getShaderHandle gives the one drawn at the ground detail.
    int getTileShader(int block, int x, int y) const;
    const String& getShaderName(int shader) const;
    // The resource index of the shader drawn for it (at the current ground detail); -1 while not prepared.
    int getShaderHandle(int shader) const;
    int getShaderCount() const { return shaders_.count(); }
    // The tile's object index and facing; -1 (facing untouched) for none.
    int getTileObject(int block, int x, int y, int& facing) const;
    const String& getObjectName(int object) const;
    // The object's model; -1 while not prepared.
    const ResourceHandle& getObjectHandle(int object) const;
    int getObjectCount() const { return objects_.count(); }
    bool isSideOpen(int block, BlockEdge side) const;
    bool isClosedEdge(int edge) const;
    bool connectionMatches(int required, int edge) const;
    int getSpecialEdge(SpecialEdge which) const { return special_[int(which)]; }
    int getEdgeNameCount() const { return edgeNames_.count(); }
    const String& getEdgeName(int index) const;
    // A block whose four sides fit the requirements, drawn by weight on
    // stream 2; counts the use. -1 when none fits.
    int chooseBlock(const int required[blockEdgeCount], Array<int>& useCounts) const;

    // Editing.
    AreaBlock* addBlock();
    void deleteBlock(int index);
    int addShader(const String& shaderName);
    int addObject(const String& modelName);
    void setTileShader(int block, int x, int y, const String& shaderName);
    void setTileObject(int block, int x, int y, const String& modelName, int facing);
    void clearTileObject(int block, int x, int y);
    int findEdgeName(const String& name) const;
    void addEdgeName(const String& name);
    void removeEdgeName(const String& name);
    // The text of the file, after dropping shaders and objects no tile uses.
    String write();
    // Writes to an asset file (the expansion folder when the file is there);
    // names that would leave the asset folder are refused.
    bool save(const String& path);

private:
    void findSpecialEdges();
    bool parseBlock(TextParser& parser, const String& fileName, int& damaged);
    void pruneUnused();
    void readTile(AreaBlock& block, int index, int value, int& damaged) const;

    int blockTileWidth_;
    int blockTileHeight_;
    bool prepared_ = false;
    int32_t prepareCount_ = 0;
    bool refused_ = false;
    // The file name without folders and extension, naming its ground-detail entries.
    String baseName_;
    Array<AreaShaderInfo> shaders_;
    Array<AreaObjectInfo> objects_;
    Array<String> edgeNames_;
    int special_[int(SpecialEdge::Count)];
    Array<AreaBlock*> blocks_;
};
