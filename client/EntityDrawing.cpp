// The entity passes of the frame.

#include "client/EntityDrawing.h"

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "render/GraphicsSystem.h"

namespace {

// Connects the client's replicas to the renderer by filling the graphics system's frame hooks,
// which answer questions about the game and the local player and run the model and overlay passes.
// The hooks capture nothing and look up the current client objects on each call, so they keep
// working while a game is made or ended. attach() needs an existing graphics system, and both
// passes go through forEachReplica(), which visits the local player once.
std::unique_ptr<EntityDrawing> attached;

// Visits the table in number order, skipping empty places, and the local player last. The server's
// copy of the player is left out, as it would otherwise be drawn a second time.
template <typename F>
void forEachReplica(F f)
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    PlayerClient* player = front ? front->getPlayer() : nullptr;
    const EntityClient* tableCopy = player ? player->getServerEntity() : nullptr;
    if (GameClient* game = GameClient::instance())
        for (int number = 0; number < GameClient::maxEntities; ++number)
            if (EntityClient* entity = game->getEntity(number); entity && entity != tableCopy)
                f(*entity);
    // The local player is drawn through its own replica rather than the table's copy.
    if (player)
        f(*player);
}

}  // namespace

void EntityDrawing::attach()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!graphics)
        return;
    // Attaching again replaces the earlier object and overwrites its hooks.
    attached = std::make_unique<EntityDrawing>(*graphics);
    FrameSystems& frame = graphics->frameSystems();
    // The frame draws the world once the first server update has made the client game.
    frame.isGameStarted = [] {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        return front && front->isInGame();
    };
    // A lost display ends the game as the menu's way out does.
    frame.returnToMainMenu = [] {
        if (CommandSystem* commands = CommandSystem::instance())
            commands->executeCommand("disconnect", CommandOrigin::Program);
    };
    frame.isPaused = [] {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        return front && front->isPaused();
    };
    frame.isClientActive = [] {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        return front && front->isActive();
    };
    // The camera and the lights follow the local player's replica, which walks
    // ahead of the server's record of it.
    frame.getPlayerPosition = [](Position& place) {
        GameClient* game = GameClient::instance();
        Position grid;
        return game && game->getLocalPlayerPlace(place, grid);
    };
    // The scale is written only when there is a player, so on a null result it keeps the caller's
    // value.
    frame.getPlayerModel = [](float& scale) -> const ModelResource* {
        ClientFrontEnd* front = ClientFrontEnd::instance();
        const PlayerClient* player = front ? front->getPlayer() : nullptr;
        if (!player)
            return nullptr;
        scale = player->getScale();
        return player->getModelResource();
    };
    // Before there is a client game nothing is held back: every position counts as visible, and
    // getVisibility below answers 1.
    frame.isPositionVisible = [](const Position& place) {
        GameClient* game = GameClient::instance();
        return !game || game->isPositionVisible(place);
    };
    frame.usesLineOfSight = [] {
        GameClient* game = GameClient::instance();
        return game && game->usesLineOfSight();
    };
    frame.getVisibility = [](const Position& place) {
        GameClient* game = GameClient::instance();
        return game ? game->getVisibility(place, true) : 1.0f;
    };
    graphics->frameSystems().drawEntities = [] {
        if (attached)
            attached->drawEntities();
    };
    graphics->frameSystems().drawEntityOverlays = [] {
        if (attached)
            attached->drawEntityOverlays();
    };
}

// Clears the hooks before destroying the object, so the frame no longer calls into it. With the
// graphics system already gone, the rest is still released.
void EntityDrawing::detach()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        graphics->frameSystems().isGameStarted = nullptr;
        graphics->frameSystems().isClientActive = nullptr;
        graphics->frameSystems().isPaused = nullptr;
        graphics->frameSystems().returnToMainMenu = nullptr;
        graphics->frameSystems().getPlayerPosition = nullptr;
        graphics->frameSystems().getPlayerModel = nullptr;
        graphics->frameSystems().isPositionVisible = nullptr;
        graphics->frameSystems().usesLineOfSight = nullptr;
        graphics->frameSystems().getVisibility = nullptr;
        graphics->frameSystems().drawEntities = nullptr;
        graphics->frameSystems().drawEntityOverlays = nullptr;
    }
    EntityClient::setModelDrawing(nullptr);
    attached.reset();
}

// Null before attach() and after detach().
EntityDrawing* EntityDrawing::instance()
{
    return attached.get();
}

EntityDrawing::EntityDrawing(GraphicsSystem& graphics) : graphics_(graphics)
{
}

EntityDrawing::~EntityDrawing()
{
    // The shared pointer is cleared only if it is still this graphics system's drawing, so one set
    // by somebody else stays.
    if (EntityClient::getModelDrawing() == graphics_.getModelDrawing())
        EntityClient::setModelDrawing(nullptr);
}

void EntityDrawing::drawEntities()
{
    // The graphics system empties its model drawing with the frame's surfaces,
    // so the world's objects queued before the replicas stay.
    ModelDrawing* drawing = graphics_.getModelDrawing();
    if (!drawing)
        return;
    // Must be set before the loop, as it is the drawing the replicas share for queuing their
    // models. It is set again each pass, so it follows a change of the renderer's drawing.
    EntityClient::setModelDrawing(drawing);
    forEachReplica([](EntityClient& entity) { entity.renderModel(); });
}

void EntityDrawing::drawEntityOverlays()
{
    // Overlays need no model drawing, so this pass runs even when the model pass had none.
    forEachReplica([](EntityClient& entity) { entity.drawOverlay(); });
}
