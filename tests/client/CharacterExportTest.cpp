// The character exports: the web page and the forum text of a fixture
// character, whole, and the colour codes each markup turns into.

#include <gtest/gtest.h>

#include "client/CharacterExport.h"
#include "foundation/ColorSystem.h"

namespace {

using namespace character_export;

// The whole forum text of the fixture, keys untranslated (no translations are loaded here).
const char* const forumExpected =
    "[SIZE=\"3\"][B][CENTER]Ada[/CENTER][/B][/SIZE][SIZE=\"3\"][CENTER][COLOR=\"YellowGreen\"]Bold[/COLOR][/CENTER]"
    "[/SIZE][SIZE=\"3\"]$$Stats$$[/SIZE]\n\n"
    "$$Health$$: 40 / 50\n"
    "Fervour: 0 / 0\n"
    "\n"
    "$$Attack$$: 12\n$$Defense$$: 0\n$$Armor$$: 0\n"
    "\n"
    "$$Damage$$: 2 - 5\n"
    "$$Dps$$: 3.5\n"
    "\n"
    "$$ReputationLevel$$: 0\n"
    "\n"
    "$$Money$$: [COLOR=\"Silver\"]2$$SP$$[/COLOR][COLOR=\"Sienna\"]50$$CP$$[/COLOR]\n"
    "\n[SIZE=\"3\"]$$Attributes$$[/SIZE]\n\n"
    "$$Strength$$: 9\n$$Dexterity$$: 0\n$$Vitality$$: 0\n$$Intelligence$$: 0\n$$Spirit$$: 0\n"
    "\n"
    "$$AttributePointsLeft$$: 0\n"
    "\n[SIZE=\"3\"]$$Resistances$$[/SIZE]\n\n"
    "$$ResistanceFire$$: 0\n$$ResistanceCold$$: 0\n$$ResistancePoison$$: 0\n$$ResistanceLightning$$: 0\n"
    "$$ResistanceMagic$$: 0\n"
    "\n[SIZE=\"3\"]$$Skills$$[/SIZE]\n\n"
    "Cleave lvl 2\n"
    "\n"
    "$$SkillPointsLeft$$: 0\n"
    "\n[SIZE=\"3\"]$$Equipment$$[/SIZE]\n\n"
    "Crude Sword\n\n"
    "\n[SIZE=\"3\"]$$FunStats$$[/SIZE]\n\n"
    "$$Kills$$: 7\n$$Deaths$$: 0\n$$KillsPerDeath$$: 0\n"
    "\n"
    "$$GoldFound$$: [COLOR=\"Sienna\"]0$$CP$$[/COLOR]\n"
    "$$TimePlayedMilliSeconds$$: 1$$MinutesAbrev$$ 30$$SecondsAbrev$$\n"
    "$$MaxDamageDealt$$: 0\n$$MaxDamageTaken$$: 0\n$$MaxDamageDealtAtOnce$$: 0\n$$MaxHealthHealed$$: 0\n"
    "\n"
    "$$BestTrapDisarmed$$: lvl 0\n"
    "\n"
    "$$StrongestMonsterDefeated$$: -\n$$ToughestBattleWon$$: -\n$$StrongestMonsterKilledBy$$: -\n"
    "$$WeakestMonsterKilledBy$$: -\n"
    "\n"
    "$$QuestsSolved$$: 0\n"
    "\n"
    "$$EquipmentWorth$$: [COLOR=\"Sienna\"]0$$CP$$[/COLOR]\n"
    "$$InventoryWorth$$: [COLOR=\"Sienna\"]0$$CP$$[/COLOR]\n"
    "\n"
    "$$SecretsFound$$: 0\n"
    "\n"
    "$$GamesWon$$: 0\n$$GamesAbandoned$$: 0\n$$GamesLost$$: 0\n"
    "\n"
    "[URL=\"https://quellmoor.org/\"]Quellmoor[/URL]";

// The dark page of the fixture; silver and copper are the colour table's.
std::string htmlExpected(const std::string& silver, const std::string& copper)
{
    // No font tag is ever closed in the expected page. A colour ends where another tag sets the
    // text colour again, here the same #CCCCCC as in the body tag. The forum text closes its
    // colours with [/COLOR] instead.
    const std::string pop = "<FONT color=#CCCCCC>";
    const std::string silverFont = "<FONT color=" + silver + ">";
    const std::string copperFont = "<FONT color=" + copper + ">";
    // A sum of zero is still written, as a copper 0 with no silver part before it.
    const std::string noMoney = copperFont + "0$$CP$$" + pop;
    // The title's #ffff00 is spelled out while silver and copper are passed in, so changing colour
    // 5 in the table breaks this text, but changing the two coin colours does not.
    return "<html><head><title>Ada</title></head><body bgcolor=\"#000000\" text=\"#CCCCCC\">"
           "<h1><center>Ada</center></h1><h2><center><FONT color=#ffff00>Bold" +
           pop +
           "</center>"
           "</h2><h2>$$Stats$$</h2><p>"
           "$$Health$$: 40 / 50<br>"
           "Fervour: 0 / 0<br>"
           "<br>"
           "$$Attack$$: 12<br>$$Defense$$: 0<br>$$Armor$$: 0<br>"
           "<br>"
           "$$Damage$$: 2 - 5<br>"
           "$$Dps$$: 3.5<br>"
           "<br>"
           "$$ReputationLevel$$: 0<br>"
           "<br>"
           "$$Money$$: " +
           silverFont + "2$$SP$$" + pop + copperFont + "50$$CP$$" + pop +
           "<br>"
           "</p><h2>$$Attributes$$</h2><p>"
           "$$Strength$$: 9<br>$$Dexterity$$: 0<br>$$Vitality$$: 0<br>$$Intelligence$$: 0<br>$$Spirit$$: 0<br>"
           "<br>"
           "$$AttributePointsLeft$$: 0<br>"
           "</p><h2>$$Resistances$$</h2><p>"
           "$$ResistanceFire$$: 0<br>$$ResistanceCold$$: 0<br>$$ResistancePoison$$: 0<br>"
           "$$ResistanceLightning$$: 0<br>$$ResistanceMagic$$: 0<br>"
           "</p><h2>$$Skills$$</h2><p>"
           "Cleave lvl 2<br>"
           "<br>"
           "$$SkillPointsLeft$$: 0<br>"
           "</p><h2>$$Equipment$$</h2><p>"
           "Crude Sword<br><br>"
           "</p><h2>$$FunStats$$</h2><p>"
           "$$Kills$$: 7<br>$$Deaths$$: 0<br>$$KillsPerDeath$$: 0<br>"
           "<br>"
           "$$GoldFound$$: " +
           noMoney +
           "<br>"
           "$$TimePlayedMilliSeconds$$: 1$$MinutesAbrev$$ 30$$SecondsAbrev$$<br>"
           "$$MaxDamageDealt$$: 0<br>$$MaxDamageTaken$$: 0<br>$$MaxDamageDealtAtOnce$$: 0<br>$$MaxHealthHealed$$: 0<br>"
           "<br>"
           "$$BestTrapDisarmed$$: lvl 0<br>"
           "<br>"
           "$$StrongestMonsterDefeated$$: -<br>$$ToughestBattleWon$$: -<br>$$StrongestMonsterKilledBy$$: -<br>"
           "$$WeakestMonsterKilledBy$$: -<br>"
           "<br>"
           "$$QuestsSolved$$: 0<br>"
           "<br>"
           "$$EquipmentWorth$$: " +
           noMoney +
           "<br>"
           "$$InventoryWorth$$: " +
           noMoney +
           "<br>"
           "<br>"
           "$$SecretsFound$$: 0<br>"
           "<br>"
           "$$GamesWon$$: 0<br>$$GamesAbandoned$$: 0<br>$$GamesLost$$: 0<br>"
           "</p><a href=\"https://quellmoor.org/\">Quellmoor</a></body></html>";
}

// Each test gets its own colour table, created before its body and destroyed after it, because the
// tests look up expected colours through ColorSystem::instance(). The sheet is filled by hand in
// fixture(), so no game or player has to run.
class CharacterExportTest : public ::testing::Test {
protected:
    void SetUp() override { ColorSystem::create(); }
    void TearDown() override { ColorSystem::destroy(); }

    // A level-3 warden with one skill and one item, and little else.
    static CharacterSheet fixture()
    {
        // The sheet is returned by value, so a test may change its copy, as the one that clears
        // the skills does. Statistics not set here are expected as 0 in both texts.
        CharacterSheet s;
        s.name = "Ada";
        // Code 005 opens a colour and 145 goes back to the normal one, so the forum shows Bold
        // between a YellowGreen tag and its closing tag.
        s.title = "^c005Bold^c145";
        s.health = 40;
        s.maxHealth = 50;
        s.powerName = "Fervour";
        // Both lists get their size before any value is set. The highest indexes used below, 96
        // and 4, lie within the 135 and 33 entries.
        s.stats.setCount(135);
        s.funStats.setCount(33);
        s.stats.setStat(76, 12);       // Attack
        s.stats.setStat(88, 2);        // MinDamage
        s.stats.setStat(89, 5);        // MaxDamage
        // A hundred copper make one silver: 250 is expected as 2 silver and 50 copper.
        s.stats.setStat(96, 250);      // Money
        s.stats.setStat(5, 9);         // Strength
        s.funStats.setStat(0, 7);      // Kills
        // 90000 milliseconds are 90 seconds, expected as 1 minute and 30 seconds.
        s.funStats.setStat(4, 90000);  // TimePlayedMilliSeconds
        s.dps = 3.5f;
        s.skills.push_back({"Cleave", 2});
        s.equipment.push_back("Crude Sword");
        for (String& text : s.monsterTexts)
            text = "-";
        return s;
    }
};

TEST_F(CharacterExportTest, TheForumTextOfAFixtureCharacter)
{
    EXPECT_EQ(std::string(buildForumText(fixture())), forumExpected);
}

TEST_F(CharacterExportTest, TheDarkWebPageOfAFixtureCharacter)
{
    // The coin colours come from the running table, so the expected page follows it when a shade
    // changes.
    const ColorSystem& colors = *ColorSystem::instance();
    EXPECT_EQ(std::string(buildHtml(fixture(), true)), htmlExpected(colors.getColor(ColorType::Silver).toHexString(),
                                                                    colors.getColor(ColorType::Copper).toHexString()));
}

TEST_F(CharacterExportTest, TheLightPageHasNoBodyTagButStillClosesIt)
{
    const String light = buildHtml(fixture(), false);
    // The heading must follow the closed head directly, which leaves no room for a body tag. A
    // find result of 0 means the page starts with this text.
    EXPECT_EQ(light.find("<html><head><title>Ada</title></head><h1><center>Ada</center>"), 0);
    EXPECT_EQ(light.find("<body"), -1);
    // The closing text is 14 characters long, 7 for each of its two tags. Changing the text means
    // changing the count as well.
    EXPECT_EQ(light.substr(light.size() - 14), "</body></html>");
    EXPECT_EQ(light.find("\n"), -1);
}

TEST_F(CharacterExportTest, ACharacterWithoutSkillsShowsOnlyItsSkillPoints)
{
    CharacterSheet sheet = fixture();
    sheet.skills.clear();
    const String text = buildForumText(sheet);
    // Two line breaks end the heading and a third separates the skills from the points. With the
    // skill list empty the three meet; in the full fixture "Cleave lvl 2" stands between the
    // second and the third.
    EXPECT_NE(text.find("[SIZE=\"3\"]$$Skills$$[/SIZE]\n\n\n$$SkillPointsLeft$$: 0\n"), -1) << text;
}

TEST_F(CharacterExportTest, ColourCodesBecomeEachMarkupsColours)
{
    struct Case {
        const char* text;
        bool dark;
        const char* html;
        const char* forum;
    };
    // Code 145 turns into the page's text colour, light grey or black, but into a closing tag in
    // the forum. Code 005 is darkened on the light page, and using it twice opens two forum tags
    // without closing one. The last row has a wrong letter and a code with too few digits: both
    // must stay as they are.
    const Case cases[] = {
        {"^c001x^c145", true, "<FONT color=#ff0000>x<FONT color=#CCCCCC>", "[COLOR=\"Red\"]x[/COLOR]"},
        {"^c001x^c145", false, "<FONT color=#ff0000>x<FONT color=#000000>", "[COLOR=\"Red\"]x[/COLOR]"},
        {"^c005y^c005", false, "<FONT color=#bfbf00>y<FONT color=#bfbf00>",
         "[COLOR=\"YellowGreen\"]y[COLOR=\"YellowGreen\"]"},
        {"^c003z", true, "<FONT color=#0000ff>z", "[COLOR=\"Gray\"]z"},
        {"^c121z", true, "<FONT color=#4169e1>z", "[COLOR=\"Blue\"]z"},
        {"^c200w", true, "<FONT color=#ffffff>w", "[COLOR=\"Gray\"]w"},
        {"^x12^c9", true, "^x12^c9", "^x12^c9"},
    };
    for (const Case& c : cases) {
        // The converters change the string in place, so each markup starts from a fresh copy of
        // the text.
        String html = c.text;
        convertColorCodesToHtml(html, c.dark);
        EXPECT_EQ(html, c.html) << c.text;
        String forum = c.text;
        convertColorCodesToForum(forum);
        EXPECT_EQ(forum, c.forum) << c.text;
    }
    // The table's yellow on the dark page.
    String dark = "^c005";
    convertColorCodesToHtml(dark, true);
    // The light page expects a fixed #bfbf00 for this code in the cases above; here the expected
    // value is read from the table, with no darkening.
    EXPECT_EQ(dark, "<FONT color=" + ColorSystem::instance()->getColor(5).toHexString() + ">");
}

TEST_F(CharacterExportTest, NoPlayerWritesNothing)
{
    // The fixture sets up a colour table and no player, so there is no character to export, and
    // both kinds of export must return false whatever name is given.
    EXPECT_FALSE(exportHtmlByName("Character"));
    EXPECT_FALSE(exportCharacterForumText());
    EXPECT_FALSE(exportHtmlByName("covenant"));
}

}  // namespace
