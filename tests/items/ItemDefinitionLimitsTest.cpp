// Hostile numbers in item definitions: speed, damage, armour and durability
// are finite and held to their limits before they become whole points.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "rules/DefinitionLimits.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using namespace definition_limits;
using quellmoor_test::CapturedLog;
using quellmoor_test::ItemFixture;

// Replaces the usual setup with one that adds extreme definitions to the shared ones.
class ItemDefinitionLimitsTest : public ItemFixture {
protected:
    void SetUp() override
    {
        // Calls GameRulesFixture's setup, not ItemFixture's, because the definitions are loaded
        // here together with the extra entries.
        GameRulesFixture::SetUp();
        // 1e39 is beyond what a float can hold and becomes infinite, while 3e38 still fits but
        // overflows once levels are added. 2147483647 is the largest int, so any growth on top
        // would overflow it.
        load(gameSystem(std::string(basicKeys) + rulesKeys) + definitions + R"(
HostileBase { Base ItemBase  ItemType HandPrimary  ItemRequirement Sword }
SpeedInfinite { Base HostileBase  Speed 1e39  MinDamageBase 4  MaxDamageBase 6  DurabilityBase 10 }
SpeedNegative { Base HostileBase  Speed -2  MinDamageBase 4  MaxDamageBase 6 }
DamageHuge { Base HostileBase  Speed 1.5  MinDamageBase 1e30  MaxDamageBase 3e38  MaxDamagePerLevel 3e38
             ItemLevel 5 }
DurabilityHuge { Base HostileBase  Speed 1  DurabilityBase 2147483647  DurabilityPerLevel 1e30  ItemLevel 3
                 ArmorBase 1e39  DefenseBase -1e30 }
)");
        GameRules::create();
    }
};

TEST_F(ItemDefinitionLimitsTest, CombatNumbersAreHeldBeforeTheyBecomeWholePoints)
{
    CapturedLog log;
    const int most = int(maxItemAmount);
    // An infinite or negative speed becomes 0, and damage per second times 0 is 0, but the
    // durability of 10 is kept. Infinite armour ends at the limit instead.
    const struct {
        const char* entry;
        float speed;
        int minDamage, maxDamage, durability, armor;
    } cases[] = {
        {"SpeedInfinite", 0.0f, 0, 0, 10, 0},
        {"SpeedNegative", 0.0f, 0, 0, 0, 0},
        {"DamageHuge", 1.5f, most, most, 0, 0},
        {"DurabilityHuge", 1.0f, 0, 0, most, most},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Made twice: the warnings come once.
        for (int copy = 0; copy < 2; ++copy) {
            auto item = make(c.entry);
            EXPECT_FLOAT_EQ(item->speed, c.speed);
            EXPECT_EQ(item->minDamage[0], c.minDamage);
            EXPECT_EQ(item->maxDamage[0], c.maxDamage);
            EXPECT_EQ(item->maxDurability, c.durability);
            EXPECT_EQ(item->armor, c.armor);
            // Negative defence is allowed but has a floor, the same limit with its sign turned.
            EXPECT_GE(item->defense, -most);
            // The sums over damage types stay whole numbers below the limit.
            EXPECT_LT(item->getMaxDamage(7), INT_MAX);
        }
    }
    // Two entries have a bad Speed and each is made twice, so a warning per item would count 4.
    EXPECT_EQ(log.warningsNaming("Speed"), 2);
    EXPECT_EQ(log.warningsNaming("MinDamageBase"), 1);
    EXPECT_EQ(log.warningsNaming("MaxDamageBase"), 1);
    EXPECT_EQ(log.warningsNaming("DurabilityBase"), 1);
    EXPECT_EQ(log.warningsNaming("ArmorBase"), 1);
    EXPECT_EQ(log.warningsNaming("DefenseBase"), 1);
}

}  // namespace
