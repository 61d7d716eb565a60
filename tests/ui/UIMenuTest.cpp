// Menus: the widgets' draw order, the show and hide sequences, and the
// routing of their command lines.

#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"

namespace {

using quellmoor_test::notes;
using quellmoor_test::UiFixture;

using Notes = std::vector<std::string>;

// Adds nothing to the fixture but a suite name of its own. The tests watch one shared list,
// notes(), which both the noting widgets and the console's note command write to, so it also shows
// the order between widgets and commands.
class UIMenuTest : public UiFixture {};

TEST_F(UIMenuTest, WidgetsKeepDrawOrderAndLaterEqualsGoBelow)
{
    // Each widget goes in front of those with an equal draw order: first, then second first, then
    // third second first.
    UIMenu* menu = makeMenu("M", {"first", "second", "third"});
    EXPECT_EQ(widgetNames(menu), (Notes{"third", "second", "first"}));

    UIMenu* ordered = makeMenu("O");
    UIWidget* low = noting("low");
    UIWidget* high = noting("high");
    UIWidget* middle = noting("middle");
    // The orders are set before the widgets are added, so this part tests insertion: middle with 5
    // has to go between low and high although it comes last.
    high->setDrawOrder(10.0f);
    middle->setDrawOrder(5.0f);
    ordered->addWidget(low);
    ordered->addWidget(high);
    ordered->addWidget(middle);
    EXPECT_EQ(widgetNames(ordered), (Notes{"low", "middle", "high"}));
    // A new order while in the menu moves the widget.
    low->setDrawOrder(20.0f);
    EXPECT_EQ(widgetNames(ordered), (Notes{"middle", "high", "low"}));

    // Drawn first to last: the first read is drawn on top.
    menu->setVisible(true);
    // Showing the menu refreshes its widgets, which is noted too; without this the draw notes
    // would not stand alone.
    notes().clear();
    menu->draw();
    EXPECT_EQ(notes(), (Notes{"draw third", "draw second", "draw first"}));
}

TEST_F(UIMenuTest, DrawOrderKeyReadInAFileTakesEffectAtInsertion)
{
    // five is read last. With its order already known it lands between the others; inserted as a
    // plain widget it would be in front of zero.
    UIMenu* menu = load("m.mnu", "name M\n"
                                 "Widget { internalName zero }\n"
                                 "Widget { internalName ten drawOrder 10 }\n"
                                 "Widget { internalName five drawOrder 5 }\n");
    EXPECT_EQ(widgetNames(menu), (Notes{"zero", "five", "ten"}));
}

TEST_F(UIMenuTest, ShowRunsStartCommandsRefreshesWidgetsThenEndCommands)
{
    // The end command is written before the start command, so the order of the notes must come
    // from the keys and not from the order of the lines.
    UIMenu* menu = load("m.mnu", "name M\n"
                                 "addShowEndCommand \"note end\"\n"
                                 "addShowCommand \"note start\"\n"
                                 "addHideCommand \"note hidden\"\n"
                                 "Widget { internalName w userVar menuVar written }\n");
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // The bound value waits for the first show.
    EXPECT_EQ(vars->getString("menuVar"), "");
    menu->addWidget(noting("n"));
    menu->setVisible(true);
    // The widget is told whether this is the menu's first show: "refresh n first" here, but only
    // "refresh n" the second time below.
    EXPECT_EQ(notes(), (Notes{"start", "refresh n first", "end"}));
    EXPECT_EQ(vars->getString("menuVar"), "written");

    // The value is written once only.
    vars->setString("menuVar", "changed");
    notes().clear();
    menu->setVisible(false);
    menu->setVisible(true);
    EXPECT_EQ(notes(), (Notes{"hidden", "start", "refresh n", "end"}));
    EXPECT_EQ(vars->getString("menuVar"), "changed");

    // Pushed and shown: each flag runs the sequence on its own change.
    notes().clear();
    // The menu is already visible from the step before. Pushing it sets the second flag, and the
    // show sequence runs once more.
    ui->pushMenu(menu);
    EXPECT_EQ(notes(), (Notes{"start", "refresh n", "end"}));
    notes().clear();
    menu->setVisible(false);
    EXPECT_EQ(notes(), (Notes{"hidden"}));
    // Clearing the visible flag ran the hide command, but the menu is still on the stack, and that
    // alone keeps it visible.
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(UIMenuTest, AVisibleKeyShowsTheMenuWhileTheFileIsRead)
{
    // The visible key acts where it stands: the show command above it is already known and runs,
    // while the widget below it has not been read yet.
    UIMenu* menu = load("m.mnu", "name M\naddShowCommand \"note start\"\nvisible 1\nWidget { internalName late }\n");
    EXPECT_TRUE(menu->isShown());
    EXPECT_EQ(notes(), (Notes{"start"}));
}

TEST_F(UIMenuTest, APausingMenuPausesWhileShownAndEveryFrameAndResumesWhenHidden)
{
    // The pause request is replaced by a note, so the list holds every call and its order.
    ui->environment().setAutoPause = [](bool paused) { notes().push_back(paused ? "pause" : "resume"); };
    UIMenu* pausing = load("p.mnu", "name P\npausesGame 1\n");
    UIMenu* plain = load("q.mnu", "name Q\n");
    ASSERT_TRUE(pausing->pausesGame());
    notes().clear();
    // A menu without the pausesGame key goes through the same steps first, and must not touch the
    // pause at all.
    plain->setVisible(true);
    plain->update(0.05f);
    plain->setVisible(false);
    EXPECT_TRUE(notes().empty());

    pausing->setVisible(true);
    EXPECT_EQ(notes(), (Notes{"pause"}));
    // Each frame asks again, so a pause lifted elsewhere comes back while the menu stands.
    pausing->update(0.05f);
    pausing->update(0.05f);
    EXPECT_EQ(notes(), (Notes{"pause", "pause", "pause"}));
    notes().clear();
    pausing->setVisible(false);
    EXPECT_EQ(notes(), (Notes{"resume"}));
    // Hidden, its frames ask nothing.
    pausing->update(0.05f);
    // The list was not cleared after hiding, so the single "resume" means the last update added
    // nothing.
    EXPECT_EQ(notes(), (Notes{"resume"}));
}

TEST_F(UIMenuTest, BusyDrawsTheLoadingScreenOnlyWhenAskedAndAlwaysShowsTheBusyCursor)
{
    ui->environment().drawLoadingScreen = [] { notes().push_back("loading screen"); };
    for (const bool draw : {false, true}) {
        SCOPED_TRACE(draw);
        notes().clear();
        // Reset in each round, or the busy cursor left by the first would make the second pass
        // unearned.
        cursor = UISystem::CursorNormal;
        ui->setBusy(draw);
        EXPECT_EQ(notes(), draw ? Notes{"loading screen"} : Notes{});
        EXPECT_EQ(cursor, UISystem::CursorBusy);
    }
}

TEST_F(UIMenuTest, MenuCommandActsOnTheTopOfTheParentChain)
{
    UIMenu* top = makeMenu("Top");
    UIMenu* first = makeMenu("First");
    UIMenu* second = makeMenu("Second");
    UIWidget* tab0 = noting("tab0");
    UIWidget* tab1 = noting("tab1");
    top->addWidget(tab0);
    top->addWidget(tab1);
    load("t.mnu", "name Tabs\nWidget { internalName a subMenuTab 1 }\nWidget { internalName b subMenuTab 1 }\n");
    UIMenu* tabs = ui->findMenu("Tabs");
    tabs->addSubMenu(first);
    tabs->addSubMenu(second);
    // Pairs the tab widgets with the sub-menus by list order. The list is b, a, because a was read
    // first, so b belongs to index 0 and a to index 1.
    tabs->collectSubMenuTabs();
    EXPECT_EQ(tabs->getSelectedSubMenuIndex(), 0);

    // A widget of a sub-menu sends its line up to the top menu.
    UIWidget* inner = noting("inner");
    second->addWidget(inner);
    // inner sits in second, whose parent is tabs, so the line is carried out there and second
    // itself is left alone.
    inner->runCommand("menuCommand selectSubMenu 1");
    EXPECT_EQ(tabs->getSelectedSubMenuIndex(), 1);
    EXPECT_TRUE(tabs->findWidget("a")->isSelected());  // tabs in list order: b, a
    EXPECT_FALSE(tabs->findWidget("b")->isSelected());

    // With two sub-menus only 0 and 1 are valid. An index above or below, a missing number, a
    // missing sub-command and an unknown one must all leave the selection at 1.
    const char* unchanged[] = {"menuCommand selectSubMenu 3", "menuCommand selectSubMenu -1",
                               "menuCommand selectSubMenu", "menuCommand", "menuCommand noSuchThing"};
    for (const char* line : unchanged) {
        inner->runCommand(line);
        EXPECT_EQ(tabs->getSelectedSubMenuIndex(), 1) << line;
    }

    // Any other line goes to the console as a program line.
    inner->runCommand("note console");
    EXPECT_EQ(notes(), (Notes{"console"}));
    // The word is matched with its case: "MenuCommand" is no sub-command line.
    tabs->setVisible(true);
    inner->runCommand("MenuCommand hide");
    EXPECT_TRUE(tabs->isShown());
    inner->runCommand("menuCommand hide");
    EXPECT_FALSE(tabs->isShown());

    tabs->findWidget("a")->setSelected(true);
    tabs->processCommand("menuCommand unselectAll");
    EXPECT_FALSE(tabs->findWidget("a")->isSelected());

    // top is on the stack here, so hide has to take it off as well as make it invisible.
    ui->pushMenu(top);
    top->processCommand("menuCommand hide");
    EXPECT_FALSE(top->isVisible());
    EXPECT_TRUE(ui->getMenuStack().empty());
}

TEST_F(UIMenuTest, UserVariablesAreSavedAppliedAndRestored)
{
    int restarts = 0;
    // A lambda can use a static variable without capturing it. The pointer is set to the local
    // count on every run, so it must not be used after this test returns.
    static int* counter = nullptr;
    counter = &restarts;
    CommandSystem::instance()->addCommand(
        "vidRestart", [](const Array<String>&) { ++*counter; }, "", "", "", false, 0);
    UIMenu* menu = load("o.mnu", "name O\n"
                                 "Widget { internalName w1 userVar r_mode 2 }\n"
                                 "Widget { internalName w2 userVar s_volume 5 }\n");
    UserVarSystemBase* vars = UserVarSystemBase::instance();
    // The first show writes 2 and 5 into the variables. It has to come before the next line, which
    // marks r_mode as needing a restart and uses the result of find without a check.
    menu->setVisible(true);
    vars->find("r_mode", String(), false)->setVidRestart(true);

    // Saving remembers 2 and 5. Applying straight after finds no difference, so no restart is
    // asked for.
    menu->processCommand("menuCommand saveUserVars");
    menu->processCommand("menuCommand applyUserVars");
    EXPECT_EQ(restarts, 0);
    vars->setString("r_mode", "3");
    vars->setString("s_volume", "9");
    // r_mode has gone from 2 to 3 and carries the restart mark; s_volume changed as well but has
    // no mark, and the count is one.
    menu->processCommand("menuCommand applyUserVars");
    EXPECT_EQ(restarts, 1);
    // Brings back 2 and 5, not 3 and 9: applying did not replace the values that were saved.
    menu->processCommand("menuCommand restoreUserVars");
    EXPECT_EQ(vars->getString("r_mode"), "2");
    EXPECT_EQ(vars->getString("s_volume"), "5");
}

}
