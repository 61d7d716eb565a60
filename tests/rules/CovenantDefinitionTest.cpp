/*
 * Tests how covenant definitions are filled from database text and how their getters turn the
 * stored numbers into relations, chances, treaty values, starting stock and names. Tests of
 * loading build a RulesTestDatabase from inline text first, then either load one definition from
 * its entry or create the whole GameRules from it. Tests of pure arithmetic set the fields of a
 * default definition by hand and need no database. Rolls share random stream 0, so some tests
 * compare its state before and after a call, or reseed it, to pin down how many numbers a getter
 * draws. The last test loads the bundled covenant file and checks that its entries fit together.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Random.h"
#include "rules/CovenantDefinition.h"
#include "rules/CovenantTrait.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

using quellmoor_test::CapturedLog;
using quellmoor_test::RulesTestDatabase;

namespace {

// Looks the entry up through a static function, so the calling test must already have built its
// RulesTestDatabase. The name is the heading of an entry in that text.
CovenantDefinition loadDefinition(const char* name)
{
    CovenantDefinition def;
    def.setEntry(RulesTestDatabase::entry(name));
    return def;
}

// The state of random stream 0. Equal values before and after a call show that it drew nothing,
// and a changed value shows that it drew.
uint32_t stream0()
{
    return Random::getState(Random::table(), 0);
}

}  // namespace

TEST(CovenantDefinitionTest, EntryWithoutKeysGivesZeroesSizedArraysAndFlatLines)
{
    RulesTestDatabase db("Bare\n{\n Type Covenant\n}\n");
    const CovenantDefinition def = loadDefinition("Bare");

    // No key sets the name; it comes from the heading of the entry.
    EXPECT_EQ(def.Name, "Bare");
    EXPECT_EQ(def.ShortName, "");
    EXPECT_EQ(def.Color, ColorType::None);
    EXPECT_EQ(def.TimePerAdventure, 0.0f);
    EXPECT_EQ(def.MinComparisionGold, 0);
    // Index 3 is the last difficulty slot; a later test uses 4 as the first index outside the
    // array.
    EXPECT_EQ(def.RelationStartRaid[3], 0.0f);
    EXPECT_TRUE(def.MaxWarTime == Time());
    EXPECT_TRUE(def.LongRaidTime == Time());
    // The arrays have their full length even when no key fills them: 11 slots indexed by
    // CovenantTreaty and 6 by TradeRoute. Adding an enumerator to either means these lengths have
    // to change too.
    EXPECT_EQ(def.RelationChangeCancelledTreaty, Array<float>(11, 0.0f));
    EXPECT_EQ(def.AgreementBreakTreatyMult, Array<float>(11, 0.0f));
    EXPECT_EQ(def.RelationChangeTradeRouteStart, Array<float>(6, 0.0f));
    EXPECT_EQ(def.RelationChangeCancelledTradeRoute, Array<float>(6, 0.0f));
    EXPECT_EQ(def.RelationForTradeRoute, Array<float>(6, 0.0f));
    EXPECT_EQ(def.AgreementBreakTradeMult, Array<float>(6, 0.0f));
    EXPECT_TRUE(def.traitNames.empty());
    EXPECT_TRUE(def.baseStartItems.empty());
    EXPECT_TRUE(def.moodMaxValues.empty());
    EXPECT_TRUE(def.moodNames.empty());
    // A line without keys has to be 0 at both ends and in the middle, which catches a stray slope
    // as well as a stray intercept.
    for (float value : {0.0f, 50.0f, 100.0f}) {
        EXPECT_EQ(def.getDemandChance(value), 0.0f);
        EXPECT_EQ(def.getRumorChance(value), 0.0f);
    }
    // With no mood bands the search finds nothing and gives an empty name.
    EXPECT_EQ(def.getMoodName(10.0f), "");
}

// An array slot is filled from a key made of the array's name followed by the enumerator's name,
// so RelationForTradeRouteHuge fills the Huge slot of RelationForTradeRoute. Renaming an
// enumerator would therefore change which keys the data must use.
TEST(CovenantDefinitionTest, ReadsKeysThroughTheirEnumNamesAndMinutes)
{
    RulesTestDatabase db(R"(
Kind
{
    Type Covenant
    ShortName "Kin"
    Color forestgreen
    TimeBetweenSimilatedBattlesAverage 720
    RelationStartRaidVeryHard 25
    RelationForPeaceTreatyEasy 30
    RelationChangeCancelledTreatyAlliance -14
    AgreementBreakTreatyMultBreakTradeRoute 0.4
    RelationForTradeRouteHuge 76
    RelationChangeCancelledTradeRouteTiny -1
    MaxWarTime 1500
    MinimumTimeBetweenRaids 59
    MinComparisionGold 120
    RelationForNonAggresionPact 55
    StartingRelationKind 61
}
)");
    const CovenantDefinition def = loadDefinition("Kind");

    EXPECT_EQ(def.ShortName, "Kin");
    EXPECT_EQ(def.Color, ColorType::ForestGreen);
    EXPECT_EQ(def.TimeBetweenSimilatedBattles[int(CovenantDifficultyLevel::Average)], 720.0f);
    EXPECT_EQ(def.getRelationStartRaid(CovenantDifficultyLevel::VeryHard), 25.0f);
    EXPECT_EQ(def.getRelationForPeaceTreaty(CovenantDifficultyLevel::Easy), 30.0f);
    EXPECT_EQ(def.getRelationChangeCancelledTreaty(CovenantTreaty::Alliance), -14.0f);
    // The entry gives a value for Alliance alone, so a 0 here shows that the value went into one
    // slot and did not spread to its neighbours.
    EXPECT_EQ(def.getRelationChangeCancelledTreaty(CovenantTreaty::Peace), 0.0f);
    EXPECT_FLOAT_EQ(def.AgreementBreakTreatyMult[int(CovenantTreaty::BreakTradeRoute)], 0.4f);
    EXPECT_EQ(def.getRelationForTradeRoute(TradeRoute::Huge), 76.0f);
    EXPECT_EQ(def.getRelationChangeCancelledTradeRoute(TradeRoute::Tiny), -1.0f);
    // The key is spelled with a single s in Aggresion while the enumerator has two. The data
    // depends on the key's spelling, so the two can't be unified without changing the entries.
    EXPECT_EQ(def.getRelationForTreaty(CovenantTreaty::NonAggressionPact), 55.0f);
    // War has no threshold of its own, so the getter answers 0.
    EXPECT_EQ(def.getRelationForTreaty(CovenantTreaty::War), 0.0f);
    // Times are given in minutes: 1500 is 1440 for one day plus 60 for one hour, hence Time(1, 1,
    // 0, 0).
    EXPECT_TRUE(def.MaxWarTime == Time(1, 1, 0, 0.0f));
    EXPECT_EQ(def.MaxWarTime.days, 1);
    EXPECT_EQ(def.MaxWarTime.hours, 1);
    EXPECT_EQ(def.MinimumTimeBetweenRaids.minutes, 59);
    EXPECT_EQ(def.MinComparisionGold, 120);

    // Outside an array nothing is read past its end.
    EXPECT_EQ(def.getRelationForTradeRoute(TradeRoute(6)), 0.0f);
    // The casts make values that have no enumerator. 6 and 4 lie one past the last slot and -1
    // lies before the first, so both the upper and the lower bound are exercised.
    EXPECT_EQ(def.getRelationChangeCancelledTreaty(CovenantTreaty(-1)), 0.0f);
    EXPECT_EQ(def.getRelationStartRaid(CovenantDifficultyLevel(4)), 0.0f);
}

TEST(CovenantDefinitionTest, MalformedOrMissingValuesTakeTheDefaultAndLoadingGoesOn)
{
    RulesTestDatabase db(R"(
Odd
{
    Type Covenant
    TimePerAdventure lots
    MaxWarTime soon
    Color NoSuchColour
    NumTraits 3
    RelationForAlliance 80
}
)");
    // Has to exist before the load, or messages logged while the keys are read would be missed.
    CapturedLog log;
    const CovenantDefinition def = loadDefinition("Odd");

    EXPECT_EQ(def.TimePerAdventure, 0.0f);
    EXPECT_TRUE(def.MaxWarTime == Time());
    EXPECT_EQ(def.Color, ColorType::None);
    // NumTraits is a plain number of its own: the entry has no Trait line, yet it reads 3. For the
    // number of names actually listed, use getNumTraitNames.
    EXPECT_EQ(def.NumTraits, 3);
    // This key stands after the malformed ones, so a value here shows that a bad value costs its
    // own field and not the rest of the entry.
    EXPECT_EQ(def.RelationForAlliance, 80.0f);
    EXPECT_TRUE(log.errors().empty());
}

// Younger names Elder as its base and gives no Type itself. Traits and start items are gathered
// from both levels, while mood bands are taken from the nearest level that has them.
TEST(CovenantDefinitionTest, ListsAddUpAlongTheBaseChainButMoodBandsComeFromOneLevel)
{
    RulesTestDatabase db(R"(
Torch
{
    Type Item
}
Elder
{
    Type Covenant
    Trait TraitOld
    BaseStartItem Torch
    MoodMaxValue 50
    MoodName Cold
    MoodMaxValue 101
    MoodName Warm
}
Younger
{
    Base Elder
    Trait TraitNew
    Trait TraitBold
    BaseStartItem NoSuchItem
    MoodMaxValue 20
    MoodName Hostile
    MoodMaxValue 50
    MoodName Neutral
    MoodMaxValue 101
    MoodName Friendly
}
)");
    CapturedLog log;
    const CovenantDefinition def = loadDefinition("Younger");

    // The entry's own names come first, in the order written, and the base's follow.
    EXPECT_EQ(def.traitNames, (Array<String>{"TraitNew", "TraitBold", "TraitOld"}));
    EXPECT_EQ(def.getNumTraitNames(), 3);
    EXPECT_EQ(def.getTraitName(2), "TraitOld");
    EXPECT_EQ(def.getTraitName(3), "");

    // The unresolved item still takes a slot, so the count is 2 and not 1. Callers walking the
    // list must expect nullptr in the middle of it, not just past the end.
    ASSERT_EQ(def.getNumBaseStartItems(), 2);
    EXPECT_EQ(def.getBaseStartItem(0), nullptr);  // the name matched no entry
    EXPECT_EQ(def.getBaseStartItem(1), RulesTestDatabase::entry("Torch"));
    EXPECT_EQ(def.getBaseStartItem(2), nullptr);
    EXPECT_EQ(def.getBaseStartItem(-1), nullptr);
    // An assertion rather than an expectation, because the next line reads the first warning and
    // must not run on an empty list.
    ASSERT_EQ(log.warnings().count(), 1);
    EXPECT_NE(log.warnings()[0].find("NoSuchItem"), std::string::npos);

    // Joining both levels would give the maxima 20, 50, 101, 50, 101. That is no longer ascending,
    // and a search for the first match would never reach Elder's bands.
    EXPECT_EQ(def.moodNames, (Array<String>{"Hostile", "Neutral", "Friendly"}));
    EXPECT_EQ(def.moodMaxValues, (Array<float>{20.0f, 50.0f, 101.0f}));
}

TEST(CovenantDefinitionTest, MoodBandIsTheFirstWhoseMaximumIsAboveTheRelation)
{
    CovenantDefinition def;
    def.moodMaxValues = {20.0f, 50.0f, 101.0f};
    def.moodNames = {"Hostile", "Neutral", "Friendly"};
    EXPECT_EQ(def.getMoodName(-5.0f), "Hostile");
    EXPECT_EQ(def.getMoodName(20.0f), "Neutral");  // a band's maximum belongs to the next band
    EXPECT_EQ(def.getMoodName(49.9f), "Neutral");
    EXPECT_EQ(def.getMoodName(100.0f), "Friendly");
    // The last maximum is exclusive too, so 101 falls outside every band. That is why a list meant
    // to cover relations up to 100 ends at 101.
    EXPECT_EQ(def.getMoodName(101.0f), "");

    // Lists of different lengths: only the bands both give count.
    def.moodNames = {"Hostile"};
    // 30 is below the second maximum, 50, but that band has no name. The result is empty; it does
    // not fall back to Hostile.
    EXPECT_EQ(def.getMoodName(30.0f), "");
}

TEST(CovenantDefinitionTest, ChanceLinesAreClampedToTheirEndsOnTheValueOnly)
{
    RulesTestDatabase db(R"(
Lines
{
    Type Covenant
    DemandChanceStartX 0
    DemandChanceStartY 10
    DemandChanceEndX 100
    DemandChanceEndY 60
    TradeChanceStartX 40
    TradeChanceStartY 5
    TradeChanceEndX 40
    TradeChanceEndY 90
    GiftChanceStartX 100
    GiftChanceStartY 0
    GiftChanceEndX 0
    GiftChanceEndY 1
}
)");
    const CovenantDefinition def = loadDefinition("Lines");

    // Two points become a slope and an intercept: (60 - 10) / (100 - 0) = 0.5, and 10 - 0.5 x 0 =
    // 10.
    EXPECT_FLOAT_EQ(def.demandChance.slope, 0.5f);
    EXPECT_FLOAT_EQ(def.demandChance.intercept, 10.0f);
    // A value to look up and the demand chance expected there.
    struct Case {
        float value;
        float demand;
    };
    // 150 is first pulled back to 100 and gives 60, where the bare line would give 85. Likewise
    // -20 becomes 0 and gives 10, and 50 lies inside and gives 0.5 x 50 + 10 = 35.
    for (const Case& c : {Case{100.0f, 60.0f}, Case{150.0f, 60.0f}, Case{-20.0f, 10.0f}, Case{50.0f, 35.0f}})
        EXPECT_FLOAT_EQ(def.getDemandChance(c.value), c.demand) << "at " << c.value;

    // Equal x values: a flat line at 0 whatever the y values.
    EXPECT_EQ(def.tradeChance.slope, 0.0f);
    // Both points lie at x 40, so the slope would need a division by 0. Neither 5 nor 90 is used.
    EXPECT_EQ(def.getTradeChance(40.0f), 0.0f);

    // The points may be given right to left; the result itself is not clamped.
    EXPECT_FLOAT_EQ(def.getGiftChance(0.0f), 1.0f);
    // The slope is (1 - 0) / (0 - 100) = -0.01 and the intercept 1. The clamp must use the smaller
    // x as its lower end, whichever point holds it; otherwise 0 and 100 would not both keep their
    // own value.
    EXPECT_FLOAT_EQ(def.getGiftChance(100.0f), 0.0f);
    EXPECT_FLOAT_EQ(def.getRumorChance(70.0f), 0.0f);
}

TEST(CovenantDefinitionTest, EachRelationRollDrawsFromItsOwnPair)
{
    using Roll = float (CovenantDefinition::*)() const;
    // The part of the key names that tells the pairs apart, with the getter that should read that
    // pair.
    struct Case {
        const char* pair;
        Roll roll;
    };
    const Case cases[] = {
        {"NonAggression", &CovenantDefinition::getRelationChangeNonAggression},
        {"MutualProtection", &CovenantDefinition::getRelationChangeMutualProtection},
        {"Alliance", &CovenantDefinition::getRelationChangeAlliance},
        {"Normal", &CovenantDefinition::getRelationChangeNormal},
        {"EnemyOfFriend", &CovenantDefinition::getRelationChangeEnemyOfFriend},
        {"EnemyOfEnemy", &CovenantDefinition::getRelationChangeEnemyOfEnemy},
        {"FriendOfEnemy", &CovenantDefinition::getRelationChangeFriendOfEnemy},
        {"LongWar", &CovenantDefinition::getRelationChangeLongWar},
        {"WarStart", &CovenantDefinition::getRelationChangeWarStart},
        {"RaidStart", &CovenantDefinition::getRelationChangeRaidStart},
        {"DemandRejected", &CovenantDefinition::getRelationChangeDemandRejected},
        {"TradeIgnored", &CovenantDefinition::getRelationChangeTradeIgnored},
        {"WeakLifeStone", &CovenantDefinition::getRelationChangeWeakLifeStone},
        {"DemandOfFriend", &CovenantDefinition::getRelationChangeDemandOfFriend},
        {"TradeWithEnemy", &CovenantDefinition::getRelationChangeTradeWithEnemy},
        {"KilledEnemy", &CovenantDefinition::getRelationChangeKilledEnemy},
        {"KilledThreateningMonster", &CovenantDefinition::getRelationChangeKilledThreateningMonster},
        {"StartedRumor", &CovenantDefinition::getRelationChangeStartedRumor},
    };
    // Each pair gets its own value as both minimum and maximum, so a roll
    // that reads another pair's keys shows.
    std::string text = "Pairs\n{\n Type Covenant\n";
    // The table's rows take the numbers 1 to 18, well clear of the 101 to 104 used for the pairs
    // written out by hand below.
    int n = 1;
    for (const Case& c : cases) {
        text += " RelationChangeMin" + std::string(c.pair) + " " + std::to_string(n) + "\n";
        text += " RelationChangeMax" + std::string(c.pair) + " " + std::to_string(n) + "\n";
        ++n;
    }
    // These four pairs don't follow the RelationChangeMin and RelationChangeMax pattern, so the
    // loop can't write them. The last line also closes the entry.
    text += " MinDifficultyModifier 101\n MaxDifficultyModifier 101\n";
    text += " QuestXpMultMin 102\n QuestXpMultMax 102\n";
    text += " SharedRaidSuccessMinRelation 103\n SharedRaidSuccessMaxRelation 103\n";
    text += " SharedRaidFailureMinRelation 104\n SharedRaidFailureMaxRelation 104\n}\n";
    RulesTestDatabase db(text);
    const CovenantDefinition def = loadDefinition("Pairs");

    // Restarts the count so that the rows meet the same numbers they were given when the text was
    // built.
    n = 1;
    for (const Case& c : cases) {
        // Taken anew for each row, right before its roll, so the change seen afterwards belongs to
        // that roll alone.
        const uint32_t before = stream0();
        EXPECT_EQ((def.*c.roll)(), float(n)) << c.pair;
        // Because equal bounds still use up a number, changing a pair's values in the data does
        // not shift the rolls that follow on the stream.
        EXPECT_NE(stream0(), before) << c.pair << ": an equal pair still draws once";
        ++n;
    }
    EXPECT_EQ(def.getDifficultyModifier(), 101.0f);
    EXPECT_EQ(def.getQuestXpMult(), 102.0f);
    EXPECT_EQ(def.getSharedRaidSuccessRelationChange(), 103.0f);
    EXPECT_EQ(def.getSharedRaidFailureRelationChange(), 104.0f);
}

TEST(CovenantDefinitionTest, RollsStayInTheirRangeAndRepeatWithTheSameSeed)
{
    CovenantDefinition def;
    def.RelationChangeMinNormal = 5.0f;
    def.RelationChangeMaxNormal = -5.0f;  // reversed: (-5, 5]
    for (int i = 0; i < 200; ++i) {
        const float v = def.getRelationChangeNormal();
        // The roll starts at the minimum field and moves towards the maximum field without
        // reaching it. With 5 and -5 that makes 5 possible and -5 not, the mirror image of the
        // usual range.
        EXPECT_GT(v, -5.0f);
        EXPECT_LE(v, 5.0f);
    }

    def.RelationChangeMinWarStart = -30.0f;
    def.RelationChangeMaxWarStart = -20.0f;
    // Seeds stream 0, the one the rolls draw from. Two rolls are kept so that the replay checks
    // the sequence and not just its first number.
    Random::seed(0, 12345);
    const float first = def.getRelationChangeWarStart();
    const float second = def.getRelationChangeWarStart();
    Random::seed(0, 12345);
    EXPECT_EQ(def.getRelationChangeWarStart(), first);
    EXPECT_EQ(def.getRelationChangeWarStart(), second);
    EXPECT_GE(first, -30.0f);
    EXPECT_LT(first, -20.0f);
}

TEST(CovenantDefinitionTest, TreatyDemandAndTradeRouteValues)
{
    CovenantDefinition def;
    // Minimum and maximum are equal in these four pairs, so the result is exact and shows which
    // pair the treaty selected.
    def.RelationChangeMinSignedPeaceTreaty = 4.0f;
    def.RelationChangeMaxSignedPeaceTreaty = 4.0f;
    def.RelationChangeMinSignedAlliance = 9.0f;
    def.RelationChangeMaxSignedAlliance = 9.0f;
    def.RelationChangeMinSignedNonAggressionPact = 3.0f;
    def.RelationChangeMaxSignedNonAggressionPact = 3.0f;
    def.RelationChangeMinSignedMutualProtectionPact = 6.0f;
    def.RelationChangeMaxSignedMutualProtectionPact = 6.0f;
    EXPECT_EQ(def.getRelationChangeSignedTreaty(CovenantTreaty::Peace), 4.0f);
    EXPECT_EQ(def.getRelationChangeSignedTreaty(CovenantTreaty::NonAggressionPact), 3.0f);
    EXPECT_EQ(def.getRelationChangeSignedTreaty(CovenantTreaty::MutualProtectionPact), 6.0f);
    EXPECT_EQ(def.getRelationChangeSignedTreaty(CovenantTreaty::Alliance), 9.0f);
    // These treaties have no signing pair. They must give 0 without touching the stream, or asking
    // about them would change later rolls.
    for (CovenantTreaty other :
         {CovenantTreaty::None, CovenantTreaty::War, CovenantTreaty::Raid, CovenantTreaty::BreakTradeRoute}) {
        const uint32_t before = stream0();
        EXPECT_EQ(def.getRelationChangeSignedTreaty(other), 0.0f);
        EXPECT_EQ(stream0(), before) << "no draw for treaty " << int(other);
    }

    def.RelationChangeMinDemand = -4.0f;
    def.RelationChangeMaxDemand = 4.0f;
    const uint32_t before = stream0();
    // With false the pair is ignored and nothing is drawn, although the range -4 to 4 is set.
    EXPECT_EQ(def.getRelationChangeDemand(false), 0.0f);
    EXPECT_EQ(stream0(), before);
    const float rolled = def.getRelationChangeDemand(true);
    EXPECT_GE(rolled, -4.0f);
    EXPECT_LT(rolled, 4.0f);

    // Indexed by TradeRoute: Huge is slot 5 and holds 10, Small is slot 2 and holds 2. The
    // variance is a fraction of that value, so 0.2 gives 10 x 0.8 = 8 up to, but not including, 10
    // x 1.2 = 12.
    def.RelationChangeTradeRouteStart = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 10.0f};
    def.RelationChangeTradeRouteVariance = 0.2f;
    for (int i = 0; i < 50; ++i) {
        const float v = def.getRelationChangeTradeRouteStart(TradeRoute::Huge);
        EXPECT_GE(v, 8.0f);
        EXPECT_LT(v, 12.0f);
    }
    def.RelationChangeTradeRouteVariance = 0.0f;
    EXPECT_EQ(def.getRelationChangeTradeRouteStart(TradeRoute::Small), 2.0f);

    def.RaidChanceMultEnemyRaidingFriendTrade = 1.1f;
    def.RaidChanceMultEnemyRaidingFriendAlliance = 2.0f;
    def.RaidChanceMultEnemyBeingRaidedByFriendTrade = 1.2f;
    def.RaidChanceMultEnemyBeingRaidedByFriendMutualProtectionPact = 1.5f;
    EXPECT_EQ(def.getRaidChanceMultEnemyRaidingFriend(CovenantTreaty::Alliance), 2.0f);
    // Peace has no multiplier of its own here and gets the trade one, as None does in the second
    // getter below.
    EXPECT_EQ(def.getRaidChanceMultEnemyRaidingFriend(CovenantTreaty::Peace), 1.1f);
    EXPECT_EQ(def.getRaidChanceMultEnemyBeingRaidedByFriend(CovenantTreaty::MutualProtectionPact), 1.5f);
    EXPECT_EQ(def.getRaidChanceMultEnemyBeingRaidedByFriend(CovenantTreaty::None), 1.2f);
}

TEST(CovenantDefinitionTest, OfferItemChanceByTradeTypeAndKindOfOffer)
{
    CovenantDefinition def;
    // The fields get different numbers, so a wrong pick shows up as the number of the field that
    // was read by mistake.
    def.DemandChanceInfluence = 1;
    def.GiftChanceInfluence = 2;
    def.TradeChanceItem = 3;
    def.DemandChanceCrystals = 4;
    def.GiftChanceCrystals = 5;
    def.DemandChancePeace = 6;
    def.TradeChancePeace = 7;
    def.DemandChanceWar = 8;
    def.TradeChanceWar = 9;
    def.DemandChanceBreakTreaty = 10;
    def.TradeChanceBreakTreaty = 11;
    def.DemandChanceBreakTradeRoute = 12;
    def.TradeChanceBreakTradeRoute = 13;

    // One kind of offered item and the chance expected for it as a demand, a gift and a trade.
    struct Case {
        TradeType type;
        CovenantTreaty treaty;
        float demand, gift, trade;
    };
    const CovenantTreaty none = CovenantTreaty::None;
    // Item has a single chance for the three kinds of offer. Agreement is split further by treaty
    // and has no gift chance. The TradeRoute row passes Peace and still expects 0, since the
    // treaty counts for agreements alone.
    const Case cases[] = {
        {TradeType::Influence, none, 1, 2, 0},
        {TradeType::Item, none, 3, 3, 3},
        {TradeType::Crystals, none, 4, 5, 0},
        {TradeType::Agreement, CovenantTreaty::Peace, 6, 0, 7},
        {TradeType::Agreement, CovenantTreaty::War, 8, 0, 9},
        {TradeType::Agreement, CovenantTreaty::BreakTreaty, 10, 0, 11},
        {TradeType::Agreement, CovenantTreaty::BreakTradeRoute, 12, 0, 13},
        {TradeType::Agreement, CovenantTreaty::Alliance, 0, 0, 0},
        {TradeType::Gold, none, 0, 0, 0},
        {TradeType::TradeRoute, CovenantTreaty::Peace, 0, 0, 0},
        {TradeType(0), none, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // The first flag marks a demand and the second a gift; with both false the offer is a
        // trade.
        EXPECT_EQ(def.getOfferItemChance(true, false, c.type, c.treaty), c.demand);
        EXPECT_EQ(def.getOfferItemChance(true, true, c.type, c.treaty), c.demand);  // demand wins
        EXPECT_EQ(def.getOfferItemChance(false, true, c.type, c.treaty), c.gift);
        EXPECT_EQ(def.getOfferItemChance(false, false, c.type, c.treaty), c.trade);
    }
}

TEST(CovenantDefinitionTest, AdventureRelationAndStartingRecruitsAndRelics)
{
    CovenantDefinition def;
    def.RelationForAdventure = 40.0f;
    def.RelationForAdventureChangeHigherLevel = 5.0f;
    def.RelationForAdventureChangeLowerLevel = -15.0f;
    def.RelationForAdventureMin = 20.0f;
    // The second level is 2 above the first, so the higher-level change applies twice: 40 + 2 x 5
    // = 50. The other way round it is 40 - 2 x 15 = 10, which the minimum lifts to 20.
    EXPECT_EQ(def.getRelationForAdventure(3, 5), 50.0f);
    EXPECT_EQ(def.getRelationForAdventure(5, 3), 20.0f);  // 10 is below the minimum
    EXPECT_EQ(def.getRelationForAdventure(4, 4), 40.0f);

    def.StartNumRelicsPerLevel = 0.6f;
    EXPECT_EQ(def.getStartNumRelics(10), 4);  // floor 6, capped
    def.StartNumRelicsPerLevel = 0.5f;
    EXPECT_EQ(def.getStartNumRelics(10), 4);  // floor exactly 5
    EXPECT_EQ(def.getStartNumRelics(8), 4);
    // 3.5 is rounded down, and the cap of 4 does not come into play.
    EXPECT_EQ(def.getStartNumRelics(7), 3);
    EXPECT_EQ(def.getStartNumRelics(0), 0);

    def.StartRecruitMinLevelPercent = 0.6f;
    def.StartRecruitMaxLevelPercent = 0.6f;
    // 0.6 x 0 would be level 0; the result is never below 1.
    EXPECT_EQ(def.getStartRecruitLevel(0), 1);
    EXPECT_EQ(def.getStartRecruitLevel(10), 6);
    EXPECT_EQ(def.getStartRecruitLevel(9), 5);  // 5.4 rounds to 5
    // 1e30 x 1000 is far beyond what an int holds, and converting such a float is undefined in
    // C++. The value has to be limited before the conversion, not after.
    def.StartRecruitMaxLevelPercent = 1e30f;    // absurd data must not overflow
    for (int i = 0; i < 20; ++i)
        EXPECT_GE(def.getStartRecruitLevel(1000), 1);

    EXPECT_EQ(def.getWanderingRecruitChance(), 0.0f);
}

TEST(CovenantDefinitionTest, ValuesThatNeedTheGameRules)
{
    RulesTestDatabase db(R"(
GameSystemForCovenants overrides GameSystem
{
    MaxRecruits 5
    MinMoneyBase 10
    MaxMoneyBase 30
    MinMoneyPerLevel 2
    MaxMoneyPerLevel 4
    MoneyChance 0.5
    HardGoalEachLevel 1.5
    EasyGoalEachLevel 0.5
    MaxXpLevelDiff 5
}
Marsh
{
    Type Covenant
    StartingRelationHill 70
    StartNumRecruitsPerLevel 0.4
    StartMoneyDropsBase 20
    StartMoneyDropsPerLevel 4
    MinComparisionInfluenceNumKills 10
}
Hill
{
    Type Covenant
}
)");
    // Builds the rules from the database text, so it has to follow the construction of db.
    RulesTestDatabase::createRules();
    GameRules* rules = GameRules::instance();
    ASSERT_NE(rules, nullptr);
    ASSERT_EQ(rules->getNumCovenantDefinitions(), 2);
    // Definitions are found by name because their order in the rules is not something this test
    // relies on.
    const CovenantDefinition* marsh = rules->getCovenantDefinition(rules->getCovenantDefinitionIndex("Marsh"));
    const int hill = rules->getCovenantDefinitionIndex("Hill");
    ASSERT_NE(marsh, nullptr);

    // The key is StartingRelation followed by the other kind's name, so the index is turned into a
    // name through the game rules.
    EXPECT_EQ(marsh->getStartingRelation(hill), 70.0f);
    EXPECT_EQ(marsh->getStartingRelation(rules->getCovenantDefinitionIndex("Marsh")), 0.0f);  // not listed
    // Two fallbacks must be kept apart: a known kind without a key gives 0, while an index outside
    // the list, or a definition without an entry, gives the neutral 50.
    EXPECT_EQ(marsh->getStartingRelation(2), 50.0f);
    EXPECT_EQ(marsh->getStartingRelation(-1), 50.0f);
    CovenantDefinition withoutEntry;
    EXPECT_EQ(withoutEntry.getStartingRelation(hill), 50.0f);

    EXPECT_EQ(marsh->getStartNumRecruits(10), 4);
    EXPECT_EQ(marsh->getStartNumRecruits(30), 5);  // 12, capped by MaxRecruits

    // Expected drop at level 3: (20 + 2 x 3) x 0.5 = 13; (3 x 4 + 20) x 13 = 416.
    EXPECT_FLOAT_EQ(rules->getExpectedMoneyDrop(3), 13.0f);
    EXPECT_EQ(marsh->getStartMoney(3), 416);

    // floor(10 x the level-difference percent of level 1 against the level).
    EXPECT_EQ(marsh->getInfluenceComparisonKills(1), 1000);
    // The percent is used as a whole number: 100 at equal levels gives 10 x 100 = 1000, and one
    // level up or down gives 150 or 50, in line with the goal factors 1.5 and 0.5.
    EXPECT_EQ(marsh->getInfluenceComparisonKills(2), 1500);
    EXPECT_EQ(marsh->getInfluenceComparisonKills(0), 500);
}

// The bundled kinds and traits must hang together: every trait a kind names
// exists, every kind has a starting relation towards every kind, and the
// lists the operations walk in parallel have equal lengths.
TEST(CovenantDefinitionTest, StarterContentIsComplete)
{
    std::ifstream file(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/covenants.gdb");
    ASSERT_TRUE(file.good());
    std::stringstream content;
    content << file.rdbuf();
    // Stands before the database and the rules so that messages from both steps are caught.
    CapturedLog log;
    RulesTestDatabase db(content.str());
    RulesTestDatabase::createRules();
    const GameRules* rules = GameRules::instance();

    // The first message is read only when the check fails, as gtest skips the streamed part on
    // success, so an empty list is never indexed.
    EXPECT_TRUE(log.warnings().empty()) << log.warnings()[0];
    EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
    ASSERT_EQ(rules->getNumCovenantDefinitions(), 4);
    EXPECT_GE(rules->getCovenantDefinitionIndex("Human"), 0);
    ASSERT_GE(rules->getNumCovenantTraits(), 2);

    for (int i = 0; i < rules->getNumCovenantDefinitions(); ++i) {
        const CovenantDefinition* def = rules->getCovenantDefinition(i);
        SCOPED_TRACE(def->Name);
        EXPECT_FALSE(def->ShortName.empty());
        EXPECT_NE(def->Color, ColorType::None);
        EXPECT_GT(def->MaxRezTime, def->MinRezTime);
        EXPECT_GT(def->MaxWarTime.hours + def->MaxWarTime.days * 24, 0);
        // Slope plus intercept is the line's value at x = 1. A kind without demand keys would have
        // a flat line at 0 and fail here.
        EXPECT_GT(def->demandChance.slope + def->demandChance.intercept, 0.0f);
        EXPECT_FALSE(def->moodNames.empty());
        EXPECT_EQ(def->moodNames.count(), def->moodMaxValues.count());
        // The maxima must rise strictly. A band whose maximum is not above the one before it could
        // never be the first match, so its name would never appear.
        for (int k = 1; k < def->moodMaxValues.count(); ++k)
            EXPECT_LT(def->moodMaxValues[size_t(k - 1)], def->moodMaxValues[size_t(k)]);
        for (int t = 0; t < def->getNumTraitNames(); ++t)
            EXPECT_NE(rules->findCovenantTrait(def->getTraitName(t)), nullptr) << def->getTraitName(t);
        // The kind itself is included, so an entry also needs a starting relation towards its own
        // name. A forgotten key would otherwise go unnoticed and read as 0.
        for (int other = 0; other < rules->getNumCovenantDefinitions(); ++other) {
            const String key = "StartingRelation" + rules->getCovenantDefinition(other)->Name;
            EXPECT_TRUE(def->getEntry()->hasValue(key)) << key;
        }
    }
    for (int i = 0; i < rules->getNumCovenantTraits(); ++i) {
        const CovenantTrait* trait = rules->getCovenantTrait(i);
        // A trait's stored index has to equal its place in the list, or looking it up again by
        // that index would give another trait.
        EXPECT_EQ(trait->index, i);
        EXPECT_FALSE(trait->Name.empty());
        EXPECT_FALSE(trait->TextureName.empty());
        // A conflict is optional, but one that is named must have been resolved to a trait.
        if (trait->getEntry()->hasValue("ConflictingTrait")) {
            EXPECT_NE(trait->conflictingTrait, nullptr) << trait->Name;
        }
    }
}
