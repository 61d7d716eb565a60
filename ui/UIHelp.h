#pragma once
// The widget that draws every tooltip of the game, in a bordered box beside
// what it describes (with a second box comparing an item with the equipped
// one), and the labels over the objects on screen while the show-items key
// is held. A left press on a label acts on its object as a press on the
// object would. The menus "HelpBottom" and "HelpTop" hold one each.
//   "basePosition" x y   where a tooltip without an anchor goes
//   "baseSize" x y       kept as read
//   "showPopupHelp" b    draw tooltips
//   "showItemsHelp" b    labels are allowed at all

#include "ui/UIHelpPlacement.h"
#include "ui/UIItemLabels.h"
#include "ui/UITexture.h"
#include "ui/UIWidget.h"

class UIHelp : public UIWidget {
public:
    UIHelp();
    UIHelp(const UIHelp& other);

    void draw() override;
    void update(float seconds) override;
    bool mouseButton(int button, bool down, int x, int y) override;
    bool parseParm(const String& key, TextParser& parser) override;

    bool isShowItemsKeyDown() const;
    // The object whose label is under the mouse while labels show; null otherwise.
    EntityClient* getLabelEntityUnderMouse();

    // A bordered box around the text area at position of size.
    void drawBorder(const Vector2& position, const Vector2& size, float alpha, const Color& background,
                    const Color& border);
    // One box of text beside the anchor, with its comparison box when
    // secondText is not empty.
    void drawPopup(const String& text, const String& secondText, const Vector2& anchorPosition,
                   const Vector2& anchorSize, float alpha, bool highlight, bool clamp);

    HelpPlacement& getPlacement() { return placement_; }
    const ItemLabels& getLabels() const { return labels_; }
    bool getShowItemsToggled() const { return showItemsToggled_; }
    float getHelpDelayLeft() const { return helpDelayLeft_; }
    // Whether the last draw showed the tooltip (false while its delay runs).
    bool isTooltipShown() const { return tooltipShown_; }

private:
    enum BorderPiece { UpperLeft, Top, UpperRight, Right, LowerRight, Bottom, LowerLeft, Left, BorderPieces };

    void drawLabels();
    void drawTooltip();
    void gatherAndPlaceLabels();
    Vector2 measure(const String& text) const;
    void drawBox(const Vector2& position, const Vector2& size, float alpha, const Color& background, bool highlight);

    HelpPlacement placement_;
    Vector2 baseSize_;
    UITexture borders_[BorderPieces];
    bool showItemsToggled_ = true;
    bool showPopupHelp_ = true;
    bool showItemsHelp_ = true;
    String lastHelpText_;
    float helpDelayLeft_ = 0.0f;
    bool tooltipShown_ = false;
    ItemLabels labels_;
    // Scratch of the tooltip query, kept so a steady frame does not allocate.
    String helpText_;
    String secondText_;
};
