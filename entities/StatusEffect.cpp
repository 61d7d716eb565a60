/*
 * Runs one status effect on the sentient that carries it. setup reads the numbers, lets the
 * inflicter change them and builds the reaction skills; setOwner attaches the models and gives
 * those skills their parent; start checks the target and starts the timers. From then on think
 * decides at each update whether the effect is over and runs tick, while the event, absorb and add
 * methods answer what happens to the owner. The inflicter must be set before setup, and the owner
 * before start, because start ends an effect that has no owner. Ending is mostly a mark that think
 * reports at a later update, and end undoes the changes.
 */
#include "entities/StatusEffect.h"

#include <cmath>

#include "covenants/Covenant.h"
#include "entities/CombatSystem.h"
#include "entities/Projectile.h"
#include "entities/Sentient.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/Item.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"

using namespace EntitySearchFlags;

namespace {

constexpr float spottedRange = 300.0f;
constexpr float fadeSeconds = 2.0f;
constexpr float soundRange = 400.0f;
constexpr int equipmentSlots = 18;

}  // namespace

StatusEffect::StatusEffect() = default;

// The models come off by the same name and tag pairs that setOwner attached, with an empty tag
// where the tag list is shorter. owner is a plain pointer, so the owner must still exist when its
// effect is deleted.
StatusEffect::~StatusEffect()
{
    if (owner)
        for (int i = 0; i < EffectModelName.count(); ++i)
            owner->removeAttachment(EffectModelName[size_t(i)],
                                    i < EffectTagName.count() ? EffectTagName[size_t(i)] : String());
    delete onHitSkill;
    delete whenHitSkill;
    delete whenMissedSkill;
    delete whenKilledSkill;
}

// The caller owns the result. An empty name gives null, which useReactionSkill and setOwner both
// skip. A named skill needs the GameRules instance to exist.
Skill* StatusEffect::makeSkill(const String& name)
{
    if (name.empty())
        return nullptr;
    Skill* skill = new Skill;
    const GameRules* rules = GameRules::instance();
    skill->setDefinition(rules->findSkill(name));
    skill->setPlace(0, 0);
    skill->build();
    return skill;
}

void StatusEffect::setup(DatabaseEntry* entry, int atLevel)
{
    StatusEffectBase::setup(entry, atLevel);
    // The inflicter's bonuses are written into this effect's own fields, so what the inflicter
    // gains or loses later does not reach it. Without a sentient as inflicter the numbers stay as
    // read.
    if (Sentient* source = Sentient::cast(inflicter.get())) {
        source->modifyDynamicStat(DynamicStat::HealthChange, nullptr, this, HealthChange);
        // The sign is tested after the first change, so only an effect that still harms gets the
        // skill damage bonus and healing does not.
        if (HealthChange < 0.0f)
            source->modifyDynamicStat(DynamicStat::SkillDamage, nullptr, this, HealthChange);
        source->modifyDynamicStat(DynamicStat::TotalTime, nullptr, this, TotalTime);
        // The integer fields are cut toward zero: at 1.25 a stat change of 10 becomes 12 and one
        // of -10 becomes -12, while the float changes keep their fraction. The duration is not
        // scaled here.
        const float x = source->getCombatChance(DynamicStat::GeneralPower, nullptr, this);
        if (x != 1.0f) {
            for (int s = 0; s < statCount; ++s) {
                StatChange.setStat(s, int(float(StatChange.getStat(s)) * x));
                StatMult.setStat(s, int(float(StatMult.getStat(s)) * x));
            }
            PowerLeechPerHit = int(float(PowerLeechPerHit) * x);
            AbsorbDamage = int(float(AbsorbDamage) * x);
            HealthChange *= x;
            PowerChange *= x;
            StaminaChange *= x;
        }
    }
    // Kept after the inflicter has changed TotalTime, so every restart in startDuration includes
    // that change.
    setupTotalTime = TotalTime;
    // setup may run again on the same object, so the old skills go first. The new ones have no
    // parent until setOwner runs.
    delete onHitSkill;
    delete whenHitSkill;
    delete whenMissedSkill;
    delete whenKilledSkill;
    onHitSkill = makeSkill(OnHitSkill);
    whenHitSkill = makeSkill(WhenHitSkill);
    whenMissedSkill = makeSkill(WhenMissedSkill);
    whenKilledSkill = makeSkill(WhenKilledSkill);
}

// Leaves the owner and its attached models alone, which is why it suits only an effect that never
// had an owner.
void StatusEffect::makeFresh()
{
    resetToUnread();
    inflicter = nullptr;
    delete onHitSkill;
    delete whenHitSkill;
    delete whenMissedSkill;
    delete whenKilledSkill;
    // The next setup and the destructor delete these same pointers, so they must not keep their
    // old values.
    onHitSkill = whenHitSkill = whenMissedSkill = whenKilledSkill = nullptr;
    elementalDamageType = 0;
    succeeded = false;
    undone = false;
    setupTotalTime = 0.0f;
}

// The models must leave the old owner before the pointer changes. Null is allowed and only
// detaches the effect; the skills then lose their parent too.
void StatusEffect::setOwner(Sentient* value)
{
    auto tagOf = [this](int i) { return i < EffectTagName.count() ? EffectTagName[size_t(i)] : String(); };
    if (owner)
        for (int i = 0; i < EffectModelName.count(); ++i)
            owner->removeAttachment(EffectModelName[size_t(i)], tagOf(i));
    owner = value;
    if (owner)
        for (int i = 0; i < EffectModelName.count(); ++i)
            owner->createAttachment(EffectModelName[size_t(i)], tagOf(i), 1.0f, nullptr);
    for (Skill* skill : {onHitSkill, whenHitSkill, whenMissedSkill, whenKilledSkill})
        if (skill)
            skill->setParent(owner);
}

void StatusEffect::setSource(Entity* value)
{
    inflicter = value;
}

Entity* StatusEffect::getInflicter() const
{
    return inflicter.get();
}

Entity* StatusEffect::getSource() const
{
    Entity* source = inflicter.get();
    return source ? source : owner;
}

// Two one-per-inflicter effects from different sources count as different, so they can run side by
// side. The comparison uses getSource, which falls back to the owner, so otherSource should be
// found the same way.
bool StatusEffect::isSameEffectFrom(const StatusEffect* other, const Entity* otherSource) const
{
    if (EffectType == ::StatusEffectType::OnePerInflicter && other && otherSource != getSource())
        return false;
    return isSameEffect(other);
}

void StatusEffect::start()
{
    StatusEffectTarget target;
    if (owner) {
        target.canMove = owner->canMove();
        target.canFly = owner->canFly();
        target.inanimate = owner->isInanimate();
        target.canBeStunned = owner->canBeStunned();
    }
    // A refused target ends the effect before anything is shown, played or timed, and the next
    // think reports it as over.
    if (!owner || !canApplyTo(&target)) {
        setEnded();
        return;
    }
    if (Alpha < 1.0f)
        owner->fadeTo(Alpha, fadeSeconds);
    // The first tick comes after one varied TickTime, not at once.
    tickTimer.start(Random::vary(TickTime, RandomizeTickTime));
    startDuration();
    // Faction and model changes wait for the factions and the model swaps of characters.
    for (int surface : ShowSurface)
        owner->setSurfaceVisible(surface, true);
    if (!StartSound.empty())
        owner->playSound(StartSound, soundRange, 0);
}

// A Forever effect never starts the total timer here, and think does not ask that timer about it.
void StatusEffect::startDuration()
{
    if (Forever)
        return;
    // Starting from the set-up value keeps restarts from compounding: 10 seconds with a strength
    // multiplier of 1.5 gives 15 each time, not 22.5 on the second start.
    TotalTime = setupTotalTime;
    if (StrengthTime > 0.0f && owner)
        TotalTime *= getStrengthMult(StrengthTime, owner->getStat(CharacterStat::Level));
    totalTimer.start(TotalTime);
}

// The ending rules come before the tick, so an effect whose condition has just failed does not
// tick once more.
bool StatusEffect::think(float seconds)
{
    timers.update(seconds);
    // Effects marked as ended elsewhere, such as a used-up shield or one broken by damage, are
    // reported here.
    if (isEnded())
        return true;
    if (!owner)
        return !Forever && totalTimer.isExpired();
    if (RemoveOnDeath && owner->isDead())
        return true;
    if (MustRemainUnknown && owner->findNearbyEnemy(false, false, true, spottedRange, false)) {
        // succeeded is set by the first tick, so the first message is for a success-checked effect
        // that was spotted before it ticked.
        if (PrintFailure)
            owner->sendMessage(CheckSuccess && !succeeded ? "$$InViewOfEnemies$$" : "$$SpottedByEnemy$$", 5);
        return true;
    }
    if (MustHaveNoEnemy && owner->getEnemy())
        return true;
    if (MustHaveLeader) {
        Sentient* leader = owner->getLeader(false);
        if (!leader || leader->isDead())
            return true;
    }
    if ((MustFocus || MustPartiallyFocus) && owner->isAttacking())
        return true;
    if (ItemSetEffect && !owner->hasFullSetEquipped(this))
        return true;
    // A dead owner keeps the effect without ticks and without the expiry test. The timers still
    // run, so a duration that passes meanwhile is noticed at the first update after the owner
    // lives again.
    if (owner->isDead())
        return false;
    // At most one tick runs per update, however many seconds have passed. A tick that falls due
    // together with the expiry still runs.
    if (tickTimer.isExpired()) {
        tick();
        tickTimer.start(Random::vary(TickTime, RandomizeTickTime));
    }
    return !Forever && totalTimer.isExpired();
}

// The health, power and aura helpers test isActive themselves; stamina, regeneration and item wear
// go on even while a raid condition does not hold.
void StatusEffect::tick()
{
    if (!owner)
        return;
    // With a range set, the health change goes to the others around the owner and the owner's own
    // health is left alone.
    if (HealthChange != 0.0f || HealthChangePercent != 0.0f) {
        if (DamageOthersRange > 0.0f)
            damageOthers();
        else
            applyHealthChange();
    }
    if (PowerChange != 0.0f || PowerChangePercent != 0.0f)
        applyPowerChange();
    if (StaminaChange != 0.0f)
        owner->changeStamina(Random::roundRandomly(StaminaChange));
    if (BasicRegen)
        owner->regenerate();
    if (Aura)
        pulseAura();
    if (CheckSuccess)
        succeeded = true;
    // The chance is a fraction, so 0.25 wears an item on about one tick in four. Drawing a slot
    // that holds no item wears nothing.
    if (ItemDamageChance > 0.0f && ItemDamageChance > Random::getFloat(1.0f)) {
        const int slot = Random::getInt(equipmentSlots);
        if (Item* item = dynamic_cast<Item*>(owner->getInventoryItem(1, slot)))
            item->damageDurability(1, owner);
    }
}

void StatusEffect::applyHealthChange()
{
    if (!owner || !isActive())
        return;
    // Only the flat part is scaled by strength; the percentage is a fraction of maximum health. A
    // scaled -5 with -0.05 of 200 gives -15, and the inflation bonus then applies to that sum.
    float a = HealthChange != 0.0f ? getStrengthScaled(HealthChange) : 0.0f;
    if (HealthChangePercent != 0.0f)
        a += float(owner->getStat(CharacterStat::MaxHealth)) * HealthChangePercent;
    a = GameRules::applyBonus(a, HealthChangeInflation);
    const int n = Random::roundRandomly(a);
    // Harm goes through the combat system, which takes a positive amount, and is credited to
    // getSource. A result of zero does nothing.
    if (n < 0) {
        if (CombatSystem* combat = CombatSystem::instance())
            combat->attackWithDamage(getSource(), owner, -n, DamageType, true, false);
    } else if (n > 0) {
        owner->heal(n, getSource(), InformOthers);
    }
}

void StatusEffect::damageOthers()
{
    ServerContext* server = ServerContext::running();
    if (!owner || !isActive())
        return;
    // Rolled once before the search, so everyone hit by the same tick is dealt the same amount.
    // The attacks are credited to the owner, not to the inflicter.
    const int n = Random::roundRandomly(HealthChange != 0.0f ? getStrengthScaled(HealthChange) : 0.0f);
    Array<Entity*> found;
    server->spatial.findEntities(owner, DamageOthersRange,
                                 SearchAll | SkipSelf | SkipDead | SkipUnattackable | SkipFriendly,
                                 owner->getPosition(), true, found);
    if (CombatSystem* combat = CombatSystem::instance())
        for (Entity* other : found)
            combat->attackWithDamage(owner, other, -n, DamageType, true, false);
}

void StatusEffect::applyPowerChange()
{
    if (!owner || !isActive())
        return;
    // Stops only effects marked as power regeneration; other power changes still reach such a
    // class, and an owner without a class is not held back.
    if (isPowerRegen && owner->getCharacterClass() && !owner->getCharacterClass()->CanRegenPower)
        return;
    float a = PowerChange;
    if (PowerChangePercent != 0.0f)
        a += float(owner->getStat(CharacterStat::MaxPower)) * PowerChangePercent;
    const int n = Random::roundRandomly(a);
    Stats* stats = owner->getStats();
    // A gain is given maximum power as its limit and a loss is given zero.
    if (n > 0)
        stats->addStat(int(CharacterStat::Power), n, stats->getStat(int(CharacterStat::MaxPower)));
    else if (n < 0)
        stats->subtractStat(int(CharacterStat::Power), -n, 0);
}

// With both flags set, both conditions must hold. An owner without a covenant fails either one.
bool StatusEffect::isActive() const
{
    if (!OnlyWhenRaiding && !OnlyWhenBeingRaided)
        return true;
    Covenant* covenant = owner && owner->covenantId != -1 ? owner->getCovenant() : nullptr;
    if (!covenant)
        return false;
    if (OnlyWhenRaiding && !covenant->isRecruitActive(owner))
        return false;
    return !OnlyWhenBeingRaided || covenant->isRecruitBusy(owner);
}

void StatusEffect::pulseAura()
{
    ServerContext* server = ServerContext::running();
    if (!owner || !isActive())
        return;
    Array<Entity*> found;
    // A slowing (or hastening) aura works on the shots around its owner and on nothing else.
    if (AuraProjectileSpeedMult > 0.0f) {
        server->spatial.findEntitiesAround(owner, AuraDistance, SearchProjectiles, false, found);
        // The multiplier is assigned, not multiplied in, so repeated pulses do not compound, and
        // where two such auras overlap the latest pulse counts.
        for (Entity* entity : found)
            if (Projectile* shot = Projectile::cast(entity))
                shot->speedMult = AuraProjectileSpeedMult;
        return;
    }
    uint32_t flags = 0;
    if (AuraOffensive) {
        flags = SearchEnemies | SkipDead;
    } else {
        // Guards that a covenant makes spread no friendly auras.
        if (owner->isGuard() && owner->covenantId != -1)
            return;
        // Friend and pet auras search the friendly side; with neither flag the search widens to
        // everyone who is not hostile.
        flags = AuraFriends || AuraPets ? SearchFriendly | SkipSelf | SkipDead : SearchNotHostile | SkipSelf;
        if (AuraPets)
            flags |= SkipNonPets;
        if (AuraSentientsOnly)
            flags |= SkipNonSentients;
    }
    server->spatial.findEntitiesAround(owner, AuraDistance, flags, false, found);
    if (!AuraStatusEffect)
        return;
    // The effect is given again at each pulse, at this effect's level and with the aura's owner as
    // its source.
    for (Entity* entity : found)
        if (Sentient* sentient = Sentient::cast(entity))
            sentient->addStatusEffect(AuraStatusEffect, owner, level);
}

// The attached models stay on the owner until setOwner or the destructor removes them.
void StatusEffect::end()
{
    // The owner may end an effect it replaces and again when it removes it:
    // the undoing happens once.
    if (undone)
        return;
    // Set before the undoing, so that a call back into end from one of the steps below returns at
    // once.
    undone = true;
    if (!owner) {
        setEnded();
        return;
    }
    if (Alpha < 1.0f)
        owner->fadeTo(1.0f, fadeSeconds);
    // succeeded needs CheckSuccess and at least one tick, so an effect broken before its first
    // tick brings no follow-up.
    if (succeeded && SuccessEndEffect)
        owner->addStatusEffect(SuccessEndEffect, owner, level);
    for (int surface : ShowSurface)
        owner->setSurfaceVisible(surface, false);
    if (!EndSound.empty())
        owner->playSound(EndSound, soundRange, 0);
    if (Pet)
        if (Sentient* leader = owner->getLeader(false))
            leader->removeFollower(owner);
    setEnded();
}

// A named combined effect replaces this one's definition. Otherwise the health change still to
// come from this effect is merged with the other's into a new amount per tick, and the effect
// starts over. Without a health change nothing happens, not even a restart.
void StatusEffect::combine(StatusEffect* other)
{
    if (!other)
        return;
    if (!CombinedStatusEffect.empty()) {
        setEntryByName(CombinedStatusEffect);
        return;
    }
    if (HealthChange == 0.0f)
        return;
    if (TickTime > 0.0f) {
        // With a tick of 2 seconds, 10 in total and 4 left, 2 of 5 ticks remain. Amounts of -5
        // here and -8 in the other sum to 2 * -5 + 5 * -8 = -50, so each of the 5 new ticks does
        // -10.
        const int left = int(totalTimer.getRemaining() / TickTime);
        const int total = int(TotalTime / TickTime);
        // A duration shorter than one tick gives zero here, and the effect is then only restarted.
        if (total > 0) {
            const float sum = float(left) * HealthChange + float(total) * other->HealthChange;
            const float h = sum / float(total);
            // The level follows the amount: going from -5 to -10 turns level 3 into 6. It is
            // rounded to the nearest whole number and never falls below 1. The division is sound
            // because a zero HealthChange returned earlier.
            level = std::max(1, int(std::floor(h / HealthChange * float(level) + 0.5f)));
            HealthChange = h;
        }
    }
    start();
}

// ---------------------------------------------------------------- reactions

int StatusEffect::absorbDamage(Entity* attacker, int amount, ::DamageType)
{
    // The tests run from the widest shield to the narrowest, and a shield for traps only lets
    // everything else through untouched.
    if (AbsorbTrapDamageOnly && (!attacker || !attacker->isTrap()))
        return amount;
    if (AbsorbAllDamage)
        return 0;
    // A percentage shield answers alone, so the AbsorbDamage pool is not spent. At 0.3 a hit of 50
    // loses 15 and leaves 35; the clamp covers percentages above 1.
    if (AbsorbDamagePercent > 0.0f) {
        amount -= Random::roundRandomly(AbsorbDamagePercent * float(amount));
        return amount < 0 ? 0 : amount;
    }
    // Beyond this distance from the closest player only a tenth gets through, cut to a whole
    // number: 57 becomes 5, and anything below 10 becomes 0.
    if (AbsorbDamageAwayFromPlayer > 0.0f && owner && ServerContext::running()) {
        Entity* player = ServerContext::running()->players.closest(owner->getPosition());
        if (player && owner->distanceTo(player, false) > AbsorbDamageAwayFromPlayer)
            amount /= 10;
    }
    // The pool shrinks from hit to hit. With 30, a hit of 20 is swallowed and leaves 10; a
    // following 25 lets 15 through and ends the effect. A hit exactly as large as the pool is
    // swallowed and ends it too.
    if (AbsorbDamage > 0 && amount > 0) {
        if (AbsorbDamage > amount) {
            AbsorbDamage -= amount;
            amount = 0;
        } else {
            amount -= AbsorbDamage;
            AbsorbDamage = 0;
            setEnded();
        }
    }
    return amount;
}

void StatusEffect::processSimpleEvent(SimpleEvent event, Entity* other)
{
    if (!owner)
        return;
    // There is no return here, so a hit that ends the effect still gets its answer in the switch
    // below.
    if (event == RemoveOnEvent)
        setEnded();
    if (MustFocus) {
        if (event == SimpleEvent::Move || event == SimpleEvent::UseSkill)
            setEnded();
    } else if (MustPartiallyFocus && event == SimpleEvent::UseSkill) {
        setEnded();
        return;
    }
    switch (event) {
    case SimpleEvent::SkillFinished:
        if (SkillUseBreaks)
            setEnded();
        break;
    case SimpleEvent::Hit:
        if (Sentient::cast(other)) {
            CombatSystem* combat = CombatSystem::instance();
            if (DamageOnHit != 0 && combat)
                combat->attackWithDamage(owner, other, DamageOnHit, DamageType, false, true);
            // A range of zero or less means no limit. What is scaled is the owner's own damage
            // against the other, not the damage received: 0.5 of 40 strikes back for 20.
            if (DamageOnHitPercent > 0.0f && combat &&
                (DamageOnHitRange <= 0.0f || owner->distanceTo(other, false) <= DamageOnHitRange)) {
                DamageList list;
                owner->getDamage(nullptr, other, list);
                list.scale(DamageOnHitPercent);
                combat->attack(owner, other, list, false, true, nullptr);
            }
        }
        if (DamageBreaks)
            setEnded();
        break;
    // Damage over time can break the effect but draws no damage in return.
    case SimpleEvent::DamageOverTime:
        if (DamageBreaks)
            setEnded();
        break;
    case SimpleEvent::Attacked:
        if (AttackedBreaks)
            setEnded();
        break;
    default:
        break;
    }
}

// All four reaction skills share SkillChance, each with its own roll: 0.2 answers about one event
// in five, and 0 never does.
void StatusEffect::useReactionSkill(Skill* skill, Entity* target)
{
    if (skill && SkillChance > 0.0f && SkillChance > Random::getFloat(1.0f))
        skill->use(owner, Sentient::cast(target), SkillUseStage::Triggered, true);
}

void StatusEffect::processEvent(Event* event)
{
    if (!owner || !event)
        return;
    if (Event::areSameEvents(event, Sentient::successfulHitEvent)) {
        // The values are read in the order the event holds them, so each read must stay in its
        // place even where a value goes unused.
        Entity* victimEntity = dynamic_cast<Entity*>(event->readSafeClass());
        const int damage = event->readInt32();
        const bool attack = event->readInt32() != 0;
        const bool overTime = event->readInt32() != 0;
        Sentient* victim = Sentient::cast(victimEntity);
        if (!victim)
            return;
        ServerContext* server = ServerContext::running();
        // Leech, burns, life steal and the on-hit skill answer direct hits only; ticking damage
        // would otherwise set them off again and again.
        if (!overTime) {
            if (PowerLeechPerHit > 0)
                owner->addPower(PowerLeechPerHit);
            Stats* stats = victim->getStats();
            if (PowerBurnPerHitPercent > 0.0f) {
                // The burn is a share of maximum power, not of what is left: 0.05 of 150 burns 7.
                // It can exceed the current power, hence the floor of zero given to subtractStat.
                const int burn = int(
                    std::floor(float(stats->getStat(int(CharacterStat::MaxPower))) * PowerBurnPerHitPercent));
                if (burn > 0 && stats->getStat(int(CharacterStat::Power)) > 0) {
                    stats->subtractStat(int(CharacterStat::Power), burn, 0);
                    victim->playSound("Sounds/Magic/powerburn.wav", 100.0f, 0);
                }
            }
            if (StaminaBurnPerHitPercent > 0.0f) {
                const int burn = int(
                    std::floor(float(stats->getStat(int(CharacterStat::MaxStamina))) * StaminaBurnPerHitPercent));
                if (burn > 0 && stats->getStat(int(CharacterStat::Stamina)) > 0)
                    stats->subtractStat(int(CharacterStat::Stamina), burn, 0);
            }
            if (LifeSteal > 0.0f && victim->canLifeBeStolen()) {
                owner->heal(Random::roundRandomly(float(damage) * LifeSteal), nullptr, true);
                owner->playSound("Sounds/Magic/lifesteal.wav", 100.0f, 0);
            }
            if (attack)
                useReactionSkill(onHitSkill, victim);
            if (!OnHitEffectModelName.empty() && attack)
                if (Entity* shown = server->spawnTemporaryEntity(OnHitEffectModelName, victim->getPosition(),
                                                                 EffectTime))
                    shown->setFacing(int((owner->getPosition() - victim->getPosition()).getDirection()));
        }
        if (ExtraMaxDamagePercentElemental > 0 && attack) {
            static const char* const explosions[] = {nullptr, "Models/Effects/fireExplosion.mdl",
                                                     "Models/Effects/iceExplosion.mdl",
                                                     "Models/Effects/poisonExplosion.mdl",
                                                     "Models/Effects/lightningExplosion.mdl"};
            // Zero means that addDamage has not rolled an element yet, and the table holds no
            // model for it.
            if (elementalDamageType >= 1 && elementalDamageType <= 4)
                server->spawnTemporaryEntity(explosions[elementalDamageType], victim->getPosition(), EffectTime);
        }
    } else if (Event::areSameEvents(event, Sentient::whenHitEvent)) {
        Entity* attacker = dynamic_cast<Entity*>(event->readSafeClass());
        if (event->readInt32() != 0)
            return;  // a reply does not draw replies
        useReactionSkill(whenHitSkill, attacker);
        if (attacker && !WhenHitEffectModelName.empty() && ServerContext::running())
            ServerContext::running()->spawnTemporaryEntity(WhenHitEffectModelName, attacker->getPosition(), EffectTime);
    } else if (Event::areSameEvents(event, Sentient::whenMissedEvent)) {
        useReactionSkill(whenMissedSkill, dynamic_cast<Entity*>(event->readSafeClass()));
    } else if (Event::areSameEvents(event, Sentient::whenKilledEvent)) {
        useReactionSkill(whenKilledSkill, dynamic_cast<Entity*>(event->readSafeClass()));
    }
}

// Phase 1 adds the flat physical damage and phase 3 the percentages; other phases add nothing.
void StatusEffect::addDamage(int phase, DamageList& list)
{
    if (phase == 1) {
        list.add(StatChange.getStat(int(CharacterStat::MinDamage)), StatChange.getStat(int(CharacterStat::MaxDamage)),
                 ::DamageType::Physical);
        return;
    }
    if (phase != 3 || !owner)
        return;
    // The percentages work on a separate list taken from the owner, so they do not build on extras
    // already added to the caller's list.
    DamageList base;
    owner->clearDamageList(base);
    int m = 0, M = 0;
    base.getRange(::DamageType::Physical, m, M);
    // Both ends are rounded down: 25 percent of a base of 10 to 21 adds 2 to 5.
    for (int t = 0; t <= 5; ++t)
        if (ExtraMinDamagePercent[t] > 0 || ExtraMaxDamagePercent[t] > 0)
            list.add(int(std::floor(float(ExtraMinDamagePercent[t] * m) * 0.01f)),
                     int(std::floor(float(ExtraMaxDamagePercent[t] * M) * 0.01f)), ::DamageType(t));
    if (ExtraMinDamagePercentElemental > 0 || ExtraMaxDamagePercentElemental > 0) {
        const int low = int(std::floor(float(ExtraMinDamagePercentElemental * m) * 0.01f));
        const int high = int(std::floor(float(ExtraMaxDamagePercentElemental * M) * 0.01f));
        // The element is rolled anew at each call and remembered, so that processEvent can show
        // the matching explosion.
        elementalDamageType = Random::getIntRange(1, 4);
        list.add(low, high, ::DamageType(elementalDamageType));
    }
}

bool StatusEffect::contributes() const
{
    return isActive() && !isEnded() && !(ItemSetEffect && (!owner || !owner->hasFullSetEquipped(this)));
}

void StatusEffect::addCountedStatChange(int stat, int& value, int phase) const
{
    if (!contributes())
        return;
    // Phase 1 takes any statistic, phase 0 only those from Strength to Spirit.
    if (phase == 1 || (phase == 0 && stat >= int(CharacterStat::Strength) && stat <= int(CharacterStat::Spirit)))
        value += StatChange.getStat(stat);
    // Applies in every phase and clears what has been summed so far, so an effect asked later can
    // still add movement.
    if (stat == int(CharacterStat::Movement) && CantMove)
        value = 0;
}

