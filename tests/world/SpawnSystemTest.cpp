// Spawn lists, settings, monster rarities and enhancements, and the console
// commands that show random picks.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/DatabaseEntry.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/world/SpawnTestSupport.h"

namespace quellmoor_test {
namespace {

// Returns the first record whose entry has this name, or null when the list has none, so callers
// assert on the result before they read its levels.
const SpawnInfo* findInfo(const SpawnList& list, const char* name)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.get(i)->entry->getName() == name)
            return list.get(i);
    return nullptr;
}

TEST(SpawnListTest, PicksByWeightWithinLevelRangesAndClampsLevels)
{
    // A fixed seed makes the 4000 draws below repeat exactly on each run.
    Random::seed(0, 7u);
    // These addresses serve as identities only. The test compares them and never follows them, so
    // a list that read its entries while adding or picking would crash here.
    DatabaseEntry* a = reinterpret_cast<DatabaseEntry*>(0x10);
    DatabaseEntry* b = reinterpret_cast<DatabaseEntry*>(0x20);
    SpawnList list;
    list.add(a, 1.0f, 5, 10);
    list.add(b, 3.0f, -4, 400);  // clamped to 1..105
    // At 5 both ranges apply, 1 + 3 = 4; at 1 and 105 only b's clamped range does. Level 0 gives 0
    // because getTotal takes the level as asked, while pick clamps it.
    EXPECT_FLOAT_EQ(list.getTotal(5), 4.0f);
    EXPECT_FLOAT_EQ(list.getTotal(1), 3.0f);
    EXPECT_FLOAT_EQ(list.getTotal(105), 3.0f);
    EXPECT_FLOAT_EQ(list.getTotal(0), 0.0f);
    int countA = 0;
    for (int i = 0; i < 4000; ++i) {
        SpawnInfo* info = list.pick(7);
        ASSERT_NE(info, nullptr);
        countA += info->entry == a;
        EXPECT_EQ(list.pick(2)->entry, b);    // a is not available below 5
        EXPECT_EQ(list.pick(999)->entry, b);  // asked levels clamp to 105
    }
    // At level 7 both entries are available, so a's share is 1 / (1 + 3) = 0.25. Over 4000 draws
    // the standard deviation is about 0.007, which leaves 0.03 as a wide margin.
    EXPECT_NEAR(countA / 4000.0, 0.25, 0.03);

    SpawnList high;
    high.add(a, 1.0f, 50, 60);
    // A pick is null in three cases: no range covers the level, the list is empty, or the weights
    // that apply add up to 0.
    EXPECT_EQ(high.pick(10), nullptr);
    SpawnList empty;
    EXPECT_EQ(empty.pick(10), nullptr);
    SpawnList zero;
    zero.add(a, 0.0f, 1, 105);
    EXPECT_EQ(zero.pick(10), nullptr);
}

class SpawnLoadTest : public SpawnFixture {};

TEST_F(SpawnLoadTest, SortsEntriesIntoListsWithTheirLevelRanges)
{
    ASSERT_TRUE(loaded);
    // Items: spread 2 + floor(4 * L / 100 + 0.5); NoDrop left out; Unique to its own list.
    const SpawnInfo* sword = findInfo(spawn.normalItems, "Sword");
    ASSERT_NE(sword, nullptr);
    // The spread at level 5 is 2 + floor(0.2 + 0.5) = 2, hence 5 to 7. Axe at level 30 gets 2 +
    // floor(1.2 + 0.5) = 3, hence a maximum of 33.
    EXPECT_EQ(sword->minLevel, 5);
    EXPECT_EQ(sword->maxLevel, 7);
    const SpawnInfo* axe = findInfo(spawn.normalItems, "Axe");
    ASSERT_NE(axe, nullptr);
    EXPECT_EQ(axe->maxLevel, 30 + 2 + 1);
    const SpawnInfo* crown = findInfo(spawn.normalItems, "Crown");
    ASSERT_NE(crown, nullptr);
    // Crown sets AvailableAtMaxLevel, which lifts the upper end to 105 instead of adding a spread;
    // the lower end stays at its own item level.
    EXPECT_EQ(crown->minLevel, 40);
    EXPECT_EQ(crown->maxLevel, 105);
    EXPECT_EQ(findInfo(spawn.normalItems, "Heirloom"), nullptr);
    EXPECT_EQ(findInfo(spawn.normalItems, "Gem"), nullptr);
    EXPECT_NE(findInfo(spawn.uniqueItems, "Gem"), nullptr);
    // Modifiers: prefixes and suffixes, zero chances kept, all-level ones from 1.
    EXPECT_NE(findInfo(spawn.prefixes, "Sharp"), nullptr);
    EXPECT_NE(findInfo(spawn.suffixes, "OfDust"), nullptr);
    const SpawnInfo* bears = findInfo(spawn.suffixes, "OfBears");
    ASSERT_NE(bears, nullptr);
    EXPECT_EQ(bears->minLevel, 1);
    EXPECT_EQ(bears->maxLevel, 105);
    // Enhancements: type ignoring case, NpcOnly first.
    EXPECT_EQ(spawn.minorEnhancements.count(), 2);
    EXPECT_NE(findInfo(spawn.enhancements, "Grim"), nullptr);
    EXPECT_NE(findInfo(spawn.majorEnhancements, "Dire"), nullptr);
    // Chatty is also marked Major, but NpcOnly decides first. The rare monster test relies on
    // this: it expects nothing major below level 20, and Chatty starts at 1.
    EXPECT_NE(findInfo(spawn.npcEnhancements, "Chatty"), nullptr);
    EXPECT_NE(spawn.moneyEntry, nullptr);
}

// With empty settings text the database holds no SpawnSystem entry, so load returns false, and the
// picks must then give null instead of working with unset lists.
class SpawnWithoutSettingsTest : public SpawnFixture {
protected:
    std::string settingsText() const override { return ""; }
};

TEST_F(SpawnWithoutSettingsTest, MissingEntryLeavesEveryPickEmpty)
{
    EXPECT_FALSE(loaded);
    EXPECT_EQ(spawn.pickMagicModifier(nullptr, 10, ItemRarity::Normal), nullptr);
    EXPECT_EQ(spawn.pickEnhancement(MonsterRarity::Unique, nullptr, 10), nullptr);
    EXPECT_EQ(spawn.generateItem(10, false, 0, 0, -1, -1, -1.0f, -1, nullptr, ItemRarity::Normal), nullptr);
}

class SpawnZeroItemLevelTest : public SpawnFixture {
protected:
    std::string settingsText() const override { return "SpawnSystem { MaxNormalItemLevel 0  MaxLevelSpread 9 }"; }
    void SetUp() override
    {
        // The capture must exist before the base SetUp, because that is where spawn.load runs and
        // writes the line this test looks for.
        log = new CapturedLog;
        SpawnFixture::SetUp();
    }
    void TearDown() override
    {
        SpawnFixture::TearDown();
        delete log;
    }
    CapturedLog* log = nullptr;
};

TEST_F(SpawnZeroItemLevelTest, ZeroMaxNormalItemLevelCountsAsOneWithALogLine)
{
    ASSERT_TRUE(loaded);
    // The level spread is divided by this setting, as in 4 * L / 100 with the fixture's 100, so a
    // 0 has to become 1 before any range is computed.
    EXPECT_EQ(spawn.MaxNormalItemLevel, 1);
    bool logged = false;
    // The line may be of any kind; find gives a negative result when the text is absent, so 0 or
    // more means that the setting was named.
    for (const CapturedLog::Line& line : log->lines)
        logged = logged || line.text.find("MaxNormalItemLevel") >= 0;
    EXPECT_TRUE(logged);
    // Spreads stay finite: Sword at 5 spans 5 + 9 * 5.
    const SpawnInfo* sword = findInfo(spawn.normalItems, "Sword");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->maxLevel, 5 + 45);
    const int level = spawn.rollItemLevel(50, 0, 9, ItemRarity::Normal, 0.0f, 0, false);
    EXPECT_GE(level, 1);
    EXPECT_LE(level, 50);
}

// ---- Monster rarity ----

class MonsterRarityTest : public SpawnFixture {};

TEST_F(MonsterRarityTest, StepsUpOneRarityAtATimeUntilAChanceOrMinimumLevelStops)
{
    MonsterType type;
    // With each chance at 100 no roll can fail, so only the minimum levels and the highest bound
    // can end the climb.
    for (float& chance : world.monsterChance)
        chance = 100.0f;
    struct Case {
        // The minimum levels come from the fixture's settings: 1, 5, 8 and 12 for Common up to
        // VeryRare. Difficulty 10 passes 1, 5 and 8 and fails 12, so the climb ends at Rare.
        int difficulty;
        MonsterRarity lowest, highest, expected;
    };
    const Case cases[] = {
        {20, MonsterRarity::Normal, MonsterRarity::VeryRare, MonsterRarity::VeryRare},
        {10, MonsterRarity::Normal, MonsterRarity::VeryRare, MonsterRarity::Rare},  // VeryRare needs 12
        {6, MonsterRarity::Normal, MonsterRarity::Boss, MonsterRarity::Uncommon},   // Rare needs 8
        {20, MonsterRarity::Uncommon, MonsterRarity::Uncommon, MonsterRarity::Uncommon},
        {0, MonsterRarity::Common, MonsterRarity::Rare, MonsterRarity::Common},  // lowest kept
    };
    for (const Case& c : cases) {
        world.difficulty = c.difficulty;
        EXPECT_EQ(spawn.rollMonsterRarity(0, &type, c.lowest, c.highest), c.expected) << c.difficulty;
    }
    // A missing step stops the climb even when higher ones would pass.
    world.difficulty = 20;
    world.monsterChance[int(MonsterRarity::Uncommon)] = 0.0f;
    EXPECT_EQ(spawn.rollMonsterRarity(0, &type, MonsterRarity::Normal, MonsterRarity::Boss), MonsterRarity::Common);
}

TEST_F(MonsterRarityTest, EqualBoundsAndAlwaysNormalArchetypesDrawNothing)
{
    MonsterType type;
    MonsterArchetype archetype;
    archetype.AlwaysNormalRarity = true;
    type.archetype = &archetype;
    for (float& chance : world.monsterChance)
        chance = 100.0f;
    // AlwaysNormalRarity beats the lowest bound too: Rare is asked as the minimum and Normal still
    // comes back.
    EXPECT_EQ(spawn.rollMonsterRarity(0, &type, MonsterRarity::Rare, MonsterRarity::Boss), MonsterRarity::Normal);
    type.archetype = nullptr;
    // An unchanged generator state proves that equal bounds return before any draw. An extra draw
    // would shift each later result taken from the same seeded stream.
    const uint32_t before = Random::getState(Random::table(), 0);
    EXPECT_EQ(spawn.rollMonsterRarity(0, &type, MonsterRarity::Normal, MonsterRarity::Normal), MonsterRarity::Normal);
    EXPECT_EQ(Random::getState(Random::table(), 0), before);
}

// ---- Monsters and enhancements ----

class MonsterCreateTest : public SpawnFixture {
protected:
    // Makes a monster through the spawn system and keeps it in made. The next call frees the
    // previous monster, so a pointer from an earlier call must not be used after it.
    TestMonster* create(MonsterType& type, MonsterRarity rarity, int level, bool noEnhancements = false)
    {
        // The cast holds because the fixture's world creates nothing but TestMonster objects.
        made.reset(static_cast<TestMonster*>(spawn.createMonster(&type, rarity, level, false, noEnhancements, false)));
        return made.get();
    }
    std::unique_ptr<TestMonster> made;
};

TEST_F(MonsterCreateTest, CommonMonsterGetsItsRarityMarkAndOneMinorEnhancement)
{
    MonsterType type;
    TestMonster* monster = create(type, MonsterRarity::Common, 10);
    ASSERT_NE(monster, nullptr);
    EXPECT_EQ(monster->rarity, MonsterRarity::Common);
    ASSERT_EQ(monster->effects.count(), 2);
    EXPECT_EQ(monster->effects[0], "EnhancementRarityCommon");
    // Thick and Swift are the two minor entries and both fit level 10, so either may be drawn. The
    // mark comes first in the list, the drawn enhancement after it.
    EXPECT_TRUE(monster->effects[1] == "Thick" || monster->effects[1] == "Swift");
    EXPECT_EQ(monster->effectLevels[0], 10);
    // Stats are recalculated once for the whole creation, not once for each of the two effects.
    EXPECT_EQ(monster->recalculated, 1);

    // Under noEnhancements only the mark is given.
    monster = create(type, MonsterRarity::Common, 10, true);
    ASSERT_EQ(monster->effects.count(), 1);
    EXPECT_EQ(monster->effects[0], "EnhancementRarityCommon");
}

TEST_F(MonsterCreateTest, RareNpcDrawsThreeNpcEnhancementsAndNoMark)
{
    // createActor copies this switch into the monster, so it has to be set before create is
    // called.
    world.npcMonsters = true;
    MonsterType type;
    TestMonster* monster = create(type, MonsterRarity::Rare, 30);
    ASSERT_NE(monster, nullptr);
    // Chatty is the only npc entry, so three draws give it three times. A mark entry for Rare does
    // exist, so the count of 3 also shows that an npc is not given it.
    ASSERT_EQ(monster->effects.count(), 3);
    for (const String& name : monster->effects)
        EXPECT_EQ(name, "Chatty");
}

TEST_F(MonsterCreateTest, RareMonsterDrawsFromTheMajorListAtItsLevel)
{
    // With both enchantment chances at 0 every draw of a rare monster goes to
    // the major pair; Dire starts at level 20.
    MonsterType type;
    TestMonster* monster = create(type, MonsterRarity::Rare, 25);
    ASSERT_EQ(monster->effects.count(), 2);
    EXPECT_EQ(monster->effects[0], "EnhancementRarityRare");
    EXPECT_EQ(monster->effects[1], "Dire");
    monster = create(type, MonsterRarity::Rare, 10);
    ASSERT_EQ(monster->effects.count(), 1);  // nothing major below 20, both tries spent
    // The count covers effects handed to the monster, and here that is the mark alone: a draw that
    // finds nothing never reaches it.
    EXPECT_EQ(monster->offered, 1);
}

TEST_F(MonsterCreateTest, RefusedEnhancementsAreTriedTwiceEach)
{
    world.refuseEffects = true;
    MonsterType type;
    TestMonster* monster = create(type, MonsterRarity::Uncommon, 10);
    ASSERT_NE(monster, nullptr);
    EXPECT_TRUE(monster->effects.empty());
    // Uncommon asks for two enhancements, and each is tried twice when refused, which makes 4
    // offers and no effect kept.
    EXPECT_EQ(monster->offered, 2 * 2);  // no mark entry for Uncommon here
}

TEST_F(MonsterCreateTest, LegendAndUniqueFallBackToVeryRareOfTheAskedType)
{
    MonsterType plain, unique, legend;
    unique.Rarity = MonsterRarity::Unique;
    legend.Rarity = MonsterRarity::Legend;

    // A Legend request looks for a legend version, then for a unique version, and ends as a
    // VeryRare of the asked type. This type has neither version yet, so the last case applies.
    TestMonster* monster = create(plain, MonsterRarity::Legend, 10);
    EXPECT_EQ(monster->rarity, MonsterRarity::VeryRare);
    // madeFrom holds the type passed to createActor, which tells a real version from the plain
    // type with a raised rarity.
    EXPECT_EQ(world.madeFrom, &plain);

    plain.uniqueVersions.push_back(&unique);
    monster = create(plain, MonsterRarity::Legend, 10);
    EXPECT_EQ(monster->rarity, MonsterRarity::Unique);
    EXPECT_EQ(world.madeFrom, &unique);

    plain.legendVersion = &legend;
    monster = create(plain, MonsterRarity::Legend, 10);
    EXPECT_EQ(monster->rarity, MonsterRarity::Legend);
    EXPECT_EQ(world.madeFrom, &legend);

    // A version that a quest already uses is not free.
    world.inQuest = &legend;
    monster = create(plain, MonsterRarity::Legend, 10);
    EXPECT_EQ(world.madeFrom, &unique);
    // The world holds one quest type at a time, so the legend version is free again. A Unique
    // request still does not turn to it: with the unique version taken, it drops to VeryRare.
    world.inQuest = &unique;
    monster = create(plain, MonsterRarity::Unique, 10);
    EXPECT_EQ(monster->rarity, MonsterRarity::VeryRare);
    EXPECT_EQ(world.madeFrom, &plain);
}

TEST_F(MonsterCreateTest, ARarityChangeSwapsTheMarkAndModelAndKeepsEnhancements)
{
    spawn.MonsterEffectModel[int(MonsterRarity::Common)] = "glowCommon.mdl";
    spawn.MonsterEffectModel[int(MonsterRarity::Rare)] = "glowRare.mdl";
    MonsterType type;
    TestMonster* monster = create(type, MonsterRarity::Common, 10);
    ASSERT_EQ(monster->effects.count(), 2);
    // This has to be a copy, because removing the old mark from index 0 moves the enhancement down
    // from index 1.
    const String enhancement = monster->effects[1];
    spawn.changeMonsterRarity(*monster, MonsterRarity::Rare);
    EXPECT_EQ(monster->rarity, MonsterRarity::Rare);
    ASSERT_EQ(monster->effects.count(), 2);
    EXPECT_EQ(monster->effects[0], enhancement);
    EXPECT_EQ(monster->effects[1], "EnhancementRarityRare");
    // Two records in total mean that creation attached no model to this double; both come from the
    // rarity change, which detaches the old model before it attaches the new one.
    ASSERT_EQ(monster->models.count(), 2);
    EXPECT_EQ(monster->models[0], "-glowCommon.mdl");
    EXPECT_EQ(monster->models[1], "+glowRare.mdl");
}

TEST_F(MonsterCreateTest, WithoutAnActorNothingIsMade)
{
    SpawnContext plainWorld;
    spawn.setContext(&plainWorld);
    MonsterType type;
    // A plain SpawnContext supplies no actor, and createMonster must pass that on as null. A null
    // type gives the same result.
    EXPECT_EQ(spawn.createMonster(&type, MonsterRarity::Rare, 5, false, false, false), nullptr);
    EXPECT_EQ(spawn.createMonster(nullptr, MonsterRarity::Rare, 5, false, false, false), nullptr);
    // plainWorld is a local that ends with this test, so the spawn system must not still point to
    // it during TearDown.
    spawn.setContext(&world);
}

TEST_F(MonsterCreateTest, WorldModifierEnhancementsShareTheDrawAndClear)
{
    // The base major list is emptied: only the added record can be drawn.
    spawn.majorEnhancements.clear();
    EXPECT_EQ(spawn.pickEnhancement(MonsterRarity::Rare, nullptr, 30), nullptr);
    spawn.addWorldModifierEnhancement(entry("Dire"), 2.0f);
    // The added record takes its level range from the entry: Dire starts at 20, so its weight of 2
    // counts at 25 and not at 10.
    EXPECT_FLOAT_EQ(spawn.worldMajorEnhancements.getTotal(25), 2.0f);
    EXPECT_FLOAT_EQ(spawn.worldMajorEnhancements.getTotal(10), 0.0f);
    EXPECT_EQ(spawn.pickEnhancement(MonsterRarity::Rare, nullptr, 30), entry("Dire"));
    spawn.clearWorldModifierEnhancements();
    EXPECT_FLOAT_EQ(spawn.worldMajorEnhancements.getTotal(25), 0.0f);
    EXPECT_EQ(spawn.pickEnhancement(MonsterRarity::Rare, nullptr, 30), nullptr);
}

// ---- Console ----

class SpawnConsoleTest : public SpawnFixture {
protected:
    // The console commands work on the SpawnSystem singleton, not on the fixture's spawn member,
    // so a second system is created and loaded here. CommandSystem has to exist before
    // registerCommands runs.
    void SetUp() override
    {
        SpawnFixture::SetUp();
        CommandSystem::create();
        log = new CapturedLog;
        SpawnSystem::create();
        SpawnSystem::instance()->setContext(&world);
        SpawnSystem::instance()->load();
        SpawnSystem::instance()->registerCommands();
    }
    // Takes things down in reverse order: the singleton goes while the command system and the
    // world it points to still exist.
    void TearDown() override
    {
        SpawnSystem::destroy();
        delete log;
        CommandSystem::destroy();
        SpawnFixture::TearDown();
    }
    // Counts the captured lines of kind 'p' that contain the text. A line counts once, however
    // often the text occurs in it.
    int countLines(const char* text) const
    {
        int n = 0;
        for (const CapturedLog::Line& line : log->lines)
            n += line.kind == 'p' && line.text.find(text) >= 0;
        return n;
    }
    CapturedLog* log = nullptr;
};

TEST_F(SpawnConsoleTest, TypedLinesLogPicksWithClampedLevelAndCappedCount)
{
    CommandSystem* commands = CommandSystem::instance();
    // A pick from the prefix list can find nothing at level 10 here.
    commands->executeCommand("randomModifier 10 3", CommandOrigin::Typed);
    // Each pick logs one line whether it finds something or not, so the two counts must add up to
    // the 3 picks asked for.
    EXPECT_EQ(countLines("\tMagicModifier\t") + countLines("Couldn't find a modifier!\n"), 3);
    EXPECT_GE(countLines("\tMagicModifier\tOfBears\n"), 1);
    commands->executeCommand("randomEnchantment 20 2", CommandOrigin::Typed);
    EXPECT_EQ(countLines("\tEnhancement\t"), 2);

    // Dire needs 20: a level far above 105 reads as 105 and still finds it.
    log->clear();
    commands->executeCommand("randomEnchantment 100000 1", CommandOrigin::Typed);
    EXPECT_EQ(countLines("\tEnhancement\tDire\n"), 1);
    // countLines looks at everything since the last clear, so without this the lines of the first
    // randomModifier call would be added to the total.
    log->clear();
    commands->executeCommand("randomModifier 5 2000000000", CommandOrigin::Typed);
    // The count is capped at 1000, so a request for two billion picks ends quickly.
    EXPECT_EQ(countLines("\tMagicModifier\t") + countLines("Couldn't find a modifier!"), 1000);
}

TEST_F(SpawnConsoleTest, EmptyListsLogTheNotFoundLines)
{
    // The lists to empty are those of the singleton, since that is the system the commands draw
    // from.
    SpawnSystem::instance()->majorEnhancements.clear();
    SpawnSystem::instance()->prefixes.clear();
    SpawnSystem::instance()->suffixes.clear();
    CommandSystem::instance()->executeCommand("randomModifier 10 2", CommandOrigin::Typed);
    // The count is left out here, and the single line expected below shows that it then defaults
    // to one pick.
    CommandSystem::instance()->executeCommand("randomEnchantment 5", CommandOrigin::Typed);
    EXPECT_EQ(countLines("Couldn't find a modifier!\n"), 2);
    EXPECT_EQ(countLines("Couldn't find an enchantment!\n"), 1);
}

TEST_F(SpawnConsoleTest, PeerLinesNeverRunThem)
{
    // Two ways for a remote line to be refused: an allow list that does not name the command, and
    // no allow list at all.
    CommandAllowList allowed;
    allowed.allow("say");
    CommandSystem::instance()->executeCommand("randomModifier 10 3", CommandOrigin::Remote, &allowed);
    CommandSystem::instance()->executeCommand("randomEnchantment 10 3", CommandOrigin::Remote, nullptr);
    EXPECT_EQ(countLines("MagicModifier") + countLines("Enhancement"), 0);
}

}  // namespace
}  // namespace quellmoor_test
