// The player's known gates and travel from the gate mode.

#include "entities/Gate.h"
#include "entities/Player.h"
#include "game/Game.h"

namespace {

WorldAccess* worldOf(Game* game) { return game ? game->getWorld() : nullptr; }

}  // namespace

void Player::activateGate(int level)
{
    Game* game = Game::instance();
    WorldAccess* world = worldOf(game);
    if (!world || level < 0 || level >= world->getLevelCount() || knownGateLevels.test(level))
        return;
    if (knownGateLevels.size() < world->getLevelCount())
        knownGateLevels.resize(world->getLevelCount());
    knownGateLevels.set(level);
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
    if (!game || level < 0)
        return false;
    if (Entity* gate = game->getLevelGate(level)) {
        out = gate->position;
        return true;
    }
    // LATER(covenants): near the covenant's gate; the town stands in.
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
    if (Gate* mainGate = Gate::cast(game ? game->getMainGate() : nullptr))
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
    Game* game = Game::instance();
    if (!isAtGate() || !game || !game->getCovenant(index))
        return false;
    // LATER(covenants): the covenant's lifestone front position; no covenant can be reached.
    return false;
}
