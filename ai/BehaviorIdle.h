#pragma once
// The bottom of most stacks. Sleep always wants the actor and does nothing,
// so an actor with nothing to do may fall asleep. Idle keeps an actor looking
// alive while a player is near: it patrols between its home and a spot near
// home with pauses at both ends, faces its enemy (or, as a friend of the
// players, the player who picked it), and now and then makes its idle sound,
// which others of its call group may answer.

#include "ai/Behavior.h"
#include "foundation/Position.h"

class BehaviorSleep : public BehaviorBase {
public:
    void copyFrom(const BehaviorBase* prototype) override { (void)prototype; }
    ActorBehavior getType() const override { return ActorBehavior::Sleep; }
    bool shouldRun() override { return true; }
    bool shouldContinue() override { return true; }
    void think(float seconds) override { (void)seconds; }
};

class BehaviorIdle : public BehaviorBase {
public:
    // The patrol goal is drawn in this box around home (in fine units), shrunk
    // (keeping its shape) to what one path search can reach on the world's grid.
    static constexpr float patrolFineHalfWidth = 250.0f;
    static constexpr float patrolFineHalfHeight = 200.0f;
    static float getPatrolHalfWidth();
    static float getPatrolHalfHeight();
    // Within this square of a patrol end the actor has arrived. It stays in
    // world units: positions snap to the grid, and half a cell is the finest
    // difference the grid keeps.
    static constexpr float arrivalSquare = 0.5f;

    BehaviorIdle();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    void processActorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Idle; }
    bool shouldRun() override;
    bool shouldContinue() override;
    bool mustContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;
    void handleEvent(Event* event) override;

    bool isWalking() const { return walking; }
    bool isGoingHome() const { return goingHome; }
    bool hasPatrolGoal() const { return hasGoal; }
    const Position& getPatrolGoal() const { return goal; }
    bool isAnswerPending() const { return answerPending; }
    // The chance of an idle sound now, after the world, guard and rarity factors.
    float getSoundChance() const;

    // Tuning.
    float idleSoundChance = 0.0f;
    float idleSoundAnswerChance = 0.0f;
    // Without a data entry the three distances are these fine units.
    static constexpr float defaultIdleFineDistance = 1000.0f;
    static constexpr float defaultMinSoundFineDistance = 500.0f;
    static constexpr float defaultMaxSoundFineDistance = 1000.0f;
    float idleDistance = 0.0f;
    bool dontRunWhenTargeted = false;
    bool dontMove = false;
    float minSoundDistance = 0.0f;
    float maxSoundDistance = 0.0f;
    bool dontInterruptPatrol = false;
    String idleSoundAnimation;
    String idleSound;
    Timer wanderTimer;
    Timer soundTimer;
    Timer pauseTimer;

private:
    void wanderStep();
    void arrive();
    void chooseGoal();
    void considerSound();
    void face();
    const Position& patrolEnd() const;

    bool walking = false;
    bool hasGoal = false;
    Position goal;
    bool goingHome = false;
    bool playingSoundAnimation = false;
    bool answerPending = false;
};
