#pragma once
// A bar that shows one statistic of the game state filled in proportion to
// its maximum: the HUD's health, power and experience. The value is read
// anew at every draw, so the bar follows the game without being told.
//   "stat" kind name, stat name, maximum stat name
//   "vertical" / "reversed" the fill grows upwards, or from the far end

#include <cstdint>

#include "rules/GameEnums.h"
#include "ui/UIWidget.h"

// The statistic a widget names and how it is read; the base of the stat bar.
class UIStatValue : public UIWidget {
public:
    bool parseParm(const String& key, TextParser& parser) override;

    // Kind name ("Normal", "Other", ...), the stat within that kind and the
    // stat that is its maximum (empty for none).
    void setStat(const String& kindName, const String& statName, const String& maxStatName);
    // The value of the named stat plus offset; 0 when what it is read from is missing.
    int getValue(int offset) const;
    int getMaxValue() const;

    StatType getStatKind() const { return statKind_; }
    int getStatIndex() const { return statIndex_; }
    int getMaxStatIndex() const { return maxStatIndex_; }

protected:
    int readStat(int index) const;

    String statName_;
    StatType statKind_ = StatType(statTypeCount);
    int32_t statIndex_ = -1;
    int32_t maxStatIndex_ = -1;
};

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
