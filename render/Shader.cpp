#include "render/Shader.h"

#include <cmath>

namespace {
constexpr float twoPi = 6.28318530718f;
}

float WaveData::evaluate(float minuteTime, float offset) const
{
    return base + amplitude * std::sin(twoPi * (minuteTime * frequency + phase + offset));
}

const ResourceHandle& ShaderStage::getTexture(float seconds) const
{
    if (animationTextures.empty() || animationFps <= 0.0f || !(seconds >= 0.0f))
        return animationTextures.empty() ? texture : animationTextures[0];
    const double frame = std::floor(double(seconds) * double(animationFps));
    const size_t count = animationTextures.size();
    return animationTextures[size_t(std::fmod(frame, double(count)))];
}

Shader::~Shader()
{
    for (ShaderStage* stage : stages)
        delete stage;
}
