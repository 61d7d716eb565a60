// The player's known gates and travel from the gate mode.

#include "covenants/Covenant.h"
#include "covenants/PlayerCovenant.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerContext.h"

namespace {

// Keeps the gates a player has activated, moves the player between gates, towns and covenants, and
// creates and removes the player's own linked gate pairs. The list in knownGates is filled on
// first need by hasActivatedGate, marked by activateGate and rebuilt for a new world by
// carryGatesIntoWorld. A trip turns a list index into a level, the level into a position, and then
// teleports or warps; the checks come before cancelActions, so a refused trip leaves the current
// action alone. Pairs are held in two arrays, one for raid gates and one for ordinary ones, each
// with a remembered position.
WorldAccess* worldOf(ServerContext* server)
{
    return &server->world();
}

// The gate lists read the world the Game plays in.
class GameWorldGates : public GateSource {
public:
    int getLevelCount() const override { return world() ? world()->getLevelCount() : 0; }
    bool levelHasGate(int level) const override { return world() && world()->levelHasGate(level); }
    int getWorldDifficulty() const override { return world() ? world()->getWorldDifficulty() : 0; }
    // The list is cleared before the world is asked, so without a world the caller gets an empty
    // list and not its old entries.
    void getCarriedGateLevels(Array<int>& out) const override
    {
        out.clear();
        if (world())
            world()->getCarriedGateLevels(out);
    }

private:
    // Looked up again at each call: the one shared object keeps no world pointer that could
    // outlive a change of world.
    static const WorldAccess* world() { return worldOf(ServerContext::running()); }
};

// Stateless, so one instance serves all players, and its static lifetime lets a gate list hold on
// to the pointer.
const GameWorldGates gameWorldGates;

int worldDifficulty()
{
    const WorldAccess* world = worldOf(ServerContext::running());
    return world ? world->getWorldDifficulty() : 0;
}

}  // namespace

const GateSource* Player::getGateSource()
{
    return &gameWorldGates;
}

bool Player::hasActivatedGate(int gateLevel) const
{
    // The list is built lazily even from this const query; activateGate relies on that.
    if (!knownGates.isBuilt())
        knownGates.rebuild();
    const GateInfo* known = knownGates.findByLevel(gateLevel, worldDifficulty());
    return known && known->state;
}

void Player::carryGatesIntoWorld()
{
    // The carried list of the world left keeps its entries until the new
    // world's list has taken their states by gate number.
    GateInfoList next(true, getGateSource());
    // The entries must exist before copyStatesFrom can give them states.
    next.rebuild();
    if (carriedGates.isBuilt())
        next.copyStatesFrom(carriedGates);
    carriedGates = next;
    // Must follow the assignment above: knownGates starts over from empty and takes its states
    // from the carried list of the new world.
    knownGates.clear();
    knownGates.rebuild();
    knownGates.copyStatesFrom(carriedGates);
}

void Player::activateGate(int gateLevel)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = worldOf(server);
    // hasActivatedGate stands last, so it sees a level already checked against the range, and its
    // call also builds knownGates for the search below. A gate already known stops here, which
    // keeps the message and sound to the first activation.
    if (!world || gateLevel < 0 || gateLevel >= world->getLevelCount() || hasActivatedGate(gateLevel))
        return;
    // Only a level with a gate has an entry to know.
    GateInfo* known = knownGates.findByLevel(gateLevel, world->getWorldDifficulty());
    if (!known)
        return;
    known->state = true;
    server->messages.sendMessage(this, formatString("%s $$GateActivated$$", world->getLevelName(gateLevel).c_str()), 2,
                                 true);
    playSound("Sounds/Player/discoveredGate.snd", 100.0f, 0);
}

int Player::getKnownGateLevel(int index) const
{
    WorldAccess* world = worldOf(ServerContext::running());
    if (!world || index < 0)
        return -1;
    // The index counts levels that have a gate, not levels. With gates on levels 0, 3 and 5, index
    // 1 passes level 0, skips 1 and 2 and stops at 3. A gate not yet activated still uses up its
    // index and gives -1, so the numbering does not shift as gates become known.
    for (int levelIndex = 0, entry = 0; levelIndex < world->getLevelCount(); ++levelIndex) {
        if (!world->levelHasGate(levelIndex))
            continue;
        if (entry++ == index)
            return hasActivatedGate(levelIndex) ? levelIndex : -1;
    }
    return -1;
}

bool Player::getGatePosition(int index, Position& out) const
{
    ServerContext* server = ServerContext::running();
    const int gateLevel = getKnownGateLevel(index);
    if (gateLevel < 0)
        return false;
    // The gate entity's own position is preferred; a level whose gate is not found in the index
    // falls through to the return position.
    if (Entity* gate = server->spatial.getLevelGate(gateLevel)) {
        out = gate->position;
        return true;
    }
    // Near the player's covenant gate, or the town without a covenant.
    out = server->passages.returnPosition(const_cast<Player*>(this));
    // Level -1 marks a position that leads nowhere. In that case out has been overwritten although
    // the answer is false.
    return out.level != -1;
}

bool Player::isAtGate() const
{
    // The client offers travel only from the gate mode, standing at a gate.
    return actionMode == ActionMode::Gate && Gate::cast(selectedEntity.get()) && isWithinReach(selectedEntity.get());
}

bool Player::gate(int index)
{
    Position destination;
    if (!isAtGate() || !getGatePosition(index, destination))
        return false;
    cancelActions();
    ServerContext* server = ServerContext::running();
    // With a main gate its teleport makes the trip and gives the answer; without one the player is
    // warped directly, which counts as success.
    if (Gate* mainGate = Gate::cast(server->passages.mainGate()))
        return mainGate->teleport(this, destination);
    warpTo(destination);
    return true;
}

bool Player::gateTown(int index)
{
    WorldAccess* world = worldOf(ServerContext::running());
    // Here the index counts the world's town gates directly, and none of them has to be activated
    // first.
    if (!isAtGate() || !world || index < 0 || index >= world->getTownGateCount())
        return false;
    cancelActions();
    warpTo(world->getTownGatePosition(index));
    return true;
}

bool Player::gateToCovenant(int index)
{
    ServerContext* server = ServerContext::running();
    Covenant* covenant = server->covenants.get(index);
    if (!isAtGate() || !covenant)
        return false;
    cancelActions();
    warpTo(covenant->getLifestoneFrontPosition());
    return true;
}

// ---------------------------------------------------------------- the player's own gate pairs

namespace {

// Rings searched around each end of a new pair, and the cells a gate may not share.
constexpr int pairSearchRings = 8;
constexpr int32_t pairPlaceMask = 23;

// Returns null when the database or the entry is missing. The caller owns the gate until addEntity
// accepts it.
Gate* makePairGate(bool raid)
{
    Database* database = Database::instance();
    DatabaseEntry* entry = database ? database->getEntry(raid ? "ObjectRaidGate" : "ObjectPlayerGate") : nullptr;
    if (!entry)
        return nullptr;
    auto* gate = new Gate;
    gate->setEntry(entry);
    gate->gateKind = GateKind::PlayerPair;
    // The pair comes back from the player's record, never from the world file.
    gate->dontSave = true;
    return gate;
}

void placeGate(Gate* gate, const Position& spot)
{
    // Both positions are set before the gate is added to the world.
    gate->setPosition(spot);
    gate->setGridPosition(spot);
}

}  // namespace

Gate* Player::getGate(bool raid, int which) const
{
    if (which < 0 || which > 1)
        return nullptr;
    // Place 0 is the gate at the chosen spot, place 1 the one near the covenant's gate.
    return (raid ? raidGates : playerGates)[which].get();
}

bool Player::createGate(const Position& place, bool raid, bool fallBack)
{
    ServerContext* server = ServerContext::running();
    WorldAccess* world = worldOf(server);
    // Raid gates skip the level's permission, so they can pass here even without a world.
    if (!raid && (!world || !world->canPlayerCreateGate(place.level))) {
        server->messages.sendMessage(this, "$$CantCreateGateHere$$", 4, true);
        return false;
    }
    PlayerCovenant* own = getPlayerCovenant();
    if (!own)
        return false;
    Gate* first = makePairGate(raid);
    Gate* second = makePairGate(raid);
    Position firstSpot, secondSpot;
    // The chain stops at the first failure, so no search runs with a missing gate. Both spots are
    // found before the world is touched, and a failure leaves the old pair standing.
    const bool placed = first && second &&
                        server->spatial.findFreePosition(place, pairSearchRings, firstSpot, first, false, false,
                                                         fallBack, pairPlaceMask) &&
                        server->spatial.findFreePosition(own->getPositionNearGate(this), pairSearchRings, secondSpot,
                                                         second, false, false, fallBack, pairPlaceMask);
    if (!placed) {
        delete first;
        delete second;
        return false;
    }
    // The old pair goes once both new spots are certain.
    removeGates(raid, true, true);
    placeGate(first, firstSpot);
    // An answer of -1 means the gate was not taken in, so it is still owned here and deleted along
    // with its unplaced partner.
    if (server->addEntity(first, false, true) == -1) {
        delete first;
        delete second;
        return false;
    }
    placeGate(second, secondSpot);
    if (server->addEntity(second, false, true) == -1) {
        delete second;
        // The first gate is already in the world and has to leave through removeEntity, unlike the
        // second, which is simply deleted.
        server->removeEntity(first, true);
        return false;
    }
    // Linked in both directions, and not before both gates are in the world.
    first->setLinkedGate(second);
    second->setLinkedGate(first);
    SafePtr<Gate>* pair = raid ? raidGates : playerGates;
    pair[0] = first;
    pair[1] = second;
    (raid ? raidGatePosition : playerGatePosition) = firstSpot;
    return true;
}

void Player::onCreateGateEvent(Event* event)
{
    (void)event;
    // Uses the place where the player stands when the event arrives, not where it was posted.
    createGate(position, false, false);
}

void Player::removeGates(bool raid, bool first, bool second)
{
    ServerContext* server = ServerContext::running();
    SafePtr<Gate>* pair = raid ? raidGates : playerGates;
    const bool which[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        Gate* gate = pair[i].get();
        if (!which[i] || !gate)
            continue;
        // The place is emptied before the removal, while the local pointer still names the gate to
        // remove.
        pair[i] = nullptr;
        server->removeEntity(gate, true);
    }
    // The remembered position lasts as long as one gate of the pair does: removing just the first
    // of two keeps it.
    if (!pair[0].get() && !pair[1].get())
        (raid ? raidGatePosition : playerGatePosition) = Position();
}

void Player::forgetGates()
{
    // Drops the references without removing the gates from the world, which is what sets this
    // apart from removeGates.
    for (int i = 0; i < 2; ++i) {
        playerGates[i] = nullptr;
        raidGates[i] = nullptr;
    }
    playerGatePosition = Position();
    raidGatePosition = Position();
}
