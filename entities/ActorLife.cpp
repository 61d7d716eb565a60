// The actor's life each tick and its death: waking and sleeping, the
// behaviours' turn, morale, hunger, the reactions to damage,
// the kill credit, the dying, corpse, fading and removal states, rising
// again, the loot, donations and town fights.

#include <algorithm>
#include <cmath>

#include "covenants/Covenant.h"
#include "covenants/FactionSystem.h"
#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Trap.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "skills/Skill.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Half a second shorter than fadeStateSeconds, so the fade to alpha 0 has run out before think
// moves the actor on from Fading to ToBeRemoved. Raise one and the other should follow, or the
// body would vanish while still partly visible.
constexpr float fadeSeconds = 5.0f;
constexpr float fadeStateSeconds = 5.5f;
constexpr int riseRings = 5;
constexpr float undeadSoundRange = 300.0f;

// How long the actor's covenant lets it lie before it stands up again at
// the covenant's place; 0 without a covenant, -1 when it was destroyed.
float covenantRespawnTime(const Actor* actor)
{
    Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    return covenant ? covenant->getRespawnTime(const_cast<Actor*>(actor)) : 0.0f;
}

// The strength of an entity's hazard of the type.
float hazardStrength(const Entity* entity, DamageType type)
{
    return entity ? float(entity->hazards.getSourceStrength(type)) : 0.0f;
}

// Stands a covenant member up at its covenant's respawn place with the
// covenant's teleport effect and traits.
bool riseWithCovenant(Actor* actor)
{
    Covenant* covenant = actor ? actor->getCovenant() : nullptr;
    // The false tells riseAgain that nobody has placed the actor, so it looks for a free spot near
    // the body instead.
    if (!covenant)
        return false;
    covenant->teleport(actor, covenant->getRespawnPosition(actor));
    covenant->applyTraits(actor);
    return true;
}

// The computer-run covenant that takes a share of what the killer's victims
// carry: the killer's own, or for a player the one its covenant adventures
// with; null for none.
Covenant* lootSharingCovenant(const Entity* killer)
{
    Covenant* covenant = killer && killer->covenantId != -1 ? killer->getCovenant() : nullptr;
    if (!covenant)
        return nullptr;
    // A player's own covenant is never the answer here. The lookup goes through its adventure
    // partner, and a partner run by players counts as none.
    if (killer->kind() == NetworkObjectType::Player) {
        Covenant* partner = ServerContext::running()->covenants.get(covenant->sharedAdventurePartner);
        return partner && !partner->playerControlled() ? partner : nullptr;
    }
    return covenant->playerControlled() ? nullptr : covenant;
}

// The share of a kill's loot the killer leaves on the ground; the rest stays
// in the victim's Loot group for a covenant to take.
float spawnLootInWorldChance(const Entity* killer)
{
    Covenant* covenant = killer && killer->covenantId != -1 ? killer->getCovenant() : nullptr;
    // Without a covenant nobody would collect what stays in the victim's Loot group, so everything
    // goes to the ground.
    if (!covenant)
        return 1.0f;
    if (killer->kind() == NetworkObjectType::Player)
        return covenant->raidTarget != -1 ? 0.5f : 1.0f;
    if (covenant->playerControlled())
        return 1.0f;
    // A computer-run covenant hunting alone keeps the lot, 0 on the ground. With an adventure
    // partner half is left lying, the same 0.5 a player gets whose covenant has a raidTarget.
    return covenant->sharedAdventurePartner == -1 ? 0.0f : 0.5f;
}

// Which way a resting actor looks: the player who picked it, its town's
// lifestone, or what goes on in town.
void faceWhileResting(Actor& actor)
{
    const BehaviorBase* current = actor.getCurrentBehavior();
    const MonsterArchetype* archetype = actor.archetype;
    Game* game = Game::instance();
    ServerContext* server = ServerContext::running();
    if (!current || !archetype || !game)
        return;
    const Position& position = actor.position;
    const ActorBehavior kind = current->getType();
    const bool resting = kind == ActorBehavior::Sleep || kind == ActorBehavior::Idle;
    // Quest givers stop at this branch even when nobody has picked them, so the lifestone and town
    // rules further down do not reach them.
    if (actor.isNpc() && archetype->GivesQuests) {
        // One who has work to give looks at the player who picked it.
        Entity* closest = server->players.closest(position);
        const Sentient* viewer = Sentient::cast(closest);
        // The level is compared as well as the distance, so a player on another level does not
        // turn the actor.
        if (viewer && viewer->getSelectedEntity() == &actor && actor.canTurn() && resting &&
            closest->position.level == position.level &&
            position.getDistanceTo(closest->position) <= archetype->MaxLookAtDistance)
            actor.turnTowardsEntity(closest, false);
        return;
    }
    Covenant* own = actor.getCovenant();
    // An ordinary townsperson counts as a keeper only while it neither leads nor follows. In a
    // party it falls through to the quest focus below.
    const bool townKeeper = actor.isGuard() || (actor.isNpc() && !actor.hasLeaderOrFollowers());
    if (townKeeper && resting && own) {
        // A guard watches its lifestone; the rest of the town looks out from it.
        if (Entity* stone = own->getLifestone())
            actor.turnTowardsEntity(stone, !actor.isGuard());
        return;
    }
    if (actor.isNpc() && position.level == 0 && kind == ActorBehavior::Idle) {
        // The townsfolk look where a quest stirs the town, else at its heart.
        const Position& focus = server->questBoard.getNearestTownQuestPosition();
        if (focus.level == 0)
            actor.turnTowards(focus, false);
        else if (const WorldAccess* world = &server->world())
            actor.turnTowards(world->getDefaultTownPosition(), false);
    }
}

}  // namespace

// ---------------------------------------------------------------- per tick

void Actor::think(float seconds)
{
    // The dead and the living part here. A dead actor steps through Dying, Corpse, Fading and
    // ToBeRemoved and returns before any behaviour runs. A living one senses, picks a target, lets
    // its behaviours act, walks, and then settles facing, visibility, morale and hunger. Sensing
    // precedes targeting, and targeting precedes the behaviours, so that they act on this tick's
    // enemy.
    Sentient::think(seconds);
    ServerContext* server = ServerContext::running();
    if (isDead()) {
        if (archetype && archetype->HiddenWhenDead)
            flags |= EntityFlags::Hidden;
        // This is true on the first tick after health ran out, since beginDying changes the state
        // at once. That keeps the loot, the kill notice and the death trigger to one run per
        // death.
        if (deathState == DeathState::Alive) {
            beginDying();
            // If the dying animation can't be played, no last frame would ever be held and the
            // actor would hang in Dying, so it becomes a corpse right away.
            if (!playAnimation("dying", AnimationPriority::Dying, AnimationPlayMode::HoldLastFrame, false, false))
                becomeCorpse();
        } else if (deathState == DeathState::Dying && holdingLastFrame) {
            becomeCorpse();
            playAnimation("dead", AnimationPriority::Dead, AnimationPlayMode::Loop, true, false);
        }
        if (deathState == DeathState::Corpse && deathTimer.isExpired()) {
            // The covenant is asked again now rather than remembered from the moment of death, so
            // one that has stopped giving a positive time by then lets the body fade.
            if ((covenantRespawnTime(this) > 0.0f || isRaisedByKiller()) && canBeRaised()) {
                riseAgain();
                return;
            }
            deathState = DeathState::Fading;
            deathTimer.start(fadeStateSeconds);
            fadeTo(0.0f, fadeSeconds);
        } else if (deathState == DeathState::Fading) {
            playAnimation("dead", AnimationPriority::Dead, AnimationPlayMode::Loop, false, false);
            if (deathTimer.isExpired())
                deathState = DeathState::ToBeRemoved;
        }
        // Reached in the same tick in which the fade timer ran out. The isBeingRemoved check keeps
        // later ticks from asking for the removal again.
        if (deathState == DeathState::ToBeRemoved && !isBeingRemoved())
            server->removeEntity(this, false);
        return;
    }
    checkWake();
    // Sleeping actors skip everything below, including hunger and the drift of morale. Damage sets
    // awake directly, so a sleeper that is hurt acts on its next tick.
    if (!awake)
        return;
    const bool looked = sense();
    chooseTarget(seconds);
    // With foes it can't reach and no target left, the actor turns on the nearest breakable object
    // within 400, which may be what bars its way. Pets are left out so that they don't smash
    // things on their own.
    if (!enemy.get() && looked && !isPet() && archetype && archetype->AttackObjectsInWay && hasUnreachableEnemy() &&
        server)
        if (Entity* object = server->spatial.findNearestBreakableObject(position, 400.0f, true))
            addEnemy(object);
    driveBehaviors(seconds);
    const WorldAccess* world = &server->world();
    if (!world || world->isLevelLoaded(position.level))
        walk();
    faceWhileResting(*this);
    // The idle animation waits until the walk animation has ended too, or it would cut off the
    // last steps.
    if (!enemy.get() && !moving && !isAnimationPlaying("walk"))
        playIdleAnimation();
    updateVisibility();
    updateMorale(seconds);
    updateHunger(seconds);
}

// Decides whether the actor takes part in the tick at all, at the pace of wakeCheckTimer. Reasons
// to stay awake are tested first and return early. Only then does the distance to the closest
// player count, against wakeDistance both ways; at exactly that distance the present state stays.
void Actor::checkWake()
{
    if (!wakeCheckTimer.isExpired())
        return;
    wakeCheckTimer.restart();
    ServerContext* server = ServerContext::running();
    const Sentient* top = getLeader(false);
    const Entity* target = enemy.get();
    const GameRules* rules = GameRules::instance();
    Covenant* covenant = getCovenant();
    // A member its covenant is using must go on working however far away the players are.
    if (covenant && covenant->isMemberBusy(this)) {
        awake = true;
        return;
    }
    // A foe that may not sleep (a player among them) keeps the hunter awake.
    if (!allowedToSleep() || (target && !target->allowedToSleep()) || (top && top->isPlayer()) ||
        (rules->TownAlwaysActive && position.level == 0)) {
        awake = true;
        return;
    }
    const float d = server->players.distanceToClosest(position);
    if (awake) {
        // Only an actor with nothing to do, or asleep in its stack, drops off.
        if (d > wakeDistance && (!currentBehavior || isCurrentBehavior(ActorBehavior::Sleep))) {
            awake = false;
            // Dropping the enemies keeps a sleeper from waking up later with a stale target. The
            // visibility is brought up to date here because think won't reach that call while the
            // actor sleeps.
            clearEnemies();
            updateVisibility();
        }
    } else if (d < wakeDistance) {
        awake = true;
    }
}

// Applies to archetypes with a positive InvisibleDistance; for the others alpha is left alone. The
// nearest hated entity decides, so a player the actor does not hate yet does not reveal it.
void Actor::updateVisibility()
{
    if (!archetype || archetype->InvisibleDistance <= 0.0f)
        return;
    // Shown while a foe is close (or as a gargoyle), unseen otherwise.
    const Entity* nearest = getNearestHated();
    const bool shown = gargoyle ||
                       (nearest && nearest->position.getDistanceTo(position) <= archetype->InvisibleDistance);
    fadeTo(shown ? archetype->Alpha : 0.0f, 1.0f);
}

bool Actor::isPlayerWithin(float range) const
{
    return ServerContext::running()->players.isAnyWithin(position, range);
}

// ---------------------------------------------------------------- morale

void Actor::changeMorale(float amount)
{
    morale += amount;
    if (!archetype)
        return;
    // Each limit counts only with its expected sign: a minimum must be below zero and a maximum
    // above it. A value of 0 means no limit on that side, not a limit at zero.
    if (archetype->MoraleMin < 0.0f && morale < archetype->MoraleMin)
        morale = archetype->MoraleMin;
    if (archetype->MoraleMax > 0.0f && morale > archetype->MoraleMax)
        morale = archetype->MoraleMax;
}

void Actor::nearbyLightningStrike()
{
    if (archetype)
        changeMorale(archetype->MoraleChangeOnNearbyLightningStrike);
}

void Actor::updateMorale(float seconds)
{
    if (!archetype)
        return;
    // The drift towards moraleBase runs every tick, while the base itself is worked out anew about
    // once a second. The min and max stop it at the base: with morale 9, base 10 and a step of 3
    // the result is 10, not 12.
    const float step = archetype->MoraleChangePerSec * seconds;
    if (morale < moraleBase)
        morale = std::min(moraleBase, morale + step);
    else if (morale > moraleBase)
        morale = std::max(moraleBase, morale - step);
    // A timer that was never started is not active and so passes, which gives a new actor its base
    // on the first call. The 5% variation spreads the area searches of many actors over different
    // ticks.
    if (moraleTimer.isActive() && !moraleTimer.isExpired())
        return;
    moraleTimer.start(Random::vary(1.0f, 0.05f));
    // Started afresh each time, so the influence of the surroundings does not pile up. A positive
    // base in the monster type goes before the archetype's.
    moraleBase = monsterType && monsterType->MoraleBase > 0.0f ? monsterType->MoraleBase : archetype->MoraleBase;
    // Kin nearby hearten it, hazards nearby unnerve it (or as the data says).
    const MonsterArchetype& arch = *archetype;
    // The three lists are parallel, one entry per source. Taking the shortest keeps the index
    // valid in all of them: lengths 3, 3 and 2 give two sources.
    const int sources = std::min(
        {arch.moraleSourceTypes.count(), arch.MoraleSourceHazardType.count(), arch.MoraleSourceChange.count()});
    ServerContext* server = ServerContext::running();
    if (sources > 0) {
        SpatialIndex::LentList around(server->spatial);
        server->spatial.findEntitiesAround(this, arch.MoraleSourceRange,
                                           EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, false,
                                           around.list);
        for (int i = 0; i < sources; ++i) {
            int n = 0;
            for (const Entity* e : around.list) {
                if (!e || !e->isAlive())
                    continue;
                const Actor* other = Actor::cast(e);
                // An empty faction name matches nobody, or all actors without a faction would
                // count as each other's kin.
                if (arch.moraleSourceTypes[size_t(i)] == MoraleSourceType::Faction)
                    n += other && !factionName.empty() && other->factionName == factionName ? 1 : 0;
                else if (arch.moraleSourceTypes[size_t(i)] == MoraleSourceType::Hazard)
                    n += hazardStrength(e, arch.MoraleSourceHazardType[size_t(i)]) > 0.0f ? 1 : 0;
            }
            // The change is per entity found: three of the same faction at 2 each raise the base
            // by 6, and two hazards at -5 lower it by 10.
            moraleBase += float(n) * arch.MoraleSourceChange[size_t(i)];
        }
    }
    if (morale > archetype->MoraleBonusLevel && !archetype->MoraleBonusName.empty())
        addStatusEffectByName(archetype->MoraleBonusName, this, 1);
    else if (morale < archetype->MoralePenaltyLevel && !archetype->MoralePenaltyName.empty())
        addStatusEffectByName(archetype->MoralePenaltyName, this, 1);
}

// ---------------------------------------------------------------- damage

void Actor::takeHit(const Hit& hit)
{
    // Every extra player makes a monster tougher.
    Hit taken = hit;
    ServerContext* server = ServerContext::running();
    const GameRules* rules = GameRules::instance();
    const int n = server->players.count();
    if (n > 1) {
        // With 3 players and an increase of 0.5 the divisor is 2 * 0.5 + 1 = 2, so a hit of 15
        // becomes 8. Rounding up keeps a positive hit from shrinking to nothing. Health itself is
        // not touched; only the damage is scaled down.
        const float divisor = float(n - 1) * rules->MonsterHealthIncreasePerExtraPlayer + 1.0f;
        if (divisor > 0.0f)
            taken.amount = int(std::ceil(float(hit.amount) / divisor));
    }
    Sentient::takeHit(taken);
}

void Actor::onDamageType(Entity* source, int amount, DamageType type)
{
    Sentient::onDamageType(source, amount, type);
    if (archetype)
        changeMorale(archetype->getMoraleChangeWhenDamaged(amount, type, maxHealth));
}

// Books damage: it wakes the actor, records hate, the last attacker and each covenant's share, and
// at death settles the killer from them. The bookkeeping must come before chooseKiller, which
// reads both lastAttacker and the covenant lists, or the final blow would be missing from the
// count.
void Actor::onDamageTaken(int amount, Entity* source, bool overTime, bool silent)
{
    Sentient::onDamageTaken(amount, source, overTime, silent);
    awake = true;
    // Named once: every hit asks for it, and the name is too long to be
    // made without an allocation.
    static const String recentlyHurt("StatusEffectRecentlyHurt");
    addStatusEffectByName(recentlyHurt, source, 1);
    if (Sentient::cast(source)) {
        addEnemy(source);
        addHate(source, float(amount), 1);
    }
    if (source)
        lastAttacker = source;
    if (source && source->covenantId != -1) {
        // damageCovenants and damageByCovenant are parallel lists, so both grow together.
        // Attackers without a covenant are not tallied and can get the kill only through
        // chooseKiller's attacker.
        int i = 0;
        while (i < damageCovenants.count() && damageCovenants[size_t(i)] != source->covenantId)
            ++i;
        if (i == damageCovenants.count()) {
            damageCovenants.push_back(source->covenantId);
            damageByCovenant.push_back(0);
        }
        damageByCovenant[size_t(i)] += amount;
    }
    if (isDead()) {
        // The tally ends with this life, so an actor that rises again starts with no old claims on
        // its next death.
        killer = chooseKiller(source);
        damageCovenants.clear();
        damageByCovenant.clear();
    }
    if (!overTime) {
        if (!silent && archetype)
            changeMorale(archetype->MoraleChangeWhenHurt);
        if (isAlive() && !gargoyle && archetype && !archetype->PainSound.empty())
            playSound(archetype->PainSound, soundRange, 0);
    }
    // Being hurt with nobody to strike back at is a blow of its own to morale. A target is looked
    // for first, so that an attacker added just above can be taken up.
    if (!enemy.get()) {
        chooseTarget(0.0f);
        if (!enemy.get() && archetype)
            changeMorale(archetype->MoraleChangeWhenHurtNoEnemy);
    }
    // Town people who come to blows are the unhappier for it and like the attacker less.
    Actor* attacker = Actor::cast(source);
    const GameRules* rules = GameRules::instance();
    // The maxHealth check guards the division. A blow of 20 against 100 health gives a share of
    // 0.2, which scales both the happiness and the reputation change.
    if (npc && attacker && attacker->npc && maxHealth >= 1) {
        const float share = float(amount) / float(maxHealth);
        changeHappiness(share * rules->FightHappinessChangeMult);
        if (FactionSystem* factions = FactionSystem::instance())
            factions->changeNpcReputation(this, attacker, -share * rules->FightReputationChangeMult);
    }
}

void Actor::handleBeingAttacked(Entity* attacker)
{
    // A gargoyle that has no movement ignores the attack entirely: no enemy is added, no noise
    // made and no quest told.
    if (attacker == this || (gargoyle && getStat(CharacterStat::Movement) == 0))
        return;
    Sentient::handleBeingAttacked(attacker);
    addEnemy(attacker);
    ServerContext* server = ServerContext::running();
    // The cry is sent out even with a range of 0 when there is no archetype.
    server->spatial.emitHeardSound(this, attacker, archetype ? archetype->PainNoiseRange : 0.0f);
    if (isQuestMonster())
        ServerContext::running()->quests.meeting(this, attacker);
}

Entity* Actor::chooseKiller(Entity* attacker)
{
    // The covenant that dealt the most takes the kill; a computer-run one
    // only when its leader was near enough to see it.
    constexpr float witnessRange = 250.0f;
    ServerContext* server = ServerContext::running();
    Covenant* chosen = nullptr;
    int most = 0;
    for (int i = 0; i < damageCovenants.count(); ++i) {
        Covenant* covenant = server->covenants.get(damageCovenants[size_t(i)]);
        // The first covenant that qualifies is taken whatever its damage; later ones must beat it
        // outright, so a tie goes to the one that struck first. With 30, 50 and 50 the second
        // wins.
        if (!covenant || (chosen && damageByCovenant[size_t(i)] <= most))
            continue;
        if (!covenant->playerControlled()) {
            Sentient* covenantLeader = covenant->getLeader();
            // Only a leader who exists and is too far away rules a covenant out; a computer-run
            // covenant without a leader stays in the running.
            if (covenantLeader && distanceTo(covenantLeader, false) > witnessRange)
                continue;
        }
        chosen = covenant;
        most = damageByCovenant[size_t(i)];
    }
    Entity* c = attacker;
    if (chosen)
        if (Sentient* chosenLeader = chosen->getLeader();
            chosenLeader && !(attacker && attacker->covenantId == chosen->index))
            c = chosenLeader;
    // Credit climbs from a thing to its owner and then from a follower to its top leader. The
    // owner comes first, since the owner may itself be a follower.
    if (c && c->getOwner())
        c = c->getOwner();
    if (Sentient* s = Sentient::cast(c))
        if (Sentient* top = s->getLeader(false))
            c = top;
    // No attacker credits nobody.
    if (c != this)
        return c;
    Entity* last = lastAttacker.get();
    return last && last != c ? last : attacker;
}

void Actor::onKilled(Entity* creditedKiller, Entity* killerEntity, bool meleeKill, const Skill* skill)
{
    // A killer already settled in onDamageTaken stands; the credited one fills in only when none
    // was recorded.
    if (creditedKiller && !killer.get())
        killer = creditedKiller;
    Sentient::onKilled(creditedKiller, killerEntity, meleeKill, skill);
}

// ---------------------------------------------------------------- death

void Actor::beginDying()
{
    // Loot goes first, while the killer's covenant and stats can still shape it. lootDropped is
    // set at the end of this method and not cleared by riseAgain, so an actor that dies a second
    // time drops only money it has gained since.
    dropLoot(true);
    deathState = DeathState::Dying;
    cancelEvents(Sentient::identifyItemEvent);
    stopSkillUse();
    cancelEvents(Sentient::attackEvent);
    clearEnemies();
    setLeader(nullptr);
    stopMoving(true);
    ServerContext* server = ServerContext::running();
    const bool questPerson = archetype && (archetype->CanBeRescued || archetype->CanReceiveDelivery ||
                                           archetype->CanBeEscorted || isQuestMonster());
    // Townsfolk without a covenant get a public death notice. Those who matter to a quest are left
    // out of it, but onActorKilled below is still called for them.
    if (!questPerson && npc && !getCovenant())
        server->kills.announceDeath(this, killer.get(), false);
    // The kill notice tells the quests about this death.
    server->kills.onActorKilled(this, killer.get());
    if (monsterType && !monsterType->TriggerOnDeath.empty())
        Trigger::fireNamed(this, nullptr, monsterType->TriggerOnDeath);
    lootDropped = true;
}

int Actor::getReputationChangeForKill() const
{
    if (!archetype)
        return 0;
    const int change = archetype->ReputationChangeForKill;
    ServerContext* server = ServerContext::running();
    if (!npc)
        return change;
    // Rounding is upwards, not away from zero: 2.1 becomes 3, while -2.5 becomes -2.
    return int(
        std::ceil(server->tuning.getModifiedNumber(ModifiedNumberType::NpcKilledReputationChange, float(change))));
}

void Actor::becomeCorpse()
{
    // Must be set before isRaisedByKiller below, because canBeRaised accepts only Corpse or
    // Fading.
    deathState = DeathState::Corpse;
    const float respawn = covenantRespawnTime(this);
    // A covenant time of 0 or -1 falls back to the archetype's fade time, so the same timer serves
    // both for rising and for fading. What happens when it runs out is decided in think.
    const float fade = respawn > 0.0f ? respawn : archetype ? archetype->DeathFadeTime : 0.0f;
    deathTimer.start(gargoyleStatue ? 0.0f : fade);
    Game* game = Game::instance();
    // A victim that will be raised must keep its entity, so the removal that leaves a body behind
    // is only for the other townsfolk without a covenant.
    if (isRaisedByKiller())
        becomeUndeadOf(Actor::cast(killer.get()));
    else if (npc && !getCovenant())
        game->removeEntityLeavingBody(this);
    // Forced: the checks of a use would refuse a user that is dead.
    if (deathSkill && !gargoyleStatue)
        deathSkill->use(this, nullptr, SkillUseStage::New, true);
}

// ---------------------------------------------------------------- rising again

bool Actor::canBeRaised() const
{
    return archetype && archetype->CanBeRaised && !gargoyle && rarity < MonsterRarity::Unique && isDead() &&
           (deathState == DeathState::Corpse || deathState == DeathState::Fading);
}

// Holds while the killer is another actor whose archetype has a positive VictimRaiseDeadTime.
// Since it reads the killer afresh, becomeCorpse and think each get the answer of the moment; if
// the killer is gone by the time the timer ends, the victim fades instead.
bool Actor::isRaisedByKiller() const
{
    Actor* raiser = Actor::cast(killer.get());
    if (!raiser || raiser == this || !raiser->archetype || !canBeRaised())
        return false;
    // A player's pets and hirelings leave their kills dead.
    const Sentient* top = raiser->getLeader(false);
    if (top && top->isPlayer())
        return false;
    return raiser->archetype->VictimRaiseDeadTime > 0.0f;
}

void Actor::becomeUndeadOf(Actor* raiser)
{
    if (!raiser || !raiser->archetype)
        return;
    const MonsterArchetype& by = *raiser->archetype;
    // Replaces the fade time becomeCorpse has just started, so the body lies for the raiser's time
    // before think calls riseAgain.
    deathTimer.start(by.VictimRaiseDeadTime);
    ServerContext* server = ServerContext::running();
    if (npc && by.VictimRaiseDeadStatusEffect == "EnhancementNewUndead")
        server->townChats.queueEventChats("NpcTurnedZombie", ServerMessages::displayName(this));
    if (!by.VictimRaiseDeadStatusEffect.empty())
        addStatusEffectByName(by.VictimRaiseDeadStatusEffect, raiser, 1);
}

void Actor::riseAgain()
{
    if (!canBeRaised())
        return;
    // The running fade must be cancelled and alpha restored, or the risen actor would go on
    // vanishing.
    if (deathState == DeathState::Fading) {
        deathTimer.stop();
        cancelEvents(Entity::fadeToEvent);
        alpha = archetype->Alpha;
    }
    deathState = DeathState::Alive;
    flags &= ~EntityFlags::Hidden;
    health = maxHealth;
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::PlayOnce, true, false);
    ServerContext* server = ServerContext::running();
    Position spot;
    // The covenant's place comes first; the search around the body is used when there is no
    // covenant to go to. If no free spot is found the actor stands up where it lies.
    if (!(getCovenant() && riseWithCovenant(this)) &&
        server->spatial.findFreePosition(gridPosition, riseRings, spot, this, false, false, false, getCollisionMask()))
        warpTo(spot);
    solid = true;
    canRespawnFlag = false;
    server->quests.applyPlagues(this);
    // The effect was put on by becomeUndeadOf while the actor lay dead, and it marks a rising
    // caused by the killer.
    if (hasStatusEffect("EnhancementNewUndead")) {
        playSound("Sounds/Monsters/Zombie/onsight.wav", undeadSoundRange, 0);
        const GameRules* rules = GameRules::instance();
        if (killer.get() && rules->UndeadSpreadUprisingChance > 0.0f &&
            rules->UndeadSpreadUprisingChance > Random::getFloat(1.0f))
            server->questBoard.createQuestAboutNamed("QuestUprisingUndead", killer.get());
    }
    // Last, so that nothing from the former life or from the steps above leaves it with a target.
    clearEnemies();
}

// ---------------------------------------------------------------- hunger

void Actor::updateHunger(float seconds)
{
    const GameRules* rules = GameRules::instance();
    ServerContext* server = ServerContext::running();
    if (!npc || position.level != 0 || !archetype || !archetype->CanBeHurt)
        return;
    const int hungerStat = int(CharacterStat::Hunger);
    const int moneyStat = int(CharacterStat::Money);
    // The value before this tick's increase is kept to tell the tick in which hunger reaches its
    // limit from the later ones.
    const int old = getStat(hungerStat);
    // The random rounding lets tiny amounts add up in a whole-numbered stat. Plain truncation
    // would lose them every tick and nobody would ever get hungry.
    stats.setStat(hungerStat, old + Random::roundRandomly(Random::vary(seconds * rules->NpcHungerPerSecond, 0.2f)));
    if (getStat(hungerStat) < rules->MaxHunger)
        return;
    const int price = server->town.foodPrice(getLevel());
    if (getStat(moneyStat) >= price) {
        stats.setStat(hungerStat, 0);
        stats.setStat(moneyStat, getStat(moneyStat) - price);
        return;
    }
    // Already hungry and broke last tick: the starving is under way.
    if (old >= rules->MaxHunger)
        return;
    if (rules->FoodOnCreditChance > 0.0f && rules->FoodOnCreditChance > Random::getFloat(1.0f)) {
        stats.setStat(hungerStat, 0);
        // Credit is a debt: the money was below the price, so this subtraction goes under zero.
        // With 3 coins and a price of 10 the value set is -7.
        stats.setStat(moneyStat, getStat(moneyStat) - price);
        return;
    }
    if (!isVendor)
        server->questBoard.createQuestAboutNamed("QuestStarving", this);
}

// ---------------------------------------------------------------- donations and town fights

void Actor::giveDonationReward(Entity* donor)
{
    if (!donor || !archetype)
        return;
    // 0 means the chance has not been set up yet, so it is loaded on the first donation.
    // Afterwards the actor carries its own value, which changes with each success.
    if (donationRewardChance == 0.0f)
        donationRewardChance = archetype->DonationRewardChance;
    if (!(donationRewardChance > 0.0f && donationRewardChance > Random::getFloat(1.0f)))
        return;
    const String effect = archetype->getRandomDonationRewardStatusEffect();
    Sentient* receiver = archetype->DonationRewardOnSelf ? this : Sentient::cast(donor);
    if (receiver && !effect.empty())
        receiver->addStatusEffectByName(effect, this, getLevel());
    // Each successful roll scales the next chance: 0.5 with a multiplier of 0.5 becomes 0.25. A
    // multiplier of 0 leaves the chance as it is.
    if (archetype->DonationRewardChanceSuccessMult > 0.0f)
        donationRewardChance *= archetype->DonationRewardChanceSuccessMult;
}

bool Actor::requestFight(Entity* player)
{
    ServerContext* server = ServerContext::running();
    if (!player || !npc || !archetype || !archetype->CanBeHurt || isDead())
        return false;
    server->messages.broadcastMessage(LocSystem::buildKey("FightStarted", "%s %s",
                                                          ServerMessages::displayName(player).c_str(),
                                                          ServerMessages::displayName(this).c_str()),
                                      3, true);
    server->town.startFight(this);
    addEnemy(player);
    return true;
}

bool Actor::hasPlayerEnemy() const
{
    for (const EnemyInfo& info : hateList)
        if (const Sentient* s = Sentient::cast(info.entity.get()); s && s->isPlayer())
            return true;
    return false;
}

// Returns true once no player is left in the hate list, after taking the fight effect off. The
// loop goes on until none is left, since the effect may be held more than once.
bool Actor::endFightIfOver()
{
    if (hasPlayerEnemy())
        return false;
    if (DatabaseEntry* entry = Database::instance() ? Database::instance()->getEntry("StatusEffectNpcFight") : nullptr)
        while (hasStatusEffect("StatusEffectNpcFight"))
            removeStatusEffect(entry);
    return true;
}

void Actor::dropLoot(bool allowWorldLoot)
{
    if (guard)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    const int money = getStat(CharacterStat::Money);
    // Monsters with 51 or more scatter five piles: 53 gives five of 10 and a last one of 3. An NPC
    // with 53 drops a single pile, and with 0 money nothing falls.
    const int piles = money < 51 || npc ? 1 : 5;
    const int each = money / piles;
    if (each > 0 && spawn) {
        for (int i = 0; i < piles; ++i)
            spawn->dropMoneyAmount(each, position);
        if (money - piles * each > 0)
            spawn->dropMoneyAmount(money - piles * each, position);
    }
    // Emptied so that a second death can't pay out the same money. This comes before the return
    // below, since NPCs drop money but no items.
    stats.setStat(int(CharacterStat::Money), 0);
    if (npc || lootDropped || !archetype || archetype->NoLoot)
        return;
    Entity* k = killer.get();
    float w = 0.0f;
    if (k && allowWorldLoot)
        w = spawnLootInWorldChance(k);
    int extraMoney = archetype->LootExtraMoney;
    int items = archetype->LootExtraItemsChance;
    int magic = archetype->LootExtraMagicChance;
    if (k) {
        extraMoney += k->getStat(CharacterStat::ExtraMoney);
        items += k->getStat(CharacterStat::ItemsChance);
        magic += k->getStat(CharacterStat::MagicChance);
        // Half of the first follower's bonuses is added to the killer's own, rounded down, so a
        // follower's 5 counts as 2.
        if (Sentient* s = Sentient::cast(k))
            if (Sentient* first = s->getFirstFollower()) {
                extraMoney += int(std::floor(0.5f * float(first->getStat(CharacterStat::ExtraMoney))));
                items += int(std::floor(0.5f * float(first->getStat(CharacterStat::ItemsChance))));
                magic += int(std::floor(0.5f * float(first->getStat(CharacterStat::MagicChance))));
            }
    }
    if (spawn)
        spawn->dropMonsterLoot(rarity, getLevel(), position, this, w, extraMoney, items, magic);
    // Runs after dropMonsterLoot, which is handed this actor and the ground share w; the sharing
    // covenant then goes through the slots of the Loot group.
    Covenant* sharer = lootSharingCovenant(k);
    if (sharer && inventory)
        for (int slot = 0; slot < inventory->getNumSlots(Covenant::lootGroup); ++slot)
            sharer->lootItem(inventory->getItem(Covenant::lootGroup, slot), inventory, Covenant::lootGroup, slot);
}

void Actor::onSuccessfulKillEvent(Event* event)
{
    // The kill may make the killer a stronger monster of its kind.
    if (ServerContext* server = ServerContext::running(); server && event) {
        (void)event->readSafeClass();  // the credited killer
        server->kills.onMonsterKill(this, static_cast<Entity*>(event->readSafeClass()));
    }
    const GameRules* rules = GameRules::instance();
    if (position.level == 0)
        changeHappiness(rules->NpcSuccessfullKillHappinessChange);
}
