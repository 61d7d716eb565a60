#pragma once
// The frame's entity passes: every replica queues its model through one
// ModelDrawing over the renderer's surface list, and draws its overlay in
// the interface pass. Attached to the graphics system's frame hooks.

#include <memory>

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
    // The surface list is made again with the display: the model drawing follows it.
    ModelDrawing* modelDrawing();

    GraphicsSystem& graphics_;
    std::unique_ptr<ModelDrawingEnvironment> environment_;
    std::unique_ptr<ModelDrawing> drawing_;
    RenderSurfaceQueue* queue_ = nullptr;
};
