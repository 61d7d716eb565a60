// The interface's console commands, its user variables and help topics.

#include "UiFixture.h"

#include "foundation/Database.h"

namespace quellmoor_test {
namespace {

using Names = std::vector<std::string>;

// A widget and a menu that note the lines sent to them.
class LineWidget : public UIWidget {
public:
    // Both receivers write to the one list from notes(), so the prefix "widget " or "menu " is
    // what tells a test which of them was reached. The line follows the prefix unchanged.
    void runCommand(const String& line) override { notes().push_back("widget " + std::string(line)); }
};

class LineMenu : public UIMenu {
public:
    void processCommand(const String& line) override { notes().push_back("menu " + std::string(line)); }
};

// Registers the interface's commands on top of the base fixture. Tests act through run() and then
// look at menus, variables or notes, not at the result run() returns.
class UICommandsTest : public UiFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses ui.
        UiFixture::SetUp();
        ui->registerCommands();
    }

    // Runs a line as the program would unless a test names another origin. The default matters: a
    // menu-only command is refused when typed, so most tests here would do nothing with
    // CommandOrigin::Typed.
    bool run(const std::string& line, CommandOrigin origin = CommandOrigin::Program)
    {
        return CommandSystem::instance()->executeCommand(line, origin);
    }

    UserVarSystemBase& vars() { return *UserVarSystemBase::instance(); }
};

TEST_F(UICommandsTest, AllThirtyCommandsAreRegisteredWithTheirArgumentsAndOrigins)
{
    struct Row {
        const char* name;
        const char* types;
        bool menuOnly;
    };
    // Each row gives the name, the argument types and whether the command is menu-only. A capital
    // S marks an argument that may be left out: popMenu has "S" and runs bare in a later test, and
    // "widgetCommand M::W ok" fills only the two small s places. The three rows with false may
    // also be typed at the console.
    const Row rows[] = {
        {"showMenu", "s", true},
        {"hideMenu", "s", true},
        {"pushMenu", "s", true},
        {"popMenu", "S", true},
        {"toggleMenu", "s", true},
        {"pushPopMenu", "s", true},
        {"refreshWidget", "s", true},
        {"selectWidget", "sb", true},
        {"setCovenantDir", "", true},
        {"widgetCommand", "ssSSSSSS", true},
        {"sendCommandToMenu", "sSSSSSS", true},
        {"reloadMenus", "", false},
        {"setUIMode", "s", true},
        {"showHistory", "", true},
        {"toggleWorldHistory", "", true},
        {"showCharHistory", "", true},
        {"showRescueText", "", true},
        {"sellHighlightedItem", "", true},
        {"clearSlot", "", true},
        {"setFocus", "s", true},
        {"moveWidgetY", "sdds", true},
        {"calculateUserVar", "ss", true},
        {"addHelpTopic", "s", true},
        {"readHelpTopic", "", true},
        {"hideHelpTopicButton", "", true},
        {"readAllHelpTopics", "", false},
        {"resetAllHelpTopics", "", false},
        {"repositionHelpTopics", "", true},
        {"uiBusy", "", true},
        {"conditionalShowWidget", "ssdd", true},
    };
    for (const Row& row : rows) {
        const CommandInfo* info = CommandSystem::instance()->findCommand(row.name);
        // An assertion that ends the test, since the lines below read through info and a missing
        // command gives a null pointer.
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(std::string(info->argTypes), row.types) << row.name;
        EXPECT_EQ(info->internal, row.menuOnly) << row.name;
        EXPECT_FALSE(info->description.empty()) << row.name;
    }
    Array<Info> wheel;
    CommandSystem::instance()->getInfo("getMouseWheelActions", wheel);
    // The size is asserted before wheel[1] and wheel[3] are read, so a shorter list stops the test
    // instead of being indexed past its end.
    ASSERT_EQ(wheel.size(), 4u);
    EXPECT_EQ(std::string(wheel[1].text), "$$MouseWheelActionScrollEnemy$$");
    EXPECT_EQ(std::string(wheel[3].value), "3");
}

TEST_F(UICommandsTest, MenuOnlyCommandsRunOnlyFromProgramLinesAndNothingFromAPeer)
{
    UIMenu* menu = makeMenu("Shop");
    run("showMenu Shop", CommandOrigin::Typed);
    EXPECT_FALSE(menu->isShown());
    // Even a peer list naming the commands does not let a remote line run them.
    CommandAllowList peer;
    peer.allow("showMenu");
    peer.allow("reloadMenus");
    CommandSystem::instance()->execute("showMenu Shop", CommandOrigin::Remote, &peer);
    EXPECT_FALSE(menu->isShown());
    // The same line now works as a program line, which shows that the two refusals above came from
    // the origin and not from a wrong menu name.
    run("showMenu Shop");
    EXPECT_TRUE(menu->isShown());
    // A command that is not menu-only runs typed.
    run("readAllHelpTopics", CommandOrigin::Typed);
    EXPECT_TRUE(menu->isShown());
}

TEST_F(UICommandsTest, WidgetAndMenuCommandsPassTheirArgumentsOn)
{
    // The names set here form the path M::W used below: the menu's name, then the widget's
    // internal name. The widget is handed to the menu and the menu to ui, and the test deletes
    // neither.
    auto* menu = new LineMenu();
    menu->setName("M");
    auto* widget = new LineWidget();
    widget->setInternalName("W");
    menu->addWidget(widget);
    ui->addMenu(menu);
    run("widgetCommand M::W ok");
    run("widgetCommand M::W scroll 3 4");
    run("sendCommandToMenu M selectSubMenu 2");
    // With no command to send, nothing reaches the menu.
    run("sendCommandToMenu M");
    // The two commands pass on different text. widgetCommand drops only the target, so the widget
    // sees "widgetCommand ok". sendCommandToMenu drops its own name as well as the target, so the
    // menu sees "selectSubMenu 2".
    EXPECT_EQ(notes(), (Names{"widget widgetCommand ok", "widget widgetCommand scroll 3 4", "menu selectSubMenu 2"}));
}

TEST_F(UICommandsTest, WidgetStateCommands)
{
    UIMenu* menu = makeMenu("M", {"W"});
    UIWidget* w = menu->getWidgets().front();
    // The x of 40 is there to show that moveWidgetY changes y alone.
    w->setPosition(Vector2(40, 0));
    run("selectWidget M::W 1");
    EXPECT_TRUE(w->isSelected());
    run("selectWidget M::W 0");
    EXPECT_FALSE(w->isSelected());

    // The variable says how far to go between the two given heights: 50 is halfway from 100 to
    // 300, so y becomes 200.
    vars().setInt("ParsedCharacterLevel", 50);
    run("moveWidgetY M::W 100 300 ParsedCharacterLevel");
    EXPECT_EQ(w->getPosition().y, 200.0f);
    EXPECT_EQ(w->getPosition().x, 40.0f);
    // The test never sets Other, and the widget goes to the first height, 100, as for a value of
    // 0.
    run("moveWidgetY M::W 100 300 Other");
    EXPECT_EQ(w->getPosition().y, 100.0f);

    // Both bounds belong to the range: 1, 2 and 3 show the widget, while 0 and 4 hide it. Stepping
    // past each end proves that the command also hides a widget that was visible.
    for (int v = 0; v <= 4; ++v) {
        vars().setInt("count", v);
        run("conditionalShowWidget M::W count 1 3");
        EXPECT_EQ(w->isVisible(false), v >= 1 && v <= 3) << v;
    }
    // The last pass of the loop, with 4, left the widget hidden, and it still takes the focus.
    run("setFocus M::W");
    EXPECT_TRUE(ui->isFocusWidget(w));
}

TEST_F(UICommandsTest, CalculateUserVarMakesTheLevelEven)
{
    struct Row {
        int level;
        const char* method;
        int before;
        int after;
    };
    // An odd level drops to the even number below, 7 to 6, and the method's name is matched
    // without regard to case. The NewMin method never lowers the target: 8 stays 8, but 4 rises to
    // 6. A level of -3 gives 0, and an unknown method leaves the target at 5.
    const Row rows[] = {
        {7, "ParsedCharacterLevel", 0, 6},       {7, "parsedcharacterlevel", 0, 6},
        {7, "ParsedCharacterLevelNewMin", 8, 8}, {7, "ParsedCharacterLevelNewMin", 4, 6},
        {-3, "ParsedCharacterLevel", 5, 0},      {7, "SomethingElse", 5, 5},
    };
    for (const Row& row : rows) {
        // Both variables are set afresh in each pass, because the command overwrites the target
        // and the next row must not start from that result.
        vars().setInt("ParsedCharacterLevel", row.level);
        vars().setInt("target", row.before);
        run(std::string("calculateUserVar target ") + row.method);
        EXPECT_EQ(vars().getInt("target"), row.after) << row.level << " " << row.method;
    }
}

TEST_F(UICommandsTest, ModeStackAndCovenantFolder)
{
    // A mode other than Normal comes first, so that the fall back to Normal on the unknown name
    // below is a visible change.
    run("setUIMode IncreaseSkill");
    EXPECT_EQ(ui->getMode(), UIMode::IncreaseSkill);
    run("setUIMode Sideways");
    EXPECT_EQ(ui->getMode(), UIMode::Normal);
    EXPECT_TRUE(logged("Unknown UIMode name Sideways"));

    makeMenu("A");
    makeMenu("B");
    run("pushMenu A");
    run("pushMenu B");
    // Without an argument popMenu takes off the top menu, here B, and leaves A.
    run("popMenu");
    EXPECT_EQ(names(ui->getMenuStack()), (Names{"A"}));

    // The covenant's name cannot climb out of the characters' folder.
    vars().setString("CovenantName", "../Iron\\Hand");
    // The C++ literal above holds a single backslash. The dots, the slash and the backslash are
    // all dropped, which leaves IronHand to go after "chars/".
    run("setCovenantDir");
    EXPECT_EQ(std::string(vars().getString("CovenantDir")), "chars/IronHand");
}

TEST_F(UICommandsTest, UserVariablesAreBoundWithTheirDefaultsAndKeepAnEarlierValue)
{
    // A new UISystem lets the test set a variable before bindUserVars runs on it. The ui pointer
    // must be fetched again, since the old one points to the destroyed object.
    UISystem::destroy();
    UISystem::create();
    ui = UISystem::instance();
    // Set before binding, so this value must win over the default. That is why ui_showPlayerNames
    // is left out of the table and checked through its getter at the end.
    vars().setString("ui_showPlayerNames", "0");
    ui->bindUserVars();
    const std::pair<const char*, const char*> defaults[] = {
        {"ui_inGameHealthBars", "1"},         {"ui_playerHealthBar", "0"},
        {"ui_hardwareCursor", "1"},           {"drawUI", "1"},
        {"ui_showSimpleTips", "1"},           {"ui_constrainMouse", "0"},
        {"ui_showDamageNumbers", "1"},        {"ui_showXpNumbers", "1"},
        {"ui_hideNumbersDuringRaids", "0"},   {"ui_showUseHints", "1"},
        {"ui_maxTextEventsShown", "10"},      {"ui_autoAttack", "1"},
        {"ui_disablePartyMemberDialog", "0"}, {"ui_canClickOnPets", "1"},
        {"ui_useShowItemsToggle", "0"},       {"ui_useStayStillToggle", "0"},
        {"ui_mouseWheelAction", "0"},         {"ui_pickupItemsOnlyByText", "0"},
        {"ui_centerWidescreenUI", "0"},       {"ui_hideCrappyItems", "0"},
        {"ui_toolTipDelay", "0.0"},
    };
    // Values are compared as text, so the spelling counts: "0.0" would not match "0".
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(std::string(vars().getString(name)), value) << name;
    // The getters must agree with the variables: the earlier "0" reads as false, and the default
    // "10" as the number 10.
    EXPECT_FALSE(ui->getShowPlayerNames());
    EXPECT_TRUE(ui->getShowInGameHealthBars());
    EXPECT_EQ(ui->getMaxTextEventsShown(), 10);
}

// ---- help topics ----

class HelpTopicsTest : public UICommandsTest {
protected:
    void SetUp() override
    {
        UICommandsTest::SetUp();
        Database::create();
        // Topics are numbered in the order they stand: Moving is 0, Fighting 1 and Say "hi" 2. The
        // follow-up of a topic is found under the key NextHelpTopic with the topic's name joined
        // on. The third name carries a space and quotes on purpose, for the test of command lines.
        const std::string text = "HelpTopics\n{\n    HelpTopic Moving\n    HelpTopic Fighting\n"
                                 "    HelpTopic \"Say \\\"hi\\\"\"\n    NextHelpTopicMoving Fighting\n"
                                 "    QuickTip one\n    QuickTip two\n    QuickTip three\n}\n";
        Database::instance()->loadSubDatabaseText("help.gdb", 0, -1, text.data(), int(text.size()));
        // Must come after the text is loaded, since the topics and tips are taken from the
        // database.
        ui->readHelpTopics();
        UISettings& s = ui->editSettings();
        s.helpTopicBasePosition = Vector2(320, 20);
        s.helpTopicButtonOffset = 40;
        s.helpTopicButtonSize = 32;
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the database was made last and goes first.
        Database::destroy();
        UICommandsTest::TearDown();
    }
};

TEST_F(HelpTopicsTest, TopicsAreFoundIgnoringCaseAndTipsCycle)
{
    ASSERT_EQ(ui->getHelpTopicCount(), 3);
    EXPECT_EQ(ui->findHelpTopic("fighting"), 1);
    EXPECT_EQ(ui->findHelpTopic("Swimming"), -1);
    EXPECT_EQ(std::string(ui->getNextHelpTopic(0)), "Fighting");
    Names tips;
    // Four calls on three tips, so the last one shows the return to the first.
    for (int i = 0; i < 4; ++i)
        tips.push_back(ui->getNextQuickTip());
    EXPECT_EQ(tips, (Names{"one", "two", "three", "one"}));
}

TEST_F(HelpTopicsTest, AnAnnouncedTopicGetsOneButtonShownAgainAfterHiding)
{
    // Counted beforehand so that the checks below hold however many menus already exist.
    const size_t menus = ui->getMenus().size();
    ui->addHelpTopicButton(0);
    // Each button is a menu of its own, named after the topic with "Button" joined on.
    UIMenu* button = ui->findMenu("MovingButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(ui->getMenus().size(), menus + 1);
    ui->addHelpTopicButton(0);
    EXPECT_EQ(ui->getMenus().size(), menus + 1);
    // hideHelpTopicButton takes no argument; it finds the topic through the HelpTopic variable,
    // which therefore has to be set first.
    vars().setString("HelpTopic", "Moving");
    run("hideHelpTopicButton");
    EXPECT_FALSE(button->isVisible());
    ui->addHelpTopicButton(0);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(ui->getMenus().size(), menus + 1);
    // Outside the topic list nothing happens.
    ui->addHelpTopicButton(3);
    // With three topics the valid numbers are 0 to 2, so 3 and -1 lie just outside.
    ui->addHelpTopicButton(-1);
    EXPECT_EQ(ui->getMenus().size(), menus + 1);
    run("readAllHelpTopics", CommandOrigin::Typed);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(HelpTopicsTest, VisibleButtonsStandCentredOnTheBase)
{
    for (int i = 0; i < 3; ++i)
        ui->addHelpTopicButton(i);
    std::vector<float> xs;
    for (UIMenu* menu : ui->getHelpTopicButtons())
        xs.push_back(menu->getPosition().x);
    // Each button takes up the full offset of 40, so the row starts at 320 - 3 * 40 / 2 = 260 and
    // goes on in steps of 40. The button size of 32 plays no part in x.
    EXPECT_EQ(xs, (std::vector<float>{260, 300, 340}));
    EXPECT_EQ(ui->getHelpTopicButtons().front()->getPosition().y, 20.0f);
}

TEST_F(HelpTopicsTest, AButtonsLineCarriesItsTopicAsOneArgument)
{
    ui->addHelpTopicButton(2);
    UIMenu* button = ui->findMenu("Say \"hi\"Button");
    ASSERT_NE(button, nullptr);
    const Array<String>& lines = button->getWidgets().front()->getCommands();
    // The order of the two lines matters: the topic's variable is set before the helpTopic menu is
    // pushed.
    ASSERT_EQ(lines.size(), 2u);
    String name;
    Array<String> args;
    // The line is parsed back instead of compared as text, so what counts is that the name
    // survives quoting. Unquoted, its space would split it and give more than two arguments.
    CommandSystem::instance()->parseCommandLine(lines[0], name, args);
    EXPECT_EQ(std::string(name), "setUserVar");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(std::string(args[1]), "Say \"hi\"");
    EXPECT_EQ(std::string(lines[1]), "pushMenu helpTopic");
}

TEST_F(HelpTopicsTest, TextFileMenusSetTheFileBeforePushing)
{
    makeMenu("Story");
    // An empty file name pushes nothing, even though the menu exists.
    ui->runPushMenu("", "Story");
    EXPECT_TRUE(ui->getMenuStack().empty());
    ui->runPushMenu("History/world.txt", "Story");
    EXPECT_EQ(std::string(ui->getCurrentTextFile()), "History/world.txt");
    EXPECT_EQ(names(ui->getMenuStack()), (Names{"Story"}));
    ui->toggleStoryText("History/other.txt");
    EXPECT_EQ(std::string(ui->getCurrentTextFile()), "History/other.txt");
}

}
}
