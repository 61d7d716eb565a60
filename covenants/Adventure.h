#pragma once
// What a computer-run covenant's hero and recruits are doing away from the
// town: the adventure state, its timers and the raid's bookkeeping. The
// operations live on Covenant (Adventure.cpp, CovenantRaids.cpp).

#include <cstdint>

#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "foundation/Stats.h"
#include "platform/TimerSystem.h"

class Entity;

enum class AdventureState : int32_t {
    AtHome = 0,
    DefendingTownAttack = 1,
    DefendingSiege = 2,
    Adventuring = 3,
    Back = 4,
    TownOuting = 5,
    Shared = 6,
};

// What the covenant wants its party to do next.
enum class AdventureChoice : int32_t {
    Stay = 0,
    Adventure = 1,
    DefendTownAttack = 2,
    DefendSiege = 3,
};

struct CovenantAdventure {
    // Experience kinds of Entity::addXp.
    static constexpr int xpBattle = 0;
    static constexpr int xpSecretChest = 1;
    static constexpr int xpQuest = 2;
    static constexpr int xpNewLevel = 3;
    static constexpr float teleportEffectSeconds = 5.0f;
    static constexpr const char* teleportEffect = "Models/Effects/teleport.mdl";
    static constexpr int maxVisitedLevels = 256;

    AdventureState state = AdventureState::AtHome;
    AdventureChoice cachedChoice = AdventureChoice::Stay;
    Timer choiceTimer;
    Timer battleTimer;
    Timer adventureTimer;
    Timer restTimer;
    bool hasGoal = false;
    Position goalPosition;
    bool visitedLevels[maxVisitedLevels] = {};

    // The raid.
    SafePtr<Entity> raidGate;
    Time raidStart;
    Time lastRaidEnd;
    Timer stopRaidTimer;
    int32_t jointRaidPartner = -1;
    float jointRaidOwnDamage = 0.0f;
    float jointRaidPartnerDamage = 0.0f;

    // Guard equipment bought from the town's guard vendor.
    Timer guardTimer;
};
