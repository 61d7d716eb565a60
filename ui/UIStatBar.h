#pragma once
// A bar that shows one statistic of the game state filled in proportion to
// its maximum: the HUD's health, power and experience. The value is read
// anew at every draw, so the bar follows the game without being told.
//   "vertical" / "reversed" the fill grows upwards, or from the far end
// And a widget that moves along a line as its statistic grows (a marker on
// a bar, a pointer on a scale):
//   "statControlsPosition" b, "startPosition" x y, "endPosition" x y,
//   "statMultiplier" f, "statWraps" b, "dontDrawValue" n

#include "ui/UIStatValue.h"

class UIStatBar : public UIStatValue {
public:
    void draw() override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    bool parseParm(const String& key, TextParser& parser) override;

    // The filled rectangle in screen units, from corner (x1, y1) to (x2, y2);
    // false when nothing is drawn (no maximum, nothing left).
    bool getFill(float& x1, float& y1, float& x2, float& y2) const;

private:
    bool vertical_ = false;
    bool reversed_ = false;
};

class UIStatWidget : public UIStatValue {
public:
    void draw() override;
    void update(float seconds) override;
    bool parseParm(const String& key, TextParser& parser) override;

    // How far along its line the stat puts the widget, 0 at the start and 1
    // at the end; never a value that is not a number.
    float getRatio() const;
    Vector2 getControlledPosition() const;

    void setLine(const Vector2& start, const Vector2& end, float multiplier, bool wraps)
    {
        startPosition_ = start, endPosition_ = end, statMultiplier_ = multiplier, statWraps_ = wraps;
    }

private:
    bool statControlsPosition_ = false;
    Vector2 startPosition_;
    Vector2 endPosition_;
    float statMultiplier_ = 0.0f;
    bool statWraps_ = false;
    bool hasDontDrawValue_ = false;
    int32_t dontDrawValue_ = 0;
};
