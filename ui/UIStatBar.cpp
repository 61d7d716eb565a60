/*
 * Turns a statistic into geometry at draw or update time. The bar scales its rectangle by current
 * over maximum and hands the corners to the screen drawing, while the moving widget maps its ratio
 * onto a line between two points and sets its position from that. Both read their numbers through
 * UIStatValue and keep no copy, so a change in the game shows at the next frame without any
 * notice.
 */
#include "ui/UIStatBar.h"

#include <cmath>
#include <limits>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/LocSystem.h"
#include "foundation/TextParser.h"
#include "render/GraphicsSystem.h"
#include "ui/UISystem.h"

namespace {

// A quotient by 0 is infinite, or not a number for 0 / 0, as the float division gives.
float divide(float a, float b)
{
    // The zero cases are spelled out instead of dividing; getRatio relies on their infinity and
    // not-a-number results to choose a place on the line.
    if (b != 0.0f)
        return a / b;
    if (a == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    return a > 0.0f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

}

// ---- the bar ----

bool UIStatBar::parseParm(const String& key, TextParser& parser)
{
    if (key.compareNoCase("vertical") == 0)
        vertical_ = readFlag(parser);
    else if (key.compareNoCase("reversed") == 0)
        reversed_ = readFlag(parser);
    else
        return UIStatValue::parseParm(key, parser);
    return false;
}

// With 30 of 120 on a bar 200 wide at x 10, the ratio is 0.25 and the fill 50 wide: it runs from
// 10 to 60, or from 210 back to 160 when reversed. Reversed corners therefore come out in
// descending order, and callers must not assume x1 < x2.
bool UIStatBar::getFill(float& x1, float& y1, float& x2, float& y2) const
{
    const int maximum = getMaxValue();
    const int current = getValue(0);
    // A value above the maximum overfills the bar; one at or below 0 (a dead
    // player's health) leaves it empty rather than drawing backwards.
    if (maximum <= 0 || current <= 0)
        return false;
    const float ratio = float(current) / float(maximum);
    const Vector2 p = getScreenPosition(false);
    const Vector2 s = getSize();
    const float width = vertical_ ? s.x : s.x * ratio;
    const float height = vertical_ ? s.y * ratio : s.y;
    if (reversed_) {
        // Grows from the right or bottom end; the image shows turned by half a turn.
        x1 = p.x + s.x, y1 = p.y + s.y;
        x2 = x1 - width, y2 = y1 - height;
    } else {
        x1 = p.x, y1 = p.y;
        x2 = p.x + width, y2 = p.y + height;
    }
    return true;
}

void UIStatBar::draw()
{
    if (!isVisible(false))
        return;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    if (!getFill(x1, y1, x2, y2))
        return;
    Color color = color_;
    // In the off phase of a blink an intensity of 0 hides the bar altogether, while 0.5 draws it
    // with its colour halved.
    if (isBlinkedOff()) {
        if (blinkIntensity_ <= 0.0f)
            return;
        color = color * blinkIntensity_;
    }
    const UITexture& image = isGlowing() && glowTexture_.isSet() ? glowTexture_ : texture_;
    ScreenDrawing* drawing = screen();
    if (drawing && image.isSet())
        drawing->drawImage(image.getShader(), x1, y1, x2, y2, color, 1.0f, false, true, false, false);
}

bool UIStatBar::getHighlightInfo(int x, int y, String& text, String& secondText)
{
    // Cleared first, so that the line break test below sees only what the base class wrote.
    text.clear();
    UIWidget::getHighlightInfo(x, y, text, secondText);
    // The numbers on a line of their own under the bar's name.
    if (!text.empty() && text.back() != '\n')
        text += "\n";
    if (conversionType_ != StatConversionType::None) {
        text += getConvertedText();
        return true;
    }
    String numbers;
    // The formatted numbers are temporaries that live until this statement ends, so their c_str()
    // pointers must not be kept beyond it.
    numbers.assignFormat("%s / %s", LocSystem::formatNumber(getValue(0)).c_str(),
                         LocSystem::formatNumber(getMaxValue()).c_str());
    text += numbers;
    return true;
}

// ---- the moving widget ----

bool UIStatWidget::parseParm(const String& key, TextParser& parser)
{
    auto is = [&key](const char* name) { return key.compareNoCase(name) == 0; };
    if (is("startPosition")) {
        startPosition_ = readVector(parser);
    } else if (is("endPosition")) {
        endPosition_ = readVector(parser);
    } else if (is("statControlsPosition")) {
        statControlsPosition_ = readFlag(parser);
    } else if (is("statMultiplier")) {
        statMultiplier_ = readFloatValue(parser);
    } else if (is("statWraps")) {
        statWraps_ = readFlag(parser);
    } else if (is("dontDrawValue")) {
        dontDrawValue_ = readIntValue(parser);
        // A flag of its own is needed because any number, 0 included, may be the hiding value.
        hasDontDrawValue_ = true;
    } else {
        return UIStatValue::parseParm(key, parser);
    }
    return false;
}

// For debt the ratio is experience plus debt over the experience needed: 300 and 200 of 1000 give
// 0.5. A debt below 1 leaves it at 0. Other stats are divided by statMultiplier_, so a value of 50
// with a multiplier of 200 gives 0.25.
float UIStatWidget::getRatio() const
{
    float ratio = 0.0f;
    if (statKind_ == StatType::Normal && statIndex_ == int(CharacterStat::XpDebt)) {
        // The debt marks how far past the experience already earned it reaches.
        const PlayerClient* player = localPlayer();
        const int debt = player ? player->stats.getStat(int(CharacterStat::XpDebt)) : 0;
        if (debt >= 1) {
            const int xp = player->stats.getStat(int(CharacterStat::Xp));
            ratio = divide(float(xp + debt), float(player->stats.getStat(int(CharacterStat::XpNeeded))));
        }
    } else {
        ratio = divide(float(getValue(0)), statMultiplier_);
    }
    // 0 / 0 and the fraction of an infinite ratio are no place on the line.
    if (std::isnan(ratio))
        return 0.0f;
    if (ratio > 1.0f) {
        if (!statWraps_)
            return 1.0f;
        if (std::isinf(ratio))
            return 0.0f;
        // Keeps the fraction only: 2.25 becomes 0.25 and 2.0 starts over at 0. A ratio of exactly
        // 1 never gets here and stays at the end of the line.
        ratio -= std::trunc(ratio);
    }
    return ratio;
}

Vector2 UIStatWidget::getControlledPosition() const
{
    const float ratio = getRatio();
    Vector2 p(startPosition_.x + (endPosition_.x - startPosition_.x) * ratio,
              startPosition_.y + (endPosition_.y - startPosition_.y) * ratio);
    // Only x is shifted, by half the width, so the line describes the widget's top centre.
    p.x -= getSize().x / 2.0f;
    return p;
}

void UIStatWidget::update(float seconds)
{
    (void)seconds;
    if (statControlsPosition_)
        setPosition(getControlledPosition());
}

void UIStatWidget::draw()
{
    if (hasDontDrawValue_ && getValue(0) == dontDrawValue_)
        return;
    // Calls the UIWidget draw directly, passing over UIStatValue::draw, so the stat's number is
    // not written into the widget's text.
    UIWidget::draw();
}
