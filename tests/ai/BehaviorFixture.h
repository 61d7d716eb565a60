#pragma once
// The actor fixture with what the behaviour tests share: a sturdy monster or
// player at a place, an actor's behaviour of a type, and a behaviour that
// answers as the test scripts it and writes down every call it gets.

#include <string>
#include <vector>

#include "ai/Behavior.h"
#include "ai/BehaviorFighting.h"
#include "ai/BehaviorIdle.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {

class ScriptedBehavior : public BehaviorBase {
public:
    ScriptedBehavior(std::string label, std::vector<std::string>& calls) : name(std::move(label)), log(calls) {}
    void copyFrom(const BehaviorBase* prototype) override { (void)prototype; }
    ActorBehavior getType() const override { return ActorBehavior::Idle; }
    bool shouldRun() override { return note("run", run); }
    bool shouldContinue() override { return note("continue", goOn); }
    bool mustContinue() override { return note("must", must); }
    void start() override { log.push_back(name + " start"); }
    void end() override { log.push_back(name + " end"); }
    void think(float seconds) override { (void)seconds, log.push_back(name + " think"); }
    void processSimpleEvent(SimpleEvent event, Entity* other) override
    {
        (void)other, log.push_back(name + " hears " + std::to_string(int(event)));
    }
    void simpleEventNotification(SimpleEvent event, Entity* other) override
    {
        (void)other, log.push_back(name + " told " + std::to_string(int(event)));
    }
    void handleEvent(Event* event) override { (void)event, log.push_back(name + " event"); }

    bool run = false;
    bool goOn = true;
    bool must = false;

private:
    bool note(const char* question, bool answer)
    {
        log.push_back(name + " " + question);
        return answer;
    }
    std::string name;
    std::vector<std::string>& log;
};

class BehaviorFixture : public ActorFixture {
protected:
    Actor* monster(const char* typeName, float x, float y)
    {
        Actor* actor = spawnActor(typeName, 3, x, y);
        if (actor) {
            actor->maxHealth = actor->health = 1000000;
            actor->setAwake(true);
        }
        return actor;
    }
    Player* sturdyPlayer(float x, float y)
    {
        Player* player = joinPlayer("ClassWarden", x, y);
        if (player)
            player->maxHealth = player->health = 1000000;
        return player;
    }
    // The actor hates the target and takes it as its enemy at once.
    static void hate(Actor* actor, Entity* target)
    {
        actor->addHate(target, 1.0f, 0);
        actor->chooseTarget(0.0f);
    }
    template <typename T>
    static T* behaviorOf(Actor* actor)
    {
        for (BehaviorBase* behavior : actor->getBehaviors())
            if (T* found = dynamic_cast<T*>(behavior))
                return found;
        return nullptr;
    }
    static void moveTo(Entity* entity, float x, float y)
    {
        entity->setPosition(Position(entity->position.level, Vector2(x, y)));
        entity->setGridPosition(entity->position);
    }
};

}  // namespace quellmoor_test
