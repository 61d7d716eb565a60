#pragma once
// A widget that shows one statistic of the game state as text: the value,
// a converted form (money, a percentage, a level) or the stat's name, in a
// colour when an attribute is maxed, raised or lowered, with a tooltip that
// explains what the number does. The value is read anew at every draw.
//   "stat" kind name, stat name, maximum stat name
//   "showName" b, "divider" text, "conversionType" name, "showStringValue" b,
//   "showStat" b, "maxedColor" / "increasedColor" / "decreasedColor" colour name
//   UIStatValue.cpp         keys, reading the game state, the value texts
//   UIStatValueTooltip.cpp  the tooltips

#include <cstdint>

#include "rules/GameEnums.h"
#include "ui/UIWidget.h"

class CharacterClass;
class PlayerClient;

enum class StatConversionType : int32_t {
    None,
    Money,
    MoneyShort,
    CovenantMoney,
    Float,
    TimeInTwoStats,
    MonsterType,
    MonsterTypeAtPlayerLevel,
    Percent,
    FloatPercent,
    Level,
    LargeNumber,
    SimplePlusAndPercent,
};
constexpr int statConversionTypeCount = 13;
// Case-blind; an unknown name is logged and gives None.
StatConversionType statConversionTypeFromName(const String& name);

class UIStatValue : public UIWidget {
public:
    void draw() override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    bool parseParm(const String& key, TextParser& parser) override;
    bool isStatMaxed() const override;
    bool isBaseStatAtMin() const override;
    String getTextSourceText(UITextSource source, int value, const String& text) override;

    // Kind name ("Normal", "Other", ...), the stat within that kind and the
    // stat that is its maximum (empty for none).
    void setStat(const String& kindName, const String& statName, const String& maxStatName);
    // The value of the named stat plus offset; 0 when what it is read from is missing.
    int getValue(int offset) const;
    // 0 without a maximum stat.
    int getMaxValue() const;

    // nameMode: the text explains the stat (tooltips); maxedAllowed: a maxed
    // value may be coloured and marked.
    String getValueText(bool nameMode, bool maxedAllowed) const;
    String getConvertedText() const;
    String getStringValue() const;

    // The five attributes of the local player against their bases.
    int getBaseValue() const;
    int getPassiveSkillBonus() const;
    bool isIncreased() const;
    bool isDecreased() const;
    bool isBaseStatMaxed() const;
    String getBaseValueText(bool showMaxed) const;
    // The text of the price of taking one point back from the attribute.
    String getDecreaseCostText() const;

    StatType getStatKind() const { return statKind_; }
    int getStatIndex() const { return statIndex_; }
    int getMaxStatIndex() const { return maxStatIndex_; }
    StatConversionType getConversionType() const { return conversionType_; }
    void setConversionType(StatConversionType type) { conversionType_ = type; }
    void setShowName(bool on) { showName_ = on; }
    void setColors(int maxed, int increased, int decreased)
    {
        maxedColor_ = maxed, increasedColor_ = increased, decreasedColor_ = decreased;
    }

protected:
    int readStat(int index) const;
    // The attribute (0..4) this widget shows for the local player, -1 when it shows none.
    int attributeOfPlayer() const;
    // The stat tooltip's text for the kind Normal; false when it has none.
    bool getNormalStatTooltip(String& text) const;
    String getAttributeTooltip(const PlayerClient& player, const CharacterClass& cls) const;
    String getAttributeLines(const PlayerClient& player, const CharacterClass& cls, int value) const;
    String getCombatTooltip(const PlayerClient& player, const CharacterClass& cls) const;

    String statName_;
    String divider_;
    bool showName_ = false;
    bool showStringValue_ = false;
    StatType statKind_ = StatType(statTypeCount);
    int32_t statIndex_ = -1;
    int32_t maxStatIndex_ = -1;
    // The covenant slot the kind Covenant reads; nothing sets it.
    int32_t covenantIndex_ = -1;
    StatConversionType conversionType_ = StatConversionType::None;
    bool showStat_ = true;
    // ColorType numbers; 0 is off, so White cannot be chosen.
    int32_t maxedColor_ = 0;
    int32_t increasedColor_ = 0;
    int32_t decreasedColor_ = 0;
};
