// Reading menu files: the order of the files, the menu types, unknown keys,
// merging, reloading with held widgets, and damaged files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/FileSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/ui/UiFixture.h"

namespace {

using quellmoor_test::notes;
using quellmoor_test::UiFixture;

// Each test gets its own empty asset root on disk. writeMenu puts files under its UI folder,
// loadMenus reads them back through the installed file system, and menuFiles shows which of them
// became menus and in what order.
class UIMenuFilesTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // mkdtemp replaces the X characters in place and returns this same buffer, so the pattern
        // has to be a writable array, and the path is copied into root before the array goes out
        // of scope.
        char pattern[] = "/tmp/quellmoor-ui-XXXXXX";
        const char* made = mkdtemp(pattern);
        // A failed ASSERT leaves SetUp here, and gtest then skips the test body, so no test runs
        // without a folder of its own.
        ASSERT_NE(made, nullptr);
        root = made;
        // An ofstream creates files but not folders; without this directory each writeMenu would
        // fail without a word.
        std::filesystem::create_directories(root + "/UI");
        quellmoor_test::installAssetFileSystem(root);
    }

    void TearDown() override
    {
        // The order matters: the UI goes down while the file system it reads from still exists,
        // and the folder is removed once nothing uses it.
        UiFixture::TearDown();
        FileSystem::destroy();
        std::filesystem::remove_all(root);
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next line runs. An existing file is replaced, which the reload test relies on.
    void writeMenu(const std::string& name, const std::string& text) { std::ofstream(root + "/UI/" + name) << text; }

    std::vector<std::string> menuFiles() const
    {
        std::vector<std::string> out;
        for (UIMenu* m : ui->getMenus())
            out.push_back(m->getSourceFile());
        return out;
    }

    std::string root;
};

TEST_F(UIMenuFilesTest, FilesAreReadFromTheNameSortingLastIgnoringCase)
{
    writeMenu("alpha.mnu", "name alpha\n");
    writeMenu("Beta.mnu", "name Beta\n");
    writeMenu("gamma.mnu", "name gamma\n");
    writeMenu("notes.txt", "name notAMenu\n");
    // Ignoring case, the order from the last name is gamma, Beta, alpha. A plain byte comparison
    // would put the capital B below every small letter and give gamma, alpha, Beta. notes.txt does
    // not end in .mnu and must not appear.
    ui->loadMenus(false);
    EXPECT_EQ(menuFiles(), (std::vector<std::string>{"UI/gamma.mnu", "UI/Beta.mnu", "UI/alpha.mnu"}));
    // Two files defining one name: the one read first is found.
    writeMenu("zeta.mnu", "name alpha\nposition 7 0\n");
    // zeta.mnu sorts after the other three, so it is read first, and its menu called alpha is
    // found ahead of the one from alpha.mnu.
    ui->loadMenus(true);
    EXPECT_EQ(ui->findMenu("alpha")->getSourceFile(), "UI/zeta.mnu");
    EXPECT_TRUE(logged("HelpTopics database entry not found!"));
}

TEST_F(UIMenuFilesTest, TheFirstTokenChoosesTheMenuType)
{
    // A null message stands for a case that must leave the log completely empty, not merely free
    // of one message.
    const struct {
        const char* text;
        bool made;
        const char* message;
    } cases[] = {
        {"MenuType bagmenu\nname a\n", true, nullptr},
        {"menutype RELATIONSMENU\nname a\n", true, nullptr},
        {"MenuType Menu\nname a\n", true, nullptr},
        {"name a\n", true, nullptr},
        {"MenuType\nname a\n", false, "Unknown menu type "},
        {"MenuType Bogus\nname a\n", false, "Unknown menu type Bogus"},
        // Further on, "MenuType" is a key whose value is skipped.
        {"name a\nMenuType Bogus\n", true, nullptr},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or a line logged by an earlier one could satisfy or spoil the
        // checks below.
        logLines.clear();
        UIMenu* menu = load("case.mnu", c.text);
        EXPECT_EQ(menu != nullptr, c.made) << c.text;
        // The text streamed after an expectation is evaluated only when it fails, so front() is
        // reached only with at least one line in the log.
        if (c.message)
            EXPECT_TRUE(logged(c.message)) << c.text;
        else
            EXPECT_TRUE(logLines.empty()) << c.text << logLines.front();
        // Every menu made here is called a, so each is deleted before the next case loads another.
        if (menu)
            ui->deleteMenu(menu);
    }
}

TEST_F(UIMenuFilesTest, UnknownKeysAreReportedAndReadingGoesOn)
{
    // Only the unknown word itself is skipped, not a value after it: in "bogus 3" the 3 is read as
    // the next key and reported too. hotKey has no value and stands right before a closing brace;
    // if it swallowed the brace, the third widget's name would be read into the second widget and
    // the list would have two entries.
    UIMenu* menu = load("m.mnu", "bogus 3\nname Shop\n"
                                 "WIDGET { frob 1 internalName first }\n"
                                 "widget\n{\n  internalName second\n  hotKey\n}\n"
                                 "Widget { internalName third\n");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getName(), "Shop");
    EXPECT_TRUE(logged("Unknown menu parm bogus"));
    EXPECT_TRUE(logged("Unknown menu parm 3"));
    EXPECT_TRUE(logged("Unknown widget parm frob"));
    EXPECT_TRUE(logged("Unknown widget parm 1"));
    // Each spelling of the type builds a widget; a block cut short keeps what it read.
    EXPECT_EQ(widgetNames(menu), (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(UIMenuFilesTest, MergingReachesOnlyAMenuReadBefore)
{
    // Files are read from the last name back: d_early, c_target, b_extra. d_early asks for Target
    // before it exists, so its widget is lost, while b_extra comes after it and is merged.
    writeMenu("b_extra.mnu", "mergeWith Target\nWidget { internalName added }\naddShowCommand \"note merged\"\n");
    writeMenu("c_target.mnu", "name Target\nWidget { internalName own }\n");
    writeMenu("d_early.mnu", "mergeWith Target\nWidget { internalName tooEarly }\n");
    ui->loadMenus(false);
    // The merging files leave no menu of their own.
    EXPECT_EQ(menuFiles(), (std::vector<std::string>{"UI/c_target.mnu"}));
    UIMenu* target = ui->findMenu("Target");
    // The merged widget is added after own with an equal draw order, so it goes in front of it in
    // the list.
    EXPECT_EQ(widgetNames(target), (std::vector<std::string>{"added", "own"}));
    // The show command came from the merged file, so its note proves that commands are carried
    // over as well as widgets.
    ui->showMenuByName("Target", true);
    EXPECT_EQ(notes(), (std::vector<std::string>{"merged"}));
}

TEST_F(UIMenuFilesTest, ReloadKeepsStatesAndForgetsEveryPointerIntoDeletedWidgets)
{
    writeMenu("a.mnu", "name A\nWidget { internalName a }\n");
    // b needs canClick and a size so that the mouse at (0, 0) finds it and it becomes the
    // highlighted widget.
    writeMenu("b.mnu", "name B\nWidget { internalName b canClick 1 size 50 50 }\n");
    writeMenu("c.mnu", "name C\nallowedToReload 0\nWidget { internalName c }\n");
    writeMenu("d.mnu", "name D\nWidget { internalName d }\n");
    ui->loadMenus(false);
    // A is shown by its own flag while B and D are on the stack, so that both kinds of state have
    // to survive the reload.
    ui->showMenuByName("A", true);
    ui->pushMenuByName("B");
    ui->pushMenuByName("D");
    UIMenu* keptC = ui->findMenu("C");
    UIWidget* a = ui->findWidget("A::a");
    UIWidget* b = ui->findWidget("B::b");
    // The held, repeating, focus and highlighted widgets all lie in A or B, which are rebuilt.
    // From the reload on, a and b may be compared as addresses but not followed.
    ui->setHeldWidget(a);
    ui->setRepeatingWidget(b, 0);
    ui->setFocusWidget(b);
    ui->update(0.0f);  // the mouse at (0, 0) is over b
    ASSERT_EQ(ui->getHighlightedWidget(), b);

    // The new text has no allowedToReload key and another widget name. That C still holds the
    // widget c shows that the flag of the loaded menu decides, not the file now on disk.
    writeMenu("c.mnu", "name C\nWidget { internalName changed }\n");
    ui->reloadMenus();
    EXPECT_EQ(ui->getHeldWidget(), nullptr);
    EXPECT_EQ(ui->getRepeatingWidget(), nullptr);
    EXPECT_EQ(ui->getHighlightedWidget(), nullptr);
    EXPECT_FALSE(ui->isFocusWidget(b));
    // A repeat after the reload touches nothing deleted.
    ui->update(1.0f);

    EXPECT_TRUE(ui->findMenu("A")->isShown());
    // The reload reads d.mnu before b.mnu, so a stack rebuilt in reading order would be D, B; the
    // order of pushing has to be kept.
    EXPECT_EQ(names(ui->getMenuStack()), (std::vector<std::string>{"B", "D"}));
    EXPECT_TRUE(ui->findMenu("B")->isPushed());
    EXPECT_EQ(ui->findMenu("C"), keptC);
    EXPECT_EQ(widgetNames(keptC), (std::vector<std::string>{"c"}));
}

TEST_F(UIMenuFilesTest, ABagTemplateChangeForgetsTheCarriedWidget)
{
    UIMenu* bag = makeMenu("bag", {"slot"});
    UIMenu* templ = makeMenu("template", {"t1", "t2"});
    ui->setHeldWidget(bag->findWidget("slot"));
    // The slot being carried is among the widgets replaced here. The template's list is t2, t1,
    // because t2 was added later; cloning t2 first and then t1 puts t1 in front, giving t1, t2.
    bag->copyWidgetsFrom(templ);
    EXPECT_EQ(ui->getHeldWidget(), nullptr);
    // Clones are added in the template's list order, so equal draw orders turn round.
    EXPECT_EQ(widgetNames(bag), (std::vector<std::string>{"t1", "t2"}));
    // A class without a copy of its own gives a plain widget with the base fields.
    UIMenu* source = load("s.mnu", "name S\nButton { internalName b position 4 5 texture Textures/UI/panel.tga "
                                   "text Hi addCommand \"note pressed\" }\n");
    UIWidget* copy = ui->cloneWidget(source->findWidget("b"));
    UIWidget* plain = ui->cloneWidget(bag->findWidget("t1"));
    EXPECT_EQ(dynamic_cast<quellmoor_test::NotingWidget*>(plain), nullptr);
    // A clone belongs to whoever asked for it. Both are deleted by hand here, even though copy
    // names source as its menu.
    delete plain;
    EXPECT_EQ(copy->getInternalName(), "b");
    EXPECT_FLOAT_EQ(copy->getPosition().y, 5.0f);
    EXPECT_EQ(copy->getTexture().getName(), "Textures/UI/panel.tga");
    EXPECT_EQ(copy->getText(), "Hi");
    EXPECT_EQ(copy->getCommands().size(), 1u);
    EXPECT_EQ(copy->getMenu(), source);
    delete copy;
}

// White leaves a texture as it was made; it must not hang on the colour
// table being there, which this fixture does not load.
TEST_F(UIMenuFilesTest, AWidgetWithoutAColourKeyDrawsInWhite)
{
    UIMenu* menu = load("w.mnu", "name W\nWidget { internalName plain texture Textures/UI/panel.tga }\n"
                                 "Button { internalName button text Go }\n");
    const Color white(1.0f, 1.0f, 1.0f);
    for (const char* name : {"plain", "button"}) {
        const UIWidget* w = menu->findWidget(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->getColor(), white) << name;
    }
}

TEST_F(UIMenuFilesTest, TextureNamesStayInsideTheAssetFolders)
{
    // Refused are names that step up through "..", absolute paths, drive letters and backslashes.
    // "Textures/../../x.tga" starts in a proper folder but its second step up leaves the root.
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"Textures/UI/panel.tga", true}, {"../outside.tga", false}, {"Textures/../../x.tga", false},
        {"/etc/passwd", false},          {"C:/x.tga", false},       {"Textures\\UI\\panel.tga", false},
    };
    for (const auto& c : cases) {
        logLines.clear();
        UIMenu* menu = load("t.mnu", std::string("name T\nWidget { internalName w texture \"") + c.name + "\" }\n");
        const UIWidget* w = menu->findWidget("w");
        // A refused name costs only the texture: the menu and the widget are still made, which is
        // why w can be looked up in every case.
        EXPECT_EQ(w->getTexture().isSet(), c.kept) << c.name;
        EXPECT_EQ(logged("Refused the texture name"), !c.kept) << c.name;
        ui->deleteMenu(menu);
    }
}

TEST_F(UIMenuFilesTest, ADamagedMenuFileIsToldByPathAndLeftOutAsAMissingOneIs)
{
    const std::string hud = "name Hud\nWidget\n{\n  internalName bar\n  text \"$$HudText$$\"\n}\n";
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"cutInQuote.mnu", hud.substr(0, hud.find("HudText")), "it ends inside the quote opened at line 5"},
        {"hugeKey.mnu", "name Huge\n" + std::string(300000, 'k') + " 1\n",
         "a token longer than 4096 characters at line 2"},
        {"noise.mnu", "name Noise\n\x02\x03", "byte 0x02 at line 2 is not text"},
    };
    for (const Case& c : cases)
        writeMenu(c.file, c.text);
    writeMenu("whole.mnu", hud);
    // The reading order is whole, noise, hugeKey, cutInQuote, so all three messages can appear
    // only if one damaged file does not stop the next from being read.
    ui->loadMenus(false);
    EXPECT_EQ(menuFiles(), (std::vector<std::string>{"UI/whole.mnu"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Counts the log lines that mention the path. Exactly one is wanted, so a damaged file
        // must not be reported a second time in other words.
        int told = 0;
        for (const std::string& line : logLines)
            told += line.find(std::string("UI/") + c.file) != std::string::npos ? 1 : 0;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(logged(std::string("Menu UI/") + c.file + " is damaged and was not loaded: " + c.reason));
    }
}

TEST_F(UIMenuFilesTest, DamagedMenuFilesNeitherCrashNorHang)
{
    // The sample is awkward even before it is damaged: the menu names itself as sub-menu, parent
    // and merge target, the widget redirects to and hangs on itself, and the button selects an
    // index too large for a 32-bit integer.
    const std::string sample =
        "MenuType Menu\nname Fuzz\nposition 10 20\nsize 100 100\nvisible 1\nalwaysOnTop 1\n"
        "addShowCommand \"note shown\"\naddSubMenu Fuzz\nparent Fuzz\nmergeWith Fuzz\n"
        "Widget\n{\n  texture Textures/UI/panel.tga\n  text \"$$Key$$\"\n  position 1 2\n  size 3 4\n"
        "  drawOrder 5\n  textSource PlayerStat 5 Text w EntityName 3\n  highlightRedirect Fuzz::w\n"
        "  parentWidget Fuzz::w\n  parentLinked 1 1\n  internalName w\n  userVar fuzzVar 3 1\n"
        "  hotKey Escape\n  AutoClick fuzzVar 0.1\n  highlightProtectedZone 1 2 3 4\n}\n"
        "Button { canClick 1 size 640 480 addCommand \"menuCommand selectSubMenu 99999999999\" }\n";
    // The pieces open or close blocks, quotes and comments, give numbers out of range or not
    // finite, and repeat keys where they do not belong.
    const char* pieces[] = {"{",     "}",           "\"",         "/*",       "//",        "99999999999999999999",
                            "-1e39", "nan",         "inf",        "MenuType", "Widget",    "visible",
                            "1",     "mergeWith",   "addSubMenu", "parent",   "drawOrder", "textSource",
                            "..",    "/etc/passwd", "C:\\x",      "\n",       " "};
    // The fixed seed gives the same random numbers on every run, so a round that fails can be
    // repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text = sample;
        switch (round % 3) {
        case 0:  // cut short
            // The + 1 lets the cut fall anywhere from an empty text to the whole sample.
            text.resize(random() % (text.size() + 1));
            break;
        case 1:  // pieces dropped in
            for (int i = 0; i < 12; ++i)
                text.insert(random() % (text.size() + 1), pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
            break;
        default:  // bytes changed
            // The text keeps its length here, and up to eight bytes change, since two draws may
            // hit the same place.
            for (int i = 0; i < 8; ++i)
                text[random() % text.size()] = char(random() % 256);
            break;
        }
        load("fuzz.mnu", text, true);
        // The loaded menus are drawn, updated and clicked through.
        ui->update(0.25f);
        // In the undamaged sample the menu covers (10, 20) to (110, 120), so the press and release
        // at (50, 50) fall inside it.
        ui->handleMouseButton(0, true, 50, 50);
        ui->handleMouseButton(0, false, 50, 50);
        ui->handleKey(1, true, false);
        String tip, second;
        Vector2 p, s;
        float alpha = 0.0f;
        ui->getHighlightInfo(tip, second, p, s, alpha);
    }
    // The rounds assert nothing about what was loaded, as damaged text may or may not give a menu.
    // Reaching this line is the result.
    SUCCEED() << ui->getMenus().size() << " menus left";
}

}
