// The steps of a use that follow the target groups, in their fixed order:
// summons, projectiles at the aimed point, turned projectiles, explosions,
// suicide, turning, new power-ups, disappearing, hiding, the use's sound and
// the states it consumes. Rallying factions, morale, placed objects, area
// effects, wind and doors are told in SkillWorldEffects.cpp.

#include "entities/CombatSystem.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/spawn/SpawnSystem.h"

// Runs after the target groups are done and needs both a definition and a user; without either it
// does nothing, so stoleOnUse and the consumed states stay as they were.
void Skill::applyOtherEffects(Sentient* user, Entity* target, Entity* resolved)
{
    if (!definition || !user)
        return;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    ServerContext* server = ServerContext::running();
    if (!d.AlertFaction.empty())
        alertFaction(user);
    if (d.MoraleChange != 0.0f)
        changeMorale(user);
    // The target is handed over as a body only when the definition needs a dead one; otherwise the
    // summons get null and work from the resolved entity.
    if (hasMonsterSpawn())
        spawnMonsters(user, resolved, d.NeedsDeadBody ? target : nullptr);
    spawnObject(user);
    if (!d.Projectile.empty() && d.AlwaysWorks) {
        // A point the client sends counts only within the rule of aimed points.
        Position aim;
        // A refused aim skips the whole block: no projectile, no extras and no turn towards the
        // point.
        if (getAimedPoint(user, false, aim)) {
            fireProjectile(user, nullptr, aim, false);
            // The aim is checked again before each extra projectile, so one whose check fails is
            // left out while the loop goes on. With 2 extras and a valid aim, 3 projectiles leave
            // in all.
            for (int i = 0, n = d.getProjExtras(level); i < n; ++i)
                if (getAimedPoint(user, false, aim))
                    fireProjectile(user, nullptr, aim, true);
            if (!d.DontLookAtTarget)
                user->turnTowards(aim, false);
        }
    }
    if (d.ReverseProjectile)
        reverseProjectiles(user);
    if (d.Explosion)
        if (CombatSystem* combat = CombatSystem::instance())
            combat->attackAreaWithDamage(user, user->getPosition(), d.getExplosionRange(level),
                                         d.getExplosionDamage(level), d.ExplosionDamageType, false);
    const Position& place = user->getPosition();
    if (d.Earthquake > 0.0f)
        server->earthquakes.start(place, d.Earthquake);
    startAreaEffect(place);
    if (hasWind())
        applyWind(place);
    if (d.ShutDoorDistance > 0.0f)
        shutDoors(place);
    if (d.LockDoorDistance > 0.0f)
        lockDoors(place);
    if (d.Suicide)
        server->removeEntity(user, false);
    // TurnLeft wins when both turns are set, since the right turn is tried only in the else
    // branch.
    if (d.TurnLeft)
        user->setFacing(int(Math::previousDirection(GridDirection(user->getFacing()))));
    else if (d.TurnRight)
        user->setFacing(int(Math::nextDirection(GridDirection(user->getFacing()))));
    if (d.ChangePowerupTries != 0)
        rerollPowerups(user, d.getChangePowerupTries(level));
    if (d.TryToDisappear) {
        bool seen = false;
        // One living attacker within range and with a clear sight of the user is enough to foil
        // the disappearing, so the search stops there. With no attackers at all, seen stays false
        // and the user is taken off the enemy lists.
        for (const SafePtr<Entity>& attacker : user->getAttackers()) {
            const Entity* a = attacker.get();
            if (a && !a->isDead() && a->distanceTo(user, false) <= Sentient::attackerRange &&
                a->hasLineOfSightTo(user)) {
                seen = true;
                break;
            }
        }
        if (!seen)
            user->removeFromEnemyLists();
    }
    // Unhide comes before Hide, so a definition that sets both leaves the user hidden.
    if (d.Unhide)
        user->setHidden(false);
    if (d.Hide)
        user->setHidden(true);
    const bool hostile = d.NeedsEnemy || d.AllEnemies;
    // A sound tied to success needs a hostile skill and a theft during this use; without that tie
    // it plays on each use. The test must read stoleOnUse before the next step clears it.
    if (!d.SoundName.empty() && (!d.SoundOnlyOnSuccess || (hostile && stoleOnUse)))
        user->playSound(d.SoundName, 200.0f, 0);
    stoleOnUse = false;
    consumeStates(user, nullptr);
}

void Skill::rerollPowerups(Sentient* user, int tries)
{
    SpawnSystem* spawner = SpawnSystem::instance();
    InventoryBase* inventory = user ? user->getInventory() : nullptr;
    if (!user || tries <= 0 || !spawner || !inventory)
        return;
    const int main = int(InventoryGroupIndex::Main);
    int n = 0;
    for (int slot = 0; slot < 3; ++slot)
        if (inventory->getItem(main, slot))
            ++n;
    if (n == 0)
        n = 1;
    // With no items found n was raised to 1, so an empty inventory still gets a try at slot 0.
    for (int j = 0; j < n; ++j) {
        // A bag in the slot is never replaced: it and what it holds stay.
        if (const ItemBase* held = inventory->getItem(main, j); held && held->isBag())
            continue;
        Item* chosen = nullptr;
        // Keeps the candidate with the lowest spawn chance. Chances 50, 20 and 20 keep the second:
        // it beats 50, and the third is not strictly lower. A failed or unusable item still uses
        // up its try, and each loser is deleted here because nothing else holds it.
        for (int t = 0; t < tries; ++t) {
            Item* made = spawner->generateItem(1, false, 0, 0, 0, 0, 0.0f, 0, nullptr, ItemRarity::Normal);
            if (!made)
                continue;
            if (!made->isUsable()) {
                delete made;
                continue;
            }
            if (!chosen || made->spawnChance < chosen->spawnChance) {
                delete chosen;
                chosen = made;
            } else {
                delete made;
            }
        }
        // When no try gave a usable item the slot keeps what it had; the old item is deleted only
        // once its replacement exists.
        if (!chosen)
            continue;
        inventory->deleteItem(main, j);
        inventory->setItem(main, j, chosen);
    }
}
