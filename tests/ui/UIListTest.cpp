// Lists: the rows of an info procedure or a folder, the pick and the
// variables it writes, multiple selection, double clicks and the rows drawn.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/ColorSystem.h"
#include "foundation/FileSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIList.h"
#include "ui/UIScrollBar.h"

namespace quellmoor_test {
namespace {

using Values = std::vector<std::string>;

// Tests lists by loading a menu with one list and a target widget, then clicking or selecting rows
// and reading back the selection, the user variables and the notes left by commands. Rows mostly
// come from the info procedure below, which builds rowCount of them when it is called, so a test
// lowers rowCount and calls refresh to shrink the list. Clicks are given as positions: rows start
// at y 100 and are 10 high, so y 125 is row 2. The fixture's clock, seconds, decides whether two
// clicks make a pair.
int rowCount = 8;

// rowCount rows "row0".. with values "v0"..; row 3 is disabled.
void rows(Array<Info>& list)
{
    for (int i = 0; i < rowCount; ++i) {
        Info info;
        info.text = "row" + std::to_string(i);
        // Unlike the text, so a test can tell which of the two was stored.
        info.value = "v";
        info.value += std::to_string(i);
        info.description = "tip" + std::to_string(i);
        info.enabled = i != 3;
        list.push_back(info);
    }
}

class UIListTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A global outlives a test, and one test leaves it at 0.
        rowCount = 8;
        CommandSystem::instance()->addInfoProc("rows", rows);
    }

    // A list at (0, 100), 100 wide and 95 high: nine whole rows of 10.
    UIList* list(const std::string& keys)
    {
        const std::string name = "L" + std::to_string(++made);
        // The test's keys come after the defaults, so an infoProc among them replaces rows, and an
        // empty one lets the list read a folder. Target receives redirected double clicks and
        // leaves the note pressed.
        UIMenu* menu = load(name + ".mnu", "name " + name +
                                               "\nList {\ninternalName Rows\nposition 0 100\n"
                                               "size 100 95\ncanClick 1\ninfoProc rows\nItemSelectedUserVar picked\n" +
                                               keys +
                                               "\n}\nWidget {\ninternalName Target\nposition 300 300\nsize 10 10\n"
                                               "canClick 1\naddCommand \"note pressed\"\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UIList*>(ui->findWidget(name + "::Rows"));
    }

    static std::string var(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    int made = 0;
};

TEST_F(UIListTest, RowHeightAndWholeRowsThatFit)
{
    UIList* l = list("itemHeight 0");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getItemHeight(), 10);
    EXPECT_EQ(l->getVisibleItemCount(), 9);
    EXPECT_EQ(l->getItems().size(), 8u);
    // The bar was given the rows and the window.
    EXPECT_EQ(l->getScrollBar()->getNumItems(), 8);
    EXPECT_EQ(l->getScrollBar()->getNumVisible(), 9);
    EXPECT_EQ(l->itemAt(50, 105), 0);
    // (179 - 100) / 10 is 7, the last row. 185 would be row 8, which fits the window but has no
    // item; x 150 is past the right edge at 100.
    EXPECT_EQ(l->itemAt(50, 179), 7);
    EXPECT_EQ(l->itemAt(50, 185), -1);
    EXPECT_EQ(l->itemAt(150, 105), -1);
}

TEST_F(UIListTest, ASelectionWritesTheVariablesAndSurvivesARefreshInsideTheRows)
{
    UIList* l = list("userVar choice \"\"");
    l->select(7);
    EXPECT_EQ(var("choice"), "row7");
    EXPECT_EQ(var("picked"), "1");
    rowCount = 5;
    // Cleared by hand, so that the 1 found below must come from refresh. With five rows left row 7
    // is gone, and the selection moves to the last one, 4.
    UserVarSystemBase::instance()->setString("picked", "0");
    l->refresh();
    EXPECT_EQ(l->getSelected(), 4);
    EXPECT_EQ(var("choice"), "row4");
    EXPECT_EQ(var("picked"), "1");
    // Outside the rows nothing changes.
    l->select(5);
    l->select(-1);
    EXPECT_EQ(l->getSelected(), 4);
    rowCount = 0;
    l->refresh();
    EXPECT_EQ(l->getSelected(), -1);
    String value;
    EXPECT_FALSE(l->getSelectedValue(value));
}

TEST_F(UIListTest, ShowingTheListAgainResetsThePickOrSelectsTheFirstRow)
{
    UIList* plain = list("userVar choice \"\"\nuserVarHoldsName 0");
    plain->select(2);
    EXPECT_EQ(var("choice"), "v2");
    // The pick is dropped and picked goes back to 0; with selectFirstItem, below, row 4 gives way
    // to row 0 and picked is 1.
    plain->refreshText(false);
    EXPECT_EQ(plain->getSelected(), -1);
    EXPECT_EQ(var("picked"), "0");

    UIList* first = list("selectFirstItem 1");
    first->select(4);
    first->refreshText(false);
    EXPECT_EQ(first->getSelected(), 0);
    EXPECT_EQ(var("picked"), "1");
}

TEST_F(UIListTest, SelectedValuesOfBothKinds)
{
    UIList* single = list("");
    Array<String> out;
    // Without a pick a single list still gives one value, an empty one, while a multiple list
    // gives none and empties the array passed in.
    single->getSelectedValues(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0]), "");

    UIList* many = list("canSelectMultiple 1");
    many->getSelectedValues(out);
    EXPECT_TRUE(out.empty());
    many->mouseButton(0, true, 50, 125);  // row 2
    many->mouseButton(0, true, 50, 105);  // row 0
    many->mouseButton(0, true, 50, 165);  // row 6
    // A second click takes the mark off again, leaving rows 0 and 6. Marks are kept apart from the
    // single selection, which stays -1.
    many->mouseButton(0, true, 50, 125);  // row 2 again
    many->getSelectedValues(out);
    EXPECT_EQ(Values(out.begin(), out.end()), (Values{"v0", "v6"}));
    EXPECT_EQ(many->getSelected(), -1);
}

TEST_F(UIListTest, ADisabledRowTakesNoClick)
{
    UIList* l = list("userVar choice \"\"\ndoubleClickRedirect " + std::string("L1::Target"));
    l->mouseButton(0, true, 50, 135);
    EXPECT_EQ(l->getSelected(), -1);
    EXPECT_EQ(var("choice"), "");
    // Nor does it count as the first of two clicks.
    l->mouseButton(0, true, 50, 145);
    seconds = 0.1;
    l->mouseButton(0, true, 50, 135);
    seconds = 0.2;
    // Row 4 clicked before and again at 0.2 still makes a pair: the click on disabled row 3 in
    // between is passed over, where one on an enabled row would break it.
    l->mouseButton(0, true, 50, 145);
    EXPECT_EQ(notes(), (Values{"pressed"}));
}

TEST_F(UIListTest, TwoQuickClicksOnOneRowPressTheRedirectOnce)
{
    UIList* l = list("doubleClickRedirect L1::Target");
    l->mouseButton(0, true, 50, 105);
    seconds = 0.2;
    l->mouseButton(0, true, 50, 105);
    EXPECT_EQ(notes(), (Values{"pressed"}));

    // Another row in between starts over; so does a slow second click.
    notes().clear();
    seconds = 5.0;
    l->mouseButton(0, true, 50, 105);
    seconds = 5.1;
    l->mouseButton(0, true, 50, 115);
    seconds = 5.2;
    // Only 0.2 after the last click on this row, but row 1 came between. The next click stays on
    // the row but comes 3.8 later, too slow.
    l->mouseButton(0, true, 50, 105);
    seconds = 9.0;
    l->mouseButton(0, true, 50, 105);
    EXPECT_TRUE(notes().empty());
}

void commandRows(Array<Info>& list)
{
    Info info;
    info.text = "Say";
    // A whole command line, run when the row is clicked because the list sets runCommandOnSelect.
    info.value = "note said";
    list.push_back(info);
}

TEST_F(UIListTest, ARowOfCommandsRunsItsValueInsteadOfSelecting)
{
    CommandSystem::instance()->addInfoProc("commandRows", commandRows);
    UIList* l = list("runCommandOnSelect 1\ninfoProc commandRows");
    l->mouseButton(0, true, 50, 105);
    EXPECT_EQ(notes(), (Values{"said"}));
    EXPECT_EQ(l->getSelected(), -1);
}

TEST_F(UIListTest, RowsAreDrawnBehindTheirPrefixAndTooltipsComeFromTheRows)
{
    UIList* l = list("");
    l->select(1);
    EXPECT_EQ(std::string(l->getRowText(1)), std::string(ColorSystem::getColorCode(1)) + "^l000row1");
    EXPECT_EQ(std::string(l->getRowText(3)), std::string(ColorSystem::getColorCode(4)) + "row3");
    EXPECT_EQ(std::string(l->getRowText(2)), "row2");
    String tip;
    String extra;
    EXPECT_TRUE(l->getHighlightInfo(50, 125, tip, extra));
    EXPECT_EQ(std::string(tip), "tip2");
    // 190 is inside the list, which ends at 195, but below the eighth row, which ends at 180.
    EXPECT_FALSE(l->getHighlightInfo(50, 190, tip, extra));
}

TEST_F(UIListTest, AnUnknownProcedureGivesNoRows)
{
    UIList* l = list("infoProc noSuchProc");
    EXPECT_TRUE(l->getItems().empty());
    EXPECT_EQ(l->getScrollBar()->getPosition(), 0);
    l->mouseButton(0, true, 50, 105);
    EXPECT_EQ(l->getSelected(), -1);
}

TEST_F(UIListTest, AFolderListNamesFilesWithoutTheirExtension)
{
    char pattern[] = "/tmp/quellmoor-list-XXXXXX";
    // Hides the member made, which list() goes on counting with.
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string root = made;
    std::filesystem::create_directories(root + "/Chars");
    std::ofstream(root + "/Chars/Hero.chr") << "x";
    std::ofstream(root + "/Chars/notes.txt") << "x";
    installAssetFileSystem(root);

    UIList* l = list("infoProc \"\"\ndirectory Chars\nextension chr");
    ASSERT_EQ(l->getItems().size(), 1u);
    EXPECT_EQ(std::string(l->getItems()[0].name), "Hero");
    EXPECT_EQ(std::string(l->getItems()[0].value), "");
    // A folder that climbs out of the asset folders lists nothing.
    UIList* outside = list("infoProc \"\"\ndirectory ../etc\nextension chr");
    EXPECT_TRUE(outside->getItems().empty());

    FileSystem::destroy();
    std::filesystem::remove_all(root);
}

}
}
