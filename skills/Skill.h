#pragma once
// The server's skill object, held by a sentient's skill list: the use check
// with its result codes and messages, and the pacing of computer-run owners.

#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "foundation/String.h"
#include "skills/SkillBase.h"

// The answer of the use check, in the order the check tests them.
enum class SkillUseResult : int {
    Usable = 0,
    NotReady = 1,           // no user or definition, or a paced owner not ready
    Busy = 2,               // animation, pending use, morale or health share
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

class Entity;
class Event;

class Skill : public SkillBase {
public:
    Skill();
    ~Skill() override = default;

    void think(float seconds) override;
    void setParent(Sentient* newOwner) override;
    // A level outside 1 .. the definition's maximum (which can arrive from a
    // joining character or a file) does nothing.
    void applyLevel(int level) override;
    virtual void updatePassiveEffect() {}

    // Changes nothing. force skips every test after the first.
    SkillUseResult checkUse(Sentient* user, Sentient* target, SkillUseStage stage, bool force) const;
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

    // ---- Using ----
    // Results of perform.
    static constexpr int performFailed = 0, performDone = 1, performScheduled = 2, performAlreadyWaiting = 3;
    // Timing of a use: a cast time, an animation marker, or at once.
    static constexpr int useModeCast = 1, useModeMarker = 2, useModeAtOnce = 3;
    // Checks, then schedules or performs; pays, starts the reuse timer and
    // tells a player's client on success.
    void use(Sentient* user, Sentient* target, SkillUseStage stage, bool force);
    int perform(Sentient* user, Sentient* target, SkillUseStage stage, bool force);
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

    // ---- Moving what a use reaches ----
    // The user's aimed point when it lies on the user's level within the
    // skill's MaxRange (a level's width when 0) and, when asked, in clear line.
    bool getAimedPoint(const Sentient* user, bool needsClearLine, Position& out) const;
    // Blink, Teleport, TeleportDown or TeleportRandom, the first that is set.
    void moveEntity(Entity* entity);

    Sentient* getOwnerSentient() const { return ownerSentient; }
    float priority = 0.0f;

protected:
    // The gains of a level in range; filled by the passive skill rules.
    virtual void applyLevelGains(int level) { (void)level; }

    // The effects of a use in their order; false when a required one reached nobody.
    bool applyEffects(Sentient* user, Sentient* target, Sentient* resolved);
    // Effect groups, each its own set of rules: hostile, friendly, raising the
    // dead, and the rest (area, summons, projectiles, movement, sounds).
    virtual bool applyToEnemies(Sentient* user, Sentient* target);
    virtual bool applyToFriends(Sentient* user, Sentient* target);
    virtual bool raiseTarget(Sentient* user, Sentient* target);
    virtual void runOtherEffects(Sentient* user, Sentient* target, Sentient* resolved);
    static void destroyBody(Sentient* target);
    static float getAnimationLength(const Sentient* user, const String& name);

private:
    Timer useCheckTimer;
    bool useCheckReady = true;
    Sentient* ownerSentient = nullptr;
};
