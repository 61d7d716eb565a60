#pragma once
// The model editor: shows one model with its animations, plays or steps
// them, and edits the model's attachment tags (named points hung on a bone
// with an offset and a rotation), which it writes back to the tag file. An
// attachment model can be shown on the current tag. Everything goes through
// its commands, its user variables and the "ModelEditor" window.

#include "foundation/Matrix.h"
#include "foundation/Position.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

class EntityClient;
class ModelResource;
class UIDropDownBox;
class UIMenu;
class UITextureList;

class ModelEditor {
public:
    static constexpr float minZoom = 0.1f;
    static constexpr float maxZoom = 2.0f;

    static void create();
    static void destroy();
    static ModelEditor* instance() { return instance_; }

    void registerCommands();
    void rebuildUI();
    bool isActive() const { return active_; }
    void setActive(bool active);
    void update(float seconds);
    void draw();

    // ---- operations of the commands ----
    void zoomBy(float step);
    void shiftBy(float step) { lookAt_.z += step; }
    void rotateModel(float degrees);
    void scaleAttachment(float step);
    void selectAnimation();
    void stepAnimation(int step);
    void play();
    void playOnce();
    void stop();
    void stepFrame(int step);
    void moveTag(int direction);
    void turnTag(float yaw, float pitch, float roll);
    bool saveTags();
    void stepTag(int step);
    void addTag();
    void deleteTag();
    void setModelMode(bool models);

    // ---- queries ----
    ModelResource* getModel() const;
    EntityClient* getModelEntity() const { return modelEntity_; }
    int getCurrentTag() const { return currentTag_; }
    int getFirstTag() const { return firstTag_; }
    int getLastTag() const { return lastTag_; }
    int getFrameCount() const { return frameCount_; }
    int getAnimationIndex() const { return animationIndex_; }
    float getZoom() const { return zoom_; }
    float getAttachmentScale() const { return attachmentScale_; }
    const Position3& getLookAt() const { return lookAt_; }

private:
    ModelEditor();
    ~ModelEditor();

    void modelChanged();
    void writeTagVariables();
    void writeFrame();
    void applyTagVariables();

    static ModelEditor* instance_;

    bool active_ = false;
    UIMenu* window_ = nullptr;
    UITextureList* modelList_ = nullptr;
    UITextureList* attachmentModelList_ = nullptr;
    Position3 lookAt_;
    Position3 eye_;
    Matrix3x3 orientation_;
    String modelName_;
    UserVarHandle modelVar_;
    ResourceHandle model_;
    String attachmentName_;
    UserVarHandle attachmentVar_;
    ResourceHandle attachment_;
    UserVarHandle showAttachmentVar_;
    float attachmentScale_ = 1.0f;
    UserVarHandle attachmentScaleVar_;
    float zoom_ = 1.0f;
    int animationIndex_ = 0;
    UserVarHandle animationVar_;
    int frameCount_ = 0;
    bool playOnce_ = false;
    UserVarHandle frameVar_;
    EntityClient* modelEntity_ = nullptr;
    EntityClient* attachmentEntity_ = nullptr;
    int currentTag_ = -1;
    int firstTag_ = -1;
    int lastTag_ = -1;
    UserVarHandle tagNameVar_;
    UserVarHandle boneNameVar_;
    UIDropDownBox* boneNameBox_ = nullptr;
    // A missing window or widget is reported once, then skipped quietly.
    bool reportedMissing_ = false;
};
