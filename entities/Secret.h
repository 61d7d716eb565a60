#pragma once
// The hidden object that opens a passage to the world's super-secret level:
// used at night, with only red torches burning around it, by a player who
// has not yet found it on this world difficulty and before any quest has
// been solved there.

#include <cstdint>

#include "entities/Entity.h"

class Player;

class Secret : public Entity {
public:
    // Torches within this distance decide whether the secret shows itself.
    static constexpr float torchRange = 100.0f;

    Secret() = default;
    ~Secret() override = default;

    void load(DatabaseEntry* entry) override;
    void initForLevel(int levelNumber) override;
    void finishUse(Entity* user) override;

    bool canReveal(Player* player);
    // The gate pair into the super-secret level; false when it could not be made.
    bool openPassage();

    // Fields, in declaration order.
    int32_t secretIndex = 0;
    int32_t foundStat = -1;
    int32_t foundBit = -1;
};
