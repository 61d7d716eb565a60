#pragma once
// Dealing with the dead lying near: DestroyCorpse smashes a corpse (the blow
// also hurts the living around it), EatCorpse walks to one, eats it and
// gains health, looks and status effects from it, and RaiseDead raises a
// dead actor as undead. A corpse its covenant brings back is never removed.

#include "ai/Behavior.h"
#include "entities/Actor.h"
#include "foundation/SafePtr.h"

class BehaviorDestroyCorpse : public BehaviorBase {
public:
    static constexpr float timerSpread = 1.1f;
    // The smash: a radius in fine units and its physical damage.
    static constexpr float fineSmashRadius = 100.0f;
    static constexpr int smashDamage = 25;

    BehaviorDestroyCorpse();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::DestroyCorpse; }
    bool shouldRun() override;
    bool shouldContinue() override { return false; }
    void start() override;
    void think(float seconds) override { (void)seconds; }

    const Timer& getSearchTimer() const { return searchTimer; }

    // Tuning.
    float maxRange = 0.0f;
    float destroyTime = 0.0f;

private:
    Actor* findCorpse() const;

    Timer searchTimer;
};

class BehaviorEatCorpse : public BehaviorBase {
public:
    enum class Phase { Walking, Arrived, Eating, Done };
    static constexpr float effectSeconds = 5.0f;
    static constexpr float fineSoundRange = 400.0f;
    // World units: standing on the corpse.
    static constexpr float onCorpseSquare = 0.1f;

    BehaviorEatCorpse();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::EatCorpse; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    Phase getPhase() const { return phase; }
    int getCorpsesEaten() const { return corpsesEaten; }
    Actor* getCorpse() const { return corpse.get(); }

    // Tuning.
    float maxRange = 0.0f;
    float senseTime = 0.0f;
    String animName;
    int maxCorpsesToEat = 0;
    DatabaseEntry* statusEffect = nullptr;
    float healthRegen = 0.0f;
    Array<int> showSurface;
    bool canMove = false;
    String eatEffect;
    String victimEffect;
    String doneSoundName;
    bool foodSpecificBonus = false;

private:
    Actor* findCorpse() const;
    void eat(Actor* eaten);

    Timer searchTimer;
    SafePtr<Actor> corpse;
    Phase phase = Phase::Walking;
    int corpsesEaten = 0;
};

class BehaviorRaiseDead : public BehaviorBase {
public:
    static constexpr float timerSpread = 1.1f;

    BehaviorRaiseDead();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::RaiseDead; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void think(float seconds) override;

    Actor* getTarget() const { return target.get(); }

    // Tuning.
    float maxRange = 0.0f;
    bool raiseAnyFriendly = false;
    DatabaseEntry* raiseEntity = nullptr;
    float raiseTime = 0.0f;
    String animName;
    String effectName;
    float effectTime = 0.0f;
    String statusEffectName;

private:
    Actor* findTarget() const;

    Timer searchTimer;
    SafePtr<Actor> target;
};
