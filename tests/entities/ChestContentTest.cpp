// The starter containers, key, traps and lever: every one the wild areas
// draw exists with its model and English name, chests give loot, the key
// opens the common lock, and every line chests send has its English text.

#include <filesystem>
#include <set>

#include "entities/Chest.h"
#include "entities/Trap.h"
#include "tests/TestPaths.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"

namespace quellmoor_test {
namespace {

// Checks shipped content against the code that reads it. Names drawn from the area's spawn lists
// are looked up in the database, built as real entities in the fixture's world, compared with the
// asset folder and the English keys, and removed again. The remaining tests look up fixed names
// directly. Text keys appear wrapped in entries but bare in the English set, so entry names pass
// through keyOf before they are looked up.
class ChestContentTest : public ActorFixture {
protected:
    // "$$Key$$" as the bare key.
    static std::string keyOf(const String& name)
    {
        // Cuts two characters from each end, so "$$KeyBasic$$" gives "KeyBasic". Only the front
        // marker is tested. Text of four characters or fewer comes back whole, which keeps the
        // length from going below zero.
        std::string text = name.c_str();
        return text.size() > 4 && text.rfind("$$", 0) == 0 ? text.substr(2, text.size() - 4) : text;
    }
};

TEST_F(ChestContentTest, WildAreasDrawChestsAndTrapsThatExistWithModelsAndNames)
{
    const std::filesystem::path assets = std::filesystem::path(quellmoor_test::sourceDir()) / "Assets";
    const std::set<std::string> english = englishKeys();
    Database* database = Database::instance();
    DatabaseEntry* area = database->getEntry("AreaFenwood");
    ASSERT_TRUE(area);
    Array<String> chests, traps;
    area->getValues("ChestSpawn", chests);
    area->getValues("TrapSpawn", traps);
    // Without these minimums an empty spawn list would let the loops below pass with nothing
    // checked.
    ASSERT_GE(chests.count(), 3);
    ASSERT_GE(traps.count(), 2);
    EXPECT_GT(area->getFloat("ChestChancePerBlock"), 0.0f);

    // No single chest has to offer all three; the flags gather what the list offers as a whole.
    bool givesLoot = false, locked = false, trapped = false;
    for (const String& name : chests) {
        SCOPED_TRACE(name.c_str());
        // Must exist before the chest is created, so that warnings raised during creation are
        // caught.
        CapturedLog log;
        Chest* chest = Chest::create(database->getEntry(name), Position(1, Vector2(40.0f, 40.0f)), 3, false);
        ASSERT_TRUE(chest);
        EXPECT_TRUE(log.warnings().empty() && log.errors().empty());
        EXPECT_TRUE(std::filesystem::exists(assets / std::string(chest->getModelFile().c_str())))
            << chest->getModelFile().c_str();
        EXPECT_EQ(english.count(keyOf(chest->getEntry()->getString("Name"))), 1u);
        givesLoot = givesLoot || chest->itemChance > 0.0f;
        locked = locked || chest->isLocked();
        trapped = trapped || chest->trapChance > 0.0f;
        // Frees the spot, since the next chest is created at the same position.
        game->removeEntity(chest, true);
    }
    EXPECT_TRUE(givesLoot && locked && trapped);

    bool onObjects = false;
    for (const String& name : traps) {
        SCOPED_TRACE(name.c_str());
        DatabaseEntry* entry = database->getEntry(name);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->getType(), DatabaseEntryType::Trap);
        EXPECT_EQ(english.count(keyOf(entry->getString("Name"))), 1u);
        TrapGround* ground = TrapGround::create(entry, Position(1, Vector2(80.0f, 80.0f)), 3, false);
        ASSERT_TRUE(ground && ground->getTrap());
        onObjects = onObjects || ground->getTrap()->isAllowedOnObjects();
        EXPECT_GT(ground->getTrap()->triggerChance, 0.0f);
        game->removeEntity(ground, true);
    }
    EXPECT_TRUE(onObjects);

    // These names are looked up directly, so they are checked even when no spawn list draws them.
    // EXPECT lets one run report every missing name.
    for (const char* baseline : {"ChestBase", "TrapBase", "ChestDeadBodyUniqueMale", "ChestDeadBodyUniqueFemale",
                                 "ChestStatueMale", "ChestStatueFemale", "ChestPersonalGift", "ObjectTriggerLever"})
        EXPECT_NE(database->getEntry(baseline), nullptr) << baseline;
}

TEST_F(ChestContentTest, TheCommonKeyOpensTheCommonLock)
{
    Item* key = Item::createFromEntry(Database::instance()->getEntry("KeyBasic"));
    ASSERT_TRUE(key);
    // The lock name comes from Chest itself, so a change on either side that parts key and lock
    // fails here.
    EXPECT_TRUE(key->opensLock(Chest::basicKeyName));
    EXPECT_EQ(englishKeys().count(keyOf(key->getEntry()->getString("Name"))), 1u);
    delete key;
}

TEST_F(ChestContentTest, EveryLineChestsSendHasItsEnglishText)
{
    const std::set<std::string> english = englishKeys();
    for (const char* key : {"ChestLocked", "ChestQuestLocked", "RequiresKeyXChest", "LockPicked", "LockPickFailed",
                            "DeadBodyName", "PlayerStatueName", "PersonalGiftChestName", "NamedChestDestroyed",
                            "AllItemsInChestBroken", "ItemInChestBroken", "KeyBasic", "rp"})
        EXPECT_EQ(english.count(key), 1u) << key;
}

}  // namespace
}  // namespace quellmoor_test
