#pragma once
// The prototype behaviour stacks of the monster archetypes: one per archetype
// that names a "BehaviorStack", read once the rules are loaded. An actor gets
// clones of its archetype's stack, or no behaviours.

#include <memory>

#include "foundation/Containers.h"

class Actor;
class BehaviorBase;
class BehaviorStack;
class MonsterArchetype;

class BehaviorStacks {
public:
    BehaviorStacks();
    ~BehaviorStacks();
    BehaviorStacks(const BehaviorStacks&) = delete;
    BehaviorStacks& operator=(const BehaviorStacks&) = delete;

    void build();
    void apply(const MonsterArchetype* archetype, Actor* actor, Array<BehaviorBase*>& out) const;

private:
    Array<std::unique_ptr<BehaviorStack>> stacks;
};
