#pragma once
// Moving in relation to home, leader and plans: ReturnHome walks a strayed
// actor home in legs and may warp a guard or a town person home after its
// walks fail; FollowLeader keeps a follower near its leader and AvoidLeader
// steps it out of the leader's way; TeleportToLeader warps a follower that
// fell far behind a player; Adventure sends a covenant's hero, or a creature
// that always wanders, across its level in steps.

#include "ai/Behavior.h"
#include "foundation/Position.h"

class Player;
class Sentient;

class BehaviorReturnHome : public BehaviorBase {
public:
    // Fine units: the square around home that counts as home, and one leg in town.
    static constexpr float fineHomeSquare = 100.0f;
    static constexpr float fineLegLength = 250.0f;
    static constexpr int legRings = 8;
    static constexpr int warpRings = 4;
    static constexpr int maxFailures = 10;
    // World units: arrival at home and at the spot a return gave up.
    static constexpr float arrivalSquare = 0.5f;

    void copyFrom(const BehaviorBase* prototype) override { (void)prototype; }
    ActorBehavior getType() const override { return ActorBehavior::ReturnHome; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    const Position& getHome() const { return home; }
    const Position& getGiveUpSpot() const { return giveUpSpot; }
    bool isWarpHomeMarked() const { return warpHome; }
    int getFailures() const { return failures; }

    // Whether the actor may be warped home after its walks failed.
    static bool mayBeWarpedHome(Actor* actor);
    // The player that has the actor selected and stands within its look-at distance; none otherwise.
    static Player* getLookingPlayer(const Actor* actor);

private:
    void walkLeg();

    Position home;
    Position giveUpSpot;
    bool warpHome = false;
    int failures = 0;
    bool walkNeeded = false;
};

class BehaviorFollowLeader : public BehaviorBase {
public:
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::FollowLeader; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;

    // False while the actor's covenant raids and the leader is out of town.
    static bool mayFollow(Actor* actor);

    // Tuning.
    float maxRange = 0.0f;
    float maxOptimalRange = 0.0f;
};

class BehaviorAvoidLeader : public BehaviorBase {
public:
    // The player's action mode in which it talks to its follower.
    static constexpr int talkingActionMode = 4;

    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::AvoidLeader; }
    bool shouldRun() override;
    bool shouldContinue() override { return !finished && shouldRun(); }
    void start() override;
    void end() override;
    void think(float seconds) override { (void)seconds; }
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    // Tuning.
    float minRange = 0.0f;
};

class BehaviorTeleportToLeader : public BehaviorBase {
public:
    static constexpr int tries = 10;
    // Fine units: a member this near its raid target stays with the raid.
    static constexpr float fineRaidTargetRange = 750.0f;

    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::TeleportToLeader; }
    bool shouldRun() override;
    bool shouldContinue() override { return false; }
    void start() override;
    void think(float seconds) override { (void)seconds; }

    static bool isNearRaidTarget(const Sentient* sentient);

    // Tuning.
    float maxRange = 0.0f;
    float maxOptimalRange = 0.0f;
};

class BehaviorAdventure : public BehaviorBase {
public:
    // Thinks standing within this square before new goals are chosen.
    static constexpr float standingSquare = 0.5f;
    static constexpr int maxStandingThinks = 20;

    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Adventure; }
    bool shouldRun() override { return wantsToAdventure(); }
    bool shouldContinue() override { return wantsToAdventure(); }
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    // Quests make an actor roam for ever; only its Adventure behaviour reads it.
    static void setAlwaysWander(Actor* actor);
    void wanderForEver() { alwaysWander = true; }
    bool isAlwaysWandering() const { return alwaysWander; }

    bool hasFinalGoal() const { return haveFinalGoal; }
    const Position& getFinalGoal() const { return finalGoal; }
    bool hasStepGoal() const { return haveStepGoal; }
    const Position& getStepGoal() const { return stepGoal; }
    int getFailures() const { return failures; }

    // Tuning.
    float stepDistance = 0.0f;
    float maxRandomOffset = 0.0f;
    int maxFailuresToChangeFinalGoal = 0;

private:
    bool wantsToAdventure() const;
    void chooseFinalGoal();

    bool alwaysWander = false;
    bool walkNeeded = false;
    int failures = 0;
    bool haveFinalGoal = false;
    Position finalGoal;
    bool haveStepGoal = false;
    Position stepGoal;
    Position lastPosition;
    int standingCount = 0;
};
