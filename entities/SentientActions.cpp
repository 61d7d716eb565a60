// The sentient as a whole: construction, the per-tick work, attacks and
// timed actions, the damage it deals, its reactions to combat, its combat
// event memory with the state flags built from it, and its death.

#include <cmath>

#include "covenants/Covenant.h"
#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataRecorder.h"
#include "game/ServerContext.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "items/Money.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillList.h"

// Most actions here are queued events: a start method cancels what is under way, posts an event
// with a delay, and the handler of that kind finishes the work when it arrives. The kinds are
// static pointers filled by registerEvents, so they must be registered before events can be made
// from them. Combat reactions follow a second path: they add power, then pass an event to the
// status effects and equipped items. The attackers list is shared by the enemy searches, the
// notices to haters and the HasEnemies flag. think ties this together, refreshing skills, bonuses,
// effects and combat memory before power rising.
ClassInfo* Sentient::classInfo = nullptr;
Event* Sentient::successfulHitEvent = nullptr;
Event* Sentient::whenHitEvent = nullptr;
Event* Sentient::whenMissedEvent = nullptr;
Event* Sentient::whenKilledEvent = nullptr;
Event* Sentient::enemyKilledEvent = nullptr;
Event* Sentient::successfulKillEvent = nullptr;
Event* Sentient::identifyItemEvent = nullptr;
Event* Sentient::useSkillEvent = nullptr;
Event* Sentient::useEntityEvent = nullptr;
Event* Sentient::attackEvent = nullptr;
Event* Sentient::createGateEvent = nullptr;
Event* Sentient::resurrectEvent = nullptr;

namespace {

constexpr int equipmentGroup = int(InventoryGroupIndex::Equipment);

}  // namespace

// ---------------------------------------------------------------- life cycle

Sentient::Sentient()
{
    timers.add(&attackTimer);
    timers.add(&powerRisingTimer);
    // The count comes before the values, so that the stat indexes written below have a place.
    stats.setCount(statCount);
    stats.setStat(int(CharacterStat::Level), 1);
    stats.setStat(int(CharacterStat::PowerRising), 1);
    stats.setStat(int(CharacterStat::LastSkillRaised), -1);
    // The equipment positions; the kinds of sentient size the other groups.
    inventory = new Inventory;
    inventory->setNumSlots(equipmentGroup, equipmentPositions);
    inventory->setOwner(this);
    skills = new SkillList;
}

Sentient::~Sentient()
{
    // The pointers are set to null after deletion because methods such as getSkillIndex and
    // getKindValues test them before use.
    delete inventory;
    inventory = nullptr;
    delete skills;
    skills = nullptr;
    for (StatusEffect* effect : statusEffects)
        delete effect;
    statusEffects.clear();
    // This runs last, when inventory and skills are already null and the effect list is empty, so
    // whatever it reaches on this sentient must cope with that.
    setLeader(nullptr);
}

// Only the addresses of the two registration functions are handed over here. Without a registry
// classInfo stays null, and registerHandlers then does nothing.
void Sentient::registerClass()
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    classInfo = registry
                    ? registry->addClass("Sentient", "Entity", &Sentient::registerEvents, &Sentient::registerHandlers)
                    : nullptr;
}

// Without an event system the kinds stay null, which startTimedAction and isUsingSkill check for.
void Sentient::registerEvents()
{
    EventSystem* system = EventSystem::instance();
    if (!system)
        return;
    successfulHitEvent = system->registerEvent("SuccessfulHit");
    whenHitEvent = system->registerEvent("WhenHit");
    whenMissedEvent = system->registerEvent("WhenMissed");
    whenKilledEvent = system->registerEvent("WhenKilled");
    enemyKilledEvent = system->registerEvent("EnemyKilled");
    successfulKillEvent = system->registerEvent("SuccessfulKill");
    identifyItemEvent = system->registerEvent("IdentifyItem");
    useSkillEvent = system->registerEvent("UseSkill");
    useEntityEvent = system->registerEvent("UseEntity");
    attackEvent = system->registerEvent("Attack");
    createGateEvent = system->registerEvent("CreateGate");
    resurrectEvent = system->registerEvent("Resurrect");
}

// The kind pointers are read at this moment, so registerEvents must have run first. Only kinds
// that the sentient itself finishes get a handler here; the hit, miss and kill kinds are sent out
// to effects, items, groups or haters instead.
void Sentient::registerHandlers()
{
    if (!classInfo)
        return;
    classInfo->addHandler(identifyItemEvent, &Sentient::onIdentifyItemEvent);
    classInfo->addHandler(useSkillEvent, &Sentient::onUseSkillEvent);
    classInfo->addHandler(useEntityEvent, &Sentient::onUseEntityEvent);
    classInfo->addHandler(attackEvent, &Sentient::onAttackEvent);
}

// ---------------------------------------------------------------- per tick

void Sentient::think(float seconds)
{
    Entity::think(seconds);
    // A true result means the skills changed something the stats depend on, so they are
    // recalculated at once, before the effects tick.
    if (skills && skills->update(seconds, this, characterClass))
        updateStats(false);
    if (applyEquipmentSetBonuses())
        updateStats(false);
    // Effects tick before the combat events, because updateCombatEvents raises state flags from
    // whatever effects are left in the list.
    tickStatusEffects(seconds);
    updateCombatEvents(seconds);
    updatePowerRising();
}

// ---------------------------------------------------------------- attacks and timed actions

const String& Sentient::getAttackAnimationName() const
{
    // Made once: every blow asks.
    static const String bow("attackBow"), withShield("attackOneHandWithShield"), twoHand("attackTwoHand"),
        oneHand("attackOneHand"), bare("attack");
    const ItemBase* weapon = getInventoryItem(equipmentGroup, int(EquipedLocation::HandPrimary));
    const ItemBase* second = getInventoryItem(equipmentGroup, int(EquipedLocation::HandSecondary));
    // The bow is tested first, so a bow keeps its own animation even when the second hand is
    // filled.
    if (weapon && weapon->itemRequirement == ItemRequirementType::WeaponBow)
        return bow;
    // Anything in the second hand counts, not just a shield, and it wins over the two-handed test
    // below. It also applies when the primary hand is empty.
    if (second)
        return withShield;
    if (weapon && weapon->itemType == ItemType::HandBoth)
        return twoHand;
    if (weapon)
        return oneHand;
    return bare;
}

bool Sentient::isWieldingBow() const
{
    const ItemBase* weapon = getInventoryItem(equipmentGroup, int(EquipedLocation::HandPrimary));
    return weapon && weapon->itemRequirement == ItemRequirementType::WeaponBow;
}

// An enemy is not required: without one the swing still plays and the event carries an empty
// target. A hidden enemy, however, stops the attack before anything is played.
void Sentient::startMeleeAttack()
{
    Entity* enemy = getEnemy();
    if (!canAttackNow() || (enemy && (enemy->flags & EntityFlags::Hidden)))
        return;
    const String& attackAnimation = getAttackAnimationName();
    playAnimation(attackAnimation, AnimationPriority(9), AnimationPlayMode::PlayOnce, false, false);
    if (enemy)
        turnTowardsEntity(enemy, false);
    // At most one blow may be waiting. Attacking again before the marker time drops the earlier
    // blow rather than landing both.
    cancelEvents(attackEvent);
    if (Event* event = makeEvent(attackEvent)) {
        event->writeSafeClass(enemy);
        // Without model data the marker time is 0: the blow lands at once.
        postEvent(event, getAnimationMarkerTime(attackAnimation, "attackMarker"));
    }
}

void Sentient::onAttackEvent(Event* event)
{
    // The static_cast relies on the writer having stored an Entity, as startMeleeAttack does. A
    // null enemy is passed on to the combat system unchanged.
    Entity* enemy = static_cast<Entity*>(event->readSafeClass());
    if (CombatSystem* combat = CombatSystem::instance())
        recordDamageDealtAtOnce(combat->attackWithWeapon(this, enemy, nullptr, false, 1.0f));
}

// The client gets a text line: entity 12 with 2.5 seconds gives "timer 12 2.500000" followed by
// the action's number. Zero seconds with TimedAction::None is what the stop methods send to end
// the display. Sentients without a client player send nothing.
void Sentient::sendTimer(float seconds, TimedAction action)
{
    ServerContext* server = ServerContext::running();
    Entity* client = getClientPlayer();
    if (client)
        server->messages.sendToPlayer(client,
                                      formatString("timer %d %f %d", entityNumber, double(seconds), int(action)));
}

void Sentient::startTimedAction(TimedAction action, float seconds, Event* kind)
{
    // An action of the same kind that is already waiting keeps its original timer. This test has
    // to come before cancelActions, which would remove a waiting use, gate or resurrect event and
    // so make every repeat start over.
    if (!kind || hasQueuedEvent(kind))
        return;
    cancelActions();
    postEvent(makeEvent(kind), seconds);
    // Sent after cancelActions, since that may send a zero timer of its own, which would otherwise
    // wipe out the new one.
    sendTimer(seconds, action);
}

// Unlike startTimedAction, this does not refuse a repeat: a second call drops the waiting
// identification and starts the full time again.
void Sentient::startIdentify(ItemBase* item, float seconds)
{
    cancelActions();
    if (Event* event = makeEvent(identifyItemEvent)) {
        event->writeSafeClass(item);
        postEvent(event, seconds);
    }
    sendTimer(seconds, TimedAction::IdentifyingItem);
}

bool Sentient::startSkillUse(SkillBase* skill, float seconds, Entity* target, bool sendTimerLine, int skillLevel)
{
    // The same skill already waiting is left to run and false is returned. A different skill
    // replaces it through cancelActions.
    if (isUsingSkill(skill))
        return false;
    cancelActions();
    if (Event* event = makeEvent(useSkillEvent)) {
        // The skill index must stay the first value, because isUsingSkill reads only that one from
        // the waiting event. The rest follows as target flag, target and level, and the reader
        // must take them in this order.
        event->writeInt32(getSkillIndex(skill));
        // The flag is kept apart from the link because the link may be empty by the time the event
        // arrives. With it a reader can tell a skill used without a target from one whose target
        // is gone.
        event->writeInt32(target ? 1 : 0);
        event->writeSafeClass(target);
        event->writeInt32(skillLevel);
        postEvent(event, seconds);
    }
    if (sendTimerLine)
        sendTimer(seconds, TimedAction::UsingSkill);
    return true;
}

// The loop condition also covers a null skill and a missing list: both skip the loop and give -1,
// the same answer as for a skill that is not in the list.
int Sentient::getSkillIndex(const SkillBase* skill) const
{
    for (int i = 0; skill && skills && i < skills->getNumSkills(); ++i)
        if (skills->getSkill(i) == skill)
            return i;
    return -1;
}

bool Sentient::isUsingSkill(const SkillBase* skill) const
{
    ServerContext* server = ServerContext::running();
    if (!useSkillEvent)
        return false;
    Event* pending = server->events.find(useSkillEvent, const_cast<Sentient*>(this));
    // A null skill asks whether any skill use is waiting, so the mere presence of an event answers
    // it.
    if (!pending || !skill)
        return pending != nullptr;
    // The event is still in the queue, so its read position is reset before the look and again
    // after it. Without the second rewind the handler would start reading behind the skill index.
    pending->rewind();
    const bool same = pending->readInt32() == getSkillIndex(skill);
    pending->rewind();
    return same;
}

void Sentient::stopSkillUse()
{
    // With nothing waiting this does nothing at all: no idle animation, no SkillFinished, no timer
    // line. That lets cancelActions, onKilled and warpTo call it without asking first.
    if (!cancelEvents(useSkillEvent))
        return;
    playAnimation("idle", AnimationPriority(2), AnimationPlayMode::Loop, true, false);
    processSimpleEvent(SimpleEvent::SkillFinished, nullptr);
    sendTimer(0.0f, TimedAction::None);
}

void Sentient::stopTimedAction()
{
    cancelEvents(useEntityEvent);
    sendTimer(0.0f, TimedAction::None);
}

// The start methods call this before posting their own event, so one timed action replaces
// another. The attack event is not cancelled here: a blow already swung still lands.
void Sentient::cancelActions()
{
    stopSkillUse();
    cancelEvents(useEntityEvent);
    if (cancelEvents(identifyItemEvent))
        sendTimer(0.0f, TimedAction::None);
    cancelEvents(createGateEvent);
    cancelEvents(resurrectEvent);
}

void Sentient::useEntity(int number)
{
    ServerContext* server = ServerContext::running();
    // The number is looked up at the time of the call, so one that no longer belongs to an entity
    // does nothing.
    if (Entity* entity = server->entities.get(number))
        entity->finishUse(this);
}

void Sentient::onIdentifyItemEvent(Event* event)
{
    // The link is empty when the item was destroyed while the timer ran.
    auto* item = event ? dynamic_cast<ItemBase*>(event->readSafeClass()) : nullptr;
    // Stopping at an item that is already identified keeps the player from being credited twice
    // for it.
    if (!item || item->identified)
        return;
    item->identified = true;
    if (auto* player = Player::cast(this))
        player->foundUniqueItem(item);
    inventoryChanged();
}

// The skill is not resolved here: the event goes on whole, with the values in the order
// startSkillUse wrote them.
void Sentient::onUseSkillEvent(Event* event)
{
    Skill::useFromEvent(this, event);
}

void Sentient::onUseEntityEvent(Event* event)
{
    (void)event;
    // The target is whatever is selected when the timer ends, not what was selected when it
    // started. With nothing selected the use lapses.
    if (Entity* selected = getSelectedEntity())
        selected->finishUse(this);
}

// ---------------------------------------------------------------- damage dealt

void Sentient::clearDamageList(DamageList& list)
{
    // Despite the name, no call here empties the list. It adds the bare base damage of 1 to 4
    // Physical and then the phase 1 additions, which together form the ground that getDamage
    // scales.
    list.add(1, 4, DamageType::Physical);
    applyDamagePhase(1, nullptr, nullptr, list);
}

void Sentient::getDamage(const Skill* skill, Entity* target, DamageList& list)
{
    // The order decides what gets multiplied. Phase 1 additions go in before the scaling and are
    // raised by it, while phase 3 additions and the skill's extra damage come after phase 2 and
    // are not touched by its multipliers.
    clearDamageList(list);
    scaleOutgoingDamage(list);
    // With UseDpsForSkills, skills that give a damage per second scale the
    // list by it here once skills answer their damage per second.
    applyDamagePhase(2, skill, target, list);
    applyDamagePhase(3, skill, target, list);
    if (skill) {
        // The value serves as both the low and the high end, so it adds a fixed amount. The cast
        // drops any fraction: 7.9 adds 7.
        const int v = int(getCombatChance(DynamicStat::ExtraDamage, skill, nullptr));
        list.add(v, v, DamageType::Physical);
    }
}

void Sentient::applyDamagePhase(int phase, const Skill* skill, Entity* target, DamageList& list)
{
    // Phases 1 and 3 add damage from the same sources, equipment and effects, each source sorting
    // out by the phase number what it gives. Stat damage from the skill list joins in phase 1
    // only.
    if (phase == 1 || phase == 3) {
        if (const Inventory* items = getServerInventory())
            items->addEquipmentDamage(phase, list);
        for (StatusEffect* effect : statusEffects)
            effect->addDamage(phase, list);
        if (const auto* list_ = dynamic_cast<const SkillList*>(skills); list_ && phase == 1)
            list_->addStatDamage(this, 1, list);
        return;
    }
    // Phase 2 multiplies. All bonuses for a type are summed first and turned into one multiplier,
    // so they add up instead of compounding: 0.2 from one effect and 0.3 from another act as a
    // single bonus of 0.5.
    for (int t = 0; t < damageTypeCount; ++t) {
        float s = 0.0f;
        // Strength and the weapon's bonus against the target raise Physical damage only. The other
        // types get theirs from effects and the skill.
        if (t == int(DamageType::Physical)) {
            s = getStrengthDamageBonus();
            if (const Item* weapon = getEquippedItem(int(EquipedLocation::HandPrimary)))
                s += weapon->getTypeDamageMult(target);
        }
        for (StatusEffect* effect : statusEffects)
            s += effect->getDamageMult(DamageType(t));
        if (skill)
            s += skill->getDamageMultAtLevel(DamageType(t));
        list.scaleType(GameRules::bonusToMult(s, false), DamageType(t));
    }
}

// The gains add up for each quality of the hit. With a class giving 2 for a melee hit and 3 for a
// critical one, a critical melee hit gives 5, plus what the skills add. Class values of zero or
// below are skipped.
float Sentient::getPowerGainOnHit(bool melee, bool critical, bool crushing, bool deepWounds)
{
    float x = 0.0f;
    if (const CharacterClass* cls = characterClass) {
        if (melee && cls->PowerGainOnHit > 0.0f)
            x += cls->PowerGainOnHit;
        if (critical && cls->PowerGainOnCriticalHit > 0.0f)
            x += cls->PowerGainOnCriticalHit;
        if (crushing && cls->PowerGainOnCrushingBlow > 0.0f)
            x += cls->PowerGainOnCrushingBlow;
        if (deepWounds && cls->PowerGainOnDeepWounds > 0.0f)
            x += cls->PowerGainOnDeepWounds;
    }
    if (skills)
        x += skills->getPowerGainOnHit(this, melee, critical, crushing, deepWounds);
    return x;
}

// ---------------------------------------------------------------- reactions

void Sentient::onDamageTaken(int amount, Entity* source, bool overTime, bool silent)
{
    (void)amount;
    // Damage over time is tested first, so it raises its event even when the damage is silent.
    // Silence only holds back the ordinary Hit event.
    if (overTime)
        processSimpleEvent(SimpleEvent::DamageOverTime, source);
    else if (!silent)
        processSimpleEvent(SimpleEvent::Hit, source);
}

void Sentient::takeHit(const Hit& hit)
{
    Entity::takeHit(hit);
    onDamageTaken(hit.amount, hit.source, hit.overTime, hit.silent);
    // The qualities of the hit are packed into bits: critical 1, crushing 2, stunning 4, deep
    // wounds 8. A critical hit with deep wounds passes 9. Only players' equipment wears.
    if (isPlayer())
        wearEquipmentWhenHit((hit.critical ? 1u : 0u) | (hit.crushing ? 2u : 0u) | (hit.stunning ? 4u : 0u) |
                             (hit.deepWounds ? 8u : 0u));
}

void Sentient::onDamageDealt(int amount, Entity* target, bool melee, bool critical, bool crushing, bool deepWounds,
                             bool overTime)
{
    float x = getPowerGainOnHit(melee, critical, crushing, deepWounds);
    const ItemBase* weapon = getInventoryItem(equipmentGroup, int(EquipedLocation::HandPrimary));
    // The gain per hit grows with the weapon's attack time, which evens out slow and fast weapons:
    // a gain of 2 with an attack time of 1.5 becomes 3. Bare hands keep the plain value.
    if (x > 0.0f && weapon)
        x *= weapon->getAttackTime();
    gainPower(x);
    if (Event* event = makeEvent(successfulHitEvent)) {
        event->writeSafeClass(target);
        event->writeInt32(amount);
        event->writeInt32(melee ? 1 : 0);
        event->writeInt32(overTime ? 1 : 0);
        // The true gives the event up for release, so it must not be touched after this call.
        fireEventToEffects(event, true);
    }
}

void Sentient::onKilledEntity(Entity* victim, bool meleeKill, const Skill* skill)
{
    if (Event* event = makeEvent(successfulKillEvent)) {
        event->writeSafeClass(this);
        event->writeSafeClass(victim);
        event->writeInt32(meleeKill ? 1 : 0);
        // A kill without a skill, or with a skill that has no definition, is written as -1.
        event->writeInt32(skill && skill->getDefinition() ? skill->getDefinition()->getEntryId() : -1);
        // The event goes to the whole group through its head, which is why the killer is written
        // into it as well as the victim. The result is used without a null test, so
        // getLeader(true) must give a sentient even when there is no leader.
        getLeader(true)->fireEventToGroup(event, true, true);
    }
    const float gain = (characterClass ? characterClass->PowerGainOnKill : 0.0f) +
                       (skills ? skills->getPowerGainOnKill(this) : 0.0f);
    gainPower(gain);
}

void Sentient::onHitByAttack(Entity* attacker, bool silent)
{
    // The power is gained for silent hits too; the silent flag is merely passed on to the effects
    // and items.
    gainPower((characterClass ? characterClass->PowerGainOnDamage : 0.0f) +
              (skills ? skills->getPowerGainWhenHit(this) : 0.0f));
    if (Event* event = makeEvent(whenHitEvent)) {
        event->writeSafeClass(attacker);
        event->writeInt32(silent ? 1 : 0);
        fireEventToEffects(event, true);
    }
}

void Sentient::onAttackAvoided(Entity* attacker, AvoidanceKind missKind)
{
    const bool blockOrParry = missKind == AvoidanceKind::Block || missKind == AvoidanceKind::Parry;
    // The class rewards only blocks and parries. Skills are asked about every kind of avoidance
    // and decide for themselves.
    float x = blockOrParry && characterClass ? characterClass->PowerGainOnBlockOrParry : 0.0f;
    if (skills)
        x += skills->getPowerGainWhenDefending(this, missKind);
    gainPower(x);
    if (isPlayer())
        wearEquipmentOnAvoid(missKind);
    if (Event* event = makeEvent(whenMissedEvent)) {
        event->writeSafeClass(attacker);
        event->writeInt32(int(missKind));
        fireEventToEffects(event, true);
    }
}

void Sentient::handleBeingAttacked(Entity* attacker)
{
    // Damage a sentient does to itself must not make its own group consider it an enemy.
    if (attacker == this)
        return;
    // The alarm goes to the head of the group and from there to all followers, so an attack on one
    // member reaches the others. Links to followers that are gone come back null and are passed
    // over.
    Sentient* head = getLeader(true);
    head->considerEnemy(attacker);
    for (SafePtr<Sentient>& follower : head->followers)
        if (Sentient* f = follower.get())
            f->considerEnemy(attacker);
    processSimpleEvent(SimpleEvent::Attacked, attacker);
}

int Sentient::heal(int amount, Entity* source, bool showText)
{
    if (isDead())
        return 0;
    // The attackers are told the amount Entity::heal returned, not the amount asked for. Heals
    // without text are not reported to them.
    const int r = Entity::heal(amount, source, showText);
    if (showText)
        tellAttackers("EnemyHealed", source, r);
    return r;
}

void Sentient::notifyBuffed(Entity* source, int effectId)
{
    // Effects a sentient puts on itself are not reported; only help from someone else is news to
    // its attackers.
    if (source != this)
        tellAttackers("EnemyBuffed", source, effectId);
}

void Sentient::tellAttackers(const char* kindName, Entity* source, int value)
{
    // The kinds belong to the actors' listener class: unregistered, nobody listens.
    EventSystem* system = EventSystem::instance();
    Event* kind = system ? system->findEvent(kindName) : nullptr;
    ServerContext* server = ServerContext::running();
    if (!kind)
        return;
    Array<Listener*> haters;
    for (SafePtr<Entity>& entry : attackers)
        if (Entity* e = entry.get())
            haters.push_back(e);
    if (haters.empty())
        return;
    if (Event* event = makeEvent(kind)) {
        event->writeSafeClass(this);
        event->writeSafeClass(source);
        event->writeInt32(value);
        server->events.deliverTo(event, haters);
    }
}

void Sentient::fireEventToEffects(Event* event, bool release)
{
    if (!event)
        return;
    for (StatusEffect* effect : statusEffects) {
        // Each reader moves the event's read position, so it is reset before every effect and
        // every item. Without this the second reader would start where the first one stopped.
        event->rewind();
        effect->processEvent(event);
    }
    for (int p = 0; p < equipmentPositions; ++p)
        if (Item* item = getEquippedItem(p)) {
            event->rewind();
            item->onOwnerEvent(event, this);
        }
    // With release set, the event is returned to the system here and the caller's pointer is
    // spent. Pass false to go on using it.
    if (release && EventSystem::instance())
        EventSystem::instance()->releaseEvent(event);
}

// ---------------------------------------------------------------- attackers and enemies

void Sentient::addedAsEnemy(Entity* hater)
{
    // Duplicates are not checked for: a hater added twice has two entries. removedAsEnemy takes
    // out every entry that matches, so one removal is enough.
    if (hater)
        attackers.push_back(SafePtr<Entity>(hater));
}

void Sentient::removedAsEnemy(Entity* hater)
{
    // Links whose entity is gone read as null, so a null hater would match and remove exactly
    // those.
    attackers.remove_if([hater](const SafePtr<Entity>& entry) { return entry.get() == hater; });
}

bool Sentient::findNearbyEnemy(bool onlyMine, bool myGroup, bool needSight, float range, bool moversOnly) const
{
    for (const SafePtr<Entity>& entry : attackers) {
        Entity* e = entry.get();
        if (!e || e->isDead() || e->isTrap() || e->isInanimate())
            continue;
        // A range of zero or below means no limit.
        if (range > 0.0f && e->distanceTo(this, false) > range)
            continue;
        if (needSight) {
            // Sight is judged from the attacker's side: it must see this sentient and not be
            // blinded. Attackers that are not sentients pass without a sight test.
            if (const Sentient* s = cast(e)) {
                if (!s->hasLineOfSightTo(this) || s->isBlinded())
                    continue;
            }
        }
        if (moversOnly && !e->canMove())
            continue;
        Entity* enemy = e->getEnemy();
        // onlyMine takes precedence over myGroup. With both false, an attacker counts whatever its
        // present target is.
        if (onlyMine) {
            if (enemy != this)
                continue;
        } else if (myGroup) {
            if (!const_cast<Sentient*>(this)->isInGroup(enemy))
                continue;
        }
        return true;
    }
    return false;
}

Entity* Sentient::getNearestAttacker(bool skipHidden, bool skipBreakable, bool skipInanimate)
{
    Entity* best = nullptr;
    float bestDistance = 0.0f;
    for (SafePtr<Entity>& entry : attackers) {
        Entity* e = entry.get();
        if (!e || e->isDead() || (skipInanimate && e->isInanimate()))
            continue;
        if (skipHidden && ((e->flags & EntityFlags::Hidden) || e->hasStateFlag(int(EntityState::Stealthed))))
            continue;
        if (skipBreakable)
            if (const Sentient* s = cast(e); s && s->hasDamageBreakableEffect())
                continue;
        const float d = e->distanceTo(this, false);
        // The strict comparison keeps the earlier entry on a tie: distances 8, 5 and 5 give the
        // second attacker. With nobody left after the filters the result is null.
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

void Sentient::removeFromEnemyLists()
{
    // Forgetting shortens the attackers list under the walk, so the haters
    // are gathered first.
    Array<Actor*> haters;
    for (const SafePtr<Entity>& entry : attackers)
        if (Actor* actor = Actor::cast(entry.get()))
            haters.push_back(actor);
    for (Actor* actor : haters)
        actor->removeEnemy(this);
}

void Sentient::dropEnemiesIfUnseen()
{
    // This is all or nothing: one attacker that still counts as nearby keeps every enemy entry in
    // place.
    if (!hasNearbyEnemy())
        removeFromEnemyLists();
}

bool Sentient::isAlly(const Entity* other) const
{
    if (!other)
        return false;
    // The value -1 stands for no covenant. Without that test, any two sentients outside a covenant
    // would count as allies.
    if (covenantId != -1 && other->covenantId == covenantId)
        return true;
    for (const SafePtr<Sentient>& follower : followers)
        if (follower.get() == other)
            return true;
    return leader.get() && leader.get() == other;
}

bool Sentient::isEnemy(const Entity* other) const
{
    // Entities with a maximum health of zero are never enemies, and neither are null or the
    // sentient itself.
    return other && !isAllyOf(other) && !isAlly(other) && other != this && other->maxHealth != 0 && canAttack(other);
}

bool Sentient::isMale() const
{
    return characterClass && characterClass->Male;
}

// ---------------------------------------------------------------- combat events

CombatEvent* Sentient::findCombatEvent(int kind, int other)
{
    for (CombatEvent& record : combatEvents)
        if (record.kind == kind && record.other == other)
            return &record;
    return nullptr;
}

void Sentient::clearCombatEvent(int kind, int other)
{
    // Records are freed by setting other to -1, not erased. addCombatEvent then reuses the place,
    // so the list does not grow with every event.
    if (CombatEvent* record = findCombatEvent(kind, other))
        record->other = -1;
}

void Sentient::clearCombatEventsOfKind(int kind)
{
    for (CombatEvent& record : combatEvents)
        if (record.kind == kind) {
            record.kind = combatEventIgnored;
            record.other = -1;
        }
}

void Sentient::addCombatEvent(int kind, int other)
{
    // A repeated event renews the time of its existing record. Otherwise the first free record is
    // taken, and only when none is free does the list grow.
    CombatEvent* record = findCombatEvent(kind, other);
    if (!record)
        for (CombatEvent& candidate : combatEvents)
            if (candidate.other == -1) {
                record = &candidate;
                break;
            }
    if (!record) {
        combatEvents.push_back(CombatEvent());
        record = &combatEvents.back();
    }
    record->kind = kind;
    record->other = other;
    // Without a combat system the time is 0, and the next updateCombatEvents frees the record
    // before it can raise a flag.
    record->timeLeft = CombatSystem::instance() ? CombatSystem::instance()->getCombatEventTime() : 0.0f;
}

void Sentient::updateCombatEvents(float seconds)
{
    for (CombatEvent& record : combatEvents) {
        if (record.other == -1)
            continue;
        // Time runs out before the flags are raised below. A record with 0.3 seconds left survives
        // a tick of 0.2, but the next such tick frees it and it no longer counts.
        record.timeLeft -= seconds;
        if (record.timeLeft <= 0.0f)
            record.other = -1;
    }
    // Only the states an effect gives are set, lowest first: most effects
    // give none, and a sentient carries several.
    constexpr uint32_t givenStates = (uint32_t(2) << int(EntityState::HasEnemies)) - 1;
    // The mask keeps every bit up to and including HasEnemies: at position 3 it would be (2 << 3)
    // - 1 = 15. Each pass takes the lowest set bit and clears it, so 10 gives bit 1 and then bit
    // 3. The test for zero also protects __builtin_ctz, which has no defined result for 0.
    for (StatusEffect* effect : statusEffects)
        for (uint32_t rest = effect->getEntityStates() & givenStates; rest != 0; rest &= rest - 1)
            setStateFlag(__builtin_ctz(rest), true);
    // Written after the effects, so the real state of the attackers overrides a HasEnemies bit
    // that an effect may have given.
    setStateFlag(int(EntityState::HasEnemies), hasNearbyEnemy());
    Entity* enemy = getEnemy();
    const int n = enemy ? enemy->entityNumber : -1;
    GameRules* rules = GameRules::instance();
    const bool enemySpecific = rules->EnemySpecificCombatEvents;
    // With enemy-specific events only records about the present enemy count. Having no enemy makes
    // n equal to -1, which no live record carries, so none of them shows. Without the rule every
    // live record raises its flag.
    for (const CombatEvent& record : combatEvents)
        if (record.other != -1 && record.kind != combatEventIgnored && (record.other == n || !enemySpecific))
            setStateFlag(record.kind, true);
    // The enemy's states from Block to Stealthed show as this one's Enemy
    // states, moved over in one word.
    constexpr int enemyStates = int(EntityState::Stealthed) + 1;
    // The highest bit moved is EnemyBlock + enemyStates - 1, so this keeps the copied flags at bit
    // 26 or below. Adding a state before Stealthed widens the range and can trip it.
    static_assert(int(EntityState::EnemyBlock) + enemyStates <= 27, "clear of the client's own bit");
    // The mask starts at bit 0, so the copy relies on Block being the lowest state and on the
    // Enemy states keeping the same order as their originals.
    if (const Sentient* s = cast(enemy))
        addStateFlags((s->getStateFlags() & ((uint32_t(1) << enemyStates) - 1)) << int(EntityState::EnemyBlock));
}

// ---------------------------------------------------------------- death, gold, moving

void Sentient::onKilled(Entity* creditedKiller, Entity* killer, bool meleeKill, const Skill* skill)
{
    (void)killer, (void)meleeKill, (void)skill;
    if (Covenant* covenant = getCovenant())
        covenant->onMemberDied(this);
    stopSkillUse();
    // This sends the zero timer whether or not something was waiting, which covers the gate and
    // resurrect events that cancelActions drops without telling the client.
    stopTimedAction();
    cancelActions();
    solid = false;
    if (Event* event = makeEvent(whenKilledEvent)) {
        event->writeSafeClass(creditedKiller);
        fireEventToEffects(event, true);
    }
    // The sentient's own effects and items have been told by now; this second event goes to those
    // who had it as an enemy and names only the victim.
    Array<Listener*> haters;
    for (SafePtr<Entity>& entry : attackers)
        if (Entity* e = entry.get())
            haters.push_back(e);
    ServerContext* server = ServerContext::running();
    if (!haters.empty())
        if (Event* event = makeEvent(enemyKilledEvent)) {
            event->writeSafeClass(this);
            server->events.deliverTo(event, haters);
        }
}

bool Sentient::stealGold(Sentient* victim, int amount)
{
    if (!victim)
        return false;
    const int money = victim->getStat(CharacterStat::Money);
    // The theft is cut to what the victim owns: asking for 50 from one who has 30 takes 30. The
    // test below also refuses negative amounts, which would move gold the other way.
    if (amount > money)
        amount = money;
    if (amount <= 0)
        return false;
    victim->changeMoney(-amount);
    changeMoney(amount);
    ServerContext* server = ServerContext::running();
    // Only the victim's player gets the message, with the amount actually taken.
    if (Entity* client = victim->getClientPlayer())
        server->messages.sendMessage(client,
                                     LocSystem::buildKey("GoldStolen", "%s", formatMoney(amount, false).c_str()), 2,
                                     false);
    playSound("Sounds/Items/money.wav", 100.0f, 0);
    return true;
}

void Sentient::removeOwnProjectiles()
{
    ServerContext* server = ServerContext::running();
    Array<Entity*> found;
    // The search covers 500 units around the present position, so projectiles further off stay.
    // They are gathered before any is removed, which keeps the removal out of the search.
    server->spatial.findEntitiesAround(this, 500.0f, EntitySearchFlags::SearchProjectiles, false, found);
    for (Entity* entity : found)
        if (Projectile* projectile = Projectile::cast(entity); projectile && projectile->getLauncher() == this)
            server->removeEntity(entity, false);
}

void Sentient::warpTo(const Position& place)
{
    // The comparison and the projectile search both need the old position, so they come before
    // Entity::warpTo. A move of up to 100 within the level leaves projectiles flying; changing
    // level also makes enemies forget this sentient.
    const bool otherLevel = place.level != position.level;
    if (otherLevel || position.getDistanceTo(place) > 100.0f)
        removeOwnProjectiles();
    if (otherLevel)
        removeFromEnemyLists();
    Entity::warpTo(place);
    stopSkillUse();
}

const String& Sentient::getHitSoundName(AttackSoundType kind) const
{
    static const String none;
    const ItemBase* weapon = getInventoryItem(equipmentGroup, int(EquipedLocation::HandPrimary));
    // A weapon's own sound comes first, and an empty name falls back to the rules' general sound.
    // The result is a reference, hence the static empty string for when there are no rules.
    if (weapon && !weapon->getAttackSoundName(kind).empty())
        return weapon->getAttackSoundName(kind);
    return GameRules::instance() ? GameRules::instance()->getAttackSound(kind) : none;
}

String Sentient::getHitEffectName(AttackSoundType kind) const
{
    String effectName;
    if (characterClass)
        characterClass->getCombatEffect(kind, effectName);
    // Without a character class the name stays empty.
    return effectName;
}

int Sentient::getVisibleEquipmentId(int place, bool hideBroken) const
{
    const ItemBase* item = getInventoryItem(equipmentGroup, place);
    // An empty place and, on request, a broken item both give -1, so a viewer cannot tell them
    // apart.
    if (!item || (hideBroken && item->isBroken()))
        return -1;
    return item->getEntryId();
}

void Sentient::writeKindData(PackedData& stream, Entity* viewer)
{
    (void)viewer;
    int32_t values[kindValueCount];
    getKindValues(values);
    // The recorder is told the number of values up front, so it must match what the loop writes.
    PackedDataRecorder run(stream, kindValueCount);
    for (int32_t value : values)
        run.writeInt(value);
}

void Sentient::getKindValues(int32_t* values) const
{
    // The order is part of the data, as the values are sent without names: ten places, then power
    // and maximum power, twelve in all. The caller's array must have room for kindValueCount
    // values.
    static const EquipedLocation shown[] = {
        EquipedLocation::Head,        EquipedLocation::Shoulders,     EquipedLocation::Chest, EquipedLocation::Wrists,
        EquipedLocation::Hands,       EquipedLocation::Waist,         EquipedLocation::Legs,  EquipedLocation::Feet,
        EquipedLocation::HandPrimary, EquipedLocation::HandSecondary,
    };
    // What getVisibleEquipmentId answers for each place, with the worn group
    // looked up once rather than once a place: every actor in view is
    // recorded each round.
    static_assert(std::size(shown) + 2 == kindValueCount, "a value of the sentient's kind data is missing");
    const InventoryGroup* worn = inventory ? inventory->getGroup(equipmentGroup) : nullptr;
    int32_t* out = values;
    for (EquipedLocation place : shown) {
        const ItemBase* item = worn ? worn->getSlot(int(place)) : nullptr;
        *out++ = !item || item->isBroken() ? -1 : item->getEntryId();
    }
    *out++ = getStat(CharacterStat::Power);
    *out = getStat(CharacterStat::MaxPower);
}
