#include "game/WorldRequests.h"

#include "game/Game.h"

int WorldRequests::getTownLevel() const
{
    return owner.getTownLevel();
}

void WorldRequests::considerBanishment(Entity* npc, bool decideNow)
{
    owner.considerBanishment(npc, decideNow);
}

bool WorldRequests::adventureHasBegun() const
{
    return owner.adventureHasBegun();
}

int WorldRequests::getLevelRecordCount() const
{
    return owner.getLevelRecordCount();
}

Position WorldRequests::takeCovenantPosition()
{
    return owner.takeCovenantPosition();
}

int WorldRequests::maxRaidGroupSize() const
{
    return owner.getTuning().maxRaidGroupSize;
}

const Array<Vector2>& WorldRequests::pedestalOffsets() const
{
    return owner.pedestalOffsets;
}

void WorldRequests::markSpecialRoomBlock(int levelIndex, int block)
{
    owner.markSpecialRoomBlock(levelIndex, block);
}
