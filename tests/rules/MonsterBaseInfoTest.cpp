/*
 * Checks the level-based values of monsters: attributes, damage, armor and resistance, each a base
 * plus a growth for every level above the first. The first test sets the numbers by hand to pin
 * down rounding, ranges and overflow. The others load them from text and check which attributes
 * entry a class gets, and that loading without any such entry leaves zeros.
 */
#include "rules/MonsterBaseInfo.h"

#include <gtest/gtest.h>

#include <climits>

#include "rules/GameRules.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace {

using quellmoor_test::RulesTestDatabase;

TEST(MonsterBaseInfoTest, ValuesGrowWithLevelAndTruncate)
{
    MonsterBaseInfo info;
    info.baseAttributes = {10, 7, 0, 0, -4};
    info.attributeGrowth = {1.5f, 0.0f, 0.0f, 0.0f, -0.75f};
    info.MinDamage = 2.6f;
    info.MinDamagePerLevel = 0.5f;
    info.MaxDamage = 4.0f;
    info.MaxDamagePerLevel = 1.25f;
    info.BaseArmor = -1.5f;
    info.ArmorPerLevel = 1.0f;

    struct Case {
        int level;
        int strength, dexterity, spirit, minDamage, maxDamage, armor;
    };
    // Attributes and the other values round differently. An attribute truncates only its growth,
    // while damage and armor truncate the finished sum. At level 5 strength is 10 + int(1.5 x 4) =
    // 16, minimum damage is int(2.6 + 2.0) = 4 and armor is int(-1.5 + 4.0) = 2.
    const Case cases[] = {
        // Levels up to 1 all give the level-1 values.
        {-3, 10, 7, -4, 2, 4, -1},
        {0, 10, 7, -4, 2, 4, -1},
        {1, 10, 7, -4, 2, 4, -1},
        // The growth is truncated before the whole base is added: 10 + 1 (1.5), 10 + 3.
        {2, 11, 7, -4, 3, 5, 0},  // 3.1, 5.25, -0.5: toward zero
        {3, 13, 7, -5, 3, 6, 0},  // spirit -4 + (-1.5 -> -1)
        {5, 16, 7, -7, 4, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(info.getAttribute(0, c.level), c.strength);
        EXPECT_EQ(info.getAttribute(1, c.level), c.dexterity);
        EXPECT_EQ(info.getAttribute(4, c.level), c.spirit);
        EXPECT_EQ(info.getMinDamage(c.level), c.minDamage);
        EXPECT_EQ(info.getMaxDamage(c.level), c.maxDamage);
        EXPECT_EQ(info.getArmor(c.level), c.armor);
        EXPECT_EQ(info.getResistance(c.level), 0);
    }
    // There are five attributes, 0 to 4; an index on either side of them reads 0 instead of
    // reaching outside the array.
    EXPECT_EQ(info.getAttribute(-1, 3), 0);
    EXPECT_EQ(info.getAttribute(5, 3), 0);
    // A far level saturates instead of overflowing.
    EXPECT_EQ(info.getAttribute(0, INT_MAX), INT_MAX);
    // At 1.25 per level the sum is about 2.7 billion, more than an int can hold, and converting
    // such a float to int directly would be undefined behaviour.
    EXPECT_EQ(info.getMaxDamage(INT_MAX), INT_MAX);
}

// The attributes entries have no Type and are found by name alone: MonsterAttributes followed by
// the class entry's name without "Class". SubClassMage thus leads to MonsterAttributesSubMage.
const char* const baseInfoText = R"(
ClassWarrior
{
    Type Class
    Name Warrior
    Scale 1
}
SubClassMage
{
    Type Class
    Name Mage
    Scale 1
}
Wanderer
{
    Type Class
    Name Wanderer
    Scale 1
}
MonsterAttributesWarrior
{
    BaseStrength 20
    StrengthPerLevel 2
    BaseDexterity 11
    BaseVitality 12
    BaseIntelligence 13
    BaseSpirit 14
    SpiritPerLevel 0.5
    MinDamage 3
    MaxDamage 6
    MinDamagePerLevel 1
    MaxDamagePerLevel 2
    BaseArmor 10
    ArmorPerLevel 4
    BaseResistance 5
    ResistancePerLevel 2.5
}
MonsterAttributesSubMage
{
    BaseIntelligence 30
}
MonsterAttributesNpcBase
{
    BaseStrength 5
    VitalityPerLevel 1
}
)";

TEST(MonsterBaseInfoTest, EachClassReadsItsOwnEntryElseTheNpcBase)
{
    RulesTestDatabase database(baseInfoText);
    RulesTestDatabase::createRules();
    GameRules* rules = GameRules::instance();
    ASSERT_EQ(rules->getNumClasses(), 3);

    const MonsterBaseInfo* warrior = rules->getMonsterBaseInfo(0);
    ASSERT_NE(warrior, nullptr);
    // Level 4 is three steps above the first: 20 + 2 x 3 = 26.
    EXPECT_EQ(warrior->getAttribute(0, 4), 26);
    EXPECT_EQ(warrior->getAttribute(1, 1), 11);
    EXPECT_EQ(warrior->getAttribute(2, 1), 12);
    EXPECT_EQ(warrior->getAttribute(3, 1), 13);
    EXPECT_EQ(warrior->getAttribute(4, 3), 15);
    EXPECT_EQ(warrior->getMinDamage(2), 4);
    EXPECT_EQ(warrior->getMaxDamage(2), 8);
    EXPECT_EQ(warrior->getArmor(3), 18);
    EXPECT_EQ(warrior->getResistance(3), 10);

    // Every "Class" in the name goes, wherever it stands.
    const MonsterBaseInfo* mage = rules->getMonsterBaseInfo(1);
    ASSERT_NE(mage, nullptr);
    EXPECT_EQ(mage->getAttribute(3, 1), 30);
    // The fallback works for whole entries, not single keys. The mage has an entry, so its missing
    // BaseStrength is 0 and not the 5 of the NPC base.
    EXPECT_EQ(mage->getAttribute(0, 1), 0);

    // No MonsterAttributesWanderer: the NPC base.
    const MonsterBaseInfo* wanderer = rules->getMonsterBaseInfo(2);
    ASSERT_NE(wanderer, nullptr);
    EXPECT_EQ(wanderer->getAttribute(0, 1), 5);
    EXPECT_EQ(wanderer->getAttribute(2, 4), 3);
}

TEST(MonsterBaseInfoTest, WithoutAnyAttributesEntryEverythingIsZero)
{
    RulesTestDatabase database("Stray\n{\n    BaseStrength 9\n}\n");
    MonsterBaseInfo info;
    info.baseAttributes[0] = 3;  // a reload forgets what was there
    // A Stray entry does exist, but load looks for the prefixed name and then for the NPC base,
    // and neither is in this text, so the 9 is never picked up.
    info.load("Stray");
    for (int attribute = 0; attribute < MonsterBaseInfo::attributeCount; ++attribute)
        EXPECT_EQ(info.getAttribute(attribute, 5), 0);
    EXPECT_EQ(info.getMaxDamage(5), 0);
    EXPECT_EQ(info.getArmor(5), 0);
}

}  // namespace
