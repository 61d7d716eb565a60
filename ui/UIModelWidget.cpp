/*
 * Shows one animated model, with optional attachments on its tags, inside a menu rectangle. Menu
 * keys fill in the settings, then addedToMenu() creates the entities from them, so that call must
 * come after parsing. From then on update() compares the bound user variables with the last
 * applied names and scale and acts only on differences, while the angle is read again on each
 * update. Dragging with button 0 writes the angle variable, and applyAngle() turns it into the
 * model's orientation. draw() places a 3D view over the widget's middle, draws the model before
 * its attachments and goes back to 2D for whatever follows.
 */
#include "ui/UIModelWidget.h"

#include <algorithm>
#include <cmath>

#include "client/EntityClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/TextParser.h"
#include "render/FrameSystems.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/model/ModelResource.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"

namespace {

// May be null, so the callers test it before use.
UISystem* ui()
{
    return UISystem::instance();
}

// Where preview models stand: outside every level.
const Position3 previewPlace(-1, Vector3(1000.0f, 1000.0f, 0.0f));

// Indexes come straight from menu text, so they are checked here before they reach the fixed-size
// attachment arrays.
bool validIndex(int index)
{
    return index >= 0 && index < UIModelWidget::attachmentCount;
}

// A variable bound by name, then created with the default that follows.
void bindWithDefault(UserVarHandle& handle, TextParser& parser)
{
    const String name = parser.getToken(false);
    const String value = parser.getToken(false);
    handle.bind(name, value);
}

void clearModel(EntityClient* entity)
{
    entity->unloadModel();
    entity->setModelHandle(-1);
    entity->modelFile.clear();
}

}

// The model, the camera target and the eye start at the same point. The eye gets its real offset
// in the first draw(), and the target stays put, so an "offset" key shifts the model within the
// view.
UIModelWidget::UIModelWidget() : modelPosition_(previewPlace), cameraTarget_(previewPlace), cameraEye_(previewPlace)
{
    for (int i = 0; i < attachmentCount; ++i) {
        attachmentTagIndexes_[i] = -1;
        attachmentScales_[i] = 1.0f;
    }
    canClick_ = true;
}

// The UI system may hold this widget as its mouse widget, so that tie is cut before the entities
// go. The widget owns the model entity and the attachments.
UIModelWidget::~UIModelWidget()
{
    if (ui())
        ui()->releaseMouseWidget(this);
    delete modelEntity_;
    for (EntityClient* attachment : attachments_)
        delete attachment;
}

bool UIModelWidget::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("zoom")) {
        zoom_ = readFloatValue(parser);
    } else if (is("modelUserVar")) {
        bindWithDefault(modelUserVar_, parser);
    } else if (is("skinUserVar")) {
        bindWithDefault(skinUserVar_, parser);
    } else if (is("scaleUserVar")) {
        bindWithDefault(scaleUserVar_, parser);
    } else if (is("angleUserVar")) {
        bindWithDefault(angleUserVar_, parser);
    } else if (is("attachmentUserVar")) {
        const int index = readIntValue(parser);
        UserVarHandle handle;
        // With an index out of range the name and default are still read, into a local handle, so
        // the parser stands at the next key afterwards. The two attachment keys below read their
        // value before the check for the same reason.
        bindWithDefault(validIndex(index) ? attachmentUserVars_[index] : handle, parser);
    } else if (is("attachmentTag")) {
        const int index = readIntValue(parser);
        const String tag = readValue(parser);
        if (validIndex(index))
            attachmentTags_[index] = tag;
    } else if (is("attachmentScale")) {
        const int index = readIntValue(parser);
        const float scale = readFloatValue(parser);
        if (validIndex(index))
            attachmentScales_[index] = scale;
    } else if (is("clearBackground")) {
        clearBackground_ = readFlag(parser);
    } else if (is("clearDepth")) {
        clearDepth_ = readFlag(parser);
    } else if (is("drawEffects")) {
        drawEffects_ = readFlag(parser);
    } else if (is("addLight")) {
        // The values come in the order x, y, colour, intensity. With the model still at (1000,
        // 1000), "addLight" with 10 and 20 puts the light at (1010, 1020); after an offset of 5
        // and 0 it would be (1015, 1020).
        MWLight light;
        light.x = readFloatValue(parser);
        light.y = readFloatValue(parser);
        const String colorName = readValue(parser);
        ColorSystem* colors = ColorSystem::instance();
        light.color = colors ? colors->parseColor(colorName) : Color(1.0f, 1.0f, 1.0f);
        light.intensity = readFloatValue(parser);
        // The light stands where the model stands now; a later offset moves only the model.
        light.x += modelPosition_.x;
        light.y += modelPosition_.y;
        lights_.push_back(light);
        hasLights_ = true;
    } else if (is("offset")) {
        // Offsets add up: two of 5 on x move the model from 1000 to 1010.
        const Vector2 offset = readVector(parser);
        modelPosition_.x += offset.x;
        modelPosition_.y += offset.y;
    } else if (is("actionAnim")) {
        // The shortest and longest pause come first, then the variable that names the animation
        // and its default. A longest pause of 0 or less means applyModel() never starts the timer.
        actionPauseMin_ = readFloatValue(parser);
        actionPauseMax_ = readFloatValue(parser);
        bindWithDefault(actionUserVar_, parser);
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

// Copies the parsed position, light flag and attachment scales into new entities, so keys read
// later would not reach them. It must run once per widget, since the pointers it sets are owning
// ones.
void UIModelWidget::addedToMenu()
{
    modelEntity_ = new EntityClient();
    modelEntity_->setPosition(Position(modelPosition_));
    modelEntity_->height = modelPosition_.z;
    modelEntity_->setLight(Color(1.0f, 1.0f, 1.0f), 0.0f);
    modelEntity_->inUiView = !hasLights_;
    for (int i = 0; i < attachmentCount; ++i) {
        attachments_[i] = new EntityClient();
        attachments_[i]->setPosition(Position(modelPosition_));
        attachments_[i]->inUiView = !hasLights_;
        attachments_[i]->scale = attachmentScales_[i];
        attachmentTagIndexes_[i] = -1;
    }
    applyAngle();
}

EntityClient* UIModelWidget::getAttachmentEntity(int index) const
{
    return validIndex(index) ? attachments_[index] : nullptr;
}

int UIModelWidget::getAttachmentTagIndex(int index) const
{
    return validIndex(index) ? attachmentTagIndexes_[index] : -1;
}

// The variable, when valid, replaces the first angle, and a value that is not finite counts as 0.
// The orientation rows are forward, right and up, in that order.
void UIModelWidget::applyAngle()
{
    if (angleUserVar_.isValid(false)) {
        const float yaw = angleUserVar_.getFloat();
        angles_[0] = std::isfinite(yaw) ? yaw : 0.0f;
    }
    if (!modelEntity_)
        return;
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, angles_[0], angles_[1], angles_[2]);
    modelEntity_->orientation.setRow(0, forward);
    modelEntity_->orientation.setRow(1, right);
    modelEntity_->orientation.setRow(2, up);
    modelEntity_->hasOrientation = true;
}

// The name is stored first, so update() sees no difference next time and does not set the model
// again every frame, even while the file is still loading. The action timer starts only if it is
// idle, so changing models does not restart a pause already running.
void UIModelWidget::applyModel(const String& name)
{
    currentModel_ = name;
    if (name.empty())
        clearModel(modelEntity_);
    else {
        modelEntity_->setModel(name);
        modelEntity_->playIdleAnimation();
    }
    resolveTags();
    if (actionPauseMax_ > 0.0f && !actionTimer_.isActive()) {
        actionTimer_.setMinMax(actionPauseMin_, actionPauseMax_);
        actionTimer_.restart();
    }
}

// The old skin is released before the new name is looked at, so an empty or rejected name leaves
// an empty handle. The name is remembered even then, which keeps update() from trying it again
// each frame.
void UIModelWidget::applySkin(const String& name)
{
    currentSkin_ = name;
    skin_.release();
    if (!name.empty() && UITexture::isSafePath(name))
        if (ResourceManager* resources = ResourceManager::instance())
            resources->acquireResource(FileSystem::prependDirectory("Models", name), skin_);
    // A file that is no skin leaves the model's own.
    modelEntity_->skinHandle = skin_;
}

// The order matters: new models are set before settleLoadedModels() looks at them, and a drag
// writes the angle variable before applyAngle() reads it, so the turn shows in the same frame. The
// entities think last, with all changes in place.
void UIModelWidget::update(float seconds)
{
    if (!modelEntity_)
        return;
    actionTimer_.update(seconds);
    // The action plays once, then the timer starts the next pause. The timer restarts even when no
    // animation variable is bound.
    if (actionTimer_.isExpired()) {
        if (actionUserVar_.isValid(false))
            modelEntity_->playAnimation(actionUserVar_.getString(), AnimationPriority::Attak,
                                        AnimationPlayMode::PlayOnce, false, false);
        if (actionPauseMax_ > 0.0f)
            actionTimer_.restart();
        else
            actionTimer_.stop();
    }
    if (modelUserVar_.isValid(false) && modelUserVar_.getString() != currentModel_)
        applyModel(modelUserVar_.getString());
    if (skinUserVar_.isValid(false) && skinUserVar_.getString() != currentSkin_)
        applySkin(skinUserVar_.getString());
    if (scaleUserVar_.isValid(false) && scaleUserVar_.getFloat() != scale_) {
        const float scale = scaleUserVar_.getFloat();
        scale_ = std::isfinite(scale) ? scale : 1.0f;
        modelEntity_->scale = scale_;
        // An attachment keeps its own factor under the common scale: 0.5 with a variable of 2
        // gives 1.
        for (int i = 0; i < attachmentCount; ++i)
            attachments_[i]->scale = attachmentScales_[i] * scale_;
    }
    for (int i = 0; i < attachmentCount; ++i) {
        if (!attachmentUserVars_[i].isValid(false) || attachmentUserVars_[i].getString() == attachmentModels_[i])
            continue;
        attachmentModels_[i] = attachmentUserVars_[i].getString();
        if (attachmentModels_[i].empty()) {
            clearModel(attachments_[i]);
        } else {
            attachments_[i]->setModel(attachmentModels_[i]);
            attachments_[i]->playAnimation("idle", AnimationPriority::ClientSideIdle, AnimationPlayMode::Loop, false,
                                           false);
        }
    }
    settleLoadedModels();
    // The pointer is polled here, so the model follows the drag without needing move events.
    if (dragging_ && ui()) {
        int mx = 0;
        int my = 0;
        ui()->getMousePosition(mx, my);
        dragTo(mx);
    }
    applyAngle();
    modelEntity_->think(seconds);
    for (EntityClient* attachment : attachments_)
        attachment->think(seconds);
}

void UIModelWidget::settleLoadedModels()
{
    // Models load in the background: the idle animation starts, and the tags
    // are found, once the file is there.
    if (!currentModel_.empty() && modelEntity_->animation == -1 && modelEntity_->getModelResource()) {
        // An animation of -1 stands for none started, so this is tried on each update until one
        // is. The tags are looked up again because applyModel() may have run before the resource
        // existed.
        modelEntity_->playIdleAnimation();
        resolveTags();
    }
    for (int i = 0; i < attachmentCount; ++i) {
        if (!attachmentModels_[i].empty() && attachments_[i]->animation == -1 && attachments_[i]->getModelResource())
            attachments_[i]->playAnimation("idle", AnimationPriority::ClientSideIdle, AnimationPlayMode::Loop, false,
                                           false);
    }
}

// An index belongs to one model, so this must run whenever the model changes or finishes loading.
// No model, no resource yet or an empty tag name gives -1, and draw() skips that attachment.
void UIModelWidget::resolveTags()
{
    const ModelResource* model = currentModel_.empty() ? nullptr : modelEntity_->getModelResource();
    for (int i = 0; i < attachmentCount; ++i)
        attachmentTagIndexes_[i] = model && !attachmentTags_[i].empty() ? model->findBoneOrTag(attachmentTags_[i]) : -1;
}

// Turns by the distance moved since the last call and wraps the result: 350 plus a turn of 20
// gives 370, then 10; 10 less 30 gives -20, then 340.
void UIModelWidget::dragTo(int x)
{
    const int delta = x - dragX_;
    dragX_ = x;
    if (delta == 0 || !angleUserVar_.isValid(false))
        return;
    float yaw = std::fmod(angles_[0] + float(delta) * degreesPerUnit, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    angles_[0] = yaw;
    // applyAngle() reads the variable back, so a turn kept only in angles_ would be lost. "%g"
    // keeps six significant digits: 123.4567 becomes 123.457.
    angleUserVar_.setString(formatString("%g", yaw));
}

// Other buttons, and widgets without an angle variable, get the base behaviour. A press must fall
// inside the visible widget to start a turn; a release counts only while one is under way.
bool UIModelWidget::mouseButton(int button, bool down, int x, int y)
{
    if (button != 0 || !angleUserVar_.isValid(false))
        return UIWidget::mouseButton(button, down, x, y);
    if (!down) {
        if (!dragging_)
            return false;
        // The release wherever the pointer went ends the turn.
        dragTo(x);
        dragging_ = false;
        stopRepeating();
        return true;
    }
    if (!isVisible(false) || !containsPoint(x, y))
        return false;
    dragging_ = true;
    dragX_ = x;
    startRepeating(false);
    return true;
}

// Undoes the zero alpha that onMenuHidden() leaves on the entities.
void UIModelWidget::refreshText(bool first)
{
    UIWidget::refreshText(first);
    if (modelEntity_)
        modelEntity_->alpha = 1.0f;
    for (EntityClient* attachment : attachments_)
        if (attachment)
            attachment->alpha = 1.0f;
}

void UIModelWidget::onMenuHidden()
{
    UIWidget::onMenuHidden();
    // The release may never reach a hidden menu, so the drag and its repeating end here.
    if (dragging_) {
        dragging_ = false;
        stopRepeating();
    }
    if (modelEntity_)
        modelEntity_->alpha = 0.0f;
    for (EntityClient* attachment : attachments_)
        if (attachment)
            attachment->alpha = 0.0f;
}

bool UIModelWidget::usingEffects() const
{
    return drawEffects_ && isVisible(false);
}

// The width test also protects the division by the width at the end. The view changes made here
// are shared graphics state, so the closing viewport and begin2D() calls must stay last.
void UIModelWidget::draw()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!isVisible(false) || !modelEntity_ || !graphics || graphics->getScreenWidth() <= 0)
        return;
    // The menus are read before the view settings: the eye takes the default
    // camera offset at the first draw.
    if (!cameraEyeSet_) {
        cameraEye_ = cameraTarget_ + graphics->getCameraOffset(1.0f, false);
        cameraEyeSet_ = true;
    }
    graphics->setCamera(cameraTarget_, cameraEye_, zoom_, false);
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    graphics->setViewportAtUIPoint(Vector2(p.x + s.x / 2.0f, p.y + s.y / 2.0f));
    // Clearing the whole background takes precedence when both flags are set.
    if (clearBackground_)
        graphics->clearBuffers();
    else if (clearDepth_)
        graphics->clearDepthBuffer();
    graphics->getStateCache().setDepthTest(true, false);
    graphics->getStateCache().setDepthMask(true, false);
    graphics->clearRenderSurfaces();
    if (hasLights_)
        if (LightingSystem* lighting = LightingSystem::instance()) {
            // Lights already in the lighting system are dropped, so the model is lit by this
            // widget's own list.
            lighting->clearLights();
            for (const MWLight& light : lights_)
                lighting->addLight(Position(-1, Vector2(light.x, light.y)), light.color, light.intensity, LightType(0));
        }
    // Outside a game nothing else has handed the entities the model drawing.
    EntityClient::setModelDrawing(graphics->getModelDrawing());
    Position3 place(modelPosition_);
    Matrix3x3 rotation = modelEntity_->orientation;
    modelEntity_->draw(place, rotation);
    for (int i = 0; i < attachmentCount; ++i) {
        if (attachmentTagIndexes_[i] == -1)
            continue;
        // Overwrites place and rotation with the tag's transform, taken from the model each time
        // and not from the previous attachment.
        modelEntity_->getTagTransform(attachmentTagIndexes_[i], place, rotation);
        attachments_[i]->draw(place, rotation);
    }
    if (drawEffects_ && graphics->frameSystems().drawEffects)
        graphics->frameSystems().drawEffects();
    graphics->drawSurfaces();
    // Back to the whole view: its centre is the UI point at the middle of the screen's width.
    const float w = float(graphics->getScreenWidth());
    const float h = float(graphics->getScreenHeight());
    // At 1280 by 720 this is (320, 180), and at 1024 by 768 it is (320, 240).
    graphics->setViewportAtUIPoint(Vector2(320.0f, 320.0f * h / w));
    graphics->begin2D();
}
