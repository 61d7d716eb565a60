#pragma once
// The base of every element a menu shows: a rectangle of the 640 by 480 UI
// space with a texture or a text, colours, command lists run by a click or
// a hot key, conditions, a bound user variable and text sources. A menu owns
// its widgets, keeps them in draw order and offers them input from the
// topmost down.
//   UIWidget.cpp         data, keys, drawing, hot keys, commands
//   UIWidgetInput.cpp    visibility, blink and glow, repeats, tooltips
//   UIWidgetConditions.cpp  the test of each condition
//   UIMouseButton.cpp    the mouse-button sequence and the click sound
//   UIWidgetTextSources.cpp  the texts of the text sources, built from the client's state

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "foundation/Vector.h"
#include "render/ScreenDrawing.h"
#include "rules/GameRules.h"
#include "ui/UITexture.h"
#include "ui/UITypes.h"

class TextParser;
class EntityClient;
class UIMenu;

class UIWidget {
public:
    UIWidget();
    virtual ~UIWidget();
    // Copies every field, each texture taking its own reference (clone).
    UIWidget(const UIWidget& other);
    UIWidget& operator=(const UIWidget&) = delete;

    // ---- virtual operations, base behaviour ----
    virtual void draw();
    // Whether draw() draws through the screen drawing's images and text
    // alone, so that its images may wait to join others of their shader.
    virtual bool drawsOnlyImagesAndText() const { return false; }
    virtual void update(float seconds);
    virtual void onPressed() {}
    virtual void refresh() {}
    virtual void setVisible(bool visible) { visible_ = visible; }
    virtual bool mouseButton(int button, bool down, int x, int y);
    virtual bool mouseWheel(bool up);
    virtual bool simulateClick(int button, bool down);
    virtual bool keyInput(int key, bool down);
    virtual void clicked(int button, bool down, int x, int y);
    virtual bool isDimmed() const { return false; }
    virtual bool haveFocus() const;
    virtual void updateTextSource();
    virtual void refreshText(bool first);
    virtual void onMenuHidden() {}
    virtual bool getHighlightInfo(int x, int y, String& text, String& secondText);
    virtual void playerClassChanged(int classIndex) { (void)classIndex; }
    virtual void playerChanged() {}
    virtual bool isVisible(bool checkMenu) const;
    virtual void addedToMenu() {}
    virtual void dropHeld() {}
    // One definition key; true only at the closing "}".
    virtual bool parseParm(const String& key, TextParser& parser);
    virtual bool isStatMaxed() const { return false; }
    virtual bool isBaseStatAtMin() const { return false; }
    virtual String getItemText() const;
    virtual bool dropOnWidget(UIWidget* target)
    {
        (void)target;
        return false;
    }
    virtual void runCommand(const String& line);
    virtual String getTextSourceText(UITextSource source, int value, const String& text);
    virtual bool usingEffects() const { return false; }
    virtual int getKeyNameMaxDisplayLength() const { return 0; }
    // The rectangle of UI space the next draw will cover with opaque pixels,
    // hiding all under it; false when it may not draw there or may let
    // something show through.
    virtual bool getOpaqueCover(Bounds2& area) const;

    // Reads one block: "{", keys, "}".
    void parse(TextParser& parser);

    // ---- geometry ----
    void setPosition(const Vector2& p) { position_ = p; }
    const Vector2& getPosition() const { return position_; }
    void setSize(const Vector2& s) { size_ = s; }
    Vector2 getSize() const;
    Vector2 getScreenPosition(bool raw) const;
    bool containsPoint(int x, int y) const;
    bool isUnderPoint(int x, int y) const;
    bool isMouseOver() const;

    // ---- menu, names ----
    void setMenu(UIMenu* menu) { menu_ = menu; }
    UIMenu* getMenu() const { return menu_; }
    String getMenuName() const;
    const String& getName() const { return name_; }
    const String& getInternalName() const { return internalName_; }
    void setInternalName(const String& name) { internalName_ = name; }

    // ---- colours, textures, font, texts ----
    void setColor(const Color& c) { color_ = c; }
    const Color& getColor() const { return color_; }
    void setHoverColor(const Color& c);
    Color getSelectedColor() const;
    void setTexture(const String& name);
    void setHoverTexture(const String& name);
    const UITexture& getTexture() const { return texture_; }
    void clearTexture();
    void setFont(const String& name);
    void setText(const String& text);
    const String& getText() const { return text_; }
    void setWideText(const UCString& text);
    const UCString& getWideText() const { return wideText_; }
    void setBasicHighlightText(const String& text);
    void setTextAlignment(TextOrientation alignment) { textAlignment_ = alignment; }
    void drawText(const Vector2& p, const String& text, const Color& color, bool backdrop);
    void drawWideText(const Vector2& p, const UCString& text, const Color& color, bool backdrop);
    Vector2 getTextPosition(const Vector2& p, const Vector2& textSize) const;
    void drawWidgetText(const Vector2& p);

    // ---- sounds ----
    void setClickSound(const String& name);
    void setHoverSound(const String& name);
    void playHoverSound();

    // ---- hot keys ----
    void setHotKey(int code) { hotKey_ = code; }
    int getHotKey() const { return hotKey_; }
    void setShowHotKey(bool show) { showHotKey_ = show; }
    bool getShowHotKey() const { return showHotKey_; }
    static int parseHotKey(const String& name);
    bool matchesHotKey(int code, bool down, int kind) const;
    bool isHotKeyPressed() const;
    static String getKeyName(int code);
    void drawHotKey();
    String getHotKeyText(const String& action) const;
    bool handleKey(int key, bool down, bool repeat);

    // ---- commands and the bound user variable ----
    void addCommand(const String& line) { commands_.push_back(line); }
    const Array<String>& getCommands() const { return commands_; }
    void runCommands(const Array<String>& lines);
    bool verify() const;
    void bindUserVar(const String& name, const String& value);
    const UserVarHandle& getUserVar() const { return userVar_; }
    String getUserVarValue() const;
    void setUserVarValue(const String& text);

    // ---- text sources ----
    void addTextSource(UITextSource source, int value, const String& text);
    void addTextSourceToText(UITextSource source, int value, const String& text);
    static void parseTextSources(TextParser& parser, Array<TextSourceData>& list);
    UITextSource getFirstTextSource() const;
    const Array<TextSourceData>& getTextSource() const { return textSource_; }
    bool hasHighlightTextSources() const;
    String buildTextSourceText(const Array<TextSourceData>& list);
    // The texts of a list one after the other, added to out (which keeps its storage).
    void appendTextSourceText(const Array<TextSourceData>& list, String& out);
    String getTextSourceListText() { return buildTextSourceText(textSource_); }
    String getHighlightSourceText() { return buildTextSourceText(highlightTextSource_); }
    String getFirstTextSourceText() const;

    // ---- order, selection, entity ----
    void setDrawOrder(float order);
    float getDrawOrder() const { return drawOrder_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }
    bool isSelectable() const { return selectable_; }
    void setBlinkCondition(UICondition c) { blinkCondition_ = c; }
    void setEntityType(UIEntity type) { entityType_ = type; }
    UIEntity getEntityType() const { return entityType_; }
    void setEntityIndex(int index) { entityIndex_ = index; }
    bool isSubMenuTab() const { return subMenuTab_; }
    int getSubMenuIndex() const { return subMenuIndex_; }
    bool canClick() const { return canClick_; }
    void setCanClick(bool on) { canClick_ = on; }
    void setUseTextBackdrop(bool on) { useTextBackdrop_ = on; }
    void setHighlightBackgroundAlpha(float alpha) { highlightBackgroundAlpha_ = alpha; }
    bool blocksHighlight() const { return blocksHighlight_; }
    bool showsHighlightInfo() const { return showHighlightInfo_; }
    float getHighlightBackgroundAlpha() const { return highlightBackgroundAlpha_; }
    bool hasHighlightProtectedZone() const { return highlightProtectedZone_; }
    Vector2 getHighlightZonePosition() const;
    const Vector2& getHighlightZoneSize() const { return highlightZoneSize_; }

    // ---- conditions, mouse repeat ----
    bool checkCondition(UICondition condition) const;
    // The entity the widget names (a replica or the local player), null for none.
    EntityClient* getEntity() const;
    // The covenant the widget names, -1 for none; the level of its entity.
    int getCovenantIndex() const;
    int getEntityLevel() const;
    int getEntityLevelAbovePlayer() const;
    bool isGlowing() const;
    bool isBlinkedOff() const;
    bool getRedirectedHighlightInfo(int x, int y, String& text, String& secondText);
    void setClickButton(int button) { clickButton_ = button; }
    int getClickButton() const { return clickButton_; }
    void startRepeating(bool force);
    void stopRepeating();
    bool isRepeating() const { return repeating_; }
    void updateColorSource();

    void setParentWidget(UIWidget* widget) { parentWidget_ = widget; }
    // Drops every pointer this widget keeps to one that is going away.
    virtual void forgetParentWidget(const UIWidget* widget)
    {
        if (parentWidget_ == widget)
            parentWidget_ = nullptr;
    }

    // Set by the UI system while it draws the carried widget at the mouse.
    void setDrawingAsHeld(bool held) { drawingAsHeld_ = held; }
    bool isDrawingAsHeld() const { return drawingAsHeld_; }

protected:
    friend struct UIWidgetConditionAccess;
    void playClickSound();

    // Reads the rest of the line as a value of each kind; missing parts read
    // as empty, 0 or false.
    static String readValue(TextParser& parser);
    static float readFloatValue(TextParser& parser);
    static int readIntValue(TextParser& parser);
    static bool readFlag(TextParser& parser);
    static Vector2 readVector(TextParser& parser);
    static Color readColor(TextParser& parser);
    Color textColor() const;
    // The graphics system's screen drawing; null without one.
    static ScreenDrawing* screen();
    // The trade request's text added to out: read every frame, it is made in place.
    static void appendTradeRequest(String& out);

    Vector2 position_;
    Vector2 size_;
    Vector2 offset_;
    UITexture texture_;
    UITexture hoverTexture_;
    UITexture glowTexture_;
    // White leaves a texture as drawn; the colour tints it.
    Color color_{1.0f, 1.0f, 1.0f};
    UIColorSource colorSource_ = UIColorSource::None;
    Color hoverColor_{1.0f, 1.0f, 1.0f};
    bool hasHoverColor_ = false;
    Color selectedColor_;
    bool visible_ = true;
    bool draw_ = true;
    bool canClick_ = false;
    bool mouseCanRepeat_ = false;
    int32_t hotKey_ = -1;
    int32_t altHotKey_ = -1;
    bool showHotKey_ = false;
    UIMenu* menu_ = nullptr;
    UIWidget* parentWidget_ = nullptr;
    String text_;
    UCString wideText_;
    Vector2 textOffset_;
    Array<TextSourceData> textSource_;
    Array<TextSourceData> highlightTextSource_;
    UserVarHandle userVar_;
    bool setVarOnButtonPress_ = false;
    String pendingUserVarValue_;
    bool pendingValueApplied_ = true;
    String name_;
    String internalName_;
    UICondition showCondition_ = UICondition::None;
    UICondition hideCondition_ = UICondition::None;
    UICondition glowCondition_ = UICondition::None;
    UICondition blinkCondition_ = UICondition::None;
    UICondition selectedCondition_ = UICondition::None;
    String conditionText_;
    float blinkIntensity_ = 0.0f;
    UIEntity entityType_ = UIEntity::PlayerServer;
    int32_t entityIndex_ = -1;
    bool selectable_ = false;
    bool selected_ = false;
    float drawOrder_ = 0.0f;
    int32_t clickButton_ = 0;
    bool ignoreRepeatedKeys_ = true;
    float highlightBackgroundAlpha_ = 0.75f;
    String highlightText_;
    TextOrientation textAlignment_ = TextOrientation::BottomLeft;
    bool textBold_ = false;
    ResourceHandle clickSound_;
    ResourceHandle hoverSound_;
    Array<String> commands_;
    Array<String> rightClickCommands_;
    Array<String> failCommands_;
    int32_t subMenuIndex_ = -1;
    bool showHighlightInfo_ = true;
    // The text draws in the font file when one is set and loaded, else in the font type's font.
    FontType fontType_ = FontType::Default;
    String fontName_;
    ResourceHandle font_;
    TextFont textFont() const { return TextFont(fontType_, font_); }
    bool useTextBackdrop_ = false;
    bool tiled_ = false;
    bool tiledToFit_ = false;
    Array<String> verifyProcs_;
    bool blocksMouse_ = true;
    float alpha_ = 1.0f;
    bool blocksHighlight_ = true;
    String highlightRedirect_;
    bool subMenuTab_ = false;
    bool drawingAsHeld_ = false;
    bool highlightProtectedZone_ = false;
    Vector2 highlightZonePosition_;
    Vector2 highlightZoneSize_;
    bool repeating_ = false;
    bool parentLinked_ = false;
    Vector2 parentLinkOffset_;
    String unlockName_;
    bool ignoreWidescreenCenter_ = false;
    bool partiallyIgnoreWidescreenCenter_ = false;
    String autoClick_;
    float autoClickDelay_ = 0.0f;
    float autoClickTimer_ = 0.0f;
    // Scratch text of the text-source draw, kept so a steady frame does not allocate.
    String sourceScratch_;
};
