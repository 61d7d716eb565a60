#pragma once
// The client's part of the frame: whether the game has started, where the
// local player stands (the camera follows it), and the entity passes: every
// replica queues its model through the renderer's ModelDrawing and draws
// its overlay in the interface pass. Attached to the graphics system's
// frame hooks.

#include "render/ModelSurfaces.h"

class GraphicsSystem;

class EntityDrawing {
public:
    // Installs the two frame passes into the graphics system (when there is one).
    static void attach();
    static void detach();
    static EntityDrawing* instance();

    explicit EntityDrawing(GraphicsSystem& graphics);
    ~EntityDrawing();

    // The model pass: every replica of the client game and the local player.
    void drawEntities();
    // The interface pass: floating texts and bars.
    void drawEntityOverlays();

private:
    GraphicsSystem& graphics_;
};
