// Using a skill on the server: the check, scheduling for a cast time or an
// animation marker, the effects in their fixed order, and the payments.

#include <cmath>

#include "entities/Chest.h"
#include "entities/Door.h"
#include "entities/Sentient.h"
#include "foundation/EventSystem.h"
#include "foundation/Random.h"
#include "game/GameLinks.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"

namespace {

// The point in an animation at which the effects fall due: getUseMode looks for it and perform
// takes its time as the delay.
const char* const skillMarker = "skillMarker";

// The lockable kinds of object each pick their own locks.
void pickLockOf(Entity* target, Sentient* user)
{
    if (auto* chest = Chest::cast(target))
        chest->pickLock(user);
    else if (auto* door = Door::cast(target))
        door->pickLock(user);
}

}  // namespace

int Skill::getCurrentLevel() const
{
    return getLevel(false);
}

// Only spells are sped up or slowed by the owner's CastTime; other skills keep the time of their
// level.
float Skill::getTotalTime(Sentient* user) const
{
    const float total = definition ? definition->getTotalTime(getCurrentLevel()) : 0.0f;
    return definition && definition->Spell ? modifyByOwner(user, DynamicStat::CastTime, total) : total;
}

// The part of the total time spent before the use animation starts. With a total of 2.0 and an
// animation of 0.5 seconds the cast takes 1.5; an animation longer than the total leaves no cast
// time.
float Skill::getCastTime(Sentient* user) const
{
    const float total = getTotalTime(user);
    if (!user || !definition)
        return total;
    const String name = getAnimationName(user);
    const bool hasAnimation = !name.empty() && user->findAnimation(name) != -1;
    // With no casting animation to fill the wait, the use animation starts at once and takes the
    // whole time.
    if (hasAnimation && definition->CastingAnimation.empty())
        return 0.0f;
    const float length = hasAnimation ? getAnimationLength(user, name) : 0.0f;
    return length < total ? total - length : 0.0f;
}

// Frames divided by frames per second: 30 frames at 15 last 2 seconds. Anything missing, or a rate
// that is not positive, gives 0, which also avoids a division by zero.
float Skill::getAnimationLength(const Sentient* user, const String& name)
{
    const ModelCatalog* catalog = EntityBase::getModelCatalog();
    const int index = user ? user->findAnimation(name) : -1;
    const AnimationInfo* info = catalog && index != -1 ? catalog->getAnimation(user->getModel(), index) : nullptr;
    return info && info->fps > 0.0f ? float(info->numFrames) / info->fps : 0.0f;
}

// A basic attack takes its animation from the user, not from the skill.
String Skill::getAnimationName(const Sentient* user) const
{
    if (definition && definition->BasicAttack && user)
        return user->getAttackAnimationName();
    return getAnimationName();
}

// What the cast time leaves of the total: 2.0 with a cast of 1.5 leaves 0.5. Both parts must come
// from the same user, since the user decides the animation and its length.
float Skill::getAnimationTime(Sentient* user) const
{
    return std::max(0.0f, getTotalTime(user) - getCastTime(user));
}

// The fraction is cut off, so a modified cost of 7.9 is 7. perform uses this both to test the
// power and to take it, so the two agree.
int Skill::getPowerCost(Sentient* user) const
{
    return definition
               ? int(modifyByOwner(user, DynamicStat::PowerNeeded, float(definition->getPower(getCurrentLevel()))))
               : 0;
}

// Decides the next step of a use. A new one with cast time waits for the cast; after that, or
// without one, it waits for the marker if the animation has one; a triggered one takes effect at
// once. A use therefore passes each wait at most once.
int Skill::getUseMode(SkillUseStage stage, Sentient* user) const
{
    if (stage == SkillUseStage::Triggered || !definition)
        return useModeAtOnce;
    if (stage == SkillUseStage::New && getCastTime(user) > 0.0f)
        return useModeCast;
    if (definition->Animation.empty())
        return useModeAtOnce;
    if (user && user->getAnimationMarkerTime(definition->Animation, skillMarker) > 0.0f)
        return useModeMarker;
    return useModeAtOnce;
}

void Skill::sendUsedSkill(Sentient* user, bool success) const
{
    ServerContext* server = ServerContext::running();
    if (!user || !user->isPlayer())
        return;
    server->messages.sendToPlayer(user, formatString("usedSkill %d %d %d", treeIndex, slotIndex, success ? 1 : 0));
}

// Runs once for every stage: first on request, then again through useFromEvent when a wait is
// over. Each run repeats the check, because user and target may have changed in between.
void Skill::use(Sentient* user, Entity* target, SkillUseStage stage, bool force)
{
    if (!definition)
        return;
    const GameRules* rules = GameRules::instance();
    // Under the auto-attack rule the user's current enemy is checked in place of the given target.
    Entity* checked = rules->AutoAttack && user ? user->getEnemy() : target;
    int result = performFailed;
    const SkillUseResult code = checkUse(user, checked, stage, force);
    // A strike at a foe that has just died (a held button, a request on its
    // way while the blow landed) ends quietly.
    const bool foeDied = (target && target->isDead()) || (checked && checked->isDead());
    if (code != SkillUseResult::Usable) {
        if (code != SkillUseResult::NeedsEnemy || !foeDied)
            showUseFailure(user, code);
    } else {
        result = perform(user, target, stage, force);
        if (result == performDone) {
            // The timers start only when the effects have happened. A use that was merely
            // scheduled gets no reuse time yet, so a broken cast does not cost one.
            startReuseTimer();
            sendUsedSkill(user, true);
            startUseCheckTimer();
            if (!force && user)
                user->cancelActions();
            return;
        }
        // Another use is still pending, so nothing is sent and no animation is touched; it goes on
        // undisturbed.
        if (result == performAlreadyWaiting)
            return;
    }
    // A scheduled use passes here too and reports 0 for now; its success is sent when the last
    // stage is done. Only a failed one goes on to the clean-up below.
    sendUsedSkill(user, false);
    if (result == performFailed && user) {
        // A later stage has an animation running, and the casting one loops, so it would play on
        // if idle did not override it.
        if (stage != SkillUseStage::New && (!definition->CastingAnimation.empty() || !definition->Animation.empty()))
            user->playAnimation("idle", AnimationPriority::Override, AnimationPlayMode::Loop, false, false);
        user->processSimpleEvent(SimpleEvent::SkillFinished, nullptr);
    }
}

// Either schedules the use and returns, or carries it out in a fixed order: effects, body,
// payment, states. The caller tells the outcomes apart by the returned code.
int Skill::perform(Sentient* user, Entity* target, SkillUseStage stage, bool force)
{
    if (!user || !definition)
        return performFailed;
    const SkillDefinition& d = *definition;
    const int level = getCurrentLevel();
    // The given target counts only for skills that need an enemy, a body or a lock; the others
    // work with the user's current enemy.
    Entity* resolved = target && (d.NeedsEnemy || d.NeedsDeadBody || d.NeedsLockAbleObject) ? target : user->getEnemy();
    // Checked again because use may have tested a different entity than the one resolved here.
    if (checkUse(user, resolved, stage, force) != SkillUseResult::Usable)
        return performFailed;
    Stats* stats = user->getStats();
    // Tested at every stage but paid only at the end, so power lost during the cast makes the use
    // fail.
    if (stats->getStat(int(CharacterStat::Power)) < getPowerCost(user))
        return performFailed;
    const GameRules* rules = GameRules::instance();
    if (d.StandStillToCast && stage == SkillUseStage::New && rules->EnforceSpellStandStill) {
        // Twenty for each second, rounded down: 1.5 seconds give 30, and less than 0.05 gives 0
        // and no effect. Only a new use adds it, so later stages do not add it again.
        const int n = int(std::floor(20.0f * getTotalTime(user)));
        if (n > 0)
            user->addStatusEffectByName("StatusEffectStandStill", user, n);
    }
    user->processSimpleEvent(SimpleEvent::UseSkill, nullptr);

    const int mode = getUseMode(stage, user);
    if (mode == useModeCast || mode == useModeMarker) {
        String animation;
        float delay = 0.0f;
        bool timerBar = false;
        AnimationPriority pose = AnimationPriority::SpecialAttack;
        if (mode == useModeCast) {
            delay = getCastTime(user);
            animation = d.CastingAnimation;
            pose = AnimationPriority::SpecialAttackStart;
            timerBar = delay >= rules->MinTimerBarTime;
        } else if (!d.Animation.empty() || d.BasicAttack) {
            animation = getAnimationName(user);
            // The stat holds the animation's time in thousandths of a second, rounded up: 0.5
            // becomes 500.
            stats->setStat(int(CharacterStat::SkillSpeed), int(std::ceil(1000.0f * getAnimationTime(user))));
            delay = user->getAnimationMarkerTime(animation, skillMarker);
        }
        // Asked before any animation is played, so a refused use does not disturb the one that is
        // waiting.
        if (!user->startSkillUse(this, delay, target, timerBar, mode))
            return performAlreadyWaiting;
        if (!animation.empty())
            user->playAnimation(animation, pose,
                                mode == useModeCast ? AnimationPlayMode::Loop : AnimationPlayMode::PlayOnce,
                                mode == useModeMarker, false);
        return performScheduled;
    }
    // Only a use that went through no wait plays its animation here; a triggered one already has
    // it running.
    if (stage == SkillUseStage::New && !d.Animation.empty())
        user->playAnimation(d.Animation, AnimationPriority::SpecialAttack, AnimationPlayMode::PlayOnce, false, false);
    user->processSimpleEvent(SimpleEvent::SkillFinished, nullptr);
    if (user->canTurn() && resolved && (isTargeted(user) || d.NeedsLockAbleObject))
        user->turnTowardsEntity(resolved, false);

    // A failed success roll skips the effects; the use is still paid for.
    const float chance = d.getSuccessChance(level);
    // A chance of 0 means that no roll is made and the skill works. With 0.25 it works when the
    // roll falls below 0.25.
    const bool effects = chance == 0.0f || chance > Random::getFloat(1.0f);
    // Leaving here skips the payment, so effects that reached nobody cost nothing, unlike a failed
    // roll.
    if (effects && !applyEffects(user, target, resolved))
        return performFailed;

    // Comes after the effects, which may need the body, and tests for death again so that a target
    // raised by them is not removed.
    if (d.DestroysBody && target && target->isDead())
        destroyBody(target);
    // Empties the power whatever the cost is; otherwise just the cost is taken.
    if (d.UseAllRage)
        stats->setStat(int(CharacterStat::Power), 0);
    else
        stats->subtractStat(int(CharacterStat::Power), getPowerCost(user), 0);
    stats->subtractStat(int(CharacterStat::Stamina), d.getStamina(level), 0);
    d.clearRequiredStates(user);
    return performDone;
}

// The first group that reaches nobody ends the rest, while groups already applied keep their
// effect. The definition must be set; perform has checked that.
bool Skill::applyEffects(Sentient* user, Entity* target, Entity* resolved)
{
    const SkillDefinition& d = *definition;
    if (d.NeedsEnemy || d.AllEnemies) {
        if (!applyToEnemies(user, target) && !d.AlwaysWorks)
            return false;
    }
    if (d.Self || d.NeedsFriend || d.AllAllies || d.StatusEffectOnSelf || d.AllPets) {
        // AlwaysWorks does not help here: a skill with a friendly part fails when that part
        // reaches nobody.
        if (!applyToFriends(user, target))
            return false;
    }
    if (d.NeedsDeadBody && !raiseTarget(user, target) && !d.AlwaysWorks)
        return false;
    if (d.NeedsLockAbleObject && target)
        pickLockOf(target, user);
    // The area, summoning, projectile and movement effects follow in their
    // order; each is a hook of its own group.
    runOtherEffects(user, target, resolved);
    return true;
}

// ---- Effect groups: each reports whether it reached a target ----

bool Skill::applyToEnemies(Sentient* user, Entity* target)
{
    return applyToEnemies(user, target, stoleOnUse);
}

bool Skill::applyToFriends(Sentient* user, Entity* target)
{
    return applyFriendlyEffects(user, target);
}

// Only a sentient leaves a body to raise.
bool Skill::raiseTarget(Sentient* user, Entity* target)
{
    return raiseDeadTarget(user, Sentient::cast(target));
}

void Skill::runOtherEffects(Sentient* user, Entity* target, Entity* resolved)
{
    applyOtherEffects(user, target, resolved);
}

void Skill::destroyBody(Entity* target)
{
    ServerContext* server = ServerContext::running();
    server->removeEntity(target, false);
}

// Continues a use whose wait is over. The values must be read in the order in which they were
// written, so the flag is read although its value is not used.
void Skill::useFromEvent(Sentient* user, Event* event)
{
    if (!user || !event || !user->getSkillList())
        return;
    const int index = event->readInt32();
    event->readInt32();  // whether a target was given
    Entity* target = dynamic_cast<Entity*>(event->readSafeClass());
    const int mode = event->readInt32();
    // The skill is looked up again by its index in the user's list; if no skill is found there the
    // event does nothing.
    Skill* skill = dynamic_cast<Skill*>(user->getSkillList()->getSkill(index));
    // A target that was given but is gone by now reads as none: the use
    // checks again and fails with its message, as for a dead or distant one.
    if (skill)
        skill->use(user, target, mode == useModeMarker ? SkillUseStage::Triggered : SkillUseStage::AfterCast, false);
}
