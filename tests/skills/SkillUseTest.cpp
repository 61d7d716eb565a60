// Using a skill on the server: what a use pays, when it pays, what it tells
// the player's client, and scheduling for a cast time.

#include <gtest/gtest.h>

#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillListBase.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

class SkillUseTest : public ServerEffectFixture {
protected:
    std::string entries() const override
    {
        return skill("Rally", "    Self 1\n    ReuseTime 4\n    Power 5\n    Stamina 3\n") +
               skill("Gamble", "    Self 1\n    ReuseTime 4\n    Power 5\n    SuccessChance 0.25\n") +
               skill("Fury", "    Self 1\n    Power 5\n    UseAllRage 1\n") +
               skill("Strike", "    NeedsEnemy 1\n    Attack 1\n    MaxRange 100\n    Power 2\n    ReuseTime 1\n") +
               skill("Costly", "    Self 1\n    Power 80\n") +
               skill("Chant", "    Self 1\n    Power 5\n    TotalTime 2\n    ReuseTime 1\n") +
               skill("Leap", "    Self 1\n    Teleport 1\n    MaxRange 20\n") +
               skill("FarLeap", "    Self 1\n    Teleport 1\n") +
               skill("Smite", "    NeedsEnemy 1\n    MaxRange 100\n    Power 5\n    TotalTime 2\n") +
               "Focus {\n    Type StatusEffect\n    EffectType Normal\n    StatusType Normal\n    DamageType Physical\n"
               "    RemoveOnEvent SkillFinished\n    Alpha 1\n    Forever 1\n}\n";
    }
    void SetUp() override
    {
        ServerEffectFixture::SetUp();
        user = spawnHolder();
        user->player = true;
    }
    Skill* make(const char* name)
    {
        skills.emplace_back(new Skill);
        Skill* s = skills.back().get();
        s->setDefinition(GameRules::instance()->findSkill(name));
        s->setPlace(1, 7);
        s->setParent(user);
        return s;
    }
    int power() const { return user->getStat(CharacterStat::Power); }
    Array<String> lines() const { return outbox.linesFor(user); }

    EffectHolder* user = nullptr;
    std::vector<std::unique_ptr<Skill>> skills;
};

TEST_F(SkillUseTest, APerformedUsePaysStartsItsReuseAndTellsTheClient)
{
    Skill* rally = make("Rally");
    rally->use(user, nullptr, SkillUseStage::New, false);
    EXPECT_EQ(power(), 45);
    EXPECT_EQ(user->getStat(CharacterStat::Stamina), 47);
    EXPECT_FALSE(rally->isReady());
    EXPECT_FLOAT_EQ(rally->getReuseRemaining(), 4.0f);
    ASSERT_EQ(lines().count(), 1);
    EXPECT_EQ(lines()[0], "usedSkill 1 7 1");

    // Reusing too soon is refused by the check: nothing paid, a failure line.
    rally->use(user, nullptr, SkillUseStage::New, false);
    EXPECT_EQ(power(), 45);
    ASSERT_EQ(lines().count(), 2);
    EXPECT_EQ(lines()[1], "usedSkill 1 7 0");
}

TEST_F(SkillUseTest, PaymentsByCase)
{
    struct Case {
        const char* skill;
        bool withTarget;
        int powerAfter;
        bool reuseRuns;
        const char* line;
    };
    // A failed success roll still pays and starts the reuse; all rage empties power;
    // a hostile skill that reaches nobody pays nothing; a cost above the power fails quietly.
    const Case cases[] = {
        {"Fury", false, 0, false, "usedSkill 1 7 1"},
        {"Strike", false, 50, false, "usedSkill 1 7 0"},
        {"Strike", true, 48, true, "usedSkill 1 7 1"},
        {"Costly", false, 50, false, "usedSkill 1 7 0"},
    };
    EffectHolder* foe = spawnHolder(12.0f, 10.0f);
    for (const Case& c : cases) {
        user->getStats()->setStat(int(CharacterStat::Power), 50);
        outbox.sent.clear();
        Skill* s = make(c.skill);
        s->use(user, c.withTarget ? foe : nullptr, SkillUseStage::Triggered, true);
        EXPECT_EQ(power(), c.powerAfter) << c.skill;
        EXPECT_EQ(!s->isReady(), c.reuseRuns) << c.skill;
        ASSERT_EQ(lines().count(), 1) << c.skill;
        EXPECT_EQ(lines()[0], c.line) << c.skill;
    }

    // Whichever way the 25 percent roll falls, the use pays and starts its reuse.
    for (int i = 0; i < 40; ++i) {
        user->getStats()->setStat(int(CharacterStat::Power), 50);
        Skill* gamble = make("Gamble");
        gamble->use(user, nullptr, SkillUseStage::Triggered, true);
        EXPECT_EQ(power(), 45);
        EXPECT_FALSE(gamble->isReady());
    }
}

// A strike at a foe that died (the held button goes on striking) fails
// without a word; a strike at nobody is still told.
TEST_F(SkillUseTest, AStrikeAtAFoeThatDiedFailsQuietly)
{
    EffectHolder* foe = spawnHolder(12.0f, 10.0f);
    ASSERT_NE(foe, nullptr);
    foe->setHealth(0);
    ASSERT_TRUE(foe->isDead());
    for (bool atTheDead : {true, false}) {
        SCOPED_TRACE(atTheDead);
        user->getStats()->setStat(int(CharacterStat::Power), 50);
        outbox.sent.clear();
        user->messages.clear();
        make("Strike")->use(user, atTheDead ? foe : nullptr, SkillUseStage::New, false);
        ASSERT_EQ(lines().count(), 1);
        EXPECT_EQ(lines()[0], "usedSkill 1 7 0");
        EXPECT_EQ(power(), 50);
        if (atTheDead) {
            EXPECT_EQ(user->messages.count(), 0);
        } else {
            ASSERT_EQ(user->messages.count(), 1);
            EXPECT_EQ(user->messages[0], "$$NeedAnEnemy$$ #5");
        }
    }
}

TEST_F(SkillUseTest, ACastTimeSchedulesOnceAndPaysWhenItPerforms)
{
    Skill* chant = make("Chant");
    EXPECT_EQ(chant->getUseMode(SkillUseStage::New, user), Skill::useModeCast);
    EXPECT_EQ(chant->perform(user, nullptr, SkillUseStage::New, false), Skill::performScheduled);
    EXPECT_EQ(power(), 50);  // nothing paid while waiting
    EXPECT_TRUE(user->isUsingSkill(chant));
    // The check already refuses a second use while one waits; a forced one is refused by the schedule.
    EXPECT_EQ(chant->perform(user, nullptr, SkillUseStage::New, false), Skill::performFailed);
    EXPECT_EQ(chant->perform(user, nullptr, SkillUseStage::New, true), Skill::performAlreadyWaiting);
    // The fired use performs at its stage and pays.
    EXPECT_EQ(chant->perform(user, nullptr, SkillUseStage::AfterCast, false), Skill::performDone);
    EXPECT_EQ(power(), 45);
    // A triggered use never waits.
    EXPECT_EQ(chant->getUseMode(SkillUseStage::Triggered, user), Skill::useModeAtOnce);
}

TEST_F(SkillUseTest, AScheduledUseWhoseTargetIsGoneOrDeadFailsItsCheckAtTheEvent)
{
    // Either way the use checks again when its time comes: a failed use for
    // the client and the end of the use for the user; a foe that is gone is
    // told, one that died under another blow ends the use quietly.
    user->getSkillList()->addSkill(GameRules::instance()->findSkill("Smite"), user, 1, 7, false);
    auto* smite = dynamic_cast<Skill*>(user->getSkillList()->findSkill(1, 7));
    ASSERT_NE(smite, nullptr);
    enum class Fate { Removed, Killed };
    for (Fate fate : {Fate::Removed, Fate::Killed}) {
        EffectHolder* foe = spawnHolder(20.0f, 10.0f);
        ASSERT_NE(foe, nullptr);
        user->addStatusEffectByName("Focus", user, 1);
        ASSERT_TRUE(user->hasStatusEffect("Focus"));
        user->getStats()->setStat(int(CharacterStat::Power), 50);
        smite->use(user, foe, SkillUseStage::New, false);
        ASSERT_TRUE(user->isUsingSkill(smite));

        if (fate == Fate::Removed)
            game->removeEntity(foe, true);
        else
            foe->setHealth(0);
        outbox.sent.clear();
        user->messages.clear();
        tick(42);
        EXPECT_FALSE(user->isUsingSkill(smite));
        ASSERT_EQ(lines().count(), 1) << int(fate);
        EXPECT_EQ(lines()[0], "usedSkill 1 7 0");
        if (fate == Fate::Removed) {
            ASSERT_EQ(user->messages.count(), 1);
            EXPECT_EQ(user->messages[0], "$$NeedAnEnemy$$ #5");
        } else {
            EXPECT_EQ(user->messages.count(), 0) << "a foe that died is no news";
        }
        EXPECT_FALSE(user->hasStatusEffect("Focus")) << "the user finished its skill";
        EXPECT_EQ(power(), 50) << "nothing paid";
        if (fate == Fate::Killed)
            game->removeEntity(foe, true);
    }
}

TEST_F(SkillUseTest, AimedPointsCountOnlyOnTheUsersLevelWithinReach)
{
    // The user stands at (10, 10) on level 1; a level is 64 wide here.
    struct Case {
        const char* skill;
        Position aimed;
        bool clearLine;
        bool accepted;
    };
    const Case cases[] = {
        {"Leap", Position(1, Vector2(25.0f, 10.0f)), true, true},
        {"Leap", Position(1, Vector2(31.0f, 10.0f)), true, false},   // beyond MaxRange 20
        {"Leap", Position(2, Vector2(10.0f, 10.0f)), true, false},   // another level
        {"Leap", Position(1, Vector2(15.0f, 10.0f)), false, false},  // no clear line
        {"FarLeap", Position(1, Vector2(31.0f, 31.0f)), true, true},
        {"FarLeap", Position(1, Vector2(10.0f, 80.0f)), true, false},
    };
    for (const Case& c : cases) {
        Skill* s = make(c.skill);
        user->aimed = c.aimed;
        user->clearLine = c.clearLine;
        Position out;
        EXPECT_EQ(s->getAimedPoint(user, true, out), c.accepted) << c.skill << " " << c.aimed.x;
    }

    // A player's teleport goes to the accepted point; anyone else's leaves the target.
    EffectHolder* target = spawnHolder(12.0f, 12.0f);
    Skill* leap = make("Leap");
    user->aimed = Position(1, Vector2(20.0f, 20.0f));
    user->clearLine = true;
    user->player = false;
    leap->moveEntity(target);
    EXPECT_EQ(target->getPosition().level, 1);
    EXPECT_FLOAT_EQ(target->getPosition().x, 12.0f);
    user->player = true;
    user->aimed = Position(2, Vector2(20.0f, 20.0f));
    leap->moveEntity(target);
    EXPECT_FLOAT_EQ(target->getPosition().x, 12.0f);
    user->aimed = Position(1, Vector2(20.0f, 20.0f));
    leap->moveEntity(target);
    EXPECT_LT(target->getPosition().getDistanceTo(user->aimed), 4.0f);
}

}  // namespace
}  // namespace quellmoor_test
