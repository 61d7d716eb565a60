/*
 * Estimates the memory that loaded textures take and logs it, along with the frame's triangle
 * counts, when the matching variables are set. printTextureUsage walks the resource records once
 * per file extension, and each walk adds onto the same two totals. Sizes are worked out from
 * dimensions and header bits, not asked of the driver.
 */
#include "render/RenderStatistics.h"

#include "foundation/LogSystem.h"
#include "foundation/ResourceManager.h"
#include "render/GraphicsSystem.h"
#include "render/TextureResource.h"

double textureMemoryBytes(int width, int height, int bitsPerPixel, bool compressed, bool mipmapped,
                          bool compressedUploads)
{
    const bool wide = bitsPerPixel == 32;
    double bytes = double(width) * double(height) * (wide ? 4.0 : 3.0);
    if (mipmapped)
        bytes *= 1.33;
    // A 256 x 256 mipmapped texture at 32 bits counts 262144 x 1.33 = 348651.52 bytes, or a
    // quarter of that, 87162.88, when compressed.
    if (compressed && compressedUploads)
        bytes /= wide ? 4.0 : 6.0;
    return bytes;
}

void GraphicsSystem::sumTextureMemory(const String& extension, bool compressed, bool mipmapped, double& thisFrame,
                                      double& overall)
{
    ResourceManager* resources = ResourceManager::instance();
    if (!resources)
        return;
    const bool compressedUploads = useCompressedTextures();
    const int count = resources->getRecordCount();
    for (int i = 0; i < count; ++i) {
        // Only records already loaded: asking for another would wait for it.
        if (!resources->recordHasExtension(i, extension))
            continue;
        const auto* texture = dynamic_cast<const TextureResource*>(resources->getResourceByIndex(i));
        if (!texture)
            continue;
        const double bytes = textureMemoryBytes(texture->width(), texture->height(), texture->header.bitsPerPixel,
                                                compressed, mipmapped, compressedUploads);
        overall += bytes;
        // Matches only textures stamped with the current frame number, so the sum must run before
        // that number advances.
        if (texture->lastUsedFrame == frameNumber_)
            thisFrame += bytes;
    }
}

void GraphicsSystem::printTextureUsage()
{
    if (textureUsageVar_.isValid(false) && textureUsageVar_.getInt() != 0) {
        double thisFrame = 0.0;
        double overall = 0.0;
        // Both flags are assumed from the extension, not read from the file. The totals start at
        // zero because each call only adds.
        sumTextureMemory("ctx", true, true, thisFrame, overall);
        sumTextureMemory("rtx", false, true, thisFrame, overall);
        sumTextureMemory("tga", false, false, thisFrame, overall);
        const double megabyte = 1024.0 * 1024.0;
        logPrint("Texture usage: %.1fMB in memory, %.1fMB this frame\n", overall / megabyte, thisFrame / megabyte);
    }
    if (trisRenderedVar_.isValid(false) && trisRenderedVar_.getInt() != 0)
        logPrint("Tris: %d - tri passes: %d\n", trianglesThisFrame_, trianglePassesThisFrame_);
}
