/*
 * Shows one model, with an optional second one attached to it, and lets the user play its
 * animations and edit its tags. Console commands change the editor's state directly, while names
 * typed or picked in the interface arrive through variables that update compares with the last
 * values seen. A changed model name reloads the model and resets the animation and the tag range;
 * after that, tag edits are written into the model resource and take their positions from the
 * model's entity. registerCommands must run before update or draw, because it creates the two
 * entities they use. Tags share one numbering with bones and follow them.
 */
#include "editor/ModelEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "client/EntityClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/LogSystem.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "render/LightingSystem.h"
#include "render/ScreenDrawing.h"
#include "render/model/ModelResource.h"
#include "rules/GameEnums.h"
#include "ui/UIDropDown.h"
#include "ui/UIMenu.h"
#include "ui/UISystem.h"
#include "ui/UITextureList.h"

ModelEditor* ModelEditor::instance_ = nullptr;

namespace {

// A model name stays inside the asset folders; another one is taken as none.
String checkedModelName(const String& name)
{
    // Backslashes and colons are refused in addition to whatever isSafeName rejects. The empty
    // string returned for a refused name makes update load no model.
    if (name.find_first_of("\\:") == std::string::npos && FileSystem::isSafeName(name))
        return name;
    logWarning("Refused the model name %s: it leaves the asset folders\n", name.c_str());
    return String();
}

ModelEditor* modelEditor()
{
    return ModelEditor::instance();
}

// Travels through ModelEditor::moveTag as an int and is cast back there.
enum class TagMove { Up, Down, Left, Right, Forward, Backwards };

// Called without an argument, or with one that converts to 0, this closes the editor.
void commandModelEditor(const Array<String>& args)
{
    if (modelEditor())
        modelEditor()->setActive(!args.empty() && args[0].toInt() != 0);
}

void pushDialog(const char* name)
{
    if (UISystem* ui = UISystem::instance())
        ui->pushMenuByName(name);
}

void infoBoneNames(Array<Info>& list)
{
    const ModelResource* model = modelEditor() ? modelEditor()->getModel() : nullptr;
    // The model is tested in the loop condition, so without one the list stays as it was passed
    // in.
    for (int i = 0; model && i < model->getNumSkeletonBones(); ++i) {
        Info info;
        info.text = model->getSkeletonBoneName(i);
        list.push_back(info);
    }
}

// Every command but modelEditor, as a table: name, help text, what it does.
struct ModelEditorCommand {
    const char* name;
    const char* help;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*run)(ModelEditor&);
};

// These commands take no arguments. ModelEditorModelMode needs one and is therefore registered
// separately, like modelEditor. The signs follow the methods: a smaller zoom value is closer, and
// a negative step means the previous animation, frame or tag.
const ModelEditorCommand commandTable[] = {
    {"ModelEditorChangeDir", "Change to a different model directory",
     [](ModelEditor&) { pushDialog("ModelEditorPickDir"); }},
    {"ModelEditorChangeAttachmentDir", "Change to a different attachment model directory",
     [](ModelEditor&) { pushDialog("ModelEditorPickAttachmentDir"); }},
    {"ModelEditorZoomIn", "Zooms in on the model", [](ModelEditor& e) { e.zoomBy(-0.05f); }},
    {"ModelEditorZoomOut", "Zooms out away from the model", [](ModelEditor& e) { e.zoomBy(0.05f); }},
    {"ModelEditorShiftUp", "Shifts the model up", [](ModelEditor& e) { e.shiftBy(-10.0f); }},
    {"ModelEditorShiftDown", "Shifts the model down", [](ModelEditor& e) { e.shiftBy(10.0f); }},
    {"ModelEditorRotateLeft", "Rotates the model left", [](ModelEditor& e) { e.rotateModel(-10.0f); }},
    {"ModelEditorRotateRight", "Rotates the model right", [](ModelEditor& e) { e.rotateModel(10.0f); }},
    {"ModelEditorScaleUp", "Scales the attachment model up", [](ModelEditor& e) { e.scaleAttachment(0.05f); }},
    {"ModelEditorScaleDown", "Scaless the attachment model down", [](ModelEditor& e) { e.scaleAttachment(-0.05f); }},
    {"ModelEditorPrevAnim", "Goes to the previous anim", [](ModelEditor& e) { e.stepAnimation(-1); }},
    {"ModelEditorNextAnim", "Goes to the next anim", [](ModelEditor& e) { e.stepAnimation(1); }},
    {"ModelEditorPlay", "Starts the animation", [](ModelEditor& e) { e.play(); }},
    {"ModelEditorPlayOnce", "Starts the animation and plays it once", [](ModelEditor& e) { e.playOnce(); }},
    {"ModelEditorStop", "Stops the animation", [](ModelEditor& e) { e.stop(); }},
    {"ModelEditorPrevFrame", "Goes to the previous frame", [](ModelEditor& e) { e.stepFrame(-1); }},
    {"ModelEditorNextFrame", "Goes to the next frame", [](ModelEditor& e) { e.stepFrame(1); }},
    {"ModelEditorTagUp", "Moves the current tag up", [](ModelEditor& e) { e.moveTag(int(TagMove::Up)); }},
    {"ModelEditorTagDown", "Moves the current tag down", [](ModelEditor& e) { e.moveTag(int(TagMove::Down)); }},
    {"ModelEditorTagLeft", "Moves the current tag left", [](ModelEditor& e) { e.moveTag(int(TagMove::Left)); }},
    {"ModelEditorTagRight", "Moves the current tag right", [](ModelEditor& e) { e.moveTag(int(TagMove::Right)); }},
    {"ModelEditorTagForward", "Moves the current tag forward",
     [](ModelEditor& e) { e.moveTag(int(TagMove::Forward)); }},
    {"ModelEditorTagBackwards", "Moves the current tag backwards",
     [](ModelEditor& e) { e.moveTag(int(TagMove::Backwards)); }},
    {"ModelEditorPitchUp", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(0.0f, -5.0f, 0.0f); }},
    {"ModelEditorPitchDown", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(0.0f, 5.0f, 0.0f); }},
    {"ModelEditorYawLeft", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(5.0f, 0.0f, 0.0f); }},
    {"ModelEditorYawRight", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(-5.0f, 0.0f, 0.0f); }},
    {"ModelEditorRollUp", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(0.0f, 0.0f, 5.0f); }},
    {"ModelEditorRollDown", "Rotates the current tag", [](ModelEditor& e) { e.turnTag(0.0f, 0.0f, -5.0f); }},
    {"ModelEditorSaveTags", "Saves out all of the tags", [](ModelEditor& e) { e.saveTags(); }},
    {"ModelEditorPrevTag", "Go to the previous tag", [](ModelEditor& e) { e.stepTag(-1); }},
    {"ModelEditorNextTag", "Go to the next tag", [](ModelEditor& e) { e.stepTag(1); }},
    {"ModelEditorAddTag", "Adds a new tag", [](ModelEditor& e) { e.addTag(); }},
    {"ModelEditorDeleteTag", "Deletes the current tag", [](ModelEditor& e) { e.deleteTag(); }},
};

// Command handlers are plain functions that are not told which command ran, so each table row gets
// its own instance with the row number built in.
template <size_t index>
void runTableCommand(const Array<String>&)
{
    if (ModelEditor* e = modelEditor())
        commandTable[index].run(*e);
}

// Expands to one addCommand call per row, in table order. A new row needs no change here, as the
// index sequence is made from the table's size.
template <size_t... index>
void registerTable(CommandSystem& commands, std::index_sequence<index...>)
{
    (commands.addCommand(commandTable[index].name, runTableCommand<index>, "", "", commandTable[index].help, true),
     ...);
}

void commandModelMode(const Array<String>& args)
{
    if (modelEditor())
        modelEditor()->setModelMode(!args.empty() && args[0].toInt() != 0);
}

}  // namespace

void ModelEditor::create()
{
    // A second call keeps the existing editor and its state.
    if (!instance_)
        instance_ = new ModelEditor();
}

void ModelEditor::destroy()
{
    delete instance_;
    instance_ = nullptr;
}

ModelEditor::ModelEditor()
{
    // Sets the starting orientation before registerCommands hands it to the new entities.
    Vector3 forward, right, up;
    Math::getDirectionAxes(forward, right, up, GridDirection(6));
    orientation_.setRow(0, forward);
    orientation_.setRow(1, right);
    orientation_.setRow(2, up);
}

ModelEditor::~ModelEditor()
{
    // Both entities belong to the editor, and so do the two resource references released below.
    delete modelEntity_;
    delete attachmentEntity_;
    model_.release();
    attachment_.release();
}

// Meant to run once per editor, since it allocates both entities. It also binds the variables that
// update reads, so it has to come before the first frame.
void ModelEditor::registerCommands()
{
    modelVar_.bind("ModelEditorModel", "");
    attachmentVar_.bind("ModelEditorAttachmentModel", "");
    attachmentScaleVar_.bind("ModelEditorAttachmentScale", "1.0");
    animationVar_.bind("modelEditorAnim", "");
    frameVar_.bind("modelEditorFrame", "");
    tagNameVar_.bind("ModelEditorTagName", "");
    boneNameVar_.bind("ModelEditorBoneName", "");
    showAttachmentVar_.bind("ModelEditorShowAttachment", "");
    if (CommandSystem* commands = CommandSystem::instance()) {
        commands->addCommand("modelEditor", commandModelEditor, "d", "run", "Go into editor mode");
        registerTable(*commands, std::make_index_sequence<std::size(commandTable)>());
        commands->addCommand("ModelEditorModelMode", commandModelMode, "i", "mode", "Goes into specified model mode",
                             true);
        commands->addInfoProc("ModelEditorGetBoneNames", infoBoneNames);
    }
    // The model stands at a fixed spot that belongs to no level. The light in draw is placed
    // relative to the same spot, so the two have to be changed together.
    lookAt_ = Position3(-1, Vector3(1000.0f, 1000.0f, 0.0f));
    lookAt_.crossLevels = false;
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    const Vector3 offset = graphics ? graphics->getCameraOffset(1.0f, false) : Vector3(0.0f, 0.0f, 0.0f);
    eye_ = Position3(-1, Vector3(lookAt_.x + offset.x, lookAt_.y + offset.y, lookAt_.z + offset.z));
    eye_.crossLevels = false;
    rebuildUI();
    // Iterates over the addresses of the members so that each new entity is stored in its own
    // field.
    for (EntityClient** entity : {&modelEntity_, &attachmentEntity_}) {
        *entity = new EntityClient();
        (*entity)->setPosition(Position(lookAt_));
        (*entity)->setRotationOverride(orientation_);
    }
}

// Replaces the widget pointers, which do not survive a reload of the interface. A widget that is
// missing or of another type becomes null, and the methods that use it check for that.
void ModelEditor::rebuildUI()
{
    UISystem* ui = UISystem::instance();
    window_ = ui ? ui->findMenu("ModelEditor") : nullptr;
    modelList_ = ui ? dynamic_cast<UITextureList*>(ui->findWidgetInMenu("ModelEditor", "ModelList")) : nullptr;
    attachmentModelList_ = ui ? dynamic_cast<UITextureList*>(ui->findWidgetInMenu("ModelEditor", "AttachmentModelList"))
                              : nullptr;
    boneNameBox_ = ui ? dynamic_cast<UIDropDownBox*>(ui->findWidgetInMenu("ModelEditor", "BoneNameDropDownBox"))
                      : nullptr;
    // Lets a missing widget be reported once more after each reload.
    reportedMissing_ = false;
}

// The menu is pushed or removed only when the state really changes, so repeating the command does
// not stack the window twice. The editor becomes active even if its window was not found.
void ModelEditor::setActive(bool active)
{
    UISystem* ui = UISystem::instance();
    if (active && !active_) {
        if (window_ && ui)
            ui->pushMenu(window_);
        active_ = true;
    } else if (!active && active_) {
        if (window_ && ui)
            ui->removeMenuFromStack(window_);
        active_ = false;
    }
}

// Null when nothing is loaded and also when the loaded resource is not a model. The tag and
// animation methods begin with this test.
ModelResource* ModelEditor::getModel() const
{
    return model_.isValid() ? dynamic_cast<ModelResource*>(model_.getResource()) : nullptr;
}

// ---------------------------------------------------------------------------
// The frame

void ModelEditor::update(float seconds)
{
    if (!active_)
        return;
    ResourceManager* resources = ResourceManager::instance();
    // The name is remembered as typed, before the check, so a refused name is reported once and
    // not on every frame.
    if (modelVar_.getString() != modelName_) {
        modelName_ = modelVar_.getString();
        const String wanted = checkedModelName(modelName_);
        modelEntity_->setModel(wanted);
        // The old reference is given up before the new one is acquired into the same handle; an
        // empty name leaves the editor without a model.
        model_.release();
        if (!wanted.empty() && resources)
            resources->acquireResource(wanted, model_);
        // Comes after both the entity and the handle have the new model, because it reads the tags
        // from one and sets the animation on the other.
        modelChanged();
    }
    if (attachmentVar_.getString() != attachmentName_) {
        attachmentName_ = attachmentVar_.getString();
        const String wantedAttachment = checkedModelName(attachmentName_);
        attachmentEntity_->setModel(wantedAttachment);
        attachment_.release();
        if (!wantedAttachment.empty() && resources)
            resources->acquireResource(wantedAttachment, attachment_);
        // A new attachment has no animation running yet, so its idle one is started here.
        attachmentEntity_->playAnimation("idle", AnimationPriority(6), AnimationPlayMode(0), false, false);
    }
    // The entities advance first, so that the frame number written next is the one being shown.
    modelEntity_->think(seconds);
    attachmentEntity_->think(seconds);
    writeFrame();
    applyTagVariables();
}

void ModelEditor::writeFrame()
{
    frameVar_.setString(formatString("%d", int(modelEntity_->getAnimationFrame())));
}

// Carries edits of the tag name and bone variables into the model. Since this runs every frame,
// the variables must be rewritten with writeTagVariables whenever currentTag_ changes; otherwise
// the newly selected tag would receive the previous tag's name and bone.
void ModelEditor::applyTagVariables()
{
    ModelResource* model = getModel();
    if (!model || currentTag_ < 0)
        return;
    const String name = tagNameVar_.getString();
    // Compared first so that the model is touched only by a real edit, not on every frame.
    if (name != model->getBoneName(currentTag_))
        model->renameTag(currentTag_, name);
    int bone = -1;
    Vector3 offset;
    Quaternion rotation;
    model->getBoneOrTagTransform(currentTag_, bone, offset, rotation);
    const String boneName = boneNameVar_.getString();
    if (boneName != model->getSkeletonBoneName(bone))
        model->setTagBone(currentTag_, boneName);
}

// Starts again from the first animation and the first tag of whatever model is now loaded, or from
// no tag at all.
void ModelEditor::modelChanged()
{
    animationIndex_ = 0;
    selectAnimation();
    writeFrame();
    // Cleared before the early return below, so that no index of the old model survives when the
    // new one is missing.
    currentTag_ = firstTag_ = lastTag_ = -1;
    if (boneNameBox_)
        boneNameBox_->refresh();
    else if (!reportedMissing_) {
        logWarning("Could not find ModelEditor::BoneNameDropDownBox\n");
        reportedMissing_ = true;
    }
    const ModelResource* model = getModel();
    if (!model)
        return;
    // Tags are numbered after the bones: with 30 bones and 33 entries altogether they are 30 to
    // 32. With no tags the last would be 29, below the first, and both become -1.
    firstTag_ = model->getNumBones();
    lastTag_ = model->getNumBonesAndTags() - 1;
    if (lastTag_ < firstTag_)
        firstTag_ = lastTag_ = -1;
    currentTag_ = firstTag_;
    writeTagVariables();
}

// Copies the current tag into the two variables. With a model but no tag it empties them.
void ModelEditor::writeTagVariables()
{
    const ModelResource* model = getModel();
    if (!model)
        return;
    String name, boneName;
    if (currentTag_ >= 0) {
        name = model->getBoneName(currentTag_);
        int bone = -1;
        Vector3 offset;
        Quaternion rotation;
        model->getBoneOrTagTransform(currentTag_, bone, offset, rotation);
        boneName = model->getSkeletonBoneName(bone);
    }
    tagNameVar_.setString(name);
    boneNameVar_.setString(boneName);
}

// ---------------------------------------------------------------------------
// View and animation

void ModelEditor::zoomBy(float step)
{
    // The limits hold however often the command is repeated.
    zoom_ = std::clamp(zoom_ + step, minZoom, maxZoom);
}

void ModelEditor::rotateModel(float degrees)
{
    // The turn goes through angles: yaw and pitch are read from the forward row, the degrees are
    // added to yaw, and the three axes are rebuilt with a roll of 0.
    float yaw = 0.0f, pitch = 0.0f;
    Math::vectorToAngles(yaw, pitch, orientation_.getRow(0));
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, yaw + degrees, pitch, 0.0f);
    orientation_.setRow(0, forward);
    orientation_.setRow(1, right);
    orientation_.setRow(2, up);
    modelEntity_->setRotationOverride(orientation_);
}

// The entity's scale and the displayed variable are set together. A scale of 1 stepped up once
// appears as 1.05.
void ModelEditor::scaleAttachment(float step)
{
    attachmentScale_ += step;
    attachmentEntity_->scale = attachmentScale_;
    attachmentScaleVar_.setString(formatString("%.2f", attachmentScale_));
}

void ModelEditor::selectAnimation()
{
    // Zero until an animation is found, so stepFrame does not wrap by the frame count of an
    // earlier model.
    frameCount_ = 0;
    const ModelResource* model = getModel();
    const Animation* animation = model ? model->getAnimation(animationIndex_) : nullptr;
    if (!animation)
        return;
    animationVar_.setString(animation->name);
    frameCount_ = animation->getNumFrames();
    // Set in looping mode at the highest priority, so other animations do not displace the one
    // being inspected.
    modelEntity_->setAnimation(animationIndex_, AnimationPriority::HighestPriority, AnimationPlayMode::Loop, true,
                               false);
}

void ModelEditor::stepAnimation(int step)
{
    const ModelResource* model = getModel();
    if (!model)
        return;
    animationIndex_ += step;
    // Wraps at both ends: with 5 animations, a step forward from 4 gives 5 and becomes 0, and a
    // step back from 0 becomes 4.
    if (animationIndex_ < 0)
        animationIndex_ = model->getNumAnimations() - 1;
    else if (animationIndex_ >= model->getNumAnimations())
        animationIndex_ = 0;
    selectAnimation();
}

void ModelEditor::play()
{
    modelEntity_->unfreezeAnimation();
    // After playOnce the entity still holds the last frame, so unfreezing alone would show no
    // movement; the animation is set again as a loop. Otherwise playback continues from where it
    // was stopped.
    if (playOnce_) {
        playOnce_ = false;
        modelEntity_->setAnimation(animationIndex_, AnimationPriority::HighestPriority, AnimationPlayMode::Loop, true,
                                   false);
    }
}

void ModelEditor::playOnce()
{
    // Remembered so that play knows it has to restore the looping mode.
    playOnce_ = true;
    modelEntity_->unfreezeAnimation();
    // The current animation is ended before the same index is set again with the mode that stops
    // on the last frame.
    modelEntity_->endAnimation();
    modelEntity_->setAnimation(animationIndex_, AnimationPriority::HighestPriority, AnimationPlayMode::HoldLastFrame,
                               true, false);
}

void ModelEditor::stop()
{
    modelEntity_->freezeAnimation();
}

void ModelEditor::stepFrame(int step)
{
    // Rounded down first because playback leaves the frame between whole numbers: 7.6 stepped
    // forward gives 8. With 10 frames, 9.4 gives 10 and wraps to 0.
    int frame = int(std::floor(modelEntity_->getAnimationFrame())) + step;
    if (frame >= frameCount_)
        frame = 0;
    else if (frame < 0)
        frame = frameCount_ - 1;
    // An animation without frames stays on frame 0.
    frame = std::max(frame, 0);
    modelEntity_->setAnimationFrame(float(frame));
    writeFrame();
}

// ---------------------------------------------------------------------------
// Tags

void ModelEditor::stepTag(int step)
{
    if (currentTag_ < 0)
        return;
    currentTag_ += step;
    // Wraps inside the tag range, so that a step does not reach the bones numbered before it: with
    // tags 30 to 32, a step forward from 32 returns to 30.
    if (currentTag_ < firstTag_)
        currentTag_ = lastTag_;
    else if (currentTag_ > lastTag_)
        currentTag_ = firstTag_;
    writeTagVariables();
}

void ModelEditor::addTag()
{
    ModelResource* model = getModel();
    if (!model)
        return;
    model->addTag();
    // The new tag is expected at the end of the numbering. If it is the first one, the range
    // starts right after the bones; otherwise only its end moves. The new tag is then selected.
    if (lastTag_ == -1)
        firstTag_ = lastTag_ = model->getNumBones();
    else
        ++lastTag_;
    currentTag_ = lastTag_;
    writeTagVariables();
}

void ModelEditor::deleteTag()
{
    ModelResource* model = getModel();
    if (!model)
        return;
    // The second test matters when there are no tags: currentTag_ and firstTag_ are then both -1
    // and the first test passes.
    if (currentTag_ >= firstTag_ && currentTag_ >= 0)
        model->deleteTag(currentTag_);
    // Deleting shifts the numbering, so the range is read from the model again and the selection
    // returns to the first tag.
    firstTag_ = model->getNumBones();
    lastTag_ = model->getNumBonesAndTags() - 1;
    if (lastTag_ < firstTag_)
        firstTag_ = lastTag_ = -1;
    currentTag_ = firstTag_;
    writeTagVariables();
}

// Writes all tags of the model, not just the current one. A failed write is logged and leaves the
// edits in memory.
bool ModelEditor::saveTags()
{
    const ModelResource* model = getModel();
    if (!model)
        return false;
    if (!model->writeTags()) {
        logWarning("The tags of %s were not saved\n", modelName_.c_str());
        return false;
    }
    return true;
}

// Moves the current tag one unit in world space, along the vertical or relative to the camera. A
// tag stores its offset from its parent bone, so the new world position is converted back into the
// parent's axes, while the tag's rotation is passed through unchanged.
void ModelEditor::moveTag(int direction)
{
    ModelResource* model = getModel();
    if (!model || currentTag_ < 0)
        return;
    int parent = -1;
    Vector3 offset;
    Quaternion rotation;
    model->getBoneOrTagTransform(currentTag_, parent, offset, rotation);
    Position3 place;
    Matrix3x3 tagRotation;
    modelEntity_->getTagTransform(currentTag_, place, tagRotation);
    Vector3 step(0.0f, 0.0f, 0.0f);
    const GraphicsSystem* graphics = GraphicsSystem::instance();
    Matrix3x3 camera;
    // Without a graphics system the world's axes stand in for the camera's.
    camera.setIdentity();
    if (graphics)
        camera = graphics->getCameraRotation();
    Vector3 flatForward = camera.getRow(0);
    // Flattened so that forward and backward keep the tag's height, then brought back to length 1.
    // A camera looking straight down leaves a length of 0, which must not be divided by, and the
    // tag stays put.
    flatForward.z = 0.0f;
    const float length = flatForward.length();
    if (length > 0.0f)
        flatForward = flatForward * (1.0f / length);
    switch (TagMove(direction)) {
    case TagMove::Up:
        step = Vector3(0.0f, 0.0f, 1.0f);
        break;
    case TagMove::Down:
        step = Vector3(0.0f, 0.0f, -1.0f);
        break;
    case TagMove::Left:
        step = camera.getRow(1);
        break;
    case TagMove::Right:
        step = camera.getRow(1) * -1.0f;
        break;
    case TagMove::Forward:
        step = flatForward;
        break;
    case TagMove::Backwards:
        step = flatForward * -1.0f;
        break;
    }
    const Vector3 moved(place.x + step.x, place.y + step.y, place.z + step.z);
    Position3 parentPlace;
    Matrix3x3 parentRotation;
    modelEntity_->getTagTransform(parent, parentPlace, parentRotation);
    // As an example, a tag at 12, 0, 45 moved up goes to 12, 0, 46; with its parent at 10, 0, 40
    // the difference is 2, 0, 6. If the parent is not rotated, that is the new offset.
    const Vector3 relative(moved.x - parentPlace.x, moved.y - parentPlace.y, moved.z - parentPlace.z);
    model->setTag(currentTag_, parent, parentRotation * relative, rotation);
}

// Turns the current tag about its own axes and leaves its offset alone, so it rotates in place.
// The steps are world rotation, added turn, then back to a rotation relative to the parent bone.
void ModelEditor::turnTag(float yaw, float pitch, float roll)
{
    ModelResource* model = getModel();
    if (!model || currentTag_ < 0)
        return;
    int parent = -1;
    Vector3 offset;
    Quaternion rotation;
    model->getBoneOrTagTransform(currentTag_, parent, offset, rotation);
    Position3 place;
    Matrix3x3 world;
    modelEntity_->getTagTransform(currentTag_, place, world);
    Vector3 forward, right, up;
    Math::anglesToVectors(forward, right, up, yaw, pitch, roll);
    Matrix3x3 turn;
    turn.setRow(0, forward);
    turn.setRow(1, right);
    turn.setRow(2, up);
    // An ordinary matrix product, in which the order of the arguments matters. The rows are axes,
    // so having the turn on the left applies it in the tag's own frame.
    auto multiply = [](const Matrix3x3& a, const Matrix3x3& b) {
        Matrix3x3 out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        return out;
    };
    Matrix3x3 result = multiply(turn, world);
    // Removes the small errors that would otherwise build up over many turns and skew the axes.
    result.orthonormalize();
    Position3 parentPlace;
    Matrix3x3 parentRotation;
    modelEntity_->getTagTransform(parent, parentPlace, parentRotation);
    // For a rotation the transpose is the inverse, so multiplying by it takes the parent's share
    // out of the world rotation. With no turn applied this gives back the stored rotation.
    parentRotation.transpose();
    result = multiply(result, parentRotation);
    result.orthonormalize();
    Quaternion turned;
    turned.setFromMatrix(result);
    model->setTag(currentTag_, parent, offset, turned);
}

void ModelEditor::setModelMode(bool models)
{
    // Both lists are required, so that one is never shown without the other being hidden. The flag
    // is shared with modelChanged: whichever warning comes first silences the other until
    // rebuildUI.
    if (!modelList_ || !attachmentModelList_) {
        if (!reportedMissing_)
            logWarning("Could not find the ModelEditor window's lists ModelList and AttachmentModelList\n");
        reportedMissing_ = true;
        return;
    }
    modelList_->setVisible(models);
    attachmentModelList_->setVisible(!models);
}

// ---------------------------------------------------------------------------
// Drawing

void ModelEditor::draw()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (!active_ || !graphics)
        return;
    graphics->setCamera(lookAt_, eye_, zoom_, false);
    graphics->clearBuffers();
    graphics->clearRenderSurfaces();
    if (LightingSystem* lighting = LightingSystem::instance()) {
        // Lights left from elsewhere are removed, so the model is lit by this one alone, 100 units
        // to the side of the point the camera looks at.
        lighting->clearLights();
        lighting->addLight(Position(-1, Vector2(900.0f, 1000.0f)), Color(1.0f, 1.0f, 1.0f), 50.0f, LightType::Point);
    }
    modelEntity_->renderModel();
    // The marker and the attachment both use the tag's transform as read in this frame, so an edit
    // to the tag shows immediately.
    if (currentTag_ >= 0 && getModel()) {
        Position3 place;
        Matrix3x3 rotation;
        modelEntity_->getTagTransform(currentTag_, place, rotation);
        if (graphics->getShowTags() != 0 && graphics->getScreenDrawing())
            graphics->getScreenDrawing()->drawMarkerBox(Vector3(place.x, place.y, place.z), 0.5f,
                                                        Color(1.0f, 1.0f, 1.0f));
        if (attachment_.isValid() && showAttachmentVar_.getBool())
            attachmentEntity_->draw(place, rotation);
    }
    if (EffectSystem* effects = EffectSystem::instance())
        effects->draw();
    // Comes last because the calls above it add to the surfaces drawn here.
    graphics->drawSurfaces();
}
