#pragma once
// Using what lies around: from time to time the actor looks for money on the
// ground, a lit torch, a trigger monsters may use, an object of a given
// definition, something flammable or a source of a damage type; it walks to
// the nearest, plays its animation and uses it: picks the money up, puts the
// torch out, fires the trigger, uses the object (once, or held while the
// behaviour runs) or sets it on fire.

#include "ai/Behavior.h"
#include "entities/Entity.h"
#include "foundation/SafePtr.h"

class BehaviorUseObject : public BehaviorBase {
public:
    enum class UseState { Walking, Arrived, Using, Done };
    // No damage type sought.
    static constexpr int noSourceType = damageTypeCount;
    static constexpr float effectSeconds = 5.0f;
    static constexpr float fineSoundRange = 400.0f;
    static constexpr float senseSpreadLow = 0.9f;
    static constexpr float senseSpreadHigh = 1.1f;

    BehaviorUseObject();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::UseObject; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;
    bool isUsingObject(const Entity* entity) const override { return entity && entity == object.get(); }

    // The nearest object of the first kind sought; null when none.
    Entity* findObject() const;
    bool isGoldOnGround(const Entity* entity) const;
    bool isLitTorch(const Entity* entity) const;
    bool isUsableTrigger(const Entity* entity) const;
    bool isUseObject(const Entity* entity) const;
    void pickUpGold(Entity* entity);
    void turnTorchOff(Entity* entity);
    void useTrigger(Entity* entity);
    void useMatchingObject(Entity* entity);
    void setOnFire(Entity* entity);

    UseState getUseState() const { return useState; }
    Entity* getObject() const { return object.get(); }
    bool isHoldingUse() const { return usingHeld; }
    const Timer& getSenseTimer() const { return senseTimer; }

    // Tuning.
    String animName;
    float senseTime = 0.0f;
    float maxRange = 0.0f;
    String objectEffect;
    String useEffect;
    String useSoundName;
    int sourceType = noSourceType;
    String sourceUseEffect;
    bool pickupGold = false;
    bool turnTorchesOff = false;
    bool useTriggers = false;
    DatabaseEntry* useObjectEntry = nullptr;
    bool startFire = false;
    bool onlyWhenHurt = false;
    bool holdUse = false;

private:
    bool qualifies(const Entity* entity) const;
    void use(Entity* entity);

    Timer senseTimer;
    SafePtr<Entity> object;
    UseState useState = UseState::Walking;
    bool usingHeld = false;
};
