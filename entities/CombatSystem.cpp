/*
 * Resolves attacks: who is hit, how much damage arrives and what follows from it. Weapon blows go
 * through resolveWeaponAttack, with range, hit and avoidance rolls; spells, areas and damage over
 * time go through attack, which skips those rolls and armour. Both take a damage list part by part
 * through rollComponentDamage, the PvP factor and the over-time split, then hand the sum to
 * applyDamage. That shows the number, takes the health and calls onKill when the target dies,
 * which settles credit, experience and score. create must run before the instance is used, as it
 * prepares the effect names that wounds look up.
 */
#include "entities/CombatSystem.h"

#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/FactionSystem.h"
#include "entities/Player.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/UserVarSystem.h"
#include "game/GameSystems.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"

CombatSystem* CombatSystem::instance_ = nullptr;

namespace {

// May be null. The damage steps then leave the amount as it is, and messages to players in range
// and combat effects are dropped.
GameRules* rules()
{
    return GameRules::instance();
}

// Strict, so a chance of 0 fails even on a draw of 0. Callers draw from a range of 100: a chance
// of 25 beats 24.9 but not 25.
bool chanceBeats(float chance, float draw)
{
    return chance > draw;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void CombatSystem::create()
{
    // A second call keeps the existing instance and its settings.
    if (instance_)
        return;
    instance_ = new CombatSystem;
    instance_->init();
    // Has to follow init, which sets this pointer to null. Without the variable system it stays
    // null and showsCombatEffects answers false.
    if (UserVarSystemBase* vars = UserVarSystemBase::instance())
        instance_->showCombatEffects = vars->find("ShowCombatEffects", "1", true);
}

void CombatSystem::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

CombatSystem::~CombatSystem()
{
    // Only a wound that was refused and kept for reuse is left here; accepted ones are no longer
    // held by this object.
    delete spareWound;
}

void CombatSystem::init()
{
    showCombatEffects = nullptr;
    // Built once, so that applyWound, which can run for each part of each hit, does not put the
    // name together again.
    for (int t = 0; t < damageTypeCount; ++t)
        basicEffectNames[size_t(t)] = "StatusEffectBasic" + damageTypeName(DamageType(t));
    DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry("CombatSystem") : nullptr;
    if (entry)
        combatEventTime = entry->getFloat("CombatEventTime");
    else
        logError("CombatSystem database entry no found!");
}

bool CombatSystem::showsCombatEffects() const
{
    return showCombatEffects && showCombatEffects->getBool();
}

void CombatSystem::sendNearTarget(Entity* target, const String& line, Entity* extraPlayer)
{
    ServerContext* server = ServerContext::running();
    if (target && rules())
        server->messages.sendToPlayersInRange(line, target->position, rules()->OnScreenDistance, extraPlayer);
}

// ---------------------------------------------------------------- rolls

float CombatSystem::getChance(DynamicStat kind, Sentient* attacker, Entity* target, const Skill* skill)
{
    // The attacker's own chance comes first; a defending Sentient then changes it in place. A
    // target of another kind leaves it untouched.
    if (!attacker)
        return 0.0f;
    float p = attacker->getCombatChance(kind, skill, nullptr);
    if (Sentient* defender = Sentient::cast(target))
        defender->applyEnemyDynamicStatModifiers(kind, p);
    return p;
}

bool CombatSystem::rollHit(Entity* attacker, Entity* target, const Skill* skill)
{
    // A missing side counts as 0. The skill changes the attack value only when the attacker is a
    // Sentient.
    int a = attacker ? attacker->getStat(CharacterStat::Attack) : 0;
    if (Sentient* s = Sentient::cast(attacker); s && skill)
        s->modifyDynamicStatInt(DynamicStat::Attack, skill, nullptr, a);
    const int d = target ? target->getStat(CharacterStat::Defense) : 0;
    const float p = GameRules::getHitChance(a, d);
    // This chance is a fraction of 1, unlike the critical and crushing chances, which are drawn
    // against 100: 0.8 hits on a draw of 0.5 and misses on 0.9.
    return p > 0.0f && p > Random::getFloat(1.0f);
}

AvoidanceKind CombatSystem::rollAvoidance(Entity* target)
{
    // Asked after a failed hit roll, to tell an active avoidance from a plain miss. A target that
    // cannot move, or has no move speed, does not avoid.
    if (!target || !target->canMove() || !(target->getMoveSpeed() > 0.0f))
        return AvoidanceKind::None;
    const int defense = target->getStat(CharacterStat::Defense);
    // Without defence there is nothing to avoid with (a draw below 0 would read as a block).
    if (defense <= 0)
        return AvoidanceKind::None;
    int r = Random::getInt(defense);
    static const struct {
        CharacterStat stat;
        AvoidanceKind kind;
    } order[] = {
        {CharacterStat::Block, AvoidanceKind::Block},           {CharacterStat::Parry, AvoidanceKind::Parry},
        {CharacterStat::Deflection, AvoidanceKind::Deflection}, {CharacterStat::Dodge, AvoidanceKind::Dodge},
        {CharacterStat::Evade, AvoidanceKind::Evade},
    };
    // One draw is shared by all five ways, each taking a band as wide as its stat. With defence
    // 100, block 20 and parry 15, a draw of 30 leaves 10 after block and -5 after parry, so it is
    // a parry. A draw beyond all bands is a plain miss. A stat of 0 has no band, as r stays where
    // it was.
    for (const auto& way : order) {
        r -= target->getStat(way.stat);
        if (r < 0)
            return way.kind;
    }
    return AvoidanceKind::None;
}

// ---------------------------------------------------------------- damage steps

int CombatSystem::applyResistance(Entity* attacker, Entity* target, DamageType type, int amount)
{
    // Negative amounts heal and pass unreduced, here and in the armour and PvP steps.
    if (amount < 0 || !target)
        return amount;
    // Comes before the stat is read, so inanimate things take no poison damage whatever their
    // resistance.
    if (type == DamageType::Poison && target->isInanimate())
        return 0;
    const int r = target->getStat(damageTypeToStat(type));
    if (r <= 0 || !rules())
        return amount;
    const int level = attacker ? attacker->getStat(CharacterStat::Level) : 0;
    // The rules give the share to remove, by resistance and attacker's level: 50 points at a share
    // of 0.4 lose 20 and leave 30. The result does not fall below 0, so resistance cannot turn
    // damage into healing.
    const int e = Random::roundRandomly(float(amount) * rules()->getResistanceReduction(r, level));
    return amount - e > 0 ? amount - e : 0;
}

int CombatSystem::applyArmor(Entity* attacker, Entity* target, int amount)
{
    if (amount < 0 || !target)
        return amount;
    // Piercing is taken off the armour, not added to the damage. Armour 30 against piercing 40
    // gives -10, and the blow lands in full.
    const int a = target->getStat(CharacterStat::Armor) -
                  (attacker ? attacker->getStat(CharacterStat::ArmorPiercing) : 0);
    if (a < 0 || !rules())
        return amount;
    const int level = attacker ? attacker->getStat(CharacterStat::Level) : 0;
    const int f = Random::roundRandomly(float(amount) * rules()->getArmorReduction(a, level));
    return amount - f > 0 ? amount - f : 0;
}

int CombatSystem::applyPvpMultiplier(Entity* attacker, Entity* target, int amount)
{
    if (amount < 0)
        return amount;
    // The test is a covenant on both sides, not whether they are players; an id of -1 means none.
    float dmg = float(amount);
    // A covenant's lifestone takes its damage unscaled.
    if (attacker && target && attacker->covenantId != -1 && target->covenantId != -1 && rules()) {
        const Covenant* home = target->getCovenant();
        if (!home || home->getLifestone() != target)
            dmg *= rules()->PvpDamageMult;
    }
    // Rounds halves up: 7 points at a factor of 0.5 make 3.5, which becomes 4.
    return int(std::floor(dmg + 0.5f));
}

int CombatSystem::splitDamageOverTime(Entity* target, Entity* attacker, int amount, DamageType type)
{
    if (!rules())
        return amount;
    const int t = int(type);
    if (t < 0 || t >= damageTypeCount)
        return 0;
    // The two shares are taken from the same amount, independently of each other. With shares of
    // 0.75 and 0.5, 40 points deal 30 now and leave a wound of level 20. The caller gets only the
    // direct part, so its totals and the number shown do not contain the wound.
    const int direct = Random::roundRandomly(float(amount) * rules()->DirectDamagePercent[t]);
    const int dot = Random::roundRandomly(float(amount) * rules()->DamageOverTimePercent[t]);
    if (dot > 0)
        applyWound(type, target, attacker, dot);
    return direct;
}

void CombatSystem::applyWound(DamageType type, Entity* target, Entity* attacker, int level)
{
    // Indexed without a test: splitDamageOverTime has already turned away types outside the table.
    const String& name = basicEffectNames[size_t(type)];
    Sentient* victim = Sentient::cast(target);
    if (!victim) {
        applyStatusEffectByName(name, target, attacker, level);
        return;
    }
    DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry(name) : nullptr;
    if (!entry)
        return;
    // As Sentient::addStatusEffect makes it, in the spare object when there is one.
    StatusEffect* effect = spareWound ? spareWound : new StatusEffect;
    // Let go before the effect is placed, because an accepted effect stays with the victim and
    // must not be used for a second wound.
    spareWound = nullptr;
    effect->setSource(attacker);
    effect->setup(entry, level);
    // A refused effect is reset and kept, so a series of refused wounds needs one allocation
    // instead of one for each hit.
    if (!victim->placeStatusEffect(effect, attacker)) {
        effect->makeFresh();
        spareWound = effect;
    }
}

// ---------------------------------------------------------------- attacks

// One part of a damage list as it reaches the target: rolled (its top for a
// crushing blow, doubled for a critical one), changed by the victim and cut
// by resistance. Armour, the PvP factor and the over-time split are the caller's.
int CombatSystem::rollComponentDamage(const DamageList& list, int index, Entity* attacker, Entity* target,
                                      bool crushing, bool critical, DamageType& type)
{
    // Both attacker and target must be given; the events below read their entity numbers without a
    // test.
    Sentient* s = Sentient::cast(attacker);
    Sentient* victim = Sentient::cast(target);
    type = DamageType::Physical;
    int dmg = list.rollComponent(index, &type);
    // The roll is replaced by the top of the range before a critical hit doubles it. A part of 10
    // to 20 gives 20 when crushing, twice its roll when critical, and 40 when both.
    if (crushing) {
        int32_t low = 0, high = 0;
        list.getComponent(index, low, high, type);
        dmg = high;
        if (victim)
            victim->addCombatEvent(int(EntityState::CrushingBlow), attacker->entityNumber);
        if (s)
            s->addCombatEvent(int(EntityState::EnemyCrushingBlow), target->entityNumber);
    }
    if (critical) {
        dmg *= 2;
        if (victim)
            victim->addCombatEvent(int(EntityState::CriticalHit), attacker->entityNumber);
        if (s)
            s->addCombatEvent(int(EntityState::EnemyCriticalHit), target->entityNumber);
    }
    // The victim's own changes come before resistance, so resistance reduces the amount already
    // changed.
    if (victim)
        dmg = victim->modifyIncomingDamage(attacker, dmg, type);
    return applyResistance(attacker, target, type, dmg);
}

int CombatSystem::attackWithWeapon(Sentient* attacker, Entity* target, const Skill* skill, bool forced, float factor)
{
    if (!attacker || !target || target->isDead())
        return 0;
    DamageList list;
    attacker->getDamage(skill, target, list);
    // Scaled before anything is rolled, so a crushing blow takes its top from the scaled range.
    if (factor != 1.0f)
        list.scale(factor);
    return resolveWeaponAttack(attacker, target, skill, forced, list);
}

int CombatSystem::resolveWeaponAttack(Entity* attacker, Entity* target, const Skill* skill, bool forced,
                                      const DamageList& list)
{
    if (!attacker || !target || target->isDead())
        return 0;
    // A forced attack skips the range test only; it can still miss.
    if (!forced && !attacker->isInAttackRange(target))
        return 0;
    Sentient* s = Sentient::cast(attacker);
    Sentient* victim = Sentient::cast(target);
    bool critical = false, crushing = false, stunning = false, deepWounds = false;
    // Drawn before the hit roll, because the sound and the visible effect of a miss are chosen by
    // these flags too. Each flag has its own draw, so one blow can have several of them.
    if (s && target->canBeCriticallyHit()) {
        float r = Random::getFloat(100.0f);
        critical = chanceBeats(getChance(DynamicStat::CriticalHit, s, target, skill), r);
        r = Random::getFloat(100.0f);
        crushing = chanceBeats(getChance(DynamicStat::CrushingBlow, s, target, skill), r);
        r = Random::getFloat(100.0f);
        stunning = chanceBeats(getChance(DynamicStat::StunningBlow, s, target, skill), r);
        if (target->canGetDeepWounds()) {
            r = Random::getFloat(100.0f);
            deepWounds = chanceBeats(getChance(DynamicStat::DeepWounds, s, target, skill), r);
        }
    }
    // Comes before the hit roll, so a missed blow counts as an attack as well; a Chest, for
    // instance, makes its noise here.
    target->handleBeingAttacked(attacker);

    if (!rollHit(attacker, target, skill)) {
        const AvoidanceKind m = rollAvoidance(target);
        // Only a named avoidance gets events and floating text; a plain miss goes straight on to
        // the sound.
        if (m != AvoidanceKind::None) {
            // The combat event kinds list the avoidances in their order, from Block.
            const int offset = int(m) - int(AvoidanceKind::Block);
            if (victim)
                victim->addCombatEvent(int(EntityState::Block) + offset, attacker->entityNumber);
            if (s)
                s->addCombatEvent(int(EntityState::EnemyBlock) + offset, target->entityNumber);
            String& line = ServerContext::running()->messages.beginFloatingText(target);
            // The avoidance is cast to MissType by number, here and for the sound below, so the
            // two enumerations must keep matching values.
            line.appendFormat("$$%s$$", missTypeName(MissType(int(m))).c_str());
            sendNearTarget(target, line, nullptr);
        }
        const AttackSoundType kind = GameRules::getAttackSoundType(false, critical, crushing, deepWounds,
                                                                   MissType(int(m)));
        if (s)
            target->playSound(s->getHitSoundName(kind), 400.0f, 0);
        showHitEffect(kind, attacker, target);
        if (victim)
            victim->onAttackAvoided(attacker, m);
        // The combat music hears both sides of a miss.
        if (Player* missed = Player::cast(target))
            missed->music.addMissedIntensity(attacker);
        if (Player* missing = Player::cast(attacker))
            missing->music.addMissIntensity(target);
        // A player's weapon wears when its attack is avoided.
        if (s && s->isPlayer())
            s->wearWeaponOnMiss(m);
        // Nothing below runs on a miss: no damage, no wound and no heal.
        return 0;
    }

    const AttackSoundType kind = GameRules::getAttackSoundType(true, critical, crushing, deepWounds, MissType::Miss);
    if (s)
        target->playSound(s->getHitSoundName(kind), 400.0f, 0);
    showHitEffect(kind, attacker, target);
    if (victim)
        victim->addCombatEvent(int(EntityState::Hit), attacker->entityNumber);
    if (s)
        s->addCombatEvent(int(EntityState::EnemyHit), target->entityNumber);

    int total = 0, best = 0;
    DamageType bestType = DamageType::Physical;
    // Each part is resolved by itself, since resistance depends on its type and armour counts for
    // physical parts alone. The order matters: the split comes last, so wounds are made from
    // damage already reduced.
    for (int i = 0; i < list.getCount(); ++i) {
        DamageType type = DamageType::Physical;
        int dmg = rollComponentDamage(list, i, attacker, target, crushing, critical, type);
        if (type == DamageType::Physical)
            dmg = applyArmor(attacker, target, dmg);
        dmg = applyPvpMultiplier(attacker, target, dmg);
        dmg = splitDamageOverTime(target, attacker, dmg, type);
        total += dmg;
        target->onDamageType(attacker, dmg, type);
        target->hazards.onDamageType(attacker, type);
        // The strongest part that is not physical picks the elemental effect. Direct damage of 5
        // and 8 shows the type of the 8; on a tie the earlier part stays.
        if (type != DamageType::Physical && dmg > best) {
            best = dmg;
            bestType = type;
        }
    }
    if (best > 0)
        showElementalEffect(target, bestType);
    // Told before the damage is applied, so the attacker's reactions run while the target has not
    // yet taken this hit.
    if (s)
        s->onDamageDealt(total, target, true, critical, crushing, deepWounds, false);
    // A total of exactly 0 goes the other way: applyDamage shows the 0 and stops there.
    if (total < 0) {
        // A negative weapon total heals, quietly.
        target->heal(-total, nullptr, false);
    } else {
        const Hit hit{.amount = total,
                      .source = attacker,
                      .critical = critical,
                      .crushing = crushing,
                      .stunning = stunning,
                      .deepWounds = deepWounds};
        applyDamage(target, hit, target->getRelativeDirectionOf(attacker), true, skill);
        if (total >= 1 && victim)
            victim->onHitByAttack(attacker, false);
    }
    // Both effects need at least one point of direct damage. The deep wound's level is the damage
    // dealt, so a blow of 12 makes a wound of level 12, while a stunning blow has level 1.
    if (total >= 1 && s) {
        if (deepWounds) {
            applyStatusEffectByName("StatusEffectDeepWound", target, attacker, total);
            if (victim)
                victim->addCombatEvent(int(EntityState::DeepWounds), attacker->entityNumber);
            s->addCombatEvent(int(EntityState::EnemyDeepWounds), target->entityNumber);
        }
        if (stunning)
            applyStatusEffectByName("StatusEffectStunningBlow", target, attacker, 1);
    }
    return total;
}

int CombatSystem::attack(Entity* attacker, Entity* target, const DamageList& list, bool overTime, bool silent,
                         const Skill* skill)
{
    // There is no range test and no hit roll here, so whoever calls this has already decided that
    // the target is struck.
    if (!attacker || !target || target->isDead())
        return 0;
    Sentient* s = Sentient::cast(attacker);
    Sentient* victim = Sentient::cast(target);
    target->handleBeingAttacked(attacker);
    bool critical = false, crushing = false;
    // Damage over time neither crits nor crushes.
    if (s && target->canBeCriticallyHit() && !overTime) {
        float r = Random::getFloat(100.0f);
        critical = chanceBeats(getChance(DynamicStat::MagicCriticalHit, s, target, skill), r);
        r = Random::getFloat(100.0f);
        crushing = chanceBeats(getChance(DynamicStat::MagicCrushingBlow, s, target, skill), r);
    }
    int total = 0;
    for (int i = 0; i < list.getCount(); ++i) {
        DamageType type = DamageType::Physical;
        int dmg = rollComponentDamage(list, i, attacker, target, crushing, critical, type);
        dmg = applyPvpMultiplier(attacker, target, dmg);
        // Damage that already comes over time is not split again; otherwise each tick of a wound
        // could place a new one.
        if (!overTime)
            dmg = splitDamageOverTime(target, attacker, dmg, type);
        total += dmg;
        target->onDamageType(attacker, dmg, type);
        target->hazards.onDamageType(attacker, type);
    }
    if (s)
        s->onDamageDealt(total, target, false, critical, crushing, false, overTime);
    // Here a total of 0 or less does nothing to the target's health and shows no number, but is
    // still returned.
    if (total > 0) {
        const Hit hit{.amount = total,
                      .source = attacker,
                      .overTime = overTime,
                      .silent = silent,
                      .critical = critical,
                      .crushing = crushing};
        applyDamage(target, hit, target->getRelativeDirectionOf(attacker), false, skill);
        if (!overTime && victim)
            victim->onHitByAttack(s, silent);
    }
    return total;
}

int CombatSystem::attackWithDamage(Entity* attacker, Entity* target, int amount, DamageType type, bool overTime,
                                   bool silent)
{
    // Lowest and highest are the same, so the amount is fixed and a crushing blow adds nothing; a
    // critical hit still doubles it.
    DamageList list(amount, amount, type);
    return attack(attacker, target, list, overTime, silent, nullptr);
}

int CombatSystem::attackWithSkillDamage(Entity* attacker, Entity* target, const Skill* skill, bool overTime,
                                        float factor)
{
    if (!attacker)
        return 0;
    // For an attacker that is no Sentient the list stays empty: the target is told of the attack,
    // but the damage is 0.
    DamageList list;
    if (Sentient* s = Sentient::cast(attacker))
        s->getDamage(skill, target, list);
    if (factor != 1.0f)
        list.scale(factor);
    return attack(attacker, target, list, overTime, false, skill);
}

int CombatSystem::attackArea(Entity* attacker, const Position& centre, float radius, const DamageList& list,
                             bool everyone)
{
    ServerContext* server = ServerContext::running();
    Array<Entity*> found;
    using namespace EntitySearchFlags;
    // The dead are skipped either way. Without everyone, the search takes enemies and also
    // torches.
    const uint32_t flags = everyone ? SearchAll | SkipDead : SearchEnemies | SkipDead | SearchTorches;
    server->spatial.findEntities(attacker, radius, flags, centre, true, found);
    int sum = 0;
    // Each target gets its own rolls from the same list. The attacker is left out even when the
    // search finds it, so an area attack does not hurt whoever makes it.
    for (Entity* entity : found)
        if (entity != attacker)
            sum += attack(attacker, entity, list, false, false, nullptr);
    return sum;
}

int CombatSystem::attackAreaWithDamage(Entity* attacker, const Position& centre, float radius, int amount,
                                       DamageType type, bool everyone)
{
    DamageList list(amount, amount, type);
    return attackArea(attacker, centre, radius, list, everyone);
}

void CombatSystem::applyStatusEffect(DatabaseEntry* effect, Entity* target, Entity* source, int level)
{
    if (target)
        target->addStatusEffect(effect, source, level);
}

void CombatSystem::applyStatusEffectByName(const String& name, Entity* target, Entity* source, int level)
{
    // An empty name or one without a database entry is passed over quietly.
    if (!target || name.empty() || !Database::instance())
        return;
    if (DatabaseEntry* entry = Database::instance()->getEntry(name))
        target->addStatusEffect(entry, source, level);
}

// ---------------------------------------------------------------- damage, effects, kills

void CombatSystem::applyDamage(Entity* target, const Hit& hit, int direction, bool meleeKill, const Skill* skill)
{
    // Blows that arrive after the adventure is lost or the target has died change nothing, so a
    // death is not handled a second time.
    if (ServerContext::running()->victory.adventureLost || !target || target->isDead())
        return;
    Entity* attacker = hit.source;
    const int amount = hit.amount;
    if (target->showDamage()) {
        // Written into the messages' kept line: every blow in view sends one.
        String& line = ServerContext::running()->messages.beginFloatingText(target);
        // One label is shown, the first that fits: a hit both critical and crushing reads as
        // critical.
        if (hit.critical)
            LocSystem::appendKey(line, "CritHitPrint", "%d", amount);
        else if (hit.crushing)
            LocSystem::appendKey(line, "CrushHitPrint", "%d", amount);
        else if (hit.stunning)
            LocSystem::appendKey(line, "StunHitPrint", "%d", amount);
        else if (hit.deepWounds)
            LocSystem::appendKey(line, "DeepHitPrint", "%d", amount);
        else
            line.appendFormat("%d", amount);
        sendNearTarget(target, line, attacker);
    }
    // After the text, so a blow that was fully absorbed still shows its 0.
    if (amount == 0)
        return;
    target->takeHit(hit);
    // Called again now that the health is reduced. A Chest breaks in this call, because the
    // earlier one, made before the damage, still found it whole.
    target->handleBeingAttacked(attacker);
    if (target->isDead())
        onKill(target, attacker, meleeKill, skill);
    if (Covenant* covenant = target->getCovenant())
        covenant->memberAttacked(target, attacker, float(amount), false);
    // Only a blow from behind or the side (directions 3 to 5) can hamstring.
    const float hamstring = attacker ? attacker->getHamstringChance() : 0.0f;
    if (amount > 0 && hamstring > 0.0f && direction >= 3 && direction <= 5 && hamstring > Random::getFloat(1.0f))
        applyStatusEffectByName("StatusEffectHamstring", target, attacker, 1);
}

void CombatSystem::showHitEffect(AttackSoundType kind, Entity* attacker, Entity* target)
{
    if (!showsCombatEffects() || !attacker || !target || !rules())
        return;
    // The target's own effect comes first; the rules' effect for this kind of blow is used when it
    // names none.
    String name = target->getHitEffectName(kind);
    if (name.empty())
        name = rules()->getCombatEffect(kind);
    if (!name.empty())
        if (Entity* effect = ServerContext::running()->spawnTemporaryEntity(name, target->position, 5.0f))
            effect->forceDetail = true;
}

void CombatSystem::showElementalEffect(Entity* target, DamageType type)
{
    if (!showsCombatEffects() || !target || !rules())
        return;
    const String& name = rules()->getCombatElementalEffect(type);
    if (!name.empty())
        if (Entity* effect = ServerContext::running()->spawnTemporaryEntity(name, target->position, 5.0f))
            effect->forceDetail = true;
}

void CombatSystem::onKill(Entity* victim, Entity* killer, bool meleeKill, const Skill* skill)
{
    Sentient* v = Sentient::cast(victim);
    // The killer the victim has recorded goes before the one who dealt the last blow. Then one
    // step is taken from that entity to its creator, if it has one; a creator's own creator is not
    // looked up. The result may be null.
    Entity* credited = v && v->getKiller() ? v->getKiller() : killer;
    // What a hazard set going kills is the kill of whoever set it going.
    if (Entity* creator = credited ? credited->getCreator() : nullptr)
        credited = creator;
    Sentient* creditedSentient = Sentient::cast(credited);
    if (creditedSentient) {
        // Experience needs a Sentient victim, while onKilledEntity also hears of other things
        // destroyed.
        awardKill(creditedSentient, v);
        creditedSentient->onKilledEntity(victim, meleeKill, skill);
    }
    ServerContext* server = ServerContext::running();
    if (rules() && rules()->PlayerGetsCreditForAllKills && Sentient::successfulKillEvent) {
        for (int i = 0; i < server->players.slotCount(); ++i) {
            Sentient* player = Sentient::cast(server->players.get(i));
            // The credited one has already been told through onKilledEntity and would otherwise
            // count the kill twice.
            if (!player || player == credited)
                continue;
            // Made anew for each player. The order of the writes is the event's layout: credited,
            // victim, melee flag, then the skill's entry id, with -1 for no skill.
            if (Event* event = Entity::makeEvent(Sentient::successfulKillEvent)) {
                event->writeSafeClass(credited);
                event->writeSafeClass(victim);
                event->writeInt32(meleeKill ? 1 : 0);
                event->writeInt32(skill && skill->getDefinition() ? skill->getDefinition()->getEntryId() : -1);
                player->fireEventToEffects(event, true);
            }
        }
    }
    // The registered game systems (kill statistics, factions) hear of the kill.
    if (GameEventData* systems = GameEventData::instance())
        systems->notifyKill(creditedSentient, v, false);
    for (int i = 0; i < server->covenants.count(); ++i)
        server->covenants.get(i)->onEntityKilled(victim, credited);
    // Last, after the rewards and the listeners. The victim hears both of the one credited and of
    // the one who struck.
    if (v)
        v->onKilled(credited, killer, meleeKill, skill);
}

void CombatSystem::awardKill(Sentient* killer, Sentient* victim)
{
    if (!killer || !victim)
        return;
    // The whole group of the killer is paid, not just the killer; members who cannot gain
    // experience get no score either.
    Array<Sentient*> group;
    killer->collectGroup(group);
    const float d = victim->getDifficultyMultiplier();
    const int level = victim->getStat(CharacterStat::Level);
    ServerContext* server = ServerContext::running();
    for (Sentient* member : group) {
        if (!member || !member->canGainExperience())
            continue;
        // A factor on the victim's level, not a number of points: difficulty 1.5, a split of 0.5
        // and a leader factor of 1 give 0.75.
        const float amount = d * member->getXpSplit() * member->getLeaderLevelMultiplier();
        member->addXp(level, 0, amount);
        // Each gain reaches the other players too when the rules share it.
        server->kills.shareExperience(member->getLeader(true), level, 0, amount);
        const int s = victim->getScoreForKill();
        if (s > 0) {
            // Unlike experience, the score is not divided: each member gets it in full, scaled by
            // the killer's multiplier and not the member's own. 10 points at 1.25 make 12.5, which
            // rounds up to 13.
            const int score = int(
                std::floor(float(s) * killer->getCombatChance(DynamicStat::ScoreKillMult, nullptr, nullptr) + 0.5f));
            member->stats.changeStat(int(CharacterStat::Score), score);
            server->kills.shareScore(member, score);
            if (Entity* client = member->getClientPlayer())
                server->messages.sendToPlayer(client, formatString("dmg %d %s+%d$$ScorePrint$$", member->entityNumber,
                                                                   makeTextCode('f', 6).c_str(), score));
        }
    }
}

bool CombatSystem::simulateRecruitFight(Sentient* recruit, Sentient* opponent)
{
    if (!recruit || !opponent)
        return false;
    // Only the levels decide; neither side loses health here. The chance falls as the opponent's
    // lead grows: a recruit of level 10 has 0.5 against level 12 and 0.25 against level 13, and
    // loses to level 14 without a draw.
    const int a = recruit->getStat(CharacterStat::Level);
    const int b = opponent->getStat(CharacterStat::Level);
    float chance = 0.0f;
    if (b < a)
        chance = 0.99f;
    else if (b == a)
        chance = 0.98f;
    else if (b == a + 1)
        chance = 0.75f;
    else if (b == a + 2)
        chance = 0.5f;
    else if (b == a + 3)
        chance = 0.25f;
    else
        return false;
    // The best chance is 0.99, so even a far weaker opponent can win now and then.
    const bool won = chance > Random::getFloat(1.0f);
    // The covenant's simulated battle counts the recruit's wins and losses.
    if (won)
        recruit->addXp(b, 0, 1.0f);
    return won;
}
