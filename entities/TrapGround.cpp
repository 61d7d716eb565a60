/*
 * Runs two objects that stand in the world: a ground trap, which owns a Trap and sets it off, and
 * a trigger, which fires once and sends a name to other objects. A trigger fires from nearness in
 * think or from finishUse; fire hands its triggerName to fireNamed, which calls onTriggered on the
 * Triggerable objects, and a ground trap answers when the name matches its own. A trigger without
 * a name can make its link while running, by naming a neighbour or a newly made object. That
 * shared name is the whole link between the two sides, which is why both save it.
 */
#include "entities/Trap.h"

#include <algorithm>
#include <cmath>

#include "entities/Player.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/KeyTable.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Rings searched around the asked position for a free spot.
constexpr int freeSpotRings = 4;

// Stands the entity at the position (or a free spot near it) and adds it to
// the Game; false when no slot is free (the caller deletes the entity).
bool placeObject(Entity* entity, const Position& position, bool findFreeSpot)
{
    ServerContext* server = ServerContext::running();
    Position spot = position;
    // A failed search may have written to spot, so the asked position is put back and the entity
    // stands there even if the place is taken.
    if (findFreeSpot && !server->spatial.findFreePosition(position, freeSpotRings, spot, entity, false, false, true,
                                                          entity->getCollisionMask()))
        spot = position;
    entity->setPosition(spot);
    entity->setGridPosition(spot);
    return server->addEntity(entity, false, true) != -1;
}

// The point lies on the circle, not somewhere inside it: with distance 3 and angle 0 it is 3
// further along x with y unchanged. The other fields of the centre, such as its level, are kept.
Position randomOffset(const Position& centre, float distance)
{
    const float angle = Random::getFloat(6.2831853f);
    Position out = centre;
    out.x += std::cos(angle) * distance;
    out.y += std::sin(angle) * distance;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- ground trap

TrapGround::TrapGround()
{
    solid = false;
}

TrapGround::~TrapGround()
{
    // The ground trap owns its Trap; deleting null is harmless when none was made.
    delete trap;
    trap = nullptr;
}

TrapGround* TrapGround::create(DatabaseEntry* entry, const Position& position, int level, bool findFreeSpot)
{
    if (!entry)
        return nullptr;
    auto* ground = new TrapGround;
    ground->setEntry(entry);
    ground->setLevel(level);
    // Until the Game accepts the object this method owns it, so a refusal deletes it here and the
    // caller gets null. The Trap is made afterwards, so a refused object never builds one.
    if (!placeObject(ground, position, findFreeSpot)) {
        delete ground;
        return nullptr;
    }
    ground->createTrap();
    return ground;
}

void TrapGround::createTrap()
{
    // Dropping the earlier Trap first lets this be called again without leaking it. The new one
    // may be null, and the other methods test for that.
    delete trap;
    trap = Trap::create(this, getEntry(), true);
}

void TrapGround::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    // A trap on the floor never blocks the way, whatever its entity keys say.
    solid = false;
    // Without an entry the keys keep their present values, but solid has already been cleared.
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using G = TrapGround;
    // Built at the first load and shared by later ones; the rows name members rather than an
    // object, so one table serves every ground trap.
    static const Array<KeyRow<G>> rows = [] {
        Array<KeyRow<G>> r;
        auto add = [&r](KeyRow<G> row) { r.push_back(row); };
        // This key goes into a timer's range rather than a plain field, so its row is a function
        // instead of a member pointer.
        add({"ThinkTime", +[](G& ground, const DatabaseEntry& e, const String& k) {
                 ground.thinkTimer.setRange(e.getFloat(k), 0.1f);
             }});
        add({"MaxTouchTime", &G::maxTouchTime});
        add({"TriggerDistance", &G::triggerDistance});
        add({"TriggerName", &G::triggerName});
        add({"HitEverything", &G::hitEverything});
        add({"MultipleTriggers", &G::multipleTriggers});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

// Skill1 and Level both answer with the trap's level and other stats with 0. The value is the copy
// setLevel keeps, so a level must be set before the Trap is made, as create does.
int TrapGround::getStat(CharacterStat stat)
{
    return stat == CharacterStat::Skill1 || stat == CharacterStat::Level ? trapLevel : 0;
}

void TrapGround::setLevel(int levelNumber)
{
    Entity::setLevel(levelNumber);
    trapLevel = levelNumber;
}

void TrapGround::think(float seconds)
{
    Entity::think(seconds);
    // The base think may have begun this object's removal; nothing more may be set off then.
    if (isBeingRemoved())
        return;
    // This test stands before the one on done because a single-use trap sets done as soon as it is
    // tried, while its Trap may not be spent yet. With the order reversed, a used trap would
    // return early and stay in the world. Quests hear of it while the object is still in the Game,
    // and the return keeps the rest from running on a removed object.
    if (!multipleTriggers && (!trap || trap->isSpent())) {
        ServerContext* server = ServerContext::running();
        server->quests.trapDisarmed(this);
        server->removeEntity(this, false);
        return;
    }
    if (done)
        return;
    thinkTimer.update(seconds);
    // Holds back until a running timer expires; a timer that is not active lets the check through
    // at once. Either way it restarts before the search, so the search is not repeated on each
    // think.
    if (thinkTimer.isActive() && !thinkTimer.isExpired())
        return;
    thinkTimer.restart();
    ServerContext* server = ServerContext::running();
    if (!trap)
        return;

    // With multipleTriggers each entity found is tried. Without it the first in the search's list
    // is the single try, and done is set whatever tryTrigger made of it.
    if (hitEverything) {
        // The trap itself is never among those it can hit.
        Array<Entity*> around;
        server->spatial.findEntitiesAround(this, triggerDistance,
                                           EntitySearchFlags::SearchAll | EntitySearchFlags::SkipDead |
                                               EntitySearchFlags::SkipSelf,
                                           true, around);
        for (Entity* e : around) {
            trap->tryTrigger(maxTouchTime, e);
            if (!multipleTriggers) {
                done = true;
                break;
            }
        }
        return;
    }
    Entity* player = server->players.closest(position);
    // The comparison is strict, so a triggerDistance of 0 leaves nearness out: even a player on
    // the very spot has distance 0, which is not less than 0.
    if (player && player->position.getDistanceTo(position) < triggerDistance) {
        trap->tryTrigger(maxTouchTime, player);
        if (!multipleTriggers)
            done = true;
    }
}

void TrapGround::onTriggered(Entity* activator, const String& triggeredName)
{
    // Unnamed ground traps are linked to nothing: an empty name sets none off.
    if (triggeredName.empty() || triggerName.empty() || triggeredName.compareNoCase(triggerName) != 0)
        return;
    // A matching name, compared without regard to case, tries the Trap on the activator itself,
    // with no test of how far away it stands.
    if (trap)
        trap->tryTrigger(maxTouchTime, activator);
    if (!multipleTriggers)
        done = true;
}

bool TrapGround::shouldSave() const
{
    // A used single-use trap stays out of the save, so loading the world does not bring it back
    // armed.
    return Entity::shouldSave() && !done;
}

void TrapGround::writeWorldData(PackedData& stream)
{
    // The name is saved because a trigger may have given it at run time, in which case the
    // definition's keys could not restore the link.
    stream.writeString(triggerName);
}

void TrapGround::readWorldData(int version, PackedData& stream)
{
    (void)version;
    triggerName = stream.readString();
}

// ---------------------------------------------------------------- trigger

Trigger::Trigger() = default;

Trigger::~Trigger() = default;

Trigger* Trigger::create(DatabaseEntry* entry, const Position& position, bool findFreeSpot)
{
    if (!entry)
        return nullptr;
    auto* trigger = new Trigger;
    trigger->setEntry(entry);
    // Same ownership as for the ground trap: a trigger that finds no place in the Game is deleted
    // here and null goes back.
    if (!placeObject(trigger, position, findFreeSpot)) {
        delete trigger;
        return nullptr;
    }
    return trigger;
}

void Trigger::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using T = Trigger;
    static const Array<KeyRow<T>> rows = [] {
        Array<KeyRow<T>> r;
        auto add = [&r](KeyRow<T> row) { r.push_back(row); };
        add({"TriggerName", &T::triggerName});
        add({"TriggerDistance", &T::triggerDistance});
        add({"RandomTriggerDistance", &T::randomTriggerDistance});
        add({"SuperSecret", &T::superSecret});
        add({"UnlockName", &T::unlockName});
        add({"FadeTime", &T::fadeTime});
        add({"SpawnObjectName", &T::spawnObjectName});
        add({"SpawnObjectDistance", &T::spawnObjectDistance});
        add({"CanMonsterUse", &T::canMonsterUse});
        add({"UnlockGateMinOffset", &T::unlockGateMinOffset});
        add({"UnlockGateMaxOffset", &T::unlockGateMaxOffset});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

void Trigger::fireNamed(Entity* activator, Entity* trigger, const String& name)
{
    ServerContext* server = ServerContext::running();
    // A trigger without a name reaches nothing, and quests are not told either. With a name,
    // quests hear of it even if no object answers.
    if (name.empty())
        return;
    ServerContext::running()->quests.triggerFired(activator, trigger, name);
    // Collected first: a triggered object may remove itself or add others.
    Array<SafePtr<Entity>> targets;
    // Goes through the whole entity table, so distance does not limit a link; each object compares
    // the name for itself in onTriggered.
    for (int i = 0; i < EntityTable::maxEntities; ++i)
        if (Entity* e = server->entities.get(i); e && Triggerable::cast(e))
            targets.push_back(SafePtr<Entity>(e));
    for (SafePtr<Entity>& held : targets)
        if (Entity* e = held.get())
            if (Triggerable* t = Triggerable::cast(e))
                t->onTriggered(activator, name);
}

void Trigger::fire(Entity* activator)
{
    if (triggered)
        return;
    playAnimation("triggered", AnimationPriority::Movement, AnimationPlayMode::PlayOnce, true, false);
    // Set before the name goes out, so a chain of events that leads back to this trigger stops at
    // the test above instead of looping.
    triggered = true;
    fireNamed(activator, this, triggerName);
    ServerContext* server = ServerContext::running();
    if (superSecret)
        server->passages.onSuperSecretFound(activator);
    // Unlocks are the world's, earned by a player's hand.
    if (!unlockName.empty() && Player::cast(activator))
        server->victory.addUnlock(unlockName);
    // One offset above 0 is enough to ask for a gate; with both at 0, their meaning is that no
    // gate is opened.
    if ((unlockGateMinOffset > 0 || unlockGateMaxOffset > 0))
        openGateAhead(activator);
    if (fadeTime > 0.0f)
        fadeAndRemove(fadeTime);
}

void Trigger::finishUse(Entity* user)
{
    // Use by hand takes the same path as nearness, so a trigger that has already fired ignores it.
    fire(user);
}

void Trigger::openGateAhead(Entity* activator)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    if (!world || world->getLevelCount() <= 0)
        return;
    // The two keys may come in either order. With offsets 2 and 5 on level 3 of a world with 6
    // levels, a roll of 4 gives 7, which is cut to the last level, 5. A negative result opens
    // nothing.
    const int low = std::min(unlockGateMinOffset, unlockGateMaxOffset);
    const int high = std::max(unlockGateMinOffset, unlockGateMaxOffset);
    const int target = std::min(position.level + Random::getIntRange(low, high), world->getLevelCount() - 1);
    if (target >= 0)
        server->passages.activateGate(target, activator);
}

void Trigger::makeRandomLink()
{
    ServerContext* server = ServerContext::running();
    Entity* player = server->players.closest(position);
    // Until a player is this close the name stays empty, so think calls again and the link is put
    // off.
    if (!player || player->position.getDistanceTo(position) > randomTriggerDistance)
        return;
    // The entity number keeps the name apart from those of other triggers present: entity 57 gets
    // "random57". Once it is set, think no longer comes here.
    triggerName = formatString("random%d", entityNumber);
    Array<Entity*> around;
    server->spatial.findEntitiesAround(this, randomTriggerDistance,
                                       EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf, true, around);
    Array<Triggerable*> candidates;
    for (Entity* e : around)
        if (Triggerable* t = Triggerable::cast(e); t && t->canBeTriggered())
            candidates.push_back(t);
    if (!candidates.empty()) {
        // One neighbour that can be triggered is drawn and takes this trigger's name in place of
        // its own, which links the two.
        candidates[size_t(Random::getInt(candidates.count()))]->setTriggerName(triggerName);
        randomTriggerDistance = 0.0f;
        return;
    }
    SpawnSystem* spawn = SpawnSystem::instance();
    WorldAccess* world = &server->world();
    const int difficulty = world ? world->getLevelDifficulty(position.level) : 1;
    DatabaseEntry* trapEntry = spawn ? spawn->pickTrapEntry(difficulty) : nullptr;
    // With no neighbour to link, a trap is made at half the range, so a range of 8 puts it 4 away.
    // A null trapEntry needs no test here, since create returns null for it.
    if (TrapGround* made = TrapGround::create(trapEntry, randomOffset(position, randomTriggerDistance * 0.5f),
                                              difficulty, false)) {
        made->setTriggerName(triggerName);
        randomTriggerDistance = 0.0f;
    }
}

void Trigger::makeSpawnedLink()
{
    ServerContext* server = ServerContext::running();
    Entity* made = server->spawnObject(spawnObjectName, randomOffset(position, spawnObjectDistance));
    if (made) {
        triggerName = formatString("random%d", entityNumber);
        if (Triggerable* t = Triggerable::cast(made))
            t->setTriggerName(triggerName);
    }
    // Cleared whether or not the object was made, so the spawn is tried once and not repeated on
    // later thinks.
    spawnObjectDistance = 0.0f;
}

void Trigger::think(float seconds)
{
    Entity::think(seconds);
    // Both ways of linking need an empty name, so the first to set one shuts out the other. While
    // the random link still waits for a player, the spawned link may go first.
    if (randomTriggerDistance > 0.0f && triggerName.empty())
        makeRandomLink();
    if (spawnObjectDistance > 0.0f && triggerName.empty())
        makeSpawnedLink();
    playAnimation(triggered ? "idleOn" : "idleOff", AnimationPriority::Idle, AnimationPlayMode::Loop, false, false);
    ServerContext* server = ServerContext::running();
    // A distance of 0 means that nearness never fires the trigger from here.
    if (triggerDistance > 0.0f && !triggered) {
        Entity* player = server->players.closest(position);
        if (player && player->position.getDistanceTo(position) < triggerDistance)
            fire(player);
    }
}

bool Trigger::shouldSave() const
{
    // A fired trigger that fades away is left out of the save; one without a fade time is saved
    // with its fired state.
    return Entity::shouldSave() && !(triggered && fadeTime > 0.0f);
}

void Trigger::writeWorldData(PackedData& stream)
{
    // The flag comes before the name, and readWorldData must take them in the same order.
    stream.writeBool(triggered);
    stream.writeString(triggerName);
}

void Trigger::readWorldData(int version, PackedData& stream)
{
    (void)version;
    const bool wasTriggered = stream.readBool();
    triggerName = stream.readString();
    // Restores the fired look and flag without calling fire, so loading does not tell quests, add
    // unlocks or open gates a second time.
    if (wasTriggered) {
        playAnimation("triggered", AnimationPriority::Movement, AnimationPlayMode::PlayOnce, true, false);
        triggered = true;
    }
}
