#pragma once
// A 3-D model shown inside a menu (the character being made, an item looked
// at). User variables choose the model, its skin, scale and turning angle
// and up to ten models hung on its tags; the widget owns client entities
// that exist only for the preview, stands them outside every level, plays
// their idle and action animations and draws them with a camera of its
// own. A widget with an angle variable turns its model while the left
// button drags across it.

#include <cstdint>

#include "foundation/Position.h"
#include "foundation/Stats.h"
#include "ui/UIWidget.h"

class EntityClient;

struct MWLight {
    float x = 0.0f;
    float y = 0.0f;
    Color color;
    float intensity = 0.0f;
};

class UIModelWidget : public UIWidget {
public:
    static constexpr int attachmentCount = 10;
    // Degrees the model turns per UI unit the pointer moves while dragging.
    static constexpr float degreesPerUnit = 1.5f;

    UIModelWidget();
    ~UIModelWidget() override;
    UIModelWidget(const UIModelWidget&) = delete;

    void draw() override;
    void update(float seconds) override;
    bool mouseButton(int button, bool down, int x, int y) override;
    void refreshText(bool first) override;
    void onMenuHidden() override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;
    bool usingEffects() const override;

    EntityClient* getModelEntity() const { return modelEntity_; }
    EntityClient* getAttachmentEntity(int index) const;
    int getAttachmentTagIndex(int index) const;
    float getYaw() const { return angles_[0]; }
    bool isDragging() const { return dragging_; }
    const Position3& getModelPosition() const { return modelPosition_; }
    const Array<MWLight>& getLights() const { return lights_; }
    const Timer& getActionTimer() const { return actionTimer_; }
    const String& getCurrentModel() const { return currentModel_; }

private:
    void applyAngle();
    void applyModel(const String& name);
    void applySkin(const String& name);
    void settleLoadedModels();
    void resolveTags();
    void dragTo(int x);

    EntityClient* modelEntity_ = nullptr;
    UserVarHandle modelUserVar_;
    String currentModel_;
    UserVarHandle skinUserVar_;
    String currentSkin_;
    ResourceHandle skin_;
    UserVarHandle scaleUserVar_;
    float scale_ = 1.0f;
    UserVarHandle angleUserVar_;
    float angles_[3] = {45.0f, 0.0f, 0.0f};
    Position3 modelPosition_;
    Position3 cameraTarget_;
    Position3 cameraEye_;
    bool cameraEyeSet_ = false;
    float zoom_ = 1.0f;
    EntityClient* attachments_[attachmentCount] = {};
    UserVarHandle attachmentUserVars_[attachmentCount];
    String attachmentModels_[attachmentCount];
    String attachmentTags_[attachmentCount];
    int32_t attachmentTagIndexes_[attachmentCount];
    float attachmentScales_[attachmentCount];
    bool clearBackground_ = false;
    bool clearDepth_ = false;
    bool drawEffects_ = false;
    bool hasLights_ = false;
    Array<MWLight> lights_;
    float actionPauseMin_ = 0.0f;
    float actionPauseMax_ = 0.0f;
    UserVarHandle actionUserVar_;
    Timer actionTimer_;
    bool dragging_ = false;
    int32_t dragX_ = 0;
};
