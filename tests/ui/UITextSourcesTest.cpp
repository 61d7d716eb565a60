// Widget text sources: the colour of a level difference, the bag fill and
// score-bonus texts, and the sources that read user variables, keys and
// menus. Sources whose object is missing answer an empty text.

#include <gtest/gtest.h>

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "rules/CharacterClass.h"
#include "tests/ui/UiFixture.h"
#include "ui/UITextSources.h"

namespace quellmoor_test {
namespace {

// Checks the texts that widgets take from their sources. The plain rule tests call the
// UITextSources functions with bare values, while the fixture tests load a one-widget menu and ask
// that widget for a single source, or let it join several. Input reaches the sources through user
// variables, the key bindings or the arguments of the call. No player or game exists here, which
// the last test relies on.
class UITextSourcesTest : public UiFixture {
protected:
    // Each call reads a menu of its own.
    UIWidget* widget(const std::string& keys = "")
    {
        // The running number keeps menu names apart when one test asks for several widgets.
        const std::string name = "W" + std::to_string(++made);
        UIMenu* menu = load(name + ".mnu", "name " + name + "\nWidget {\ninternalName W\n" + keys + "\n}\n");
        return menu->findWidget("W");
    }
    int made = 0;

    // Asks for one source directly, past the widget's own source list; value and text are the
    // arguments some sources need.
    static std::string source(UIWidget* w, UITextSource s, int value = -1, const char* text = "")
    {
        return w->getTextSourceText(s, value, text);
    }

    static void set(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
};

TEST(UITextSourceRules, LevelDifferenceColours)
{
    // The rows sit on both sides of each change: grey up to -5, green from -4 to -2, yellow from
    // -1 to 2, orange at 3 and 4, red at 5, purple from 6 on.
    const struct {
        int d;
        ColorType color;
    } cases[] = {{-9, ColorType::Grey},   {-5, ColorType::Grey},  {-4, ColorType::Green}, {-2, ColorType::Green},
                 {-1, ColorType::Yellow}, {0, ColorType::Yellow}, {2, ColorType::Yellow}, {3, ColorType::Orange},
                 {4, ColorType::Orange},  {5, ColorType::Red},    {6, ColorType::Purple}, {40, ColorType::Purple}};
    for (const auto& c : cases)
        EXPECT_EQ(UITextSources::levelDifferenceColor(c.d), c.color) << c.d;
}

TEST(UITextSourceRules, BagCapacityTurnsRedOnlyAboveNineTenths)
{
    const std::string red = ColorSystem::getColorCode(ColorType::Red);
    // 18 of 20 is exactly nine tenths and stays plain; 19 of 20 is 0.95 and gets the red code in
    // front.
    EXPECT_EQ(std::string(UITextSources::bagCapacityText(18, 20)), "18/20");
    EXPECT_EQ(std::string(UITextSources::bagCapacityText(19, 20)), red + "19/20");
    // A bag without room must not be coloured or upset the ratio.
    EXPECT_EQ(std::string(UITextSources::bagCapacityText(0, 0)), "0/0");
}

TEST(UITextSourceRules, PowerSourcesNameEachGainAboveZeroInTheirOrder)
{
    CharacterClass seer;
    seer.PowerName = "Aether";
    EXPECT_EQ(std::string(UITextSources::powerSourcesText(&seer)), "");
    EXPECT_EQ(std::string(UITextSources::powerSourcesText(nullptr)), "");
    // Set in a different order from the one expected below, so the text's order cannot come from
    // the assignments.
    seer.PowerGainOnKill = 2.0f;
    seer.PowerGainOnHit = 0.5f;
    // A gain below zero is left out like one of zero, so no damage piece is expected.
    seer.PowerGainOnDamage = -1.0f;
    seer.PowerGainOnBlockOrParry = 1.5f;
    // Builds the expected piece through the same localisation call, so the comparison holds with
    // or without a translation.
    auto piece = [](const char* key, double value) {
        return std::string(LocSystem::buildKey(key, "%s %.1f", "Aether", value));
    };
    EXPECT_EQ(std::string(UITextSources::powerSourcesText(&seer)), piece("PowerSourceOnHit", 0.5) +
                                                                       piece("PowerSourceOnBlockOrParry", 1.5) +
                                                                       piece("PowerSourceOnKill", 2.0));
    // Guards the comparison above: if the key builder dropped its arguments, both sides would
    // still match, so name and number are looked for separately.
    EXPECT_NE(piece("PowerSourceOnHit", 0.5).find("Aether"), std::string::npos);
    EXPECT_NE(piece("PowerSourceOnHit", 0.5).find("0.5"), std::string::npos);
}

TEST(UITextSourceRules, ScoreBonusTexts)
{
    EXPECT_EQ(std::string(UITextSources::scoreBonusText(1.0f)), "$$NoScoreBonus$$");
    EXPECT_EQ(std::string(UITextSources::scoreBonusText(1.25f)), "+25%");
    // The plus sign is fixed and the number brings its own: (0.5 - 1) * 100 = -50.
    EXPECT_EQ(std::string(UITextSources::scoreBonusText(0.5f)), "+-50%");
    // The secrets and monsters bonuses print a multiplier of 1 as well.
    EXPECT_EQ(std::string(UITextSources::percentBonusText(1.0f)), "+0%");
}

TEST_F(UITextSourcesTest, UserVariablesTextsAndHelpTopics)
{
    UIWidget* w = widget("userVar own \"\"");
    set("own", "mine");
    set("other", "theirs");
    set("HelpTopic", "Welcome");
    EXPECT_EQ(source(w, UITextSource::UserVar), "mine");
    EXPECT_EQ(source(w, UITextSource::SpecifiedUserVar, -1, "other"), "theirs");
    // An unset variable reads as empty text, not as an error.
    EXPECT_EQ(source(w, UITextSource::SpecifiedUserVar, -1, "noSuchVariable"), "");
    EXPECT_EQ(source(w, UITextSource::Text, -1, "as is"), "as is");
    EXPECT_EQ(source(w, UITextSource::HelpTopic), "$$HelpTextWelcome$$");
    EXPECT_EQ(source(w, UITextSource::HelpTopicTitle), "$$HelpTitleWelcome$$");
    // The index counts from zero, the shown number from one.
    EXPECT_EQ(source(w, UITextSource::ShelfName, 0), "$$Shelf$$ 1");
    // This widget names no variable at all, so there is nothing to read.
    EXPECT_EQ(source(widget(), UITextSource::UserVar), "");
}

TEST_F(UITextSourcesTest, TheWidgetTextJoinsItsSourcesInOrder)
{
    set("count", "3");
    UIWidget* w = widget("textSource Text \"Left: \" SpecifiedUserVar count Text \" items\"");
    // The joined text is stored only by this call; getText returns what was stored last.
    w->updateTextSource();
    EXPECT_EQ(std::string(w->getText()), "Left: 3 items");
}

TEST_F(UITextSourcesTest, TheKeyOfABinding)
{
    VirtualKeySystem::create();
    // The result is used at once, so the mapping has to be made here if it is not there yet.
    VirtualKeyMapping* shot = VirtualKeySystem::instance()->getMapping("VirtualTakeScreenshot", true);
    shot->keyText = "F12";
    shot->keyCode = 88;
    UIWidget* w = widget();
    EXPECT_EQ(source(w, UITextSource::VirtualKeyRealKeyName, -1, "VirtualTakeScreenshot"), "F12");
    EXPECT_EQ(source(w, UITextSource::VirtualKeyRealKeyName, -1, "VirtualNoSuchKey"), "");
    // Created by this test alone, so it is removed here to leave none behind for later tests.
    VirtualKeySystem::destroy();
}

TEST_F(UITextSourcesTest, TheNewCharacterSummaryListsItsModesInYellow)
{
    set("PlayerName", "Ada");
    set("PlayerGender", "f");
    set("PlayerCursed", "1");
    set("PlayerHunger", "1");
    const std::string text = source(widget(), UITextSource::CreateCharacterInfo);
    const std::string yellow = ColorSystem::getColorCode(ColorType::Yellow);
    const std::string pop = ColorSystem::getColorCode(ColorType::Pop);
    EXPECT_NE(text.find("Ada"), std::string::npos);
    // Each mode is a line of its own, opened by the yellow code and closed by the pop code that
    // ends the colour.
    const std::string modes = yellow + "\n$$CursedMode$$" + pop + yellow + "\n$$HungerMode$$" + pop;
    // Must hold before the subtraction below: the sizes are unsigned, and a shorter text would
    // wrap round to a huge start position.
    ASSERT_GE(text.size(), modes.size());
    // Compares the end only, so the lines before the modes can change without breaking the test.
    EXPECT_EQ(text.substr(text.size() - modes.size()), modes);
}

TEST_F(UITextSourcesTest, SourcesWithoutTheirObjectAreEmpty)
{
    UIWidget* w = widget();
    // Each source is asked with index 0, a valid first index, so the empty answer comes from the
    // absent object and not from a negative index.
    for (UITextSource s : {UITextSource::PlayerName,
                           UITextSource::PlayerLevel,
                           UITextSource::BagCapacity,
                           UITextSource::AreaName,
                           UITextSource::GameTime,
                           UITextSource::WorldName,
                           UITextSource::Version,
                           UITextSource::SubmenuName,
                           UITextSource::ClientName,
                           UITextSource::TimeScoreBonus,
                           UITextSource::TrophyScores,
                           UITextSource::TextFile,
                           UITextSource::DecreaseAttributeMoney,
                           UITextSource::None,
                           UITextSource::PlayerClassName,
                           UITextSource::PlayerTitle,
                           UITextSource::PlayerNameAndTitle,
                           UITextSource::PlayerOptions,
                           UITextSource::PowerName,
                           UITextSource::PowerSources,
                           UITextSource::EntityLevel,
                           UITextSource::SelectedName,
                           UITextSource::EntityName,
                           UITextSource::ClientInfo,
                           UITextSource::PlayerNamesAndLocations})
        EXPECT_EQ(source(w, s, 0), "") << int(s);
}

}
}
