// The status effects a sentient carries: entry under the stacking rules,
// leaving, the questions asked of the list, and saving with a character.

#include "entities/Sentient.h"
#include "entities/StatusEffect.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LogSystem.h"
#include "foundation/PackedData.h"

namespace {

// A saved list longer than this is not a list this program wrote.
constexpr int maxSavedEffects = 1000;

}  // namespace

// A null entry from the lookup needs no test here, because addStatusEffect drops it.
void Sentient::addStatusEffectByName(const String& effectName, Entity* source, int effectLevel)
{
    if (effectName.empty() || !Database::instance())
        return;
    addStatusEffect(Database::instance()->getEntry(effectName), source, effectLevel);
}

// Allocates the effect and passes ownership on: insertStatusEffect either lists it or deletes it,
// so the pointer must not be used after that call.
void Sentient::addStatusEffect(DatabaseEntry* entry, Entity* source, int effectLevel)
{
    if (!entry)
        return;
    auto* effect = new StatusEffect;
    effect->setSource(source);
    effect->setup(entry, effectLevel);
    insertStatusEffect(effect, source);
}

// Gives the first match in list order. The effect itself is skipped, so one that is already listed
// never counts as its own duplicate. What makes two effects the same is decided by
// isSameEffectFrom.
StatusEffect* Sentient::findSameEffect(StatusEffect* effect, Entity* source)
{
    for (StatusEffect* held : statusEffects)
        if (held != effect && held->isSameEffectFrom(effect, source))
            return held;
    return nullptr;
}

// Uses the same test as findSameEffect, so the two must change together; the MaxCount rule relies
// on this count.
int Sentient::countSameEffects(StatusEffect* effect, Entity* source)
{
    int n = 0;
    for (StatusEffect* held : statusEffects)
        if (held != effect && held->isSameEffectFrom(effect, source))
            ++n;
    return n;
}

// Takes ownership in every case. An effect that was refused, or merged into a held one, is deleted
// here; a null effect is refused too, and deleting null does nothing.
void Sentient::insertStatusEffect(StatusEffect* effect, Entity* source)
{
    if (!placeStatusEffect(effect, source))
        delete effect;
}

// Applies the stacking rule and returns true only when the effect entered the list, which then
// owns it. On false the caller still owns it and must delete it, as insertStatusEffect does.
bool Sentient::placeStatusEffect(StatusEffect* effect, Entity* source)
{
    if (!effect)
        return false;
    if ((!effect->CanAddToDead && isDead()) || knowsEntry(effect->getEntry()))
        return false;
    // The source is set before the comparison, so the new effect and the source argument agree
    // when matches are sought.
    effect->setSource(source);
    StatusEffect* same = findSameEffect(effect, source);
    bool add = true;
    switch (effect->getEffectType()) {
    // The held effect absorbs the new one and takes over its source. The new one is deleted by
    // insertStatusEffect afterwards, so combine must not keep a pointer to it.
    case StatusEffectType::Combine:
        if (same) {
            same->combine(effect);
            same->setSource(source);
            add = false;
        }
        break;
    // The held match is ended and the new effect still goes in. Ending does not unlist the old
    // one; tickStatusEffects does the erasing and deleting.
    case StatusEffectType::OnlyOne:
    case StatusEffectType::OnePerInflicter:
    case StatusEffectType::OnlyOneExact:
        if (same)
            same->end();
        break;
    case StatusEffectType::OnlyOneKeepOld:
        add = !same;
        break;
    // The held effect stays and only its duration starts again; the new one is discarded.
    case StatusEffectType::OnlyOneKeepOldResetTime:
        if (same) {
            same->startDuration();
            add = false;
        }
        break;
    // Works as a switch: with no match the effect is added, and with a match the held one is ended
    // and nothing is added.
    case StatusEffectType::Cancel:
        if (same) {
            same->end();
            add = false;
        }
        break;
    case StatusEffectType::MaxCount:
        // The new effect is not in the count, hence the strict comparison: with MaxCount 3, two
        // held matches let it in and three refuse it.
        add = countSameEffects(effect, source) < effect->MaxCount;
        break;
    default:
        break;
    }
    // The owner is set before start, which may need it. While start runs the effect is not yet
    // listed, so questions asked of the list do not see it.
    if (add) {
        effect->setOwner(this);
        effect->start();
        statusEffects.push_back(effect);
    }
    // Runs even when nothing was added, because combining or ending may have changed a held
    // effect.
    updateStats(false);
    return add;
}

// Only asks and changes nothing. It is not the same test as placeStatusEffect: a held match
// refuses the three replacing rules here, while death, knowsEntry and MaxCount are not looked at.
bool Sentient::canAddStatusEffect(StatusEffect* effect, Entity* source)
{
    if (!effect)
        return false;
    const StatusEffectType rule = effect->getEffectType();
    if ((rule == StatusEffectType::OnlyOne || rule == StatusEffectType::OnePerInflicter ||
         rule == StatusEffectType::OnlyOneExact) &&
        findSameEffect(effect, source))
        return false;
    StatusEffectTarget target;
    target.canMove = canMove();
    target.canFly = canFly();
    target.inanimate = isInanimate();
    target.canBeStunned = canBeStunned();
    return effect->canApplyTo(&target);
}

bool Sentient::canAddStatusEffectByName(const String& effectName, Entity* source)
{
    DatabaseEntry* entry = effectName.empty() || !Database::instance() ? nullptr
                                                                       : Database::instance()->getEntry(effectName);
    if (!entry)
        return false;
    // The probe lives on the stack and is never started or listed. It is set up at level 1, so the
    // answer holds for that level.
    StatusEffect probe;
    probe.setSource(source);
    probe.setup(entry, 1);
    return canAddStatusEffect(&probe, source);
}

// Effects that have ended but still wait in the list for the next tick do not count.
bool Sentient::hasStatusEffect(const String& effectName) const
{
    for (StatusEffect* effect : statusEffects)
        if (!effect->isEnded() && effect->getEntry() && effect->getEntry()->getName() == effectName)
            return true;
    return false;
}

// Ends every effect of this entry but leaves them listed, to be erased by tickStatusEffects.
void Sentient::removeStatusEffect(DatabaseEntry* entry)
{
    for (StatusEffect* effect : statusEffects)
        if (effect->getEntry() == entry)
            effect->end();
    updateStats(false);
}

// May run inside tickStatusEffects when a tick kills the sentient. Erasing here would invalidate
// that loop's iterator, so effects are only ended.
void Sentient::endAllStatusEffects()
{
    for (StatusEffect* effect : statusEffects)
        effect->end();
    updateStats(false);
}

// The amount is spent on one effect: the first match whose weaken returns more than zero stops the
// search, and matches returning zero or less are passed over.
void Sentient::weakenStatusEffect(const String& effectName, int amount)
{
    for (StatusEffect* effect : statusEffects) {
        if (!effect->getEntry() || effect->getEntry()->getName() != effectName)
            continue;
        // The effect compares against its full strength and ends at none left.
        if (effect->weaken(amount) > 0) {
            updateStats(false);
            return;
        }
    }
}

// Unlike weakenStatusEffect, this gives the full amount to every match instead of stopping at the
// first.
void Sentient::cureStatusEffect(const String& effectName, float amount)
{
    for (StatusEffect* effect : statusEffects)
        if (effect->getEntry() && effect->getEntry()->getName() == effectName)
            effect->cure(amount);
}

void Sentient::cureStatusEffectsOfType(DamageType type, float amount)
{
    for (StatusEffect* effect : statusEffects)
        effect->cureDamageType(type, amount);
}

// Works like weakenStatusEffect but selects by group, so one dispel affects at most one effect
// that reports a result above zero.
void Sentient::dispelStatusEffects(const String& groupName, int strength)
{
    // Without this test an empty name would match every effect that belongs to no group.
    if (groupName.empty())
        return;
    for (StatusEffect* effect : statusEffects) {
        if (effect->getGroupName() != groupName)
            continue;
        if (effect->weaken(strength) > 0) {
            updateStats(false);
            return;
        }
    }
}

void Sentient::cureStatusEffects(const String& groupName, float amount)
{
    if (groupName.empty())
        return;
    for (StatusEffect* effect : statusEffects)
        if (effect->getGroupName() == groupName)
            effect->cure(amount);
}

void Sentient::tickStatusEffects(float seconds)
{
    bool removed = false;
    // The iterator is moved by hand, since erase already returns the next position.
    for (auto it = statusEffects.begin(); it != statusEffects.end();) {
        StatusEffect* effect = *it;
        // A tick may deal damage that ends every effect of a dying sentient;
        // the list itself is changed only here.
        if (effect->think(seconds)) {
            // The effect is ended while still listed, then unlisted, then deleted, so the list
            // never holds a dangling pointer.
            effect->end();
            it = statusEffects.erase(it);
            delete effect;
            removed = true;
        } else {
            ++it;
        }
    }
    // One update after the loop covers all removals and no longer sees the removed effects.
    if (removed)
        updateStats(false);
}

bool Sentient::checkStatus(StatusType type) const
{
    for (StatusEffect* effect : statusEffects)
        if (effect->hasStatusType(type))
            return true;
    return false;
}

void Sentient::processSimpleEvent(SimpleEvent event, Entity* entity)
{
    for (StatusEffect* effect : statusEffects)
        effect->processSimpleEvent(event, entity);
}

// Each effect gets what the one before it left, so list order matters: if the first returns 30 of
// 50, the second is offered 30.
int Sentient::modifyIncomingDamage(Entity* attacker, int amount, DamageType type)
{
    for (StatusEffect* effect : statusEffects)
        amount = effect->absorbDamage(attacker, amount, type);
    return amount;
}

// An empty list counts as expired.
bool Sentient::allStatusEffectsExpired() const
{
    for (StatusEffect* effect : statusEffects)
        if (!effect->isDone())
            return false;
    return true;
}

// Appends without clearing the array. The pointers stay owned by the list and die when a tick
// removes the effect.
void Sentient::getStatusEffects(Array<StatusEffect*>& out) const
{
    for (StatusEffect* effect : statusEffects)
        if (effect->isPublic() && effect->isRunning())
            out.push_back(effect);
}

// clang-format off
#define SENTIENT_EFFECT_FLAG(name, test)                   \
    bool Sentient::name() const                            \
    {                                                      \
        for (StatusEffect* effect : statusEffects)         \
            if (test)                                      \
                return true;                               \
        return false;                                      \
    }
// clang-format on

SENTIENT_EFFECT_FLAG(isBlinded, effect->CantSee)
SENTIENT_EFFECT_FLAG(isPet, effect->Pet)
SENTIENT_EFFECT_FLAG(hasDamageBreakableEffect, effect->DamageBreaks)
SENTIENT_EFFECT_FLAG(mustFocus, effect->MustFocus || effect->MustPartiallyFocus)
SENTIENT_EFFECT_FLAG(allowsPlayerToAttack, effect->AllowsPlayerToAttack)
SENTIENT_EFFECT_FLAG(disallowsPlayerToAttack, effect->DisallowsPlayerToAttack)
SENTIENT_EFFECT_FLAG(isDrunk, effect->Drunk)
SENTIENT_EFFECT_FLAG(hasFactionEffect, effect->changesFaction())
#undef SENTIENT_EFFECT_FLAG

bool Sentient::canAttackNow() const
{
    for (StatusEffect* effect : statusEffects)
        if (effect->CantAttack)
            return false;
    return true;
}

bool Sentient::canFightNpcs() const
{
    for (StatusEffect* effect : statusEffects)
        if (effect->CantFightNpcs)
            return false;
    return true;
}

bool Sentient::canUseSkill(bool spell, bool attack) const
{
    for (StatusEffect* effect : statusEffects) {
        // For an attack only CantAttack matters, whether or not it is a spell. Otherwise
        // CantUseSkills blocks everything and CantUseSpells blocks spells alone.
        if (attack) {
            if (effect->CantAttack)
                return false;
        } else if ((spell && effect->CantUseSpells) || effect->CantUseSkills) {
            return false;
        }
    }
    return true;
}

bool Sentient::hasHarmfulEffectFrom(const Entity* entity) const
{
    for (StatusEffect* effect : statusEffects)
        if (entity && effect->getSource() == entity && effect->isHarmful())
            return true;
    return false;
}

// Writes a count, then a name and a level for each effect. Elapsed time and source are not
// written, so a loaded effect starts afresh.
void Sentient::writeSavedStatusEffects(PackedData& stream) const
{
    int count = 0;
    for (StatusEffect* effect : statusEffects)
        if (effect->Save && effect->getEntry())
            ++count;
    stream.writeInt(count);
    // The filter must equal the one in the counting loop, or the reader would fall out of step
    // with the stream.
    for (StatusEffect* effect : statusEffects)
        if (effect->Save && effect->getEntry()) {
            stream.writeString(effect->getEntry()->getName());
            stream.writeInt(effect->getLevel());
        }
}

// Loaded effects go through addStatusEffect, so the stacking rules apply again, and the sentient
// itself becomes their source.
void Sentient::readSavedStatusEffects(PackedData& stream)
{
    const int count = stream.readInt();
    // An impossible count marks the stream as failed, since nothing after it can be located.
    if (count < 0 || count > maxSavedEffects) {
        stream.setReadError();
        return;
    }
    Database* database = Database::instance();
    for (int i = 0; i < count && !stream.hasReadError(); ++i) {
        // Both fields are read before either is judged, so a dropped effect still leaves the
        // stream at the next pair.
        const String effectName = stream.readString();
        const int effectLevel = stream.readInt();
        if (stream.hasReadError())
            return;
        // Only status effects and the monster enhancements built on them: an
        // entry of another kind would be set up from keys it does not have.
        DatabaseEntry* entry = database && !effectName.empty() ? database->getEntry(effectName) : nullptr;
        // A missing entry becomes None and is dropped by the same test as an entry of the wrong
        // kind.
        const DatabaseEntryType type = entry ? entry->getType() : DatabaseEntryType::None;
        if (type != DatabaseEntryType::StatusEffect && type != DatabaseEntryType::MonsterEnhancement) {
            logWarning("Saved status effect %s is no status effect; it is dropped\n", effectName.c_str());
            continue;
        }
        addStatusEffect(entry, this, effectLevel);
    }
}
