#pragma once
// What the covenants and the spawn system ask of the world's own work that
// no service of its own holds yet: the town's level and banishments, the
// covenants' place in the world and the special rooms.
// The banishment candidates are queued here for the tick; the covenants'
// places and the raid tuning are WorldTuning's; the rest is the Game's (the
// file its header names). The folders reach them through the ServerContext,
// not the Game object. The quests, the town's people, passages, earthquakes
// and the trades are services of their own in the context.

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"

class Covenant;
class Entity;
class Game;

class WorldRequests {
public:
    explicit WorldRequests(Game& game) : owner(game) {}
    WorldRequests(const WorldRequests&) = delete;
    WorldRequests& operator=(const WorldRequests&) = delete;

    // The town.
    int getTownLevel() const;
    void considerBanishment(Entity* npc, bool decideNow);

    // The covenants in the world: the adventure, their places, raids.
    bool adventureHasBegun() const;
    int getLevelRecordCount() const;
    Position takeCovenantPosition();
    int maxRaidGroupSize() const;
    const Array<Vector2>& pedestalOffsets() const;

    // A block that holds a special room.
    void markSpecialRoomBlock(int levelIndex, int block);

private:
    Game& owner;
};
