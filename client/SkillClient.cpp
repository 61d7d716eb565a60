/*
 * Places the skills of a tree on the menu and keeps the state of the local player's skills. A
 * refresh fills the grid of places from a flat array of definitions, relinks the skills when a
 * definition changed, then takes the levels from the statistics. Costs, reuse times and
 * descriptions are afterwards asked of the definition, mostly at that stored level, so they are as
 * current as the last refresh. A place without a definition answers zero or false.
 */
#include "client/SkillClient.h"

#include "skills/SkillChain.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillDescription.h"
#include "skills/StatusEffectDefinition.h"

// Base costs of 1, 1 and 3 make two groups: the first two skills get 1/3 and 2/3 across and 1/3
// down, the third 1/2 across and 2/3 down. The skills need not be sorted by cost; within a group
// they keep their array order.
void layoutSkillTree(const SkillDefinition* const* skills, int count, SkillPlace* places)
{
    // A tree is short (20 places), so the counts are taken by walking it.
    int groups = 0;
    for (int i = 0; i < count; ++i) {
        if (!skills[i])
            continue;
        // Stays true only when no earlier skill has this base cost, so each distinct cost adds one
        // group.
        bool first = true;
        for (int j = 0; j < i && first; ++j)
            first = !(skills[j] && skills[j]->BaseCost == skills[i]->BaseCost);
        groups += first ? 1 : 0;
    }
    for (int i = 0; i < count; ++i) {
        places[i] = SkillPlace();
        const SkillDefinition* skill = skills[i];
        if (!skill || groups == 0)
            continue;
        int before = 0, inGroup = 0, lowerGroups = 0;
        for (int j = 0; j < count; ++j) {
            const SkillDefinition* other = skills[j];
            if (!other)
                continue;
            if (other->BaseCost == skill->BaseCost) {
                ++inGroup;
                before += j < i ? 1 : 0;
            } else if (other->BaseCost < skill->BaseCost) {
                // Count each smaller cost once: at its first skill.
                bool first = true;
                for (int k = 0; k < j && first; ++k)
                    first = !(skills[k] && skills[k]->BaseCost == other->BaseCost);
                lowerGroups += first ? 1 : 0;
            }
        }
        // The added ones keep both fractions strictly between 0 and 1, clear of the menu's edges.
        places[i].positionInGroup = float(before + 1) / float(inGroup + 1);
        places[i].groupPosition = float(lowerGroups + 1) / float(groups + 1);
    }
}

// ---------------------------------------------------------------- the replicas

int SkillClient::getLevelStatIndex(bool ownSlot) const
{
    return skillChainLevelStatIndex(this, ownSlot);
}

void SkillClient::clearUsePending(bool used)
{
    // Settled even when the skill did not go off; otherwise the request would stay pending with no
    // reuse time to show for it.
    usePending = false;
    if (used)
        startReuseTimer();
}

void SkillClient::startReuseTimer()
{
    if (definition)
        reuseTimer.start(definition->getReuseTime(level));
}

float SkillClient::getReuseFraction() const
{
    if (!definition || !reuseTimer.isActive() || reuseTimer.isExpired())
        return 0.0f;
    // The total is taken at the present level, not the one the timer started with. With 3 of 12
    // seconds left the result is 0.25; a zero reuse time must not reach the division.
    const float total = definition->getReuseTime(level);
    return total > 0.0f ? reuseTimer.getRemaining() / total : 0.0f;
}

void SkillClient::getDescription(const Stats& stats, const CharacterClass* characterClass, String& text) const
{
    if (definition)
        appendSkillDescription(*definition, stats, characterClass, getLevelStatIndex(false), false, text);
}

int SkillClient::getPowerCost() const
{
    return definition ? definition->getPower(level) : 0;
}

int SkillClient::getMaxLevel() const
{
    return definition ? definition->getMaxLevel() : 0;
}

bool SkillClient::needsEnemy() const
{
    return definition && definition->NeedsEnemy;
}
bool SkillClient::needsDeadBody() const
{
    return definition && definition->NeedsDeadBody;
}
bool SkillClient::needsLockableObject() const
{
    return definition && definition->NeedsLockAbleObject;
}
bool SkillClient::hasStateRequirements() const
{
    return definition && definition->RequiredEntityStateOne != 0;
}

bool SkillClient::needsDistractedEnemy() const
{
    // One bit for each degree of distraction; a requirement on any one of them is enough.
    const uint32_t distracted = (1u << unsigned(EntityState::EnemyMinorDistraction)) |
                                (1u << unsigned(EntityState::EnemyDecentDistraction)) |
                                (1u << unsigned(EntityState::EnemyMajorDistraction));
    return definition && (definition->RequiredEntityStateOne & distracted) != 0;
}

bool SkillClient::distracts() const
{
    return definition && definition->statusEffect && definition->statusEffect->isDistracting();
}

bool SkillClient::causesCombatPercents() const
{
    if (!definition)
        return false;
    // Multipliers are probed at level 1, so the answer does not depend on the player's level.
    for (DynamicStat stat : {DynamicStat::CriticalHit, DynamicStat::CriticalHeal, DynamicStat::MagicCriticalHit,
                             DynamicStat::CrushingBlow, DynamicStat::MagicCrushingBlow, DynamicStat::DeepWounds})
        if (definition->getDynamicStatMult(1, stat) > 0.0f)
            return true;
    const StatusEffectBase* effect = definition->statusEffect;
    return effect && (effect->causesCriticalHit() || effect->causesCrushingBlow() || effect->causesDeepWounds());
}

void SkillListClient::refresh(const SkillDefinition* const* definitions, const Stats& stats)
{
    bool changed = false;
    for (int tree = 0; tree < treeCount; ++tree)
        for (int slot = 0; slot < slotCount; ++slot) {
            SkillClient& skill = skills[tree][slot];
            // The array is flat, tree after tree: tree 2, slot 5 is element 45.
            const SkillDefinition* definition = definitions[tree * slotCount + slot];
            if (skill.definition == definition)
                continue;
            // A whole new object also drops the old link and level, so nothing of the former skill
            // survives in the place.
            skill = SkillClient();
            skill.definition = definition;
            skill.treeIndex = tree;
            skill.slotIndex = slot;
            changed = true;
        }
    // Must come before the levels are read, because the level statistic is found through the
    // links.
    if (changed)
        linkSkills();
    // Runs on every refresh, since the statistics can change while the definitions stay the same.
    for (auto& tree : skills)
        for (SkillClient& skill : tree) {
            skill.level = skill.definition ? skill.definition->getLevelFromStats(stats, skill.getLevelStatIndex(false))
                                           : 0;
        }
}

void SkillListClient::update(float seconds)
{
    for (auto& tree : skills)
        for (SkillClient& skill : tree)
            if (skill.getDefinition())
                skill.think(seconds);
}

SkillClient* SkillListClient::findSkill(int tree, int slot)
{
    if (tree < 0 || tree >= treeCount || slot < 0 || slot >= slotCount || !skills[tree][slot].getDefinition())
        return nullptr;
    return &skills[tree][slot];
}

const SkillClient* SkillListClient::findSkill(int tree, int slot) const
{
    return const_cast<SkillListClient*>(this)->findSkill(tree, slot);
}

void SkillListClient::stopReuseTimers()
{
    // Only the timers stop; a pending use stays pending.
    for (auto& tree : skills)
        for (SkillClient& skill : tree)
            skill.clearReuseTimer();
}

void SkillListClient::linkSkills()
{
    // A link names the entry of another skill of the player's trees.
    for (auto& tree : skills)
        for (SkillClient& skill : tree) {
            // Cleared first, as the old link may point to a place that now holds another skill. It
            // also lets the test below keep the first match, in tree and then slot order.
            skill.linkedSkill = nullptr;
            const SkillDefinition* definition = skill.definition;
            if (!definition || definition->Linked.empty())
                continue;
            for (auto& other : skills)
                for (const SkillClient& candidate : other)
                    if (!skill.linkedSkill && candidate.definition &&
                        candidate.definition->getEntryName() == definition->Linked)
                        skill.linkedSkill = &candidate;
        }
}
