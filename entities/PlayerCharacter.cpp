// The player as a character in the world: construction and reset, flags, the
// action mode and selection its client sends, automatic targeting and
// attacks, skill use, whom it may attack, moving and warping, and the
// per-tick life.

#include <algorithm>
#include <cmath>

#include "covenants/FactionSystem.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "entities/Projectile.h"
#include "foundation/EventSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "items/InventoryBase.h"
#include "quests/QuestPlayerActions.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"

// Carries out what a client asks of its player and keeps the player running from tick to tick.
// setAction and setTarget record the choice, and useSkill starts a skill or holds a basic attack
// back until its pace allows, when think strikes it. Three references steer the fighting: the
// selected entity, the enemy and the automatic target, with getEnemy picking between the last two.
// Requested swings, automatic attacks and the short delay after being attacked share attackTimer,
// so one pace covers them all. Several methods use the running ServerContext without a null check
// and so need a running server.
ClassInfo* Player::classInfo = nullptr;

namespace {

constexpr int64_t dayMilliseconds = 86400000;

}  // namespace

// ---------------------------------------------------------------- class and events

void Player::registerClass()
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    // The two functions are handed over as callbacks. registerHandlers reads throwItemEvent, so
    // the events have to be registered before the handlers. Without a registry classInfo stays
    // null and registerHandlers does nothing.
    classInfo = registry ? registry->addClass("Player", "Sentient", &Player::registerEvents, &Player::registerHandlers)
                         : nullptr;
}

void Player::registerEvents()
{
    if (EventSystem* system = EventSystem::instance())
        throwItemEvent = system->registerEvent("ThrowItem");
}

void Player::registerHandlers()
{
    if (!classInfo)
        return;
    // An event that was not registered is null, and its handler is then skipped while the others
    // are still added.
    if (Sentient::successfulKillEvent)
        classInfo->addHandler(Sentient::successfulKillEvent, &Player::onSuccessfulKillEvent);
    if (Sentient::resurrectEvent)
        classInfo->addHandler(Sentient::resurrectEvent, &Player::onResurrectEvent);
    if (throwItemEvent)
        classInfo->addHandler(throwItemEvent, &Player::onThrowItemEvent);
    if (Sentient::createGateEvent)
        classInfo->addHandler(Sentient::createGateEvent, &Player::onCreateGateEvent);
}

// ---------------------------------------------------------------- life cycle

Player::Player()
{
    // The count comes first, because the setStat calls below address entries by index.
    funStats.setCount(characterFunStatCount);
    funStats.setStat(int(CharacterFunStat::StrongestMonsterDefeated), -1);
    funStats.setStat(int(CharacterFunStat::StrongestMonsterKilledBy), -1);
    funStats.setStat(int(CharacterFunStat::WeakestMonsterKilledBy), -1);
    timers.add(&staminaTimer);
    for (Timer& timer : itemTimers)
        timers.add(&timer);
    // The size must be PlayerFlag::count, since setPlayerFlag and getPlayerFlag check their index
    // against that constant and not against the size of the set.
    playerFlags.resize(PlayerFlag::count, false);
    GameRules* rules = GameRules::instance();
    lightIntensity = rules->PlayerBaseLightIntensity;
    sentientLightColor = rules->PlayerLightColor;
    updateStats(true);
    // Taken after updateStats, so that the player starts with the full health those stats give.
    health = maxHealth;
    inventory->setOwner(this);
    applyInventoryGroupSizes();
    addStatusEffectByName("StatusEffectBasicRegen", this, 1);
    if (const FactionSystem* factions = FactionSystem::instance())
        factionId = factions->getPlayerFaction();
    collisionMask = int32_t(collisionMaskPlayer);
    reset();
}

Player::~Player()
{
    // Each held quest is given up in the world before the reset empties the slots.
    QuestPlayerActions::giveUpHeldQuests(this);
    // The pairs leave the game before the reset forgets them.
    removeGates(true, true, true);
    removeGates(false, true, true);
    reset();
    // getPlayerCovenant returns a covenant only while it still names this player, so a covenant
    // that meanwhile belongs to another player is left alone.
    if (PlayerCovenant* own = getPlayerCovenant())
        own->clearPlayer();
}

void Player::reset()
{
    // Runs at the end of construction and again in the destructor, so it has to work on a fresh
    // player as well as on one about to go. Flags, statistics, faction and covenant are not
    // touched.
    actionMode = 0;
    forgetGates();
    viewCentreLevel = -1;
    for (QuestRecord& quest : quests)
        quest.clear();
    // The old enemy is told before the reference is dropped, since it could not be reached
    // afterwards. An enemy that is not a Sentient is simply forgotten.
    if (Sentient* old = Sentient::cast(enemy.get()))
        old->removedAsEnemy(this);
    enemy = nullptr;
    selectedEntity = nullptr;
    autoTarget = nullptr;
    actionCovenant = -1;
    // The known gates belong to a world: forgotten with it.
    knownGates.clear();
    awaitingWarpConfirm = false;
    for (int i = 0; i < spreeTrackers; ++i) {
        spreeKills[i].clear();
        spreeTimes[i].clear();
    }
    lowestRecentHealth = 0;
    music.clear();
    moving = false;
    winConfirmed = false;
    heardNpcIntroductions.clear();
    lastNpcChat.clear();
    clearTrade();
}

// ---------------------------------------------------------------- flags

void Player::setPlayerFlag(int flag, bool on)
{
    // A flag outside the range is ignored here and reads as false in getPlayerFlag, so callers
    // need no check of their own.
    if (flag >= 0 && flag < PlayerFlag::count)
        playerFlags.set(flag, on);
}

bool Player::getPlayerFlag(int flag) const
{
    return flag >= 0 && flag < PlayerFlag::count && playerFlags.test(flag);
}

// ---------------------------------------------------------------- covenant

void Player::setCovenant(Covenant* covenant)
{
    // Null is ignored rather than taken as leaving, so a player cannot be made covenantless
    // through this method.
    if (!covenant)
        return;
    // Looked up through covenantId, so it must be fetched before that index is overwritten below.
    PlayerCovenant* old = getPlayerCovenant();
    if (old == covenant && covenantId == covenant->index)
        return;
    if (old)
        old->clearPlayer();
    covenantId = covenant->index;
    // For any other kind of covenant only the index is kept, and getPlayerCovenant then returns
    // null.
    if (auto* own = dynamic_cast<PlayerCovenant*>(covenant))
        own->setPlayer(this);
}

PlayerCovenant* Player::getPlayerCovenant() const
{
    ServerContext* server = ServerContext::running();
    auto* own = server ? dynamic_cast<PlayerCovenant*>(server->covenants.get(covenantId)) : nullptr;
    // The link has to hold both ways: covenantId must lead to a PlayerCovenant, and that covenant
    // must name this player. The index alone would also match a covenant held by someone else.
    return own && own->getPlayer() == this ? own : nullptr;
}

bool Player::addCovenantMemberToParty(int number, int largest)
{
    PlayerCovenant* own = getPlayerCovenant();
    if (!own)
        return false;
    Sentient* recruit = Sentient::cast(own->getRecruitEntityFor(number, this));
    // A recruit that does not fit is refused with a message to the player, while a number that
    // yields no recruit fails silently below.
    if (recruit && !canAddFollower(recruit, largest)) {
        if (ServerContext* server = ServerContext::running())
            server->messages.sendMessage(this, "$$AlreadyHaveMaxPartySize$$", 4, false);
        return false;
    }
    if (!recruit)
        return false;
    addFollower(recruit, largest);
    // The answer is read back from the group instead of being assumed, so it is true only if the
    // recruit really ended up in it.
    return isInGroup(recruit);
}

// ---------------------------------------------------------------- action mode and targeting

void Player::setAction(int mode, int target)
{
    ServerContext* server = ServerContext::running();
    // In the covenant mode the target is a covenant index, and no entity is chosen.
    const bool covenantMode = mode == ActionMode::Covenant;
    Entity* entity = covenantMode ? nullptr : server->entities.get(target);
    // An index that leads to no covenant becomes -1, the same value as in the other modes, so
    // actionCovenant never holds an unknown covenant.
    const int covenant = covenantMode && server->covenants.get(target) ? target : -1;
    // A repeated request changes nothing. Without this, a client sending Use twice for the same
    // entity would stop the use and start it afresh.
    if (mode == actionMode && entity == selectedEntity.get() && covenant == actionCovenant)
        return;
    Entity* old = selectedEntity.get();
    // Must come before setTarget, which overwrites the selection. Passing from Use to FinishUse on
    // the same entity also comes through here, so the entity gets stopUsing before finishUse.
    if ((actionMode == ActionMode::Use || actionMode == ActionMode::UseOther) && old)
        old->stopUsing(this);
    actionMode = mode;
    setTarget(covenantMode ? -1 : target);
    actionCovenant = covenant;
    Entity* selected = selectedEntity.get();
    if (!selected)
        return;
    // A use starts or finishes only within the player's own reach.
    if ((mode == ActionMode::Use || mode == ActionMode::UseOther) && isWithinReach(selected)) {
        // A skill under way is ended before the use begins. Out of reach, neither happens, though
        // the mode and the selection are kept.
        stopSkillUse();
        selected->use(this);
    } else if ((mode == ActionMode::FinishUse || mode == ActionMode::FinishUseOther) && isWithinReach(selected)) {
        selected->finishUse(this);
    }
}

void Player::setTarget(int number)
{
    ServerContext* server = ServerContext::running();
    Entity* e = server->entities.get(number);
    selectedEntity = e;
    // Selecting also sets the enemy. An unchanged enemy is not told again, so removedAsEnemy and
    // addedAsEnemy are sent only when the enemy really changes.
    if (e != enemy.get()) {
        if (Sentient* old = Sentient::cast(enemy.get()))
            old->removedAsEnemy(this);
        // The enemy is set even when it may not be attacked; only a Sentient that canAttack allows
        // is told. Code that strikes at the enemy therefore has to ask canAttack itself, as
        // autoAttack does.
        enemy = e;
        if (e && canAttack(e))
            if (Sentient* s = Sentient::cast(e))
                s->addedAsEnemy(this);
    }
}

bool Player::isWithinReach(const Entity* other) const
{
    // Distance means something only within one level, so an entity on another level is out of
    // reach however close its coordinates are.
    if (!other || other->position.level != position.level)
        return false;
    const GameRules* rules = GameRules::instance();
    const float offset = rules->GridOffset;
    const float cell = rules->gridCellWidth;
    // The client's reach, where its walk up to an entity ends: 1.9 cells from
    // edge to edge, measured to the cell it sees the other in, which may lie
    // most of a cell nearer than the other's own place. A cell more for that
    // and for what the client saw a moment ago.
    constexpr float clientReachCells = 1.9f;
    // With a GridOffset of 0.5 and a cell of 1, for example, the limit is max(1.0, 1.9) + 1 = 2.9,
    // and the distance must be below it.
    return distanceTo(other, true) < std::max(2.0f * offset, clientReachCells * cell) + cell;
}

bool Player::useSkill(int tree, int slot, const Position& aim, Entity* target)
{
    targetPosition = aim;
    Entity* selected = selectedEntity.get();
    if ((actionMode == ActionMode::Use || actionMode == ActionMode::UseOther) && selected)
        selected->stopUsing(this);
    // A target the client names becomes the enemy, as its packets would make it.
    if (target && target != enemy.get() && canAttack(target)) {
        setTarget(target->entityNumber);
        considerEnemy(target);
    }
    Skill* skill = getSkillAt(tree, slot);
    const SkillDefinition* definition = skill ? skill->getDefinition() : nullptr;
    if (!definition || !definition->BasicAttack) {
        // Any other skill drops the waiting swing, so an older click does not strike after it. It
        // goes ahead without looking at attackTimer.
        pendingAttack = PendingAttack();
        return useSkillAt(tree, slot, target);
    }
    // A basic attack strikes at the weapon's pace. A held button asks for it
    // every frame, and a swing the model does not time lands its blow at
    // once, so without the pace the blows would come as fast as the client
    // draws. A request that comes early waits for the pace: the latest one
    // is kept and struck when the pace allows, so that a click is never lost.
    if (attackTimer.isActive() && !attackTimer.isExpired()) {
        // Only one swing waits, and a newer request replaces it. The third value records whether a
        // target was named, so that a target that has since vanished can be told from none given.
        // The request counts as accepted, hence true.
        pendingAttack = PendingAttack{tree, slot, target != nullptr, target};
        return true;
    }
    pendingAttack = PendingAttack();
    strikeAtPace(tree, slot, target, false);
    return true;
}

bool Player::strikeAtPace(int tree, int slot, Entity* target, bool quietly)
{
    Skill* skill = getSkillAt(tree, slot);
    if (!skill)
        return false;
    // The named target is preferred, then the selection, each only if the skill accepts it. If
    // neither fits, aimed is null and the skill is checked without a target.
    Entity* aimed = target && skill->acceptsTarget(target) ? target : nullptr;
    if (!aimed) {
        Entity* chosen = getSelectedEntity();
        aimed = chosen && skill->acceptsTarget(chosen) ? chosen : nullptr;
    }
    // Under the AutoAttack rule the check is made against the current enemy, whatever target was
    // named.
    Entity* checked = GameRules::instance()->AutoAttack ? getEnemy() : aimed;
    // Asked beforehand because the outcome decides whether the pace is charged. A request that
    // cannot strike is still passed to useSkillAt unless it is a quiet one.
    const bool strikes = skill->checkUse(this, checked, SkillUseStage::New, false) == SkillUseResult::Usable;
    // A waiting swing whose chance has gone (the foe died, walked off or
    // the player is stunned) ends without a word: it was asked for earlier.
    if (!strikes && quietly) {
        skill->sendUsedSkill(this, false);
        return false;
    }
    // The skill use itself falls back on the selection and checks what it may.
    useSkillAt(tree, slot, target);
    // Only a swing that could strike starts the wait, so a failed click costs nothing. An
    // AttackSpeed of 1500 gives 1.5 times the random factor, a wait between about 1.425 and 1.575,
    // so a larger value means slower blows.
    if (strikes)
        attackTimer.start(float(getStat(CharacterStat::AttackSpeed)) / 1000.0f *
                          Random::getFloatRange(0.95f, 1.05f, 0));
    return strikes;
}

void Player::strikeWaitingAttack()
{
    // A tree of -1 means that no swing is waiting.
    if (pendingAttack.tree == -1 || (attackTimer.isActive() && !attackTimer.isExpired()))
        return;
    // Copied and cleared before striking, so one request is struck or dropped once and not tried
    // again on the next tick.
    const PendingAttack waiting = pendingAttack;
    pendingAttack = PendingAttack();
    Entity* target = waiting.target.get();
    // The foe it was aimed at is gone: the swing goes at nothing else.
    if (waiting.named && (!target || target->isDead())) {
        if (Skill* skill = getSkillAt(waiting.tree, waiting.slot))
            skill->sendUsedSkill(this, false);
        return;
    }
    // A swing without a named target arrives here with null and falls back on the selection as it
    // is now, not as it was at the click.
    strikeAtPace(waiting.tree, waiting.slot, target, true);
}

Entity* Player::getEnemy() const
{
    // A living chosen enemy wins in every mode. The automatic target counts only in the
    // AutoAttacking mode, and a dead entity is passed over even while it is still referenced.
    Entity* e = enemy.get();
    if (e && !e->isDead())
        return e;
    Entity* automatic = autoTarget.get();
    if (actionMode == ActionMode::AutoAttacking && automatic && !automatic->isDead())
        return automatic;
    return nullptr;
}

void Player::handleBeingAttacked(Entity* attacker)
{
    if (attacker == this)
        return;
    Sentient::handleBeingAttacked(attacker);
    autoTargetAttacker(attacker);
}

void Player::autoTargetAttacker(Entity* attacker)
{
    const GameRules* rules = GameRules::instance();
    if (!rules->AutoTarget || !attacker || attacker == autoTarget.get())
        return;
    Entity* current = autoTarget.get();
    // A living target in range is kept, so several attackers at once do not make the player switch
    // back and forth.
    if (current && isInAttackRange(current) && !current->isDead())
        return;
    autoTarget = attacker;
    // A short delay before answering the attack. A pace already running is left alone, because
    // restarting it could bring the next blow forward.
    if (!attackTimer.isActive() || attackTimer.isExpired())
        attackTimer.start(0.25f);
}

Entity* Player::findAutoTarget()
{
    const GameRules* rules = GameRules::instance();
    if (!rules->AutoTarget || hasStateFlag(int(EntityState::Stealthed)))
        return nullptr;
    // The player's own nearest attacker comes first. Only if there is none are the followers
    // asked, and the first one under attack decides.
    if (Entity* e = getNearestAttacker(true, false, true))
        return e;
    Array<Sentient*> group;
    collectFollowers(group);
    for (Sentient* follower : group)
        if (Entity* e = follower->getNearestAttacker(true, false, true))
            return e;
    return nullptr;
}

void Player::autoAttack()
{
    Entity* e = getEnemy();
    // An enemy out of range is not pursued here; the attack simply waits until a later tick finds
    // it in range.
    if (!e || !canAttack(e) || !isInAttackRange(e))
        return;
    if (attackTimer.isActive() && !attackTimer.isExpired())
        return;
    startMeleeAttack();
    attackTimer.start(float(getStat(CharacterStat::AttackSpeed)) / 1000.0f * Random::getFloatRange(0.95f, 1.05f, 0));
    // The followers are pointed at the same enemy as the player, but only when a swing starts, so
    // they join at the player's pace.
    considerEnemy(e);
    Array<Sentient*> group;
    collectFollowers(group);
    for (Sentient* follower : group)
        follower->considerEnemy(e);
}

bool Player::canAttack(const EntityBase* target) const
{
    if (!target || target == this)
        return false;
    // The cast is unchecked, so callers must pass something that really is an Entity.
    const Entity* e = static_cast<const Entity*>(target);
    if (const_cast<Entity*>(e)->isBeingRemoved())
        return false;
    // A covenant's member may be fought only by a player whose covenant is at war with it.
    if (e->covenantId != -1) {
        ServerContext* server = ServerContext::running();
        Covenant* own = server ? server->covenants.get(covenantId) : nullptr;
        // Without a covenant of their own, players cannot fight a member of any covenant, since
        // there is nothing that could be at war.
        if (!own || !server->covenants.get(e->covenantId) || !own->isAtWarWith(e->covenantId))
            return false;
    }
    // Actors are decided wholly in this block and never reach the life test below, so a caller to
    // whom death matters checks it separately, as getEnemy does.
    if (const Actor* actor = Actor::cast(e)) {
        if (actor->isNpcActor())
            return (actor->archetype && actor->archetype->CanBeAttacked && actor->archetype->CanPlayerAttack) ||
                   actor->allowsPlayerToAttack();
        if (actor->disallowsPlayerToAttack() || actor->peaceful)
            return false;
        return true;
    }
    if (!e->isAlive() || !e->canBeAttacked())
        return false;
    if (e->kind() == NetworkObjectType::Player) {
        const GameRules* rules = GameRules::instance();
        // Players may fight one another only when the rules do not make them share experience.
        return !rules->ShouldShareXP;
    }
    return true;
}

bool Player::isAlly(const Entity* other) const
{
    // Another player counts as an ally even where canAttack would allow a fight, so the two
    // answers must not be treated as opposites.
    if (other && other != this && other->kind() == NetworkObjectType::Player)
        return true;
    return Sentient::isAlly(other);
}

void Player::sendMessage(const String& text, int kind)
{
    ServerContext* server = ServerContext::running();
    server->messages.sendMessage(this, text, kind, true);
}

float Player::getBaseSize()
{
    // A missing class or a scale of zero or less gives 1, so the size is always positive.
    return characterClass && characterClass->Scale > 0.0f ? characterClass->Scale : 1.0f;
}

void Player::changeStamina(int amount)
{
    Sentient::changeStamina(amount);
    // Only a loss starts the pause; a gain leaves a running one untouched.
    if (amount < 0 && characterClass)
        staminaTimer.start(characterClass->StaminaPauseTime);
}

int Player::addXp(int sourceLevel, int kind, float amount)
{
    // In ego mode a source below the player's level gives half: at level 10, a source of level 9
    // turns 100 into 50, while one of level 10 gives the full 100.
    if (isEgoMode() && sourceLevel < getStat(CharacterStat::Level))
        amount *= 0.5f;
    return Sentient::addXp(sourceLevel, kind, amount);
}

float Player::getMultiplayerXpSplit() const
{
    const GameRules* rules = GameRules::instance();
    ServerContext* server = ServerContext::running();
    const int count = server->players.count();
    // Four players give a share of 0.25 each. The test for more than one also keeps a count of
    // zero out of the division.
    return rules->ShouldSplitXP && count > 1 ? 1.0f / float(count) : 1.0f;
}

float Player::getKillUpgradeChance() const
{
    const GameRules* rules = GameRules::instance();
    return rules->MonsterKillPlayerUpgradeChance;
}

// ---------------------------------------------------------------- moving

void Player::setPosition(const Position& value)
{
    // A move too small to matter on the same level ends here, so it neither drops the automatic
    // target nor sets off the pickup and projectile steps below.
    if (position.isWithinSquare(value, 0.01f) && position.level == value.level)
        return;
    ServerContext* server = ServerContext::running();
    // Compares the old level with the new one, so it has to run before Sentient::setPosition. The
    // warning comes only on leaving level 0 with an empty primary hand.
    if (position.level == 0 && value.level != 0 &&
        !getInventoryItem(int(InventoryGroupIndex::Equipment), int(EquipedLocation::HandPrimary)))
        server->messages.sendMessage(this, "$$NoWeaponEquipped$$", 4, true);
    Sentient::setPosition(value);
    // The world's viewer sets follow the player once the game server keeps them.
    processSimpleEvent(SimpleEvent::Move, nullptr);
    // Each real move drops the automatic target, and think looks for a new one on its next run.
    autoTarget = nullptr;
    markLevelVisited(value.level);
    autoPickupMoney();
    alertProjectiles();
}

void Player::alertProjectiles()
{
    constexpr float reach = 16.0f;
    ServerContext* server = ServerContext::running();
    SpatialIndex::LentList found(server->spatial);
    // The list is complete before any projectile is told, so what a projectile does in response
    // cannot disturb the search.
    server->spatial.findEntitiesAround(this, reach, EntitySearchFlags::SearchProjectiles, false, found.list);
    for (Entity* entity : found.list)
        if (auto* projectile = Projectile::cast(entity))
            projectile->onSteppedOn(this);
}

void Player::markLevelVisited(int levelIndex)
{
    if (levelIndex < 0 || levelIndex >= visitedLevels.size() || visitedLevels.test(levelIndex))
        return;
    // Marked before the reward, so a level pays only on its first visit.
    visitedLevels.set(levelIndex, true);
    // The factor grows by 0.2 a level: level 1 gives 0 and so no experience, level 2 gives 0.2 and
    // level 6 gives 1.0.
    const float x = float(levelIndex - 1) * 0.2f;
    ServerContext* server = ServerContext::running();
    const WorldAccess* world = &server->world();
    if (levelIndex > 0 && x > 0.0f && world)
        addXp(world->getLevelDifficulty(levelIndex), 3, x);
}

void Player::warpTo(const Position& place)
{
    Sentient::warpTo(place);
    ServerContext* server = ServerContext::running();
    // Coordinates go out with one decimal, so 10.26 is sent as 10.3. That shifts each axis by
    // about 0.05 at most, well within the 0.5 that confirmWarp allows.
    server->messages.sendToPlayer(this,
                                  formatString("warp %d %.1f %.1f", place.level, double(place.x), double(place.y)));
    lastWarpPosition = place;
    awaitingWarpConfirm = true;
}

bool Player::confirmWarp(const Position& place)
{
    // An answer for another level or too far away returns false and leaves awaitingWarpConfirm
    // set, so the warp still waits for a matching one.
    if (place.level == lastWarpPosition.level && place.getDistanceTo(lastWarpPosition) <= 0.5f) {
        awaitingWarpConfirm = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- per tick

bool Player::isRunningTimedAction()
{
    for (Event* kind : {Sentient::useSkillEvent, Sentient::useEntityEvent, Sentient::identifyItemEvent,
                        Sentient::createGateEvent, Sentient::resurrectEvent})
        if (kind && hasQueuedEvent(kind))
            return true;
    return false;
}

void Player::think(float seconds)
{
    Entity* automatic = autoTarget.get();
    // Renewed before the attack step further down, so a dead target is replaced in the same tick
    // if another attacker is found.
    if (!automatic || automatic->isDead())
        autoTarget = findAutoTarget();
    Entity* selected = selectedEntity.get();
    if (selected && selected->isDead() && (actionMode == ActionMode::Use || actionMode == ActionMode::UseOther))
        selected->stopUsing(this);
    Sentient::think(seconds);
    strikeWaitingAttack();
    // Added up in 64 bits, and counted before the death check, so time spent dead counts as played
    // too.
    int64_t played = int64_t(funStats.getStat(int(CharacterFunStat::TimePlayedMilliSeconds))) +
                     int64_t(std::floor(double(seconds) * 1000.0));
    // At 86399990 a tick of 16 milliseconds gives 86400006, which becomes one more day and 6
    // milliseconds. Exactly 86400000 is carried over only on a later tick.
    if (played > dayMilliseconds) {
        played -= dayMilliseconds;
        funStats.changeStat(int(CharacterFunStat::TimePlayedDays), 1);
    }
    funStats.setStat(int(CharacterFunStat::TimePlayedMilliSeconds), int(played));
    if (isDead()) {
        // Death advances at most one state per tick. Dying is entered once, so its animation is
        // not restarted, and the next step waits until the last frame is held.
        if (deathState == DeathState::Alive) {
            playAnimation(isWieldingBow() ? "dyingBow" : "dying", AnimationPriority::Dying,
                          AnimationPlayMode::HoldLastFrame, false, false);
            deathState = DeathState::Dying;
        } else if (deathState == DeathState::Dying && holdingLastFrame) {
            // The corpse state follows only if the animation was accepted; otherwise it is tried
            // again on the next tick.
            if (playAnimation("dead", AnimationPriority::HighestPriority, AnimationPlayMode::Loop, false, false))
                deathState = DeathState::Corpse;
        }
        // A dead player gets no further: movement animation, automatic attack, quests, music,
        // stamina and hunger all stand still.
        return;
    }
    if (moving)
        playAnimation(isWieldingBow() ? "walkBow" : "walk", AnimationPriority::Movement, AnimationPlayMode::Loop, false,
                      false);
    else
        playAnimation(isWieldingBow() ? "idleBow" : "idle", AnimationPriority::Idle, AnimationPlayMode::Loop,
                      getAnimationPriority() == AnimationPriority::Movement, false);
    const GameRules* rules = GameRules::instance();
    // A queued skill, entity use, identification, gate or resurrection holds automatic blows back
    // until it is no longer queued.
    if (rules->AutoAttack && actionMode == ActionMode::AutoAttacking && !hasStateFlag(int(EntityState::Stealthed)) &&
        !isRunningTimedAction())
        autoAttack();
    ServerContext::running()->questBoard.updatePlayerQuests(this, seconds);
    updateNearDeathBonuses();
    music.update(seconds);
    updateStamina(seconds);
    updateHunger(seconds);
}

// ---------------------------------------------------------------- the player's NPC introductions

bool Player::hasHeardNpcIntroduction(const Entity* npc) const
{
    // Needed for more than tidiness: forgotten entries hold null, so a null npc would match one of
    // them and count as heard.
    if (!npc)
        return false;
    for (const SafePtr<Entity>& heard : heardNpcIntroductions)
        if (heard.get() == npc)
            return true;
    return false;
}

void Player::setNpcIntroductionHeard(const Entity* npc)
{
    // Checked first, so an NPC is listed once however often its introduction is reported.
    if (npc && !hasHeardNpcIntroduction(npc))
        heardNpcIntroductions.push_back(SafePtr<Entity>(const_cast<Entity*>(npc)));
}

void Player::forgetNpcIntroduction(const Entity* npc)
{
    for (SafePtr<Entity>& heard : heardNpcIntroductions)
        if (heard.get() == npc)
            heard = nullptr;
}
