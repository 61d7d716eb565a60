// The covenant relations page without a game: its commands switch among the
// view menus it finds by name, return from a trade response to the trade it
// came from, switch the graph series, and send the raid request.

#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"
#include "ui/UIRelationsMenu.h"

namespace quellmoor_test {
namespace {

Array<String>& sentLines()
{
    static Array<String> lines;
    return lines;
}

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
        sentLines().clear();
        CommandSystem::instance()->addCommand("serverCommand", serverCommand, "", "", "", false,
                                              CommandSystem::FlagNoArgumentCheck);
        page = new UIRelationsMenu();
        ui->addMenu(page);
        for (const char* view :
             {"RelationsMain", "RelationsTrade", "RelationsTradeItems", "RelationsTradeResponse", "RelationsDiplomacy"})
            makeMenu(view);
        makeMenu("RelationsPowerCompare", {"Power0", "Power1", "Power2", "Power3", "Power4"});
        page->findViews();
    }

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
    for (const char* ignored : {"TogglePower 5", "TogglePower -1", "ShowPower"})
        page->processCommand(ignored);
    EXPECT_TRUE(page->isPowerShown(2));
    EXPECT_FALSE(page->isPowerShown(0));
    page->processCommand("TogglePower 2");
    page->processCommand("ShowPower 4");
    EXPECT_FALSE(page->isPowerShown(2));
    EXPECT_TRUE(page->isPowerShown(4));
    page->processCommand("ToggleInfluence 3");
    page->processCommand("OnlyShowInfluence 4");  // outside the four influence series
    EXPECT_FALSE(page->isInfluenceShown(3));
    EXPECT_TRUE(page->isInfluenceShown(0));
}

TEST_F(UIRelationsMenuTest, StartRaidSendsTheRaidOnTheChosenCovenantAndClosesThePage)
{
    page->setVisible(true);
    page->processCommand("StartRaid");
    EXPECT_EQ(sentLines(), Array<String>({"[Raid][-1]"}));
    EXPECT_FALSE(page->isVisible());
}

}  // namespace
}  // namespace quellmoor_test
