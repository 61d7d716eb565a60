#include "render/Bloom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/GLFunctions.h"
#include "render/GraphicsSystem.h"
#include "render/TextureResource.h"

int nextPowerOfTwo(int value)
{
    int power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}

Array<BloomTap> bloomBlurTaps(int taps, float intensity)
{
    Array<BloomTap> out;
    if (taps < 1)
        return out;
    const float n = float(taps);
    const float base = intensity / (2.0f * n + 1.0f);
    for (int j = -taps; j <= taps; ++j) {
        const float weight = base * (1.0f - float(j * j) / (n * n));
        if (weight >= 0.01f)
            out.push_back(BloomTap{j, weight});
    }
    return out;
}

int bloomReachRows(int viewHeight, int textureSize, int blurTaps, float blurDistance)
{
    if (viewHeight < 1)
        return 0;
    // A row of the frame reads the small square's rows within a texel and a
    // half of its own through the filter; a texel of the blurred square reads
    // the rows its taps reach within a texel and a half again (and the pass
    // across, within a texel); a texel of the copy reads the frame's rows
    // within a row and a half of its centre. In the frame's rows that is
    // less than 1 + 3 texels' rows + taps x distance.
    const double rowsPerTexel = double(viewHeight) / double(std::max(1, textureSize));
    const double reach =
        std::ceil(3.0 * rowsPerTexel + double(std::max(0, blurTaps)) * std::fabs(double(blurDistance))) + 2.0;
    if (!(reach < double(viewHeight)))
        return viewHeight;
    return int(reach);
}

namespace {

// A textured quad over the whole viewport in the 2-D projection (-1..1 on
// both axes), its texture clamped so the offset taps of the blur do not
// wrap round to the other edge.
void drawTextureQuad(GLStateCache& cache, int32_t texture, float s1, float t1, float s2, float t2, float shade,
                     GLenum blendSource, GLenum blendDestination)
{
    const GLFunctions& g = gl();
    const GLuint name = GLuint(std::max(0, texture));
    g.BindTexture(GL_TEXTURE_2D, name);
    cache.setTextureWrap(name, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, false);
    cache.setBlend(true, blendSource, blendDestination, false);
    g.Color4f(shade, shade, shade, 1.0f);
    g.Begin(GL_QUADS);
    g.TexCoord2f(s1, t1);
    g.Vertex3f(-1.0f, -1.0f, 0.0f);
    g.TexCoord2f(s2, t1);
    g.Vertex3f(1.0f, -1.0f, 0.0f);
    g.TexCoord2f(s2, t2);
    g.Vertex3f(1.0f, 1.0f, 0.0f);
    g.TexCoord2f(s1, t2);
    g.Vertex3f(-1.0f, 1.0f, 0.0f);
    g.End();
}

void copyFramebuffer(int32_t texture, int width, int height)
{
    gl().BindTexture(GL_TEXTURE_2D, GLuint(std::max(0, texture)));
    gl().CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

int32_t createBlankTexture(TextureUploader& uploader, int width, int height)
{
    const std::vector<uint8_t> zeros(size_t(width) * size_t(height) * 4, 0);
    return uploader.createTexture(zeros.data(), int64_t(zeros.size()), width, height, GL_RGBA, 1);
}

}

void GraphicsSystem::drawBloom()
{
    if (!bloomVar_.isValid(false) || !bloomVar_.getBool())
        return;
    TextureUploader* uploader = TextureUploader::instance();
    const int width = int(std::lround(viewWidth_));
    const int height = int(std::lround(viewHeight_));
    if (!uploader || width < 1 || height < 1)
        return;

    if (bloomTexture_ >= 0 && bloomTextureSizeVar_.getInt() != bloomTextureSize_) {
        uploader->deleteTexture(bloomTexture_);
        bloomTexture_ = -1;
    }
    if (bloomScreenTexture_ < 0) {
        bloomScreenWidth_ = nextPowerOfTwo(width);
        bloomScreenHeight_ = nextPowerOfTwo(height);
        bloomScreenTexture_ = createBlankTexture(*uploader, bloomScreenWidth_, bloomScreenHeight_);
    }
    if (bloomTexture_ < 0) {
        const int wanted = bloomTextureSizeVar_.getInt();
        bloomTextureSize_ = nextPowerOfTwo(wanted);
        if (bloomTextureSize_ != wanted)
            bloomTextureSizeVar_.setString(formatString("%d", bloomTextureSize_));
        bloomTexture_ = createBlankTexture(*uploader, bloomTextureSize_, bloomTextureSize_);
    }
    // A refused upload leaves nothing to draw with; the next frame tries again.
    if (bloomScreenTexture_ < 0 || bloomTexture_ < 0)
        return;

    const int size = bloomTextureSize_;
    const float screenS = float(width) / float(bloomScreenWidth_);
    const float screenT = float(height) / float(bloomScreenHeight_);
    begin2D();
    resetGLState();
    stateCache_.setAlphaTest(false, GL_GREATER, 0.0f, false);

    copyFramebuffer(bloomScreenTexture_, width, height);
    gl().Viewport(0, 0, size, size);
    drawTextureQuad(stateCache_, bloomScreenTexture_, 0.0f, 0.0f, screenS, screenT, 1.0f, GL_ONE, GL_ZERO);
    // Each pass multiplies the small copy by the frame again, so that only
    // the bright parts keep much of their light.
    const int darkenPasses = bloomDarkenPassesVar_.getInt();
    for (int i = 0; i < darkenPasses; ++i)
        drawTextureQuad(stateCache_, bloomScreenTexture_, 0.0f, 0.0f, screenS, screenT, 1.0f, GL_DST_COLOR, GL_ZERO);
    copyFramebuffer(bloomTexture_, size, size);

    const Array<BloomTap> taps = bloomBlurTaps(bloomBlurVar_.getInt(), bloomIntensityVar_.getFloat());
    if (!taps.empty()) {
        const float distance = bloomBlurDistanceVar_.getFloat();
        for (int pass = 0; pass < 2; ++pass) {
            // Down the picture first, then across it.
            const float step = distance / float(pass == 0 ? height : width);
            bool first = true;
            for (const BloomTap& tap : taps) {
                const float shift = float(tap.offset) * step;
                const float s = pass == 0 ? 0.0f : shift;
                const float t = pass == 0 ? shift : 0.0f;
                drawTextureQuad(stateCache_, bloomTexture_, s, t, 1.0f + s, 1.0f + t, tap.weight, GL_ONE,
                                first ? GL_ZERO : GL_ONE);
                first = false;
            }
            copyFramebuffer(bloomTexture_, size, size);
        }
    }

    setViewport(viewX_, viewY_, viewWidth_, viewHeight_, false);
    drawTextureQuad(stateCache_, bloomScreenTexture_, 0.0f, 0.0f, screenS, screenT, 1.0f, GL_ONE, GL_ZERO);
    drawTextureQuad(stateCache_, bloomTexture_, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, GL_ONE, GL_ONE);
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

int GraphicsSystem::getBloomReachRows() const
{
    if (!bloomVar_.isValid(false) || !bloomVar_.getBool())
        return 0;
    // The square drawBloom uses this frame: the setting's size as it makes it.
    return bloomReachRows(int(std::lround(viewHeight_)), nextPowerOfTwo(bloomTextureSizeVar_.getInt()),
                          bloomBlurVar_.getInt(), bloomBlurDistanceVar_.getFloat());
}
