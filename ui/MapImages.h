#pragma once
// The small mip levels (4x4, 2x2, 1x1 RGBA) of the map images the maps paint
// cells from, looked up once per image name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
    // The same for a resource's name, remembered by its index while no
    // resource record changes: a map rebuild asks once a cell and copies no name.
    const MapImage* findResource(int index);
    void clear()
    {
        images_.clear();
        byResource_.clear();
    }

private:
    // Searched by a view of a name, without building a key.
    std::map<std::string, MapImage, std::less<>> images_;
    // By resource index (no longer than the resource table); valid while the
    // resource manager's change serial stays byResourceSerial_.
    std::vector<const MapImage*> byResource_;
    uint64_t byResourceSerial_ = 0;
    // A looked-up resource's name, kept for its storage.
    String lookupName_;
};
