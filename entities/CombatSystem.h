#pragma once
// Resolves one entity hitting another: the weapon attack with its hit roll,
// avoidance and critical, crushing, stunning and deep-wound outcomes; the
// plain damage attack of skills, projectiles and effects; resistances,
// armour and the covenant-against-covenant multiplier; the split into a
// direct part and damage over time; the lines to the clients; and what a
// kill brings (experience, score, notices). One instance lives with the Game.

#include "entities/Sentient.h"
#include "foundation/Position.h"
#include "items/DamageList.h"
#include "rules/GameEnums.h"

class DatabaseEntry;
class Entity;
class Skill;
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
    // A recruit's simulated fight. LATER(covenants): their simulated battles call it.
    bool simulateRecruitFight(Sentient* recruit, Sentient* opponent);

    // The steps, open to the tests.
    float getChance(DynamicStat kind, Sentient* attacker, Entity* target, const Skill* skill);
    bool rollHit(Entity* attacker, Entity* target, const Skill* skill);
    // 0 none; 1 Block, 2 Parry, 3 Deflection, 4 Dodge, 5 Evade.
    int rollAvoidance(Entity* target);
    int applyResistance(Entity* attacker, Entity* target, DamageType type, int amount);
    int rollComponentDamage(const DamageList& list, int index, Entity* attacker, Entity* target, bool crushing,
                            bool critical, DamageType& type);
    int applyArmor(Entity* attacker, Entity* target, int amount);
    int applyPvpMultiplier(Entity* attacker, Entity* target, int amount);
    int splitDamageOverTime(Entity* target, Entity* attacker, int amount, DamageType type);
    void applyDamage(Entity* target, int amount, Entity* attacker, int direction, bool critical, bool crushing,
                     bool stunning, bool deepWounds, bool overTime, bool silent, bool meleeKill, const Skill* skill);
    void showHitEffect(AttackSoundType kind, Entity* attacker, Entity* target);
    void showElementalEffect(Entity* target, DamageType type);
    void onKill(Entity* victim, Entity* killer, bool meleeKill, const Skill* skill);
    void awardKill(Sentient* killer, Sentient* victim);

    float getCombatEventTime() const { return combatEventTime; }
    void setCombatEventTime(float seconds) { combatEventTime = seconds; }

private:
    CombatSystem() = default;
    bool showsCombatEffects() const;
    // The line to the players near the target.
    void sendNearTarget(Entity* target, const String& line, Entity* extraPlayer);

    static CombatSystem* instance_;
    float combatEventTime = 0.0f;
    UserVar* showCombatEffects = nullptr;
};
