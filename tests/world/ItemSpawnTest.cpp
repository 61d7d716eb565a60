// Random items: rarity chances carried upward, item levels, counts, money
// piles and drops into loot or onto the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "foundation/DatabaseEntry.h"
#include "tests/world/SpawnTestSupport.h"

namespace quellmoor_test {
namespace {

class ItemSpawnTest : public SpawnFixture {
protected:
    void setChances(std::initializer_list<int> chances)
    {
        std::fill(std::begin(spawn.ItemRarityChance), std::end(spawn.ItemRarityChance), 0);
        int i = 0;
        for (int c : chances)
            spawn.ItemRarityChance[i++] = c;
    }
};

TEST_F(ItemSpawnTest, RarityBonusFillsCommonFirstAndCarriesItsExcessUpward)
{
    struct Case {
        int bonus;
        std::initializer_list<int> chances;
        float expected[4];  // Common .. VeryRare
    };
    const Case cases[] = {
        {0, {0, 50, 20, 10, 5}, {50, 20, 10, 5}},
        {100, {0, 50, 20, 10, 5}, {75, 20 * 100.0f / 75, 10, 5}},  // 50 x 2 caps at 75; 4/3 carries on
        {300, {0, 50, 30, 10, 5}, {75, 75, 10 * 80.0f / 75, 5}},   // 200/75 lifts Uncommon to 80: 80/75 on
        {-50, {0, 50, 20, 10, 5}, {25, 20, 10, 5}},                // a malus only lowers Common
        {100, {0, 90, 20, 10, 5}, {90, 20 * 2.0f, 10, 5}},         // a chance above 75 is its own cap
    };
    for (const Case& c : cases) {
        setChances(c.chances);
        float chances[itemRarityCount];
        spawn.getItemRarityChances(c.bonus, chances);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(chances[i + 1], c.expected[i], 1e-3f) << "bonus " << c.bonus << " rarity " << i + 1;
    }
}

TEST_F(ItemSpawnTest, RarityRollsStepUpAndHonourTheirBounds)
{
    setChances({0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(spawn.rollItemRarity(1000, ItemRarity::Normal, ItemRarity::Legendary), ItemRarity::Normal);
    setChances({0, 100, 100, 0, 100});
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(spawn.rollItemRarity(0, ItemRarity::Normal, ItemRarity::Legendary), ItemRarity::Uncommon);
    const uint32_t before = Random::getState(Random::table(), 0);
    EXPECT_EQ(spawn.rollItemRarity(0, ItemRarity::Unique, ItemRarity::Unique), ItemRarity::Unique);
    EXPECT_EQ(Random::getState(Random::table(), 0), before);
    setChances({0, 50});
    int common = 0;
    for (int i = 0; i < 4000; ++i)
        common += spawn.rollItemRarity(0, ItemRarity::Normal, ItemRarity::Common) == ItemRarity::Common;
    EXPECT_NEAR(common / 4000.0, 0.5, 0.03);
}

TEST_F(ItemSpawnTest, ItemLevelsStayBetweenOneAndOneHundred)
{
    struct Case {
        int level;
        float aboveChance;
        int aboveBonus;
        int low, high;
    };
    // Spread at level L: 2 + floor(4 L / 100 + 0.5), times the rarity's multiplier 1.
    const Case cases[] = {
        {1, 0.0f, 0, 1, 1},      {50, 0.0f, 0, 46, 50},     {150, 0.0f, 0, 100, 100},
        {50, 100.0f, 3, 51, 53}, {99, 100.0f, 5, 100, 100}, {-20, 0.0f, 0, 1, 1},
    };
    for (const Case& c : cases) {
        int seenLow = 1000, seenHigh = -1000;
        for (int i = 0; i < 400; ++i) {
            const int level = spawn.rollItemLevel(c.level, 0, 4, ItemRarity::Common, c.aboveChance, c.aboveBonus,
                                                  false);
            seenLow = std::min(seenLow, level);
            seenHigh = std::max(seenHigh, level);
        }
        EXPECT_EQ(seenLow, c.low) << c.level;
        EXPECT_EQ(seenHigh, c.high) << c.level;
    }
}

TEST_F(ItemSpawnTest, ItemCountsAddHalfChancesAndGrowWithPlayers)
{
    int seen[7] = {};
    for (int i = 0; i < 2000; ++i) {
        const int n = spawn.rollItemCount(2, 5, 0);
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 5);
        ++seen[n];
    }
    EXPECT_NEAR(seen[2] / 2000.0, 0.125, 0.03);
    EXPECT_NEAR(seen[5] / 2000.0, 0.125, 0.03);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(spawn.rollItemCount(2, 5, 100), 5);
        EXPECT_EQ(spawn.rollItemCount(2, 5, -100), 2);
    }
    // A definition's count at the edge is held to the most one drop may hold.
    EXPECT_EQ(spawn.rollItemCount(INT32_MAX, INT32_MAX, 0), SpawnSystem::maxItemsPerDrop);
    EXPECT_LE(spawn.rollItemCount(0, INT32_MAX, 100), SpawnSystem::maxItemsPerDrop);
    EXPECT_EQ(spawn.rollItemCount(-5, 0, 0), 0);
    // Three players with half an item each: min 2 + 2, max 4 + 4.
    world.players = 3;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(spawn.rollItemCount(2, 4, 100), 8);
}

TEST_F(ItemSpawnTest, ModifiersMatchTheRarityCountAndTheMissingSide)
{
    std::unique_ptr<Item> sword(Item::createFromEntry(entry("Sword")));
    ASSERT_TRUE(spawn.addMagicModifiers(sword.get(), ItemRarity::Uncommon, 5));
    EXPECT_EQ(sword->prefixCount + sword->suffixCount, 2);

    // An item with prefixes only takes a suffix.
    std::unique_ptr<Item> prefixed(Item::createFromEntry(entry("Sword")));
    ASSERT_TRUE(prefixed->addMagicModifier(entry("Sharp"), 0.5f, false));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(spawn.pickMagicModifier(prefixed.get(), 2, ItemRarity::Normal), entry("OfBears"));

    // No modifier can be found at level 90 for four slots: the item is refused.
    spawn.suffixes.clear();
    std::unique_ptr<Item> rare(Item::createFromEntry(entry("Sword")));
    EXPECT_FALSE(spawn.addMagicModifiers(rare.get(), ItemRarity::VeryRare, 30));
    std::unique_ptr<Item> plain(Item::createFromEntry(entry("Sword")));
    EXPECT_TRUE(spawn.addMagicModifiers(plain.get(), ItemRarity::Normal, 30));
}

TEST_F(ItemSpawnTest, MoneyPilesComeOnlyFromNormalRollsWhenAllowed)
{
    // MinMoneyBase = MaxMoneyBase = 10 at level 1.
    std::unique_ptr<Item> money(spawn.createMoney(1, 0));
    ASSERT_NE(money, nullptr);
    EXPECT_TRUE(money->isMoney());
    EXPECT_EQ(money->count, 10);
    money.reset(spawn.createMoney(1, 50));
    EXPECT_EQ(money->count, 15);
    EXPECT_EQ(spawn.createMoney(1, -100), nullptr);

    GameRules::instance()->MoneyChance = 1.0f;
    setChances({0, 0});
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<Item> item(spawn.generateItem(7, true, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isMoney());
        item.reset(spawn.generateItem(7, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isMoney());
    }
    setChances({0, 100});
    spawn.normalItems.clear();
    spawn.normalItems.add(entry("Sword"), 1.0f, 1, 105);
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<Item> item(spawn.generateItem(7, true, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isMoney());
        EXPECT_EQ(item->rarity, ItemRarity::Common);
    }
    EXPECT_FALSE(spawn.dropMoneyAmount(0, Position()));
    EXPECT_TRUE(spawn.dropMoneyAmount(250, Position()));
    ASSERT_EQ(world.ground.count(), 1);
    EXPECT_EQ(world.ground[0]->count, 250);
}

TEST_F(ItemSpawnTest, GeneratedItemsComeFromTheRarityListAndKeepTheirRules)
{
    // Asked level 7: the rolled item level lies in [5, 7], where every test item spawns.
    // Unique: only Gem is listed.
    setChances({0, 100, 100, 100, 100, 100, 100, 0});
    std::unique_ptr<Item> item(spawn.generateItem(7, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getEntryName(), "Gem");

    // A base entry that allows no modifiers comes out plain; Normal rolls the Wand as is.
    item.reset(spawn.generateItem(7, false, 0, 0, -1, -1, -1.0f, -1, entry("Wand"), ItemRarity::Normal));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->prefixCount + item->suffixCount, 0);

    // A magic roll from the normal list never keeps a first item that takes no modifiers.
    setChances({0, 100});
    spawn.normalItems.clear();
    spawn.normalItems.add(entry("Wand"), 1.0f, 1, 105);
    // The second draw stays whatever it allows, and a Wand then cannot take
    // its Common modifier: nothing comes out.
    item.reset(spawn.generateItem(7, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
    EXPECT_EQ(item, nullptr);
    spawn.normalItems.add(entry("Sword"), 1000.0f, 1, 105);
    item.reset(spawn.generateItem(7, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->rarity, ItemRarity::Common);
}

TEST_F(ItemSpawnTest, DropsGoToTheHolderOrTheGroundByChance)
{
    int onGroundMarker = 0;
    setChances({0, 0});
    // The holder is only passed through to the context.
    Entity* holder = reinterpret_cast<Entity*>(&onGroundMarker);
    Array<Item*> onGround;
    spawn.dropItems(1.0f, 3, 3, 7, 0, 0, 0, 0.0f, Position(), holder, true, &onGround);
    EXPECT_EQ(world.loot.count(), 3);
    EXPECT_TRUE(onGround.empty());
    spawn.dropItems(1.0f, 2, 2, 7, 0, 0, 0, 1.0f, Position(), holder, true, &onGround);
    EXPECT_EQ(world.ground.count(), 2);
    EXPECT_EQ(onGround.count(), 2);
    spawn.dropItems(0.0f, 5, 5, 5, 0, 0, 0, 1.0f, Position(), holder, true, &onGround);
    EXPECT_EQ(world.ground.count(), 2);

    // A rare monster's loot: 2 to 4 items at its level + 3 (the ground list owns its items).
    for (Item* i : world.ground)
        delete i;
    world.ground.clear();
    for (Item* i : world.loot)
        delete i;
    world.loot.clear();
    spawn.dropMonsterLoot(MonsterRarity::Rare, 4, Position(), holder, 0.0f, 0, 100, 0);
    EXPECT_EQ(world.loot.count(), 4);
    spawn.dropMonsterLoot(MonsterRarity::Normal, 4, Position(), holder, 0.0f, 0, 100, 0);
    EXPECT_EQ(world.loot.count(), 4);  // plain monsters have no item chance here
}

TEST_F(ItemSpawnTest, KindDropsDrawUntilTheKindComesOrGiveUp)
{
    setChances({0, 0});
    // No food is listed: a hundred draws, then nothing.
    EXPECT_FALSE(spawn.dropFoodItem(7, Position()));
    EXPECT_TRUE(world.ground.empty());
    EXPECT_TRUE(spawn.dropWeaponItem(7, 0, Position()));
    ASSERT_EQ(world.ground.count(), 1);
    EXPECT_TRUE(world.ground[0]->isWeapon());
}

TEST_F(ItemSpawnTest, AnItemThatCannotBePlacedIsDeleted)
{
    world.groundFull = true;
    setChances({0, 0});
    EXPECT_EQ(spawn.dropRandomItem(7, Position(), nullptr, 0, 0, true, ItemRarity::Normal), nullptr);
    EXPECT_EQ(spawn.createItemAt(entry("Sword"), Position(), nullptr, true), nullptr);
    EXPECT_FALSE(spawn.dropMoney(3, 0, Position()));
    EXPECT_TRUE(world.ground.empty());
    // Leak checking of the sanitizer build catches an item left behind.
}

// Every setting that enters item-level arithmetic, at the integer limits or
// (for the spread multiplier) not finite: the rolls stay in range and
// nothing overflows.
TEST_F(ItemSpawnTest, LevelSettingsAtTheLimitsNeverOverflow)
{
    struct Case {
        const char* key;
        int32_t* field;
    };
    const Case cases[] = {
        {"MinLevelSpread", &spawn.MinLevelSpread},
        {"MaxLevelSpread", &spawn.MaxLevelSpread},
        {"MaxItemDropLevelAboveBase", &spawn.MaxItemDropLevelAboveBase},
        {"NormalItemAboveLevelBonus", &spawn.NormalItemAboveLevelBonus},
        {"CommonModifierAboveLevelBonus", &spawn.CommonModifierAboveLevelBonus},
        {"MinModifierLevelSpread", &spawn.MinModifierLevelSpread},
        {"MaxModifierLevelSpread", &spawn.MaxModifierLevelSpread},
        {"MonsterRareLevelIncrease", &spawn.MonsterLevelIncrease[int(MonsterRarity::Rare)]},
        {"MonsterRareIncreasedMagicChance", &spawn.monsterDrops[int(MonsterRarity::Rare)].increasedMagicChance},
    };
    const float mults[] = {1.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 1e30f};
    spawn.ItemDropAboveBaseLevel = 50.0f;  // both branches of the level roll
    spawn.NormalItemAboveLevelChance = 0.0f;
    spawn.CommonModifierAboveLevelChance = 0.0f;
    for (const Case& c : cases)
        for (int32_t value : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
            for (float mult : mults) {
                SCOPED_TRACE(testing::Message() << c.key << " " << value << " mult " << mult);
                const int32_t saved = *c.field;
                *c.field = value;
                std::fill(std::begin(spawn.ItemLevelSpreadMult), std::end(spawn.ItemLevelSpreadMult), mult);
                for (int i = 0; i < 20; ++i)
                    for (ItemRarity rarity : {ItemRarity::Normal, ItemRarity::Common, ItemRarity::Rare}) {
                        const int level = spawn.rollItemLevel(std::numeric_limits<int32_t>::max() - i, -7, 2, rarity,
                                                              -1.0f, value, i % 2 == 0);
                        EXPECT_GE(level, 1);
                        EXPECT_LE(level, 100);
                    }
                spawn.dropMonsterLoot(MonsterRarity::Rare, std::numeric_limits<int32_t>::max(), Position(), nullptr,
                                      1.0f, value, 0, value);
                (void)spawn.pickMagicModifier(nullptr, std::numeric_limits<int32_t>::min(), ItemRarity::Common);
                *c.field = saved;
            }
    EXPECT_FALSE(world.ground.empty());
}

// Definitions at the limits fill the lists without overflow: item and
// modifier levels and the spreads.
class ItemSpawnLimitsTest : public SpawnFixture {
protected:
    std::string extraText() const override
    {
        return "Summit { Base ItemBase  Name SummitName  ItemLevel 2147483647 }\n"
               "Abyss { Base ItemBase  Name AbyssName  ItemLevel -2147483648  Set SetOfLimits }\n"
               "OfLimits { Base ModBase  Name OfLimitsName  ItemLevel 2147483647 }\n";
    }
    std::string settingsText() const override
    {
        std::string text = settings;
        return text.insert(text.find('}'), "    MinLevelSpread -2147483648\n    MaxLevelSpread 2147483647\n"
                                           "    MinSetItemLevelSpread 2147483647\n"
                                           "    MaxSetItemLevelSpread -2147483648\n");
    }
};

TEST_F(ItemSpawnLimitsTest, ListsFillWithinTheirLevels)
{
    ASSERT_TRUE(loaded);
    for (const SpawnList* list : {&spawn.normalItems, &spawn.setItems, &spawn.prefixes, &spawn.suffixes}) {
        EXPECT_GT(list->count(), 0);
        for (int i = 0; i < list->count(); ++i) {
            const SpawnInfo* info = list->get(i);
            EXPECT_GE(info->minLevel, 1);
            EXPECT_LE(info->minLevel, info->maxLevel);
            EXPECT_LE(info->maxLevel, SpawnList::maxLevel);
        }
    }
    std::unique_ptr<Item> item(spawn.generateItem(100, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal));
    EXPECT_NE(item, nullptr);
}

TEST_F(ItemSpawnTest, RareDropsSoundAtTheirGroundItem)
{
    setChances({0, 0, 0, 0, 0, 0, 0, 0, 0});
    Item* plain = spawn.dropRandomItem(7, Position(), nullptr, 0, 0, true, ItemRarity::Normal);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(world.sounds.empty());
    Item* unique = spawn.dropRandomItem(5, Position(), nullptr, 0, 0, true, ItemRarity::Unique);
    ASSERT_NE(unique, nullptr);
    ASSERT_EQ(world.sounds.count(), 1);
    EXPECT_EQ(world.sounds[0], "Sounds/Items/uniqueSpawn.ogg");
    EXPECT_EQ(world.soundItems[0], unique);
    EXPECT_FLOAT_EQ(world.soundRange, 150.0f);
}

// A spawned item takes its random modifiers before it is validated, so what
// validation rolls sees them: an ego modifier's level requirement, and a
// durability roll of the modified maximum.
class SpawnedItemOrderTest : public SpawnFixture {
protected:
    std::string extraText() const override
    {
        return "Blade { Base Sword  Name BladeName  DurabilityBase 20 }\n"
               "OfPride { Base ModBase  Name OfPrideName  ItemLevel 1  AvailableAtAllLevels 1  Ego 1\n"
               "          DurabilityMultBase 1 }\n";
    }
};

TEST_F(SpawnedItemOrderTest, ModifiersComeBeforeValidation)
{
    ASSERT_TRUE(loaded);
    spawn.prefixes.clear();
    spawn.suffixes.clear();
    spawn.prefixes.add(entry("OfPride"), 1.0f, 1, 105);
    spawn.suffixes.add(entry("OfPride"), 1.0f, 1, 105);
    std::fill(std::begin(spawn.ItemRarityChance), std::end(spawn.ItemRarityChance), 0);
    spawn.ItemRarityChance[int(ItemRarity::Common)] = 100;
    for (int i = 0; i < 10; ++i) {
        std::unique_ptr<Item> item(
            spawn.generateItem(5, false, 0, 0, -1, -1, -1.0f, -1, entry("Blade"), ItemRarity::Normal));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->ego);
        EXPECT_EQ(item->egoLevelRequirement, item->itemLevel);
        EXPECT_GT(item->itemLevel, 0);
        EXPECT_EQ(item->durability, item->getMaxDurability());  // the rules start items whole
        EXPECT_GT(item->getMaxDurability(), item->maxDurability);
    }
}

}  // namespace
}  // namespace quellmoor_test
