// Picking: the UI-space box of an entity, the entity under a point of the
// UI space, and the hover entity of the frame.

#include <algorithm>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "editor/Editor.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelFiles.h"
#include "render/model/ModelResource.h"
#include "rules/GameRules.h"

namespace {

constexpr float emptyBox = 10000.0f;

// The one box corner list both the box and its test read: x from first to second, y likewise.
struct ScreenBox {
    Vector2 first{emptyBox, -emptyBox};
    Vector2 second{-emptyBox, emptyBox};

    void grow(const Vector2& p)
    {
        first.x = std::min(first.x, p.x);
        first.y = std::max(first.y, p.y);
        second.x = std::max(second.x, p.x);
        second.y = std::min(second.y, p.y);
    }

    bool contains(float x, float y) const { return first.x <= x && x <= second.x && second.y <= y && y <= first.y; }
    Vector2 centre() const { return {(first.x + second.x) * 0.5f, (first.y + second.y) * 0.5f}; }
};

}  // namespace

float ClientFrontEnd::getPickWeight(const EntityClient& entity)
{
    if (entity.getAlpha() <= 0.0f)
        return 0.0f;
    return entity.isGroundItem() ? 0.75f : 1.0f;
}

Position ClientFrontEnd::getPlayerPosition() const
{
    // While the area editor runs the player stands nowhere.
    if (!active || !player || (Editor::instance() && Editor::instance()->isActive()))
        return Position(-1, Vector2(0.0f, 0.0f));
    return player->getPosition();
}

void ClientFrontEnd::getEntityScreenBox(const EntityClient* entity, Vector2& first, Vector2& second) const
{
    ScreenBox box;
    first = box.first;
    second = box.second;
    if (!entity)
        return;
    // A replica that has no model at hand (the starter content's ground items
    // name none), or whose model has no frames for its animation (a chest or a
    // stash that never moves), is measured at its place, so it stays clickable.
    SelectionModel selection;
    const bool modelled = entity->getSelectionModel(selection);
    const Animation* animation = modelled ? selection.model->getAnimation(entity->animation) : nullptr;
    if (!modelled)
        selection.place = Position3(entity->getPosition());
    const AnimationResource* frames = animation ? animation->getAnimationResource() : nullptr;
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    const float zoom = graphics ? graphics->getZoom(false) : 1.0f;
    const float a = entity->selectSize.x * 0.5f / (zoom > 0.0f ? zoom : 1.0f);
    const float b = entity->selectSize.y * 0.5f / (zoom > 0.0f ? zoom : 1.0f);
    if (a != 0.0f || b != 0.0f) {
        const float top = b * getVerticalRatio();
        for (int corner = 0; corner < 8; ++corner)
            box.grow(worldToScreenWithHeight(
                selection.place + Vector3(corner & 1 ? a : -a, corner & 2 ? a : -a, corner & 4 ? top : 0.0f), true));
    } else if (frames) {
        // The frame's bounds, scaled and turned as the model is drawn.
        const int frame = int(entity->frame);
        const float scale = selection.scale * entity->selectSizeMult;
        const Vector3 low = frames->getFrameBoundsMin(frame) * scale;
        const Vector3 high = frames->getFrameBoundsMax(frame) * scale;
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 local(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z);
            box.grow(worldToScreenWithHeight(selection.place + selection.rotation.transposeMultiply(local), true));
        }
    } else {
        // No model, or its animation's file is still loading: the place, which
        // the smallest selection size below widens.
        box.grow(worldToScreenWithHeight(selection.place, true));
    }
    const GameRules* rules = GameRules::instance();
    const float minimum = rules ? rules->MinSelectionSize : 0.0f;
    const Vector2 centre = box.centre();
    if (box.second.x - box.first.x < minimum) {
        box.first.x = centre.x - minimum * 0.5f;
        box.second.x = centre.x + minimum * 0.5f;
    }
    if (box.first.y - box.second.y < minimum) {
        box.first.y = centre.y + minimum * 0.5f;
        box.second.y = centre.y - minimum * 0.5f;
    }
    first = box.first;
    second = box.second;
}

EntityClient* ClientFrontEnd::pickEntity(int x, int y, const EntityClient* ignoreEntity, bool allowDead) const
{
    if (!active)
        return nullptr;
    const GameClient* game = GameClient::instance();
    if (!game)
        return nullptr;
    if (player)
        allowDead = allowDead && player->hasDeadBodySkill();
    const bool ignoringPlayer = player && ignoreEntity == player;
    const bool petsClickable = askInputTaker(takers.canClickOnPets, true);
    const bool itemsByTextOnly = askInputTaker(takers.pickupItemsOnlyByText, false);
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    const float px = float(x);
    const float py = float(y);

    EntityClient* best = nullptr;
    float bestWeight = 0.0f;
    float bestDistance = 0.0f;
    for (int number = 0; number < GameClient::maxEntities; ++number) {
        EntityClient* entity = game->getEntity(number);
        if (!entity || entity == ignoreEntity)
            continue;
        if (ignoringPlayer && number == player->entityNumber)
            continue;
        if (entity->isPet() && !petsClickable)
            continue;
        if (entity->isDead() && (!allowDead || !entity->isActorKind()))
            continue;
        if (PlayerClient::getInteractionKind(entity, false, false) == Interaction::None)
            continue;
        if (itemsByTextOnly && entity->isGroundItem())
            continue;
        const Position& at = entity->getPosition();
        if (graphics) {
            // Culling asks about the model's frames; one without a model, or without frames
            // for its animation, is measured at its place.
            const Matrix3x3 rotation = entity->getOrientation();
            const ModelResource* model = entity->getModelResource();
            if (model && model->getAnimation(entity->animation) &&
                graphics->shouldCullModelAt(model, Position3(at), entity->animation, int(entity->frame),
                                            entity->getScale(), &rotation))
                continue;
            if (graphics->isBehindCamera(Vector3(at.x, at.y, 0.0f)))
                continue;
        }
        ScreenBox box;
        getEntityScreenBox(entity, box.first, box.second);
        if (!box.contains(px, py))
            continue;
        const float weight = getPickWeight(*entity);
        if (weight <= 0.0f || weight < bestWeight)
            continue;
        const Vector2 centre = box.centre();
        const float distance = (centre.x - px) * (centre.x - px) + (centre.y - py) * (centre.y - py);
        if (best && weight == bestWeight && distance >= bestDistance)
            continue;
        best = entity;
        bestWeight = weight;
        bestDistance = distance;
    }
    return best;
}

void ClientFrontEnd::updateHoverEntity()
{
    int x = 0;
    int y = 0;
    if (const InputSystem* input = InputSystem::instance())
        input->getMousePosition(&x, &y);
    hoverEntity = pickEntity(x, y, player ? player->getPickIgnoreEntity() : nullptr, true);
}

EntityClient* ClientFrontEnd::getHoverEntity() const
{
    return hoverEntity.get();
}
