/*
 * Tests world modifiers one by one and as a list, without generating a world. Each test writes
 * small WorldModifier definitions, turns them into objects through make, and then asks for scaled
 * numbers, for permission to join a list, for a random draw or for a round trip through
 * PackedData. The active lists hold raw pointers that the test owns, so a modifier is released
 * into the list and clearList ends its life. Definitions have to be loaded before make, which
 * looks the entry up by name.
 */
#include <memory>

#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "tests/world/WorldFixture.h"
#include "world/spawn/WorldModifier.h"

namespace quellmoor_test {
namespace {

class WorldModifierTest : public WorldFixture {
protected:
    // The caller owns the result. Calling release on it hands that ownership to a raw list, which
    // then has to go through clearList.
    static std::unique_ptr<WorldModifier> make(const char* name)
    {
        return std::unique_ptr<WorldModifier>(WorldModifier::createFromEntry(Database::instance()->getEntry(name)));
    }

    // Deletes first and clears afterwards, so the list holds no dangling pointers and can be
    // filled again in the same test.
    static void clearList(Array<WorldModifier*>& list)
    {
        for (WorldModifier* m : list)
            delete m;
        list.clear();
    }
};

TEST_F(WorldModifierTest, NumbersAreScaledByTheBonusThenChanged)
{
    loadDefinitions("MoreMonsters { Type WorldModifier  ModifiedNumberMultMonsters 0.5 }\n"
                    "FewerMonsters { Type WorldModifier  ModifiedNumberMultMonsters -0.5 }\n"
                    "MoreMonstersPlus { Type WorldModifier  ModifiedNumberMultMonsters 0.5"
                    "  ModifiedNumberChangeMonsters 2 }\n"
                    "FewerMonstersPlus { Type WorldModifier  ModifiedNumberMultMonsters -0.5"
                    "  ModifiedNumberChangeMonsters 2 }\n");
    // A positive bonus multiplies by 1 + bonus, so 10 becomes 15. A negative one divides by 1 +
    // its size, so -0.5 gives 10 / 1.5, about 6.67, and not 5. The change is added last: 10 * 1.5
    // + 2 is 17, where adding first would give 18.
    const struct {
        const char* name;
        float expected;
    } cases[] = {{"MoreMonsters", 15.0f},
                 {"FewerMonsters", 10.0f / 1.5f},
                 {"MoreMonstersPlus", 17.0f},
                 {"FewerMonstersPlus", 10.0f / 1.5f + 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto modifier = make(c.name);
        ASSERT_NE(modifier, nullptr);
        EXPECT_FLOAT_EQ(modifier->applyToNumber(ModifiedNumberType::Monsters, 10.0f), c.expected);
        // Money is not named by these definitions, so its number must come back as it went in.
        EXPECT_FLOAT_EQ(modifier->applyToNumber(ModifiedNumberType::Money, 10.0f), 10.0f);
    }
}

TEST_F(WorldModifierTest, CopiesAndOneSidedIncompatibilityLimitTheList)
{
    // Calm writes STORMY in capitals while the entry is Stormy, so the refusals below also show
    // that the names are matched without regard to case.
    loadDefinitions("Twice { Type WorldModifier  MaxCopiesOfSelf 2 }\n"
                    "Calm { Type WorldModifier  IncompatibleModifier STORMY }\n"
                    "Stormy { Type WorldModifier }\n"
                    "Late { Type WorldModifier  MinPlayerLevel 10 }\n");
    Array<WorldModifier*> active;
    auto twice = make("Twice");
    // The asking object is not in the list and does not count as a copy: with a limit of 2 it is
    // allowed beside none or one, and refused beside two.
    EXPECT_TRUE(twice->isAllowed(active, 1));
    active.push_back(make("Twice").release());
    EXPECT_TRUE(twice->isAllowed(active, 1));
    active.push_back(make("Twice").release());
    EXPECT_FALSE(twice->isAllowed(active, 1));
    clearList(active);

    // Only Calm names Stormy, yet each refuses the other.
    active.push_back(make("Calm").release());
    EXPECT_FALSE(make("Stormy")->isAllowed(active, 1));
    // The check by name has to agree with the check on a made modifier.
    EXPECT_FALSE(WorldModifier::canAdd("Stormy", active, 1));
    clearList(active);
    active.push_back(make("Stormy").release());
    EXPECT_FALSE(make("Calm")->isAllowed(active, 1));
    clearList(active);

    // The minimum level is inclusive: 9 is too low for MinPlayerLevel 10, and 10 is enough.
    EXPECT_FALSE(WorldModifier::canAdd("Late", active, 9));
    EXPECT_TRUE(WorldModifier::canAdd("Late", active, 10));
    EXPECT_FALSE(WorldModifier::canAdd("NoSuchModifier", active, 10));
}

TEST_F(WorldModifierTest, TheRandomDrawFollowsItsCountAndStopsAfterItsTries)
{
    const std::string modifiers = "Chain { Type WorldModifier  SpawnChance 1  NumModifiersChange 2"
                                  "  MaxCopiesOfSelf 5 }\n";
    struct Case {
        const char* settings;
        const char* extra;
        int expected;
    } cases[] = {
        // No modifiers wanted: none drawn even with entries to draw from.
        {"MinWorldModifiers 0  MaxWorldModifiers 0", "", 0},
        // One wanted; each Chain asks for one more, up to its five copies,
        // then the draw runs out of tries.
        {"MinWorldModifiers 1  MaxWorldModifiers 1", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The test framework sets the fixture up once around the whole body, but each case needs
        // its own GameSystem settings. The loop therefore tears down and sets up by hand, and the
        // first pass runs on a fixture that is already set up.
        SetUp();
        loadText(std::string("GameSystem { Version \"1.025\"  ") + c.settings + " }\n" + modifiers, 0, "test.gdb");
        startRules();
        Array<WorldModifier*> active;
        // The list starts with one modifier, yet the first case expects 0, so chooseModifiers has
        // to drop the old contents before it draws.
        active.push_back(make("Chain").release());
        // A fixed seed on stream 0 makes the draw repeatable.
        Random::seed(0, 11);
        WorldModifier::chooseModifiers(active, 1);
        EXPECT_EQ(active.count(), c.expected);
        clearList(active);
        TearDown();
    }
    // Follows the TearDown of the last case, so that the framework's own TearDown after the body
    // finds a fixture that is set up.
    SetUp();
    // Nothing is ever allowed: the draw gives up after its tries.
    loadText("GameSystem { Version \"1.025\"  MinWorldModifiers 3  MaxWorldModifiers 3 }\n"
             "Never { Type WorldModifier  SpawnChance 1  MinPlayerLevel 1000 }\n",
             0, "test.gdb");
    startRules();
    Array<WorldModifier*> active;
    // Level 100 is below the 1000 that Never asks for, so the three modifiers wanted can't be
    // found and the call still has to return.
    WorldModifier::chooseModifiers(active, 100);
    EXPECT_TRUE(active.empty());
}

TEST_F(WorldModifierTest, ActivityChancesScaleForTheActivityAndItsDerivedEntries)
{
    loadDefinitions("Wander { Type Activity }\n"
                    "WanderFar { Base Wander }\n"
                    "Busier { Type WorldModifier  ModifiedActivityName WanderFar  ModifiedActivityChanceMult 1 }\n"
                    "Mismatched { Type WorldModifier  ModifiedActivityName Wander  ModifiedActivityName WanderFar"
                    "  ModifiedActivityChanceMult 1 }\n");
    const DatabaseEntry* wander = Database::instance()->getEntry("Wander");
    const DatabaseEntry* far = Database::instance()->getEntry("WanderFar");
    ASSERT_TRUE(wander && far);
    // Busier names WanderFar alone with a bonus of 1, which doubles the chance: 0.25 * (1 + 1) is
    // 0.5.
    auto busier = make("Busier");
    // The listed entry derives from the asked one: it counts for it.
    EXPECT_FLOAT_EQ(busier->applyToActivityChance(wander, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(busier->applyToActivityChance(far, 0.25f), 0.5f);
    // No activity means nothing to match, so the chance stays as it is.
    EXPECT_FLOAT_EQ(busier->applyToActivityChance(nullptr, 0.25f), 0.25f);
    // Unequal lists are both dropped.
    EXPECT_FLOAT_EQ(make("Mismatched")->applyToActivityChance(wander, 0.25f), 0.25f);
}

TEST_F(WorldModifierTest, TheFileListKeepsKnownModifiersAndRefusesAForgedCount)
{
    loadDefinitions("Rainy { Type WorldModifier }\n"
                    "Windy { Type WorldModifier }\n"
                    "NotAModifier { Type Activity }\n");
    Array<WorldModifier*> active;
    active.push_back(make("Rainy").release());
    active.push_back(make("Windy").release());
    PackedData out;
    WorldModifier::writeList(active, out);
    clearList(active);

    // Reads straight from the data just written and must give the same modifiers in the same
    // order.
    WorldModifier::readList(active, out);
    ASSERT_EQ(active.count(), 2);
    EXPECT_EQ(active[0]->getEntryName(), "Rainy");
    EXPECT_EQ(active[1]->getEntryName(), "Windy");
    clearList(active);

    // Names of gone entries, other kinds and extra copies are skipped.
    PackedData mixed;
    // The layout that readList expects: a count, then one name for each modifier.
    mixed.writeInt(4);
    for (const char* name : {"Gone", "Rainy", "NotAModifier", "Rainy"})
        mixed.writeString(name);
    WorldModifier::readList(active, mixed);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active[0]->getEntryName(), "Rainy");
    // A skipped name is still read from the data, so four names use up the count of four and no
    // error is raised.
    EXPECT_FALSE(mixed.hasReadError());
    clearList(active);

    PackedData forged;
    // Claims 1073741824 names where one follows. The error must be flagged and even the valid
    // Rainy must not stay in the list.
    forged.writeInt(1 << 30);
    forged.writeString("Rainy");
    WorldModifier::readList(active, forged);
    EXPECT_TRUE(active.empty());
    EXPECT_TRUE(forged.hasReadError());
}

}  // namespace
}  // namespace quellmoor_test
