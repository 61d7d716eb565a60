/*
 * Draws a frame's surfaces through OpenGL: sorts them by key, gathers neighbours that can share a
 * draw into one batch of vertex arrays, and draws each batch once per shader stage. A batch runs
 * in a fixed order: beginBatch empties the arrays, the geometry functions append vertices and
 * indices, and flushBatch deforms the positions, sets the render state, works out each stage's
 * colours and alpha, and issues the draws. Models with the same shader may join one batch; each
 * then keeps a record of its vertex range, placement and entity, so that it is lit separately.
 * Blended ground tiles take a shorter path that combines several stages in one pass over the
 * texture units and skips quads a later stage hides. The arrays keep their room from batch to
 * batch, and the stages share vertexColors_ and constantColor_, so the order in which stages are
 * computed matters.
 */
#include "render/SurfaceBatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "render/GLFunctions.h"
#include "render/GLStateCache.h"
#include "render/TextureResource.h"

namespace {

// drawBeamSurface reseeds this stream from each beam's own seed and takes its random numbers from
// it alone.
constexpr int beamRandomStream = 3;
constexpr float degreesToRadians = 0.0174532925f;
const Color white(1.0f, 1.0f, 1.0f);

// Rounds to the nearest byte: 0.5 gives floor(127.5 + 0.5) = 128. The clamp comes before the cast
// because converting a float outside the byte's range is undefined, and a wave may well leave 0 to
// 1.
uint8_t alphaByte(float alpha)
{
    return uint8_t(std::clamp(std::floor(255.0f * alpha + 0.5f), 0.0f, 255.0f));
}

// The alpha is the top byte, which is the fourth in memory on a little-endian machine, where
// ColorPointer expects it. For example 0xff102030 with an alpha of 0x80 becomes 0x80102030.
PackedRGBAColor withAlphaByte(PackedRGBAColor color, uint8_t alpha)
{
    return (color & 0x00ffffffu) | uint32_t(alpha) << 24;
}

// These kinds have two forms: lit vertex by vertex from the normals with better lighting on, or
// one colour for the whole surface without it. getStageColorMode and computeStageColors must agree
// on which is used.
bool isSphereKind(ColorGen kind)
{
    return kind == ColorGen::Sphere || kind == ColorGen::SphereAndConstant || kind == ColorGen::SphereAndEntityLight;
}

// False while a stage's texture is still loading: the batch is left out of
// this frame rather than the frame waiting for the loader.
bool stageTexturesLoaded(const Shader& shader, float seconds)
{
    ResourceManager* manager = ResourceManager::instance();
    if (!manager)
        return true;
    for (const ShaderStage* stage : shader.stages) {
        if (!stage)
            continue;
        // An animated stage may name another texture at another time, so the caller passes the
        // same time the draw will use. A handle that is not valid does not hold the batch back;
        // such a stage is drawn with texture name 0.
        const ResourceHandle& texture = stage->getTexture(seconds);
        if (texture.isValid() && !manager->isLoaded(texture))
            return false;
    }
    return true;
}

// Whether the handle names a loaded texture the driver holds: a unit left
// without one would drop out of a combination.
bool hasDriverTexture(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    const auto* texture = manager && handle.isValid()
                              ? dynamic_cast<const TextureResource*>(manager->getLoadedResource(handle.getIndex()))
                              : nullptr;
    return texture && texture->glTexture > 0;
}

bool isOpaqueTexture(const ResourceHandle& handle)
{
    ResourceManager* manager = ResourceManager::instance();
    const auto* texture = manager && handle.isValid()
                              ? dynamic_cast<const TextureResource*>(manager->getLoadedResource(handle.getIndex()))
                              : nullptr;
    // 24 bits a pixel means three colour channels and no alpha, so each texel samples with an
    // alpha of 1. Several shortcuts rest on this: drawing without blending, joining ground layers,
    // and skipping quads that lie under a covering layer.
    return texture && texture->glTexture > 0 && texture->header.bitsPerPixel == 24;
}

// The active unit combines its sources so; the operands keep their defaults
// (colour for the first two arguments, alpha for the third, alpha throughout
// for the alpha), which is what replace, modulate and interpolate need here.
void setCombine(const GLFunctions& calls, GLenum rgb, const GLenum (&rgbSources)[3], GLenum alpha,
                const GLenum (&alphaSources)[3])
{
    calls.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    calls.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(rgb));
    calls.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(alpha));
    const GLenum rgbNames[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    const GLenum alphaNames[3] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    // Replace reads one source, interpolate three and the rest here two. Only those are sent, so
    // the zeros that callers put in the unused places never reach the driver, where they would be
    // invalid values.
    const int arguments = rgb == GL_INTERPOLATE ? 3 : rgb == GL_REPLACE ? 1 : 2;
    const int alphaArguments = alpha == GL_INTERPOLATE ? 3 : alpha == GL_REPLACE ? 1 : 2;
    for (int i = 0; i < arguments; ++i)
        calls.TexEnvi(GL_TEXTURE_ENV, rgbNames[i], GLint(rgbSources[i]));
    for (int i = 0; i < alphaArguments; ++i)
        calls.TexEnvi(GL_TEXTURE_ENV, alphaNames[i], GLint(alphaSources[i]));
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    Vector3 result;
    result.setCross(a, b);
    return result;
}

}

SurfaceBatch::SurfaceBatch(GLStateCache& stateCache, BatchEnvironment& environment)
    : stateCache_(stateCache), environment_(environment)
{
    rotation_.setIdentity();
}

// ---------------------------------------------------------------------------
// Sorting and batching

void SurfaceBatch::drawSurfaces(Array<RenderSurface*>& surfaces)
{
    if (surfaces.empty())
        return;
    // Keys sorted beside their surfaces: the comparisons read no surface.
    sortScratch_.resize(surfaces.size());
    // The sort is not stable, so surfaces with equal keys may come out in any order. Whatever must
    // be drawn in a certain order has to have it in its key.
    for (size_t i = 0; i < surfaces.size(); ++i)
        sortScratch_[i] = {surfaces[i]->sortKey, surfaces[i]};
    std::sort(sortScratch_.begin(), sortScratch_.end(),
              [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
    // The caller's array is left in sorted order, and the loop below reads each surface's
    // neighbour from it.
    for (size_t i = 0; i < surfaces.size(); ++i)
        surfaces[i] = sortScratch_[i].surface;

    // A model loads its own model-view as its batch begins, and the world's
    // comes back only before a batch that is not a model's and after the
    // last batch: two models in a row load one matrix each. Models that
    // join one batch are placed by it and drawn in the world's.
    bool ownModelView = false;
    bool joining = false;
    // Begins a batch at surface, looking one surface ahead to decide whether models will join.
    // Call it only after the previous batch is flushed: it clears the arrays that flush reads and
    // may replace the matrix that flush draws in.
    const auto startBatch = [&](RenderSurface* surface, const RenderSurface* next) {
        beginBatch(surface->shader);
        joining = next && joins(*surface, *next);
        const bool own = surface->loadsOwnModelView() && !joining;
        if (!own && ownModelView) {
            environment_.loadWorldModelView();
            ownModelView = false;
        }
        // A joined batch has no single placement to start with; drawPlacedSurface asks each of its
        // surfaces for one instead. Otherwise only the first surface of a batch is started, and
        // the others that share its key and shader draw in the state it set.
        if (!joining)
            surface->start(*this);
        ownModelView = ownModelView || own;
    };
    RenderSurface* previous = nullptr;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        RenderSurface* surface = surfaces[i];
        const RenderSurface* next = i + 1 < surfaces.size() ? surfaces[i + 1] : nullptr;
        const Shader* shader = surface->shader;
        if (!previous) {
            // The batch is kept while models go on joining, or while key and shader stay the same.
            // A shader that runs on its own time breaks it at each surface, because a batch holds
            // only one shaderTime_.
            startBatch(surface, next);
        } else if (!(joining && joins(*previous, *surface)) &&
                   (surface->sortKey != previous->sortKey || shader != previous->shader ||
                    (previous->shader && previous->shader->useShaderTime))) {
            flushBatch(previous, false);
            startBatch(surface, next);
        }
        // Normals are asked for only when something reads them: deformation, sphere lighting or
        // the overlay. Code that uses them checks the size of normals_ first, as a surface may
        // still have given none.
        const bool needsNormals = (shader &&
                                   (shader->deformsVertices || (shader->sphereLit && settings.betterLighting))) ||
                                  settings.showNormals != 0;
        if (surface->shouldCull()) {
            if (EntityClient* entity = surface->getEntity())
                environment_.markEntityCulled(entity);
        } else if (joining) {
            drawPlacedSurface(*surface, needsNormals);
        } else {
            surface->draw(*this, needsNormals, shader);
        }
        // A culled surface counts as the previous one too, although it added no vertices. If a
        // whole batch was culled its index list is empty, and flushBatch only ends the surface.
        previous = surface;
    }
    // The last batch has no following surface to trigger its flush. It must be drawn before the
    // world's matrix returns, since it may be a model drawn in its own.
    flushBatch(previous, false);
    if (ownModelView)
        environment_.loadWorldModelView();
}

// Whether two neighbouring models may go into one batch drawn in world space. The keys may differ
// only in the model part, and the shader must be the same object and must not use a time of its
// own.
bool SurfaceBatch::joins(const RenderSurface& previous, const RenderSurface& surface) const
{
    // Deformations and the debug overlays work in a surface's own space.
    const Shader* shader = previous.shader;
    return shader && surface.shader == shader && previous.canJoin() && surface.canJoin() &&
           sameKeyButModel(previous, surface) && shader->deformations.empty() && !shader->deformsVertices &&
           !shader->useShaderTime && settings.showNormals == 0 && settings.showTris == 0;
}

void SurfaceBatch::drawPlacedSurface(RenderSurface& surface, bool withNormals)
{
    // The placement is reset first, so that a surface whose place sets only some of it does not
    // inherit the rest from the model before. It must be complete before draw, because it is
    // recorded with the vertices.
    lightingOrigin_ = Vector3();
    hasRotation_ = false;
    rotation_.setIdentity();
    entity_ = nullptr;
    surface.place(*this);
    // Taken before draw, which appends. The range ends where the next record's begins, or at the
    // end of positions_ for the last, so records have to stay in the order their vertices were
    // added.
    const size_t first = positions_.size();
    surface.draw(*this, withNormals, shader_);
    placed_.push_back({first, &surface, lightingOrigin_, rotation_, hasRotation_, entity_});
}

// Gives the positions to draw: the batch's own when nothing was joined, else a copy moved into
// world space. positions_ itself stays in model space, which lightPoint relies on when it places
// the same vertices for lighting. The pointer holds until either array is resized.
const Vector3* SurfaceBatch::placeVertices()
{
    if (placed_.empty())
        return positions_.data();
    placedPositions_.resize(positions_.size());
    for (size_t k = 0; k < placed_.size(); ++k) {
        const PlacedSurface& placed = placed_[k];
        const size_t end = k + 1 < placed_.size() ? placed_[k + 1].firstVertex : positions_.size();
        // Rotation comes before translation, as in lightPoint. With an origin of (10, 0, 0) and no
        // rotation, a vertex at (1, 2, 0) lands at (11, 2, 0).
        for (size_t i = placed.firstVertex; i < end; ++i)
            placedPositions_[i] = (placed.hasRotation ? placed.rotation * positions_[i] : positions_[i]) +
                                  placed.lightingOrigin;
    }
    return placedPositions_.data();
}

void SurfaceBatch::beginBatch(const Shader* shader)
{
    // Clearing leaves each array its room, so later batches of like size need not allocate again.
    placed_.clear();
    shader_ = shader;
    lightingOrigin_ = Vector3();
    hasRotation_ = false;
    rotation_.setIdentity();
    entity_ = nullptr;
    shaderTime_ = 0.0f;
    indices_.clear();
    positions_.clear();
    normals_.clear();
    texCoords_.clear();
    stageTexCoords_.clear();
    vertexColors_.clear();
    savedColors_.clear();
    codeColors_.clear();
    // Only the stages this shader has are cleared. The alphas of higher stages may still be those
    // of an earlier batch, so no code may read past the shader's own stage count.
    const int stages = shader ? std::min(int(shader->stages.size()), Shader::maxStages) : 0;
    for (int i = 0; i < stages; ++i)
        stageAlpha_[i].clear();
}

// ---------------------------------------------------------------------------
// The flush

void SurfaceBatch::flushBatch(RenderSurface* surface, bool noLighting)
{
    // Each way out of the flush ends the surface, including those that draw nothing, so that what
    // a surface does at its end is not skipped.
    if (indices_.empty() || !shader_) {
        if (surface)
            surface->end();
        return;
    }
    if (!stageTexturesLoaded(*shader_, shader_->useShaderTime ? shaderTime_ : settings.seconds)) {
        if (surface)
            surface->end();
        return;
    }
    currentSurface_ = surface;
    const int pass = surface ? surface->pass : 0;
    // Deforming changes positions_ in place and so may run only once a flush. It comes before the
    // vertex pointer is set, and all stages and both overlays then see the moved vertices.
    applyDeformVerts();
    applyRenderState(pass);

    // The arrays a draw reads are switched on by the state cache just
    // before it, once each of their pointers is set to this batch.
    const GLFunctions& calls = gl();
    calls.VertexPointer(3, GL_FLOAT, 0, placeVertices());
    // The lock promises the driver that the positions stay unchanged until UnlockArrays, so it may
    // transform them once for all stages. Nothing may append or move vertices in between; colours
    // and texture coordinates still change from stage to stage.
    calls.LockArrays(0, GLsizei(positions_.size()));

    const int stages = std::min(int(shader_->stages.size()), Shader::maxStages);
    const float time = shader_->useShaderTime ? shaderTime_ : settings.seconds;
    int firstStage = 0;
    // The first stages of blended ground may be drawn together; the ordinary loop then goes on
    // with the stage after them. A result of 0 means that no stages were joined and the loop
    // starts at stage 0.
    const int together = groundStagesInOnePass(pass, time);
    if (together > 0) {
        drawGroundLayersInOnePass(together, noLighting, time);
        firstStage = together;
    }
    for (int i = firstStage; i < stages; ++i)
        if (const ShaderStage* stage = shader_->stages[size_t(i)])
            drawStage(*stage, i, pass, noLighting);

    // The lock ends before the overlays, because the wireframe sets the vertex pointer anew and
    // may rebuild the placed positions.
    calls.UnlockArrays();

    if (settings.showNormals != 0)
        drawNormalsOverlay();
    if (settings.showTris != 0)
        drawWireframeOverlay();

    const int32_t triangles = int32_t(indices_.size() / 3);
    counters.batches += 1;
    counters.triangles += triangles;
    // Joined stages count as one pass: with 4 stages of which 3 were joined, each triangle counts
    // 4 - 3 + 1 = 2 times. Quads left out as hidden are still counted.
    counters.trianglePasses += (firstStage > 0 ? stages - firstStage + 1 : stages) * triangles;

    if (surface)
        surface->end();
    currentSurface_ = nullptr;
}

// The pass overrides parts of the shader's state: pass 1 writes no colour, pass 2 no depth, and
// pass 3 neither, with both faces drawn. Pass 3 leaves only a mark in the stencil buffer.
void SurfaceBatch::applyRenderState(int pass)
{
    const Shader& shader = *shader_;
    stateCache_.setCullFace(pass == 3 ? false : shader.cullEnabled, shader.cullFace, false);
    stateCache_.setDepthFunc(shader.depthFunction, false);
    stateCache_.setDepthTest(shader.depthTest, false);
    stateCache_.setDepthMask(pass == 2 || pass == 3 ? false : shader.depthWrite, false);
    stateCache_.setColorMask(pass == 1 || pass == 3 ? false : shader.colorWrite, false);
    if (pass == 3) {
        // The stencil test always passes, and the value 4 is written where the depth test passes
        // too; fragments behind nearer geometry leave the stencil as it was.
        stateCache_.setStencil(true, GL_ALWAYS, 4, false);
        stateCache_.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, false);
    } else {
        stateCache_.setStencil(shader.stencilEnabled, shader.stencilFunction, shader.stencilReference, false);
        stateCache_.setStencilOp(shader.stencilFail, shader.stencilDepthFail, shader.stencilDepthPass, false);
    }
}

void SurfaceBatch::drawStage(const ShaderStage& stage, int stageIndex, int pass, bool noLighting)
{
    const GLFunctions& calls = gl();
    // Stages without texture changes share the batch's coordinates. The others get a changed copy,
    // which holds only until the next such stage overwrites it.
    if (!stage.uvMods.empty()) {
        applyUVMods(stage);
        calls.TexCoordPointer(2, GL_FLOAT, 0, stageTexCoords_.data());
    } else {
        calls.TexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
    }

    // The mode says how colours reach the driver: 0 is bytes per vertex without alpha, 1 the same
    // with alpha, 2 one colour for the surface, and 3 one colour with an alpha. The colours must
    // be ready before drawsWholeAlpha below, which reads them.
    const int mode = getStageColorMode(stage);
    computeColorsOfStage(mode, stage, stageIndex, noLighting);

    const float time = shader_->useShaderTime ? shaderTime_ : settings.seconds;
    // A surface with an alpha of its own is blended by it whatever its stage asks for; a stage
    // that does not blend would otherwise hide the fade.
    const bool faded = currentSurface_ && currentSurface_->alpha != 1.0f;
    const GLenum source = faded ? GLenum(GL_SRC_ALPHA) : stage.blendSource;
    const GLenum destination = faded ? GLenum(GL_ONE_MINUS_SRC_ALPHA) : stage.blendDestination;
    // Blending by a source alpha of exactly 1 leaves the fragment as it is:
    // drawn without blending, it spares the rasteriser a read of the colour
    // buffer for each pixel (an opaque interface panel is most of them).
    const bool blends = (faded || stage.blendEnabled) && !drawsWholeAlpha(mode, stage, source, destination, time);
    stateCache_.setBlend(blends, source, destination, false);
    switch (mode) {
    case 0:
        // Three bytes are read out of each four, so the alpha byte is skipped and the driver takes
        // 1. That byte is not filled in for this mode.
        calls.ColorPointer(3, GL_UNSIGNED_BYTE, 4, vertexColors_.data());
        break;
    case 1:
        calls.ColorPointer(4, GL_UNSIGNED_BYTE, 0, vertexColors_.data());
        break;
    default:
        calls.ColorPointer(4, GL_FLOAT, 0, constantColors_.data());
        break;
    }

    // In the stencil pass nearly transparent texels are discarded, so the mark follows the image's
    // shape and not its quad: a fragment with an alpha of 0.05 leaves no mark.
    if (pass == 3)
        stateCache_.setAlphaTest(true, GL_GREATER, 0.1f, false);
    else if (!stage.alphaTestEnabled && stateCache_.blendIgnoresTransparent() && !stateCache_.writesBesideColor())
        // A fully transparent fragment would leave every buffer as it was:
        // dropping it keeps the picture and spares the rasteriser its fill.
        stateCache_.setAlphaTest(true, GL_GREATER, 0.0f, false);
    else
        stateCache_.setAlphaTest(stage.alphaTestEnabled, stage.alphaTestFunction, stage.alphaTestReference, false);

    bindStageTextureAndParameters(stage, time);

    // A null result means the shortcut does not apply and the whole batch is drawn. An empty list
    // is different: no quad of this stage shows, and the draw call is skipped.
    const Array<int32_t>* drawn = visibleStageIndices(stageIndex, stageIndex, time);
    if (!drawn)
        drawn = &indices_;
    if (!drawn->empty()) {
        stateCache_.setClientArrays(GLStateCache::vertexArray | GLStateCache::texCoordArray | GLStateCache::colorArray,
                                    false);
        calls.DrawElements(GL_TRIANGLES, GLsizei(drawn->size()), GL_UNSIGNED_INT, drawn->data());
        counters.drawCalls += 1;
    }
}

// Whether blending would change nothing. With these two factors the result is source times a plus
// destination times (1 - a), which is just the source when a is 1. One vertex with an alpha byte
// of 254 is enough to keep blending on.
bool SurfaceBatch::drawsWholeAlpha(int mode, const ShaderStage& stage, GLenum source, GLenum destination,
                                   float seconds) const
{
    if (source != GL_SRC_ALPHA || destination != GL_ONE_MINUS_SRC_ALPHA)
        return false;
    // The texture's alpha times the vertex's (unit 0 modulates): both must be
    // 1, and only a texture without an alpha channel gives 1 for every texel.
    switch (mode) {
    case 1:
        if (std::any_of(vertexColors_.begin(), vertexColors_.end(),
                        [](PackedRGBAColor color) { return (color >> 24) != 255u; }))
            return false;
        break;
    case 3:
        if (std::any_of(constantColors_.begin(), constantColors_.end(),
                        [](const ConstantColor& color) { return color.a != 1.0f; }))
            return false;
        break;
    default:
        // Colours of three parts, or one colour given an alpha of 1.
        break;
    }
    return isOpaqueTexture(stage.getTexture(seconds));
}

void SurfaceBatch::computeColorsOfStage(int mode, const ShaderStage& stage, int stageIndex, bool noLighting)
{
    if (placed_.empty()) {
        computeColorsOfRange(mode, stage, stageIndex, noLighting, 0, positions_.size());
        return;
    }
    // Each placed surface in its own light, as if it were a batch of its own.
    RenderSurface* const batchSurface = currentSurface_;
    // The lighting functions read the placement, entity and surface from members, so these are set
    // for each record in turn. Colours are worked out again for each stage, and each call writes
    // only its own vertex range.
    for (size_t k = 0; k < placed_.size(); ++k) {
        const PlacedSurface& placed = placed_[k];
        lightingOrigin_ = placed.lightingOrigin;
        rotation_ = placed.rotation;
        hasRotation_ = placed.hasRotation;
        entity_ = placed.entity;
        currentSurface_ = placed.surface;
        const size_t end = k + 1 < placed_.size() ? placed_[k + 1].firstVertex : positions_.size();
        computeColorsOfRange(mode, stage, stageIndex, noLighting, placed.firstVertex, end);
    }
    // Only the surface is put back, because drawStage still takes the fade from it. The other
    // members keep the values of the last record, and are set anew by the next stage or the next
    // batch.
    currentSurface_ = batchSurface;
}

void SurfaceBatch::computeColorsOfRange(int mode, const ShaderStage& stage, int stageIndex, bool noLighting,
                                        size_t first, size_t end)
{
    // Colour comes before alpha: packing a colour writes the whole word with a zero alpha, which
    // would wipe out an alpha already put there.
    computeStageColors(mode, stage, noLighting, first, end);
    computeStageAlpha(mode, stage, stageIndex, first, end);
    if (mode == 2 || mode == 3) {
        // One colour for the range, given to every vertex in floats rather
        // than set as the current colour: the software rasteriser stores its
        // whole fragment state again for each draw that follows a change of
        // the current colour, and models lit each in their own colour would
        // pay that for every model. The values are the same.
        const ConstantColor color{constantColor_.r, constantColor_.g, constantColor_.b,
                                  mode == 2 ? 1.0f : constantAlpha_};
        constantColors_.resize(positions_.size());
        std::fill(constantColors_.begin() + std::ptrdiff_t(first), constantColors_.begin() + std::ptrdiff_t(end),
                  color);
    }
}

// The stage's texture is bound first, as filter and wrap are settings of the bound texture, and
// its level count decides which filter it can take. The active unit is the caller's choice.
void SurfaceBatch::bindStageTextureAndParameters(const ShaderStage& stage, float seconds)
{
    GLuint name = 0;
    const int levels = bindStageTexture(stage.getTexture(seconds), &name);
    applyStageFilter(name, levels);
    stateCache_.setTextureWrap(name, stage.clampU, stage.clampV, false);
}

void SurfaceBatch::applyStageFilter(GLuint name, int levels)
{
    if (shader_->useFiltering) {
        // A texture of one level must not be sampled through mip levels it
        // lacks: it would be incomplete and the surface drawn untextured.
        const bool mipMapped = shader_->useMipMaps && levels != 1;
        GLenum minification = GL_LINEAR;
        // Quality 1 reads the nearest mip level and 2 blends between two; other values keep plain
        // linear filtering. Magnification has no mip levels, so it is linear in each of these
        // cases.
        if (mipMapped && settings.filteringQuality == 1)
            minification = GL_LINEAR_MIPMAP_NEAREST;
        else if (mipMapped && settings.filteringQuality == 2)
            minification = GL_LINEAR_MIPMAP_LINEAR;
        stateCache_.setTextureFilter(name, minification, GL_LINEAR, false);
    } else {
        stateCache_.setTextureFilter(name, GL_NEAREST, GL_NEAREST, false);
    }
}

// Whether a stage does no more than lay its texture over the stages before it by its corner
// alphas, in their light and with unchanged coordinates. Only then can texture units do the work
// of the blend.
bool SurfaceBatch::isLayerOverPrevious(const ShaderStage& stage)
{
    return stage.blendEnabled && stage.blendSource == GL_SRC_ALPHA &&
           stage.blendDestination == GL_ONE_MINUS_SRC_ALPHA && !stage.alphaTestEnabled &&
           stage.alphaGen == AlphaGen::StageGenerated && stage.colorGen == ColorGen::SameAsPreviousStage &&
           stage.uvMods.empty();
}

// Makes the 256 by 1 texture whose texel i has the value i in all channels, which lets a unit read
// a vertex alpha as if it were a texture. It is made once, while alphaRamp_ is negative; without
// an uploader the result is false and a later batch tries again.
bool SurfaceBatch::makeAlphaRamp()
{
    TextureUploader* uploader = TextureUploader::instance();
    if (alphaRamp_ < 0 && uploader) {
        uint8_t texels[256 * 4];
        for (int i = 0; i < 256; ++i)
            for (int channel = 0; channel < 4; ++channel)
                texels[i * 4 + channel] = uint8_t(i);
        alphaRamp_ = uploader->createTexture(texels, int64_t(sizeof(texels)), 256, 1, GL_RGBA, 1);
    }
    return alphaRamp_ > 0;
}

// Notes for each quad which layers show on it, as one bit per stage. With corner alphas of 0, 0,
// 0, 0 in stage 1 and 0, 0, 255, 255 in stage 2 the quad gets binary 100, or 4. Bit 0 is never
// set, as the base lies under each quad. False means the geometry is not all whole quads.
bool SurfaceBatch::computeQuadLayers()
{
    const int stages = std::min(int(shader_->stages.size()), Shader::maxStages);
    const size_t quads = positions_.size() / 4;
    if (positions_.size() != quads * 4 || indices_.size() != quads * 6)
        return false;
    quadLayers_.assign(quads, 0);
    for (int s = 1; s < stages; ++s) {
        const Array<uint8_t>& alphas = stageAlpha_[s];
        const uint16_t bit = uint16_t(1u << s);
        for (size_t quad = 0; quad < quads; ++quad) {
            const size_t first = quad * 4;
            // A corner without an alpha of its own is opaque.
            if (first + 4 > alphas.size() ||
                (alphas[first] | alphas[first + 1] | alphas[first + 2] | alphas[first + 3]))
                quadLayers_[quad] |= bit;
        }
    }
    return true;
}

// Returns how many leading stages can be drawn in one pass, or 0 when fewer than two can. Three
// units are the least that works: the layer, the base and the light. Each condition keeps the
// result equal to drawing the stages one after another.
int SurfaceBatch::groundStagesInOnePass(int pass, float seconds)
{
    const int stages = std::min(int(shader_->stages.size()), Shader::maxStages);
    if (settings.textureUnits < 3 || pass != 0 || shader_->subType != 1 || stages < 2 ||
        (currentSurface_ && currentSurface_->alpha != 1.0f))
        return 0;
    const ShaderStage* base = shader_->stages[0];
    const ShaderStage* layer = shader_->stages[1];
    if (!base || !layer)
        return 0;
    // The base must fill its quads without blending or testing, since the joined pass writes its
    // result unblended. Its colour must be its own too, as the joined pass works it out first,
    // with no stage before it.
    const bool opaqueBase = !base->blendEnabled && !base->alphaTestEnabled && base->alphaGen == AlphaGen::Identity &&
                            base->colorGen != ColorGen::SameAsPreviousStage && base->uvMods.empty();
    if (!opaqueBase || !isLayerOverPrevious(*layer) || !hasDriverTexture(base->getTexture(seconds)) ||
        !hasDriverTexture(layer->getTexture(seconds)) || !computeQuadLayers())
        return 0;
    // A quad's first layer and the base take two units and the light one;
    // each further layer on it two more: its corner alphas read from the
    // ramp, then its texture. That texture must be opaque, as the ramp's
    // alpha alone says how much of it shows.
    const int layersThatFit = (settings.textureUnits - 1) / 2;
    int together = 2;
    while (together < stages) {
        const ShaderStage* next = shader_->stages[size_t(together)];
        if (!next || !isLayerOverPrevious(*next) || !isOpaqueTexture(next->getTexture(seconds)))
            break;
        // The bits of stages 1 to together, that is the set if this stage were added: with
        // together at 2, (1 << 3) - 2 = 6, stages 1 and 2. What counts is the most layers on any
        // single quad, so many stages can join when few of them meet.
        const uint32_t joined = (1u << (together + 1)) - 2u;
        int most = 0;
        for (uint16_t layers : quadLayers_)
            most = std::max(most, std::popcount(layers & joined));
        if (most > layersThatFit || (most > 1 && !makeAlphaRamp()))
            break;
        ++together;
    }
    return together;
}

void SurfaceBatch::drawGroundLayersInOnePass(int together, bool noLighting, float seconds)
{
    // The quads by the layers that show on them (a counting sort on those
    // bits), leaving out those a later stage covers whole: it draws them.
    const int stages = std::min(int(shader_->stages.size()), Shader::maxStages);
    // Finds later stages that can hide what is under them, so a quad wholly covered is not shaded
    // here for nothing.
    bool laterCovers[Shader::maxStages] = {};
    for (int s = together; s < stages; ++s)
        laterCovers[s] = isOpaqueCoverStage(s, seconds);
    // Cannot be mistaken for a set of layers, because computeQuadLayers leaves bit 0 clear.
    constexpr uint16_t coveredLater = 0xffff;
    const uint32_t joined = (1u << together) - 2u;
    int32_t groupEnds[(1 << Shader::maxStages) + 1] = {};
    const size_t quads = quadLayers_.size();
    for (size_t quad = 0; quad < quads; ++quad) {
        const size_t first = quad * 4;
        uint16_t& key = quadLayers_[quad];
        for (int s = together; s < stages && key != coveredLater; ++s) {
            const Array<uint8_t>& alphas = stageAlpha_[s];
            if (laterCovers[s] && first + 4 <= alphas.size() &&
                (alphas[first] & alphas[first + 1] & alphas[first + 2] & alphas[first + 3]) == 255)
                key = coveredLater;
        }
        if (key != coveredLater) {
            // Bits of stages drawn later are dropped, so quads that differ only in those share a
            // group. The count goes one place up so that the sums below turn entry key into the
            // start of its group.
            key &= uint16_t(joined);
            groupEnds[key + 1] += 6;
        }
    }
    // With two quads of key 0 and one of key 2 the counts 0, 12, 0, 6 become 0, 12, 12, 18: key 0
    // owns indices 0 to 12, key 1 none, and key 2 those from 12 to 18.
    for (size_t key = 1; key < std::size(groupEnds); ++key)
        groupEnds[key] += groupEnds[key - 1];
    groupIndices_.resize(size_t(groupEnds[std::size(groupEnds) - 1]));

    // The light in the colour, the alpha the corner alpha of the quad's first
    // layer; the ramps of the layers that come later on some quad.
    const ShaderStage& base = *shader_->stages[0];
    // Mode 1 puts the colours in the vertex array even when the base has a single one. Later
    // stages that take the previous stage's colour read them from there, so below only the alpha
    // byte is replaced.
    computeStageColors(1, base, noLighting);
    uint32_t rampLayers = 0;
    int32_t groupStarts[std::size(groupEnds)];
    // The copy moves forward as groups fill, while groupEnds keeps the bounds that the draw loop
    // needs.
    std::copy(std::begin(groupEnds), std::end(groupEnds), std::begin(groupStarts));
    for (size_t quad = 0; quad < quads; ++quad) {
        const uint16_t key = quadLayers_[quad];
        if (key == coveredLater)
            continue;
        const size_t first = quad * 4;
        // The lowest set bit is the first layer that shows, whose alpha travels in the vertex
        // colour. key & (key - 1) removes that bit: binary 1010 gives stage 1 the colour's alpha
        // and leaves stage 3 to need a ramp.
        const Array<uint8_t>* alphas = key ? &stageAlpha_[std::countr_zero(key)] : nullptr;
        for (size_t i = first; i < first + 4; ++i)
            vertexColors_[i] = withAlphaByte(vertexColors_[i], alphas && i < alphas->size() ? (*alphas)[i] : 255);
        rampLayers |= uint32_t(key & (key - 1));
        std::copy_n(indices_.begin() + std::ptrdiff_t(quad * 6), 6,
                    groupIndices_.begin() + std::ptrdiff_t(groupStarts[key]));
        groupStarts[key] += 6;
    }
    for (uint32_t rest = rampLayers; rest; rest &= rest - 1) {
        const int s = std::countr_zero(rest);
        Array<TexCoords>& ramp = rampCoords_[s];
        const Array<uint8_t>& alphas = stageAlpha_[s];
        ramp.resize(positions_.size());
        // The half puts the coordinate at the centre of a texel, where linear filtering returns
        // just that texel: an alpha of 128 reads at 128.5 / 256. Between corners the coordinate,
        // and so the alpha, runs evenly.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = {(float(i < alphas.size() ? alphas[i] : 255) + 0.5f) / 256.0f, 0.5f};
    }

    const GLFunctions& calls = gl();
    calls.ColorPointer(4, GL_UNSIGNED_BYTE, 0, vertexColors_.data());
    // The units already combine the layers, so the result replaces the pixel. Blending it again
    // would let the old picture through.
    stateCache_.setBlend(false, base.blendSource, base.blendDestination, false);
    stateCache_.setAlphaTest(false, base.alphaTestFunction, base.alphaTestReference, false);
    calls.TexCoordPointer(2, GL_FLOAT, 0, texCoords_.data());
    // Unit 0's arrays, while unit 0 is still the client's active unit.
    stateCache_.setClientArrays(GLStateCache::vertexArray | GLStateCache::texCoordArray | GLStateCache::colorArray,
                                false);
    // One draw for each set of layers that occurs, since each set needs its own units. The units
    // go back to normal after each group, as the next may use fewer.
    for (size_t key = 0; key + 1 < std::size(groupEnds); ++key) {
        const int32_t begin = groupEnds[key];
        const int32_t end = groupEnds[key + 1];
        if (begin == end)
            continue;
        const int highestUnit = setUpGroundUnits(uint32_t(key), seconds);
        calls.DrawElements(GL_TRIANGLES, GLsizei(end - begin), GL_UNSIGNED_INT, groupIndices_.data() + begin);
        counters.drawCalls += 1;
        resetGroundUnits(highestUnit);
    }
}

// Sets the texture units for quads that show just these layers and returns the highest unit used,
// which is left active for resetGroundUnits. For n layers that is unit 2n, or 0 for the bare base.
int SurfaceBatch::setUpGroundUnits(uint32_t layers, float seconds)
{
    const ShaderStage& base = *shader_->stages[0];
    const GLFunctions& calls = gl();
    if (!layers) {
        bindStageTextureAndParameters(base, seconds);
        setCombine(calls, GL_MODULATE, {GL_TEXTURE, GL_PRIMARY_COLOR, 0}, GL_REPLACE, {GL_TEXTURE, 0, 0});
        return 0;
    }
    // The layer shows by a = its texture's alpha times the corner alpha, over
    // the base: (layer a + base (1 - a)) light, which is what drawing the base
    // lit and blending the lit layer over it gives, and the alpha the blend
    // would leave (a a + base alpha (1 - a)). Unit 0 takes the layer and a,
    // unit 1 lays it over the base, the last unit lights the result.
    const ShaderStage& layer = *shader_->stages[size_t(std::countr_zero(layers))];
    bindStageTextureAndParameters(layer, seconds);
    setCombine(calls, GL_REPLACE, {GL_TEXTURE, 0, 0}, GL_MODULATE, {GL_TEXTURE, GL_PRIMARY_COLOR, 0});

    // A further unit, made current for both its texture and its coordinates.
    auto enableUnit = [&calls](GLenum unit, const TexCoords* coords) {
        calls.ActiveTexture(unit);
        calls.ClientActiveTexture(unit);
        calls.Enable(GL_TEXTURE_2D);
        calls.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        calls.TexCoordPointer(2, GL_FLOAT, 0, coords);
    };
    enableUnit(GL_TEXTURE1, texCoords_.data());
    bindStageTextureAndParameters(base, seconds);
    // Interpolate gives the first source times a plus the second times (1 - a), with a taken from
    // the third. A layer of 0.8 over a base of 0.4 with a = 0.25 gives 0.5, which a light of 0.5
    // later makes 0.25.
    setCombine(calls, GL_INTERPOLATE, {GL_PREVIOUS, GL_TEXTURE, GL_PREVIOUS}, GL_INTERPOLATE,
               {GL_PREVIOUS, GL_TEXTURE, GL_PREVIOUS});

    // Each further layer: a unit whose texture's alpha is the layer's corner
    // alpha (the ramp, read at the alpha), passing the colour on, and the
    // layer's own unit laying its texture over by that alpha.
    int unit = 2;
    for (uint32_t rest = layers & (layers - 1); rest; rest &= rest - 1) {
        const int s = std::countr_zero(rest);
        // The same number names the unit to activate and, as a combine source, that unit's
        // texture. The unit after it can therefore read the ramp's alpha directly, while the
        // colour so far arrives as the previous result.
        const GLenum rampUnit = GLenum(GL_TEXTURE0 + unit);
        enableUnit(rampUnit, rampCoords_[s].data());
        calls.BindTexture(GL_TEXTURE_2D, GLuint(alphaRamp_));
        stateCache_.setTextureWrap(GLuint(alphaRamp_), GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false);
        stateCache_.setTextureFilter(GLuint(alphaRamp_), GL_LINEAR, GL_LINEAR, false);
        setCombine(calls, GL_REPLACE, {GL_PREVIOUS, 0, 0}, GL_REPLACE, {GL_PREVIOUS, 0, 0});

        const ShaderStage& stage = *shader_->stages[size_t(s)];
        enableUnit(GLenum(GL_TEXTURE0 + unit + 1), texCoords_.data());
        bindStageTextureAndParameters(stage, seconds);
        setCombine(calls, GL_INTERPOLATE, {GL_TEXTURE, GL_PREVIOUS, rampUnit}, GL_INTERPOLATE,
                   {rampUnit, GL_PREVIOUS, rampUnit});
        unit += 2;
    }

    // A unit takes part only with a complete texture bound; this one samples none.
    calls.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    calls.Enable(GL_TEXTURE_2D);
    bindStageTexture(base.getTexture(seconds));
    // The light is applied once, after all layers, and multiplies the colour only. The vertex
    // alpha has already done its work in unit 0 and must not scale the result again.
    setCombine(calls, GL_MODULATE, {GL_PREVIOUS, GL_PRIMARY_COLOR, 0}, GL_REPLACE, {GL_PREVIOUS, 0, 0});
    return unit;
}

void SurfaceBatch::resetGroundUnits(int highestUnit)
{
    // Every other draw uses unit 0 alone, modulating.
    const GLFunctions& calls = gl();
    if (highestUnit > 0) {
        // The light's unit holds no coordinates.
        calls.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        calls.Disable(GL_TEXTURE_2D);
        // Works down from the highest unit, turning off both the texture and its coordinate array.
        // A unit left on would go on colouring later draws, and an array left on would keep
        // reading coordinates of this batch.
        for (int used = highestUnit - 1; used >= 1; --used) {
            calls.ActiveTexture(GLenum(GL_TEXTURE0 + used));
            calls.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            calls.Disable(GL_TEXTURE_2D);
            calls.ClientActiveTexture(GLenum(GL_TEXTURE0 + used));
            calls.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // Unit 0 is made current again for both texture and client calls, because the other
        // functions here set textures and pointers without choosing a unit.
        calls.ClientActiveTexture(GL_TEXTURE0);
        calls.ActiveTexture(GL_TEXTURE0);
    }
    calls.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Whether this stage hides all below it on a quad whose four corner alphas are 255. The caller
// checks the corners; this checks that the stage blends by that alpha and that its texture cannot
// lower it.
bool SurfaceBatch::isOpaqueCoverStage(int stageIndex, float seconds) const
{
    const ShaderStage* stage = shader_->stages[size_t(stageIndex)];
    if (!stage || stage->alphaGen != AlphaGen::StageGenerated || !stage->blendEnabled ||
        stage->blendSource != GL_SRC_ALPHA || stage->blendDestination != GL_ONE_MINUS_SRC_ALPHA ||
        stage->alphaTestEnabled)
        return false;
    ResourceManager* manager = ResourceManager::instance();
    const ResourceHandle& texture = stage->getTexture(seconds);
    const auto* loaded = manager ? dynamic_cast<const TextureResource*>(manager->getLoadedResource(texture.getIndex()))
                                 : nullptr;
    // A texture with an alpha channel may let what lies under it show.
    return loaded && loaded->glTexture > 0 && loaded->header.bitsPerPixel == 24;
}

// Collects the indices of quads on which the stages from stageIndex to lastStage can be seen. The
// list is a member that the next call overwrites, so it must be drawn before asking again.
const Array<int32_t>* SurfaceBatch::visibleStageIndices(int stageIndex, int lastStage, float seconds)
{
    const int stages = std::min(int(shader_->stages.size()), Shader::maxStages);
    const size_t quads = positions_.size() / 4;
    // Only a blended ground batch whose geometry is all whole quads, drawn whole.
    if (shader_->subType != 1 || stages < 2 || positions_.size() != quads * 4 || indices_.size() != quads * 6 ||
        (currentSurface_ && currentSurface_->alpha != 1.0f))
        return nullptr;
    // Once each layer has an alpha for each vertex, the loops below can read all four corners
    // without checking sizes.
    for (int s = 1; s < stages; ++s)
        if (stageAlpha_[s].size() < positions_.size())
            return nullptr;
    bool laterCovers[Shader::maxStages] = {};
    for (int s = lastStage + 1; s < stages; ++s)
        laterCovers[s] = isOpaqueCoverStage(s, seconds);
    stageIndices_.clear();
    for (size_t quad = 0; quad < quads; ++quad) {
        const size_t first = quad * 4;
        // The first stage shows everywhere; a later one where a corner's alpha is above 0.
        bool shows = stageIndex == 0;
        for (int s = stageIndex; !shows && s <= lastStage && s < stages; ++s) {
            const Array<uint8_t>& alphas = stageAlpha_[s];
            shows = alphas[first] | alphas[first + 1] | alphas[first + 2] | alphas[first + 3];
        }
        for (int s = lastStage + 1; shows && s < stages; ++s) {
            const Array<uint8_t>& alphas = stageAlpha_[s];
            // If stage 2 is an opaque cover with corners of 255, 255, 255, 255, neither the base
            // nor stage 1 is drawn on that quad. A single corner of 254 keeps both, since they
            // show through faintly.
            if (laterCovers[s] && (alphas[first] & alphas[first + 1] & alphas[first + 2] & alphas[first + 3]) == 255)
                shows = false;
        }
        if (shows)
            stageIndices_.insert(stageIndices_.end(), indices_.begin() + std::ptrdiff_t(quad * 6),
                                 indices_.begin() + std::ptrdiff_t(quad * 6 + 6));
    }
    return &stageIndices_;
}

// Chooses the cheapest form that holds the stage's colour and alpha; drawStage lists the
// ColorPointer call for each. One part that varies by vertex forces the whole colour into
// vertices, so an identity colour with stage-generated alpha is mode 1.
int SurfaceBatch::getStageColorMode(const ShaderStage& stage) const
{
    bool perVertex = false;
    switch (stage.colorGen) {
    case ColorGen::Vertex:
    case ColorGen::VertexAndConstant:
    case ColorGen::CodeGenerated:
    case ColorGen::Saved:
    case ColorGen::SavedAndConstant:
        perVertex = true;
        break;
    default:
        perVertex = isSphereKind(stage.colorGen) && settings.betterLighting;
        break;
    }
    bool needsAlpha = stage.alphaGen != AlphaGen::Identity;
    if (stage.alphaGen == AlphaGen::CodeGenerated || stage.alphaGen == AlphaGen::StageGenerated)
        perVertex = true;
    if (currentSurface_ && currentSurface_->alpha != 1.0f)
        needsAlpha = true;
    if (needsAlpha)
        return perVertex ? 1 : 3;
    return perVertex ? 0 : 2;
}

// The sine's range of -1 to 1 becomes 0.6 to 1.0, so a highlight only dims and never brightens
// beyond the normal light. One swing takes 150 times 2 pi milliseconds, a little under a second.
float SurfaceBatch::getHighlightPulse() const
{
    return (std::sin(float(settings.milliseconds) / 150.0f) + 1.0f) * 0.2f + 0.6f;
}

Color SurfaceBatch::pulse(const Color& color) const
{
    if (entity_ && environment_.isEntityHighlighted(entity_))
        return color * getHighlightPulse();
    return color;
}

// Light is looked up in world space, while a model's vertices are in its own. For geometry already
// in world space the rotation is unset and the origin zero, and the point is unchanged.
Vector3 SurfaceBatch::lightPoint(const Vector3& position) const
{
    return (hasRotation_ ? rotation_ * position : position) + lightingOrigin_;
}

Color SurfaceBatch::originLight(bool unlit) const
{
    return unlit ? white : environment_.getLight(lightingOrigin_);
}

void SurfaceBatch::fillVertexColors(const Color& color, size_t first, size_t end)
{
    // The alpha byte stays 0 until computeStageAlpha writes it, or is ignored in mode 0. Resizing
    // covers the batch but only the given range is filled, so surfaces placed earlier keep their
    // colours.
    const PackedRGBAColor packed = color.toPackedRGBA(0.0f);
    vertexColors_.resize(positions_.size());
    std::fill(vertexColors_.begin() + std::ptrdiff_t(first), vertexColors_.begin() + std::ptrdiff_t(end), packed);
}

// Works out a stage's colour for a range of vertices. One colour for all goes to constantColor_,
// and into the vertices too if the mode asks for that; colours that vary go straight into
// vertexColors_. Bounds past the end are cut back to the vertex count.
void SurfaceBatch::computeStageColors(int mode, const ShaderStage& stage, bool noLighting, size_t first, size_t end)
{
    const bool unlit = noLighting || (currentSurface_ && currentSurface_->fullyLit);
    const size_t count = positions_.size();
    end = std::min(end, count);
    first = std::min(first, end);
    const Color& constant = stage.colorData.constant;
    bool perVertexResult = false;
    Color single = white;

    switch (stage.colorGen) {
    case ColorGen::Identity:
        single = white;
        break;
    case ColorGen::Vertex:
    case ColorGen::VertexAndConstant: {
        const bool withConstant = stage.colorGen == ColorGen::VertexAndConstant;
        // Without better lighting a surface that has an origin takes one light for all its
        // vertices. A zero origin marks geometry given in world space, such as ground, which still
        // needs the light at each vertex.
        const bool useOrigin = !settings.betterLighting && !(lightingOrigin_ == Vector3());
        const Color origin = unlit || !useOrigin ? white : environment_.getLight(lightingOrigin_);
        vertexColors_.resize(count);
        if (stage.saveColors)
            savedColors_.resize(count);
        for (size_t i = first; i < end; ++i) {
            Color light = white;
            if (!unlit)
                light = useOrigin ? origin : environment_.getLight(lightPoint(positions_[i]));
            // The light is saved before the constant is multiplied in, so a later stage that uses
            // the saved colours can apply a constant of its own.
            if (stage.saveColors)
                savedColors_[i] = light;
            if (withConstant)
                light *= constant;
            vertexColors_[i] = light.toPackedRGBA(0.0f);
        }
        perVertexResult = true;
        break;
    }
    case ColorGen::Constant:
        single = constant;
        break;
    case ColorGen::Origin:
        single = unlit ? white : pulse(originLight(false));
        break;
    case ColorGen::OriginAndConstant:
        single = pulse(originLight(unlit)) * constant;
        break;
    case ColorGen::Wave: {
        const float value = stage.colorData.wave.evaluate(settings.minuteTime, 0.0f);
        single = Color(value, value, value);
        break;
    }
    case ColorGen::WaveAndLineOfSight: {
        const float value = stage.colorData.wave.evaluate(settings.minuteTime, 0.0f) *
                            environment_.getLineOfSightFactor(lightingOrigin_);
        single = Color(value, value, value);
        break;
    }
    case ColorGen::CodeGenerated:
        vertexColors_.resize(count);
        for (size_t i = first; i < end; ++i)
            vertexColors_[i] = i < codeColors_.size() ? codeColors_[i] : 0xffffffffu;
        perVertexResult = true;
        break;
    case ColorGen::SameAsPreviousStage:
        // Leaves both vertexColors_ and constantColor_ as the stage before set them, so this kind
        // depends on the stages being worked out in order.
        return;
    case ColorGen::EntityLight:
        single = unlit || !entity_ ? white : environment_.getEntityLight(entity_);
        break;
    case ColorGen::Saved:
    case ColorGen::SavedAndConstant: {
        const bool withConstant = stage.colorGen == ColorGen::SavedAndConstant;
        vertexColors_.resize(count);
        for (size_t i = first; i < end; ++i) {
            Color saved = i < savedColors_.size() ? savedColors_[i] : white;
            if (withConstant)
                saved *= constant;
            vertexColors_[i] = saved.toPackedRGBA(0.0f);
        }
        perVertexResult = true;
        break;
    }
    case ColorGen::Sphere:
        // Sphere lighting needs an entity to take the axis colours from. Without one, or without
        // better lighting, the light at the surface's origin serves the whole surface.
        if (entity_ && settings.betterLighting) {
            computeSphereLighting(unlit, false, white, first, end);
            perVertexResult = true;
        } else {
            single = originLight(unlit);
        }
        break;
    case ColorGen::SphereAndConstant:
        if (entity_ && settings.betterLighting) {
            computeSphereLighting(unlit, true, constant, first, end);
            perVertexResult = true;
        } else {
            single = originLight(false) * constant;
        }
        break;
    case ColorGen::SphereAndEntityLight: {
        const Color light = entity_ ? environment_.getEntityLight(entity_) : white;
        if (entity_ && settings.betterLighting) {
            computeSphereLighting(unlit, true, light, first, end);
            perVertexResult = true;
        } else {
            single = originLight(false) * light;
        }
        break;
    }
    }

    if (!perVertexResult) {
        constantColor_ = single;
        // The alpha can force vertex colours on a stage that has only one colour; it is then
        // copied to each vertex, so that computeStageAlpha has words to put its bytes in.
        if (mode == 0 || mode == 1)
            fillVertexColors(single, first, end);
    } else if (vertexColors_.size() != count) {
        vertexColors_.resize(count, 0xffffffffu);
    }
}

void SurfaceBatch::computeStageAlpha(int mode, const ShaderStage& stage, int stageIndex, size_t first, size_t end)
{
    // Modes 0 and 2 draw with an alpha of 1 and need nothing here.
    if (mode != 1 && mode != 3)
        return;
    const size_t count = positions_.size();
    end = std::min(end, count);
    first = std::min(first, end);
    if (mode == 1 && vertexColors_.size() != count)
        vertexColors_.resize(count, 0xffffffffu);
    // The surface's own fade scales the constant, wave and identity kinds: a fade of 0.5 with a
    // constant of 0.5 gives 0.25, which is byte 64.
    const float base = currentSurface_ ? currentSurface_->alpha : 1.0f;
    switch (stage.alphaGen) {
    case AlphaGen::CodeGenerated:
        for (size_t i = first; i < end; ++i)
            vertexColors_[i] = withAlphaByte(vertexColors_[i],
                                             i < codeColors_.size() ? uint8_t(codeColors_[i] >> 24) : uint8_t(255));
        return;
    case AlphaGen::StageGenerated: {
        // A blended tile's corner weights, put there by drawBlendedTileSurface. Vertices past the
        // end of the list count as opaque.
        const Array<uint8_t>& alphas = stageAlpha_[std::clamp(stageIndex, 0, Shader::maxStages - 1)];
        for (size_t i = first; i < end; ++i)
            vertexColors_[i] = withAlphaByte(vertexColors_[i], i < alphas.size() ? alphas[i] : uint8_t(255));
        return;
    }
    case AlphaGen::Constant:
        constantAlpha_ = base * stage.alphaConstant;
        break;
    case AlphaGen::Wave:
        constantAlpha_ = base * stage.alphaWave.evaluate(settings.minuteTime, 0.0f);
        break;
    case AlphaGen::Identity:
        constantAlpha_ = base;
        break;
    }
    if (mode == 1) {
        const uint8_t byte = alphaByte(constantAlpha_);
        for (size_t i = first; i < end; ++i)
            vertexColors_[i] = withAlphaByte(vertexColors_[i], byte);
    }
}

// Lights each vertex from six colours, one for each direction along the axes, weighted by the
// normal's parts. In order they are -y, +y, +x, -x, +z and -z. Highlight and extra colour go into
// the six first, which is cheaper than into each vertex.
void SurfaceBatch::computeSphereLighting(bool unlit, bool multiply, const Color& color, size_t first, size_t end)
{
    Color axes[6];
    if (unlit) {
        for (Color& axis : axes)
            axis = white;
    } else {
        environment_.getAxisColors(entity_, axes);
        for (Color& axis : axes)
            axis = pulse(axis);
    }
    if (multiply)
        for (Color& axis : axes)
            axis *= color;

    const size_t count = positions_.size();
    end = std::min(end, count);
    first = std::min(first, end);
    vertexColors_.resize(count);
    bool allEqual = true;
    for (int i = 1; i < 6 && allEqual; ++i)
        allEqual = std::fabs(axes[i].r - axes[0].r) <= 0.01f && std::fabs(axes[i].g - axes[0].g) <= 0.01f &&
                   std::fabs(axes[i].b - axes[0].b) <= 0.01f;
    // When the six differ by at most 0.01 in each channel the direction would hardly show, so one
    // colour fills the range. The same is done when normals are missing, as the loop below reads
    // one for each vertex.
    if (allEqual || normals_.size() < count) {
        const PackedRGBAColor packed = axes[0].toPackedRGBA(0.0f);
        std::fill(vertexColors_.begin() + std::ptrdiff_t(first), vertexColors_.begin() + std::ptrdiff_t(end), packed);
        return;
    }
    for (size_t i = first; i < end; ++i) {
        const Vector3& n = normals_[i];
        // A normal of (0.6, 0, 0.8) takes 0.6 of colour 2 and 0.8 of colour 4. The sign picks one
        // of each pair, so a face turned away gets the light of its own side.
        const Color& cy = axes[n.y < 0.0f ? 0 : 1];
        const Color& cx = axes[n.x < 0.0f ? 3 : 2];
        const Color& cz = axes[n.z < 0.0f ? 5 : 4];
        const Color lit = cy * std::fabs(n.y) + cx * std::fabs(n.x) + cz * std::fabs(n.z);
        vertexColors_[i] = lit.toPackedRGBA(0.0f);
    }
}

void SurfaceBatch::applyUVMods(const ShaderStage& stage)
{
    // Works on a copy, since the other stages still need the coordinates as given. Changes apply
    // in the order listed, each on the result of the last: scaling by 2 and then moving by 0.5
    // differs from the reverse.
    stageTexCoords_.assign(texCoords_.begin(), texCoords_.end());
    const float s = settings.minuteTime;
    for (const UVModData& mod : stage.uvMods) {
        switch (mod.kind) {
        case UVMod::Scroll: {
            // Only the fraction is added: 2.5 becomes 0.5 and -2.5 becomes -0.5. Whole repeats
            // make no difference on a repeating texture, and small numbers keep their precision.
            const float du = s * mod.scrollU - std::trunc(s * mod.scrollU);
            const float dv = s * mod.scrollV - std::trunc(s * mod.scrollV);
            for (TexCoords& t : stageTexCoords_) {
                t.u += du;
                t.v += dv;
            }
            break;
        }
        case UVMod::Scale:
            for (TexCoords& t : stageTexCoords_) {
                t.u *= mod.scale;
                t.v *= mod.scale;
            }
            break;
        case UVMod::Offset:
            for (TexCoords& t : stageTexCoords_) {
                t.u += mod.offsetU;
                t.v += mod.offsetV;
            }
            break;
        case UVMod::Rotate: {
            const float c = std::cos(mod.rotation * degreesToRadians);
            const float sn = std::sin(mod.rotation * degreesToRadians);
            for (TexCoords& t : stageTexCoords_) {
                // Both old values are kept because the second line needs u after it is
                // overwritten. The added constants turn about the image's centre: (0.5, 0.5) stays
                // where it is, and at 90 degrees (1, 0.5) goes to (0.5, 1).
                const float u = t.u;
                const float v = t.v;
                t.u = c * u - sn * v + (0.5f - 0.5f * c + 0.5f * sn);
                t.v = sn * u + c * v + (0.5f - 0.5f * c - 0.5f * sn);
            }
            break;
        }
        case UVMod::None:
            break;
        }
    }
}

void SurfaceBatch::applyDeformVerts()
{
    // Offsets and waves push vertices along their normals, so they are skipped when some vertex
    // has none. Wind and the height limit need only positions.
    const bool haveNormals = normals_.size() >= positions_.size();
    for (const DeformVertsData& deform : shader_->deformations) {
        switch (deform.type) {
        case DeformVertsType::Offset:
            if (haveNormals)
                for (size_t i = 0; i < positions_.size(); ++i)
                    positions_[i] += normals_[i] * deform.distance;
            break;
        case DeformVertsType::Wave:
            if (haveNormals)
                for (size_t i = 0; i < positions_.size(); ++i) {
                    const Vector3& p = positions_[i];
                    // y squared, not x + y + z: the ripple runs across the ground.
                    const float input = (p.x + p.y * p.y + p.z) * deform.wave.frequency;
                    positions_[i] += normals_[i] * deform.wave.evaluate(settings.minuteTime, input);
                }
            break;
        case DeformVertsType::Wind: {
            if (!settings.detailModelMovement)
                return;
            // The phase comes from where the model stands, so models side by side do not sway in
            // step.
            const float w = deform.wave.evaluate(settings.minuteTime, (lightingOrigin_.x + lightingOrigin_.y) * 0.11f);
            Vector3 wind = environment_.getWeatherWind();
            Vector3 direction(wind.x, wind.y, 0.0f);
            // With no wind there is no direction to normalise, and the sway falls back to the x
            // axis.
            if (direction.normalize() == 0.0f)
                direction.set(1.0f, 0.0f, 0.0f);
            // The wind is given in world directions but the vertices are still in the model's own
            // space. The transpose of a rotation is its inverse, so this keeps a turned model
            // swaying downwind.
            if (hasRotation_)
                direction = rotation_.transposeMultiply(direction);
            const Vector3 offset = direction * (w * (environment_.getWeatherIntensity() + 1.0f));
            // The shift grows with height, so the foot at z = 0 stays put: with an offset of 0.1 a
            // vertex at height 3 moves by 0.3.
            for (Vector3& p : positions_)
                p += offset * p.z;
            break;
        }
        case DeformVertsType::MinZ:
            for (Vector3& p : positions_)
                p.z = std::max(p.z, deform.minimumHeight);
            break;
        case DeformVertsType::None:
            break;
        }
    }
}

// Binds the handle's texture on the active unit and returns its level count. Without a loaded
// texture it binds name 0 and returns 0, so that the texture of the previous draw is not used by
// mistake.
int SurfaceBatch::bindStageTexture(const ResourceHandle& handle, GLuint* boundName)
{
    // Never waits for the loader (a batch whose textures are loading is left out).
    ResourceManager* manager = ResourceManager::instance();
    auto* texture = manager && handle.isValid()
                        ? dynamic_cast<TextureResource*>(manager->getLoadedResource(handle.getIndex()))
                        : nullptr;
    const GLuint name = GLuint(std::max(0, texture ? texture->glTexture : 0));
    gl().BindTexture(GL_TEXTURE_2D, name);
    // Reading the error clears it, so that a failed bind is not reported by a later check
    // elsewhere.
    gl().GetError();
    if (boundName)
        *boundName = name;
    if (texture && settings.textureUsage)
        texture->lastUsedFrame = settings.frameNumber;
    return texture ? texture->levels : 0;
}

void SurfaceBatch::drawNormalsOverlay()
{
    if (normals_.size() < positions_.size())
        return;
    for (size_t i = 0; i < positions_.size(); ++i) {
        // Starts a little behind the vertex, so that the line's foot is seen to cross the surface.
        // The positions need no placing, because joins refuses to join models while this overlay
        // is on.
        const Vector3 from = positions_[i] - normals_[i] * 0.25f;
        environment_.drawLine3D(from, from + normals_[i] * 5.0f);
    }
}

void SurfaceBatch::drawWireframeOverlay()
{
    const GLFunctions& calls = gl();
    calls.BindTexture(GL_TEXTURE_2D, GLuint(std::max(0, environment_.getWhiteTexture())));
    calls.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Setting 2 shows the edges hidden behind other geometry as well. The depth test is not put
    // back here; applyRenderState sets it for each batch.
    if (settings.showTris == 2)
        stateCache_.setDepthTest(false, false);
    calls.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The positions alone: the lines take the current colour, white.
    stateCache_.setClientArrays(GLStateCache::vertexArray, false);
    calls.VertexPointer(3, GL_FLOAT, 0, placeVertices());
    calls.DrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    // The polygon mode holds for all later draws, which would come out as lines if it were left.
    calls.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// ---------------------------------------------------------------------------
// Geometry

size_t SurfaceBatch::growVertices(size_t count)
{
    const size_t first = positions_.size();
    // Surfaces that give no code colours leave white ones, so the code
    // colours always line up with the positions.
    if (codeColors_.size() < first)
        codeColors_.resize(first, 0xffffffffu);
    const size_t room = positions_.capacity();
    positions_.resize(first + count);
    // The colours and placed positions a flush works out are one a vertex,
    // the ground's layers one a quad and its grouped indices six: they take
    // their room when the positions do, not in a later frame whose shaders
    // first ask for them over that many vertices. A stage's corner alphas
    // keep in step once some shader has used that stage.
    if (positions_.capacity() != room) {
        // Reserves from the new capacity, not the new size, so the other arrays next grow only
        // when the positions do. Room for 100 vertices means 25 quads and 150 grouped indices.
        const size_t vertices = positions_.capacity();
        vertexColors_.reserve(vertices);
        constantColors_.reserve(vertices);
        placedPositions_.reserve(vertices);
        quadLayers_.reserve(vertices / 4);
        groupIndices_.reserve(vertices / 4 * 6);
        for (Array<uint8_t>& alphas : stageAlpha_)
            if (alphas.capacity() > 0)
                alphas.reserve(vertices);
    }
    texCoords_.resize(first + count);
    // Returns the first new vertex's index. Normals are not grown here, and positions, coordinates
    // and indices are for the caller to fill in.
    codeColors_.resize(first + count, 0xffffffffu);
    return first;
}

// Adds four vertices and six indices. The vertices are stored as b, c, d, a, so code that sets
// something per corner afterwards must use that order. The ground functions rely on quad q owning
// vertices from 4q and indices from 6q.
size_t SurfaceBatch::appendQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    const size_t first = growVertices(4);
    const Vector3* corners[4] = {&b, &c, &d, &a};
    const TexCoords coordinates[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (size_t i = 0; i < 4; ++i) {
        positions_[first + i] = *corners[i];
        texCoords_[first + i] = coordinates[i];
    }
    const int32_t base = int32_t(first);
    // Two triangles, b d c and b a d, that share the edge from b to d. For a quad starting at
    // vertex 8 the indices are 8, 10, 9, 8, 11, 10.
    for (int32_t index : {0, 2, 1, 0, 3, 2})
        indices_.push_back(base + index);
    return first;
}

size_t SurfaceBatch::appendGroundQuad(const Vector3& lo, const Vector3& hi, bool withNormals)
{
    // The height follows y alone: both corners at the lower y take lo.z and both at the upper y
    // take hi.z.
    const size_t first = appendQuad(Vector3(lo.x, lo.y, lo.z), Vector3(lo.x, hi.y, hi.z), Vector3(hi.x, hi.y, hi.z),
                                    Vector3(hi.x, lo.y, lo.z));
    if (withNormals) {
        // Brings the normals level with the vertices before this quad, in case earlier surfaces
        // gave none; otherwise these four would belong to the wrong vertices.
        normals_.resize(first);
        normals_.insert(normals_.end(), 4, Vector3(0.0f, 0.0f, 1.0f));
    }
    return first;
}

void SurfaceBatch::drawTileSurface(const TileRenderSurface& tile, bool withNormals)
{
    const size_t first = appendGroundQuad(tile.lower, tile.upper, withNormals);
    if (tile.useColors) {
        // Tiles without a colour keep the opaque white that growVertices gave them.
        const PackedRGBAColor packed = tile.color.toPackedRGBA(tile.tileAlpha);
        for (size_t i = 0; i < 4; ++i)
            codeColors_[first + i] = packed;
    }
}

void SurfaceBatch::drawBlendedTileSurface(const BlendedTileRenderSurface& tile, bool withNormals,
                                          const Shader* batchShader)
{
    const size_t first = appendGroundQuad(tile.lower, tile.upper, withNormals);
    if (!batchShader || !tile.tile)
        return;
    const int stages = std::min(int(batchShader->stages.size()), Shader::maxStages);
    for (int s = 0; s < stages; ++s) {
        Array<uint8_t>& alphas = stageAlpha_[s];
        // Also fills the gap left by earlier quads of this batch that gave no weights, making them
        // opaque. Without that, this tile's alphas would land on another tile's corners.
        alphas.resize(first + 4, 255);
        for (int corner = 0; corner < 4; ++corner) {
            // Corner k goes to vertex first + k, in the order in which appendQuad stores them. A
            // stage the tile has no weight for is opaque there.
            const auto& list = tile.tile->cornerWeights[corner];
            alphas[first + size_t(corner)] = size_t(s) < list.size() ? list[size_t(s)] : uint8_t(255);
        }
    }
}

void SurfaceBatch::generateQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                const Color& color, float alpha)
{
    const size_t first = appendQuad(a, b, c, d);
    const PackedRGBAColor packed = color.toPackedRGBA(alpha);
    for (size_t i = 0; i < 4; ++i)
        codeColors_[first + i] = packed;
}

void SurfaceBatch::generateQuad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d)
{
    const size_t first = appendQuad(a.position, b.position, c.position, d.position);
    // The same turned order as in appendQuad, so each corner's own coordinates and colour land on
    // its position.
    const Vertex* corners[4] = {&b, &c, &d, &a};
    for (size_t i = 0; i < 4; ++i) {
        texCoords_[first + i] = {corners[i]->u, corners[i]->v};
        codeColors_[first + i] = corners[i]->color.toPackedRGBA(corners[i]->alpha);
    }
}

void SurfaceBatch::addScreenQuad(float x0, float y0, float x1, float y1, const Color& color, float alpha)
{
    // b is p0's corner, so that it gets (0, 1).
    const Vector3 b = environment_.uiToScreen(x0, y0);
    const Vector3 c = environment_.uiToScreen(x1, y0);
    const Vector3 d = environment_.uiToScreen(x1, y1);
    const Vector3 a = environment_.uiToScreen(x0, y1);
    generateQuad(a, b, c, d, color, alpha);
}

void SurfaceBatch::addScreenQuadUV(float x0, float y0, float x1, float y1, const Color& color, float alpha, float u0,
                                   float vBottom, float u1, float vTop)
{
    // The corner at y0 takes vTop and the one at y1 vBottom, which matches the coordinates of
    // addScreenQuad when these are 1 and 0.
    Vertex b{environment_.uiToScreen(x0, y0), u0, vTop, alpha, color};
    Vertex c{environment_.uiToScreen(x1, y0), u1, vTop, alpha, color};
    Vertex d{environment_.uiToScreen(x1, y1), u1, vBottom, alpha, color};
    Vertex a{environment_.uiToScreen(x0, y1), u0, vBottom, alpha, color};
    generateQuad(a, b, c, d);
}

void SurfaceBatch::addScreenTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    const size_t first = growVertices(3);
    const Vertex* corners[3] = {&a, &b, &c};
    for (size_t i = 0; i < 3; ++i) {
        positions_[first + i] = environment_.uiToScreen(corners[i]->position.x, corners[i]->position.y);
        texCoords_[first + i] = {corners[i]->u, corners[i]->v};
        codeColors_[first + i] = corners[i]->color.toPackedRGBA(corners[i]->alpha);
    }
    const int32_t base = int32_t(first);
    // Wound as 0, 2, 1, the same way round as the triangles of a quad, so that culling treats both
    // alike.
    indices_.push_back(base + 0);
    indices_.push_back(base + 2);
    indices_.push_back(base + 1);
}

void SurfaceBatch::drawParticleSurface(const ParticleRenderSurface& particle)
{
    const Vector3 centre = environment_.toRenderVector(particle.position);
    const float hw = particle.width / 2.0f;
    const float hh = particle.height / 2.0f;
    Vector3 forward;
    Vector3 right;
    Vector3 up;
    if (particle.flat) {
        Math::anglesToVectors(forward, right, up, 0.0f, -90.0f, particle.rotation);
    } else {
        // The roll's matrix times the camera's: its rows in the camera's axes.
        Vector3 rollForward;
        Vector3 rollRight;
        Vector3 rollUp;
        Math::anglesToVectors(rollForward, rollRight, rollUp, 0.0f, 0.0f, particle.rotation);
        const Matrix3x3 camera = environment_.getCameraRotation();
        const Vector3 axes[3] = {camera.getRow(0), camera.getRow(1), camera.getRow(2)};
        // Turns the roll's vectors from the camera's axes into the world's, so the quad faces the
        // camera and spins only about the line of sight.
        right = axes[0] * rollRight.x + axes[1] * rollRight.y + axes[2] * rollRight.z;
        up = axes[0] * rollUp.x + axes[1] * rollUp.y + axes[2] * rollUp.z;
    }
    generateQuad(centre + right * hw - up * hh, centre + right * hw + up * hh, centre - right * hw + up * hh,
                 centre - right * hw - up * hh, particle.color, particle.particleAlpha);
    // One time for the whole batch. That works because drawSurfaces gives each surface a batch of
    // its own when its shader uses this time.
    shaderTime_ = particle.shaderTime;
}

void SurfaceBatch::drawBeamSurface(const BeamRenderSurface& beam)
{
    if (beam.segments < 1)
        return;
    // The same seed gives the same jitter each time, so a beam keeps its shape from frame to frame
    // until its seed changes. The order of the draws below is part of that shape.
    Random::seed(beamRandomStream, uint32_t(beam.seed));
    const Vector3 start = environment_.toRenderVector(beam.start);
    const Vector3 end = environment_.toRenderVector(beam.end);
    const Vector3 eye = environment_.getEyePosition();
    const Vector3 span = end - start;
    const int n = beam.segments;
    Vector3 startMinus;
    Vector3 startPlus;
    for (int i = 0; i < n; ++i) {
        const Vector3 p = start + span * (float(i) / float(n));
        Vector3 q = end;
        // The last point is the beam's end exactly and is not jittered, so the beam still meets
        // its target. With one segment there is no jitter at all.
        if (i != n - 1) {
            q = start + span * (float(i + 1) / float(n));
            if (beam.jitterMaximum > 0.0f) {
                const float amount = Random::getFloatRange(beam.jitterMinimum, beam.jitterMaximum, beamRandomStream);
                // Drawn one by one: a call's arguments are worked out in the compiler's order.
                Vector3 direction;
                direction.x = Random::getFloatRange(-1.0f, 1.0f, beamRandomStream);
                direction.y = Random::getFloatRange(-1.0f, 1.0f, beamRandomStream);
                direction.z = Random::getFloatRange(-1.0f, 1.0f, beamRandomStream);
                if (direction.normalize() == 0.0f)
                    direction.set(0.0f, 0.0f, 1.0f);
                q += direction * amount;
            }
        }
        // At right angles to both lines of sight, so the strip turns its flat side to the eye. The
        // widths below are laid off to each side, which makes the strip twice as wide as the
        // number.
        Vector3 side = cross(p - eye, q - eye);
        side.normalize();
        // The width runs from the start's to the middle's to the end's: with four segments the
        // three inner joints have the middle width.
        const float endWidth = i == n - 1 ? beam.endWidth : beam.middleWidth;
        if (i == 0) {
            startMinus = p - side * beam.startWidth;
            startPlus = p + side * beam.startWidth;
        }
        const Vector3 endMinus = q - side * endWidth;
        const Vector3 endPlus = q + side * endWidth;
        generateQuad(startMinus, startPlus, endPlus, endMinus, beam.color, beam.beamAlpha);
        // Neighbouring quads share their corners.
        startMinus = endMinus;
        startPlus = endPlus;
    }
}

void SurfaceBatch::drawSwipeSurface(const SwipeRenderSurface& swipe)
{
    if (!swipe.lines)
        return;
    const Array<Line3d>& lines = *swipe.lines;
    const size_t n = lines.size();
    // n lines make n - 1 quads, each between two neighbours. Comparing k + 1 with n keeps an empty
    // list from wrapping below zero, and a single line draws nothing.
    for (size_t k = 0; k + 1 < n; ++k) {
        const Line3d& previous = lines[k];
        const Line3d& current = lines[k + 1];
        // The first line gets u = 1 and later ones fall by 1 / n: four lines have 1, 0.75, 0.5 and
        // 0.25. Each joint gets the same value from both of its quads, so the image runs on
        // without a seam.
        const float uPrevious = 1.0f - float(k) / float(n);
        const float uCurrent = 1.0f - float(k + 1) / float(n);
        // The colour is dimmed by the line's alpha, which is also passed on as the vertex alpha,
        // so a line fades in additive blending that ignores alpha too.
        const Color previousColor = swipe.color * previous.alpha;
        const Color currentColor = swipe.color * current.alpha;
        Vertex a{environment_.toRenderVector(previous.end), uPrevious, 0.0f, previous.alpha, previousColor};
        Vertex b{environment_.toRenderVector(previous.start), uPrevious, 1.0f, previous.alpha, previousColor};
        Vertex c{environment_.toRenderVector(current.start), uCurrent, 1.0f, current.alpha, currentColor};
        Vertex d{environment_.toRenderVector(current.end), uCurrent, 0.0f, current.alpha, currentColor};
        generateQuad(a, b, c, d);
    }
}
