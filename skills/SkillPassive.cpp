// A skill acting on its owner when nobody uses it: the status effect a
// passive skill keeps up, the gains of a raised level, what learned skills
// add to the owner's values, and the owner's modifiers of a skill's values.

#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "items/DamageList.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "skills/StatusEffectDefinition.h"

namespace {

// The owner's effect of that entry that the owner gave itself; null when none.
StatusEffect* findOwnEffect(const Sentient* owner, const DatabaseEntry* entry)
{
    // The source must match too: the same effect given by someone else doesn't count as the
    // owner's own.
    for (StatusEffect* effect : owner->getStatusEffectList())
        if (effect && effect->getEntry() == entry && effect->getSource() == owner)
            return effect;
    return nullptr;
}

}  // namespace

// Level 0 ends the call before anything advances. A negative level still thinks and updates the
// use check, but takes the owner's own effect away instead of keeping it up.
void Skill::thinkAndKeepPassive(float seconds)
{
    const int level = getCurrentLevel();
    if (level == 0)
        return;
    SkillBase::think(seconds);
    updateUseCheck(seconds);
    Sentient* holder = ownerSentient;
    DatabaseEntry* entry = getStatusEffectEntry();
    if (!definition || !definition->Passive || !entry || !holder)
        return;
    StatusEffect* kept = findOwnEffect(holder, entry);
    if (level < 0) {
        if (kept)
            holder->removeStatusEffect(entry);
        return;
    }
    // Applied only when missing or at another level, so an effect that already fits isn't applied
    // anew on each call. If the skill rises from 2 to 3, the kept effect still says 2 and is
    // applied again at 3.
    if (!kept || kept->getLevel() != level)
        if (CombatSystem* combat = CombatSystem::instance())
            combat->applyStatusEffect(entry, holder, holder, level);
}

// Takes away the effect that thinkAndKeepPassive put up, and only if the owner gave it to itself;
// with keep set nothing changes.
void Skill::updatePassiveEffect(bool keep)
{
    Sentient* holder = ownerSentient;
    DatabaseEntry* entry = getStatusEffectEntry();
    if (keep || !holder || !definition || !definition->Passive || !entry)
        return;
    if (findOwnEffect(holder, entry))
        holder->removeStatusEffect(entry);
}

void Skill::applyLevelGains(int level)
{
    Sentient* holder = ownerSentient;
    if (!holder || !definition)
        return;
    const SkillDefinition& d = *definition;
    // Level 1 brings neither an item upgrade nor a new item; both start at level 2. HandBoth
    // stands for two slots, so each hand is cycled by itself.
    if (level > 1 && d.UpgradeItemType != ItemType::Other) {
        if (d.UpgradeItemType == ItemType::HandBoth) {
            holder->cycleEquippedItem(ItemType::HandPrimary);
            holder->cycleEquippedItem(ItemType::HandSecondary);
        } else {
            holder->cycleEquippedItem(d.UpgradeItemType);
        }
    }
    if (level > 1 && d.AddItemInList)
        holder->giveNewItem(d.AddItemInList, true, holder->getStat(CharacterStat::Level), false);
    // These gains go straight into the holder's own stats, at level 1 too, and only positive
    // values count. addStatChange leaves such definitions out, as their stats would otherwise be
    // counted twice.
    if (d.ApplyStatsOnIncrease)
        for (int s = 0; s < Sentient::statCount; ++s)
            if (const int v = d.StatChange.getStat(s); v > 0)
                holder->stats.changeStat(s, v);
}

// The null tests come first because the two checks after them need a definition and a holder. The
// methods below rely on this: once it returns true, they read the definition without testing it
// again.
bool Skill::isUsableBy(const Sentient* holder) const
{
    return definition && holder && meetsWeaponRequirement(holder) && isLearned(holder);
}

void Skill::addStatChange(const Sentient* holder, int stat, int phase, int& value) const
{
    // The cheap test first: most skills change few stats, and whether the
    // holder can use one means looking at its gear and its stats.
    if (phase < 2 && definition && definition->changesStat(CharacterStat(stat)) && isUsableBy(holder) &&
        !definition->ApplyStatsOnIncrease)
        value += definition->getStatChange(getCurrentLevel(), CharacterStat(stat));
}

// 0 is the neutral answer, because SkillList adds these multipliers together.
float Skill::getStatMult(const Sentient* holder, int stat) const
{
    return isUsableBy(holder) ? definition->getStatMult(getCurrentLevel(), CharacterStat(stat)) : 0.0f;
}

// Adds in phase 0 only, so a caller that walks through several phases gets the change once.
void Skill::addDefendingDynamicStatChange(const Sentient* holder, int phase, DynamicStat stat, float& value) const
{
    if (phase == 0 && isUsableBy(holder))
        value += definition->getDefendingDynamicStatChange(getCurrentLevel(), stat);
}

float Skill::getDefendingDynamicStatMult(const Sentient* holder, DynamicStat stat) const
{
    return isUsableBy(holder) ? definition->getDefendingDynamicStatMult(getCurrentLevel(), stat) : 0.0f;
}

bool Skill::allowsItemRequirement(const Sentient* holder, ItemRequirementType kind) const
{
    return isUsableBy(holder) && definition->hasItemRequirement(kind);
}

// Being usable isn't enough here: an active skill, even a learned one, adds no damage through this
// path.
void Skill::addStatDamage(const Sentient* holder, int kind, DamageList& list) const
{
    if (isUsableBy(holder) && definition->Passive)
        definition->addStatDamage(getCurrentLevel(), kind, list);
}

float Skill::getMaxDamageMult(const Sentient* holder, bool flag) const
{
    return isUsableBy(holder) && definition->Passive ? definition->getMaxDamageMult(getCurrentLevel(), flag) : 0.0f;
}

void Skill::addDynamicStatChange(bool active, Sentient* holder, const Skill* skill, const StatusEffectBase* effect,
                                 int phase, DynamicStat stat, float& value) const
{
    // Lets through only the kind asked for: active false wants a passive skill, active true one
    // that is not passive. Equal flags mean the wrong kind.
    if (!isUsableBy(holder) || active == definition->Passive)
        return;
    if (!definition->enhances(skill, effect ? effect->getEntry() : nullptr, false) || phase != 0)
        return;
    const int level = getCurrentLevel();
    value += definition->getDynamicStatChange(level, stat);
    if (stat == DynamicStat::ExtraDamage) {
        // Power beyond the skill's cost adds damage; below it, it takes some away.
        const float perRage = definition->getDamagePerExtraRage(level);
        if (perRage > 0.0f) {
            // Measured against the cost of the skill in use, or this skill's own cost when none is
            // given. With a cost of 20 and 0.5 per point, 50 power adds 15 and 10 power takes away
            // 5.
            const int cost = skill ? skill->getPowerCost(holder) : getPowerCost(holder);
            value += float(holder->getStat(CharacterStat::Power) - cost) * perRage;
        }
    }
}

// Passes the same tests as addDynamicStatChange except for the phase, which a multiplier doesn't
// have; a skill that fails one gives 0.
float Skill::getDynamicStatMult(bool active, const Sentient* holder, const Skill* skill, const StatusEffectBase* effect,
                                DynamicStat stat) const
{
    if (!isUsableBy(holder) || active == definition->Passive)
        return 0.0f;
    if (!definition->enhances(skill, effect ? effect->getEntry() : nullptr, false))
        return 0.0f;
    return definition->getDynamicStatMult(getCurrentLevel(), stat);
}

// These are the tests the two methods above make for active false with neither skill nor effect.
// Keep them in step, or sumDynamicStatsWithoutUse will give other sums than the single calls.
bool Skill::countsWithoutUse(const Sentient* holder) const
{
    return isUsableBy(holder) && definition->Passive && definition->enhances(nullptr, nullptr, false);
}

// Gives a summoned monster the effects of the summoner's passive skills that enhance this skill.
// Each effect has the summoner as its source and the level of the passive skill, not of the
// summoning one.
void Skill::applySummonEnhancements(Sentient* summoner, Entity* monster) const
{
    const SkillListBase* list = summoner ? summoner->getSkillList() : nullptr;
    if (!list || !monster)
        return;
    for (int i = 0; i < list->getNumSkills(); ++i) {
        // The base list hands out SkillBase pointers, so the cast picks out the server's skills;
        // anything else becomes null and is skipped.
        const auto* passive = dynamic_cast<const Skill*>(list->getSkill(i));
        const SkillDefinition* d = passive ? passive->getDefinition() : nullptr;
        if (!d || !d->Passive || !passive->isUsableBy(summoner) || !d->enhances(this, nullptr, true) ||
            d->MonsterStatusEffect.empty())
            continue;
        // An entry name the database doesn't know is passed over, and the remaining skills still
        // get their turn.
        if (DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry(d->MonsterStatusEffect)
                                                        : nullptr)
            monster->addStatusEffect(entry, summoner, passive->getCurrentLevel());
    }
}

// Hands the value to the holder along with this skill, so that modifiers meant for certain skills
// can tell which one is asked about. Without a holder the value comes back as given.
float Skill::modifyByOwner(Sentient* holder, DynamicStat kind, float value) const
{
    if (holder)
        holder->modifyDynamicStat(kind, this, nullptr, value);
    return value;
}
