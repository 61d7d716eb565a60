#pragma once
// A named panel of widgets read from a menu file. It owns its widgets in
// ascending draw order (drawn first to last, offered input last to first),
// runs command lists when shown, hidden or when the player changes, routes
// its widgets' lines (to a parent menu, to its own "menuCommand"
// sub-commands or to the console) and can hold sub-menus chosen by tabs.
// The UI system owns every menu and decides which are visible.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

class TextParser;
class UIWidget;

class UIMenu {
public:
    UIMenu() = default;
    virtual ~UIMenu();
    UIMenu(const UIMenu&) = delete;
    UIMenu& operator=(const UIMenu&) = delete;

    // ---- virtual operations ----
    virtual void draw();
    virtual void update(float seconds);
    virtual Vector2 getSize() const { return size_; }
    virtual bool handleKey(int key, bool down, bool repeat);
    virtual bool handleMouseButton(int button, bool down, int x, int y);
    virtual void onShown(bool first) { (void)first; }
    virtual void specificProcessHide() {}
    virtual bool getHighlightInfo(int x, int y, String& text, String& secondText, Vector2& areaPosition,
                                  Vector2& areaSize, float& backdropAlpha);
    virtual void parseParm(const String& key, TextParser& parser);
    virtual void runCommands(const Array<String>& lines);
    virtual void processCommand(const String& line);
    virtual UIWidget* getWidgetAt(int x, int y, bool blockingOnly);

    // ---- names and place ----
    void setName(const String& name) { name_ = name; }
    const String& getName() const { return name_; }
    void setPosition(const Vector2& p) { position_ = p; }
    const Vector2& getPosition() const { return position_; }
    void setSize(const Vector2& s) { size_ = s; }
    void setParent(UIMenu* parent) { parent_ = parent; }
    UIMenu* getParent() const { return parent_; }
    void setSourceFile(const String& path) { sourceFile_ = path; }
    const String& getSourceFile() const { return sourceFile_; }

    // ---- visibility ----
    bool isVisible() const;
    bool isShown() const { return shown_; }
    bool isPushed() const { return pushed_; }
    void setVisible(bool shown, bool noRefresh = false);
    void setPushed(bool pushed);
    void hide();
    void onShow();
    void onHide();

    // ---- flags ----
    bool isFullScreen() const { return fullScreen_; }
    bool isAlwaysOnTop() const { return alwaysOnTop_; }
    bool isAlwaysOnBottom() const { return alwaysOnBottom_; }
    bool isSubMenu() const { return subMenu_; }
    bool isAllowedToReload() const { return allowedToReload_; }
    bool isInGameOnly() const { return inGameOnly_; }
    bool handlesInputAlways() const { return alwaysHandleInput_; }
    bool pausesGame() const { return pausesGame_; }
    const String& getMusic() const { return music_; }
    const String& getMergeWith() const { return mergeWith_; }
    bool hasMergeWith() const { return !mergeWith_.empty(); }

    // ---- widgets ----
    // Reads menu keys and widget blocks until the text ends.
    void parse(TextParser& parser);
    void addWidget(UIWidget* widget);
    void insertWidget(UIWidget* widget);
    void resortWidget(UIWidget* widget);
    // Replaces every widget by a clone of the other menu's widgets.
    void copyWidgetsFrom(const UIMenu* other);
    UIWidget* findWidget(const String& internalName) const;
    const LinkedList<UIWidget*>& getWidgets() const { return widgets_; }
    // True when the widget is this menu's or one of its selected sub-menus'.
    bool ownsWidget(const UIWidget* widget) const;

    // ---- sub-menus ----
    void addSubMenu(UIMenu* menu);
    UIMenu* getSubMenu(int index) const;
    UIMenu* getSelectedSubMenu() const { return getSubMenu(selectedSubMenu_); }
    int getSelectedSubMenuIndex() const { return selectedSubMenu_; }
    void selectSubMenu(int index);
    void collectSubMenuTabs();
    // Drops every reference to a menu that is going away.
    void forgetSubMenu(const UIMenu* menu);

    // ---- other operations ----
    void refreshAllWidgets();
    void unselectAll();
    void saveUserVars();
    void applyUserVars();
    void restoreUserVars();
    void resetToDefaultUserVars();
    void playerClassChanged(int classIndex);
    void playerChanged();
    bool usingEffects() const;
    bool handleMouseWheel(bool up);
    // Adds the rectangles its widgets' next draw covers with opaque pixels
    // (UIWidget::getOpaqueCover); none while the menu is hidden.
    void addOpaqueCovers(Array<Bounds2>& out) const;

protected:
    LinkedList<UIWidget*> widgets_;
    Vector2 position_;
    Vector2 size_;
    String name_;
    String externalName_;
    bool shown_ = false;
    bool pushed_ = false;
    UIMenu* parent_ = nullptr;
    bool hasBeenShown_ = false;
    bool fullScreen_ = false;
    bool alwaysOnTop_ = false;
    bool alwaysOnBottom_ = false;
    bool subMenu_ = false;
    String sourceFile_;
    bool allowedToReload_ = true;
    bool inGameOnly_ = false;
    bool alwaysHandleInput_ = false;
    bool pausesGame_ = false;
    bool hideWhenPaused_ = false;
    Array<UIMenu*> subMenus_;
    int32_t selectedSubMenu_ = -1;
    Array<UIWidget*> subMenuTabs_;
    Array<String> showStartCommands_;
    Array<String> showEndCommands_;
    Array<String> hideCommands_;
    Array<String> playerChangedCommands_;
    Array<String> savedUserVarNames_;
    Array<String> savedUserVarValues_;
    String music_;
    ResourceHandle loopSound_;
    String mergeWith_;
    bool stopsLoadingScreen_ = false;

private:
    void deleteWidgets();
};
