/*
 * Forwards calls to the owning Game or to its WorldTuning and keeps no state beyond that
 * reference. Only considerBanishment does work of its own: it adds to the Game's crimeQueue.
 */
#include "game/WorldRequests.h"

#include "entities/Entity.h"
#include "game/Game.h"

int WorldRequests::getTownLevel() const
{
    return owner.getTownLevel();
}

// The tick hands the queue to the town's vote.
void WorldRequests::considerBanishment(Entity* npc, bool decideNow)
{
    (void)decideNow;
    if (!npc)
        return;
    // A person already waiting is not queued again. Since npc is not null here, an entry that now
    // gives null cannot match it.
    for (const SafePtr<Entity>& queued : owner.crimeQueue)
        if (queued.get() == npc)
            return;
    owner.crimeQueue.push_back(SafePtr<Entity>(npc));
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
    return owner.getTuning().takeCovenantPosition();
}

int WorldRequests::maxRaidGroupSize() const
{
    return owner.getTuning().maxRaidGroupSize;
}

const Array<Vector2>& WorldRequests::pedestalOffsets() const
{
    return owner.getTuning().pedestalOffsets;
}

void WorldRequests::markSpecialRoomBlock(int levelIndex, int block)
{
    owner.markSpecialRoomBlock(levelIndex, block);
}
