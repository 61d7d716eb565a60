// The actor's life each tick and its death: waking and sleeping, the least
// fighting until behaviours exist, morale, the reactions to damage, the kill
// credit, the dying, corpse, fading and removal states, and the loot.

#include <cmath>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/SpawnSystem.h"

namespace {

constexpr float fadeSeconds = 5.0f;
constexpr float fadeStateSeconds = 5.5f;

}  // namespace

// ---------------------------------------------------------------- per tick

void Actor::think(float seconds)
{
    Sentient::think(seconds);
    Game* game = Game::instance();
    if (isDead()) {
        if (archetype && archetype->HiddenWhenDead)
            flags |= EntityFlags::Hidden;
        if (deathState == 0) {
            die();
            if (!playAnimation("dying", AnimationPriority::Dying, AnimationPlayMode::HoldLastFrame, false, false))
                becomeCorpse();
        } else if (deathState == 1 && holdingLastFrame) {
            becomeCorpse();
            playAnimation("dead", AnimationPriority::Dead, AnimationPlayMode::Loop, true, false);
        }
        if (deathState == 2 && deathTimer.isExpired()) {
            // Covenant respawns and rising as the killer's undead come with covenants.
            deathState = 3;
            deathTimer.start(fadeStateSeconds);
            fadeTo(0.0f, fadeSeconds);
        } else if (deathState == 3) {
            playAnimation("dead", AnimationPriority::Dead, AnimationPlayMode::Loop, false, false);
            if (deathTimer.isExpired())
                deathState = 4;
        }
        if (deathState == 4 && game && !isBeingRemoved())
            game->removeEntity(this, false);
        return;
    }
    checkWake();
    if (!awake)
        return;
    const bool looked = sense();
    chooseTarget(seconds);
    if (!enemy.get() && looked && !isPet() && archetype && archetype->AttackObjectsInWay && hasUnreachableEnemy() &&
        game)
        if (Entity* object = game->findNearestBreakableObject(position, 400.0f, true))
            addEnemy(object);
    // The behaviour stack drives the actor here once behaviours exist; until
    // then it fights what it hates.
    fight();
    const WorldAccess* world = game ? game->getWorld() : nullptr;
    if (!world || world->isLevelLoaded(position.level))
        walk();
    if (!enemy.get() && !moving && !isAnimationPlaying("walk"))
        playIdleAnimation();
    updateMorale(seconds);
}

void Actor::fight()
{
    Entity* target = enemy.get();
    if (!target) {
        // A chase ends with its target; other walks go on.
        if (moveGoalEntity.get() && moveGoalEntity.get() != getLeader(false))
            stopMoving(false);
        return;
    }
    if (isInAttackRange(target)) {
        if (moving)
            stopMoving(false);
        if (!attackTimer.isActive() || attackTimer.isExpired()) {
            startMeleeAttack();
            attackTimer.start(float(getStat(CharacterStat::AttackSpeed)) / 1000.0f);
        }
        return;
    }
    if (canMove() && (!moving || moveGoalEntity.get() != target))
        moveToEntity(target);
}

void Actor::checkWake()
{
    if (!wakeCheckTimer.isExpired())
        return;
    wakeCheckTimer.restart();
    Game* game = Game::instance();
    const Sentient* top = getLeader(false);
    const Entity* target = enemy.get();
    const GameRules* rules = GameRules::instance();
    if (!allowedToSleepFlag || (target && Actor::cast(target) && !Actor::cast(target)->allowedToSleepFlag) ||
        (top && top->isPlayer()) || (rules && rules->TownAlwaysActive && position.level == 0)) {
        awake = true;
        return;
    }
    const float d = game ? game->getDistanceToClosestPlayer(position) : 1e30f;
    if (awake) {
        if (d > wakeDistance) {
            awake = false;
            clearEnemies();
        }
    } else if (d < wakeDistance) {
        awake = true;
    }
}

bool Actor::isPlayerWithin(float range) const
{
    Game* game = Game::instance();
    const Entity* player = game ? game->getClosestPlayer(position) : nullptr;
    return player && player->position.getDistanceTo(position) <= range;
}

// ---------------------------------------------------------------- morale

void Actor::changeMorale(float amount)
{
    morale += amount;
    if (!archetype)
        return;
    if (archetype->MoraleMin < 0.0f && morale < archetype->MoraleMin)
        morale = archetype->MoraleMin;
    if (archetype->MoraleMax > 0.0f && morale > archetype->MoraleMax)
        morale = archetype->MoraleMax;
}

void Actor::updateMorale(float seconds)
{
    if (!archetype)
        return;
    const float step = archetype->MoraleChangePerSec * seconds;
    if (morale < moraleBase)
        morale = std::min(moraleBase, morale + step);
    else if (morale > moraleBase)
        morale = std::max(moraleBase, morale - step);
    if (moraleTimer.isActive() && !moraleTimer.isExpired())
        return;
    moraleTimer.start(Random::vary(1.0f, 0.05f));
    moraleBase = monsterType && monsterType->MoraleBase > 0.0f ? monsterType->MoraleBase : archetype->MoraleBase;
    if (morale > archetype->MoraleBonusLevel && !archetype->MoraleBonusName.empty())
        addStatusEffectByName(archetype->MoraleBonusName, this, 1);
    else if (morale < archetype->MoralePenaltyLevel && !archetype->MoralePenaltyName.empty())
        addStatusEffectByName(archetype->MoralePenaltyName, this, 1);
}

// ---------------------------------------------------------------- damage

void Actor::damage(int amount, Entity* source)
{
    Game* game = Game::instance();
    const GameRules* rules = GameRules::instance();
    const int n = game ? game->getNumPlayers() : 0;
    if (n > 1 && rules) {
        const float divisor = float(n - 1) * rules->MonsterHealthIncreasePerExtraPlayer + 1.0f;
        if (divisor > 0.0f)
            amount = int(std::ceil(float(amount) / divisor));
    }
    Sentient::damage(amount, source);
}

void Actor::onDamageTaken(int amount, Entity* source, bool overTime, bool silent)
{
    Sentient::onDamageTaken(amount, source, overTime, silent);
    awake = true;
    addStatusEffectByName("StatusEffectRecentlyHurt", source, 1);
    if (Sentient::cast(source)) {
        addEnemy(source);
        addHate(source, float(amount), 1);
    }
    if (source)
        lastAttacker = source;
    if (isDead())
        killer = chooseKiller(source);
    if (!overTime) {
        if (!silent && archetype)
            changeMorale(archetype->MoraleChangeWhenHurt);
        if (isAlive() && !gargoyle && archetype && !archetype->PainSound.empty())
            playSound(archetype->PainSound, soundRange, 0);
    }
    if (!enemy.get()) {
        chooseTarget(0.0f);
        if (!enemy.get() && archetype)
            changeMorale(archetype->MoraleChangeWhenHurtNoEnemy);
    }
}

void Actor::handleBeingAttacked(Entity* attacker)
{
    if (attacker == this || (gargoyle && getStat(CharacterStat::Movement) == 0))
        return;
    Sentient::handleBeingAttacked(attacker);
    addEnemy(attacker);
    if (Game* game = Game::instance())
        game->emitHeardSound(this, attacker, archetype ? archetype->PainNoiseRange : 0.0f);
}

Entity* Actor::chooseKiller(Entity* attacker)
{
    // Covenant damage tallies choose among covenants once covenants exist.
    Entity* c = attacker;
    if (c && c->getOwner())
        c = c->getOwner();
    if (Sentient* s = Sentient::cast(c))
        if (Sentient* top = s->getLeader(false))
            c = top;
    if (c && c != this)
        return c;
    Entity* last = lastAttacker.get();
    return last && last != c ? last : attacker;
}

void Actor::died(Entity* creditedKiller, Entity* killerEntity, bool meleeKill, const Skill* skill)
{
    if (creditedKiller && !killer.get())
        killer = creditedKiller;
    Sentient::died(creditedKiller, killerEntity, meleeKill, skill);
}

// ---------------------------------------------------------------- death

void Actor::die()
{
    dropLoot(true);
    deathState = 1;
    cancelEvents(Sentient::identifyItemEvent);
    stopSkillUse();
    cancelEvents(Sentient::attackEvent);
    clearEnemies();
    setLeader(nullptr);
    stopMoving(true);
    // Quests, the death news and the kill statistics hear of it here once they exist.
    lootDropped = true;
}

void Actor::becomeCorpse()
{
    deathState = 2;
    const float fade = archetype ? archetype->DeathFadeTime : 0.0f;
    deathTimer.start(gargoyleStatue ? 0.0f : fade);
    Game* game = Game::instance();
    if (npc && game)
        game->removeEntityLeavingBody(this);
}

void Actor::dropLoot(bool allowWorldLoot)
{
    if (guard)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    const int money = getStat(CharacterStat::Money);
    const int piles = money < 51 || npc ? 1 : 5;
    const int each = money / piles;
    if (each > 0 && spawn) {
        for (int i = 0; i < piles; ++i)
            spawn->dropMoneyAmount(each, position);
        if (money - piles * each > 0)
            spawn->dropMoneyAmount(money - piles * each, position);
    }
    stats.setStat(int(CharacterStat::Money), 0);
    if (npc || lootDropped || !archetype || archetype->NoLoot)
        return;
    Entity* k = killer.get();
    float w = 0.0f;
    if (k && allowWorldLoot)
        w = 1.0f;  // Covenants lower the share left in the world once they exist.
    int extraMoney = archetype->LootExtraMoney;
    int items = archetype->LootExtraItemsChance;
    int magic = archetype->LootExtraMagicChance;
    if (k) {
        extraMoney += k->getStat(CharacterStat::ExtraMoney);
        items += k->getStat(CharacterStat::ItemsChance);
        magic += k->getStat(CharacterStat::MagicChance);
        if (Sentient* s = Sentient::cast(k))
            if (Sentient* first = s->getFirstFollower()) {
                extraMoney += int(std::floor(0.5f * float(first->getStat(CharacterStat::ExtraMoney))));
                items += int(std::floor(0.5f * float(first->getStat(CharacterStat::ItemsChance))));
                magic += int(std::floor(0.5f * float(first->getStat(CharacterStat::MagicChance))));
            }
    }
    if (spawn)
        spawn->dropMonsterLoot(rarity, getLevel(), position, this, w, extraMoney, items, magic);
}

void Actor::onSuccessfulKillEvent(Event* event)
{
    (void)event;
    // The killer's kill upgrade reaches the Game once monster upgrades exist.
    const GameRules* rules = GameRules::instance();
    if (position.level == 0 && rules)
        changeHappiness(rules->NpcSuccessfullKillHappinessChange);
}
