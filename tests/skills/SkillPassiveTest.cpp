// Skills acting on their owner without a use, how computer-run owners score
// their skills, and the server skill list choosing one and summing what its
// skills add.

#include <gtest/gtest.h>

#include "entities/StatusEffect.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillList.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

// Gives the tests a spawned owner and skills parented to it directly, so that think(),
// applyLevel() and evaluatePriority() can be called without going through a list.
class SkillPassiveTest : public ServerEffectFixture {
protected:
    // A skill entry with its own kind and levels (the shared form is a basic skill of the direct kind).
    static std::string ownSkill(const char* name, const char* kind, const std::string& keys)
    {
        return std::string(name) + " {\n    Type Skill\n    SkillType " + kind +
               "\n    RequiredEnemyStatus Normal\n    EnemyEvent None\n    ProjDamageType Physical\n"
               "    DamageType Physical\n    StatReq None\n    StatChangePerAttributeStat None\n"
               "    StatChangePerAttributeAttribute None\n    UpgradeItemType Other\n" +
               keys + "}\n";
    }
    std::string entries() const override
    {
        // Pairs of entries differ in the one key a test turns on: Plain and Strong in
        // BasePriority, BigMend and SmallMend in the amount healed. Growing has no strength of its
        // own and takes it from GrowingStep, named by PerLevel.
        return effect("Toughness", "    EffectType OnlyOne\n    GroupName Toughness\n    Forever 1\n") +
               skill("BogHide", "    Passive 1\n    StatusEffect Toughness\n") +
               ownSkill("Training", "Simple",
                        "    Passive 1\n    MaxSkillLevel 5\n    ApplyStatsOnIncrease 1\n    StatChangeStrength 3\n") +
               skill("Might", "    Passive 1\n    StatChangeStrength 5\n") +
               skill("GrowingStep", "    StatChangeStrength 2\n") +
               skill("Growing", "    Passive 1\n    PerLevel GrowingStep\n") +
               skill("Archery", "    Passive 1\n    StatChangeStrength 7\n    WeaponType Bow\n") +
               skill("Fury", "    NeedsEnemy 1\n    Power 30\n    DamagePerExtraRage 2\n") +
               ownSkill("Finisher", "Finish", "    BasicSkill 1\n    NeedsEnemy 1\n    MaxRange 100\n") +
               ownSkill(
                   "Reach", "Simple",
                   "    BasicSkill 1\n    BasePriority 0.5\n    NeedsEnemy 1\n    MinRange 50\n    MaxRange 100\n") +
               ownSkill("Plain", "Simple", "    BasicSkill 1\n    BasePriority 0.5\n    Self 1\n") +
               ownSkill("Strong", "Simple", "    BasicSkill 1\n    BasePriority 0.9\n    Self 1\n") +
               ownSkill("Vanish", "Simple", "    BasicSkill 1\n    BasePriority 0.3\n    Self 1\n    Hide 1\n") +
               ownSkill("BigMend", "Heal",
                        "    BasicSkill 1\n    BasePriority 1\n    Self 1\n    MaxRange 50\n    Heal 50\n") +
               ownSkill("SmallMend", "Heal",
                        "    BasicSkill 1\n    BasePriority 1\n    Self 1\n    MaxRange 50\n    Heal 30\n");
    }
    void SetUp() override
    {
        ServerEffectFixture::SetUp();
        owner = spawnHolder(10.0f, 10.0f);
    }
    Skill* make(const char* name, int level = -1)
    {
        // The fixture owns the skills through pointers, so those handed out earlier stay valid
        // when the vector grows. The tests that leave the level at -1 use basic skills.
        skills.emplace_back(new Skill);
        Skill* s = skills.back().get();
        s->setDefinition(GameRules::instance()->findSkill(name));
        s->setParent(owner);
        s->setExplicitLevel(level);
        return s;
    }
    int toughnessEffects(int& level) const
    {
        int count = 0;
        // An effect can have ended and still be in the list, so ended ones are skipped. The level
        // is written only when an effect is found; with a count of 0 it keeps its former value.
        for (StatusEffect* e : owner->getStatusEffectList())
            if (!e->isEnded() && e->getEntry() && e->getEntry()->getName() == "Toughness") {
                ++count;
                level = e->getLevel();
            }
        return count;
    }

    EffectHolder* owner = nullptr;
    std::vector<std::unique_ptr<Skill>> skills;
};

TEST_F(SkillPassiveTest, APassiveEffectFollowsTheLevelAndStaysAtLevelZeroUntilRemoved)
{
    Skill* hide = make("BogHide", 2);
    int level = 0;
    hide->think(0.05f);
    ASSERT_EQ(toughnessEffects(level), 1);
    EXPECT_EQ(level, 2);

    // A raise swaps the level-2 effect for a level-3 one on the next tick.
    hide->setExplicitLevel(3);
    // think() brings in the new effect, and the owner's own tick follows before the count. A count
    // of 1 shows that the level-2 effect did not stay beside the new one.
    hide->think(0.05f);
    owner->tickStatusEffects(0.05f);
    ASSERT_EQ(toughnessEffects(level), 1);
    EXPECT_EQ(level, 3);

    // At level 0 the ticks do nothing: the effect stays until it is let go.
    hide->setExplicitLevel(0);
    hide->think(0.05f);
    EXPECT_EQ(toughnessEffects(level), 1);
    // The argument says whether to keep the effect: true leaves it in place even at level 0, and
    // false ends it.
    hide->updatePassiveEffect(true);
    EXPECT_EQ(toughnessEffects(level), 1);
    hide->updatePassiveEffect(false);
    owner->tickStatusEffects(0.05f);
    EXPECT_EQ(toughnessEffects(level), 0);
}

TEST_F(SkillPassiveTest, StatsGivenOnIncreaseCountOncePerLevelAndNeverAsAChange)
{
    Skill* training = make("Training", 2);
    owner->setStat(CharacterStat::Strength, 10);
    // Each call adds the strength of one level, so 10 + 3 + 3 = 16.
    training->applyLevel(1);
    training->applyLevel(2);
    EXPECT_EQ(owner->getStat(CharacterStat::Strength), 16);
    int change = 0;
    // The strength is already written into the owner's statistic, so reporting it here as a change
    // too would count it twice.
    training->addStatChange(owner, int(CharacterStat::Strength), 1, change);
    EXPECT_EQ(change, 0);
    // A level past the skill's maximum (which a joining client can send) gives nothing.
    training->applyLevel(500);
    EXPECT_EQ(owner->getStat(CharacterStat::Strength), 16);
}

TEST_F(SkillPassiveTest, AChangeGivenOnlyPerLevelCountsPastTheFirstLevel)
{
    Skill* growing = make("Growing", 3);
    int strength = 0;
    int dexterity = 0;
    growing->addStatChange(owner, int(CharacterStat::Strength), 1, strength);
    growing->addStatChange(owner, int(CharacterStat::Dexterity), 1, dexterity);
    EXPECT_EQ(strength, 4) << "nothing at the first level, 2 for each level past it";
    EXPECT_EQ(dexterity, 0);
}

// The extra damage is the power minus the cost of 30, times 2. At 20 that is -10 * 2 = -20, at 30
// it is 0, and at 45 it is 15 * 2 = 30. The difference is not cut off at zero.
TEST_F(SkillPassiveTest, PowerBelowTheCostTakesDamageAway)
{
    Skill* fury = make("Fury", 1);
    struct Case {
        int power;
        float extra;
    };
    for (const Case c : {Case{20, -20.0f}, Case{30, 0.0f}, Case{45, 30.0f}}) {
        owner->setStat(CharacterStat::Power, c.power);
        float value = 0.0f;
        fury->addDynamicStatChange(true, owner, fury, nullptr, 0, DynamicStat::ExtraDamage, value);
        EXPECT_FLOAT_EQ(value, c.extra) << c.power;
    }
    // Not in the later additive phase, and not as a passive contribution.
    float value = 0.0f;
    // Both calls add into the same value, so the one check at the end covers the wrong phase and
    // the passive case together.
    fury->addDynamicStatChange(true, owner, fury, nullptr, 2, DynamicStat::ExtraDamage, value);
    fury->addDynamicStatChange(false, owner, fury, nullptr, 0, DynamicStat::ExtraDamage, value);
    EXPECT_FLOAT_EQ(value, 0.0f);
}

TEST_F(SkillPassiveTest, PriorityCurveWithItsJitter)
{
    // The enemy is 2 away: within the Finisher's range of 100, but nearer than the 50 that Reach
    // needs at least.
    EffectHolder* enemy = spawnHolder(12.0f, 10.0f);
    owner->enemy = enemy;
    struct Case {
        const char* skill;
        int enemyHealth;
        float low, high;  // priority in [low, high)
    };
    // The jitter multiplies the score by 1 up to just under 1.05, so 0.75 gives a range of 0.75 to
    // 0.7875. Full health is 1000, which makes 50, 150 and 500 equal to 5, 15 and 50 percent.
    const Case cases[] = {
        {"Finisher", 50, 1.0f, 1.05f},      // below a tenth
        {"Finisher", 150, 0.75f, 0.7875f},  // below a fifth
        {"Finisher", 500, 0.0f, 0.0f},     {"Plain", 500, 0.5f, 0.525f},
        {"Reach", 500, 0.0f, 0.0f},  // fails its use check: the enemy is too close
    };
    for (const Case& c : cases) {
        enemy->setHealth(c.enemyHealth);
        Skill* s = make(c.skill);
        // Rows expecting a score must first pass the use check, so that a zero from a failed check
        // is not mistaken for a fault in the curve. Rows expecting zero skip this, as Reach is
        // meant to fail it.
        ASSERT_TRUE(c.high == 0.0f || s->checkUse(owner, enemy, SkillUseStage::New, false) == SkillUseResult::Usable)
            << c.skill << " " << int(s->checkUse(owner, enemy, SkillUseStage::New, false));
        // The score is drawn anew at each call, so the bounds are tried over many draws.
        for (int round = 0; round < 20; ++round) {
            s->evaluatePriority(owner);
            if (c.high == 0.0f) {
                EXPECT_EQ(s->priority, 0.0f) << c.skill;
            } else {
                EXPECT_GE(s->priority, c.low) << c.skill << " " << c.enemyHealth;
                EXPECT_LT(s->priority, c.high) << c.skill << " " << c.enemyHealth;
            }
        }
    }
    // The jitter varies from choice to choice.
    Skill* plain = make("Plain");
    plain->evaluatePriority(owner);
    const float first = plain->priority;
    bool varied = false;
    // Two draws could happen to be equal, so up to ten are compared with the first, stopping at
    // the first that differs.
    for (int round = 0; round < 10 && !varied; ++round) {
        plain->evaluatePriority(owner);
        varied = plain->priority != first;
    }
    EXPECT_TRUE(varied);

    // Hiding scores 1 for a visible owner and 0 for a hidden one, whatever its base.
    Skill* vanish = make("Vanish");
    vanish->evaluatePriority(owner);
    // Vanish has a BasePriority of 0.3, so reaching 1 shows that the base was not used.
    EXPECT_GE(vanish->priority, 1.0f);
    owner->setHidden(true);
    vanish->evaluatePriority(owner);
    EXPECT_EQ(vanish->priority, 0.0f);
}

TEST_F(SkillPassiveTest, AHealIsWorthNothingWhileItWouldHealMoreThanIsMissing)
{
    EffectHolder* leader = spawnHolder(14.0f, 10.0f);
    // Following the leader ties the two together, so the owner's search for someone to heal finds
    // the leader. The owner is at full health and does not compete for the heal.
    leader->addFollower(owner, -1);
    owner->setHealth(1000);
    leader->setHealth(960);
    Skill* big = make("BigMend");
    big->evaluatePriority(owner);
    // The leader lacks 40 health. A heal of 50 exceeds that and scores 0, while one of 30 fits and
    // scores by the missing share, 1 - 0.96 = 0.04 before jitter.
    EXPECT_EQ(big->priority, 0.0f);
    Skill* small = make("SmallMend");
    small->evaluatePriority(owner);
    EXPECT_GE(small->priority, 1.0f - 0.96f);
    EXPECT_LT(small->priority, (1.0f - 0.96f) * 1.05f);
    EXPECT_EQ(small->getAITarget(owner), leader);
    // Everyone at full health: nobody to heal.
    leader->setHealth(1000);
    EXPECT_EQ(small->findLowestHealthAlly(owner), nullptr);
}

TEST_F(SkillPassiveTest, TheListChoosesTheBestAndSumsOnlyUsableSkills)
{
    auto* list = dynamic_cast<SkillList*>(owner->getSkillList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->chooseSkill(owner), nullptr);  // an empty list
    owner->addSkill("Finisher");
    // A skill that scores 0 is not picked for want of a better one; the choice is null.
    EXPECT_EQ(list->chooseSkill(owner), nullptr);  // nothing scores: no enemy
    owner->addSkill("Plain");
    owner->addSkill("Strong");
    // Jitter cannot change this result: Plain stays below 0.525 and Strong starts at 0.9.
    Skill* chosen = list->chooseSkill(owner);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->getDefinition(), GameRules::instance()->findSkill("Strong"));

    // A skill whose weapon is missing adds nothing.
    owner->addSkill("Might");
    owner->addSkill("Archery");
    int strength = 0;
    // Might gives its 5. Archery would add 7, but the owner holds no bow, so the sum is 5 and not
    // 12.
    list->addStatChanges(owner, int(CharacterStat::Strength), 1, strength);
    EXPECT_EQ(strength, 5);
}

}  // namespace
}  // namespace quellmoor_test
