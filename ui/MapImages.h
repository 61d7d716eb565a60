#pragma once
// The small mip levels (4x4, 2x2, 1x1 RGBA) of the map images the maps paint
// cells from, looked up once per image name.

#include <cstdint>
#include <map>
#include <string>

#include "foundation/ResourceManager.h"
#include "foundation/String.h"

struct MapImage {
    bool valid = false;
    uint8_t mip4[4 * 4 * 4] = {};
    uint8_t mip2[2 * 2 * 4] = {};
    uint8_t mip1[4] = {};
    // The texels of the level side x side (4, 2 or 1); null for another side.
    const uint8_t* level(int side) const;
};

class MapImages {
public:
    // Null for an empty name or a texture not loaded yet; an image without mip copies comes back not valid.
    const MapImage* find(const String& name);
    void clear() { images_.clear(); }

private:
    // Searched by a view of a name, without building a key.
    std::map<std::string, MapImage, std::less<>> images_;
};
