/*
 * Checks the number and text formulas of GameRules and its lookups and random draws. The first
 * fixture holds a plain GameRules whose constants each test sets by hand, so the expected results
 * can be worked out from the lines above them. The second loads a small definition text, with
 * extra GameSystem keys where a test needs them, and then creates the rules from it. Random
 * results are checked by range or by weights that leave few possible outcomes. Tests that change
 * the global grid or the running world put it back before their checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/Personality.h"
#include "covenants/CovenantBase.h"
#include "foundation/ColorSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "foundation/Stats.h"
#include "game/GameLinks.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "platform/TimerSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::GameRulesFixture;

// Formulas over constants set by hand; no database.
class GameRulesFormulasTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so constants set in one test do not
    // reach the next.
    GameRules rules;
};

TEST_F(GameRulesFormulasTest, ExperienceAndReputationCurves)
{
    rules.BaseXpNeededEachLevel = 100.5f;
    rules.MaxLevel = 4;
    // The index is the level, and the factors multiply up from level 2. Level 2 needs 100.5 x 2 =
    // 201 and level 3 needs 201 x 1.5 = 301.5, rounded up to 302. Entry 0 does not enter, and
    // entry 1 is 3 here so that using it by mistake would show.
    rules.XpMultEachLevel = {1.0f, 3.0f, 2.0f, 1.5f, 1.5f};
    EXPECT_EQ(rules.getXpForLevel(1), 101) << "ceil of the base: level 1's multiplier is not used";
    EXPECT_EQ(rules.getXpForLevel(2), 201);
    EXPECT_EQ(rules.getXpForLevel(3), 302);
    EXPECT_EQ(rules.getXpForLevel(9), rules.getXpForLevel(4)) << "capped at MaxLevel";

    rules.BaseReputationNeededEachLevel = 10.0f;
    rules.MaxReputationLevel = 2;
    // Reputation does use entry 1: level 1 needs 10 x 3 = 30 and level 2 needs 30 x 2 = 60. Level
    // 0 has no factor to apply and gives the bare base.
    rules.ReputationMultEachLevel = {1.0f, 3.0f, 2.0f};
    EXPECT_EQ(rules.getReputationForLevel(1), 30) << "the product starts at level 1";
    EXPECT_EQ(rules.getReputationForLevel(2), 60);
    EXPECT_EQ(rules.getReputationForLevel(0), 10);
}

TEST_F(GameRulesFormulasTest, TaxesCountTheExperienceThresholdsPassed)
{
    rules.BaseXpNeededEachLevel = 100.0f;
    rules.MaxLevel = 4;
    // The thresholds are running sums of what the levels need: 100, then 100 + 200, then 300 +
    // 400. MaxLevel itself adds no threshold, which is why influence of 100000 still counts three.
    rules.XpMultEachLevel = {1.0f, 1.0f, 2.0f, 2.0f, 2.0f};  // thresholds 100, 300, 700
    rules.TaxMult = 2.5f;
    const struct {
        // A threshold counts when the influence is above it, not equal to it. At 300 one is
        // passed, 1 x 2.5 = 2.5, cut to 2; at 301 two are passed, giving 5; at 701 three give 7.5,
        // cut to 7.
        int influence;
        int taxes;
    } cases[] = {{99, 0}, {100, 0}, {101, 2}, {300, 2}, {301, 5}, {700, 5}, {701, 7}, {100000, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(rules.getTaxesForInfluence(c.influence), c.taxes) << c.influence;
}

TEST_F(GameRulesFormulasTest, TotalSkillPointsSumTheLevelsFromTwo)
{
    rules.BaseSkillPointsPerLevel = 2;
    rules.SkillPointRaise = 1;
    rules.LevelsBetweenSkillPointRaises = 5;
    EXPECT_EQ(rules.getTotalSkillPointsForLevel(1), 0);
    // Five levels at 2 points make 10. The raise of 1 applies from level 5 on, so levels 5 and 6
    // add one point each.
    EXPECT_EQ(rules.getTotalSkillPointsForLevel(6), 2 * 5 + 2) << "levels 2..6, raises at 5 and 6";
    // An interval of 0 means no raises and must not be used as a divisor.
    rules.LevelsBetweenSkillPointRaises = 0;
    EXPECT_EQ(rules.getTotalSkillPointsForLevel(6), 10);
}

TEST_F(GameRulesFormulasTest, TradeRouteValueRampsToItsShareOfTheTaxes)
{
    // The three numbers are the start value, the largest share of the taxes and the rise per hour.
    rules.TradeRoutes[int(TradeRoute::Small)] = {10.0f, 0.5f, 20.0f};
    rules.TaxPeriod = 60.0f;
    // After one hour 10 + 20 = 30. After three hours 10 + 60 = 70 would exceed half of 100, so the
    // value stops at 50. Part hours count too: 45 minutes add 15.
    EXPECT_EQ(rules.getTradeRouteValue(100, TradeRoute::Small, Time(0, 1, 0, 0.0f)), 30);
    EXPECT_EQ(rules.getTradeRouteValue(100, TradeRoute::Small, Time(0, 3, 0, 0.0f)), 50);
    EXPECT_EQ(rules.getTradeRouteValue(100, TradeRoute::Small, Time(0, 0, 0, 0.0f)), 10);
    EXPECT_EQ(rules.getTradeRouteValue(100, TradeRoute::Small, Time(0, 0, 45, 0.0f)), 25);
    // With taxes of 1000 the limit is 500, and one day gives 10 + 24 x 20 = 490, just below it.
    EXPECT_EQ(rules.getTradeRouteValue(1000, TradeRoute::Small, Time(1, 0, 0, 0.0f)), 490);
    // 10 * 10 * 0.5 * (3600 / 60) / 20
    EXPECT_EQ(rules.getTradeRouteRampTotal(TradeRoute::Small), 150);
    EXPECT_EQ(rules.getTradeRouteRampTotal(TradeRoute::Huge), 0) << "no rise: no ramp";
    // 9 is no trade route, so the result is 0 even though taxes are given.
    EXPECT_EQ(rules.getTradeRouteValue(100, TradeRoute(9), Time()), 0);
}

// The shared formulas are covered with GameBase; these are the cases where
// the rules guard what the formulas leave open.
TEST_F(GameRulesFormulasTest, SharedFormulasGuardTheirOpenCases)
{
    // An either-hand item gets the primary hand, whose alternate is the secondary.
    EXPECT_EQ(GameRules::getEquipLocationForItemType(ItemType::HandEither), EquipedLocation::HandPrimary);
    // No armour against no reasonable value absorbs nothing (not 0 / 0).
    rules.ArmorReasonablePerLevel = 0.0f;
    rules.ArmorReasonableBase = 0.0f;
    rules.ArmorMaxPercent = 0.75f;
    EXPECT_EQ(rules.getArmorReduction(0, 1), 0.0f);
    // A negative attack against no defence cannot divide by zero.
    EXPECT_EQ(GameRules::getHitChance(-2, 0), 0.0f);
    // Prices at or beyond a threshold of 0 take the low end.
    rules.MinSellPercent = 0.2f;
    rules.MaxSellPercent = 0.4f;
    EXPECT_EQ(rules.getSellPercent(-5), 0.2f);
}

TEST_F(GameRulesFormulasTest, MoneyAndDraws)
{
    // At level 3 the per-level amounts count twice, for the levels above the first. The range is
    // then 2 + 2 x 1 = 4 to 6 + 2 x 3 = 12, the middle is 8, and the money chance of 0.5 makes the
    // expected money 4.
    rules.MinMoneyBase = 2.0f;
    rules.MaxMoneyBase = 6.0f;
    rules.MinMoneyPerLevel = 1.0f;
    rules.MaxMoneyPerLevel = 3.0f;
    rules.MoneyChance = 0.5f;
    rules.DonationMult = 3.0f;
    // Expected money 4 at level 3, times the donation multiplier.
    EXPECT_EQ(rules.getDonation(3), 12);

    // With no chance of debt, the negative minimum factor must not lead to negative money, so the
    // loop expects 0 as the lower end. The upper end is the largest factor times the expected
    // money, 4 x 4 = 16.
    rules.NpcStartingMoneyDebtChance = 0.0f;
    rules.NpcStartingMoneyMinMult = -5.0f;
    rules.NpcStartingMoneyMaxMult = 4.0f;
    rules.InitDurabilityMin = 0.5f;
    rules.InitDurabilityMax = 1.0f;
    rules.RumorCostPerLevel[int(RumorPlanning::Planned)] = 2.5f;
    // The draws are random, so the loop checks limits and not exact values.
    for (int i = 0; i < 200; ++i) {
        const float money = rules.getNpcStartingMoney(3);
        EXPECT_GE(money, 0.0f);
        EXPECT_LE(money, 4.0f * 4.0f);
        // The money chance does not enter this amount: a drop stays between 4 and 12 and is not 0
        // half of the time.
        const int drop = rules.getRandomMoneyDrop(3);
        EXPECT_GE(drop, 4);
        EXPECT_LE(drop, 12);
        // Half of 41 is 20.5 and the lowest result is 21, so the part is rounded up.
        const int durability = rules.getInitialDurability(41);
        EXPECT_GE(durability, 21);
        EXPECT_LE(durability, 41);
    }
    // Three levels at 2.5 make 7.5, which comes out as 8.
    EXPECT_EQ(rules.getRumorCost(RumorPlanning::Planned, 3), 8);
    EXPECT_FLOAT_EQ(rules.getDeathScoreMult(0), 1.0f) << "beyond an empty list";
    rules.DeathScoreMult = {0.5f};
    EXPECT_FLOAT_EQ(rules.getDeathScoreMult(0), 0.5f);
    EXPECT_FLOAT_EQ(rules.getDeathScoreMult(1), 1.0f);
}

TEST_F(GameRulesFormulasTest, IdentifyCostsChargeOnlyUnidentifiedItems)
{
    // getGame has to be overridden before the class can be built, and null is enough here because
    // the price is already set in the item.
    struct Item : ItemBase {
        GameBase* getGame() const override { return nullptr; }
    };
    struct Inventory : InventoryBase {
        void setOwner(InventoryOwner*) override {}
        InventoryOwner* getOwner() const override { return nullptr; }
        ItemBase* createItem() override { return new Item; }
        GameBase* getGame() const override { return nullptr; }
    };
    // Priced at 500 (the value cache), with a prefix when magic.
    auto makeItem = [](bool magic) {
        Item* item = new Item;
        item->value = 500;
        item->prefixCount = magic ? 1 : 0;
        return item;
    };

    // Both percentages fall as the price rises towards 1000. At 500 each is half way: 0.375
    // between 0.5 and 0.25 for selling, and 0.25 between 0.375 and 0.125 for identifying.
    rules.MinSellPercent = 0.25f;
    rules.MaxSellPercent = 0.5f;
    rules.MinSellPercentPrice = 1000;
    rules.MinIdentifyCostPercent = 0.125f;
    rules.MaxIdentifyCostPercent = 0.375f;
    std::unique_ptr<Item> magic(makeItem(true));
    // Half way down both lines: 0.375 x 500 x 0.25 = 46.875, rounded up.
    EXPECT_EQ(rules.getIdentifyCost(magic.get()), 47);
    std::unique_ptr<Item> plain(makeItem(false));
    // An item without a prefix here is not magic, so there is nothing to identify and the cost is
    // 0.
    EXPECT_EQ(rules.getIdentifyCost(plain.get()), 0);
    EXPECT_EQ(rules.getIdentifyCost(nullptr), 0);

    Inventory inventory;
    // A group needs its slots before an item can be placed in it, so each setNumSlots comes ahead
    // of its setItem.
    inventory.setNumSlots(6, 1);
    inventory.setItem(6, 0, makeItem(true));  // the stash is not counted
    inventory.setNumSlots(0, 3);
    inventory.setItem(0, 0, makeItem(true));
    inventory.setItem(0, 2, makeItem(false));
    inventory.setNumSlots(2, 1);
    inventory.setItem(2, 0, makeItem(true));
    // A redirected group shows items it does not own.
    std::unique_ptr<Item> shown(makeItem(true));
    inventory.setNumSlots(3, 1);
    inventory.setItem(3, 0, shown.get());
    inventory.redirectGroup(3);
    // Two items are charged, the magic ones in groups 0 and 2, at 47 each. The plain item adds 0,
    // and neither the stash in group 6 nor the redirected group 3 counts.
    EXPECT_EQ(rules.getIdentifyAllCost(&inventory), 94);
    EXPECT_EQ(rules.getIdentifyAllCost(nullptr), 0);
}

TEST_F(GameRulesFormulasTest, TreatyTradeRouteAndCovenantTexts)
{
    rules.TreatyColor[int(CovenantTreaty::Peace)] = ColorType::Green;
    const String pop = ColorSystem::getColorCode(ColorType::Pop);
    // The text is the colour code, the name as a $$ key, and then the Pop code that ends the
    // colour.
    EXPECT_EQ(rules.getTreatyText(CovenantTreaty::Peace),
              ColorSystem::getColorCode(ColorType::Green) + "$$TreatyPeace$$" + pop);
    EXPECT_EQ(rules.getTreatyDescription(CovenantTreaty::Peace),
              rules.getTreatyText(CovenantTreaty::Peace) + "\n\n$$TreatyPeaceDesc$$");
    // Raid has no description key, but the two line breaks after its name remain.
    EXPECT_EQ(rules.getTreatyDescription(CovenantTreaty::Raid), rules.getTreatyText(CovenantTreaty::Raid) + "\n\n");

    rules.TradeRouteColor[int(TradeRoute::Large)] = ColorType::Gold;
    // These three values show the formats used below: 32 without decimals, 0.45 as 45%, and 10
    // with one decimal.
    rules.TradeRoutes[int(TradeRoute::Large)] = {32.0f, 0.45f, 10.0f};
    EXPECT_EQ(rules.getTradeRouteDescription(TradeRoute::Large),
              ColorSystem::getColorCode(ColorType::Gold) + "$$TradeRouteLarge$$" + pop +
                  " Trade Route\n\nStart value: 32 Taxes\nMax value: 45% of Base Taxes\nIncrease Per Hour: 10.0\n");

    // Without a definition a covenant is white and its short name is its own name.
    struct Town : CovenantBase {
        bool playerControlled() const override { return player; }
        // Switches between the two ways a name is shown: wrapped in $$ as a key when false, and as
        // typed when true.
        bool player = false;
    } town;
    town.name = "CovenantFenwardens";
    const String white = ColorSystem::getColorCode(ColorType(0));
    EXPECT_EQ(rules.getCovenantNameText(&town), white + "$$CovenantFenwardens$$" + pop);
    town.player = true;
    town.name = "Mirela's Band";
    EXPECT_EQ(rules.getCovenantNameText(&town), white + "Mirela's Band" + pop);
    EXPECT_EQ(rules.getCovenantShortNameText(&town), white + "Mirela's Band" + pop);
    // No covenant gives a text that is fully empty, without even the colour codes.
    EXPECT_EQ(rules.getCovenantNameText(nullptr), "");
}

TEST_F(GameRulesFormulasTest, ItemNamesOfPlainKindsAreWhite)
{
    // Only Rare gets a colour, and the three calls below all ask for Rare, so a difference between
    // them comes from the item type. The potion stays white; the hand item and Other take the
    // rarity colour.
    rules.ItemColor[int(ItemRarity::Rare)] = ColorSystem::getColorCode(ColorType::Blue);
    const String white = ColorSystem::getColorCode(ColorType::White);
    const String blue = ColorSystem::getColorCode(ColorType::Blue);
    EXPECT_EQ(rules.getItemNameColor(ItemRarity::Rare, ItemType::Potion, nullptr), white);
    EXPECT_EQ(rules.getItemNameColor(ItemRarity::Rare, ItemType::HandPrimary, nullptr), blue);
    EXPECT_EQ(rules.getItemNameColor(ItemRarity::Rare, ItemType::Other, nullptr), blue);
}

// Lookups and draws over a loaded database.
class GameRulesLookupTest : public GameRulesFixture {
protected:
    // The extra keys are placed inside the GameSystem block, after the basic ones. Entries that a
    // test loads itself must be in the database before this call, because the rules are created at
    // its end.
    void create(const std::string& more = "")
    {
        // WolfAlpha takes its archetype and the levels 1 to 5 from Wolf and differs just in
        // rarity. ClassWarrior has Warrior as its display name, which lets tests tell the two
        // kinds of class lookup apart.
        load(gameSystem(std::string(basicKeys) + more) + R"(
SkillSlash
{
    Type Skill
}
TreeBlades
{
    Type SkillTree
}
ChatGreeting
{
    Type NpcChat
}
TraitBrave
{
    Type CovenantTrait
}
ClassWarrior
{
    Type Class
    Name Warrior
}
Calm
{
    Type Personality
    SpawnChance 1
    IncompatiblePersonality Fiery
}
Fiery
{
    Type Personality
    SpawnChance 1
}
Beast
{
    Type MonsterArchetype
    Class ClassWarrior
    InitChance 1
    SpawnChance 1
    XpMult 1.5
}
Wolf
{
    Type MonsterType
    Archetype Beast
    Rarity Normal
    MinLevel 1
    MaxLevel 5
}
WolfAlpha
{
    Base Wolf
    Rarity Unique
}
Flask
{
    Type Item
}
TonicWeak
{
    Type Item
    ItemLevel 3
}
TonicStrong
{
    Type Item
    ItemLevel 7
}
)");
        GameRules::create();
    }
};

TEST_F(GameRulesLookupTest, ExactAndCaseIgnoringNameLookups)
{
    create();
    // The first four kinds are found whatever the case of the letters; the last four need the
    // exact name.
    const struct {
        const char* what;
        bool exactFound;
        bool otherCaseFound;
    } cases[] = {
        {"skill", true, true},           {"class", true, true},       {"monster type", true, true},
        {"personality", true, true},     {"skill tree", true, false}, {"npc chat", true, false},
        {"covenant trait", true, false}, {"archetype", true, false},
    };
    // A kind that matches none of the tests is looked up as an archetype, so a misspelt label in
    // the table would not be noticed here.
    auto find = [&](const std::string& what, const String& name) -> bool {
        if (what == "skill")
            return rules().findSkill(name) != nullptr;
        if (what == "class")
            return rules().findClass(name) != nullptr;
        if (what == "monster type")
            return rules().findMonsterType(name) != nullptr;
        if (what == "personality")
            return rules().findPersonality(name) != nullptr;
        if (what == "skill tree")
            return rules().findSkillTree(name) != nullptr;
        if (what == "npc chat")
            return rules().findNpcChat(name) != nullptr;
        if (what == "covenant trait")
            return rules().findCovenantTrait(name) != nullptr;
        return rules().findMonsterArchetype(name) != nullptr;
    };
    // Rows must keep the order of the cases above, because the loop uses one index for both. The
    // first column is the exact name, the second the same name in other case.
    const char* names[][2] = {{"SkillSlash", "skillslash"},
                              {"ClassWarrior", "CLASSWARRIOR"},
                              {"Wolf", "wOLF"},
                              {"Calm", "calm"},
                              {"TreeBlades", "treeblades"},
                              {"ChatGreeting", "chatgreeting"},
                              {"TraitBrave", "traitbrave"},
                              {"Beast", "beast"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(find(cases[i].what, names[i][0]), cases[i].exactFound) << cases[i].what;
        EXPECT_EQ(find(cases[i].what, names[i][1]), cases[i].otherCaseFound) << cases[i].what;
    }
    EXPECT_EQ(rules().getSkillIndex("NoSkill"), -1);
    EXPECT_EQ(rules().getClassIndex("NoClass"), 0) << "an unknown class name gives class 0";
    EXPECT_EQ(rules().getClassIndexByDisplayName("warrior"), 0);
    EXPECT_EQ(rules().findClassByDisplayName("warrior"), rules().getClass(0));
    EXPECT_EQ(rules().getClassDisplayName(0, true), "Warrior");
    // The database has a single class, so index 4 is out of range and gives an empty text.
    EXPECT_EQ(rules().getClassDisplayName(4, true), "");
    EXPECT_EQ(rules().findPersonality(""), nullptr);
    EXPECT_EQ(rules().getSkill(1), nullptr);
    EXPECT_EQ(rules().getMonsterType(-1), nullptr);
}

TEST_F(GameRulesLookupTest, PersonalityDrawsAvoidIncompatibleOnes)
{
    create();
    const Array<Personality*> noneYet;
    Personality* calm = rules().findPersonality("Calm");
    Personality* fiery = rules().findPersonality("Fiery");
    ASSERT_NE(calm, nullptr);
    ASSERT_NE(fiery, nullptr);
    bool sawCalm = false;
    bool sawFiery = false;
    // Both have a spawn chance of 1, so with 100 draws it is practically impossible for one of
    // them to be missed.
    for (int i = 0; i < 100; ++i) {
        Personality* picked = rules().pickPersonality(noneYet);
        sawCalm |= picked == calm;
        sawFiery |= picked == fiery;
    }
    EXPECT_TRUE(sawCalm && sawFiery);
    // Calm lists Fiery, so with either present the other is never drawn.
    const Array<Personality*> withCalm = {calm};
    for (int i = 0; i < 20; ++i) {
        Personality* picked = rules().pickPersonality(withCalm);
        EXPECT_TRUE(picked == nullptr || picked == calm);
    }
    const Array<Personality*> both = {calm, fiery};
    EXPECT_EQ(rules().pickPersonality(both), nullptr) << "every draw is incompatible";
}

TEST_F(GameRulesLookupTest, QuestDrawsFollowTheirWeights)
{
    // The quests go into sub-database 1 ahead of create, which fills number 0 and then builds the
    // rules over both. The two derived quests set RandomQuestChance to 0 because they would
    // otherwise inherit the 1 of QuestHunt.
    load(R"(
QuestHunt
{
    Type Quest
    QuestType KillMonsters
    RandomQuestChance 1
}
QuestHuntAtNight
{
    Base QuestHunt
    RandomQuestChance 0
    RandomEventChance 2
    VariantChance 1
}
QuestHuntInRain
{
    Base QuestHunt
    RandomQuestChance 0
    VariantChance 0
}
)",
         1, -1, "quests.gdb");
    // Repeated keys form lists that belong together by position: Sinkhole has level 2 and Geyser
    // has level 3.
    create("EarthquakeWeaknessHazardName Sinkhole\nEarthquakeWeaknessHazardLevel 2\n"
           "EarthquakeWeaknessHazardChance 1\nEarthquakeWeaknessHazardName Geyser\n"
           "EarthquakeWeaknessHazardLevel 3\nEarthquakeWeaknessHazardChance 1\n");
    EXPECT_FLOAT_EQ(rules().totalRandomQuestChance, 1.0f);
    // Three quests share the type KillMonsters, two of them by inheritance, and the lookup gives
    // the one they are based on.
    EXPECT_EQ(rules().findQuestDefinitionByType(QuestType::KillMonsters),
              rules().getQuestDefinitionOfEntry(entry("QuestHunt")));
    const Array<DatabaseEntry*> extras = {entry("Flask"), entry("TonicWeak")};
    // The weights match the extras by position. Flask has 0 and is never drawn; the sum, 0 + 3, is
    // passed along as the last argument of the draw.
    const Array<float> weights = {0.0f, 3.0f};
    const Array<DatabaseEntry*> noExtras;
    const Array<float> noWeights;
    for (int i = 0; i < 50; ++i) {
        // Only QuestHunt has a quest chance, only QuestHuntAtNight an event chance.
        EXPECT_EQ(rules().pickRandomQuestEntry(noExtras, noWeights, 0.0f), entry("QuestHunt"));
        EXPECT_EQ(rules().pickRandomEventEntry(noExtras, noWeights, 0.0f), entry("QuestHuntAtNight"));
        const DatabaseEntry* drawn = rules().pickRandomQuestEntry(extras, weights, 3.0f);
        EXPECT_TRUE(drawn == entry("TonicWeak") || drawn == entry("QuestHunt"));
        // The one variant of QuestHunt with a chance.
        EXPECT_EQ(rules().pickQuestVariant(entry("QuestHunt")), entry("QuestHuntAtNight"));
        // The level has to match, so Sinkhole with level 2 is no candidate for 3, and level 9
        // below finds nothing.
        EXPECT_EQ(rules().pickEarthquakeWeaknessHazard(3), "Geyser");
    }
    EXPECT_EQ(rules().pickQuestVariant(entry("QuestHuntAtNight")), nullptr);
    EXPECT_EQ(rules().pickQuestVariant(entry("Flask")), nullptr);
    EXPECT_EQ(rules().pickEarthquakeWeaknessHazard(9), "");
    EXPECT_EQ(rules().getRandomWonGameText(), "");
}

TEST_F(GameRulesLookupTest, FillTargetIsTheNearestLevelAndTiesKeepTheEarlierRule)
{
    // The nth source, target and chance form one rule, so Flask leads to TonicWeak with 0.25 and
    // to TonicStrong with 0.75.
    create("FillSource Flask\nFillSource Flask\nFillTarget TonicWeak\nFillTarget TonicStrong\n"
           "FillRemoveChance 0.25\nFillRemoveChance 0.75\n");
    float chance = -1.0f;
    // The targets have item levels 3 and 7. Level 5 is 2 away from both, so the first rule wins;
    // level 6 is 3 away from one and 1 from the other, so the second wins.
    EXPECT_EQ(rules().getFillTarget(entry("Flask"), 5, chance), entry("TonicWeak"));
    EXPECT_FLOAT_EQ(chance, 0.25f);
    EXPECT_EQ(rules().getFillTarget(entry("Flask"), 6, chance), entry("TonicStrong"));
    EXPECT_FLOAT_EQ(chance, 0.75f);
    chance = -1.0f;
    // TonicWeak appears as a target but not as a source, so no rule applies to it.
    EXPECT_EQ(rules().getFillTarget(entry("TonicWeak"), 5, chance), nullptr);
    EXPECT_FLOAT_EQ(chance, -1.0f) << "untouched without a rule";
    EXPECT_TRUE(rules().hasFillTarget(entry("Flask")));
    EXPECT_FALSE(rules().hasFillTarget(nullptr));
}

TEST_F(GameRulesLookupTest, RecordedMonsterRatesTheRecordedTypeAndLevels)
{
    create("HardGoalEachLevel 1.5\nEasyGoalEachLevel 0.5\nMaxXpLevelDiff 5\n");
    const MonsterType* wolf = rules().findMonsterType("Wolf");
    ASSERT_NE(wolf, nullptr);
    Stats stats;
    // The slots must exist before recordMonster writes, starting at the index given as its last
    // argument.
    stats.setCount(10);
    rules().recordMonster(wolf, 6, 1, 4, stats, 2);
    // The entry id is stored, not a pointer, so the rating has to find the type again from that
    // number.
    EXPECT_EQ(stats.getStat(2), wolf->getEntryId());
    // Flag set: own level 4 against 6 + 1 = 7, so 1.5^3 * 100 * 1.5.
    EXPECT_EQ(rules().getRecordedMonsterRating(stats, 2, true), int(std::floor(1.5f * 1.5f * 1.5f * 100.0f * 1.5f)));
    // Flag clear: own level 1 against 7, capped at 5 steps.
    EXPECT_EQ(rules().getRecordedMonsterRating(stats, 2, false),
              int(std::floor(1.5f * 1.5f * 1.5f * 1.5f * 1.5f * 100.0f * 1.5f)));
    rules().recordMonster(nullptr, 1, 1, 1, stats, 5);
    // Without a monster type the id slot holds -1, and the rating of such a record is 0.
    EXPECT_EQ(stats.getStat(5), -1);
    EXPECT_EQ(rules().getRecordedMonsterRating(stats, 5, true), 0);
}

TEST_F(GameRulesLookupTest, MonsterTypeEntriesLeadToTheirArchetypeEntries)
{
    create();
    EXPECT_EQ(rules().getArchetypeEntryOfMonsterType(entry("Wolf")->getId()), entry("Beast"));
    EXPECT_EQ(rules().getMonsterTypeByEntryId(entry("Wolf")->getId()), rules().findMonsterType("Wolf"));
    // Flask is a real entry but no monster type, so its id leads to no archetype, just as the
    // invalid id -1 does.
    EXPECT_EQ(rules().getArchetypeEntryOfMonsterType(entry("Flask")->getId()), nullptr);
    EXPECT_EQ(rules().getArchetypeEntryOfMonsterType(-1), nullptr);
    EXPECT_EQ(rules().countMonsterTypesAtLevel(3, 0), 1) << "the unique is not a kind-0 type";
    EXPECT_EQ(rules().countMonsterTypesAtLevel(3, 5), 1);
    // Level 9 is outside the range 1 to 5 that both types share.
    EXPECT_EQ(rules().countMonsterTypesAtLevel(9, 1), 0);
    // The arguments are level, position and kind, so the kind stands third here but second in the
    // count above. Positions start at 0, and with one type of kind 5 position 1 gives null.
    EXPECT_EQ(rules().getNthMonsterTypeAtLevel(3, 0, 5), rules().findMonsterType("WolfAlpha"));
    EXPECT_EQ(rules().getNthMonsterTypeAtLevel(3, 1, 5), nullptr);
}

TEST_F(GameRulesLookupTest, StartPositionIsTheRowAboveTheStartTileSnappedToTheGrid)
{
    create("StartPosition \"0.5 0.5\"\n");
    // The grid is global, so it is saved here and restored before the checks; otherwise later
    // tests would run with this cell size and level size.
    const WorldGrid saved = worldGrid();
    worldGrid().setCell(1.0f, 1.0f, 0.5f);
    worldGrid().levelWidth = rules().levelWidth;
    worldGrid().levelHeight = rules().levelHeight;
    // 8 by 8 tiles of 4 units: start tile (4, 4), position (16, 12), then
    // onto the grid cell centres of offset 0.5.
    const Position start = rules().getStartPosition();
    worldGrid() = saved;
    EXPECT_EQ(start.level, 0);
    // The start tile is 0.5 x 8 = 4 in both directions, so x is 4 x 4 = 16. One row up, y is 3 x 4
    // = 12, and the grid moves both by 0.5.
    EXPECT_FLOAT_EQ(start.x, 16.5f);
    EXPECT_FLOAT_EQ(start.y, 12.5f);
}

TEST_F(GameRulesLookupTest, LevelStartPositionComesFromTheRunningWorld)
{
    create("UseLevelStartPosition 1\n");
    struct TownWorld : QuietWorld {
        Vector2 getAreaPosition(int level, const String& name) const override
        {
            // Just the unnamed area on level 0 has a position. A request for another level or name
            // gets -1, -1 and would fail the checks below.
            return level == 0 && name.length() == 0 ? Vector2(40.5f, 20.5f) : Vector2(-1.0f, -1.0f);
        }
    };
    // Static, so the lambda can use it without a capture and still be passed as a plain function.
    static TownWorld town;
    setRunningWorldLookup([]() -> WorldAccess* { return &town; });
    const Position start = rules().getStartPosition();
    // Cleared before the checks, so the lookup does not stay behind for other tests.
    setRunningWorldLookup(nullptr);
    // The area's start, put on the grid like every start position.
    Position expected(0, Vector2(40.5f, 20.5f));
    // Uses the same snapping as the rules, so the expected value holds for whatever grid is set at
    // this point.
    expected.snapToGrid();
    EXPECT_EQ(start.level, 0);
    EXPECT_FLOAT_EQ(start.x, expected.x);
    EXPECT_FLOAT_EQ(start.y, expected.y);
    EXPECT_GT(start.x, 30.0f) << "not the origin";
}

}  // namespace
