#pragma once
// Render surfaces: everything the world view draws in a frame (ground
// tiles, blended ground tiles, particles, beams, swipes and model surfaces)
// is queued as one of these, with its shader and a 32-bit sort key, then
// sorted by key and appended into batches (SurfaceBatch). Surfaces live in
// per-kind pools that are reused every frame.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/Vector.h"
#include "world/GroundTiles.h"

class BatchEnvironment;
class EntityClient;
class Shader;
class SurfaceBatch;

// r | g << 8 | b << 16 | a << 24, as OpenGL reads it.
using PackedRGBAColor = uint32_t;

struct TexCoords {
    float u = 0.0f;
    float v = 0.0f;
};

// One corner given to the quad builders with its own coordinates and colour.
struct Vertex {
    Vector3 position;
    float u = 0.0f;
    float v = 0.0f;
    float alpha = 1.0f;
    Color color{1.0f, 1.0f, 1.0f};
};

// One line of a swipe: two ends and an alpha.
struct Line3d {
    Position3 start;
    Position3 end;
    float alpha = 1.0f;
};

// A ground cell's blended tile is the level's own Tile: its blended-tile
// shader and, for each of the four corners (0 at (x0, y1), 1 at (x1, y1),
// 2 at (x1, y0), 3 at (x0, y0)), one alpha byte per stage of that shader.
using GroundTile = Tile;

// The key orders the frame: sort type in the top three bits, so every
// opaque surface comes before every transparent one. Opaque surfaces
// (alpha 1) then group by shader, then model; others by model, pass and
// shader. A faded surface of sort type 0 is drawn as type 4.
struct SortKey {
    uint32_t key = 0;
    int32_t sortType = 0;
};
SortKey makeSortKey(int32_t sortType, int32_t shaderIndex, int32_t modelIndex, float alpha, int32_t pass);

// Objects live in pools and are never deleted through the base.
class RenderSurface {
public:
    // Before the batch this surface begins takes its geometry.
    virtual void start(SurfaceBatch& /*batch*/) {}
    virtual bool shouldCull() { return false; }
    // Appends the surface's geometry to the batch.
    virtual void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) = 0;
    // After the batch this surface began is flushed.
    virtual void end() {}
    virtual EntityClient* getEntity() { return nullptr; }
    // Whether start() loads a model-view of the surface's own; every other
    // surface is drawn in the world's.
    virtual bool loadsOwnModelView() const { return false; }
    // A surface placed by a model-view of its own may instead share a batch
    // with others of its shader, the batch placing its vertices in the
    // world itself. Such a surface is not started: place() gives the batch
    // its lighting origin and turn (what start() gives it besides the
    // model-view) before it draws.
    virtual bool canJoin() const { return false; }
    virtual void place(SurfaceBatch& /*batch*/) {}

    Shader* shader = nullptr;
    uint32_t sortKey = 0;
    int32_t sortType = 0;
    // The lighting colour generators treat the surface as lit by white light.
    bool fullyLit = false;
    float alpha = 1.0f;
    // 0 normal, 1 depth only, 2 transparent, 3 stencil shadow.
    int32_t pass = 0;

protected:
    RenderSurface() = default;
    ~RenderSurface() = default;
};

// Whether two surfaces of alpha 1 have one key but for their model index.
inline bool sameKeyButModel(const RenderSurface& a, const RenderSurface& b)
{
    constexpr uint32_t modelBits = 0xfffu;
    return a.alpha == 1.0f && b.alpha == 1.0f && (a.sortKey & ~modelBits) == (b.sortKey & ~modelBits);
}

// Ascending unsigned key.
inline bool renderSurfaceSortCompare(const RenderSurface* a, const RenderSurface* b)
{
    return a->sortKey < b->sortKey;
}

class TileRenderSurface final : public RenderSurface {
public:
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;

    Vector3 lower;
    Vector3 upper;
    bool useColors = false;
    Color color;
    float tileAlpha = 1.0f;
};

class BlendedTileRenderSurface final : public RenderSurface {
public:
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;

    Vector3 lower;
    Vector3 upper;
    const GroundTile* tile = nullptr;
};

class ParticleRenderSurface final : public RenderSurface {
public:
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;

    Position3 position;
    // Degrees.
    float rotation = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Color color;
    float particleAlpha = 1.0f;
    float shaderTime = 0.0f;
    // Lies on the ground instead of facing the camera.
    bool flat = false;
};

class BeamRenderSurface final : public RenderSurface {
public:
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;

    Position3 start;
    Position3 end;
    int32_t segments = 1;
    float middleWidth = 0.0f;
    float jitterMinimum = 0.0f;
    float jitterMaximum = 0.0f;
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    Color color;
    float beamAlpha = 1.0f;
    int32_t seed = 0;
};

class SwipeRenderSurface final : public RenderSurface {
public:
    void draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader) override;

    // Owned by the effect.
    const Array<Line3d>* lines = nullptr;
    Color color;
};

// The frame's surface list and the pools behind it. Queuing runs on the main
// thread between clear and the frame's surface drawing; a surface without a
// shader is not queued. The graphics system owns the frame's queue.
class RenderSurfaceQueue {
public:
    // Every pool's used count to 0, the list emptied; the pools keep their objects.
    void clearRenderSurfaces();

    // Nothing when the box is outside the view (and tile culling is on).
    void addTileSurface(const Vector3& lower, const Vector3& upper, const ResourceHandle& shader, bool fullyLit,
                        bool useColors, const Color& color, float alpha);
    void addTileSurface(const Vector3& lower, const Vector3& upper, Shader* shader, bool fullyLit, bool useColors,
                        const Color& color, float alpha);
    // The tile's blended shader; nothing without a tile or when culled.
    void addBlendedTileSurface(const Vector3& lower, const Vector3& upper, const GroundTile* tile, bool fullyLit);
    void addBlendedTileSurface(const Vector3& lower, const Vector3& upper, const GroundTile* tile, Shader* shader,
                               bool fullyLit);
    void addParticleSurface(const Position3& position, float rotation, float width, float height, const Color& color,
                            float alpha, Shader* shader, float shaderTime, bool flat);
    void addBeamSurface(const Position3& start, const Position3& end, int32_t segments, float middleWidth,
                        float jitterMinimum, float jitterMaximum, float startWidth, float endWidth, Shader* shader,
                        const Color& color, float alpha, int32_t seed);
    void addSwipeSurface(Shader* shader, const Array<Line3d>* lines, const Color& color);
    // Model surfaces come from their own pools (ModelDrawing); the key is set here.
    void addSurface(RenderSurface* surface, Shader* shader, int32_t modelIndex, float alpha, int32_t pass);

    Array<RenderSurface*>& getSurfaces() { return surfaces_; }
    // The environment answers the tile culling; null culls nothing.
    void setCulling(BatchEnvironment* environment, bool cullTiles)
    {
        environment_ = environment;
        cullTiles_ = cullTiles;
    }

private:
    template <typename T>
    struct Pool {
        Array<std::unique_ptr<T[]>> blocks;
        Array<T*> objects;
        size_t used = 0;
        T* next()
        {
            // Grown by half again in one block: a view that shows a few more
            // surfaces than any before finds them made, not one a frame.
            if (used == objects.size()) {
                const size_t more = std::max<size_t>(16, objects.size() / 2);
                blocks.push_back(std::make_unique<T[]>(more));
                objects.reserve(objects.size() + more);
                for (size_t i = 0; i < more; ++i)
                    objects.push_back(&blocks.back()[i]);
            }
            return objects[used++];
        }
    };

    bool isTileCulled(const Vector3& lower, const Vector3& upper) const;
    void queue(RenderSurface* surface, Shader* shader, bool fullyLit);

    Array<RenderSurface*> surfaces_;
    Pool<TileRenderSurface> tiles_;
    Pool<BlendedTileRenderSurface> blendedTiles_;
    Pool<ParticleRenderSurface> particles_;
    Pool<BeamRenderSurface> beams_;
    Pool<SwipeRenderSurface> swipes_;
    BatchEnvironment* environment_ = nullptr;
    bool cullTiles_ = true;
};
