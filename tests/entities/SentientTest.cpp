// The sentient: its class and recalculation, status effect stacking, groups
// and their experience split, experience debt, levels and reputation, combat
// events and gold.

#include <cmath>
#include <string>

#include "foundation/PackedData.h"
#include "items/InventoryBase.h"
#include "items/ItemBase.h"
#include "skills/Skill.h"
#include "tests/entities/CombatFixture.h"

namespace quellmoor_test {
namespace {

// Most tests spawn a sentient with the fixture's class. The third argument of spawnSentient is its
// dexterity and the fourth gives ten maximum health a point, so 7 means 70; left out, the maximum
// health is 100. Rules that need no place in the world are tried on a bare TestSentient instead.
class SentientTest : public CombatFixture {
protected:
    // The effects, skills and items that the tests refer to by name. Each test relies on the exact
    // amounts and times given here, so a change to an entry has to be carried into the expected
    // numbers.
    std::string extraEntries() const override
    {
        std::string text;
        // One effect for each stacking rule, named after the rule and alone in its group, so that
        // cases for different rules cannot affect each other. The MaxCount of 3 is the limit that
        // four additions run into in StackingRules.
        for (const char* rule : {"Normal", "Combine", "OnlyOne", "OnePerInflicter", "OnlyOneKeepOld",
                                 "OnlyOneKeepOldResetTime", "Cancel", "MaxCount"})
            text += effect((std::string("Effect") + rule).c_str(), std::string("    EffectType ") + rule +
                                                                       "\n    GroupName " + rule +
                                                                       "\n    TotalTime 10\n    MaxCount 3\n");
        // Two entries with the same group and rule. They show that OnlyOneExact compares the entry
        // and not the group: A added twice leaves one, while A and B run side by side.
        text += effect("EffectExactA", "    EffectType OnlyOneExact\n    GroupName Exact\n    TotalTime 10\n");
        text += effect("EffectExactB", "    EffectType OnlyOneExact\n    GroupName Exact\n    TotalTime 10\n");
        text += effect("EffectWake", "    GroupName Wake\n    CanAddToDead 1\n    TotalTime 10\n");
        text += effect("EffectTough",
                       "    GroupName Tough\n    TotalTime 1\n    StatChangeArmor 7\n    StatMultMaxHealth 0.5\n");
        text += effect("EffectHarm", "    GroupName Harm\n    TotalTime 10\n    HealthChange -1\n");
        text += effect("EffectKept", "    GroupName Kept\n    Save 1\n    TotalTime 10\n");
        // The next two give opposite amounts to the same chance, so that their sum can be made
        // positive or negative. One Keen and two Dull add up to -1.
        text += effect("EffectKeen", "    GroupName Keen\n    Forever 1\n    DynamicStatMultCriticalHit 1\n");
        text += effect("EffectDull", "    GroupName Dull\n    Forever 1\n    DynamicStatMultCriticalHit -1\n");
        text += effect("EffectWary",
                       "    GroupName Wary\n    Forever 1\n    DefendingDynamicStatChangeCriticalHit -4\n");
        text += effect("EffectNimble", "    GroupName Nimble\n    Forever 1\n    StatChangeDexterity 4\n");
        text += effect("EffectRooted",
                       "    GroupName Rooted\n    Forever 1\n    CantMove 1\n    StatChangeMovement 20\n");
        text += effect("EffectSetBonus", "    GroupName SetBonus\n    Forever 1\n    ItemSetEffect 1\n"
                                         "    StatChangeArmor 5\n    StatMultMaxHealth 0.5\n");
        text += effect("EffectWard", "    GroupName Ward\n    EffectType OnlyOne\n    Strength 10\n    TotalTime 10\n");
        text += effect("EffectGuarded", "    GroupName Guarded\n    Forever 1\n    EntityState Block\n"
                                        "    EntityState Stealthed\n    EntityState EnemyStealthed\n");
        text += effect("EffectDodgy", "    GroupName Dodgy\n    Forever 1\n    EntityState Dodge\n");
        // The flat 12 falls short of the 20 points ArmourDrill asks for, and the multiplier brings
        // it to 12 x (1 + 1) = 24. The skill can therefore be learned only if it is judged after
        // both steps.
        text += effect("EffectPlated",
                       "    GroupName Plated\n    Forever 1\n    StatChangeArmor 12\n    StatMultArmor 1\n");
        // Learned from 20 armour: its multiplier counts only once the armour
        // of the same pass has reached that.
        text += "ArmourDrill {\n    Type Skill\n    SkillType DirectDamage\n    RequiredEnemyStatus Normal\n"
                "    EnemyEvent None\n    ProjDamageType Physical\n    DamageType Physical\n    StatReq Armor\n"
                "    PointsReq 20\n    StatChangePerAttributeStat None\n    StatChangePerAttributeAttribute None\n"
                "    UpgradeItemType Other\n    Passive 1\n    StatMultMaxHealth 0.5\n}\n";
        // Passive skills that raise the maximum health by half from level 1.
        // A StatReq skill needing no points is learned at level 0; a basic
        // skill is always learned, at level 1 unless told otherwise.
        const auto halfHealth = [](const char* name, const char* req) {
            // The text in req must be whole lines that end in a newline, since it is placed
            // between two others. It says how the skill is learned; the rest is the same for all,
            // so only the way of learning can change a result.
            return std::string(name) +
                   " {\n    Type Skill\n    SkillType DirectDamage\n    RequiredEnemyStatus Normal\n"
                   "    EnemyEvent None\n    ProjDamageType Physical\n    DamageType Physical\n" +
                   req +
                   "    StatChangePerAttributeStat None\n    StatChangePerAttributeAttribute None\n"
                   "    UpgradeItemType Other\n    Passive 1\n    StatMultMaxHealth 0.5\n}\n";
        };
        text += halfHealth("NoPointsFromArmour", "    StatReq Armor\n    PointsReq 0\n");
        text += halfHealth("NoPointsFromStrength", "    StatReq Strength\n    PointsReq 0\n");
        text += halfHealth("FirstKnack", "    StatReq None\n    BasicSkill 1\n");
        // Base passes values down the chain: Greatsword takes its damage from Sword and replaces
        // the item type, the requirement and the speed. A Speed is in seconds, while the
        // AttackSpeed statistic it leads to is in thousandths.
        text +=
            "ItemCommon { Type Item  BaseOnly 1  ItemType Other  ItemRequirement None  ItemTimer None  MaxStack 1 }\n"
            "Sword { Base ItemCommon  ItemType HandPrimary  ItemRequirement WeaponSword  MinDamageBase 4 "
            " MaxDamageBase 6  Speed 1.5 }\n"
            "Greatsword { Base Sword  ItemType HandBoth  ItemRequirement WeaponSwordTwoHanded  Speed 2 }\n"
            "Buckler { Base ItemCommon  ItemType HandSecondary  ItemRequirement Shield  ArmorBase 5 }\n";
        return text;
    }
};

TEST_F(SentientTest, UnknownClassIsRefusedAndNothingIsRecalculatedWithoutOne)
{
    TestSentient s;
    // A defence written by hand, which any recalculation from a class would overwrite. It
    // therefore reveals whether updateStats did anything.
    s.stats.setStat(int(CharacterStat::Defense), 33);
    EXPECT_FALSE(s.setClass(57, false));
    EXPECT_FALSE(s.setClass(-1, false));
    EXPECT_EQ(s.getCharacterClass(), nullptr);
    s.updateStats(true);
    EXPECT_EQ(s.getStat(CharacterStat::Defense), 33) << "no class, no recalculation";
    ASSERT_TRUE(s.setClass(0, false));
    EXPECT_EQ(s.getStat(CharacterStat::Class), 0);
    EXPECT_FALSE(s.setClass(99, false));
    EXPECT_NE(s.getCharacterClass(), nullptr) << "a refused index keeps the class it had";
}

TEST_F(SentientTest, RecalculationFromTheClass)
{
    // Dexterity 12 gives the same defence and twice that in attack, 24, and the 7 gives 7 x 10 =
    // 70 health. The sentient starts with its health at the maximum.
    TestSentient* s = spawnSentient(10, 10, 12, 7);
    EXPECT_EQ(s->getStat(CharacterStat::Dexterity), 12);
    EXPECT_EQ(s->getStat(CharacterStat::Defense), 12);
    EXPECT_EQ(s->getStat(CharacterStat::Attack), 24);
    EXPECT_EQ(s->getStat(CharacterStat::MaxHealth), 70);
    EXPECT_EQ(s->health, 70);
    EXPECT_EQ(s->getStat(CharacterStat::MaxPower), 20);
    EXPECT_EQ(s->getStat(CharacterStat::Movement), 50);
    EXPECT_EQ(s->getStat(CharacterStat::AttackSpeed), 1500);
    EXPECT_EQ(s->getStat(CharacterStat::XpNeeded), 100);
    EXPECT_EQ(s->getStat(CharacterStat::MinDamage), 1);
    EXPECT_EQ(s->getStat(CharacterStat::MaxDamage), 4);

    // setExtra recalculates by itself, so each modifier can be checked on the next line. A Size of
    // 50 means half again as large, 1 + 50 / 100 = 1.5, and the light intensity is cut off at 100.
    s->setExtra(CharacterStat::MaxPower, 30);
    EXPECT_EQ(s->getStat(CharacterStat::MaxPower), 20) << "a class with a fixed pool ignores its modifiers";
    s->setExtra(CharacterStat::Size, 50);
    EXPECT_FLOAT_EQ(s->scale, 1.5f);
    s->setExtra(CharacterStat::LightIntensity, 120);
    EXPECT_EQ(s->getStat(CharacterStat::LightIntensity), 100);

    // These are plain fields, so updateStats has to be called for them to count. The first halves
    // the maximum health from 70 to 35 and pulls the current health down with it; the second
    // halves the dexterity from 12 to 6.
    s->fragile = true;
    s->clumsy = true;
    s->updateStats(false);
    EXPECT_EQ(s->getStat(CharacterStat::MaxHealth), 35);
    EXPECT_EQ(s->health, 35);
    EXPECT_EQ(s->getStat(CharacterStat::Dexterity), 6);
    EXPECT_EQ(s->getStat(CharacterStat::Defense), 12) << "defence comes from the full dexterity";
}

TEST_F(SentientTest, ASkillLearnedFromAStatOfTheSamePassCountsForTheStatsAfterIt)
{
    GameRules::instance()->loadSkills();
    TestSentient* plain = spawnSentient(10, 10);
    TestSentient* drilled = spawnSentient(12, 12);
    ASSERT_TRUE(plain && drilled);
    ASSERT_NE(drilled->addSkill("ArmourDrill"), nullptr);
    // Both get the same armour, so the skill is the only difference between them. If skills were
    // judged before the armour is multiplied, 12 would be below the 20 needed and the two would
    // end with equal health.
    for (TestSentient* s : {plain, drilled})
        s->addStatusEffectByName("EffectPlated", s, 1);
    // 12 armour after the flat changes, 24 after the multipliers, which come
    // before the maximum health in the same pass.
    EXPECT_EQ(drilled->getStat(CharacterStat::Armor), 24);
    EXPECT_GT(drilled->getStat(CharacterStat::MaxHealth), plain->getStat(CharacterStat::MaxHealth));
}

// A skill at level 0 has none of its percentage: the definition's neutral
// factor there must not count as a bonus of +100% on every statistic.
TEST_F(SentientTest, ASkillAtLevelZeroGivesNoPercentage)
{
    GameRules::instance()->loadSkills();
    // A sentient with no skill at all, kept as the measure for the other statistics. A wrong
    // factor at level 0 would show there too, not just in the maximum health that the skills name.
    TestSentient* plain = spawnSentient(10, 10);
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char* skill;
        int explicitLevel;  // -1: the level the holder's statistics give
        int maxHealth;      // 100 without the skill
    };
    const Case cases[] = {
        {"ArmourDrill", -1, 100},           // not learned: no armour
        {"NoPointsFromArmour", -1, 100},    // learned at level 0, its requirement recalculated in the phase
        {"NoPointsFromStrength", -1, 100},  // learned at level 0, its requirement an attribute
        {"FirstKnack", 0, 100},             // learned, held at level 0
        {"FirstKnack", -1, 150},            // level 1: half again
        {"FirstKnack", 3, 150},             // no per-level step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skill) + " at " + std::to_string(c.explicitLevel));
        TestSentient* s = spawnSentient(10, 10);
        ASSERT_NE(s, nullptr);
        Skill* skill = s->addSkill(c.skill);
        ASSERT_NE(skill, nullptr);
        // An explicit level replaces the one worked out from the holder's statistics, and it is
        // set before updateStats so that the recalculation sees it. This is how FirstKnack,
        // otherwise at level 1, is held at 0.
        if (c.explicitLevel >= 0)
            skill->setExplicitLevel(c.explicitLevel);
        s->updateStats(false);
        EXPECT_EQ(s->getStat(CharacterStat::MaxHealth), c.maxHealth);
        for (CharacterStat other : {CharacterStat::Dexterity, CharacterStat::Defense, CharacterStat::Attack,
                                    CharacterStat::Movement, CharacterStat::AttackSpeed})
            EXPECT_EQ(s->getStat(other), plain->getStat(other)) << int(other);
    }
}

TEST_F(SentientTest, EffectStatChangesComeAndGoWithTheEffect)
{
    TestSentient* s = spawnSentient(10, 10, 10, 10);
    // The effect adds 7 armour and half the maximum health, 100 x (1 + 0.5) = 150, as soon as it
    // is added, without a tick or a call to updateStats.
    s->addStatusEffectByName("EffectTough", s, 1);
    EXPECT_EQ(s->getStat(CharacterStat::Armor), 7);
    EXPECT_EQ(s->getStat(CharacterStat::MaxHealth), 150);
    // The effect lasts 1 second, which is 20 ticks; the one beyond that lets it be taken out and
    // the statistics fall back.
    tick(21);
    EXPECT_EQ(s->getStatusEffectList().size(), 0u);
    EXPECT_EQ(s->getStat(CharacterStat::Armor), 0);
    EXPECT_EQ(s->getStat(CharacterStat::MaxHealth), 100);
}

TEST_F(SentientTest, EffectsChangeAttributesStopMovementAndNeedTheirWholeSet)
{
    TestSentient* s = spawnSentient(10, 10, 10, 10);
    // The 4 is added to the attribute before anything is derived from it, so dexterity 14 yields
    // defence 14 and attack 2 x 14 = 28. Added later, it would leave those two at 10 and 20.
    s->addStatusEffectByName("EffectNimble", s, 1);
    EXPECT_EQ(s->getStat(CharacterStat::Dexterity), 14) << "an attribute change counts in the attribute phase";
    EXPECT_EQ(s->getStat(CharacterStat::Defense), 14) << "and what derives from the attribute follows";
    EXPECT_EQ(s->getStat(CharacterStat::Attack), 28);

    TestSentient* rooted = spawnSentient(20, 10);
    ASSERT_EQ(rooted->getStat(CharacterStat::Movement), 50);
    // The effect also adds 20 movement, which would make 70. CantMove has to win over the flat
    // change, whichever of them is worked out first.
    rooted->addStatusEffectByName("EffectRooted", rooted, 1);
    EXPECT_EQ(rooted->getStat(CharacterStat::Movement), 0) << "a held sentient does not move, whatever it adds";
    EXPECT_FLOAT_EQ(rooted->getMoveSpeed(), 0.0f);

    // Nothing of the set here is worn: the set's effect adds and multiplies nothing.
    TestSentient* bare = spawnSentient(30, 10);
    // The effect is held and in the list, yet it gives neither its 5 armour nor its half of extra
    // health, because ItemSetEffect ties these to the worn items.
    bare->addStatusEffectByName("EffectSetBonus", bare, 1);
    ASSERT_EQ(bare->getStatusEffectList().size(), 1u);
    EXPECT_EQ(bare->getStat(CharacterStat::Armor), 0);
    EXPECT_EQ(bare->getStat(CharacterStat::MaxHealth), 100);
}

TEST_F(SentientTest, StackingRules)
{
    const struct {
        const char* first;
        const char* second;
        int times;
        bool sameSource;
        // The number still running once all the additions are made. OnePerInflicter is the rule
        // where the source matters: twice from one sentient leaves one, from two sentients two.
        // With Cancel the second addition ends the first and does not stay itself.
        int running;
    } cases[] = {
        {"EffectNormal", "EffectNormal", 2, true, 2},
        {"EffectCombine", "EffectCombine", 2, true, 1},
        {"EffectOnlyOne", "EffectOnlyOne", 2, true, 1},
        {"EffectOnePerInflicter", "EffectOnePerInflicter", 2, true, 1},
        {"EffectOnePerInflicter", "EffectOnePerInflicter", 2, false, 2},
        {"EffectOnlyOneKeepOld", "EffectOnlyOneKeepOld", 2, true, 1},
        {"EffectOnlyOneKeepOldResetTime", "EffectOnlyOneKeepOldResetTime", 2, true, 1},
        {"EffectCancel", "EffectCancel", 2, true, 0},
        {"EffectMaxCount", "EffectMaxCount", 4, true, 3},
        {"EffectExactA", "EffectExactA", 2, true, 1},
        {"EffectExactA", "EffectExactB", 2, true, 2},
    };
    for (const auto& c : cases) {
        TestSentient* s = spawnSentient(10, 10);
        TestSentient* a = spawnSentient(11, 10);
        TestSentient* b = spawnSentient(12, 10);
        s->addStatusEffectByName(c.first, a, 1);
        // Remembered before any further addition, so that the KeepOld case can tell by address
        // whether the effect that remains is the old one or a new one like it.
        StatusEffect* firstAdded = s->getStatusEffectList().front();
        for (int i = 1; i < c.times; ++i)
            s->addStatusEffectByName(c.second, c.sameSource ? a : b, 1);
        // Counts the running effects and not the size of the list, because an effect ended by a
        // later one stays in the list until the next tick. After that tick the two numbers agree.
        EXPECT_EQ(countRunning(*s), c.running) << c.first << " then " << c.second;
        tick();
        EXPECT_EQ(int(s->getStatusEffectList().size()), c.running) << c.first << ": ended ones leave at the tick";
        if (std::string(c.first) == "EffectOnlyOneKeepOld") {
            EXPECT_EQ(s->getStatusEffectList().front(), firstAdded) << "the old one stays";
        }
        // The three stand on the same spots in every case, so they are removed before the next one
        // starts.
        for (TestSentient* e : {s, a, b})
            game->removeEntity(e, true);
    }
}

TEST_F(SentientTest, ResetTimeRestartsTheKeptEffect)
{
    TestSentient* s = spawnSentient(10, 10);
    s->addStatusEffectByName("EffectOnlyOneKeepOldResetTime", s, 1);
    // Forty ticks are 2 of the 10 seconds, which leaves 8. Adding the effect again must put the
    // same object back to 10 rather than replace it, so the pointer is compared as well as the
    // time.
    tick(40);
    StatusEffect* kept = s->getStatusEffectList().front();
    EXPECT_NEAR(kept->getTimeLeft(), 8.0f, 0.01f);
    s->addStatusEffectByName("EffectOnlyOneKeepOldResetTime", s, 1);
    EXPECT_EQ(s->getStatusEffectList().front(), kept);
    EXPECT_NEAR(kept->getTimeLeft(), 10.0f, 0.01f);
}

TEST_F(SentientTest, DeadAndImmuneSentientsTakeNoEffect)
{
    TestSentient* s = spawnSentient(10, 10);
    // Health 0 is what makes the sentient dead here. EffectNormal is refused and EffectWake,
    // marked CanAddToDead, is taken.
    s->health = 0;
    s->addStatusEffectByName("EffectNormal", s, 1);
    EXPECT_EQ(s->getStatusEffectList().size(), 0u);
    s->addStatusEffectByName("EffectWake", s, 1);
    EXPECT_EQ(s->getStatusEffectList().size(), 1u);
    // Alive again, so that the refusal that follows can come only from the immunity. The list
    // stays at the one effect it got while dead.
    s->health = 10;
    s->immuneTo = Database::instance()->getEntry("EffectNormal");
    s->addStatusEffectByName("EffectNormal", s, 1);
    EXPECT_EQ(s->getStatusEffectList().size(), 1u);
    // With no effects there is none left to expire, so the answer for an empty list is true.
    TestSentient empty;
    EXPECT_TRUE(empty.allStatusEffectsExpired());
}

TEST_F(SentientTest, HarmfulEffectsAreTracedToTheirInflicterAndSavedEffectsComeBack)
{
    TestSentient* s = spawnSentient(10, 10);
    TestSentient* a = spawnSentient(11, 10);
    TestSentient* b = spawnSentient(12, 10);
    // The effect counts as harmful because it lowers health. The question has a direction: the one
    // who holds the effect is asked about the one who inflicted it, and asking the inflicter about
    // the holder gives false.
    s->addStatusEffectByName("EffectHarm", a, 4);
    EXPECT_TRUE(s->hasHarmfulEffectFrom(a));
    EXPECT_FALSE(s->hasHarmfulEffectFrom(b));
    EXPECT_FALSE(a->hasHarmfulEffectFrom(s));
}

TEST_F(SentientTest, SavedEffectsComeBackAtTheirLevel)
{
    TestSentient* s = spawnSentient(10, 10);
    s->addStatusEffectByName("EffectKept", s, 3);
    s->addStatusEffectByName("EffectNormal", s, 2);
    // The stream is written and read in place, so it must be rewound in between or the reader
    // would start at the end. EffectKept is added at level 3 and EffectNormal at 2, so the level
    // read back also tells which of them was kept.
    PackedData stream;
    s->writeSavedStatusEffects(stream);
    stream.rewind();
    TestSentient* loaded = spawnSentient(12, 10);
    loaded->readSavedStatusEffects(stream);
    ASSERT_EQ(loaded->getStatusEffectList().size(), 1u) << "only effects marked Save";
    EXPECT_TRUE(loaded->hasStatusEffect("EffectKept"));
    EXPECT_EQ(loaded->getStatusEffectList().front()->getLevel(), 3);

    // The saved form begins with the number of effects. This stream claims a million and holds a
    // single name; the count is refused as a whole, so not even the one valid name is added.
    PackedData cut;
    cut.writeInt(1000000);
    cut.writeString("EffectKept");
    cut.rewind();
    TestSentient* other = spawnSentient(14, 10);
    other->readSavedStatusEffects(cut);
    EXPECT_EQ(other->getStatusEffectList().size(), 0u) << "a count no list could hold is refused";
}

TEST_F(SentientTest, GroupsAndTheirExperienceSplit)
{
    TestSentient* leader = spawnSentient(10, 10);
    Array<TestSentient*> followers;
    // The split for a group of n is (1 + 1 / n) / 2: 0.75 for two, 2/3 for three and 0.625 for
    // four. It is stored with each member, so both the leader and the first follower are checked
    // after every addition.
    const float splits[] = {0.75f, 2.0f / 3.0f, 0.625f};
    for (int i = 0; i < 3; ++i) {
        followers.push_back(spawnSentient(11.0f + float(i), 10));
        leader->addFollower(followers.back(), -1);
        EXPECT_NEAR(leader->getXpSplit(), splits[i], 1e-5f) << i + 2 << " members";
        EXPECT_NEAR(followers[0]->getXpSplit(), splits[i], 1e-5f);
    }
    // The leader and three followers already make the largest group, so a fourth follower is
    // turned away. The refused sentient simply remains without a leader, which is how these
    // refusals are seen.
    TestSentient* extra = spawnSentient(20, 10);
    leader->addFollower(extra, 3);
    EXPECT_EQ(extra->getLeader(false), nullptr) << "no room beyond the maximum";
    followers[0]->addFollower(extra, -1);
    EXPECT_EQ(extra->getLeader(false), nullptr) << "a follower leads nobody";
    // Built as a group of two before the attempt, since it is having a follower of its own that
    // keeps petOwner from joining. The leader's group is also full at this point.
    TestSentient* petOwner = spawnSentient(21, 10);
    TestSentient* pet = spawnSentient(22, 10);
    petOwner->addFollower(pet, -1);
    leader->addFollower(petOwner, -1);
    EXPECT_EQ(petOwner->getLeader(false), nullptr) << "a leader of its own group cannot follow";

    Array<Sentient*> allies;
    leader->getNearbyAllies(allies, 100.0f);
    EXPECT_TRUE(allies.empty()) << "a leader has no nearby allies of its own";
    followers[1]->getNearbyAllies(allies, 100.0f);
    EXPECT_EQ(allies.count(), 4) << "a follower sees every member, itself and the leader included";

    // The followers leave one after the other. When the last one goes the group has two members,
    // so the value it keeps is the 0.75 of a pair, while the leader, now alone, returns to 1.
    for (TestSentient* f : followers)
        leader->removeFollower(f);
    EXPECT_FLOAT_EQ(leader->getXpSplit(), 1.0f);
    EXPECT_NEAR(followers[2]->getXpSplit(), 0.75f, 1e-5f) << "a removed follower keeps its last split";
}

TEST_F(SentientTest, ExperienceDebt)
{
    const struct {
        int debt, gain, credited, debtLeft;
    } cases[] = {
        {0, 40, 40, 0}, {100, 40, 20, 60}, {100, 150, 100, 0}, {100, 100, 50, 0}, {3, 10, 9, 0},
    };
    for (const auto& c : cases) {
        TestSentient s;
        s.stats.setStat(int(CharacterStat::XpDebt), c.debt);
        EXPECT_EQ(s.payXpDebt(c.gain), c.credited) << c.debt << " owed, " << c.gain << " gained";
        EXPECT_EQ(s.getStat(CharacterStat::XpDebt), c.debtLeft);
    }
    TestSentient* s = spawnSentient(10, 10);
    // A level needs 100, so a death adds 0.375 x 100 = 37.5, rounded to 38. Two deaths make 76,
    // and the third can add only the 24 that are left up to 100. The method returns what was
    // added, not the share asked for.
    game->getTuning().xpDebtPerDeath = 0.375f;
    EXPECT_EQ(s->addXpDebtForDeath(), 38);
    EXPECT_EQ(s->addXpDebtForDeath(), 38);
    EXPECT_EQ(s->addXpDebtForDeath(), 24) << "the debt never passes one level's need";
    EXPECT_EQ(s->getStat(CharacterStat::XpDebt), 100);
    s->reduceXpDebt(500);
    EXPECT_EQ(s->getStat(CharacterStat::XpDebt), 0);
}

TEST_F(SentientTest, LevelsUpToTheCap)
{
    const struct {
        int level, xp, gain;
        int levelAfter, xpAfter;
    } cases[] = {
        {1, 0, 350, 4, 50},      // several levels in one gain
        {1, 90, 10, 2, 0},       // exactly the need
        {99, 0, 250, 100, 50},   // reaches the cap on the way
        {100, 0, 250, 100, 99},  // at the cap the bar stops one short
    };
    for (const auto& c : cases) {
        TestSentient* s = spawnSentient(10, 10);
        // The level is written straight into the statistics, so updateStats must follow before
        // anything that depends on it is used. A level needs 100 here and addXp takes the gain as
        // a multiple of that: 350 is passed as 3.5, fills three levels and leaves 50.
        s->stats.setStat(int(CharacterStat::Level), c.level);
        s->stats.setStat(int(CharacterStat::Xp), c.xp);
        s->updateStats(false);
        EXPECT_EQ(s->addXp(c.level, 0, float(c.gain) / 100.0f), c.gain);
        EXPECT_EQ(s->getStat(CharacterStat::Level), c.levelAfter) << "from level " << c.level;
        EXPECT_EQ(s->getStat(CharacterStat::Xp), c.xpAfter) << "from level " << c.level;
        game->removeEntity(s, true);
    }
    TestSentient* s = spawnSentient(10, 10);
    // Lowered to 1 so that the healing by the level can be seen.
    s->health = 1;
    EXPECT_TRUE(s->levelUp());
    EXPECT_EQ(s->getStat(CharacterStat::BaseStrength), 3);
    EXPECT_EQ(s->getStat(CharacterStat::BaseDexterity), 11);
    EXPECT_EQ(s->health, s->maxHealth) << "a living sentient is healed by a level";
    for (int i = 0; i < 5; ++i)
        s->levelUp();
    EXPECT_EQ(s->getStat(CharacterStat::BaseStrength), 12) << "attributes stop at their maximum";
    s->health = 0;
    // Read while the sentient is dead, so that the next level can be shown to raise neither its
    // health nor its power.
    const int power = s->getStat(CharacterStat::Power);
    s->levelUp();
    EXPECT_EQ(s->health, 0) << "a dead sentient stays dead";
    EXPECT_EQ(s->getStat(CharacterStat::Power), power);
    s->stats.setStat(int(CharacterStat::Level), 100);
    EXPECT_FALSE(s->levelUp());
    EXPECT_EQ(s->getStat(CharacterStat::Level), 100);
}

TEST_F(SentientTest, Reputation)
{
    TestSentient* s = spawnSentient(10, 10);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationPointsNeeded), 50);
    // A reputation level needs 50 points, so 120 gives two levels and leaves 20. The next 500
    // would pass the top level, 3, where the points stop at 49. The return value is the full
    // change in both cases.
    EXPECT_EQ(s->changeReputationPoints(120, 1), 120);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationLevel), 2);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationPoints), 20);
    EXPECT_EQ(s->changeReputationPoints(500, 1), 500);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationLevel), 3);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationPoints), 49) << "the top level stops one short";

    EXPECT_EQ(s->changeReputationPoints(-100, 1), -100);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationLevel), 3) << "levels are not lost unless the rules say so";
    EXPECT_EQ(s->getStat(CharacterStat::ReputationPoints), 0);
    GameRules::instance()->CanLoseReputationLevel = true;
    // From 10 points a loss of 70 leads to -60. Each level given up pays back 50: -60 becomes -10
    // at level 2 and 40 at level 1, where the points are no longer negative and the loss ends.
    s->stats.setStat(int(CharacterStat::ReputationPoints), 10);
    s->changeReputationPoints(-70, 1);
    EXPECT_EQ(s->getStat(CharacterStat::ReputationLevel), 1) << "one level per missing need";
    EXPECT_EQ(s->getStat(CharacterStat::ReputationPoints), 40);
}

TEST_F(SentientTest, CombatEventsKeepOneRecordAndAnswerForTheCurrentEnemy)
{
    TestSentient* s = spawnSentient(10, 10);
    TestSentient* one = spawnSentient(11, 10);
    TestSentient* other = spawnSentient(12, 10);
    // The same state from the same opponent is reported twice, and the second report falls into
    // the existing record instead of adding another.
    s->addCombatEvent(int(EntityState::Block), one->entityNumber);
    s->addCombatEvent(int(EntityState::Block), one->entityNumber);
    EXPECT_EQ(s->combatEvents.count(), 1);
    s->enemy = other;
    s->updateCombatEvents(0.5f);
    EXPECT_FALSE(s->hasStateFlag(int(EntityState::Block))) << "a block against another monster";
    // updateCombatEvents sets flags on top of those already there, so they are cleared before each
    // further update. Otherwise a flag from an earlier step could be taken for a result of this
    // one.
    s->clearStateFlags();
    s->enemy = one;
    s->updateCombatEvents(0.5f);
    EXPECT_TRUE(s->hasStateFlag(int(EntityState::Block)));
    s->clearStateFlags();
    // The time given to each update adds up. The block still counts after 0.5 + 0.5 seconds and no
    // longer after 2, which frees its record for the parry that follows.
    s->updateCombatEvents(1.0f);
    EXPECT_FALSE(s->hasStateFlag(int(EntityState::Block))) << "gone after the combat event time";
    s->addCombatEvent(int(EntityState::Parry), other->entityNumber);
    EXPECT_EQ(s->combatEvents.count(), 1) << "a free record is reused";
}

// Each running effect sets the states it gives, its lowest and highest
// included, and no other; no enemy near leaves the enemy states clear.
TEST_F(SentientTest, CombatEventsSetExactlyTheStatesTheEffectsGive)
{
    TestSentient* s = spawnSentient(10, 10);
    s->addStatusEffectByName("EffectGuarded", s, 1);
    s->addStatusEffectByName("EffectDodgy", s, 1);
    // Clears whatever the additions may have set, so that the flags read below come from this one
    // update.
    s->clearStateFlags();
    s->updateCombatEvents(0.05f);
    // Goes through every state and not just the four given, so a state set by mistake, such as the
    // neighbour of a given one, fails as well.
    for (int state = 0; state < entityStateCount; ++state) {
        const EntityState kind = EntityState(state);
        const bool given = kind == EntityState::Block || kind == EntityState::Dodge || kind == EntityState::Stealthed ||
                           kind == EntityState::EnemyStealthed;
        EXPECT_EQ(s->hasStateFlag(state), given) << entityStateToName(kind).c_str();
    }
}

// The enemy's states from Block to Stealthed show as the matching Enemy
// states; its own Enemy states and anything above show as nothing.
TEST_F(SentientTest, TheEnemysOwnStatesShowAsEnemyStates)
{
    TestSentient* s = spawnSentient(10, 10);
    TestSentient* other = spawnSentient(12, 10);
    // A state is the bit at its own number. Two of these bits, Block and Stealthed, are the ends
    // of the range that is carried over; the other three lie outside it and must not appear on the
    // one who looks.
    other->setStateFlags((1u << int(EntityState::Block)) | (1u << int(EntityState::Stealthed)) |
                         (1u << int(EntityState::EnemyBlock)) | (1u << int(EntityState::EnemyStealthed)) |
                         (1u << int(EntityState::HasEnemies)));
    s->enemy = other;
    s->clearStateFlags();
    s->updateCombatEvents(0.05f);
    // Starts at EnemyBlock because the states below it belong to the sentient itself and are not
    // what the enemy's flags are turned into.
    for (int state = int(EntityState::EnemyBlock); state < entityStateCount; ++state) {
        const EntityState kind = EntityState(state);
        const bool shown = kind == EntityState::EnemyBlock || kind == EntityState::EnemyStealthed;
        EXPECT_EQ(s->hasStateFlag(state), shown) << entityStateToName(kind).c_str();
    }
}

TEST_F(SentientTest, GoldStealingAndStamina)
{
    const struct {
        int victimMoney, asked, moved;
        bool stolen;
    } cases[] = {{30, 50, 30, true}, {0, 50, 0, false}, {80, 50, 50, true}, {80, -5, 0, false}};
    // What moves is the smaller of the amount asked and the amount held, and the call reports
    // whether anything moved. A victim with 30 who is asked for 50 loses 30; a negative request
    // moves nothing, so it cannot be used to pay the victim.
    for (const auto& c : cases) {
        TestSentient thief, victim;
        victim.stats.setStat(int(CharacterStat::Money), c.victimMoney);
        EXPECT_EQ(thief.stealGold(&victim, c.asked), c.stolen);
        EXPECT_EQ(thief.getStat(CharacterStat::Money), c.moved);
        EXPECT_EQ(victim.getStat(CharacterStat::Money), c.victimMoney - c.moved);
    }
    TestSentient s;
    // The maximum has to be set first, since a bare sentient has no class to supply it and
    // changeStamina keeps the value between 0 and that maximum.
    s.stats.setStat(int(CharacterStat::MaxStamina), 50);
    s.stats.setStat(int(CharacterStat::Stamina), 20);
    s.changeStamina(0);
    EXPECT_EQ(s.getStat(CharacterStat::Stamina), 20);
    s.changeStamina(100);
    EXPECT_EQ(s.getStat(CharacterStat::Stamina), 50);
    s.changeStamina(-1000);
    EXPECT_EQ(s.getStat(CharacterStat::Stamina), 0);
    s.addMoney(5000);
    EXPECT_EQ(s.getStat(CharacterStat::Money), 1000) << "money above the maximum is lost";
}

TEST_F(SentientTest, RecalculationKeepsAmountsAFloatCannotHold)
{
    TestSentient* s = spawnSentient(10, 10, 10, 10);
    // 2^24 + 1 and above: a round trip through float changes them.
    for (int money : {16777217, 123456789, 2147483647}) {
        s->stats.setStat(int(CharacterStat::Money), money);
        // The second pass starts from the result of the first, so an error that builds up with
        // each recalculation would show.
        for (int pass = 0; pass < 2; ++pass) {
            s->updateStats(false);
            EXPECT_EQ(s->getStat(CharacterStat::Money), money) << "pass " << pass;
        }
    }
}

// Items in the two hands, as a test sets them.
class HandsSentient : public TestSentient {
public:
    // An item that belongs to no game. It gives ItemBase the getGame it needs, and the tests set
    // its fields directly instead of loading an entry.
    class Held : public ItemBase {
    public:
        GameBase* getGame() const override { return nullptr; }
    };
    // Answers from the two flags, so a test arms or disarms the sentient without an inventory.
    // Groups other than the equipment, and slots other than the two hands, are empty.
    ItemBase* getInventoryItem(int group, int slot) const override
    {
        if (group != int(InventoryGroupIndex::Equipment))
            return nullptr;
        if (slot == int(EquipedLocation::HandPrimary))
            return weapon ? &primary : nullptr;
        return slot == int(EquipedLocation::HandSecondary) && shield ? &secondary : nullptr;
    }
    bool weapon = false, shield = false;
    // Mutable because the const lookup above hands out pointers that are not const.
    mutable Held primary, secondary;
};

TEST_F(SentientTest, AttackAnimationByWhatIsHeld)
{
    const struct {
        bool weapon;
        ItemRequirementType kind;
        ItemType type;
        bool shield;
        const char* animation;
    } cases[] = {
        {true, ItemRequirementType::WeaponBow, ItemType::HandBoth, true, "attackBow"},
        {true, ItemRequirementType::WeaponSword, ItemType::HandPrimary, true, "attackOneHandWithShield"},
        {true, ItemRequirementType::WeaponAxe, ItemType::HandBoth, false, "attackTwoHand"},
        {true, ItemRequirementType::WeaponSword, ItemType::HandPrimary, false, "attackOneHand"},
        {false, ItemRequirementType::None, ItemType::HandPrimary, false, "attack"},
    };
    for (const auto& c : cases) {
        HandsSentient s;
        s.weapon = c.weapon;
        s.shield = c.shield;
        s.primary.itemRequirement = c.kind;
        s.primary.itemType = c.type;
        EXPECT_EQ(s.getAttackAnimationName(), c.animation);
        EXPECT_EQ(s.isWieldingBow(), std::string(c.animation) == "attackBow");
    }
}

TEST_F(SentientTest, WornItemsChangeAndMultiplyDynamicChances)
{
    HandsSentient s;
    // Both hands are filled before the chance is asked for. The items are looked up at each call,
    // which is why taking the shield off further down counts without any recalculation.
    s.weapon = s.shield = true;
    const size_t crit = size_t(DynamicStat::CriticalHit);
    s.primary.dynamicStatChange[crit] = 3.0f;
    s.secondary.dynamicStatChange[crit] = 2.0f;
    s.primary.dynamicStatMult[crit] = 0.5f;
    s.secondary.dynamicStatMult[crit] = 0.5f;
    EXPECT_FLOAT_EQ(s.getCombatChance(DynamicStat::CriticalHit, nullptr, nullptr), 20.0f)
        << "(5 + 3 + 2) x (1 + 0.5 + 0.5): the flat changes count once";
    // Leaves only the weapon: (5 + 3) x (1 + 0.5) = 12. Both the flat change and the multiplier of
    // the shield are gone.
    s.shield = false;
    EXPECT_FLOAT_EQ(s.getCombatChance(DynamicStat::CriticalHit, nullptr, nullptr), 12.0f)
        << "an item taken off no longer counts";
}

TEST_F(SentientTest, NewItemsTakeTheirHandsOnlyWhenAskedToReplace)
{
    TestSentient s;
    s.setClass(0, false);
    // The sentient must be allowed to use each kind of item, or the gifts below would not reach
    // its hands. Every requirement named by the three items is listed.
    for (ItemRequirementType kind :
         {ItemRequirementType::WeaponSword, ItemRequirementType::WeaponSwordTwoHanded, ItemRequirementType::Shield})
        s.itemRequirements.push_back(kind);
    auto entry = [](const char* name) { return Database::instance()->getEntry(name); };
    const int equipment = int(InventoryGroupIndex::Equipment);
    const int primary = int(EquipedLocation::HandPrimary), secondary = int(EquipedLocation::HandSecondary);
    // Free hands are filled even without replace: the sword goes to the primary and the buckler to
    // the secondary.
    s.giveNewItem(entry("Sword"), false, 0, false);
    s.giveNewItem(entry("Buckler"), false, 0, false);
    ASSERT_NE(s.getInventoryItem(equipment, primary), nullptr);
    ASSERT_NE(s.getInventoryItem(equipment, secondary), nullptr);
    s.giveNewItem(entry("Greatsword"), false, 0, false);
    EXPECT_EQ(s.getInventoryItem(equipment, primary)->getEntry(), entry("Sword")) << "without replace nothing moves";
    s.giveNewItem(entry("Greatsword"), false, 0, true);
    EXPECT_EQ(s.getInventoryItem(equipment, primary)->getEntry(), entry("Greatsword"));
    EXPECT_EQ(s.getInventoryItem(equipment, secondary), nullptr) << "a two-handed weapon clears the other hand";
    EXPECT_EQ(s.getAttackAnimationName(), "attackTwoHand");
    // The recalculation brings in the weapon's Speed of 2 as 2000, in place of the 1500 that the
    // class gives with no weapon.
    s.updateStats(false);
    EXPECT_EQ(s.getStat(CharacterStat::AttackSpeed), 2000) << "the attack time is the weapon's";
}

TEST_F(SentientTest, TimerLinesOfTimedActions)
{
    TestSentient* s = spawnSentient(10, 10);
    // Timer lines go to a client, so the sentient is marked as having one and is entered as a
    // player before the first call.
    s->hasClient = true;
    game->addPlayer(s);
    s->stopSkillUse();
    EXPECT_TRUE(outbox.linesFor(s).empty()) << "nothing pending, nothing said";
    // Unlike stopSkillUse, this sends its line even when nothing is pending. That accounts for the
    // first line, and the counts below build on it.
    s->stopTimedAction();
    ASSERT_EQ(outbox.linesFor(s).count(), 1);
    EXPECT_EQ(outbox.linesFor(s)[0], formatString("timer %d 0.000000 0", s->entityNumber));
    // The second call finds the action pending and sends nothing, so the total is two lines and
    // not three. The line carries the entity number, the seconds and a number for the action, here
    // 3.
    s->startTimedAction(TimedAction::OpeningChest, 1.5f, Sentient::useEntityEvent);
    s->startTimedAction(TimedAction::OpeningChest, 1.5f, Sentient::useEntityEvent);
    ASSERT_EQ(outbox.linesFor(s).count(), 2) << "a pending action is not restarted";
    EXPECT_EQ(outbox.linesFor(s)[1], formatString("timer %d 1.500000 3", s->entityNumber));
    // A null skill is enough here, because only the pending use matters. The same null is then
    // asked about, refused as a repeat and finally cleared by the stop, which sends the line with
    // zero time.
    EXPECT_TRUE(s->startSkillUse(nullptr, 1.0f, nullptr, true, 1));
    EXPECT_TRUE(s->isUsingSkill(nullptr));
    EXPECT_FALSE(s->startSkillUse(nullptr, 1.0f, nullptr, true, 1)) << "the same use is already pending";
    s->stopSkillUse();
    EXPECT_FALSE(s->isUsingSkill(nullptr));
    EXPECT_EQ(outbox.linesFor(s).back(), formatString("timer %d 0.000000 0", s->entityNumber));
}

TEST_F(SentientTest, RegenerationAndPowerGain)
{
    TestSentient* s = spawnSentient(10, 10);
    // Health regeneration is counted in hundredths of a point, so -500 takes 5 a call. From 3 that
    // would lead to -2, and the result is held at 0.
    s->setExtra(CharacterStat::HealthRegen, -500);
    s->health = 3;
    s->regenerate();
    EXPECT_EQ(s->health, 0) << "a negative regeneration lowers health, not below 0";
    // Read after the first call has killed the sentient, so that the second call is made on a dead
    // one and must leave the power alone.
    const int power = s->getStat(CharacterStat::Power);
    s->regenerate();
    EXPECT_EQ(s->getStat(CharacterStat::Power), power) << "nothing while dead";

    TestSentient* t = spawnSentient(12, 10);
    t->setExtra(CharacterStat::HealthRegen, 300);
    t->health = 10;
    t->regenerate();
    EXPECT_EQ(t->health, 13);
    EXPECT_EQ(t->getStat(CharacterStat::Power), 2) << "base power regeneration plus the class's own";
    // Negative and zero gains are ignored, so the power stays at 2. A gain of 100 then fills it
    // only to the class's pool of 20.
    t->gainPower(-4.0f);
    t->gainPower(0.0f);
    EXPECT_EQ(t->getStat(CharacterStat::Power), 2);
    t->gainPower(100.0f);
    EXPECT_EQ(t->getStat(CharacterStat::Power), 20) << "power stops at its maximum";
}

TEST_F(SentientTest, DynamicChancesFromTheClassAndTheirModifiers)
{
    TestSentient* s = spawnSentient(10, 10, 10);
    // Only the base attributes are written, so updateStats must run for the attributes themselves,
    // and the chances that come from them, to follow.
    s->stats.setStat(int(CharacterStat::BaseIntelligence), 10);
    s->stats.setStat(int(CharacterStat::BaseStrength), 8);
    s->updateStats(false);
    const struct {
        DynamicStat kind;
        float value;
    } cases[] = {
        {DynamicStat::CriticalHit, 10.0f},
        {DynamicStat::MagicCriticalHit, 10.0f},
        {DynamicStat::CrushingBlow, 4.0f},
        {DynamicStat::MagicCrushingBlow, 3.0f},
        {DynamicStat::StunningBlow, 2.0f},
        {DynamicStat::DeepWounds, 4.0f},
        {DynamicStat::PowerGainMult, 1.0f},
        {DynamicStat::ScoreKillMult, 1.0f},
        {DynamicStat::InCombatPowerGainMult, 0.5f},
        {DynamicStat::ExtraDamage, 0.0f},
        {DynamicStat::PowerRegen, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s->getCombatChance(c.kind, nullptr, nullptr), c.value) << int(c.kind);

    // The modifiers are summed first. With Keen alone the sum is 1 and the chance is 10 x (1 + 1)
    // = 20. Two Dull then bring the sum to 1 - 1 - 1 = -1, and a negative sum divides: 10 / (1 +
    // 1) = 5.
    s->addStatusEffectByName("EffectKeen", s, 1);
    EXPECT_FLOAT_EQ(s->getCombatChance(DynamicStat::CriticalHit, nullptr, nullptr), 20.0f)
        << "a positive sum multiplies";
    s->addStatusEffectByName("EffectDull", s, 1);
    s->addStatusEffectByName("EffectDull", s, 1);
    EXPECT_FLOAT_EQ(s->getCombatChance(DynamicStat::CriticalHit, nullptr, nullptr), 5.0f) << "a negative sum divides";

    // The target's change of -4 is applied to the attacker's finished chance: 5 - 4 = 1. Taken off
    // before the division it would give (10 - 4) / 2 = 3. It comes in through the combat object,
    // which knows both sides.
    TestSentient* target = spawnSentient(11, 10);
    target->addStatusEffectByName("EffectWary", target, 1);
    EXPECT_FLOAT_EQ(combat->getChance(DynamicStat::CriticalHit, s, target, nullptr), 1.0f)
        << "the target's defending changes count against the attacker";
}

TEST_F(SentientTest, WeakeningAndDropping)
{
    TestSentient* s = spawnSentient(10, 10);
    s->addStatusEffectByName("EffectWard", s, 1);
    StatusEffect* ward = s->getStatusEffectList().front();
    // Weakening takes from the strength that is left, 10 - 4 = 6, and the effect goes on. The
    // second call asks for 10, more than the 6 that remain, and this ends it.
    s->weakenStatusEffect("EffectWard", 4);
    EXPECT_EQ(ward->getStrengthLeft(), 6);
    EXPECT_FALSE(ward->isEnded());
    s->weakenStatusEffect("EffectWard", 10);
    EXPECT_TRUE(ward->isEnded()) << "weakened by its whole strength, it ends";

    s->hasClient = true;
    game->addPlayer(s);
    const int loot = int(InventoryGroupIndex::Loot);
    // The loot group gets its slots before an item is put into one of them.
    s->inventory->setNumSlots(loot, 4);
    ItemBase* item = s->inventory->createItem();
    item->setEntry(Database::instance()->getEntry("Buckler"));
    s->inventory->setItem(loot, 0, item);
    TestSentient* buyer = spawnSentient(11, 10);
    buyer->isVendor = true;
    // The refused drop sends one line to the client and leaves the item in its slot. The second
    // attempt, with noDrop set, must end before that point, so the number of lines does not rise.
    s->dropItem(loot, 0, buyer);
    ASSERT_EQ(outbox.linesFor(s).count(), 1);
    EXPECT_NE(outbox.linesFor(s)[0].find("$$CantDropItem$$"), -1);
    EXPECT_EQ(s->getInventoryItem(loot, 0), item);
    item->noDrop = true;
    s->dropItem(loot, 0, buyer);
    EXPECT_EQ(outbox.linesFor(s).count(), 1) << "an item that may not be dropped is never offered";
}

// An entity that hates and records what it is told of its enemies.
class Watcher : public SimEntity {
public:
    // The handler is bound to the event as it is found at this moment, so EnemyHealed must be
    // registered before a Watcher is made. The map and the list are ready by then, as members are
    // initialised before the constructor's body runs.
    Watcher() { map.addHandler(EventSystem::instance()->findEvent("EnemyHealed"), &Watcher::onHealed); }
    ClassInfo* getEventMap() const override { return &map; }
    // An event is read in the order it was written. The two object references come first and have
    // to be read, though they are not used, to get to the amount.
    void onHealed(Event* event)
    {
        event->readSafeClass();
        event->readSafeClass();
        told.push_back(event->readInt32());
    }
    Array<int> told;
    // Mutable because getEventMap is const and still returns a pointer that is not const.
    mutable ClassInfo map{"Watcher", nullptr, nullptr};
};

TEST_F(SentientTest, HealingShownToTheAttackersIsToldToThem)
{
    EventSystem::instance()->registerEvent("EnemyHealed");
    TestSentient* s = spawnSentient(10, 10);
    Watcher watcher;
    // Makes the watcher one of the attackers, the ones a heal is shown to. It is a local object,
    // and it is taken off again before the test ends.
    s->addedAsEnemy(&watcher);
    // Five below the maximum. The quiet heal gives back 3 and leaves 2 missing, so the heal of 20
    // gains just those 2, the number the watcher must receive.
    s->health = s->maxHealth - 5;
    s->heal(3, s, false);
    EXPECT_TRUE(watcher.told.empty()) << "a quiet heal tells nobody";
    s->heal(20, s, true);
    ASSERT_EQ(watcher.told.count(), 1);
    EXPECT_EQ(watcher.told[0], 2) << "the gain, not the amount asked";
    s->removedAsEnemy(&watcher);
    s->heal(1, s, true);
    EXPECT_EQ(watcher.told.count(), 1);
}

TEST_F(SentientTest, MeleeAttackLandsThroughTheAttackEvent)
{
    TestSentient* s = spawnSentient(10, 10);
    TestSentient* target = spawnSentient(10.5f, 10, 0, 100);
    // Keeps chance out of the blow, so that a miss cannot fail the test. The damage itself may
    // still vary between the least and the greatest, which is why only a loss of health is asked
    // for.
    s->addStatusEffectByName("EffectNoLuck", s, 1);
    // The attack names no target and goes to the current enemy, so this is set first. The target
    // stands half a unit away, and the tick is needed for the attack event to run.
    s->enemy = target;
    const int before = target->health;
    s->startMeleeAttack();
    tick();
    EXPECT_LT(target->health, before) << "without model data the blow lands at once";
}

}  // namespace
}  // namespace quellmoor_test
