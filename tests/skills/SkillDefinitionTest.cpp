/*
 * Checks how skill entries written as rules text turn into SkillDefinition objects, and what those
 * objects answer about levels, range, required states, status effects, passives and texts. Tests
 * that need entries first call loadRules with a small text and then fetch definitions with skill()
 * or raw entries with entry(), so loading has to come before any lookup. Many numeric checks run
 * through a table of cases whose rows hold the inputs and the expected answer. FakeSentient
 * objects act as users and targets, and SkillBase objects carry a definition where a held skill is
 * asked instead.
 */
#include "skills/SkillDefinition.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "foundation/ColorSystem.h"
#include "items/DamageList.h"
#include "items/Money.h"
#include "skills/SkillBase.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/skills/SkillTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::FakeSentient;
using quellmoor_test::SkillFixture;

class SkillDefinitionTest : public SkillFixture {};

TEST_F(SkillDefinitionTest, KeysAreReadWithTheirConversionsAndConditions)
{
    // SkillReader names SkillQuiet before that entry is defined and names itself as a monster, so
    // forward and self references are covered too. SkillQuiet turns the explosion on but asks for
    // no monsters, the reverse of SkillReader.
    loadRules(R"(
SkillReader
{
    Base SkillBase
    StatMultStrength 0.25
    StatMultDexterity -0.0015
    StatChangeMaxHealth 12
    RequiredEntityState-One Block
    RequiredEntityState-One Dodge
    RequiredEntityState-All HasEnemies
    ExplosionDamage 50
    ExplosionRange 3
    MaxMonstersToSpawn 3
    MonsterArchetype ArchetypeNowhere
    MonsterArchetype SkillReader
    MaxMonsterRarity Boss
    DespawnMonsterType Nowhere
    DespawnMonsterType SkillReader
    WeaponType WeaponSword
    WeaponType Shield
    DamageMultFire 1.5
    DynamicStatChangeCastTime -0.25
    Skill SkillQuiet
    Skill NoSuchSkill
}
SkillQuiet
{
    Base SkillBase
    Explosion 1
    ExplosionDamage 50
    ExplosionDamageType Fire
    MonsterArchetype SkillReader
    MinMonsterRarity Rare
}
)");
    const SkillDefinition* reader = skill("SkillReader");
    ASSERT_NE(reader, nullptr);
    // Stat multipliers are stored as whole thousandths, so 0.25 becomes 250. For -0.0015 the
    // product is -1.5, and dropping the fraction gives -1 where rounding down would give -2.
    EXPECT_EQ(reader->StatMult.getStat(int(CharacterStat::Strength)), 250);
    EXPECT_EQ(reader->StatMult.getStat(int(CharacterStat::Dexterity)), -1) << "thousandths, toward zero";
    // StatChange keeps the plain number, without the factor of 1000.
    EXPECT_EQ(reader->StatChange.getStat(int(CharacterStat::MaxHealth)), 12);
    // Repeated keys gather as bits in one mask: Block and Dodge together give 8 + 1. The -All key
    // fills a mask of its own, so HasEnemies does not show up here.
    EXPECT_EQ(reader->RequiredEntityStateOne, 9u);
    EXPECT_EQ(reader->RequiredEntityStateAll, 1u << 26);
    EXPECT_EQ(reader->ExplosionDamage, 0) << "without Explosion the explosion keys are not read";
    EXPECT_EQ(reader->ExplosionRange, 0.0f);
    ASSERT_EQ(reader->MonsterArchetype.count(), 1) << "names not found are left out";
    EXPECT_EQ(reader->MonsterArchetype[0], entry("SkillReader"));
    EXPECT_EQ(reader->MinMonsterRarity, MonsterRarity::Normal);
    EXPECT_EQ(reader->MaxMonsterRarity, MonsterRarity::Boss);
    // A missing name is dropped from MonsterArchetype, but here it leaves a null at index 0. Code
    // that walks this list has to allow for null elements.
    ASSERT_EQ(reader->DespawnMonsterType.count(), 2) << "a name not found keeps its slot";
    EXPECT_EQ(reader->DespawnMonsterType[0], nullptr);
    EXPECT_EQ(reader->WeaponType.count(), 2);
    EXPECT_EQ(reader->DamageMult[size_t(DamageType::Fire)], 1.5f);
    EXPECT_EQ(reader->DynamicStatChange[size_t(DynamicStat::CastTime)], -0.25f);
    // NoSuchSkill is dropped, while SkillQuiet is found although its entry comes later in the
    // text. PerLevel does not look ahead in this way.
    ASSERT_EQ(reader->getEnhancedSkills().count(), 1);
    EXPECT_EQ(reader->getEnhancedSkills()[0], skill("SkillQuiet"));

    const SkillDefinition* quiet = skill("SkillQuiet");
    EXPECT_EQ(quiet->ExplosionDamage, 50);
    EXPECT_EQ(quiet->ExplosionDamageType, DamageType::Fire);
    EXPECT_TRUE(quiet->MonsterArchetype.empty()) << "no summons: the monster choice is not read";
    // The entry asks for Rare, but the rarity keys are skipped together with the monster choice,
    // which leaves the defaults Normal and Legend.
    EXPECT_EQ(quiet->MinMonsterRarity, MonsterRarity::Normal);
    EXPECT_EQ(quiet->MaxMonsterRarity, MonsterRarity::Legend);
}

TEST_F(SkillDefinitionTest, AbsentOrUnknownEnumerationNamesGiveTheDefaultsAndAreReported)
{
    // The log is captured before loading because the errors checked at the end are reported while
    // the entry is read.
    CapturedLog log;
    // SkillBare has no Base line, so no enumeration value can come from SkillBase and the reader
    // falls back on its own defaults.
    loadRules(R"(
SkillBare
{
    Type Skill
    RequiredEntityState-One NoSuchState
}
)");
    const SkillDefinition* bare = skill("SkillBare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->StatReq, CharacterStat::None);
    EXPECT_EQ(bare->StatChangePerAttributeStat, CharacterStat::None);
    EXPECT_EQ(bare->StatChangePerAttributeAttribute, CharacterStat::None);
    EXPECT_EQ(bare->SkillType_, SkillType::DirectDamage);
    EXPECT_EQ(bare->UpgradeItemType, ItemType::Other);
    EXPECT_EQ(bare->RequiredEntityStateOne, 2u) << "an unknown state adds Parry";
    // One matching line is enough; the number and order of the other errors are left open. A
    // negative result from find means the text does not occur in that line.
    bool reported = false;
    for (const String& line : log.errors())
        reported = reported || line.find("Unknown CharacterStat name") >= 0;
    EXPECT_TRUE(reported);
}

TEST_F(SkillDefinitionTest, PerLevelResolvesOnlyToAnEarlierEntry)
{
    loadRules(R"(
SkillEarlyGrowth
{
    Base SkillBase
    Stamina 2
}
SkillUsesEarly
{
    Base SkillBase
    PerLevel SkillEarlyGrowth
    Stamina 10
}
SkillUsesLate
{
    Base SkillBase
    PerLevel SkillLateGrowth
    Stamina 10
}
SkillLateGrowth
{
    Base SkillBase
    Stamina 2
}
)");
    // The per-level entry adds its Stamina once for each level above the first: 10 + 2 x (3 - 1) =
    // 14.
    EXPECT_EQ(skill("SkillUsesEarly")->getStamina(3), 14);
    // SkillLateGrowth stands after the skill that names it, so the pointer stays null and the cost
    // remains the stored 10 at level 3.
    EXPECT_EQ(skill("SkillUsesLate")->getPerLevel(), nullptr);
    EXPECT_EQ(skill("SkillUsesLate")->getStamina(3), 10);
}

TEST_F(SkillDefinitionTest, PerLevelFamiliesGrowFromTheStoredValue)
{
    // SkillUp, SkillDown and SkillHalf stand before the skills that name them, because PerLevel
    // resolves only backwards. Their values serve as the amounts added for each level; moving one
    // below its user would switch the growth off.
    loadRules(R"(
SkillUp
{
    Base SkillBase
    MinDamage 2
    DamageInflation 0.1
    Power 0.5
    Stamina 3
    ReuseTime -0.5
    StatMultStrength 0.05
    DynamicStatMultCriticalHit 0.1
    DamageMultFire 0.25
}
SkillDown
{
    Base SkillBase
    MinDamage 2
    DamageInflation -0.1
}
SkillHalf
{
    Base SkillBase
    DamageInflation 0.5
}
SkillGrown
{
    Base SkillBase
    PerLevel SkillUp
    MinDamage 10
    DamageInflation 5
    Power 4.5
    Stamina 5
    ReuseTime 4
    StatMultStrength 0.25
    DynamicStatMultCriticalHit 0.2
    DamageMultFire 1
}
SkillShrunk
{
    Base SkillBase
    PerLevel SkillDown
    MinDamage 10
}
SkillHalved
{
    Base SkillBase
    PerLevel SkillHalf
    MinDamage 10
}
SkillFlat
{
    Base SkillBase
    MinDamage 7.5
    Stamina 5
    Power 4.5
}
SkillAll
{
    Base SkillBase
    PerLevel SkillUp
    DamageMultAll 0.2
    DamageMultFire 1
}
SkillSummoner
{
    Base SkillBase
    MonsterLevel 2.6
    MonsterLevelPerUserLevel 0.5
    Heal 20
    HealPercent 0.1
}
)");
    using Getter = std::function<float(const SkillDefinition&, int)>;
    // Integer results are turned into float so that a single table can hold every family of
    // values.
    const Getter minDamage = [](const SkillDefinition& d, int L) { return float(d.getMinDamage(L)); };
    const Getter power = [](const SkillDefinition& d, int L) { return float(d.getPower(L)); };
    const Getter stamina = [](const SkillDefinition& d, int L) { return float(d.getStamina(L)); };
    const Getter reuse = [](const SkillDefinition& d, int L) { return d.getReuseTime(L); };
    const Getter strengthMult = [](const SkillDefinition& d, int L) {
        return d.getStatMult(L, CharacterStat::Strength);
    };
    const Getter critMult = [](const SkillDefinition& d, int L) {
        return d.getDynamicStatMult(L, DynamicStat::CriticalHit);
    };
    // SkillAll sets both DamageMultAll 0.2 and DamageMultFire 1, and the fire query returns 0.2:
    // the value for all types replaces the single one and is not combined with it.
    const Getter fireMult = [](const SkillDefinition& d, int L) { return d.getDamageMult(L, DamageType::Fire); };
    // At level L the growth value counts L - 1 times: stamina at 3 is 5 + 2 x 3 = 11, reuse time
    // is 4 - 2 x 0.5 = 3, and power is 4.5 + 2 x 0.5 = 5.5, floored to 5. Damage first grows to 10
    // + 2 x 2 = 14 and is then scaled by the per-level entry's inflation over the same steps, 1 +
    // 2 x 0.1 = 1.2. When the total inflation is negative it divides instead. That also happens at
    // level 0 with a positive inflation, since L - 1 is then -1.
    const struct {
        const char* skill;
        const char* what;
        // The rows refer to the getters above without copying them, so those have to stay alive as
        // long as the table does.
        const Getter& get;
        // Level 0 differs by family. Stamina and the critical hit multiplier keep their stored
        // values, 5 and 0.2, instead of shrinking by one step, while the Strength multiplier
        // becomes a neutral 1.
        int level;
        float expected;
    } cases[] = {
        {"SkillGrown", "inflated damage", minDamage, 3, 16.0f},   // floor(14 x 1.2); its own inflation is unused
        {"SkillShrunk", "deflated damage", minDamage, 3, 11.0f},  // floor(14 / 1.2)
        {"SkillGrown", "damage at 1", minDamage, 1, 10.0f},
        {"SkillHalved", "damage at 0", minDamage, 0, 6.0f},  // floor(10 / 1.5)
        {"SkillFlat", "damage without PerLevel", minDamage, 5, 7.0f},
        {"SkillGrown", "floored power", power, 2, 5.0f},
        {"SkillGrown", "floored power", power, 3, 5.0f},
        {"SkillGrown", "power at 0", power, 0, 4.0f},
        {"SkillFlat", "power without PerLevel", power, 9, 4.0f},
        {"SkillGrown", "int family", stamina, 3, 11.0f},
        {"SkillGrown", "int family at 0", stamina, 0, 5.0f},
        {"SkillFlat", "int family without PerLevel", stamina, 4, 5.0f},
        {"SkillGrown", "float family", reuse, 3, 3.0f},
        {"SkillGrown", "stat mult at 1", strengthMult, 1, 0.25f},
        {"SkillGrown", "stat mult at 3", strengthMult, 3, 0.35f},
        {"SkillGrown", "stat mult at 0", strengthMult, 0, 1.0f},
        {"SkillGrown", "multiplier at 1", critMult, 1, 0.2f},
        {"SkillGrown", "multiplier at 2", critMult, 2, 0.3f},
        {"SkillGrown", "multiplier at 0", critMult, 0, 0.2f},
        {"SkillGrown", "damage type mult", fireMult, 3, 1.5f},
        {"SkillAll", "all types hide one", fireMult, 1, 0.2f},
    };
    for (const auto& c : cases) {
        const SkillDefinition* definition = skill(c.skill);
        ASSERT_NE(definition, nullptr) << c.skill;
        // Sums such as 0.25 + 2 x 0.05 are not exact in binary floating point, so a small
        // difference is allowed. It is far too small to hide a floored result that is off by one.
        EXPECT_NEAR(c.get(*definition, c.level), c.expected, 1e-5f) << c.skill << ": " << c.what << " at " << c.level;
    }

    // The level's ranges go into a damage list by their types.
    DamageList damage;
    // Neither SkillGrown nor its per-level entry sets a maximum damage, so the upper end of the
    // range comes from the minimum of 16.
    skill("SkillGrown")->addDamage(3, damage);
    skill("SkillFlat")->addProjectileDamage(3, damage);  // (0, 0) adds nothing
    int32_t low = 0, high = 0;
    damage.getRange(DamageType::Physical, low, high);
    EXPECT_EQ(damage.getCount(), 1);
    EXPECT_EQ(low, 16);
    EXPECT_EQ(high, 16) << "the maximum is kept at least the minimum";

    const SkillDefinition* summoner = skill("SkillSummoner");
    // The second argument is the user's level. MonsterLevelPerUserLevel counts for the levels
    // above the first, 0.5 x (5 - 1) = 2.0, and the fraction is dropped only after adding.
    EXPECT_EQ(summoner->getMonsterLevel(1, 5), 4);  // floor(2.6 + 2.0)
    FakeSentient target;
    target.maxHealth = 155;
    // The share is taken from the target's maximum health: 20 + 0.1 x 155 = 35.5, with the
    // fraction dropped. Without a target only the flat 20 remains.
    EXPECT_EQ(summoner->getHeal(1, &target), 35);
    EXPECT_EQ(summoner->getHeal(1, nullptr), 20);
}

TEST_F(SkillDefinitionTest, StatBoundSkillsTakeTheirLevelFromPoints)
{
    loadRules(R"(
SkillStepFive
{
    Base SkillBase
    PointsReq 5
}
SkillBound
{
    Base SkillBase
    PerLevel SkillStepFive
    StatReq Strength
    PointsReq 20
    MaxSkillLevel 4
}
SkillBoundOnce
{
    Base SkillBase
    StatReq Strength
    PointsReq 20
}
)");
    // The first level needs 20 points and each further one 5 more, so 34 points reach the steps at
    // 20, 25 and 30 but not 35, which gives level 3. At 100 points MaxSkillLevel holds the result
    // at 4. SkillBoundOnce has no per-level entry and stays at level 1 even with 500 points.
    const struct {
        const char* skill;
        int points;
        int level;
    } cases[] = {
        {"SkillBound", 19, 0},     {"SkillBound", 20, 1},     {"SkillBound", 34, 3},      {"SkillBound", 100, 4},
        {"SkillBoundOnce", 19, 0}, {"SkillBoundOnce", 20, 1}, {"SkillBoundOnce", 500, 1},
    };
    for (const auto& c : cases) {
        const SkillDefinition* definition = skill(c.skill);
        EXPECT_EQ(definition->getLevelFromStatPoints(c.points), c.level) << c.skill << " " << c.points;

        // The owner's own level statistic plays no part.
        FakeSentient owner;
        owner.stats.setStat(int(CharacterStat::Strength), c.points);
        // The 9 differs from every level in the table, so a level taken from this statistic could
        // not pass unnoticed.
        owner.stats.setStat(int(CharacterStat::Skill1), 9);
        // Declared after the owner, the held skill is destroyed first, while the owner it was
        // given as parent still exists.
        SkillBase held;
        held.setDefinition(skill(c.skill));
        held.setPlace(0, 0);
        held.setParent(&owner);
        EXPECT_EQ(held.getLevel(false), c.level) << c.skill << " " << c.points;
        EXPECT_EQ(held.isLearned(&owner), c.level > 0) << "had without skill points once the stat is reached";
        EXPECT_EQ(held.getCost(3), 0) << "a stat-bound skill costs no points";
    }

    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::Strength), 24);
    // The second argument is the level already held, and the next one needs 20 + 5 x level points.
    // With 24 points, level 0 asks for 20 and the answer is 0 rather than -4; level 1 asks for 25,
    // one short; level 2 asks for 30, six short.
    EXPECT_EQ(skill("SkillBound")->getStatPointsMissing(stats, 0), 0);
    EXPECT_EQ(skill("SkillBound")->getStatPointsMissing(stats, 1), 1);
    EXPECT_EQ(skill("SkillBound")->getStatPointsMissing(stats, 2), 6);
}

TEST(SkillLevelsForPoints, CountsTheLevelsThePointsBuyAndStopsWhereLevelsWouldBeFreeForever)
{
    // Each level costs the increase more than the one before, and points that do not cover the
    // next level are left over: at a steady price of 2, 7 points buy 3 levels. A free first level
    // counts if later ones cost something. Counting stops once a level is free and the price does
    // not rise, since the points would never run out. The INT_MAX row reaches the top of int, so
    // neither the count nor the sum spent may step past it.
    const struct {
        int firstCost, increase, points, levels;
    } cases[] = {
        {1, 1, 10, 4},  // 1 + 2 + 3 + 4
        {1, 1, 9, 3},
        {2, 0, 7, 3},
        {5, 1, 4, 0},
        {0, 1, 3, 3},  // 0 + 1 + 2
        {0, 0, 5, 0},  // would never end
        {-1, 0, 5, 0},
        {3, -1, 10, 3},  // 3 + 2 + 1, then free levels that never grow dearer
        {1, 0, INT_MAX, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getLevelsForPoints(c.firstCost, c.increase, c.points), c.levels)
            << c.firstCost << " " << c.increase << " " << c.points;
}

TEST_F(SkillDefinitionTest, RangeAndSightConeLimitTheTarget)
{
    loadRules(R"(
SkillReach
{
    Base SkillBase
    MinRange 3
    MaxRange 10
}
SkillCone
{
    Base SkillBase
    LineOfSightDegrees 90
}
SkillAround
{
    Base SkillBase
    LineOfSightDegrees 360
}
SkillAnywhere
{
    Base SkillBase
    AlwaysWorks 1
    MaxRange 1
}
SkillOnSelf
{
    Base SkillBase
    Self 1
    MaxRange 1
}
)");
    // North is +y and East is +x. A cone of 90 degrees reaches 45 to each side of the facing: the
    // target at (1, 1.1) lies about 42 degrees off North and is accepted, (1.1, 1) lies about 48
    // degrees off and is not. The maximum range itself still counts as inside. AlwaysWorks and
    // Self skip the distance test, so a target 50 away passes with a MaxRange of 1.
    const struct {
        const char* skill;
        GridDirection facing;
        Vector2 target;
        bool inRange;
    } cases[] = {
        {"SkillReach", GridDirection::North, {0, 5}, true},      {"SkillReach", GridDirection::North, {0, 10}, true},
        {"SkillReach", GridDirection::North, {0, 10.5f}, false}, {"SkillReach", GridDirection::North, {0, 2}, false},
        {"SkillReach", GridDirection::North, {0, -5}, true},  // no cone: any direction
        {"SkillCone", GridDirection::North, {1, 1.1f}, true},    {"SkillCone", GridDirection::North, {1.1f, 1}, false},
        {"SkillCone", GridDirection::North, {0, -5}, false},     {"SkillCone", GridDirection::East, {5, 0.5f}, true},
        {"SkillCone", GridDirection::SouthWest, {-3, -2}, true}, {"SkillAround", GridDirection::North, {0, -5}, true},
        {"SkillAnywhere", GridDirection::North, {0, 50}, true},  {"SkillOnSelf", GridDirection::North, {0, 50}, true},
    };
    for (const auto& c : cases) {
        FakeSentient user;
        user.facing = int(c.facing);
        FakeSentient target;
        target.putAt(c.target);
        EXPECT_EQ(skill(c.skill)->isTargetInRange(&user, &target), c.inRange)
            << c.skill << " facing " << int(c.facing) << " at " << c.target.x << "," << c.target.y;
    }

    FakeSentient user;
    EXPECT_FALSE(skill("SkillReach")->isTargetInRange(&user, nullptr));
    // AlwaysWorks gives its answer without needing a user or a target, so both may be null here.
    // The ranged skill above needs a target and fails without one.
    EXPECT_TRUE(skill("SkillAnywhere")->isTargetInRange(nullptr, nullptr));
}

TEST_F(SkillDefinitionTest, SafeRangeLeavesRoomForTheServersOwnTest)
{
    loadRules(R"(
SkillFar
{
    Base SkillBase
    MaxRange 100
}
SkillNear
{
    Base SkillBase
    MaxRange 60
    MinRange 4
}
)");
    // The margin depends on the grid size, so it is fixed here, after loading and before the first
    // query.
    rules().GridSize = 40.0f;
    // The safe limit is 80 for a range of 100 and 45 for a range of 60. Both fit a margin that is
    // the smaller of a quarter of the range and half the grid size: 20 instead of 25, and 15
    // instead of 20. The lower bound moves the other way, from 4 up to 5, so 4.9 is refused.
    const struct {
        const char* skill;
        float distance;
        bool safe;
    } cases[] = {
        {"SkillFar", 79.0f, true},  {"SkillFar", 81.0f, false},   // limit 80
        {"SkillNear", 44.0f, true}, {"SkillNear", 46.0f, false},  // limit 45
        {"SkillNear", 4.9f, false},                               // 1.25 x MinRange
    };
    for (const auto& c : cases) {
        FakeSentient user;
        FakeSentient target;
        target.putAt({0.0f, c.distance});
        EXPECT_EQ(skill(c.skill)->isSafelyInRange(&user, &target), c.safe) << c.skill << " " << c.distance;
    }
}

TEST_F(SkillDefinitionTest, ClearingRequiredStatesKeepsStealthAndEnemies)
{
    loadRules(R"(
SkillConsumes
{
    Base SkillBase
    RequiredEntityState-One Block
    RequiredEntityState-One Stealthed
    RequiredEntityState-All Dodge
    RequiredEntityState-All HasEnemies
}
)");
    FakeSentient user;
    // Every flag starts set, so the final value shows exactly which bits were cleared and that no
    // other bit was touched.
    user.stateFlags = 0xFFFFFFFFu;
    skill("SkillConsumes")->clearRequiredStates(&user);
    // One cleared state comes from the -One list and one from the -All list, so both masks are
    // used. Stealthed and HasEnemies are required as well but stay set.
    const uint32_t cleared = (1u << unsigned(EntityState::Block)) | (1u << unsigned(EntityState::Dodge));
    EXPECT_EQ(user.stateFlags, ~cleared);
}

TEST_F(SkillDefinitionTest, MoraleAndHealthShareBoundsApplyOnlyWhenSet)
{
    loadRules(R"(
SkillHurt
{
    Base SkillBase
    MaxHealthPercent 0.5
    MinMorale 2
}
SkillAnyHealth
{
    Base SkillBase
}
)");
    const SkillDefinition* hurt = skill("SkillHurt");
    EXPECT_FALSE(hurt->meetsHealthShare(100.0f, 100.0f));
    // The bound is inclusive: 50 of 100 is exactly the allowed share of 0.5.
    EXPECT_TRUE(hurt->meetsHealthShare(50.0f, 100.0f));
    // A maximum of zero gives no share to compare, so the answer is false even for a skill that
    // sets no bound.
    EXPECT_FALSE(skill("SkillAnyHealth")->meetsHealthShare(10.0f, 0.0f)) << "no maximum fails";
    EXPECT_FALSE(hurt->meetsMorale(1.0f));
    EXPECT_TRUE(hurt->meetsMorale(2.0f));
    // An unset MinMorale means no test at all, not a minimum of zero, so even a negative morale
    // passes.
    EXPECT_TRUE(skill("SkillAnyHealth")->meetsMorale(-5.0f));
}

}  // namespace

namespace {

TEST_F(SkillDefinitionTest, NamedStatusEffectsAreSetUpAtLevelOneWithTheirPerLevelEntries)
{
    loadRules(R"(
DazeBase { Type StatusEffect  BaseOnly 1  Alpha 1  EffectType Normal  StatusType Normal
           DamageType Physical  RemoveOnEvent None }
DazeGrowth { Base DazeBase  TotalTime 1 }
Daze { Base DazeBase  PerLevel DazeGrowth  TotalTime 3  EntityState MinorDistraction  GroupName Daze }
Steady { Base DazeBase  TotalTime 5  DynamicStatMultCriticalHit 0.5  GroupName Steady }
SkillDazing
{
    Base SkillBase
    StatusEffect Daze
    MonstersToSpawn 1
    MonsterStatusEffect Steady
}
SkillPlain
{
    Base SkillBase
    DynamicStatMultDeepWounds 0.1
}
)");
    const SkillDefinition* dazing = skill("SkillDazing");
    ASSERT_NE(dazing->statusEffect, nullptr);
    EXPECT_EQ(dazing->statusEffect->getEntry(), entry("Daze"));
    EXPECT_EQ(dazing->statusEffect->getLevel(), 1);
    ASSERT_NE(dazing->statusEffectPerLevel, nullptr);
    EXPECT_EQ(dazing->statusEffectPerLevel->getEntry(), entry("DazeGrowth"));
    ASSERT_NE(dazing->monsterStatusEffectData, nullptr);
    // Steady has no PerLevel line, so its growth pointer stays null although the effect itself is
    // set up. Code that uses the growth has to check it separately.
    EXPECT_EQ(dazing->monsterStatusEffectPerLevel, nullptr);
    EXPECT_EQ(dazing->MonsterStatusEffect, "Steady");
    EXPECT_EQ(skill("SkillPlain")->statusEffect, nullptr);

    SkillBase held;
    held.setDefinition(skill("SkillDazing"));
    EXPECT_EQ(held.getStatusEffectEntry(), entry("Daze"));
    // The distraction comes from the EntityState of the attached Daze effect, not from a key of
    // the skill.
    EXPECT_TRUE(held.distracts());
    EXPECT_FALSE(held.causesDeepWounds());
    SkillBase plain;
    plain.setDefinition(skill("SkillPlain"));
    EXPECT_EQ(plain.getStatusEffectEntry(), nullptr);
    EXPECT_FALSE(plain.distracts());
    // Here the answer comes from the skill's own DynamicStatMultDeepWounds, with no status effect
    // attached. Each such multiplier answers only for its own statistic, so critical hits stay
    // false.
    EXPECT_TRUE(plain.causesDeepWounds());
    EXPECT_FALSE(plain.causesCriticalHit());
}

}  // namespace

namespace {

TEST_F(SkillDefinitionTest, PassivesEnhanceTheSkillsAndEffectsTheyName)
{
    loadRules(R"(
Sting { Type StatusEffect  Alpha 1  EffectType Normal  StatusType Normal  DamageType Physical  RemoveOnEvent None }
Other { Base Sting }
SkillTarget
{
    Base SkillBase
}
SkillNamed
{
    Base SkillBase
    Passive 1
    Skill SkillTarget
    EnhanceStatusEffect Sting
}
SkillBroad
{
    Base SkillBase
    Passive 1
}
)");
    SkillBase target;
    target.setDefinition(skill("SkillTarget"));
    SkillBase named;
    named.setDefinition(skill("SkillNamed"));
    // A passive that names nothing applies to everything unless the strict flag asks for a match
    // by name. One that names something matches only that: not itself, not a call with neither
    // skill nor effect, and not Other, although that entry is based on Sting.
    const struct {
        const char* passive;
        const SkillBase* skill;
        const char* effect;
        bool strict;
        bool enhances;
    } cases[] = {
        {"SkillBroad", nullptr, nullptr, false, true},  // names nothing: applies to everything
        {"SkillBroad", &target, nullptr, true, false}, {"SkillNamed", &target, nullptr, false, true},
        {"SkillNamed", &named, nullptr, false, false}, {"SkillNamed", nullptr, "Sting", true, true},
        {"SkillNamed", nullptr, "Other", true, false}, {"SkillNamed", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skill(c.passive)->enhances(c.skill, c.effect ? entry(c.effect) : nullptr, c.strict), c.enhances)
            << c.passive << " " << (c.effect ? c.effect : "-") << " strict " << c.strict;
}

TEST_F(SkillDefinitionTest, LevelAndUnlearningTextsShowWhatIsMissing)
{
    loadRules(R"(
SkillStepUp
{
    Base SkillBase
    MinCharLevel 2
}
SkillTaught
{
    Base SkillBase
    PerLevel SkillStepUp
    MinCharLevel 3
    BaseCost 2
    CostIncreasePerLevel 1
}
)",
              "    ValueEachPointTraining 50\n");
    const SkillDefinition* taught = skill("SkillTaught");
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::Level), 4);
    // The codes are asked from ColorSystem so that the expected texts do not depend on how a
    // colour is encoded. Pop ends the red part.
    const String red = ColorSystem::getColorCode(ColorType::Red);
    const String green = ColorSystem::getColorCode(ColorType::Green);
    const String pop = ColorSystem::getColorCode(ColorType::Pop);

    // The calls append to the text they are given, so it is cleared between checks. Level 2 needs
    // 3 + 2 x 1 = 5, above the character's 4, and is shown in red; level 1 needs only 3 and stays
    // uncoloured.
    String text;
    taught->appendRequiredLevelText(false, 2, stats, text);  // level 5 needed
    EXPECT_EQ(text, red + "\n$$RequiresLevel$$ 5\n" + pop);
    text.clear();
    taught->appendRequiredLevelText(false, 1, stats, text);
    EXPECT_EQ(text, "\n$$RequiresLevel$$ 3\n");
    text.clear();
    taught->appendRequiredLevelText(true, 1, stats, text);
    EXPECT_EQ(text, "") << "the requirement grows with the level";

    // Level 3 in Skill1: unlearning returns 2 + 2 x 1 points, and costs 3 x 4 x 50 copper.
    stats.setStat(int(CharacterStat::Skill1), 3);
    // One copper below the price of 600, so the money line turns red.
    stats.setStat(int(CharacterStat::Money), 599);
    text.clear();
    taught->appendDecreaseCostText(stats, int(CharacterStat::Skill1), text);
    EXPECT_EQ(text, "$$CostToDecrease$$:" + red + "\n  $$Money$$: " + formatMoney(600, false) + pop +
                        "\n  $$SkillPointsRegained$$: 4");
    // Exactly the price is enough. The colour code follows the heading directly, so its position
    // equals the heading's length.
    stats.setStat(int(CharacterStat::Money), 600);
    text.clear();
    taught->appendDecreaseCostText(stats, int(CharacterStat::Skill1), text);
    EXPECT_EQ(text.find(green), int(String("$$CostToDecrease$$:").size()));
}

}  // namespace
