/*
 * Checks how an item built from a definition entry gets its numbers, rarity, names and
 * requirements, and how magic modifiers change them. Most tests call make with an entry name,
 * sometimes with modifier names and a quality, and compare the resulting fields and getters with
 * values worked out by hand from the fixture's definitions. Some go on altering the item they
 * hold, through addMagicModifier or by setting a field, so the order of statements matters there.
 * The spread functions are called directly, and the last test builds an item that has no entry at
 * all.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/ColorSystem.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::ItemFixture;
using quellmoor_test::TestItem;

class ItemBaseTest : public ItemFixture {};

// ---------------------------------------------------------------------------
// Definitions

TEST_F(ItemBaseTest, ReaderTurnsPerSecondDamageAndLevelsIntoItemNumbers)
{
    // The products are 8.25 and 13.5, so the expected 8 and 13 also pin the rounding: damage is
    // cut down, where rounding to nearest would turn 13.5 into 14.
    auto sword = make("Sword");
    EXPECT_EQ(sword->minDamage[0], 8) << "floor((4 + 3 x 0.5) x 1.5)";
    EXPECT_EQ(sword->maxDamage[0], 13) << "floor((6 + 3) x 1.5)";
    EXPECT_EQ(sword->attributeRequirements[0], 10) << "floor(3 x 2 + 4)";
    EXPECT_EQ(sword->levelRequirement, 2);
    EXPECT_EQ(sword->maxDurability, 40);
    EXPECT_EQ(sword->durability, 40);
    EXPECT_EQ(sword->itemType, ItemType::HandPrimary);
    EXPECT_TRUE(sword->isWeapon());
    EXPECT_TRUE(sword->hasMagicRequirement(MagicRequirementType::Weapon));
    EXPECT_TRUE(sword->hasMagicRequirement(MagicRequirementType::Durability));
    EXPECT_FALSE(sword->hasMagicRequirement(MagicRequirementType::Armor));
    EXPECT_FLOAT_EQ(sword->getUseEffectTime(), 5.0f);

    EXPECT_EQ(make("OddLevel")->levelRequirement, 0) << "3 - 5 is raised to 0";

    // Read again, as every rebuild does: the lists do not grow.
    sword->resetStats();
    sword->clearEntry();
    sword->setEntry(entry("Sword"));
    EXPECT_EQ(sword->magicRequirements.count(), 1);

    // Automatic armour: ceil(piece percent x (level x per level + base)).
    EXPECT_EQ(make("Plate")->armor, 18);
    EXPECT_EQ(make("Helm")->armor, 9);
}

TEST_F(ItemBaseTest, RarityComesFromFlagsSetsAndFixedModifiers)
{
    // No modifier is passed to make for these, so each rarity has to come out of the definition
    // alone.
    const struct {
        const char* entry;
        ItemRarity rarity;
    } cases[] = {
        {"Sword", ItemRarity::Normal},   {"Relic", ItemRarity::Legendary}, {"WardenHelm", ItemRarity::Set},
        {"Charm", ItemRarity::Uncommon}, {"Fang", ItemRarity::Unique},     {"Idol", ItemRarity::Artifact},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.entry)->rarity, c.rarity) << c.entry;

    auto charm = make("Charm");
    EXPECT_EQ(charm->prefixName, "SharpName");
    EXPECT_EQ(charm->suffixName, "OfBearsName");
    EXPECT_FLOAT_EQ(charm->modifiers[0].quality, 0.5f) << "fixed modifiers sit mid-spread";

    // A set item reads its bonuses from the set entry and names its plain item.
    auto helm = make("WardenHelm");
    EXPECT_EQ(helm->itemSetEntry, entry("WardenSet"));
    EXPECT_EQ(helm->setItemCount, 3);
    ASSERT_NE(helm->fullBonusEffect, nullptr);
    EXPECT_EQ(helm->getSetBonusCount(helm->fullBonusEffect), 3);
    EXPECT_EQ(helm->getSetBonusCount(helm->partialBonusEffect), 2);
    EXPECT_EQ(helm->partialBonusEffect2, nullptr);
    // partialBonusEffect2 is null on this item, so a lookup that only compared pointers could
    // match null with that empty slot. A null effect has to count as 0 pieces.
    EXPECT_EQ(helm->getSetBonusCount(nullptr), 0);
    EXPECT_EQ(helm->baseName, "HelmName");

    // A unique item's fixed modifiers raise its level requirement.
    EXPECT_EQ(make("Fang")->levelRequirement, 7) << "Sharp's MinLevel";
}

TEST_F(ItemBaseTest, UseEffectIsSetUpWithItsPerLevelTwin)
{
    auto tonic = make("Tonic");
    ASSERT_NE(tonic->statusEffect, nullptr);
    EXPECT_FLOAT_EQ(tonic->statusEffect->HealthChange, 5.0f);
    ASSERT_NE(tonic->statusEffectPerLevel, nullptr);
    // The growth per level stays in an effect of its own: the main effect still reads 5 and is not
    // raised by this 1.
    EXPECT_FLOAT_EQ(tonic->statusEffectPerLevel->HealthChange, 1.0f);
    EXPECT_EQ(tonic->itemTimer, ItemTimer::HealthPotion);
    EXPECT_EQ(tonic->minHealthGain, 10);
    EXPECT_EQ(tonic->maxHealthGain, 20);
}

// ---------------------------------------------------------------------------
// Modifiers and computed statistics

TEST_F(ItemBaseTest, SpreadsPlaceValuesByQuality)
{
    // Ten spreads over 8 to 12, a fifth each way. Plain interpolation at 0.99 gives 8 + 4 x 0.99 =
    // 11.96, which would be cut to 11, yet 12 must be reachable. Low quality means the lower
    // number for negatives too, so -10 at 0 gives -12. Zero stays 0, and 1 does not drop to 0.
    const struct {
        int value;
        float quality;
        int result;
    } ints[] = {{10, 0.0f, 8},   {10, 0.5f, 10},   {10, 0.99f, 12}, {1, 0.0f, 1}, {-1, 0.0f, -2},
                {-1, 0.99f, -1}, {-10, 0.0f, -12}, {0, 0.7f, 0},    {2, 0.5f, 2}};
    for (const auto& c : ints)
        EXPECT_EQ(ItemBase::spreadInt(c.value, c.quality), c.result) << c.value << " at " << c.quality;

    EXPECT_FLOAT_EQ(ItemBase::spread(10.0f, 0.5f), 10.0f);
    EXPECT_FLOAT_EQ(ItemBase::spread(10.0f, 0.0f), 8.0f);
    // Unlike spreadInt, the float version hands a negative value back unchanged, whatever the
    // quality.
    for (float q : {0.0f, 0.3f, 0.99f})
        EXPECT_FLOAT_EQ(ItemBase::spread(-3.0f, q), -3.0f);
}

TEST_F(ItemBaseTest, ModifierValuesGrowWithTheModifiersOwnLevel)
{
    // Keen: 1 + 4 x 1 Strength at its own level 4, whatever the item's level.
    EXPECT_EQ(make("Sword", {"Keen"}, 0.5f)->getStat(CharacterStat::Strength), 5);
    // The spread applies to the grown value: 5 at quality 0 loses a fifth and gives 4.
    EXPECT_EQ(make("Sword", {"Keen"}, 0.0f)->getStat(CharacterStat::Strength), 4);
    // A modifier's armour is given for a chest and scaled to the piece.
    EXPECT_EQ(make("Plate", {"OfBears"})->getStat(CharacterStat::Armor), 10);
    // getStat reports what the modifier gives and leaves out the piece's own armour, 18 for Plate
    // and 9 for Helm. The helm gets half the chest's value in both.
    EXPECT_EQ(make("Helm", {"OfBears"})->getStat(CharacterStat::Armor), 5);

    // Extra fire damage is per second, kept per attack.
    auto flaming = make("Sword", {"OfFlame"});
    EXPECT_EQ(flaming->minDamage[int(DamageType::Fire)], 3);
    EXPECT_EQ(flaming->maxDamage[int(DamageType::Fire)], 6);
    EXPECT_EQ(flaming->onHitSkill, "Burn");
    EXPECT_EQ(flaming->onHitSkillLevel, 3);
    // With 7 the damage types are summed, here the sword's own 8 and the 3 fire; with 0, as below,
    // only the first type is asked for.
    EXPECT_EQ(flaming->getMinDamage(7), 8 + 3);

    // Rare: Sharp's 10% and the rarity's 25% on top of the base plus the stat.
    auto rare = make("Sword", {"Sharp", "OfBears", "Keen"});
    EXPECT_EQ(rare->rarity, ItemRarity::Rare);
    // The 8 is the sword's own minimum and the 2 comes from the stat; 10 x 1.35 = 13.5 is cut to
    // 13.
    EXPECT_EQ(rare->getMinDamage(0), int((8 + 2) * 1.35f));
    EXPECT_FLOAT_EQ(rare->baseValue, 5.0f);

    auto bearded = make("Ring", {"Bearded"});
    EXPECT_FLOAT_EQ(bearded->getCovenantMult(CovenantMultiplierType::Influence), 1.5f);
    EXPECT_FLOAT_EQ(bearded->getCovenantMult(CovenantMultiplierType::Taxes), 0.5f);
    // A type the modifier does not touch reads 1, the neutral factor, rather than 0.
    EXPECT_FLOAT_EQ(bearded->getCovenantMult(CovenantMultiplierType::Honor), 1.0f);
}

TEST_F(ItemBaseTest, AffixNamesAndRarityFollowTheModifierCount)
{
    // The same item takes every step in turn, so each row describes the state after all modifiers
    // up to it. The third one clears both affix names, and the rarity stops rising at VeryRare.
    auto item = make("Sword");
    const struct {
        const char* modifier;
        ItemRarity rarity;
        const char* prefix;
        const char* suffix;
    } steps[] = {
        {"Sharp", ItemRarity::Common, "SharpName", ""},
        {"OfBears", ItemRarity::Uncommon, "SharpName", "OfBearsName"},
        {"Keen", ItemRarity::Rare, "", ""},
        {"OfFlame", ItemRarity::VeryRare, "", ""},
        {"Wolfbane", ItemRarity::VeryRare, "", ""},
    };
    for (const auto& step : steps) {
        // A refused modifier would shift the count for every later row, so the test stops here
        // instead of reporting follow-on failures.
        ASSERT_TRUE(item->addMagicModifier(entry(step.modifier), 0.5f, false)) << step.modifier;
        EXPECT_EQ(item->rarity, step.rarity) << step.modifier;
        EXPECT_EQ(item->prefixName, step.prefix) << step.modifier;
        EXPECT_EQ(item->suffixName, step.suffix) << step.modifier;
    }
    // A food keeps its rarity.
    auto bread = make("Potion");
    // The type has to change before the modifier is added, because adding it is what would
    // otherwise raise the rarity.
    bread->itemType = ItemType::Food;
    bread->addMagicModifier(entry("Sharp"), 0.5f, true);
    EXPECT_EQ(bread->rarity, ItemRarity::Normal);
}

TEST_F(ItemBaseTest, PermissionsAndClashesDecideWhichModifiersApply)
{
    // Forcing overrides the permission rules: Bag refuses Sharp and Sword refuses ArmourOnly, but
    // both accept when forced.
    const struct {
        const char* item;
        const char* modifier;
        bool forced;
        bool applies;
    } cases[] = {
        {"Sword", "ArmourOnly", false, false}, {"Plate", "ArmourOnly", false, true},
        {"Helm", "ChestOnly", false, false},   {"Plate", "ChestOnly", false, true},
        {"Bag", "Sharp", false, false},        {"Bag", "Sharp", true, true},
        {"Sword", "ArmourOnly", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.item)->canApplyMagicModifier(entry(c.modifier), c.forced), c.applies)
            << c.item << " " << c.modifier;

    // Forcing does not allow a second skill on hit, nor favour and hate of one kind.
    auto flaming = make("Sword", {"OfFlame"});
    EXPECT_FALSE(flaming->addMagicModifier(entry("OfSparks"), 0.5f, true));
    auto own = make("Sword");
    // Set by hand, with no modifier behind it: the clash check must look at the skill the item
    // holds, not just at its modifier list.
    own->onHitSkill = "Burn";
    EXPECT_FALSE(own->canApplyMagicModifier(entry("OfSparks"), true));
    auto hunter = make("Sword", {"Wolfbane"});
    EXPECT_FALSE(hunter->addMagicModifier(entry("Wolfkin"), 0.5f, true));
    EXPECT_FALSE(hunter->canApplyMagicModifier(nullptr, true));
}

TEST_F(ItemBaseTest, RequirementsFollowTheModifiersMultipliers)
{
    auto loose = make("Sword", {"Loose"});
    EXPECT_EQ(loose->levelRequirement, 0) << "a modifier without RequirementsMult zeroes them, as the data says";
    EXPECT_EQ(loose->attributeRequirements[0], 0);

    // The plain sword needs level 2 and 10 of the first attribute, so doubling gives 4 and 20.
    auto cursed = make("Sword", {"Blighted"});
    EXPECT_TRUE(cursed->cursed);
    EXPECT_EQ(cursed->levelRequirement, 4) << "doubled by CursedItemRequirementsMult";
    EXPECT_EQ(cursed->attributeRequirements[0], 20);
    EXPECT_EQ(cursed->getStat(CharacterStat::Strength), -3);
}

TEST_F(ItemBaseTest, HalfSpreadRollsStayInTheirRange)
{
    auto sword = make("Sword");
    // Nothing and less than nothing both roll 0, so the minimum of 1 checked below holds for
    // positive amounts only.
    EXPECT_EQ(sword->rollHalfSpread(0), 0);
    EXPECT_EQ(sword->rollHalfSpread(-4), 0);
    EXPECT_EQ(sword->rollHalfSpread(17), 17) << "no spread";
    sword->randomHalfSpread = 0.5f;
    // The rolls are random, so many are drawn. Half of 10 either way allows 5 to 15, both ends
    // included.
    for (int i = 0; i < 200; ++i) {
        const int rolled = sword->rollHalfSpread(10);
        ASSERT_GE(rolled, 5);
        ASSERT_LE(rolled, 15);
        ASSERT_GE(sword->rollHalfSpread(1), 1) << "never below 1";
    }
}

TEST_F(ItemBaseTest, DisplayNamesCarryAffixesColoursAndMarks)
{
    const String pop = ColorSystem::getColorCode(ColorType::Pop);
    auto common = make("Sword", {"Sharp", "OfBears"});
    // Compares only the end of the name, so the colour code in front need not be spelled out. The
    // size check comes first to keep the start position from going below zero.
    auto endsWith = [](const String& text, const String& end) {
        return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
    };
    EXPECT_EQ(common->getDisplayName(false), "SwordName");
    EXPECT_TRUE(endsWith(common->getDisplayName(true), "SharpName SwordName OfBearsName" + pop))
        << common->getDisplayName(true);
    auto plain = make("Potion");
    plain->qualityName = "QualityGood";
    EXPECT_EQ(plain->getDisplayName(true),
              ColorSystem::getColorCode(ColorType::White) + "$$QualityGood$$ PotionName" + pop);
    // The mark follows the closing colour code, so it stands outside the item's own colour.
    auto cursed = make("Sword", {"Sharp", "OfBears", "Blighted"});
    // Three affixes: no affix names, but the curse is marked.
    EXPECT_TRUE(endsWith(cursed->getDisplayName(true), "SwordName" + pop + " $$ItemCursed$$"))
        << cursed->getDisplayName(true);
    // String's find gives a negative index when nothing is found, so below 0 means absent here and
    // 0 or more means present.
    EXPECT_LT(cursed->getDisplayName(true).find("SharpName"), 0);
}

TEST_F(ItemBaseTest, AnItemWithoutDefinitionIsRefusedNotFatal)
{
    CapturedLog log;
    // Built directly instead of through make, so no entry is ever set on it.
    TestItem orphan;
    EXPECT_FALSE(orphan.validate());
    // Exactly one line is expected, and the assert guards the indexing that follows.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_GE(log.lines[0].text.find("discarded"), 0);
}

}  // namespace
