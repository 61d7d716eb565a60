// The starter skills, trees and the classes and creatures that use them, read
// from the real asset folder.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "rules/CharacterClass.h"
#include "rules/MonsterArchetype.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "skills/SkillDescription.h"
#include "skills/SkillTree.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"
#include "tests/skills/SkillTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::FakeSentient;
using quellmoor_test::GameRulesFixture;

using quellmoor_test::englishKeys;

// A name or description is shown as written: a key inside "$$" markers.
std::string keyOf(const String& shown)
{
    // The length is tested first because "$$$" would pass both comparisons with overlapping
    // markers, and 3 - 4 would then wrap round in the unsigned length below. The text returned for
    // a bad value matches no key, so the caller's lookup fails and the test shows it.
    const std::string text = shown.c_str();
    if (text.size() < 4 || text.compare(0, 2, "$$") != 0 || text.compare(text.size() - 2, 2, "$$") != 0)
        return "(not a key: " + text + ")";
    // Drops two characters at each end: "$$abc$$" has 7, so 3 are kept from position 2, giving
    // "abc".
    return text.substr(2, text.size() - 4);
}

// Runs on the shipped definitions instead of text written in the test, so a failure here can come
// from an edited asset as well as from code.
class SkillContentTest : public GameRulesFixture {
protected:
    // Every file of the definition list, in its order and with its index.
    void loadStarterDatabase()
    {
        // Gives back the names of files that read empty; comparing with an empty list prints those
        // names on failure.
        const std::vector<std::string> unread = quellmoor_test::loadStarterDatabase();
        EXPECT_EQ(unread, std::vector<std::string>()) << "starter database files that read empty";
        // Comes after the whole list is loaded, since the rules are built from the entries present
        // at this point.
        GameRules::create();
    }
};

TEST_F(SkillContentTest, EveryStarterClassHasATreeThatStartsWithABasicAttack)
{
    // Must exist before the load, because the messages of interest are written while the
    // definitions are read.
    CapturedLog log;
    loadStarterDatabase();
    EXPECT_TRUE(log.errors().empty()) << (log.errors().empty() ? "" : log.errors()[0].c_str());
    EXPECT_TRUE(log.warnings().empty()) << (log.warnings().empty() ? "" : log.warnings()[0].c_str());

    const std::set<std::string> english = englishKeys();
    GameRules& rules = *GameRules::instance();
    int starterClasses = 0;
    for (int i = 0; i < rules.getNumClasses(); ++i) {
        CharacterClass* cls = rules.getClass(i);
        // Creatures' classes (the generic one, the town guard's) fight with their archetype's skills.
        if (i == rules.getGenericMonsterClassIndex() || !cls->getBool("PlayerClass"))
            continue;
        // Counted so that the test cannot pass by skipping every class; the total is checked after
        // the loop.
        ++starterClasses;
        // Has to be an ASSERT, since the next line takes element 0. A failure leaves the whole
        // test, so later classes go unchecked.
        ASSERT_FALSE(cls->skillTrees.empty()) << cls->Name;
        const SkillTree* tree = cls->skillTrees[0];
        EXPECT_GE(tree->StartingSkills, 1) << cls->Name;
        const SkillDefinition* first = tree->getSkillDefinition(0);
        ASSERT_NE(first, nullptr) << cls->Name;
        EXPECT_TRUE(first->BasicSkill && first->BasicAttack && first->Attack && first->NeedsEnemy) << cls->Name;
        EXPECT_GT(first->MaxRange, 0.0f);

        // A new character of the class can use its basic attack on an enemy in reach.
        FakeSentient user;
        // The user is declared before the skill that is given its address, so it is still alive
        // when the skill is destroyed.
        user.characterClass = cls;
        FakeSentient enemy;
        enemy.putAt({0.0f, 1.0f});
        Skill attack;
        // The tree hands out a const definition, hence the cast.
        attack.setDefinition(const_cast<SkillDefinition*>(first));
        attack.setParent(&user);
        EXPECT_EQ(attack.checkUse(&user, &enemy, SkillUseStage::New, false), SkillUseResult::Usable) << cls->Name;

        // Covers every tree of the class, not only the first one used above. An empty slot means
        // that the tree lists a skill which was not found.
        for (const SkillTree* own : cls->skillTrees) {
            EXPECT_EQ(english.count(keyOf(own->Name)), 1u) << own->Name;
            EXPECT_EQ(english.count(keyOf(own->Desc)), 1u) << own->Desc;
            for (int slot = 0; slot < own->getNumSlots(); ++slot)
                EXPECT_NE(own->getSkillDefinition(slot), nullptr) << own->Name << " slot " << slot;
        }
    }
    EXPECT_EQ(starterClasses, 3);
}

TEST_F(SkillContentTest, StarterSkillsCoverEveryKindWithGrowthAndEnglishLines)
{
    loadStarterDatabase();
    const std::set<std::string> english = englishKeys();
    GameRules& rules = *GameRules::instance();
    // Each flag turns true once some skill shows that kind, so the checks after the loop concern
    // the starter set as a whole and not each skill.
    bool projectile = false, area = false, heal = false, buff = false, passive = false, summon = false,
         movement = false;
    for (SkillDefinition* skill : rules.skills) {
        const DatabaseEntry* entry = skill->getEntry();
        // Stands before the skip of unnamed skills, so per-level entries are checked for their own
        // PerLevel too.
        if (!entry->getString("PerLevel").empty()) {
            EXPECT_NE(skill->getPerLevel(), nullptr) << skill->getEntryName() << ": its per-level entry comes first";
        }
        if (skill->Name.empty())
            continue;  // a per-level entry
        EXPECT_EQ(english.count(keyOf(skill->Name)), 1u) << skill->Name;
        EXPECT_EQ(english.count(keyOf(skill->Desc)), 1u) << skill->Desc;
        EXPECT_EQ(skill->BaseName, skill->Name) << "the tooltip is headed by the skill's name";
        if (!entry->getString("StatusEffect").empty()) {
            EXPECT_NE(skill->statusEffect->getEntry(), nullptr) << skill->getEntryName();
        }
        // Basic skills have had their texts checked by now but do not count towards the kinds
        // below.
        if (skill->BasicSkill)
            continue;
        const bool grows = skill->getPerLevel() != nullptr;
        // A per-level entry alone is not enough here: level 5 must do more damage than level 1.
        // Area, heal and passive skills are compared in the same way, while buffs, summons and
        // movement only need the entry.
        projectile = projectile || (!skill->Projectile.empty() && skill->ProjMaxDamage > 0.0f && grows &&
                                    skill->getProjMaxDamage(5) > skill->getProjMaxDamage(1));
        area = area || (skill->AllEnemies && grows && skill->getMaxDamage(5) > skill->getMaxDamage(1));
        heal = heal || (skill->SkillType_ == SkillType::Heal && grows &&
                        skill->getHeal(5, nullptr) > skill->getHeal(1, nullptr));
        buff = buff || (skill->SkillType_ == SkillType::Buff && skill->statusEffect && grows);
        passive = passive || (skill->Passive && grows &&
                              skill->getStatChange(5, CharacterStat::MaxHealth) >
                                  skill->getStatChange(1, CharacterStat::MaxHealth));
        summon = summon || (skill->MonstersToSpawn > 0 && skill->MonsterType && grows);
        movement = movement || ((skill->Blink || skill->Teleport) && grows);
    }
    EXPECT_TRUE(projectile);
    EXPECT_TRUE(area);
    EXPECT_TRUE(heal);
    EXPECT_TRUE(buff);
    EXPECT_TRUE(passive);
    EXPECT_TRUE(summon);
    EXPECT_TRUE(movement);

    // The creatures' skills are all found by name.
    for (const char* archetype : {"ArchetypeFenHound", "ArchetypeMireShambler", "ArchetypeMarshWisp"}) {
        const MonsterArchetype* found = rules.findMonsterArchetype(archetype);
        ASSERT_NE(found, nullptr) << archetype;
        // An empty list would let the loop below pass without checking a single name.
        ASSERT_FALSE(found->Skill.empty()) << archetype;
        for (const String& name : found->Skill)
            EXPECT_NE(rules.findSkill(name), nullptr) << archetype << ": " << name;
    }
}

// Every key a skill's tooltip holds, at no level, the first and the second
// (with its effects, costs and the names of statistics and damage types it
// builds), has an English text: a player never reads a bare key.
TEST_F(SkillContentTest, EveryStarterSkillTooltipReadsInEnglish)
{
    loadStarterDatabase();
    std::set<std::string> english;
    // Keys from all these files form one set; merge leaves duplicates behind, so a key found in
    // two files counts once.
    for (const char* file : {"en.trn", "ui.trn", "trade.trn", "multiplayer.trn", "uiHelpTopics.trn"})
        english.merge(
            quellmoor_test::translationKeys(quellmoor_test::readStarterAsset(std::string("Loc/English/") + file)));
    GameRules& rules = *GameRules::instance();
    // Group 1 is the key without its marker. In "$$Fire$$: 5" it finds "Fire", and the closing
    // marker starts no second match because no letter follows it.
    const std::regex key(R"(\$\$([A-Za-z][A-Za-z0-9_]*))");
    // Collects every miss, so one run lists them all, and a key missing at several levels appears
    // once for each skill.
    std::set<std::string> missing;
    int tooltips = 0;
    for (SkillDefinition* skill : rules.skills) {
        if (skill->Name.empty())
            continue;
        for (int level = 0; level <= 2; ++level) {
            FakeSentient user;
            user.characterClass = rules.getClass(0);
            const int levelStat = int(CharacterStat::Skill1);
            // The level reaches the description through this statistic, whose index is passed
            // along with the statistics below. Skill1 serves every skill in turn, as each pass has
            // a new user.
            user.stats.setStat(levelStat, level);
            String text;
            appendSkillDescription(*skill, user.stats, user.characterClass, levelStat, false, text);
            ++tooltips;
            // The iterators point into this string, so it needs a name; a temporary would be gone
            // before the loop ran.
            const std::string whole = text.c_str();
            for (auto found = std::sregex_iterator(whole.begin(), whole.end(), key); found != std::sregex_iterator();
                 ++found)
                if (!english.count((*found)[1].str()))
                    missing.insert((*found)[1].str() + " (" + skill->getEntryName().c_str() + ")");
        }
    }
    // Each named skill gives three tooltips, so this asks for at least eleven skills and catches a
    // load that found few or none.
    EXPECT_GT(tooltips, 30);
    EXPECT_EQ(missing, std::set<std::string>());
}

}  // namespace
