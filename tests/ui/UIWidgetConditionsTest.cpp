// Widget conditions read from menu keys and the user variables, and the
// mouse-button sequence of a widget.

#include "UiFixture.h"

#include "client/GameClient.h"
#include "tests/client/GameStateRecord.h"

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/VirtualKeySystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"

namespace quellmoor_test {
namespace {

using Names = std::vector<std::string>;

// Adds to the UI fixture what the level and database conditions consult: a small database held in
// memory and game rules with known difficulty starts.
class UIWidgetConditionsTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        ColorSystem::create();
        Database::create();
        // This entry is also the one the ValidDatabaseEntry cases look up by the name GameSystem.
        const std::string sizes = "GameSystem\n{\n    Version \"1.025\"\n    TileSize 4\n    GridSize 1\n"
                                  "    LevelTileWidth 8\n    LevelTileHeight 8\n    BlockTileWidth 4\n"
                                  "    BlockTileHeight 4\n}\n";
        Database::instance()->loadSubDatabaseText("rules.gdb", 0, -1, sizes.data(), int(sizes.size()));
        GameRules::setupEnumNames();
        GameRules::create();
        GameRules* rules = GameRules::instance();
        // The Champion cases rest on 10 as that difficulty's start and 20 as the next one's.
        // Changing these numbers means changing the levels in the condition table too.
        const int starts[] = {1, 10, 20, 30};
        for (int i = 0; i < 4; ++i)
            rules->DifficultyMonsterLevelStart[i] = starts[i];
    }

    // Undoes SetUp in reverse: the rules go before the database, and the base's systems go last,
    // once nothing created here remains.
    void TearDown() override
    {
        GameRules::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
        UiFixture::TearDown();
    }

    void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
};

// Pins the number behind each listed name. An enumerator inserted in the middle shifts the later
// ones, so a row after it fails: ValidQuest0 to ValidQuest5 must fill 99 to 104 for IsWindows to
// stay at 105. The last row shows that the lookup ignores case.
TEST_F(UIWidgetConditionsTest, NamesKeepTheirValuesAndAnUnknownNameIsReported)
{
    const UICondition none = UICondition::None;
    // clang-format off
    const std::pair<const char*, int> rows[] = {
        {"None", 0},         {"CovenantPoints", 4},     {"UserVarSet", 24},        {"AlwaysTrue", 64},
        {"ValidQuest0", 99}, {"ValidQuest5", 104},      {"IsWindows", 105},        {"HasQuestAnswer0", 123},
        {"HasQuestAnswer3", 126}, {"EditorFullLevelMode", 127}, {"ShowingItems", 142}, {"IsWarmaster", 145},
        {"iswarmaster", 145},
    };
    // clang-format on
    for (const auto& [name, value] : rows)
        EXPECT_EQ(int(uiConditionNames().nameToNum(name)), value) << name;
    // The highest number in the rows is 145, so a name added or removed after it is noticed only
    // through this count.
    EXPECT_EQ(uiConditionNames().getCount(), 148);
    // None is also the answer for the real name "None", so the logged line is what marks the name
    // as unknown.
    EXPECT_EQ(uiConditionNames().nameToNum("Sometimes"), none);
    EXPECT_TRUE(logged("Unknown UICondition name Sometimes"));
}

// Each case: the widget's keys, the user variables set first, the condition, the answer.
struct ConditionCase {
    // Menu text pasted into the widget's own block, one key per line.
    const char* keys;
    // Set before the widget's menu is loaded and emptied again after the check, so a case has to
    // list each variable it depends on.
    std::vector<std::pair<const char*, const char*>> vars;
    // Must be spelled as in the condition names: an unknown name turns into None, which answers
    // false and would satisfy a case expecting false.
    const char* condition;
    bool expected;
};

// Asks checkCondition directly, without going through a widget's hide or other condition keys.
// Each case gets a fresh menu with one widget, so keys cannot carry over from one case to the
// next.
TEST_F(UIWidgetConditionsTest, RepresentativeConditionsAnswerFromWidgetAndVariables)
{
    // Several rows sit on a boundary. "$$Yes$$" matches the value Yes with its exact case, and not
    // a value that has the markers itself. "0" counts as not set for UserVarSet. Champion runs
    // from 10 up to and including 20, so 9 and 21 are out of range. Level 9 may still play
    // Champion once ParsedCharacterBeatNormal is 1, and level 25 needs ParsedCharacterBeatElite
    // for Legendary.
    const ConditionCase cases[] = {
        {"", {}, "None", false},
        {"", {}, "AlwaysTrue", true},
        {"", {}, "CovenantPoints", false},
        {"text \"$$Yes$$\"\nuserVar v", {{"v", "Yes"}}, "TextMatchesUserVar", true},
        {"text \"$$Yes$$\"\nuserVar v", {{"v", "yes"}}, "TextMatchesUserVar", false},
        {"text \"$$Yes$$\"\nuserVar v", {{"v", "Yes$$"}}, "TextMatchesUserVar", false},
        {"text Yes", {{"v", "Yes"}}, "TextMatchesUserVar", false},
        {"userVar v", {{"v", "1"}}, "UserVarSet", true},
        {"userVar v", {{"v", "0"}}, "UserVarSet", false},
        {"", {}, "UserVarNotSet", true},
        {"userVar v", {{"v", ""}}, "UserVarHasValue", false},
        {"userVar v", {{"v", "x"}}, "UserVarHasValue", true},
        {"userVar v", {{"v", "DELETE"}}, "UserVarDeleteVerification", true},
        {"userVar v", {{"v", "deleted"}}, "UserVarDeleteVerification", false},
        {"parentWidget M::Chosen", {}, "ParentWidgetSelected", true},
        {"parentWidget M::Plain", {}, "ParentWidgetSelected", false},
        {"", {}, "ParentWidgetSelected", false},
        {"parentWidget M::Hidden", {}, "ParentWidgetVisible", false},
        {"parentWidget M::Plain", {}, "ParentWidgetVisible", true},
        {"userVar v Abc", {{"v", "abc"}}, "UserVarMatchesDefault", true},
        {"userVar v", {{"v", "GameSystem"}}, "ValidDatabaseEntry", true},
        {"userVar v", {{"v", "NoSuchEntry"}}, "ValidDatabaseEntry", false},
        {"userVar v", {{"v", ""}}, "ValidDatabaseEntry", false},
        {"", {{"resumeGameChar", "Hero"}}, "CanResumeGame", true},
        {"", {{"resumeGameChar", ""}}, "CanResumeGame", false},
        {"", {{"ParsedCharacterLevel", "10"}}, "CanPlayChampion", true},
        {"", {{"ParsedCharacterLevel", "9"}}, "CanPlayChampion", false},
        {"", {{"ParsedCharacterLevel", "9"}, {"ParsedCharacterBeatNormal", "1"}}, "CanPlayChampion", true},
        {"", {{"ParsedCharacterLevel", "25"}, {"ParsedCharacterBeatElite", "1"}}, "CanPlayLegendary", true},
        {"", {{"ParsedCharacterLevel", "25"}}, "CanPlayLegendary", false},
        // An empty text compares level 1, not 0.
        {"", {{"WorldDifficultyLevel", "Normal"}}, "BelowDifficultyMinLevel", false},
        {"", {{"WorldDifficultyLevel", "Champion"}}, "BelowDifficultyMinLevel", true},
        {"text 10", {{"WorldDifficultyLevel", "Champion"}}, "BelowDifficultyMinLevel", false},
        {"text 20", {{"WorldDifficultyLevel", "Champion"}}, "OutOfDifficultyRange", false},
        {"text 21", {{"WorldDifficultyLevel", "Champion"}}, "OutOfDifficultyRange", true},
        {"text 9", {{"WorldDifficultyLevel", "Champion"}}, "OutOfDifficultyRange", true},
        // Legendary has no upper bound.
        {"text 999", {{"WorldDifficultyLevel", "Legendary"}}, "OutOfDifficultyRange", false},
        {"", {{"rel_simplify", "0"}}, "ShowTreaties", true},
        {"", {{"CharacterLoaded", "0"}}, "NewCharacter", true},
        {"", {{"CharacterLoaded", "1"}}, "NewCharacter", false},
        {"", {{"fullUseSlots", "1"}}, "FullUseSlots", true},
        // Without a client game, a local player or a selection these are false.
        {"", {}, "CanReturnToGame", false},
        {"", {}, "LostGame", false},
        {"", {}, "QuestNotice", false},
        {"", {}, "ItemSet1", false},
        {"", {}, "ItemSet2", false},
        {"", {}, "ClientValid", false},
    };
    // The possible parents for the parentWidget cases: one selected from the start, one plain and
    // visible, one hidden. They are loaded before the loop so that M::Chosen and the others exist
    // when a case names them.
    load("m.mnu", "name M\nvisible 1\n"
                  "Widget {\ninternalName Chosen\nselectable 1\nstartsSelected 1\n}\n"
                  "Widget {\ninternalName Plain\n}\n"
                  "Widget {\ninternalName Hidden\nhideCondition AlwaysTrue\n}\n");
    int index = 0;
    for (const ConditionCase& c : cases) {
        for (const auto& [name, value] : c.vars)
            setVar(name, value);
        // Numbered names M0, M1 and so on keep each case's menu apart from the earlier ones and
        // from the parents' menu M, so that the lookup of "::W" finds this case's widget.
        std::string menu = "M";
        menu += std::to_string(index++);
        load(menu + ".mnu", "name " + menu + "\nvisible 1\nWidget {\ninternalName W\n" + c.keys + "\n}\n");
        UIWidget* widget = ui->findWidget(menu + "::W");
        ASSERT_NE(widget, nullptr) << c.keys;
        EXPECT_EQ(widget->checkCondition(uiConditionNames().nameToNum(c.condition)), c.expected)
            << c.condition << " with " << c.keys;
        // Without this a value would leak into later cases: ParsedCharacterBeatElite left at 1
        // would make the next case, level 25 and no Legendary, answer true.
        for (const auto& [name, value] : c.vars)
            setVar(name, "");
    }
}

TEST_F(UIWidgetConditionsTest, AHiddenParentHidesOnlyALinkedWidget)
{
    // Linked and Unlinked have no hide condition of their own, so a hidden answer can only come
    // from the parent. They differ in parentLinked alone: naming a parent is not enough to follow
    // its visibility.
    load("p.mnu", "name P\nvisible 1\n"
                  "Widget { internalName Parent hideCondition AlwaysTrue }\n"
                  "Widget {\ninternalName Linked\nparentWidget P::Parent\nparentLinked 0 0\n}\n"
                  "Widget {\ninternalName Unlinked\nparentWidget P::Parent\n}\n");
    EXPECT_FALSE(ui->findWidget("P::Parent")->isVisible(false));
    EXPECT_FALSE(ui->findWidget("P::Linked")->isVisible(false));
    EXPECT_TRUE(ui->findWidget("P::Unlinked")->isVisible(false));
}

TEST_F(UIWidgetConditionsTest, ASupplyIsLowWhileTheServersPriceFactorIsAboveOne)
{
    load("s.mnu", "name S\nvisible 1\nWidget {\ninternalName W\n}\n");
    UIWidget* widget = ui->findWidget("S::W");
    ASSERT_NE(widget, nullptr);
    const UICondition conditions[] = {UICondition::FoodSupplyLow, UICondition::DrinkSupplyLow,
                                      UICondition::ItemSupplyLow};
    // Has to run before GameClient::create below, since it checks the answer when there is no
    // client game to ask.
    for (UICondition condition : conditions)
        EXPECT_FALSE(widget->checkCondition(condition)) << "without a client game";

    struct SupplyCase {
        // In the order of conditions: food, drink, item. Index i selects the price, the expected
        // answer and the condition alike.
        float prices[3];
        bool low[3];
    };
    // The comparison is strict: exactly 1.0 is not low, 1.01 is, and a reduced price of 0.8 is
    // not. Mixed rows show that each condition reads its own factor.
    const SupplyCase cases[] = {
        {{1.0f, 1.0f, 1.0f}, {false, false, false}},
        {{1.5f, 1.0f, 0.8f}, {true, false, false}},
        {{1.0f, 2.0f, 1.01f}, {false, true, true}},
    };
    GameClient::create();
    for (const SupplyCase& c : cases) {
        // Prices reach the client as they would from a server: written into a packet, then read
        // back by readGameState. The same widget is asked after each packet, so the answers must
        // follow the latest state.
        PackedData packet;
        packet.setBitPacked(false);
        writeGameState(packet, false, 0, c.prices);
        // Writing leaves the position at the end of the data; reading has to start from the
        // beginning.
        packet.rewind();
        GameClient::instance()->readGameState(packet);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(widget->checkCondition(conditions[i]), c.low[i]) << i << " at price " << c.prices[i];
    }
    // The fixture's TearDown knows nothing of the client, so the test that created it destroys it,
    // while the database and the rules are still there.
    GameClient::destroy();
}

// ---- the mouse sequence ----

bool refuse()
{
    return false;
}

bool allow()
{
    return true;
}

// Drives a single widget with direct mouseButton calls and reads the outcome from two places: the
// returned flag, which says whether the press was consumed, and notes(), which shows which command
// list ran.
class UIMouseButtonTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Registered under names so that menu text can refer to them with the verifyProc key.
        CommandSystem::instance()->addVerifyProc("refuse", refuse);
        CommandSystem::instance()->addVerifyProc("allow", allow);
    }

    UIWidget* widget(const std::string& keys)
    {
        // Each command list leaves a different word: run, fail or right. The widget covers 10 to
        // 30 both ways, so (15, 15) hits it while (50, 50) and (300, 300) miss.
        load("b.mnu", "name B\nvisible 1\nWidget { internalName W position 10 10 size 20 20 canClick 1 "
                      "addCommand \"note run\" addFailCommand \"note fail\" addRightClickCommand \"note right\" " +
                          keys + " }\n");
        return ui->findWidget("B::W");
    }
};

TEST_F(UIMouseButtonTest, ARefusingVerifyProcRunsTheFailCommandsAndKeepsTheSelection)
{
    // One of the two procs agrees, which shows that a single refusal is enough to stop the
    // commands.
    UIWidget* w = widget("selectable 1 verifyProc allow verifyProc refuse");
    ASSERT_NE(w, nullptr);
    // A refused press is still consumed; refusal changes what runs, not who gets the press.
    EXPECT_TRUE(w->mouseButton(0, true, 15, 15));
    EXPECT_EQ(notes(), (Names{"fail"}));
    EXPECT_FALSE(w->isSelected());
}

TEST_F(UIMouseButtonTest, AcceptedPressesRunTheCommandsAndFlipTheSelection)
{
    UIWidget* w = widget("selectable 1 verifyProc allow");
    EXPECT_TRUE(w->mouseButton(0, true, 15, 15));
    EXPECT_TRUE(w->isSelected());
    // The second press selects nothing new but turns the selection off again, and the commands run
    // on both presses.
    EXPECT_TRUE(w->mouseButton(0, true, 15, 15));
    EXPECT_FALSE(w->isSelected());
    EXPECT_EQ(notes(), (Names{"run", "run"}));
    // Releases and presses outside are never consumed.
    EXPECT_FALSE(w->mouseButton(0, false, 15, 15));
    EXPECT_FALSE(w->mouseButton(0, true, 50, 50));
    // Still the two notes from the accepted presses, so neither the release nor the miss ran
    // anything.
    EXPECT_EQ(notes().size(), 2u);
}

TEST_F(UIMouseButtonTest, OtherButtonsFollowTheClickButton)
{
    UIWidget* w = widget("");
    // The right button when it is not the click button runs its list and is consumed.
    EXPECT_TRUE(w->mouseButton(1, true, 15, 15));
    EXPECT_EQ(notes(), (Names{"right"}));
    // A third button that is the click button runs the commands but lets lower widgets see it.
    notes().clear();
    // Moves the click button away from the left one, which changes the meaning of button 0 for the
    // rest of the test.
    w->setClickButton(2);
    EXPECT_FALSE(w->mouseButton(2, true, 15, 15));
    EXPECT_EQ(notes(), (Names{"run"}));
    // Now the left button is not the click button: consumed, nothing run.
    notes().clear();
    EXPECT_TRUE(w->mouseButton(0, true, 15, 15));
    EXPECT_TRUE(notes().empty());
    // Any other button is not.
    EXPECT_FALSE(w->mouseButton(3, true, 15, 15));
}

TEST_F(UIMouseButtonTest, ARightClickIsConsumedEvenWithAnEmptyList)
{
    // Unlike the shared widget, this one has no right-click command, so consuming the press cannot
    // depend on having run something.
    load("r.mnu", "name R\nvisible 1\nWidget { internalName W position 0 0 size 20 20 canClick 1 }\n");
    EXPECT_TRUE(ui->findWidget("R::W")->mouseButton(1, true, 5, 5));
}

TEST_F(UIMouseButtonTest, ARepeatingPressHoldsUntilTheClickButtonIsReleased)
{
    UIWidget* w = widget("mouseCanRepeat 1");
    EXPECT_TRUE(w->mouseButton(0, true, 15, 15));
    EXPECT_TRUE(w->isRepeating());
    // The widget's own flag and the UI system's record of the repeating widget must change
    // together, both here and at the release.
    EXPECT_EQ(ui->getRepeatingWidget(), w);
    // Another button's release leaves it; the click button's release ends it wherever the mouse is.
    EXPECT_FALSE(w->mouseButton(1, false, 15, 15));
    EXPECT_TRUE(w->isRepeating());
    // The point lies far outside the widget. The release is not consumed, yet it ends the repeat;
    // otherwise dragging off the widget would leave it repeating.
    EXPECT_FALSE(w->mouseButton(0, false, 300, 300));
    EXPECT_FALSE(w->isRepeating());
    EXPECT_EQ(ui->getRepeatingWidget(), nullptr);
}

TEST_F(UIMouseButtonTest, AMouseButtonBoundAsTheHotKeyActsWhereverThePointerIs)
{
    VirtualKeySystem::create();
    VirtualKeyMapping* quaff = VirtualKeySystem::instance()->getMapping("Quaff", true);
    // Turns the mapping into a mouse button, number 4, before the widget takes it as its hot key.
    quaff->keyKind = VirtualKeySystem::keyKindButton;
    quaff->keyCode = 4;
    UIWidget* w = widget("");
    w->setHotKey(VirtualKeySystem::instance()->findVirtualKey("Quaff", true));
    // Button 4 is not the click button and the pointer is outside, so only the hot key can make
    // this press count. Its release and the unbound button 3 are left alone, which is why a single
    // run is noted.
    EXPECT_TRUE(w->mouseButton(4, true, 300, 300));
    EXPECT_FALSE(w->mouseButton(4, false, 300, 300));
    EXPECT_FALSE(w->mouseButton(3, true, 300, 300));
    EXPECT_EQ(notes(), (Names{"run"}));
    // Created by this test alone, so the fixture's TearDown does not remove it.
    VirtualKeySystem::destroy();
}

TEST_F(UIMouseButtonTest, HiddenOrUnclickableWidgetsTakeNothing)
{
    UIWidget* hidden = widget("hideCondition AlwaysTrue");
    EXPECT_FALSE(hidden->mouseButton(0, true, 15, 15));
    // Without a canClick key a widget does not accept clicks, even when it has a command to run.
    load("u.mnu", "name U\nvisible 1\nWidget { internalName W size 20 20 addCommand \"note run\" }\n");
    EXPECT_FALSE(ui->findWidget("U::W")->mouseButton(0, true, 5, 5));
    EXPECT_TRUE(notes().empty());
}

}
}
