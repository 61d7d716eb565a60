// The covenant relations page without a game: its commands switch among the
// view menus it finds by name, return from a trade response to the trade it
// came from, switch the graph series, and send the raid request. With the
// client game's covenants: the crests around the circle and what a click on
// them does, and the conditions the page's widgets show by.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "foundation/LocSystem.h"
#include "tests/TestPaths.h"
#include "tests/client/GameStateRecord.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIRelationsMenu.h"

namespace quellmoor_test {
namespace {

// Drives the relations page through command lines, clicks and updates, and checks the view, the
// selection, the series flags and the conditions that result. The first fixture puts the page and
// bare view menus into the interface and catches the raid request in a static list. The second
// fixture adds a client game of four covenants, read from a packet. The view menus must exist
// before the page looks them up by name, and the covenant tests open the page only after the game
// is filled.
Array<String>& sentLines()
{
    static Array<String> lines;
    return lines;
}

// The brackets keep the arguments apart: "Raid" and "-1" become "[Raid][-1]", where a plain join
// would read the same for one argument as for two.
void serverCommand(const Array<String>& args)
{
    String line;
    for (const String& arg : args)
        line += "[" + arg + "]";
    sentLines().push_back(line);
}

class UIRelationsMenuTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The list is static and outlives a test, so lines left by an earlier one would spoil the
        // comparison.
        sentLines().clear();
        // The raid request leaves the page as this command, so a handler under its name catches it
        // without a connection.
        CommandSystem::instance()->addCommand("serverCommand", serverCommand, "", "", "", false,
                                              CommandSystem::FlagNoArgumentCheck);
        page = new UIRelationsMenu();
        ui->addMenu(page);
        // RelationsWinProgress is left out on purpose: ShowWinProgress then has no view to go to,
        // which one of the steps below relies on.
        for (const char* view :
             {"RelationsMain", "RelationsTrade", "RelationsTradeItems", "RelationsTradeResponse", "RelationsDiplomacy"})
            makeMenu(view);
        makeMenu("RelationsPowerCompare", {"Power0", "Power1", "Power2", "Power3", "Power4"});
        page->findViews();
    }

    // With no current view this gives an empty string, so a step can expect "" and a null view is
    // not read.
    std::string current() const { return page->getCurrentView() ? page->getCurrentView()->getName().c_str() : ""; }

    UIRelationsMenu* page = nullptr;
};

TEST_F(UIRelationsMenuTest, CommandsSwitchViewsAndATradeResponseReturnsToItsTrade)
{
    EXPECT_EQ(current(), "RelationsMain");
    struct Step {
        const char* line;
        const char* view;  // "": no view is current
    };
    // The steps share one page, so their order matters: each starts from the view the step before
    // it left. The response is entered from the trade, from the trade items and from the main
    // view, and each time must lead back to where it was entered.
    const Step steps[] = {
        {"TradeMenu", "RelationsTrade"},
        {"ShowTradeResponse", "RelationsTradeResponse"},
        {"DoneWithTradeResponse", "RelationsTrade"},
        {"TradeItemsMenu", "RelationsTradeItems"},
        {"ShowTradeResponse", "RelationsTradeResponse"},
        {"DoneWithTradeResponse", "RelationsTradeItems"},
        {"ShowRelations", "RelationsMain"},
        {"ShowTradeResponse", "RelationsTradeResponse"},
        {"DoneWithTradeResponse", "RelationsMain"},  // the default view: no pending offer
        {"ShowWinProgress", ""},                     // a view the menus lack
        {"ShowPowerCompare", "RelationsPowerCompare"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        page->processCommand(step.line);
        EXPECT_EQ(current(), step.view);
    }
    EXPECT_EQ(ui->findMenu("RelationsTrade")->getParent(), page) << "the views' lines come to the page";
}

TEST_F(UIRelationsMenuTest, SeriesCommandsSwitchOnlyTheSeriesTheyName)
{
    page->processCommand("OnlyShowPower 2");
    for (int s = 0; s < UIRelationsMenu::powerSeries; ++s)
        EXPECT_EQ(page->isPowerShown(s), s == 2) << s;
    // Series run from 0 to 4, so 5 and -1 are outside, and the last line has no number at all.
    // Series 0 is checked afterwards because a lacking number read as 0 would switch it on.
    for (const char* ignored : {"TogglePower 5", "TogglePower -1", "ShowPower"})
        page->processCommand(ignored);
    EXPECT_TRUE(page->isPowerShown(2));
    EXPECT_FALSE(page->isPowerShown(0));
    page->processCommand("TogglePower 2");
    page->processCommand("ShowPower 4");
    EXPECT_FALSE(page->isPowerShown(2));
    EXPECT_TRUE(page->isPowerShown(4));
    // The influence series start shown, so one toggle hides series 3. The refused line must change
    // nothing: had it been obeyed in part, series 0 would be hidden too.
    page->processCommand("ToggleInfluence 3");
    page->processCommand("OnlyShowInfluence 4");  // outside the four influence series
    EXPECT_FALSE(page->isInfluenceShown(3));
    EXPECT_TRUE(page->isInfluenceShown(0));
}

TEST_F(UIRelationsMenuTest, StartRaidSendsTheRaidOnTheChosenCovenantAndClosesThePage)
{
    page->setVisible(true);
    page->processCommand("StartRaid");
    // No covenant was chosen before the command, so the request carries -1.
    EXPECT_EQ(sentLines(), Array<String>({"[Raid][-1]"}));
    EXPECT_FALSE(page->isVisible());
}

// Four covenants read as the server sends them; no player covenant, so each
// covenant takes its own place on the circle.
class UIRelationsCovenantsTest : public UIRelationsMenuTest {
protected:
    void SetUp() override
    {
        UIRelationsMenuTest::SetUp();
        GameClient::create();
        PackedData packet;
        // Set before writing, so that the packet is written and read back in the same layout.
        packet.setBitPacked(false);
        writeGameState(packet, false, 4);
        // Writing leaves the packet at its end; reading has to begin at the start.
        packet.rewind();
        GameClient::instance()->readGameState(packet);
        // A fatal failure in SetUp keeps the test body from running, so the tests may index
        // covenants 0 to 3 without asking.
        ASSERT_EQ(GameClient::instance()->getCovenantCount(), 4);
        UISettings& settings = ui->editSettings();
        // With this centre and a radius of 100, four places a quarter turn apart have their
        // centres at (320,140), (220,240), (320,340) and (420,240). The click points in the tests
        // are taken from these.
        settings.relationsCenter = Vector2(320, 240);
        settings.relationsRadius = 100;
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the game goes while the interface still stands.
        GameClient::destroy();
        UIRelationsMenuTest::TearDown();
    }

    // The pointer is not checked, so k must be a covenant of the game. The reference is to the
    // live covenant, and what a test changes through it the page sees.
    static CovenantClient& covenant(int k) { return *GameClient::instance()->getCovenant(k, false); }

    void open()
    {
        page->setVisible(true);
        // One update of no length brings the crests into being and into place without moving any
        // timer on.
        page->update(0.0f);
    }
};

TEST_F(UIRelationsCovenantsTest, CrestsStandAroundTheCircleClockwiseFromTheTop)
{
    open();
    const Vector2 centres[] = {{320, 140}, {220, 240}, {320, 340}, {420, 240}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const CovenantWidget& entry = page->getCovenantWidget(k);
        // The position is the upper left corner and a crest is 64 across, so it lies 32 before the
        // centre on both axes: covenant 0 has its corner at (288,108).
        const Vector2 corner = entry.subMenu->getPosition();
        EXPECT_NEAR(corner.x, centres[k].x - 32, 0.01f);
        EXPECT_NEAR(corner.y, centres[k].y - 32, 0.01f);
        EXPECT_EQ(entry.crest->getCovenantIndex(), k);
        EXPECT_EQ(entry.crest->getSize(), Vector2(64, 64));
        EXPECT_EQ(entry.subMenu->getParent(), page);
    }
}

TEST_F(UIRelationsCovenantsTest, WidgetsAreBuiltOnlyForTheCovenantsShown)
{
    // Held from the start, every page of 32 covenants cost the town most of a megabyte.
    for (int k = 0; k < UIRelationsMenu::maxCovenants; ++k)
        ASSERT_FALSE(page->getCovenantWidget(k).subMenu) << k << " before the page shows";
    open();
    for (int k = 0; k < UIRelationsMenu::maxCovenants; ++k)
        EXPECT_EQ(page->getCovenantWidget(k).subMenu != nullptr, k < 4) << k;
    // The address is compared, so a crest rebuilt with the same contents would still fail.
    const UIMenu* first = page->getCovenantWidget(0).subMenu.get();
    page->update(0.0f);
    EXPECT_EQ(page->getCovenantWidget(0).subMenu.get(), first) << "built once, kept while the page lives";
}

TEST_F(UIRelationsCovenantsTest, ClicksOnCrestsSelectOrTalkAndTheSelectionOutlivesAShowing)
{
    covenant(2).name = "Ravens of Osk";
    covenant(3).destroyed = true;
    open();
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(page->isCovenantSelected(k)) << "the first opening selects every covenant";

    // Button 1 at the centre of covenant 1's crest turns its selection off.
    EXPECT_TRUE(page->handleMouseButton(1, true, 220, 240));
    EXPECT_FALSE(page->isCovenantSelected(1));
    EXPECT_FALSE(page->handleMouseButton(1, true, 420, 240)) << "an eliminated covenant takes no click";
    EXPECT_TRUE(page->isCovenantSelected(3));
    EXPECT_FALSE(page->handleMouseButton(0, true, 10, 10)) << "no crest there";
    EXPECT_EQ(current(), "RelationsMain");

    // Button 0, 10 units off the centre of covenant 2's crest on both axes and so well within its
    // half width of 32, opens the talk instead of changing the selection.
    page->handleMouseButton(0, true, 330, 350);
    EXPECT_EQ(current(), "RelationsDiplomacy");
    EXPECT_EQ(page->getChosenCovenant(), 2);
    EXPECT_EQ(page->getChosenName()->getText(), "$$Ravens of Osk$$") << "a name the language may translate";
    EXPECT_EQ(page->getChosenCrest()->getCovenantIndex(), 2);

    // Reopening resets the view to the main one but must not select every covenant again, as the
    // first opening did.
    page->setVisible(false);
    open();
    EXPECT_EQ(current(), "RelationsMain");
    EXPECT_FALSE(page->isCovenantSelected(1)) << "later openings keep the player's choice";
    EXPECT_TRUE(page->isCovenantSelected(0));
}

TEST_F(UIRelationsCovenantsTest, SimplifiedLegendShowsOnlyLinesSomePairHasAndLifestonesWarnBelowAQuarter)
{
    UIWidget widget;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            covenant(i).setTreaty(k, CovenantTreaty::Peace);
    UserVarSystemBase::instance()->setString("rel_simplify", "1");
    EXPECT_FALSE(widget.checkCondition(UICondition::ShowTreaties)) << "peace everywhere";
    EXPECT_FALSE(widget.checkCondition(UICondition::ShowTradeRoutes));
    // One treaty in one direction is enough for the legend to show its line; trade routes still
    // have no pair.
    covenant(1).setTreaty(3, CovenantTreaty::War);
    EXPECT_TRUE(widget.checkCondition(UICondition::ShowTreaties));
    EXPECT_FALSE(widget.checkCondition(UICondition::ShowTradeRoutes));
    UserVarSystemBase::instance()->setString("rel_simplify", "0");
    EXPECT_TRUE(widget.checkCondition(UICondition::ShowTradeRoutes));

    // A lifestone bar names a covenant, not an entity.
    widget.setEntityType(UIEntity::EnemyCovenant);
    widget.setEntityIndex(2);
    // The limit is exclusive: 24 of 100 is below a quarter, 25 is exactly a quarter and does not
    // warn. A maximum of 0 does not warn either.
    const struct {
        int health, maxHealth;
        bool low;
    } cases[] = {{24, 100, true}, {25, 100, false}, {0, 0, false}};
    for (const auto& c : cases) {
        covenant(2).setMaxHealth(c.maxHealth);
        covenant(2).setHealth(c.health);
        EXPECT_EQ(widget.checkCondition(UICondition::LowHealth), c.low) << c.health << "/" << c.maxHealth;
    }
    widget.setEntityIndex(7);
    EXPECT_FALSE(widget.checkCondition(UICondition::LowHealth)) << "no such covenant";
}

TEST_F(UIRelationsCovenantsTest, TheWinProgressViewShowsTheFiguresOfEachWayToWin)
{
    std::ifstream in(std::string(sourceDir()) + "/Assets/UI/RelationsWinProgress.mnu", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_NE(load("RelationsWinProgress.mnu", file.str()), nullptr);
    // A page made once the view is read, as the game makes it after the menu files.
    page = new UIRelationsMenu();
    ui->addMenu(page);
    page->findViews();
    // One of four covenants is gone, so three remain to be destroyed; the second one further down
    // leaves two.
    covenant(1).destroyed = true;
    open();
    page->processCommand("ShowWinProgress");
    ASSERT_EQ(current(), "RelationsWinProgress");

    // A widget takes its text from its source as it is drawn.
    auto shown = [&](const char* widget) {
        page->update(0.0f);
        page->draw();
        UIWidget* found = ui->findWidget(String("RelationsWinProgress::") + widget);
        // An absent widget yields a text no expectation accepts, so the test fails with a readable
        // message and does not crash.
        return found ? std::string(found->getText().c_str()) : std::string("(missing)");
    };
    // Expected texts come from the same key builder as the game's, so the test does not depend on
    // how a number is packed into a key.
    auto key = [](const char* name, int n) { return std::string(LocSystem::buildKey(name, "%d", n).c_str()); };
    // No player covenant: every covenant of the list counts as another.
    EXPECT_EQ(shown("MilitaryProgress"), "$$WinProgressStart$$" + key("WinProgressOneDestroyed", 1));
    EXPECT_EQ(shown("MilitaryRemaining"), "$$ForMilitaryWin$$" + key("WinRemainingDestroy", 3));
    covenant(2).destroyed = true;
    EXPECT_EQ(shown("MilitaryProgress"), "$$WinProgressStart$$" + key("WinProgressDestroyed", 2))
        << "it follows the state";
    EXPECT_EQ(shown("AllianceRemaining"), "$$ForAllianceWin$$" + key("WinRemainingDestroyAlly", 2));
    // Searching backwards from position 0 can match only at the very start, so this asks for a
    // leading "$$", which "(missing)" lacks.
    for (const char* widget : {"AllianceProgress", "DiplomaticProgress", "DiplomaticRemaining"})
        EXPECT_EQ(shown(widget).rfind("$$", 0), 0u) << widget << ": " << shown(widget);

    page->processCommand("ShowRelations");  // what its Back button runs
    EXPECT_EQ(current(), "RelationsMain");
}

}  // namespace
}  // namespace quellmoor_test
