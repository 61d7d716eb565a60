// Drawing a replica: its transforms and those of the tags of its model and
// of its body items, the model pass (the model, its shadow, its hover
// outline, the body items with their glow, the overhead icon), the fade-in
// that restarts while it is invisible, the overlay bars, and what the local
// player can do with it (the interaction type behind cursor and click).

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "quests/QuestDefinition.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/ModelSurfaces.h"
#include "render/ScreenDrawing.h"
#include "render/Shader.h"
#include "render/model/ModelResource.h"
#include "render/model/ModelText.h"
#include "rules/CharacterClass.h"
#include "rules/GameRules.h"
#include "ui/UISystem.h"
#include "world/Level.h"
#include "world/World.h"

// Turns the client's copy of an entity into queued models, screen overlays, tooltip text and
// answers about how the player may deal with it. draw() builds one ModelPlacement in the pose
// found by the transform methods, then queues copies of it for outline, status effects and shadow,
// and queueBodyItems() hangs the items on the body's tags with the same alpha and outline choice.
// The queue is this static pointer, shared by the entities and null at first, so it is tested
// before models are added. getInteractionType() is the centre of the second half: isEnemy() asks
// it, and health bar colours, map colours and tooltip lines rest on isEnemy().
ModelDrawing* EntityClient::modelDrawing = nullptr;

namespace {

// An alpha of exactly 0.4 still gets a health bar. Doors and the local player's own entity are
// decided by other tests in getOverlayBars and ignore this limit.
constexpr float minHealthBarAlpha = 0.4f;

// Projected shadows fall from the sun over the entity, or over what carries it.
bool castsProjectedShadow(int shadowType)
{
    // Relies on the order of the enumerators: Projected and whatever is numbered above it count,
    // so a shadow type added behind it is treated as projected too.
    return shadowType >= int(ShadowType::Projected);
}

// The body's mesh surface of that skin surface id, queued again with the shader.
void queueGlowingSurface(ModelDrawing& drawing, const ModelResource& body, const ModelPlacement& placement,
                         int modelIndex, int surfaceId, Shader* shader)
{
    const MeshResource* mesh = body.getMesh();
    if (!mesh || surfaceId < 0)
        return;
    // The first surface with the id wins and ends the search. modelIndex must be the index
    // addModel gave for this same body, since the surface is queued as a part of that model; an id
    // that is not in the mesh queues nothing.
    for (int i = 0; i < mesh->getNumSurfaces(); ++i)
        if (const MeshSurface* surface = mesh->getSurface(i); surface && surface->id == surfaceId) {
            ModelPlacement glowing = placement;
            glowing.shaderOverride = shader;
            drawing.addModelSurface(glowing, i, modelIndex, 0);
            return;
        }
}

// Looks one step up the attachment, so a carried entity is lit from the same sun position as its
// direct carrier. Without a lighting system the light falls back to the ground position itself.
Position3 shadowLightOf(const EntityClient& entity)
{
    const EntityClient* parent = entity.getParent();
    const LightingSystem* lighting = LightingSystem::instance();
    const Position& under = parent ? parent->getPosition() : entity.getPosition();
    return lighting ? lighting->getSunPosition(under) : Position3(under);
}

// An option of the interface through its getter; without the interface, the
// user variable itself, and everything shows while that is not registered.
bool uiOption(bool (UISystem::*getter)() const, const char* name)
{
    if (const UISystem* ui = UISystem::instance())
        return (ui->*getter)();
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    UserVar* var = vars ? vars->find(name, String(), false) : nullptr;
    return !var || var->getBool();
}

// Null covers an invalid handle, a resource that is not loaded and a resource of another type. The
// outline, glow and effect passes are skipped on null, so the model is then drawn plain.
Shader* shaderOf(const ResourceHandle& handle)
{
    return handle.isValid() && handle.isLoaded() ? dynamic_cast<Shader*>(handle.getResource()) : nullptr;
}

ModelResource* modelOf(const ResourceHandle& handle)
{
    return handle.isValid() && handle.isLoaded() ? dynamic_cast<ModelResource*>(handle.getResource()) : nullptr;
}

// Asks the first covenant's replica about the second. Without a game or a replica the answer is
// peace, which leads the colour methods below to orange rather than red.
bool atWar(int covenant, int other)
{
    GameClient* game = GameClient::instance();
    CovenantClient* replica = game ? game->getCovenant(covenant, false) : nullptr;
    return replica && replica->isAtWarWith(other);
}

// Where a point at a height over the entity's place falls on the interface's screen.
Vector2 overlayAnchor(const Position& place, float height)
{
    Position3 raised(place);
    // The height replaces z instead of being added to it, so the caller passes the full height
    // over the level and the entity's own height plays no part.
    raised.z = height;
    if (const ClientFrontEnd* front = ClientFrontEnd::instance())
        return front->worldToScreenWithHeight(raised, true);
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics ? graphics->worldToScreen(Vector3(place.x, place.y, height)) : Vector2();
}

// The entity under the pointer.
EntityClient* hoverEntity()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getHoverEntity() : nullptr;
}

// Whether the client game draws the Head slot of this replica.
bool drawsHelmet(const EntityClient& entity)
{
    const GameClient* game = GameClient::instance();
    // The game's helmet choice applies to the local player's own entity; other replicas show their
    // Head item whatever it says.
    return !entity.isLocalPlayerEntity() || !game || game->drawsHelmet(&entity);
}

}  // namespace

// ---------------------------------------------------------------- transforms

ModelResource* EntityClient::getModelResource() const
{
    // The index is tested besides the handle: at -1 the entity has no model, even if the handle
    // still holds a loaded one.
    return model == -1 ? nullptr : modelOf(modelReference);
}

// Picks the model that stands for the entity when it is selected. For a ground item that is the
// item hanging on the body's hand tag, not the body that carries it. The out parameter is written
// only on success, so after false it holds what the caller put there.
bool EntityClient::getSelectionModel(SelectionModel& out) const
{
    const ModelResource* body = getModelResource();
    if (!body)
        return false;
    if (hasGroundItemModel()) {
        const VisibleItem& item = visibleItems[int(EquipedLocation::HandPrimary)];
        const ModelResource* itemModel = modelOf(item.model);
        const int tag = body->findBoneOrTag(item.tagName);
        if (!itemModel || tag == -1)
            return false;
        out.model = itemModel;
        out.scale = getGroundItemScale();
        getTagTransform(tag, out.place, out.rotation);
        return true;
    }
    out.model = body;
    out.scale = getScale();
    out.place = Position3(getPosition());
    // The body is placed at floor level here, unlike getTransformAt, which puts the entity's
    // height into z.
    out.place.z = 0.0f;
    out.rotation = getOrientation();
    return true;
}

// An explicit orientation wins over the facing. Otherwise the matrix is built with forward, right
// and up as rows 0, 1 and 2, the layout the tag maths and the showTags axes work with.
Matrix3x3 EntityClient::getOrientation() const
{
    if (hasOrientation)
        return orientation;
    Vector3 forward, right, up;
    // The mask keeps the low three bits, so the facing wraps round eight directions: 9 becomes 1
    // and -1 becomes 7.
    Math::getDirectionAxes(forward, right, up, GridDirection(facing & 7));
    Matrix3x3 rotation;
    rotation.setRow(0, forward);
    rotation.setRow(1, right);
    rotation.setRow(2, up);
    return rotation;
}

// Calls getTagTransformAt on the parent, which calls back here one level deeper, so a chain of
// attachments is resolved from its outermost carrier inwards. The depth limit ends a chain that
// loops: at maxAttachDepth the entity counts as unattached and uses its own position. A fake
// attachment does so from the start.
void EntityClient::getTransformAt(int depth, Position3& place, Matrix3x3& rotation) const
{
    const EntityClient* parent = fakeAttach || depth >= maxAttachDepth ? nullptr : getParent();
    if (parent) {
        parent->getTagTransformAt(depth + 1, attachTag, place, rotation);
        return;
    }
    place = Position3(position);
    place.z = height;
    rotation = getOrientation();
}

// Starts from the entity's own transform and replaces it once the tag has been found. With tag -1,
// no loaded model or a failed lookup the entity's transform stays, so callers get a usable place
// in each case. Animation, frame and blend values match those draw() puts in the placement, which
// keeps attached things on the visible pose.
void EntityClient::getTagTransformAt(int depth, int tagIndex, Position3& place, Matrix3x3& rotation) const
{
    getTransformAt(depth, place, rotation);
    const ModelResource* resource = getModelResource();
    if (tagIndex == -1 || !resource)
        return;
    Position3 tagPlace;
    Matrix3x3 tagRotation;
    if (resource->getTagPosition(place, rotation, tagIndex, animation, frame, getScale(), getBlendAnimation(),
                                 previousFrame, tagPlace, tagRotation))
        place = tagPlace, rotation = tagRotation;
}

// The index returned belongs to the item's model, not to the body's. It is -1 as well when the
// body lacks the tag the item hangs on, because the item has no place on the body then.
int EntityClient::getAttachmentTagIndex(int slot, const String& tagName) const
{
    if (slot < 0 || slot >= visibleItemCount)
        return -1;
    const VisibleItem& item = visibleItems[slot];
    const ModelResource* body = getModelResource();
    const ModelResource* itemModel = modelOf(item.model);
    if (!body || !itemModel || body->findBoneOrTag(item.tagName) == -1)
        return -1;
    return itemModel->findBoneOrTag(tagName);
}

void EntityClient::getAttachmentTagTransform(int slot, int tagIndex, Position3& place, Matrix3x3& rotation) const
{
    const ModelResource* body = getModelResource();
    const VisibleItem* item = slot >= 0 && slot < visibleItemCount ? &visibleItems[slot] : nullptr;
    const ModelResource* itemModel = item ? modelOf(item->model) : nullptr;
    const int bodyTag = body && itemModel ? body->findBoneOrTag(item->tagName) : -1;
    // Covers a slot out of range, a model that is not loaded and a tag the body lacks. The caller
    // then gets the entity's own transform, so an effect meant for the item starts at the entity.
    if (bodyTag == -1) {
        getTransform(place, rotation);
        return;
    }
    // Two steps: the first puts the item on the body's tag, the second goes from there to the tag
    // on the item. place and rotation are input and result of the second, so the order cannot
    // change. The item is taken at animation 0, frame 0 and without blending.
    getTagTransform(bodyTag, place, rotation);
    Position3 tagPlace;
    Matrix3x3 tagRotation;
    if (itemModel->getTagPosition(place, rotation, tagIndex, 0, 0.0f, item->scale, -1, 0.0f, tagPlace, tagRotation))
        place = tagPlace, rotation = tagRotation;
}

void EntityClient::getWeaponTagTransform(Position3& place, Matrix3x3& rotation) const
{
    const ModelResource* body = getModelResource();
    const String& tag = visibleItems[int(EquipedLocation::HandPrimary)].tagName;
    // Without a body the tag is -1, which makes getTagTransform answer with the entity's own
    // transform.
    getTagTransform(body ? body->findBoneOrTag(tag) : -1, place, rotation);
}

// ---------------------------------------------------------------- the model pass

Skin* EntityClient::getDrawnSkin()
{
    Skin* entrySkin = skinHandle.isValid() && skinHandle.isLoaded() ? dynamic_cast<Skin*>(skinHandle.getResource())
                                                                    : nullptr;
    const bool replaced = std::any_of(skinSurfaceTextures.begin(), skinSurfaceTextures.end(),
                                      [](const String& texture) { return !texture.empty(); });
    // Once no surface is replaced, the private copy is dropped together with its base pointer, so
    // a later replacement starts from a fresh copy. The result may be null when the entry has no
    // loaded skin.
    if (!replaced) {
        skinOverride.reset();
        skinOverrideBase = nullptr;
        return entrySkin;
    }
    const ModelResource* modelResource = getModelResource();
    const Skin* base = entrySkin ? entrySkin : modelResource ? modelResource->getSkin() : nullptr;
    if (!base)
        return entrySkin;
    // This runs on each draw, so the copy is rebuilt only when the base skin or the list of
    // textures differs from the last build. The entity owns the copy, and the pointer handed out
    // is good until the replacements are cleared.
    if (!skinOverride || skinOverrideBase != base || skinOverrideTextures != skinSurfaceTextures) {
        if (!skinOverride)
            skinOverride = std::make_unique<Skin>();
        // Copying the whole base first also undoes the replacements of the previous build. Without
        // it a surface whose texture has since become empty would keep its old shader. The
        // position in the texture list is the surface number.
        skinOverride->copyFrom(*base);
        for (int surface = 0; surface < skinSurfaceTextures.count(); ++surface)
            if (!skinSurfaceTextures[size_t(surface)].empty())
                skinOverride->setSurfaceShaderByName(surface, skinSurfaceTextures[size_t(surface)]);
        skinOverrideBase = base;
        skinOverrideTextures = skinSurfaceTextures;
    }
    return skinOverride.get();
}

void EntityClient::renderModel()
{
    // The HideModel flag is tested here and not in draw(), so a caller that uses draw() directly
    // with its own place still gets the model.
    if (flags & EntityFlags::HideModel)
        return;
    Position3 place;
    Matrix3x3 rotation;
    getTransform(place, rotation);
    draw(place, rotation);
}

void EntityClient::draw(const Position3& place, const Matrix3x3& rotation)
{
    // Read once and handed on, so the body, its outline, its effects and its items share one alpha
    // within the frame. The fade-in is restarted before the draw-player setting is looked at.
    const float shownAlpha = getAlpha();
    if (shownAlpha <= 0.0f) {
        // Out of sight or faded out: it fades in again when it comes back.
        if (!fadingIn)
            restartFadeIn();
        return;
    }
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (isLocalPlayerEntity() && graphics && !graphics->getDrawPlayer())
        return;
    ModelResource* resource = getModelResource();
    const int shadowType = graphics ? graphics->getShadowType() : 0;
    const EntityClient* hovered = hoverEntity();
    // isHovered() also holds for the direct carrier and the direct attachments of the entity under
    // the pointer, so the connected pieces light up together. A secret entity gets no outline,
    // which would give it away.
    const bool outlined = hovered && isHovered() && !isSecret && highlightOnHover;

    // The template for the whole pass. The copies for outline, effects and shadow start from it
    // and change just their own fields; a new pose field set here therefore reaches them too, and
    // they stay congruent with the body.
    ModelPlacement placement;
    placement.entity = this;
    placement.model = resource;
    placement.skin = getDrawnSkin();
    placement.animation = animation;
    placement.framePosition = frame;
    placement.blendAnimation = getBlendAnimation();
    placement.blendFrame = previousFrame;
    placement.position = place;
    placement.rotation = rotation;
    placement.facing = facing;
    placement.scale = getScale();
    placement.fullyLit = inUiView;
    placement.alpha = shownAlpha;
    placement.surfaceMask = &surfaceMask;

    // An animation of -1 means there is no pose to draw. queueBodyItems tests the same three
    // conditions itself, so body and items are queued or left out together.
    const bool queued = modelDrawing && resource && animation != -1;
    int bodyIndex = -1;
    if (queued) {
        // The body goes in first because its index is needed later, when queueBodyItems queues
        // glowing surfaces of this very model.
        bodyIndex = modelDrawing->addModel(placement);
        if (outlined)
            if (Shader* outline = graphics ? shaderOf(graphics->getOutlineTexture(int(getMapColorType()))) : nullptr) {
                ModelPlacement copy = placement;
                copy.shaderOverride = outline;
                modelDrawing->addModel(copy);
            }
        queueVictimShaders(placement, false);
    }

    // The simple shadow is a ground decal and needs no queued model, while the projected one is
    // the model itself queued again as a shadow. It is copied from the untouched template, so no
    // outline shader gets into it.
    if (drawShadow && !isHidden() && graphics) {
        if (shadowType == int(ShadowType::Simple))
            graphics->addGroundDecal(graphics->getNamedTexture(5), place, 32.0f, Color(int(ColorType::Black)), 0.5f);
        else if (castsProjectedShadow(shadowType) && queued) {
            ModelPlacement shadow = placement;
            shadow.shadow = true;
            shadow.shadowLight = shadowLightOf(*this);
            modelDrawing->addModel(shadow);
        }
    }

    queueBodyItems(queued ? &placement : nullptr, bodyIndex, placement.scale, shownAlpha, outlined, shadowType);

    // showTags: the three axes of every bone and tag, red, green and blue.
    if (graphics && resource && modelDrawing && graphics->getShowTags() != 0) {
        constexpr float axisLength = 8.0f;
        const Color axisColors[3] = {Color(1.0f, 0.0f, 0.0f), Color(0.0f, 1.0f, 0.0f), Color(0.0f, 0.0f, 1.0f)};
        for (int tag = 0; tag < resource->getNumBonesAndTags(); ++tag) {
            Position3 at;
            Matrix3x3 axes;
            getTagTransform(tag, at, axes);
            // Tag places are in world coordinates and the debug lines want render coordinates, so
            // the origin is converted first. The axis rows are then added at a length of 8.
            const Vector3 origin = modelDrawing->environment().toRenderVector(at);
            for (int axis = 0; axis < 3; ++axis)
                graphics->drawDebugLine3D(origin, origin + axes.getRow(axis) * axisLength, axisColors[axis]);
        }
    }

    if (const ResourceHandle* icon = getOverheadIcon(); icon && !isDead() && drawIcons && graphics)
        if (RenderSurfaceQueue* surfaces = graphics->getRenderSurfaces()) {
            const GameRules* rules = GameRules::instance();
            // Without rules the icon has size 1 and full opacity. The body's own alpha is not used
            // for it.
            const float size = rules ? rules->OverHeadIconSize : 1.0f;
            // Over the place the body is drawn at, which may stand above the level's floor.
            Position3 raised = place;
            raised.z += iconHeight;
            surfaces->addParticleSurface(raised, 0.0f, size, size, Color(1.0f, 1.0f, 1.0f),
                                         rules ? rules->OverHeadIconAlpha : 1.0f, shaderOf(*icon), 0.0f, false);
        }
}

// Goes through the visible item slots and hangs each loaded item model on the body's tag. An item
// may add up to four kinds of extra copies: shadow, outline, glow and effect shaders.
// bodyPlacement and bodyIndex serve the slots without a model, whose glow is put on the body's own
// surface.
void EntityClient::queueBodyItems(const ModelPlacement* bodyPlacement, int bodyIndex, float entityScale,
                                  float shownAlpha, bool outlined, int shadowType)
{
    const ModelResource* body = getModelResource();
    if (!modelDrawing || !body || animation == -1)
        return;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    const GameClient* game = GameClient::instance();
    const bool colorCoded = !game || game->colorCodesEquipment();
    for (int slot = 0; slot < visibleItemCount; ++slot) {
        if (slot == int(EquipedLocation::Head) && !drawsHelmet(*this))
            continue;
        const VisibleItem& item = visibleItems[slot];
        ModelResource* itemModel = modelOf(item.model);
        // Glow kinds 5 to 8 glow, both ends included; others do not. Without a game client the
        // colour coding counts as switched on.
        const bool glows = colorCoded && item.glowKind >= 5 && item.glowKind <= 8;
        if (!itemModel) {
            // Worn on the body itself: the class's body surface for the slot glows instead.
            if (glows && bodyPlacement && bodyIndex >= 0 && characterClass && graphics)
                if (Shader* glow = shaderOf(graphics->getGlowTexture(item.glowKind)))
                    queueGlowingSurface(*modelDrawing, *body, *bodyPlacement, bodyIndex,
                                        characterClass->getEquipSurface(EquipedLocation(slot)), glow);
            continue;
        }
        const int bodyTag = body->findBoneOrTag(item.tagName);
        // The item has to be skipped here: getTagTransform answers -1 with the entity's own
        // transform, so it would otherwise be drawn at the origin of the body.
        if (bodyTag == -1)
            continue;
        ModelPlacement placement;
        placement.model = itemModel;
        placement.animation = 0;
        placement.alpha = shownAlpha;
        // Item and entity scale multiply, so an item of scale 0.5 on an entity of scale 2 is drawn
        // at 1.
        placement.scale = item.scale * entityScale;
        placement.fullyLit = inUiView;
        getTagTransform(bodyTag, placement.position, placement.rotation);
        modelDrawing->addModel(placement);
        // Items cast projected shadows only. The simple decal that draw() puts under the body
        // serves for the items as well.
        if (drawShadow && !isHidden() && castsProjectedShadow(shadowType)) {
            ModelPlacement shadow = placement;
            shadow.shadow = true;
            shadow.shadowLight = shadowLightOf(*this);
            modelDrawing->addModel(shadow);
        }
        if (outlined && graphics)
            if (Shader* outline = shaderOf(graphics->getOutlineTexture(int(getMapColorType())))) {
                ModelPlacement copy = placement;
                copy.shaderOverride = outline;
                modelDrawing->addModel(copy);
            }
        if (glows && graphics)
            if (Shader* glow = shaderOf(graphics->getGlowTexture(item.glowKind))) {
                ModelPlacement copy = placement;
                copy.shaderOverride = glow;
                modelDrawing->addModel(copy);
            }
        // Given the plain placement rather than one of the copies, so no outline or glow shader is
        // carried over. The flag limits it to the effects that reach equipment.
        queueVictimShaders(placement, true);
    }
}

void EntityClient::queueVictimShaders(const ModelPlacement& placement, bool equipment)
{
    // The replica's own effects, and its parent's that reach the entities
    // attached to it; on a body item only those that reach the equipment.
    const EntityClient* parent = getParent();
    // The cast gives both elements of the list the same type, without which the loop does not
    // compile. Each effect that qualifies adds a full copy of the model, so two effects mean two
    // layers. The queue is not tested here: both callers have done so before.
    for (const EntityClient* holder : {static_cast<const EntityClient*>(this), parent}) {
        if (!holder)
            continue;
        for (const StatusEffectClient* effect : holder->statusEffects) {
            if ((holder != this && !effect->victimShaderOnChild) || (equipment && !effect->victimShaderOnEquipment))
                continue;
            if (Shader* victim = shaderOf(effect->victimShader)) {
                ModelPlacement copy = placement;
                copy.shaderOverride = victim;
                modelDrawing->addModel(copy);
            }
        }
    }
}

// Hands out a pointer to a handle owned by the entity or by the covenant's replica, not a copy, so
// it should be used at once and not kept. Null means no icon.
const ResourceHandle* EntityClient::getOverheadIcon() const
{
    // Without a covenant the quests decide, and the order sets the priority: something to finish
    // comes before a quest on offer.
    if (covenantId == -1) {
        if (hasDeliveryOrQuestForPlayer())
            return &questCompletedIcon;
        if (hasQuestForPlayer())
            return &questAvailableIcon;
        const float shown = getAlpha();
        // hasDeliveryOrQuestForPlayer() answers false for a fully visible entity that waits for
        // rescue, a delivery or an escort, so these cases are picked up here. A quest on offer has
        // already won by then.
        if (isAwaitingRescue() || (canReceiveDelivery && shown >= 1.0f) ||
            (canBeEscorted && !(flags & EntityFlags::Escorted)))
            return &questCompletedIcon;
        return nullptr;
    }
    // Another covenant's member shows that covenant's banner.
    const ClientFrontEnd* front = ClientFrontEnd::instance();
    const PlayerCovenantClient* own = front ? front->getPlayerCovenant() : nullptr;
    GameClient* game = GameClient::instance();
    CovenantClient* covenant = game ? game->getCovenant(covenantId, false) : nullptr;
    // The player's own covenant shows no banner. While the player's covenant is not known, the
    // banner of a known covenant is shown.
    if (!covenant || (own && own->index == covenantId))
        return nullptr;
    // Must come before bannerShader is read. The result is dropped because the caller wants the
    // handle, whose index then tells whether there is a banner.
    covenant->getBannerShader();
    return covenant->bannerShader.getIndex() >= 0 ? &covenant->bannerShader : nullptr;
}

// ---------------------------------------------------------------- the overlay

void EntityClient::drawOverlay()
{
    // One sight test covers the three parts, and it includes the carriers: an attachment loses its
    // overlay when what carries it is out of sight.
    if (!isInLineOfSight())
        return;
    drawDamageEvents();
    drawHealthBar();
    drawName();
}

// Works out the bars without drawing them, so the layout depends only on the anchor, the zoom and
// the entity's state. The list is cleared first, and false means it stayed empty.
bool EntityClient::getOverlayBars(const Vector2& anchor, float zoom, Array<OverlayBar>& out) const
{
    out.clear();
    bool healthBar = false;
    if (isLocalPlayerEntity())
        healthBar = uiOption(&UISystem::getShowPlayerHealthBar, "ui_playerHealthBar");
    else if (getEntryType() == DatabaseEntryType::Door)
        healthBar = solid && attachParent == -1;
    else
        healthBar = getAlpha() >= minHealthBarAlpha && !isHidden() && !(flags & EntityFlags::TakeNoDamage) &&
                    ((health >= 1 && health < maxHealth) || isOtherHumanPlayer());
    const bool powerBar = isOtherHumanPlayer();
    const bool timer = timerElapsed > 0.0f && timerDuration > 0.0f && timerElapsed < timerDuration;
    if (!healthBar && !powerBar && !timer)
        return false;
    // Sizes are divided by the zoom, so at zoom 2 a bar is 15 wide and 2 high instead of 30 and 4.
    // A zoom of zero or less counts as 1, which avoids the division by zero.
    const float drawScale = zoom > 0.0f ? zoom : 1.0f;
    OverlayBar bar;
    bar.width = 30.0f / drawScale;
    bar.height = 4.0f / drawScale;
    // The anchor is the middle of the bar's upper edge, hence half the width to the left.
    bar.left = anchor.x - bar.width / 2.0f;
    bar.top = anchor.y;
    if (healthBar) {
        OverlayBar shown = bar;
        // A maximum below 1 gives a full bar instead of a division by zero.
        shown.fraction = maxHealth < 1 ? 1.0f : float(health) / float(maxHealth);
        shown.color = getHealthBarColor();
        out.push_back(shown);
    }
    if (powerBar) {
        OverlayBar shown = bar;
        shown.top += 5.0f;
        shown.fraction = maxPower <= 0 ? 1.0f : float(power) / float(maxPower);
        shown.color = ColorType::Blue;
        out.push_back(shown);
    }
    if (timer) {
        OverlayBar shown = bar;
        shown.top += 5.0f;
        shown.fraction = timerElapsed / timerDuration;
        shown.color = ColorType::White;
        out.push_back(shown);
    }
    return true;
}

float EntityClient::overheadToWorld(float overheadUnits) const
{
    const GameRules* rules = GameRules::instance();
    const float unitsPerFoot = rules ? rules->UnitsPerFoot : 0.0f;
    // Overhead units are tenths of a foot. With 16 units per foot, 22 overhead units make 22 * 16
    // / 10 = 35.2 world units. Without rules, or with a foot of zero units, the number passes
    // through unchanged.
    return unitsPerFoot > 0.0f ? overheadUnits * unitsPerFoot / 10.0f : overheadUnits;
}

void EntityClient::drawHealthBar()
{
    if (!uiOption(&UISystem::getShowInGameHealthBars, "ui_inGameHealthBars"))
        return;
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    if (!screen)
        return;
    // drawName() uses the same height, 22 overhead units above overlayHeight. Bars grow downwards
    // from this anchor and the name upwards, so the two do not cover each other; change both
    // together.
    const Vector2 anchor = overlayAnchor(position, overheadToWorld(overlayHeight + 32.0f - 10.0f));
    Array<OverlayBar> bars;
    if (!getOverlayBars(anchor, graphics->getZoom(false), bars))
        return;
    const Shader* shader = shaderOf(graphics->getNamedTexture(11));
    for (const OverlayBar& bar : bars) {
        // The black bar of full width is the background and has to be drawn first. The coloured
        // part then covers it from the left as far as the fraction goes, leaving the missing share
        // black.
        screen->drawImage(shader, bar.left, bar.top, bar.left + bar.width, bar.top + bar.height,
                          Color(int(ColorType::Black)), 1.0f, false, true, false, false);
        screen->drawImage(shader, bar.left, bar.top, bar.left + bar.width * bar.fraction, bar.top + bar.height,
                          Color(int(bar.color)), 1.0f, false, true, false, false);
    }
}

void EntityClient::drawName()
{
    if (isLocalPlayerEntity() || !uiOption(&UISystem::getShowPlayerNames, "ui_showPlayerNames"))
        return;
    String text;
    const NpcType type = npcType;
    // Among the NPCs only vendors and the three types named here carry a name over their head. For
    // anything else that is no other player the text stays empty, and the method returns before
    // drawing.
    if (isNpc && (entryIsVendor || isVendor || type == NpcType::Warmaster || type == NpcType::Apothecary ||
                  type == NpcType::Steward))
        text = getHoverText(true, false, true, false);
    else if (isOtherHumanPlayer())
        text = getHoverText(true, true, false, false);
    GraphicsSystem* graphics = GraphicsSystem::instance();
    ScreenDrawing* screen = graphics ? graphics->getScreenDrawing() : nullptr;
    if (text.empty() || !screen)
        return;
    const Vector2 anchor = overlayAnchor(position, overheadToWorld(overlayHeight + 32.0f - 10.0f));
    const Vector2 size = screen->getTextSize(FontType::SmallDefault, text);
    screen->drawText(FontType::SmallDefault, text, anchor.x - size.x / 2.0f, anchor.y - size.y,
                     Color(int(ColorType::White)), false, 1.0f);
}

// ---------------------------------------------------------------- the tooltip

void EntityClient::appendLockText(String& text, bool detailed) const
{
    const DatabaseEntry* entry = getEntry();
    // An entry whose BasicKeyChance is zero or less gets no lock line at all, rather than one that
    // says it is not locked.
    if (!entry || entry->getFloat("BasicKeyChance") <= 0.0f)
        return;
    if (!detailed)
        text += "\n$$LockedUnknown$$";
    else if (!isLocked)
        text += "\n$$LockedNo$$";
    else
        text += formatString("\n$$LockedYes$$ ($$LockPickChance$$ %.1f)", lockPickChance * 100.0f);
}

void EntityClient::appendTrapText(String& text, bool detailed) const
{
    const DatabaseEntry* entry = getEntry();
    if (!entry || entry->getFloat("TrapChance") <= 0.0f)
        return;
    if (!detailed) {
        text += "\n$$TrapUnknown$$";
        return;
    }
    Database* database = Database::instance();
    // The entry's TrapChance only says that a trap is possible; trapEntryId names the one really
    // there. With -1, or an id the database does not know, the text says there is none.
    const DatabaseEntry* trap = database && trapEntryId != -1 ? database->getEntryById(trapEntryId) : nullptr;
    if (!trap) {
        text += "\n$$TrapNone$$";
        return;
    }
    text += "\n$$TrapType$$: ";
    // The colour follows the chance that the perception is right: from 0.75 red, from 0.5 yellow,
    // below that the surrounding colour. The flag is kept because the colour is popped after the
    // percentage, and that must happen only if one was pushed.
    const bool coloured = perceptionChance >= 0.5f;
    if (coloured)
        text += ColorSystem::getColorCode(perceptionChance >= 0.75f ? ColorType::Red : ColorType::Yellow);
    text += trap->getString("Name");
    text += formatString(" (%.1f%% $$PerceptionChanceCorrect$$)", perceptionChance * 100.0f);
    if (coloured)
        text += ColorSystem::getColorCode(ColorType::Pop);
    text += formatString("\n  $$DisarmChance$$ %.1f", disarmChance * 100.0f);
}

namespace {

// A level's shown name; empty without a world.
String levelName(int level)
{
    const World* world = World::instance();
    return world ? world->getLevelName(level) : String();
}

// What a gate is called: by its definition's own naming, as a town gate, as
// a covenant's gate, by where it leads, or by the level it stands on. The
// definition's name is taken as text, never as a format: its first "%s"
// gives way to the level's name.
String gateHoverName(const EntityClient& gate, bool shortText)
{
    const DatabaseEntry* entry = gate.getEntry();
    if (entry && entry->getBool("SimpleNameWithLevel")) {
        const World* world = World::instance();
        const int last = world ? world->getLevelCount() - 1 : 0;
        // Keeps the target level inside the world: with 4 levels, a gate on level 3 with an offset
        // of 1 still names level 3. The inner max is needed because the upper bound of std::clamp
        // must not be below the lower one, which a world without levels would cause.
        const int below = std::clamp(gate.position.level + entry->getInt("TeleportLevelOffset", 0), 0,
                                     std::max(last, 0));
        String name = entry->getString("Name");
        const int at = name.find("%s");
        if (at >= 0)
            name = String(name.substr(0, size_t(at))) + levelName(below) + name.substringFrom(at + 2);
        return name;
    }
    if (entry && entry->getBool("SimpleName")) {
        const String& desc = entry->getString("Desc");
        return desc.empty() || shortText ? entry->getString("Name") : String(entry->getString("Name") + "\n" + desc);
    }
    if (gate.isTownGate)
        return shortText ? String("$$TownGate$$") : String("$$TownGate$$\n$$TownGateDesc$$");
    if (gate.isInPlayersCovenant())
        return "$$CovenantGate$$";
    GameClient* game = GameClient::instance();
    // The covenant has to have a replica here; otherwise the gate falls through to being named
    // after its levels.
    if (gate.covenantId != -1 && game && game->getCovenant(gate.covenantId, false))
        return "$$GateTo$$ " + game->getCovenantName(gate.covenantId);
    const int to = gate.gateDestination.level;
    // Names both ends only when the gate leads to another level. A negative destination or the
    // gate's own level leaves the name of the level it stands on.
    if (to >= 0 && to != gate.position.level)
        return LocSystem::buildKey("GateXToY", "%s %s", levelName(gate.position.level).c_str(), levelName(to).c_str());
    return levelName(gate.position.level) + " $$Gate$$";
}

}  // namespace

String EntityClient::getHoverText(bool shortText, bool withPlayerName, bool yourCharacterTag, bool detailed) const
{
    String text;
    getHoverText(text, shortText, withPlayerName, yourCharacterTag, detailed);
    return text;
}

void EntityClient::getHoverText(String& text, bool shortText, bool withPlayerName, bool yourCharacterTag,
                                bool detailed) const
{
    text.clear();
    const DatabaseEntry* entry = getEntry();
    const bool own = isLocalPlayerEntity();
    // Plain scenery gets no text: the entity has to be an actor, an item, a door, something
    // usable, a gate, a life stone or the player's own, unless the caller asks for a name. The
    // text has been cleared before, so callers can take empty as nothing to show.
    if (!entry || (!isActorKind() && !own && !withPlayerName && getEntryType() != DatabaseEntryType::Item &&
                   getEntryType() != DatabaseEntryType::Door && !isUsable() && !isGate && !isLifeStone))
        return;
    const bool tips = !shortText && uiOption(&UISystem::getShowSimpleTips, "ui_showSimpleTips");
    // The help lines come after everything else, in cyan: each kind's text is
    // whole before its first line, so they are written straight after it.
    bool helpWritten = false;
    // Pushes the cyan once, before the first line, and the end of the method pops it once. Name
    // and description must therefore be complete before the first call, or they would turn cyan as
    // well.
    const auto addHelp = [&](const char* line) {
        if (!tips)
            return;
        if (!helpWritten)
            text += ColorSystem::getColorCode(ColorType::Cyan);
        helpWritten = true;
        text += line;
    };
    const DatabaseEntryType type = getEntryType();
    if (own) {
        if (withPlayerName) {
            const PlayerClient* player = localPlayer();
            // The name typed for the character lives on the player; the replica's own name stands
            // in when there is no local player object.
            text += player ? player->playerName : name;
            if (yourCharacterTag)
                text += " ";
        }
        if (yourCharacterTag)
            text += "($$YourCharacter$$)";
    } else if (type == DatabaseEntryType::Item) {
        // A rarity outside the table counts as 0, so the casts below receive a known value.
        const int rarity = itemRarity >= 0 && itemRarity < itemRarityCount ? itemRarity : 0;
        if (const GameRules* rules = GameRules::instance())
            text += rules->getItemNameColor(ItemRarity(rarity), ItemType(itemType), entry);
        // Set and unique items take their name from the base entry, artifacts from two and
        // legendaries from three up.
        const int steps = rarity == int(ItemRarity::Legendary)  ? 3
                          : rarity == int(ItemRarity::Artifact) ? 2
                          : rarity >= int(ItemRarity::Set)      ? 1
                                                                : 0;
        const DatabaseEntry* named = entry;
        // Climbs the chain of base entries and stops early at its top. A legendary entry with
        // bases A, B and C, in that order, takes C's name; if it has only A, it takes A's.
        for (int i = 0; i < steps && named->getBase(); ++i)
            named = named->getBase();
        text += named->getString("Name");
        text += ColorSystem::getColorCode(ColorType::Pop);
        addHelp("\n$$LeftClickToPickUp$$");
        addHelp("\n$$HoldDownAltToSeeAllItemsOnGround$$");
    } else if (type == DatabaseEntryType::Door) {
        text += entry->getString("Name");
        if (detailed) {
            appendLockText(text, true);
            appendTrapText(text, true);
        }
        addHelp(solid ? "\n$$LeftClickToOpen$$" : "\n$$LeftClickToBreak$$");
        if (isEnemy(true))
            addHelp("\n$$UseSkillsToAttack$$");
    } else if (isLifeStone) {
        text += entry->getString("Name");
        addHelp(isInPlayersCovenant() ? "\n$$SlowlyHealsCharactersWhenUsed$$\n$$LeftClickToUse$$"
                                      : "\n$$LeftClickToAttack$$");
    } else if (isToggleUsableObject) {
        text += entry->getString("Name");
        if (!shortText && !entry->getString("Desc").empty()) {
            text += "\n";
            text += entry->getString("Desc");
        }
        const String& tip = entry->getString("UseTip");
        if (tip.empty()) {
            addHelp("\n$$LeftClickToUse$$");
        } else {
            addHelp("\n");
            // The tip comes from the database and is appended directly, after addHelp has written
            // the line break and the colour. It needs its own test of tips, because addHelp drops
            // its line silently when tips are off.
            if (tips)
                text += tip;
        }
        if (isEnemy(true))
            addHelp("\n$$UseSkillsToAttack$$");
    } else if (isGate) {
        text += gateHoverName(*this, shortText);
        // The full form of the question is needed: in the short form getInteractionType reduces
        // UnknownGate to Plain, and this comparison would not hold.
        addHelp(getInteractionType(true, false, false) == Interaction::UnknownGate ? "\n$$LeftClickToActivate$$"
                                                                                   : "\n$$LeftClickToUse$$");
    } else {
        // The status effects may rename the entity: the last prefix and suffix given count, and an
        // effect's own name ends the text.
        const String* prefix = nullptr;
        const String* suffix = nullptr;
        const String* effectName = nullptr;
        for (const StatusEffectClient* effect : statusEffects) {
            if (!effect->EntityNamePrefix.empty())
                prefix = &effect->EntityNamePrefix;
            if (!effect->EntityNameSuffix.empty())
                suffix = &effect->EntityNameSuffix;
            if (!effect->EntityName.empty())
                effectName = &effect->EntityName;
        }
        if (prefix) {
            text += *prefix;
            text += " ";
        }
        if (effectName) {
            text += *effectName;
        } else if (isNpc) {
            GameClient::getEntityTitle(this, text, withPlayerName, yourCharacterTag);
        } else if (isOtherHumanPlayer()) {
            if (const ClientFrontEnd* front = ClientFrontEnd::instance())
                front->appendServerPlayerInfo(this, withPlayerName, yourCharacterTag, text);
        } else if (isActorKind()) {
            // The clamp keeps a rarity outside the range from reaching the rank text. The suffix
            // is worked into monster names only, while the prefix above was written for whichever
            // kind follows.
            const MonsterRarity rarity = MonsterRarity(std::clamp(int(monsterRarity), 0, monsterRarityCount - 1));
            if (suffix) {
                const String named = entry->getString("Name") + " " + *suffix;
                GameClient::getMonsterRankText(rarity, named, false, text, withPlayerName, yourCharacterTag, level);
            } else {
                GameClient::getMonsterRankText(rarity, entry->getString("Name"), false, text, withPlayerName,
                                               yourCharacterTag, level);
            }
        } else {
            text += displayName.empty() ? entry->getString("Name") : displayName;
        }
        // The first role that fits gives the help line, so the order matters: a gambler who is
        // also a vendor gets the line about gambling, and a usable enemy gets both use and attack.
        if (isStash)
            addHelp("\n$$LeftClickToOpen$$");
        else if (isGambler)
            addHelp("\n$$LeftClickToGamble$$");
        else if (entryIsVendor || isVendor)
            addHelp("\n$$LeftClickToBuyAndSell$$");
        else if (isUsable())
            addHelp(isEnemy(true) ? "\n$$LeftClickToUse$$\n$$UseSkillsToAttack$$" : "\n$$LeftClickToUse$$");
        else if (isEnemy(true))
            addHelp("\n$$LeftClickToAttack$$");
        else if (isNpc)
            addHelp("\n$$LeftClickToTalk$$");
    }
    if (helpWritten)
        text += ColorSystem::getColorCode(ColorType::Pop);
}

ColorType EntityClient::getHealthBarColor() const
{
    // The tests run from the surest relation to the loosest and the first that fits decides. A
    // member of the player's covenant thus stays green even if it is an NPC marked as a thief.
    if (isInPlayersCovenant() || isLocalPlayerEntity() || isOtherHumanPlayer())
        return ColorType::Green;
    if (isNpc && (npcRenegade || npcThief || npcPrisoner || npcZarnsCursed))
        return ColorType::Red;
    const PlayerClient* player = localPlayer();
    // Orange is for another covenant at peace with the player's. One at war falls through to the
    // tests below, as does an entity without a covenant.
    if (belongsToOtherCovenant() && !atWar(covenantId, player ? player->covenantId : -1))
        return ColorType::Orange;
    // An NPC without a covenant skips these three and is judged by the enemy test alone, so giving
    // quests or being usable does not by itself change its colour.
    if (!(isNpc && covenantId == -1)) {
        if (isPet())
            return ColorType::Green;
        if (isUsable())
            return ColorType::Yellow;
        if (hasQuestForPlayer() && !hasQuestStoodFor())
            return ColorType::Yellow;
    }
    return isEnemy(true) ? ColorType::Red : ColorType::Yellow;
}

bool EntityClient::isInLineOfSight() const
{
    if (hideWhenOutOfSight) {
        const GameClient* game = GameClient::instance();
        if (game && !game->isPositionVisible(position))
            return false;
    }
    // Goes up through the carriers, and one of them out of sight is enough to hide the entity. An
    // entity that does not hide itself is still subject to the test of its carrier.
    const EntityClient* parent = getParent();
    return !parent || parent->isInLineOfSight();
}

int EntityClient::getWornValueAt(const PlayerClient& player, int location)
{
    // Both rings and both jewelry places count for either.
    const ItemBase* worn = player.inventory ? player.inventory->getItem(int(InventoryGroupIndex::Equipment), location)
                                            : nullptr;
    const EquipedLocation place = EquipedLocation(location);
    // The first place of a pair stands for both, so asking for Ring1 brings in the second ring
    // too. The result is the higher value: rings worth 40 and 100 give 100.
    const bool paired = place == EquipedLocation::Ring1 || place == EquipedLocation::Jewelry1;
    const ItemBase* other = player.inventory && paired
                                ? player.inventory->getItem(int(InventoryGroupIndex::Equipment),
                                                            int(ItemBase::getPairedEquipLocation(place)))
                                : nullptr;
    // -1 means nothing is worn there and differs from 0, a worn item without value. isCrappyItem
    // depends on that difference.
    if (!worn && !other)
        return -1;
    const int value = worn ? worn->getValue(false) : 0;
    const int otherValue = other ? other->getValue(false) : 0;
    return value > otherValue ? value : otherValue;
}

bool EntityClient::isCrappyItem() const
{
    const PlayerClient* player = localPlayer();
    if (!player || !getEntry() || getEntryType() != DatabaseEntryType::Item)
        return false;
    if (itemRarity >= 5)
        return false;
    const ItemType type = ItemType(itemType);
    if (type == ItemType::QuestStart || type == ItemType::Other || type == ItemType::Bag || type == ItemType::Food ||
        type == ItemType::Potion)
        return false;
    const int playerLevel = player->stats.getStat(int(CharacterStat::Level));
    const int halfLevel = int(std::floor(double(playerLevel) * 0.5));
    // getInt is not const, and this query is, hence the cast.
    const int itemLevel = const_cast<EntityClient*>(this)->getInt("ItemLevel");
    // Either limit is enough to keep a drink. At player level 30 they are 15 and 20, so 15 will
    // do; at level 10 they are 5 and 0, so a drink of level 0 stays.
    if (type == ItemType::Drink && (itemLevel >= halfLevel || itemLevel >= playerLevel - 10))
        return false;
    const double purse = double(player->stats.getStat(int(CharacterStat::Money)));
    // An item worth at least a twentieth of the player's money is kept: with 1000 in the purse, 50
    // is enough and 49 goes on to the next tests.
    if (!(double(itemValue) < purse * 0.05))
        return false;
    const int location = int(GameRules::getEquipLocationForItemType(type));
    const int worn = location >= 0 && location < equipedLocationCount ? getWornValueAt(*player, location) : -1;
    if (worn < 0)
        return false;  // nothing worn there: anything beats it
    // For a worn item worth 100 the quarter decides, so 25 is enough to be kept. The integer half
    // matters at the bottom: for a worn value of 1 it is 0, and even an item worth nothing is
    // kept.
    if (itemValue >= worn / 2 || double(itemValue) >= double(worn) * 0.25)
        return false;
    return itemLevel >= halfLevel;
}

bool EntityClient::shouldDrawOverlay(bool items, bool monsters) const
{
    // An entity that stays shown out of sight still has no label there.
    const GameClient* game = GameClient::instance();
    if ((hideFromMiniMap && !showAltHelp) || !isInLineOfSight() || getAlpha() <= 0.0f ||
        (flags & EntityFlags::HideModel) || (!hideWhenOutOfSight && game && !game->isPositionVisible(position)))
        return false;
    if (items) {
        const UISystem* ui = UISystem::instance();
        if (ui && ui->getHideCrappyItems() && isCrappyItem())
            return false;
        if (isGroundItem() && canPickUp())
            return true;
        if (getEntryType() == DatabaseEntryType::Chest && solid)
            return true;
        // A thing that can be used only while solid loses its label once it no longer is, unless
        // it may be used from the help display at any time.
        if (isUsable() && !(useOnlyWhenSolid && !solid && !canAlwaysUseFromHelp))
            return true;
        if (isGate)
            return true;
    }
    return monsters && isActorKind() && isAlive();
}

bool EntityClient::isHovered() const
{
    const EntityClient* hovered = hoverEntity();
    // Looks one step up and one step down the attachment. Two entities on the same carrier do not
    // light each other up, though hovering over the carrier lights both.
    return hovered && (hovered == this || hovered == getParent() || hovered->getParent() == this);
}

float EntityClient::getPickScale() const
{
    if (getAlpha() <= 0.0f)
        return 0.0f;
    return isGroundItem() ? 0.75f : 1.0f;
}

// ---------------------------------------------------------------- relations

bool EntityClient::isInPlayersCovenant() const
{
    const PlayerClient* player = localPlayer();
    // -1 means no covenant and is ruled out first; otherwise a player and an entity that both have
    // none would count as members of the same one.
    return player && covenantId != -1 && covenantId == player->covenantId;
}

bool EntityClient::belongsToOtherCovenant() const
{
    return covenantId != -1 && !isInPlayersCovenant();
}

bool EntityClient::isEnemy(bool interactionTest) const
{
    // Effects are asked in list order and the first with a say decides, ahead of the entity's own
    // state. Within one effect, permission is read before prohibition.
    for (StatusEffectClient* effect : statusEffects) {
        if (effect->getBool("AllowsPlayerToAttack"))
            return true;
        if (effect->getBool("DisallowsPlayerToAttack"))
            return false;
    }
    // getInteractionType() itself calls isEnemy(), but with false. That argument is what ends the
    // mutual recursion, so calls made from there must not pass true.
    return (interactionTest && getInteractionType(true, false, false) == Interaction::Attack) || playerCanAttack;
}

bool EntityClient::isPet() const
{
    // isEnemy(false) ends in playerCanAttack, so with that set it can be false only when a status
    // effect forbids the attack. A pet is therefore an attackable entity under such an effect.
    return playerCanAttack && !isEnemy(false);
}

bool EntityClient::isFriendly() const
{
    return isPet() || isOtherHumanPlayer() || (isNpc && !isEnemy(true));
}

bool EntityClient::canPickUp() const
{
    // Waits until the item has faded in and its fall animation is over, so it cannot be taken from
    // the air.
    return getAlpha() > 0.99f && !isAnimationPlaying("fall");
}

bool EntityClient::isAwaitingRescue() const
{
    return (canBeRescued && getAlpha() >= 1.0f) || (flags & EntityFlags::HeldByQuest);
}

bool EntityClient::hasQuestForPlayer() const
{
    const PlayerClient* player = localPlayer();
    if (covenantId != -1 || !player)
        return false;
    // One offered quest the player does not have is enough. Members of a covenant, whichever it
    // is, offer nothing through this test.
    for (int id : offeredQuests)
        if (!player->hasQuest(id))
            return true;
    return false;
}

int EntityClient::findFinishedQuestForPlayer() const
{
    const PlayerClient* player = localPlayer();
    const GameClient* game = GameClient::instance();
    if (!player || !game)
        return -1;
    for (int id : offeredQuests) {
        const QuestClient* quest = game->getQuest(id);
        // The quest has to be complete, not failed and held by the player. With several finished
        // ones the first in the order of offering is returned.
        if (quest && quest->isValid() && quest->isComplete() && !quest->failed && player->hasQuest(id))
            return id;
    }
    return -1;
}

QuestClient* EntityClient::getQuestStoodFor() const
{
    const GameClient* game = GameClient::instance();
    if (!game)
        return nullptr;
    for (int id : offeredQuests) {
        QuestClient* quest = game->getQuest(id);
        if (!quest || !quest->isValid() || !quest->definition)
            continue;
        // The test of monsterType keeps an entity without one from matching a quest whose goal has
        // none either, since two null pointers would compare equal.
        const bool asksAboutMonster = quest->definition->GoalMonsterQuestion && monsterType &&
                                      quest->getGoalMonsterType(0) == monsterType;
        if (asksAboutMonster || quest->definition->QuestGiverQuestion)
            return quest;
    }
    return nullptr;
}

String EntityClient::getQuestName() const
{
    QuestClient* quest = getQuestStoodFor();
    return quest ? quest->getQuestionText() : String();
}

String EntityClient::getQuestText(int index) const
{
    QuestClient* quest = getQuestStoodFor();
    return quest ? quest->getAnswerText(index) : String();
}

bool EntityClient::isPlayersQuestItem() const
{
    const PlayerClient* player = localPlayer();
    // An item without an owner is ruled out before the comparison, so it cannot match a player
    // whose entry is null.
    return player && questItemOwner && questItemOwner == player->getEntry();
}

bool EntityClient::hasDeliveryOrQuestForPlayer() const
{
    if (!localPlayer())
        return false;
    const float shown = getAlpha();
    if (isAwaitingRescue() || ((canReceiveDelivery || canBeEscorted) && shown >= 1.0f))
        return shown < 1.0f;
    return findFinishedQuestForPlayer() != -1;
}

bool EntityClient::hasSomethingForPlayer() const
{
    const bool present = getAlpha() >= 1.0f;
    return hasQuestForPlayer() || hasQuestToHandIn() || isAwaitingRescue() ||
           ((canGiveDelivery || canReceiveDelivery || canBeEscorted) && present);
}

bool EntityClient::hasQuestToHandIn() const
{
    if (!localPlayer())
        return false;
    return findFinishedQuestForPlayer() != -1;
}

ColorType EntityClient::getMapColorType() const
{
    // An attachment shows as what carries it.
    const EntityClient* self = this;
    // Climbs to the outermost carrier, and the limit ends the walk if attachments form a loop.
    // Besides the map blip, draw() picks its outline shader by this colour, so a change here shows
    // in both.
    for (int depth = 0; depth < maxAttachDepth; ++depth) {
        const EntityClient* parent = self->getParent();
        if (!parent)
            break;
        self = parent;
    }
    return self->getOwnMapColorType();
}

ColorType EntityClient::getOwnMapColorType() const
{
    const DatabaseEntryType type = getEntryType();
    // What a thing offers comes before what it is: vendors, stashes and usable things are settled
    // here and do not reach the covenant and NPC colours below. Only a vendor can be anything but
    // cyan in this block.
    if (isStash || isNpcList || isUsable() || entryIsVendor || isVendor) {
        if (isEnemy(true) && (entryIsVendor || isVendor))
            return ColorType::Red;
        if ((entryIsVendor || isVendor) && hasSomethingForPlayer())
            return ColorType::MediumPurple;
        return ColorType::Cyan;
    }
    if (type == DatabaseEntryType::Chest && !hideFromMiniMap)
        return ColorType::Cyan;
    if (isLocalPlayerEntity() || isOtherHumanPlayer())
        return ColorType::Green;
    if (isPlayersQuestItem())
        return ColorType::LightGreen;
    const PlayerClient* player = localPlayer();
    if (belongsToOtherCovenant())
        return atWar(covenantId, player ? player->covenantId : -1) ? ColorType::Red : ColorType::Orange;
    if (isActorKind() && !isNpc) {
        // None makes getMapColor() return false, so a dead monster has no blip.
        if (isDead())
            return ColorType::None;
        if (givesQuests)
            return ColorType::Blue;
        return isInPlayersCovenant() || !isEnemy(true) ? ColorType::Green : ColorType::Red;
    }
    if (isNpc) {
        if (isEnemy(true) || npcRenegade || npcThief)
            return ColorType::Red;
        if (isInPlayersCovenant() || (player && player->isPartyMember(this)))
            return ColorType::Green;
        return hasSomethingForPlayer() ? ColorType::MediumPurple : ColorType::Blue;
    }
    return ColorType::None;
}

bool EntityClient::getMapColor(Color& out) const
{
    const ColorType type = getMapColorType();
    // The colour is written only together with true; after false the caller's value is unchanged.
    if (!showBlip || type == ColorType::None)
        return false;
    out = Color(int(type));
    return true;
}

bool EntityClient::isShownOnMap(bool worldMap) const
{
    if (hideFromMiniMap || (worldMap && hideFromWorldMap))
        return false;
    // Other players and the player's quest items are settled before the tests of alpha, sight and
    // level, so they stay on the map where another entity would drop out.
    if (isOtherHumanPlayer())
        return true;
    if (isPlayersQuestItem())
        return true;
    const EntityClient* parent = getParent();
    if (alpha <= 0.0f || (parent && parent->alpha <= 0.0f))
        return false;
    Color color;
    // An attached entity gets no blip of its own, since its carrier stands at the same spot. The
    // colour is fetched merely to learn whether there is one.
    if (parent || isDead() || isHidden() || isSecret || !getMapColor(color))
        return false;
    for (StatusEffectClient* effect : statusEffects)
        if (effect->getBool("HideFromMiniMap"))
            return false;
    const World* world = World::instance();
    const Level* shown = world ? world->getLevel(position.level) : nullptr;
    if (!shown)
        return false;
    const GameClient* game = GameClient::instance();
    // On an auto-mapped level entities show wherever they are; elsewhere the position has to be
    // visible at the moment.
    if (!shown->isAutoMap() && !(game && game->isPositionVisible(position)))
        return false;
    if (!worldMap)
        return true;
    const PlayerClient* player = localPlayer();
    // Of what has come this far, the world map takes only the NPCs in the player's party.
    return isNpc && player && player->isPartyMember(this);
}

int EntityClient::getInteractionType(bool full, bool /*unused*/, bool allowHelpUse) const
{
    using namespace Interaction;
    const PlayerClient* player = localPlayer();
    const bool own = isLocalPlayerEntity();
    // The short form tells only that a click does something, so the kinds passed through here
    // collapse to Plain. None and Attack are returned directly and are the same in both forms.
    const auto use = [full](int kind) { return full ? kind : Plain; };
    const DatabaseEntryType type = getEntryType();
    const bool playersCovenant = isInPlayersCovenant();
    const int playerCovenant = player ? player->covenantId : -1;

    // The rest is a chain in which the first match decides, so moving a block changes the result
    // for entities that fit several. Hidden comes first, so nothing below can make a hidden entity
    // clickable, except for the player's own.
    if (isHidden() && !own)
        return None;
    // While a fill waits for its target, a source the rules fill from is walked up to.
    if (const GameClient* game = GameClient::instance(); game && game->isFillPending())
        if (const GameRules* rules = GameRules::instance(); rules && rules->hasFillTarget(getEntry()))
            return Plain;
    // Players walk through one another, yet another player is still clicked
    // on: walked up to and made the target, which a trade asks.
    if (isOtherHumanPlayer() && !isDead())
        return Plain;
    if (type == DatabaseEntryType::Item)
        return canPickUp() ? use(PickUp) : None;
    if (type == DatabaseEntryType::Money || type == DatabaseEntryType::QuestItem)
        return use(PickUp);
    // A vendor who still waits for rescue is left to the NPC block, where the rescue comes before
    // the trade.
    if ((entryIsVendor || isVendor) && !isAwaitingRescue()) {
        if (isEnemy(false))
            return Attack;
        if (moveSpeed <= 0.0f || !full)
            return Plain;
        return hasDeliveryOrQuestForPlayer() && givesQuests ? QuestFinished : Vendor;
    }
    if (isNpc) {
        if (isDead())
            return None;
        if (atWar(covenantId, playerCovenant) || isEnemy(false))
            return Attack;
        if (!full)
            return Plain;
        const bool present = getAlpha() >= 1.0f;
        // What a quest needs from the NPC comes before talk and goes in this order. An NPC that is
        // not yet fully visible fails the tests on presence, and the None below keeps it from
        // being addressed as an ordinary one meanwhile.
        if (isAwaitingRescue())
            return Rescue;
        if (canGiveDelivery && present)
            return GiveDelivery;
        if (canReceiveDelivery && present)
            return ReceiveDelivery;
        if (canBeEscorted && present)
            return Escort;
        if (canBeRescued || canReceiveDelivery || canBeEscorted)
            return None;
        // NPCs that give no quests, or that belong to a covenant, are sorted by covenant and party
        // membership. What gets past this block is a quest giver without a covenant.
        if (!(givesQuests && covenantId == -1)) {
            const bool party = player && player->isPartyMember(this);
            if (playersCovenant)
                return player ? (party ? NpcOwnCovenantParty : NpcOwnCovenant) : None;
            if (covenantId == -1)
                return NpcNoCovenant;
            return party ? NpcOtherCovenantParty : NpcOtherCovenant;
        }
        if (moveSpeed <= 0.0f)
            return Plain;
        return hasDeliveryOrQuestForPlayer() ? QuestFinished : QuestGiver;
    }
    if (isStash)
        return use(isBookshelf ? Bookshelf : Stash);
    if (isPedestal)
        return use(playersCovenant ? OwnCovenantEntity : OtherCovenantEntity);
    if (isNpcList)
        return use(NpcList);
    if (isGate) {
        if (playersCovenant)
            return use(OwnCovenantGate);
        // The main gate offers travel between the known gates.
        const World* world = World::instance();
        // The gate is known by its place: same level and less than 1 away from the world's player
        // gate. This has to come before the test for unknown gates, which would otherwise claim it
        // for a player who has not learned that level's gate.
        if (world && position.level == world->playerGatePosition.level &&
            position.getDistanceTo(world->playerGatePosition) < 1.0f)
            return use(PlayerGate);
        if (player && !player->hasGate(position.level))
            return use(UnknownGate);
        return use(Use);
    }
    if (type == DatabaseEntryType::Trap)
        return None;
    // A life stone is used by its own covenant and attacked by others, including those without a
    // covenant.
    if (isLifeStone)
        return playersCovenant ? use(Use) : Attack;
    if (isToggleUsableObject) {
        // A thing that is no longer solid can still be used if it allows that and the caller asks
        // on behalf of the help display.
        if (useOnlyWhenSolid && !solid && !(canAlwaysUseFromHelp && allowHelpUse))
            return None;
        const bool using_ = player && player->selectedTarget.get() == this &&
                            player->actionMode == Interaction::ToggleUse;
        return use(using_ ? ToggleUseSelected : ToggleUse);
    }
    if (isUsableObject)
        return use(Use);
    // What the player may not attack is of interest only while it is solid. Past this block the
    // entity can be attacked and is not of the player's covenant, which the last tests rely on.
    if (!playerCanAttack || playersCovenant) {
        if (!solid)
            return None;
        if (own || isOtherHumanPlayer())
            return Plain;
        if (playersCovenant)
            return use(OwnCovenantEntity);
        return None;
    }
    // Without quests the entity is a target, unless its covenant is at peace with the player's or
    // it is a pet, dead or closed to direct attack. With quests it is treated as a quest giver and
    // not attacked by a click.
    if (offeredQuests.empty()) {
        if (covenantId != -1 && !atWar(covenantId, playerCovenant))
            return OtherCovenantEntity;
        return isPet() || isDead() || noDirectAttack ? Plain : Attack;
    }
    return hasDeliveryOrQuestForPlayer() ? use(QuestFinished) : use(QuestGiver);
}
