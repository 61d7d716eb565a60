#pragma once
// A row of up to ten small icons, one for each status effect an entity
// carries (the player's buffs and curses, a monster's enhancements); an
// effect about to run out blinks, and hovering an icon shows the effect's
// name and description.
//   "iconOffset" x y, "iconSize" x y   replaced by the widget's height when
//                                      a menu takes the widget
//   "enhancementsOnly" b               only monster enhancements

#include "foundation/ResourceManager.h"
#include "foundation/SimpleData.h"
#include "ui/UIWidget.h"

class StatusEffectBase;
class StatusEffectClient;

// One shown effect and its icon, kept while the same effect stays in its place.
class StatusEffectData : public SimpleData {
public:
    StatusEffectData() = default;
    StatusEffectData(const StatusEffectData& other);
    StatusEffectData& operator=(const StatusEffectData& other);
    ~StatusEffectData() override;

    void load(DatabaseEntry* entry) override;
    // The icon is loaded again only when the effect's entry changes.
    void setEffect(StatusEffectBase* effect);
    void clear();

    StatusEffectBase* getEffect() const { return effect_; }
    const ResourceHandle& getIcon() const { return icon_; }

private:
    StatusEffectBase* effect_ = nullptr;
    ResourceHandle icon_;
};

class UIStatusEffectIcons : public UIWidget {
public:
    static constexpr int maxIcons = 10;
    // Effects this long or longer blink in their last seconds.
    static constexpr float blinkMinimumTotal = 30.0f;
    static constexpr float blinkSecondsLeft = 5.0f;

    void draw() override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText) override;
    void addedToMenu() override;
    bool parseParm(const String& key, TextParser& parser) override;

    void collectEffects();
    // Whether the icon of an effect shows in this blink phase.
    static bool isIconShown(const StatusEffectBase& effect, bool blinkOn);
    // The first icon whose square (edges included) holds the point; -1 for none.
    int findIconAt(int x, int y) const;

    int getEffectCount() const { return effectCount_; }
    const StatusEffectData& getRecord(int i) const { return records_[i]; }
    const Vector2& getIconOffset() const { return iconOffset_; }
    const Vector2& getIconSize() const { return iconSize_; }
    void setEnhancementsOnly(bool on) { enhancementsOnly_ = on; }

private:
    int effectCount_ = 0;
    StatusEffectData records_[maxIcons];
    Vector2 iconOffset_{18.0f, 0.0f};
    Vector2 iconSize_{16.0f, 16.0f};
    bool enhancementsOnly_ = false;
    // The entity's shown effects, kept so a steady frame does not allocate.
    Array<StatusEffectClient*> shown_;
};
