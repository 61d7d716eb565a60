// The world's tuning on its own: the active modifiers' changes to a
// quantity, in the modifiers' order, and a modifier's numbers taken off.

#include "game/WorldTuning.h"

#include <gtest/gtest.h>

namespace quellmoor_test {
namespace {

// A modifier's numbers changing only the one quantity; size is how many
// quantities its array holds (a short array changes none beyond it).
Array<ModifiedNumber> changing(ModifiedNumberType type, float multBonus, float change,
                               int size = modifiedNumberTypeCount)
{
    Array<ModifiedNumber> numbers(static_cast<size_t>(size));
    if (int(type) < size)
        numbers[size_t(type)] = {multBonus, change};
    return numbers;
}

TEST(WorldTuningTest, ModifiersApplyInTheirOrderAndOnlyToWhatTheyHold)
{
    struct Case {
        const char* what;
        ModifiedNumberType asked;
        float expected;
    };
    // The first halves the quests, the second doubles them and adds 0.1, the
    // third is too short to reach the money.
    WorldTuning tuning;
    tuning.addWorldModifierNumbers(changing(ModifiedNumberType::Quests, -1.0f, 0.0f));
    tuning.addWorldModifierNumbers(changing(ModifiedNumberType::Quests, 1.0f, 0.1f));
    tuning.addWorldModifierNumbers(changing(ModifiedNumberType::Money, 0.0f, 5.0f, int(ModifiedNumberType::Money)));
    const Case cases[] = {
        {"halved, then doubled and raised", ModifiedNumberType::Quests, 0.5f},
        {"untouched by all three", ModifiedNumberType::Events, 0.4f},
        {"beyond the short array", ModifiedNumberType::Money, 0.4f},
        {"outside the table", ModifiedNumberType(modifiedNumberTypeCount), 0.4f},
        {"negative", ModifiedNumberType(-1), 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tuning.getModifiedNumber(c.asked, 0.4f), c.expected) << c.what;
}

TEST(WorldTuningTest, TakingOffOneModifiersNumbersKeepsTheOthers)
{
    WorldTuning tuning;
    tuning.addWorldModifierNumbers(changing(ModifiedNumberType::Monsters, 0.0f, 1.0f));
    tuning.addWorldModifierNumbers(changing(ModifiedNumberType::Monsters, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(tuning.getModifiedNumber(ModifiedNumberType::Monsters, 2.0f), 6.0f) << "(2 + 1) * 2";
    tuning.removeWorldModifierNumbers(2);
    tuning.removeWorldModifierNumbers(-1);
    EXPECT_FLOAT_EQ(tuning.getModifiedNumber(ModifiedNumberType::Monsters, 2.0f), 6.0f) << "no such modifier";
    tuning.removeWorldModifierNumbers(0);
    EXPECT_FLOAT_EQ(tuning.getModifiedNumber(ModifiedNumberType::Monsters, 2.0f), 4.0f) << "only the doubling left";
    tuning.clearWorldModifierNumbers();
    EXPECT_FLOAT_EQ(tuning.getModifiedNumber(ModifiedNumberType::Monsters, 2.0f), 2.0f);
}

}  // namespace
}  // namespace quellmoor_test
