/*
 * Checks the conversions between enum values and their names, and between damage types and
 * resistance stats. Lookups by name are compared with fixed numbers, including the fallback value
 * and the logged error for an unknown name; other tests go from value to name and back. A
 * CapturedLog is created before the calls whose messages are checked, since a fallback value alone
 * cannot be told from a real match.
 */
#include "rules/GameEnums.h"

#include <gtest/gtest.h>

#include "tests/foundation/CapturedLog.h"

TEST(GameEnumsTest, LookupsAndTheirDefaults)
{
    quellmoor_test::CapturedLog log;
    struct Case {
        int value;
        int expected;
        const char* label;  // null: no message
    };
    // The lookups run while this table is being filled, and a braced list is evaluated from first
    // to last, so the errors arrive in row order. The log must therefore exist before the table.
    // Case is ignored: skill7 and RESISTANCEMAGIC are found. An unknown name gives a fallback that
    // depends on the enum, such as 136 for CharacterStat or 0 for MagicRequirement. An empty name
    // is an error for SkillType, but gives group 27 without a message for the inventory group.
    const Case cases[] = {
        {int(characterStatFromName("skill7")), 16, nullptr},
        {int(characterStatFromName("RESISTANCEMAGIC")), 102, nullptr},
        {int(characterStatFromName("Skill61")), 136, "CharacterStat"},
        {int(entityStateFromName("Parried")), 1, "EntityState"},
        {int(skillTypeFromName("")), 1, "SkillType"},
        {int(modelTypeFromName("3D")), 1, nullptr},
        {int(modelTypeFromName("2d")), 0, nullptr},
        {int(modelTypeFromName("4d")), 1, "ModelType"},
        {int(colorTypeFromName("BlancheDalmond")), 18, nullptr},
        {int(colorTypeFromName("lawngreen")), 72, nullptr},
        {int(colorTypeFromName("LightRed")), 148, nullptr},
        {int(colorTypeFromName("Mauve")), 146, nullptr},
        {int(inventoryGroupIndexFromName("")), 27, nullptr},
        {int(inventoryGroupIndexFromName("Backup")), 26, nullptr},
        {int(magicRequirementTypeFromName("Sword")), 0, "MagicRequirement"},
        {int(itemRequirementTypeFromName("Sword")), 0, "ItemRequirement"},
        {int(itemRequirementTypeFromName("cape")), 18, nullptr},
        {int(itemSlotTypeFromName("Tail")), 22, "ItemSlotType"},
        {int(itemTypeFromName("Tail")), 25, "ItemType"},
        {int(equipedLocationFromName("Tail")), 17, "EquipedLocation"},
        {int(equipedLocationFromName("jewelry2")), 13, nullptr},
        {int(worldDifficultyLevelFromName("Legendary")), 3, nullptr},
        {int(covenantDifficultyLevelFromName("Impossible")), 0, "CovenantDifficultyLevel"},
        {int(actorBehaviorFromName("activity")), 23, nullptr},
        {int(timedActionFromName("Resurrecting")), 8, nullptr},
        {int(simpleEventFromName("Attacked")), 9, nullptr},
        {int(statusEffectTypeFromName("MaxCount")), 8, nullptr},
        {int(characterFunStatFromName("GamesPartiallyWon")), 32, nullptr},
        {int(covenantStatFromName("InfluenceTransferred")), 14, nullptr},
        {int(covenantFunStatFromName("WorldsAllyWin")), 3, nullptr},
        {int(statTypeFromName("Other")), 8, nullptr},
        {int(statOtherIndexFromName("CovenantMaxPower")), 12, nullptr},
        {int(statusTypeFromName("Distracted")), 1, nullptr},
        {int(monsterRarityFromName("Boss")), 7, nullptr},
        {int(itemRarityFromName("Legendary")), 8, nullptr},
        {int(damageTypeFromName("Magic")), 5, nullptr},
    };
    // Every lookup above ran before this loop; their messages came in order.
    Array<String> expectedErrors;
    // Rows with a label add the start of one expected error, so the list keeps the order in which
    // the lookups logged.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << (c.label ? c.label : "");
        if (c.label)
            expectedErrors.push_back(String("Unknown ") + c.label + " name ");
    }
    Array<String> errors = log.errors();
    // Equal counts also prove that the rows without a label logged no error, and they keep the
    // index in the next loop valid for both lists.
    ASSERT_EQ(errors.count(), expectedErrors.count());
    // The expected text stops before the looked-up name, so just that many characters of the real
    // message are compared.
    for (int i = 0; i < errors.count(); ++i)
        EXPECT_EQ(errors[i].substr(0, expectedErrors[i].size()), expectedErrors[i]);
    // One message is checked in full, with the rejected name and the line break at its end.
    EXPECT_EQ(errors[0], "Unknown CharacterStat name Skill61\n");
}

TEST(GameEnumsTest, NamesAndKeys)
{
    EXPECT_EQ(characterStatToName(CharacterStat::Level), "Level");
    // The second argument set to true wraps the name in $$ on both sides. The number 84 is the
    // value of Level, so a cast number and the named value give the same text.
    EXPECT_EQ(characterStatToName(CharacterStat(84), true), "$$Level$$");
    EXPECT_EQ(characterStatToName(CharacterStat::Skill60), "Skill60");
    // 137 has no name: the result is an empty text, as it is for the -1 further down.
    EXPECT_EQ(characterStatToName(CharacterStat(137)), "");
    EXPECT_EQ(characterFunStatToName(CharacterFunStat::Kills, true), "$$Kills$$");
    EXPECT_EQ(dynamicStatToName(DynamicStat::AggressionMult), "AggressionMult");
    EXPECT_EQ(entityStateToName(EntityState::HasEnemies), "HasEnemies");
    EXPECT_EQ(itemRarityToName(ItemRarity::VeryRare, true), "$$VeryRare$$");
    EXPECT_EQ(timedActionToName(TimedAction(-1)), "");

    EXPECT_EQ(missTypeName(MissType::Dodge), "Dodge");
    EXPECT_EQ(missTypeName(MissType::None), "");
    EXPECT_EQ(damageTypeName(DamageType::Lightning), "Lightning");
    EXPECT_EQ(equipedLocationName(EquipedLocation::Ring2), "Ring2");
    EXPECT_EQ(itemSlotTypeName(ItemSlotType::Powerup), "Powerup");
    EXPECT_EQ(itemTypeName(ItemType::QuestStart), "QuestStart");
    EXPECT_EQ(speakerTypeName(SpeakerType::Prologic2Interior), "Prologic2Interior");
    EXPECT_EQ(actorBehaviorName(ActorBehavior::LifestoneRegen), "LifestoneRegen");
    EXPECT_EQ(monsterRarityName(MonsterRarity::Legend), "Legend");
    EXPECT_EQ(itemRequirementTypeName(ItemRequirementType::WeaponSwordTwoHanded), "WeaponSwordTwoHanded");
    EXPECT_EQ(worldDifficultyLevelName(WorldDifficultyLevel::Champion), "Champion");
    EXPECT_EQ(covenantDifficultyLevelName(CovenantDifficultyLevel::VeryHard), "VeryHard");
    // Outside the table the stored name is the empty text, not a stray read.
    EXPECT_EQ(damageTypeName(DamageType(6)), "");
    // The stored name itself, not a copy.
    EXPECT_EQ(&damageTypeName(DamageType::Fire), &damageTypeName(DamageType::Fire));
}

// Each value is turned into its name and read back. Two values sharing a name, or a name table
// shifted by one place, would bring back a different number.
TEST(GameEnumsTest, EveryNameReadsBackAsItsValue)
{
    quellmoor_test::CapturedLog log;
    for (int i = 0; i < characterStatCount; ++i)
        EXPECT_EQ(int(characterStatFromName(characterStatToName(CharacterStat(i)))), i);
    for (int i = 0; i < characterFunStatCount; ++i)
        EXPECT_EQ(int(characterFunStatFromName(characterFunStatToName(CharacterFunStat(i)))), i);
    for (int i = 0; i < entityStateCount; ++i)
        EXPECT_EQ(int(entityStateFromName(entityStateToName(EntityState(i)))), i);
    for (int i = 0; i < itemRarityCount; ++i)
        EXPECT_EQ(int(itemRarityFromName(itemRarityToName(ItemRarity(i)))), i);
    for (int i = 0; i < timedActionCount; ++i)
        EXPECT_EQ(int(timedActionFromName(timedActionToName(TimedAction(i)))), i);
    for (int i = 0; i < itemTypeCount; ++i)
        EXPECT_EQ(int(itemTypeFromName(itemTypeName(ItemType(i)))), i);
    for (int i = 0; i < itemSlotTypeCount; ++i)
        EXPECT_EQ(int(itemSlotTypeFromName(itemSlotTypeName(ItemSlotType(i)))), i);
    for (int i = 0; i < equipedLocationCount; ++i)
        EXPECT_EQ(int(equipedLocationFromName(equipedLocationName(EquipedLocation(i)))), i);
    for (int i = 0; i < actorBehaviorCount; ++i)
        EXPECT_EQ(int(actorBehaviorFromName(actorBehaviorName(ActorBehavior(i)))), i);
    for (int i = 0; i < itemRequirementTypeCount; ++i)
        EXPECT_EQ(int(itemRequirementTypeFromName(itemRequirementTypeName(ItemRequirementType(i)))), i);
    // The value that serves as a fallback would come back right even if its name were unknown. The
    // empty error list rules that out.
    EXPECT_TRUE(log.errors().empty());
}

TEST(GameEnumsTest, ResistancesAndDamageTypes)
{
    quellmoor_test::CapturedLog log;
    // The resistance stats lie in one block in the order of the damage types, so type i is stat 97
    // + i: Physical 0 is 97 and Magic 5 is 102. Reordering one enum without the other breaks this.
    for (int i = 0; i < damageTypeCount; ++i) {
        CharacterStat stat = damageTypeToStat(DamageType(i));
        EXPECT_EQ(int(stat), 97 + i);
        EXPECT_EQ(int(statToDamageType(stat)), i);
    }
    EXPECT_EQ(damageTypeToStat(DamageType::Cold), CharacterStat::ResistanceCold);
    EXPECT_TRUE(log.lines.empty());

    // Money is 96 and ExtraMoney is 103, the direct neighbours of the block from 97 to 102, so
    // these two lines test both of its edges. Each falls back to Physical and logs an error.
    EXPECT_EQ(statToDamageType(CharacterStat::Money), DamageType::Physical);
    EXPECT_EQ(statToDamageType(CharacterStat::ExtraMoney), DamageType::Physical);
    EXPECT_EQ(damageTypeToStat(DamageType(6)), CharacterStat::ResistancePhysical);
    EXPECT_EQ(damageTypeToStat(DamageType(-1)), CharacterStat::ResistancePhysical);
    Array<String> errors = log.errors();
    // Four failed conversions give four errors in call order, two from each direction.
    ASSERT_EQ(errors.count(), 4);
    EXPECT_EQ(errors[0], "Can't convert Stat 96 to a DamageType");
    EXPECT_EQ(errors[1], "Can't convert Stat 103 to a DamageType");
    EXPECT_EQ(errors[2], "Can't convert DamageType 6 to a stat");
    EXPECT_EQ(errors[3], "Can't convert DamageType -1 to a stat");
}
