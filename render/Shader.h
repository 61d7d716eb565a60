#pragma once
// A shader: how a surface is drawn. Culling, depth and stencil settings, a
// sort class, vertex deformations and an ordered list of stages, each a
// texture (or an animated run of textures) with its blending, colour and
// alpha generation, texture-coordinate modifiers and alpha test. The batch
// flush applies them; the values here are the defaults a definition starts
// from. The shader system (ShaderSystem.h) reads the definitions and makes
// these resources by name; Shader::create is its load function.

#include <GL/gl.h>

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"

enum class SortType : int32_t {
    Opaque = 0,
    ShadowSetup = 1,
    Shadow = 2,
    Transparent = 3,
    AdvancedTransparent = 4,
    Additive = 5,
};

enum class ColorGen : int32_t {
    Identity = 0,
    Vertex = 1,
    VertexAndConstant = 2,
    Constant = 3,
    Origin = 4,
    OriginAndConstant = 5,
    Wave = 6,
    WaveAndLineOfSight = 7,
    CodeGenerated = 8,
    SameAsPreviousStage = 9,
    EntityLight = 10,
    Saved = 11,
    SavedAndConstant = 12,
    Sphere = 13,
    SphereAndConstant = 14,
    SphereAndEntityLight = 15,
};

enum class AlphaGen : int32_t { Identity = 0, Constant = 1, Wave = 2, CodeGenerated = 3, StageGenerated = 4 };

enum class UVMod : int32_t { None = 0, Scroll = 1, Scale = 2, Offset = 3, Rotate = 4 };

enum class DeformVertsType : int32_t { None = 0, Offset = 1, Wave = 2, Wind = 3, MinZ = 4 };

// A periodic value; frequencies count cycles per minute.
struct WaveData {
    float base = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    float phase = 0.0f;

    // base + amplitude sin(2 pi (t frequency + phase + offset)), t being the
    // clock's place in its current minute, 0 to 1.
    float evaluate(float minuteTime, float offset) const;
};

struct ColorGenData {
    Color constant;
    WaveData wave;
};

struct UVModData {
    UVMod kind = UVMod::None;
    float scrollU = 0.0f;
    float scrollV = 0.0f;
    float scale = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    // Degrees.
    float rotation = 0.0f;
};

// How the flush picks a stage's colour arrays: 0 per vertex without alpha,
// 1 per vertex with alpha, 2 one colour without alpha, 3 one colour with alpha.
int32_t computeColorMode(ColorGen colorGen, AlphaGen alphaGen, bool betterLighting);
bool isSphereColorGen(ColorGen colorGen);

struct DeformVertsData {
    DeformVertsType type = DeformVertsType::None;
    float distance = 0.0f;
    float spread = 0.0f;
    WaveData wave;
    float minimumHeight = 0.0f;
};

// How a stage draws, as a definition's stage says it and a shader's stage
// keeps it.
struct ShaderStageState {
    bool blendEnabled = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ONE;
    GLenum clampU = GL_CLAMP;
    GLenum clampV = GL_CLAMP;
    ColorGen colorGen = ColorGen::Identity;
    ColorGenData colorData;
    AlphaGen alphaGen = AlphaGen::Identity;
    float alphaConstant = 1.0f;
    WaveData alphaWave;
    Array<UVModData> uvMods;
    // Identity colour and alpha: one colour without alpha.
    int32_t colorMode = 2;
    bool alphaTestEnabled = false;
    GLenum alphaTestFunction = GL_GREATER;
    float alphaTestReference = 0.0f;
    float animationFps = 0.0f;
};

struct ShaderStage : ShaderStageState {
    // The first stage of a blended-tile shader with constant colours keeps
    // its lit colours for the later stages.
    bool saveColors = false;
    ResourceHandle texture;
    Array<ResourceHandle> animationTextures;

    // The texture to draw at time seconds: an animated stage's frame, else
    // its one texture.
    const ResourceHandle& getTexture(float seconds) const;
};

// How a whole shader draws and what it blocks, as its definition says it and
// the shader keeps it.
struct ShaderState {
    bool cullEnabled = true;
    GLenum cullFace = GL_BACK;
    bool depthTest = true;
    bool depthWrite = true;
    GLenum depthFunction = GL_LEQUAL;
    bool colorWrite = true;
    bool deformsVertices = false;
    bool sphereLit = false;
    SortType sort = SortType::Opaque;
    // Its place among all definitions; part of every sort key.
    int32_t index = 0;
    Array<DeformVertsData> deformations;
    bool stencilEnabled = false;
    GLenum stencilFunction = GL_ALWAYS;
    int32_t stencilReference = 0;
    GLenum stencilFail = GL_KEEP;
    GLenum stencilDepthFail = GL_KEEP;
    GLenum stencilDepthPass = GL_KEEP;
    bool useMipMaps = true;
    bool useFiltering = true;
    // Ground shaders of one blend group blend as one texture; the number
    // is the group name's character sum.
    String blendGroup;
    int32_t blendGroupNumber = 0;
    bool blends = true;
    bool blocksCollision = false;
    bool blocksSight = false;
    // Animated textures follow the surface's own time; such surfaces never
    // share a batch.
    bool useShaderTime = false;
    // Skin surfaces marked "noHighlight" are not drawn with it.
    bool highlightsSurface = false;
};

class Shader : public Resource, public ShaderState {
public:
    // The most stages a shader has; each has its own alpha list in a batch.
    static constexpr int maxStages = 9;

    Shader() = default;
    ~Shader() override;

    int getSubType() const override { return subType; }
    // Owns the stage.
    void addStage(ShaderStage* stage) { stages.push_back(stage); }

    // The resource manager's load function of "sdr" names (ShaderSystem.cpp):
    // from the definition of that name, else the one-stage shader of the
    // kind, or, for kind 2, the blended-tile shader of the indices in the name.
    static Resource* create(const String& fileName, char* data, int size, int kind);
    // For kind 2: the first tile shader record named that is not loaded yet, else -1.
    static int resourceCallback(const String& fileName, int kind);

    // Surfaces that follow their own time cannot share a batch.
    bool canBatch() const { return !useShaderTime; }
    bool needsNormals() const;
    // The current texture of a stage by the clock; an empty handle outside the stages.
    const ResourceHandle& getStageTexture(int stage) const;

    Array<ShaderStage*> stages;
    // 1 for a blended-tile shader, else 0.
    int32_t subType = 0;
};
