// What a helping skill does to the friends it reaches, the user included:
// projectiles, its status effect or the effect that replaces a rejected one,
// damage, healing, stamina, dispelling and curing, power for the user,
// hiding, identifying and repairing, displacement and the clearing of hate.

#include <algorithm>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "rules/DefinitionLimits.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

namespace {

// The area search and the follower list can name someone who is already gathered. Without this
// test that friend would be healed, and would cost the caster money, twice in one use.
void addOnce(Array<Entity*>& list, Entity* entity)
{
    for (const Entity* e : list)
        if (e == entity)
            return;
    list.push_back(entity);
}

// Identifying everything the target carries in its pack, equipment and bags.
// The caster pays: never another player's purse, and a target that is not
// the caster's own character keeps its money whatever happens.
void identifyAllFor(Sentient* caster, Sentient* target)
{
    const GameRules* rules = GameRules::instance();
    InventoryBase* inventory = target->getInventory();
    if (!inventory)
        return;
    // The price is worked out for the whole inventory and is all or nothing: a caster who falls
    // short gets a message and not a single item is identified.
    const int cost = rules->getIdentifyAllCost(inventory);
    if (caster->getStat(CharacterStat::Money) < cost) {
        caster->sendMessage("$$DontHaveEnoughMoneyToIdentifyEverything$$", 4);
        return;
    }
    caster->getStats()->changeStat(int(CharacterStat::Money), -cost);
    // Caps the walk at six groups, so a group with index 6 or above is left untouched even if more
    // exist.
    const int groups = std::min(InventoryBase::getNumGroups(), 6);
    for (int g = 0; g < groups; ++g) {
        const InventoryGroup* group = inventory->getGroup(g);
        if (!group || group->isRedirected())
            continue;
        for (int slot = 0; slot < group->getNumSlots(); ++slot)
            if (ItemBase* item = inventory->getItem(g, slot); item && item->isUnidentified())
                item->identified = true;
    }
}

// Repairing the target's equipment, paid by the caster as above.
void repairAllFor(Sentient* caster, Sentient* target)
{
    InventoryBase* inventory = target->getInventory();
    if (!inventory)
        return;
    // Two passes over the same positions: the first only adds up the price, the second repairs.
    // Nothing is changed until the caster has paid in full, so there is no half-repaired outcome.
    const int equipment = int(InventoryGroupIndex::Equipment);
    int cost = 0;
    for (int p = 0; p < Sentient::equipmentPositions; ++p)
        if (const ItemBase* item = inventory->getItem(equipment, p))
            cost += item->getRepairCost();
    if (cost <= 0)
        return;
    if (caster->getStat(CharacterStat::Money) < cost) {
        caster->sendMessage("$$DontHaveEnoughMoneyToRepairEverything$$", 4);
        return;
    }
    caster->getStats()->changeStat(int(CharacterStat::Money), -cost);
    for (int p = 0; p < Sentient::equipmentPositions; ++p)
        if (auto* item = dynamic_cast<Item*>(inventory->getItem(equipment, p)))
            item->repair(target);
}

}  // namespace

// Builds the list in two stages. First comes at most one main target, the allied target or else
// the user; then allies in range and pets are added without duplicates. The list is cleared first,
// so a skill without a definition yields an empty one.
void Skill::gatherFriends(Sentient* user, Entity* target, Array<Entity*>& out)
{
    out.clear();
    if (!definition)
        return;
    const SkillDefinition& d = *definition;
    // The alliance may be held from either side; one of the two views is enough. Inanimate targets
    // never count as friends here.
    const bool allied = target && user && !target->isInanimate() && (user->isAlly(target) || user->isAllyOf(target));
    // A friend skill aimed at someone who is not allied falls back to the user, but only if it has
    // Self or StatusEffectOnSelf. Otherwise this stage adds nobody.
    if (d.NeedsFriend && allied)
        out.push_back(target);
    else if ((d.Self || d.StatusEffectOnSelf) && user)
        out.push_back(user);
    ServerContext* server = ServerContext::running();
    if (d.AllAllies && user) {
        Array<Entity*> found;
        server->spatial.findEntitiesAround(user, d.MaxRange, EntitySearchFlags::SearchAllies, true, found);
        for (Entity* e : found)
            if (e)
                addOnce(out, e);
    }
    if (d.AllPets && user) {
        Array<Sentient*> followers;
        user->collectFollowers(followers);
        for (Sentient* f : followers)
            if (Actor::cast(f) && f->isPet())
                addOnce(out, f);
    }
}

// The critical roll doubles the amount with saturation, so a huge heal stops at the integer limit
// instead of wrapping negative. With an amount of 40 and a chance of 25, a roll of 10 gives 80 and
// a roll of 60 leaves 40.
int Skill::getHeal(Sentient* user, const Entity* target) const
{
    if (!definition)
        return 0;
    int amount = definition->getHeal(getCurrentLevel(), Sentient::cast(target));
    if (user && Random::getFloat(100.0f) < user->getCombatChance(DynamicStat::CriticalHeal, this, nullptr))
        amount = definition_limits::mulSaturated(amount, 2);
    return amount;
}

// Gathers once, then runs the effects in a fixed order on each friend that passes isValidTarget.
// The list is complete before the first effect, so moving or hiding one friend does not change who
// else is reached.
bool Skill::applyFriendlyEffects(Sentient* user, Entity* target)
{
    if (!definition)
        return false;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    Array<Entity*> gathered;
    gatherFriends(user, target, gathered);
    ServerContext* server = ServerContext::running();
    CombatSystem* combat = CombatSystem::instance();
    for (Entity* e : gathered) {
        if (!isValidTarget(user, e))
            continue;
        Sentient* s = Sentient::cast(e);
        Actor* actor = Actor::cast(e);
        if (!d.Projectile.empty()) {
            Position aim;
            if (!getAimedPoint(user, false, aim))
                aim = e->getPosition();
            fireProjectile(user, e, aim, false);
        }
        if (DatabaseEntry* effect = getStatusEffectEntry()) {
            if (combat)
                combat->applyStatusEffect(effect, e, user, level);
            // Rejection is detected by looking, after the attempt, whether the target now holds
            // the effect. This must therefore stay behind applyStatusEffect.
            if (s && !d.EffectCancelEffect.empty() && !s->hasStatusEffect(effect->getName()) && combat)
                combat->applyStatusEffectByName(d.EffectCancelEffect, e, user, level);
            if (s)
                s->notifyBuffed(user, effect->getId());
        }
        DamageList own;
        getDamage(user, own);
        if (combat && own.hasDamage())
            combat->attack(user, e, own, false, false, this);
        const int heal = getHeal(user, e);
        if (heal != 0 || d.HealPercent > 0.0f) {
            e->heal(heal, user, true);
            if (user)
                user->recordHealthHealed(heal);
        }
        // Stamina is capped at the maximum: at 90 of 100, a Refresh of 20 ends at 100.
        if (d.Refresh > 0 && s) {
            const int maximum = s->getStat(CharacterStat::MaxStamina);
            s->setStat(CharacterStat::Stamina, std::min(maximum, s->getStat(CharacterStat::Stamina) + d.Refresh));
        }
        if (!d.DispelEffectName.empty() && s)
            s->dispelStatusEffects(d.DispelEffectName, d.DispelEffectStrength);
        // The base value only decides whether the skill cures at all; the strength used is the one
        // for the current level. A named effect takes precedence, and the damage types are read
        // only when no name is set.
        if (d.CureEffectStrength != 0.0f && s) {
            const float strength = d.getCureEffectStrength(level);
            if (!d.CureEffectName.empty())
                s->cureStatusEffects(d.CureEffectName, strength);
            else
                for (DamageType type : d.CureEffectDamageType)
                    s->cureStatusEffectsOfType(type, strength);
        }
        // This sits inside the loop, so the user gains power once per valid friend: a gain of 5
        // with three friends reached gives 15, up to the maximum.
        if (d.PowerAdded > 0 && user) {
            const int maximum = user->getStat(CharacterStat::MaxPower);
            user->setStat(CharacterStat::Power,
                          std::min(maximum, user->getStat(CharacterStat::Power) + d.getPowerAdded(level)));
        }
        if (!d.TargetEffect.empty())
            server->spawnTemporaryEntity(d.TargetEffect, e->getPosition(), d.EffectTime);
        if (d.Unhide && s)
            s->setHidden(false);
        // Comes after Unhide, so a skill with both flags leaves the target hidden.
        if (d.Hide && s)
            s->setHidden(true);
        if (d.IdentifyAll && s && user)
            identifyAllFor(user, s);
        if (d.RepairAll && s && user)
            repairAllFor(user, s);
        // The target effect has already been shown where the friend stood. The position is read
        // again after moveEntity so that a second one appears at the arrival point.
        if ((d.Blink || d.Teleport || d.TeleportDown || d.TeleportRandom) && s) {
            moveEntity(s);
            if (!d.TargetEffect.empty())
                server->spawnTemporaryEntity(d.TargetEffect, s->getPosition(), d.EffectTime);
        }
        if (d.ClearEnemies && actor)
            actor->clearEnemies();
    }
    // True means that somebody was gathered, even if isValidTarget then turned them all away.
    return !gathered.empty();
}
