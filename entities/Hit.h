#pragma once
// One hit as it reaches the entity that takes it: the amount left after
// every roll and reduction, who dealt it and what kind of blow it was.
// Entity::takeHit is the one entry for it; CombatSystem.h tells the road.

class Entity;

struct Hit {
    int amount = 0;
    Entity* source = nullptr;
    // Damage over time from a status effect, not a blow.
    bool overTime = false;
    // A hit that draws no reply (no "hit" reaction, no morale change).
    bool silent = false;
    // The special blows of a weapon or magic attack; they wear a player's
    // equipment harder.
    bool critical = false;
    bool crushing = false;
    bool stunning = false;
    bool deepWounds = false;
};
