/*
 * Loads one prototype stack for each archetype whose database entry names one, and instantiates
 * the matching one for an actor. build() fills the list that apply() searches, so apply() adds
 * nothing before it, and a second build() drops the earlier prototypes.
 */
#include "game/BehaviorStacks.h"

#include "ai/Behavior.h"
#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"

// Defined here because destroying the unique_ptr list needs the complete BehaviorStack, which the
// header only declares.
BehaviorStacks::BehaviorStacks() = default;
BehaviorStacks::~BehaviorStacks() = default;

void BehaviorStacks::build()
{
    stacks.clear();
    const GameRules* rules = GameRules::instance();
    for (int i = 0; i < rules->getNumMonsterArchetypes(); ++i) {
        const MonsterArchetype* archetype = rules->getMonsterArchetype(i);
        const DatabaseEntry* entry = archetype ? archetype->getEntry() : nullptr;
        const String& stackName = entry ? entry->getString("BehaviorStack") : String();
        if (stackName.empty())
            continue;
        auto stack = std::make_unique<BehaviorStack>();
        stack->load(stackName, archetype);
        stacks.push_back(std::move(stack));
    }
}

void BehaviorStacks::apply(const MonsterArchetype* archetype, Actor* actor, Array<BehaviorBase*>& out) const
{
    if (!archetype)
        return;
    for (const std::unique_ptr<BehaviorStack>& stack : stacks)
        if (stack->getArchetype() == archetype) {
            stack->instantiate(actor, out);
            return;
        }
}
