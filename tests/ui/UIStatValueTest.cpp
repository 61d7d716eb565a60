// The stat widgets against a real game: the character sheet's numbers
// against the server's, the colours of raised and maxed attributes, the
// converted texts, the tooltips, and the moving widget's ratio.

#include <gtest/gtest.h>

#include <cmath>

#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "rules/CharacterClass.h"
#include "rules/MonsterBaseInfo.h"
#include "tests/client/LocalSessionTest.h"
#include "ui/UIMenu.h"
#include "ui/UIStatBar.h"
#include "ui/UISystem.h"

namespace quellmoor_test {
namespace {

// Runs a local game with the menus loaded and compares what stat widgets read and print with the
// rules and the server's player. The fixture brings the game up to the point where the local
// player exists, and a test then writes chosen numbers into that player's stats and points a fresh
// widget at one of them. Widgets look the number up when asked, so a test may change a stat
// between two calls on the same widget. The first test leaves the stats alone, because it compares
// the client's copy with the server's.
class UIStatValueTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        LocalSessionTest::SetUp();
        UISystem::create();
        UISystem::instance()->loadMenus(false);
        startLocalGame();
        // A failed assertion in SetUp keeps the test body from running, so the tests use player
        // and its characterClass without checking them again.
        ASSERT_TRUE(frameUntilInGame(200, 0.25f));
        player = localPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->characterClass, nullptr);
    }

    void TearDown() override
    {
        // The UI goes first, in the reverse of the order in SetUp, while the session it was
        // created in still stands.
        UISystem::destroy();
        LocalSessionTest::TearDown();
    }

    // A widget of the local player's stat, as the character sheet makes them.
    static void playerStat(UIStatValue& w, const char* stat, const char* maxStat = "")
    {
        w.setEntityType(UIEntity::PlayerClient);
        w.setStat("Normal", stat, maxStat);
    }

    // Writes straight into the client player's stats, so a test can pick any number without
    // earning it in play.
    void setStat(CharacterStat stat, int value) { player->stats.setStat(int(stat), value); }

    PlayerClient* player = nullptr;
};

TEST_F(UIStatValueTest, TheCharacterSheetShowsTheServersNumbers)
{
    UIMenu* sheet = UISystem::instance()->findMenu("Character");
    ASSERT_NE(sheet, nullptr);
    Player* server = joinedPlayer();
    ASSERT_NE(server, nullptr);
    // Counts the stat widgets met, health included. The total expected below is 2 + 20 + 12 = 34,
    // so a sheet whose widgets fail the cast cannot pass by having nothing compared.
    int checked = 0;
    for (UIWidget* widget : sheet->getWidgets()) {
        auto* value = dynamic_cast<UIStatValue*>(widget);
        if (!value)
            continue;
        ++checked;
        // Health lives on the player's replica, the rest in its statistics.
        if (value->getStatKind() == StatType::Other) {
            ASSERT_EQ(value->getStatIndex(), int(StatOtherIndex::Health)) << widget->getInternalName();
            EXPECT_EQ(value->getValue(0), server->health);
            EXPECT_EQ(value->getMaxValue(), server->maxHealth);
            // Rules out a match of zero with zero; the Strength check at the end does the same for
            // the statistics.
            EXPECT_GT(server->maxHealth, 0);
            continue;
        }
        ASSERT_EQ(value->getStatKind(), StatType::Normal) << widget->getInternalName();
        const CharacterStat stat = CharacterStat(value->getStatIndex());
        EXPECT_EQ(value->getValue(0), server->getStat(stat)) << widget->getInternalName();
        // A negative index means the widget has no maximum stat, so there is nothing to compare.
        if (value->getMaxStatIndex() >= 0) {
            EXPECT_EQ(value->getMaxValue(), server->getStat(CharacterStat(value->getMaxStatIndex())))
                << widget->getInternalName();
        }
    }
    // Level, points, five attributes with their name and buttons, twelve combat rows.
    EXPECT_EQ(checked, 2 + 5 * 4 + 12);
    EXPECT_GT(server->getStat(CharacterStat::Strength), 0);
}

TEST_F(UIStatValueTest, MaxedComesBeforeRaisedBeforeLowered)
{
    UIStatValue w;
    playerStat(w, "Strength");
    const int red = int(ColorType::Red), green = int(ColorType::Green), blue = int(ColorType::Blue);
    w.setColors(red, green, blue);
    // The limit comes from the rules, so the cases follow the game data. The base value alone
    // decides whether an attribute is maxed: with the base at the limit, both max + 5 and max - 5
    // are red.
    const int max = GameRules::instance()->getMaxAttribute(0);
    const struct {
        const char* name;
        int base;
        int current;
        int colour;  // 0: none
    } cases[] = {
        {"maxed and raised: maxed", max, max + 5, red},
        {"maxed and lowered: maxed", max, max - 5, red},
        {"raised", 10, 15, green},
        {"lowered", 10, 8, blue},
        {"as its base", 10, 10, 0},
    };
    for (const auto& c : cases) {
        setStat(CharacterStat::BaseStrength, c.base);
        setStat(CharacterStat::Strength, c.current);
        const String text = w.getValueText(false, true);
        String expected = LocSystem::formatNumber(c.current);
        // A coloured number stands between its own code and the code of 145, while an unchanged
        // one has neither. Base 10 with current 15 gives the green code, "15", then the code of
        // 145.
        if (c.colour != 0)
            expected = ColorSystem::getColorCode(c.colour) + expected + ColorSystem::getColorCode(145);
        EXPECT_EQ(text, expected) << c.name;
    }
    // A maxed value that may not show as maxed takes the next colour.
    setStat(CharacterStat::BaseStrength, max);
    setStat(CharacterStat::Strength, max + 5);
    // With the second argument false the maxed colour is passed over, and max + 5 over a base of
    // max counts as raised. Comparing five characters with the whole code relies on colour codes
    // being five characters long.
    EXPECT_EQ(w.getValueText(false, false).substr(0, 5), ColorSystem::getColorCode(green));
    EXPECT_NE(w.getValueText(true, true).find(" (maxed)"), std::string::npos);
}

TEST_F(UIStatValueTest, ConvertedTexts)
{
    setStat(CharacterStat::Money, 12345);
    setStat(CharacterStat::Xp, 30);
    // A maximum of zero must not be divided by: 30 of 0 has to read "0%".
    setStat(CharacterStat::XpNeeded, 0);
    const struct {
        const char* stat;
        const char* maxStat;
        StatConversionType type;
        const char* expected;
    } cases[] = {
        {"Money", "", StatConversionType::LargeNumber, "12,345"},
        {"Money", "", StatConversionType::Float, "123.5"},
        {"Money", "", StatConversionType::FloatPercent, "123.45%"},
        {"Money", "", StatConversionType::CovenantMoney, "12345 $$Crystals$$"},
        {"Money", "", StatConversionType::Level, "$$LevelAbrev$$ 12345"},
        {"Money", "", StatConversionType::SimplePlusAndPercent, "+12345%"},
        {"Xp", "XpNeeded", StatConversionType::Percent, "0%"},
        {"Money", "", StatConversionType::None, ""},
    };
    // The same 12345 is read in several ways: divided by 100 it is 123.45, printed as "123.5" with
    // one decimal and as "123.45%" with two. Names between $$ signs stay in the text as keys.
    for (const auto& c : cases) {
        UIStatValue w;
        playerStat(w, c.stat, c.maxStat);
        w.setConversionType(c.type);
        EXPECT_EQ(w.getConvertedText(), String(c.expected)) << c.expected;
    }
    // Now 30 of 120 gives 25%.
    setStat(CharacterStat::XpNeeded, 120);
    UIStatValue percent;
    playerStat(percent, "Xp", "XpNeeded");
    percent.setConversionType(StatConversionType::Percent);
    EXPECT_EQ(percent.getConvertedText(), String("25%"));
    // Without a maximum stat nothing is read for the maximum.
    UIStatValue alone;
    playerStat(alone, "Money");
    EXPECT_EQ(alone.getMaxValue(), 0);
}

TEST_F(UIStatValueTest, AShownNameIsTheTextAndTheTooltipShowsTheValue)
{
    setStat(CharacterStat::MagicChance, 7);
    UIStatValue w;
    playerStat(w, "MagicChance");
    w.setShowName(true);
    EXPECT_EQ(w.getValueText(false, true), String("$$MagicChance$$"));
    String tip, second;
    ASSERT_TRUE(w.getHighlightInfo(0, 0, tip, second));
    // The whole text is compared, so this also shows that such a stat gets no $$BaseAmount$$ line,
    // unlike the attribute tooltip further down.
    EXPECT_EQ(tip, String("$$MagicChance$$\n\n$$CurrentAmount$$: 7\n"));
}

// Four tooltips print a share of a hundred and the player's level.
TEST_F(UIStatValueTest, TrapLockAndPiercingTooltipsPrintTheirShareAsAPercent)
{
    const int level = player->stats.getStat(int(CharacterStat::Level));
    GameRules* rules = GameRules::instance();
    const MonsterBaseInfo* generic = rules->getMonsterBaseInfo(rules->getGenericMonsterClassIndex());
    ASSERT_NE(generic, nullptr);
    const int armor = generic->getArmor(level);
    // Above 1, so that armor / 2 is at least 1 and the piercing share is not zero.
    ASSERT_GT(armor, 1);
    setStat(CharacterStat::DisarmTrap, 12);
    setStat(CharacterStat::Perception, 20);
    setStat(CharacterStat::LockPicking, 4);
    setStat(CharacterStat::ArmorPiercing, armor / 2);
    // The numbers 12, 20 and 4 repeat the stats set above and must change with them. The piercing
    // half is an integer division: an armor of 7 gives 3 / 7, or 42.86, printed as 43%.
    const struct {
        const char* stat;
        const char* key;
        double share;
    } cases[] = {
        {"DisarmTrap", "DisarmTrapText", GameRules::getDisarmTrapChance(level, 12) * 100.0},
        {"Perception", "PerceptionTrapText", rules->getPerceptionChance(level, 20) * 100.0},
        {"LockPicking", "LockPickingText", rules->getLockPickChance(level, 4) * 100.0},
        {"ArmorPiercing", "ArmorPiercingText", double(armor / 2) / double(armor) * 100.0},
    };
    for (const auto& c : cases) {
        UIStatValue w;
        playerStat(w, c.stat);
        String tip, second;
        ASSERT_TRUE(w.getHighlightInfo(0, 0, tip, second)) << c.stat;
        String expected;
        // The doubled percent sign prints one, so a share of 43 at level 1 ends in
        // "~<43%@@1@@>~$$".
        expected.assignFormat("$$%s~<%.0f%%@@%d@@>~$$", c.key, c.share, level);
        EXPECT_NE(tip.find(expected), std::string::npos) << tip;
    }
}

TEST_F(UIStatValueTest, TheAttributeTooltipListsWhatThisPointAndTheNextOneGive)
{
    setStat(CharacterStat::BaseVitality, 10);
    setStat(CharacterStat::Vitality, 12);
    UIStatValue w;
    playerStat(w, "Vitality");
    String tip, second;
    ASSERT_TRUE(w.getHighlightInfo(0, 0, tip, second));
    const CharacterClass& cls = *player->characterClass;
    String now, next;
    // Both blocks start from the current value, not the base: 12 for this point and 13 for the
    // next, although the base is 10.
    now.assignFormat("  +%d $$Health$$\n", cls.getHealthFromVitality(12, 0.0f));
    next.assignFormat("$$StatAt$$ 13 $$Vitality$$:\n  +%d $$Health$$\n", cls.getHealthFromVitality(13, 0.0f));
    // A position of 0 means the tooltip begins with this heading; the two checks after it accept
    // any position.
    EXPECT_EQ(tip.find("$$Vitality$$\n\n$$BaseAmount$$: 10\n$$CurrentAmount$$: 12\n"), 0) << tip;
    EXPECT_NE(tip.find(now), std::string::npos) << tip;
    EXPECT_NE(tip.find(next), std::string::npos) << tip;
}

TEST_F(UIStatValueTest, TheMovingWidgetsRatioIsAlwaysANumber)
{
    // The ratio is the value divided by the multiplier. 250 / 100 = 2.5 stops at 1, or keeps only
    // its fraction 0.5 when it wraps. A zero multiplier would give no usable number, so those
    // cases fix which end of the line is taken.
    const struct {
        const char* name;
        int value;
        float multiplier;
        bool wraps;
        float ratio;
    } cases[] = {
        {"half way", 50, 100.0f, false, 0.5f},
        {"past the end stops at the end", 250, 100.0f, false, 1.0f},
        {"past the end wraps round", 250, 100.0f, true, 0.5f},
        {"0 / 0 is the start", 0, 0.0f, false, 0.0f},
        {"0 / 0 wrapping is the start", 0, 0.0f, true, 0.0f},
        {"infinite stops at the end", 5, 0.0f, false, 1.0f},
        {"infinite wrapping is the start", 5, 0.0f, true, 0.0f},
    };
    for (const auto& c : cases) {
        setStat(CharacterStat::Money, c.value);
        UIStatWidget w;
        playerStat(w, "Money");
        w.setSize(Vector2(10, 4));
        w.setLine(Vector2(100, 50), Vector2(300, 50), c.multiplier, c.wraps);
        const float ratio = w.getRatio();
        EXPECT_FLOAT_EQ(ratio, c.ratio) << c.name;
        const Vector2 at = w.getControlledPosition();
        // The widget is centred on its point of the line: x runs from 100 to 300, less half the
        // width of 10. A ratio of 0.5 gives 100 + 100 - 5 = 195.
        EXPECT_FLOAT_EQ(at.x, 100.0f + 200.0f * c.ratio - 5.0f) << c.name;
        EXPECT_FALSE(std::isnan(at.x)) << c.name;
    }
}

}
}
