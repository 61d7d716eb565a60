// The world file: a world saved and loaded into a fresh game is the same
// world, older files are read by their version, and damaged or hostile files
// are refused or read safely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "entities/StatusEffect.h"
#include "foundation/FileSystem.h"
#include "game/WorldFileName.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/WorldFileSupport.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {
namespace {

// The outbox of a game whose first local client plays one entity.
class LocalOutbox : public SimOutbox {
public:
    int getLocalPlayerIndex() const override { return local; }
    // Minus one means that no local client plays anything. While it stands, saveWorld refuses, so
    // a test that saves has to call addLocalPlayer first.
    int local = -1;
};

// The actor fixture's game over a world generated from the starter content
// (the fake world still answers the spatial questions), saving into a
// temporary user folder.
class WorldFileTest : public ActorFixture {
protected:
    // Two minor enhancements that common monsters draw and keep in the world file.
    std::string extraEntries() const override
    {
        std::string entries;
        // Save 1 and Forever 1 are what the enhancement test relies on: it lists just the effects
        // that are marked Save and have not ended.
        for (const char* name : {"EnhancementTestHardy", "EnhancementTestSwift"})
            entries += std::string(name) +
                       "\n{\n    Base StatusEffectCommon\n    Type MonsterEnhancement\n    EnhancementType Minor\n"
                       "    EffectType OnlyOne\n    Forever 1\n    Save 1\n    SpawnChance 1\n    MinLevel 1\n"
                       "    MaxLevel 105\n    StatChangeMaxHealth 5\n}\n";
        // Two world modifiers that raise item prices, one allowed once, one twice.
        entries += "WorldModifierTestDear\n{\n    Type WorldModifier\n    ItemPriceMult 2\n}\n";
        // The factors multiply, so two kept copies of this one raise prices by 3 * 3 = 9, and
        // together with the first modifier by 18. The modifier tests read the number of applied
        // copies from that product.
        entries += "WorldModifierTestTwice\n{\n    Type WorldModifier\n    MaxCopiesOfSelf 2\n    ItemPriceMult 3\n}\n";
        return entries;
    }

    // The temporary user folder has to be installed before anything saves or loads, and the outbox
    // set before play begins. World generation comes last because it needs both the game and the
    // World singleton.
    void SetUp() override
    {
        ActorFixture::SetUp();
        // Stops here if no temporary folder could be made, before a file system is installed on an
        // empty path.
        ASSERT_FALSE(folder.path().empty());
        installUserFolderFileSystem(folder.path());
        World::create();
        game->setOutbox(&local);
        ASSERT_TRUE(generateWorld());
    }

    // The game goes first, while the world and the file system beneath it still exist. The base
    // fixture is torn down last, after everything that SetUp built on top of it.
    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    // Returns false without marking the world as created when generation fails. The mark set at
    // the end is one of the two things saveWorld asks for; the other is a local player.
    bool generateWorld()
    {
        if (!generateSmallWorld(*game))
            return false;
        // Gates and stashes stand as a new world has them; a load places them afresh.
        game->getWorldCreation().placeGates();
        game->getWorldCreation().placeStashes();
        game->setWorldCreated(true);
        return true;
    }

    // The save and load of a fresh game, as a new run of the program has it.
    void restartGame()
    {
        // Game is a singleton made anew, so the fixture's pointer, the outbox and the fake world
        // must be handed over again, and Entity pointers taken before this call are dead. The
        // World is emptied but not generated: a load has to rebuild it from the file. The new game
        // is not marked as created either, so a test calls setWorldCreated before it saves again.
        Game::destroy();
        World::instance()->reset();
        Game::create();
        game = Game::instance();
        game->setOutbox(&local);
        game->setWorld(&world);
    }

    // Joins a player and tells the outbox its entity number, which makes it the local one. After
    // restartGame the outbox still holds the old number, so a test calls this again before the
    // next save. If the join fails, the result is null and the outbox is left as it was.
    Player* addLocalPlayer()
    {
        Player* player = joinPlayer("ClassWarden", 20.0f, 20.0f);
        if (player)
            local.local = player->entityNumber;
        return player;
    }

    // Builds the path by hand and not through worldFileName, so the tests check independently
    // where a save lands: "Tamsin" gives chars/Tamsin.wld inside the temporary folder.
    std::string filePath(const char* name) const { return folder / ("chars/" + std::string(name) + ".wld"); }
    std::string readBytes(const char* name) const
    {
        // A file that cannot be opened reads as an empty string, the same as an empty file. That
        // is why tests assert that the first bytes are not empty before they compare anything with
        // them.
        std::ifstream in(filePath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Puts an item on the ground of level 1. Once the ground entity exists it holds the item; if
    // it could not be made, the item is still ours and is deleted here. Null means that either
    // step failed.
    ItemGround* dropItem(const char* entryName, float x, float y)
    {
        Item* item = Item::createFromEntry(Database::instance()->getEntry(entryName));
        if (!item)
            return nullptr;
        ItemGround* ground = ItemGround::create(Position(1, Vector2(x, y)), item, true, false, false, false);
        if (!ground)
            delete item;
        else
            ground->setModel("Items/sword");
        return ground;
    }

    // What the test compares of every entity in the table: those the file
    // keeps in slot order with their numbers, then those a load makes afresh
    // (gates, stashes), which take whatever slots are free.
    std::string describeEntities() const
    {
        std::string out;
        std::string remade;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            // Players are left out because they join anew and do not come from the world file.
            // Entities attached to another are left out as well, so the text covers what stands in
            // the world by itself.
            if (!e || e->kind() == NetworkObjectType::Player || e->getAttachParent())
                continue;
            // Positions are rounded to two decimals, so the text shows a misplaced entity but no
            // tiny float difference. Exact values are the business of the byte comparison between
            // two saves.
            std::string line = formatString("%s %d %.2f %.2f f%d h%d", e->getEntryName().c_str(), e->position.level,
                                            e->position.x, e->position.y, e->facing, e->health);
            if (auto* ground = dynamic_cast<ItemGround*>(e); ground && ground->getItem())
                line += formatString(" item %s x%d", ground->getItem()->getEntryName().c_str(),
                                     ground->getItem()->count);
            // Kept entities carry their slot number in the text, so a load that puts one into
            // another slot makes the descriptions differ. Remade ones are listed without it and
            // after the rest.
            if (e->shouldSave())
                out += formatString("%d ", i) + line + "\n";
            else
                remade += line + "\n";
        }
        return out + remade;
    }

    filetest::TempFolder folder;
    LocalOutbox local;
};

// Gives the world state values that a fresh game would not have, saves, restarts, loads and checks
// them one by one. Then it saves once more: equal bytes also cover fields that are written but
// have no check of their own here.
TEST_F(WorldFileTest, ALoadedWorldIsTheSavedOneAndSavesToTheSameBytes)
{
    // Places at cell centres, where the spawning system puts monsters.
    Actor* hound = spawnActor("MonsterFenHound", 3, 12.5f, 12.5f);
    Actor* whelp = spawnActor("MonsterFenHoundWhelp", 2, 30.5f, 14.5f);
    Actor* trader = spawnActor("MonsterPeatTrader", 1, 40.5f, 40.5f);
    ASSERT_TRUE(hound && whelp && trader);
    // A lowered health shows in describeEntities, so an actor that came back with its health
    // restored would be noticed.
    whelp->health = 5;
    ASSERT_NE(dropItem("Sword1-Crude", 24.0f, 24.0f), nullptr);
    ASSERT_NE(dropItem("FoodBread", 28.0f, 24.0f), nullptr);
    Player* player = addLocalPlayer();
    ASSERT_NE(player, nullptr);

    GameLevelData* level = game->getLevelData(1);
    ASSERT_NE(level, nullptr);
    level->initialise();
    // The three block sets get different bits, 3, 4 and 5, so a reader that swapped two of them
    // would fail the checks after the load.
    level->spawnedBlocks.set(3);
    level->fixedSpawnBlocks.set(4);
    level->spawnedBeforeBlocks.set(5);
    level->keptBlockCount = 2;
    level->cleared = true;
    game->queueRespawn(*level, Position(1, Vector2(10.0f, 10.0f)), 30.0f, false);
    game->clock.time = Time(2, 3, 4, 5.5f);
    // 13.25 and the 5.5 seconds above have exact binary forms, so the checks after the load can
    // compare with plain equality.
    game->clock.timeOfDay = 13.25;
    game->day = 77;
    game->adventureBegun = true;
    game->victory.adventureWon = true;
    game->victory.unlocks.push_back("UnlockFen");
    // Two players with different numbers and opposite flags, so that both the order and the flag
    // of each entry can be seen after the load.
    game->uniquePlayers.push_back({77u, true});
    game->uniquePlayers.push_back({12u, false});
    // Two slots with just the first filled: the file must carry a reference to an entity as well
    // as an empty slot.
    game->townNpcs.resize(2);
    game->townNpcs[0] = trader;
    game->victory.toughestKillName = "Fen Hound";
    game->victory.toughestKillScore = 40;
    game->victory.questsSolved = 3;
    const std::string entitiesBefore = describeEntities();
    // The number is copied now because restartGame destroys the trader, and the pointer must not
    // be used after that.
    const int traderNumber = trader->entityNumber;

    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes("Tamsin");
    ASSERT_FALSE(first.empty());
    // No temporary file may stay behind beside the finished save.
    EXPECT_FALSE(std::filesystem::exists(filePath("Tamsin") + ".tmp"));

    restartGame();
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_EQ(game->getLevelRecordCount(), World::instance()->getLevelCount());
    GameLevelData* loaded = game->getLevelData(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->spawnedBlocks.test(3));
    EXPECT_FALSE(loaded->spawnedBlocks.test(2));
    EXPECT_TRUE(loaded->fixedSpawnBlocks.test(4));
    EXPECT_TRUE(loaded->spawnedBeforeBlocks.test(5));
    EXPECT_EQ(loaded->keptBlockCount, 2);
    EXPECT_TRUE(loaded->cleared);
    ASSERT_EQ(loaded->pendingRespawns.count(), 1);
    // Checked loosely, as time left above zero. How much of the 30 is left is held by the byte
    // comparison at the end.
    EXPECT_GT(loaded->pendingRespawns[0].timer.getRemaining(), 0.0f);
    EXPECT_TRUE(game->clock.time == Time(2, 3, 4, 5.5f));
    EXPECT_EQ(game->clock.timeOfDay, 13.25);
    EXPECT_EQ(game->day, 77);
    EXPECT_TRUE(game->adventureBegun && game->victory.adventureWon);
    EXPECT_FALSE(game->victory.adventureLost || game->victory.adventureOver);
    EXPECT_EQ(game->victory.unlocks, Array<String>{"UnlockFen"});
    ASSERT_EQ(game->uniquePlayers.count(), 2);
    EXPECT_EQ(game->uniquePlayers[1].id, 12u);
    EXPECT_FALSE(game->uniquePlayers[1].active);
    EXPECT_EQ(game->victory.toughestKillName, "Fen Hound");
    EXPECT_EQ(game->victory.questsSolved, 3);
    EXPECT_TRUE(describeEntities() == entitiesBefore) << describeEntities() << "\nwas\n" << entitiesBefore;
    // Guards the comparison above: without an item in the text, it would say nothing about what
    // lies on the ground.
    EXPECT_NE(entitiesBefore.find("item Sword1-Crude"), std::string::npos);
    ASSERT_EQ(game->townNpcs.count(), 2);
    ASSERT_NE(game->townNpcs[0].get(), nullptr);
    // A loaded entity remembers in savedNumber the number it had when it was saved. That links the
    // slot in the file to the right actor.
    EXPECT_EQ(game->townNpcs[0].get()->savedNumber, traderNumber);
    EXPECT_EQ(game->townNpcs[1].get(), nullptr);

    // The same player joins the loaded world, which then saves to the same bytes.
    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string second = readBytes("Tamsin");
    // The form with four iterators stops at the end of the shorter string, so it may be used when
    // the sizes differ. The offset it finds is printed to lead to the field that changed.
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_TRUE(second == first) << "sizes " << first.size() << " and " << second.size() << ", first difference at "
                                 << (differ.first - first.begin());
    // The second save replaced an existing file, and no backup copy may be left behind by that
    // either.
    EXPECT_FALSE(std::filesystem::exists(filePath("Tamsin") + ".bak"));
}

// Creating a monster draws enhancements for it. A load also has to make monsters, but it must take
// their effects from the file and draw none on top, so the effects of each actor are compared
// before and after.
TEST_F(WorldFileTest, LoadedMonstersKeepTheirEnhancementsAndDrawNoNewOnes)
{
    // Lists what the file is expected to keep of an actor: effects marked Save that have not
    // ended. Others may differ after a load without failing the test.
    auto savedEffects = [](Actor* actor) {
        std::string names;
        for (const StatusEffect* effect : actor->getStatusEffectList())
            if (!effect->isEnded() && effect->Save)
                names += std::string(effect->getEntryName().c_str()) + " ";
        return names;
    };
    std::string before;
    for (int i = 0; i < 6; ++i) {
        SpawnedMonster* made = SpawnSystem::instance()->createMonster(type("MonsterFenHoundWhelp"),
                                                                      MonsterRarity::Common, 2, false, false, false);
        Actor* actor = SpawnedMonster::actorOf(made);
        ASSERT_NE(actor, nullptr);
        // The six whelps stand six cells apart, at x from 10.5 to 40.5, so that none is placed on
        // another.
        ASSERT_TRUE(actor->placeInWorld(Position(1, Vector2(10.5f + 6.0f * float(i), 30.5f)), false));
        before += savedEffects(actor) + "\n";
    }
    // Without this check the test would also pass when no monster had drawn anything, since two
    // lists of empty lines are equal.
    ASSERT_NE(before.find("EnhancementTest"), std::string::npos) << "each common monster draws one";
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes("Tamsin");

    restartGame();
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    std::string after;
    // No player has joined the restarted game yet, so the actors found are the loaded whelps. Slot
    // order must match the order in which they were spawned, as the two texts are compared as a
    // whole.
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Actor* actor = Actor::cast(game->getEntityTable().get(i)))
            after += savedEffects(actor) + "\n";
    EXPECT_EQ(after, before);
    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    EXPECT_TRUE(readBytes("Tamsin") == first);
}

// Takes away one condition at a time: first a created world without a local player, then a local
// player without a created world. Either lack alone must refuse the save and leave no file.
TEST_F(WorldFileTest, NothingIsSavedWithoutAWorldOrALocalPlayer)
{
    EXPECT_FALSE(game->worldFile.saveWorld("Tamsin")) << "no local player";
    ASSERT_NE(addLocalPlayer(), nullptr);
    game->setWorldCreated(false);
    EXPECT_FALSE(game->worldFile.saveWorld("Tamsin")) << "no world";
    EXPECT_FALSE(std::filesystem::exists(filePath("Tamsin")));
}

TEST_F(WorldFileTest, TheFileNameNeverLeavesTheUsersFolder)
{
    // An empty file name stands for a refused name. A name with a separator or a control character
    // is refused as a whole and not cut down to its harmless part: "a/b\c" gives nothing, not
    // "abc".
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"Tamsin", "chars/Tamsin.wld"},
        {"../../etc/passwd", ""},
        {"a/b\\c", ""},
        {"..", ""},
        {"/", ""},
        {"", ""},
        {"bad\nname", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(worldFileName(c.name), c.file) << c.name;
    // With a world and a local player in place, the name is what is left to refuse the save below.
    ASSERT_NE(addLocalPlayer(), nullptr);
    EXPECT_FALSE(game->worldFile.saveWorld(".."));
    EXPECT_FALSE(game->worldFile.loadWorld("../x"));
}

// If forbidden characters were dropped from a name, "Tam/sin" would become "Tamsin" and its save
// would land on another player's file. Each such name must be refused with a warning, and the
// bytes of the existing file must stay the same.
TEST_F(WorldFileTest, NamesThatCleaningWouldChangeNeverSaveOverAnotherPlayersWorld)
{
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string tamsins = readBytes("Tamsin");
    ASSERT_FALSE(tamsins.empty());
    // The changed day makes the state differ from what was saved, so a save that did reach the
    // file would show in its bytes.
    game->day = 901;  // another world's state, which must not land in Tamsin's file
    for (const char* name : {"Tam/sin", "Tam.sin", "Tam\\sin", "Tam:sin", "Tam*sin", "Tam?sin", "Tam<sin", "Tam>sin",
                             "Tam|sin", "Tam\"sin", "Tamsin."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(worldFileName(name), "") << "no file is named after it";
        // A new capture for each name, so a warning about one name cannot count for the next.
        CapturedLog log;
        EXPECT_FALSE(game->worldFile.saveWorld(name));
        EXPECT_FALSE(log.warnings().empty()) << "the refusal is said";
        EXPECT_TRUE(readBytes("Tamsin") == tamsins) << "Tamsin's world is as it was";
    }
}

// Having no saved world yet is an ordinary case: the load returns false but logs no error, and no
// entity is made.
TEST_F(WorldFileTest, AMissingFileLeavesTheGameEmptyAndSilent)
{
    restartGame();
    CapturedLog log;
    EXPECT_FALSE(game->worldFile.loadWorld("Nobody"));
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(game->getEntityTable().count(), 0);
}

// A saved world of the fixture with one actor and one item, as a stream.
class WorldFileVersionTest : public WorldFileTest {
protected:
    // Writes the fixture's world straight into memory, without a file name and without a local
    // player. A function that returns a value cannot use ASSERT_TRUE, hence EXPECT_TRUE.
    PackedData saved()
    {
        PackedData out;
        EXPECT_TRUE(game->worldFile.writeWorld(out));
        return out;
    }

    // Reads from the start of the stream whatever was written to it before. The name is there for
    // the log: the test of newer files looks for it in the error.
    bool read(PackedData& stream)
    {
        stream.rewind();
        return game->worldFile.readWorld(stream, "test.wld");
    }

    // A file of an older version: the header, the level records, then the
    // rest with the fields of that version.
    // Shape of the level records a file may hold: more records than the
    // world has levels, and block sets of another length.
    int extraLevelRecords = 0;
    // Added to the length of each block set in the file: 5 makes the sets five bits too long, -3
    // three too short.
    int blockSetChange = 0;

public:
    // The other fields a test may set; the defaults are a good file's.
    std::string adventureName = "World";
    std::string sizeName = "Standard";
    int levelOffset = 0;
    int keptBlocks = -1;  // -1: each record keeps its index
    Time clock = Time(1, 2, 3, 4.0f);
    std::vector<std::string> unlockNames;
    std::vector<std::string> modifierNames;
    // Each slot holds the saved number of the entity that fills it; -1 names none, so the slot
    // loads as empty.
    std::vector<int32_t> npcSlots = {-1};
    // Entity records after the optional ground item, each with its true flag.
    std::function<void(PackedData&)> moreEntities;

    // Puts back the fields declared above for tests whose cases each change a different one. The
    // number of extra level records and the change of the block sets are not touched here; the
    // test that uses them sets both in each round.
    void resetShape()
    {
        adventureName = "World";
        sizeName = "Standard";
        levelOffset = 0;
        keptBlocks = -1;
        clock = Time(1, 2, 3, 4.0f);
        unlockNames.clear();
        modifierNames.clear();
        npcSlots = {-1};
        moreEntities = nullptr;
    }

protected:
    // Writes a file of the given version field by field, in the order the reader expects; a field
    // that came with a later version is written just from that version on. As a side effect it
    // resets and generates the World singleton to learn the level count. When the file form gains
    // a field, it needs its own version condition here at the right place.
    void writeOldFile(PackedData& out, int version, bool withEntity,
                      const Position& entityPlace = Position(1, Vector2(24.0f, 24.0f)))
    {
        World* levels = World::instance();
        out.writeInt(version);
        out.writeString(adventureName.c_str());
        out.writeInt(1);
        out.writeUInt(4711u);
        if (version >= 62)
            out.writeInt(levelOffset);
        if (version >= 95)
            out.writeInt(1);
        if (version >= 97)
            out.writeString(sizeName.c_str());
        // The world such a file rebuilds, whose level count older files imply.
        levels->reset();
        // The same seed as in the header above, so the reader generates the same world and arrives
        // at the same number of levels.
        levels->setSeed(4711u);
        ASSERT_TRUE(
            levels->generate("World", 1, 0, version >= 97 ? String(sizeName.c_str()) : "", version >= 95 ? 1 : 0));
        // Generation above is given the name "World" even when the header holds an unknown
        // adventure, since that is what the reader falls back to. The count therefore fits the
        // world that is read.
        const int levelCount = levels->getLevelCount() + extraLevelRecords;
        if (version >= 70)
            out.writeInt(levelCount);
        GameRules* r = GameRules::instance();
        BitArray blocks;
        // Bit 1 and the last bit are set. Bit 1 shows that a set was read at all, the last one
        // shows what became of a set whose length does not fit.
        blocks.resize(r->blocksPerLevelX * r->blocksPerLevelY + blockSetChange);
        blocks.set(1);
        blocks.set(blocks.size() - 1);
        for (int i = 0; i < levelCount; ++i) {
            out.writeBoolArray(blocks);
            // With the default the record of level 2 holds 2, which the version test expects
            // there. A reader that mixed up the records would show another number.
            out.writeInt(keptBlocks == -1 ? i : keptBlocks);
            if (version >= 98)
                out.writeBool(true);
            // The sets that came with versions 99 and 100 carry the same bits as the first one, so
            // it is their presence that is tested and not their difference.
            if (version >= 99)
                out.writeBoolArray(blocks);
            if (version >= 100)
                out.writeBoolArray(blocks);
            if (version >= 61)
                out.writeInt(0);
        }
        clock.writePackedData(out);
        out.writeDouble(6.5);
        // Files below version 90 hold no day. The table in the version test expects 180 for them
        // and this 45 from version 90 on.
        if (version >= 90)
            out.writeInt(45);
        out.writeBool(true);
        out.writeBool(false);
        if (version >= 72)
            out.writeBool(true);
        // Two flags came with version 65. They are written as false and true, and the table
        // expects adventureLost to be true from that version on.
        if (version >= 65) {
            out.writeBool(false);
            out.writeBool(true);
        }
        out.writeUInt(0);  // factions
        out.writeInt(0);   // weather fronts
        out.writeCount(uint32_t(unlockNames.size()));
        for (const std::string& name : unlockNames)
            out.writeString(name.c_str());
        out.writeInt(int(modifierNames.size()));
        for (const std::string& name : modifierNames)
            out.writeString(name.c_str());
        if (withEntity) {
            out.writeBool(true);
            writePlaceRecord(out, version, entityPlace);
        }
        if (moreEntities)
            moreEntities(out);
        // Each entity record follows a true flag, and this false flag ends the list. There is no
        // count, so the reader knows where the list ends from the flags alone.
        out.writeBool(false);
        out.writeInt(int(npcSlots.size()));
        for (int32_t number : npcSlots)
            out.writeInt(number);
        if (version >= 89)
            out.writeBool(false);
        out.writeUInt(0);  // quests
        // One player with the number 9, which is why the table expects one unique player from
        // version 80 on and none before.
        if (version >= 80) {
            out.writeUInt(1);
            out.writeUInt(9u);
            out.writeBool(true);
        }
        if (version >= 83) {
            out.writeInt(7);
            out.writeString("Reeds");
            out.writeInt(8);
            out.writeString("Hound");
            // The last numbers of the file run from 1 to 4, and questsSolved must read 1. Because
            // they stand at the very end, many tests use that value to show that everything before
            // them was read in place.
            for (int i = 0; i < 4; ++i)
                out.writeInt(i + 1);
        }
    }

    // The frame of a ground item, then the item when the version stores one.
    static void writePlaceRecord(PackedData& out, int version, const Position& place)
    {
        // Writes the record without the true flag before it; writeOldFile puts that in front. The
        // order is level, x, y, facing, model and entry, as in writeFrame below.
        out.writeInt(place.level);
        out.writeFloat(place.x);
        out.writeFloat(place.y);
        out.writeInt(2);
        out.writeString("Items/sword");
        out.writeString("Sword1-Crude");
        // The saved number 33 is what the version test looks for in savedNumber. It is written for
        // versions above 53, the item itself for versions above 55.
        if (version > 53)
            out.writeInt(33);
        if (version > 55) {
            Item* item = Item::createFromEntry(Database::instance()->getEntry("Sword1-Crude"));
            item->write(out, true);
            delete item;
        }
    }
};

// Each column of the table changes at the version that brought its field, and versions on both
// sides of a change are listed: 64 and 65 for adventureLost, 71 and 72 for townSavedGiven, 89 and
// 90 for the day. A field the file lacks must get the value of its column, not whatever bytes come
// next.
TEST_F(WorldFileVersionTest, OlderFilesReadTheFieldsOfTheirVersion)
{
    struct Case {
        int version;
        int day;
        bool townSaved;
        bool lost;
        bool cleared;
        bool fixedSpawn;
        int uniquePlayers;
        int questsSolved;
    } cases[] = {
        {61, 180, false, false, false, false, 0, 0}, {64, 180, false, false, false, false, 0, 0},
        {65, 180, false, true, false, false, 0, 0},  {71, 180, false, true, false, false, 0, 0},
        {72, 180, true, true, false, false, 0, 0},   {80, 180, true, true, false, false, 1, 0},
        {83, 180, true, true, false, false, 1, 1},   {89, 180, true, true, false, false, 1, 1},
        {90, 45, true, true, false, false, 1, 1},    {98, 45, true, true, true, false, 1, 1},
        {101, 45, true, true, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        restartGame();
        PackedData file;
        // An item record is only written in this program's form, so the
        // entity frame is pinned with the current version.
        const bool withEntity = c.version == GameRules::saveFormatVersion;
        // The table has to hold a case for the current version. Otherwise no file gets an entity,
        // and the checks after the continue below are not reached.
        writeOldFile(file, c.version, withEntity);
        ASSERT_TRUE(read(file));
        EXPECT_EQ(game->day, c.day);
        EXPECT_EQ(game->victory.townSavedGiven, c.townSaved);
        EXPECT_EQ(game->victory.adventureLost, c.lost);
        EXPECT_TRUE(game->adventureBegun);
        GameLevelData* level = game->getLevelData(2);
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(level->spawnedBlocks.test(1));
        // The record of level 2 was written with its own index, so 2 also proves that older
        // versions find the right record, even those below 70 that store no level count.
        EXPECT_EQ(level->keptBlockCount, 2);
        EXPECT_EQ(level->cleared, c.cleared);
        EXPECT_EQ(level->fixedSpawnBlocks.test(1), c.fixedSpawn);
        EXPECT_EQ(game->uniquePlayers.count(), c.uniquePlayers);
        EXPECT_EQ(game->victory.questsSolved, c.questsSolved);
        EXPECT_EQ(game->townNpcs.count(), 1);
        EXPECT_EQ(game->townNpcs[0].get(), nullptr) << "an empty slot finds no entity";
        if (!withEntity)
            continue;
        ItemGround* ground = nullptr;
        for (int i = 0; i < Game::maxEntities && !ground; ++i)
            ground = dynamic_cast<ItemGround*>(game->getEntityTable().get(i));
        ASSERT_NE(ground, nullptr);
        // 33 is the number that writePlaceRecord puts into the frame.
        EXPECT_EQ(ground->savedNumber, 33);
        ASSERT_NE(ground->getItem(), nullptr);
        EXPECT_EQ(ground->getItem()->getEntryName(), "Sword1-Crude");
    }
}

TEST_F(WorldFileVersionTest, ANewerFileIsRefusedAndTheProgramGoesOn)
{
    // 102 is the first number past the current 101, and INT32_MAX is the largest that the field
    // can hold.
    for (int version : {102, 200, INT32_MAX}) {
        restartGame();
        PackedData file;
        writeOldFile(file, 101, false);
        PackedData newer;
        newer.writeInt(version);
        // Copies the sound body from offset 4, just behind its own version number. The two files
        // differ in the version alone, so the refusal can have no other cause.
        newer.append(file, 4);
        CapturedLog log;
        EXPECT_FALSE(read(newer));
        ASSERT_EQ(log.errors().count(), 1);
        EXPECT_NE(std::string(log.errors()[0].c_str()).find("newer version than the game: test.wld"),
                  std::string::npos);
        EXPECT_EQ(game->getEntityTable().count(), 0);
    }
}

// A file this program cannot read may still be good for a newer one. After the failed load, a save
// under the same name must therefore be refused and the bytes on disk kept.
TEST_F(WorldFileVersionTest, AFileThatCouldNotBeReadIsNeverSavedOver)
{
    PackedData file;
    writeOldFile(file, 101, false);
    PackedData newer;
    newer.writeInt(150);
    newer.append(file, 4);
    // The file is placed directly through the file system, because saveWorld would write the
    // current version.
    ASSERT_TRUE(FileSystem::instance()->savePackedData("chars/Tamsin.wld", DirWritableUser, newer));
    const std::string before = readBytes("Tamsin");
    ASSERT_FALSE(before.empty());

    CapturedLog log;
    EXPECT_FALSE(game->worldFile.loadWorld("Tamsin"));
    // The program goes on with a new world, which is not saved over the newer one.
    ASSERT_TRUE(generateWorld());
    // A created world and a local player are both there now, so the refusal that follows comes
    // from the failed load and not from a missing condition. The game is not restarted in between.
    ASSERT_NE(addLocalPlayer(), nullptr);
    EXPECT_FALSE(game->worldFile.saveWorld("Tamsin"));
    EXPECT_TRUE(readBytes("Tamsin") == before);
    EXPECT_TRUE(game->worldFile.saveWorld("Wren")) << "another name saves as usual";
}

TEST_F(WorldFileVersionTest, DamagedFilesAreRefusedOrReadSafely)
{
    ASSERT_NE(dropItem("Sword1-Crude", 24.0f, 24.0f), nullptr);
    ASSERT_NE(spawnActor("MonsterFenHound", 3, 12.0f, 12.0f), nullptr);
    // A real saved world with one item and one monster is the base for all damage below, so each
    // case differs from a good file in just one respect.
    PackedData good = saved();
    const std::string bytes(reinterpret_cast<const char*>(good.getData()), size_t(good.size()));
    // Returns a copy with the four bytes at an offset replaced by a number in the machine's own
    // byte order. The good bytes stay untouched for the next case.
    auto patched = [&](size_t at, int32_t value) {
        std::string copy = bytes;
        std::memcpy(copy.data() + at, &value, 4);
        return copy;
    };
    // Offset of the level count: version, "World\0", difficulty, seed, offset, expansion, "Standard\0".
    const size_t levelCountAt = 4 + 6 + 4 + 4 + 4 + 4 + 9;
    // The offsets add up to 35 for the level count. The difficulty stands at 4 + 6 = 10, behind
    // the version and "World" with its closing zero, so a cut at 12 falls in the middle of it, and
    // the last case overwrites it with 9.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"empty", std::string()},
        {"only the version", bytes.substr(0, 4)},
        {"cut in the header", bytes.substr(0, 12)},
        {"cut in the levels", bytes.substr(0, levelCountAt + 40)},
        {"cut in the entities", bytes.substr(0, bytes.size() - 120)},
        {"cut before the record", bytes.substr(0, bytes.size() - 10)},
        {"negative version", patched(0, -5)},
        {"huge level count", patched(levelCountAt, 0x7fffffff)},
        {"negative level count", patched(levelCountAt, -1)},
        {"impossible difficulty", patched(10, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartGame();
        PackedData file;
        file.writeBytes(c.data.data(), int(c.data.size()));
        CapturedLog log;
        // A refused file must leave nothing half loaded, neither entities nor level records, even
        // when the damage comes late, as in the cuts near the end.
        EXPECT_FALSE(read(file));
        EXPECT_EQ(game->getEntityTable().count(), 0);
        EXPECT_EQ(game->getLevelRecordCount(), 0);
    }
    // The undamaged file still reads.
    restartGame();
    PackedData again;
    again.writeBytes(bytes.data(), int(bytes.size()));
    // Shows that the cases above failed through their damage and not because the base file was
    // unreadable.
    EXPECT_TRUE(read(again));
}

// A file may hold more level records than the world it rebuilds, and block sets of a length that
// is no longer in use. The surplus has to be read and dropped, because skipping it unread would
// shift all fields that follow.
TEST_F(WorldFileVersionTest, LevelRecordsBeyondTheWorldAndOddBlockSetsAreReadSafely)
{
    GameRules* r = GameRules::instance();
    const int blocks = r->blocksPerLevelX * r->blocksPerLevelY;
    for (int change : {5, -3}) {
        SCOPED_TRACE(change);
        restartGame();
        extraLevelRecords = 2;
        blockSetChange = change;
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, true);
        ASSERT_TRUE(read(file));
        // The two extra records are read but not kept, so the count is that of the world.
        EXPECT_EQ(game->getLevelRecordCount(), World::instance()->getLevelCount());
        GameLevelData* level = game->getLevelData(2);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->spawnedBlocks.size(), blocks);
        EXPECT_TRUE(level->spawnedBlocks.test(1));
        // A longer set's extra values are dropped; a shorter one leaves the rest cleared.
        EXPECT_EQ(level->spawnedBlocks.test(blocks + change - 1), change < 0);
        // With a change of -3 the last bit in the file is blocks - 4, which is kept. With 5 it is
        // blocks + 4, which lies past the level's set and tests as false. The level's own last bit
        // was set in neither file.
        EXPECT_FALSE(level->spawnedBlocks.test(blocks - 1));
        EXPECT_EQ(game->victory.questsSolved, 1) << "the fields after the records are read in place";
    }
}

// The contract is narrow: whatever the bytes are, the read must end, and if it returns false no
// entity may remain. A damaged file that still loads is allowed.
TEST_F(WorldFileVersionTest, RandomBytesNeverCrashOrHang)
{
    PackedData good = saved();
    const std::string bytes(reinterpret_cast<const char*>(good.getData()), size_t(good.size()));
    // A fixed seed gives the same bytes in each run, so a round that fails can be repeated.
    Random::seed(1, 20261212u);
    CapturedLog log;
    for (int round = 0; round < 60; ++round) {
        restartGame();
        std::string data = bytes;
        // Flip a few bytes after the version, or replace the body with noise.
        if (round % 3 == 0) {
            // The new size is 4 plus a random number from 1 upward or from 0, depending on the
            // draw, and the four version bytes are kept. With those intact the reader gets past
            // the version check and meets the noise in the fields behind it.
            data.resize(4 + size_t(Random::getInt(400, 1)));
            for (size_t i = 4; i < data.size(); ++i)
                data[i] = char(Random::getInt(256, 1));
        } else {
            for (int k = 0; k < 4; ++k)
                data[4 + size_t(Random::getInt(int(data.size()) - 4, 1))] = char(Random::getInt(256, 1));
        }
        PackedData file;
        file.writeBytes(data.data(), int(data.size()));
        if (!read(file)) {
            EXPECT_EQ(game->getEntityTable().count(), 0);
        }
    }
}

// Whether any warning of the log holds the text.
bool warned(const CapturedLog& log, const char* text)
{
    // Looks for a part of a line, so tests name just the fragment they care about and the rest of
    // the wording may change.
    for (const String& line : log.warnings())
        if (std::string(line.c_str()).find(text) != std::string::npos)
            return true;
    return false;
}

// A list in the file may name a modifier more often than its definition allows, or name things
// that are no world modifier. Such entries are dropped with a warning and the load still succeeds.
TEST_F(WorldFileVersionTest, WorldModifiersKeepOnlyTheCopiesTheirDefinitionsAllow)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int kept;
        // The product of the kept copies, starting from 1: one Dear gives 2, two Twice give 3 * 3
        // = 9, and one Dear with two Twice gives 18. A copy that was counted but not applied, or
        // applied twice, would change it.
        float itemPriceMult;
        const char* logged;
    } cases[] = {
        {"once allowed, listed 5000 times", std::vector<std::string>(5000, "WorldModifierTestDear"), 1, 2.0f,
         "more copies than it allows"},
        {"twice allowed, listed three times", std::vector<std::string>(3, "WorldModifierTestTwice"), 2, 9.0f,
         "more copies than it allows"},
        {"a monster named as a modifier",
         {"MonsterFenHound", "WorldModifierTestDear"},
         1,
         2.0f,
         "no world modifier has this name"},
        {"an item and an unknown name", {"Sword1-Crude", "NoSuchModifier"}, 0, 1.0f, "no world modifier has this name"},
        {"each within its copies",
         {"WorldModifierTestDear", "WorldModifierTestTwice", "WorldModifierTestTwice"},
         3,
         18.0f,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartGame();
        modifierNames = c.names;
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        EXPECT_EQ(game->getWorldCreation().getWorldModifiers().count(), c.kept);
        EXPECT_FLOAT_EQ(game->ItemPriceMult, c.itemPriceMult) << "each kept copy applied once";
        // The inner && keeps warned from being called with a null text. A case without a text has
        // false on both sides and passes whatever was logged.
        EXPECT_EQ(c.logged != nullptr, c.logged && warned(log, c.logged));
        EXPECT_LE(log.warnings().count(), 10) << "thousands of drops make a few lines";
    }
}

TEST_F(WorldFileVersionTest, CountsAreHeldToWhatTheWorldHolds)
{
    const int blocks = GameRules::instance()->blocksPerLevelX * GameRules::instance()->blocksPerLevelY;
    const int roster = game->getTuning().npcTypes.count();
    struct Case {
        const char* what;
        // Takes the fixture by its own type, and that is why the fields it sets are public: a test
        // class derived from the fixture cannot reach protected members through a reference to its
        // base.
        std::function<void(WorldFileVersionTest&)> shape;
        std::function<void(Game&)> check;
    } cases[] = {
        {"town NPC slots far past the roster", [](WorldFileVersionTest& t) { t.npcSlots.assign(200000, 7); },
         [roster](Game& g) { EXPECT_EQ(g.townNpcs.count(), std::min(roster, 200000)); }},
        {"thousands of unlocks", [](WorldFileVersionTest& t) { t.unlockNames.assign(5000, "UnlockSomething"); },
         [](Game& g) {
             // Of the 5000 names some must stay: a list that is too long is cut and not thrown
             // away as a whole.
             EXPECT_GT(g.victory.unlocks.count(), 0);
             // This bounds the number of unlocks, the next case their total length. Of names with
             // 20000 characters three fit into 64 * 1024 = 65536 and four do not, so at most three
             // of the forty may remain.
             EXPECT_LE(g.victory.unlocks.count(), 1024);
         }},
        {"a few huge unlocks", [](WorldFileVersionTest& t) { t.unlockNames.assign(40, std::string(20000, 'u')); },
         [](Game& g) { EXPECT_LE(g.victory.unlocks.count() * 20000, 64 * 1024); }},
        {"kept blocks past the level's", [](WorldFileVersionTest& t) { t.keptBlocks = INT32_MAX; },
         [blocks](Game& g) { EXPECT_EQ(g.getLevelData(2)->keptBlockCount, blocks); }},
        {"negative kept blocks", [](WorldFileVersionTest& t) { t.keptBlocks = -7; },
         [](Game& g) { EXPECT_EQ(g.getLevelData(2)->keptBlockCount, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartGame();
        resetShape();
        // The shape is applied after resetShape, so one case does not inherit the field of the
        // case before. The negative case uses -7 because -1 tells writeOldFile to store the
        // record's index.
        c.shape(*this);
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        c.check(*game);
        EXPECT_EQ(game->victory.questsSolved, 1) << "the fields after the lists are read in place";
    }
}

// A clock with any field out of range makes the whole file refused, where other odd values are
// merely corrected. The first case, 23:59:59.5, lies just inside the limits and must load; hour 24
// and minute 60 lie just outside.
TEST_F(WorldFileVersionTest, AClockOutOfRangeIsRefused)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The fields as a file holds them, not normalised.
    struct Case {
        int days;
        int hours;
        int minutes;
        float seconds;
        bool loads;
    } cases[] = {
        {0, 23, 59, 59.5f, true}, {-1, 0, 0, 0.0f, false}, {INT32_MAX, 0, 0, 0.0f, false}, {0, 24, 0, 0.0f, false},
        {0, -1, 0, 0.0f, false},  {0, 0, 60, 0.0f, false}, {0, 0, -3, 0.0f, false},        {0, 0, 0, nan, false},
        {0, 0, 0, inf, false},    {0, 0, 0, -1.0f, false}, {0, 0, 0, 1.0e30f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatString("%d %d %d %g", c.days, c.hours, c.minutes, double(c.seconds)).c_str());
        restartGame();
        // The fields are set one by one and not through a constructor, so the file gets them
        // exactly as the table has them.
        clock.days = c.days;
        clock.hours = c.hours;
        clock.minutes = c.minutes;
        clock.seconds = c.seconds;
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        EXPECT_EQ(read(file), c.loads);
        // The warning must come exactly when the file is refused: a missing warning fails the
        // test, and so does one for a clock that loads.
        EXPECT_EQ(c.loads, !warned(log, "game clock"));
    }
}

// A header with an unknown name or an offset out of range does not refuse the file. The reader
// falls back to a usable value and names it in a warning, so the world still loads.
TEST_F(WorldFileVersionTest, AHeaderOfNoKnownWorldSaysWhatIsUsedInstead)
{
    struct Case {
        const char* adventure;
        const char* size;
        // The start offset is held to the range from 0 to 100: 1000000 becomes 100 and -4 becomes
        // 0.
        int levelOffset;
        const char* logged;
    } cases[] = {
        {"NoSuchAdventure", "Standard", 0, "adventure \"NoSuchAdventure\" is unknown; World is used instead"},
        {"MonsterFenHound", "Standard", 0, "adventure \"MonsterFenHound\" is unknown; World is used instead"},
        {"World", "Gigantic", 0, "world size \"Gigantic\" is unknown; "},
        {"World", "Standard", 1000000, "offset 1000000 is out of range; 100 is used instead"},
        {"World", "Standard", -4, "offset -4 is out of range; 0 is used instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        restartGame();
        adventureName = c.adventure;
        // The size name goes into the header and also into the world that writeOldFile generates.
        // Writer and reader thus meet the same unknown name, and their level counts agree.
        sizeName = c.size;
        levelOffset = c.levelOffset;
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        EXPECT_TRUE(warned(log, c.logged));
        EXPECT_EQ(World::instance()->getWorldName(), "World");
        EXPECT_GE(World::instance()->getStartLevelOffset(), 0);
        EXPECT_LE(World::instance()->getStartLevelOffset(), 100);
    }
}

// An entity record's frame in the current form, with its true flag.
void writeFrame(PackedData& out, const Position& place, const char* model, const char* entry, int savedNumber)
{
    // The true flag is written here, unlike in writePlaceRecord, where the caller writes it. Calls
    // can therefore follow each other directly inside moreEntities.
    out.writeBool(true);
    out.writeInt(place.level);
    out.writeFloat(place.x);
    out.writeFloat(place.y);
    out.writeInt(2);
    out.writeString(model);
    out.writeString(entry);
    out.writeInt(savedNumber);
}

// An item record as a file holds it, written field by field.
void writeItemRecord(PackedData& out, const char* entry, const std::vector<const char*>& modifiers, int count)
{
    // The order of the fields has to match what Item::read expects for the current version. If
    // that record changes, this function must change with it, or the tests that use it fail for
    // the wrong reason.
    out.writeString(entry);
    out.writeBool(true);
    out.writeInt(int(modifiers.size()));
    // Each modifier is stored as its name followed by a float, so a refused name must still have
    // its float read or the rest of the record shifts.
    for (const char* modifier : modifiers) {
        out.writeString(modifier);
        out.writeFloat(0.5f);
    }
    for (int i = 0; i < 4; ++i)
        out.writeInt(0);  // armour, defence, damage
    out.writeInt(count);
    out.writeString("");  // linked entry
    out.writeInt(10);
    out.writeInt(10);
    out.writeBool(false);
    out.writeInt(0);
}

std::vector<ItemGround*> groundItems(Game& game)
{
    std::vector<ItemGround*> found;
    for (int i = 0; i < Game::maxEntities; ++i)
        if (auto* ground = dynamic_cast<ItemGround*>(game.getEntityTable().get(i)))
            found.push_back(ground);
    return found;
}

// An entry can exist in the database and still be of the wrong kind. Whatever the record names,
// the loaded item must end up with a definition of type Item, and its modifiers with entries of
// type MagicModifier or none.
TEST_F(WorldFileVersionTest, ItemRecordsNameOnlyItemsAndMagicModifiers)
{
    struct Case {
        const char* what;
        const char* definition;
        std::vector<const char*> modifiers;
        const char* logged;
    } cases[] = {
        {"a monster as the item", "MonsterFenHound", {}, "names MonsterFenHound as an item definition"},
        {"a world modifier as the item", "WorldModifierTestDear", {}, "as an item definition"},
        {"a status effect as a modifier",
         "Sword1-Crude",
         {"StatusEffectBasicRegen", "ModifierKeen"},
         "names StatusEffectBasicRegen as a magic modifier"},
        {"an item as a modifier", "Sword1-Crude", {"Sword1-Crude"}, "names Sword1-Crude as a magic modifier"},
        {"a sound record", "Sword1-Crude", {"ModifierKeen"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartGame();
        moreEntities = [&c](PackedData& out) {
            // The frame names a proper item entry in each case, so just the item record behind it
            // is at fault, and one ground item must still be found after the load.
            writeFrame(out, Position(1, Vector2(30.0f, 30.0f)), "Items/sword", "Sword1-Crude", 40);
            writeItemRecord(out, c.definition, c.modifiers, 1);
        };
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        const std::vector<ItemGround*> found = groundItems(*game);
        ASSERT_EQ(found.size(), 1u);
        const ItemBase* item = found[0]->getItem();
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->getEntry(), nullptr);
        EXPECT_EQ(item->getEntry()->getType(), DatabaseEntryType::Item);
        for (const ItemModifier& modifier : item->modifiers) {
            // A modifier without an entry is allowed here. Only one that points at an entry of
            // another kind fails.
            if (modifier.entry) {
                EXPECT_EQ(modifier.entry->getType(), DatabaseEntryType::MagicModifier) << modifier.entry->getName();
            }
        }
        EXPECT_EQ(c.logged != nullptr, c.logged && warned(log, c.logged));
    }
}

TEST_F(WorldFileTest, SavedStatusEffectsNameOnlyStatusEffects)
{
    Actor* hound = spawnActor("MonsterFenHound", 3, 12.5f, 12.5f);
    ASSERT_NE(hound, nullptr);
    PackedData record;
    const char* names[] = {"Sword1-Crude", "WorldModifierTestDear", "MonsterFenHound", "EnhancementTestHardy"};
    // The record starts with the number of effects; each effect is then a name and a number.
    record.writeInt(4);
    for (const char* name : names) {
        record.writeString(name);
        record.writeInt(1);
    }
    record.rewind();
    CapturedLog log;
    hound->readSavedStatusEffects(record);
    // No read error means that the record was long enough for what was read. The sound effect
    // stands last, so it is found only if the three refused ones before it were skipped together
    // with their numbers.
    EXPECT_FALSE(record.hasReadError());
    EXPECT_TRUE(hound->hasStatusEffect("EnhancementTestHardy"));
    // Stops before the fourth name, which is the real status effect and was checked above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(hound->hasStatusEffect(names[i])) << names[i];
        EXPECT_TRUE(warned(log, names[i])) << names[i];
    }
}

TEST_F(WorldFileVersionTest, ModelPathsStayInsideTheAssets)
{
    // 306 characters in all. The path is harmless apart from its length, so this case tests the
    // length limit by itself.
    const std::string longPath = "Items/" + std::string(300, 'a');
    struct Case {
        std::string path;
        // True if the path from the file must be used as given. For the others the test asks that
        // it was not used and that a warning was logged, and leaves open which model stands in its
        // place.
        bool kept;
    } cases[] = {
        {"Items/sword", true},          {"/etc/passwd", false},      {"\\etc\\passwd", false},
        {"../../../etc/passwd", false}, {"Items/../../../x", false}, {"Items\\..\\..\\x", false},
        {"C:/Windows/x", false},        {"Items/sw\x01ord", false},  {longPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        restartGame();
        moreEntities = [&c](PackedData& out) {
            writeFrame(out, Position(1, Vector2(30.0f, 30.0f)), c.path.c_str(), "Sword1-Crude", 40);
            writeItemRecord(out, "Sword1-Crude", {}, 1);
        };
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, false);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        const std::vector<ItemGround*> found = groundItems(*game);
        ASSERT_EQ(found.size(), 1u);
        // The game stores a model path below "Models", so the same prefix is put before the path
        // of the case to compare the two.
        const String asGiven = FileSystem::prependDirectory("Models", String(c.path.c_str()));
        EXPECT_EQ(found[0]->getModelFile() == asGiven, c.kept) << found[0]->getModelFile().c_str();
        EXPECT_EQ(warned(log, "model path"), !c.kept);
    }
}

TEST_F(WorldFileTest, MoneyNeverWrapsAPurseOrMakesItNegative)
{
    Player* player = addLocalPlayer();
    ASSERT_NE(player, nullptr);
    GameRules* rules = GameRules::instance();
    struct Case {
        const char* what;
        int purse;
        // Zero means that the purse has no cap of its own, and the largest int is then the limit.
        int maxMoney;
        int pile;
        // The purse after the pickup: 900 + 500 is held to the cap of 1000, 900 + 50 gives 950,
        // and a sum past the integer limit stops at INT32_MAX. A negative pile adds nothing and
        // takes nothing away.
        int after;
    } cases[] = {
        {"a negative pile from a record", 100, 1000000, -500, 100},
        {"the lowest pile from a record", 100, 1000000, INT32_MIN, 100},
        {"a pile past the integer limit without a cap", INT32_MAX - 10, 0, 1000, INT32_MAX},
        {"a pile past the purse's cap", 900, 1000, 500, 1000},
        {"a plain pile", 900, 1000, 50, 950},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rules->MaxMoney = c.maxMoney;
        player->setStat(CharacterStat::Money, c.purse);
        // The pile as a shared file or a peer hands it over: through its record.
        Item* made = Item::createFromEntry(Database::instance()->getEntry("Money"));
        ASSERT_NE(made, nullptr);
        // Set directly, so the count can be negative when it goes into the record. It is the read
        // below that has to bring it up to zero or more.
        made->count = c.pile;
        PackedData record;
        made->write(record, true);
        delete made;
        record.rewind();
        // The pile is handed to the ground entity below, which then holds it, so the test does not
        // delete it.
        auto* pile = new Item;
        ASSERT_TRUE(pile->read(record, true, GameRules::saveFormatVersion));
        EXPECT_GE(pile->count, 0);
        // The pile lies half a cell from the player at (20, 20) in each direction, near enough to
        // be picked up.
        ItemGround* ground = ItemGround::create(Position(1, Vector2(20.5f, 20.5f)), pile, true, false, false, false);
        ASSERT_NE(ground, nullptr);
        EXPECT_TRUE(player->pickupEntity(ground->entityNumber));
        EXPECT_EQ(player->getStat(CharacterStat::Money), c.after);
    }
}

// A frame does not say how long the data behind it is, so after an entry that cannot be made the
// reader has to find by itself where the next record or the end of the list stands. The cases put
// different amounts of leftover data there.
TEST_F(WorldFileVersionTest, AnEntityThatCannotBeMadeIsDroppedAndTheRestLoads)
{
    const Position second(1, Vector2(30.0f, 30.0f));
    auto goodItem = [second](PackedData& out) {
        writeFrame(out, second, "Items/sword", "Sword1-Crude", 41);
        writeItemRecord(out, "Sword1-Crude", {}, 1);
    };
    struct Case {
        const char* what;
        std::function<void(PackedData&)> records;
        // Counts the item that writeOldFile writes first as well, so 2 means that both it and the
        // good one after the dropped record were loaded.
        size_t items;
    } cases[] = {
        {"an unknown entry with class data, then an item",
         [&](PackedData& out) {
             writeFrame(out, second, "Monsters/gone", "MonsterRemovedByAMod", 40);
             // Stands for the class data of a kind that is no longer known. Zeros and ones are
             // among the values, which could be taken for the flags between records, and a string
             // follows them.
             for (int v : {17, 0, 1, -1, 3})
                 out.writeInt(v);
             out.writeString("leftover");
             goodItem(out);
         },
         2},
        {"an entry of another kind without class data, then an item",
         [&](PackedData& out) {
             writeFrame(out, second, "", "WorldModifierTestDear", 40);
             goodItem(out);
         },
         2},
        {"an unknown entry as the last record",
         [&](PackedData& out) {
             // Here no good record follows: the reader has to recognise the end of the list
             // instead, and the lists behind it must still be read.
             writeFrame(out, second, "", "NoSuchThing", 40);
             out.writeInt(0);
             out.writeFloat(1.5f);
         },
         1},
        {"two unknown entries in a row",
         [&](PackedData& out) {
             // Two dropped records in a row: the search for the next record has to work again
             // right after it has been used.
             writeFrame(out, second, "", "NoSuchThing", 40);
             out.writeInt(1);
             writeFrame(out, second, "", "NoSuchThingEither", 42);
             goodItem(out);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restartGame();
        moreEntities = c.records;
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, true);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        EXPECT_EQ(groundItems(*game).size(), c.items);
        EXPECT_TRUE(warned(log, "cannot be made and is dropped"));
        EXPECT_EQ(game->victory.questsSolved, 1) << "the fields after the entities are read in place";
        // The file has one town NPC slot, and the count is held to the roster, so an empty roster
        // would leave none.
        EXPECT_EQ(game->townNpcs.count(), std::min(1, game->getTuning().npcTypes.count()));
    }
}

TEST_F(WorldFileVersionTest, AnEntityOffTheWorldIsDroppedAndTheRestLoads)
{
    // A level past the last, a negative level, a coordinate that is no number and one far outside.
    // The entry itself is known, so its record can be read to the end before it is dropped.
    const Position places[] = {
        Position(999, Vector2(24.0f, 24.0f)),
        Position(-1, Vector2(24.0f, 24.0f)),
        Position(1, Vector2(std::nanf(""), 24.0f)),
        Position(1, Vector2(24.0f, 1.0e30f)),
    };
    for (const Position& place : places) {
        SCOPED_TRACE(place.level);
        restartGame();
        moreEntities = [](PackedData& out) {
            writeFrame(out, Position(1, Vector2(30.0f, 30.0f)), "Items/sword", "Sword1-Crude", 41);
            writeItemRecord(out, "Sword1-Crude", {}, 1);
        };
        PackedData file;
        writeOldFile(file, GameRules::saveFormatVersion, true, place);
        CapturedLog log;
        ASSERT_TRUE(read(file));
        const std::vector<ItemGround*> found = groundItems(*game);
        ASSERT_EQ(found.size(), 1u);
        // The dropped item was written first, with its place taken from the table. The one that is
        // left must be the second, at x = 30.
        EXPECT_NEAR(found[0]->position.x, 30.0f, 1.0f) << "the item after it";
        EXPECT_TRUE(warned(log, "stands off the world and is dropped"));
    }
}

// Losing a single entity does not count as a file that could not be read. The name stays open for
// saving, unlike after a refused load.
TEST_F(WorldFileVersionTest, AWorldWithAnEntityThatCannotBeMadeLoadsAndSavesAgain)
{
    moreEntities = [](PackedData& out) {
        writeFrame(out, Position(1, Vector2(30.0f, 30.0f)), "", "MonsterRemovedByAMod", 40);
        out.writeInt(5);
    };
    PackedData file;
    writeOldFile(file, GameRules::saveFormatVersion, true);
    ASSERT_TRUE(FileSystem::instance()->savePackedData("chars/Tamsin.wld", DirWritableUser, file));
    restartGame();
    CapturedLog log;
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_EQ(groundItems(*game).size(), 1u);
    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    EXPECT_TRUE(game->worldFile.saveWorld("Tamsin")) << "the loaded world is saved as usual";
}

TEST_F(WorldFileTest, AWalkerPastItsLevelsEdgeIsKeptOnTheLevelItStandsOn)
{
    // Half way through a step across an edge, a walker stands just past its
    // level's edge in its old level's frame, with the neighbour beyond.
    const WorldGrid& grid = worldGrid();
    // A small distance beyond the edge: outside the level in its own frame, yet still a place that
    // a walker really takes while it crosses.
    const float past = 0.04f;
    // The middle of each of the four edges, moved outward by that distance: low x, low y, high x
    // and high y.
    const Vector2 edges[] = {{-past, grid.levelHeight / 2.0f},
                             {grid.levelWidth / 2.0f, -past},
                             {grid.levelWidth + past, grid.levelHeight / 2.0f},
                             {grid.levelWidth / 2.0f, grid.levelHeight + past}};
    Position walkerPlace;
    // A default Position has a level below zero, and that marks the search as unfinished. The loop
    // ends at the first edge with a neighbour, and the assertion after it catches a world that has
    // none.
    for (int level = 0; level < world.getLevelCount() && walkerPlace.level < 0; ++level)
        for (const Vector2& edge : edges) {
            Position beyond(level, edge);
            beyond.moveIntoNeighbourLevel();
            // The level changes only where a neighbour exists on that side, so comparing the
            // levels tells an inner edge from the border of the world.
            if (beyond.level != level && beyond.level < world.getLevelCount()) {
                // Keeps the place in the old level's frame. The moved copy served just to find out
                // whether there is a neighbour.
                walkerPlace = Position(level, edge);
                break;
            }
        }
    ASSERT_GE(walkerPlace.level, 0) << "no level of the small world has a neighbour";
    Actor* whelp = spawnActor("MonsterFenHoundWhelp", 2, walkerPlace.x, walkerPlace.y, walkerPlace.level);
    ASSERT_NE(whelp, nullptr);
    ASSERT_NE(addLocalPlayer(), nullptr);
    // Copied before the restart, which destroys the whelp. It is the one whelp in this world, so
    // its name is enough to find it again.
    const String name = whelp->getEntryName();

    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes("Tamsin");
    restartGame();
    CapturedLog log;
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_FALSE(warned(log, "stands off the world")) << "the walker is no stray";
    Entity* back = nullptr;
    for (int i = 0; i < Game::maxEntities && !back; ++i)
        if (Entity* e = game->getEntityTable().get(i); e && e->getEntryName() == name)
            back = e;
    ASSERT_NE(back, nullptr) << "the walker was lost with the save";
    // The expected place is the same point in the neighbour's frame. A load must put the walker
    // there and not at the coordinates past the old edge.
    Position expected = walkerPlace;
    expected.moveIntoNeighbourLevel();
    EXPECT_EQ(back->position.level, expected.level);
    EXPECT_NEAR(back->position.x, expected.x, 0.001f);
    EXPECT_NEAR(back->position.y, expected.y, 0.001f);

    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    // The first save found the walker in its old level's frame, the second in the neighbour's.
    // Equal bytes therefore mean that saving already writes the place in the neighbour's frame.
    EXPECT_TRUE(readBytes("Tamsin") == first) << "a second save keeps the walker";
}

// Each kind of object has class data of its own in the file. The kind number in the description
// shows that a chest comes back as a chest and not as a plain object with the same entry.
TEST_F(WorldFileTest, WorldObjectsComeBackAsTheirOwnKinds)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    ASSERT_NE(spawn, nullptr);
    struct Placed {
        const char* entry;
        const char* model;
        float x;
    };
    // The objects stand four cells apart in one row, so the x position in the description tells
    // them apart.
    const Placed objects[] = {{"ChestLocked", "Objects/chest", 12.5f},
                              {"ObjectDoorBogIron", "Objects/door", 16.5f},
                              {"ObjectTorchReed", "Objects/torch", 20.5f},
                              {"TrapNeedle", "Effects/poisonExplosion", 24.5f},
                              {"ObjectTriggerLever", "Props/reedLantern", 28.5f},
                              {"ObjectGate", "Objects/gate", 32.5f}};
    for (const Placed& object : objects) {
        Entity* made = spawn->spawnObjectFromModel(Position(1, Vector2(object.x, 40.5f)), nullptr, 2, object.entry,
                                                   false, false);
        ASSERT_NE(made, nullptr) << object.entry;
        made->setModel(object.model);
    }
    ASSERT_NE(addLocalPlayer(), nullptr);

    // Lists entry, kind, x and facing in slot order for the entities that the file keeps. Those
    // that a load makes afresh do not appear, and neither do players, who join again later.
    auto describe = [this]() {
        std::string out;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            if (!e || e->kind() == NetworkObjectType::Player || !e->shouldSave())
                continue;
            out += formatString("%s kind %d at %.1f f%d\n", e->getEntryName().c_str(), int(e->kind()), e->position.x,
                                e->facing);
        }
        return out;
    };
    const std::string before = describe();
    // The numbers are the values of NetworkObjectType, so this list has to follow if that enum is
    // renumbered. Checking the text before the save makes sure that each object was really made as
    // its own kind.
    for (const char* kind : {"ChestLocked kind 5", "ObjectDoorBogIron kind 11", "ObjectTorchReed kind 12",
                             "TrapNeedle kind 13", "ObjectGate kind 7", "ObjectTriggerLever"})
        EXPECT_NE(before.find(kind), std::string::npos) << kind << " in\n" << before;
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes("Tamsin");

    restartGame();
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_EQ(describe(), before);
    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    EXPECT_TRUE(readBytes("Tamsin") == first);
}

// Weather fronts come back from the file as they were saved, and the loaded
// world saves to the same bytes.
TEST_F(WorldFileTest, WeatherSurvivesTheFile)
{
    WeatherSettings rain = game->weather.getSettings();
    // With a minimum speed equal to the maximum, each front moves at exactly 3, and a limit of 3
    // leaves room for the two fronts started here.
    rain.FrontChance = 1.0f;
    rain.MaxFronts = 3;
    rain.MinFrontSpeed = rain.MaxFrontSpeed = 3.0f;
    game->weather.setSettings(rain);
    ASSERT_NE(game->weather.startFront(Position(1, Vector2(20.0f, 20.0f))), nullptr);
    ASSERT_NE(game->weather.startFront(Position(2, Vector2(10.0f, 30.0f))), nullptr);
    // Moves the fronts on for two seconds before the save, so the file has to carry their present
    // state and not just the place where they started.
    game->weather.update(2.0f);
    ASSERT_NE(addLocalPlayer(), nullptr);
    float rainBefore = 0.0f;
    Vector2 windBefore;
    game->weather.getWeatherAt(Position(1, Vector2(20.0f, 20.0f)), rainBefore, windBefore);
    const std::string entitiesBefore = describeEntities();

    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes("Tamsin");
    restartGame();
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    // Exactly the two saved fronts: the load may neither lose one nor start another.
    EXPECT_EQ(game->weather.getFrontCount(), 2);
    float rainAfter = 0.0f;
    Vector2 windAfter;
    // Asked at the same place as before and ahead of any update of the new game, since a step in
    // time would move the fronts and change the rain.
    game->weather.getWeatherAt(Position(1, Vector2(20.0f, 20.0f)), rainAfter, windAfter);
    EXPECT_FLOAT_EQ(rainAfter, rainBefore);
    EXPECT_TRUE(describeEntities() == entitiesBefore) << describeEntities() << "\nwas\n" << entitiesBefore;

    game->setWorldCreated(true);
    ASSERT_NE(addLocalPlayer(), nullptr);
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    EXPECT_TRUE(readBytes("Tamsin") == first);
}

}  // namespace
}  // namespace quellmoor_test
