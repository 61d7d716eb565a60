#pragma once
// The full-screen covenant diplomacy page: a frame around eleven view menus
// found by name, one of them current. It switches views by its commands,
// picks the covenant the player talks to (which the trade and treaty lists
// read), opens on a pending offer, draws the relation, treaty and trade-route
// lines of the main view and the power and influence graphs, and sends the
// raid request. Lines of its views' widgets come to it as their parent.

#include <memory>

#include "foundation/Containers.h"
#include "foundation/UserVarSystem.h"
#include "ui/UIMenu.h"

class UIList;
class UIWidget;

// One covenant's place on the circle: a small menu of its crest, name,
// ranks, taxes, lifestone bar and traits, not registered with the UI system.
// Empty (no sub-menu) until the page first shows that covenant.
struct CovenantWidget {
    std::unique_ptr<UIMenu> subMenu;
    UIWidget* crest = nullptr;
    UIWidget* eliminatedLabel = nullptr;
    int covenantIndex = -1;
    // The covenant's lines are drawn.
    bool selected = false;
};

class UIRelationsMenu : public UIMenu {
public:
    static constexpr int maxCovenants = 32;
    static constexpr int powerSeries = 5;
    static constexpr int influenceSeries = 4;

    enum View {
        Main,
        Diplomacy,
        TradeRequest,
        TradeResponse,
        PowerCompare,
        InfluenceCompare,
        WinProgress,
        Raid,
        Trade,
        TradeItems,
        Treaties,
        viewCount
    };
    static const char* const viewNames[viewCount];

    UIRelationsMenu();
    ~UIRelationsMenu() override;

    void draw() override;
    void update(float seconds) override;
    bool handleKey(int key, bool down, bool repeat) override;
    bool handleMouseButton(int button, bool down, int x, int y) override;
    void onShown(bool first) override;
    void specificProcessHide() override;
    bool getHighlightInfo(int x, int y, String& text, String& secondText, Vector2& areaPosition, Vector2& areaSize,
                          float& backdropAlpha) override;
    void processCommand(const String& line) override;
    UIWidget* getWidgetAt(int x, int y, bool blockingOnly) override;

    // The view now current; null when none (a missing view was asked for).
    UIMenu* getCurrentView() const { return currentView_; }
    int getChosenCovenant() const { return chosenCovenant_; }
    bool isCovenantSelected(int index) const;
    bool isPowerShown(int series) const;
    bool isInfluenceShown(int series) const;
    const CovenantWidget& getCovenantWidget(int index) const { return covenantWidgets_[size_t(index)]; }
    UIWidget* getChosenCrest() const { return chosenCrest_; }
    UIWidget* getChosenName() const { return chosenName_; }
    // Views are looked up when first needed: the menu files of the views
    // sort after the page's own and are read after it.
    void findViews();

private:
    void buildCovenantWidget(int index);
    void setCurrentView(View view);
    void setCurrentView(UIMenu* view);
    void showDefaultView();
    void chooseCovenant(int index);
    void talkToCovenant(int index);
    void startRaid();
    // The covenant whose crest is under the point; -1 for none.
    int covenantAt(int x, int y) const;
    Vector2 crestCentre(int index) const;
    void drawRelations();
    void drawCovenantWidgets();
    void drawGraph(bool power);
    void drawGraphNames();

    UIMenu* views_[viewCount] = {};
    bool viewsFound_ = false;
    UIMenu* currentView_ = nullptr;
    UIMenu* previousView_ = nullptr;
    UIList* raidList_ = nullptr;
    UIWidget* powerSwitches_[powerSeries] = {};
    UIWidget* influenceSwitches_[influenceSeries] = {};
    bool powerShown_[powerSeries] = {true, true, true, true, true};
    bool influenceShown_[influenceSeries] = {true, true, true, true};
    Array<CovenantWidget> covenantWidgets_;
    // Widgets of this menu, drawn beside the views that speak with one covenant.
    UIWidget* chosenCrest_ = nullptr;
    UIWidget* chosenName_ = nullptr;
    int covenantCount_ = 0;
    int chosenCovenant_ = -1;
    UserVarHandle showRelations_;
    UserVarHandle showTreaties_;
    UserVarHandle showTradeRoutes_;
    UserVarHandle simplify_;
};
