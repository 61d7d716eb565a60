#pragma once
// Resolves one entity hitting another: the weapon attack with its hit roll,
// avoidance and critical, crushing, stunning and deep-wound outcomes; the
// plain damage attack of skills, projectiles and effects; resistances,
// armour and the covenant-against-covenant multiplier; the split into a
// direct part and damage over time; the lines to the clients; and what a
// kill brings (experience, score, notices). One instance lives with the Game.
//
// The life of a hit, from the roll to the corpse:
//  1. A blow starts as a sentient's attack (SentientActions.cpp) going to
//     attackWithWeapon, or as a skill, projectile, trap or status effect
//     (skills/SkillEffects*.cpp, Projectile.cpp, Trap.cpp, StatusEffect.cpp)
//     going to attack, attackWithDamage or attackArea.
//  2. A weapon rolls its critical, crushing, stunning and deep-wound chances,
//     then the hit; a miss rolls an AvoidanceKind, which the defender hears
//     of (Sentient::onAttackAvoided) and the equipment wears for
//     (SentientGroup.cpp, items/Item.cpp). Magic rolls only its own
//     critical and crushing chances and never misses.
//  3. Each part of the damage list is rolled, changed by the victim, cut by
//     resistance and (physical, weapon only) armour, scaled for PvP, and,
//     unless it is already over time, split into a direct part and damage
//     over time (a status effect).
//  4. applyDamage tells the players near by, then hands a Hit (Hit.h) to
//     Entity::takeHit: Entity.cpp takes the health, Door.cpp and Torch.cpp
//     break, Sentient::takeHit (SentientActions.cpp) reacts and wears a
//     player's armour, Actor::takeHit (ActorLife.cpp) scales for extra
//     players, and onDamageTaken (ActorLife.cpp, PlayerLife.cpp) brings
//     hate, morale and the killer's choice.
//  5. At health 0, onKill credits the kill (awardKill, onKilledEntity) and
//     the victim hears Sentient::onKilled (SentientActions.cpp, with the
//     Actor and Player versions in ActorLife.cpp and PlayerLife.cpp).
//  6. The later thinks walk the DeathState (Sentient.h): an actor
//     (ActorLife.cpp) begins dying (loot, Kills::onActorKilled in
//     game/Kills.cpp), lies a corpse, fades and is removed, unless it
//     rises again; a player (PlayerCharacter.cpp) stays a corpse until it is
//     resurrected (PlayerLife.cpp).

#include <array>

#include "entities/Sentient.h"
#include "foundation/Position.h"
#include "items/DamageList.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class Entity;
class Skill;
class StatusEffect;
class UserVar;

class CombatSystem {
public:
    static void create();
    static void destroy();
    static CombatSystem* instance() { return instance_; }
    void init();

    int attackWithWeapon(Sentient* attacker, Entity* target, const Skill* skill, bool forced, float factor);
    int resolveWeaponAttack(Entity* attacker, Entity* target, const Skill* skill, bool forced, const DamageList& list);
    int attack(Entity* attacker, Entity* target, const DamageList& list, bool overTime, bool silent,
               const Skill* skill);
    int attackWithSkillDamage(Entity* attacker, Entity* target, const Skill* skill, bool overTime, float factor);
    int attackWithDamage(Entity* attacker, Entity* target, int amount, DamageType type, bool overTime, bool silent);
    int attackArea(Entity* attacker, const Position& centre, float radius, const DamageList& list, bool everyone);
    int attackAreaWithDamage(Entity* attacker, const Position& centre, float radius, int amount, DamageType type,
                             bool everyone);
    void applyStatusEffect(DatabaseEntry* effect, Entity* target, Entity* source, int level);
    void applyStatusEffectByName(const String& name, Entity* target, Entity* source, int level);
    // A recruit's simulated fight; a covenant's simulated battles call it.
    bool simulateRecruitFight(Sentient* recruit, Sentient* opponent);

    // The steps, open to the tests.
    float getChance(DynamicStat kind, Sentient* attacker, Entity* target, const Skill* skill);
    bool rollHit(Entity* attacker, Entity* target, const Skill* skill);
    AvoidanceKind rollAvoidance(Entity* target);
    int applyResistance(Entity* attacker, Entity* target, DamageType type, int amount);
    int rollComponentDamage(const DamageList& list, int index, Entity* attacker, Entity* target, bool crushing,
                            bool critical, DamageType& type);
    int applyArmor(Entity* attacker, Entity* target, int amount);
    int applyPvpMultiplier(Entity* attacker, Entity* target, int amount);
    int splitDamageOverTime(Entity* target, Entity* attacker, int amount, DamageType type);
    // The hit's source is the attacker; meleeKill and skill say how a kill came.
    void applyDamage(Entity* target, const Hit& hit, int direction, bool meleeKill, const Skill* skill);
    void showHitEffect(AttackSoundType kind, Entity* attacker, Entity* target);
    void showElementalEffect(Entity* target, DamageType type);
    void onKill(Entity* victim, Entity* killer, bool meleeKill, const Skill* skill);
    void awardKill(Sentient* killer, Sentient* victim);

    float getCombatEventTime() const { return combatEventTime; }
    void setCombatEventTime(float seconds) { combatEventTime = seconds; }

private:
    CombatSystem() = default;
    ~CombatSystem();
    // A damage-over-time wound of the type's effect; hits make one often.
    void applyWound(DamageType type, Entity* target, Entity* attacker, int level);
    bool showsCombatEffects() const;
    // The line to the players near the target.
    void sendNearTarget(Entity* target, const String& line, Entity* extraPlayer);

    static CombatSystem* instance_;
    // The over-time effect of each damage type, named once.
    std::array<String, damageTypeCount> basicEffectNames;
    float combatEventTime = 0.0f;
    UserVar* showCombatEffects = nullptr;
    // A wound that merged into one its target already had is not kept: its
    // object is made afresh for the next wound rather than deleted.
    StatusEffect* spareWound = nullptr;
};
