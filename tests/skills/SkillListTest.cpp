/*
 * Checks how a skill list is built from a class's trees and how its skills then answer for level,
 * cost, reuse time and weapon. The rules text is loaded first, and update() with a class turns
 * that class's trees into skills placed by tree and slot. The place decides which of the owner's
 * statistics holds a skill's level, so building the list, links between skills and sums over the
 * list all rest on it. The fake owner supplies those statistics and the held items, and tests
 * change them between calls to see the answers move.
 */
#include "skills/SkillListBase.h"

#include <gtest/gtest.h>

#include <climits>

#include "rules/CharacterClass.h"
#include "skills/Skill.h"
#include "skills/SkillBase.h"
#include "skills/SkillTree.h"
#include "tests/skills/SkillTestSupport.h"

namespace {

using quellmoor_test::FakeSentient;
using quellmoor_test::SkillFixture;

// Supplies the two overrides the list needs to be created here. Counting calls of the rebuild hook
// lets a test tell a real rebuild from an update that left the list alone.
class TestSkillList : public SkillListBase {
public:
    SkillBase* createSkill() override { return new Skill(); }
    void rebuildSkills(Sentient*, CharacterClass*) override { ++rebuilds; }
    int rebuilds = 0;
};

// The kill gains are 1, 10, 100 and 1000, so the digits of a sum show which skills were counted.
// SkillMisspelt has no entry, which leaves a hole in the middle of TreeOne. The links run A to B
// to C across two trees, while the LoopX and LoopY pair link to each other.
const char* const treesAndClasses = R"(
SkillStrike
{
    Base SkillBase
    BasicSkill 1
    BasicAttack 1
    Attack 1
    NeedsEnemy 1
    PowerGainOnKill 100
}
SkillA
{
    Base SkillBase
    Linked SkillB
    BaseCost 1
    CostIncreasePerLevel 1
    PowerGainOnKill 1
    PowerGainWhenBlock 3
    ReuseTime 4
}
SkillB
{
    Base SkillBase
    Linked SkillC
    PowerGainOnKill 10
    WeaponType WeaponSword
}
SkillC
{
    Base SkillBase
    PowerGainOnKill 1000
    StatChangePerAttributeStat MaxHealth
    StatChangePerAttributeAttribute Vitality
    StatChangePerAttributeChange 2.5
}
SkillLoopX
{
    Base SkillBase
    Linked SkillLoopY
}
SkillLoopY
{
    Base SkillBase
    Linked SkillLoopX
}
TreeOne
{
    Type SkillTree
    Name One
    Skill SkillStrike
    Skill SkillMisspelt
    Skill SkillA
    StartingSkills 1
}
TreeTwo
{
    Type SkillTree
    Name Two
    Skill SkillB
    Skill SkillC
}
TreeLoop
{
    Type SkillTree
    Skill SkillLoopX
    Skill SkillLoopY
}
ClassFirst
{
    Type Class
    Name First
    SkillTree TreeOne
    SkillTree TreeTwo
}
ClassSecond
{
    Type Class
    Name Second
    SkillTree TreeTwo
}
ClassChooser
{
    Type Class
    Name Chooser
    PlayerChosenSkillTrees 1
    SkillTree TreeOne
    SkillTree TreeTwo
}
ClassLooping
{
    Type Class
    Name Looping
    SkillTree TreeLoop
}
)";

class SkillListTest : public SkillFixture {
protected:
    void SetUp() override
    {
        SkillFixture::SetUp();
        loadRules(treesAndClasses);
        // Twenty statistics belong to each tree, so the offset from Skill1 is tree times 20 plus
        // slot. A's own level is 2 and C's is 3; they differ so that a test can see which of the
        // two was read.
        owner.stats.setStat(int(CharacterStat::Skill1) + 2, 2);       // SkillA, tree 0 slot 2
        owner.stats.setStat(int(CharacterStat::Skill1) + 20 + 1, 3);  // SkillC, tree 1 slot 1
    }
    static CharacterClass* cls(const char* name) { return rules().findClass(name); }
    // A missing skill becomes "none", so a failed lookup shows up as a plain mismatch instead of a
    // null dereference.
    static String nameOf(const SkillBase* skill) { return skill ? skill->getDefinition()->getEntryName() : "none"; }

    FakeSentient owner;
    TestSkillList list;
};

// The unknown name still takes slot 1 and SkillA stays at slot 2. If the hole were closed, SkillA
// would move to slot 1 and read its level from another skill's statistic.
TEST_F(SkillListTest, TreesKeepSlotsOfMissingNames)
{
    const SkillTree* tree = rules().findSkillTree("TreeOne");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getNumSlots(), 3);
    EXPECT_EQ(tree->getSkillDefinition(1), nullptr);
    EXPECT_EQ(tree->getSkillDefinition(2), skill("SkillA"));
    EXPECT_EQ(tree->getSkillDefinition(-1), nullptr);
    EXPECT_EQ(tree->getSkillDefinition(3), nullptr);
    EXPECT_EQ(tree->StartingSkills, 1);
    EXPECT_EQ(tree->Name, "One");
}

// The result of update() tells whether the list was rebuilt: true on a change of class, false when
// the class is the same or null.
TEST_F(SkillListTest, ListIsRebuiltOnceAfterAClassChange)
{
    EXPECT_FALSE(list.update(0.1f, &owner, nullptr)) << "no class: nothing";
    EXPECT_EQ(list.getNumSkills(), 0);

    EXPECT_TRUE(list.update(0.1f, &owner, cls("ClassFirst")));
    // ClassFirst's trees have 3 and 2 slots; the empty one gives no skill, so five slots make four
    // skills.
    ASSERT_EQ(list.getNumSkills(), 4);
    EXPECT_EQ(nameOf(list.findSkill(0, 0)), "SkillStrike");
    EXPECT_EQ(list.findSkill(0, 1), nullptr) << "an empty slot gives no skill";
    EXPECT_EQ(nameOf(list.findSkill(0, 2)), "SkillA");
    EXPECT_EQ(nameOf(list.findSkill(1, 1)), "SkillC");
    // The link crosses trees, from tree 0 to tree 1, so it can be resolved only against the whole
    // list.
    EXPECT_EQ(list.findSkillByName("SkillA")->getLinkedSkill(), list.findSkillByName("SkillB"));
    EXPECT_EQ(list.findSkillByName("skilla"), nullptr) << "names match exactly";
    EXPECT_EQ(list.rebuilds, 1);
    EXPECT_FALSE(list.update(0.1f, &owner, cls("ClassFirst")));
    EXPECT_EQ(list.getNumSkills(), 4);

    EXPECT_TRUE(list.update(0.1f, &owner, cls("ClassSecond")));
    ASSERT_EQ(list.getNumSkills(), 2);
    // Trees are numbered by their order in the class. TreeTwo was tree 1 for ClassFirst and is
    // tree 0 here, so SkillB is now found at 0, 0.
    EXPECT_EQ(nameOf(list.findSkill(0, 0)), "SkillB");
    EXPECT_EQ(list.findSkillByName("SkillA"), nullptr);
    EXPECT_EQ(list.rebuilds, 2);
    EXPECT_FALSE(list.update(0.1f, &owner, cls("ClassSecond")));

    // Rebuilding for the same class again finds the skills it has.
    list.rebuild(&owner, cls("ClassSecond"));
    EXPECT_EQ(list.getNumSkills(), 2);
}

TEST_F(SkillListTest, TreeAndSlotFromOutsideAreOnlyCompared)
{
    list.update(0.0f, &owner, cls("ClassFirst"));
    // The pairs cover negative places, a tree and a slot past the end, and the extremes of int.
    // Working out tree times 20 plus slot from INT_MAX would overflow, whereas comparing the
    // numbers with each skill's place cannot.
    const int pairs[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 99}, {INT_MIN, INT_MAX}, {INT_MAX, 0}};
    for (const auto& pair : pairs)
        EXPECT_EQ(list.findSkill(pair[0], pair[1]), nullptr) << pair[0] << "," << pair[1];
    EXPECT_EQ(list.getSkill(-1), nullptr);
    EXPECT_EQ(list.getSkill(4), nullptr);
}

TEST_F(SkillListTest, AListFilledByNameIsNeverRebuilt)
{
    SkillBase* first = list.addSkillByName("SkillC", &owner, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.addSkillByName("SkillNowhere", &owner, 0, 1), nullptr);
    // Adding a name the list already has returns the existing skill and gives it the new place.
    // The count stays at 1 and the old place 0, 0 is empty afterwards.
    EXPECT_EQ(list.addSkillByName("SkillC", &owner, 1, 5), first) << "the same skill moves";
    EXPECT_EQ(list.getNumSkills(), 1);
    EXPECT_EQ(list.findSkill(1, 5), first);
    EXPECT_EQ(list.findSkill(0, 0), nullptr);

    // Adding by name made the list a fixed one, so a class passed to update() neither replaces
    // SkillC nor adds the class's own skills.
    EXPECT_FALSE(list.update(0.1f, &owner, cls("ClassFirst")));
    EXPECT_EQ(list.getNumSkills(), 1);
    EXPECT_TRUE(list.isFixedList());
}

TEST_F(SkillListTest, ChosenTreesComeFromTheOwnersStatistics)
{
    // The statistic holds the tree's index in the rules, and it has to be set before the update
    // that builds the list. PlayerChosenSkillTrees is 1, so just the first tree is replaced:
    // TreeOne gives way to TreeTwo, and SkillA goes with it.
    owner.stats.setStat(int(CharacterStat::SkillTree1), rules().getSkillTreeIndex("TreeTwo"));
    list.update(0.0f, &owner, cls("ClassChooser"));
    EXPECT_EQ(nameOf(list.findSkill(0, 0)), "SkillB") << "index 0 is the player's choice";
    EXPECT_EQ(nameOf(list.findSkill(1, 1)), "SkillC") << "index 1 is the class's own second tree";
    EXPECT_EQ(list.findSkillByName("SkillA"), nullptr);
}

TEST_F(SkillListTest, LevelStatisticsFollowTreeSlotAndLinks)
{
    list.update(0.0f, &owner, cls("ClassFirst"));
    const SkillBase* a = list.findSkillByName("SkillA");
    const SkillBase* b = list.findSkillByName("SkillB");
    const SkillBase* c = list.findSkillByName("SkillC");
    const SkillBase* strike = list.findSkillByName("SkillStrike");
    // Tree 1, slot 1 is 20 + 1 past Skill1, which is statistic 10, giving 31.
    EXPECT_EQ(c->getLevelStatIndex(false), 31);
    EXPECT_EQ(a->getLevelStatIndex(false), 31) << "A links to B, B to C: both read C's statistic";
    EXPECT_EQ(b->getLevelStatIndex(false), 31);
    // Passing true leaves the links out and reads the skill's own place: 10 + 2 = 12. That is why
    // A has level 2 this way and level 3 through C.
    EXPECT_EQ(a->getLevelStatIndex(true), 12);
    EXPECT_EQ(a->getLevel(false), 3);
    EXPECT_EQ(a->getLevel(true), 2);
    EXPECT_EQ(strike->getLevelStatIndex(false), 0);
    EXPECT_EQ(strike->getLevel(false), 1);

    // A skill in tree 1, slot 4 keeps its level in Skill25.
    SkillBase placed;
    // An offset of 20 + 4 = 24 from Skill1 is Skill25, because the names count from one.
    placed.setDefinition(skill("SkillC"));
    placed.setPlace(1, 4);
    EXPECT_EQ(placed.getLevelStatIndex(false), int(CharacterStat::Skill25));

    // A basic skill is level 1 without any owner.
    SkillBase loose;
    loose.setDefinition(skill("SkillStrike"));
    EXPECT_EQ(loose.getLevel(false), 1);

    // Places outside the three trees of twenty have no statistic and no level.
    owner.stats.setStat(0, 7);
    // Statistic 0 holds 7, so a level read through index 0 would come out as 7; the expected 0
    // shows that this index means "no statistic". Without a bound on the slot, tree 0 slot 20
    // would land on the first statistic of tree 1.
    const int places[][2] = {{3, 0}, {0, 20}, {-1, 0}};
    for (const auto& place : places) {
        SkillBase outside;
        outside.setDefinition(skill("SkillC"));
        outside.setPlace(place[0], place[1]);
        outside.setParent(&owner);
        EXPECT_EQ(outside.getLevelStatIndex(false), 0);
        EXPECT_EQ(outside.getLevel(false), 0);
    }
}

// Following links has to remember the skills passed, or this pair would be followed without end. X
// sits at statistic 10 and Y at 11, so each ends up reading the other's.
TEST_F(SkillListTest, LinkedSkillsThatLoopStopAtASkillAlreadyPassed)
{
    list.update(0.0f, &owner, cls("ClassLooping"));
    const SkillBase* x = list.findSkillByName("SkillLoopX");
    const SkillBase* y = list.findSkillByName("SkillLoopY");
    ASSERT_EQ(x->getLinkedSkill(), y);
    ASSERT_EQ(y->getLinkedSkill(), x);
    EXPECT_EQ(x->getLevelStatIndex(false), 11) << "X to Y, and Y's link back to X is not taken";
    EXPECT_EQ(y->getLevelStatIndex(false), 10);
}

TEST_F(SkillListTest, CostsAndReuseTimer)
{
    list.update(0.0f, &owner, cls("ClassFirst"));
    SkillBase* a = list.findSkillByName("SkillA");
    EXPECT_EQ(a->getCost(0), 1);
    // The base cost of 1 plus 1 for each of the 4 levels.
    EXPECT_EQ(a->getCost(4), 5);

    // ReuseTime 4 at A's level 3: no per-level growth.
    EXPECT_TRUE(a->isReady());
    a->startReuseTimer();
    EXPECT_FALSE(a->isReady());
    // The same update() that looks for a class change also runs the timers. After 1 of 4 seconds,
    // 3 remain, and 3 / 4 is the fraction 0.75.
    list.update(1.0f, &owner, cls("ClassFirst"));
    EXPECT_FLOAT_EQ(a->getReuseFraction(), 0.75f);
    EXPECT_FLOAT_EQ(a->getReuseRemaining(), 3.0f);
    list.update(3.0f, &owner, cls("ClassFirst"));
    EXPECT_TRUE(a->isReady());
    EXPECT_EQ(a->getReuseFraction(), 0.0f);

    // Going to another class and back drops SkillA and creates it anew, so it is looked up again
    // instead of using the earlier pointer.
    list.update(0.0f, &owner, cls("ClassSecond"));
    list.update(0.0f, &owner, cls("ClassFirst"));
    EXPECT_TRUE(list.findSkillByName("SkillA")->isReady()) << "a rebuilt list starts with its timers stopped";
}

TEST_F(SkillListTest, WeaponTypesAcceptTheirTwoHandedForms)
{
    // The match runs one way: a one-handed type in the definition accepts the two-handed form, but
    // a two-handed one does not accept the single-handed. Different kinds of weapon do not stand
    // in for each other.
    const struct {
        const char* listed;
        ItemRequirementType held;
        bool matches;
    } cases[] = {
        {"WeaponSword", ItemRequirementType::WeaponSwordTwoHanded, true},
        {"WeaponSword", ItemRequirementType::WeaponSword, true},
        {"WeaponSwordTwoHanded", ItemRequirementType::WeaponSword, false},
        {"WeaponAxe", ItemRequirementType::WeaponAxeTwoHanded, true},
        {"WeaponMace", ItemRequirementType::WeaponMaceTwoHanded, true},
        {"WeaponMace", ItemRequirementType::WeaponAxeTwoHanded, false},
        {"WeaponBow", ItemRequirementType::WeaponBow, true},
        {"WeaponDagger", ItemRequirementType::WeaponStaff, false},
    };
    for (const auto& c : cases) {
        SkillDefinition definition;
        definition.WeaponType.push_back(itemRequirementTypeFromName(c.listed));
        SkillBase held;
        held.setDefinition(&definition);
        EXPECT_EQ(held.weaponTypeMatches(c.held), c.matches) << c.listed << " holding " << int(c.held);
        FakeSentient wielder;
        wielder.primary = c.held;
        EXPECT_EQ(held.meetsWeaponRequirement(&wielder), c.matches);
    }

    SkillDefinition shielded;
    shielded.RequiresShield = true;
    SkillBase bash;
    bash.setDefinition(&shielded);
    FakeSentient wielder;
    // An empty second hand fails, and so does a dagger in it; RequiresShield asks for a shield
    // there and not just for something held.
    EXPECT_FALSE(bash.meetsWeaponRequirement(&wielder));
    wielder.secondary = ItemRequirementType::WeaponDagger;
    EXPECT_FALSE(bash.meetsWeaponRequirement(&wielder));
    wielder.secondary = ItemRequirementType::Shield;
    EXPECT_TRUE(bash.meetsWeaponRequirement(&wielder));

    // Asking for neither, any hands do, and so does nobody's.
    SkillDefinition open;
    SkillBase kick;
    kick.setDefinition(&open);
    EXPECT_TRUE(kick.meetsWeaponRequirement(&wielder));
    EXPECT_TRUE(kick.meetsWeaponRequirement(nullptr));
}

TEST_F(SkillListTest, SumsCountOnlyLearnedSkillsWithTheirWeapon)
{
    list.update(0.0f, &owner, cls("ClassFirst"));
    // Strike is basic (100), A learned (1), B needs a sword (10), C learned (1000).
    EXPECT_FLOAT_EQ(list.getPowerGainOnKill(&owner), 1101.0f);
    owner.primary = ItemRequirementType::WeaponSword;
    EXPECT_FLOAT_EQ(list.getPowerGainOnKill(&owner), 1111.0f);
    // Clearing A's own statistic would not be enough, since its level comes from C through the
    // links. Clearing C's drops A, B and C together, and the basic Strike keeps its 100.
    owner.stats.setStat(int(CharacterStat::Skill1) + 2, 0);
    owner.stats.setStat(int(CharacterStat::Skill1) + 21, 0);
    EXPECT_FLOAT_EQ(list.getPowerGainOnKill(&owner), 100.0f) << "A, B and C share C's level, now 0";

    // One level in C brings A back, and with it A's gain of 3 for a block. The other kinds of
    // avoidance have no gain set.
    owner.stats.setStat(int(CharacterStat::Skill1) + 21, 1);
    EXPECT_FLOAT_EQ(list.getPowerGainWhenDefending(&owner, AvoidanceKind::Block), 3.0f);
    EXPECT_FLOAT_EQ(list.getPowerGainWhenDefending(&owner, AvoidanceKind::Parry), 0.0f);
    EXPECT_FLOAT_EQ(list.getPowerGainWhenDefending(&owner, AvoidanceKind::Deflection), 0.0f);
    // C's change counts when both the statistic and the attribute match its definition; asking
    // with Strength gives nothing.
    EXPECT_FLOAT_EQ(list.getStatChangePerAttribute(&owner, int(CharacterStat::MaxHealth), int(CharacterStat::Vitality)),
                    2.5f);
    EXPECT_FLOAT_EQ(list.getStatChangePerAttribute(&owner, int(CharacterStat::MaxHealth), int(CharacterStat::Strength)),
                    0.0f);
}

}  // namespace
