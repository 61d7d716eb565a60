// Running status effects: ticks with fractional changes, durations, merges,
// shields, ending rules and the skills they fire on hits.

#include <gtest/gtest.h>

#include "foundation/EventSystem.h"
#include "skills/Skill.h"
#include "tests/entities/ServerEffectSupport.h"

namespace quellmoor_test {
namespace {

// Supplies the effects and the skill by name. The tests advance time by passing seconds to
// tickStatusEffects, so durations run out without waiting.
class StatusEffectServerTest : public ServerEffectFixture {
protected:
    std::string entries() const override
    {
        // Entries refer to each other by name: Venom takes its growth per level from
        // VenomPerLevel, and Thorns fires Spark. Lingering and Mourning differ, apart from their
        // names, in RemoveOnDeath alone, which lets one test tell that rule apart.
        return effect("Mending", "    GroupName Mending\n    HealthChange 2.5\n    TickTime 1\n    Forever 1\n") +
               effect("Bleed", "    GroupName Bleed\n    HealthChange -4\n    TickTime 1\n    TotalTime 10\n") +
               effect("EveryUpdate", "    GroupName EveryUpdate\n    PowerChange 1\n    TotalTime 100\n") +
               effect("VenomPerLevel", "    HealthChange -2.5\n") +
               effect("Venom", "    GroupName Venom\n    EffectType Combine\n    HealthChange -5\n    TickTime 1\n"
                               "    TotalTime 10\n    PerLevel VenomPerLevel\n") +
               effect("Daze", "    GroupName Daze\n    EffectType OnlyOneKeepOldResetTime\n    TotalTime 10\n"
                              "    StrengthTime 10\n    StrengthEffectEasy 1\n    StrengthEffectHard 1\n") +
               effect("Ward", "    GroupName Ward\n    Forever 1\n    AbsorbDamage 25\n") +
               effect("HalfWard", "    GroupName HalfWard\n    Forever 1\n    AbsorbDamagePercent 0.5\n") +
               effect("TrapWard",
                      "    GroupName TrapWard\n    Forever 1\n    AbsorbTrapDamageOnly 1\n    AbsorbAllDamage 1\n") +
               effect("Aegis", "    GroupName Aegis\n    TotalTime 5\n    AbsorbAllDamage 1\n") +
               effect("Focus", "    GroupName Focus\n    Forever 1\n    MustPartiallyFocus 1\n") +
               effect("Calm", "    GroupName Calm\n    Forever 1\n    MustHaveNoEnemy 1\n") +
               effect("Lingering", "    GroupName Lingering\n    HealthChange 3\n    TickTime 1\n    TotalTime 5\n") +
               effect("Mourning", "    GroupName Mourning\n    HealthChange 3\n    TickTime 1\n    TotalTime 5\n"
                                  "    RemoveOnDeath 1\n") +
               effect("Thorns", "    GroupName Thorns\n    Forever 1\n    OnHitSkill Spark\n    SkillChance 1\n") +
               skill("Spark", "    Self 1\n    ReuseTime 3\n    Power 4\n");
    }
};

TEST_F(StatusEffectServerTest, HealthTicksRoundFractionsRandomly)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("Mending", holder, 1);
    ASSERT_EQ(holder->getStatusEffectList().size(), 1u);
    ASSERT_FLOAT_EQ(first(*holder)->HealthChange, 2.5f);
    // Indexed by the health gained. The assertion in the loop admits 2 and 3 alone, which keeps
    // the index inside the array.
    int seen[4] = {};
    for (int i = 0; i < 2000; ++i) {
        const int before = holder->getHealthNow();
        // Health is held down to 500 so that it has room to rise. At the maximum a tick could gain
        // less than it should.
        holder->setHealth(std::min(before, 500));
        const int start = holder->getHealthNow();
        // One second equals TickTime, so each pass is a single tick.
        holder->tickStatusEffects(1.0f);
        const int gained = holder->getHealthNow() - start;
        ASSERT_TRUE(gained == 2 || gained == 3) << gained;
        ++seen[gained];
    }
    // The half in 2.5 must round up about every second time, or the average healing would drift.
    // Over 2000 ticks a margin of 0.04 is more than three standard deviations, so chance rarely
    // breaks it.
    EXPECT_NEAR(seen[3] / 2000.0, 0.5, 0.04);

    // Harm goes through combat: health falls on every tick.
    holder->addStatusEffectByName("Bleed", holder, 1);
    // Mending is still running, so both effects change health in the two ticks below.
    holder->setHealth(500);
    holder->tickStatusEffects(1.0f);
    holder->tickStatusEffects(1.0f);
    EXPECT_LT(holder->getHealthNow(), 500 + 2 * 3);
}

TEST_F(StatusEffectServerTest, NoTickTimeTicksOnEveryUpdateUntilTheDurationEnds)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("EveryUpdate", holder, 1);
    for (int i = 0; i < 5; ++i)
        holder->tickStatusEffects(0.01f);
    // Five updates add one Power each to the starting 50. The gain counts updates and not time,
    // since only 0.05 seconds have passed.
    EXPECT_EQ(holder->getStat(CharacterStat::Power), 55);
    // Longer than the TotalTime of 100, so this one update both ends the effect and takes it off
    // the list.
    holder->tickStatusEffects(200.0f);
    EXPECT_TRUE(holder->getStatusEffectList().empty());
}

TEST_F(StatusEffectServerTest, CombineSpreadsTheRemainingAndNewHarmOverAFreshDuration)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("Venom", holder, 2);  // -5 - 2.5 = -7.5 at level 2
    StatusEffect* venom = first(*holder);
    ASSERT_NE(venom, nullptr);
    venom->HealthChange = -5.0f;  // the case of the rule: -5 per tick, level 2
    // Leaves 3 of the 10 seconds, so that remaining and new harm weigh differently in the sum.
    venom->totalTimer.start(3.0f);
    StatusEffect incoming;
    incoming.HealthChange = -8.0f;
    venom->combine(&incoming);
    // Three ticks of -5 remain, -15 in all. The new harm counts over the full ten ticks, -80.
    // Together -95 spread over ten ticks gives -9.5.
    EXPECT_FLOAT_EQ(venom->HealthChange, -9.5f);
    EXPECT_EQ(venom->getLevel(), 4);
    EXPECT_FLOAT_EQ(venom->totalTimer.getRemaining(), 10.0f);

    // With no tick time nothing changes but the restart.
    venom->TickTime = 0.0f;
    venom->totalTimer.start(1.0f);
    venom->combine(&incoming);
    EXPECT_FLOAT_EQ(venom->HealthChange, -9.5f);
    EXPECT_FLOAT_EQ(venom->totalTimer.getRemaining(), 10.0f);
}

TEST_F(StatusEffectServerTest, RestartsMultiplyTheSetUpDurationAfresh)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("Daze", holder, 1);
    StatusEffect* daze = first(*holder);
    ASSERT_NE(daze, nullptr);
    // The strength settings may alter the duration, so the first result serves as the measure
    // instead of the 10 in the entry.
    const float once = daze->totalTimer.getRemaining();
    EXPECT_GT(once, 0.0f);
    // Multiplying a duration that was already multiplied would compound with each restart. Three
    // rounds make such a drift show.
    for (int i = 0; i < 3; ++i) {
        holder->tickStatusEffects(1.0f);
        holder->addStatusEffectByName("Daze", holder, 1);  // restarts the running one
    }
    ASSERT_EQ(holder->getStatusEffectList().size(), 1u);
    // Both the running timer and the stored duration must match, since a later restart could start
    // from either.
    EXPECT_FLOAT_EQ(daze->totalTimer.getRemaining(), once);
    EXPECT_FLOAT_EQ(daze->TotalTime, once);
}

TEST_F(StatusEffectServerTest, OnlyAnUnendedAbsorbAllShieldKeepsAHolderFromCountingAsOpen)
{
    EffectHolder* holder = spawnHolder();
    EXPECT_TRUE(holder->allStatusEffectsExpired());
    // A running harm or help leaves the holder a fair target.
    holder->addStatusEffectByName("Bleed", holder, 1);
    holder->addStatusEffectByName("Mending", holder, 1);
    // True although two effects are running: the answer depends on absorb-all shields and not on
    // an empty list.
    EXPECT_TRUE(holder->allStatusEffectsExpired());
    holder->addStatusEffectByName("Aegis", holder, 1);
    EXPECT_FALSE(holder->allStatusEffectsExpired());
    // Six seconds outlast Aegis with its 5, but not Bleed with its 10 or Mending, which has no
    // end. The last check therefore holds with other effects still running.
    holder->tickStatusEffects(6.0f);  // the shield's time runs out
    EXPECT_FALSE(holder->hasStatusEffect("Aegis"));
    EXPECT_TRUE(holder->allStatusEffectsExpired());
}

TEST_F(StatusEffectServerTest, ShieldsAbsorbUntilUsedUpAndKeepAbsorbingOnceEnded)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("Ward", holder, 1);
    StatusEffect* ward = first(*holder);
    ASSERT_NE(ward, nullptr);
    // The return value is the damage left after the shields. Ward starts at 25, takes all 10 and
    // keeps 15.
    EXPECT_EQ(holder->modifyIncomingDamage(nullptr, 10, DamageType::Physical), 0);
    EXPECT_EQ(ward->AbsorbDamage, 15);
    // Of 20 damage the remaining 15 are absorbed and 5 get through. Reaching 0 marks the effect as
    // ended at once, but it stays in the list until the next tick.
    EXPECT_EQ(holder->modifyIncomingDamage(nullptr, 20, DamageType::Physical), 5);
    EXPECT_EQ(ward->AbsorbDamage, 0);
    EXPECT_TRUE(ward->isEnded());
    // Used up, but still in the list until the next update: nothing left to take.
    EXPECT_EQ(holder->modifyIncomingDamage(nullptr, 7, DamageType::Physical), 7);
    holder->tickStatusEffects(0.1f);
    EXPECT_TRUE(holder->getStatusEffectList().empty());

    // Needs neither an entry nor an owner, because absorbDamage is called on the effect directly.
    StatusEffect half;
    half.AbsorbDamagePercent = 0.5f;
    int seen[8] = {};
    for (int i = 0; i < 1000; ++i)
        ++seen[half.absorbDamage(nullptr, 7, DamageType::Physical)];
    // Half of 7 is 3.5, so each call must give 3 or 4, each about half the time. Plain truncation
    // would fill one slot alone.
    EXPECT_EQ(seen[3] + seen[4], 1000);
    EXPECT_NEAR(seen[3] / 1000.0, 0.5, 0.05);

    // Ward has left the list by now, so nothing else could absorb this hit. AbsorbAllDamage counts
    // for nothing here because the source is not a trap.
    holder->addStatusEffectByName("TrapWard", holder, 1);
    EXPECT_EQ(holder->modifyIncomingDamage(holder, 9, DamageType::Physical), 9);  // not a trap
}

TEST_F(StatusEffectServerTest, EndingRulesAndDeadOwners)
{
    EffectHolder* holder = spawnHolder();
    holder->addStatusEffectByName("Focus", holder, 1);
    holder->addStatusEffectByName("Calm", holder, 1);
    // Partial focus allows moving, so both effects survive this event. Using a skill below breaks
    // it and ends Focus, while Calm stays.
    holder->processSimpleEvent(SimpleEvent::Move, nullptr);
    holder->tickStatusEffects(0.1f);
    EXPECT_EQ(holder->getStatusEffectList().size(), 2u);
    holder->processSimpleEvent(SimpleEvent::UseSkill, nullptr);
    holder->tickStatusEffects(0.1f);
    EXPECT_EQ(holder->getStatusEffectList().size(), 1u);
    EffectHolder* other = spawnHolder(12.0f, 10.0f);
    // No event is sent for an enemy. The tick itself looks at the field and ends Calm.
    holder->enemy = other;
    holder->tickStatusEffects(0.1f);
    EXPECT_TRUE(holder->getStatusEffectList().empty());

    // A dead owner keeps an effect without RemoveOnDeath; it neither ticks nor expires.
    holder->enemy = nullptr;
    holder->addStatusEffectByName("Lingering", holder, 1);
    holder->addStatusEffectByName("Mourning", holder, 1);
    // Health drops to 0 after both effects are in place, so the next tick meets them on a dead
    // owner.
    holder->setHealth(0);
    // Twenty seconds are well past the 5 both effects last. That Lingering remains shows its time
    // stands still, and health staying at 0 shows it does not heal the dead.
    holder->tickStatusEffects(20.0f);
    ASSERT_EQ(holder->getStatusEffectList().size(), 1u);
    EXPECT_EQ(first(*holder)->getGroupName(), "Lingering");
    EXPECT_EQ(holder->getHealthNow(), 0);
}

TEST_F(StatusEffectServerTest, StatisticsByPhaseStopWhenEndedOrOutOfSet)
{
    EffectHolder* holder = spawnHolder();
    StatusEffect effect;
    effect.StatChange.setStat(int(CharacterStat::Strength), 4);
    effect.StatChange.setStat(int(CharacterStat::Armor), 9);
    // Multipliers are stored in thousandths: 250 reads back as 0.25 below.
    effect.StatMult.setStat(int(CharacterStat::Armor), 250);
    effect.CantMove = true;
    effect.setOwner(holder);
    struct Case {
        CharacterStat stat;
        int phase;
        int start, expected;
    };
    // Strength gains its 4 in phase 0, while Armor waits for phase 1 and gains nothing in phases 0
    // and 2. Movement has no change set on the effect, so its fall from 50 to 0 comes from
    // CantMove.
    const Case cases[] = {
        {CharacterStat::Strength, 0, 10, 14},                                       // attributes in the first phase
        {CharacterStat::Armor, 0, 10, 10},    {CharacterStat::Armor, 1, 10, 19},    // everything in the second
        {CharacterStat::Armor, 2, 10, 10},    {CharacterStat::Movement, 1, 50, 0},  // held in place
    };
    for (const Case& c : cases) {
        int value = c.start;
        effect.addStatChange(int(c.stat), value, c.phase);
        EXPECT_EQ(value, c.expected) << int(c.stat) << " phase " << c.phase;
    }
    EXPECT_FLOAT_EQ(effect.getStatMult(int(CharacterStat::Armor)), 0.25f);

    // A set effect counts only while the whole set is worn; an ended one never.
    effect.ItemSetEffect = true;
    int value = 10;
    effect.addStatChange(int(CharacterStat::Armor), value, 1);
    EXPECT_EQ(value, 10);
    // Cleared first, so that ending the effect is the one reason left for the unchanged value.
    effect.ItemSetEffect = false;
    effect.setEnded();
    effect.addStatChange(int(CharacterStat::Armor), value, 1);
    EXPECT_EQ(value, 10);
    int movement = 50;
    effect.addStatChange(int(CharacterStat::Movement), movement, 1);
    EXPECT_EQ(movement, 50) << "an ended effect holds nobody in place";
    EXPECT_FLOAT_EQ(effect.getStatMult(int(CharacterStat::Armor)), 0.0f);
    // The effect is a local of this test, so its link to the holder is dropped before it goes out
    // of scope.
    effect.setOwner(nullptr);
}

TEST_F(StatusEffectServerTest, HitSkillsFireOnTheOwnersHits)
{
    EffectHolder* holder = spawnHolder();
    EffectHolder* victim = spawnHolder(11.0f, 10.0f);
    holder->addStatusEffectByName("Thorns", holder, 1);
    StatusEffect* thorns = first(*holder);
    ASSERT_NE(thorns, nullptr);
    ASSERT_NE(thorns->getOnHitSkill(), nullptr);
    EXPECT_TRUE(thorns->getOnHitSkill()->isReady());

    // Damage over time or a non-attack fires nothing.
    auto hit = [&](bool attack, bool overTime) {
        // The order of the writes is the event's layout: the victim, the amount, whether it was an
        // attack, whether it was damage over time. Swapping the two flags would swap the cases
        // below.
        Event* event = EventSystem::instance()->createEvent(Sentient::successfulHitEvent);
        event->writeSafeClass(victim);
        event->writeInt32(10);
        event->writeInt32(attack ? 1 : 0);
        event->writeInt32(overTime ? 1 : 0);
        holder->fireEventToEffects(event, true);
    };
    // The hits that must not fire come first. Once Spark is used, its reuse timer of 3 seconds
    // would hide whether another hit tried to fire it.
    hit(false, false);
    hit(true, true);
    EXPECT_TRUE(thorns->getOnHitSkill()->isReady());
    // SkillChance is 1, so this hit fires the skill without any luck involved.
    hit(true, false);
    EXPECT_FALSE(thorns->getOnHitSkill()->isReady());  // used: its reuse timer runs
    // Spark's cost of 4 is taken once from the effect's owner, not from the victim.
    EXPECT_EQ(holder->getStat(CharacterStat::Power), 50 - 4);
}

}  // namespace
}  // namespace quellmoor_test
