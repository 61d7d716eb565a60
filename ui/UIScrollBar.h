#pragma once
// The interface's one scroll bar (two arrows, a track and a thumb over a
// window of numVisible items starting at position), usually made in code by
// the widget that scrolls, and the horizontal slider that edits a float user
// variable between two limits.

#include <cstdint>

#include "foundation/Stats.h"
#include "ui/UIWidget.h"

enum class ScrollBarPart : int32_t { None = 0, BackArrow, ForwardArrow, TrackBefore, TrackAfter, Thumb };

class UIScrollBar : public UIWidget {
public:
    static constexpr float thickness = 16.0f;
    static constexpr float firstRepeatSeconds = 0.25f;
    static constexpr float otherRepeatSeconds = 0.05f;

    UIScrollBar();

    void draw() override;
    void update(float seconds) override;
    bool mouseButton(int button, bool down, int x, int y) override;
    bool mouseWheel(bool up) override;
    bool simulateClick(int button, bool down) override;
    void clicked(int button, bool down, int x, int y) override;
    void refreshText(bool first) override;
    bool isVisible(bool checkMenu) const override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;

    // ---- what owners call ----
    // Along the right edge of the rectangle when vertical, the bottom edge when horizontal.
    void setBounds(const Vector2& position, const Vector2& size);
    void setRange(int numItems, int numVisible);
    // The first visible item; the widget's place stays UIWidget::getPosition.
    int getPosition() const { return scrollPosition_; }
    using UIWidget::setPosition;
    void setPosition(int p);
    void scrollBy(int delta);
    void scrollToEnd();
    void dragThumb(float delta, bool moveAnchor);
    bool isShown() const;
    void step(ScrollBarPart part);
    ScrollBarPart partAt(int x, int y) const;

    void setVertical(bool vertical) { vertical_ = vertical; }
    bool isVertical() const { return vertical_; }
    void setHideIfNotNeeded(bool on) { hideIfNotNeeded_ = on; }
    void setResetOnRefresh(bool on) { resetOnRefresh_ = on; }
    void setResetOnRangeChange(bool on) { resetOnRangeChange_ = on; }
    void setParentWidget(UIWidget* parent) { parentWidget_ = parent; }
    int getNumItems() const { return numItems_; }
    int getNumVisible() const { return numVisible_; }
    bool allFit() const { return allFit_; }
    float getThumbPos() const { return thumbPos_; }
    float getThumbLength() const { return thumbLength_; }
    float getTrackStart() const { return trackStart_; }
    float getMaxThumbPos() const { return maxThumbPos_; }
    float getPixelsPerItem() const { return pixelsPerItem_; }
    ScrollBarPart getPressedPart() const { return pressedPart_; }

private:
    // Below 0 reads 0, at or past the item count reads the last item (-1 with none).
    void clampPosition();
    bool hiddenWhileAllFit() const { return hideIfNotNeeded_ && allFit_ && scrollPosition_ == 0; }

    // Up, down, left, right, vertical track and thumb, horizontal track and thumb.
    UITexture textures_[8];
    float trackStart_ = 0.0f;
    float maxThumbPos_ = 0.0f;
    float thumbPos_ = 0.0f;
    int32_t scrollPosition_ = 0;
    float thumbLength_ = 0.0f;
    float arrowWidth_ = 0.0f;
    float arrowHeight_ = 0.0f;
    float dragAnchorX_ = 0.0f;
    float dragAnchorY_ = 0.0f;
    int32_t numItems_ = 0;
    int32_t numVisible_ = 0;
    float pixelsPerItem_ = 0.0f;
    bool hideIfNotNeeded_ = false;
    bool allFit_ = true;
    bool vertical_ = true;
    ScrollBarPart pressedPart_ = ScrollBarPart::None;
    Timer repeatTimer_;
    bool resetOnRefresh_ = false;
    bool resetOnRangeChange_ = true;
};

class UISlider : public UIWidget {
public:
    UISlider();

    void draw() override;
    void update(float seconds) override;
    bool mouseButton(int button, bool down, int x, int y) override;
    void clicked(int button, bool down, int x, int y) override;
    bool parseParm(const String& key, TextParser& parser) override;

    // Top-left corner of the notch; in the middle without a variable.
    Vector2 getNotchPosition() const;
    // The value at a UI x, clamped to the bar, written with six decimals.
    void setValueFromX(int mx);
    float getMinValue() const { return minValue_; }
    float getMaxValue() const { return maxValue_; }

private:
    UITexture bar_;
    UITexture notch_;
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    float notchWidth_ = 8.0f;
    float notchHeight_ = 20.0f;
};
