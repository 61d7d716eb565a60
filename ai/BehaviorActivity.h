#pragma once
// Activity: now and then a town NPC standing in town, with no player talking
// to it, picks an activity by weight and its partners (a target NPC or the
// nearest player, and a third party), may walk to the target, and runs the
// outcome once or several times: happiness, money and opinions change,
// effects and quests start, and a proposal, a divorce, a gamble or a theft
// may take place.

#include "ai/Behavior.h"
#include "entities/Actor.h"
#include "foundation/SafePtr.h"

class Activity;
class Player;

class BehaviorActivity : public BehaviorBase {
public:
    enum class Phase { Approach, Perform };
    // Fine units: a partner this near is reached; legs of the walk are at most this long.
    static constexpr float fineReachDistance = 100.0f;
    static constexpr float fineLegLength = 250.0f;
    static constexpr int legRings = 8;
    static constexpr int maxPathFailures = 9;

    BehaviorActivity();
    void copyFrom(const BehaviorBase* prototype) override;
    void processBehaviorData(DatabaseEntry* entry) override;
    ActorBehavior getType() const override { return ActorBehavior::Activity; }
    bool shouldRun() override;
    bool shouldContinue() override;
    void start() override;
    void end() override;
    void think(float seconds) override;
    void processSimpleEvent(SimpleEvent event, Entity* other) override;

    // The state a run leaves, for the world's questions and the tests.
    const Activity* getActivity() const { return activity; }
    Phase getPhase() const { return phase; }
    Entity* getTarget() const;
    Actor* getTargetNpc() const { return target.get(); }
    Actor* getThirdParty() const { return thirdParty.get(); }
    const Timer& getActivityTimer() const { return activityTimer; }
    const Timer& getContinueTimer() const { return continueTimer; }
    int getPathFailures() const { return pathFailures; }

    // The choices, open to the tests.
    Activity* pickActivity() const;
    bool isActivityAllowed(const Activity* candidate, bool withPartners) const;
    float getCandidateWeight(Actor* candidate, bool forTarget) const;
    Actor* findMarriagePartner() const;

    // Tuning.
    float activityTime = 0.0f;
    Array<int> minHappyLevels;
    Array<float> happyActivityChances;

private:
    void resetActivityTimer();
    Actor* pickTarget();
    Actor* pickThirdParty();
    Player* pickTargetPlayer();
    Actor* pickPartner(bool forTarget) const;
    void walkToward(Entity* goal);
    void approach();
    void perform();
    void doMarriage();
    void doDivorce();
    void doTheft();
    void doGamble();
    void applyRivalReactions();
    // "dmg <entity> <text>" to the players within sight of the NPC.
    // The text goes out behind prefix, written into the messages' kept line.
    void floatText(Entity* over, const char* text, const char* prefix = "") const;

    Activity* activity = nullptr;
    Phase phase = Phase::Perform;
    Timer activityTimer;
    Timer continueTimer;
    SafePtr<Actor> target;
    SafePtr<Actor> thirdParty;
    SafePtr<Player> targetPlayer;
    bool targetWanted = false;
    bool thirdPartyWanted = false;
    bool targetIsPlayer = false;
    int pathFailures = 0;
    bool pathDone = true;
};

// The actor gains (or loses, for a negative factor) the factor times the
// expected money for its level, rounded at random.
void addMoneyForLevel(Actor* actor, float factor);
