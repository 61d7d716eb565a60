/*
 * Runs the covenant relations page as a host for separate view menus, one of which is current and
 * gets the drawing, time and input first. Commands and clicks on crests change the current view,
 * and the chosen covenant is shared by the diplomacy, trade and raid views. On the main view the
 * page adds a circle of crests joined by relation, treaty and trade lines; on the two compare
 * views it draws history graphs. The update has to run before drawing and hit tests, because it
 * counts the covenants, builds their widgets and places them.
 */
#include "ui/UIRelationsMenu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "render/GraphicsSystem.h"
#include "render/ScreenDrawing.h"
#include "rules/CovenantDefinition.h"
#include "rules/GameRules.h"
#include "ui/UIList.h"
#include "ui/UIRelationsGraph.h"
#include "ui/UISlotShared.h"
#include "ui/UIStatBar.h"
#include "ui/UISystem.h"
#include "ui/UITraitIcon.h"
#include "ui/UIWidget.h"

namespace {

// The server's Raid takes at most this many of the player's recruits.
constexpr int maxRaiders = 10;
// Both the placing of the crests and the click test subtract half of this from the crest's centre,
// so the picture and its clickable square coincide.
constexpr float crestSize = 64.0f;

using slot_shared::namedColor;

GameClient* game()
{
    return GameClient::instance();
}

ScreenDrawing* screenDrawing()
{
    GraphicsSystem* graphics = GraphicsSystem::instance();
    return graphics ? graphics->getScreenDrawing() : nullptr;
}

PlayerCovenantClient* ownCovenant()
{
    ClientFrontEnd* front = ClientFrontEnd::instance();
    return front ? front->getPlayerCovenant() : nullptr;
}

// The -1 is useful to both callers: circlePlace then leaves the covenants in index order, and in
// drawRelations it equals no loop index, so no pair is treated as the player's.
int ownCovenantIndex()
{
    const PlayerCovenantClient* own = ownCovenant();
    return own ? own->index : -1;
}

CovenantClient* covenant(int index)
{
    GameClient* client = game();
    return client && index < client->getCovenantCount() ? client->getCovenant(index, false) : nullptr;
}

// A series number of a command: -1 when missing or outside the switches.
int seriesArg(const Array<String>& args, int count)
{
    if (args.empty())
        return -1;
    const int n = args[0].toInt();
    return n >= 0 && n < count ? n : -1;
}

// The value of one series of a covenant now, or in a recorded snapshot.
int currentValue(const CovenantClient& c, bool power, int series)
{
    return power ? c.getPower(CovenantPower(series)) : c.getInfluenceComponent(CovenantInfluenceComponent(series));
}

int snapshotValue(const CovenantHistorySnapshot& s, bool power, int series)
{
    // One number serves as the switch's number, the enum value in currentValue and the index into
    // the snapshot's arrays. The three orders must stay equal, or a graph would join recorded
    // values of one series to current values of another.
    return power ? s.power[series] : s.influence[series];
}

// A covenant's name as shown: the server sends a covenant of no name of its
// own under its definition's name, a translation key.
String shownName(const CovenantClient* c)
{
    return c ? LocSystem::buildKey(c->name) : String();
}

// The crest picture of a covenant's definition; empty without one.
String crestName(const CovenantClient* c)
{
    const GameRules* rules = GameRules::instance();
    const CovenantDefinition* definition = c && rules ? rules->getCovenantDefinition(c->getDefinitionIndex()) : nullptr;
    return definition ? definition->CrestName : String();
}

// The crest's tooltip: who the covenant is, how it stands with the player's
// covenant, whom it raids, and what the mouse does on it.
void addCrestTooltip(UIWidget& crest)
{
    crest.addTextSource(UITextSource::ColoredCovenantName, 0, "");
    crest.addTextSource(UITextSource::Text, 0, "\n");
    crest.addTextSource(UITextSource::RelationWithPlayerCovenant, 0, "");
    crest.addTextSource(UITextSource::RaidingCovenant, 0, "");
    crest.addTextSource(UITextSource::Text, 0,
                        ColorSystem::getColorCode(ColorType::Cyan) + "\n$$LeftClickToTalkToCovenant$$" +
                            "\n$$RightClickToSelectDeselectCovenant$$");
    // For the chosen crest, getHighlightInfo reads this value back and returns it as the tooltip's
    // backdrop alpha.
    crest.setHighlightBackgroundAlpha(1.0f);
}

// A widget of a covenant's sub-menu, naming covenant k.
template <typename Widget = UIWidget>
Widget* addCovenantPart(UIMenu& menu, int k, const Vector2& position, const Vector2& size)
{
    auto* widget = new Widget();
    widget->setPosition(position);
    widget->setSize(size);
    // The entity type and index tie the widget to covenant k, so the same text sources can serve
    // each covenant's sub-menu. The returned pointer lets the caller go on setting the widget up
    // after it has joined the menu.
    widget->setEntityType(UIEntity::EnemyCovenant);
    widget->setEntityIndex(k);
    menu.addWidget(widget);
    return widget;
}

}  // namespace

// The order must match the View enum: findViews stores the menu found under name v in views_[v],
// and the rest of the page indexes views_ by enum value.
const char* const UIRelationsMenu::viewNames[viewCount] = {
    "RelationsMain",         "RelationsDiplomacy",        "RelationsTradeRequest", "RelationsTradeResponse",
    "RelationsPowerCompare", "RelationsInfluenceCompare", "RelationsWinProgress",  "RelationsRaid",
    "RelationsTrade",        "RelationsTradeItems",       "RelationsTreaties",
};

UIRelationsMenu::UIRelationsMenu()
{
    name_ = "CovenantRelations";
    fullScreen_ = true;
    // The four switches are console variables read at each draw, so a change shows in the next
    // frame without any call to the page.
    showRelations_.bind("rel_showRelations", "1");
    showTreaties_.bind("rel_showTreaties", "1");
    showTradeRoutes_.bind("rel_showTradeRoutes", "1");
    simplify_.bind("rel_simplify", "1");
    // A covenant's widgets are built when the page first shows it: a game
    // has a few covenants, and the page may never be opened.
    covenantWidgets_.resize(maxCovenants);
    // These two widgets belong to the page itself and not to a covenant's sub-menu. chooseCovenant
    // fills them, update places them, and draw shows them only on views that concern one chosen
    // covenant.
    chosenCrest_ = new UIWidget();
    chosenCrest_->setSize(Vector2(crestSize, crestSize));
    chosenCrest_->setEntityType(UIEntity::EnemyCovenant);
    addCrestTooltip(*chosenCrest_);
    addWidget(chosenCrest_);
    chosenName_ = new UIWidget();
    chosenName_->setSize(Vector2(100, 20));
    chosenName_->setTextAlignment(TextOrientation::Center);
    addWidget(chosenName_);
}

UIRelationsMenu::~UIRelationsMenu() = default;

// Fills slot k with a sub-menu holding the crest and everything around it. Positions are relative
// to the crest's top left corner, so update moves the whole group by moving the sub-menu. It is
// called while the slot has no sub-menu, and creating one is what prevents a second build.
void UIRelationsMenu::buildCovenantWidget(int k)
{
    CovenantWidget& entry = covenantWidgets_[size_t(k)];
    entry.covenantIndex = k;
    entry.subMenu = std::make_unique<UIMenu>();
    UIMenu& menu = *entry.subMenu;
    menu.setName(formatString("CovenantRelations::Covenant%d", k));
    menu.setParent(this);
    // The sub-menu stays visible for good; whether it appears is decided by draw, which reaches
    // the crests only on the main view.
    menu.setVisible(true, true);

    entry.crest = addCovenantPart(menu, k, Vector2(0, 0), Vector2(crestSize, crestSize));
    addCrestTooltip(*entry.crest);

    UIWidget* name = addCovenantPart(menu, k, Vector2(0, -12), Vector2(64, 10));
    name->addTextSourceToText(UITextSource::ColoredCovenantName, 0, "");
    name->setTextAlignment(TextOrientation::Center);
    name->setUseTextBackdrop(true);

    // The label speaks of no covenant: it is shown or hidden by the page.
    entry.eliminatedLabel = new UIWidget();
    entry.eliminatedLabel->setPosition(Vector2(0, 32));
    entry.eliminatedLabel->setSize(Vector2(crestSize, crestSize));
    entry.eliminatedLabel->setText("$$Eliminated$$");
    entry.eliminatedLabel->setDrawOrder(1.0f);
    entry.eliminatedLabel->setUseTextBackdrop(true);
    // Hidden until drawCovenantWidgets finds the covenant destroyed; it sets the visibility afresh
    // at each draw.
    entry.eliminatedLabel->setVisible(false);
    menu.addWidget(entry.eliminatedLabel);

    // Three rows of height 15 to the right of the crest, which is 64 wide, so x 66 leaves a gap of
    // 2.
    const struct {
        float y;
        UITextSource source;
        const char* tooltip;
    } ranks[] = {
        {0, UITextSource::CovenantInfluenceRank, "$$CovenantInfluenceRank$$"},
        {15, UITextSource::CovenantPowerRank, "$$CovenantPowerRank$$"},
        {30, UITextSource::CovenantTaxes, "$$CovenantTaxes$$"},
    };
    for (const auto& rank : ranks) {
        UIWidget* w = addCovenantPart(menu, k, Vector2(66, rank.y), Vector2(50, 15));
        w->addTextSourceToText(rank.source, 0, "");
        w->setUseTextBackdrop(true);
        // The taxes tooltip continues with text that depends on the covenant, so it is built from
        // text sources; the two ranks need just a fixed text.
        if (rank.source == UITextSource::CovenantTaxes) {
            w->addTextSource(UITextSource::Text, 0, rank.tooltip);
            w->addTextSource(UITextSource::CovenantTaxesVerbose, 0, "");
        } else {
            w->setBasicHighlightText(rank.tooltip);
        }
    }

    auto* lifestone = addCovenantPart<UIStatBar>(menu, k, Vector2(0, 69), Vector2(64, 5));
    lifestone->setTexture("Textures/UI/gradiant_green.tga");
    lifestone->setColor(namedColor(ColorType::Green));
    lifestone->setStat("Other", "CovenantHealth", "CovenantMaxHealth");
    lifestone->setBasicHighlightText("$$CovenantLifestoneHealth$$\n");

    // The icons take x 4 to 28 and 36 to 60, which leaves 4 units free at either side of the
    // crest's width of 64.
    for (int trait = 0; trait < 2; ++trait) {
        auto* icon = addCovenantPart<UICovenantTraitIcon>(menu, k, Vector2(4.0f + 32.0f * float(trait), 77),
                                                          Vector2(24, 24));
        icon->setTraitIndex(trait);
    }
}

// Looks the view menus up once and may be called at any time: onShown, update and processCommand
// all do so, since any of them may come first. Without a UI system nothing is marked as done, so a
// later call tries again. After a completed search a missing menu stays null.
void UIRelationsMenu::findViews()
{
    UISystem* ui = UISystem::instance();
    if (viewsFound_ || !ui)
        return;
    viewsFound_ = true;
    for (int v = 0; v < viewCount; ++v) {
        views_[v] = ui->findMenu(viewNames[v]);
        // A view that was the page itself would make update and draw call themselves without end,
        // so such a match is treated as missing.
        if (!views_[v] || views_[v] == this) {
            views_[v] = nullptr;
            continue;
        }
        views_[v]->setParent(this);
        // Shown for good: the page draws the current view and routes input to it alone.
        views_[v]->setVisible(true, true);
    }
    // Switch widgets are sought only if their view exists. One that is not found stays null, and
    // drawGraph skips it when colouring.
    if (views_[PowerCompare])
        for (int s = 0; s < powerSeries; ++s)
            powerSwitches_[s] = ui->findWidget(formatString("RelationsPowerCompare::Power%d", s));
    if (views_[InfluenceCompare])
        for (int s = 0; s < influenceSeries; ++s)
            influenceSwitches_[s] = ui->findWidget(formatString("RelationsInfluenceCompare::Influence%d", s));
    // The cast yields null when the widget is missing or is no list; startRaid then names no
    // recruits.
    if (views_[Raid])
        raidList_ = dynamic_cast<UIList*>(ui->findWidget("RelationsRaid::RaidNpcList"));
    // Gives the page a view when update or a command is the first caller. On showing,
    // showDefaultView chooses again right after.
    currentView_ = views_[Main];
}

bool UIRelationsMenu::isCovenantSelected(int index) const
{
    return index >= 0 && index < maxCovenants && covenantWidgets_[size_t(index)].selected;
}

bool UIRelationsMenu::isPowerShown(int series) const
{
    return series >= 0 && series < powerSeries && powerShown_[series];
}

bool UIRelationsMenu::isInfluenceShown(int series) const
{
    return series >= 0 && series < influenceSeries && influenceShown_[series];
}

// ---------------------------------------------------------------- views and covenants

void UIRelationsMenu::setCurrentView(View view)
{
    // A view whose menu was not found gives null here, and the page then has no current view: draw
    // shows nothing and input goes to the page's own widgets.
    setCurrentView(views_[view]);
}

// The flag is recomputed at each change, so going from TradeItems to Main clears it. The null test
// matters: without it a missing view would compare equal to a missing trade menu and set the flag.
void UIRelationsMenu::setCurrentView(UIMenu* view)
{
    currentView_ = view;
    // The player's mode tells the server that the trade screens are open.
    if (PlayerClient* player = localPlayer())
        player->relationsViewOpen = view && (view == views_[TradeItems] || view == views_[TradeRequest]);
}

// Opens the main view, or the trade request when an offer is waiting. Forgetting the previous view
// means that a later DoneWithTradeResponse comes back here and not to a trade view left earlier.
void UIRelationsMenu::showDefaultView()
{
    previousView_ = nullptr;
    PlayerCovenantClient* own = ownCovenant();
    const int offering = own ? own->findPendingOffer() : -1;
    if (offering < 0) {
        setCurrentView(Main);
        return;
    }
    setCurrentView(TradeRequest);
    chooseCovenant(offering);
    // The covenant pointer needs no test here, as an offer number of 0 or more can only have come
    // from it. Kind 1 is shown as a demand, 2 as a gift and any other number as a trade.
    const int kind = own->getIncomingOffer(offering).kind;
    const CovenantResponse response = kind == 1   ? CovenantResponse::Demand
                                      : kind == 2 ? CovenantResponse::Gift
                                                  : CovenantResponse::Trade;
    if (GameClient* client = game())
        client->showDiplomacyText(int(response), offering);
}

// Keeps the page's choice, its crest and name, and the client's selected covenant in step, so the
// choice should be changed through here. An index without a covenant empties the picture and the
// name.
void UIRelationsMenu::chooseCovenant(int index)
{
    chosenCovenant_ = index;
    const CovenantClient* chosen = covenant(index);
    chosenCrest_->setTexture(crestName(chosen));
    chosenCrest_->setEntityIndex(index);
    chosenName_->setText(shownName(chosen));
    if (GameClient* client = game())
        client->setSelectedCovenant(index);
}

void UIRelationsMenu::talkToCovenant(int index)
{
    // An entity of no covenant can be the target of the TalkToCovenant command; its -1 leaves the
    // view and the choice as they are.
    if (index == -1)
        return;
    chooseCovenant(index);
    setCurrentView(Diplomacy);
    if (GameClient* client = game())
        client->clearDiplomacyResponse();
}

void UIRelationsMenu::startRaid()
{
    String line = formatString("serverCommand Raid %d", chosenCovenant_);
    // Without the list the command still goes out, carrying just the covenant's number. Values
    // beyond the first ten are dropped.
    if (raidList_) {
        Array<String> values;
        raidList_->getSelectedValues(values);
        // A single-selection list with nothing chosen gives one empty value: the line ends in a space.
        for (int i = 0; i < values.count() && i < maxRaiders; ++i) {
            line += " ";
            if (!values[size_t(i)].empty())
                line += quoteCommandArgument(values[size_t(i)]);
        }
    }
    if (UISystem* ui = UISystem::instance())
        ui->executeCommand(line);
    hide();
}

// The result is relative to the page's corner, so callers add position_. The circle is divided by
// covenantCount_, which update sets. With four covenants and the player's at index 2, index 0 gets
// place 1 and stands straight left of the centre.
Vector2 UIRelationsMenu::crestCentre(int index) const
{
    const UISystem* ui = UISystem::instance();
    if (!ui)
        return Vector2();
    const UISettings& settings = ui->getSettings();
    return relations_graph::circlePosition(relations_graph::circlePlace(index, ownCovenantIndex()), covenantCount_,
                                           settings.relationsCenter, settings.relationsRadius);
}

int UIRelationsMenu::covenantAt(int x, int y) const
{
    for (int k = 0; k < covenantCount_ && k < maxCovenants; ++k) {
        // The square includes its left and top edges but not the right and bottom ones: a crest
        // centred at x 200 takes 168 to 231. Where crests overlap, the lowest index wins.
        const Vector2 corner = position_ + crestCentre(k) - Vector2(crestSize / 2, crestSize / 2);
        if (float(x) >= corner.x && float(x) < corner.x + crestSize && float(y) >= corner.y &&
            float(y) < corner.y + crestSize)
            return k;
    }
    return -1;
}

// ---------------------------------------------------------------- the menu's operations

void UIRelationsMenu::onShown(bool first)
{
    // The views must be found before showDefaultView, which would otherwise pick a null menu on
    // the first showing.
    findViews();
    showDefaultView();
    // Every crest starts selected, so the first showing draws the lines of all pairs. Later
    // showings keep what the player has deselected.
    if (first)
        for (CovenantWidget& entry : covenantWidgets_)
            entry.selected = true;
    if (PlayerClient* player = localPlayer())
        player->showHelpTopic("Influence", false);
}

// Ends the trade mode that setCurrentView may have set, whichever view was open.
void UIRelationsMenu::specificProcessHide()
{
    // Ignored offers stay ignored: the player covenant keeps no way to forget them.
    if (PlayerClient* player = localPlayer())
        player->relationsViewOpen = false;
}

void UIRelationsMenu::update(float seconds)
{
    if (!isVisible())
        return;
    UIMenu::update(seconds);
    findViews();
    const GameClient* client = game();
    // The clamp keeps each index below covenantCount_ inside covenantWidgets_. The loop below then
    // gives each of these slots a sub-menu, which drawing and tooltips use without a null test.
    // The count must also be set before crestCentre is called, since it spaces the circle.
    covenantCount_ = client ? std::min(client->getCovenantCount(), int(maxCovenants)) : 0;
    // The interface values may be read after the page is built.
    if (const UISystem* ui = UISystem::instance()) {
        chosenCrest_->setPosition(ui->getSettings().relationPicturePos);
        chosenName_->setPosition(ui->getSettings().relationNamePos);
    }
    for (int k = 0; k < covenantCount_; ++k) {
        CovenantWidget& entry = covenantWidgets_[size_t(k)];
        if (!entry.subMenu)
            buildCovenantWidget(k);
        // The picture and place are renewed at each update, so a covenant that joins the game
        // shifts the others round the circle.
        entry.crest->setTexture(crestName(covenant(k)));
        entry.subMenu->setPosition(position_ + crestCentre(k) - Vector2(crestSize / 2, crestSize / 2));
    }
    // Choosing again refreshes the crest and name if the covenant's data has changed, and sets the
    // client's selected covenant back to the one being talked to.
    if (currentView_ && currentView_ == views_[Diplomacy])
        chooseCovenant(chosenCovenant_);
    if (currentView_)
        currentView_->update(seconds);
}

void UIRelationsMenu::draw()
{
    if (!isVisible())
        return;
    // The page's own widgets are not drawn as a menu would draw them; each branch names what
    // appears. Here the view goes first, so that lines and crests lie over it.
    if (currentView_ && currentView_ == views_[Main]) {
        currentView_->draw();
        drawRelations();
    } else if (currentView_ && (currentView_ == views_[PowerCompare] || currentView_ == views_[InfluenceCompare])) {
        // drawGraph draws the view itself, because the switches need their colours before that.
        drawGraph(currentView_ == views_[PowerCompare]);
    } else if (currentView_ && currentView_ == views_[WinProgress]) {
        currentView_->draw();
    } else if (currentView_) {
        // The remaining views concern one covenant and show its crest and name. getHighlightInfo
        // tests for the same set of views, so a change here must be made there too.
        currentView_->draw();
        chosenCrest_->draw();
        chosenName_->draw();
    }
}

// Visits each pair of covenants once, with i below j: three covenants give 0-1, 0-2 and 1-2. A
// pair is drawn if at least one end is selected and neither is destroyed.
void UIRelationsMenu::drawRelations()
{
    ScreenDrawing* drawing = screenDrawing();
    const UISystem* ui = UISystem::instance();
    const GameRules* rules = GameRules::instance();
    if (!drawing || !ui)
        return;
    const UISettings& settings = ui->getSettings();
    const int own = ownCovenantIndex();
    bool treatyDrawn = false;
    bool routeDrawn = false;
    for (int i = 0; i < covenantCount_; ++i) {
        for (int j = i + 1; j < covenantCount_; ++j) {
            CovenantClient* a = covenant(i);
            CovenantClient* b = covenant(j);
            if (!a || !b || a->destroyed || b->destroyed || !(isCovenantSelected(i) || isCovenantSelected(j)))
                continue;
            const Vector2 from = position_ + crestCentre(i);
            const Vector2 to = position_ + crestCentre(j);
            // A vector across the line, cut to length 4: from (0,0) to (30,40) it starts as
            // (-40,30) with length 50 and becomes (-3.2,2.4). Treaty and trade lines are shifted
            // by it to opposite sides, so they run beside the relation line and do not cover it.
            Vector2 side(-(to.y - from.y), to.x - from.x);
            const float length = std::sqrt(side.x * side.x + side.y * side.y);
            // Two crests at the same point give length 0, which must not be divided by.
            if (length > 0.0f)
                side = Vector2(side.x / length * 4.0f, side.y / length * 4.0f);
            // Between two other covenants both views count equally: 20 one way and 40 the other
            // make 30.
            if (showRelations_.getBool()) {
                // Towards the player's covenant only the other's view counts.
                const float relation = i == own   ? b->getRelation(i)
                                       : j == own ? a->getRelation(j)
                                                  : (a->getRelation(j) + b->getRelation(i)) / 2.0f;
                const Vector3 c = relations_graph::relationColor(relation, settings.minRelationForColoring,
                                                                 settings.maxRelationForColoring);
                drawing->drawLine2D(from, to, 3.0f, Color(c.x, c.y, c.z), ScreenDrawing::solidLine);
            }
            const CovenantTreaty treaty = a->getTreaty(j);
            // Peace is the state without a line. The clamp keeps a treaty number outside the enum
            // from reading past the colour table; trade routes below are handled the same way.
            if (showTreaties_.getBool() && treaty != CovenantTreaty::Peace && rules) {
                const Color& c = namedColor(rules->TreatyColor[std::clamp(int(treaty), 0, covenantTreatyCount - 1)]);
                drawing->drawLine2D(from + side, to + side, 4.0f, c, 0xF0F0);
                treatyDrawn = true;
            }
            const TradeRoute route = a->getTradeRoute(j);
            if (showTradeRoutes_.getBool() && route != TradeRoute::None && rules) {
                const Color& c = namedColor(rules->TradeRouteColor[std::clamp(int(route), 0, tradeRouteCount - 1)]);
                drawing->drawLine2D(from - side, to - side, 1.0f, c, 0xCCCC);
                routeDrawn = true;
            }
        }
    }
    // Crests come after the lines, so the line ends, which run to the crests' centres, are covered
    // by them.
    drawCovenantWidgets();
    const Color& white = namedColor(ColorType::White);
    drawing->drawLine2D(position_ + Vector2(80, 136), position_ + Vector2(160, 136), 2.5f, white,
                        ScreenDrawing::solidLine);
    // The legend's sample uses the width and pattern of the treaty lines above. With rel_simplify
    // on it appears only if such a line was drawn in this frame; the trade sample follows the same
    // rule.
    if (!simplify_.getBool() || treatyDrawn)
        drawing->drawLine2D(position_ + Vector2(80, 231), position_ + Vector2(160, 231), 4.0f, white, 0xF0F0);
    if (!simplify_.getBool() || routeDrawn)
        drawing->drawLine2D(position_ + Vector2(80, 326), position_ + Vector2(160, 326), 1.0f, white, 0xCCCC);
}

// Draws one line per covenant through the weighted sum of the switched-on series. The range is
// worked out first over all covenants, so the lines share one scale and can be compared.
void UIRelationsMenu::drawGraph(bool power)
{
    const int series = power ? powerSeries : influenceSeries;
    const bool* shown = power ? powerShown_ : influenceShown_;
    UIWidget* const* switches = power ? powerSwitches_ : influenceSwitches_;
    // The colours are set before the view draws its widgets, so a switch changes in the same frame
    // as the graph.
    for (int s = 0; s < series; ++s)
        if (switches[s])
            switches[s]->setColor(namedColor(shown[s] ? ColorType::White : ColorType::Grey));
    currentView_->draw();
    PlayerCovenantClient* own = ownCovenant();
    ScreenDrawing* drawing = screenDrawing();
    const GameRules* rules = GameRules::instance();
    // The history and the recorded extremes belong to the player's covenant, so without one just
    // the view is shown.
    if (!own || !drawing)
        return;
    // Power series are weighted by the rules, or by 1 when there are none; influence series count
    // as they are.
    auto weight = [&](int s) { return power ? (rules ? rules->getCovenantPowerMult(CovenantPower(s)) : 1.0f) : 1.0f; };
    float lowTotal = 0.0f;
    float highTotal = 0.0f;
    for (int s = 0; s < series; ++s) {
        if (!shown[s])
            continue;
        int low = power ? own->powerMin[s] : own->influenceMin[s];
        int high = power ? own->powerMax[s] : own->influenceMax[s];
        for (int k = 0; k < covenantCount_; ++k)
            if (const CovenantClient* c = covenant(k)) {
                // Current values may already lie beyond the recorded extremes, so they widen the
                // range.
                low = std::min(low, currentValue(*c, power, s));
                high = std::max(high, currentValue(*c, power, s));
            }
        // Summing the extremes of each series gives a range that is wide enough though rarely
        // filled: highs of 30 and 50 with weights 2 and 1 give 110, even if no covenant leads in
        // both.
        lowTotal += float(low) * weight(s);
        highTotal += float(high) * weight(s);
    }
    const Array<int> points = relations_graph::samplePoints(own->getNumHistorySnapshots());
    // 100 snapshots give 21 points and so 20 segments. Without snapshots this is -1, the loop over
    // segments does not run, and only the names are drawn.
    const int segments = points.count() - 1;
    for (int k = 0; k < covenantCount_; ++k) {
        const CovenantClient* c = covenant(k);
        if (!c)
            continue;
        auto valueAt = [&](int snapshot) {
            float sum = 0.0f;
            const WorldHistorySnapshot* recorded = snapshot == relations_graph::currentValues
                                                       ? nullptr
                                                       : own->getHistorySnapshot(snapshot);
            for (int s = 0; s < series; ++s) {
                if (!shown[s])
                    continue;
                // A covenant absent from a snapshot, or a snapshot that cannot be had, counts as
                // 0, so the line still has a point there.
                int v = 0;
                if (snapshot == relations_graph::currentValues)
                    v = currentValue(*c, power, s);
                else if (recorded && k < recorded->count())
                    v = snapshotValue((*recorded)[size_t(k)], power, s);
                sum += float(v) * weight(s);
            }
            return sum;
        };
        const Color& colour = namedColor(c->getColor());
        // Neighbouring segments share a point, which keeps the line unbroken. With every series
        // switched off the sums and the range are 0, and point puts the line on the bottom edge of
        // the graph.
        for (int g = 0; g < segments; ++g) {
            const Vector2 from = relations_graph::point(g, segments, valueAt(points[size_t(g)]), lowTotal, highTotal);
            const Vector2 to = relations_graph::point(g + 1, segments, valueAt(points[size_t(g + 1)]), lowTotal,
                                                      highTotal);
            drawing->drawLine2D(position_ + from, position_ + to, 3.0f, colour, ScreenDrawing::solidLine);
        }
    }
    drawGraphNames();
}

void UIRelationsMenu::drawCovenantWidgets()
{
    for (int k = 0; k < covenantCount_; ++k) {
        const CovenantClient* c = covenant(k);
        const bool eliminated = c && c->destroyed;
        CovenantWidget& entry = covenantWidgets_[size_t(k)];
        // A destroyed covenant is grey even while its slot is still selected.
        entry.crest->setColor(namedColor(entry.selected && !eliminated ? ColorType::White : ColorType::Grey));
        entry.eliminatedLabel->setVisible(eliminated);
        // The update method only moves these sub-menus, so they get their own update here, with no
        // time passing, after the colour and label have been set.
        entry.subMenu->update(0.0f);
        entry.subMenu->draw();
    }
}

void UIRelationsMenu::drawGraphNames()
{
    ScreenDrawing* drawing = screenDrawing();
    if (!drawing)
        return;
    const Color& white = namedColor(ColorType::White);
    // The row follows from the covenant's index, 15 units apart: index 3 is written at 135 below
    // the page's top. An index without a covenant leaves its row empty.
    for (int k = 0; k < covenantCount_; ++k)
        if (const CovenantClient* c = covenant(k))
            drawing->drawText(FontType::Default, shownName(c), position_.x + 15.0f,
                              position_.y + 90.0f + 15.0f * float(k), white, false, 1.0f);
}

bool UIRelationsMenu::handleMouseButton(int button, bool down, int x, int y)
{
    if (!isVisible())
        return false;
    // The view has the first claim, so a button lying over a crest wins the click.
    if (currentView_ && currentView_->handleMouseButton(button, down, x, y))
        return true;
    // Only presses on the main view reach the crests, as no other view shows them.
    if (!down || !currentView_ || currentView_ != views_[Main])
        return false;
    const int k = covenantAt(x, y);
    const CovenantClient* clicked = k >= 0 ? covenant(k) : nullptr;
    if (!clicked || clicked->destroyed)
        return false;
    // The right button also works on the player's own crest, whereas the left one starts a talk
    // with other covenants only.
    if (button == 1) {
        covenantWidgets_[size_t(k)].selected = !covenantWidgets_[size_t(k)].selected;
        return true;
    }
    if (button == 0 && k != ownCovenantIndex())
        talkToCovenant(k);
    return false;
}

bool UIRelationsMenu::handleKey(int key, bool down, bool repeat)
{
    if (!isVisible())
        return false;
    if (currentView_ && currentView_->handleKey(key, down, repeat))
        return true;
    return UIMenu::handleKey(key, down, repeat);
}

UIWidget* UIRelationsMenu::getWidgetAt(int x, int y, bool blockingOnly)
{
    // The view covers the page, so its widgets are found before the page's own, the same order as
    // for keys and mouse buttons.
    if (currentView_)
        if (UIWidget* found = currentView_->getWidgetAt(x, y, blockingOnly))
            return found;
    return UIMenu::getWidgetAt(x, y, blockingOnly);
}

bool UIRelationsMenu::getHighlightInfo(int x, int y, String& text, String& secondText, Vector2& areaPosition,
                                       Vector2& areaSize, float& backdropAlpha)
{
    // True for the views on which draw shows the chosen crest; elsewhere the hidden crest must not
    // give a tooltip.
    const bool showsChosen = currentView_ && currentView_ != views_[Main] && currentView_ != views_[PowerCompare] &&
                             currentView_ != views_[InfluenceCompare] && currentView_ != views_[WinProgress];
    // This call fills in just the texts, so the area and the alpha are taken from the crest
    // separately.
    if (showsChosen && chosenCrest_->isUnderPoint(x, y) && chosenCrest_->getHighlightInfo(x, y, text, secondText)) {
        areaPosition = chosenCrest_->getScreenPosition(false);
        areaSize = chosenCrest_->getSize();
        backdropAlpha = chosenCrest_->getHighlightBackgroundAlpha();
        return true;
    }
    // Crests are asked before the view, as they are drawn over it.
    if (currentView_ && currentView_ == views_[Main])
        for (int k = 0; k < covenantCount_; ++k)
            if (covenantWidgets_[size_t(k)].subMenu->getHighlightInfo(x, y, text, secondText, areaPosition, areaSize,
                                                                      backdropAlpha))
                return true;
    if (currentView_ && currentView_->getHighlightInfo(x, y, text, secondText, areaPosition, areaSize, backdropAlpha))
        return true;
    UIMenu::getHighlightInfo(x, y, text, secondText, areaPosition, areaSize, backdropAlpha);
    // Nothing under the page gets a tooltip while it is shown.
    return true;
}

void UIRelationsMenu::processCommand(const String& line)
{
    CommandSystem* commands = CommandSystem::instance();
    if (!commands)
        return;
    String word;
    Array<String> args;
    commands->parseCommandLine(line, word, args, CommandOrigin::Program);
    // A command can arrive before the page was ever shown, when views_ would still be empty.
    findViews();
    // Words that do nothing but change the view. Whole words are compared without regard to case,
    // so ShowPower is not mistaken for ShowPowerCompare.
    const struct {
        const char* word;
        View view;
    } viewCommands[] = {
        {"ShowRelations", Main},
        {"ShowPowerCompare", PowerCompare},
        {"ShowInfluenceCompare", InfluenceCompare},
        {"ShowWinProgress", WinProgress},
        {"RaidMenu", Raid},
        {"TradeMenu", Trade},
        {"TradeItemsMenu", TradeItems},
        {"TreatiesMenu", Treaties},
    };
    for (const auto& command : viewCommands) {
        if (word.compareNoCase(command.word) == 0) {
            setCurrentView(command.view);
            return;
        }
    }
    // The same first argument is checked against both limits, and each command uses the result of
    // its own kind. A missing or unsuitable number is -1, and the series commands then change
    // nothing.
    const int power = seriesArg(args, powerSeries);
    const int influence = seriesArg(args, influenceSeries);
    if (word.compareNoCase("ShowDefaultRelations") == 0) {
        showDefaultView();
    } else if (word.compareNoCase("ShowTradeResponse") == 0) {
        // Remembered before the change, so that DoneWithTradeResponse can find the way back.
        previousView_ = currentView_;
        setCurrentView(TradeResponse);
    } else if (word.compareNoCase("ShowPower") == 0) {
        if (power >= 0)
            powerShown_[power] = true;
    } else if (word.compareNoCase("TogglePower") == 0) {
        if (power >= 0)
            powerShown_[power] = !powerShown_[power];
    } else if (word.compareNoCase("OnlyShowPower") == 0) {
        // The number is tested before the switches are cleared, so a bad one does not leave the
        // graph without series.
        if (power >= 0) {
            std::fill(std::begin(powerShown_), std::end(powerShown_), false);
            powerShown_[power] = true;
        }
    } else if (word.compareNoCase("ShowInfluence") == 0) {
        if (influence >= 0)
            influenceShown_[influence] = true;
    } else if (word.compareNoCase("ToggleInfluence") == 0) {
        if (influence >= 0)
            influenceShown_[influence] = !influenceShown_[influence];
    } else if (word.compareNoCase("OnlyShowInfluence") == 0) {
        if (influence >= 0) {
            std::fill(std::begin(influenceShown_), std::end(influenceShown_), false);
            influenceShown_[influence] = true;
        }
    } else if (word.compareNoCase("StartRaid") == 0) {
        startRaid();
    } else if (word.compareNoCase("DoneWithTradeResponse") == 0) {
        // Only the two trade views are returned to. The null test comes first because a view that
        // was not found is null too and would compare equal.
        if (previousView_ && (previousView_ == views_[Trade] || previousView_ == views_[TradeItems]))
            setCurrentView(previousView_);
        else
            showDefaultView();
    } else if (word.compareNoCase("TalkToCovenant") == 0) {
        const PlayerClient* player = localPlayer();
        const EntityClient* target = player ? player->getTargetEntity(false) : nullptr;
        if (target)
            talkToCovenant(target->covenantId);
    } else {
        // Words unknown to the page get the ordinary handling of a menu, with the whole line
        // passed on.
        UIMenu::processCommand(line);
    }
}
