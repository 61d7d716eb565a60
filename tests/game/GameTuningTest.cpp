// The world's tuning entry and the numbers made from it.

#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

class GameTuningTest : public GameFixture {
protected:
    // The tests below take their numbers from these keys, so both must change together. The
    // positions use a space and a comma as separators. The item effect lists differ in length,
    // with three slots, modifiers and batches but two status effects, and Nowhere and Missing are
    // names that resolve to nothing.
    std::string extraKeys() const override
    {
        return "    CovenantPosition \"0.5 0.5\"\n    CovenantPosition \"0.25, 0.75\"\n    CovenantPosition \"1 0\"\n"
               "    MinIdentifyTime 0.5\n    BaseIdentifyTime 4\n    IdentifyTimeIncreasePerLevel 1\n"
               "    IdentifyTimeDecreasePerLevel 0.25\n"
               "    ItemEffectItemSlot \"Head\"\n    ItemEffectItemSlot \"Nowhere\"\n    ItemEffectItemSlot \"Feet\"\n"
               "    ItemEffectModifier \"GameSystem\"\n    ItemEffectModifier \"Missing\"\n"
               "    ItemEffectModifier \"GameSystem\"\n"
               "    ItemEffectStatusEffect \"GameSystem\"\n    ItemEffectStatusEffect \"GameSystem\"\n"
               "    ItemEffectBatch 1\n    ItemEffectBatch 2\n    ItemEffectBatch 3\n"
               "    PurgeEntitiesThreshold 0.75\n    CreateQuestTries 3\n"
               "    XpDebtPerDeath 0.25\n    SoulStoneXpReduction 0.5\n    MaxAdventureGroupSize 6\n";
    }
};

TEST_F(GameTuningTest, CovenantPositionsSpanTheTownLevelAndAreEachDrawnOnce)
{
    // The level is 16 tiles of 4: 64 world units.
    ASSERT_EQ(game->getTuning().numCovenantPositions, 3);
    Array<std::pair<float, float>> drawn;
    for (int i = 0; i < 3; ++i) {
        Position p = game->getTuning().takeCovenantPosition();
        EXPECT_EQ(p.level, 0);
        drawn.push_back({p.x, p.y});
    }
    // The order of drawing is not part of the promise, so the pairs are sorted before they are
    // compared.
    std::sort(drawn.begin(), drawn.end());
    // The keys are fractions of the level's 64 units: 0.25 and 0.75 give 16 and 48, 0.5 gives 32,
    // and 1 gives 64.
    Array<std::pair<float, float>> expected{{16.0f, 48.0f}, {32.0f, 32.0f}, {64.0f, 0.0f}};
    EXPECT_EQ(drawn, expected);
    // None left: an invalid position, also when asked again.
    EXPECT_EQ(game->getTuning().takeCovenantPosition().level, -1);
    EXPECT_EQ(game->getTuning().takeCovenantPosition().level, -1);
    // A reset hands them all out again.
    game->reset();
    // takeCovenantPosition uses the positions up, and reset is what makes them available again.
    EXPECT_EQ(game->getTuning().numCovenantPositions, 3);
    EXPECT_EQ(game->getTuning().takeCovenantPosition().level, 0);
}

TEST_F(GameTuningTest, IdentifyTimeByLevelGap)
{
    struct Case {
        int character, item;
        float seconds;
    };
    // Equal levels take the base of 4. An item 3 levels higher adds 3 times 1 and takes 7. A
    // character 4 levels higher saves 4 times 0.25 and takes 3. A lead of 100 levels would give
    // -21, so the minimum of 0.5 holds.
    const Case cases[] = {{10, 10, 4.0f}, {10, 13, 7.0f}, {14, 10, 3.0f}, {110, 10, 0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(game->getTuning().getIdentifyTime(c.character, c.item), c.seconds)
            << c.character << " " << c.item;
    EXPECT_FLOAT_EQ(game->getTuning().getChestOpenTime(5, 5), 0.0f) << "no chest keys";
}

TEST_F(GameTuningTest, ItemEffectRowsAreAsManyAsTheShortestList)
{
    EXPECT_EQ(game->getTuning().getModifierRecordCount(), 2);
    int slot = -1, batch = -1;
    DatabaseEntry* modifier = nullptr;
    DatabaseEntry* effect = nullptr;
    // Rows count from 0, so this is the second of each list. The unknown slot name reads as None
    // and the unknown modifier as null, yet the row is still valid. Row 2 is refused, as the
    // status effects end at two.
    ASSERT_TRUE(game->getTuning().getModifierRecord(1, slot, modifier, effect, batch));
    EXPECT_EQ(slot, int(EquipedLocation::None));
    EXPECT_EQ(modifier, nullptr);
    EXPECT_NE(effect, nullptr);
    EXPECT_EQ(batch, 2);
    EXPECT_FALSE(game->getTuning().getModifierRecord(2, slot, modifier, effect, batch));
    EXPECT_FLOAT_EQ(game->getTuning().purgeThreshold, 0.75f);
    EXPECT_EQ(game->questBoard.schedule.createQuestTries, 3);
}

TEST_F(GameTuningTest, WorldModifiersMultiplyThenAdd)
{
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Quests, 0.4f), 0.4f);
    Array<ModifiedNumber> halve(static_cast<size_t>(modifiedNumberTypeCount));
    // The first number changes the multiplier and the second is added afterwards. A multiplier of
    // -1 halves the value, so 0.4 becomes 0.2.
    halve[size_t(ModifiedNumberType::Quests)] = {-1.0f, 0.0f};
    game->getTuning().addWorldModifierNumbers(halve);
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Quests, 0.4f), 0.2f);
    Array<ModifiedNumber> doubleAndAdd(static_cast<size_t>(modifiedNumberTypeCount));
    doubleAndAdd[size_t(ModifiedNumberType::Quests)] = {1.0f, 0.1f};
    game->getTuning().addWorldModifierNumbers(doubleAndAdd);
    // Modifiers add up before they are applied: -1 and 1 cancel, leaving 0.4 unscaled, and the
    // added 0.1 makes 0.5. Applying each in turn would also halve and double, but the sums are
    // what is stored.
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Quests, 0.4f), 0.5f);
    EXPECT_FLOAT_EQ(game->getTuning().getModifiedNumber(ModifiedNumberType::Events, 0.4f), 0.4f);
}

TEST_F(GameTuningTest, TheServersFoldersReadTheirNumbersThroughTheContext)
{
    // The same values as in the tests above, read through the running server's context instead of
    // the game object.
    const WorldTuning& tuning = ServerContext::running()->tuning;
    EXPECT_FLOAT_EQ(tuning.xpDebtPerDeath, 0.25f);
    EXPECT_FLOAT_EQ(tuning.soulStoneXpReduction, 0.5f);
    EXPECT_EQ(tuning.maxAdventureGroupSize, 6);
    EXPECT_FLOAT_EQ(tuning.getIdentifyTime(10, 13), 7.0f);
    EXPECT_EQ(tuning.getModifierRecordCount(), 2);
}

TEST(GameTuningMissingTest, WithoutTheEntryNothingIsReadAndAnErrorIsLogged)
{
    // Must exist before the Game is made, because the missing entry is reported while the game is
    // being set up.
    CapturedLog log;
    Game game;
    EXPECT_EQ(game.questBoard.schedule.createQuestTries, 0);
    EXPECT_EQ(game.getTuning().numCovenantPositions, 0);
    EXPECT_EQ(game.getTuning().takeCovenantPosition().level, -1);
    // A fatal check, since the next line reads the first error.
    ASSERT_FALSE(log.errors().empty());
    EXPECT_EQ(log.errors()[0], "GameSystem database entry not found!\n");
}

}  // namespace
}  // namespace quellmoor_test
