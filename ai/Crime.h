#pragma once
// What happens to an NPC caught at a crime (database entry type Crime); the
// Game applies it (Game::reportCrime).

#include "foundation/SimpleData.h"
#include "foundation/String.h"

class Crime : public SimpleData {
public:
    Crime() = default;

    void load(DatabaseEntry* entry) override;

    // News key, built with "%s %s" (criminal, victim) or "%s" (criminal) without a victim.
    String Text;
    float VictimReputationChange = 0.0f;
    float TownReputationChange = 0.0f;
    float CaughtHappinessChange = 0.0f;
    float FineMult = 0.0f;
};
