// The entity passes of the frame.

#include "client/EntityDrawing.h"

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "render/GraphicsSystem.h"

namespace {

std::unique_ptr<EntityDrawing> attached;

// Places queued models with the renderer's camera.
class CameraModelEnvironment : public ModelDrawingEnvironment {
public:
    explicit CameraModelEnvironment(GraphicsSystem& graphics) : graphics_(graphics) {}

    void loadModelView(const Position3& position, const Matrix3x3& rotation, bool shadow,
                       const Position3& /*light*/) override
    {
        // LATER(lighting): a shadow is flattened onto the ground from the light; nothing queues one yet.
        (void)shadow;
        Matrix4x4 matrix;
        graphics_.buildModelMatrix(renderVector(position), rotation, matrix);
        graphics_.loadMatrix(matrix);
    }
    void loadWorldModelView() override { graphics_.loadWorldModelView(); }
    bool shouldCullModel(const ModelResource* model, const Position3& position, int animation, float frame,
                         float scale, const Matrix3x3& rotation) override
    {
        return graphics_.shouldCullModel(model, renderVector(position), animation, int(frame), scale, &rotation);
    }

private:
    Vector3 renderVector(const Position3& position) const
    {
        Position3 p = position;
        const Position& target = graphics_.getCameraTarget();
        if (target.level >= 0 && p.level >= 0 && p.level != target.level)
            p.convertToLevel(target.level);
        return Vector3(p.x, p.y, p.z);
    }

    GraphicsSystem& graphics_;
};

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
    attached = std::make_unique<EntityDrawing>(*graphics);
    graphics->frameSystems().drawEntities = [] {
        if (attached)
            attached->drawEntities();
    };
    graphics->frameSystems().drawEntityOverlays = [] {
        if (attached)
            attached->drawEntityOverlays();
    };
}

void EntityDrawing::detach()
{
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        graphics->frameSystems().drawEntities = nullptr;
        graphics->frameSystems().drawEntityOverlays = nullptr;
    }
    EntityClient::setModelDrawing(nullptr);
    attached.reset();
}

EntityDrawing* EntityDrawing::instance() { return attached.get(); }

EntityDrawing::EntityDrawing(GraphicsSystem& graphics)
    : graphics_(graphics), environment_(std::make_unique<CameraModelEnvironment>(graphics))
{
}

EntityDrawing::~EntityDrawing()
{
    if (EntityClient::getModelDrawing() == drawing_.get())
        EntityClient::setModelDrawing(nullptr);
}

ModelDrawing* EntityDrawing::modelDrawing()
{
    RenderSurfaceQueue* queue = graphics_.getRenderSurfaces();
    if (queue != queue_) {
        drawing_.reset();
        queue_ = queue;
        if (queue)
            drawing_ = std::make_unique<ModelDrawing>(*queue, *environment_);
    }
    return drawing_.get();
}

void EntityDrawing::drawEntities()
{
    ModelDrawing* drawing = modelDrawing();
    if (!drawing)
        return;
    drawing->clear();
    drawing->settings.shadowType = graphics_.getShadowType();
    drawing->settings.drawModel = true;
    EntityClient::setModelDrawing(drawing);
    forEachReplica([](EntityClient& entity) { entity.renderModel(); });
}

void EntityDrawing::drawEntityOverlays()
{
    forEachReplica([](EntityClient& entity) { entity.drawOverlay(); });
}
