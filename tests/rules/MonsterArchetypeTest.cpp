/*
 * Checks how monster archetypes are read from database text and how they answer questions at run
 * time. The fixture tests load one shared text, let createRules turn its entries into archetypes,
 * then compare the members and the captured log with what the text gives. The draw tests need no
 * database: they fill an archetype by hand and check its random waits, attack times, donation
 * rewards and morale changes. The last test brings its own text to see how unusable weights are
 * replaced and reported.
 */
#include "rules/MonsterArchetype.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Random.h"
#include "rules/Attachment.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "rules/NpcChat.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/rules/RulesTestDatabase.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::RulesTestDatabase;

// Hound carries nearly every kind of key, with good and bad names mixed in the same list so that
// dropping, keeping and replacing can be told apart. Shade and Ghost hold the values that cannot
// be read. In Shade the bad BaseSpeed stands before ScoreForKill on purpose of the order check:
// reading has to go on past it.
const char* const archetypeText = R"(
ClassWarrior
{
    Type Class
    Name Warrior
    Scale 1
}
ClassMonsterGeneric
{
    Type Class
    Name Creature
    Scale 1
}
Lantern
{
    Type Attachment
    ModelName Props/lantern
    Scale 1
}
Hello
{
    Type NpcChat
    ChanceEachChat 1
    ChatText Hi
}
SwampTheme
{
    Type Music
}
Dagger
{
    Type Item
}
CreatureBase
{
    Type MonsterArchetype
    BaseOnly 1
    Skill Bite
    BaseSpeed 90
}
Hound
{
    Base CreatureBase
    Class classmonstergeneric
    BaseSpeed 120
    BaseAggressionRange 7.5
    ArchetypeName houndish
    Skill Howl
    Skill Pounce
    BaseResistanceFire 15
    BaseResistanceMagic -5
    DamagePercentCold 0.25
    AttackSoundBlock Thud
    AttackSoundNormalMiss Whoosh
    CombatEffectDeadlyHit Splash
    StartingItem Dagger
    StartingItem NoSuchItem
    Follower Hound
    Follower NoSuchArchetype
    Follower Shade
    Attachment Lantern
    Attachment lantern
    NpcChat Hello
    NpcChat NoSuchChat
    Music SwampTheme
    IdleCallGroupName ""
    LightColor DarkOrange
    HideSurface 2
    HideSurface 5
    MoraleSourceType Faction
    MoraleSourceType Weather
    MoraleSourceHazardType fire
    MoraleSourceHazardType Acid
    MoraleSourceChange 1.5
    MoraleSourceChange -2
    Npc 0
    NpcType VendorBasic
    QuestItemName Fang
    NoRelationships 1
}
Shade
{
    Type MonsterArchetype
    Class NoSuchClass
    BaseSpeed fast
    ScoreForKill 12
    Npc 1
    NpcType vendorarmor
    NoAttachments 1
}
Ghost
{
    Type MonsterArchetype
    Npc 1
    NpcType Banker
}
)";

class MonsterArchetypeTest : public ::testing::Test {
protected:
    void SetUp() override { RulesTestDatabase::createRules(); }

    static MonsterArchetype* find(const char* name) { return GameRules::instance()->findMonsterArchetype(name); }

    // The log is declared before the database, so it is already capturing when the text is loaded
    // and is destroyed after the database. Swapping the two members would lose the messages of
    // loading. SetUp runs once both exist.
    CapturedLog log;
    RulesTestDatabase database{archetypeText};
};

TEST_F(MonsterArchetypeTest, ReadsEveryKindOfKey)
{
    ASSERT_EQ(GameRules::instance()->getNumMonsterArchetypes(), 3);  // the BaseOnly entry is no archetype
    const MonsterArchetype* hound = find("Hound");
    ASSERT_NE(hound, nullptr);
    EXPECT_EQ(hound->name, "Hound");
    EXPECT_EQ(hound->getEntry(), RulesTestDatabase::entry("Hound"));
    EXPECT_EQ(hound->classIndex, 1);  // by name, ignoring case
    EXPECT_EQ(hound->BaseSpeed, 120);
    EXPECT_FLOAT_EQ(hound->BaseAggressionRange, 7.5f);
    EXPECT_EQ(hound->ArchetypeName, "houndish");
    // Lists: the own values, then the base entry's.
    EXPECT_EQ(hound->Skill, (Array<String>{"Howl", "Pounce", "Bite"}));
    EXPECT_EQ(hound->HideSurface, (Array<int>{2, 5}));
    EXPECT_EQ(hound->MoraleSourceChange, (Array<float>{1.5f, -2.0f}));
    // Families: the stem and each enum value's name.
    EXPECT_EQ(hound->BaseResistance, (DamageTypeInts{0, 15, 0, 0, 0, -5}));
    EXPECT_FLOAT_EQ(hound->DamagePercent[size_t(DamageType::Cold)], 0.25f);
    String text;
    hound->getAttackSound(AttackSoundType::Block, text);
    EXPECT_EQ(text, "Thud");
    hound->getAttackSound(AttackSoundType::NormalMiss, text);
    EXPECT_EQ(text, "Whoosh");
    // No key names this sound, and text still holds Whoosh from the call before, so the getter has
    // to overwrite its output with an empty string rather than leave it alone.
    hound->getAttackSound(AttackSoundType::NormalHit, text);
    EXPECT_EQ(text, "");
    hound->getCombatEffect(AttackSoundType::DeadlyHit, text);
    EXPECT_EQ(text, "Splash");
    EXPECT_EQ(hound->LightColor, ColorSystem::instance()->getColor(ColorType::DarkOrange));
    // References: unknown starting items, attachments and chats are dropped
    // (attachments match the exact name); unknown followers keep their place.
    EXPECT_EQ(hound->StartingItem, (Array<DatabaseEntry*>{RulesTestDatabase::entry("Dagger")}));
    // Followers are held as database entries, not as archetypes. Hound can therefore name itself
    // and Shade, which stands later in the text, without either archetype having to exist yet.
    EXPECT_EQ(hound->followers,
              (Array<DatabaseEntry*>{RulesTestDatabase::entry("Hound"), nullptr, RulesTestDatabase::entry("Shade")}));
    ASSERT_EQ(hound->attachments.count(), 1);
    EXPECT_EQ(hound->attachments[0], GameRules::instance()->findAttachment("Lantern"));
    ASSERT_EQ(hound->npcChats.count(), 1);
    EXPECT_EQ(hound->npcChats[0], GameRules::instance()->findNpcChat("Hello"));
    EXPECT_EQ(hound->music, RulesTestDatabase::entry("SwampTheme"));
    EXPECT_EQ(hound->idleCallGroup, nullptr);
    // The text has no Fang entry, so the pointer stays null, while hasQuestItemName further down
    // is still true: the flag follows the name that was given, not the entry behind it.
    EXPECT_EQ(hound->questItem, nullptr);
    // Morale sources: unknown names give the first value.
    EXPECT_EQ(hound->moraleSourceTypes, (Array<MoraleSourceType>{MoraleSourceType::Faction, MoraleSourceType::None}));
    EXPECT_EQ(hound->MoraleSourceHazardType, (Array<DamageType>{DamageType::Fire, DamageType::Physical}));
    // Not an NPC: its NpcType is not read.
    EXPECT_EQ(hound->npcType, NpcType::None);
    EXPECT_TRUE(hound->hasAttachments);
    EXPECT_TRUE(hound->hasQuestItemName());
    EXPECT_FALSE(hound->hasRelationships());
    EXPECT_FALSE(hound->usesSkillWaits);

    // Messages are compared as whole lines, with the line break included; find gives the index of
    // the matching element, or -1 when there is none.
    const Array<String> errors = log.errors();
    EXPECT_NE(errors.find("Unknown MoraleSourceType name Weather\n"), -1);
    EXPECT_NE(errors.find("Unknown DamageType name Acid\n"), -1);
}

TEST_F(MonsterArchetypeTest, BadValuesTakeTheirDefaultsAndLoadingGoesOn)
{
    const MonsterArchetype* shade = find("Shade");
    ASSERT_NE(shade, nullptr);
    // NoSuchClass falls back to index 0, which here is also the index of ClassWarrior, so an
    // unknown class cannot be told from the first one by its index.
    EXPECT_EQ(shade->classIndex, 0);
    // The word "fast" is no number and reads as 0. Shade has no Base, so the 90 of CreatureBase
    // plays no part.
    EXPECT_EQ(shade->BaseSpeed, 0);
    EXPECT_EQ(shade->ScoreForKill, 12);  // read after the bad value
    EXPECT_EQ(shade->npcType, NpcType::VendorArmor);
    EXPECT_FALSE(shade->hasAttachments);
    EXPECT_TRUE(shade->LightColor.isBlack());
    EXPECT_TRUE(shade->followers.empty());

    const MonsterArchetype* ghost = find("Ghost");
    ASSERT_NE(ghost, nullptr);
    // Ghost is an NPC, so its NpcType is read, unlike Hound's; the unknown name Banker then gives
    // None and one error line.
    EXPECT_EQ(ghost->npcType, NpcType::None);
    EXPECT_NE(log.errors().find("Unknown NpcType name Banker\n"), -1);
}

TEST_F(MonsterArchetypeTest, EveryKeyIsReadOnceAndEveryRowFitsItsMember)
{
    std::set<std::string> keys;
    // A set's insert returns false in second when the key is already there, so two rows that share
    // a key fail here with the key's name.
    for (const KeyRow<MonsterArchetype>& row : MonsterArchetype::keyRows())
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    for (const String& line : log.errors())
        EXPECT_EQ(line.find("Key table row"), -1) << line;
}

TEST_F(MonsterArchetypeTest, FollowersMatchByEntry)
{
    const MonsterArchetype* hound = find("Hound");
    EXPECT_TRUE(hound->hasFollower(find("Shade")));
    EXPECT_TRUE(hound->hasFollower(hound));
    EXPECT_FALSE(hound->hasFollower(find("Ghost")));
    // Hound's follower list holds a null for NoSuchArchetype, so a null argument must be refused
    // before any comparison of entries, or the two nulls would match.
    EXPECT_FALSE(hound->hasFollower(nullptr));
    // The empty place of an unknown name matches no archetype, not even one without an entry.
    MonsterArchetype unloaded;
    EXPECT_FALSE(hound->hasFollower(&unloaded));
}

TEST(MonsterArchetypeDrawTest, SkillWaitBlendsFromLowToFullHealth)
{
    // Above the threshold both ends of the range move in a straight line from the low values to
    // the full ones, by (health - lowPercent) / (1 - lowPercent). In the halfway case that is (0.7
    // - 0.4) / 0.6 = 0.5, so the minimum goes from 2 to 4 on its way to 6 and the maximum from 4
    // to 7 on its way to 10. With a threshold of 1 the divisor would be 0; that case takes the
    // full range, although health equals the threshold.
    struct Case {
        const char* what;
        float minFull, maxFull, minLow, maxLow, lowPercent;
        float health;
        float expectedMin, expectedMax;
    };
    const Case cases[] = {
        {"only the low maximum, below the threshold", 0, 0, 0, 2, 0.5f, 0.25f, 0, 2},
        {"only the low maximum, halfway up", 0, 0, 0, 2, 0.5f, 0.75f, 0, 1},
        {"only the low maximum, full health", 0, 0, 0, 2, 0.5f, 1.0f, 0, 0},
        {"at the threshold the low range applies", 6, 10, 2, 4, 0.4f, 0.4f, 2, 4},
        {"below the threshold", 6, 10, 2, 4, 0.4f, 0.1f, 2, 4},
        {"halfway", 6, 10, 2, 4, 0.4f, 0.7f, 4, 7},
        {"full health", 6, 10, 2, 4, 0.4f, 1.0f, 6, 10},
        {"a threshold of 1 leaves no span: full range", 6, 10, 2, 4, 1.0f, 1.0f, 6, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonsterArchetype archetype;
        archetype.MinSkillWaitFullHealth = c.minFull;
        archetype.MaxSkillWaitFullHealth = c.maxFull;
        archetype.MinSkillWaitLowHealth = c.minLow;
        archetype.MaxSkillWaitLowHealth = c.maxLow;
        archetype.LowHealthPercent = c.lowPercent;
        // The archetype is filled by hand, not loaded, so the flag has to be set here too. Only
        // the two maximums count: a minimum alone does not switch the waits on.
        archetype.usesSkillWaits = c.maxFull > 0 || c.maxLow > 0;
        for (uint32_t seed : {1u, 77u, 4242u}) {
            // Seeding with the same arguments before each draw gives the reference and the tested
            // method the same random number, so equal results mean that the blended range is the
            // expected one. An extra draw inside getSkillWaitTime before this one would break the
            // match.
            Random::seed(0, seed);
            const float expected = Random::getFloatRange(c.expectedMin, c.expectedMax);
            Random::seed(0, seed);
            EXPECT_FLOAT_EQ(archetype.getSkillWaitTime(c.health), expected);
        }
    }
    MonsterArchetype still;
    still.MinSkillWaitLowHealth = 3;  // only minimums: no skill waits
    EXPECT_EQ(still.getSkillWaitTime(0.1f), 0.0f);
}

TEST(MonsterArchetypeDrawTest, AttackTimeVariesWithinItsSpread)
{
    MonsterArchetype archetype;
    archetype.AttackTime = 2.0f;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(archetype.getRandomAttackTime(), 2.0f);
    // The spread is a fraction of AttackTime, not a number of seconds: 2.0 x (1 - 0.25) = 1.5 and
    // 2.0 x (1 + 0.25) = 2.5. With a spread of 0, as above, the time comes back exactly.
    archetype.AttackTimeSpread = 0.25f;
    for (int i = 0; i < 200; ++i) {
        const float time = archetype.getRandomAttackTime();
        EXPECT_GE(time, 1.5f);
        EXPECT_LE(time, 2.5f);
    }
}

TEST(MonsterArchetypeDrawTest, DonationRewardAndMorale)
{
    MonsterArchetype archetype;
    EXPECT_EQ(archetype.getRandomDonationRewardStatusEffect(), "");
    archetype.DonationRewardStatusEffect = {"Blessed", "Warmed"};
    std::set<std::string> seen;
    // With even draws the chance that a hundred of them miss one of two names is far too small to
    // matter, so the test needs no fixed seed.
    for (int i = 0; i < 100; ++i)
        seen.insert(archetype.getRandomDonationRewardStatusEffect());
    EXPECT_EQ(seen, (std::set<std::string>{"Blessed", "Warmed"}));

    // The value is the change for losing the whole of the maximum health and is scaled by the
    // share lost: -40 x 25 / 100 = -10. A maximum of 0 gives 0 instead of a division by zero, and
    // so does a damage type of 9.
    archetype.MoraleChangeWhenDamaged[size_t(DamageType::Fire)] = -40.0f;
    EXPECT_FLOAT_EQ(archetype.getMoraleChangeWhenDamaged(25, DamageType::Fire, 100), -10.0f);
    EXPECT_FLOAT_EQ(archetype.getMoraleChangeWhenDamaged(25, DamageType::Cold, 100), 0.0f);
    EXPECT_FLOAT_EQ(archetype.getMoraleChangeWhenDamaged(25, DamageType::Fire, 0), 0.0f);
    EXPECT_FLOAT_EQ(archetype.getMoraleChangeWhenDamaged(25, DamageType(9), 100), 0.0f);
}

}  // namespace

// The value 1e39 is above the largest float, about 3.4e38, and so arrives as infinity, while -3 is
// finite but negative. Each is replaced by 0 with a warning that names the entry, the database,
// the key and the value. The count of exactly two shows that Moth's ordinary weights pass without
// a word.
TEST(MonsterArchetypeWeightTest, WeightsThatAreNotFiniteOrBelowZeroCountAsZeroWithOneWarning)
{
    CapturedLog log;
    RulesTestDatabase database(R"(
ClassMonsterGeneric { Type Class  Name Creature  Scale 1 }
Wisp { Type MonsterArchetype  InitChance 1e39  SpawnChance -3 }
Moth { Type MonsterArchetype  InitChance 2.5  SpawnChance 1 }
)");
    RulesTestDatabase::createRules();
    const MonsterArchetype* wisp = GameRules::instance()->findMonsterArchetype("Wisp");
    const MonsterArchetype* moth = GameRules::instance()->findMonsterArchetype("Moth");
    ASSERT_NE(wisp, nullptr);
    ASSERT_NE(moth, nullptr);
    EXPECT_FLOAT_EQ(wisp->InitChance, 0.0f);
    EXPECT_FLOAT_EQ(wisp->SpawnChance, 0.0f);
    EXPECT_FLOAT_EQ(moth->InitChance, 2.5f);
    EXPECT_FLOAT_EQ(moth->SpawnChance, 1.0f);
    const Array<String> warnings = log.warnings();
    EXPECT_NE(warnings.find("Definition Wisp in test.gdb: InitChance inf is outside 0 to 1e+09; 0 is used\n"), -1);
    EXPECT_NE(warnings.find("Definition Wisp in test.gdb: SpawnChance -3 is outside 0 to 1e+09; 0 is used\n"), -1);
    EXPECT_EQ(warnings.count(), 2);
}
