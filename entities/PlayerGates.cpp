// The player's known gates and travel from the gate mode.

#include "covenants/Covenant.h"
#include "entities/Gate.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "game/ServerContext.h"

namespace {

WorldAccess* worldOf(Game* game) { return game->getWorld(); }

// The gate lists read the world the Game plays in.
class GameWorldGates : public GateSource {
public:
    int getLevelCount() const override { return world() ? world()->getLevelCount() : 0; }
    bool levelHasGate(int level) const override { return world() && world()->levelHasGate(level); }
    int getWorldDifficulty() const override { return world() ? world()->getWorldDifficulty() : 0; }
    void getCarriedGateLevels(Array<int>& out) const override
    {
        out.clear();
        if (world())
            world()->getCarriedGateLevels(out);
    }

private:
    static const WorldAccess* world() { return worldOf(Game::instance()); }
};

const GameWorldGates gameWorldGates;

int worldDifficulty()
{
    const WorldAccess* world = worldOf(Game::instance());
    return world ? world->getWorldDifficulty() : 0;
}

}  // namespace

const GateSource* Player::getGateSource() { return &gameWorldGates; }

bool Player::hasActivatedGate(int level) const
{
    if (!knownGates.isBuilt())
        knownGates.rebuild();
    const GateInfo* known = knownGates.findByLevel(level, worldDifficulty());
    return known && known->state;
}

void Player::carryGatesIntoWorld()
{
    // The carried list of the world left keeps its entries until the new
    // world's list has taken their states by gate number.
    GateInfoList next(true, getGateSource());
    next.rebuild();
    if (carriedGates.isBuilt())
        next.copyStatesFrom(carriedGates);
    carriedGates = next;
    knownGates.clear();
    knownGates.rebuild();
    knownGates.copyStatesFrom(carriedGates);
}

void Player::activateGate(int level)
{
    Game* game = Game::instance();
    WorldAccess* world = worldOf(game);
    if (!world || level < 0 || level >= world->getLevelCount() || hasActivatedGate(level))
        return;
    // Only a level with a gate has an entry to know.
    GateInfo* known = knownGates.findByLevel(level, world->getWorldDifficulty());
    if (!known)
        return;
    known->state = true;
    game->sendMessage(this, formatString("%s $$GateActivated$$", world->getLevelName(level).c_str()), 2, true);
    playSound("Sounds/Player/discoveredGate.snd", 100.0f, 0);
}

int Player::getKnownGateLevel(int index) const
{
    WorldAccess* world = worldOf(Game::instance());
    if (!world || index < 0)
        return -1;
    for (int level = 0, entry = 0; level < world->getLevelCount(); ++level) {
        if (!world->levelHasGate(level))
            continue;
        if (entry++ == index)
            return hasActivatedGate(level) ? level : -1;
    }
    return -1;
}

bool Player::getGatePosition(int index, Position& out) const
{
    Game* game = Game::instance();
    const int level = getKnownGateLevel(index);
    if (level < 0)
        return false;
    if (Entity* gate = game->getLevelGate(level)) {
        out = gate->position;
        return true;
    }
    // Near the player's covenant gate, or the town without a covenant.
    out = game->getReturnPosition(const_cast<Player*>(this));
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
    Game* game = Game::instance();
    if (Gate* mainGate = Gate::cast(game->getMainGate()))
        return mainGate->teleport(this, destination);
    warpTo(destination);
    return true;
}

bool Player::gateTown(int index)
{
    WorldAccess* world = worldOf(Game::instance());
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
