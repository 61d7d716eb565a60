// The list of fallen hardcore heroes: what a death records, picking a hero
// and taking its items, and its file, which round-trips and is refused or
// read safely when it is newer, cut short or garbage.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/PersistentPlayerList.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/WorldFileSupport.h"

namespace quellmoor_test {
namespace {

// Plain numbers, because the inventory calls take the group as an int. In the texts of itemsOf the
// main group shows as 0, equipment as 1 and this bag as 2.
constexpr int bag = int(InventoryGroupIndex::Bag1);
constexpr int mainGroup = int(InventoryGroupIndex::Main);

// Adds a temporary user folder to the actor fixture, so that the list can be saved, damaged on
// disk and loaded again.
class PersistentPlayerListTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        ASSERT_FALSE(folder.path().empty());
        // From here on the list's file lies under the temporary folder, which is where filePath
        // looks for it.
        installUserFolderFileSystem(folder.path());
        // Fetched after the base set-up because the list comes into being with the game. The
        // pointer is borrowed and must not be deleted here.
        list = PersistentPlayerList::instance();
        ASSERT_NE(list, nullptr) << "the game makes the list";
    }

    void TearDown() override
    {
        // The game goes first, while the file system still stands, and the base tears down last.
        // The temporary folder is a member, so it outlives all three steps.
        Game::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    std::string filePath() const { return folder / PersistentPlayerList::getFileName().c_str(); }

    // A file that cannot be opened gives an empty vector rather than a failure, so callers that
    // need content check for it.
    std::vector<char> fileBytes() const
    {
        std::ifstream in(filePath(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }

    // Makes the parent folders if needed and replaces the whole file, so a short case leaves no
    // tail of a longer one behind.
    void writeFile(const std::vector<char>& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(filePath()).parent_path());
        std::ofstream out(filePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // An item of the rarity as the spawn system makes one: its magic modifiers make it so.
    static Item* give(Player* player, const char* entry, int group, int slot, ItemRarity rarity)
    {
        auto* item = new Item;
        item->setEntry(Database::instance()->getEntry(entry));
        // Checked with EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns an item.
        EXPECT_TRUE(SpawnSystem::instance()->finishItem(item, rarity, 5)) << entry;
        EXPECT_EQ(item->rarity, rarity) << entry;
        // Whatever lies in the slot is deleted first, so calling this twice on one slot replaces
        // the item. Tests use that to swap the hero's rare sword for a lesser one.
        player->getInventory()->deleteItem(group, slot);
        player->getInventory()->setItem(group, slot, item);
        return item;
    }

    // A hardcore warden on the level, carrying a rare sword in its bag.
    Player* hero(float x, int level = 1, bool hardcore = true)
    {
        // Gives null when the player cannot join, so callers should check before use. The level
        // matters later, since the difficulty of the level of death is recorded with the hero.
        Player* player = joinPlayer("ClassWarden", x, 10.0f);
        if (!player)
            return nullptr;
        player->setPosition(Position(level, Vector2(x, 10.0f)));
        player->setPlayerFlag(PlayerFlag::Hardcore, hardcore);
        give(player, "BagSatchel", mainGroup, 0, ItemRarity::Normal);
        give(player, "Sword2-Fine", bag, 5, ItemRarity::Rare);
        return player;
    }

    // One text per filled slot, as group, slot, entry name and rarity: "2.5 Sword2-Fine 3" is a
    // rare sword in slot 5 of the bag. Empty slots are skipped. Being plain strings, two listings
    // can be compared by value before and after a step.
    static std::vector<std::string> itemsOf(const PersistentPlayer& entry)
    {
        std::vector<std::string> out;
        for (int g = 0; g < InventoryBase::groupCount; ++g)
            for (int s = 0; s < entry.inventory.getNumSlots(g); ++s)
                if (const ItemBase* item = entry.inventory.getItem(g, s))
                    out.push_back(
                        formatString("%d.%d %s %d", g, s, item->getEntryName().c_str(), int(item->rarity)).c_str());
        return out;
    }

    filetest::TempFolder folder;
    PersistentPlayerList* list = nullptr;
};

TEST_F(PersistentPlayerListTest, AHardcoreDeathIsRememberedWithItsBetterThings)
{
    Actor* hound = spawnActor("MonsterFenHound", 1, 30.0f, 10.0f);
    Player* player = hero(10.0f, 2);
    ASSERT_TRUE(hound && player);
    player->name = "Tamsin";
    player->setStat(CharacterStat::Money, 321);
    player->setStat(CharacterStat::Level, 6);
    // A normal potion in the main group must survive, while the better, uncommon axe in the bag
    // must not: which group an item lies in counts before its rarity.
    Item* kept = give(player, "PotionHealing1", mainGroup, 5, ItemRarity::Normal);
    give(player, "Axe2-Bearded", bag, 6, ItemRarity::Uncommon);
    give(player, "Jerkin1-Leather", int(InventoryGroupIndex::Equipment), int(EquipedLocation::Chest),
         ItemRarity::VeryRare);

    // Goes through a real death instead of calling addFallenPlayer, so it also covers the path
    // from the player to the list.
    player->onKilled(hound, hound, true, nullptr);
    ASSERT_EQ(list->count(), 1);
    const PersistentPlayer& entry = *list->getEntry(0);
    EXPECT_EQ(entry.name, "Tamsin");
    EXPECT_EQ(entry.money, 321);
    EXPECT_EQ(entry.level, 6);
    EXPECT_EQ(entry.deathLevelDifficulty, world.getLevelDifficulty(2));
    EXPECT_EQ(entry.killerType, hound->getMonsterType());
    EXPECT_EQ(list->getKillerType(0), hound->getMonsterType());
    EXPECT_EQ(list->getName(0), "Tamsin");
    // The main group is copied whole; elsewhere only what is better than uncommon stays.
    const std::vector<std::string> items = itemsOf(entry);
    EXPECT_NE(std::find(items.begin(), items.end(), "0.5 PotionHealing1 0"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(),
                        formatString("1.%d Jerkin1-Leather 4", int(EquipedLocation::Chest)).c_str()),
              items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "2.5 Sword2-Fine 3"), items.end());
    for (const std::string& line : items)
        EXPECT_EQ(line.find("Axe2-Bearded"), std::string::npos) << line;
    EXPECT_NE(entry.inventory.getItem(mainGroup, 0), kept) << "copies, not the character's own items";
    // One past the end and -1 are both allowed as indexes and give an empty name or null.
    EXPECT_EQ(list->getName(1), "");
    EXPECT_EQ(list->getKillerType(-1), nullptr);

    // Without hardcore mode nothing is kept; a killer that is no actor leaves no type.
    Player* ordinary = hero(14.0f, 1, false);
    ordinary->onKilled(hound, hound, true, nullptr);
    EXPECT_EQ(list->count(), 1);
    Player* fallen = hero(18.0f);
    fallen->onKilled(ordinary, ordinary, true, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->getKillerType(1), nullptr);
}

TEST_F(PersistentPlayerListTest, AHeroIsPickedByDifficultyOnlyWhenItLeftSomethingToTake)
{
    // Difficulties 1, 2 and 3 by level; the second hero keeps nothing worth
    // taking (the warden's own things are all common).
    for (int level = 0; level < 3; ++level) {
        Player* player = hero(10.0f + 3.0f * float(level), level);
        ASSERT_NE(player, nullptr);
        // Lands in the slot that already holds the rare sword and replaces it, so this hero has
        // nothing above uncommon outside the main group.
        if (level == 1)
            give(player, "Sword2-Fine", bag, 5, ItemRarity::Uncommon);
        list->addFallenPlayer(player, nullptr);
    }
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(list->getEntry(1)->deathLevelDifficulty, 2);
    // Repeated because the pick may vary from call to call. Between 1 and 2 only the first hero
    // fits, as the second is of difficulty 2 but has nothing to take. In the wide range both the
    // first and the third are allowed, but neither is required to turn up.
    for (int i = 0; i < 40; ++i) {
        const int pick = list->pickFallenPlayer(1, 2);
        EXPECT_EQ(pick, 0);
        const int wide = list->pickFallenPlayer(0, 10);
        EXPECT_TRUE(wide == 0 || wide == 2) << wide;
    }
    EXPECT_EQ(list->pickFallenPlayer(2, 2), -1) << "the hero with only common things is never picked";
    EXPECT_EQ(list->pickFallenPlayer(7, 9), -1);

    // Looking at the items leaves them; taking them empties the hero.
    const std::vector<std::string> before = itemsOf(*list->getEntry(2));
    Array<ItemBase*> seen;
    // Five are asked for and only the sword comes. The satchel from the main group is not offered,
    // which is also why a hero left with only such things is never picked.
    list->takeItems(2, 5, false, seen);
    ASSERT_EQ(seen.count(), 1);
    EXPECT_EQ(seen[0]->getEntryName(), "Sword2-Fine");
    EXPECT_EQ(itemsOf(*list->getEntry(2)), before);
    Array<ItemBase*> taken;
    list->takeItems(2, 1, true, taken);
    ASSERT_EQ(taken.count(), 1);
    // Looking hands out the list's own pointers, so the item seen earlier is the very one now
    // taken. Once taken it belongs to the caller, hence the delete at the end; items merely looked
    // at must not be deleted.
    EXPECT_EQ(taken[0], seen[0]);
    EXPECT_EQ(list->pickFallenPlayer(3, 3), -1) << "nothing left to take";
    delete taken[0];
}

TEST_F(PersistentPlayerListTest, TheListComesBackFromItsFile)
{
    Actor* hound = spawnActor("MonsterFenHound", 1, 30.0f, 10.0f);
    Player* first = hero(10.0f, 2);
    first->name = "Tamsin";
    list->addFallenPlayer(first, hound);
    Player* second = hero(14.0f);
    second->name = "Odo";
    second->setStat(CharacterStat::Money, 77);
    list->addFallenPlayer(second, nullptr);
    ASSERT_TRUE(list->save());
    // Kept to compare with the file written after loading.
    const std::vector<char> saved = fileBytes();
    ASSERT_FALSE(saved.empty());

    // The two heroes are still in memory, so a count of 2 and not 4 shows that loading replaces
    // the list instead of adding to it.
    ASSERT_TRUE(list->load());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->getName(0), "Tamsin");
    EXPECT_EQ(list->getKillerType(0), hound->getMonsterType());
    EXPECT_EQ(list->getName(1), "Odo");
    EXPECT_EQ(list->getEntry(1)->money, 77);
    EXPECT_EQ(list->getKillerType(1), nullptr) << "no killer is saved as an empty name";
    EXPECT_NE(itemsOf(*list->getEntry(0)), std::vector<std::string>());
    ASSERT_TRUE(list->save());
    // Comparing all bytes also covers fields not checked one by one above: a value lost or changed
    // in loading would be written differently.
    EXPECT_EQ(fileBytes(), saved) << "a loaded list saves the same bytes";

    // Without a file the list is empty, and that is no refusal.
    std::filesystem::remove(filePath());
    EXPECT_TRUE(list->load());
    EXPECT_EQ(list->count(), 0);
}

TEST_F(PersistentPlayerListTest, NewerDamagedAndHostileFilesAreRefusedAndNeverSavedOver)
{
    list->addFallenPlayer(hero(10.0f), nullptr);
    list->addFallenPlayer(hero(14.0f), nullptr);
    ASSERT_TRUE(list->save());
    // A sound file with two heroes, from which every damaged one below is made.
    const std::vector<char> good = fileBytes();

    // Overwrites four bytes of a copy, lowest byte first. The cast to unsigned makes the shifts
    // well defined for negative values: -1 becomes four bytes of ff, and 1 << 28 becomes 00 00 00
    // 10.
    auto withInt = [&](size_t at, int32_t value) {
        std::vector<char> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((uint32_t(value) >> (8 * i)) & 0xff);
        return bytes;
    };
    // The version lies at offset 0 and the count of heroes at offset 4. The file holds two, so a
    // count of 3 asks for one hero more than there are bytes for, and two bytes are only half a
    // version.
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"a newer version", withInt(0, PersistentPlayerList::fileVersion + 1)},
        {"a negative version", withInt(0, -5)},
        {"a count larger than the bytes", withInt(4, 1 << 28)},
        {"a negative count", withInt(4, -1)},
        {"a count one too many", withInt(4, 3)},
        {"cut in the middle", std::vector<char>(good.begin(), good.begin() + long(good.size() / 2))},
        {"no version at all", std::vector<char>(good.begin(), good.begin() + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes);
        // Made anew for each case, so the error found below was logged by this load and not by an
        // earlier one.
        CapturedLog log;
        EXPECT_FALSE(list->load());
        // The list held heroes before the load, so 0 shows that a refusal empties it and keeps
        // neither the old heroes nor a half-read one.
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(log.errors().empty());
        EXPECT_TRUE(list->isFileRefused());
        // Gives the list something worth saving, so that save has to turn down a filled list and
        // not merely an empty one.
        list->addFallenPlayer(hero(20.0f), nullptr);
        EXPECT_FALSE(list->save()) << "the refused file is kept";
        EXPECT_EQ(fileBytes(), c.bytes);
    }

    // Every shorter file and garbage of every kind is refused or read, never trusted further.
    CapturedLog quiet;
    // Tries every proper beginning of the file, from no bytes to all but the last. One missing
    // byte must refuse the whole list, even when the first hero could be read in full.
    for (size_t length = 0; length < good.size(); ++length) {
        PackedData stream;
        stream.writeBytes(good.data(), int(length));
        // Reading starts at the current position, which is at the end after writing.
        stream.rewind();
        EXPECT_FALSE(list->read(stream, "cut.pwl")) << length;
        EXPECT_EQ(list->count(), 0);
    }
    // A fixed seed on stream 1, the stream both draws below use, gives the same damage in every
    // run, so a failing round can be repeated.
    Random::seed(1, 99u);
    for (int round = 0; round < 200; ++round) {
        std::vector<char> bytes = good;
        for (int flips = 0; flips < 4; ++flips)
            bytes[size_t(Random::getInt(int(bytes.size()), 1))] = char(Random::getUInt(1) & 0xff);
        PackedData stream;
        stream.writeBytes(bytes.data(), int(bytes.size()));
        stream.rewind();
        // Four changed bytes may hit only a name or a number, or leave a byte as it was, so either
        // result is allowed. A list that is read can hold no more than the two heroes the bytes
        // have room for, and a refused one must be empty.
        if (list->read(stream, "noise.pwl"))
            EXPECT_LE(list->count(), 2);
        else
            EXPECT_EQ(list->count(), 0);
    }
}

}  // namespace
}  // namespace quellmoor_test
