// The replica between two server updates: the per-frame update (timers,
// light, floating texts, the display timer, the gate's animation, turning,
// sliding toward the server's place, fading in), the marker events of its
// animations turned into sounds and effects, and the floating damage,
// healing, experience and reputation texts over it.

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/ReplicaSounds.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/UserVarSystem.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/ScreenDrawing.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"

// Advances a replica each frame, from timers, light and gate animation to turning, sliding and
// fading, and builds the floating texts over its head. Server corrections arrive as a facing, a
// move target and flags, and think() eases the shown state toward them, while snapToState() jumps
// there at once. Animation markers travel through the event system: names and handlers must be
// registered first, then handleAnimationMarkers() turns each matching marker into an event whose
// handler calls the sounds or the effect system. Floating texts enter through addDamageText(), age
// in think(), and are placed and drawn by drawDamageEvents(), with spent entries pooled in the
// client game.
ClassInfo* EntityClient::classInfo = nullptr;

namespace {

// Not owned here: whoever installs the object keeps it alive until another one, or null, is
// installed.
ReplicaSounds* installedSounds = nullptr;

// The event kinds of the handler table, in registration order.
// clang-format off
const char* const animationEventNames[] = {
    "sound",      "loopSound",  "stopLoopSound",         "startEffect",          "stopEffect",
    "spawnEffect", "startBeam", "stopBeam",              "startSwipe",           "stopSwipe",
    "startClientModelSwipe",    "stopClientModelSwipe",  "startAttachedSwipe",   "stopAttachedSwipe",
    "playDatabaseSound",
};
// clang-format on
constexpr int animationEventCount = int(sizeof(animationEventNames) / sizeof(animationEventNames[0]));
// Runs parallel to animationEventNames and to the handler array in addAnimationEventHandlers():
// index i must mean the same event in all three, so an entry added or moved in one has to be added
// or moved in the others.
Event* animationEvents[animationEventCount] = {};

// The gate's animation priorities.
constexpr AnimationPriority gateActivePriority = AnimationPriority(7);
constexpr AnimationPriority gateIdlePriority = AnimationPriority(6);

// A display timer of this type survives the entity's death.
constexpr int timerTypeSurvivingDeath = 8;

// find() gives a negative index when the part is absent, so a match at index 0 still counts.
bool containsText(const String& text, const char* part)
{
    return text.find(part) >= 0;
}

// An option of the interface through its getter; without the interface, the
// user variable itself, and everything shows while that is not registered.
bool uiOption(bool (UISystem::*getter)() const, const char* name)
{
    // The interface's getter takes precedence over the variable, so the variable is read only
    // while no UISystem exists.
    if (const UISystem* ui = UISystem::instance())
        return (ui->*getter)();
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    UserVar* var = vars ? vars->find(name, String(), false) : nullptr;
    return !var || var->getBool();
}

}  // namespace

// Callers never need a null check: with nothing installed they get the shared fallback object,
// which is built on first use.
ReplicaSounds& ReplicaSounds::current()
{
    static ReplicaSounds silent;
    return installedSounds ? *installedSounds : silent;
}

// Passing null returns current() to the fallback.
void ReplicaSounds::install(ReplicaSounds* sounds)
{
    installedSounds = sounds;
}

// ---------------------------------------------------------------- the frame

void EntityClient::think(float seconds)
{
    // The base class advances first, so the steps below work on the state it leaves for this
    // frame.
    EntityBase::think(seconds);

    // The local player adds its own light ahead of it; other players carry none here.
    if (LightingSystem* lighting = LightingSystem::instance();
        lighting && !isHidden() && !isLocalPlayerEntity() && !isOtherHumanPlayer()) {
        // The light is handed over again on each frame the replica is shown, with lightFade as its
        // strength, so a hidden replica simply stops contributing.
        EntityLight light;
        light.position = position;
        light.offset = lightOffset;
        getLight(light.color, light.falloff);
        light.fade = lightFade;
        lighting->addEntityLight(&light);
    }

    // The time left stops at zero and the effect stays in the list: running out here does not
    // remove it.
    for (StatusEffectClient* effect : statusEffects)
        effect->timeLeft = std::max(0.0f, effect->timeLeft - seconds);

    // Without rules the limit is zero, so a text goes as soon as it has aged at all.
    const GameRules* rules = GameRules::instance();
    const float maxTime = rules ? rules->DamageEventMaxTime : 0.0f;
    for (DamageEvent& event : damageEvents)
        event.age += seconds;
    // A spent text's entry goes to the client game's spares, to be used again.
    GameClient* game = GameClient::instance();
    LinkedList<DamageEvent>* spent = game ? &game->getSpentDamageTexts() : nullptr;
    // New texts join at the back with age zero and all age alike, so the front is the oldest and
    // the loop can stop at the first one still within its time.
    while (!damageEvents.empty() && damageEvents.front().age > maxTime) {
        // splice() moves the list node itself, so no memory is allocated or freed and the text
        // keeps its storage. Once the spare list is full the entry is freed instead, which bounds
        // the pool.
        if (spent && spent->size() < GameClient::maxSpentDamageTexts)
            spent->splice(spent->end(), damageEvents, damageEvents.begin());
        else
            damageEvents.pop_front();
    }

    // A duration of zero means that no timer is running.
    if (timerDuration > 0.0f) {
        timerElapsed += seconds;
        // Death ends the timer early unless its type is the surviving one. Clearing all three
        // fields together returns it to the idle state that the test above looks for.
        if (timerElapsed >= timerDuration || (isDead() && timerType != timerTypeSurvivingDeath))
            timerElapsed = 0.0f, timerDuration = 0.0f, timerType = 0;
    }

    // The choice is made anew every frame, so the gate changes its animation as soon as the
    // player's gates or its destination change.
    if (isGate) {
        if (isGateActive())
            playAnimation("active", gateActivePriority, AnimationPlayMode::Loop, false, false);
        else
            playAnimation("idle", gateIdlePriority, AnimationPlayMode::Loop, false, false);
    }

    updateOrientation(seconds, false);
    interpolatePosition(seconds, false);

    // Fading in adds 2 per second, so a replica with an alpha of 1 is fully shown after half a
    // second, and one with 0.5 after a quarter. Clamping to alpha prevents an overshoot, and
    // ending the fade makes getAlpha() read alpha directly again.
    if (fadingIn) {
        fadeAlpha += 2.0f * seconds;
        if (fadeAlpha > alpha) {
            fadeAlpha = alpha;
            fadingIn = false;
        }
    }
    lightFade = std::min(1.0f, lightFade + 2.0f * seconds);
    // Cleared last, so the mark holds for the whole of this frame's update and is gone before the
    // next one.
    serverAnimationStarted = false;
}

// A gate on level 0, or one with a destination level set, is active for everyone. For the others
// the answer depends on the local player having the gate of this level, and it is false while
// there is no player.
bool EntityClient::isGateActive() const
{
    if (position.level == 0 || gateDestination.level >= 0)
        return true;
    ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerClient* player = front ? front->getPlayer() : nullptr;
    return player && player->hasGate(position.level);
}

// Turns the yaw and pitch toward the facing and rebuilds the orientation matrix from the angles.
// With snap, or when no positive rate is known, the angles take the target values at once.
void EntityClient::updateOrientation(float seconds, bool snap)
{
    // A replica without a turn speed keeps its orientation even when snapping. The value serves
    // only as this switch: the actual rate comes from the rules.
    if (turnSpeed <= 0.0f)
        return;
    float targetYaw = 0.0f;
    float targetPitch = 0.0f;
    // The mask keeps the facing within the eight directions 0 to 7, whatever other bits it holds.
    Math::vectorToAngles(targetYaw, targetPitch, Math::getDirectionVector3(GridDirection(facing & 7)));
    const Vector3 target(targetYaw, targetPitch, 0.0f);
    float rate = 0.0f;
    if (!snap) {
        const GameRules* rules = GameRules::instance();
        // A difference below the threshold turns at the normal speed and a larger one at the fast
        // speed, so with a threshold of 90 a turn of 45 is slow and one of 180 starts fast. The
        // choice is repeated each frame, so a fast turn drops to the normal speed once it is near
        // enough.
        if (rules)
            rate = Math::getAngleDifference(angles[0], targetYaw) < rules->ClientTurnSpeedThreshold
                       ? rules->ClientTurnSpeed
                       : rules->ClientFastTurnSpeed;
    }
    if (!snap && rate > 0.0f) {
        Vector3 current(angles[0], angles[1], angles[2]);
        Math::interpolateYaw(current, target, rate * seconds);
        angles[0] = current.x, angles[1] = current.y, angles[2] = current.z;
    } else {
        angles[0] = target.x, angles[1] = target.y, angles[2] = target.z;
    }
    // The matrix rows must follow the angles, so they are rebuilt after either branch.
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, angles[0], angles[1], angles[2]);
    orientation.setRow(0, forward);
    orientation.setRow(1, right);
    orientation.setRow(2, up);
    hasOrientation = true;
}

// Moves the replica one step along the straight line to its aim, or ends the slide by placing it
// on the move target. Nothing happens unless a slide is under way.
void EntityClient::interpolatePosition(float seconds, bool snap)
{
    if (!interpolating)
        return;
    // A valid grid position takes precedence as the aim; a negative level marks it as unset.
    const Position& aim = gridPosition.level >= 0 ? gridPosition : moveTarget;
    const float step = seconds * moveRate;
    const bool sameLevel = position.level == aim.level;
    // Coordinates on different levels cannot be compared, so the vector stays zero there and the
    // level test below decides.
    const Vector2 toAim = sameLevel ? Vector2(aim.x - position.x, aim.y - position.y) : Vector2();
    const float distance = toAim.length();
    const bool unmoved = moveTarget.level == moveStart.level && moveTarget.x == moveStart.x &&
                         moveTarget.y == moveStart.y;
    // Another level has no distance to walk: the replica is put there.
    if (!sameLevel || distance <= step || snap || unmoved) {
        setPosition(moveTarget);
        interpolating = false;
        return;
    }
    Position next = position;
    // Dividing by the distance gives a unit direction. With 0.1 seconds at a rate of 5 the step is
    // 0.5, so an aim 3 across and 4 down, at distance 5, moves x by 0.3 and y by 0.4.
    next.x += toAim.x / distance * step;
    next.y += toAim.y / distance * step;
    setPosition(next);
}

// Zero seconds are enough because snap skips both the turning rate and the step length.
void EntityClient::snapToState()
{
    updateOrientation(0.0f, true);
    interpolatePosition(0.0f, true);
}

// Multiplies the replica's own alpha by its visibility and by its parent's alpha, so a half-faded
// child on a half-faded parent is shown at 0.25.
float EntityClient::getAlpha() const
{
    float shown = fadingIn ? fadeAlpha : alpha;
    // What hides out of sight fades with the sight grids as the player walks.
    if (hideWhenOutOfSight || !getEntry())
        if (const GameClient* game = GameClient::instance())
            shown *= game->getVisibility(position, false);
    if (const EntityClient* parent = getParent())
        shown *= parent->getAlpha();
    return shown;
}

// The parent passes on only its Hidden flag: its displayHidden does not hide what is attached to
// it, and parents further up are not consulted.
bool EntityClient::isHidden() const
{
    if (displayHidden || (flags & EntityFlags::Hidden))
        return true;
    const EntityClient* parent = getParent();
    return parent && (parent->flags & EntityFlags::Hidden);
}

// Resolves the attachment number to a replica, or null when there is none, when the number has no
// entity, or when it names this replica itself.
EntityClient* EntityClient::getParent() const
{
    if (attachParent == -1)
        return nullptr;
    ClientFrontEnd* front = ClientFrontEnd::instance();
    // The player's number leads to the player's own replica instead of the entity table's copy, so
    // attached things follow the one that is drawn.
    if (front && front->getPlayer() && attachParent == front->getPlayerEntnum())
        return front->getPlayer();
    GameClient* game = GameClient::instance();
    EntityClient* parent = game ? game->getEntity(attachParent) : nullptr;
    return parent == this ? nullptr : parent;
}

// The local player can appear as its own replica, as the server's entity for it, or as another
// object carrying the same entity number. All three count, and the number is compared only when it
// is valid.
bool EntityClient::isLocalPlayerEntity() const
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    if (!front)
        return false;
    const PlayerClient* player = front->getPlayer();
    return this == player || (player && this == player->getServerEntity()) ||
           (entityNumber >= 0 && entityNumber == front->getPlayerEntnum());
}

bool EntityClient::isOtherHumanPlayer() const
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    if (!front || entityNumber < 0 || isLocalPlayerEntity())
        return false;
    return front->isServerPlayer(this);
}

// Appends to the list without clearing it, so earlier contents stay. The pointers still belong to
// the replica.
void EntityClient::getShownStatusEffects(Array<StatusEffectClient*>& out) const
{
    for (StatusEffectClient* effect : statusEffects)
        if (!effect->getBool("Hide"))
            out.push_back(effect);
}

// ---------------------------------------------------------------- animation events

void EntityClient::registerAnimationEvents()
{
    // Both the registry and the event system are needed. Clearing classInfo otherwise keeps
    // handleAnimationMarkers() from dispatching anything.
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    if (!registry || !EventSystem::instance()) {
        classInfo = nullptr;
        return;
    }
    // Once per registry: a registry made again (a new client run) gets the class again.
    ClassInfo* existing = registry->findClass("EntityClient");
    // classInfo is static and can outlast a registry, so it counts as current only if this
    // registry knows the very same object.
    if (existing && existing == classInfo)
        return;
    classInfo = registry->addClass("EntityClient", "Listener", registerAnimationEventNames, addAnimationEventHandlers);
    // The order matters: the handlers are attached to the event records that the names create, and
    // to the classInfo set just before.
    registerAnimationEventNames();
    addAnimationEventHandlers();
}

// Without an event system every record becomes null, so no stale pointer is left for the marker
// lookup.
void EntityClient::registerAnimationEventNames()
{
    EventSystem* events = EventSystem::instance();
    for (int i = 0; i < animationEventCount; ++i)
        animationEvents[i] = events ? events->registerEvent(animationEventNames[i]) : nullptr;
}

void EntityClient::addAnimationEventHandlers()
{
    if (!classInfo)
        return;
    using Handler = EventHandler<EntityClient>;
    // clang-format off
    const Handler handlers[animationEventCount] = {
        &EntityClient::onSound,          &EntityClient::onLoopSound,           &EntityClient::onStopLoopSound,
        &EntityClient::onStartEffect,    &EntityClient::onStopEffect,          &EntityClient::onSpawnEffect,
        &EntityClient::onStartBeam,      &EntityClient::onStopBeam,            &EntityClient::onStartSwipe,
        &EntityClient::onStopSwipe,      &EntityClient::onStartClientModelSwipe, &EntityClient::onStopClientModelSwipe,
        &EntityClient::onStartAttachedSwipe, &EntityClient::onStopAttachedSwipe, &EntityClient::onPlayDatabaseSound,
    };
    // clang-format on
    for (int i = 0; i < animationEventCount; ++i)
        classInfo->addHandler(animationEvents[i], handlers[i]);
}

// Walks the animation's commands of one kind at one frame, turns each known command into an event
// and delivers it to this replica. Commands with other names are passed over.
void EntityClient::handleAnimationMarkers(int animationIndex, AnimationMarkerKind kind, int atFrame)
{
    const ModelResource* modelResource = getModelResource();
    const Animation* markedAnimation = modelResource ? modelResource->getAnimation(animationIndex) : nullptr;
    EventSystem* events = EventSystem::instance();
    if (!markedAnimation || !events || !classInfo)
        return;
    const AnimationCommandKind filter = kind == AnimationMarkerKind::Entry  ? AnimationCommandKind::Entry
                                        : kind == AnimationMarkerKind::Exit ? AnimationCommandKind::Exit
                                                                            : AnimationCommandKind::Frame;
    // The handlers may start effects but never unload the model, so the animation stays.
    for (int i = markedAnimation->findFirstCommand(filter, atFrame, true); i != -1;
         i = markedAnimation->findNextCommand(filter, atFrame, i, true)) {
        const AnimationCommand* command = markedAnimation->getCommand(i, true);
        if (!command)
            continue;
        Event* kindRecord = nullptr;
        // Names are compared without regard to case, and an event that could not be registered
        // never matches.
        for (int n = 0; n < animationEventCount; ++n)
            if (animationEvents[n] && command->name.compareNoCase(animationEventNames[n]) == 0)
                kindRecord = animationEvents[n];
        if (!kindRecord)
            continue;
        Event* event = events->createEvent(kindRecord);
        // Arguments are written as strings in marker order, and each handler must read them back
        // in that same order.
        for (const String& argument : command->arguments)
            event->writeString(argument);
        handleEvent(event, true);
    }
}

// An empty name plays nothing, so a marker or database entry may leave its sound out. Names are
// relative to the Sounds directory.
void EntityClient::playEventSound(const String& soundName, bool loop)
{
    if (soundName.empty())
        return;
    const String path = FileSystem::prependDirectory("Sounds", soundName);
    // Looping sounds ask for channel -1, which is also what both ways of stopping them pass. A
    // result of 0 is not counted as a playing loop.
    const int channel = ReplicaSounds::current().playSound(path, entityNumber, loop ? -1 : 0, loop);
    if (loop && channel != 0)
        ++loopSoundsPlaying;
}

// Issues one stop for each loop counted by playEventSound(), which leaves the count at zero.
void EntityClient::stopLoopSounds()
{
    for (; loopSoundsPlaying > 0; --loopSoundsPlaying)
        ReplicaSounds::current().stopSound(entityNumber, -1);
}

void EntityClient::onSound(Event* event)
{
    playEventSound(event->readString(), false);
}

void EntityClient::onLoopSound(Event* event)
{
    playEventSound(event->readString(), true);
}

void EntityClient::onStopLoopSound(Event*)
{
    // The stop goes out even when no loop is counted, while the count itself never drops below
    // zero.
    ReplicaSounds::current().stopSound(entityNumber, -1);
    if (loopSoundsPlaying > 0)
        --loopSoundsPlaying;
}

void EntityClient::onStartEffect(Event* event)
{
    const String file = event->readString();
    // Strings must be read in marker order, and before the effect system is looked up. The other
    // effect handlers follow the same pattern.
    const String tag = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->startEffect(this, file, tag);
}

void EntityClient::onStopEffect(Event* event)
{
    const String file = event->readString();
    const String tag = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->stopEffect(this, file, tag);
}

void EntityClient::onSpawnEffect(Event* event)
{
    const String file = event->readString();
    const String tag = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->spawnEffect(this, file, tag);
}

void EntityClient::onStartBeam(Event* event)
{
    const String file = event->readString();
    const String tag = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->startBeam(this, file, tag);
}

void EntityClient::onStopBeam(Event* event)
{
    const String file = event->readString();
    const String tag = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->stopBeam(this, file, tag);
}

void EntityClient::onStartSwipe(Event* event)
{
    const String file = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->startSwipe(this, file, first, second, String());
}

void EntityClient::onStopSwipe(Event* event)
{
    const String file = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->stopSwipe(this, file, first, second, String());
}

void EntityClient::onStartClientModelSwipe(Event* event)
{
    const String file = event->readString();
    // The slot stands second in the marker but goes last in the call, which is why the strings are
    // read into named locals instead of directly in the argument list.
    const String slot = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->startSwipe(this, file, first, second, slot);
}

void EntityClient::onStopClientModelSwipe(Event* event)
{
    const String file = event->readString();
    const String slot = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->stopSwipe(this, file, first, second, slot);
}

void EntityClient::onStartAttachedSwipe(Event* event)
{
    const String file = event->readString();
    // As with the slot, the attachment is read second and passed last.
    const String attachment = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->startAttachedSwipe(this, file, first, second, attachment);
}

void EntityClient::onStopAttachedSwipe(Event* event)
{
    const String file = event->readString();
    const String attachment = event->readString();
    const String first = event->readString();
    const String second = event->readString();
    if (EffectSystem* effects = EffectSystem::instance())
        effects->stopAttachedSwipe(this, file, first, second, attachment);
}

void EntityClient::onPlayDatabaseSound(Event* event)
{
    playDatabaseSound(event->readString());
}

// The key names a field of the replica's database entry, and that field holds the sound's name.
// Only ground items play it; for anything else the marker is ignored.
void EntityClient::playDatabaseSound(const String& key)
{
    const DatabaseEntry* entry = getEntry();
    if (!entry || !isGroundItem())
        return;
    playEventSound(entry->getString(key), false);
}

// ---------------------------------------------------------------- floating texts

void EntityClient::addDamageText(const String& text)
{
    // A flood of notifications must not grow the list without end: the
    // oldest entry is used again. Otherwise a spent entry of the client
    // game's is taken, its text's storage with it.
    while (damageEvents.size() > size_t(maxDamageTexts))
        damageEvents.pop_front();
    GameClient* game = GameClient::instance();
    LinkedList<DamageEvent>* spent = game ? &game->getSpentDamageTexts() : nullptr;
    // At exactly the limit the oldest node moves to the back and is overwritten, so the size stays
    // the same. Below it, a spare node is preferred over a new one.
    if (damageEvents.size() == size_t(maxDamageTexts))
        damageEvents.splice(damageEvents.end(), damageEvents, damageEvents.begin());
    else if (spent && !spent->empty())
        damageEvents.splice(damageEvents.end(), *spent, spent->begin());
    else
        damageEvents.emplace_back();
    DamageEvent& event = damageEvents.back();
    // A reused node still carries its old age and text, so both have to be set.
    event.age = 0.0f;
    // Reserving at least damageTextRoom lets later, longer texts fit into the same storage when
    // the node is used again.
    if (event.text.capacity() < text.size())
        event.text.reserve(std::max(text.size(), GameClient::damageTextRoom));
    event.text = text;
}

// The tests run from the most specific to the loosest, and the first match wins. "+25" is Healing
// and "25" is Damage, but "+25 $$xp$$" is Experience because that mark is looked for before the
// leading plus.
DamageTextKind EntityClient::classifyDamageText(const String& text)
{
    if (containsText(text, "$$xp$$"))
        return DamageTextKind::Experience;
    if (containsText(text, "$$rp$$"))
        return containsText(text, "-") ? DamageTextKind::ReputationLoss : DamageTextKind::ReputationGain;
    const int length = text.length();
    // The plus may also stand at index 5 behind a leading '^'. The length tests keep the indexing
    // in range and require something after the plus.
    if ((length > 1 && text[0] == '+') || (length > 6 && text[0] == '^' && text[5] == '+'))
        return DamageTextKind::Healing;
    // These marks are tested before the leading digit, since a text such as "10 $$SP$$" would
    // otherwise count as Damage.
    for (const char* part : {"$$Hap$$", "$$UHap$$", "$$GP$$", "$$SP$$", "$$CP$$"})
        if (containsText(text, part))
            return DamageTextKind::Other;
    if (length > 0 && text[0] >= '0' && text[0] <= '9')
        return DamageTextKind::Damage;
    for (const char* part : {"CritHitPrint", "CrushHitPrint", "StunHitPrint", "DeepHitPrint", "Miss", "Block", "Parry",
                             "Deflection", "Dodge"})
        if (containsText(text, part))
            return DamageTextKind::Damage;
    return DamageTextKind::Other;
}

// Healing and damage share one option, experience has its own, and the remaining kinds cannot be
// switched off.
bool EntityClient::isDamageTextShown(DamageTextKind kind)
{
    switch (kind) {
    case DamageTextKind::Experience:
        return uiOption(&UISystem::getShowXpNumbers, "ui_showXpNumbers");
    case DamageTextKind::Healing:
    case DamageTextKind::Damage:
        return uiOption(&UISystem::getShowDamageNumbers, "ui_showDamageNumbers");
    default:
        return true;
    }
}

// Players get green and red, covenant members and friendly NPCs darker shades, and everything else
// yellow and white. Outside the player branch a reputation gain is not treated as a gain.
ColorType EntityClient::getDamageTextColor(DamageTextKind kind) const
{
    const bool gain = kind == DamageTextKind::Healing || kind == DamageTextKind::Experience;
    if (isLocalPlayerEntity() || isOtherHumanPlayer()) {
        if (gain || kind == DamageTextKind::ReputationGain)
            return ColorType::Green;
        return ColorType::Red;
    }
    if (isInPlayersCovenant() || (isNpc && !isEnemy(true)))
        return gain ? ColorType::ForestGreen : ColorType::Maroon;
    return gain ? ColorType::Yellow : ColorType::White;
}

// Places the texts from newest to oldest, each rising with its age and pushed further up when it
// would run into the newer one below. The results point into damageEvents, so they are good only
// until that list changes.
void EntityClient::layoutDamageTexts(float anchorX, float baseY, const DamageTextMeasure& measure,
                                     Array<PlacedDamageText>& out) const
{
    out.clear();
    const GameRules* rules = GameRules::instance();
    const float maxTime = rules ? rules->DamageEventMaxTime : 0.0f;
    const float speed = rules ? rules->DamageEventSpeed : 0.0f;
    const float fadeStart = maxTime - (rules ? rules->DamageEventFadeTime : 0.0f);
    float limit = ScreenDrawing::uiHeight;
    for (auto it = damageEvents.rbegin(); it != damageEvents.rend(); ++it) {
        const DamageTextKind kind = classifyDamageText(it->text);
        if (!isDamageTextShown(kind))
            continue;
        PlacedDamageText placed;
        placed.event = &*it;
        placed.color = getDamageTextColor(kind);
        const float age = it->age;
        // The second test also covers a fade time of zero, which would otherwise divide by zero.
        // With a maximum of 2 seconds and a fade of 0.5, fading starts at 1.5, and an age of 1.75
        // gives an alpha of 0.5.
        if (age <= fadeStart || maxTime - fadeStart <= 0.0f)
            placed.alpha = 1.0f;
        else if (age < maxTime)
            placed.alpha = 1.0f - (age - fadeStart) / (maxTime - fadeStart);
        else
            placed.alpha = 0.0f;
        // Screen y grows downward, so the smaller value is the higher place. With baseY 500 and
        // texts 20 high, a new text sits at 500 and sets the limit to 482; an older one that has
        // risen only to 495 is lifted to 482.
        const float y = std::min(baseY - age * speed, limit);
        const Vector2 size = measure(it->text);
        limit = y - size.y + 2.0f;
        // Centred on the anchor, then cut to whole pixels. The limit above keeps the uncut y, so
        // rounding does not add up through the stack.
        placed.x = std::trunc(anchorX - size.x / 2.0f);
        placed.y = std::trunc(y);
        out.push_back(placed);
    }
}

void EntityClient::drawDamageEvents()
{
    // Only the replica's own flag is tested here, not its parent's.
    if ((flags & EntityFlags::Hidden) || damageEvents.empty())
        return;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    if (!screen)
        return;
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    // The ground position supplies the horizontal anchor; the starting height comes from the head
    // position below.
    const Vector2 anchor = front ? front->worldToScreen(position, true, false)
                                 : graphics->worldToScreen(Vector3(position.x, position.y, 0.0f));
    // The texts start over the head, in the world's own scale (the projection carries the zoom).
    const float headHeight = overheadToWorld(overlayHeight + 32.0f);
    Position3 head(position);
    head.z = headHeight;
    const float baseY = front ? front->worldToScreenWithHeight(head, true).y
                              : graphics->worldToScreen(Vector3(position.x, position.y, headHeight)).y;
    // The client game lends its kept list: one replica's texts are drawn at a time.
    GameClient* game = GameClient::instance();
    Array<PlacedDamageText> ownList;
    Array<PlacedDamageText>& placed = game ? game->getPlacedDamageTexts() : ownList;
    // Measuring uses the same font as the drawing below, so the spacing fits the drawn text.
    // layoutDamageTexts() empties the lent list first.
    layoutDamageTexts(
        anchor.x, baseY, [screen](const String& text) { return screen->getTextSize(FontType::Default, text); }, placed);
    const ColorSystem* colors = ColorSystem::instance();
    for (const PlacedDamageText& text : placed) {
        // Without a color system the texts are still drawn, in white.
        const Color color = colors ? colors->getColor(text.color) : Color(1.0f, 1.0f, 1.0f);
        screen->drawText(FontType::Default, text.event->text, text.x, text.y, color, true, text.alpha);
    }
}
