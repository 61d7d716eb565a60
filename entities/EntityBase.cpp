/*
 * Keeps an entity's placement, facing, visible surfaces, model and animation, and advances the
 * animation each tick. setModel resolves a path to a handle, and a new handle clears all playback
 * state, so an animation index is only meaningful with the model it was found in. Requests by
 * title go through playAnimation to setAnimation, where priorities decide whether the new
 * animation may replace the current one. think then updates timers, starts idle if nothing plays
 * and moves the frame on; the frame markers passed since the last tick run at the end, from the
 * animation and frame remembered then.
 */
#include "entities/EntityBase.h"

#include <cmath>
#include <utility>

#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"

// One catalog serves every entity. While it is null, lookups of tags, animations and animation
// data answer -1 or null, and a model by itself does not block sight.
ModelCatalog* EntityBase::modelCatalog = nullptr;

EntityBase::EntityBase() : surfaceMask(size_t(surfaceCount), true)
{
    // firstSurfaceBits mirrors the first 32 entries of surfaceMask, so whatever fills the mask
    // must bring the bits along.
    refreshSurfaceBits();
}

EntityBase::~EntityBase() = default;

void EntityBase::setPosition(const Position& value)
{
    position.level = value.level;
    position.x = value.x;
    position.y = value.y;
}

void EntityBase::setGridPosition(const Position& value)
{
    gridPosition.level = value.level;
    gridPosition.x = value.x;
    gridPosition.y = value.y;
    // The grid position is held snapped, whatever coordinates the caller passes.
    gridPosition.snapToGrid();
}

void EntityBase::turnTowards(const Position& target, bool away)
{
    GridDirection direction = (target - position).getDirection();
    if (away)
        direction = Math::oppositeDirection(direction);
    // A direction outside 0 to 7 leaves the facing as it was.
    if (int(direction) >= 0 && int(direction) < 8)
        facing = int32_t(direction);
}

void EntityBase::turnTowardsEntity(const EntityBase* other, bool away)
{
    if (other && other != this)
        turnTowards(other->position, away);
}

float EntityBase::distanceTo(const EntityBase* other, bool edgeToEdge) const
{
    // Without another entity the distance is huge, so a test for being near fails without a null
    // check of its own.
    if (!other)
        return 1e10f;
    float distance = (other->position - position).length();
    // Measured between the rims: centres 100 apart with radii 30 and 20 give 50. Overlapping
    // entities give a negative distance, which still counts as in attack range.
    if (edgeToEdge)
        distance -= radius + other->radius;
    return distance;
}

bool EntityBase::isInAttackRange(const EntityBase* target) const
{
    if (!target)
        return false;
    return distanceTo(target, true) < 2.0f * worldGrid().cellWidth;
}

float EntityBase::getDps() const
{
    // getStats is not const, hence the cast; only values are read here.
    Stats* stats = const_cast<EntityBase*>(this)->getStats();
    if (!stats)
        return 0.0f;
    float minDamage = float(stats->getStat(int(CharacterStat::MinDamage)));
    float maxDamage = float(stats->getStat(int(CharacterStat::MaxDamage)));
    float attackSeconds = float(stats->getStat(int(CharacterStat::AttackSpeed))) / 1000.0f;
    // Average damage over the attack time, which the stat holds in milliseconds: 10 to 20 damage
    // at 1500 gives 30 / 3.0 = 10 per second. A zero or negative value in any of the three gives
    // 0, which also keeps the division from a zero time.
    if (minDamage > 0.0f && maxDamage > 0.0f && attackSeconds > 0.0f)
        return (minDamage + maxDamage) / (attackSeconds * 2.0f);
    return 0.0f;
}

bool EntityBase::blocksSight(bool ignoreSolidity) const
{
    // Unless solidity is ignored, something not solid, or solid in another way than Normal, never
    // blocks sight, even with alwaysBlocksSight set.
    if (!ignoreSolidity && (!solid || solidType != int32_t(SolidType::Normal)))
        return false;
    if (alwaysBlocksSight)
        return true;
    if (model == -1 || !modelCatalog)
        return false;
    return modelCatalog->blocksSight(model);
}

void EntityBase::setSolidType(const String& value)
{
    solidType = int32_t(solidTypeNames().nameToNum(value));
}

void EntityBase::setStateFlag(int bit, bool on)
{
    // Bit 27 belongs to the client's own state and is never set from here.
    if (bit < 0 || bit >= 32 || bit == 27)
        return;
    if (on)
        stateFlags |= 1u << bit;
    else
        stateFlags &= ~(1u << bit);
}

void EntityBase::setSurfaceVisible(int index, bool visible)
{
    if (index < 0 || index >= surfaceMask.count())
        return;
    surfaceMask[size_t(index)] = visible;
    // Surfaces from 32 on live in the mask alone. Hiding surface 3 clears the bit of value 8,
    // showing it sets that bit again.
    if (index < 32)
        firstSurfaceBits = visible ? firstSurfaceBits | 1u << index : firstSurfaceBits & ~(1u << index);
}

void EntityBase::setSurfaceMask(const Array<bool>& mask)
{
    surfaceMask = mask;
    refreshSurfaceBits();
}

void EntityBase::refreshSurfaceBits()
{
    // Walked in order: an index into the bit vector costs a division at each step.
    firstSurfaceBits = 0;
    uint32_t bit = 1;
    for (bool visible : surfaceMask) {
        // The shift after the 32nd surface pushes the single bit out and leaves 0, which ends the
        // walk for longer masks.
        if (bit == 0)
            break;
        firstSurfaceBits |= visible ? bit : 0u;
        bit <<= 1;
    }
}

// ---------------------------------------------------------------- model

namespace {

// Whether value, put under the models folder as setModel puts it, names file
// (letters in either case). Every server update of a replica asks this, so it
// builds no path.
bool namesModelFile(const String& value, const String& file)
{
    static constexpr char folder[] = "Models/";
    constexpr size_t folderLength = sizeof(folder) - 1;
    // Only the requested value has its backslashes read as slashes; the stored file is compared
    // with its separators as they stand.
    auto fold = [](char c) { return foldCase(c == '\\' ? '/' : c); };
    bool inFolder = value.size() >= folderLength;
    for (size_t i = 0; inFolder && i < folderLength; ++i)
        inFolder = fold(value[i]) == foldCase(folder[i]);
    // start is how much of the file the value leaves out. "Orc/orc.mdl" has 11 letters and no
    // folder, so the file must have 7 + 11 = 18 and begin with the folder; a value that already
    // names the folder is compared whole.
    const size_t start = inFolder ? 0 : folderLength;
    if (file.size() != start + value.size())
        return false;
    for (size_t i = 0; i < start; ++i)
        if (foldCase(file[i]) != foldCase(folder[i]))
            return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (foldCase(file[start + i]) != fold(value[i]))
            return false;
    return true;
}

}  // namespace

void EntityBase::setModel(const String& value)
{
    if (value.empty())
        return;
    // Asking again for the model in use costs no load. The handle is tested too, so a path whose
    // load gave -1 is tried again on the next call.
    if (model != -1 && namesModelFile(value, modelFile))
        return;
    String path = FileSystem::prependDirectory("Models", value);
    int handle = loadModel(path);
    setModelHandle(handle);
    modelFile = std::move(path);
}

void EntityBase::setModelHandle(int handle)
{
    if (handle == model)
        return;
    // The exit markers run before the handle changes, because markerAnimation is an index into the
    // old model's animations.
    if (markerAnimation != -1)
        handleAnimationMarkers(markerAnimation, AnimationMarkerKind::Exit, -1);
    model = handle;
    // With no animation set, setAnimation accepts any priority, so the priority left from the old
    // model cannot hold back the first animation of the new one.
    animation = -1;
    animationName.clear();
    previousFrame = 0.0f;
    frame = 0.0f;
    previousAnimation = -1;
    markerAnimation = -1;
    overlayHeight = 64.0f;
}

int EntityBase::getTagIndex(const String& tagName) const
{
    if (model == -1 || !modelCatalog)
        return -1;
    return modelCatalog->findBoneOrTag(model, tagName);
}

int EntityBase::findAnimation(const String& animationTitle) const
{
    if (model == -1 || animationTitle.empty() || !modelCatalog)
        return -1;
    return modelCatalog->findRandomAnimation(model, animationTitle);
}

const AnimationInfo* EntityBase::getAnimationData(int index) const
{
    // Null until the model is loaded, which makes setAnimation refuse without changing anything;
    // think waits for the same condition before it starts idle.
    if (model == -1 || !modelCatalog || !modelCatalog->isLoaded(model))
        return nullptr;
    return modelCatalog->getAnimation(model, index);
}

const AnimationInfo* EntityBase::getAnimationDataByName(const String& animationTitle) const
{
    return getAnimationData(findAnimation(animationTitle));
}

bool EntityBase::isAnimationPlaying(const String& animationTitle) const
{
    return model != -1 && !animationTitle.empty() && animation != -1 &&
           animationName.compareNoCase(animationTitle) == 0;
}

// Returns true only when an animation is started or restarted. False can also mean that the
// requested one is already playing, in which case its priority and play mode may still have been
// updated.
bool EntityBase::setAnimation(int index, AnimationPriority priority, AnimationPlayMode mode, bool force,
                              bool overrideUnlessClientSide)
{
    if (model == -1)
        return false;
    if (index == animation && animation != -1 && !force) {
        // The playing animation is not restarted; it may only gain priority.
        if (priority > animationPriority && priority != AnimationPriority::Override)
            animationPriority = priority;
        if (mode != playMode)
            playMode = mode;
        return false;
    }
    bool clientSide = animationPriority == AnimationPriority::ClientSideIdle ||
                      animationPriority == AnimationPriority::ClientSideIdleStealth ||
                      animationPriority == AnimationPriority::ClientSideMovement;
    // This comes after the test for the same animation, so it can push aside a different animation
    // but does not restart the one playing.
    if (overrideUnlessClientSide && !clientSide)
        force = true;
    // An equal priority does not replace the current animation: one idle request does not displace
    // another. The exceptions are force, an Override request, a current priority of
    // ServerControlled, and nothing playing.
    if (!(priority > animationPriority || animationPriority == AnimationPriority::ServerControlled || force ||
          priority == AnimationPriority::Override || animation == -1))
        return false;
    const AnimationInfo* info = getAnimationData(index);
    if (!info)
        return false;

    animationPriority = priority;
    // An animation that has not yet been advanced is not recorded as the previous one. If A plays
    // and B and then C are set before the next advance, the previous animation stays A.
    if (animation != -1 && !animationJustStarted) {
        previousAnimation = animation;
        previousFrame = frame;
    }
    animation = index;
    animationName = info->name;
    frame = 0.0f;
    numFrames = info->numFrames;
    fps = info->fps;
    matchMoveSpeed = info->matchMoveSpeed;
    // The rate is refitted so that the whole animation lasts as long as the stat says, given in
    // milliseconds: 1500 becomes a duration of 1.5 seconds. The attack speed wins if both flags
    // are set.
    if (info->matchAttackSpeed)
        fps = info->getFpsForDuration(float(getStat(CharacterStat::AttackSpeed)) / 1000.0f);
    else if (info->matchSkillSpeed)
        fps = info->getFpsForDuration(float(getStat(CharacterStat::SkillSpeed)) / 1000.0f);
    if (matchMoveSpeed)
        animationMoveSpeed = info->moveSpeed;
    animationJustStarted = true;

    // Counts restarts too, so a forced replay of the same index can be told from one that simply
    // went on.
    ++animationCounter;
    animationFinished = false;
    holdingLastFrame = false;
    playMode = mode;
    return true;
}

bool EntityBase::playAnimation(const String& animationTitle, AnimationPriority priority, AnimationPlayMode mode,
                               bool force, bool overrideUnlessClientSide)
{
    if (model == -1 || animationTitle.empty())
        return false;
    // A title already playing is passed on with its current index; a new lookup through
    // findRandomAnimation could give another index and so start a different animation.
    if (!force && animation != -1 && animationTitle.compareNoCase(animationName) == 0)
        return setAnimation(animation, priority, mode, false, overrideUnlessClientSide);
    return setAnimation(findAnimation(animationTitle), priority, mode, force, overrideUnlessClientSide);
}

void EntityBase::playIdleAnimation()
{
    playAnimation("idle", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
}

void EntityBase::endAnimation()
{
    if (animation != -1 && !animationJustStarted) {
        previousAnimation = animation;
        previousFrame = frame;
    }
    // Animation and priority are cleared first, otherwise the idle request would have to outrank
    // what just ended. If idle cannot start, the animation stays -1 and think tries again on later
    // ticks.
    animation = -1;
    animationName.clear();
    animationPriority = AnimationPriority::None;
    playIdleAnimation();
}

void EntityBase::stopAnimation(const String& animationTitle)
{
    int index = findAnimation(animationTitle);
    if (index != -1 && index == animation)
        endAnimation();
}

// ---------------------------------------------------------------- per tick

void EntityBase::think(float seconds)
{
    timers.update(seconds);
    if (animation == -1 && model != -1 && modelCatalog && modelCatalog->isLoaded(model))
        playIdleAnimation();
    advanceAnimation(seconds);
}

void EntityBase::advanceAnimation(float seconds)
{
    // Cleared ahead of the early return, so a frozen entity does not go on reporting a finish from
    // an earlier tick.
    animationFinished = false;
    if (model == -1 || animationFrozen)
        return;
    if (canAnimate() && animation != -1 && numFrames > 0) {
        float speed = getMoveSpeed();
        // Playback follows the actual speed: moving at 150 with an animation made for 100, at 30
        // fps over 0.1 seconds, advances 4.5 frames instead of 3. Standing still falls back to the
        // plain rate.
        if (matchMoveSpeed && animationMoveSpeed > 0.0f && speed > 0.0f)
            frame += speed / animationMoveSpeed * seconds * fps;
        else
            frame += seconds * fps;
        if (int(frame) >= numFrames) {
            previousAnimation = animation;
            previousFrame = float(numFrames) - 0.01f;
            if (playMode == AnimationPlayMode::Loop) {
                // A long tick can pass the end more than once: with 10 frames, 23.5 wraps to 3.5.
                while (int(frame) >= numFrames)
                    frame -= float(numFrames);
            } else if (playMode == AnimationPlayMode::HoldLastFrame) {
                holdingLastFrame = true;
                // Just below the end, so the frame still truncates to the last valid one: 9.99
                // gives frame 9 of 10.
                frame = float(numFrames) - 0.01f;
            } else {
                endAnimation();
            }
            // Set after endAnimation, because starting idle there goes through setAnimation, which
            // clears the flag.
            animationFinished = true;
        }
    }
    animationJustStarted = false;
    // The markers compare against the animation and frame of the last tick, so both are stored
    // only after they have run.
    runAnimationMarkers();
    markerAnimation = animation;
    markerFrame = frame;
    if (previousAnimation == -1)
        previousAnimation = animation;
}

void EntityBase::runAnimationMarkers()
{
    // Local copies keep the loops below on one animation and frame range even if a marker handler
    // changes the members.
    int marked = markerAnimation;
    int playing = animation;
    int current = int(frame);
    int last = int(markerFrame);
    if (marked != playing) {
        if (marked != -1)
            handleAnimationMarkers(marked, AnimationMarkerKind::Exit, -1);
        if (playing != -1)
            handleAnimationMarkers(playing, AnimationMarkerKind::Entry, -1);
        // After a switch the new animation's frames from 0 up to the current one are run as well,
        // since the advance may already have passed some of them. Coming from no animation, only
        // the entry markers run.
        if (marked != -1 && playing != -1)
            for (int i = 0; i <= current; ++i)
                handleAnimationMarkers(playing, AnimationMarkerKind::Frame, i);
        return;
    }
    if (playing == -1)
        return;
    if (frame >= markerFrame) {
        // Starts after the last frame handled, so no frame runs twice: going from 3.2 to 5.7 runs
        // 4 and 5, and going from 3.2 to 3.9 runs none.
        for (int i = last + 1; i <= current; ++i)
            handleAnimationMarkers(playing, AnimationMarkerKind::Frame, i);
        return;
    }
    // The animation wrapped or restarted: the rest of the last pass, then the new one.
    for (int i = last + 1; i <= numFrames - 1; ++i)
        handleAnimationMarkers(playing, AnimationMarkerKind::Frame, i);
    // With 10 frames, going from 8 to 1 runs 9 above, then 0 and 1 here.
    for (int i = 0; i <= current; ++i)
        handleAnimationMarkers(playing, AnimationMarkerKind::Frame, i);
}
