// Texture lists over a small asset folder: the elements of a folder and of
// the shader definitions in it, paging with the bar, switching folders by
// the variable, and the variables clicks and hovering write.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/FileSystem.h"
#include "foundation/ResourceManager.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/ShaderSystem.h"
#include "tests/foundation/AssetFileSystem.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIScrollBar.h"
#include "ui/UITextureList.h"

namespace quellmoor_test {
namespace {

using Values = std::vector<std::string>;

// Gives each test its own temporary asset tree, read through the file, resource and shader
// systems. SetUp extends UiFixture::SetUp, but TearDown replaces the base version, so the two have
// to be kept in step by hand.
class UITextureListTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        char pattern[] = "/tmp/quellmoor-texlist-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. On
        // failure SetUp stops here and root stays empty.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/Textures/Tiles");
        std::filesystem::create_directories(root + "/Textures/Other");
        // The mixed case shows that sorting ignores it: by byte value F would come before b. These
        // six files and the two Tiles definitions below make eight elements, two full pages.
        for (const char* file : {"b", "A", "c", "d", "e", "F"})
            std::ofstream(root + "/Textures/Tiles/" + file + ".ctx") << "x";
        std::ofstream(root + "/Textures/Tiles/notes.txt") << "x";
        installAssetFileSystem(root);
        // The resource manager's loader thread is the platform's.
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        ResourceManager::create();
        ResourceManager::instance()->init();
        ShaderSystem::create();
        // moss comes before grass here, so the sorted result cannot simply be definition order.
        // stone lies in the other folder and must stay out until the folder is switched.
        const std::string definitions = "Textures/Tiles/moss\n{\n}\nTextures/Tiles/grass\n{\n}\n"
                                        "Textures/Other/stone\n{\n}\n";
        ShaderSystem::instance()->parseDefinitions(definitions.c_str(), int(definitions.size()));
    }

    // Repeats the base's destroy calls instead of calling UiFixture::TearDown, so that the shader,
    // resource, platform and file systems can go between the UI and the user variables. A system
    // added to UiFixture needs its destroy call here too.
    void TearDown() override
    {
        // The menus hold resources: they go before the resource manager.
        UISystem::destroy();
        ShaderSystem::destroy();
        ResourceManager::destroy();
        PlatformSystem::destroyInstance();
        FileSystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        LogSystemBase::destroy();
        std::filesystem::remove_all(root);
    }

    // A list at (0, 100), 100 by 300, of 64 by 64 elements: four fit.
    UITextureList* list(const std::string& keys = "")
    {
        // Rows of 64 sit 68 apart, so a height of 300 holds 300 / 68 = 4 whole ones. The extra
        // keys go last in the block, on top of the common settings.
        UIMenu* menu = load("T.mnu", "name T\nTextureList {\ninternalName Palette\nposition 0 100\nsize 100 300\n"
                                     "elementSize 64 64\nuserVar paletteFolder /Tiles\ntextureUserVar leftPick\n"
                                     "textureUserVarAlt rightPick\n" +
                                         keys + "\n}\n");
        menu->setVisible(true);
        return dynamic_cast<UITextureList*>(ui->findWidget("T::Palette"));
    }

    static Values elementNames(const UITextureList* l)
    {
        Values out;
        for (const TextureListElement& e : l->getElements())
            out.push_back(e.name);
        return out;
    }
    static std::string var(const char* name) { return UserVarSystemBase::instance()->getString(name); }
    static void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }

    std::string root;
};

TEST_F(UITextureListTest, FilesAndShaderDefinitionsOfTheFolderInOneSortedColumn)
{
    UITextureList* l = list();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::string(l->getFolder()), "Textures/Tiles");
    // Definitions name ".tga" pictures whether or not such a file exists.
    EXPECT_EQ(elementNames(l), (Values{"A.ctx", "b.ctx", "c.ctx", "d.ctx", "e.ctx", "F.ctx", "grass.tga", "moss.tga"}));
    EXPECT_EQ(l->getVisibleElements(), 4);
}

TEST_F(UITextureListTest, TheBarPagesThroughTheElements)
{
    UITextureList* l = list();
    UIScrollBar* bar = l->getScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getNumItems(), 8);
    EXPECT_EQ(bar->getNumVisible(), 4);
    EXPECT_TRUE(bar->isShown());
    // Rows are 68 apart; x is not tested.
    struct Case {
        int y, element;
    };
    // The row is (y - 100) / 68: 167 gives 0, 168 gives 1 and 371 gives 3. 372 would be row 4,
    // past the visible four, hence -1 although the list itself reaches down to 400.
    for (const Case& c : {Case{99, -1}, Case{100, 0}, Case{167, 0}, Case{168, 1}, Case{371, 3}, Case{372, -1}})
        EXPECT_EQ(l->elementAt(500, c.y), c.element) << c.y;
    // A track step moves by a whole page of four, so y 371, which meant element 3, now means 3 + 4
    // = 7.
    bar->step(ScrollBarPart::TrackAfter);
    EXPECT_EQ(l->getFirstVisible(), 4);
    EXPECT_EQ(l->getLastVisible(), 7);
    EXPECT_EQ(l->elementAt(10, 100), 4);
    EXPECT_EQ(l->elementAt(10, 371), 7);
    bar->step(ScrollBarPart::TrackBefore);
    EXPECT_EQ(l->elementAt(10, 100), 0);
    // The wheel over the list moves one element.
    mouseX = 10;
    mouseY = 150;
    EXPECT_TRUE(ui->handleMouseWheel(false));
    EXPECT_EQ(l->getFirstVisible(), 1);
}

TEST_F(UITextureListTest, ClicksAndHoveringWriteTheResourceNames)
{
    UITextureList* l = list("highlightUserVar hoverPick");
    // y 170 is row 1 (b), 240 is row 2 (c) and 310 below is row 3 (d). The variables receive
    // folder and name with .sdr in place of the file's extension.
    l->mouseButton(0, true, 10, 170);
    l->mouseButton(1, true, 10, 240);
    EXPECT_EQ(var("leftPick"), "Textures/Tiles/b.sdr");
    EXPECT_EQ(var("rightPick"), "Textures/Tiles/c.sdr");
    mouseX = 10;
    mouseY = 310;
    // Hovering is picked up in update from the fixture's pointer, whereas a click carries its own
    // coordinates.
    l->update(0.05f);
    EXPECT_EQ(var("hoverPick"), "Textures/Tiles/d.sdr");
    // Outside the elements nothing changes.
    setVar("leftPick", "");
    // y 390 is still inside the widget, but (390 - 100) / 68 = 4 is past the last visible row.
    // leftPick was emptied first so that a stray write would show.
    mouseY = 390;
    l->mouseButton(0, true, 10, 390);
    l->update(0.05f);
    EXPECT_EQ(var("leftPick"), "");
    EXPECT_EQ(var("hoverPick"), "Textures/Tiles/d.sdr");
}

TEST_F(UITextureListTest, TheVariableSwitchesTheFolderOnTheNextFrame)
{
    UITextureList* l = list();
    // The trailing slash is dropped when the folder name is built, and the change is only seen
    // once update runs.
    setVar("paletteFolder", "/Other/");
    l->update(0.05f);
    EXPECT_EQ(std::string(l->getFolder()), "Textures/Other");
    EXPECT_EQ(elementNames(l), (Values{"stone.tga"}));
    EXPECT_FALSE(l->getScrollBar()->isShown());
    setVar("paletteFolder", "/Missing");
    l->update(0.05f);
    EXPECT_TRUE(l->getElements().empty());
    // The list is already empty after /Missing, so the logged line is what tells a refusal from a
    // folder that does not exist.
    setVar("paletteFolder", "/../../etc");
    l->update(0.05f);
    EXPECT_TRUE(l->getElements().empty());
    EXPECT_TRUE(logged("Refused the texture list folder Textures/../../etc"));
}

TEST_F(UITextureListTest, LargeModelsAreScaledDownToTheAutoSize)
{
    struct Case {
        float radius, autoSize, scale;
    };
    // 30 / 60 halves the first model; a radius of 20 already fits and is not enlarged. A zero auto
    // size means no limit, and a zero radius gives 1 instead of a division by zero.
    for (const Case& c :
         {Case{60.0f, 30.0f, 0.5f}, Case{20.0f, 30.0f, 1.0f}, Case{60.0f, 0.0f, 1.0f}, Case{0.0f, 30.0f, 1.0f}})
        EXPECT_FLOAT_EQ(UITextureList::modelScale(c.radius, c.autoSize), c.scale) << c.radius << " " << c.autoSize;
}

}
}
