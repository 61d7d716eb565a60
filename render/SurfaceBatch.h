#pragma once
// Surface batching and the flush. The frame's surfaces are sorted once by
// key and walked: consecutive surfaces with one key and one shader append
// their geometry into one set of arrays, drawn with one glDrawElements per
// shader stage. The flush makes each stage's vertex colours, alpha and
// texture coordinates, deforms the vertices and sets the shader's render
// state through the state cache. 2-D drawing uses the same batch.
//
// Surfaces that each draw in a model-view of their own (models) share one
// batch when they follow each other with one shader: their vertices stay in
// their own space for the lighting and are placed in the world as the batch
// is drawn, and each surface's vertices are coloured with its own light.
//
// The arrays keep their capacity between batches, so a steady scene
// allocates nothing per frame.

#include <GL/gl.h>

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/Vector.h"
#include "render/RenderSurface.h"
#include "render/Shader.h"

class GLStateCache;

// What the batch asks of the systems around it. Each answer here is the
// quiet one a scene without those systems gets; the renderer's owner gives
// a subclass that asks the real systems (the camera, the lights and the
// white texture).
class BatchEnvironment {
public:
    virtual ~BatchEnvironment() = default;

    // The light at a point, six axis colours at an entity (0 -y, 1 +y, 2 +x,
    // 3 -x, 4 +z, 5 -z) and the line-of-sight factor; the graphics system
    // answers them from the lighting system.
    virtual Color getLight(const Vector3& /*point*/) { return Color(1.0f, 1.0f, 1.0f); }
    virtual void getAxisColors(EntityClient* /*entity*/, Color colors[6])
    {
        for (int i = 0; i < 6; ++i)
            colors[i] = Color(1.0f, 1.0f, 1.0f);
    }
    virtual float getLineOfSightFactor(const Vector3& /*origin*/) { return 1.0f; }
    // The entity's own light, its highlight (under the pointer) and the
    // mark of an entity culled this frame.
    virtual Color getEntityLight(EntityClient* /*entity*/) { return Color(1.0f, 1.0f, 1.0f); }
    virtual bool isEntityHighlighted(EntityClient* /*entity*/) { return false; }
    virtual void markEntityCulled(EntityClient* /*entity*/) {}
    // The weather's wind and intensity on the player's level.
    virtual Vector3 getWeatherWind() { return Vector3(); }
    virtual float getWeatherIntensity() { return 0.0f; }
    // The camera's view test of a box, render coordinates of a position, its
    // rotation (rows forward, right, up) and eye.
    virtual bool isBoxOutsideView(const Vector3& /*lower*/, const Vector3& /*upper*/) { return false; }
    virtual Vector3 toRenderVector(const Position3& position) { return Vector3(position.x, position.y, position.z); }
    virtual Matrix3x3 getCameraRotation()
    {
        Matrix3x3 rotation;
        rotation.setIdentity();
        return rotation;
    }
    virtual Vector3 getEyePosition() { return Vector3(); }
    // The world's model-view, for the surfaces after those that load their own.
    virtual void loadWorldModelView() {}
    // A point of the 640 x 480 user-interface space on the screen; the
    // graphics system answers it through its screen drawing.
    virtual Vector3 uiToScreen(float x, float y) { return Vector3(x, y, 0.0f); }
    // The GL name of TextureNameWhite.
    virtual int32_t getWhiteTexture() { return 0; }
    // A white 3-D line of width 1.
    virtual void drawLine3D(const Vector3& /*from*/, const Vector3& /*to*/) {}
};

// A batch's one colour, as every vertex of it carries it.
struct ConstantColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// The settings and clocks the flush reads each frame; the graphics system
// fills them from its user variables, the frame number and the timer.
struct BatchSettings {
    int showNormals = 0;
    int showTris = 0;
    bool betterLighting = false;
    int filteringQuality = 2;
    bool detailModelMovement = true;
    bool textureUsage = false;
    int32_t frameNumber = 0;
    // The clock's place in its current minute, 0 to 1 (scrolling and waves).
    float minuteTime = 0.0f;
    // The clock in seconds (animated textures).
    float seconds = 0.0f;
    // The timer's milliseconds (the highlight pulse).
    uint32_t milliseconds = 0;
    // The driver's texture units with combine modes; with three or more the
    // blended ground draws its first two layers in one pass.
    int textureUnits = 1;
};

// What the frame's flushes did.
struct BatchCounters {
    int32_t batches = 0;
    int32_t drawCalls = 0;
    int32_t triangles = 0;
    int32_t trianglePasses = 0;
};

class SurfaceBatch {
public:
    SurfaceBatch(GLStateCache& stateCache, BatchEnvironment& environment);

    BatchSettings settings;
    BatchCounters counters;

    // Sorts the list and draws it in batches.
    void drawSurfaces(Array<RenderSurface*>& surfaces);
    void beginBatch(const Shader* shader);
    // Draws the batch; the surface's end runs last, also when nothing was drawn.
    void flushBatch(RenderSurface* surface, bool noLighting);

    // Appending geometry (the surfaces call these).
    void drawTileSurface(const TileRenderSurface& tile, bool withNormals);
    void drawBlendedTileSurface(const BlendedTileRenderSurface& tile, bool withNormals, const Shader* batchShader);
    void drawParticleSurface(const ParticleRenderSurface& particle);
    void drawBeamSurface(const BeamRenderSurface& beam);
    void drawSwipeSurface(const SwipeRenderSurface& swipe);

    // Quad builders: each appends the corners b, c, d, a as two triangles. The
    // first gives them coordinates (0, 1), (1, 1), (1, 0), (0, 0) and one colour;
    // with the second each vertex keeps its own coordinates and colour.
    void generateQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Color& color,
                      float alpha);
    void generateQuad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
    void addScreenQuad(float x0, float y0, float x1, float y1, const Color& color, float alpha);
    void addScreenQuadUV(float x0, float y0, float x1, float y1, const Color& color, float alpha, float u0,
                         float vBottom, float u1, float vTop);
    void addScreenTriangle(const Vertex& a, const Vertex& b, const Vertex& c);

    // Grows positions, coordinates and code colours (white) by count and
    // returns the first new vertex.
    size_t growVertices(size_t count);

    // The batch's state, for the surfaces and the tests.
    const Shader* getShader() const { return shader_; }
    void setLightingOrigin(const Vector3& origin) { lightingOrigin_ = origin; }
    void setRotation(const Matrix3x3& rotation)
    {
        rotation_ = rotation;
        hasRotation_ = true;
    }
    void setEntity(EntityClient* entity) { entity_ = entity; }
    void setShaderTime(float time) { shaderTime_ = time; }

    Array<int32_t>& getIndices() { return indices_; }
    Array<Vector3>& getPositions() { return positions_; }
    Array<Vector3>& getNormals() { return normals_; }
    Array<TexCoords>& getTexCoords() { return texCoords_; }
    const Array<TexCoords>& getStageTexCoords() const { return stageTexCoords_; }
    Array<PackedRGBAColor>& getCodeColors() { return codeColors_; }
    Array<PackedRGBAColor>& getVertexColors() { return vertexColors_; }
    // The last stage drawn in one colour: that colour for each vertex.
    const Array<ConstantColor>& getConstantColors() const { return constantColors_; }
    Array<uint8_t>& getStageAlpha(int stage) { return stageAlpha_[stage]; }
    const Color& getConstantColor() const { return constantColor_; }
    float getConstantAlpha() const { return constantAlpha_; }

    // The flush's steps.
    // 0 per vertex, 1 per vertex with alpha, 2 one colour, 3 one colour with alpha.
    int getStageColorMode(const ShaderStage& stage) const;
    // The colours and alphas of the vertices from first up to end (all by default).
    void computeStageColors(int mode, const ShaderStage& stage, bool noLighting, size_t first = 0,
                            size_t end = allVertices);
    void computeStageAlpha(int mode, const ShaderStage& stage, int stageIndex, size_t first = 0,
                           size_t end = allVertices);
    void applyUVMods(const ShaderStage& stage);
    void applyDeformVerts();
    void computeSphereLighting(bool unlit, bool multiply, const Color& color, size_t first = 0,
                               size_t end = allVertices);
    static constexpr size_t allVertices = ~size_t(0);
    // The surfaces whose vertices the batch places itself, one per surface
    // in vertex order; empty for a batch drawn in the loaded model-view.
    size_t getPlacedSurfaceCount() const { return placed_.size(); }
    // The last flush's vertices placed in the world (of a batch that places them).
    const Array<Vector3>& getPlacedPositions() const { return placedPositions_; }
    // Binds the texture (name 0 without one); its number of mip levels, 0 without one.
    int bindStageTexture(const ResourceHandle& handle, GLuint* boundName = nullptr);
    float getHighlightPulse() const;

private:
    // One quad of the batch's layout, white: the first new vertex.
    size_t appendQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d);
    // A ground cell's flat quad from its box, with upward normals when asked.
    size_t appendGroundQuad(const Vector3& lower, const Vector3& upper, bool withNormals);
    void applyRenderState(int pass);
    void drawStage(const ShaderStage& stage, int stageIndex, int pass, bool noLighting);
    // Whether every fragment of the stage, as its colours were just worked
    // out, blends by an alpha of exactly 1 over what is there: its texture
    // has no alpha channel and every vertex an alpha of 1, so blending by
    // source alpha would leave each fragment as drawing without blending.
    bool drawsWholeAlpha(int mode, const ShaderStage& stage, GLenum source, GLenum destination, float seconds) const;
    // A blended ground batch whose layers lie over the base by their corner
    // alphas alone, lit as the base, draws the base and its layers in one
    // pass, so each ground pixel is filled once: how many stages that pass
    // takes (0 for none, else 2 or more). The quads are drawn in groups by
    // the layers that show on them, so a pixel samples only those; the pass
    // takes as many stages as leave every quad's layers within the units.
    int groundStagesInOnePass(int pass, float seconds);
    void drawGroundLayersInOnePass(int together, bool noLighting, float seconds);
    // One group's units: the quads' first layer, laid over the base, each
    // further layer by its ramp, then the light; the base alone when no
    // layer shows. Returns the highest unit set up.
    int setUpGroundUnits(uint32_t layers, float seconds);
    void resetGroundUnits(int highestUnit);
    // Per quad, the stages from 1 on with a corner alpha above 0 (bit s for
    // stage s); false when the batch is not whole quads.
    bool computeQuadLayers();
    static bool isLayerOverPrevious(const ShaderStage& stage);
    // A 256 x 1 texture whose texel i is i / 255 in every channel: a layer's
    // corner alphas, given as its coordinates, come back as its alpha.
    bool makeAlphaRamp();
    // Binds a stage's texture and gives that texture the stage's filter and wrap.
    void bindStageTextureAndParameters(const ShaderStage& stage, float seconds);
    void applyStageFilter(GLuint name, int levels);
    // A blended ground batch draws a stage only on the quads where it shows:
    // not where its corner alphas are all 0, nor under a later stage that
    // covers the quad whole (all four alphas 255 over an opaque texture).
    // Both leave the picture exactly as drawing every quad would. A pass
    // that draws the stages from stageIndex to lastStage shows where any of
    // them does. Null when every quad is drawn.
    const Array<int32_t>* visibleStageIndices(int stageIndex, int lastStage, float seconds);
    bool isOpaqueCoverStage(int stageIndex, float seconds) const;
    void drawWireframeOverlay();
    void drawNormalsOverlay();
    void fillVertexColors(const Color& color, size_t first, size_t end);
    // Whether the surface may join the batch begun by the one before it.
    bool joins(const RenderSurface& previous, const RenderSurface& surface) const;
    // Appends a surface whose vertices the batch places: its own lighting
    // origin, turn and entity are kept beside its first vertex.
    void drawPlacedSurface(RenderSurface& surface, bool withNormals);
    // The vertices in the world: those of placed surfaces turned and moved
    // into it, the rest as they are.
    const Vector3* placeVertices();
    // Colours and alphas of one stage for every placed surface, or for the
    // whole batch; constant colours spread over the vertices they cover.
    void computeColorsOfStage(int mode, const ShaderStage& stage, int stageIndex, bool noLighting);
    void computeColorsOfRange(int mode, const ShaderStage& stage, int stageIndex, bool noLighting, size_t first,
                              size_t end);
    Color pulse(const Color& color) const;
    Vector3 lightPoint(const Vector3& position) const;
    Color originLight(bool unlit) const;

    struct SortEntry {
        uint32_t key;
        RenderSurface* surface;
    };
    struct PlacedSurface {
        size_t firstVertex = 0;
        RenderSurface* surface = nullptr;
        Vector3 lightingOrigin;
        Matrix3x3 rotation;
        bool hasRotation = false;
        EntityClient* entity = nullptr;
    };

    GLStateCache& stateCache_;
    BatchEnvironment& environment_;
    Array<SortEntry> sortScratch_;
    Array<int32_t> stageIndices_;

    const Shader* shader_ = nullptr;
    RenderSurface* currentSurface_ = nullptr;
    Array<int32_t> indices_;
    Array<Vector3> positions_;
    Array<Vector3> normals_;
    Array<TexCoords> texCoords_;
    Array<TexCoords> stageTexCoords_;
    Array<PackedRGBAColor> vertexColors_;
    Array<ConstantColor> constantColors_;
    Array<Color> savedColors_;
    Array<PackedRGBAColor> codeColors_;
    Array<uint8_t> stageAlpha_[Shader::maxStages];
    Array<TexCoords> rampCoords_[Shader::maxStages];
    Array<uint16_t> quadLayers_;
    Array<int32_t> groupIndices_;
    Array<PlacedSurface> placed_;
    Array<Vector3> placedPositions_;
    int32_t alphaRamp_ = -1;
    Color constantColor_{1.0f, 1.0f, 1.0f};
    float constantAlpha_ = 1.0f;
    Vector3 lightingOrigin_;
    Matrix3x3 rotation_;
    bool hasRotation_ = false;
    EntityClient* entity_ = nullptr;
    float shaderTime_ = 0.0f;
};
