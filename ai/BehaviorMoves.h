#pragma once
// One special action, then the actor goes back to selection: Suicide kills
// the actor when an enemy comes close, Teleport warps it away from a close
// enemy, TeleportRaid carries a raiding covenant's member to the raided town,
// UseSkill uses the skill the skill list chose and is not cut off while the
// skill runs, and Jump leaps at the enemy along the "jump" animation between
// its start and end markers.

#include "ai/Behavior.h"
#include "foundation/Position.h"
#include "foundation/Vector.h"

class BehaviorSuicide : public BehaviorBase {
public:
    void copyFrom(const BehaviorBase* prototype) override;
    void processActorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Suicide; }
    bool shouldRun() override;
    bool shouldContinue() override { return !finished; }
    void start() override;
    void think(float seconds) override { (void)seconds; }

    // Tuning.
    float maxSuicideRange = 0.0f;
};

class BehaviorTeleport : public BehaviorBase {
public:
    // How far from the enemy the warp aims, in fine units.
    static constexpr float fineWarpDistance = 200.0f;
    static constexpr float cooldownSpread = 1.1f;

    BehaviorTeleport();
    void copyFrom(const BehaviorBase* prototype) override;
    void processActorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Teleport; }
    bool shouldRun() override;
    bool shouldContinue() override { return false; }
    void start() override;
    void end() override;
    void think(float seconds) override { (void)seconds; }

    const Timer& getCooldown() const { return cooldown; }

    // Tuning.
    float minRange = 0.0f;
    float teleportTime = 0.0f;

private:
    Timer cooldown;
};

class BehaviorTeleportRaid : public BehaviorBase {
public:
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::TeleportRaid; }
    bool shouldRun() override;
    bool shouldContinue() override { return false; }
    void start() override;
    void think(float seconds) override { (void)seconds; }

    // Tuning.
    float maxRange = 0.0f;
    float maxRangeWithEnemy = 0.0f;
};

class BehaviorUseSkill : public BehaviorBase {
public:
    BehaviorUseSkill();
    void copyFrom(const BehaviorBase* prototype) override { (void)prototype; }
    ActorBehavior getType() const override { return ActorBehavior::UseSkill; }
    bool shouldRun() override;
    bool shouldContinue() override { return isSkillRunning(); }
    bool mustContinue() override { return isSkillRunning(); }
    void start() override;
    void end() override;
    void think(float seconds) override { (void)seconds; }
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    const Timer& getSkillWait() const { return skillWait; }

private:
    bool isSkillRunning() const;

    Timer skillWait;
    int castingAnimation = -1;
    int useAnimation = -1;
};

class BehaviorJump : public BehaviorBase {
public:
    // Without a behaviour-data entry: fine units, seconds and a chance.
    static constexpr float defaultFineMinRange = 100.0f;
    static constexpr float defaultFineMaxRange = 300.0f;
    static constexpr float defaultAttemptTime = 5.0f;
    static constexpr float defaultAttemptChance = 0.5f;
    static constexpr int landingRings = 3;

    BehaviorJump();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Jump; }
    bool shouldRun() override;
    bool shouldContinue() override { return !finished; }
    bool mustContinue() override { return !finished; }
    void start() override;
    void end() override;
    void think(float seconds) override;

    bool isJumping() const { return jumping; }
    const Position& getLanding() const { return landing; }
    const Timer& getAttemptTimer() const { return attemptTimer; }

    // Tuning.
    float minRange = 0.0f;
    float maxRange = 0.0f;
    float attemptTime = defaultAttemptTime;
    float attemptChance = defaultAttemptChance;

private:
    Timer attemptTimer;
    Position landing;
    bool jumping = false;
    int startFrame = 0;
    int endFrame = 0;
    Vector2 velocity;
    int jumpAnimation = -1;
};
