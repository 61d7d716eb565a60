// The quiet world and the running-world lookup that shared rules ask through.

#include "game/GameLinks.h"

namespace {

QuietWorld quietWorld;
WorldAccess* (*worldLookup)() = nullptr;

}

WorldAccess& quietWorldAccess()
{
    return quietWorld;
}

WorldAccess& runningWorldAccess()
{
    WorldAccess* world = worldLookup ? worldLookup() : nullptr;
    return world ? *world : quietWorld;
}

void setRunningWorldLookup(WorldAccess* (*lookup)())
{
    worldLookup = lookup;
}
