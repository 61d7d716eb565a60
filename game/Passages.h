#pragma once
// The ways through the world: the town's main gate, gate pairs, where a
// player returns to, the gates a player knows (shared when the rules share
// them), the wind that reaches torches, what a trip down a gate changes for
// the player, secrets found and the secret levels the bonus chests lead to.
// The gate, stash and torch entities themselves live in entities/.

#include <cstdint>

#include "foundation/BitArray.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"

class Entity;
struct ServerContext;

class Passages {
public:
    explicit Passages(ServerContext& context) : server(context) {}
    Passages(const Passages&) = delete;
    Passages& operator=(const Passages&) = delete;

    // A new or reset world: no main gate, no secret chest found, no secret level taken.
    void reset();

    // The town's main gate, which carries gate travel; null without one.
    Entity* mainGate() const;
    void setMainGate(Entity* gate);
    // Two linked gates of that kind near the two places; the second gate's
    // number + 1, or 0 when the pair could not be made.
    int createGatePair(const Position& first, const Position& second, int kind);
    // Beside the player's own covenant gate, else the town's default place.
    Position returnPosition(Entity* player) const;
    void activateGate(int levelIndex, Entity* player);
    void extinguishTorches(const Position& centre, float radius, float strength);
    void applyDungeonDepthRules(Entity* player);
    void onSecretFound(Entity* finder, int levelIndex, bool secret, bool illusion, bool silent);
    // The notice, sound and score line of a super secret, to the finder or,
    // with shared score, to every player.
    void onSuperSecretFound(Entity* finder);

    // The secret chests found, one bit per level.
    void sizeSecretChests(int levelCount) { secretChestFound.resize(levelCount); }
    bool isSecretChestFound(int levelIndex) const { return secretChestFound.test(levelIndex); }
    int secretChestLevelCount() const { return secretChestFound.size(); }
    void markSecretChestFound(int levelIndex) { secretChestFound.set(levelIndex); }
    // The next secret level that no chest has led to yet (the treasure level
    // excluded); -1 when every one is taken.
    int takeNextSecretLevel();

private:
    ServerContext& server;
    SafePtr<Entity> mainGateHeld;
    BitArray secretChestFound;
    int32_t secretLevelsLedTo = 0;
};
