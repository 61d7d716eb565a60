/*
 * Builds items from the database files in the source tree and checks that they come out plausible,
 * without logged complaints and with English text for their keys. The fixture brings up the
 * platform, colours, database and rules in that order and takes them down in reverse, so every
 * test starts from freshly loaded data. One test walks all item and money entries, one pins named
 * entries to their kinds and passes a rare item through its saved record. The last works on the
 * raw file text instead, because it looks for placeholders rather than built items.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "skills/StatusEffectDefinition.h"
#include "tests/TestPaths.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/StarterAssets.h"
#include "tests/items/ItemTestSupport.h"

namespace {

using quellmoor_test::CapturedLog;
using quellmoor_test::englishKeys;
using quellmoor_test::TestItem;

// A file that cannot be opened gives an empty string rather than an error, so callers have to
// check for that, as SetUp does.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The starter items, modifiers and effects load with the rules' tuning,
// read without a complaint, and show only keys the English file has.
class ItemStarterContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        int index = 0;
        // The files get the indices 0 to 3 in this order. An empty or missing file ends SetUp at
        // once, and GoogleTest then skips the test body.
        for (const char* file : {"core.gdb", "classes.gdb", "items.gdb", "statuseffects.gdb"}) {
            const std::string content = readFile(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/" + file);
            ASSERT_FALSE(content.empty()) << file;
            Database::instance()->loadSubDatabaseText(file, index++, -1, content.data(), int(content.size()));
        }
        // The rules come after the loop because their tuning is read from the loaded database.
        GameRules::create();
    }
    void TearDown() override
    {
        GameRules::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
    static DatabaseEntry* entry(const char* name) { return Database::instance()->getEntry(name); }
    // Follows the order a finished item needs: entry first, then all modifiers, then one apply and
    // one validate. A refused modifier is reported with EXPECT, since ASSERT cannot be used in a
    // function that returns a value, and the item is still finished without it.
    static std::unique_ptr<TestItem> make(const char* name, std::initializer_list<const char*> modifiers = {})
    {
        std::unique_ptr<TestItem> item(new TestItem);
        item->setEntry(entry(name));
        for (const char* modifier : modifiers)
            EXPECT_TRUE(item->addMagicModifier(entry(modifier), -1.0f, false)) << name << " " << modifier;
        item->applyMagicModifiers();
        item->validate();
        return item;
    }
};

TEST_F(ItemStarterContentTest, EveryItemReadsCleanlyAndIsWorthSomething)
{
    // Capturing starts after SetUp, so the lines checked at the end come from building and
    // querying the items.
    CapturedLog log;
    // Holds names, so an effect shared by several items counts once.
    std::set<std::string> effects;
    int items = 0;
    for (DatabaseEntryType type : {DatabaseEntryType::Item, DatabaseEntryType::Money})
        for (DatabaseEntry* e = Database::instance()->getFirstEntryOfType(type); e;
             e = Database::instance()->getNextEntryOfType(e)) {
            SCOPED_TRACE(e->getName().c_str());
            auto item = make(e->getName().c_str());
            ++items;
            // An entry marked NoDrop is worth 0 (see the Heirloom case in ItemValueTest) and would
            // fail here.
            EXPECT_GT(item->getValue(false), 0);
            EXPECT_LE(item->size, InventoryBase::maxBagSize);
            EXPECT_GE(item->levelRequirement, 0);
            if (item->isWeapon()) {
                EXPECT_GT(item->speed, 0.0f);
                EXPECT_GT(item->getDps(), 0.0f);
                EXPECT_GT(item->maxDurability, 0);
            }
            if (item->isArmor() || item->isShield()) {
                EXPECT_GT(item->getArmor(), 0);
            }
            // The casts give the three fields one common pointer type, which the braced list
            // needs. Most items leave some of them null.
            for (const StatusEffectBase* effect :
                 {(const StatusEffectBase*)item->statusEffect, (const StatusEffectBase*)item->partialBonusEffect,
                  (const StatusEffectBase*)item->fullBonusEffect}) {
                if (effect) {
                    // Has to be an ASSERT, because the next line dereferences the entry.
                    ASSERT_NE(effect->getEntry(), nullptr) << "a named effect exists";
                    effects.insert(effect->getEntry()->getName().c_str());
                    EXPECT_FLOAT_EQ(effect->Alpha, 1.0f);
                    EXPECT_FALSE(effect->getGroupName().empty());
                }
            }
        }
    // The item count is a lower bound, so new starter items pass. The effect count is exact:
    // giving an item a fourth distinct effect means changing the 3.
    EXPECT_GE(items, 18);
    EXPECT_EQ(effects.size(), 3u);
    for (const auto& line : log.lines)
        EXPECT_TRUE(line.kind != 'e' && line.kind != 'w') << line.text;
}

TEST_F(ItemStarterContentTest, TheKindsTheGameNamesAreThere)
{
    const struct {
        const char* name;
        ItemType type;
        ItemRequirementType requirement;
    } crude[] = {
        {"Bow1-Crude", ItemType::Ranged, ItemRequirementType::WeaponBow},
        {"Axe1-Crude", ItemType::HandPrimary, ItemRequirementType::WeaponAxe},
        {"Mace1-Crude", ItemType::HandPrimary, ItemRequirementType::WeaponMace},
        {"Sword1-Crude", ItemType::HandPrimary, ItemRequirementType::WeaponSword},
        {"Dagger1-Crude", ItemType::HandEither, ItemRequirementType::WeaponDagger},
        {"Staff1-Crude", ItemType::HandBoth, ItemRequirementType::WeaponStaff},
    };
    // Each row ties a weapon's requirement to the hand it goes in: the dagger fits either hand and
    // the staff takes both, while the other melee weapons are primary only.
    for (const auto& c : crude) {
        auto item = make(c.name);
        EXPECT_EQ(item->itemType, c.type) << c.name;
        EXPECT_EQ(item->itemRequirement, c.requirement) << c.name;
        EXPECT_TRUE(item->modifiersAllowed) << c.name;
        EXPECT_GT(item->spawnChance, 0.0f) << c.name;
    }
    EXPECT_TRUE(make("Money")->isMoney());
    EXPECT_TRUE(make("BagSatchel")->isBag());
    auto potion = make("PotionHealing1");
    EXPECT_TRUE(potion->canBeUsed);
    EXPECT_GT(potion->minHealthGain, 0);
    EXPECT_EQ(potion->itemTimer, ItemTimer::HealthPotion);
    EXPECT_GT(potion->maxStack, 1);
    EXPECT_TRUE(make("FoodBread")->isFood());
    EXPECT_EQ(make("WardensBoots")->rarity, ItemRarity::Set);

    // Prefixes and suffixes, one cursed; a rare item keeps every modifier through its record.
    auto rare = make("Sword2-Fine", {"ModifierKeen", "ModifierOfTheBear", "ModifierOfEmbers"});
    EXPECT_EQ(rare->rarity, ItemRarity::Rare);
    PackedData record;
    rare->write(record, false);
    // Reading must begin at the start of what was just written.
    record.rewind();
    TestItem copy;
    ASSERT_TRUE(copy.read(record, false, 0));
    EXPECT_EQ(copy.modifiers.count(), 3);
    // The count alone would miss a modifier that came back with a different strength; comparing
    // the values catches that where it affects the price.
    EXPECT_EQ(copy.getValue(false), rare->getValue(false));
    auto cursed = make("Jerkin1-Leather", {"ModifierHexed", "ModifierSturdy"});
    EXPECT_TRUE(cursed->cursed);
    // Both modifiers count as prefixes, the cursed one included.
    EXPECT_EQ(cursed->prefixCount, 2);
}

TEST_F(ItemStarterContentTest, EveryShownKeyHasAnEnglishLine)
{
    const std::set<std::string> keys = englishKeys();
    // Matches a key of letters and digits between double dollar signs and captures the key alone,
    // so $$GP$$ yields GP. A key with any other character, such as an underscore, would not be
    // checked.
    const std::regex placeholder("\\$\\$([A-Za-z0-9]+)\\$\\$");
    for (const char* file : {"items.gdb", "statuseffects.gdb"}) {
        // Kept in a named variable because the regex iterator points into this string for the
        // whole inner loop.
        const std::string text = readFile(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/" + file);
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
            EXPECT_TRUE(keys.count((*it)[1].str())) << (*it)[1].str() << " in " << file;
    }
    // And the keys the code writes into money texts, names and tooltips.
    for (const char* key : {"GP", "SP", "CP", "GoldPiece", "SilverPiece", "CopperPiece", "SilverPieces", "CopperPieces",
                            "ItemCursed", "ItemEgo", "BasicTypeSword", "BasicTypeCape"})
        EXPECT_TRUE(keys.count(key)) << key;
}

}  // namespace
