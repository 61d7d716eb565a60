#pragma once
// Keeping itself or its side going: Spawner brings a new creature into the
// world beside the actor while an enemy is near, Pray uses the actor's prayer
// skill to win back power, and LifestoneRegen walks a covenant member to its
// covenant's lifestone and uses it until health (and power, for classes that
// regain it) is full.

#include "ai/Behavior.h"

class MonsterType;

class BehaviorSpawner : public BehaviorBase {
public:
    static constexpr float timerSpread = 1.1f;

    BehaviorSpawner();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Spawner; }
    bool shouldRun() override;
    bool shouldContinue() override { return false; }
    void start() override;
    void think(float seconds) override { (void)seconds; }

    const Timer& getSpawnTimer() const { return spawnTimer; }

    // Tuning.
    float maxRange = 0.0f;
    float spawnTime = 0.0f;
    // The monster type spawned; none unless the entry names one.
    MonsterType* spawnType = nullptr;

private:
    Timer spawnTimer;
};

class BehaviorPray : public BehaviorBase {
public:
    BehaviorPray();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Pray; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override { prayerTimer.restart(); }
    void think(float seconds) override { (void)seconds; }

    const Timer& getPrayerTimer() const { return prayerTimer; }

    // Tuning.
    float minPrayTime = 0.0f;
    float maxPrayTime = 0.0f;

private:
    Timer prayerTimer;
};

class BehaviorLifestoneRegen : public BehaviorBase {
public:
    // Fine units: near enough to use the lifestone.
    static constexpr float fineUseDistance = 96.0f;

    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::LifestoneRegen; }
    bool shouldRun() override;
    bool shouldContinue() override { return needsHealing(); }
    void end() override;
    void think(float seconds) override;
    bool isUsingObject(const Entity* object) const override;

    bool isUsingLifestone() const { return usingLifestone; }

    // Tuning.
    float maxDistance = 0.0f;

private:
    Entity* lifestone() const;
    bool needsHealing() const;

    bool usingLifestone = false;
};
