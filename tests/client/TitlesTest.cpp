// The texts built of entities and saved characters: an entity's name and
// title by its kind, a monster's rank words, a saved monster reference, and
// the list of the saved hardcore heroes, best score first.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/PackedData.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/client/UserFolderSession.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

// Checks the display texts GameClient builds from entities, monster data and saved character
// files. The first two tests pass hand-filled entities or plain arguments and compare the
// resulting strings, in which $$ encloses text keys left untranslated. The hero list test goes
// through the disk: save() writes real character files into the session's temporary "chars"
// folder, and getSavedCharacterText reads them back, scores and sorts them.
class TitlesTest : public UserFolderSession {
protected:
    struct Hero {
        const char* name;
        int level, xp, needed;
        bool hardcore, semiHardcore, ego;
    };

    // An ASSERT in here leaves this helper but not the calling test, which then goes on without
    // that hero's file.
    void save(const Hero& hero)
    {
        // Under the rules' covenants a character file carries its covenant's
        // part, which the front end's covenant writes: a loaded game makes it.
        if (GameRules::instance()->UsingCovenants && !client->getPlayerCovenant()) {
            ASSERT_TRUE(client->loadGame(false));
        }
        PlayerClient character;
        character.stats.setStat(int(CharacterStat::Level), hero.level);
        character.stats.setStat(int(CharacterStat::Xp), hero.xp);
        character.stats.setStat(int(CharacterStat::XpNeeded), hero.needed);
        // -1 means no monster; it is the id for which getSavedMonsterText gives the "none" text.
        character.funStats.setStat(int(CharacterFunStat::StrongestMonsterDefeated), -1);
        character.funStats.setStat(int(CharacterFunStat::StrongestMonsterKilledBy), -1);
        // The flags are addressed by bare bit number, which must agree with what the hero list
        // reads: a wrong bit would drop a hero from the list or change the score.
        character.playerFlags.set(65, hero.hardcore);
        character.playerFlags.set(76, hero.semiHardcore);
        character.playerFlags.set(69, hero.ego);
        PackedData stream;
        character.writeCharacterFile(stream, hero.name);
        // Binary mode keeps the packed bytes unchanged. The stream closes when the function
        // returns, so the file is complete before the list is read.
        std::ofstream out(folder / "chars" / (std::string(hero.name) + ".chr"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.getData()), std::streamsize(stream.size()));
    }
};

TEST_F(TitlesTest, AnEntitysTitleFollowsItsKind)
{
    // Any monster type entry will do, but there must be one: the end of this test shows that an
    // entity without an entry gets an empty text.
    DatabaseEntry* monster = Database::instance()->getFirstEntryOfType(DatabaseEntryType::MonsterType);
    ASSERT_NE(monster, nullptr);
    struct Case {
        const char* what;
        NpcType type;
        bool ghost, renegade;
        const char* title;
        bool withName, withTitle;
        std::string expected;
    };
    // The rows also fix which rule wins. A renegade gets its mark even as an Avatar, a type that
    // otherwise has no title, and an entity's own title replaces the one of its type.
    const Case cases[] = {
        {"ghost: name and mark, no title", NpcType::Steward, true, false, "", true, true, "Odo$$NPCsGhost$$"},
        {"one-shot: no title", NpcType::OneShot, false, false, "", true, true, "Odo"},
        {"avatar: no title", NpcType::Avatar, false, false, "", true, true, "Odo"},
        {"renegade whatever its type", NpcType::Avatar, false, true, "", true, true, "Odo $$TheRenegade$$"},
        {"own title without the name", NpcType::Steward, false, false, "Keeper", false, true, "Keeper"},
        {"type's title without the name", NpcType::Steward, false, false, "", false, true, "$$NpcTypeSteward$$"},
        {"name only", NpcType::Steward, false, false, "Keeper", true, false, "Odo"},
    };
    for (const Case& c : cases) {
        EntityClient npc;
        npc.setEntry(monster);
        npc.name = "Odo";
        npc.npcType = c.type;
        npc.npcGhost = c.ghost;
        npc.npcRenegade = c.renegade;
        npc.npcTitle = c.title;
        String text;
        GameClient::getEntityTitle(&npc, text, c.withName, c.withTitle);
        EXPECT_EQ(std::string(text.c_str()), c.expected) << c.what;
    }
    // A name and a title together: the title goes into the NpcTitle key.
    EntityClient steward;
    steward.setEntry(monster);
    steward.name = "Odo";
    steward.npcType = NpcType::Steward;
    String both;
    GameClient::getEntityTitle(&steward, both, true, true);
    // rfind with start 0 can match only at the front, so this checks that the text begins with the
    // name. The title part is checked in pieces, leaving the exact form of the NpcTitle key open.
    EXPECT_EQ(std::string(both.c_str()).rfind("Odo", 0), 0u);
    EXPECT_NE(std::string(both.c_str()).find("NpcTitle"), std::string::npos) << both.c_str();
    EXPECT_NE(std::string(both.c_str()).find("$$NpcTypeSteward$$"), std::string::npos) << both.c_str();
    // Without a name of its own the entry's name is used; without an entry nothing.
    steward.name = "";
    String entryName;
    GameClient::getEntityTitle(&steward, entryName, true, false);
    EXPECT_EQ(std::string(entryName.c_str()), std::string(monster->getString("Name").c_str()));
    EntityClient nothing;
    String none;
    GameClient::getEntityTitle(&nothing, none, true, true);
    EXPECT_TRUE(none.empty());
}

TEST_F(TitlesTest, AMonstersRankWords)
{
    const GameRules& rules = *GameRules::instance();
    // The colour codes are asked of the rules, so the expected texts follow the rule data instead
    // of repeating it.
    auto colour = [&rules](MonsterRarity r) { return std::string(rules.getMonsterRarityColor(r).c_str()); };
    struct Case {
        MonsterRarity rarity;
        bool noRank, withName;
        int level;
        std::string words;
    };
    // Level 0 leaves the level out, and noRank drops both the level and the rank word. The place
    // of the rank word depends on the rarity: Rare puts it before the name, Common after the
    // level.
    const Case cases[] = {
        {MonsterRarity::Normal, false, true, 5, "Hound $$LevelAbrev$$ 5"},
        {MonsterRarity::Common, false, true, 5, "Hound $$LevelAbrev$$ 5 $$Champion$$"},
        {MonsterRarity::Rare, false, true, 5, "$$Elite$$ Hound $$LevelAbrev$$ 5"},
        {MonsterRarity::Boss, false, true, 0, "Hound"},
        {MonsterRarity::Rare, true, true, 5, "Hound"},
        {MonsterRarity::Unique, false, false, 3, "$$LevelAbrev$$ 3 $$Unique$$"},
        {MonsterRarity::Legend, false, false, 0, "$$Legend$$"},
        {MonsterRarity::Normal, false, false, 4, "$$LevelAbrev$$ 4"},
        {MonsterRarity::Boss, true, false, 4, ""},
    };
    for (const Case& c : cases) {
        String text;
        GameClient::getMonsterRankText(c.rarity, "Hound", c.noRank, text, c.withName, true, c.level);
        // Every rarity but Normal starts with its colour code, even when no words follow: the last
        // row, a Boss with noRank and no name, expects the colour code alone.
        const std::string expected = (c.rarity != MonsterRarity::Normal ? colour(c.rarity) : "") + c.words;
        EXPECT_EQ(std::string(text.c_str()), expected) << int(c.rarity) << " " << c.words;
    }
    EXPECT_EQ(std::string(GameClient::getSavedMonsterText(-1, 0, true).c_str()), "$$SavedMonsterTextNone$$");
    const MonsterType* type = rules.getMonsterTypeByEntryId(
        Database::instance()->getFirstEntryOfType(DatabaseEntryType::MonsterType)->getId());
    ASSERT_NE(type, nullptr);
    // Level 6, normal, met on dungeon level 2.
    const std::string saved = GameClient::getSavedMonsterText(type->getEntry()->getId(), 6 | 2 << 16, true).c_str();
    // The shift binds tighter than the or, so the packed value is 6 + 2 * 65536 = 131078. The 6
    // comes out as the monster's level and the 2 as the level it was met on.
    EXPECT_EQ(saved, std::string(type->Name.c_str()) + " ($$SavedMonsterTextLevel$$ 6) $$SavedMonsterTextAtLevel$$ 2");
}

TEST_F(TitlesTest, TheHeroListHoldsTheHardcoreCharactersBestFirst)
{
    // This must come before the first save, while the "chars" folder is still empty.
    EXPECT_EQ(std::string(GameClient::getSavedCharacterText(10).c_str()), "$$HardcoreHeroNone$$");
    GameRules& rules = *GameRules::instance();
    const float ego = rules.ScoreMultEgoMode;
    rules.ScoreMultEgoMode = 1.2f;
    // The scores noted here work out as level - 1 + xp / needed, so Ash has 10 - 1 + 500 / 1000 =
    // 9.5. Ego mode multiplies that by 1.2 and semi-hardcore by 0.25, the latter only without the
    // hardcore flag. The heroes are not saved in score order, so the list has to sort them.
    const Hero heroes[] = {
        {"Ash", 10, 500, 1000, true, false, false},  // 9.5
        {"Bea", 10, 500, 1000, true, false, true},   // 9.5 * 1.2 = 11.4
        {"Cy", 20, 0, 1000, false, true, false},     // 19 * 0.25 = 4.75
        {"Dee", 30, 0, 1000, true, true, false},     // hardcore too: 29, not a quarter
        {"Eve", 50, 0, 1000, false, false, false},   // not listed
    };
    for (const Hero& hero : heroes)
        save(hero);
    const std::string all = GameClient::getSavedCharacterText(10).c_str();
    // Restored before the first check, because a failing ASSERT leaves the test at once and would
    // keep the changed multiplier in the shared rules.
    rules.ScoreMultEgoMode = ego;
    // "<Name@@" marks a hero's entry, so comparing the positions compares the ranks. The npos
    // checks must come first: npos is the largest size_t, and a missing Cy would otherwise pass as
    // standing last.
    const size_t dee = all.find("<Dee@@"), bea = all.find("<Bea@@"), ash = all.find("<Ash@@"), cy = all.find("<Cy@@");
    ASSERT_NE(dee, std::string::npos) << all;
    ASSERT_NE(bea, std::string::npos) << all;
    ASSERT_NE(ash, std::string::npos) << all;
    ASSERT_NE(cy, std::string::npos) << all;
    EXPECT_LT(dee, bea);
    EXPECT_LT(bea, ash);
    EXPECT_LT(ash, cy);
    EXPECT_EQ(all.find("<Eve@@"), std::string::npos) << "a character that is not hardcore is listed";
    // clang-format off
    EXPECT_NE(all.find("= ^c061^f003" "29.0"), std::string::npos) << all;
    // Adjacent literals are joined, so the search is for the code with the score directly behind
    // it; the split just keeps the two apart for the reader.
    EXPECT_NE(all.find("= ^c061^f003" "11.4"), std::string::npos) << all;
    EXPECT_NE(all.find("= ^c061^f003" "9.5"), std::string::npos) << all;
    // clang-format on
    EXPECT_NE(all.find("$$SemiHardcoreMode$$ (0.25)"), std::string::npos) << all;

    // The limit applies after sorting, so Ash drops out although saved first. The rules' own ego
    // multiplier is back in force here, and Bea stays ahead of Ash only while it is above 1.
    const std::string best2 = GameClient::getSavedCharacterText(2).c_str();
    EXPECT_NE(best2.find("<Dee@@"), std::string::npos);
    EXPECT_NE(best2.find("<Bea@@"), std::string::npos);
    EXPECT_EQ(best2.find("<Ash@@"), std::string::npos) << "more heroes than asked for";
}

}  // namespace
}  // namespace quellmoor_test
