/*
 * Checks how a status effect takes its numbers from database entries and how it behaves once it
 * holds them. The fixture loads a small set of entries and then creates the game rules; a test
 * picks an entry by name, passes it with a level to setup(), and compares the resulting fields
 * with values worked out by hand. Later tests weaken, cure, compare and value such effects, some
 * of them built by setting fields directly without an entry. The database and the rules are shared
 * global state, so the reload test tears down and rebuilds both in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/DatabaseEntry.h"
#include "rules/GameRules.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/GameRulesFixture.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::GameRulesFixture;

// Supplies the entries that the tests name. Several are deliberately odd: Poison has aura keys but
// no Aura flag, Mismatched has lists of unequal length, and Ward is spread over a base, a
// per-level entry and an override.
class StatusEffectDefinitionTest : public GameRulesFixture {
protected:
    void SetUp() override
    {
        GameRulesFixture::SetUp();
        // The ValueEachPoint weights differ from each other, so a sum in the value test that used
        // the wrong weight would give another total.
        load(gameSystem(std::string(basicKeys) +
                        "    ValueEachPointHealthChangeOverTime 2\n    ValueEachPointPowerChangeOverTime 3\n"
                        "    ValueEachPointTemporaryAttribute 10\n    ValueEachPointTemporaryResistance 5\n"
                        "    ValueEachPointTemporaryMagicChance 7\n") +
             R"(
EffectBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType Normal  StatusType Normal
             DamageType Physical  RemoveOnEvent None }
PoisonPerLevel { Base EffectBase  HealthChange -4  TotalTime 2  StatMultStrength 0.1  Strength 3
                 DamageOnHit 5 }
Poison { Base EffectBase  PerLevel PoisonPerLevel  HealthChange -10  TotalTime 6  TickTime 1
         HealthChangePercent -50  LifeSteal 25  StatMultStrength 0.25  StatMultMaxHealth -0.0015
         AbsorbDamagePercent 0.25  Strength 10  DamageOnHit 2  GroupName Poison  DamageType Poison
         EntityState Dodge  EntityState MinorDistraction  AuraDistance 40  AuraStatusEffect Poison }
Mismatched { Base EffectBase  EffectModelName a  EffectModelName b  EffectModelName c
             EffectTagName x  EffectTagName y }
Halo { Base EffectBase  Aura 1  AuraDistance 40  AuraStatusEffect Poison  CheckSuccess 1
       SuccessEndEffect Poison  EffectType OnlyOneExact  GroupName Poison }
Tonic { Base EffectBase  TickTime 2  TotalTime 120  HealthChange 5  PowerChange 1  StatChangeStrength 2
        StatChangeResistanceFire 4  StatChangeMagicChance 1 }
WardBase { Base EffectBase  StatChangeStrength 1  statchangedexterity 1  DamageMultFire 0.5
           DynamicStatMultCastTime 0.2 }
WardPerLevel { Base EffectBase  StatChangeStrength 2  StatMultVitality 0.1  ExtraMaxDamagePercentCold 5 }
Ward { Base WardBase  PerLevel WardPerLevel  StatChangeStrength 4  DynamicStatChangeCriticalHit 3
       ExtraMinDamagePercentFire 6 }
WardPatch overrides Ward { StatChangeStrength 7 }
)");
        // The rules are created only after the text is loaded; the reload test keeps the same
        // order.
        GameRules::create();
    }
};

// Above level one, each further level adds the per-level entry's value once. Poison at level 3 has
// health -10 + 2 x -4 = -18, strength 10 + 2 x 3 = 16 and a multiplier of 0.25 + 2 x 0.1 = 0.45,
// held as 450. Levels of one, zero and below all give the plain values, with no negative growth.
TEST_F(StatusEffectDefinitionTest, NumbersGrowOnlyAboveLevelOneAndOnlyWithAPerLevelEntry)
{
    const struct {
        const char* entry;
        int level;
        float health;
        int strength;
        int statMult;
    } cases[] = {
        {"Poison", 3, -18.0f, 16, 450},  {"Poison", 1, -10.0f, 10, 250},       {"Poison", 0, -10.0f, 10, 250},
        {"Poison", -4, -10.0f, 10, 250}, {"PoisonPerLevel", 5, -4.0f, 3, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " at " + std::to_string(c.level));
        StatusEffectBase effect;
        effect.setup(entry(c.entry), c.level);
        EXPECT_FLOAT_EQ(effect.HealthChange, c.health);
        EXPECT_EQ(effect.Strength, c.strength);
        EXPECT_EQ(effect.getStrengthLeft(), c.strength);
        // Scaled first, then held as thousandths.
        EXPECT_EQ(effect.StatMult.getStat(int(CharacterStat::Strength)), c.statMult);
    }
    // The per-level entry's own "PerLevel" is not followed, and its base keys count.
    StatusEffectBase plain;
    // PoisonPerLevel is used here as an effect in its own right; having no per-level entry, it
    // stays the same at level 5.
    plain.setup(entry("PoisonPerLevel"), 5);
    EXPECT_EQ(plain.getPerLevelEntry(), nullptr);
}

TEST_F(StatusEffectDefinitionTest, PerStatisticTablesReadWhatTheirKeysReadByName)
{
    // An overriding entry, an own value, a base value written in other case
    // and per-level values: the tables hold what a lookup by name finds.
    for (int level : {1, 4}) {
        // Level 1 covers the plain values and level 4 the grown ones, so the tables and the
        // lookups by name must agree in both cases.
        SCOPED_TRACE(level);
        StatusEffectBase effect;
        effect.setup(entry("Ward"), level);
        for (int s = 0; s < StatusEffectBase::statCount; ++s) {
            const String name = characterStatToName(CharacterStat(s));
            EXPECT_EQ(effect.StatChange.getStat(s), effect.getInt("StatChange" + name)) << name.c_str();
            // The lookup gives a fraction while the table holds whole thousandths, so the test
            // scales and truncates in the same way before comparing.
            EXPECT_EQ(effect.StatMult.getStat(s), int(effect.getFloat("StatMult" + name) * 1000.0f)) << name.c_str();
        }
        for (int d = 0; d < dynamicStatCount; ++d) {
            const String name = dynamicStatToName(DynamicStat(d));
            EXPECT_FLOAT_EQ(effect.DynamicStatChange[size_t(d)], effect.getFloat("DynamicStatChange" + name));
            EXPECT_FLOAT_EQ(effect.DynamicStatMult[size_t(d)], effect.getFloat("DynamicStatMult" + name));
        }
        for (int t = 0; t < damageTypeCount; ++t) {
            const String& name = damageTypeName(DamageType(t));
            EXPECT_EQ(effect.ExtraMinDamagePercent[t], effect.getInt("ExtraMinDamagePercent" + name));
            EXPECT_EQ(effect.ExtraMaxDamagePercent[t], effect.getInt("ExtraMaxDamagePercent" + name));
            EXPECT_FLOAT_EQ(effect.DamageMult[t], effect.getFloat("DamageMult" + name));
        }
    }
    StatusEffectBase effect;
    effect.setup(entry("Ward"), 4);
    // WardPatch's 7 replaces Ward's own 4, which already hid WardBase's 1; the three levels above
    // one then add 2 each, giving 13.
    EXPECT_EQ(effect.StatChange.getStat(int(CharacterStat::Strength)), 7 + 3 * 2) << "the overriding entry wins";
    // WardBase spells this key in lower case, so finding it shows that key names match regardless
    // of case.
    EXPECT_EQ(effect.StatChange.getStat(int(CharacterStat::Dexterity)), 1);
    // Only the per-level entry has this key, so growth starts from zero: 3 x 0.1 is 0.3, or 300
    // thousandths.
    EXPECT_EQ(effect.StatMult.getStat(int(CharacterStat::Vitality)), 300);
    EXPECT_EQ(effect.ExtraMinDamagePercent[int(DamageType::Fire)], 6);
    EXPECT_EQ(effect.ExtraMaxDamagePercent[int(DamageType::Cold)], 15);
    EXPECT_FLOAT_EQ(effect.DamageMult[int(DamageType::Fire)], 0.5f);
    EXPECT_FLOAT_EQ(effect.DynamicStatChange[size_t(DynamicStat::CriticalHit)], 3.0f);
    EXPECT_FLOAT_EQ(effect.DynamicStatMult[size_t(DynamicStat::CastTime)], 0.2f);
}

TEST_F(StatusEffectDefinitionTest, ReaderDividesTruncatesAndMasksAsStored)
{
    StatusEffectBase effect;
    effect.setup(entry("Poison"), 1);
    // The entry says -50 and 25; these two keys are given in percent and held as fractions, unlike
    // AbsorbDamagePercent below.
    EXPECT_FLOAT_EQ(effect.HealthChangePercent, -0.5f);
    EXPECT_FLOAT_EQ(effect.LifeSteal, 0.25f);
    EXPECT_FLOAT_EQ(effect.AbsorbDamagePercent, 0.25f) << "not divided";
    // -0.0015 times 1000 is -1.5, which becomes -1; rounding down would have given -2.
    EXPECT_EQ(effect.StatMult.getStat(int(CharacterStat::MaxHealth)), -1) << "truncated toward zero";
    EXPECT_EQ(effect.DamageType, DamageType::Poison);
    EXPECT_FLOAT_EQ(effect.Alpha, 1.0f) << "from the shared base";
    // EntityState appears twice in the entry and both values are kept, where a single-valued key
    // would hold just one.
    EXPECT_TRUE(effect.hasEntityState(EntityState::Dodge));
    EXPECT_TRUE(effect.hasEntityState(EntityState::MinorDistraction));
    EXPECT_FALSE(effect.hasEntityState(EntityState::Block));
    EXPECT_TRUE(effect.isDistracting());
    EXPECT_TRUE(effect.isHarmful());
    EXPECT_FALSE(effect.isPublic()) << "the reader overwrites the constructor's true";
    // Aura keys only count on an aura.
    EXPECT_FLOAT_EQ(effect.AuraDistance, 0.0f);
    EXPECT_EQ(effect.AuraStatusEffect, nullptr);

    StatusEffectBase halo;
    // Halo sets Aura 1, so the same distance and effect keys that Poison lost are read here, and
    // the effect names are resolved to entries.
    halo.setup(entry("Halo"), 1);
    EXPECT_FLOAT_EQ(halo.AuraDistance, 40.0f);
    EXPECT_EQ(halo.AuraStatusEffect, entry("Poison"));
    EXPECT_EQ(halo.SuccessEndEffect, entry("Poison"));

    StatusEffectBase fresh;
    EXPECT_TRUE(fresh.isPublic());
    EXPECT_FLOAT_EQ(fresh.HealthChange, 0.0f);
    // Without an entry a lookup by name gives zero.
    EXPECT_EQ(fresh.getInt("Strength"), 0);
}

// Effects are made over and over from a few entries: each new one must read
// what its entry and level give, whatever was read before.
TEST_F(StatusEffectDefinitionTest, EffectsOfOneEntryReadAlikeEachAtItsLevelWithTimersOfTheirOwn)
{
    // Levels go up and down and repeat, so a number left over from an earlier reading would show.
    // Level 5 gives -10 + 4 x -4 = -26 health and 10 + 4 x 3 = 22 strength.
    const struct {
        int level;
        float health;
        int strength;
    } cases[] = {{3, -18.0f, 16}, {1, -10.0f, 10}, {3, -18.0f, 16}, {5, -26.0f, 22}, {1, -10.0f, 10}};
    StatusEffectBase first;
    first.setup(entry("Poison"), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        StatusEffectBase effect;
        effect.setup(entry("Poison"), c.level);
        EXPECT_FLOAT_EQ(effect.HealthChange, c.health);
        EXPECT_EQ(effect.getStrengthLeft(), c.strength);
        EXPECT_EQ(effect.getPerLevelEntry(), entry("PoisonPerLevel"));
        EXPECT_TRUE(effect.hasEntityState(EntityState::Dodge));
        EXPECT_EQ(effect.StatMult.getStat(int(CharacterStat::MaxHealth)), -1);
        // Poison has a TotalTime of 6, yet no time is left: setup() reads the duration but does
        // not start the timer.
        EXPECT_FLOAT_EQ(effect.getTimeLeft(), 0.0f);
    }
    StatusEffectBase second;
    second.setup(entry("Poison"), 3);
    first.totalTimer.start(6.0f);
    // Updating the effect's timers moves its total timer on: 6 - 1 leaves 5.
    first.timers.update(1.0f);
    EXPECT_FLOAT_EQ(first.getTimeLeft(), 5.0f);
    EXPECT_FLOAT_EQ(second.getTimeLeft(), 0.0f) << "the second effect's timer is its own";
    second.timers.update(1.0f);
    EXPECT_FLOAT_EQ(first.getTimeLeft(), 5.0f);

    // A second reading of the same effect adds to the first, as a combined effect does.
    StatusEffectBase combined;
    combined.setup(entry("Tonic"), 1);
    // load() does not clear what setup() read, so Tonic's 2 strength is counted twice. Calling it
    // again on an effect that should merely be refreshed would double its changes.
    combined.load(entry("Tonic"));
    EXPECT_EQ(combined.StatChange.getStat(int(CharacterStat::Strength)), 4);
    StatusEffectBase single;
    single.setup(entry("Tonic"), 1);
    EXPECT_EQ(single.StatChange.getStat(int(CharacterStat::Strength)), 2);
}

TEST_F(StatusEffectDefinitionTest, AChangedOrReloadedDefinitionIsReadAfresh)
{
    // Each call builds a new effect, so a changed result must come from the definition and not
    // from the effect's own state.
    auto health = [](const char* name, int level) {
        StatusEffectBase effect;
        effect.setup(entry(name), level);
        return effect.HealthChange;
    };
    // These readings come before any change on purpose: values kept from them would make the later
    // checks fail.
    EXPECT_FLOAT_EQ(health("Tonic", 1), 5.0f);
    EXPECT_FLOAT_EQ(health("Ward", 1), 0.0f);

    // A key added to the entry, and to an entry it inherits from.
    entry("Tonic")->setEntryValue("StaminaChange", "3");
    StatusEffectBase added;
    added.setup(entry("Tonic"), 1);
    EXPECT_FLOAT_EQ(added.StaminaChange, 3.0f);
    // Ward has no HealthChange of its own, so the change must reach it through its base entry.
    entry("WardBase")->setEntryValue("HealthChange", "2");
    EXPECT_FLOAT_EQ(health("Ward", 1), 2.0f);

    // A file loaded later overrides the entry.
    load("TonicPatch overrides Tonic { HealthChange 9 }\n", 1, -1, "patch.gdb");
    EXPECT_FLOAT_EQ(health("Tonic", 1), 9.0f);

    // The whole database made again from another text.
    GameRules::destroy();
    // The rules go before the database they were made with, and both are made again in the
    // opposite order around the load.
    Database::destroy();
    Database::create();
    load(gameSystem(basicKeys) + "Tonic { Type StatusEffect  HealthChange 11  TotalTime 3 }\n");
    GameRules::create();
    EXPECT_FLOAT_EQ(health("Tonic", 1), 11.0f);
    StatusEffectBase again;
    again.setup(entry("Tonic"), 1);
    // The new Tonic has no strength key, so the old entry's 2 must not linger.
    EXPECT_EQ(again.StatChange.getStat(int(CharacterStat::Strength)), 0);
    EXPECT_FLOAT_EQ(again.TotalTime, 3.0f);
}

TEST_F(StatusEffectDefinitionTest, UnequalModelAndTagListsAreLoggedAndDropped)
{
    CapturedLog log;
    StatusEffectBase effect;
    effect.setup(entry("Mismatched"), 1);
    // Three models stand against two tags. Both lists are emptied rather than cut to the shorter
    // length, so neither is left with names that have no partner.
    EXPECT_TRUE(effect.EffectModelName.empty());
    EXPECT_TRUE(effect.EffectTagName.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "Effect name count doesn't match tag count in Mismatched\n");
}

// The amount passed to weaken() is a total loss counted from full strength, not a further loss,
// and the result is what was newly removed. From 10, an amount of 4 leaves 6; 10 then asks for 0
// left and removes the remaining 6, which ends the effect.
TEST_F(StatusEffectDefinitionTest, WeakeningMeasuresAgainstTheFullStrength)
{
    StatusEffectBase effect;
    effect.setup(entry("Poison"), 1);  // Strength 10, all of it left
    EXPECT_EQ(effect.weaken(4), 4);
    EXPECT_EQ(effect.getStrengthLeft(), 6);
    EXPECT_FLOAT_EQ(effect.getStrengthScaled(10.0f), 6.0f);
    EXPECT_EQ(effect.weaken(4), 0) << "the same amount again removes nothing";
    EXPECT_FALSE(effect.isEnded());
    EXPECT_EQ(effect.weaken(10), 6);
    EXPECT_EQ(effect.getStrengthLeft(), 0);
    EXPECT_TRUE(effect.isEnded());
    EXPECT_EQ(effect.weaken(3), 0);
    EXPECT_EQ(effect.weaken(-2147483647 - 1), 0) << "no overflow on a hostile amount";

    StatusEffectBase weak;
    weak.setup(entry("Mismatched"), 1);  // no strength
    // With no strength to measure against, the value comes back unscaled.
    EXPECT_FLOAT_EQ(weak.getStrengthScaled(7.0f), 7.0f);
    EXPECT_EQ(weak.weaken(0), 0);
    // An effect without strength has nothing left to lose, so even an amount of zero ends it.
    EXPECT_TRUE(weak.isEnded());
}

// Two points above the holder's level give 1 + 2 x 0.1 = 1.2, and an equal strength gives 1. Below
// the level the shortfall is not rounded to whole levels, since 8 and 8.5 give different results.
// A strength that is not a number counts as no change.
TEST_F(StatusEffectDefinitionTest, DurationMultiplierAgainstTheHoldersLevel)
{
    StatusEffectBase effect;
    effect.StrengthEffectEasy = 1.1f;
    effect.StrengthEffectHard = 0.5f;
    const struct {
        float strength;
        int level;
        float mult;
    } cases[] = {
        {12.0f, 10, 1.2f}, {10.0f, 10, 1.0f}, {8.0f, 10, 0.275f}, {8.5f, 10, 0.525f}, {std::nanf(""), 10, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(effect.getStrengthMult(c.strength, c.level), c.mult, 1e-5f) << c.strength;
    // A strength far below the level ends at once.
    EXPECT_FLOAT_EQ(effect.getStrengthMult(-3.0e9f, 10), 0.0f);
}

// At level 3 with -30 health, each level stands for 10. A cure of 15 leaves -15 and takes one
// whole level; 40 takes four, so the level may fall to -1. The effect is ended in the cases where
// its health change reaches zero or more.
TEST_F(StatusEffectDefinitionTest, CuresShrinkHarmfulEffectsStepByStep)
{
    const struct {
        float amount;
        float health;
        int level;
        bool ended;
    } cases[] = {{15.0f, -15.0f, 2, false}, {40.0f, 10.0f, -1, true}, {30.0f, 0.0f, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        StatusEffectBase effect;
        effect.setup(entry("Mismatched"), 3);
        effect.HealthChange = -30.0f;
        effect.cure(c.amount);
        EXPECT_FLOAT_EQ(effect.HealthChange, c.health);
        EXPECT_EQ(effect.getLevel(), c.level);
        EXPECT_EQ(effect.isEnded(), c.ended);
    }
    // Level zero gives no share per level to divide by; the health change still shrinks and the
    // level stays put.
    StatusEffectBase levelZero;
    levelZero.setup(entry("Mismatched"), 0);
    levelZero.HealthChange = -30.0f;
    levelZero.cure(10.0f);
    EXPECT_FLOAT_EQ(levelZero.HealthChange, -20.0f);
    EXPECT_EQ(levelZero.getLevel(), 0);

    // A helpful effect is left alone, so a cure cannot take away healing.
    StatusEffectBase helpful;
    helpful.HealthChange = 5.0f;
    helpful.cure(10.0f);
    EXPECT_FLOAT_EQ(helpful.HealthChange, 5.0f);

    StatusEffectBase poison;
    poison.setup(entry("Poison"), 1);
    poison.cureDamageType(DamageType::Fire, 4.0f);
    EXPECT_FLOAT_EQ(poison.HealthChange, -10.0f) << "another damage type";
    poison.cureDamageType(DamageType::Poison, 4.0f);
    EXPECT_FLOAT_EQ(poison.HealthChange, -6.0f);
}

// Poison and Halo share a group name, so the differing types alone set them apart. Levels play no
// part: 1 and 2, or 1 and 4, still match.
TEST_F(StatusEffectDefinitionTest, SamenessFollowsTypeGroupAndEntry)
{
    StatusEffectBase normalA, normalB, exactA, exactB, exactSame;
    normalA.setup(entry("Poison"), 1);
    normalB.setup(entry("Poison"), 2);
    exactA.setup(entry("Halo"), 1);
    exactSame.setup(entry("Halo"), 4);
    exactB.setup(entry("Halo"), 1);
    exactB.setEntry(entry("Tonic"));  // another entry, same group and type kept by hand below
    exactB.EffectType = StatusEffectType::OnlyOneExact;
    exactB.GroupName = "Poison";

    EXPECT_TRUE(normalA.isSameEffect(&normalB));
    EXPECT_FALSE(normalA.isSameEffect(&exactA)) << "types differ";
    EXPECT_TRUE(exactA.isSameEffect(&exactSame));
    EXPECT_FALSE(exactA.isSameEffect(&exactB)) << "exact needs the same entry";
    EXPECT_FALSE(normalA.isSameEffect(nullptr));
    // An ended effect matches nothing, whichever side of the comparison it is on.
    normalB.setEnded();
    EXPECT_FALSE(normalA.isSameEffect(&normalB));
    EXPECT_FALSE(normalB.isSameEffect(&normalA));
}

TEST_F(StatusEffectDefinitionTest, ApplicabilityToHolders)
{
    StatusEffectBase freeze;
    // All three restraints are set together; a holder that cannot be stunned refuses the
    // combination, and so does a null holder.
    freeze.CantAttack = freeze.CantUseSkills = freeze.CantMove = true;
    StatusEffectTarget stunnable, rock;
    rock.canBeStunned = false;
    EXPECT_TRUE(freeze.canApplyTo(&stunnable));
    EXPECT_FALSE(freeze.canApplyTo(&rock));
    EXPECT_FALSE(freeze.canApplyTo(nullptr));

    StatusEffectBase ground;
    ground.GroundMovementOnly = true;
    StatusEffectTarget flyer, rooted;
    flyer.canFly = true;
    rooted.canMove = false;
    // An effect limited to ground movement needs a holder that walks: one that flies and one that
    // cannot move are both refused.
    EXPECT_FALSE(ground.canApplyTo(&flyer));
    EXPECT_FALSE(ground.canApplyTo(&rooted));
    EXPECT_TRUE(ground.canApplyTo(&stunnable));

    StatusEffectBase living;
    living.AnimateOnly = true;
    StatusEffectTarget statue;
    statue.inanimate = true;
    EXPECT_FALSE(living.canApplyTo(&statue));
}

TEST_F(StatusEffectDefinitionTest, ValueAndHolderSums)
{
    StatusEffectBase tonic;
    tonic.setup(entry("Tonic"), 1);
    // 60 ticks x (5 x 2 + 1 x 3) + 2 minutes x (2 x 10 + 4 x 5 + 1 x 7).
    EXPECT_FLOAT_EQ(tonic.getValue(), 60.0f * 13.0f + 2.0f * 47.0f);

    StatusEffectBase poison;
    poison.setup(entry("Poison"), 1);
    // By the same sum, the health change alone gives 6 ticks x -10 x 2 = -120.
    EXPECT_LT(poison.getValue(), 0.0f) << "harm is worth less than nothing";

    StatusEffectBase sums;
    sums.DamageMult[int(DamageType::Physical)] = 0.5f;
    sums.StatMult.setStat(int(CharacterStat::MaxDamage), 250);
    sums.DynamicStatChange[size_t(DynamicStat::CriticalHit)] = 3.0f;
    sums.AbsorbAllDamage = true;
    // Damage multipliers are added as bonuses where zero means no change: 0.5 from the damage type
    // plus MaxDamage's 250 thousandths gives 0.75. Fire gets no share of the MaxDamage part.
    EXPECT_FLOAT_EQ(sums.getDamageMult(DamageType::Physical), 0.75f);
    EXPECT_FLOAT_EQ(sums.getDamageMult(DamageType::Fire), 0.0f);
    float total = 1.0f;
    sums.addDynamicStatChange(true, DynamicStat::CriticalHit, total);
    sums.addDynamicStatChange(false, DynamicStat::CriticalHit, total);
    // Only one of the two calls adds its 3, since both together would give 7; the flag decides
    // whether this change counts.
    EXPECT_FLOAT_EQ(total, 4.0f);
    EXPECT_FALSE(sums.letsDamageThrough());
    // Ending the effect leaves its fields filled, but each query must now act as if they were
    // empty: damage passes, the multiplier is zero and the total stays at 4.
    sums.setEnded();
    EXPECT_TRUE(sums.letsDamageThrough());
    EXPECT_FLOAT_EQ(sums.getDamageMult(DamageType::Physical), 0.0f);
    sums.addDynamicStatChange(false, DynamicStat::CriticalHit, total);
    EXPECT_FLOAT_EQ(total, 4.0f);
}

}  // namespace
