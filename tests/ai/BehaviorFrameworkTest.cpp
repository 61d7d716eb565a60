// Choosing the current behaviour, reading stacks and their tuning, cloning,
// and the events an actor hands to its behaviours.

#include <cmath>

#include "foundation/EventSystem.h"
#include "tests/ai/BehaviorFixture.h"
#include "tests/foundation/CapturedLog.h"

namespace quellmoor_test {
namespace {

class BehaviorFrameworkTest : public BehaviorFixture {
protected:
    // The entries are wrong on purpose: names in odd case, the misspelt Idel, approach data that
    // does not exist, and idle numbers that are negative, not a number, too large or in reversed
    // order. The default approach entry is what the missing one should fall back to.
    std::string extraEntries() const override
    {
        return "BehaviorStackTestMixed\n{\n    Type BehaviorStack\n    Behavior mElEe\n    Behavior Idel\n"
               "    Behavior ReturnHome\n    Behavior Approach\n    Behavior SLEEP\n}\n"
               "BehaviorDataDefaultApproach\n{\n    Type BehaviorData\n    MaxRange 7\n    MaxOptimalRange 4\n}\n"
               "BehaviorDataTestOddIdle\n{\n    Type BehaviorData\n    MinIdleThinkTime -3\n    MaxIdleThinkTime nan\n"
               "    MinStayStillTime 6\n    MaxStayStillTime 2\n    IdleDistance -5\n    IdleSoundChance 7\n}\n"
               "ArchetypeTestMixed\n{\n    Base ArchetypeFenHound\n    ArchetypeName TestMixed\n    CanBeSpawned 0\n"
               "    BehaviorStack BehaviorStackTestMixed\n    ApproachData BehaviorDataTestMissing\n"
               "    IdleData BehaviorDataTestOddIdle\n    ChaseTime 4\n}\n"
               "MonsterTestMixed\n{\n    Type MonsterType\n    Solid 1\n    Archetype ArchetypeTestMixed\n"
               "    Name \"Mixed\"\n    PluralName \"Mixed\"\n    Rarity Normal\n    MinLevel 1\n    MaxLevel 12\n}\n";
    }

    // An actor driven only by the scripted behaviours a, b and c, in that order.
    Actor* scripted()
    {
        Actor* actor = monster("MonsterFenHound", 10.0f, 10.0f);
        // The hound arrives with the behaviours of its own stack; they have to go so that the log
        // holds only answers from the scripted ones.
        actor->clearBehaviors();
        for (const char* name : {"a", "b", "c"}) {
            // All three write to the same log, so the tests see the order of calls across
            // behaviours and not just within one.
            auto* behavior = new ScriptedBehavior(name, calls);
            behavior->setActor(actor);
            actor->behaviors.push_back(behavior);
        }
        return actor;
    }
    ScriptedBehavior* at(Actor* actor, int index) const
    {
        // The cast is unchecked, so the actor must come from scripted(), and index 0, 1 or 2
        // stands for a, b or c.
        return static_cast<ScriptedBehavior*>(actor->getBehaviors()[size_t(index)]);
    }
    std::vector<std::string> take()
    {
        // Swapping empties the shared log in place. The behaviours hold a reference to it and keep
        // writing there, and the next expectation sees only new calls.
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST_F(BehaviorFrameworkTest, TheFirstWillingBehaviourRunsAndAHigherOneTakesOverInTheSameThink)
{
    Actor* actor = scripted();
    // Two are willing at once, so the result shows that list order decides between them.
    at(actor, 1)->run = at(actor, 2)->run = true;
    actor->driveBehaviors(0.05f);
    EXPECT_EQ(take(), (Calls{"a run", "b run", "b start", "b think"})) << "c, below the choice, is never asked";

    // The current behaviour is questioned first, then only those above it; c, below it and
    // willing, is not asked.
    actor->driveBehaviors(0.05f);
    EXPECT_EQ(take(), (Calls{"b must", "b continue", "a run", "b think"}))
        << "the current one is kept without a restart and never asked to run";

    // The old behaviour ends before the new one starts, and only the new one thinks in this drive.
    at(actor, 0)->run = true;
    actor->driveBehaviors(0.05f);
    EXPECT_EQ(take(), (Calls{"b must", "b continue", "a run", "b end", "a start", "a think"}));
    EXPECT_EQ(actor->getCurrentBehavior(), at(actor, 0));
}

TEST_F(BehaviorFrameworkTest, ABehaviourThatMustContinueHoldsEvenAgainstItsOwnWish)
{
    Actor* actor = scripted();
    at(actor, 2)->run = true;
    actor->selectBehavior();
    // Throws away the calls made while c was chosen, so only the second selection is compared.
    take();
    at(actor, 2)->must = true;
    // Everything else speaks for a change: c would rather stop and a, above it, is willing. A yes
    // to the first question ends the selection before either is asked.
    at(actor, 2)->goOn = false;
    at(actor, 0)->run = true;
    actor->selectBehavior();
    EXPECT_EQ(take(), (Calls{"c must"}));
    EXPECT_EQ(actor->getCurrentBehavior(), at(actor, 2));
}

TEST_F(BehaviorFrameworkTest, ADroppedBehaviourGivesWayToTheNextWillingOneOrToNone)
{
    Actor* actor = scripted();
    at(actor, 0)->run = true;
    actor->selectBehavior();
    take();
    // A behaviour that will not go on is ended first, and then the whole list is asked from the
    // top. It is itself among those asked again, which is why "a run" follows "a end".
    at(actor, 0)->goOn = false;
    at(actor, 0)->run = false;
    at(actor, 2)->run = true;
    actor->selectBehavior();
    EXPECT_EQ(take(), (Calls{"a must", "a continue", "a end", "a run", "b run", "c run", "c start"}));

    at(actor, 2)->goOn = false;
    at(actor, 2)->run = false;
    // Driven rather than only selected, to show that with nobody willing nothing thinks and no
    // behaviour is current.
    actor->driveBehaviors(0.05f);
    EXPECT_EQ(take(), (Calls{"c must", "c continue", "c end", "a run", "b run", "c run"}));
    EXPECT_EQ(actor->getCurrentBehavior(), nullptr);
}

TEST_F(BehaviorFrameworkTest, EventsReachTheCurrentBehaviourAndAreToldToTheOthers)
{
    Actor* actor = scripted();
    at(actor, 1)->run = true;
    actor->selectBehavior();
    take();
    // In the log, "hears" comes from processSimpleEvent and "told" from simpleEventNotification; 4
    // is the number of this event in the enum. The order is that of the list, not the current one
    // first.
    actor->processSimpleEvent(SimpleEvent::PathFindingFailed, nullptr);
    EXPECT_EQ(take(), (Calls{"a told 4", "b hears 4", "c told 4"}));

    // A game event fired at the actor reaches every behaviour; one passed to
    // its behaviour reaches the current one alone.
    actor->fireEventToEffects(Entity::makeEvent(Sentient::successfulHitEvent), true);
    EXPECT_EQ(take(), (Calls{"a event", "b event", "c event"}));
    Event* passed = Entity::makeEvent(Actor::getPassToBehaviorEvent());
    passed->writeInt32(0);
    actor->handleEvent(passed, true);
    EXPECT_EQ(take(), (Calls{"b event"}));
}

TEST_F(BehaviorFrameworkTest, AStackIsReadInOrderAndItsMistakesAreLoggedOnce)
{
    // Capturing begins before the stacks are built and lasts through the spawn, so the check that
    // each mistake is logged once covers both steps.
    CapturedLog log;
    game->buildBehaviorStacks();
    Actor* actor = monster("MonsterTestMixed", 10.0f, 10.0f);
    ASSERT_NE(actor, nullptr);
    Array<ActorBehavior> types;
    for (BehaviorBase* behavior : actor->getBehaviors())
        types.push_back(behavior->getType());
    // The misspelt second name becomes Sleep in its own place, so the five lines of the stack give
    // five behaviours and the order of the rest is kept.
    EXPECT_EQ(types, (Array<ActorBehavior>{ActorBehavior::Melee, ActorBehavior::Sleep, ActorBehavior::ReturnHome,
                                           ActorBehavior::Approach, ActorBehavior::Sleep}))
        << "names match whatever their case; a misspelt one sleeps";
    EXPECT_EQ(log.errors(), (Array<String>{"Unknown ActorBehavior name Idel\n",
                                           "Couldn't find behavior data BehaviorDataTestMissing\n"}));

    // A named data entry that is missing falls back to the default entry.
    auto* approach = behaviorOf<BehaviorApproach>(actor);
    // The values 7 and 4 can only come from BehaviorDataDefaultApproach, as ApproachData names an
    // entry that does not exist.
    EXPECT_EQ(approach->maxRange, 7.0f);
    EXPECT_EQ(approach->maxOptimalRange, 4.0f);
    EXPECT_EQ(behaviorOf<BehaviorMelee>(actor)->chaseTime, 4.0f) << "archetype keys tune every clone";
    // A type whose system is not built yet never wants the actor.
    EXPECT_FALSE(actor->getBehaviors()[2]->shouldRun());
}

TEST_F(BehaviorFrameworkTest, BehaviourDataIsHeldToSaneValues)
{
    game->buildBehaviorStacks();
    MonsterType* mixed = type("MonsterTestMixed");
    ASSERT_NE(mixed, nullptr);
    // Idle tuned from an entry of impossible numbers, on a stack built just for it.
    BehaviorStack stack;
    // The archetype's own stack has no idle behaviour, since it spells the name wrong. The
    // ordinary monster stack is loaded with that archetype instead, so that its IdleData is
    // applied.
    stack.load("BehaviorStackMonster", mixed->archetype);
    BehaviorIdle* idle = nullptr;
    for (BehaviorBase* behavior : stack.getBehaviors())
        if (!idle)
            idle = dynamic_cast<BehaviorIdle*>(behavior);
    ASSERT_NE(idle, nullptr);
    // MinIdleThinkTime was given as -3 and MaxIdleThinkTime as nan.
    EXPECT_EQ(idle->wanderTimer.getMinTime(), 0.0f);
    EXPECT_EQ(idle->wanderTimer.getMaxTime(), 0.0f) << "NaN and negative times read as 0";
    // The entry gives a minimum of 6 and a maximum of 2; the two trade places.
    EXPECT_EQ(idle->pauseTimer.getMinTime(), 2.0f);
    EXPECT_EQ(idle->pauseTimer.getMaxTime(), 6.0f) << "a range given upside down is turned round";
    // A distance of -5 is raised to 0, and below a chance of 7 is cut to 1, the top of its range.
    EXPECT_EQ(idle->idleDistance, 0.0f);
    EXPECT_EQ(idle->idleSoundChance, 1.0f);
}

TEST_F(BehaviorFrameworkTest, EachActorGetsItsOwnClonesTunedLikeThePrototypes)
{
    Actor* first = monster("MonsterFenHound", 10.0f, 10.0f);
    Actor* second = monster("MonsterFenHound", 20.0f, 10.0f);
    // Both actors carry the full stack, so the lookups below find a melee in each.
    ASSERT_EQ(first->getBehaviors().count(), 6);
    ASSERT_EQ(second->getBehaviors().count(), 6);
    BehaviorMelee* a = behaviorOf<BehaviorMelee>(first);
    BehaviorMelee* b = behaviorOf<BehaviorMelee>(second);
    // Different objects with equal tuning: a change to one actor's clone must not reach the
    // other's.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getActor(), first);
    EXPECT_EQ(b->getActor(), second);
    EXPECT_EQ(a->chaseTime, b->chaseTime);
    EXPECT_GT(a->chaseTime, 0.0f) << "starter monsters give up a long chase";

    // Run-time state stays apart: only the first one swings.
    Player* player = sturdyPlayer(11.0f, 10.0f);
    // The second hound gets no enemy and is not driven, so a timer running on it could only come
    // from state shared between the clones.
    hate(first, player);
    first->driveBehaviors(0.05f);
    EXPECT_TRUE(a->getAttackTimer().isActive());
    EXPECT_FALSE(b->getAttackTimer().isActive());
}

TEST_F(BehaviorFrameworkTest, TheFactoryMakesEveryTypeAndSleepsForAValueOutsideThem)
{
    // Goes through the enum by number, so a type added without a factory case of its own fails
    // here. The clone must report the same type as its source, and the caller deletes both.
    for (int i = 0; i < actorBehaviorCount; ++i) {
        BehaviorBase* behavior = createBehavior(ActorBehavior(i));
        EXPECT_EQ(int(behavior->getType()), i);
        BehaviorBase* clone = cloneBehavior(behavior);
        EXPECT_EQ(int(clone->getType()), i);
        delete clone;
        delete behavior;
    }
    // Created after the loop, so the single error counted below belongs to the value out of range.
    CapturedLog log;
    // The count is the first number past the last type. The factory still returns a usable object,
    // so callers need no null check for a bad value.
    BehaviorBase* odd = createBehavior(ActorBehavior(actorBehaviorCount));
    EXPECT_EQ(odd->getType(), ActorBehavior::Sleep);
    EXPECT_EQ(log.errors().count(), 1);
    delete odd;
    EXPECT_EQ(cloneBehavior(nullptr), nullptr);
}

TEST_F(BehaviorFrameworkTest, TheDebugLinesNameTheCurrentBehaviour)
{
    Actor* actor = monster("MonsterFenHound", 10.0f, 10.0f);
    Player* player = sturdyPlayer(11.0f, 10.0f);
    CapturedLog log;
    actor->printDebugInfo();
    ASSERT_FALSE(log.lines.empty());
    // Nothing has driven the actor yet, so no behaviour has been chosen.
    EXPECT_EQ(log.lines[0].text, "Current behavior: None\n");
    hate(actor, player);
    actor->driveBehaviors(0.05f);
    // Emptied so that index 0 is again the first line of the next printout, and not a line logged
    // while driving.
    log.clear();
    actor->printDebugInfo();
    // Guards the two index accesses below, since the enemy line follows the line with the
    // behaviour's name.
    ASSERT_GE(log.lines.count(), 2);
    EXPECT_EQ(log.lines[0].text, "Current behavior: Melee\n");
    EXPECT_EQ(log.lines[1].text, formatString("  Current enemy: %d\n", player->entityNumber));
}

}  // namespace
}  // namespace quellmoor_test
