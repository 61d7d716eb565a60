// Buttons fire on a release over them after a press on them; check boxes
// flip their variable; list buttons pass their list's pick as one argument.

#include <gtest/gtest.h>

#include "foundation/ColorSystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIButton.h"
#include "ui/UIList.h"

namespace quellmoor_test {
namespace {

using Notes = std::vector<std::string>;

// The button's command is "note go", so a click that fires shows up as "go" in notes(), and an
// empty list means that nothing ran.
class UIButtonTest : public UiFixture {
protected:
    // Each call reads a menu of its own.
    UIButton* button(const std::string& keys = "")
    {
        // Each menu gets a new name, B1, B2 and so on, so the lookup by menu and widget name finds
        // the button just made. It covers x 100 to 200 and y 100 to 130: the tests press inside at
        // 150, 110 and use x 400 for outside.
        const std::string name = "B" + std::to_string(++made);
        // The keys go in after the others, inside the Button block, so they can add to or override
        // what stands before them.
        UIMenu* menu = load(name + ".mnu", "name " + name +
                                               "\nButton {\ninternalName Go\nposition 100 100\n"
                                               "size 100 30\naddCommand \"note go\"\n" +
                                               keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UIButton*>(ui->findWidget(name + "::Go"));
    }
    int made = 0;
};

TEST_F(UIButtonTest, OnlyAPressAndAReleaseBothOverTheButtonFire)
{
    UIButton* b = button();
    ASSERT_NE(b, nullptr);
    const struct {
        int pressX, releaseX;
        bool fires;
    } cases[] = {
        {150, 150, true},   // in, in
        {150, 400, false},  // pressed, moved out, released
        {400, 150, false},  // pressed outside, released over it
    };
    for (const auto& c : cases) {
        notes().clear();
        b->mouseButton(0, true, c.pressX, 110);
        b->mouseButton(0, false, c.releaseX, 110);
        EXPECT_EQ(notes().size(), c.fires ? 1u : 0u) << c.pressX << " " << c.releaseX;
        // The button has let go after each pair, also when the release was elsewhere and nothing
        // fired.
        EXPECT_FALSE(b->isRepeating());
        EXPECT_EQ(b->getLook(), UIButton::Look::Normal);
    }
    // Other buttons of the mouse do nothing.
    notes().clear();
    // Neither the press nor the release of button 1 is taken, even over the widget, so both calls
    // answer false.
    EXPECT_FALSE(b->mouseButton(1, true, 150, 110));
    EXPECT_FALSE(b->mouseButton(1, false, 150, 110));
    EXPECT_TRUE(notes().empty());
}

TEST_F(UIButtonTest, ABlockOfTheMainMenuRunsItsCommandThroughTheMenus)
{
    UIMenu* menu = load("m.mnu", "name M\nButton {\ninternalName Opt\nposition 240 290\nsize 160 32\n"
                                 "addCommand \"note options\"\n}\n");
    menu->setVisible(true);
    // The click enters through the menus and not the widget. 300, 300 lies in the block, which
    // covers x 240 to 400 and y 290 to 322. The press is taken, but the command waits for the
    // release.
    EXPECT_TRUE(ui->handleMouseButton(0, true, 300, 300));
    EXPECT_TRUE(notes().empty());
    ui->handleMouseButton(0, false, 300, 300);
    EXPECT_EQ(notes(), (Notes{"options"}));
}

TEST_F(UIButtonTest, ADisabledButtonTakesALaterColourButStaysUnclickable)
{
    // The colour comes after DisabledButton and replaces the tint only. The tint of a button
    // therefore does not tell whether it can be clicked.
    UIButton* b = button("DisabledButton\nButtonColor Red");
    b->mouseButton(0, true, 150, 110);
    b->mouseButton(0, false, 150, 110);
    EXPECT_FALSE(b->canClick());
    EXPECT_TRUE(notes().empty());
}

// The tints come from the colour table, so it must exist for them to differ.
TEST_F(UIButtonTest, ButtonsAreTintedByTheirKind)
{
    // The table is made before the first button is read and destroyed after the last one has been
    // compared.
    ColorSystem::create();
    const struct {
        const char* keys;
        Color tint;
    } cases[] = {
        {"", Color(0.0f, 0.0f, 1.0f)},
        {"ImportantButton", Color(0.541f, 0.169f, 0.886f)},
        {"DisabledButton", Color(0.502f, 0.502f, 0.502f)},
        {"DisabledButton\nButtonColor Red", Color(1.0f, 0.0f, 0.0f)},
        {"ButtonColor \"0.25 0.5 1\"", Color(0.25f, 0.5f, 1.0f)},
    };
    // Each case reads a button of its own. The tolerance is there because the expected tints are
    // written with three decimals.
    for (const auto& c : cases)
        EXPECT_TRUE(button(c.keys)->getButtonColor().isNear(c.tint, 0.001f)) << c.keys;
    ColorSystem::destroy();
}

// Hiding the button does not tell it anything by itself. The next mouse event finds it hidden,
// drops the held state, runs no command and answers false, although the release is over the
// button.
TEST_F(UIButtonTest, AButtonHiddenWhileHeldLetsGoAtItsNextEvent)
{
    UIButton* b = button("userVar shown 1\nshowCondition UserVarSet");
    b->refreshText(true);
    b->mouseButton(0, true, 150, 110);
    ASSERT_TRUE(b->isRepeating());
    UserVarSystemBase::instance()->setString("shown", "0");
    EXPECT_FALSE(b->mouseButton(0, false, 150, 110));
    EXPECT_FALSE(b->isRepeating());
    EXPECT_TRUE(notes().empty());
}

TEST_F(UIButtonTest, AHeldButtonCapturesTheMouseUntilItLetsGo)
{
    // Released anywhere, the click goes to the held button first and ends there.
    UIButton* b = button();
    b->mouseButton(0, true, 150, 110);
    ASSERT_EQ(ui->getMouseWidget(), b);
    // The held button gets the click before other widgets. Used means that the click ends here,
    // and the command has run by then.
    EXPECT_EQ(ui->giveCapturedClick(0, false, 150, 110), CapturedClick::Used);
    EXPECT_EQ(notes(), Notes{"go"});
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
    // The release ended the capture, so the same click now finds no holder and is left for others.
    EXPECT_EQ(ui->giveCapturedClick(0, false, 150, 110), CapturedClick::NotUsed);

    // Hidden while held: it stops repeating and the click goes on to the rest of the chain.
    UIButton* hidden = button("userVar shown 1\nshowCondition UserVarSet");
    hidden->refreshText(true);
    hidden->mouseButton(0, true, 150, 110);
    ASSERT_EQ(ui->getMouseWidget(), hidden);
    UserVarSystemBase::instance()->setString("shown", "0");
    // A hidden holder gives up the capture without using the click, unlike the visible one above.
    EXPECT_EQ(ui->giveCapturedClick(0, false, 150, 110), CapturedClick::NotUsed);
    EXPECT_FALSE(hidden->isRepeating());
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
}

TEST_F(UIButtonTest, ACloneOfAButtonIsAPlainWidgetWithItsCommands)
{
    UIButton* b = button();
    UIWidget* copy = ui->cloneWidget(b);
    // Cloning does not keep the widget's type: the copy is no UIButton, yet it carries the one
    // command of the original.
    EXPECT_EQ(dynamic_cast<UIButton*>(copy), nullptr);
    EXPECT_EQ(copy->getCommands().size(), 1u);
    // The copy belongs to the caller and is in no menu here, so the test deletes it.
    delete copy;
}

// ---- check box ----

class UICheckBoxTest : public UiFixture {
protected:
    // Builds a visible menu with one check box at 50, 50. The clicks below go to 60, 58, which is
    // inside a box 16 high. The height is written as a whole number, so a fraction would be lost.
    UICheckBox* box(float height, const std::string& keys)
    {
        const std::string name = "C" + std::to_string(++made);
        UIMenu* menu = load(name + ".mnu", "name " + name +
                                               "\nCheckBox {\ninternalName Box\nposition 50 50\n"
                                               "size 200 " +
                                               std::to_string(int(height)) + "\n" + keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UICheckBox*>(ui->findWidget(name + "::Box"));
    }
    int made = 0;
};

TEST_F(UICheckBoxTest, TheBoxIsAtMostSixteenUnits)
{
    // The box takes the widget's height up to 16: a height of 30 gives 16, and 10 stays 10.
    EXPECT_FLOAT_EQ(box(30, "")->getBoxSize(), 16.0f);
    EXPECT_FLOAT_EQ(box(10, "")->getBoxSize(), 10.0f);
    EXPECT_FLOAT_EQ(UICheckBox::textIndent, 20.0f);
}

TEST_F(UICheckBoxTest, AClickFlipsTheVariableBetweenZeroAndOne)
{
    UICheckBox* b = box(16, "userVar ui_flag \"\"");
    // Any value like 5 counts as ticked, but a click writes only 0 or 1: 5 becomes 0, and the next
    // press makes it 1, not 5 again.
    UserVarSystemBase::instance()->setString("ui_flag", "5");
    EXPECT_TRUE(b->isTicked());
    // A check box acts on the press, where a button waits for the release.
    EXPECT_TRUE(b->mouseButton(0, true, 60, 58));
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ui_flag"), "0");
    EXPECT_FALSE(b->isTicked());
    // The release does nothing; the next press ticks it again.
    b->mouseButton(0, false, 60, 58);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ui_flag"), "0");
    b->mouseButton(0, true, 60, 58);
    EXPECT_EQ(UserVarSystemBase::instance()->getString("ui_flag"), "1");
}

TEST_F(UICheckBoxTest, WithoutAVariableAClickChangesNothing)
{
    // With no variable there is nowhere to keep the tick, so the box reads as not ticked before
    // and after the click.
    UICheckBox* b = box(16, "");
    EXPECT_FALSE(b->isTicked());
    b->mouseButton(0, true, 60, 58);
    EXPECT_FALSE(b->isTicked());
}

// ---- list button ----

void twoRows(Array<Info>& list)
{
    Info a;
    a.text = "First";
    // Quotes and a semicolon would matter to a command line. The value has to reach the command
    // unchanged, as one argument.
    a.value = "say \"hi\"; quit";
    list.push_back(a);
    Info b;
    b.text = "Second";
    b.value = "plain";
    list.push_back(b);
}

TEST_F(UIButtonTest, AListButtonRunsItsCommandWithThePickedValueAsOneQuotedArgument)
{
    // The name must be known before the list asks for its rows; the menu text refers to it as
    // infoProc.
    CommandSystem::instance()->addInfoProc("twoRows", twoRows);
    UIMenu* menu = load("l.mnu", "name L\nList {\ninternalName Rows\nposition 0 0\nsize 100 40\ninfoProc twoRows\n}\n"
                                 "ListButton {\ninternalName Send\nposition 0 100\nsize 100 30\nlistCommand note\n"
                                 "list L::Rows\n}\n"
                                 "ListButton {\ninternalName Lost\nposition 0 200\nsize 100 30\nlistCommand note\n"
                                 "list L::Missing\naddCommand \"note own\"\n}\n");
    menu->setVisible(true);
    auto* list = dynamic_cast<UIList*>(ui->findWidget("L::Rows"));
    auto* send = dynamic_cast<UIListButton*>(ui->findWidget("L::Send"));
    auto* lost = dynamic_cast<UIListButton*>(ui->findWidget("L::Lost"));
    ASSERT_TRUE(list && send && lost);
    EXPECT_EQ(send->getList(), list);
    // A list name that matches no widget gives null and does not keep the button from loading.
    EXPECT_EQ(lost->getList(), nullptr);
    // Fills the list from twoRows, so that there is a row 0 to select further down.
    list->refreshText(true);

    // Nothing picked: only the button's own lines would run.
    send->mouseButton(0, true, 50, 110);
    send->mouseButton(0, false, 50, 110);
    EXPECT_TRUE(notes().empty());

    list->select(0);
    send->mouseButton(0, true, 50, 110);
    send->mouseButton(0, false, 50, 110);
    // The command receives the row's value and not its text "First", with the quotes and the
    // semicolon as they were.
    EXPECT_EQ(notes(), (Notes{"say \"hi\"; quit"}));

    notes().clear();
    lost->mouseButton(0, true, 50, 210);
    lost->mouseButton(0, false, 50, 210);
    // Without a list the listCommand is left out, and the button's own addCommand line still runs.
    EXPECT_EQ(notes(), (Notes{"own"}));
}

// The button holds on to a widget that another menu owns. Deleting that menu has to clear the
// link, or the next click would reach a deleted list.
TEST_F(UIButtonTest, AListButtonForgetsAListOfAnotherMenuThatIsDeleted)
{
    CommandSystem::instance()->addInfoProc("twoRows", twoRows);
    UIMenu* lists = load("rows.mnu", "name Rows\nList {\ninternalName Rows\nsize 100 40\ninfoProc twoRows\n}\n");
    UIMenu* buttons = load("send.mnu", "name Send\nListButton {\ninternalName Send\nposition 0 100\n"
                                       "size 100 30\nlistCommand note\nlist Rows::Rows\n}\n");
    buttons->setVisible(true);
    auto* send = dynamic_cast<UIListButton*>(ui->findWidget("Send::Send"));
    ASSERT_NE(send->getList(), nullptr);
    ui->deleteMenu(lists);
    EXPECT_EQ(send->getList(), nullptr);
    // A click after the deletion runs nothing, since the button has no commands of its own.
    send->mouseButton(0, true, 50, 110);
    send->mouseButton(0, false, 50, 110);
    EXPECT_TRUE(notes().empty());
}

// The text is put in quotes, and each quote or backslash inside gets a backslash before it. The
// third case has 8 characters, 3 of them escaped, so the result has 8 + 3 + 2 = 13. An empty text
// still gives a pair of quotes and so counts as an argument. A line break becomes a space, which
// keeps the command on one line.
TEST(QuoteCommandArgument, QuotesAndEscapes)
{
    EXPECT_EQ(quoteCommandArgument("plain"), "\"plain\"");
    EXPECT_EQ(quoteCommandArgument(""), "\"\"");
    EXPECT_EQ(quoteCommandArgument("a \"b\" c\\"), "\"a \\\"b\\\" c\\\\\"");
    EXPECT_EQ(quoteCommandArgument("one\ntwo"), "\"one two\"");
}

}
}
