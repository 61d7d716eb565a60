#pragma once
// A scrolling column of pictures: the textures of one folder under
// "Textures" or the models of one under "Models", at a fixed element size.
// The widget's user variable names the sub-folder, so whoever sets it
// switches the list. A left click writes the element's resource name into
// one variable, a right click into another, hovering into a third.

#include <cstdint>

#include "ui/UIWidget.h"

class UIScrollBar;

struct TextureListElement {
    ResourceHandle handle;
    String name;
};

class UITextureList : public UIWidget {
public:
    // Room between two elements, below each.
    static constexpr float elementGap = 4.0f;

    UITextureList();

    void draw() override;
    void update(float seconds) override;
    void setVisible(bool visible) override;
    void clicked(int button, bool down, int x, int y) override;
    void refreshText(bool first) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;
    void forgetParentWidget(const UIWidget* widget) override;

    // The direction 0 to 7 models face; the next frame draws with it.
    void setModelDirection(int direction) { modelDirection_ = direction; }
    int getModelDirection() const { return modelDirection_; }

    int getVisibleElements() const;
    int getFirstVisible() const;
    int getLastVisible() const;
    // The element under a UI point, -1 for none; only y is tested.
    int elementAt(int x, int y) const;
    const Array<TextureListElement>& getElements() const { return elements_; }
    const String& getFolder() const { return folder_; }
    UIScrollBar* getScrollBar() const { return scrollBar_; }
    // The scale a model of that first-frame radius is drawn at.
    static float modelScale(float radius, float autoScaleModelSize);

private:
    void fill();
    String resourceName(int index) const;

    String folder_;
    String subFolder_;
    Array<TextureListElement> elements_;
    Vector2 elementSize_;
    UserVarHandle textureUserVar_;
    UserVarHandle textureUserVarAlt_;
    UserVarHandle highlightUserVar_;
    UIScrollBar* scrollBar_ = nullptr;
    bool useModels_ = false;
    int32_t modelDirection_ = 4;
    UITexture outline_;
    float autoScaleModelSize_ = 0.0f;
};
