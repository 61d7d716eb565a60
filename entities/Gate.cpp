// Gates: creation, definition, the destination of each kind, the journey,
// named targets, and what goes to the clients and into the world file.

#include "entities/Gate.h"

#include <algorithm>

#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "game/ServerContext.h"
#include "rules/KeyTable.h"

namespace {

// Gives null for an empty name or when no database is there. makeGate takes that null as "no
// gate", so callers need not check the name themselves.
DatabaseEntry* findEntry(const String& name)
{
    Database* database = Database::instance();
    return database && !name.empty() ? database->getEntry(name) : nullptr;
}

// A new gate of the entry at a free spot near place (exactly at place when
// no ring is free); not yet in the game.
Gate* makeGate(DatabaseEntry* entry, const Position& place, int kind, int rings)
{
    // A null entry yields no gate. Otherwise the caller owns the returned gate until addEntity
    // accepts it.
    ServerContext* server = ServerContext::running();
    if (!entry)
        return nullptr;
    auto* gate = new Gate;
    gate->setEntry(entry);
    gate->gateKind = kind;
    Position spot = place;
    // With rings at 0 the search is skipped and the gate stands exactly at place, as create wants.
    // After a failed search spot is set back, so nothing the search may have left in it is used.
    if (rings > 0 && !server->spatial.findFreePosition(place, rings, spot, gate, false, false, false, 0))
        spot = place;
    gate->setPosition(spot);
    gate->setGridPosition(spot);
    return gate;
}

}  // namespace

Gate* Gate::create(const String& entryName, const Position& place, int kind)
{
    ServerContext* server = ServerContext::running();
    Gate* gate = makeGate(findEntry(entryName), place, kind, 0);
    if (!gate)
        return nullptr;
    // On -1 the game did not take the gate, so it is still owned here and must be deleted.
    if (server->addEntity(gate, false, true) == -1) {
        delete gate;
        return nullptr;
    }
    return gate;
}

// Makes both gates or none: the links are set only once both are in the game, so a failure halfway
// never leaves one gate pointing at a missing partner.
int Gate::createPair(const Position& first, const Position& second, int kind)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    const bool playerPair = kind == GateKind::PlayerPair;
    // The two level arguments change places between the two calls, so each gate is named from its
    // own end of the pair. Player pairs use one fixed entry at both ends.
    const String firstName = playerPair || !world ? String("ObjectGate")
                                                  : world->getGateEntryName(second.level, first.level, kind);
    const String secondName = playerPair || !world ? String("ObjectGate")
                                                   : world->getGateEntryName(first.level, second.level, kind);
    Gate* a = makeGate(findEntry(firstName), first, kind, arrivalRings);
    if (!a)
        return 0;
    if (server->addEntity(a, false, true) == -1) {
        delete a;
        return 0;
    }
    Gate* b = makeGate(findEntry(secondName), second, kind, arrivalRings);
    // Two failures meet here: b may be null, which delete accepts, or refused by the game and
    // still owned here. Gate a is already in the game, so it leaves through removeEntity and not
    // through delete.
    if (!b || server->addEntity(b, false, true) == -1) {
        delete b;
        server->removeEntity(a, false);
        return 0;
    }
    a->setLinkedGate(b);
    b->setLinkedGate(a);
    // Shifted by one so that 0 can mean failure: a second gate with number 0 returns 1.
    return b->entityNumber + 1;
}

// ---------------------------------------------------------------- definition

void Gate::load(DatabaseEntry* entry)
{
    Entity::load(entry);
    if (!entry)
        return;
    // The definition's keys, one row each, read in order.
    using G = Gate;
    // Built once, on the first load, and shared by all gates. The rows hold member pointers, not
    // addresses in one gate, so the same table fills whichever gate is passed to readKeyTable.
    static const Array<KeyRow<G>> rows = [] {
        Array<KeyRow<G>> r;
        auto add = [&r](KeyRow<G> row) { r.push_back(row); };
        add({"GateName", &G::gateName});
        add({"SoundName", &G::soundName});
        add({"EffectName", &G::effectName});
        add({"TeleportLevelOffset", &G::teleportLevelOffset});
        add({"ReplaceWhenUsed", &G::replaceWhenUsed});
        return r;
    }();
    readKeyTable(*this, *entry, rows);
}

// ---------------------------------------------------------------- travel

Gate* Gate::findNamedTarget(const String& targetName) const
{
    // Scans the whole entity table and compares names without regard to case. Null when no
    // destination carries the name.
    ServerContext* server = ServerContext::running();
    Gate* best = nullptr;
    bool bestSameLevel = false;
    float bestDistance = 0.0f;
    for (int i = 0; i < EntityTable::maxEntities; ++i) {
        Gate* gate = Gate::cast(server->entities.get(i));
        if (!gate || gate->gateKind != GateKind::NamedDestination || gate->gateName.compareNoCase(targetName) != 0)
            continue;
        const bool sameLevel = gate->position.level == position.level;
        // Any gate on this level beats every gate elsewhere; within a group the nearest wins.
        const float distance = position.getDistanceTo(gate->position);
        // A destination on this level 40 away replaces one elsewhere at distance 5, and is not
        // replaced by it later, since the distance counts only when both are in the same group. On
        // equal distances the lower table slot stays.
        if (!best || (sameLevel && !bestSameLevel) || (sameLevel == bestSameLevel && distance < bestDistance)) {
            best = gate;
            bestSameLevel = sameLevel;
            bestDistance = distance;
        }
    }
    return best;
}

// Only works out the place; nothing moves here. out may be written even when the result is false,
// so callers must test the result first.
bool Gate::findDestination(Player* player, Position& out, bool& nearLinked)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = &server->world();
    nearLinked = false;
    switch (gateKind) {
    case GateKind::LevelGate:
    case GateKind::ReturnGate:
        out = server->passages.returnPosition(player);
        return out.level != -1;
    case GateKind::PlayerPair:
    case GateKind::SecretPassage:
        nearLinked = true;
        [[fallthrough]];
    case GateKind::ConnectingPair: {
        Gate* linked = linkedGate.get();
        if (!linked)
            return false;
        out = linked->position;
        // Only the kinds that set nearLinked above look for a free spot around the partner; a
        // connecting pair arrives exactly on it. When no spot is free, the partner's own position
        // serves.
        if (nearLinked &&
            !server->spatial.findFreePosition(linked->position, arrivalRings, out, player, false, false, false, 0))
            out = linked->position;
        return true;
    }
    case GateKind::GateDown: {
        const int below = world ? world->getLevelBelow(player->position.level) : -1;
        if (below < 0)
            return false;
        // For this kind gateName names an area of the level below, not another gate.
        out = Position(below, world->getAreaPosition(below, gateName));
        return true;
    }
    case GateKind::NamedGate: {
        Gate* target = findNamedTarget(gateName);
        if (!target)
            return false;
        out = target->position;
        return true;
    }
    case GateKind::LevelOffset: {
        const int count = world ? world->getLevelCount() : 0;
        // Below two levels the clamp's upper bound would fall under its lower bound of 1, which
        // std::clamp does not allow.
        if (count < 2)
            return false;
        // Added in 64 bits so that a large offset cannot overflow. With 10 levels, level 8 and
        // offset 5 give 13, held to 9; offset -20 gives -12, held to 1. Level 0 is thus never the
        // target.
        const int64_t offsetLevel = int64_t(getLevel()) + teleportLevelOffset;
        const int wanted = int(std::clamp<int64_t>(offsetLevel, 1, count - 1));
        Entity* target = server->spatial.getLevelGate(wanted);
        if (!target)
            return false;
        out = target->position;
        return true;
    }
    default:
        return false;
    }
}

// Runs in three steps: learn the gate or find a destination and travel, then apply what the kind
// adds to a finished journey, then replace the gate if its definition says so. Users that are not
// players are ignored.
void Gate::use(Entity* user)
{
    Player* player = Player::cast(user);
    ServerContext* server = ServerContext::running();
    if (!player)
        return;
    if (gateKind == GateKind::LevelGate && !player->hasActivatedGate(getLevel())) {
        // An unknown level gate is learnt, and the player stays.
        server->passages.activateGate(getLevel(), player);
    } else {
        Position destination;
        bool nearLinked = false;
        if (findDestination(player, destination, nearLinked)) {
            // Comes after the destination is known, so a gate that leads nowhere does not
            // interrupt what the player is doing.
            player->cancelActions();
            const bool moved = teleport(player, destination);
            if (moved && gateKind == GateKind::ConnectingPair)
                server->quests.bringEscortsThroughGate(player, position, destination);
            if (moved && gateKind == GateKind::GateDown)
                server->passages.applyDungeonDepthRules(player);
            // Both ends are marked, so coming back through the partner does not count as a second
            // find.
            if (moved && gateKind == GateKind::SecretPassage && !used) {
                server->passages.onSecretFound(player, getLevel(), true, false, false);
                used = true;
                if (Gate* linked = linkedGate.get())
                    linked->used = true;
            }
        }
    }
    // Reached whether or not the player travelled, so learning a level gate or finding no
    // destination also triggers the replacement.
    if (replaceWhenUsed) {
        if (Entity* replacement = server->spawnObject(replaceWhenUsed->getName(), position)) {
            replacement->setFacing(facing);
            // Kept last, after position and facing have been read, because this gate must not be
            // touched once it is removed. If the spawn fails, the gate stays.
            server->removeEntity(this, false);
        }
    }
}

bool Gate::teleport(Player* player, const Position& destination)
{
    ServerContext* server = ServerContext::running();
    if (!player)
        return false;
    Position target = destination;
    if (gateKind == GateKind::LevelGate) {
        String refusal;
        if (!server->quests.canPassGate(this, target, refusal)) {
            bool passed = false;
            // Refused on the way to town: the first level on the way that the quests allow.
            if (target.level == 0)
                for (int levelIndex = 1; levelIndex < getLevel() && !passed; ++levelIndex) {
                    // Levels are tried upwards from 1, stopping short of the gate's own: a gate on
                    // level 5 tries 1 to 4 and takes the first allowed. On level 1 there is
                    // nothing to try and the player stays.
                    const Position entry = server->spatial.getLevelEntryPosition(levelIndex);
                    // A separate string, so the refusal shown below remains the one given for the
                    // town.
                    String ignored;
                    if (server->quests.canPassGate(this, entry, ignored)) {
                        target = entry;
                        passed = true;
                    }
                }
            // Sent even when a level on the way was found, which tells the player why the journey
            // ends short of town.
            server->messages.sendMessage(player, refusal, 4, true);
            if (!passed)
                return false;
        }
    }
    player->warpTo(target);
    if (!soundName.empty())
        player->playSound(soundName, 300.0f, 0);
    if (!effectName.empty())
        player->addTimedAttachment(effectName, "origin", 2.0f);
    return true;
}

// ---------------------------------------------------------------- clients and the world file

void Gate::writeKindData(PackedData& stream, Entity* viewer)
{
    (void)viewer;
    // Three values are written in either case, so the record keeps its shape: an unlinked gate
    // sends level -1 and 0, 0.
    Gate* linked = linkedGate.get();
    const Position target = linked ? linked->position : Position(-1, Vector2());
    const bool flag = linked != nullptr;
    stream.writeInt(target.level, 32, flag);
    stream.writeFloat(linked ? target.x : 0.0f, flag);
    stream.writeFloat(linked ? target.y : 0.0f, flag);
}

// The remaining kinds still have to pass the general test, which turns down attached entities and
// those without a model or an entry.
bool Gate::shouldSave() const
{
    // Level, connecting and return gates are placed again with every world.
    if (gateKind == GateKind::LevelGate || gateKind == GateKind::ConnectingPair || gateKind == GateKind::ReturnGate)
        return false;
    return Entity::shouldSave();
}

// Only the kind goes into the record, neither the link nor the used mark. readWorldData must read
// exactly this one integer, or whatever follows in the stream is misread.
void Gate::writeWorldData(PackedData& stream)
{
    stream.writeInt(gateKind);
}

void Gate::readWorldData(int version, PackedData& stream)
{
    (void)version;
    gateKind = stream.readInt();
}
