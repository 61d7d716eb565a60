#pragma once
// The four ways an actor fights the enemy its hate list chose: Melee chases
// and strikes and gives up a long chase, Ranged shoots while the enemy is in
// its firing band, Approach closes in to an optimal range, and Retreat breaks
// away from an enemy that is too close, after a hit, while hidden, at low
// health or at broken morale.

#include "ai/Behavior.h"
#include "foundation/Position.h"
#include "foundation/SafePtr.h"
#include "platform/TimerSystem.h"

class Entity;

class BehaviorMelee : public BehaviorBase {
public:
    // After the target last fled, the chase lasts this much game time.
    static constexpr float chaseHoldSeconds = 2.0f;
    // How far the give-up sound carries, in fine units.
    static constexpr float giveUpSoundFineRange = 400.0f;
    // Added to the AttackSpeed stat (milliseconds) between swings.
    static constexpr float swingPadSeconds = 0.05f;

    BehaviorMelee();
    void copyFrom(const BehaviorBase* prototype) override;
    void processActorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Melee; }
    bool shouldRun() override;
    bool shouldContinue() override;
    bool mustContinue() override { return waitingOnAnimation; }
    void start() override;
    void end() override;
    void think(float seconds) override;
    void printDebugInfo() override;

    // A target that moved less than this since the last think stands still:
    // one fine unit, a twentieth of a grid cell (one cell a second at twenty
    // thinks a second).
    static constexpr float minFleeFineStep = 1.0f;
    static float getMinFleeStep();
    // True when the target moved that much or more away from the actor since the last think.
    bool isTargetFleeing() const;
    bool isChasing() const { return chasing; }
    bool hasGivenUp() const { return gaveUp; }
    float getChaseSeconds() const { return chaseSeconds; }
    const Timer& getAttackTimer() const { return attackTimer; }

    // Tuning.
    float chaseTime = 0.0f;
    String chaseGiveUpSound;
    float sprintChance = 0.0f;

private:
    void updateChase();
    void setChasing(bool on);
    void tryAttack();
    bool isWalkingTo(const Entity* chased) const;

    SafePtr<Entity> target;
    Position targetPosition;
    bool chasing = false;
    float chaseSeconds = 0.0f;
    Time lastFleeing;
    bool gaveUp = false;
    Timer attackTimer;
    bool waitingOnAnimation = false;
    int animationIndex = -1;
};

class BehaviorRanged : public BehaviorBase {
public:
    BehaviorRanged();
    void copyFrom(const BehaviorBase* prototype) override;
    void processActorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Ranged; }
    bool shouldRun() override { return enemyInBand(); }
    bool shouldContinue() override { return enemyInBand(); }
    void think(float seconds) override;

    // Tuning.
    float minFireRange = 0.0f;
    float maxFireRange = 0.0f;
    String projectileName;
    String projectileAnimation;
    int projectileDamage = 0;
    float projectileAttackSpeed = 0.0f;

    const Timer& getFireTimer() const { return fireTimer; }

private:
    bool enemyInBand() const;

    SafePtr<Entity> enemy;
    Timer fireTimer;
};

class BehaviorApproach : public BehaviorBase {
public:
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Approach; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;

    // Tuning.
    float maxOptimalRange = 0.0f;
    float maxRange = 0.0f;
};

class BehaviorRetreat : public BehaviorBase {
public:
    // The cooldown runs from RetreatTime to this multiple of it.
    static constexpr float cooldownSpread = 1.1f;
    static constexpr float turnDegrees = 90.0f;

    BehaviorRetreat();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Retreat; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override { (void)seconds; }
    void processSimpleEvent(SimpleEvent event, Entity* other) override;
    void handleEvent(Event* event) override;

    bool wasHit() const { return hit; }
    const Timer& getCooldown() const { return cooldown; }

    // Tuning.
    float minRange = 0.0f;
    float retreatTime = 0.0f;
    bool onHit = false;
    bool whenHidden = false;
    bool dontRunWhenTargeted = false;
    bool dontRunWhenHateEnemy = false;
    float retreatDistance = 0.0f;
    float lowHealth = 0.0f;
    bool useMorale = false;

private:
    bool targetedByEnemy() const;

    Timer cooldown;
    bool hit = false;
};
