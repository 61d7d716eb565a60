/*
 * Checks how character classes are read from entries, what they compute from their factors, and
 * how the game rules index them and tie them to skill trees. CharacterClassTest reads single
 * entries straight into a class with no rules created, while CharacterClassRulesTest builds the
 * rules first, since base classes and skill trees are looked up in them. The last test loads the
 * starter classes through the rules as well and expects no errors or warnings. The log is created
 * before the database each time, so that it catches messages from the start.
 */
#include "rules/CharacterClass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Stats.h"
#include "rules/Attachment.h"
#include "rules/GameRules.h"
#include "skills/SkillTree.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace {

using quellmoor_test::RulesTestDatabase;

// Answers its statistics the way an entity does.
struct FakeOwner {
    Stats stats;
    // Makes room for every statistic, so that a test can set one by its number.
    FakeOwner() { stats.setCount(int(CharacterStat::Num)); }
    int getStat(CharacterStat stat) const { return stats.getStat(int(stat)); }
};

const char* const classText = R"(
ClassEmpty
{
    Type Class
}
ClassFactors
{
    Type Class
    Name Factors
    DamageMultPerStr 150
    DefensePerDex 1.5
    AttackPerDex 2
    HealthPerVit 3.3
    PowerPerInt 2.5
    PowerPerSpr 0.5
    HealthRegenPerVit 0.25
    PowerRegenPerInt 0.2
    PowerRegenPerSpr 0.1
    ResistancePerSpr 0.75
}
ClassFull
{
    Type Class
    Name Ranger
    Desc "Walks far"
    Radius abc
    Scale 1.25
    Male 1
    CanRegenPower 1
    MaxPower -1
    PowerName Focus
    PowerColor Red
    DecreasingPowerColor "0.5 0.25 0"
    SurfaceChest 3
    SurfaceNone 5
    CombatEffectParry SparkParry
    CombatEffectDeadlyHit BloodBurst
    BaseStrength 11
    BaseDexterity 12
    BaseVitality 13
    BaseIntelligence 14
    BaseSpirit 15
    StaminaBase 40
    PainSound Grunt
}
ClassGearBase
{
    Type Class
    BaseOnly 1
    ItemRequirement Health
    ItemRequirement ArmorCloth
}
ClassGear
{
    Base ClassGearBase
    ItemRequirement WeaponBow
    ItemRequirement Shiled
}
ClassGreedy
{
    Type Class
    Name Greedy
    PlayerChosenSkillTrees 2000000000
}
)";

class CharacterClassTest : public ::testing::Test {
protected:
    // Reads one entry straight into a new class and returns it by value. The game rules are not
    // asked, so the class gets no index from them and no place in their list.
    CharacterClass load(const char* name)
    {
        CharacterClass cls;
        cls.setEntry(RulesTestDatabase::entry(name));
        return cls;
    }

    quellmoor_test::CapturedLog log;
    RulesTestDatabase database{classText};
};

TEST_F(CharacterClassTest, EntryWithoutKeysKeepsEveryDefault)
{
    CharacterClass cls = load("ClassEmpty");
    EXPECT_EQ(cls.Name, "");
    EXPECT_EQ(cls.baseClassIndex, -1);
    // A class without a base answers with its own index, and one that the rules never numbered has
    // 0. The raw field keeps -1.
    EXPECT_EQ(cls.getBaseClassIndex(), 0);
    EXPECT_FALSE(cls.Male);
    EXPECT_FALSE(cls.CanRegenPower);
    EXPECT_EQ(cls.Scale, 0.0f);
    EXPECT_EQ(cls.MaxPower, 0);
    EXPECT_TRUE(cls.PowerColor.isBlack());
    EXPECT_TRUE(cls.skillTrees.empty());
    EXPECT_TRUE(cls.itemRequirements.empty());
    for (int i = 0; i < attackSoundTypeCount; ++i) {
        // Starts with a value to show that a missing effect empties the string and does not leave
        // it as it was.
        String effect = "stale";
        cls.getCombatEffect(AttackSoundType(i), effect);
        EXPECT_EQ(effect, "") << i;
    }
    for (int i = 0; i < CharacterClass::attributeCount; ++i)
        EXPECT_EQ(cls.getBaseAttribute(i), 0) << i;
    for (int i = 0; i < equipedLocationCount; ++i)
        EXPECT_EQ(cls.getEquipSurface(EquipedLocation(i)), 0) << i;
    EXPECT_TRUE(log.errors().empty());
}

// Two is the number of tree statistics, SkillTree1 and SkillTree2. A larger value is cut down to
// it with a warning, and the whole list is compared, so that warning must be the only one.
TEST_F(CharacterClassTest, ChosenTreesAreHeldAtTheTwoACharacterRecords)
{
    CharacterClass cls = load("ClassGreedy");
    EXPECT_EQ(cls.PlayerChosenSkillTrees, 2);
    EXPECT_EQ(log.warnings(), (Array<String>{"Database entry ClassGreedy: PlayerChosenSkillTrees 2000000000 is above "
                                             "its maximum 2; 2 is used\n"}));
    // The name is made in a loop over the chosen trees; no tree is valid here.
    EXPECT_EQ(cls.getDisplayName(nullptr, -1, -1), "Greedy");
}

TEST_F(CharacterClassTest, DerivedValuesFollowTheFactorsAndTheBonus)
{
    const CharacterClass cls = load("ClassFactors");
    // The key gives percent.
    EXPECT_FLOAT_EQ(cls.DamageMultPerStr, 1.5f);
    // The bonus is added to the factor before multiplying: 10 * 1.5 = 15, and 10 * (1.5 + 0.5) =
    // 20.
    EXPECT_FLOAT_EQ(cls.getDamageMultFromStrength(10, 0.0f), 15.0f);
    EXPECT_FLOAT_EQ(cls.getDamageMultFromStrength(10, 0.5f), 20.0f);

    struct Case {
        const char* what;
        int value;
        int expected;
    };
    // Whole-number results are floored, not cut towards zero: -7 * 1.5 = -10.5 gives -11, where
    // cutting would give -10. The bonus counts before the floor: 5 * 0.5 = 2.5 gives 2, but 5 *
    // (0.5 + 0.3) gives 4.
    const Case cases[] = {
        {"defence floors 10.5", cls.getDefenseFromDexterity(7, 0.0f), 10},
        {"a negative product floors downwards", cls.getDefenseFromDexterity(-7, 0.0f), -11},
        {"the bonus adds to the factor", cls.getAttackFromDexterity(4, 0.5f), 10},
        {"health floors 9.9", cls.getHealthFromVitality(3, 0.0f), 9},
        {"power from intelligence", cls.getPowerFromIntelligence(3, 0.0f), 7},
        {"power from spirit", cls.getPowerFromSpirit(5, 0.0f), 2},
        {"power from spirit with a bonus", cls.getPowerFromSpirit(5, 0.3f), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;

    // Regeneration and resistance keep their fraction: 10 * 0.25 stays 2.5 and is not floored.
    EXPECT_FLOAT_EQ(cls.getHealthRegenFromVitality(10), 2.5f);
    EXPECT_FLOAT_EQ(cls.getPowerRegenFromIntelligence(10, 0.1f), 3.0f);
    EXPECT_FLOAT_EQ(cls.getPowerRegenFromSpirit(10, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(cls.getResistanceFromSpirit(4, 0.25f), 4.0f);
}

// A key family is a fixed start joined to an enum name, as in SurfaceChest and CombatEffectParry.
TEST_F(CharacterClassTest, ReadsKeyFamiliesAndGoesOnPastAMalformedValue)
{
    const CharacterClass cls = load("ClassFull");
    EXPECT_EQ(cls.Name, "Ranger");
    EXPECT_EQ(cls.Desc, "Walks far");
    EXPECT_EQ(cls.Radius, 0.0f);  // "abc" is no number
    EXPECT_FLOAT_EQ(cls.Scale, 1.25f);
    EXPECT_TRUE(cls.Male);
    EXPECT_EQ(cls.MaxPower, -1);
    EXPECT_EQ(cls.PowerName, "Focus");
    // A colour may be given by name, as here, or as three quoted numbers, as in the next check.
    EXPECT_EQ(cls.PowerColor, ColorSystem::instance()->getColor(ColorType::Red));
    EXPECT_EQ(cls.DecreasingPowerColor, Color(0.5f, 0.25f, 0.0f));
    EXPECT_EQ(cls.getEquipSurface(EquipedLocation::Chest), 3);
    EXPECT_EQ(cls.getEquipSurface(EquipedLocation::None), 5);
    // A location past the known ones gives -1, while a known one with no key gives 0.
    EXPECT_EQ(cls.getEquipSurface(EquipedLocation(18)), -1);

    String effect;
    cls.getCombatEffect(AttackSoundType::Parry, effect);
    EXPECT_EQ(effect, "SparkParry");
    cls.getCombatEffect(AttackSoundType::DeadlyHit, effect);
    EXPECT_EQ(effect, "BloodBurst");
    // effect still holds BloodBurst here, and asking for a type without an effect empties it.
    cls.getCombatEffect(AttackSoundType::Block, effect);
    EXPECT_EQ(effect, "");

    // The five attributes are numbered in the order strength, dexterity, vitality, intelligence,
    // spirit, so number i has 11 + i. Numbers outside 0 to 4 give 0.
    for (int i = 0; i < CharacterClass::attributeCount; ++i)
        EXPECT_EQ(cls.getBaseAttribute(i), 11 + i) << i;
    EXPECT_EQ(cls.getBaseAttribute(5), 0);
    EXPECT_EQ(cls.getBaseAttribute(-1), 0);
    // Keys after the malformed one are still read.
    EXPECT_EQ(cls.StaminaBase, 40);
    EXPECT_EQ(cls.PainSound, "Grunt");
}

// Own requirements come first, then the base entry's. The misspelt Shiled keeps its place as None,
// so there are four and not three.
TEST_F(CharacterClassTest, ItemKindsAddUpAlongTheBaseChainAndUnknownOnesBecomeNone)
{
    const CharacterClass cls = load("ClassGear");
    ASSERT_EQ(cls.itemRequirements.count(), 4);
    EXPECT_EQ(cls.itemRequirements[0].type, ItemRequirementType::WeaponBow);
    EXPECT_EQ(cls.itemRequirements[1].type, ItemRequirementType::None);
    EXPECT_EQ(cls.itemRequirements[2].type, ItemRequirementType::Health);
    EXPECT_EQ(cls.itemRequirements[3].type, ItemRequirementType::ArmorCloth);

    // Looks through the captured lines of every level, so the test does not depend on how the
    // message is graded.
    bool reported = false;
    for (const auto& line : log.lines)
        reported = reported || line.text == "Unknown ItemRequirement name Shiled\n";
    EXPECT_TRUE(reported);

    EXPECT_TRUE(cls.canUseItemType(ItemRequirementType::WeaponBow));
    EXPECT_TRUE(cls.canUseItemType(ItemRequirementType::ArmorCloth));
    EXPECT_FALSE(cls.canUseItemType(ItemRequirementType::ArmorPlate));
    EXPECT_TRUE(load("ClassEmpty").canUseItemType(ItemRequirementType::None));
}

// Classes loaded by the game rules, with skill trees to pick from.
const char* const rulesText = R"(
TreeBlade
{
    Type SkillTree
    Name Blade
}
TreeWard
{
    Type SkillTree
    Name Ward
}
TreeStorm
{
    Type SkillTree
    Name Storm
}
TreeVeil
{
    Type SkillTree
    Name Veil
}
TreeEmber
{
    Type SkillTree
    Name Ember
}
ClassSoldier
{
    Type Class
    Name Soldier
    SkillTree TreeBlade
    SkillTree treeward
    SkillTree NoSuchTree
    SkillTree TreeWard
}
ClassVeteran
{
    Base ClassSoldier
    Name Veteran
    BaseClass ClassSoldier
    SkillTree TreeStorm
}
ClassEarly
{
    Type Class
    Name Early
    BaseClass ClassLate
}
ClassLate
{
    Type Class
    Name Late
    BaseClass NoSuchClass
}
SoldierLore
{
    Name soldier
}
ClassCased
{
    Type Class
    Name Cased
    BaseClass SoldierLore
}
ClassChooser
{
    Type Class
    Name Chooser
    PlayerChosenSkillTrees 2
    SkillTree TreeEmber
}
)";

class CharacterClassRulesTest : public ::testing::Test {
protected:
    void SetUp() override { RulesTestDatabase::createRules(); }

    static GameRules& rules() { return *GameRules::instance(); }
    // The result is dereferenced at once, so the name must be that of a class in the text above.
    static CharacterClass& cls(const char* entryName) { return *rules().findClass(entryName); }
    static SkillTree* tree(const char* entryName) { return rules().findSkillTree(entryName); }

    quellmoor_test::CapturedLog log;
    RulesTestDatabase database{rulesText};
};

// Indices follow the text: Soldier 0, Veteran 1, Early 2, Late 3, Cased 4, Chooser 5. SoldierLore
// has no Type and takes no index, yet a class can name it as its base.
TEST_F(CharacterClassRulesTest, ClassesAreIndexedInDatabaseOrderAndFindEarlierBaseClasses)
{
    ASSERT_EQ(rules().getNumClasses(), 6);
    for (int i = 0; i < rules().getNumClasses(); ++i)
        EXPECT_EQ(rules().getClass(i)->index, i);

    EXPECT_EQ(cls("ClassSoldier").baseClassIndex, -1);
    EXPECT_EQ(cls("ClassVeteran").baseClassIndex, 0);
    EXPECT_EQ(cls("ClassVeteran").getBaseClassIndex(), 0);
    // A base listed later is not found: the class is its own base.
    EXPECT_EQ(cls("ClassEarly").baseClassIndex, -1);
    EXPECT_EQ(cls("ClassEarly").getBaseClassIndex(), 2);
    EXPECT_EQ(cls("ClassLate").baseClassIndex, -1);
    // BaseClass names any entry; its Name is matched ignoring case.
    EXPECT_EQ(cls("ClassCased").baseClassIndex, 0);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
}

// treeward in the wrong case and NoSuchTree are dropped without taking a place, so the soldier has
// two trees. A derived class lists its own trees before those of its base.
TEST_F(CharacterClassRulesTest, SkillTreesAreFoundByExactNameAndAddUpAlongTheBaseChain)
{
    const CharacterClass& soldier = cls("ClassSoldier");
    ASSERT_EQ(soldier.skillTrees.count(), 2);
    EXPECT_EQ(soldier.skillTrees[0], tree("TreeBlade"));
    EXPECT_EQ(soldier.skillTrees[1], tree("TreeWard"));

    const CharacterClass& veteran = cls("ClassVeteran");
    ASSERT_EQ(veteran.skillTrees.count(), 3);
    EXPECT_EQ(veteran.skillTrees[0], tree("TreeStorm"));
    EXPECT_EQ(veteran.skillTrees[1], tree("TreeBlade"));
    EXPECT_EQ(veteran.skillTrees[2], tree("TreeWard"));
}

TEST_F(CharacterClassRulesTest, ChosenTreesComeFromTheOwnerOthersFromTheClass)
{
    const CharacterClass& chooser = cls("ClassChooser");
    FakeOwner owner;
    // The statistic holds a tree's number in the order of the text: Blade 0, Ward 1, Storm 2, Veil
    // 3, Ember 4. So 3 picks Veil, and 9 is past the last.
    owner.stats.setStat(int(CharacterStat::SkillTree1), 3);
    owner.stats.setStat(int(CharacterStat::SkillTree2), 9);  // no such tree

    EXPECT_EQ(chooser.getSkillTree(0, &owner), tree("TreeVeil"));
    EXPECT_EQ(chooser.getSkillTree(1, &owner), nullptr);
    // Past the chosen trees and without an owner: the class's own list.
    EXPECT_EQ(chooser.getSkillTree(2, &owner), nullptr);
    // A plain nullptr carries no owner type, so the cast gives the call one.
    EXPECT_EQ(chooser.getSkillTree(0, static_cast<FakeOwner*>(nullptr)), tree("TreeEmber"));
    EXPECT_EQ(chooser.getSkillTree(0), tree("TreeEmber"));
    EXPECT_EQ(chooser.getSkillTree(-1), nullptr);

    // A class whose player picks no trees ignores the owner.
    EXPECT_EQ(cls("ClassSoldier").getSkillTree(1, &owner), tree("TreeWard"));
}

TEST_F(CharacterClassRulesTest, DisplayNameJoinsTheChosenTrees)
{
    const CharacterClass& chooser = cls("ClassChooser");
    Stats stats;
    stats.setCount(int(CharacterStat::Num));
    stats.setStat(int(CharacterStat::SkillTree1), 1);
    stats.setStat(int(CharacterStat::SkillTree2), 2);

    struct Case {
        const char* what;
        const Stats* stats;
        int tree0;
        int tree1;
        const char* expected;
    };
    // A tree given as -1 is taken from the statistics, if there are any; other numbers are used as
    // they are. A number with no tree leaves its side of the slash empty, and only when neither
    // side has a tree does the class's own Name stand in.
    const Case cases[] = {
        {"trees from the statistics", &stats, -1, -1, "Ward / Storm"},
        {"given trees win over the statistics", &stats, 0, 3, "Blade / Veil"},
        {"only the second tree valid", nullptr, 42, 3, " / Veil"},
        {"only the first tree valid", nullptr, 0, 42, "Blade / "},
        {"neither tree valid", nullptr, 42, 43, "Chooser"},
        {"no statistics and no trees", nullptr, -1, -1, "Chooser"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooser.getDisplayName(c.stats, c.tree0, c.tree1), c.expected) << c.what;

    // The soldier's player chooses no trees, so the name stays as it is even with valid trees
    // passed in.
    EXPECT_EQ(cls("ClassSoldier").getDisplayName(&stats, 0, 1), "Soldier");
}

TEST(CharacterClassContentTest, StarterClassesLoadCleanlyInTheirOrder)
{
    std::ifstream file(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/classes.gdb");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();

    quellmoor_test::CapturedLog log;
    RulesTestDatabase database(text.str());
    RulesTestDatabase::createRules();
    GameRules& rules = *GameRules::instance();

    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
    // Also covers lines that are neither errors nor warnings, where a word that no enum knows
    // could still be named.
    for (const auto& line : log.lines)
        EXPECT_EQ(line.text.find("Unknown"), String::npos) << line.text;

    ASSERT_GE(rules.getNumClasses(), 3);
    const CharacterClass* generic = rules.findClass("ClassMonsterGeneric");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(rules.getGenericMonsterClassIndex(), generic->index);
    for (int i = 0; i < rules.getNumClasses(); ++i) {
        const CharacterClass* cls = rules.getClass(i);
        EXPECT_FALSE(cls->Name.empty()) << i;
        // Scale and Radius read as 0 when the key is missing or its value is no number, so these
        // two checks catch both.
        EXPECT_GT(cls->Scale, 0.0f) << cls->Name;
        EXPECT_GT(cls->Radius, 0.0f) << cls->Name;
        EXPECT_FALSE(cls->ModelName.empty()) << cls->Name;
        // A class that names a base must find it.
        if (!cls->getEntry()->getString("BaseClass").empty()) {
            // A base that is not found is not logged, so the empty log above does not cover this.
            EXPECT_NE(cls->baseClassIndex, -1) << cls->Name;
        }
    }

    // Alternatives that cannot be found are dropped in silence. Comparing the number of names
    // written with the number resolved shows whether one was lost.
    for (int i = 0; i < rules.attachments.count(); ++i) {
        const Attachment* attachment = rules.attachments[size_t(i)];
        Array<String> alternatives;
        attachment->getEntry()->getValues("RandomAttachment", alternatives);
        EXPECT_EQ(attachment->randomAttachments.count(), alternatives.count()) << attachment->getEntryName();
        EXPECT_GT(attachment->Scale, 0.0f) << attachment->getEntryName();
    }
}

}  // namespace
