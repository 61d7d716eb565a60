#pragma once
// What the frame asks of the systems around the renderer: the interface,
// the client, the maps, the editors, the effects and the console. Each
// system fills its entries when it is built; an empty entry does nothing
// and answers false (or nothing), so the frame runs with whatever exists.

#include <functional>
#include <utility>

#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/Position.h"

class ModelResource;

struct FrameSystems {
    // The interface fills these (UISystem::connectProgram): isBusy, hasFullScreenMenu,
    // MinBusyFrames, drawHelpBottom, updateAndDraw, drawHelpTop, drawHeldWidget,
    // getOpaqueCovers.
    std::function<bool()> isUiBusy;
    std::function<bool()> hasFullScreenMenu;
    // The rectangles of interface space (640 by 480) that the interface will
    // cover with opaque pixels in the frame being drawn, into the list (which
    // keeps its storage); none when nothing it draws hides what lies under it.
    std::function<void(Array<Bounds2>&)> getOpaqueInterfaceCovers;
    std::function<int()> minBusyFrames;
    std::function<void(float)> drawHelpBottom;
    std::function<void(float)> updateAndDrawUi;
    std::function<void(float)> drawHelpTop;
    std::function<void()> drawHeldWidget;
    // ui_drawUI and ui_maxTextEventsShown, for the message texts.
    std::function<bool()> drawsUi;
    std::function<int()> maxTextEventsShown;

    // The client fills these (EntityDrawing::attach): ClientFrontEnd::isActive,
    // the local player's place, the client game's started flag, the entity
    // passes, and the way back to the main menu after a lost display.
    std::function<bool()> isGameStarted;
    std::function<bool()> isClientActive;
    // False when there is no local player.
    std::function<bool(Position&)> getPlayerPosition;
    std::function<bool()> isPaused;
    // The local player's model and scale, for the fade of what stands in its way.
    std::function<const ModelResource*(float&)> getPlayerModel;
    std::function<void()> drawEntities;
    std::function<void()> drawEntityOverlays;
    std::function<void()> returnToMainMenu;

    // The maps fill these (maps::startUp): WorldMap::update, isOpen, draw; MiniMap::draw; the
    // explored value of a point for the lights; new textures after the display restarted.
    std::function<void()> updateWorldMap;
    std::function<bool()> isWorldMapOpen;
    std::function<void()> drawWorldMap;
    std::function<void()> drawMiniMap;
    std::function<float(const Position&)> getExploredValue;
    std::function<void()> recreateMapTextures;

    // The editors fill these (editors::startUp): whether each runs, the model
    // editor's update with the client's frame time, and both draws.
    std::function<bool()> isAreaEditorActive;
    std::function<bool()> isModelEditorActive;
    std::function<void(float)> updateEditors;
    std::function<void()> drawEditors;

    // EffectSystem::draw, installed by EffectSystem::attachToFrame.
    std::function<void()> drawEffects;

    // The console panel's draw, installed by console_panel::attach.
    std::function<void()> drawConsole;

    // The client game's line of sight: whether it is on, the strict grid's
    // answer (the sight grid) and the blended lenient visibility (the lights).
    std::function<bool(const Position&)> isPositionVisible;
    std::function<bool()> usesLineOfSight;
    std::function<float(const Position&)> getVisibility;
};

// Calls f when it is set; otherwise answers fallback.
template <typename R, typename... A, typename... B>
R askFrameSystem(const std::function<R(A...)>& f, R fallback, B&&... args)
{
    return f ? f(std::forward<B>(args)...) : fallback;
}

template <typename... A, typename... B>
void runFrameSystem(const std::function<void(A...)>& f, B&&... args)
{
    if (f)
        f(std::forward<B>(args)...);
}
