#include "game/WorldFileName.h"

#include "foundation/FileSystem.h"

namespace {

const char* const worldFolder = "chars";
const char* const worldExtension = "wld";

}  // namespace

String worldFileName(const String& name)
{
    // The user's name becomes a file name. A name holding a separator, a dot
    // or another character a path gives meaning to is refused rather than
    // cleaned: cleaned, "Tam/sin" would be "Tamsin" and save over that
    // player's world. A control character is refused as well.
    if (!FileSystem::isCleanFileName(name))
        return String();
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32)
            return String();
    const String path = FileSystem::makeFileName(worldFolder, name, worldExtension, true);
    const size_t prefix = String(worldFolder).size() + 1;
    const size_t suffix = String(worldExtension).size() + 1;
    return path.size() > prefix + suffix ? path : String();
}
