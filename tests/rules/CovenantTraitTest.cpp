/*
 * Loads covenant traits from a small definition text and checks the fields, factors, log messages
 * and conflict answers that come out. Tests that need entries first build a RulesTestDatabase over
 * the shared text and then let LoadedTrait look an entry up by name, so the database has to exist
 * before a LoadedTrait is made. Where messages matter, a CapturedLog is created between the two,
 * because the warnings are written while the trait takes its entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/CovenantTrait.h"
#include "rules/GameRules.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

using quellmoor_test::CapturedLog;
using quellmoor_test::RulesTestDatabase;

namespace {

// TraitMiser has no Type of its own and takes it, together with the zero CovMultGifts, from
// TraitMiserBase. Its Honor value is empty and its Demands value is no number, two cases that end
// in the same factor but differ in the log. TraitLoner names itself as its conflict.
const char* const traits = R"(
Poison
{
    Type Skill
}
TraitBare
{
    Type CovenantTrait
}
TraitMiserBase
{
    Type CovenantTrait
    BaseOnly 1
    CovMultGifts 0
}
TraitMiser
{
    Base TraitMiserBase
    Name "Miser"
    Desc "Hoards crystals."
    TextureName "Textures/Traits/miser.tga"
    StatusEffect Poison
    CovMultTaxes 0
    CovMultTrading 1.5
    CovMultHonor ""
    CovMultDemands plenty
    ConflictingTrait TraitSpendthrift
}
TraitSpendthrift
{
    Type CovenantTrait
    Name "Spendthrift"
    StatusEffect NoSuchEffect
    ConflictingTrait NoSuchTrait
}
TraitLoner
{
    Type CovenantTrait
    Name "Loner"
    ConflictingTrait TraitLoner
}
)";

struct LoadedTrait {
    explicit LoadedTrait(const char* name) { trait.setEntry(RulesTestDatabase::entry(name)); }
    CovenantTrait trait;
};

}  // namespace

TEST(CovenantTraitTest, EntryWithoutKeysGivesEmptyTextsAndFactorsOfOne)
{
    RulesTestDatabase db(traits);
    // The temporary LoadedTrait ends with this statement, so the test keeps its own CovenantTrait
    // made from the member.
    const CovenantTrait trait = LoadedTrait("TraitBare").trait;

    EXPECT_EQ(trait.index, -1);
    EXPECT_EQ(trait.Name, "");
    EXPECT_EQ(trait.Desc, "");
    EXPECT_EQ(trait.TextureName, "");
    EXPECT_EQ(trait.statusEffect, nullptr);
    EXPECT_EQ(trait.conflictingTrait, nullptr);
    ASSERT_EQ(trait.covMults.count(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(trait.getCovMult(CovenantMultiplierType(i)), 1.0f) << i;
    EXPECT_FALSE(trait.conflictsWith({}));
}

TEST(CovenantTraitTest, FactorsGivenAsZeroAreKeptAndBadOnesStayOne)
{
    RulesTestDatabase db(traits);
    CapturedLog log;
    const CovenantTrait trait = LoadedTrait("TraitMiser").trait;

    EXPECT_EQ(trait.Name, "Miser");
    EXPECT_EQ(trait.TextureName, "Textures/Traits/miser.tga");
    EXPECT_EQ(trait.statusEffect, RulesTestDatabase::entry("Poison"));
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Taxes), 0.0f);
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Gifts), 0.0f);  // from the base entry
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Trading), 1.5f);
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Honor), 1.0f);    // empty value
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Demands), 1.0f);  // not a number
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType::Influence), 1.0f);
    // 14 is one past the last factor and -1 is before the first; both give 0, not the neutral 1 of
    // an unset factor.
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType(14)), 0.0f);
    EXPECT_EQ(trait.getCovMult(CovenantMultiplierType(-1)), 0.0f);
    // Just the unreadable Demands value is logged; the empty Honor value falls back to 1 without a
    // message.
    ASSERT_EQ(log.warnings().count(), 1);
    EXPECT_NE(log.warnings()[0].find("CovMultDemands"), std::string::npos);
}

TEST(CovenantTraitTest, NamesOfMissingEntriesLeaveNoReferenceAndAreLogged)
{
    RulesTestDatabase db(traits);
    CapturedLog log;
    const CovenantTrait trait = LoadedTrait("TraitSpendthrift").trait;

    EXPECT_EQ(trait.statusEffect, nullptr);
    EXPECT_EQ(trait.conflictingTrait, nullptr);
    // One warning for each missing name, with the status effect reported before the conflicting
    // trait.
    ASSERT_EQ(log.warnings().count(), 2);
    EXPECT_NE(log.warnings()[0].find("NoSuchEffect"), std::string::npos);
    EXPECT_NE(log.warnings()[1].find("NoSuchTrait"), std::string::npos);
}

TEST(CovenantTraitTest, TextIsTheNameAndTheDescriptionOnItsOwnLine)
{
    CovenantTrait trait;
    trait.Name = "Miser";
    // The old content shows that getText replaces the string instead of appending to it. With an
    // empty Desc no line break follows the name.
    String text = "old";
    trait.getText(text);
    EXPECT_EQ(text, "Miser");
    trait.Desc = "Hoards crystals.";
    trait.getText(text);
    EXPECT_EQ(text, "Miser\nHoards crystals.");
}

TEST(CovenantTraitTest, ConflictIsOnlyWithTheTraitThisOneNames)
{
    RulesTestDatabase db(traits);
    CovenantTrait miser = LoadedTrait("TraitMiser").trait;
    CovenantTrait spendthrift = LoadedTrait("TraitSpendthrift").trait;
    CovenantTrait loner = LoadedTrait("TraitLoner").trait;
    CovenantTrait bare = LoadedTrait("TraitBare").trait;

    // The list holds addresses of local copies, so a match cannot depend on which trait object is
    // passed.
    EXPECT_TRUE(miser.conflictsWith({&bare, &spendthrift}));
    EXPECT_FALSE(spendthrift.conflictsWith({&miser}));  // it names no existing trait
    EXPECT_FALSE(miser.conflictsWith({&bare, &loner, nullptr}));
    EXPECT_TRUE(loner.conflictsWith({&loner}));
    EXPECT_FALSE(loner.conflictsWith({}));

    // The entry decides, not the name.
    CovenantTrait impostor;
    impostor.Name = "Spendthrift";
    EXPECT_FALSE(miser.conflictsWith({&impostor}));
}
