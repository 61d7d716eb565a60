// What a hostile skill does to the enemies it reaches: gathering them, the
// attacks and the skill's own damage, hate, interruption, status effects,
// projectiles, dispelling, power, noise, theft and displacement; and the
// projectiles a skill fires.

#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Projectile.h"
#include "entities/Sentient.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/DamageList.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

namespace {

bool contains(const Array<Entity*>& list, const Entity* entity)
{
    for (const Entity* e : list)
        if (e == entity)
            return true;
    return false;
}

// Power beyond what a use already gave, capped at the user's maximum; the
// power does not drop back while it has just risen.
void addUserPower(Sentient* user, int amount)
{
    Stats* stats = user->getStats();
    const int maximum = stats->getStat(int(CharacterStat::MaxPower));
    const int now = stats->getStat(int(CharacterStat::Power));
    stats->setStat(int(CharacterStat::Power), std::min(maximum, now + amount));
}

// The rising state is kept in two places, the user's own flag and a stat; both are set together so
// that they agree.
void holdPowerDrop(Sentient* user)
{
    user->setPowerRising(true);
    user->getStats()->setStat(int(CharacterStat::PowerRising), 1);
}

}  // namespace

// The checks in these methods read the result as a scale: below 2 makes someone a candidate enemy,
// 0 bars a friendly skill and 4 bars a purely hostile one.
int Skill::getAttitude(const Sentient* user, const Entity* entity) const
{
    ServerContext* server = ServerContext::running();
    return server->spatial.getAttitude(user, entity);
}

// Puts the main enemy first, then adds others from an area search if the skill has ExtraEnemies or
// AllEnemies. The main enemy is not filtered here; applyToEnemies runs isValidTarget on everyone
// afterwards.
void Skill::gatherEnemies(Sentient* user, Entity* target, Array<Entity*>& out)
{
    out.clear();
    if (!definition)
        return;
    const SkillDefinition& d = *definition;
    Entity* main = nullptr;
    if (d.NeedsEnemy) {
        // Without an explicit target the skill goes to the enemy the user is already fighting, if
        // there is one.
        main = target ? target : (user ? user->getEnemy() : nullptr);
        if (main)
            out.push_back(main);
    }
    if (!user)
        return;
    if (d.ExtraEnemies <= 0 && !d.AllEnemies)
        return;
    Position centre = user->getPosition();
    // The search moves to the aimed point only if one can be found; otherwise it stays centred on
    // the user.
    if (d.UseMousePosition) {
        Position aimed;
        if (getAimedPoint(user, false, aimed))
            centre = aimed;
    }
    ServerContext* server = ServerContext::running();
    using namespace EntitySearchFlags;
    uint32_t flags = SearchAll | SkipDead | SkipSelf;
    if (!d.AllObjects)
        flags |= SkipNonSentients;
    Array<Entity*> found;
    server->spatial.findEntities(user, d.MaxRange, flags, centre, true, found);
    Array<Entity*> candidates;
    for (Entity* e : found) {
        // The main enemy is already in the list. Leaving it out here keeps it from being hit twice
        // or using up one of the random extra picks.
        if (!e || e == main || e == user || e->isDead())
            continue;
        if (user->isEnemy(e) || getAttitude(user, e) < 2)
            candidates.push_back(e);
    }
    // AllEnemies takes every candidate and returns, so ExtraEnemies has no say when both are set.
    if (d.AllEnemies) {
        for (Entity* e : candidates)
            if (!contains(out, e))
                out.push_back(e);
        return;
    }
    // Draws without replacement: each pick is removed, so nobody is chosen twice. With
    // ExtraEnemies at 3 and two candidates, both are taken and the loop ends early.
    for (int i = 0; i < d.ExtraEnemies && !candidates.empty(); ++i) {
        const int pick = Random::getInt(candidates.count());
        out.push_back(candidates[pick]);
        candidates.removeAtIndex(pick);
    }
}

// Shared by the friendly and hostile paths, and the order of the tests matters. The required
// status binds everyone, the user included; after it, a user who receives the skill's own status
// effect passes at once, and a dead-body skill is decided by the corpse test alone.
bool Skill::isValidTarget(const Sentient* user, const Entity* entity) const
{
    if (!entity || !definition)
        return false;
    const SkillDefinition& d = *definition;
    const Sentient* s = Sentient::cast(entity);
    if (d.RequiredEnemyStatus != StatusType::Normal && (!s || !s->checkStatus(d.RequiredEnemyStatus)))
        return false;
    if (d.StatusEffectOnSelf && entity == user)
        return true;
    if (d.NeedsDeadBody)
        return entity->isCorpse();
    const bool friendly = d.Self || d.NeedsFriend || d.AllAllies || d.AllPets;
    const bool hostile = d.NeedsEnemy || d.ExtraEnemies > 0 || d.AllEnemies;
    if (friendly || hostile) {
        const int attitude = getAttitude(user, entity);
        // A skill with both friendly and hostile flags is judged by the friendly rule only. An
        // attitude of 4 is therefore refused just for skills that are purely hostile.
        if (friendly && attitude == 0)
            return false;
        if (!friendly && hostile && attitude == 4)
            return false;
    }
    if (d.VictimMustMove)
        return entity->canMove();
    return true;
}

// Replaces whatever the list held with the damage for the current level, scaled by the user's
// SkillDamage modifier. Damage of 20 with a modifier of 1.5 becomes 30. Callers test hasDamage,
// since many skills may leave it empty.
void Skill::getDamage(Sentient* user, DamageList& out) const
{
    out.clear();
    if (!definition)
        return;
    definition->addDamage(getCurrentLevel(), out);
    const float m = modifyByOwner(user, DynamicStat::SkillDamage, 1.0f);
    if (m != 1.0f)
        out.scale(m);
}

// The three hate getters share the HateChange modifier, so a change to it shifts open hate, silent
// hate and hate reduction alike.
float Skill::getHateChange(Sentient* user) const
{
    return definition ? modifyByOwner(user, DynamicStat::HateChange, definition->getHateChange(getCurrentLevel()))
                      : 0.0f;
}

float Skill::getSilentHateChange(Sentient* user) const
{
    return definition ? modifyByOwner(user, DynamicStat::HateChange, definition->getSilentHateChange(getCurrentLevel()))
                      : 0.0f;
}

float Skill::getReduceAllHate(Sentient* user) const
{
    return definition ? modifyByOwner(user, DynamicStat::HateChange, definition->getReduceAllHate(getCurrentLevel()))
                      : 0.0f;
}

// Handles one enemy at a time: attack, spend states, stop on a miss, then the skill's damage and
// side effects. stole is reset at the start and becomes true if at least one theft succeeds.
bool Skill::applyToEnemies(Sentient* user, Entity* target, bool& stole)
{
    stole = false;
    if (!definition)
        return false;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    Array<Entity*> gathered;
    gatherEnemies(user, target, gathered);
    ServerContext* server = ServerContext::running();
    CombatSystem* combat = CombatSystem::instance();
    int total = 0;
    for (Entity* e : gathered) {
        if (!isValidTarget(user, e))
            continue;
        e->onEnemySkillUsed(user, this);
        Sentient* s = Sentient::cast(e);
        Actor* actor = Actor::cast(e);
        if (user)
            user->chooseEnemyForFollowers(e);
        int hit = 0;
        // Attack wins over MagicAttack when both are set, so at most one of these two attacks is
        // made on each enemy.
        if (combat && user && d.Attack)
            hit = combat->attackWithWeapon(user, e, this, false, 1.0f);
        else if (combat && d.MagicAttack)
            hit = combat->attackWithSkillDamage(user, e, this, false, 1.0f);
        // States are spent after the attack but before the miss tests, so a missed attack uses
        // them up as well.
        consumeStates(user, e);
        // A weapon attack that did nothing ends the skill for this enemy: no hate, status effect,
        // projectile or theft follows unless AlwaysWorks is set.
        if (d.Attack && hit == 0 && !d.AlwaysWorks)
            continue;
        // A failed magic attack stops here too, except when the skill has a projectile, which
        // still has to be launched further down.
        if (!d.Attack && d.MagicAttack && hit == 0 && !d.AlwaysWorks && d.Projectile.empty())
            continue;
        DamageList own;
        getDamage(user, own);
        if (combat && own.hasDamage())
            hit = combat->attack(user, e, own, false, false, this);
        if (actor) {
            const float h = getHateChange(user);
            if (h != 0.0f) {
                Entity* victim = user;
                // Turns the hate on a random living bystander near the enemy, leaving out the user
                // and the enemy's allies. If nobody qualifies, the victim remains the user.
                if (d.RandomHateVictim) {
                    Array<Entity*> near;
                    server->spatial.getEntitiesInRadius(e->getPosition(), d.MaxRange, true, near);
                    Array<Entity*> others;
                    for (Entity* n : near)
                        if (n && n != e && n != user && n->isSentient() && !n->isDead() && !actor->isAlly(n))
                            others.push_back(n);
                    if (!others.empty())
                        victim = others[Random::getInt(others.count())];
                }
                if (victim)
                    actor->addHate(victim, h, 3);
            }
            const float silent = getSilentHateChange(user);
            if (silent != 0.0f && user)
                actor->addHate(user, silent, 5);
            const float r = getReduceAllHate(user);
            // Each entry loses the same share of its own hate, so the ranking is kept: with r at
            // 0.25, 80 becomes 60 and 40 becomes 30.
            if (r != 0.0f)
                for (EnemyInfo& info : actor->hateList)
                    info.hate -= info.hate * r;
            if (d.ClearEnemies)
                actor->clearEnemies();
        }
        if (d.EnemyEvent != SimpleEvent::None && s)
            s->processSimpleEvent(d.EnemyEvent, user);
        if (d.Interrupt && s)
            s->stopSkillUse();
        // An effect carried by the projectile is left to fireProjectile, and one meant for the
        // user must not land on the enemy.
        if (DatabaseEntry* effect = getStatusEffectEntry(); effect && !d.ProjStatusEffect && !d.StatusEffectOnSelf) {
            // A chance of 0 means no roll, so the effect is always tried. With 0.25, a roll of 0.1
            // applies it and a roll of 0.3 skips it, along with the covenant notice and the new
            // follower.
            const bool skipped = d.StatusEffectChance > 0.0f && Random::getFloat(1.0f) >= d.StatusEffectChance;
            if (!skipped) {
                if (combat)
                    combat->applyStatusEffect(effect, e, user, level);
                if (Covenant* covenant = e->getCovenant())
                    covenant->memberAttacked(e, user, 0.0f, false);
                if (d.MonsterAddAsFollower && s && user)
                    user->addFollower(s, -1);
            }
        }
        if (!d.Projectile.empty() && !d.AlwaysWorks && (!d.ProjectileOnKill || (hit > 0 && e->isDead()))) {
            Position aim;
            if (!getAimedPoint(user, false, aim))
                aim = e->getPosition();
            fireProjectile(user, e, aim, false);
            for (int i = 0, n = d.getProjExtras(level); i < n; ++i) {
                if (!getAimedPoint(user, false, aim))
                    aim = e->getPosition();
                fireProjectile(user, e, aim, true);
            }
            // The user is turned for each additional shot and then turned back, so the next turn
            // is again counted from the original facing.
            for (int turn : d.ProjAdditionalDir) {
                if (!user)
                    break;
                const int facing = user->getFacing();
                // The remainder can be negative in C++, so 8 is added before the second one.
                // Facing 1 with a turn of -3 gives -2, then 6, which stays within 0 to 7.
                user->setFacing(((facing + turn) % 8 + 8) % 8);
                fireProjectile(user, e, aim, true);
                user->setFacing(facing);
            }
        }
        if (!d.TargetEffect.empty())
            server->spawnTemporaryEntity(d.TargetEffect, e->getPosition(), d.EffectTime);
        if (!d.DispelEffectName.empty() && s)
            s->dispelStatusEffects(d.DispelEffectName, d.DispelEffectStrength);
        // The on-kill variant needs both a hit from this use and a dead enemy. The gain is made
        // for each enemy that qualifies.
        if (user && d.PowerAdded > 0 && (!d.PowerAddedOnKill || (hit > 0 && e->isDead()))) {
            addUserPower(user, d.getPowerAdded(level));
            holdPowerDrop(user);
        }
        if (user && d.HaltsPowerDrop)
            holdPowerDrop(user);
        if (d.NoiseRange > 0.0f)
            server->spatial.emitHeardSound(e, user, d.NoiseRange);
        if (const int steal = d.getSteal(level); steal > 0 && s && user) {
            const int amount = Random::varyInt(steal, 0.1f);
            if (user->stealGold(s, amount))
                stole = true;
        }
        // Runs late in the pass because it changes the enemy's position: the shots, noise and
        // first target effect above still use the old place.
        if ((d.Teleport || d.TeleportDown || d.TeleportRandom || d.Blink) && s) {
            moveEntity(s);
            s->addStatusEffectByName("StatusEffectTeleportSurprise", user, 1);
            if (!d.TargetEffect.empty())
                server->spawnTemporaryEntity(d.TargetEffect, s->getPosition(), d.EffectTime);
        }
        total += hit;
    }
    // Reported once for the whole use: enemies hit for 30 and 20 count as a single 50.
    if (user && total > 0)
        user->recordDamageDealtAtOnce(total);
    return !gathered.empty();
}

// Settles everything before launch: direct damage, radius damage, the carried effect and which
// projectile to use. Each damage list prefers the skill's own figures and falls back to the user's
// damage if the matching flag is set; otherwise it stays empty.
Entity* Skill::fireProjectile(Sentient* user, Entity* target, const Position& aimPoint, bool extra)
{
    if (!definition || !user)
        return nullptr;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    const float factor = modifyByOwner(user, DynamicStat::SkillDamage, 1.0f);
    DamageList direct;
    if (d.getProjMaxDamage(level) > 0) {
        d.addProjectileDamage(level, direct);
        if (factor != 1.0f)
            direct.scale(factor);
    } else if (d.ProjectileDamage) {
        user->getDamage(this, target, direct);
        if (factor != 1.0f)
            direct.scale(factor);
        // Only the physical part of the user's damage is turned into the projectile's type; other
        // types stay as they are.
        direct.replaceType(DamageType::Physical, d.ProjDamageType);
    }
    DamageList radius;
    if (d.getProjRadiusMaxDamage(level) > 0) {
        d.addRadiusDamage(level, radius);
        if (factor != 1.0f)
            radius.scale(factor);
        // The critical roll is made at launch and is built into the list. Radius damage of 20 with
        // a factor of 1.5 is 30, and a critical makes it 60.
        if (Random::getFloat(100.0f) < user->getCombatChance(DynamicStat::CriticalHit, this, nullptr))
            radius.scale(2.0f);
    } else if (d.RadiusDamage) {
        user->getDamage(this, target, radius);
        radius.replaceType(DamageType::Physical, d.ProjDamageType);
    }
    // A null here means the projectile carries no effect. As with the direct effect, a chance of 0
    // skips the roll and always keeps it.
    DatabaseEntry* carried = d.ProjStatusEffect ? getStatusEffectEntry() : nullptr;
    if (carried && d.ProjStatusEffectChance > 0.0f && !(Random::getFloat(1.0f) < d.ProjStatusEffectChance))
        carried = nullptr;
    // Extra shots use their own projectile if one is named, and otherwise look like the main one.
    const String& name = extra && !d.ProjectileExtra.empty() ? d.ProjectileExtra : d.Projectile;
    return Projectile::spawn(name, direct, d.ProjNormalAttack, d.ProjMagicAttack, user, target, aimPoint, carried,
                             level, d.getProjRadius(level), radius, this, d.ProjEarthquake, d.ProjPhysicalAttack);
}

void Skill::reverseProjectiles(Sentient* user)
{
    ServerContext* server = ServerContext::running();
    if (!definition || !user)
        return;
    Array<Entity*> found;
    server->spatial.getEntitiesInRadius(user->getPosition(), definition->MaxRange, true, found);
    const float extra = definition->getDamageMultAll(getCurrentLevel());
    for (Entity* e : found) {
        auto* projectile = Projectile::cast(e);
        // Only projectiles launched by this skill's owner are turned; those of others in range fly
        // on.
        if (!projectile || projectile->getLauncher() != owner || !owner)
            continue;
        // Each turn adds the skill's share once: turning back twice does not compound.
        projectile->turnBack(extra);
    }
}

// Clears the combat events that the skill's state requirements refer to, so the same event cannot
// meet them again. With an opponent given, only events tied to that opponent go; without one, all
// events of the kind go.
void Skill::consumeStates(Sentient* user, Entity* other) const
{
    if (!definition || !user)
        return;
    // Both requirement fields are bit masks, one bit per state number, and are spent together:
    // bits 0 and 2 make the loop handle states 0 and 2 only.
    const uint32_t mask = definition->RequiredEntityStateOne | definition->RequiredEntityStateAll;
    if (mask == 0)
        return;
    Sentient* party = Sentient::cast(other);
    constexpr int enemyFirst = int(EntityState::EnemyBlock), enemyLast = int(EntityState::EnemyStealthed);
    for (int s = 0; s < 32; ++s) {
        if (!(mask & (1u << s)))
            continue;
        if (other)
            user->clearCombatEvent(s, other->entityNumber);
        else
            user->clearCombatEventsOfKind(s);
        // The opponent holds the matching record under the plain state number. Subtracting
        // enemyFirst finds it: EnemyBlock clears kind 0 there, the state after it kind 1.
        if (s >= enemyFirst && s <= enemyLast && party)
            party->clearCombatEvent(s - enemyFirst, user->entityNumber);
    }
}

// The first kind of target the skill needs decides alone, in the order friend, enemy, dead body,
// lockable object. A skill that needs none of these accepts no target.
bool Skill::acceptsTarget(const Entity* entity) const
{
    const Sentient* holder = owner;
    if (!entity || !holder || !definition)
        return false;
    const SkillDefinition& d = *definition;
    if (d.NeedsFriend) {
        // Townsfolk take a friendly skill from anyone of no covenant or of their own.
        const Actor* actor = Actor::cast(entity);
        if (actor && actor->getArchetype() && actor->getArchetype()->Npc &&
            (entity->covenantId == -1 || entity->covenantId == holder->covenantId))
            return true;
        return holder->isAlly(entity);
    }
    if (d.NeedsEnemy)
        return holder->canAttack(entity);
    if (d.NeedsDeadBody)
        return entity->isCorpse();
    if (d.NeedsLockAbleObject)
        return !entity->isDead() && entity->isLockable();
    return false;
}
