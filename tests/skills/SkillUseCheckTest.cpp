/*
 * Checks when a skill may be used, which reason is given when it may not, how owners that are not
 * players are paced, and which levels apply gains. SetUp loads the entries below into the game
 * rules, and hold ties a Skill to one of them, to a place and to a FakeSentient. A test then
 * changes fields of the sentients and compares what checkUse, updateUseCheck or applyLevel does
 * next. The fakes answer from plain fields, so one fault at a time can be set or mended without a
 * world.
 */
#include "skills/Skill.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/LocSystem.h"
#include "rules/CharacterClass.h"
#include "tests/skills/SkillTestSupport.h"

namespace {

using quellmoor_test::FakeSentient;
using quellmoor_test::SkillFixture;

// SkillEverything carries a key for nearly every test of checkUse, so a user must satisfy all of
// them at once. The entries with BasicSkill 1 are usable without a learned level, which lets their
// cases run on a fresh FakeSentient with no skill stat set.
const char* const checkedSkills = R"(
SkillEverything
{
    Base SkillBase
    Spell 1
    NeedsEnemy 1
    WaitForAnim 1
    Animation swing
    NoAttackers 1
    MinMorale 2
    MinHealthPercent 0.5
    TargetMustBeEdible 1
    WeaponType WeaponSword
    Power 10
    Stamina 5
    RequiredEntityState-One Block
    MaxRange 10
    ReuseTime 5
    UseCheckTime 2
    UseCheckChance 1
}
SkillBodyAndEnemy
{
    Base SkillBase
    BasicSkill 1
    NeedsEnemy 1
    NeedsDeadBody 1
}
SkillLock
{
    Base SkillBase
    BasicSkill 1
    NeedsLockAbleObject 1
}
SkillCombat
{
    Base SkillBase
    BasicSkill 1
    CombatOnly 1
    AlwaysWorks 1
}
SkillQuick
{
    Base SkillBase
    BasicSkill 1
    LowPriority 1
    AlwaysWorks 1
}
SkillAimed
{
    Base SkillBase
    BasicSkill 1
    Projectile ProjectileBolt
    AlwaysWorks 1
    CheckMousePosition 1
}
SkillRanked
{
    Base SkillBase
    MaxSkillLevel 3
}
SkillBasicRanked
{
    Base SkillBase
    BasicSkill 1
    MaxSkillLevel 5
}
SkillEndless
{
    Base SkillBase
}
ClassFighter
{
    Type Class
    Name Fighter
    PowerName Resolve
}
)";

class SkillUseCheckTest : public SkillFixture {
protected:
    void SetUp() override
    {
        SkillFixture::SetUp();
        loadRules(checkedSkills);
    }

    // A skill of the definition at tree 0, slot 0, held by owner.
    static void hold(Skill& skill, const char* name, FakeSentient& owner)
    {
        skill.setDefinition(SkillFixture::skill(name));
        // The place decides which stat holds the learned level: for tree 0, slot 0 it is Skill1,
        // which the tests set to 1 to make SkillEverything learned.
        skill.setPlace(0, 0);
        skill.setParent(&owner);
    }
};

// The rows fix the order of the tests inside checkUse. A test added or moved there needs its row,
// and its fault in the set-up, at the matching position here, or the rows after it report the
// wrong code.
TEST_F(SkillUseCheckTest, ResultCodesComeInTheOrderOfTheirTests)
{
    // Every test fails at first; each row mends the fault whose code the check
    // gives, so the next row's code is the next test's.
    FakeSentient user;
    FakeSentient target;
    Skill skill;
    hold(skill, "SkillEverything", user);
    // Null at first, so the first row asks with no user at all. The lambdas capture by reference,
    // so the first mend changes what the next call passes.
    Sentient* checked = nullptr;

    user.player = false;
    user.health = 0;  // dead
    user.skillsAllowed = false;
    user.spellsAllowed = false;
    // The user must already be marked as no player here, because the timer does not hold a player
    // back.
    skill.startUseCheckTimer();  // a paced owner, not ready now
    user.seesTarget = false;
    skill.startReuseTimer();
    user.play("swing");
    user.pendingSkill = &skill;
    user.watcher = &target;
    user.morale = 1.0f;
    // The share is health over this stat. The 20 health given by the second row is 0.2, short of
    // MinHealthPercent 0.5, while the later 50 is exactly 0.5 and passes, so the limit itself is
    // allowed. Morale works alike: 1 fails and 2 meets MinMorale 2.
    user.stats.setStat(int(CharacterStat::MaxHealth), 100);
    target.edible = false;
    user.primary = ItemRequirementType::WeaponBow;
    user.attackable = false;
    // 20 away against a MaxRange of 10; the last row moves the target to 5.
    target.putAt({0.0f, 20.0f});

    // Each code is what checkUse gives before the mend of the same row runs. Power and stamina are
    // both short at first, and power is the one reported; stamina shows once power reaches 10.
    const struct {
        SkillUseResult code;
        const char* fault;
        std::function<void()> mend;
    } rows[] = {
        {SkillUseResult::NotReady, "no user", [&] { checked = &user; }},
        {SkillUseResult::Dead, "dead", [&] { user.health = 20; }},
        {SkillUseResult::NotLearned, "not learned", [&] { user.stats.setStat(int(CharacterStat::Skill1), 1); }},
        {SkillUseResult::Blocked, "skills blocked", [&] { user.skillsAllowed = true; }},
        {SkillUseResult::SpellsBlocked, "spells blocked", [&] { user.spellsAllowed = true; }},
        {SkillUseResult::NotReady, "paced owner",
         [&] {
             // Player is set before the timer is started, so that starting it does not make the
             // user wait. The user stays a player for the remaining rows.
             user.player = true;
             skill.startUseCheckTimer();
         }},
        {SkillUseResult::CantSee, "target not seen", [&] { user.seesTarget = true; }},
        {SkillUseResult::Reusing, "reuse time", [&] { skill.clearReuseTimer(); }},
        {SkillUseResult::Busy, "animation", [&] { user.play(""); }},
        {SkillUseResult::Busy, "pending use", [&] { user.pendingSkill = nullptr; }},
        {SkillUseResult::InViewOfEnemies, "watched", [&] { user.watcher = nullptr; }},
        {SkillUseResult::Busy, "morale", [&] { user.morale = 2.0f; }},
        {SkillUseResult::Busy, "health share", [&] { user.health = 50; }},
        {SkillUseResult::NotEdible, "not edible", [&] { target.edible = true; }},
        {SkillUseResult::Requirements, "weapon", [&] { user.primary = ItemRequirementType::WeaponSword; }},
        {SkillUseResult::NotEnoughPower, "power and stamina",
         [&] { user.stats.setStat(int(CharacterStat::Power), 10); }},
        {SkillUseResult::NotEnoughStamina, "stamina", [&] { user.stats.setStat(int(CharacterStat::Stamina), 5); }},
        {SkillUseResult::NeedsEnemy, "may not attack", [&] { user.attackable = true; }},
        {SkillUseResult::MissingState, "state", [&] { user.setStateFlag(int(EntityState::Block), true); }},
        {SkillUseResult::OutOfRange, "range",
         [&] {
             target.putAt({0.0f, 5.0f});
         }},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(skill.checkUse(checked, &target, SkillUseStage::New, false), row.code) << row.fault;
        row.mend();
    }
    EXPECT_EQ(skill.checkUse(checked, &target, SkillUseStage::New, false), SkillUseResult::Usable);
    // FakeSentient records the range passed to findNearbyEnemy, so this shows how far the check
    // behind NoAttackers looks for watchers.
    EXPECT_EQ(user.askedRange, 300.0f);
}

TEST_F(SkillUseCheckTest, StagesForceAndTargetKinds)
{
    FakeSentient user;
    user.player = false;
    FakeSentient target;
    // Some pairs of cases show which fault wins or what lifts it. With both NeedsEnemy and
    // NeedsDeadBody, no target gives NeedsEnemy and a live one gives NeedsDeadBody. A lockable
    // target counts only while alive. A special attack in progress stops a new use of SkillQuick
    // but not a triggered one.
    const struct {
        const char* skill;
        const char* what;
        // Null where a fresh pair of sentients already shows the fault.
        std::function<void(FakeSentient&, FakeSentient&, Skill&)> setup;
        SkillUseStage stage;
        bool force;
        bool withTarget;
        SkillUseResult code;
    } cases[] = {
        {"SkillEverything", "force passes a dead user", [](FakeSentient& u, FakeSentient&, Skill&) { u.health = 0; },
         SkillUseStage::New, true, true, SkillUseResult::Usable},
        {"SkillEverything", "paced owner at a re-entry",
         [](FakeSentient&, FakeSentient&, Skill& s) { s.startUseCheckTimer(); }, SkillUseStage::AfterCast, false, true,
         SkillUseResult::NotLearned},
        {"SkillBodyAndEnemy", "live enemy for a body skill", nullptr, SkillUseStage::New, false, true,
         SkillUseResult::NeedsDeadBody},
        {"SkillBodyAndEnemy", "no target", nullptr, SkillUseStage::New, false, false, SkillUseResult::NeedsEnemy},
        {"SkillLock", "dead lockable", [](FakeSentient&, FakeSentient& t, Skill&) { t.lockable = true, t.health = 0; },
         SkillUseStage::New, false, true, SkillUseResult::NeedsLockableObject},
        {"SkillLock", "live lockable", [](FakeSentient&, FakeSentient& t, Skill&) { t.lockable = true; },
         SkillUseStage::New, false, true, SkillUseResult::Usable},
        {"SkillCombat", "combat only, no target", nullptr, SkillUseStage::New, false, false,
         SkillUseResult::CombatOnly},
        {"SkillQuick", "another use pending",
         [](FakeSentient& u, FakeSentient& t, Skill&) { u.pendingSkill = nullptr, (void)t; }, SkillUseStage::New, false,
         false, SkillUseResult::Usable},
        {"SkillQuick", "special attack playing",
         [](FakeSentient& u, FakeSentient&, Skill&) { u.animationPriority = AnimationPriority::SpecialAttack; },
         SkillUseStage::New, false, false, SkillUseResult::Busy},
        {"SkillQuick", "special attack at a re-entry",
         [](FakeSentient& u, FakeSentient&, Skill&) { u.animationPriority = AnimationPriority::SpecialAttack; },
         SkillUseStage::Triggered, false, false, SkillUseResult::Usable},
        {"SkillAimed", "aimed point hidden", [](FakeSentient& u, FakeSentient&, Skill&) { u.seesAimedPoint = false; },
         SkillUseStage::New, false, false, SkillUseResult::CantSee},
    };
    for (const auto& c : cases) {
        // Fresh sentients for each case keep one setup from leaking into the next. They start as
        // players with full health, so the player flag is cleared to make pacing apply.
        FakeSentient u;
        u.player = false;
        FakeSentient t;
        Skill skill;
        hold(skill, c.skill, u);
        if (c.setup)
            c.setup(u, t, skill);
        EXPECT_EQ(skill.checkUse(&u, c.withTarget ? &t : nullptr, c.stage, c.force), c.code)
            << c.skill << ": " << c.what;
    }

    Skill quick;
    hold(quick, "SkillQuick", user);
    Skill other;
    // The pending skill is not the one being checked, so the fake answers true only when asked
    // about any use at all, with a null skill. Busy here shows that the check asks that wider
    // question.
    user.pendingSkill = &other;
    EXPECT_EQ(quick.checkUse(&user, nullptr, SkillUseStage::New, false), SkillUseResult::Busy);
    // Force gets past a dead user, as the first case shows, but not past a missing one.
    EXPECT_EQ(quick.checkUse(nullptr, nullptr, SkillUseStage::New, true), SkillUseResult::NotReady);
}

TEST_F(SkillUseCheckTest, RequiredStatesAreTestedOnlyForANewUse)
{
    FakeSentient user;
    user.stats.setStat(int(CharacterStat::Skill1), 1);
    user.stats.setStat(int(CharacterStat::Power), 10);
    user.stats.setStat(int(CharacterStat::Stamina), 5);
    user.stats.setStat(int(CharacterStat::MaxHealth), 100);
    user.morale = 2.0f;
    user.primary = ItemRequirementType::WeaponSword;
    FakeSentient target;
    target.edible = true;
    Skill skill;
    hold(skill, "SkillEverything", user);
    // The user meets every other condition of SkillEverything, and only the Block state is absent.
    // That stops a new use, while the later stages go on without it.
    EXPECT_EQ(skill.checkUse(&user, &target, SkillUseStage::New, false), SkillUseResult::MissingState);
    EXPECT_EQ(skill.checkUse(&user, &target, SkillUseStage::AfterCast, false), SkillUseResult::Usable);
    EXPECT_EQ(skill.checkUse(&user, &target, SkillUseStage::Triggered, false), SkillUseResult::Usable);
}

TEST_F(SkillUseCheckTest, FailureMessagesNameTheirReasonAndTheClassPower)
{
    FakeSentient user;
    user.characterClass = rules().findClass("ClassFighter");
    // FakeSentient adds the message kind to the text, so the endings tell 5 from the 4 used for
    // power and stamina. The last two rows cast bare numbers, one of them negative, and must send
    // nothing rather than pick up some other text.
    const struct {
        SkillUseResult code;
        const char* message;  // empty: none
    } cases[] = {
        {SkillUseResult::Usable, ""},
        {SkillUseResult::NotReady, ""},
        {SkillUseResult::Busy, ""},
        {SkillUseResult::Dead, "$$CantUseWhenDead$$ #5"},
        {SkillUseResult::NotLearned, "$$DontHaveSkill$$ #5"},
        {SkillUseResult::Reusing, "$$CantUseYet$$ #5"},
        {SkillUseResult::NotEnoughPower, "power"},
        {SkillUseResult::NotEnoughStamina, "$$NotEnoughStamina$$ #4"},
        {SkillUseResult::NeedsEnemy, "$$NeedAnEnemy$$ #5"},
        {SkillUseResult::NeedsDeadBody, "$$NeedsDeadBody$$ #5"},
        {SkillUseResult::NeedsLockableObject, "$$NeedsLockableObject$$ #5"},
        {SkillUseResult::CombatOnly, "$$CanOnlyUseInCombat$$ #5"},
        {SkillUseResult::OutOfRange, "$$OutOfRange$$ #5"},
        {SkillUseResult::MissingState, "$$MissingRequirement$$ #5"},
        {SkillUseResult::Blocked, "$$BlockedFromUsing$$ #5"},
        {SkillUseResult::SpellsBlocked, "$$BlockedFromUsingSpells$$ #5"},
        {SkillUseResult::Requirements, "$$DontMeetRequirements$$ #5"},
        {SkillUseResult::CantSee, "$$CantSee$$ #5"},
        {SkillUseResult::InViewOfEnemies, "$$InViewOfEnemies$$ #5"},
        {SkillUseResult::NotEdible, "$$MustBeEdible$$ #5"},
        {SkillUseResult(20), ""},
        {SkillUseResult(-1), ""},
    };
    for (const auto& c : cases) {
        // The user is shared by the rows, so old messages must go before the count is taken.
        user.messages.clear();
        Skill::showUseFailure(&user, c.code);
        // The text in this row only marks it as not silent; the expected message is built here,
        // with the PowerName of ClassFighter as the argument.
        if (c.code == SkillUseResult::NotEnoughPower) {
            // The class's own name for its power is the key's argument.
            ASSERT_EQ(user.messages.count(), 1);
            EXPECT_EQ(user.messages[0], LocSystem::buildKey("NotEnoughPower", "%s", "Resolve") + " #4");
        } else if (c.message[0] == '\0') {
            EXPECT_TRUE(user.messages.empty()) << int(c.code);
        } else {
            ASSERT_EQ(user.messages.count(), 1) << int(c.code);
            EXPECT_EQ(user.messages[0], c.message);
        }
    }
    Skill::showUseFailure(nullptr, SkillUseResult::Dead);  // nobody to tell
}

TEST_F(SkillUseCheckTest, AReadyPacedOwnerStaysReadyOnlyWhileEveryTestPasses)
{
    // The pacing asks only whether the skill is usable against the owner's
    // enemy; a fault before, in or after the look at the target ends its
    // readiness alike.
    const struct {
        const char* fault;
        std::function<void(FakeSentient&, FakeSentient&, Skill&)> spoil;
        bool ready;
    } cases[] = {
        {"none", nullptr, true},
        {"spells blocked", [](FakeSentient& u, FakeSentient&, Skill&) { u.spellsAllowed = false; }, false},
        {"target not seen", [](FakeSentient& u, FakeSentient&, Skill&) { u.seesTarget = false; }, false},
        {"reuse time", [](FakeSentient&, FakeSentient&, Skill& s) { s.startReuseTimer(); }, false},
        {"watched", [](FakeSentient& u, FakeSentient& t, Skill&) { u.watcher = &t; }, false},
        {"out of range", [](FakeSentient&, FakeSentient& t, Skill&) { t.putAt({0.0f, 20.0f}); }, false},
    };
    for (const auto& c : cases) {
        FakeSentient owner;
        FakeSentient target;
        Skill skill;
        hold(skill, "SkillEverything", owner);
        owner.player = false;
        // The update takes no target, so the skill is tested against whatever getEnemy answers;
        // without this the owner could not stay ready.
        owner.enemy = &target;
        owner.health = 50;
        owner.morale = 2.0f;
        owner.primary = ItemRequirementType::WeaponSword;
        owner.stats.setStat(int(CharacterStat::Skill1), 1);
        owner.stats.setStat(int(CharacterStat::Power), 10);
        owner.stats.setStat(int(CharacterStat::Stamina), 5);
        owner.setStateFlag(int(EntityState::Block), true);
        target.edible = true;
        target.putAt({0.0f, 5.0f});
        skill.startUseCheckTimer();
        // UseCheckTime 2 varies by a tenth, so the wait is at most 2.2 and a step of 2.5 ends it.
        // The assertion that follows makes sure the owner was ready before the fault is brought
        // in.
        skill.updateUseCheck(2.5f);
        ASSERT_TRUE(skill.isUseCheckReady()) << c.fault;
        if (c.spoil)
            c.spoil(owner, target, skill);
        // No time passes in this step, so readiness can be lost only through the new check. The
        // case without a fault proves that the step alone does not end it.
        skill.updateUseCheck(0.0f);
        EXPECT_EQ(skill.isUseCheckReady(), c.ready) << c.fault;
    }
}

TEST_F(SkillUseCheckTest, PacedOwnersBecomeReadyByChanceEachPeriod)
{
    FakeSentient owner;
    owner.player = false;
    owner.stats.setStat(int(CharacterStat::Skill1), 1);
    Skill skill;
    hold(skill, "SkillEverything", owner);
    // A skill whose timer was never started counts as ready.
    EXPECT_TRUE(skill.isUseCheckReady());
    skill.startUseCheckTimer();
    EXPECT_FALSE(skill.isUseCheckReady());
    skill.updateUseCheck(1.0f);
    EXPECT_FALSE(skill.isUseCheckReady()) << "two seconds, give or take a tenth";
    // This brings the total to 2.5, past the longest wait of 2.2, while the 1.0 before it was
    // short of the shortest, 1.8. The owner becomes ready although it has no enemy: the end of the
    // wait asks only for the chance, and usability is tested at the next update.
    skill.updateUseCheck(1.5f);
    EXPECT_TRUE(skill.isUseCheckReady()) << "UseCheckChance 1 always succeeds";
    // Ready, but the check fails (no enemy): the timer starts again.
    skill.think(0.0f);
    EXPECT_FALSE(skill.isUseCheckReady());

    owner.player = true;
    // The timer was just started again and no time passes, so being a player is what makes the
    // skill ready.
    skill.updateUseCheck(0.0f);
    EXPECT_TRUE(skill.isUseCheckReady());
    skill.startUseCheckTimer();
    EXPECT_TRUE(skill.isUseCheckReady()) << "a player is never paced";

    FakeSentient unpaced;
    unpaced.player = false;
    Skill plain;
    hold(plain, "SkillQuick", unpaced);
    plain.startUseCheckTimer();
    plain.updateUseCheck(10.0f);
    EXPECT_TRUE(plain.isUseCheckReady()) << "no UseCheckTime: never unready";
}

// Records the levels that applyLevel lets through. The override does not call the base version, so
// no gains are made and only the filtering of levels is seen.
class CountingSkill : public Skill {
public:
    Array<int> applied;

protected:
    void applyLevelGains(int level) override { applied.push_back(level); }
};

TEST_F(SkillUseCheckTest, LevelsAboveTheMaximumApplyNothing)
{
    // With MaxSkillLevel 3, the levels 0, 4, 99 and -1 are dropped and 1 to 3 remain. A BasicSkill
    // applies level 1 alone even though its entry allows 5. An entry that sets no maximum has no
    // upper limit, so 50 applies too.
    const struct {
        const char* skill;
        Array<int> levels;
        Array<int> applied;
    } cases[] = {
        {"SkillRanked", {0, 1, 2, 3, 4, 99, -1}, {1, 2, 3}},
        {"SkillBasicRanked", {1, 2, 5}, {1}},
        {"SkillEndless", {1, 50}, {1, 50}},
    };
    for (const auto& c : cases) {
        FakeSentient owner;
        CountingSkill skill;
        hold(skill, c.skill, owner);
        for (int level : c.levels)
            skill.applyLevel(level);
        EXPECT_EQ(skill.applied, c.applied) << c.skill;
    }
}

}  // namespace
