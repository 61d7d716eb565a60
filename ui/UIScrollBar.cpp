/*
 * Implements the scroll bar and the float slider. Owners give the bar its item counts through
 * setRange; clicks, wheel and drags change a whole-item scroll position, and update turns that
 * position back into the thumb's pixel place, which draw and partAt read. addedToMenu must run
 * before setRange, because the track start and arrow sizes come from there. A press latches the
 * part that was hit and starts repeating, and update carries the hold on until the release. The
 * slider keeps no value of its own: it reads and writes its user variable directly.
 */
#include "ui/UIScrollBar.h"

#include <cmath>
#include <cstdio>

#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "ui/UISystem.h"

namespace {

// The order must match both the names array in the constructor and the layout of textures_, since
// draw picks textures by these values.
enum TextureIndex { Up = 0, Down, Left, Right, TrackV, ThumbV, TrackH, ThumbH };

UISystem* ui()
{
    return UISystem::instance();
}

void drawPiece(ScreenDrawing* drawing, const UITexture& texture, float x1, float y1, float x2, float y2,
               ColorType color)
{
    // Without a UI system the bar's textures stay unset, and this test then makes drawing do
    // nothing.
    if (drawing && texture.isSet())
        drawing->drawImage(texture.getShader(), x1, y1, x2, y2, Color(int(color)), 1.0f, false, true, false, false);
}

}

// ---- scroll bar ----

UIScrollBar::UIScrollBar()
{
    canClick_ = true;
    if (!ui())
        return;
    const UISettings& s = ui()->getSettings();
    // clang-format off
    const String* names[8] = {&s.scrollbarUp,         &s.scrollbarDown, &s.scrollbarLeft,
                              &s.scrollbarRight,      &s.scrollbarBackground, &s.scrollbarBar,
                              &s.scrollbarBackgroundHoriz, &s.scrollbarBarHoriz};
    // clang-format on
    for (int i = 0; i < 8; ++i)
        textures_[i].set(*names[i], false);
}

bool UIScrollBar::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("basicSetup") == 0) {
        const Vector2 p = readVector(parser);
        const Vector2 s = readVector(parser);
        setBounds(p, s);
    } else if (key.compareNoCase("hideIfNotNeeded") == 0) {
        hideIfNotNeeded_ = readFlag(parser);
    } else if (key.compareNoCase("vertical") == 0) {
        // setBounds reads vertical_, so in a menu file this key must come before basicSetup to
        // affect which edge the bar is laid along.
        vertical_ = readFlag(parser);
    } else {
        return UIWidget::parseParm(key, parser);
    }
    return false;
}

void UIScrollBar::setBounds(const Vector2& p, const Vector2& s)
{
    // The rectangle is that of the scrolled area, not of the bar. For a place of (100, 50) and a
    // size of (200, 300), a vertical bar goes to (284, 50) and measures 16 by 300.
    if (vertical_) {
        position_ = Vector2(p.x + s.x - thickness, p.y);
        size_ = Vector2(thickness, s.y);
    } else {
        position_ = Vector2(p.x, p.y + s.y - thickness);
        size_ = Vector2(s.x, thickness);
    }
}

void UIScrollBar::addedToMenu()
{
    const Vector2 p = getScreenPosition(true);
    const Vector2 s = getSize();
    // Arrows are square, as wide as the bar is thick. Until setRange is given real counts the
    // thumb fills the whole track between them.
    arrowWidth_ = arrowHeight_ = vertical_ ? s.x : s.y;
    if (vertical_) {
        trackStart_ = p.y + arrowHeight_;
        maxThumbPos_ = p.y + s.y - arrowHeight_ - thumbLength_;
    } else {
        trackStart_ = p.x + arrowWidth_;
        maxThumbPos_ = p.x + s.x - arrowWidth_ - thumbLength_;
    }
    thumbPos_ = trackStart_;
    thumbLength_ = maxThumbPos_ - trackStart_;
}

void UIScrollBar::setRange(int n, int v)
{
    // Owners may call this repeatedly with the same counts; returning here keeps the scroll
    // position, which a real change resets to 0 by default.
    if (n == numItems_ && v == numVisible_)
        return;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float arrow = vertical_ ? arrowHeight_ : arrowWidth_;
    float thumb = (vertical_ ? s.y : s.x) - 2.0f * arrow;
    // The thumb takes the visible share of the track. With a track of 200 pixels, 40 items and 10
    // visible, it is 50 long, can travel 150, and one item is worth 3.75 pixels. When all items
    // fit it fills the track and the travel is 0.
    if (v < n && n != 0)
        thumb = (float(v) / float(n)) * thumb;
    thumbLength_ = thumb;
    maxThumbPos_ = (vertical_ ? p.y + s.y : p.x + s.x) - arrow - thumb;
    numItems_ = n;
    numVisible_ = v;
    allFit_ = n <= v;
    if (resetOnRangeChange_)
        scrollPosition_ = 0;
    else
        clampPosition();
    // With no items the step is not finite and no drag ever moves a whole item.
    pixelsPerItem_ = n != 0 ? (maxThumbPos_ - trackStart_) / float(n) : INFINITY;
}

void UIScrollBar::clampPosition()
{
    // The lower limit is tested first so that an empty range ends at -1; swapping the two tests
    // would give 0 instead.
    if (scrollPosition_ < 0)
        scrollPosition_ = 0;
    if (scrollPosition_ >= numItems_)
        scrollPosition_ = numItems_ - 1;
}

void UIScrollBar::setPosition(int p)
{
    scrollPosition_ = p;
    clampPosition();
}

void UIScrollBar::scrollBy(int delta)
{
    scrollPosition_ += delta;
    clampPosition();
}

void UIScrollBar::scrollToEnd()
{
    // Deliberately overshoots: adding the whole count passes the end from any valid position, and
    // the clamp brings it back to the last item.
    scrollPosition_ += numItems_;
    clampPosition();
}

void UIScrollBar::dragThumb(float delta, bool moveAnchor)
{
    // The anchor is the mouse coordinate from which the drag is still to be applied. With
    // moveAnchor the delta is first added to that distance by moving the anchor back, so a part
    // too small for a whole item is not lost.
    float& anchor = vertical_ ? dragAnchorY_ : dragAnchorX_;
    if (moveAnchor)
        anchor -= delta;
    // A step of 0 means the thumb has no room to travel, and an infinite one means there are no
    // items; neither can be divided into a useful number of steps.
    if (delta == 0.0f || !std::isfinite(pixelsPerItem_) || pixelsPerItem_ == 0.0f)
        return;
    const float ratio = delta / pixelsPerItem_;
    if (!std::isfinite(ratio))
        return;
    const int steps = int(std::trunc(ratio));
    if (steps == 0)
        return;
    scrollPosition_ += steps;
    clampPosition();
    // Only the pixels spent on whole items are consumed. At 3.75 pixels per item a drag of 10
    // scrolls 2 items and moves the anchor 7.5; the other 2.5 count towards the next frame.
    anchor += float(steps) * pixelsPerItem_;
}

bool UIScrollBar::isShown() const
{
    return !hiddenWhileAllFit();
}

void UIScrollBar::step(ScrollBarPart part)
{
    switch (part) {
    case ScrollBarPart::BackArrow:
        scrollBy(-1);
        break;
    case ScrollBarPart::ForwardArrow:
        scrollBy(1);
        break;
    case ScrollBarPart::TrackBefore:
        // A press on the track moves by one window of items, while the arrows move by one item.
        scrollBy(-numVisible_);
        break;
    case ScrollBarPart::TrackAfter:
        scrollBy(numVisible_);
        break;
    default:
        break;
    }
}

ScrollBarPart UIScrollBar::partAt(int x, int y) const
{
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float fx = float(x);
    const float fy = float(y);
    // Both edges count as inside here, but the arrow tests exclude their far end, so a point
    // exactly on the bar's last edge falls through to the track and thumb tests.
    if (fx < p.x || fx > p.x + s.x || fy < p.y || fy > p.y + s.y)
        return ScrollBarPart::None;
    const float c = vertical_ ? fy : fx;
    const float start = vertical_ ? p.y : p.x;
    const float length = vertical_ ? s.y : s.x;
    const float arrow = vertical_ ? arrowHeight_ : arrowWidth_;
    if (c >= start && c < start + arrow)
        return ScrollBarPart::BackArrow;
    if (c >= start + length - arrow && c < start + length)
        return ScrollBarPart::ForwardArrow;
    if (c < thumbPos_)
        return ScrollBarPart::TrackBefore;
    if (c > thumbPos_ + thumbLength_)
        return ScrollBarPart::TrackAfter;
    return ScrollBarPart::Thumb;
}

void UIScrollBar::update(float seconds)
{
    if (repeating_) {
        // pressedPart_ stays as it was at the press and is not tested again, so a held arrow or
        // track keeps scrolling when the mouse leaves it.
        if (pressedPart_ == ScrollBarPart::Thumb) {
            int mx = 0;
            int my = 0;
            if (ui())
                ui()->getMousePosition(mx, my);
            dragThumb(vertical_ ? float(my) - dragAnchorY_ : float(mx) - dragAnchorX_, false);
        } else if (pressedPart_ != ScrollBarPart::None) {
            repeatTimer_.update(seconds);
            if (repeatTimer_.isExpired()) {
                step(pressedPart_);
                repeatTimer_.start(otherRepeatSeconds);
            }
        }
    }
    // Recomputed after any scrolling above, so the thumb follows changes from every source. With
    // no items it rests at the track start and the division is skipped.
    thumbPos_ = trackStart_;
    if (numItems_ > 0)
        thumbPos_ = trackStart_ + (float(scrollPosition_) / float(numItems_)) * (maxThumbPos_ - trackStart_);
}

void UIScrollBar::clicked(int button, bool down, int x, int y)
{
    if (!isVisible(false) || (parentWidget_ && !parentWidget_->isVisible(false)) || (hideIfNotNeeded_ && allFit_) ||
        button != 0)
        return;
    if (!down) {
        stopRepeating();
        return;
    }
    if (repeating_)
        return;
    // The first step happens at once; the longer first delay then keeps a short click from
    // repeating. The anchors are set for every part, but update uses them only for the thumb.
    pressedPart_ = partAt(x, y);
    step(pressedPart_);
    startRepeating(false);
    dragAnchorX_ = float(x);
    dragAnchorY_ = float(y);
    repeatTimer_.start(firstRepeatSeconds);
}

bool UIScrollBar::mouseButton(int button, bool down, int x, int y)
{
    // During a hold the bar takes every button event wherever the mouse is, so that a release
    // outside the bar still ends the repeating.
    if (repeating_) {
        clicked(button, down, x, y);
        return true;
    }
    return UIWidget::mouseButton(button, down, x, y);
}

bool UIScrollBar::simulateClick(int button, bool down)
{
    int mx = 0;
    int my = 0;
    if (ui())
        ui()->getMousePosition(mx, my);
    clicked(button, down, mx, my);
    return true;
}

bool UIScrollBar::mouseWheel(bool up)
{
    if (!isVisible(false))
        return false;
    // The wheel also works over the parent widget, so a list scrolls without the mouse being on
    // the bar itself.
    if (!isMouseOver() && !(parentWidget_ && parentWidget_->isMouseOver()))
        return false;
    scrollBy(up ? -1 : 1);
    return true;
}

void UIScrollBar::refreshText(bool first)
{
    UIWidget::refreshText(first);
    if (resetOnRefresh_)
        scrollPosition_ = 0;
}

bool UIScrollBar::isVisible(bool checkMenu) const
{
    if (!UIWidget::isVisible(checkMenu) || hiddenWhileAllFit())
        return false;
    return !parentWidget_ || parentWidget_->isVisible(false);
}

void UIScrollBar::draw()
{
    if (hiddenWhileAllFit() || !isVisible(true))
        return;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float x = p.x;
    const float y = p.y;
    const float w = s.x;
    const float h = s.y;
    ScreenDrawing* drawing = screen();
    if (vertical_) {
        drawPiece(drawing, textures_[Up], x, y, x + arrowWidth_, y + arrowHeight_, ColorType::White);
        drawPiece(drawing, textures_[TrackV], x, y + arrowHeight_, x + w, y + arrowHeight_ + h - 2.0f * w,
                  ColorType::White);
        drawPiece(drawing, textures_[ThumbV], x, thumbPos_, x + w, thumbPos_ + thumbLength_, ColorType::White);
    } else {
        drawPiece(drawing, textures_[Left], x, y, x + arrowWidth_, y + arrowHeight_, ColorType::White);
        drawPiece(drawing, textures_[TrackH], x + arrowWidth_, y, x + arrowWidth_ + w - 2.0f * h, y + h,
                  ColorType::White);
        drawPiece(drawing, textures_[ThumbH], thumbPos_, y, thumbPos_ + thumbLength_, y + h, ColorType::White);
    }
    // The forward arrow blinks while items lie beyond the window.
    ColorType forward = ColorType::White;
    if (scrollPosition_ + numVisible_ <= numItems_ && ui() && !ui()->isBlinkOn(1.0f))
        forward = ColorType::Grey;
    if (vertical_)
        drawPiece(drawing, textures_[Down], x, y + h - arrowHeight_, x + arrowWidth_, y + h, forward);
    else
        drawPiece(drawing, textures_[Right], x + w - arrowWidth_, y, x + w, y + arrowHeight_, forward);
}

// ---- slider ----

UISlider::UISlider()
{
    bar_.set("Textures/UI/slider_bar.tga", false);
    notch_.set("Textures/UI/slider_notch.tga", false);
    canClick_ = true;
}

bool UISlider::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("minValue") == 0)
        minValue_ = readFloatValue(parser);
    else if (key.compareNoCase("maxValue") == 0)
        maxValue_ = readFloatValue(parser);
    else
        return UIWidget::parseParm(key, parser);
    return false;
}

Vector2 UISlider::getNotchPosition() const
{
    // The middle is the fallback for a missing variable, equal limits or a value that is not
    // finite. Otherwise, limits 0 and 2 with value 0.5 give 0.25, so on a bar 200 wide starting at
    // x 100 the notch is centred on 150 and its left edge is 146. The fraction is not clamped
    // here.
    float f = 0.5f;
    if (userVar_.isValid(false) && maxValue_ != minValue_)
        f = (userVar_.getFloat() - minValue_) / (maxValue_ - minValue_);
    if (!std::isfinite(f))
        f = 0.5f;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    return Vector2(p.x + f * s.x - notchWidth_ / 2.0f, p.y + s.y / 2.0f - notchHeight_ / 2.0f);
}

void UISlider::setValueFromX(int mx)
{
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    // A bar without width gives the minimum. With limits 0 and 2, x 150 on a bar from 100 to 300
    // gives 0.25 and writes "0.500000".
    float f = s.x > 0.0f ? (float(mx) - p.x) / s.x : 0.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    if (!userVar_.isValid(false))
        return;
    String text;
    text.assignFormat("%f", double(minValue_ + (maxValue_ - minValue_) * f));
    userVar_.setString(text);
}

void UISlider::draw()
{
    if (!isVisible(false))
        return;
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    ScreenDrawing* drawing = screen();
    drawPiece(drawing, bar_, p.x, p.y + s.y / 2.0f - 5.0f, p.x + s.x, p.y + s.y - 5.0f, ColorType::White);
    const Vector2 n = getNotchPosition();
    drawPiece(drawing, notch_, n.x, n.y, n.x + notchWidth_, n.y + notchHeight_, ColorType::White);
}

void UISlider::update(float seconds)
{
    (void)seconds;
    if (!repeating_)
        return;
    int mx = 0;
    int my = 0;
    if (ui())
        ui()->getMousePosition(mx, my);
    setValueFromX(mx);
}

void UISlider::clicked(int button, bool down, int x, int y)
{
    (void)y;
    if (!isVisible(false) || button != 0)
        return;
    if (!down) {
        stopRepeating();
        return;
    }
    // Only a press on the notch starts a drag; elsewhere the value jumps to the press once. The
    // notch is compared by x alone.
    const Vector2 notch = getNotchPosition();
    if (notch.x <= float(x) && float(x) < notch.x + notchWidth_)
        startRepeating(false);
    else
        setValueFromX(x);
}

bool UISlider::mouseButton(int button, bool down, int x, int y)
{
    if (repeating_) {
        clicked(button, down, x, y);
        return true;
    }
    return UIWidget::mouseButton(button, down, x, y);
}
