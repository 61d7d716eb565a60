#pragma once
// Something an attack sends through the world: an arrow that flies to its
// target and may home in, a lobbed missile, a straight shot that flies until
// it meets something, a ring that grows (or moves) and strikes every enemy
// it passes once, and a beam between two entities that can jump on to
// further victims. It lives in the entity table, moves in its think and
// delivers its damage, status effect and explosion through the combat
// system when it hits. It is never saved.

#include <cstdint>

#include "entities/Entity.h"
#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "items/DamageList.h"

class DatabaseEntry;
class Skill;

enum class ProjectileType : int32_t {
    Normal,
    Ring,
    Beam,
    Lob,
    Straight,
    StraightLob,
    MovingRing,
};
inline constexpr int projectileTypeCount = 7;

class Projectile : public Entity {
public:
    Projectile();
    ~Projectile() override = default;

    // The creation: null without a launcher, for a name without an entry, or
    // when the entity table is full.
    static Projectile* spawn(const String& name, const DamageList& damage, bool weaponAttack, bool skillDamageAttack,
                             Entity* launcher, Entity* target, const Position& place, DatabaseEntry* statusEffect,
                             int statusEffectLevel, float areaRadius, const DamageList& areaDamage,
                             const Skill* launchingSkill, float impactQuake, bool forcedWeaponAttack);

    void load(DatabaseEntry* entry) override;
    void think(float seconds) override;
    void writeKindData(PackedData& stream, Entity* viewer) override;
    bool writesKindData() const override { return true; }
    bool shouldSave() const override { return false; }
    // A flying projectile goes with its launcher and its target, either way.
    bool isNetworkRelevantTo(Entity* viewerPlayer) const override;
    void addRelatedToSendList(Array<Entity*>& list) override;
    static constexpr NetworkObjectType ownKind = NetworkObjectType::Projectile;
    NetworkObjectType kind() const override { return ownKind; }
    static Projectile* cast(Entity* entity) { return kindCast<Projectile>(entity); }

    void setLauncher(Entity* entity);
    void setTarget(Entity* entity);
    void setBeamSource(Entity* entity);
    Entity* getLauncher() const { return launcher.get(); }
    Entity* getTarget() const { return target.get(); }
    void swapEnds();
    // A reversing skill sends the projectile back and adds its share to the
    // multiplier; the lists themselves stay as launched.
    void turnBack(float extraMult);
    float getDamageMult() const { return damageMult; }
    void setStatusEffect(DatabaseEntry* entry, int atLevel) { statusEffect = entry, statusEffectLevel = atLevel; }
    void restartLife(float seconds) { lifeTimer.start(seconds); }
    // A moving player came within touching distance.
    void onSteppedOn(Entity* player);
    Position getAimPoint();
    void launch();
    void hit(Entity* victim);
    bool findVictim(const Position& from, const Position& to, Entity*& victim);
    void launchExplosionProjectile();
    // A beam or chained beam from this projectile's definitions; none without one.
    Projectile* spawnLinked(Entity* from, Entity* victim, bool chain);
    void chainToNext();
    bool isInCone(const Entity* candidate);
    bool hasStruck(const Entity* entity) const;
    int getDamageDealt() const { return damageDealt; }
    int getChainIndex() const { return chainIndex; }
    const Array<SafePtr<Entity>>& getHitList() const { return hitList; }

    float speed = 0.0f;
    // How fast the flight runs against its own speed: an aura of the
    // projectile's surroundings sets it (below 1 slows the shot).
    float speedMult = 1.0f;
    DamageList damage;
    // Applied to every strike, direct or around; 1 until the projectile is turned back.
    float damageMult = 1.0f;
    SafePtr<Entity> beamSource;
    int32_t beamSourceTag = -1;
    SafePtr<Entity> target;
    int32_t targetTag = -1;
    SafePtr<Entity> launcher;
    int32_t launcherTag = -1;
    const Skill* launchingSkill = nullptr;
    DatabaseEntry* statusEffect = nullptr;
    int32_t statusEffectLevel = 0;
    float areaRadius = 0.0f;
    DamageList areaDamage;
    bool weaponAttack = false;
    bool skillDamageAttack = false;
    bool forcedWeaponAttack = false;
    String explosionName;
    int32_t projectileType = int32_t(ProjectileType::Normal);
    Timer lifeTimer;
    bool removeIfNoEnemy = false;
    Timer damageTimer;
    float ringRadius = 0.0f;
    Array<SafePtr<Entity>> hitList;
    Timer chainTimer;
    SafePtr<Projectile> chainRoot;
    int32_t maxChains = 0;
    float chainDistance = 0.0f;
    int32_t chainIndex = 0;
    int32_t hasChained = 0;
    Position startPosition{-1, Vector2(0.0f, 0.0f)};
    Position targetPosition{-1, Vector2(0.0f, 0.0f)};
    float coneDegrees = 0.0f;
    float randomForwardMinDistance = 0.0f;
    float randomForwardMaxDistance = 0.0f;
    bool constantDamage = false;
    float damageTime = 0.0f;
    bool damagePause = false;
    bool startsAtTarget = false;
    bool beamAttack = false;
    DatabaseEntry* beam = nullptr;
    String sourceTag;
    String destTag;
    int32_t damageDealt = 0;
    bool hitsEverything = false;
    bool canHitTorches = false;
    float lobSpeed = 0.0f;
    float verticalSpeed = 0.0f;
    float lobVerticalAccel = 0.0f;
    float halfDistance = 0.0f;
    String explosionProjectile;
    String explosionSpawn;
    bool useOriginalPositions = false;
    float directionChangeChance = 0.0f;
    bool randomEnemyTarget = false;
    bool randomStartDirection = false;
    float turnSpeed = 0.0f;
    float heading = 0.0f;
    bool noDamage = false;
    bool alwaysHit = false;
    float touchDistance = 0.0f;
    String hazardObject;
    String hazardExplosionObject;
    float hazardChance = 0.0f;
    float hazardLifeTime = 0.0f;
    float impactQuake = 0.0f;
    bool useDirectionToTarget = false;
    bool dontExpireInView = false;
    bool fadeOut = false;
    bool dontFindVictims = false;
    int32_t maxStack = 0;
    bool explodeAtEndOfLife = false;
    String steppedOnEffect;

private:
    bool isType(ProjectileType type) const { return projectileType == int32_t(type); }
    DamageList multiplied(const DamageList& list) const;
    void removeThroughQueue();
    bool hasQueuedDelete();
    void fly(float seconds);
    void moveStraight(float seconds);
    void strikeAround(float seconds);
    // The living enemies of the launcher within radius of the centre, edge to edge.
    void findLauncherEnemies(const Position& centre, float radius, bool withTorches, Array<Entity*>& out);
    void makeHazard(const String& name, const Position& place);
    bool firstThink = true;
};
