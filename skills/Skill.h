#pragma once
// The server's skill object, held by a sentient's skill list: the use check
// with its result codes and messages, and the pacing of computer-run owners.

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "skills/SkillBase.h"

// The answer of the use check, in the order the check tests them.
enum class SkillUseResult : int {
    Usable = 0,
    NotReady = 1,  // no user or definition, or a paced owner not ready
    Busy = 2,      // animation, pending use, morale or health share
    Dead = 3,
    NotLearned = 4,
    Reusing = 5,
    NotEnoughPower = 6,
    NotEnoughStamina = 7,
    NeedsEnemy = 8,
    NeedsDeadBody = 9,
    NeedsLockableObject = 10,
    CombatOnly = 11,
    OutOfRange = 12,
    MissingState = 13,
    Blocked = 14,
    SpellsBlocked = 15,
    Requirements = 16,
    CantSee = 17,
    InViewOfEnemies = 18,
    NotEdible = 19,
};

// Where a use stands: a new one, the return after a cast time, or the
// animation marker and every triggered use.
enum class SkillUseStage : int {
    New = 0,
    AfterCast = 1,
    Triggered = 2,
};

class DamageList;
class DatabaseEntry;
class Entity;
class Event;
class StatusEffectBase;

class Skill : public SkillBase {
public:
    Skill();
    ~Skill() override = default;

    void think(float seconds) override;
    void setParent(Sentient* newOwner) override;
    // A level outside 1 .. the definition's maximum (which can arrive from a
    // joining character or a file) does nothing.
    void applyLevel(int level) override;
    virtual void updatePassiveEffect() { updatePassiveEffect(getCurrentLevel() > 0); }

    // Changes nothing. force skips every test after the first.
    SkillUseResult checkUse(Sentient* user, Entity* target, SkillUseStage stage, bool force) const;
    // The message of a code, to the user; codes 1, 2 and unknown ones send nothing.
    static void showUseFailure(Sentient* user, SkillUseResult code);
    // The text and kind of that message; false when the code has none.
    static bool getUseFailureMessage(const Sentient* user, SkillUseResult code, String& text, int& kind);

    void startUseCheckTimer();
    void updateUseCheck(float seconds);
    bool isUseCheckReady() const { return useCheckReady; }

    // The animation a use plays; a basic attack plays the user's weapon attack.
    const String& getAnimationName() const;
    String getAnimationName(const Sentient* user) const;

    // ---- Using (SkillUse.cpp) ----
    // Results of perform.
    static constexpr int performFailed = 0, performDone = 1, performScheduled = 2, performAlreadyWaiting = 3;
    // Timing of a use: a cast time, an animation marker, or at once.
    static constexpr int useModeCast = 1, useModeMarker = 2, useModeAtOnce = 3;
    // Checks, then schedules or performs; pays, starts the reuse timer and
    // tells a player's client on success. The target is any entity the
    // skill's kind of target allows (a lockable object is no sentient).
    void use(Sentient* user, Entity* target, SkillUseStage stage, bool force);
    int perform(Sentient* user, Entity* target, SkillUseStage stage, bool force);
    int getUseMode(SkillUseStage stage, Sentient* user) const;
    float getTotalTime(Sentient* user) const;
    float getCastTime(Sentient* user) const;
    float getAnimationTime(Sentient* user) const;
    int getPowerCost(Sentient* user) const;
    void sendUsedSkill(Sentient* user, bool success) const;
    // The delayed use a user's "UseSkill" event carries: (skill index, target
    // given, target, timing mode).
    static void useFromEvent(Sentient* user, Event* event);
    int getCurrentLevel() const;

    // ---- Moving what a use reaches (SkillMovement.cpp) ----
    // The user's aimed point when it lies on the user's level within the
    // skill's MaxRange (a level's width when 0) and, when asked, in clear line.
    bool getAimedPoint(const Sentient* user, bool needsClearLine, Position& out) const;
    // Blink, Teleport, TeleportDown or TeleportRandom, the first that is set.
    void moveEntity(Entity* entity);

    // ---- What a use does (SkillEffectsHostile.cpp, SkillEffectsFriendly.cpp,
    // SkillEffectsOther.cpp, SkillSummons.cpp) ----
    // Whether the entity suits the kind of target the skill needs, for a
    // player's request.
    bool acceptsTarget(const Entity* entity) const;
    // Hostile effects on every gathered enemy; true when any was gathered.
    bool applyToEnemies(Sentient* user, Entity* target, bool& stole);
    void gatherEnemies(Sentient* user, Entity* target, Array<Entity*>& out);
    bool isValidTarget(const Sentient* user, const Entity* entity) const;
    void getDamage(Sentient* user, DamageList& out) const;
    float getHateChange(Sentient* user) const;
    float getSilentHateChange(Sentient* user) const;
    float getReduceAllHate(Sentient* user) const;
    // The projectile made, or null.
    Entity* fireProjectile(Sentient* user, Entity* target, const Position& aimPoint, bool extra);
    void reverseProjectiles(Sentient* user);
    void consumeStates(Sentient* user, Entity* other) const;
    // Friendly effects on every gathered friend; true when any was gathered.
    bool applyFriendlyEffects(Sentient* user, Entity* target);
    void gatherFriends(Sentient* user, Entity* target, Array<Entity*>& out);
    int getHeal(Sentient* user, const Entity* target) const;
    // The steps of a use after the target groups, in their order.
    void applyOtherEffects(Sentient* user, Entity* target, Entity* resolved);
    void rerollPowerups(Sentient* user, int tries);
    // The surroundings of a use (SkillWorldEffects.cpp); traps call them with
    // their own skill.
    void alertFaction(Sentient* user);
    void changeMorale(Sentient* user);
    void spawnObject(Sentient* user);
    void startAreaEffect(const Position& place);
    void applyWind(const Position& place);
    void shutDoors(const Position& place);
    void lockDoors(const Position& place);
    bool hasMonsterSpawn() const;
    bool hasWind() const;
    bool shutsDoors() const;
    // Summoning and raising.
    void spawnMonsters(Sentient* user, Entity* enemy, Entity* place);
    void setupSummonedMonster(Sentient* monster, Entity* summoner);
    bool raiseDeadTarget(Sentient* user, Sentient* target);
    void raiseCorpse(Entity* corpse, Entity* summoner);
    void createCorpseItem(Entity* corpse, int level);
    static int countFollowers(const Sentient* summoner, const DatabaseEntry* entry, bool includeDead);
    static Sentient* despawnWeakestFollower(Sentient* summoner, const DatabaseEntry* monsterType,
                                            const Array<Sentient*>& chosen);
    void despawnFollowerTypes(Sentient* summoner);
    static void findFollowersWithEffect(const Sentient* summoner, const String& effectName, bool includeDead,
                                        Array<Sentient*>& out);

    // ---- Passive skills and the owner's modifiers (SkillPassive.cpp) ----
    void updatePassiveEffect(bool keep);
    // A tick: nothing at level 0, else the timers and a passive skill's effect kept at its level.
    void thinkAndKeepPassive(float seconds);
    // Has a definition, its weapon and is learned by the owner.
    bool isUsableBy(const Sentient* owner) const;
    void addStatChange(const Sentient* owner, int stat, int phase, int& value) const;
    float getStatMult(const Sentient* owner, int stat) const;
    void addDefendingDynamicStatChange(const Sentient* owner, int phase, DynamicStat stat, float& value) const;
    float getDefendingDynamicStatMult(const Sentient* owner, DynamicStat stat) const;
    bool allowsItemRequirement(const Sentient* owner, ItemRequirementType kind) const;
    void addStatDamage(const Sentient* owner, int kind, DamageList& list) const;
    float getMaxDamageMult(const Sentient* owner, bool flag) const;
    void addDynamicStatChange(bool active, Sentient* owner, const Skill* skill, const StatusEffectBase* effect,
                              int phase, DynamicStat stat, float& value) const;
    float getDynamicStatMult(bool active, const Sentient* owner, const Skill* skill, const StatusEffectBase* effect,
                             DynamicStat stat) const;
    // A usable passive skill that enhances no skill or effect in particular:
    // its dynamic changes and multipliers count whenever the owner asks with
    // neither a skill nor an effect in use.
    bool countsWithoutUse(const Sentient* owner) const;
    void applySummonEnhancements(Sentient* summoner, Entity* monster) const;
    // A value of the definition through the owner's dynamic stat for this skill.
    float modifyByOwner(Sentient* owner, DynamicStat kind, float value) const;

    // ---- Computer-run owners (SkillPriorities.cpp) ----
    void evaluatePriority(Sentient* owner);
    Entity* getAITarget(Sentient* owner);
    Sentient* findLowestHealthAlly(Sentient* owner) const;
    Sentient* findBuffTarget(Sentient* owner) const;

    Sentient* getOwnerSentient() const { return ownerSentient; }
    float priority = 0.0f;

protected:
    // The gains of a level in range; filled by the passive skill rules.
    virtual void applyLevelGains(int level);

    // The effects of a use in their order; false when a required one reached nobody.
    bool applyEffects(Sentient* user, Entity* target, Entity* resolved);
    // Effect groups, each its own set of rules: hostile, friendly, raising the
    // dead, and the rest (area, summons, projectiles, movement, sounds).
    virtual bool applyToEnemies(Sentient* user, Entity* target);
    virtual bool applyToFriends(Sentient* user, Entity* target);
    virtual bool raiseTarget(Sentient* user, Entity* target);
    virtual void runOtherEffects(Sentient* user, Entity* target, Entity* resolved);
    static void destroyBody(Entity* target);
    static float getAnimationLength(const Sentient* user, const String& name);
    // The attitude of the user's faction towards the entity, 0 hate .. 4 love.
    virtual int getAttitude(const Sentient* user, const Entity* entity) const;
    // What the last hostile effects stole, for the sound of the use.
    bool stoleOnUse = false;

private:
    // The tests of checkUse in three runs, in its order: those before the
    // looks along the ground, the looks, and those after. Each answers
    // Usable when all of its own pass.
    SkillUseResult checkUseStart(Sentient* user, SkillUseStage stage) const;
    SkillUseResult checkUseSight(Sentient* user, Entity* target) const;
    SkillUseResult checkUseRest(Sentient* user, Entity* target, SkillUseStage stage) const;

    Timer useCheckTimer;
    bool useCheckReady = true;
    Sentient* ownerSentient = nullptr;
};
