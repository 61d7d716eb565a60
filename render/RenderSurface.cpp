/*
 * Turns requests to draw tiles, particles, beams and swipes into pooled surfaces in one list, each
 * with a sort key. An add method checks its input, takes a pool object, fills it and passes it
 * through queue to addSurface, which sets the key; model surfaces enter at addSurface directly.
 * The list is left unsorted here. When a surface is drawn, its draw method hands it to the batch's
 * builder for its kind.
 */
#include "render/RenderSurface.h"

#include "render/Shader.h"
#include "render/SurfaceBatch.h"
#include "render/TextureResource.h"

SortKey makeSortKey(int32_t sortType, int32_t shaderIndex, int32_t modelIndex, float alpha, int32_t pass)
{
    // Both indices wrap to their fields, 15 bits for the shader and 12 for the model. A model
    // index of -1 becomes 4095, so surfaces without a model sort after lower-numbered models of
    // the same shader.
    const uint32_t n = uint32_t(shaderIndex) & 0x7fffu;
    // sameKeyButModel knows this layout.
    const uint32_t m = uint32_t(modelIndex) & 0xfffu;
    SortKey result;
    // The comparison is exact: an alpha of 0.99 already takes the faded layout below.
    if (alpha == 1.0f) {
        result.sortType = sortType;
        result.key = uint32_t(sortType) << 29 | n << 12 | m;
        return result;
    }
    const int32_t faded = sortType == int32_t(SortType::Opaque) ? int32_t(SortType::AdvancedTransparent) : sortType;
    result.sortType = faded;
    // The model sits above the pass, so within a sort type one model's pass 1 comes before its
    // pass 2 and both before the next model. A faded opaque surface with model 2, pass 1 and
    // shader 5 gets 4 << 29 | 2 << 17 | 1 << 15 | 5 = 0x80048005.
    result.key = uint32_t(faded) << 29 | m << 17 | (uint32_t(pass) & 3u) << 15 | n;
    return result;
}

// ---------------------------------------------------------------------------
// The kinds' geometry

void TileRenderSurface::draw(SurfaceBatch& batch, bool withNormals, const Shader* /*batchShader*/)
{
    batch.drawTileSurface(*this, withNormals);
}

void BlendedTileRenderSurface::draw(SurfaceBatch& batch, bool withNormals, const Shader* batchShader)
{
    batch.drawBlendedTileSurface(*this, withNormals, batchShader);
}

void ParticleRenderSurface::draw(SurfaceBatch& batch, bool /*withNormals*/, const Shader* /*batchShader*/)
{
    batch.drawParticleSurface(*this);
}

void BeamRenderSurface::draw(SurfaceBatch& batch, bool /*withNormals*/, const Shader* /*batchShader*/)
{
    batch.drawBeamSurface(*this);
}

void SwipeRenderSurface::draw(SurfaceBatch& batch, bool /*withNormals*/, const Shader* /*batchShader*/)
{
    batch.drawSwipeSurface(*this);
}

// ---------------------------------------------------------------------------
// RenderSurfaceQueue

namespace {

Shader* resolveShader(const ResourceHandle& handle)
{
    // A resource of another kind casts to null, which the add methods treat as nothing to queue.
    return dynamic_cast<Shader*>(resolveHandle(handle));
}

}

// The list is emptied together with the counts, because its pointers lead to pool objects that the
// next add calls overwrite.
void RenderSurfaceQueue::clearRenderSurfaces()
{
    surfaces_.clear();
    tiles_.used = 0;
    blendedTiles_.used = 0;
    particles_.used = 0;
    beams_.used = 0;
    swipes_.used = 0;
}

bool RenderSurfaceQueue::isTileCulled(const Vector3& lower, const Vector3& upper) const
{
    return cullTiles_ && environment_ && environment_->isBoxOutsideView(lower, upper);
}

void RenderSurfaceQueue::queue(RenderSurface* surface, Shader* shader, bool fullyLit)
{
    surface->fullyLit = fullyLit;
    // No model and whole: sorted by its shader alone.
    addSurface(surface, shader, -1, 1.0f, 0);
}

void RenderSurfaceQueue::addTileSurface(const Vector3& lower, const Vector3& upper, const ResourceHandle& shader,
                                        bool fullyLit, bool useColors, const Color& color, float alpha)
{
    addTileSurface(lower, upper, resolveShader(shader), fullyLit, useColors, color, alpha);
}

void RenderSurfaceQueue::addTileSurface(const Vector3& lower, const Vector3& upper, Shader* shader, bool fullyLit,
                                        bool useColors, const Color& color, float alpha)
{
    if (!shader || isTileCulled(lower, upper))
        return;
    // The object may still hold the values of its last use, so every field is set again. Culling
    // comes first so that a hidden tile takes no pool slot.
    TileRenderSurface* tile = tiles_.next();
    tile->lower = lower;
    tile->upper = upper;
    tile->useColors = useColors;
    tile->color = color;
    tile->tileAlpha = alpha;
    queue(tile, shader, fullyLit);
}

void RenderSurfaceQueue::addBlendedTileSurface(const Vector3& lower, const Vector3& upper, const GroundTile* tile,
                                               bool fullyLit)
{
    if (!tile)
        return;
    addBlendedTileSurface(lower, upper, tile, resolveShader(tile->shader), fullyLit);
}

void RenderSurfaceQueue::addBlendedTileSurface(const Vector3& lower, const Vector3& upper, const GroundTile* tile,
                                               Shader* shader, bool fullyLit)
{
    if (!tile || !shader || isTileCulled(lower, upper))
        return;
    BlendedTileRenderSurface* surface = blendedTiles_.next();
    surface->lower = lower;
    surface->upper = upper;
    // Only the pointer is kept, so the tile must outlive the drawing of this surface.
    surface->tile = tile;
    queue(surface, shader, fullyLit);
}

void RenderSurfaceQueue::addParticleSurface(const Position3& position, float rotation, float width, float height,
                                            const Color& color, float alpha, Shader* shader, float shaderTime,
                                            bool flat)
{
    if (!shader)
        return;
    ParticleRenderSurface* particle = particles_.next();
    particle->position = position;
    particle->rotation = rotation;
    particle->width = width;
    particle->height = height;
    particle->color = color;
    // Kept apart from the surface's own alpha, which queue sets to 1, so a see-through particle
    // still sorts by its shader's own type.
    particle->particleAlpha = alpha;
    particle->shaderTime = shaderTime;
    particle->flat = flat;
    queue(particle, shader, false);
}

void RenderSurfaceQueue::addBeamSurface(const Position3& start, const Position3& end, int32_t segments,
                                        float middleWidth, float jitterMinimum, float jitterMaximum, float startWidth,
                                        float endWidth, Shader* shader, const Color& color, float alpha, int32_t seed)
{
    if (!shader)
        return;
    BeamRenderSurface* beam = beams_.next();
    beam->start = start;
    beam->end = end;
    beam->segments = segments;
    beam->middleWidth = middleWidth;
    beam->jitterMinimum = jitterMinimum;
    beam->jitterMaximum = jitterMaximum;
    beam->startWidth = startWidth;
    beam->endWidth = endWidth;
    beam->color = color;
    beam->beamAlpha = alpha;
    beam->seed = seed;
    queue(beam, shader, false);
}

void RenderSurfaceQueue::addSwipeSurface(Shader* shader, const Array<Line3d>* lines, const Color& color)
{
    if (!shader)
        return;
    SwipeRenderSurface* swipe = swipes_.next();
    // The lines are not copied: the array must stay alive until the swipe is drawn.
    swipe->lines = lines;
    swipe->color = color;
    queue(swipe, shader, false);
}

void RenderSurfaceQueue::addSurface(RenderSurface* surface, Shader* shader, int32_t modelIndex, float alpha,
                                    int32_t pass)
{
    // The key below reads the shader's sort and index, so a null shader has to leave here.
    if (!surface || !shader)
        return;
    surface->shader = shader;
    surface->alpha = alpha;
    surface->pass = pass;
    const SortKey key = makeSortKey(int32_t(shader->sort), shader->index, modelIndex, alpha, pass);
    surface->sortKey = key.key;
    // Taken from the key, not the shader, since a faded opaque surface changes type.
    surface->sortType = key.sortType;
    surfaces_.push_back(surface);
}
