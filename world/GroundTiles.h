#pragma once
// What a loaded level draws on each tile: the ground, blended where
// different ground shaders meet, and the object standing there with its
// facing and size. A level keeps one Tile and one LevelObjectCache per tile,
// made on first use (Level::getTile, Level::getObjectCache in
// LevelTiles.cpp).
//
// Ground shaders are resources of the renderer's shader system, which the
// world cannot include: it reaches them through GroundShaderSource. With no
// source installed (a server with no window) no level loads shaders and every
// tile answers "no ground".

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"

// One corner's opacities, one per layer. A tile has at most nine layers (its
// own ground and one for each neighbour), so they are kept in place: a tile
// first seen allocates nothing. Values past the ninth are dropped.
class CornerWeights {
public:
    static constexpr size_t maxLayers = 9;
    using value_type = unsigned char;
    using iterator = unsigned char*;
    using const_iterator = const unsigned char*;

    CornerWeights() = default;
    CornerWeights(std::initializer_list<unsigned char> values);

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    unsigned char& operator[](size_t index) { return values_[index]; }
    unsigned char operator[](size_t index) const { return values_[index]; }
    iterator begin() { return values_; }
    iterator end() { return values_ + count_; }
    const_iterator begin() const { return values_; }
    const_iterator end() const { return values_ + count_; }

    // Holds count values (at most maxLayers), each value.
    void assign(size_t count, unsigned char value);
    void clear() { count_ = 0; }
    bool operator==(const CornerWeights& other) const;

private:
    unsigned char values_[maxLayers] = {};
    unsigned char count_ = 0;
};

// The blended ground of one tile. Its layers are ground shaders, the tile's
// own first; each corner holds one opacity 0-255 per layer. Corners: 0
// previous column and next row, 1 next column and next row, 2 next column
// and previous row, 3 previous column and previous row.
struct Tile {
    ResourceHandle shader;  // the blended-tile shader; -1 = no ground
    CornerWeights cornerWeights[4];
    bool computed = false;
};

// How an object standing on a tile looks while its level stays loaded.
struct LevelObjectCache {
    int32_t facing = 0;
    float scale = 0.0f;
    // Kept for the renderer (the object's current alpha).
    float alpha = 0.0f;
    bool initialized = false;
};

// How a ground shader blends with its neighbours.
struct GroundBlendInfo {
    String group;
    bool dontBlend = false;
};

// The shader system as the world's tiles need it.
class GroundShaderSource {
public:
    virtual ~GroundShaderSource() = default;
    // Points the handle at the ground shader of that file name (any extension).
    virtual void getShader(const String& name, ResourceHandle& handle) = 0;
    // Points the handle at the shader blending these ground shaders' resource indices, bottom first.
    virtual void getBlendedTileShader(const Array<int>& layers, ResourceHandle& handle) = 0;
    // False when the shader behind the resource index has no definition.
    virtual bool getBlendInfo(int shaderHandle, GroundBlendInfo& out) const = 0;
    // The ground detail the ground is drawn at: 0 low, 1 normal, 2 high.
    virtual int getGroundDetail() const = 0;

    static GroundShaderSource* instance() { return instance_; }
    // Does not take ownership; nullptr removes it.
    // The shader system installs its source when it registers "sdr" files, and removes it when it goes.
    static void install(GroundShaderSource* source) { instance_ = source; }

private:
    static GroundShaderSource* instance_;
};

// The source by resource names alone: shaders are "<name>.sdr" (kind 1), a
// blended tile "BT <index> <index> ... .sdr" (kind 2), and blending comes
// from the shader keyword reader; the ground detail is r_groundDetail (2
// while no such variable exists). Needs a loader registered for "sdr".
class ResourceGroundShaders : public GroundShaderSource {
public:
    void getShader(const String& name, ResourceHandle& handle) override;
    void getBlendedTileShader(const Array<int>& layers, ResourceHandle& handle) override;
    bool getBlendInfo(int shaderHandle, GroundBlendInfo& out) const override;
    int getGroundDetail() const override;
};

// The nine ground shaders around a tile (row offsets -1..1, then column
// offsets -1..1; position 4 is the tile), each with its blending, or null
// for a shader without a definition.
struct TileNeighbourhood {
    int shaders[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    const GroundBlendInfo* blending[9] = {};
};

// The layers and corner weights of a tile from its neighbourhood. layers
// gets the ground shaders' resource indices, the tile's own first; a single
// -1 layer means no ground. The tile's shader is not touched.
void blendTile(const TileNeighbourhood& around, Array<int>& layers, CornerWeights (&cornerWeights)[4]);
