/*
 * Writes GameSystem keys as text, has the rules read them and checks the members, per-level
 * tables, enum-indexed tables and derived sizes that come out. Most cases go through read, which
 * loads the text first and then fills the fixture's own rules object. The cases that loop over a
 * table recreate the database and use a local object for each round, so that nothing carries over.
 * Where bad input has to be reported, a captured log is set up before the reading starts. The last
 * case runs the full create on the starter core file and mostly checks relations between values,
 * such as XP that rises with each level, rather than exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ColorSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::GameRulesFixture;

class GameSystemTest : public GameRulesFixture {
protected:
    // Loads the entry and reads it into a fresh rules object.
    GameRules& read(const std::string& keys, const std::string& more = "")
    {
        // The load has to come first, because loadGameSystem looks the entry up in the database.
        // The text in more follows the finished GameSystem entry, so it must hold whole entries
        // and not further keys.
        load(gameSystem(keys) + more);
        loaded.loadGameSystem();
        return loaded;
    }
    // Lives as long as one test, and read returns a reference to it. A second read in the same
    // test would write into the same object.
    GameRules loaded;
};

TEST_F(GameSystemTest, PerLevelMultipliersRepeatTheLevelBelowWhenMissingOrZero)
{
    // The place in the expected list is the level, so MaxLevel 5 gives six values, with 1 at level
    // 0. In the first case level 2 sets 1.5 and levels 3 to 5 repeat it. In the last, the 0 at
    // level 3 counts as missing and takes 1.5 from level 2, before level 4 sets 2.
    const struct {
        const char* keys;
        std::vector<float> expected;
    } cases[] = {
        {"MaxLevel 5\nXpMultEachLevel2 1.5\n", {1.0f, 1.0f, 1.5f, 1.5f, 1.5f, 1.5f}},
        {"MaxLevel 0\n", {1.0f}},
        {"MaxLevel 4\nXpMultEachLevel2 1.5\nXpMultEachLevel3 0\nXpMultEachLevel4 2\n", {1.0f, 1.0f, 1.5f, 1.5f, 2.0f}},
    };
    for (const auto& c : cases) {
        Database::destroy();
        Database::create();
        GameRules rules;
        load(gameSystem(c.keys));
        rules.loadGameSystem();
        // Checked with an assertion because the loop below indexes by the expected length.
        ASSERT_EQ(rules.XpMultEachLevel.size(), c.expected.size()) << c.keys;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_FLOAT_EQ(rules.XpMultEachLevel[i], c.expected[i]) << c.keys << " level " << i;
    }

    // The loop used local objects, so the fixture's object is still untouched here and just the
    // database needs clearing.
    Database::destroy();
    Database::create();
    GameRules& rules = read("MaxReputationLevel 3\nReputationMultEachLevel1 2\nReputationMultEachLevel3 1.5\n");
    // Levels 0 to 3 make four values. Level 1 sets 2, level 2 has no key and repeats it, and level
    // 3 sets 1.5.
    ASSERT_EQ(rules.ReputationMultEachLevel.count(), 4);
    EXPECT_FLOAT_EQ(rules.ReputationMultEachLevel[1], 2.0f);
    EXPECT_FLOAT_EQ(rules.ReputationMultEachLevel[2], 2.0f);
    EXPECT_FLOAT_EQ(rules.ReputationMultEachLevel[3], 1.5f);
}

TEST_F(GameSystemTest, PlainKeysOfEveryKindAreReadIntoTheirMembers)
{
    // Repeated keys, such as DeathScoreMult and UseHintOffset, collect into lists in the order
    // written. For a single value the first key of a name counts, so a key added here would have
    // no effect if basicKeys already held it.
    GameRules& rules = read(std::string(basicKeys) +
                            "MaxLevel 12\nTaxPeriod 30.5\nUsesSaveGames 1\nGameName \"Fen Lights\"\n"
                            "DeathScoreMult 1\nDeathScoreMult 0.5\nUseHintOffset \"1 2\"\nUseHintOffset \"3 4\"\n"
                            "DrawDistance \"50 40\"\nPlayerLightColor Red\nEarthquakeWeaknessHazardLevel 2\n"
                            "RenegadeHappiness 7.5\nRandomPlayerOptionChance 0.25\n"
                            "TextureNameUIBlack black.tga\n");
    EXPECT_EQ(rules.MaxLevel, 12);
    EXPECT_FLOAT_EQ(rules.TaxPeriod, 30.5f);
    EXPECT_TRUE(rules.UsesSaveGames);
    EXPECT_FALSE(rules.UsingCovenants) << "absent: false";
    EXPECT_EQ(rules.GameName, "Fen Lights");
    ASSERT_EQ(rules.DeathScoreMult.count(), 2);
    EXPECT_FLOAT_EQ(rules.DeathScoreMult[1], 0.5f);
    ASSERT_EQ(rules.UseHintOffset.count(), 2);
    EXPECT_FLOAT_EQ(rules.UseHintOffset[1].y, 4.0f);
    EXPECT_FLOAT_EQ(rules.DrawDistance.x, 50.0f);
    EXPECT_EQ(rules.PlayerLightColor, ColorSystem::instance()->getColor(ColorType::Red));
    // One key for a list member gives a list of one.
    ASSERT_EQ(rules.EarthquakeWeaknessHazardLevel.count(), 1);
    EXPECT_FLOAT_EQ(rules.RenegadeHappiness, 7.5f);
    EXPECT_FLOAT_EQ(rules.RandomPlayerOptionChance, 0.25f);
    EXPECT_EQ(rules.TextureNameUIBlack, "black.tga");
    // getString looks the key up by name in the entry, so it must agree with the member filled
    // from the same key. An unknown key gives empty text.
    EXPECT_EQ(rules.getString("TextureNameUIBlack"), "black.tga");
    EXPECT_EQ(rules.getString("NoSuchKey"), "");
}

TEST_F(GameSystemTest, KeyFamiliesAreIndexedByTheirEnumValues)
{
    // Each key is a family name followed by the name of an enum value: ValueEachPointDps ends up
    // at ValueEachPoint[int(ItemValueType::Dps)]. Renaming or reordering an enum value therefore
    // affects which key fills which slot.
    GameRules& rules = read(
        std::string(basicKeys) +
        "MaxBaseSpirit 90\nValueEachPointDps 12.5\nValueEachPointMaxStamina 0.5\n"
        "XpMultMonsterBoss 8\nScoreMultMonsterLegend 6\n"
        "ItemRareColor DodgerBlue\nItemSetColor Mauve\nItemUniqueArmorMult 1.2\n"
        "MonsterBossColor Crimson\nAttackSoundParry clang\nDirectDamagePercentMagic 0.75\n"
        "BalanceCapeBase 2\nBalanceShieldPerLevel 2.5\nBalanceArmorPiecePercentHead 40\n"
        "BalanceArmorPiecePercentTome 5\nTreatyColorAlliance RoyalBlue\nTreatyColorWar Nope\n"
        "TradeRouteColorHuge Orange\nDifficultyTimeMultVeryHard 0.6\nCombatEffectNormalMiss whiff\n"
        "CombatElementalEffectCold frost\nCovenantPowerMultLifestone 2\n"
        "DifficultyMonsterLevelStartElite 28\nDifficultyMoveSpeedMultLegendary 1.2\n"
        "RumorCostPerLevelWellCrafted 45\nRumorChanceQuick 0.3\n"
        "TradeRouteMediumStart 20\nTradeRouteMediumMaxPercent 0.3\nTradeRouteMediumIncreasePerHour 7\n");
    // MaxBaseSpirit is found at index 4, while index 5 gives 0.
    EXPECT_EQ(rules.getMaxAttribute(4), 90);
    EXPECT_EQ(rules.getMaxAttribute(5), 0);
    EXPECT_FLOAT_EQ(rules.ValueEachPoint[int(ItemValueType::Dps)], 12.5f);
    EXPECT_FLOAT_EQ(rules.ValueEachPoint[int(ItemValueType::MaxStamina)], 0.5f);
    EXPECT_FLOAT_EQ(rules.XpMultMonster[int(MonsterRarity::Boss)], 8.0f);
    EXPECT_FLOAT_EQ(rules.ScoreMultMonster[int(MonsterRarity::Legend)], 6.0f);
    // A rarity colour is available both as a colour code and as a ColorType, and the two must come
    // from the same key.
    EXPECT_EQ(rules.getItemRarityColor(ItemRarity::Rare), ColorSystem::getColorCodeByName("DodgerBlue"));
    EXPECT_EQ(rules.getItemRarityColorType(ItemRarity::Rare), ColorType::DodgerBlue);
    EXPECT_EQ(rules.getItemRarityColorType(ItemRarity::Set), ColorType::None) << "no such colour";
    EXPECT_FLOAT_EQ(rules.getItemRarityArmorMult(ItemRarity::Unique), 1.2f);
    EXPECT_EQ(rules.getMonsterRarityColor(MonsterRarity::Boss), ColorSystem::getColorCode(ColorType::Crimson));
    EXPECT_EQ(rules.getAttackSound(AttackSoundType::Parry), "clang");
    EXPECT_FLOAT_EQ(rules.DirectDamagePercent[int(DamageType::Magic)], 0.75f);
    EXPECT_FLOAT_EQ(rules.getBalanceBase(ItemRequirementType::Cape), 2.0f);
    EXPECT_FLOAT_EQ(rules.getBalancePerLevel(ItemRequirementType::Shield), 2.5f);
    // Armour shares are written as percentages and kept as fractions: 40 becomes 0.4 and 5 becomes
    // 0.05. DirectDamagePercentMagic above is already a fraction and stays 0.75.
    EXPECT_FLOAT_EQ(rules.getArmorPiecePercent(ItemType::Head), 0.4f);
    EXPECT_FLOAT_EQ(rules.getArmorPiecePercent(ItemType::Tome), 0.05f);
    EXPECT_EQ(rules.TreatyColor[int(CovenantTreaty::Alliance)], ColorType::RoyalBlue);
    // Nope is not a colour name, so the slot falls back to None.
    EXPECT_EQ(rules.TreatyColor[int(CovenantTreaty::War)], ColorType::None);
    EXPECT_EQ(rules.TradeRouteColor[int(TradeRoute::Huge)], ColorType::Orange);
    EXPECT_FLOAT_EQ(rules.getDifficultyTimeMult(CovenantDifficultyLevel::VeryHard), 0.6f);
    EXPECT_EQ(rules.getCombatEffect(AttackSoundType::NormalMiss), "whiff");
    EXPECT_EQ(rules.getCombatElementalEffect(DamageType::Cold), "frost");
    EXPECT_FLOAT_EQ(rules.getCovenantPowerMult(CovenantPower::Lifestone), 2.0f);
    // A number cast to the enum without a matching power gives 0.
    EXPECT_EQ(rules.getCovenantPowerMult(CovenantPower(5)), 0.0f);
    EXPECT_EQ(rules.getDifficultyMonsterLevelStart(WorldDifficultyLevel::Elite), 28);
    EXPECT_FLOAT_EQ(rules.DifficultyMoveSpeedMult[int(WorldDifficultyLevel::Legendary)], 1.2f);
    EXPECT_FLOAT_EQ(rules.RumorCostPerLevel[int(RumorPlanning::WellCrafted)], 45.0f);
    EXPECT_FLOAT_EQ(rules.RumorChance[int(RumorPlanning::Quick)], 0.3f);
    // Three keys with the same route name fill one record. MaxPercent is stored as written, 0.3,
    // with no division by 100.
    const TradeRouteInfo& medium = rules.TradeRoutes[int(TradeRoute::Medium)];
    EXPECT_FLOAT_EQ(medium.Start, 20.0f);
    EXPECT_FLOAT_EQ(medium.MaxPercent, 0.3f);
    EXPECT_FLOAT_EQ(medium.IncreasePerHour, 7.0f);
}

TEST_F(GameSystemTest, FontsArePathsInTheFontFolder)
{
    GameRules& rules = read(std::string(basicKeys) + "FontDefault plain\nFontXP small.fnt\nFontItem Fonts/item\n");
    // The list has a slot for each font type, including those without a key, so it can be indexed
    // by the enum.
    ASSERT_EQ(rules.fontNames.count(), fontTypeCount);
    // The folder and the extension are added separately, each where it is missing: plain gets
    // both, small.fnt just the folder and Fonts/item just the extension.
    EXPECT_EQ(rules.getFontName(FontType::Default), "Fonts/plain.fnt");
    EXPECT_EQ(rules.getFontName(FontType::XP), "Fonts/small.fnt");
    EXPECT_EQ(rules.getFontName(FontType::Item), "Fonts/item.fnt");
    EXPECT_EQ(rules.getFontName(FontType::CriticalHit), "") << "empty stays empty";
    // A font type outside the list falls back to the name stored for None.
    EXPECT_EQ(rules.getFontName(FontType(40)), rules.getFontName(FontType::None));
}

TEST_F(GameSystemTest, LevelGeometryAndStartTileAreDerived)
{
    GameRules& rules = read("TileSize 4\nGridSize 0.5\nGridOffset 0.25\nLevelTileWidth 200\n"
                            "LevelTileHeight 100\nBlockTileWidth 8\nBlockTileHeight 10\n"
                            "StartPosition \"0.5 0.25\"\n");
    // A tile of 4 units with cells of 0.5 gives 4 / 0.5 = 8 cells per tile, 1 / 0.5 = 2 cells per
    // unit and a half cell of 0.25.
    EXPECT_EQ(rules.gridCellsPerTile, 8);
    EXPECT_FLOAT_EQ(rules.gridCellsPerUnit, 2.0f);
    EXPECT_FLOAT_EQ(rules.halfGridCellWidth, 0.25f);
    EXPECT_FLOAT_EQ(rules.gridOffsetY, 0.25f);
    // Grid sizes count cells: 200 tiles * 8 = 1600 across the level and 10 * 8 = 80 down a block.
    // The blocks per level are 200 / 8 = 25 and 100 / 10 = 10.
    EXPECT_EQ(rules.levelGridWidth, 1600);
    EXPECT_EQ(rules.blockGridHeight, 80);
    EXPECT_EQ(rules.blocksPerLevelX, 25);
    EXPECT_EQ(rules.blocksPerLevelY, 10);
    // World sizes are tiles times TileSize: 200 * 4 = 800, half of 100 * 4 = 200, and 10 * 4 = 40
    // for a block.
    EXPECT_FLOAT_EQ(rules.levelWidth, 800.0f);
    EXPECT_FLOAT_EQ(rules.halfLevelHeight, 200.0f);
    EXPECT_FLOAT_EQ(rules.blockHeight, 40.0f);
    int column = 0;
    int row = 0;
    // StartPosition is a fraction of the level, so 0.5 * 200 gives column 100 and 0.25 * 100 gives
    // row 25.
    rules.getStartTile(column, row);
    EXPECT_EQ(column, 100);
    EXPECT_EQ(row, 25);
}

TEST_F(GameSystemTest, MissingDivisorsAreReportedAndLeaveTheDerivedSizesAtZero)
{
    quellmoor_test::CapturedLog log;
    GameRules& rules = read("TileSize 4\nLevelTileWidth 64\nLevelTileHeight 64\n");
    // GridSize and both block sizes are missing, yet they are reported together in a single
    // warning.
    EXPECT_EQ(log.warnings().count(), 1);
    EXPECT_EQ(rules.gridCellsPerTile, 0);
    EXPECT_EQ(rules.gridCellsPerUnit, 0.0f);
    EXPECT_EQ(rules.blocksPerLevelX, 0);
    // The level width needs no divisor, so it is still worked out: 64 * 4 = 256.
    EXPECT_FLOAT_EQ(rules.levelWidth, 256.0f);
}

TEST_F(GameSystemTest, NumbersThatSizeTablesAndLoopsAreClampedToTheirMaximum)
{
    struct Case {
        const char* keys;
        const char* warning;
    };
    // Each warning names the value read, the maximum and the value used instead. For GridSize the
    // limit is on the quotient, 4 / 1e-30 = 4e+30, which no int can hold, so it has to be applied
    // before the conversion to a whole number. The last case sits exactly on three maximums and
    // must stay silent, which a null warning stands for.
    const Case cases[] = {
        {"MaxLevel 2000000000\n",
         "Database entry GameSystem: MaxLevel 2000000000 is above its maximum 1000; 1000 is used\n"},
        {"MaxReputationLevel 2000000000\n",
         "Database entry GameSystem: MaxReputationLevel 2000000000 is above its maximum 1000; 1000 is used\n"},
        {"MaxXpLevelDiff 2000000000\n",
         "Database entry GameSystem: MaxXpLevelDiff 2000000000 is above its maximum 1000; 1000 is used\n"},
        {"LevelTileWidth 2000000000\n",
         "Database entry GameSystem: LevelTileWidth 2000000000 is above its maximum 4096; 4096 is used\n"},
        {"GridSize 1e-30\n", "GameSystem: 4e+30 grid cells along a tile is above its maximum 64; 64 is used\n"},
        {"MaxLevel 1000\nMaxReputationLevel 1000\nLevelTileWidth 4096\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Database::destroy();
        Database::create();
        // Made anew in each round, so the comparison below sees the warnings of this case alone.
        quellmoor_test::CapturedLog log;
        GameRules rules;
        // Later keys of the same name are not read: the case's key comes first.
        load(gameSystem(std::string(c.keys) + basicKeys));
        rules.loadGameSystem();
        // The whole list is compared, so a second warning for the same key would fail too.
        if (c.warning)
            EXPECT_EQ(log.warnings(), (Array<String>{c.warning}));
        else
            EXPECT_TRUE(log.warnings().empty());
        EXPECT_LE(rules.MaxLevel, GameRules::maxLevelCap);
        // Level 0 has a slot as well, so a MaxLevel clamped to 1000 gives 1001 values. The max
        // keeps the expected size at 1 should the level be negative.
        EXPECT_EQ(rules.XpMultEachLevel.count(), std::max(rules.MaxLevel, 0) + 1);
        EXPECT_EQ(rules.ReputationMultEachLevel.count(), std::max(rules.MaxReputationLevel, 0) + 1);
        EXPECT_LE(rules.MaxXpLevelDiff, GameRules::maxXpLevelDiffCap);
        EXPECT_LE(rules.LevelTileWidth, GameRules::maxTilesAlongLevel);
        EXPECT_LE(rules.gridCellsPerTile, GameRules::maxGridCellsPerTile);
        // The product must be built from the clamped factors. At both maximums it is 4096 * 64 =
        // 262144, well within an int.
        EXPECT_EQ(rules.levelGridWidth, rules.LevelTileWidth * rules.gridCellsPerTile);
    }
}

TEST_F(GameSystemTest, FillListsOfDifferentLengthsAreDropped)
{
    quellmoor_test::CapturedLog log;
    const std::string potions = "Flask\n{\n    Type Item\n}\nTonic\n{\n    Type Item\n    ItemLevel 6\n}\n";
    // The three lists belong together by index. Three sources and three targets against two
    // chances leave the third pair without a chance, and the lists are then emptied rather than
    // cut to the shortest.
    GameRules& rules = read(std::string(basicKeys) + "FillSource Flask\nFillSource Flask\nFillSource Flask\n"
                                                     "FillTarget Tonic\nFillTarget Tonic\nFillTarget Tonic\n"
                                                     "FillRemoveChance 0.5\nFillRemoveChance 0.5\n",
                            potions);
    EXPECT_TRUE(rules.FillSource.empty());
    EXPECT_TRUE(rules.FillTarget.empty());
    EXPECT_TRUE(rules.FillRemoveChance.empty());
    // The line is searched for among everything captured, since other lines may come before or
    // after it.
    bool logged = false;
    for (const auto& line : log.lines)
        logged |= line.kind == 'p' && line.text == "FillSource/FillTarget/FillRemoveChance don't match\n";
    EXPECT_TRUE(logged);
    // With the lists emptied, Flask no longer counts as fillable, although its entry exists.
    EXPECT_FALSE(rules.hasFillTarget(entry("Flask")));
}

TEST_F(GameSystemTest, FillTargetsKeepTheirItemLevelsAndUnknownNamesTheirPlace)
{
    const std::string potions = "Flask\n{\n    Type Item\n}\nTonic\n{\n    Type Item\n    ItemLevel 6\n}\n";
    // Nothing has no entry. Its slot is kept as a null target with item level 0, because removing
    // it would break the pairing by index with the second source and its chance of 0.25. Code that
    // walks FillTarget has to expect null.
    GameRules& rules = read(std::string(basicKeys) +
                                "FillSource Flask\nFillSource Flask\nFillTarget Tonic\nFillTarget Nothing\n"
                                "FillRemoveChance 0.5\nFillRemoveChance 0.25\n",
                            potions);
    ASSERT_EQ(rules.fillTargetItemLevels.count(), 2);
    EXPECT_EQ(rules.fillTargetItemLevels[0], 6);
    EXPECT_EQ(rules.fillTargetItemLevels[1], 0);
    EXPECT_EQ(rules.FillTarget[1], nullptr);
}

// The shipped core file loads, and gives the values the running systems
// divide by or order by.
TEST_F(GameSystemTest, StarterCoreContentIsSound)
{
    // The path starts at the source folder, so the working directory does not matter, and binary
    // mode leaves the line ends as they are.
    std::ifstream file(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/core.gdb", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    // Capturing starts before the load, so warnings from parsing the text count as well as those
    // from create.
    quellmoor_test::CapturedLog log;
    load(text.str(), 0, -1, "core.gdb");
    // The full create also runs the version check, so a core file with another version ends the
    // test program here instead of failing an assertion.
    GameRules::create();
    EXPECT_TRUE(log.warnings().empty());
    EXPECT_TRUE(log.errors().empty());
    const GameRules& r = rules();

    EXPECT_EQ(r.Version, GameRules::programVersion);
    EXPECT_GT(r.GridSize, 0.0f);
    EXPECT_GT(r.TileSize, 0.0f);
    EXPECT_GT(r.BlockTileWidth, 0);
    EXPECT_GT(r.BlockTileHeight, 0);
    // The number of blocks is a whole-number quotient, so a remainder would leave a strip of tiles
    // at the edge that belongs to no block.
    EXPECT_EQ(r.LevelTileWidth % r.BlockTileWidth, 0);
    EXPECT_EQ(r.LevelTileHeight % r.BlockTileHeight, 0);
    EXPECT_GE(r.MaxLevel, 1);
    EXPECT_GT(r.BaseXpNeededEachLevel, 0.0f);
    // Starts at 2 so that each level has one below to compare with. Equal values fail too, as XP
    // has to rise strictly.
    for (int level = 2; level <= r.MaxLevel; ++level)
        EXPECT_GT(r.getXpForLevel(level), r.getXpForLevel(level - 1)) << level;
    EXPECT_GE(r.MaxReputationLevel, 1);
    EXPECT_GT(r.BaseReputationNeededEachLevel, 0.0f);
    // These three checks together force the order sunrise start, sunrise end, sunset start, sunset
    // end.
    EXPECT_LT(r.SunriseStart, r.SunriseEnd);
    EXPECT_LT(r.SunriseEnd, r.SunsetStart);
    EXPECT_LT(r.SunsetStart, r.SunsetEnd);
    // A start position in the database is needed just when the level's own start is not used.
    EXPECT_TRUE(r.UseLevelStartPosition || r.getStartPosition().y > 0.0f);
    EXPECT_GT(r.TaxPeriod, 0.0f);
    EXPECT_GT(r.MinSellPercentPrice, 0);
    EXPECT_TRUE(r.UsesSaveGames);
    EXPECT_GT(r.MoneyChance, 0.0f);
    EXPECT_GT(r.MaxMoneyBase, r.MinMoneyBase);
    EXPECT_EQ(r.getDifficultyMonsterLevelStart(WorldDifficultyLevel::Normal), 1);
    EXPECT_GT(r.DifficultyHealthMult[int(WorldDifficultyLevel::Normal)], 0.0f);
    // Starts at 1, so the first trade route is left out of the check.
    for (int i = 1; i < tradeRouteCount; ++i)
        EXPECT_GT(r.TradeRoutes[i].IncreasePerHour, 0.0f) << i;
    // A misspelt colour name is read as None, so this catches typing errors in the rarity colours.
    for (int i = 0; i < itemRarityCount; ++i)
        EXPECT_NE(r.ItemColorType[i], ColorType::None) << i;
    EXPECT_FALSE(r.getFontName(FontType::Default).empty());
    EXPECT_FALSE(r.TextureNameUIBlack.empty());
    EXPECT_FALSE(r.TextureNameWhite.empty());
    // The shares of the item types have to add up to one whole, which means 100 in the percentages
    // of the file. The tolerance allows for rounding in the sum of floats.
    float armourShares = 0.0f;
    for (int i = 0; i < itemTypeCount; ++i)
        armourShares += r.getArmorPiecePercent(ItemType(i));
    EXPECT_NEAR(armourShares, 1.0f, 1e-4f);
    // A total of zero would mean that no personality with a spawn chance was loaded.
    EXPECT_GT(r.totalPersonalitySpawnChance, 0.0f);
}

}  // namespace
