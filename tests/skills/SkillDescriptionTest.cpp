/*
 * Checks the description text that appendSkillDescription builds for a skill: the order of its
 * lines, costs now and at the next level, range in feet, the maxed notice and required states. The
 * fixture loads a few skills and sizes the statistics; each test then sets what it needs and calls
 * describe. Expected texts are put together with the same key and colour functions that the game
 * offers, so the tests fix structure and numbers rather than translated wording.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/Stats.h"
#include "platform/TimerSystem.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillDescription.h"
#include "tests/rules/GameRulesFixture.h"

namespace quellmoor_test {
namespace {

class SkillDescriptionTest : public GameRulesFixture {
protected:
    // The skill's level sits in this statistic of the test's stats.
    static constexpr int levelStat = int(CharacterStat::LastSkillRaised);

    // The entries are loaded before the rules are created, and the statistics get their size
    // before a test sets any. Growing takes its growth from GrowingPerLevel, which stands ahead of
    // it in the text.
    void SetUp() override
    {
        GameRulesFixture::SetUp();
        load(gameSystem(std::string(basicKeys) + "    ShowSkillDetails 1\n") + R"(
SkillBase { Type Skill  BaseOnly 1  SkillType DirectDamage  RequiredEnemyStatus Normal  EnemyEvent None
            ProjDamageType Physical  DamageType Physical  StatReq None  StatChangePerAttributeStat None
            StatChangePerAttributeAttribute None  UpgradeItemType Other }
GrowingPerLevel { Base SkillBase  Power 2 }
Growing { Base SkillBase  BaseName GrowingName  PerLevel GrowingPerLevel  Power 5  NeedsEnemy 1
          MaxRange 32  MaxSkillLevel 3  BaseCost 1  CostIncreasePerLevel 1 }
Strike { Base SkillBase  BaseName StrikeName  BasicSkill 1  NeedsEnemy 1  Power 4 }
Distracted { Base SkillBase  BaseName D  RequiredEntityState-One EnemyMinorDistraction
             RequiredEntityState-One EnemyDecentDistraction  RequiredEntityState-One EnemyMajorDistraction }
ThreeWays { Base SkillBase  BaseName T  RequiredEntityState-One Block  RequiredEntityState-One Parry
            RequiredEntityState-One Dodge }
)");
        GameRules::create();
        stats.setCount(characterStatCount);
    }

    // The name has to be one of the skills loaded in SetUp, because the found definition is
    // dereferenced at once. The level is read from levelStat, so a test chooses it by setting that
    // statistic first.
    std::string describe(const char* name, bool noMoney = true)
    {
        String text;
        appendSkillDescription(*rules().findSkill(name), stats, nullptr, levelStat, noMoney, text);
        return text.c_str();
    }
    static std::string colour(int n) { return ColorSystem::getColorCode(n).c_str(); }
    static std::string state(EntityState s) { return entityStateToName(s, true).c_str(); }

    Stats stats;
};

TEST_F(SkillDescriptionTest, AGrowingCostIsShownPerLevelAndTheNextPointCostsPoints)
{
    stats.setStat(levelStat, 1);
    stats.setStat(int(CharacterStat::SkillPointsLeft), 5);
    const auto power = [](int n) {
        return std::string(LocSystem::buildKey("PowerNeededX", "%s %d", "$$Power$$", n).c_str()) + "\n";
    };
    // At level 1 the power cost is the stored 5, and the next level adds 2 for 7. The next point
    // costs BaseCost 1 plus one increase of 1, hence 2 skill points. The whole text is compared,
    // so a moved line or an extra blank one fails. The title comes from BaseName, not from the
    // entry's name.
    const std::string expected = std::string(makeTextCode('f', 7).c_str()) + "GrowingName - " +
                                 LocSystem::buildKey("SkillLevel", "%d", 1).c_str() + "\n\n" +
                                 "$$TargetCurrentEnemy$$\n" +
                                 LocSystem::buildKey("RangeInFeet", "%.0f %.0f", 0.0, 2.0).c_str() + "\n\n" +
                                 "$$AtCurrentSkillLevel$$ (1)\n" + power(5) + "\n$$AtNextSkillLevel$$ (2)\n" +
                                 power(7) + "$$MaxSkillLevel$$: 3\n" + "$$CostForNextPoint$$: " + colour(2) +
                                 "\n  $$SkillPoints$$: 2" + colour(145);
    EXPECT_EQ(describe("Growing"), expected);
}

// The range is told in the feet of the world's own scale when the rules give one.
TEST_F(SkillDescriptionTest, TheRangeIsToldInTheRulesFeet)
{
    // The range stays 32 units and only the scale changes: 32 / 0.5 = 64 feet, where the default
    // scale gives 2.
    rules().UnitsPerFoot = 0.5f;
    const std::string feet = LocSystem::buildKey("RangeInFeet", "%.0f %.0f", 0.0, 64.0).c_str();
    EXPECT_NE(describe("Growing").find(feet), std::string::npos) << describe("Growing");
}

TEST_F(SkillDescriptionTest, AHeldBasicSkillIsMaxedAndCostsNothing)
{
    // No level is set in levelStat, yet the skill counts as held and complete because of
    // BasicSkill. This is the one call that passes false for noMoney, and still no cost for a next
    // point may appear.
    const std::string text = describe("Strike", false);
    EXPECT_NE(text.find(colour(61) + "\n$$SkillMaxed$$" + colour(145)), std::string::npos);
    EXPECT_EQ(text.find("$$CostForNextPoint$$"), std::string::npos);
    EXPECT_EQ(text.find("$$AtNextSkillLevel$$"), std::string::npos);
    // Its cost does not grow: it stands in the header.
    EXPECT_NE(text.find(LocSystem::buildKey("PowerNeededX", "%s %d", "$$Power$$", 4).c_str()), std::string::npos);
}

TEST_F(SkillDescriptionTest, RequiredStatesAreListedAsTheirRuleSays)
{
    // Distracted lists three grades of one state, and the text names just the lowest with "at
    // least". ThreeWays lists unrelated states, so all are named, with commas between them and
    // "or" on a new line before the last.
    const struct {
        const char* skill;
        std::string line;
    } cases[] = {
        // The minor distraction stands for the stronger ones.
        {"Distracted", "$$Requires$$: $$AtLeast$$ " + state(EntityState::EnemyMinorDistraction) + "\n"},
        {"ThreeWays", "$$RequiresOne$$: " + state(EntityState::Block) + ", " + state(EntityState::Parry) +
                          ",\n  $$or$$ " + state(EntityState::Dodge) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        // Only the line about requirements is searched for, so other parts of the description can
        // change without breaking this test.
        EXPECT_NE(describe(c.skill).find(c.line), std::string::npos) << describe(c.skill);
    }
}

}  // namespace
}  // namespace quellmoor_test
