/*
 * Answers what drawing asks of a shader: a wave's value, a stage's texture at a given time, the
 * colour mode and whether normals are needed. The texture lookup reads the timer and lets the
 * stage choose its frame. The need for normals also depends on the graphics system's lighting
 * setting.
 */
#include "render/Shader.h"

#include <cmath>

#include "platform/TimerSystem.h"
#include "render/GraphicsSystem.h"

namespace {
constexpr float twoPi = 6.28318530718f;
}

// The sine repeats whenever its bracket grows by 1. With base and amplitude 0.5, frequency 1 and
// no phase or offset, time 0.25 gives 1.0.
float WaveData::evaluate(float minuteTime, float offset) const
{
    return base + amplitude * std::sin(twoPi * (minuteTime * frequency + phase + offset));
}

const ResourceHandle& ShaderStage::getTexture(float seconds) const
{
    // Written as a negation so that NaN also falls back to the first texture.
    if (animationTextures.empty() || animationFps <= 0.0f || !(seconds >= 0.0f))
        return animationTextures.empty() ? texture : animationTextures[0];
    const double frame = std::floor(double(seconds) * double(animationFps));
    const size_t count = animationTextures.size();
    // At 10 fps with 4 textures, 0.75 s is frame 7, and 7 mod 4 picks index 3.
    return animationTextures[size_t(std::fmod(frame, double(count)))];
}

// The shader owns its stages.
Shader::~Shader()
{
    for (ShaderStage* stage : stages)
        delete stage;
}

bool isSphereColorGen(ColorGen colorGen)
{
    return colorGen == ColorGen::Sphere || colorGen == ColorGen::SphereAndConstant ||
           colorGen == ColorGen::SphereAndEntityLight;
}

int32_t computeColorMode(ColorGen colorGen, AlphaGen alphaGen, bool betterLighting)
{
    bool perVertex = colorGen == ColorGen::Vertex || colorGen == ColorGen::VertexAndConstant ||
                     colorGen == ColorGen::CodeGenerated || colorGen == ColorGen::Saved ||
                     colorGen == ColorGen::SavedAndConstant || (betterLighting && isSphereColorGen(colorGen));
    const bool alpha = alphaGen != AlphaGen::Identity;
    // Alphas made by the drawing code or kept in the stage come per vertex.
    if (alphaGen == AlphaGen::CodeGenerated || alphaGen == AlphaGen::StageGenerated)
        perVertex = true;
    // Per vertex gives 0 or 1, otherwise 2 or 3; the odd value means alpha is used.
    if (perVertex)
        return alpha ? 1 : 0;
    return alpha ? 3 : 2;
}

bool Shader::needsNormals() const
{
    if (deformsVertices)
        return true;
    if (!sphereLit)
        return false;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics && graphics->useBetterLighting();
}

const ResourceHandle& Shader::getStageTexture(int stage) const
{
    // Static, so the returned reference outlives the call.
    static const ResourceHandle none;
    if (stage < 0 || stage >= int(stages.size()) || !stages[size_t(stage)])
        return none;
    const uint32_t milliseconds = TimerSystem::instance() ? TimerSystem::instance()->getMilliseconds() : 0;
    // Wraps each minute, which keeps the float precise: 61500 ms becomes 1.5 s.
    return stages[size_t(stage)]->getTexture(float(milliseconds % 60000u) / 1000.0f);
}
