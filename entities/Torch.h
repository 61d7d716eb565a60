#pragma once
// A light source: it flickers, may flicker out, is blown out by wind and
// rain, lit by fire and put out by ice, is switched by use, and a breakable
// one turns into a broken chest when destroyed.

#include "entities/Entity.h"
#include "foundation/Color.h"
#include "foundation/Stats.h"
#include "rules/GameBase.h"

class Torch : public Entity {
public:
    Torch();
    ~Torch() override = default;
    // A torch of the definition at place, added to the game; null when the
    // definition does not exist or no slot is free.
    static Torch* create(const String& entryName, const Position& place);
    static Torch* cast(Entity* entity) { return kindCast<Torch>(entity); }

    // Entity operations.
    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    bool canBeAttacked() const override { return breakable; }
    void initForLevel(int levelNumber) override;
    void takeHit(const Hit& hit) override;
    void onDamageType(Entity* source, int amount, DamageType type) override;
    bool showDamage() const override { return false; }
    void finishUse(Entity* user) override;
    void writeWorldData(PackedData& stream) override;
    void readWorldData(int version, PackedData& stream) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Torch;
    NetworkObjectType kind() const override { return ownKind; }

    // Light.
    void updateLight();
    void setLit(bool value);
    bool isLit() const { return lit; }
    // Wind of that strength blows out a torch it is strong enough for.
    void applyWind(float strength);

    // A broken torch leaves a chest of its BreakLikeChest definition that
    // breaks at once for the attacker and gives its loot; null when none was made.
    Entity* replaceWithChest(Entity* attacker);

    // Fields, in declaration order. The light colour and strength of the
    // definition are kept apart from the entity's current light.
    bool lit = true;
    Color baseLightColor;
    float baseLightFalloff = 0.0f;
    Timer flickerTimer;
    float flickerTime = 0.0f;
    float flickerIntensity = 0.0f;
    float flickerMaxDistance = 0.0f;
    float flickerOutChance = 0.0f;
    Timer weatherTimer;
    float weatherTime = 0.0f;
    float maxWind = 0.0f;
    float maxRain = 0.0f;
    bool affectedByFire = false;
    bool affectedByIce = false;
    float startOffChance = 0.0f;
    bool breakable = false;
    String breakLikeChest;
};
