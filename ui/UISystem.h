#pragma once
// The user-interface manager: one process-wide object that owns every menu,
// decides in which order menus receive input, are updated and are drawn,
// keeps the widgets the whole interface shares (under the mouse, keyboard
// focus, repeating click, carried widget), draws the cursor and answers the
// interface questions of the rest of the client.
//   UISystem.cpp          life cycle, input order, frame, input, queries
//   UISystemMenus.cpp     the "UISystem" entry, menu files, factories, clone, reload
//   UISystemStack.cpp     menu stack, side stack, carried widget, busy cursor
//   UISystemHooks.cpp     the pointer, clock, game state, cursor and input lines of the running program
// The frame: drawHelpBottom, updateAndDraw, drawHelpTop, drawHeldWidget.

#include <cstdint>
#include <functional>

#include "client/ClientInput.h"
#include "foundation/Color.h"
#include "foundation/Containers.h"
#include "foundation/Geometry.h"
#include "foundation/ResourceManager.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"
#include "foundation/Vector.h"
#include "platform/TimerSystem.h"
#include "ui/UICommands.h"
#include "ui/UITypes.h"

class EntityClient;
class UIHelp;
class UIMenu;
class UIWidget;

// The values of the "UISystem" definition entry.
struct UISettings {
    Vector2 centerTextPosition;
    Vector2 relationChangeTextPosition;
    Vector2 eventsTextPosition;
    Vector2 fullUseSlotsOffset;
    Vector2 helpTopicBasePosition;
    float helpTopicButtonOffset = 0.0f;
    float helpTopicButtonSize = 0.0f;
    Vector2 miniMapMaskPosition;
    Vector2 miniMapMaskSize;
    float minRelationForColoring = 0.0f;
    float maxRelationForColoring = 0.0f;
    Vector2 worldMapKeyPosition;
    float worldMapKeyLineSpace = 0.0f;
    float worldMapKeyMarkerSize = 0.0f;
    float worldMapKeyTextOffset = 0.0f;
    String worldMapKeyFontName;
    String scrollbarUp;
    String scrollbarDown;
    String scrollbarLeft;
    String scrollbarRight;
    String scrollbarBar;
    String scrollbarBackground;
    String scrollbarBarHoriz;
    String scrollbarBackgroundHoriz;
    Color defaultHoverColor;
    Color defaultSelectedColor;
    int32_t minBusyFrames = 0;
    Array<String> gameMenu;
    float mouseFirstRepeatTime = 0.0f;
    float mouseOtherRepeatTime = 0.0f;
    Vector2 relationsCenter;
    float relationsRadius = 0.0f;
    Vector2 sideStackStart;
    Vector2 sideStackSpace;
    float spaceBetweenTextLines = 0.0f;
    Vector2 relationPicturePos;
    Vector2 relationNamePos;
    bool showItemRarityOutlines = false;
    Array<String> startGameCommand;
    bool eventTextOnTopOfUI = false;
    float loadingScreenScale = 0.0f;
};

class UISystem {
public:
    // Cursor kinds of the graphics system.
    static constexpr int CursorNormal = 1;
    static constexpr int CursorAttack = 2;
    static constexpr int CursorLoot = 3;
    static constexpr int CursorUse = 4;
    static constexpr int CursorGrabbed = 5;
    static constexpr int CursorTalk = 6;
    static constexpr int CursorBusy = 7;
    static constexpr int CursorCarried = 8;
    static constexpr int CursorRepair = 9;
    static constexpr int CursorThrow = 10;
    static constexpr int CursorFill = 11;
    static constexpr int KeyEscape = 1;

    // Where the pointer stands in UI space, and what the client game says.
    // Each entry left empty answers as with no input system or no game.
    struct Environment {
        std::function<void(int&, int&)> mousePosition;
        std::function<bool()> isGameStarted;
        std::function<bool()> isPaused;
        // A pausing menu on screen holds the game (true) or lets it go (false).
        std::function<void(bool)> setAutoPause;
        std::function<double()> runningSeconds;
        // The graphics system's cursor: set a kind, read the kind, draw the carried cursor image.
        std::function<void(int, bool)> setCursor;
        std::function<int()> getCursor;
        std::function<void(int, int, int)> drawCursorImage;
        std::function<void()> drawLoadingScreen;
        std::function<float()> screenAspect;
    };

    // ---- life cycle ----
    static void create();
    static void destroy();
    static UISystem* instance() { return instance_; }
    // Reads the entry, loads the menus, binds the variables, shows "Main".
    void registerCommands();
    bool isInitialised() const { return initialised_; }
    // Wires the interface to the platform, the client, the graphics frame
    // and the input lines; the program calls it once after create.
    void connectProgram();
    void disconnectProgram();
    Environment& environment() { return environment_; }

    // ---- frame ----
    void drawHelpBottom(float seconds);
    void update(float seconds);
    void updateAndDraw(float seconds);
    void drawHelpTop(float seconds);
    void drawHeldWidget();
    // Into out (emptied first): the rectangles of UI space that the menus
    // drawn this frame will cover with opaque pixels; none while the
    // interface is not drawn.
    void getOpaqueCovers(Array<Bounds2>& out);
    int getCursorKind();
    // What the cursor choice reads, in the order it asks.
    struct PointerState {
        bool carrying = false;
        bool worldMapOpen = false;
        bool worldMapGrab = false;
        bool repairMode = false;
        bool throwPending = false;
        bool fillPending = false;
        // A clickable widget under the mouse, or a full-screen menu shown.
        bool overInterface = false;
        // The interaction type of the entity under the mouse; 0 when none counts.
        int interaction = 0;
    };
    static int chooseCursorKind(const PointerState& state);
    // The local player's interaction type with the entity under the mouse, as a
    // click would act on it: 0 without one, for a secret one and out of sight.
    static int getPointedInteraction(const EntityClient* entity);

    // ---- input; true when the interface used the event ----
    bool handleKey(int key, bool down, bool repeat);
    bool handleMouseButton(int button, bool down, int x, int y);
    bool handleMouseWheel(bool up);

    // ---- queries and services ----
    void getVisibleMenusInOrder(bool stopAtFullScreen, bool includeAlwaysHandleInput, Array<UIMenu*>& out);
    UIWidget* getWidgetUnderMouse(bool mustBlockHighlight);
    bool isHighlightedWidget(const UIWidget* widget) const { return widget && widget == highlightedWidget_; }
    UIWidget* getHighlightedWidget() const { return highlightedWidget_; }
    void refreshHighlightedWidget();
    bool getHighlightInfo(String& text, String& secondText, Vector2& areaPosition, Vector2& areaSize,
                          float& backdropAlpha);
    bool isFullScreenMenuShown();
    bool hasFullScreenMenu() const;
    bool menusUsingEffects();
    // Empty when no shown menu has music of its own.
    const String& getMenuMusic();
    bool isBlinkOn(float period) const;
    String getBlinkingCursor() const;
    bool isDoubleClick(const Time& now, const Time& lastClick) const;
    void setFocusWidget(UIWidget* widget) { focusWidget_ = widget; }
    bool isFocusWidget(const UIWidget* widget) const { return widget && widget == focusWidget_; }
    void setRepeatingWidget(UIWidget* widget, int button);
    void clearRepeatingWidget(UIWidget* widget);
    UIWidget* getRepeatingWidget() const { return repeatWidget_; }
    // The widget that captured the mouse while it repeats: the client gives it clicks first.
    void setMouseWidget(UIWidget* widget) { mouseWidget_ = widget; }
    void releaseMouseWidget(const UIWidget* widget)
    {
        if (widget == mouseWidget_)
            mouseWidget_ = nullptr;
    }
    UIWidget* getMouseWidget() const { return mouseWidget_; }
    CapturedClick giveCapturedClick(int button, bool down, int x, int y);
    bool isShowItemsKeyDown() const;
    void executeCommand(const String& line);
    void runCommands(const Array<String>& lines);
    UIMenu* findMenu(const String& name) const;
    UIWidget* findWidgetInMenu(const String& menuName, const String& widgetName) const;
    UIWidget* findWidget(const String& path) const;
    void playerChanged();
    void playerClassChanged(int value);
    bool isWidescreenCentered() const;
    // The mouse in UI space.
    void getMousePosition(int& x, int& y) const;
    bool isGameStarted() const;
    bool isPaused() const;
    void setAutoPause(bool paused);
    double getRunningSeconds() const;
    UIMode getMode() const { return uiMode_; }
    void setMode(UIMode mode) { uiMode_ = mode; }
    const LinkedList<UIMenu*>& getMenus() const { return menus_; }
    // Takes the menu into the list it owns.
    void addMenu(UIMenu* menu) { menus_.push_back(menu); }

    // ---- settings, user variables ----
    const UISettings& getSettings() const { return settings_; }
    UISettings& editSettings() { return settings_; }
    void readSettings();
    // Hands the entry's text places (log, centre, relation changes) to the graphics system.
    void applyTextEventPlaces() const;
    bool getDrawUI() const;
    bool getUseHardwareCursor() const;

    // ---- menu files and factories ----
    void loadMenus(bool reload);
    void reloadMenus() { loadMenus(true); }
    UIMenu* createMenu(const String& className) const;
    UIWidget* createWidget(const String& typeName) const;
    UIWidget* cloneWidget(const UIWidget* widget) const;
    void readHelpTopics();
    UIMenu* findMenuByFile(const String& path) const;
    // Reads one menu file's text as the loader does, for the path given.
    void loadMenuText(const String& path, const char* text, int length, bool reload);
    // Before widgets are deleted: forgets every shared pointer into them.
    void forgetWidgetsOf(const UIMenu* menu);
    void forgetWidget(const UIWidget* widget);
    void forgetMenu(const UIMenu* menu);
    // Deletes a menu the list owns, after dropping every reference to it.
    void deleteMenu(UIMenu* menu);
    // Called after a reload so systems holding widget pointers rebuild them.
    void addReloadCallback(std::function<void()> callback) { reloadCallbacks_.push_back(std::move(callback)); }
    const Array<String>& getHelpTopicNames() const { return helpTopicNames_; }
    const String& getStartHelpTopic() const { return startHelpTopic_; }
    const Array<String>& getQuickTips() const { return quickTips_; }

    // ---- menu stack, side stack, carried widget, busy cursor ----
    void showMenuByName(const String& name, bool show);
    void toggleMenuByName(const String& name);
    bool isMenuVisibleByName(const String& name) const;
    void pushMenu(UIMenu* menu);
    void pushMenuByName(const String& name);
    void popTopMenu();
    void removeMenuFromStack(UIMenu* menu);
    void popMenuByName(const String& name);
    void pushPopMenuByName(const String& name);
    // The stack, bottom first.
    Array<UIMenu*> getMenuStack() const;
    void hideAllMenus();
    void resetToMainMenu();
    void showGameMenus();
    void runStartGameCommands();
    void addSideStackMenu(UIMenu* menu);
    void removeSideStackMenu(UIMenu* menu);
    void arrangeSideStack();
    const LinkedList<UIMenu*>& getSideStack() const { return sideStack_; }
    void setHeldWidget(UIWidget* widget) { heldWidget_ = widget; }
    UIWidget* getHeldWidget() const { return heldWidget_; }
    UIWidget* clearHeldWidget(UIWidget* widget);
    void setBusy(bool drawLoadingScreen);
    bool isBusy() const;

    // The interface's user variables, bound with their defaults.
    void bindUserVars();

    // ---- user variables (UICommands.cpp) ----
    bool getShowInGameHealthBars() const;
    bool getShowPlayerHealthBar() const;
    bool getShowPlayerNames() const;
    bool getShowSimpleTips() const;
    bool getConstrainMouse() const;
    bool getShowDamageNumbers() const;
    bool getShowXpNumbers() const;
    bool getShowUseHints() const;
    int getMaxTextEventsShown() const;
    bool getAutoAttack() const;
    bool getDisablePartyMemberDialog() const;
    bool getCanClickOnPets() const;
    bool getUseShowItemsToggle() const;
    bool getUseStayStillToggle() const;
    int getMouseWheelAction() const;
    bool getPickupItemsOnlyByText() const;
    bool getHideCrappyItems() const;
    float getToolTipDelay() const;

    // ---- help topics, quick tips, text-file menus (HelpTopics.cpp) ----
    int findHelpTopic(const String& name) const;
    String getNextHelpTopic(int index) const;
    int getHelpTopicCount() const { return int(helpTopicNames_.size()); }
    void addHelpTopicButton(int index);
    bool hasHelpTopicButton(int index) const;
    bool showHelpTopicButton(int index);
    void addHelpTopicButtonMenu(UIMenu* menu);
    void arrangeHelpTopicButtons();
    const LinkedList<UIMenu*>& getHelpTopicButtons() const { return helpTopicButtons_; }
    String getNextQuickTip();
    String getRandomQuickTip() const;
    void runPushMenu(const String& textFile, const String& menuName);
    void toggleStoryText(const String& textFile);
    const String& getCurrentTextFile() const { return currentTextFile_; }

private:
    UISystem();
    ~UISystem();
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    void registerConsoleCommands();
    void findHelpMenus();

    static UISystem* instance_;

    LinkedList<UIMenu*> menus_;
    UIWidget* heldWidget_ = nullptr;
    UIMenu* helpBottomMenu_ = nullptr;
    UIHelp* helpBottomHelp_ = nullptr;
    UIMenu* helpTopMenu_ = nullptr;
    UIWidget* focusWidget_ = nullptr;
    LinkedList<UIMenu*> sideStack_;
    Stack<UIMenu*> menuStack_;
    Stack<UIMenu*> scratchStack_;
    Array<UIMenu*> orderedMenus_;
    Array<UIMenu*> coverScratch_;
    Array<UIMenu*> fullScreenScratch_;
    Time doubleClickTime_{0, 0, 0, 0.5f};
    UIMode uiMode_ = UIMode::Normal;
    String currentTextFile_;
    UserVarHandle drawUIVar_;
    UserVarHandle hardwareCursorVar_;
    UserVarHandle centerWidescreenVar_;
    UIWidget* highlightedWidget_ = nullptr;
    LinkedList<UIMenu*> helpTopicButtons_;
    ResourceHandle newHelpTopicSound_;
    Array<String> helpTopicNames_;
    Array<String> nextHelpTopics_;
    String startHelpTopic_;
    Array<String> quickTips_;
    int32_t quickTipIndex_ = -1;
    UISettings settings_;
    UIWidget* repeatWidget_ = nullptr;
    UIWidget* mouseWidget_ = nullptr;
    int32_t repeatButton_ = -1;
    float repeatTimer_ = 0.0f;
    int32_t repeatCount_ = 0;
    bool initialised_ = false;
    Environment environment_;
    Array<std::function<void()>> reloadCallbacks_;
    UIUserVars userVars_;

    friend class UISystemTestAccess;
};
