/*
 * Decides whether a sentient may use a skill, puts a refusal into words for the user, and paces
 * how often a computer-run owner tries. checkUse asks its three runs of tests in a fixed order and
 * stops at the first refusal, so that order settles which reason is reported. updateUseCheck asks
 * the same three on each update while the owner is ready, but needs only a yes or no. The two
 * sides meet in useCheckReady: the pacing methods write it and checkUseStart reads it for a new
 * use. For an owner that is a player, both pacing methods simply set it to true.
 */
#include "skills/Skill.h"

#include "entities/Sentient.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "rules/CharacterClass.h"
#include "rules/GameEnums.h"
#include "skills/SkillDefinition.h"

namespace {

// The range within which an enemy that sees the user forbids a NoAttackers skill.
constexpr float attackerSightRange = 300.0f;

}  // namespace

Skill::Skill()
{
    useCheckTimer.setRegistered();
}

void Skill::think(float seconds)
{
    thinkAndKeepPassive(seconds);
}

// The owner is kept twice and both copies must change together: levels are read through the base's
// owner, while the pacing reads ownerSentient.
void Skill::setParent(Sentient* newOwner)
{
    SkillBase::setParent(newOwner);
    ownerSentient = newOwner;
}

void Skill::applyLevel(int level)
{
    if (!definition || level < 1)
        return;
    const int maximum = definition->getMaxLevel();
    // A maximum of 0 or less sets no upper bound here. With a maximum of 10, level 10 goes on to
    // the gains and level 11 is dropped.
    if (maximum > 0 && level > maximum)
        return;
    applyLevelGains(level);
}

const String& Skill::getAnimationName() const
{
    // The result is a reference, so the empty name has to outlive the call; a local string would
    // leave the caller with a dangling one.
    static const String none;
    return definition ? definition->Animation : none;
}

SkillUseResult Skill::checkUse(Sentient* user, Entity* target, SkillUseStage stage, bool force) const
{
    if (!user || !definition)
        return SkillUseResult::NotReady;
    if (force)
        return SkillUseResult::Usable;
    SkillUseResult result = checkUseStart(user, stage);
    if (result == SkillUseResult::Usable)
        result = checkUseSight(user, target);
    if (result == SkillUseResult::Usable)
        result = checkUseRest(user, target, stage);
    return result;
}

SkillUseResult Skill::checkUseStart(Sentient* user, SkillUseStage stage) const
{
    if (user->isDead())
        return SkillUseResult::Dead;
    if (!isLearned(user))
        return SkillUseResult::NotLearned;
    // The second question leaves out the spell flag. If the user could act without it, only the
    // spell part is blocked and the answer is SpellsBlocked; otherwise it is Blocked.
    if (!user->canUseSkill(definition->Spell, definition->BasicAttack))
        return definition->Spell && user->canUseSkill(false, definition->BasicAttack) ? SkillUseResult::SpellsBlocked
                                                                                      : SkillUseResult::Blocked;
    // Only a new use is held to the pacing. A use already under way must still finish if the flag
    // has dropped since it began.
    if (stage == SkillUseStage::New && !useCheckReady)
        return SkillUseResult::NotReady;
    return SkillUseResult::Usable;
}

SkillUseResult Skill::checkUseSight(Sentient* user, Entity* target) const
{
    // A null target passes this test, as there is nothing to look at.
    if ((definition->NeedsEnemy || definition->NeedsDeadBody) && target && !user->hasLineOfSightTo(target))
        return SkillUseResult::CantSee;
    // This look goes to the user's target position, not to the target entity. It comes last in the
    // condition, so it is made only when the definition's flags call for it.
    if (!definition->Projectile.empty() && definition->AlwaysWorks && definition->CheckMousePosition &&
        !user->hasClearLineTo(user->getTargetPosition()))
        return SkillUseResult::CantSee;
    return SkillUseResult::Usable;
}

SkillUseResult Skill::checkUseRest(Sentient* user, Entity* target, SkillUseStage stage) const
{
    if (!isReady())
        return SkillUseResult::Reusing;
    const bool fresh = stage == SkillUseStage::New;
    // Later stages skip these tests, because the skill's own animation or pending use could
    // otherwise make it refuse itself as Busy.
    if (fresh) {
        if (definition->WaitForAnim && user->isAnimationPlaying(getAnimationName()))
            return SkillUseResult::Busy;
        if (user->isUsingSkill(this))
            return SkillUseResult::Busy;
        if (definition->LowPriority &&
            (user->isUsingSkill(nullptr) || user->getAnimationPriority() == AnimationPriority::SpecialAttack))
            return SkillUseResult::Busy;
    }
    if (definition->NoAttackers && user->findNearbyEnemy(true, false, true, attackerSightRange, false))
        return SkillUseResult::InViewOfEnemies;
    // Morale and health share answer Busy, a code without a message, so the user is not told why.
    if (!definition->meetsMorale(user->getMorale()))
        return SkillUseResult::Busy;
    if (!definition->meetsHealthShare(float(user->health), float(user->maxHealth)))
        return SkillUseResult::Busy;
    const Sentient* eaten = Sentient::cast(target);
    if (definition->TargetMustBeEdible && (!eaten || !eaten->isEdible()))
        return SkillUseResult::NotEdible;
    if (!meetsWeaponRequirement(user))
        return SkillUseResult::Requirements;
    // The definition's number is cast straight to the enum, so both must keep the same numbering:
    // 6 becomes NotEnoughPower. The last argument is true for a use that is past its New stage.
    return SkillUseResult(
        definition->checkUse(user, *user->getStats(), target, user->getStateFlags(), getLevel(false), !fresh));
}

bool Skill::getUseFailureMessage(const Sentient* user, SkillUseResult code, String& text, int& kind)
{
    // Set before the code is looked at, so kind is 5 even when the answer is false. Only the power
    // and stamina cases change it to 4.
    kind = 5;
    switch (code) {
    case SkillUseResult::Dead:
        text = "$$CantUseWhenDead$$";
        return true;
    case SkillUseResult::NotLearned:
        text = "$$DontHaveSkill$$";
        return true;
    case SkillUseResult::Reusing:
        text = "$$CantUseYet$$";
        return true;
    case SkillUseResult::NotEnoughPower: {
        // The class's own word for its power goes into the line.
        const CharacterClass* cls = user ? user->getCharacterClass() : nullptr;
        const String powerName = cls ? cls->PowerName : String();
        text = LocSystem::buildKey("NotEnoughPower", "%s", powerName.c_str());
        kind = 4;
        return true;
    }
    case SkillUseResult::NotEnoughStamina:
        text = "$$NotEnoughStamina$$";
        kind = 4;
        return true;
    case SkillUseResult::NeedsEnemy:
        text = "$$NeedAnEnemy$$";
        return true;
    case SkillUseResult::NeedsDeadBody:
        text = "$$NeedsDeadBody$$";
        return true;
    case SkillUseResult::NeedsLockableObject:
        text = "$$NeedsLockableObject$$";
        return true;
    case SkillUseResult::CombatOnly:
        text = "$$CanOnlyUseInCombat$$";
        return true;
    case SkillUseResult::OutOfRange:
        text = "$$OutOfRange$$";
        return true;
    case SkillUseResult::MissingState:
        text = "$$MissingRequirement$$";
        return true;
    case SkillUseResult::Blocked:
        text = "$$BlockedFromUsing$$";
        return true;
    case SkillUseResult::SpellsBlocked:
        text = "$$BlockedFromUsingSpells$$";
        return true;
    case SkillUseResult::Requirements:
        text = "$$DontMeetRequirements$$";
        return true;
    case SkillUseResult::CantSee:
        text = "$$CantSee$$";
        return true;
    case SkillUseResult::InViewOfEnemies:
        text = "$$InViewOfEnemies$$";
        return true;
    case SkillUseResult::NotEdible:
        text = "$$MustBeEdible$$";
        return true;
    // Usable, NotReady and Busy end here along with unknown codes, and text stays as the caller
    // passed it.
    default:
        return false;
    }
}

void Skill::showUseFailure(Sentient* user, SkillUseResult code)
{
    String text;
    int kind = 0;
    if (user && getUseFailureMessage(user, code, text, kind))
        user->sendMessage(text, kind);
}

// Makes a computer-run owner wait: the timer starts and the ready flag drops together. With a
// period of 0 or less neither changes, so an owner that was ready stays ready.
void Skill::startUseCheckTimer()
{
    if (ownerSentient && ownerSentient->isPlayer()) {
        useCheckReady = true;
        return;
    }
    if (!definition)
        return;
    const float period = definition->getUseCheckTime(getLevel(false));
    if (period > 0.0f) {
        useCheckTimer.start(Random::vary(period, 0.1f));
        useCheckReady = false;
    }
}

void Skill::updateUseCheck(float seconds)
{
    if (ownerSentient && ownerSentient->isPlayer()) {
        useCheckReady = true;
        return;
    }
    if (!definition)
        return;
    if (useCheckReady && ownerSentient) {
        // Only whether the skill is usable counts here, not which test
        // fails first: the looks along the ground, the costly tests, are
        // made only when every other passes.
        Sentient* user = ownerSentient;
        Entity* target = Sentient::cast(user->getEnemy());
        const bool usable = checkUseStart(user, SkillUseStage::New) == SkillUseResult::Usable &&
                            checkUseRest(user, target, SkillUseStage::New) == SkillUseResult::Usable &&
                            checkUseSight(user, target) == SkillUseResult::Usable;
        // A skill that could not be used now goes back to waiting instead of repeating the tests
        // on every update. Without a positive period the flag stays true and they do run again
        // next time.
        if (!usable)
            startUseCheckTimer();
    }
    const int level = getLevel(false);
    const float period = definition->getUseCheckTime(level);
    // Written as a negation so that a NaN period also returns here.
    if (!(period > 0.0f))
        return;
    // The first wait starts here and clears the flag, so a paced owner must pass a roll before its
    // first use.
    if (!useCheckTimer.isActive()) {
        startUseCheckTimer();
        return;
    }
    useCheckTimer.update(seconds);
    if (!useCheckTimer.isExpired())
        return;
    const float chance = definition->getUseCheckChance(level);
    // With a chance of 0.25, a draw of 0.1 makes the owner ready and 0.6 does not. For a chance of
    // 0 or less nothing is drawn.
    useCheckReady = chance > 0.0f && chance > Random::getFloat(1.0f, 0);
    // Restarted whatever the roll gave, so readiness lasts until the next expiry rolls again or a
    // failed test ends it.
    useCheckTimer.start(Random::vary(period, 0.1f));
}
