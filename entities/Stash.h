#pragma once
// The storage object in town. A player who opens it sees its places as the
// loot groups: a player stash shows the player's own stash groups, a shared
// stash the shared stash groups, and one that is neither shows the stash of
// the player's covenant.

#include "entities/Entity.h"

class InventoryBase;
class Sentient;

class Stash : public Entity {
public:
    // The player's groups behind a player stash and behind a shared stash.
    static constexpr int playerStashGroup = 6;
    static constexpr int sharedStashGroup = 27;

    Stash() = default;
    ~Stash() override = default;
    // A stash of the definition at place, added to the game; null when the
    // definition does not exist or no slot is free.
    static Stash* create(const String& entryName, const Position& place);
    static Stash* cast(Entity* entity);

    void load(DatabaseEntry* entry) override;
    bool canPurge() const override { return false; }
    // World creation places the stashes again.
    bool shouldSave() const override { return false; }

    // The player's group that a loot group (15..23) shows here; -1 for any other.
    int mapGroup(int lootGroup) const;
    // The container behind a loot group for that player; null without one.
    InventoryBase* getContainer(int lootGroup, Sentient* player) const;

    bool playerStash = true;
    bool sharedStash = true;
};
