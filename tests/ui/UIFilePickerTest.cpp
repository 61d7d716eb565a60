// File pickers over a small asset folder: the rows, browsing in and out of
// folders, what a confirmation stores, and typed names that must stay in
// the folder they are typed in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/FileSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIFilePicker.h"

namespace quellmoor_test {
namespace {

using Values = std::vector<std::string>;

// Drives file pickers by mouse over a throwaway folder tree and checks what they list, where they
// browse and what Ok stores. SetUp builds the tree on disk and mounts it; picker() then loads a
// menu around a picker whose base folder is Levels, and the click helpers turn row numbers into
// screen positions. A confirmation shows in three places: the variable picked, the note left by
// the success command, and the menu hiding itself. Tests that confirm more than once must
// therefore show the menu again.
void twoRecords(Array<Info>& list)
{
    for (const char* name : {"First", "Second"}) {
        Info info;
        info.text = name;
        info.value = std::string("id-") + name;
        list.push_back(info);
    }
}

class UIFilePickerTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // mkdtemp writes the unique name over the six X in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quellmoor-picker-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        for (const char* folder : {"Levels/test", "Levels/Archive"})
            std::filesystem::create_directories(root + "/" + folder);
        // skip.dat has an extension the picker is not given, and secret.are lies beside Levels, a
        // real file for the escaping names to aim at.
        for (const char* file : {"Levels/arena.are", "Levels/alpha.are", "Levels/Beta.txt", "Levels/skip.dat",
                                 "Levels/test/arena.are", "secret.are"})
            std::ofstream(root + "/" + file) << "x";
        installAssetFileSystem(root);
        CommandSystem::instance()->addInfoProc("twoRecords", twoRecords);
        // The buttons reach the picker through the interface's widgetCommand.
        ui->registerCommands();
    }

    void TearDown() override
    {
        UiFixture::TearDown();
        FileSystem::destroy();
        std::filesystem::remove_all(root);
    }

    // A picker at (50, 50), 300 by 200, in the menu P<n>: without an info
    // procedure its rows start at y 80, 15 apart; Ok stands at (200, 235).
    UIFilePicker* picker(const std::string& keys)
    {
        // A number of its own keeps a second picker in the same test from sharing the first menu's
        // name.
        const std::string name = "P" + std::to_string(++made);
        if (menu)
            menu->setVisible(false);
        menu = load(name + ".mnu", "name " + name +
                                       "\nFilePicker {\ninternalName Picker\nposition 50 50\n"
                                       "size 300 200\nbaseDirectory Levels\naddExtension are\naddExtension TXT\n"
                                       "userVar picked \"\"\nsuccessCommand \"note done\"\n" +
                                       keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UIFilePicker*>(ui->findWidget(name + "::Picker"));
    }

    void click(int x, int y)
    {
        mouseX = x;
        mouseY = y;
        ui->handleMouseButton(0, true, x, y);
        ui->handleMouseButton(0, false, x, y);
    }
    // Aims 5 below the row's top: row 3 starts at 125 and is clicked at 130.
    void clickRow(int row) { click(100, 80 + 15 * row + 5); }
    void doubleClickRow(int row)
    {
        // Five seconds part this pair from earlier clicks, which might otherwise count as its
        // first half.
        seconds += 5.0;
        clickRow(row);
        seconds += 0.1;
        clickRow(row);
    }
    void pressOk() { click(210, 240); }

    static Values entryNames(const UIFilePicker* p)
    {
        Values out;
        for (const FileDesc& e : p->getEntries())
            out.push_back(e.name);
        return out;
    }
    static std::string var(const char* name) { return UserVarSystemBase::instance()->getString(name); }

    std::string root;
    UIMenu* menu = nullptr;
    int made = 0;
};

TEST_F(UIFilePickerTest, FoldersComeFirstThenTheFilesOfAllExtensionsInOneRun)
{
    UIFilePicker* p = picker("");
    ASSERT_NE(p, nullptr);
    // Sorting ignores case: by byte values Beta.txt would come before alpha.are. The extension
    // given as TXT matches .txt too.
    EXPECT_EQ(entryNames(p), (Values{"Archive", "test", "alpha.are", "arena.are", "Beta.txt"}));
    EXPECT_TRUE(p->getEntries()[0].isDirectory);
    EXPECT_FALSE(p->getEntries()[2].isDirectory);
    // Both layouts end at y 215: 80 + 9 * 15 with the path line, 50 + 11 * 15 without it.
    EXPECT_EQ(p->getVisibleRows(), 9);
    EXPECT_EQ(p->rowAt(0, 79), -1);
    EXPECT_EQ(p->rowAt(0, 80), 0);
    // (140 - 80) / 15 is 4, the last entry; 160 gives 5, inside the window but past the entries.
    EXPECT_EQ(p->rowAt(0, 140), 4);
    EXPECT_EQ(p->rowAt(0, 160), -1);

    UIFilePicker* records = picker("infoProc twoRecords\nuseIdentifier");
    EXPECT_EQ(records->getVisibleRows(), 11);
    EXPECT_EQ(entryNames(records), (Values{"First", "Second"}));
    click(100, 50 + 15 + 5);  // rows start at the top without the path line
    EXPECT_EQ(std::string(records->getResult()), "id-Second");
}

TEST_F(UIFilePickerTest, ADoubleClickedFileIsStoredBelowTheBaseFolderAndTheMenuHides)
{
    UIFilePicker* p = picker("");
    // Row 3 is arena.are, after two folders and alpha.are. In the base folder the stored name has
    // no leading slash, unlike /test/arena.are below.
    doubleClickRow(3);
    EXPECT_EQ(var("picked"), "arena.are");
    EXPECT_EQ(notes(), (Values{"done"}));
    EXPECT_FALSE(menu->isVisible());

    menu->setVisible(true);
    doubleClickRow(1);  // into test
    EXPECT_EQ(std::string(p->getCurrentFolder()), "/test");
    EXPECT_EQ(entryNames(p), (Values{"arena.are"}));
    clickRow(0);
    pressOk();
    EXPECT_EQ(var("picked"), "/test/arena.are");
    // Confirmed, the picker starts over in its base folder.
    EXPECT_EQ(std::string(p->getCurrentFolder()), "");
}

TEST_F(UIFilePickerTest, PickingAFolderStoresTheCurrentFolder)
{
    UIFilePicker* p = picker("pickingFile 0");
    pressOk();
    // The base folder is stored as an empty string, which is also what picked starts with, so the
    // note is what proves the confirmation.
    EXPECT_EQ(var("picked"), "");
    EXPECT_EQ(notes(), (Values{"done"}));
    menu->setVisible(true);
    clickRow(1);
    pressOk();  // a selected folder is entered, not confirmed
    EXPECT_EQ(std::string(p->getCurrentFolder()), "/test");
    EXPECT_TRUE(menu->isVisible());
    pressOk();
    EXPECT_EQ(var("picked"), "/test");
}

TEST_F(UIFilePickerTest, TheOkLabelFollowsTheKindOfRowAndBackStopsAtTheBase)
{
    UIFilePicker* p = picker("");
    ASSERT_NE(p->getOkButton(), nullptr);
    clickRow(0);
    EXPECT_EQ(std::string(p->getOkButton()->getText()), "Open");
    clickRow(3);
    EXPECT_EQ(std::string(p->getOkButton()->getText()), "Open");
    doubleClickRow(1);
    EXPECT_EQ(std::string(p->getOkButton()->getText()), "Ok");
    click(70, 240);  // Back
    EXPECT_EQ(std::string(p->getCurrentFolder()), "");
    click(70, 240);
    EXPECT_EQ(std::string(p->getCurrentFolder()), "");
    EXPECT_EQ(p->getSelected(), -1);
    // Ok without a file changes nothing.
    pressOk();
    EXPECT_EQ(var("picked"), "");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(notes().empty());
}

TEST_F(UIFilePickerTest, ATypedNameStaysInItsFolder)
{
    UIFilePicker* p = picker("textBox 1\ntempUserVar typedName");
    // Writes the variable behind the text box instead of sending keys, and resets what an earlier
    // case left: an accepted name hides the menu and fills picked and the notes.
    auto typed = [&](const char* name) {
        UserVarSystemBase::instance()->setString("typedName", name);
        UserVarSystemBase::instance()->setString("picked", "");
        notes().clear();
        menu->setVisible(true);
        pressOk();
        return var("picked");
    };
    struct Case {
        const char* typed;
        const char* stored;
    };
    // An empty stored name means refusal. ../secret.are and test/../../secret.are both lead to a
    // file that exists, so the path is refused, not a missing file. ARENA.ARE takes the spelling
    // of the file on disk, while new.Are matches no file and is kept as typed.
    const Case cases[] = {
        {"../secret.are", ""},   {"test/../../secret.are", ""}, {"/etc/passwd.are", ""}, {"..\\secret.are", ""},
        {"test\\arena.are", ""}, {"C:secret.are", ""},          {"other.exe", ""},       {"ARENA.ARE", "arena.are"},
        {"new.Are", "new.Are"},  {"notes.Txt", "notes.Txt"},
    };
    for (const Case& c : cases) {
        const std::string stored = typed(c.typed);
        if (std::string(c.stored).empty()) {
            EXPECT_EQ(stored, "") << c.typed;
            EXPECT_TRUE(notes().empty()) << c.typed;
            EXPECT_TRUE(menu->isVisible()) << c.typed;
        } else {
            EXPECT_EQ(stored, c.stored) << c.typed;
            EXPECT_EQ(notes(), (Values{"done"})) << c.typed;
        }
    }
    EXPECT_TRUE(logged("Refused the typed file name ../secret.are"));
    // A row clicked then typed over is dropped.
    menu->setVisible(true);
    clickRow(3);
    // The click copies the row's name into the typed name; once the two differ, update drops the
    // selection.
    EXPECT_EQ(var("typedName"), "arena.are");
    UserVarSystemBase::instance()->setString("typedName", "arena2.are");
    p->update(0.05f);
    EXPECT_EQ(p->getSelected(), -1);
}

}
}
