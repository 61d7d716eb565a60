// The starter options and key-binding menus as shipped: their controls are
// the widget classes they name, bound to the settings, and clicks through
// the interface change those settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "client/EntityClient.h"
#include "client/PlayerClient.h"
#include "foundation/VirtualKeySystem.h"
#include "net/MasterServerClient.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "render/GraphicsSystem.h"
#include "tests/TestPaths.h"
#include "tests/ui/UiFixture.h"
#include "ui/UIButton.h"
#include "ui/UIDropDown.h"
#include "ui/UIModelWidget.h"
#include "ui/UIScrollBar.h"

namespace quellmoor_test {
namespace {

// Loads the shipped menu files into the test interface, clicks at the screen positions of their
// widgets and checks the settings, key bindings and menu stack that result. Clicks go through the
// interface, so the tests cover the menu text, the widget classes and the commands together.
// Systems a menu depends on are created inside the test that needs them, and those held as single
// instances are destroyed at its end. Two tests go further: one compares the menu files as plain
// text, the other starts from a player's interaction.
class UIStarterMenusTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Buttons in these menus run lines such as setUserVar, which have to be registered before
        // a click can change a variable.
        UserVarSystemBase::instance()->registerCommands();
    }

    UIMenu* starter(const std::string& file)
    {
        std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/UI/" + file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return load(file, text.str());
    }

    // A press and a release at a point of the interface.
    void click(int x, int y, int button = 0)
    {
        // Both halves go through the interface at the same point, so a control that holds the
        // mouse after the press is let go again by the release.
        ui->handleMouseButton(button, true, x, y);
        ui->handleMouseButton(button, false, x, y);
    }

    static std::string var(const char* name) { return UserVarSystemBase::instance()->getString(name); }
};

TEST_F(UIStarterMenusTest, TheOptionsMenuBindsItsControlsToTheSettings)
{
    UIMenu* options = starter("Options.mnu");
    ASSERT_NE(options, nullptr);
    int sliders = 0;
    int boxes = 0;
    for (UIWidget* w : options->getWidgets()) {
        // A control without a variable gives an empty name, which then fails the prefix check
        // below instead of passing unnoticed.
        const std::string bound = w->getUserVar().isValid(false) ? std::string(w->getUserVar().getName()) : "";
        if (dynamic_cast<UISlider*>(w)) {
            ++sliders;
            EXPECT_EQ(bound.rfind("s_volume", 0), 0u) << bound;
        } else if (dynamic_cast<UICheckBox*>(w)) {
            ++boxes;
            EXPECT_EQ(bound.rfind("ui_", 0), 0u) << bound;
        }
    }
    // The sliders are counted exactly, the boxes only from below, so another switch may join the
    // menu without a change here.
    EXPECT_EQ(sliders, 4);
    EXPECT_GE(boxes, 2);
    for (const std::string& line : logLines)
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
}

TEST_F(UIStarterMenusTest, ClicksOnTheOptionsMenuSetTheVolumeAndFlipASwitch)
{
    UIMenu* options = starter("Options.mnu");
    // The switch starts from a known value, so the flip to "0" proves that the click arrived.
    UserVarSystemBase::instance()->setString("ui_inGameHealthBars", "1");
    options->setVisible(true);
    const Vector2 at = ui->findWidget("Options::VolumeMaster")->getScreenPosition(false);
    // The offset is tied to the shipped slider: 165 units in must read 0.75, so a change of its
    // width or range changes this figure too.
    click(int(at.x) + 165, int(at.y) + 10);
    EXPECT_EQ(var("s_volumeMaster"), "0.750000");
    const Vector2 box = ui->findWidget("Options::HealthBars")->getScreenPosition(false);
    click(int(box.x) + 40, int(box.y) + 8);
    EXPECT_EQ(var("ui_inGameHealthBars"), "0");
}

TEST_F(UIStarterMenusTest, TheOptionsDropDownsChooseTheirSettings)
{
    // Registered before the menu is read, as the texture quality box gets its choices by this
    // name.
    CommandSystem::instance()->addInfoProc("getTextureQualityTypes", GraphicsSystem::getTextureQualityTypes);
    UIMenu* options = starter("Options.mnu");
    const char* const boxes[][2] = {{"Options::Resolution", "r_mode"},
                                    {"Options::TextureQuality", "r_textureQuality"},
                                    {"Options::KeyLayout", "loc_keyboardType"}};
    for (const auto& box : boxes) {
        auto* w = dynamic_cast<UIDropDownBox*>(ui->findWidget(box[0]));
        ASSERT_NE(w, nullptr) << box[0];
        EXPECT_EQ(std::string(w->getUserVar().getName()), box[1]);
    }
    // The setting is the number of the row: 0 shows "High", and choosing row 1 below stores "1"
    // and shows "Medium".
    UserVarSystemBase::instance()->setString("r_textureQuality", "0");
    options->setVisible(true);
    auto* quality = dynamic_cast<UIDropDownBox*>(ui->findWidget("Options::TextureQuality"));
    EXPECT_EQ(std::string(quality->getCurrentText()), "High");
    // Open, then the second row; the open rows stay on the screen.
    const Vector2 at = quality->getScreenPosition(false);
    click(int(at.x) + 20, int(at.y) + 9);
    ASSERT_TRUE(quality->isOpen());
    // The size is taken while the box is open and includes its rows, so this checks that the last
    // row still fits on a screen 480 units high.
    EXPECT_LE(at.y + quality->getSize().y, 480.0f);
    // The open box reads the pointer, as the press it holds the mouse for may come from anywhere.
    const Vector2 row = quality->getRowPosition(1);
    mouseX = int(row.x) + 5;
    mouseY = int(row.y) + 5;
    // The open box holds the mouse, so the press is handed to the holder directly; choosing a row
    // also closes the box.
    ui->giveCapturedClick(0, true, mouseX, mouseY);
    EXPECT_FALSE(quality->isOpen());
    EXPECT_EQ(var("r_textureQuality"), "1");
    EXPECT_EQ(std::string(quality->getCurrentText()), "Medium");
}

TEST_F(UIStarterMenusTest, TheInternetGamesMenuChoosesTheZoneFromTheZoneList)
{
    MasterServerClient::create();
    MasterServerClient::instance()->registerCommands();
    // Two zones are needed so that the choice can differ from the first one; the list is parsed
    // before the menu is read and the box opened.
    MasterServerClient::instance()->parseZonesText(
        "zoneListVersion 2\nzonesNum 2\nzone0Name \"North\"\nzone0ServerName \"127.0.0.1\"\n"
        "zone1Name \"South\"\nzone1ServerName \"127.0.0.2\"\n");
    // Starting at zone 0 makes the later "1" the work of the click on the second row.
    UserVarSystemBase::instance()->setString("zone", "0");
    UIMenu* internet = starter("MultInternet.mnu");
    internet->setVisible(true);
    auto* zone = dynamic_cast<UIDropDownBox*>(ui->findWidget("MultInternet::Zone"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(std::string(zone->getUserVar().getName()), "zone");
    const Vector2 at = zone->getScreenPosition(false);
    click(int(at.x) + 20, int(at.y) + 9);
    ASSERT_TRUE(zone->isOpen());
    const Vector2 row = zone->getRowPosition(1);
    mouseX = int(row.x) + 5;
    mouseY = int(row.y) + 5;
    ui->giveCapturedClick(0, true, mouseX, mouseY);
    EXPECT_EQ(var("zone"), "1");
    MasterServerClient::destroy();
}

TEST_F(UIStarterMenusTest, TheCharacterPreviewIsAModelWidgetThatTurnsWithTheAngle)
{
    UIMenu* creation = starter("CharacterCreation.mnu");
    ASSERT_NE(creation, nullptr);
    auto* preview = dynamic_cast<UIModelWidget*>(ui->findWidget("CharacterCreation::Preview"));
    ASSERT_NE(preview, nullptr);
    for (const std::string& line : logLines)
        EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
    creation->setVisible(true);
    // The preview takes its model and angle during an update, so one must pass before either is
    // read.
    preview->update(0.05f);
    EXPECT_EQ(std::string(preview->getCurrentModel()), "Characters/warden.mdl");
    EXPECT_FLOAT_EQ(preview->getYaw(), 200.0f);
    // A drag of 20 units to the right, the release elsewhere.
    const Vector2 at = preview->getScreenPosition(false);
    mouseX = int(at.x) + 50;
    mouseY = int(at.y) + 100;
    ui->handleMouseButton(0, true, mouseX, mouseY);
    ASSERT_TRUE(preview->isDragging());
    // Only the pointer moves here. The next update measures the 20 units travelled since the press
    // and turns the model by that many times degreesPerUnit.
    mouseX += 20;
    preview->update(0.05f);
    EXPECT_FLOAT_EQ(preview->getYaw(), 200.0f + 20.0f * UIModelWidget::degreesPerUnit);
    // The angle is written back to the variable, which is how it outlasts the drag.
    EXPECT_FLOAT_EQ(std::stof(var("ui_createAngle")), preview->getYaw());
    // The release is far from the preview but still reaches it, because the press gave it the
    // mouse; afterwards no widget may hold the mouse.
    EXPECT_EQ(ui->giveCapturedClick(0, false, 600, 10), CapturedClick::Used);
    EXPECT_FALSE(preview->isDragging());
    EXPECT_EQ(ui->getMouseWidget(), nullptr);
}

TEST_F(UIStarterMenusTest, TheKeyBindingMenuCapturesTheNextButtonForTheChosenBinding)
{
    VirtualKeySystem::create();
    VirtualKeySystem* keys = VirtualKeySystem::instance();
    keys->getMapping("VirtualTakeScreenshot", true);
    VirtualKeyMapping* items = keys->getMapping("VirtualShowItems1", true);
    // This binding holds button 2 from the start and serves as the duplicate in the second half of
    // the test.
    items->keyCode = 2;
    items->keyKind = VirtualKeySystem::keyKindButton;
    UIMenu* bindings = starter("KeyBindings.mnu");
    // The notice has to be loaded as well, or there would be no menu to put on the stack when a
    // duplicate is found.
    starter("KeyBindingDuplicate.mnu");
    bindings->setVisible(true);
    UIWidget* capture = ui->findWidget("KeyBindings::Capture");
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->isVisible(false));

    const Vector2 change = ui->findWidget("KeyBindings::ChangeTakeScreenshot")->getScreenPosition(false);
    // The press opens the prompt, and the release of the same click follows at once. The prompt
    // must still be waiting after it, so a release does not count as the new key.
    click(int(change.x) + 10, int(change.y) + 10);
    EXPECT_EQ(var("KeyBindingTarget"), "VirtualTakeScreenshot");
    EXPECT_TRUE(capture->isVisible(false));

    // The next press anywhere is the new key; the prompt closes.
    click(5, 5, 1);
    // The mapping is looked up once and read again after the second capture, so it must be changed
    // in place and not replaced.
    const VirtualKeyMapping* shot = keys->getMappingAt(keys->findVirtualKey("VirtualTakeScreenshot", false));
    EXPECT_EQ(shot->keyCode, 1);
    EXPECT_EQ(shot->keyKind, VirtualKeySystem::keyKindButton);
    EXPECT_EQ(var("KeyBindingCapture"), "0");
    EXPECT_FALSE(capture->isVisible(false));
    // No other binding uses button 1, so no notice appears. The bindings page itself was made
    // visible without being pushed, which is why the stack is empty.
    EXPECT_TRUE(ui->getMenuStack().empty());

    // A button another binding holds is taken all the same, and the notice shows.
    click(int(change.x) + 10, int(change.y) + 10);
    // Button 2 already belongs to VirtualShowItems1. The new binding gets it anyway, and the
    // notice is the one menu on the stack.
    click(5, 5, 2);
    EXPECT_EQ(shot->keyCode, 2);
    ASSERT_EQ(ui->getMenuStack().size(), 1u);
    EXPECT_EQ(std::string(ui->getMenuStack()[0]->getName()), "KeyBindingDuplicate");
    VirtualKeySystem::destroy();
}

// "Internet games" waits for the master server; Cancel goes back to the
// multiplayer menu, not past it to the main menu, and so does a login that
// cannot even be sent.
TEST_F(UIStarterMenusTest, CancellingTheWaitForTheMasterServerLeadsBackToTheMultiplayerMenu)
{
    // The menu buttons open and close menus by commands, which the interface must register first.
    ui->registerCommands();
    MasterServerClient::create();
    MasterServerClient* master = MasterServerClient::instance();
    master->registerCommands();
    master->parseZonesText("zoneListVersion 1\nzonesNum 1\nzone0Name \"Here\"\nzone0ServerName \"127.0.0.1\"\n");
    // The master server client reaches menus only through these hooks. They capture the fixture,
    // so the client is destroyed before the test ends.
    master->hooks().popMenu = [this](const String& name) { ui->popMenuByName(name); };
    master->hooks().pushPopMenu = [this](const String& name) { ui->pushPopMenuByName(name); };
    ASSERT_NE(starter("Multiplayer.mnu"), nullptr);
    ASSERT_NE(starter("WaitingForMasterServer.mnu"), nullptr);
    // Joins the names of the stacked menus with spaces, so a single comparison checks both which
    // menus are open and that no others are.
    auto stack = [this] {
        std::string names;
        for (UIMenu* menu : ui->getMenuStack()) {
            if (!names.empty())
                names += " ";
            names += menu->getName();
        }
        return names;
    };
    // The widget is looked up at each press, and the point 10 units in from its corner is clicked.
    auto press = [this](const char* widget) {
        const Vector2 at = ui->findWidget(widget)->getScreenPosition(false);
        click(int(at.x) + 10, int(at.y) + 10);
    };

    // Without networking the login ends at once, with its message.
    ui->pushMenuByName("Multiplayer");
    // No network system exists yet, so the login cannot be sent, and the player must be left on
    // the multiplayer menu instead of a wait without end.
    press("Multiplayer::Internet");
    EXPECT_EQ(stack(), "Multiplayer");

    // With it, the login is sent (to a master server that never answers) and waited for.
    NetworkSystem::setInstance(new LinuxNetworkSystem());
    NetworkSystem::instance()->registerUserVars();
    // Port 0 lets the operating system pick a free port, so the test does not collide with another
    // program that uses a fixed one.
    UserVarSystemBase::instance()->setString("PortMSClient", "0");
    press("Multiplayer::Internet");
    // The waiting menu is now alone on the stack, so Cancel cannot simply close it: it has to
    // bring the multiplayer menu back.
    EXPECT_EQ(stack(), "WaitingForMasterServer");
    press("WaitingForMasterServer::Cancel");
    EXPECT_EQ(stack(), "Multiplayer");
    // The client goes before the network system it sent its login through.
    MasterServerClient::destroy();
    NetworkSystem::destroyInstance();
}

// A key a shipped menu listens for can be changed on the key bindings page:
// a binding missing there cannot be moved, and the page's duplicate notice
// would name a key the player sees nowhere.
TEST_F(UIStarterMenusTest, EveryHotKeyOfTheShippedMenusHasARowOnTheKeyBindingsPage)
{
    const std::string folder = std::string(quellmoor_test::sourceDir()) + "/Assets/UI";
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The first group catches the binding's name. Only names beginning with Virtual count as
    // bindings.
    const std::regex hotKey("hotKey\\s+(Virtual\\w+)");
    std::set<std::string> heard;
    // The folder is scanned instead of a fixed list being used, so a menu added later is checked
    // without a change here.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".mnu")
            continue;
        const std::string text = read(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), hotKey), end; it != end; ++it)
            heard.insert((*it)[1].str());
    }
    // With no names found the loop below would check nothing and the test would pass for the wrong
    // reason.
    ASSERT_FALSE(heard.empty());
    const std::string page = read(folder + "/KeyBindings.mnu");
    const std::string defaults = read(std::string(quellmoor_test::sourceDir()) + "/User/default.cfg");
    for (const std::string& name : heard) {
        // The closing quote ends the name, so a row for VirtualShowItems10 cannot pass for
        // VirtualShowItems1. The space after the name in the next line does the same for the
        // default settings.
        EXPECT_NE(page.find("setUserVar KeyBindingTarget " + name + "\""), std::string::npos) << name;
        EXPECT_NE(defaults.find("VirtualKey " + name + " "), std::string::npos) << name;
    }
}

// Talking to one of the town's people opens the talk menu; its farewell button
// or any other interaction closes it, and a talk whose menu the interface
// lacks still leaves the player free to do something else.
TEST_F(UIStarterMenusTest, TheTalkMenuOpensWithTheTalkAndClosesByItsButtonOrTheNextInteraction)
{
    ui->registerCommands();
    gameStarted = true;
    ASSERT_NE(starter("NpcMenu.mnu"), nullptr);
    PlayerClient player;
    EntityClient townsperson;
    townsperson.isNpc = true;
    // The menu opens for a talk with an NPC, so the target is marked as one and selected before
    // the interaction starts.
    player.setSelectedTarget(&townsperson, false);

    player.doInteraction(5, true);
    EXPECT_TRUE(ui->isMenuVisibleByName("NpcMenu"));
    const Vector2 farewell = ui->findWidget("NpcMenu::Farewell")->getScreenPosition(false);
    click(int(farewell.x) + 20, int(farewell.y) + 10);
    EXPECT_FALSE(ui->isMenuVisibleByName("NpcMenu")) << "the farewell button closes it";

    // The button closed the menu without an interaction that ends the talk, so the same number
    // comes a second time and must still open the menu.
    player.doInteraction(5, true);
    EXPECT_TRUE(ui->isMenuVisibleByName("NpcMenu")) << "a second click on the same person talks again";
    player.doInteraction(0, false);
    EXPECT_FALSE(ui->isMenuVisibleByName("NpcMenu")) << "leaving the talk closes it";

    logLines.clear();
    // The menu for this interaction was not loaded. The player still enters the mode, the log
    // names the menu, and interaction 0 must then lead back to mode 0.
    player.doInteraction(27, true);
    EXPECT_EQ(player.actionMode, 27);
    bool told = false;
    for (const std::string& line : logLines)
        told = told || line.find("NpcDeliveryMenu") != std::string::npos;
    EXPECT_TRUE(told) << "the log names the missing menu";
    player.doInteraction(0, false);
    EXPECT_EQ(player.actionMode, 0);
    // The player keeps a pointer to the townsperson, which is declared later and so destroyed
    // first; the target is cleared before that happens.
    player.setSelectedTarget(nullptr, false);
}

}
}
