// Drop-down boxes and menus: the rows and their scrolling, opening and
// choosing with the mouse and the keys, the click outside that closes
// without effect, and a box hidden while it holds the mouse.

#include <gtest/gtest.h>

#include "tests/ui/UiFixture.h"
#include "ui/UIDropDown.h"
#include "ui/UIScrollBar.h"

namespace quellmoor_test {
namespace {

using Values = std::vector<std::string>;

// These are the codes the tests hand to ui->handleKey. F2 serves as the hot key of the box and F3
// as that of the menu.
constexpr int keyEscape = 1;
constexpr int keyEnter = 28;
constexpr int keyUp = 200;
constexpr int keyDown = 208;
constexpr int keyF2 = 60;
constexpr int keyF3 = 61;

// Kept outside the fixture because the plain function below has to read it. A test may change it,
// so SetUp puts it back to 12.
int choiceCount = 12;

// choiceCount records "Choice0".. with values "c0"..; record 1 has no value.
void choices(Array<Info>& list)
{
    for (int i = 0; i < choiceCount; ++i) {
        Info info;
        info.text = "Choice" + std::to_string(i);
        // The value of record 1 stays empty so that tests can see the text being used in its
        // place.
        if (i != 1) {
            info.value = "c";
            info.value += std::to_string(i);
        }
        list.push_back(info);
    }
}

class UIDropDownTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        choiceCount = 12;
        // The name must match the infoProc line in the text that box() loads.
        CommandSystem::instance()->addInfoProc("choices", choices);
    }

    // A box at (100, 100): closed 200 by 20, open 200 by 120, so five rows of 20.
    UIDropDownBox* box(const std::string& keys = "", const std::string& sizes = "baseSize 200 20\nmaxSize 200 120")
    {
        // Counting up gives each box a menu name of its own, D1, D2 and so on, so the lookup at
        // the end finds the new box and not an earlier one.
        const std::string name = "D" + std::to_string(++made);
        // One menu shown at a time: they stand on the same place.
        if (menu)
            menu->setVisible(false);
        // The extra keys come after the standard ones, so a test can override a line by giving it
        // again, as with infoProc noSuchProc. The variable choice starts at c0, which makes
        // Choice0 the current row.
        menu = load(name + ".mnu", "name " + name + "\nDropDownBox {\ninternalName Box\nposition 100 100\n" + sizes +
                                       "\ninfoProc choices\nuserVar choice c0\naddSelectCommand \"note picked\"\n" +
                                       keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UIDropDownBox*>(ui->findWidget(name + "::Box"));
    }

    // A press and release at a UI point as the client hands them out: the
    // widget holding the mouse first, then the menus.
    void click(int x, int y)
    {
        // The fixture's pointer is moved too, so that it agrees with the point handed to the click
        // calls.
        mouseX = x;
        mouseY = y;
        for (bool down : {true, false}) {
            // Only a click that the holder reports as NotUsed goes on to the menus. That is how an
            // open box can swallow a click meant for something else.
            if (ui->giveCapturedClick(0, down, x, y) == CapturedClick::NotUsed)
                ui->handleMouseButton(0, down, x, y);
        }
    }

    void key(int code)
    {
        ui->handleKey(code, true, false);
        ui->handleKey(code, false, false);
    }

    static std::string var(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    // The menu loaded last; box() hides it before it loads the next one.
    UIMenu* menu = nullptr;
    int made = 0;
};

TEST_F(UIDropDownTest, FiveRowsOfTwentyScrollTwelveChoicesAndFitFive)
{
    UIDropDownBox* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getVisibleRows(), 5);
    EXPECT_EQ(b->getSize().y, 20.0f);
    // The text is found by way of the variable: c0 is the value of the first record, whose text is
    // Choice0.
    EXPECT_EQ(std::string(b->getCurrentText()), "Choice0");
    UIScrollBar* bar = b->getScrollBar();
    ASSERT_NE(bar, nullptr);
    // Twelve choices against five visible rows is more than fits, so the bar is shown.
    EXPECT_EQ(bar->getNumItems(), 12);
    EXPECT_EQ(bar->getNumVisible(), 5);
    EXPECT_TRUE(bar->isShown());
    // Rows start under the closed part; x within the closed width.
    struct Case {
        int x, y, row;
    };
    // The closed part ends at y 120, and a row is (y - 120) / 20 rounded down: 159 gives 1 and 219
    // gives 4. At 225 the point is past the last row, which ends at 220. The x values 99 and 301
    // lie just outside 100 to 300.
    for (const Case& c : {Case{150, 119, -1}, Case{150, 120, 0}, Case{150, 159, 1}, Case{150, 219, 4},
                          Case{150, 225, -1}, Case{99, 130, -1}, Case{301, 130, -1}})
        EXPECT_EQ(b->rowAt(c.x, c.y), c.row) << c.x << "," << c.y;
    // The bar's position is the number of the first row shown. At 3, the top row is choice 3 and
    // the last is 3 + 5 - 1 = 7.
    bar->setPosition(3);
    EXPECT_EQ(b->rowAt(150, 120), 3);
    EXPECT_EQ(b->getLastVisibleRow(), 7);

    // Exactly as many choices as rows: nothing to scroll, so the bar is hidden and the last row is
    // 4.
    choiceCount = 5;
    UIDropDownBox* fits = box();
    EXPECT_FALSE(fits->getScrollBar()->isShown());
    EXPECT_EQ(fits->getLastVisibleRow(), 4);
}

TEST_F(UIDropDownTest, AClickOpensAndAClickOnARowChoosesAndCloses)
{
    UIDropDownBox* b = box();
    click(150, 110);
    ASSERT_TRUE(b->isOpen());
    EXPECT_EQ(b->getSize().y, 120.0f);
    EXPECT_TRUE(b->isSelected());
    // An open box holds the mouse, so the next click reaches it first, wherever it falls. Closing
    // has to give the mouse back, as checked below.
    EXPECT_EQ(ui->getMouseWidget(), b);
    click(150, 170);  // row 2
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(b->getSize().y, 20.0f);
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
    EXPECT_EQ(var("choice"), "c2");
    EXPECT_EQ(std::string(b->getCurrentText()), "Choice2");
    EXPECT_EQ(notes(), (Values{"picked"}));
}

TEST_F(UIDropDownTest, AClickOutsideClosesWithoutEffect)
{
    UIDropDownBox* b = box();
    // Another widget under the outside point must not see the click either.
    menu->addWidget(noting("Other", 400, 400, 50, 50));
    // The other widget can be clicked and has a command of its own, so a click that got through to
    // it would leave a note.
    menu->getWidgets().back()->setCanClick(true);
    menu->getWidgets().back()->addCommand("note other");
    click(150, 110);
    click(420, 420);
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(var("choice"), "c0");
    EXPECT_TRUE(notes().empty());
    // Below the rows but inside the open rectangle's reach is outside too.
    click(150, 110);
    // The fifth row ends at 100 + 20 + 5 * 20 = 220, and 235 is past that.
    click(150, 235);
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(var("choice"), "c0");
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
}

TEST_F(UIDropDownTest, ARecordWithoutValueWritesItsText)
{
    UIDropDownBox* b = box();
    click(150, 110);
    click(150, 145);  // row 1
    EXPECT_EQ(var("choice"), "Choice1");
    // With no value to match, the record is found again by its text.
    EXPECT_EQ(std::string(b->getCurrentText()), "Choice1");
}

TEST_F(UIDropDownTest, PressingTheBarScrollsAndLeavesTheBoxOpen)
{
    UIDropDownBox* b = box();
    click(150, 110);
    click(292, 212);  // the bar's down arrow, at x 284..300
    EXPECT_TRUE(b->isOpen());
    // One press on the arrow moves the list by one row.
    EXPECT_EQ(b->getScrollBar()->getPosition(), 1);
    // The release has to reach the bar as well as the press, or the bar would go on repeating.
    EXPECT_FALSE(b->getScrollBar()->isRepeating());
    EXPECT_EQ(ui->getMouseWidget(), b);
    // This is the top row on screen, and with the bar at 1 that is 0 + 1 = choice 1. That record
    // has no value, so its text is written.
    click(150, 125);  // now the first row shown is choice 1
    EXPECT_EQ(var("choice"), "Choice1");
    EXPECT_FALSE(b->isOpen());
}

TEST_F(UIDropDownTest, KeysOpenMoveChooseAndEscapeCloses)
{
    UIDropDownBox* b = box();
    b->setHotKey(keyF2);
    key(keyF2);
    ASSERT_TRUE(b->isOpen());
    // The row starts on the current choice.
    EXPECT_EQ(b->getKeyRow(), 0);
    // Six steps down reach row 6, which pulls the bar to 6 - 5 + 1 = 2 so that the row is the last
    // one shown. One step up to row 5 stays inside rows 2 to 6, so the bar does not move back.
    for (int i = 0; i < 6; ++i)
        key(keyDown);
    key(keyUp);
    EXPECT_EQ(b->getKeyRow(), 5);
    // The bar followed the row into view.
    EXPECT_EQ(b->getScrollBar()->getPosition(), 2);
    key(keyEnter);
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(var("choice"), "c5");
    EXPECT_EQ(notes(), (Values{"picked"}));

    key(keyF2);
    // Moving the row writes nothing by itself; only Enter does. Escape therefore leaves c5 in
    // place.
    key(keyDown);
    key(keyEscape);
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(var("choice"), "c5");
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
    // Closed, the box leaves the keys to others.
    EXPECT_FALSE(ui->handleKey(keyDown, true, false));
}

TEST_F(UIDropDownTest, NoRowHeightNoProcedureAndNoMatchShowNothing)
{
    // With a closed height of 0 the rows have no height either, so the count must come out as 0
    // without a division by zero.
    UIDropDownBox* flat = box("", "baseSize 200 0\nmaxSize 200 120");
    EXPECT_EQ(flat->getVisibleRows(), 0);
    // The click is exactly on the top edge at y 100, the one line where a box without height can
    // still be hit.
    click(150, 100);
    ASSERT_TRUE(flat->isOpen());
    click(150, 110);
    EXPECT_FALSE(flat->isOpen());
    EXPECT_EQ(var("choice"), "c0");

    UIDropDownBox* none = box("infoProc noSuchProc");
    EXPECT_TRUE(none->getChoices().empty());
    EXPECT_EQ(std::string(none->getCurrentText()), "");
    UIDropDownBox* unmatched = box();
    // Changed after the box was loaded: the text follows the variable, and a value that no record
    // has gives an empty text.
    UserVarSystemBase::instance()->setString("choice", "nothing like it");
    EXPECT_EQ(std::string(unmatched->getCurrentText()), "");
}

TEST_F(UIDropDownTest, ABoxHiddenWhileOpenClosesAndGivesTheMouseBack)
{
    UIDropDownBox* b = box();
    click(150, 110);
    ASSERT_TRUE(b->isOpen());
    menu->setVisible(false);
    // At y 170 an open box would choose row 2. The variable stays at c0, so the hidden box took no
    // choice from the click.
    click(150, 170);
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
    EXPECT_EQ(var("choice"), "c0");
    menu->setVisible(true);
    // Showing the menu again does not bring the open state back; the box returns at its closed
    // height.
    EXPECT_FALSE(b->isOpen());
    EXPECT_EQ(b->getSize().y, 20.0f);
}

class UIDropDownMenuTest : public UIDropDownTest {
protected:
    // A menu at (100, 100), 80 by 15 closed, three rows of 15.
    UIDropDownMenu* dropMenu()
    {
        menu = load("M.mnu", "name M\nDropDownMenu {\ninternalName Pick\nposition 100 100\nbaseSize 80 15\n"
                             "choiceSize 0 15\ntext File\naddChoice \"Open\" \"note open\"\n"
                             "addChoice \"Save\" \"note save\"\naddChoice \"Quit\" \"note quit\"\n}\n");
        menu->setVisible(true);
        auto* pick = dynamic_cast<UIDropDownMenu*>(ui->findWidget("M::Pick"));
        // If the widget is not found, null is handed on for the caller to check instead of being
        // used here.
        if (pick)
            pick->setHotKey(keyF3);
        return pick;
    }
};

TEST_F(UIDropDownMenuTest, OpenRowsAddTheirHeightAndAPressRunsTheRow)
{
    UIDropDownMenu* m = dropMenu();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getChoices().size(), 3u);
    EXPECT_EQ(m->getSize().y, 15.0f);
    click(120, 105);
    ASSERT_TRUE(m->isOpen());
    // The closed height plus three rows: 15 + 3 * 15 = 60.
    EXPECT_EQ(m->getSize().y, 60.0f);
    // The edges differ from those of the box: y 115 still belongs to the closed part and row 0
    // starts at 116. Each row includes its lower edge, so row 1 runs from 131 to 145 and row 2
    // ends at 160.
    EXPECT_EQ(m->rowAt(115), -1);
    EXPECT_EQ(m->rowAt(116), 0);
    EXPECT_EQ(m->rowAt(145), 1);
    EXPECT_EQ(m->rowAt(160), 2);
    EXPECT_EQ(m->rowAt(161), -1);
    click(120, 116);
    EXPECT_EQ(notes(), (Values{"open"}));
    EXPECT_FALSE(m->isOpen());
    EXPECT_EQ(m->getSize().y, 15.0f);
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
}

TEST_F(UIDropDownMenuTest, AClickOutsideClosesAndKeysChooseARow)
{
    UIDropDownMenu* m = dropMenu();
    click(120, 105);
    click(400, 400);
    EXPECT_FALSE(m->isOpen());
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(ui->getMouseWidget(), nullptr);

    key(keyF3);
    ASSERT_TRUE(m->isOpen());
    // Two steps down choose row 1, Save. No row is marked when the menu opens, so the first step
    // lands on row 0, unlike the box, which starts on its current choice.
    key(keyDown);
    key(keyDown);
    key(keyEnter);
    EXPECT_EQ(notes(), (Values{"save"}));
    EXPECT_FALSE(m->isOpen());

    key(keyF3);
    key(keyEscape);
    EXPECT_FALSE(m->isOpen());
    // Still only the one note: Escape closed the menu without running a row.
    EXPECT_EQ(notes(), (Values{"save"}));
}

TEST_F(UIDropDownMenuTest, ACloneOwnsItsOwnChoices)
{
    UIDropDownMenu* m = dropMenu();
    UIWidget* copy = ui->cloneWidget(m);
    auto* clone = dynamic_cast<UIDropDownMenu*>(copy);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->getChoices().size(), 3u);
    // The choices are held by pointer, so different addresses show that the records themselves
    // were copied and are not shared between the two menus.
    EXPECT_NE(clone->getChoices()[0], m->getChoices()[0]);
    EXPECT_EQ(std::string(clone->getChoices()[2]->command), "note quit");
    // The copy was never added to a menu, so the test has to delete it.
    delete copy;
}

}
}
