// Doors: definition, level set-up, use with locks and keys, opening and
// closing, secret rows, breaking, triggers, lock picking and what goes to the
// clients and into the world file.

#include "entities/Door.h"

#include <cmath>

#include "entities/Sentient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "world/spawn/SpawnSystem.h"

namespace {

int levelDifficulty(int levelIndex)
{
    WorldAccess* world = &ServerContext::running()->world();
    return world ? world->getLevelDifficulty(levelIndex) : 0;
}

}  // namespace

Door::Door()
{
    solid = true;
}

// A door owns both its real and its decoy trap. The partner is an entity in its own right and is
// not deleted here.
Door::~Door()
{
    delete trap;
    delete decoyTrap;
}

// Yields null without a definition, when the server refuses the door, or when a double-wide door
// finds no room for its second half. In that last case makeSecondHalf has already taken the first
// half off the server.
Door* Door::create(const String& entryName, const Position& place, int facingValue)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    ServerContext* server = ServerContext::running();
    if (!entry)
        return nullptr;
    auto* door = new Door;
    door->setFacing(facingValue);
    door->setEntry(entry);
    door->setPosition(place);
    door->setGridPosition(place);
    // A result of -1 means the server did not take the door, so it is still ours to delete.
    if (server->addEntity(door, false, true) == -1) {
        delete door;
        return nullptr;
    }
    door->initForLevel(place.level);
    // A double-wide door without room for its second half has left again.
    if (door->doubleWide && !door->partner.get())
        return nullptr;
    return door;
}

// ---------------------------------------------------------------- definition

void Door::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using D = Door;
    // Static, so the table is built on the first load and shared by every later door.
    static const Array<KeyRow<D>> rows = [] {
        Array<KeyRow<D>> r;
        auto add = [&r](KeyRow<D> row) { r.push_back(row); };
        add({"DoubleWide", &D::doubleWide});
        add({"TrapChance", &D::trapChance});
        add({"RequiresKey", &D::requiredKey});
        add({"Secret", &D::secret});
        add({"Illusion", &D::illusion});
        // Only ever raises: a door made breakable before keeps it.
        add({"CanAttack", +[](D& door, const DatabaseEntry& e, const String& k) {
                 if (e.getBool(k))
                     door.breakable = true;
             }});
        add({"FadeTime", &D::fadeTime});
        add({"MinHealth", &D::minHealthPerPoint});
        add({"MaxHealth", &D::maxHealthPerPoint});
        add({"DamageNoiseRange", &D::damageNoiseRange});
        add({"BasicKeyChance", &D::basicKeyChance});
        add({"StuckChance", &D::stuckChance});
        add({"HitDurabilityMult", &D::hitDurabilityMult});
        return r;
    }();
    // Runs after the keys are read, because setState works out solid afresh from the door state.
    readKeyTable(*this, *entry, rows);
    // A closed door blocks whatever the generic Solid key said.
    setState(state);
}

int Door::getStat(CharacterStat stat)
{
    // A door has no level of its own; its traps take the level's difficulty.
    return stat == CharacterStat::Skill1 ? levelDifficulty(position.level) : 0;
}

// Rolls what differs from door to door: traps, health, lock and stuckness. The second half also
// comes through here, but with primary false it gets no traps and cannot be locked or stuck.
void Door::initForLevel(int levelNumber)
{
    // The second half comes first: if it does not fit, this door has been removed and nothing more
    // is rolled.
    if (primary && doubleWide) {
        makeSecondHalf(levelNumber);
        if (!partner.get())
            return;
    }
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    if (primary && world && world->areTrapsAllowed(levelNumber)) {
        const float chance = server->tuning.getModifiedNumber(ModifiedNumberType::ObjectTraps, trapChance);
        if (chance > 0.0f && Random::getFloat(1.0f) < chance)
            createTrap(levelNumber);
        // The decoy depends on the definition's plain chance, not on the roll above. Any first
        // half that could be trapped thus carries one, and writeKindData sends a perception chance
        // whether or not a real trap exists.
        if (trapChance > 0.0f)
            createDecoyTrap(levelNumber);
    }
    if (breakable) {
        // A level of difficulty 0 counts as 1. The upper bound is lifted to the lower one where
        // needed: bounds of 20 and 15 become 20 and 20, so the range is never upside down.
        const int difficulty = std::max(1, levelDifficulty(levelNumber));
        const int low = timesDifficulty(difficulty, minHealthPerPoint);
        const int high = std::max(low, timesDifficulty(difficulty, maxHealthPerPoint));
        maxHealth = Random::getIntRange(low, high);
        health = maxHealth;
    }
    const float lockChance = server->tuning.getModifiedNumber(ModifiedNumberType::Locks, basicKeyChance);
    if (lockChance > 0.0f && Random::getFloat(1.0f) < lockChance)
        lockWithBasicKey();
    // Being stuck is separate from being locked; a door can be both, and finishUse checks the lock
    // first.
    if (primary && stuckChance > 0.0f && Random::getFloat(1.0f) < stuckChance)
        stuck = true;
}

void Door::makeSecondHalf(int levelNumber)
{
    ServerContext* server = ServerContext::running();
    GameRules* rules = GameRules::instance();
    const float tile = rules->TileSize;
    const bool northSouth = facing == int(SimpleDirection::North) || facing == int(SimpleDirection::South);
    // The second tile lies along x for doors facing north or south, otherwise along y. With a tile
    // size of 2, a north-facing door at (10, 6) aims for (12, 6) and an east-facing one for (10,
    // 8), before snapping to the grid.
    Position place = position + (northSouth ? Vector2(tile, 0.0f) : Vector2(0.0f, tile));
    place.snapToGrid();

    auto* half = new Door;
    half->primary = false;
    half->setFacing(facing);
    half->setEntry(getEntry());
    // Both halves share one definition, so the DoubleWide it carries is cleared on the half once
    // the entry is set.
    half->doubleWide = false;
    half->setPosition(place);
    half->setGridPosition(place);
    half->relocatable = false;
    // The first half's model stands for the whole door; the second half just fills its tile.
    half->flags |= EntityFlags::HideModel;
    half->partner = this;
    partner = half;
    half->initForLevel(levelNumber);
    // On failure the link is cleared before this door leaves the server. Both initForLevel and
    // create read the empty partner as the sign that the double-wide door did not fit.
    if (server->addEntity(half, false, true) == -1) {
        delete half;
        partner = nullptr;
        server->removeEntity(this, false);
        return;
    }
    setAttachPoint(half->entityNumber, -1);
}

// ---------------------------------------------------------------- state

void Door::setState(DoorState value)
{
    // Blocking follows from state and broken: a door that is opening or closing still blocks,
    // while an open or broken one does not. The partner gets the matching solid flag but keeps its
    // own state, which is why use goes through forwardTarget.
    state = value;
    solid = value != DoorState::Open && !broken;
    if (Door* other = partner.get())
        other->solid = value != DoorState::Open && !other->broken;
}

// Sends a second half's calls to the first half, which holds the lock, traps and state for both. A
// half whose partner is gone answers for itself.
Door* Door::forwardTarget()
{
    Door* other = partner.get();
    return !primary && other ? other : this;
}

bool Door::reachAnimation(const char* title)
{
    // A model without the animation (or no model at all, as on a server
    // without model data) reaches the state at once instead of never.
    if (findAnimation(title) == -1)
        return true;
    // Whether the resting loop could start is the signal that the movement is over: toggle plays
    // the movement at Movement priority, above this Idle one.
    return playAnimation(title, AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
}

void Door::think(float seconds)
{
    Entity::think(seconds);
    switch (state) {
    case DoorState::Closed:
        playAnimation("closed", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
        break;
    case DoorState::Open:
        playAnimation("open", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
        break;
    case DoorState::Opening:
        if (breakable && broken) {
            if (reachAnimation("broken")) {
                // Leaving Opening here means the fade is requested once, not on every later think.
                setState(DoorState::Open);
                fadeAndRemove(fadeTime);
            }
        } else if (reachAnimation("open")) {
            setState(DoorState::Open);
        }
        break;
    case DoorState::Closing:
        if (reachAnimation("closed"))
            setState(DoorState::Closed);
        break;
    }
}

// Frames divided by frame rate: 24 frames at 30 per second give 0.8 seconds. Without usable
// animation data it is half a second. toggle uses it to hold back the trap while the door swings.
float Door::getOpeningSeconds() const
{
    const AnimationInfo* info = getAnimationDataByName("opening");
    const float length = info && info->fps > 0.0f ? float(info->numFrames) / info->fps : 0.0f;
    return length > 0.0f ? length : 0.5f;
}

// Opens a closed door or closes an open one; a door in motion is left alone. Locks and stuckness
// are not checked here but in finishUse, so triggers, breaking and neighbouring secret doors get
// past them. A silent call skips the special room's message and sound.
void Door::toggle(Entity* user, bool silent)
{
    ServerContext* server = ServerContext::running();
    if (state == DoorState::Closed) {
        const bool breaking = breakable && broken;
        const bool started = playAnimation(breaking ? "breaking" : "opening", AnimationPriority::Movement,
                                           AnimationPlayMode::PlayOnce, true, false);
        if (breaking && !started) {
            // Without a breaking animation the door is simply gone.
            setState(DoorState::Open);
            fadeAndRemove(fadeTime);
        } else {
            setState(DoorState::Opening);
        }
        if (secret || illusion)
            server->passages.onSecretFound(user, position.level, secret, illusion, silent);
        if (specialRoom && !silent) {
            server->messages.broadcastMessage(specialRoom->getString("FoundMessage"), 2, true);
            const String& sound = specialRoom->getString("FoundSound");
            if (!sound.empty())
                playSound(sound, 100.0f, 0);
        }
        // An illusion stops blocking at once instead of waiting for think to reach Open, and its
        // second half is removed without a fade.
        if (illusion) {
            solid = false;
            fadeAndRemove(fadeTime);
            if (Door* other = partner.get(); other)
                server->removeEntity(other, false);
            partner = nullptr;
        }
        // Must follow the change of state. Each neighbour searches in turn and picks closed doors,
        // so this door, no longer closed, is not toggled again and the chain ends.
        if (secret || illusion)
            openNeighbourSecretDoors(user);
        // A broken door springs its trap at once, as there is no opening to wait for.
        if (trap)
            springTrap(user, broken ? 0.0f : getOpeningSeconds());
        return;
    }
    // Both tiles must be free before closing, since setState makes both halves solid as soon as
    // closing begins, not when it ends.
    if (state == DoorState::Open) {
        if (!server->spatial.isPositionFree(position, this, collisionMask, true))
            return;
        Door* other = partner.get();
        if (other && !server->spatial.isPositionFree(other->position, other, other->collisionMask, true))
            return;
        playAnimation("closing", AnimationPriority::Movement, AnimationPlayMode::PlayOnce, true, false);
        setState(DoorState::Closing);
    }
}

void Door::openNeighbourSecretDoors(Entity* user)
{
    ServerContext* server = ServerContext::running();
    GameRules* rules = GameRules::instance();
    Array<Entity*> found;
    // One and a half tiles reach the adjoining tiles, diagonals included (about 1.41 tiles), but
    // not a door two tiles off. Longer rows open because each neighbour repeats the search: A
    // opens B, then B opens C.
    server->spatial.findEntities(this, 1.5f * rules->TileSize, EntitySearchFlags::SearchAll, position, false, found);
    // The list belongs to this search only: each toggle below searches again.
    Array<Door*> row;
    for (Entity* entity : found)
        if (Door* door = Door::cast(entity); door && door != this && door->secret == secret &&
                                             door->illusion == illusion && door->state == DoorState::Closed)
            row.push_back(door);
    // The state is tested again because an earlier toggle in this loop may already have opened a
    // later door through its own search.
    for (Door* door : row)
        if (door->state == DoorState::Closed)
            door->toggle(user, true);
}

// Leaves secret, illusory and breakable doors open. The others close through finishUse, so its
// lock and stuck checks still apply.
void Door::closeBySkill()
{
    if (state == DoorState::Open && !secret && !illusion && !breakable)
        finishUse(nullptr);
}

// Replaces a key named by the definition, whereas setSpecialRoom keeps one that is already there.
void Door::lockWithBasicKey()
{
    if (primary && !secret && !illusion)
        requiredKey = basicKeyName;
}

void Door::setSpecialRoom(DatabaseEntry* entry)
{
    if (!entry)
        return;
    if (requiredKey.empty())
        requiredKey = basicKeyName;
    specialRoom = entry;
}

// ---------------------------------------------------------------- use

void Door::finishUse(Entity* user)
{
    if (Door* target = forwardTarget(); target != this) {
        target->finishUse(user);
        return;
    }
    if (state == DoorState::Opening || state == DoorState::Closing)
        return;
    ServerContext* server = ServerContext::running();
    // A secret door skips the lock check. For others a fitting key removes the lock for good, so
    // later uses need no key. The check also applies to closing, for instance after a trigger
    // opened the door with its lock in place.
    if (!secret && !requiredKey.empty()) {
        Sentient* sentient = Sentient::cast(user);
        if (sentient && sentient->useKey(requiredKey)) {
            requiredKey.clear();
        } else {
            if (requiredKey.compareNoCase(basicKeyName) == 0)
                server->messages.sendMessage(user, "$$DoorLocked$$", 5, true);
            else
                server->messages.sendMessage(
                    user, LocSystem::buildKey("RequiresKeyXDoor", "$$%sSimple$$", requiredKey.c_str()), 2, true);
            playSound(lockedSound, 100.0f, 0);
            return;
        }
    }
    // Using the door never frees it; onTriggered and breakOpen get past this by calling toggle
    // directly.
    if (stuck) {
        server->messages.sendMessage(user, "$$DoorStuck$$", 5, true);
        playSound(lockedSound, 100.0f, 0);
        return;
    }
    toggle(user, false);
}

// The trigger's name is matched against the required key, ignoring case. Once a key or a pick has
// cleared the lock, the door no longer answers its trigger. Second halves stay out, so one trigger
// does not toggle the door twice.
void Door::onTriggered(Entity* activator, const String& triggerName)
{
    if (!primary)
        return;
    if (requiredKey.empty() || requiredKey.compareNoCase(triggerName) != 0)
        return;
    // A trigger opens a stuck or locked door and leaves its lock in place.
    toggle(activator, false);
}

void Door::pickLock(Entity* picker)
{
    if (Door* target = forwardTarget(); target != this) {
        target->pickLock(picker);
        return;
    }
    if (!picker)
        return;
    ServerContext* server = ServerContext::running();
    GameRules* rules = GameRules::instance();
    const int lockLevel = position.level;
    const float chance = rules->getLockPickChance(lockLevel, picker->getStat(CharacterStat::LockPicking));
    // A door without a lock succeeds without a roll, so picking it amounts to using it, with no
    // experience and no disarming.
    const bool success = requiredKey.empty() || (chance > 0.0f && Random::getFloat(1.0f) < chance);
    if (success) {
        server->messages.sendMessage(picker, "$$LockPicked$$", 2, true);
        playSound(pickedSound, 100.0f, 0);
        if (!requiredKey.empty()) {
            // The lock is cleared before finishUse, which would otherwise ask for the key, and the
            // trap is tackled before the door opens and springs it.
            requiredKey.clear();
            if (Sentient* sentient = Sentient::cast(picker))
                sentient->addXp(lockLevel, 4, 1.0f);
            tryDisarmTrap(picker);
        }
        finishUse(Sentient::cast(picker));
        return;
    }
    server->messages.sendMessage(picker, "$$LockPickFailed$$", 2, true);
    playSound(lockedSound, 100.0f, 0);
    const float trapChanceOnFail = rules->LockPickFailTrapChance;
    if (trap && trapChanceOnFail > 0.0f && Random::getFloat(1.0f) < trapChanceOnFail)
        springTrap(picker, 0.0f);
}

// ---------------------------------------------------------------- damage

void Door::takeHit(const Hit& hit)
{
    // Damage is counted on the first half and copied to the second. The maximum is copied too,
    // because each half rolled its own in initForLevel.
    if (Door* target = forwardTarget(); target != this) {
        target->takeHit(hit);
        return;
    }
    Entity::takeHit(hit);
    if (Door* other = partner.get()) {
        other->maxHealth = maxHealth;
        other->health = health;
    }
}

void Door::handleBeingAttacked(Entity* attacker)
{
    if (Door* target = forwardTarget(); target != this) {
        target->handleBeingAttacked(attacker);
        return;
    }
    ServerContext* server = ServerContext::running();
    server->spatial.makeNoise(this, attacker, damageNoiseRange);
    Door* other = partner.get();
    // Breaks once, as soon as either half is out of health. The second half breaks silently, so
    // the special room is not announced twice.
    if (broken || !(isDead() || (other && other->isDead())))
        return;
    breakOpen(attacker, fadeTime, false);
    if (other)
        other->breakOpen(attacker, fadeTime, true);
}

void Door::breakOpen(Entity* attacker, float fadeSeconds, bool silent)
{
    // Set before toggle, which reads it to choose the breaking animation and drop the trap's
    // delay.
    broken = true;
    // A door already open or moving has nothing to break through and fades straight away. A closed
    // one goes through toggle, and think starts the fade once the breaking is over.
    if (state != DoorState::Closed)
        fadeAndRemove(fadeSeconds);
    else
        toggle(attacker, silent);
    // The branch that fades directly does not pass through setState, so blocking is ended here for
    // both.
    solid = false;
    health = 0;
}

// ---------------------------------------------------------------- clients and the world file

// ---------------------------------------------------------------- traps

void Door::createTrap(int levelNumber)
{
    if (trap)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    trap = Trap::create(this, spawn ? spawn->pickTrapEntry(levelDifficulty(levelNumber)) : nullptr, false);
    // A kind of trap not meant for objects is dropped without a second pick, leaving the door with
    // no real trap.
    if (trap && !trap->isAllowedOnObjects()) {
        delete trap;
        trap = nullptr;
    }
}

// Unlike createTrap, accepts whatever kind is picked: springTrap and tryDisarmTrap act on the real
// trap alone.
void Door::createDecoyTrap(int levelNumber)
{
    if (decoyTrap)
        return;
    SpawnSystem* spawn = SpawnSystem::instance();
    decoyTrap = Trap::create(this, spawn ? spawn->pickTrapEntry(levelDifficulty(levelNumber)) : nullptr, false);
}

void Door::springTrap(Entity* target, float delay)
{
    if (trap)
        trap->tryTrigger(delay, target);
}

void Door::tryDisarmTrap(Entity* picker)
{
    if (trap)
        trap->tryDisarm(picker);
}

// The order and types of these writes are the format the client reads. A second half sends the
// first half's values, so both look alike to the viewer.
void Door::writeKindData(PackedData& stream, Entity* viewer)
{
    if (Door* target = forwardTarget(); target != this) {
        target->writeKindData(stream, viewer);
        return;
    }
    GameRules* rules = GameRules::instance();
    const bool locked = !requiredKey.empty();
    const int picking = viewer ? viewer->getStat(CharacterStat::LockPicking) : 0;
    const int disarming = viewer ? viewer->getStat(CharacterStat::DisarmTrap) : 0;
    stream.writeBool(locked);
    stream.writeFloat(!locked ? 1.0f : rules->getLockPickChance(position.level, picking));
    // Without a real trap the level's difficulty stands in, so the perception and disarm chances
    // can still be worked out for a decoy.
    const int trapLevel = trap ? trap->getLevel() : levelDifficulty(position.level);
    const int perception = viewer ? viewer->getStat(CharacterStat::Perception) : 0;
    // Without a real or a decoy trap there is nothing to perceive or show.
    stream.writeFloat(!trap && !decoyTrap ? 1.0f : rules->getPerceptionChance(trapLevel, perception));
    stream.writeInt(Trap::getShownEntryId(trap, decoyTrap, viewer));
    stream.writeFloat(GameRules::getDisarmTrapChance(trapLevel, disarming));
}

// Second halves, broken doors and secret or illusory doors already found are not written to the
// world file.
bool Door::shouldSave() const
{
    if (!primary || broken)
        return false;
    if ((secret || illusion) && state != DoorState::Closed)
        return false;
    return Entity::shouldSave();
}

// readWorldData must read these fields in the same order. The room is stored by name, with an
// empty string for none.
void Door::writeWorldData(PackedData& stream)
{
    stream.writeInt(int32_t(state));
    stream.writeString(requiredKey);
    stream.writeBool(stuck);
    stream.writeString(specialRoom ? specialRoom->getName() : String());
}

void Door::readWorldData(int version, PackedData& stream)
{
    // States are stored as numbers and checked against Closing as the highest, so reordering
    // DoorState would change the meaning of saved worlds. A door saved in mid-movement comes back
    // that way and think settles it.
    const int stored = stream.readInt();
    // A state outside the four is read as closed rather than trusted.
    setState(stored >= 0 && stored <= int(DoorState::Closing) ? DoorState(stored) : DoorState::Closed);
    requiredKey = stream.readString();
    stuck = stream.readBool();
    // World data before version 60 holds no room name; reading one there would consume whatever
    // follows.
    if (version >= 60) {
        const String roomName = stream.readString();
        Database* database = Database::instance();
        specialRoom = roomName.empty() || !database ? nullptr : database->getEntry(roomName);
    }
}
