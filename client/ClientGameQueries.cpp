// What drawing, menus and the replicas ask of the client game: the local
// player, line of sight and the visibility grids, game sounds, centre
// messages and the display settings of the client game's user variables.

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "client/VisibilityGrid.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "world/World.h"

namespace {

// Answers who and where the local player is, what that player can see, and how a few display
// settings and game sounds apply. Sight rests on two pairs of grids, a strict and a lenient one
// for the current grid centre and the same for the previous centre. onSightBlockerChanged marks
// them stale, updateVisibilityGrids rebuilds them, and getVisibility blends the two pairs while
// the player walks between centres. The queries never build grids themselves, so
// updateVisibilityGrids must run after a move or a change of blockers. A hook, where one is set,
// takes precedence over the front end for the player's place and presence.
bool samePlace(const Position& a, const Position& b)
{
    return a.level == b.level && a.x == b.x && a.y == b.y;
}

float gridSize()
{
    // Read anew at each use. Building and testing must see the same size, or a position would be
    // looked up in the wrong cell.
    const GameRules* rules = GameRules::instance();
    return rules ? rules->GridSize : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- the local player and the user variables

int GameClient::getLocalPlayerEntnum() const
{
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerEntnum() : -1;
}

EntityClient* GameClient::getLocalPlayer() const
{
    return getEntity(getLocalPlayerEntnum());
}

bool GameClient::getLocalPlayerPlace(Position& place, Position& gridPlace) const
{
    // A hook that is set decides alone: its false is final and the front end is not asked.
    if (gameHooks.getLocalPlayerPlace)
        return gameHooks.getLocalPlayerPlace(place, gridPlace);
    // The local player's replica walks ahead of the server's record of it.
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const EntityClient* player = front && front->getPlayer() ? front->getPlayer() : getLocalPlayer();
    // Level -1 marks a replica that has no place yet. Both outputs are left as they were when the
    // answer is false.
    if (!player || player->position.level == -1)
        return false;
    place = player->position;
    gridPlace = player->gridPosition;
    return true;
}

bool GameClient::hasLocalPlayer() const
{
    if (gameHooks.hasLocalPlayer)
        return gameHooks.hasLocalPlayer();
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    return front && front->isActive();
}

void GameClient::bindUserVariable(const String& name, const String& defaultText)
{
    // Names outside these four are ignored without a message. A new variable needs its handle
    // added here, or it stays unbound and its query keeps giving the default.
    UserVarHandle* handle = name == "autoSaveTime"            ? &autoSaveTimeVar
                            : name == "ui_drawPlayerHelmet"   ? &drawPlayerHelmetVar
                            : name == "ui_colorCodeEquipment" ? &colorCodeEquipmentVar
                            : name == "ui_canShakeScreen"     ? &canShakeScreenVar
                                                              : nullptr;
    if (handle)
        handle->bind(name, defaultText);
}

bool GameClient::colorCodesEquipment() const
{
    // While the variable is not valid the answer is yes, so colour coding is on unless the
    // variable is there and off.
    return !colorCodeEquipmentVar.isValid(false) || colorCodeEquipmentVar.getBool();
}

bool GameClient::drawsHelmet(const EntityClient* entity) const
{
    // The setting hides the helmet of the local player alone. Other entities, and a null one, are
    // drawn with it.
    if (!entity || entity->entityNumber != getLocalPlayerEntnum())
        return true;
    return !drawPlayerHelmetVar.isValid(false) || drawPlayerHelmetVar.getBool();
}

void GameClient::setRepairItemMode(bool on)
{
    repairItemMode = on;
    // Turning the mode on lets go of a widget held by the mouse; turning it off leaves the held
    // widget alone.
    if (on && gameHooks.dropHeldWidget)
        gameHooks.dropHeldWidget();
}

// ---------------------------------------------------------------- sounds and centre messages

const ResourceHandle& GameClient::getGameSound(int index) const
{
    // Static because a reference is returned: a local handle would be gone before the caller could
    // read it.
    static const ResourceHandle none;
    return index >= 0 && index < gameSoundCount ? gameSounds[index] : none;
}

void GameClient::playGameSound(int index, int owner, int soundId)
{
    // Indices 0 to 12 pass. The hook takes a negative index to mean a sound given by file name, so
    // one must not slip through here with the empty name below.
    if (index < 0 || index > 12 || !gameHooks.playSound)
        return;
    // Owner -1 stands for the local player. With no front end that lookup gives -1 as well, and -1
    // is what the hook receives.
    gameHooks.playSound(index, String(), owner == -1 ? getLocalPlayerEntnum() : owner, soundId);
}

void GameClient::showCenterMessage(const String& text, bool silent)
{
    if (!silent)
        playGameSound(6, -1, -1);
    if (GraphicsSystem* graphics = GraphicsSystem::instance())
        graphics->showCenterMessage(text);
}

void GameClient::showHelpTopic(const String& topic)
{
    if (hasLocalPlayer() && gameHooks.showHelpTopic)
        gameHooks.showHelpTopic(topic, false);
}

// ---------------------------------------------------------------- line of sight

bool GameClient::usesLineOfSight() const
{
    const GameRules* rules = GameRules::instance();
    // Without rules there is no line of sight, and the visibility queries then answer that
    // everything is visible.
    return rules && rules->ShowLineOfSight && !lineOfSightOff;
}

void GameClient::onSightBlockerChanged(const EntityClient* entity)
{
    float radius = 0.0f;
    // Sets a flag instead of rebuilding, so many changes between two updates cost one rebuild. The
    // question is put with ignoreSolidity true, while the grid build puts it with false. The
    // radius is required by the hook and not used here.
    if (entity && gameHooks.blocksSight && gameHooks.blocksSight(*entity, true, radius))
        sightChanged = true;
}

void GameClient::updateVisibilityGrids()
{
    Position place;
    Position here;
    // Leaving here keeps sightChanged as it is, so a change noted while there is no player or no
    // line of sight is still handled by a later update.
    if (!usesLineOfSight() || !getLocalPlayerPlace(place, here))
        return;
    if (!samePlace(here, gridCentre)) {
        previousGridCentre = gridCentre;
        // Changed blockers make the current grids stale, so they cannot serve as the previous
        // pair. That pair is built afresh for the old centre, which makes two builds for this
        // step. An ordinary step swaps and needs one.
        if (sightChanged) {
            buildVisibilityGrids(previousGridCentre, previousStrictGrid, previousLenientGrid);
        } else {
            // The current pair becomes the previous one; the other is rebuilt below.
            previousStrictGrid.swap(strictGrid);
            previousLenientGrid.swap(lenientGrid);
        }
        gridCentre = here;
    } else if (!sightChanged) {
        return;
    } else {
        // The player stayed but a blocker changed: both pairs are rebuilt, or getVisibility would
        // blend a fresh grid with an outdated one.
        buildVisibilityGrids(previousGridCentre, previousStrictGrid, previousLenientGrid);
    }
    buildVisibilityGrids(gridCentre, strictGrid, lenientGrid);
    // Room in the previous pair too, so that the first step that swaps them allocates nothing.
    previousStrictGrid.reserve(strictGrid.size());
    previousLenientGrid.reserve(lenientGrid.size());
    // Cleared last, when both pairs match the present blockers.
    sightChanged = false;
}

void GameClient::buildVisibilityGrids(const Position& centre, Array<bool>& strict, Array<bool>& lenient)
{
    Array<SightBlocker> blockers;
    if (gameHooks.blocksSight) {
        for (const EntityClient* entity : entities) {
            float radius = 0.0f;
            // The hook fills radius during the test, so the blocker is made after it. Empty entity
            // slots are skipped.
            if (entity && gameHooks.blocksSight(*entity, false, radius))
                blockers.push_back(SightBlocker{entity->position, radius});
        }
    }
    const World* world = World::instance();
    // Stays empty without a world; the entities are then the one source of blockers handed to the
    // build.
    visibility_grid::CellTest blocked;
    if (world)
        blocked = [world](const Position& p) { return world->isPositionSightBlocked(p); };
    visibility_grid::build(centre, gridSize(), blockers, blocked, strict, lenient);
    ++visibilityBuilds;
}

bool GameClient::testVisibilityGrid(const Position& position, const Array<bool>& grid, const Position& centre) const
{
    if (!usesLineOfSight())
        return true;
    return visibility_grid::test(position, grid, centre, gridSize());
}

bool GameClient::isPositionVisible(const Position& position) const
{
    return testVisibilityGrid(position, strictGrid, gridCentre);
}

float GameClient::getVisibility(const Position& position, bool lenient) const
{
    Position player;
    Position playerGrid;
    // Anything without a level, or seen without a player, counts as fully visible instead of being
    // hidden.
    if (!usesLineOfSight() || !getLocalPlayerPlace(player, playerGrid) || position.level == -1)
        return 1.0f;
    const float a = testVisibilityGrid(position, lenient ? lenientGrid : strictGrid, gridCentre) ? 1.0f : 0.0f;
    // No blend is needed when the player stands exactly on the current centre or when both centres
    // are the same; the current grid decides.
    if (samePlace(gridCentre, player) || samePlace(gridCentre, previousGridCentre))
        return a;
    const float b = testVisibilityGrid(position, lenient ? previousLenientGrid : previousStrictGrid, previousGridCentre)
                        ? 1.0f
                        : 0.0f;
    if (b == a)
        return a;
    // Written as a negated test so that a NaN distance also ends here, as a zero one does, before
    // the division.
    const float span = gridCentre.getDistanceTo(previousGridCentre);
    if (!(span > 0.0f))
        return a;
    // t is 0 at the current centre and 1 at the previous one. With the centres 2 apart and the
    // player 1.5 from the current one, t is 0.75; a place seen from the new centre but not from
    // the old gives 0.25 * 1 + 0.75 * 0 = 0.25 and fades in as the player walks on. The clamp
    // holds t at 1 for a player farther off than the span.
    const float t = std::clamp(gridCentre.getDistanceTo(player) / span, 0.0f, 1.0f);
    return (1.0f - t) * a + t * b;
}
