// The UI system: the input order and its full-screen stop, the frame, mouse
// repeats, the carried widget, the menu stack and the side stack.

#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"

namespace {

using quellmoor_test::notes;
using quellmoor_test::UiFixture;

using Names = std::vector<std::string>;

// Drives the UI system without a real screen: menus are loaded from text or made by the fixture,
// input and frames are fed in by hand, and the outcome is read back from menu lists, positions and
// the notes that test widgets leave. The notes add up across calls, so tests clear them before the
// step they check. Clock, mouse position and screen aspect are also supplied by the tests. Menus
// keep their load order, which several expected lists depend on.
class UISystemTest : public UiFixture {
protected:
    // Menus of every kind the input order tells apart, in list order.
    void makeOrderMenus()
    {
        load("a.mnu", "name top\nalwaysOnTop 1\nvisible 1\n");
        load("b.mnu", "name plain1\nvisible 1\n");
        load("c.mnu", "name bottom\nalwaysOnBottom 1\nvisible 1\n");
        load("d.mnu", "name plain2\nvisible 1\n");
        load("e.mnu", "name hidden\n");
        // Not visible, so it is listed only when the caller asks for input handlers too.
        load("f.mnu", "name handler\nalwaysHandleInput 1\n");
        load("g.mnu", "name sub\nsubMenu 1\nvisible 1\n");
        // Carries both flags, so it is expected twice: in the first pass and again in the last.
        load("h.mnu", "name both\nalwaysOnTop 1\nalwaysOnBottom 1\nvisible 1\n");
        // The stacked menus are loaded hidden; pushing them is what brings them into the order.
        load("i.mnu", "name stacked1\n");
        load("j.mnu", "name stacked2\n");
        load("k.mnu", "name game\ninGameOnly\n");
    }

    // With stop set, the list ends early at a full-screen menu; handlers adds hidden menus that
    // still take input.
    Names order(bool stop, bool handlers)
    {
        Array<UIMenu*> out;
        ui->getVisibleMenusInOrder(stop, handlers, out);
        return names(out);
    }
};

TEST_F(UISystemTest, InputOrderHasFourPassesAndStopsAtAVisibleFullScreenMenu)
{
    makeOrderMenus();
    ui->pushMenuByName("stacked1");
    ui->pushMenuByName("game");  // pushed but not visible outside a game
    ui->pushMenuByName("stacked2");
    // The passes are: top menus, the stack from its top down, plain menus in load order, bottom
    // menus. The game menu is listed through the stack pass although it is not visible, while
    // "hidden" and "sub" appear in none.
    EXPECT_EQ(order(true, false),
              (Names{"top", "both", "stacked2", "game", "stacked1", "plain1", "plain2", "bottom", "both"}));
    EXPECT_EQ(order(true, true),
              (Names{"top", "both", "stacked2", "game", "stacked1", "plain1", "plain2", "handler", "bottom", "both"}));

    // A full-screen menu on the stack: nothing below it.
    load("l.mnu", "name full\nfullScreen 1\n");
    // The stack is now stacked1, game, stacked2, stacked1, full, stacked2, so with the stop only
    // the topmost stacked2 precedes the full-screen menu.
    ui->pushMenuByName("stacked1");
    ui->pushMenuByName("full");
    ui->pushMenuByName("stacked2");
    EXPECT_EQ(order(true, false), (Names{"top", "both", "stacked2", "full"}));
    // Without the stop, a menu pushed twice is listed twice: 2 top + 6 stacked + 2 plain + 2
    // bottom = 12.
    EXPECT_EQ(order(false, false).size(), 12u);
    EXPECT_TRUE(ui->isFullScreenMenuShown());

    // A full-screen menu that is only shown ends pass 3; the bottom menus still follow.
    ui->popMenuByName("full");
    ui->showMenuByName("full", true);
    while (!ui->getMenuStack().empty())
        ui->popTopMenu();
    // Clears what is still shown from the load, so top and both drop out of the next list.
    ui->hideAllMenus();
    ui->showMenuByName("plain1", true);
    ui->showMenuByName("full", true);
    ui->showMenuByName("plain2", true);
    ui->showMenuByName("bottom", true);
    // Loaded after the full-screen menu, so it falls behind the stop. Menu plain2 was shown later
    // than full but loaded earlier, and therefore stays in the list.
    load("m.mnu", "name after\nvisible 1\n");
    EXPECT_EQ(order(true, false), (Names{"plain1", "plain2", "full", "bottom"}));
}

TEST_F(UISystemTest, FrameUpdatesAllButDrawsOnlyWithDrawUI)
{
    UIMenu* back = makeMenu("back", {"b"});
    UIMenu* front = makeMenu("front", {"f"});
    front->setVisible(true);
    back->setVisible(true);
    // Pushing puts this menu ahead of the merely visible one in input order, whatever order they
    // were made in.
    ui->pushMenu(back);
    notes().clear();
    ui->updateAndDraw(0.1f);
    // The stack comes first in the input order, so it is drawn last.
    EXPECT_EQ(notes(), (Names{"draw f", "draw b"}));

    ui->bindUserVars();
    UserVarSystemBase::instance()->setString("drawUI", "0");
    ui->setRepeatingWidget(ui->findWidgetInMenu("back", "b"), 0);
    // Shorter than the 0.1 s frame, so one update is enough to cause a repeat. The click then
    // proves the update ran, and the absence of draw notes proves drawing was skipped.
    ui->editSettings().mouseFirstRepeatTime = 0.05f;
    notes().clear();
    ui->updateAndDraw(0.1f);
    EXPECT_EQ(notes(), (Names{"click b 0 down"}));
}

TEST_F(UISystemTest, HeldClicksRepeatAfterTheFirstDelayThenEveryInterval)
{
    UIMenu* menu = makeMenu("M");
    menu->addWidget(noting("w"));
    menu->setVisible(true);
    ui->editSettings().mouseFirstRepeatTime = 0.5f;
    ui->editSettings().mouseOtherRepeatTime = 0.1f;
    ui->setRepeatingWidget(menu->findWidget("w"), 2);
    Names frames;
    for (int frame = 1; frame <= 5; ++frame) {
        notes().clear();
        ui->update(0.2f);
        // Keeps the first note of the frame, or a dash when the frame left none.
        frames.push_back(notes().empty() ? "-" : notes().front());
    }
    // The held time reaches 0.2, 0.4 and 0.6 s: the first delay of 0.5 s is passed in the third
    // frame, and from then on each 0.2 s frame outlasts the 0.1 s interval.
    EXPECT_EQ(frames, (Names{"-", "-", "click w 2 down", "click w 2 down", "click w 2 down"}));
    // Naming the same widget again does not restart the count.
    ui->setRepeatingWidget(menu->findWidget("w"), 2);
    notes().clear();
    ui->update(0.2f);
    // A restarted count would stand at 0.2 s, short of 0.5, and give no click. The frame covers
    // two intervals yet yields a single click.
    EXPECT_EQ(notes().size(), 1u);
    ui->clearRepeatingWidget(menu->findWidget("w"));
    notes().clear();
    ui->update(0.2f);
    EXPECT_TRUE(notes().empty());
}

TEST_F(UISystemTest, APressWhileCarryingDropsOutsideMenusButNotUnderAFullScreenMenu)
{
    UIMenu* menu = makeMenu("M");
    UIWidget* carried = noting("carried");
    menu->addWidget(carried);
    menu->setVisible(true);
    ui->setHeldWidget(carried);
    notes().clear();
    // The press is used up by the drop, while the release after it is left unused.
    EXPECT_TRUE(ui->handleMouseButton(0, true, 300, 300));
    EXPECT_EQ(notes(), (Names{"dropHeld carried"}));
    EXPECT_FALSE(ui->handleMouseButton(0, false, 300, 300));

    load("f.mnu", "name full\nfullScreen 1\nvisible 1\n");
    notes().clear();
    EXPECT_FALSE(ui->handleMouseButton(0, true, 300, 300));
    EXPECT_TRUE(notes().empty());
    // The test widget only notes the drop and stays carried, which lets the second press run
    // without picking it up again.
    EXPECT_EQ(ui->getHeldWidget(), carried);

    // A press in the skill-raising mode ends the mode even when nothing used it.
    ui->setMode(UIMode::IncreaseSkill);
    ui->handleMouseButton(0, true, 300, 300);
    EXPECT_EQ(ui->getMode(), UIMode::Normal);
}

TEST_F(UISystemTest, ClickingALabelRunsItsLineAndTheWidgetUnderTheMouseIsFound)
{
    load("m.mnu",
         "name Main\nvisible 1\nposition 100 100\n"
         "Button { internalName Quit text Quit canClick 1 position 10 10 size 80 20 addCommand \"note quit\" }\n"
         "Widget { internalName Plate position 10 10 size 80 20 }\n");
    // The lookup takes the mouse position from here, whereas the button calls below pass their own
    // coordinates. Both widgets cover x 110 to 190 and y 110 to 130, so the point lies in both and
    // the clickable one must win.
    mouseX = 150;
    mouseY = 115;
    EXPECT_EQ(ui->getWidgetUnderMouse(false), ui->findWidget("Main::Quit"));
    // A button fires on the release that follows a press on it.
    EXPECT_TRUE(ui->handleMouseButton(0, true, 150, 115));
    EXPECT_TRUE(notes().empty());
    EXPECT_TRUE(ui->handleMouseButton(0, false, 150, 115));
    EXPECT_EQ(notes(), (Names{"quit"}));
    // Outside the menu, which starts at 100, 100, so nobody uses the press.
    EXPECT_FALSE(ui->handleMouseButton(0, true, 10, 10));
    // A path without "::" names a menu and an empty widget name.
    EXPECT_EQ(ui->findWidget("Main"), nullptr);
    EXPECT_TRUE(logged("Could not find widget \n"));
    EXPECT_EQ(ui->findWidget("Nowhere::Quit"), nullptr);
    EXPECT_TRUE(logged("Could not find menu Nowhere\n"));
}

TEST_F(UISystemTest, StackOperationsKeepTheOtherEntriesInOrder)
{
    for (const char* name : {"A", "B", "C"})
        makeMenu(name);
    UIMenu* a = ui->findMenu("A");
    ui->pushMenuByName("A");
    ui->pushMenuByName("B");
    // A menu may stand on the stack more than once.
    ui->pushMenuByName("A");
    EXPECT_EQ(names(ui->getMenuStack()), (Names{"A", "B", "A"}));
    // Removes the uppermost A only. The lower entry stays, yet A no longer counts as pushed or
    // visible.
    ui->popMenuByName("A");
    EXPECT_EQ(names(ui->getMenuStack()), (Names{"A", "B"}));
    EXPECT_FALSE(a->isPushed());
    EXPECT_FALSE(a->isVisible());

    // The rows run on one stack, each starting from the result of the row before; the first starts
    // from A, B. Reordering them changes what is visible and so which way push-pop goes.
    const struct {
        const char* operation;
        const char* name;
        Names stack;
    } steps[] = {
        {"push", "C", {"A", "B", "C"}}, {"pop", "B", {"A", "C"}},                      // from under the top
        {"pop", "Nope", {"A", "C"}},                                                   // a name of no menu
        {"pushPop", "C", {"A"}},                                                       // visible: taken off
        {"pushPop", "B", {"A", "B"}},                                                  // hidden: pushed
        {"popTop", "", {"A"}},          {"popTop", "", {}},       {"popTop", "", {}},  // an empty stack stays empty
    };
    for (const auto& step : steps) {
        const std::string op = step.operation;
        if (op == "push")
            ui->pushMenuByName(step.name);
        else if (op == "pop")
            ui->popMenuByName(step.name);
        else if (op == "pushPop")
            ui->pushPopMenuByName(step.name);
        else
            ui->popTopMenu();
        EXPECT_EQ(names(ui->getMenuStack()), step.stack) << op << " " << step.name;
    }

    // Shown, not pushed: push-pop finds it nowhere and changes nothing.
    ui->showMenuByName("C", true);
    // C is visible, so push-pop tries to take it off rather than push it; the empty stack has no
    // entry to remove and C stays shown.
    ui->pushPopMenuByName("C");
    EXPECT_TRUE(ui->findMenu("C")->isVisible());
    // The main-menu reset hides everything and forgets the carried widget.
    ui->pushMenuByName("A");
    ui->setHeldWidget(noting("loose"));
    UIWidget* loose = ui->getHeldWidget();
    UIWidget* other = noting("other");
    // Clearing a widget that is not the carried one hands it back and leaves the carried one
    // alone.
    EXPECT_EQ(ui->clearHeldWidget(other), other);
    EXPECT_EQ(ui->getHeldWidget(), loose);
    delete other;
    ui->resetToMainMenu();
    EXPECT_EQ(ui->getHeldWidget(), nullptr);
    EXPECT_TRUE(ui->getMenuStack().empty());
    EXPECT_FALSE(ui->findMenu("C")->isVisible());
    // Neither widget was added to a menu, so the test frees them. This one goes only after the
    // reset, when the UI system no longer points to it.
    delete loose;
}

TEST_F(UISystemTest, SideStackGrowsUpwardsInColumnsToTheLeft)
{
    // The start is the lower edge of the first menu: one gets y = 460 - 200 = 260, and two gets
    // 260 - 10 - 200 = 50. The third would land at -160, so it opens a new column, moved left by
    // the widest menu so far plus the gap, 120 + 10.
    ui->editSettings().sideStackStart = Vector2(600, 460);
    ui->editSettings().sideStackSpace = Vector2(10, 10);
    const struct {
        const char* name;
        float width;
        float height;
        float x;
        float y;
    } menus[] = {
        {"one", 100, 200, 600, 260},
        {"flat", 100, 0, -1, -1},  // no height: not moved, no room taken
        {"two", 120, 200, 600, 50},
        {"three", 80, 200, 600 - 130, 260},
    };
    for (const auto& m : menus) {
        UIMenu* menu = makeMenu(m.name);
        menu->setSize(Vector2(m.width, m.height));
        // A position no layout gives here, so an unmoved menu can be told apart.
        menu->setPosition(Vector2(-1, -1));
        ui->addSideStackMenu(menu);
    }
    for (const auto& m : menus) {
        const Vector2 p = ui->findMenu(m.name)->getPosition();
        EXPECT_FLOAT_EQ(p.x, m.x) << m.name;
        EXPECT_FLOAT_EQ(p.y, m.y) << m.name;
    }
    // The rest closes up from the start: two drops to 260 and three now fits above it at 50, back
    // in the first column.
    ui->removeSideStackMenu(ui->findMenu("one"));
    EXPECT_FLOAT_EQ(ui->findMenu("two")->getPosition().y, 260.0f);
    EXPECT_FLOAT_EQ(ui->findMenu("three")->getPosition().y, 50.0f);
}

TEST_F(UISystemTest, WidescreenCentringNeedsTheChoiceAndAScreenWiderThanFourByThree)
{
    float aspect = 1024.0f / 768.0f;
    // Captures the local by reference, so assigning aspect later changes what the UI system reads.
    ui->environment().screenAspect = [&aspect] { return aspect; };
    ui->bindUserVars();
    const struct {
        const char* choice;
        float aspect;
        bool centred;
    } cases[] = {{"1", 1024.0f / 768.0f, false},
                 {"1", 1280.0f / 720.0f, true},
                 {"0", 1280.0f / 720.0f, false},
                 {"1", 1.25f, false}};
    // Exactly 4:3 does not count as wider, so the first row stays uncentred even with the choice
    // on.
    for (const auto& c : cases) {
        UserVarSystemBase::instance()->setString("ui_centerWidescreenUI", c.choice);
        aspect = c.aspect;
        EXPECT_EQ(ui->isWidescreenCentered(), c.centred) << c.choice << " " << c.aspect;
    }

    // Centred on 16:9 (factor 4/3): the flagged widgets keep their place on the full width.
    UserVarSystemBase::instance()->setString("ui_centerWidescreenUI", "1");
    aspect = 1280.0f / 720.0f;
    UIMenu* menu = load("w.mnu",
                        "name W\nposition 20 0\n"
                        "Widget { internalName full position 600 0 size 30 10 IgnoreWidescreenCenter 1 }\n"
                        "Widget { internalName part position 600 0 size 30 10 PartiallyIgnoreWidescreenCenter 1 }\n"
                        "Widget { internalName plain position 600 0 size 30 10 }\n");
    const float factor = aspect / 1.3333334f;
    // Menu at 20 plus widget at 600 gives 620, stretched about x = 320: 300 * 4/3 + 320 = 720. The
    // fully flagged widget also widens from 30 to 40, the partly flagged one only moves.
    const float shifted = (620.0f - 320.0f) * factor + 320.0f;
    EXPECT_FLOAT_EQ(menu->findWidget("full")->getScreenPosition(false).x, shifted);
    EXPECT_FLOAT_EQ(menu->findWidget("full")->getSize().x, 30.0f * factor);
    EXPECT_FLOAT_EQ(menu->findWidget("part")->getScreenPosition(false).x, shifted);
    EXPECT_FLOAT_EQ(menu->findWidget("part")->getSize().x, 30.0f);
    EXPECT_FLOAT_EQ(menu->findWidget("plain")->getScreenPosition(false).x, 620.0f);
    // Asked with true, the position comes back without the widescreen shift.
    EXPECT_FLOAT_EQ(menu->findWidget("full")->getScreenPosition(true).x, 620.0f);
}

TEST_F(UISystemTest, BlinkPhaseFollowsTheRunningClock)
{
    // A phase length of zero has no phases to divide by and answers off.
    EXPECT_FALSE(ui->isBlinkOn(0.0f));
    const struct {
        double seconds;
        bool on;
    } cases[] = {{0.0, true}, {0.49, true}, {0.5, false}, {0.99, false}, {1.0, true}, {7.6, false}};
    for (const auto& c : cases) {
        seconds = c.seconds;
        EXPECT_EQ(ui->isBlinkOn(0.5f), c.on) << c.seconds;
        EXPECT_EQ(ui->getBlinkingCursor(), c.on ? "_" : "") << c.seconds;
    }
}

}
