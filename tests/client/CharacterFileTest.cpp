// The local player's character between games: the character file written
// from a game and read back, its older layouts, the join record a loaded
// character sends (read by the server's own reader), the shared stash, the
// journal's log, and damaged, lying or newer files.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "entities/Player.h"
#include "entities/PlayerJoinData.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "foundation/PackedData.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "render/GraphicsSystem.h"
#include "render/TextEvents.h"
#include "rules/GameRules.h"
#include "tests/client/LocalSession.h"
#include "tests/entities/JoinRecord.h"
#include "tests/foundation/CapturedLog.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with real content then fails instead of throwing.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the stream's full content from its start, so the result can be compared with a file's
// bytes and outlives the stream.
std::string bytesOf(const PackedData& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.getData()), size_t(stream.size()));
}

// A place is a level followed by two coordinates. Level -1 is used in these tests for no place.
void writePlace(PackedData& out, const Position& place)
{
    out.writeInt(place.level);
    out.writeFloat(place.x);
    out.writeFloat(place.y);
}

// A character file written field by field in the layout of its version, with
// the stream's own primitives only, so that a reader whose layout drifts from
// a version's fails. Counts can be set to lie.
struct HandFile {
    int version = 101;
    int classIndex = 0;
    // This and the next three change just the number written in front of a list. write() still
    // puts down 135 statistics, one quick-use slot, three levels and one kill, so another value
    // makes the file claim entries it does not hold.
    int statCount = 135;
    int useSlotCount = 1;
    int discoveredCount = 3;
    int killCount = 1;
    Position place = Position(0, Vector2(12.0f, 9.0f));

    // Writes an empty quest slot. Each condition names the last version without the field, so
    // "version > 80" first applies to 81. A condition here must stay as its version had it, even
    // when the game's own writer moves on.
    void writeQuest(PackedData& out) const
    {
        out.writeInt(-1);
        out.writeUInt(0);
        out.writeInt(0);
        // The same position holds a string from version 58 on and an integer before. Reading the
        // wrong kind would shift everything that follows.
        if (version > 57)
            out.writeString("");
        else
            out.writeInt(-1);
        out.writeInt(0), out.writeInt(0), out.writeInt(0), out.writeFloat(0.0f);  // start time
        out.writeInt(0);                                                          // id
        out.writeBool(false);                                                     // failed
        if (version > 80)
            out.writeInt(0);
        if (version > 78)
            out.writeBool(false);
        // The conditions are nested because the later fields extend the earlier group: versions 57
        // to 67 have the number alone, 68 to 70 add one flag, and 71 onwards add another number
        // and flag.
        if (version > 56) {
            out.writeUInt(0);
            if (version > 67) {
                out.writeBool(false);
                if (version > 70)
                    out.writeUInt(0), out.writeBool(false);
            }
        }
        out.writeBool(false);  // no monster type
        if (version > 66)
            out.writeString("");
        if (version > 68)
            out.writeString("");
        out.writeInt(0);  // goals
    }

    void writeFlags(PackedData& out) const
    {
        // Of the 80 flags just 9 and 10 are set. Flag 10 is expected back from all tested versions
        // and shows that the list was read from the right spot, while flag 9 should survive only
        // in the current layout.
        out.writeCount(80);
        for (int i = 0; i < 80; ++i)
            out.writeBool(i == 9 || i == 10);
    }

    // The order of these writes is the file format. There are no field names or markers in
    // between, so one value too many or too few makes the reader misread the rest.
    void write(PackedData& out) const
    {
        out.writeInt(version);
        out.writeString("Tamsin");
        out.writeInt(120);
        out.writeInt(80);
        out.writeInt(4);
        out.writeUInt(99u);
        writePlace(out, Position(-1, Vector2(0.0f, 0.0f)));
        writePlace(out, Position(-1, Vector2(0.0f, 0.0f)));
        out.writeInt(statCount);
        // Index 92 comes back as the class and 85 as the experience, 777, a value the tests look
        // for to tell a loaded character from a new one. The loop runs to 135 whatever statCount
        // claims.
        for (int i = 0; i < 135; ++i)
            out.writeInt(i == 84 ? 3 : i == 92 ? classIndex : i == 85 ? 777 : 0);
        out.writeInt(33);
        for (int i = 0; i < 33; ++i)
            out.writeInt(i == 0 ? 5 : 0);
        if (version > 58) {
            out.writeString("ClassWarrior");
            out.writeString("");
            out.writeString("");
        }
        // The flags stand here from version 75 on, and after the discovered levels up to 74. The
        // two conditions are exact opposites, so a file holds the list once.
        if (version > 74)
            writeFlags(out);
        out.writeInt(36);
        for (int g = 0; g < 36; ++g)
            out.writeInt(0);
        out.writeInt(2);  // weapon set
        out.writeInt(useSlotCount);
        // One slot is written even when useSlotCount says otherwise. The 3 comes back as values[1]
        // and the 7, which exists from version 20 on, as values[2].
        for (int i = 0; i < 1; ++i) {
            out.writeInt(1), out.writeInt(0), out.writeInt(3);
            if (version >= 20)
                out.writeInt(7);
        }
        for (int q = 0; q < 6; ++q)
            writeQuest(out);
        out.writeCount(0);                 // help topics seen
        out.writeInt(0), out.writeInt(0);  // the two gate lists
        out.writeCount(uint32_t(discoveredCount));
        // Writes true, false, true, so that a reader that is off by one entry, or fills the list
        // with one value, is noticed.
        for (int i = 0; i < 3; ++i)
            out.writeBool(i != 1);
        if (version <= 74)
            writeFlags(out);
        out.writeCount(0);  // recruits
        if (version > 79)
            out.writeUInt(4242u);
        writeNewCovenantCharacterPart(out, "Oakhold");
        if (version >= 17)
            out.writeInt(0);  // kept messages
        writePlace(out, place);
        out.writeInt(5);
        // The one kill names an existing monster. The list of deaths behind it has one record with
        // an unknown name, which the reader must drop without losing its place.
        if (version > 62) {
            out.writeInt(killCount);
            out.writeString("MonsterFenHound");
            out.writeInt(3);
            out.writeInt(1);
            out.writeString("NoSuchMonsterAnyMore");
            out.writeInt(2);
        }
    }
};

// Each test plays in a local session of its own, with a client and a server's player side by side,
// and saves into a temporary folder that is deleted afterwards. The usual path is
// playNewCharacter(), then liveALittle(), then a save, and then a second PlayerClient that loads
// the file. Tests of older or damaged files skip the game and put a HandFile there through
// saveHandFile().
class CharacterFileTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 11u;
        // The session's start returns a list of texts, and an empty one means success. On a
        // mismatch the list itself appears in the failure.
        ASSERT_EQ(startSession(setup, "Tamsin"), std::vector<std::string>());
        // This has to be a writable array, because mkdtemp replaces the six X characters in it
        // with the name it picked.
        char pattern[] = "/tmp/quellmoor-charfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // From here on the user's writable directory is the temporary folder, so the saves of a
        // test do not touch real characters.
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
    }

    void TearDown() override
    {
        // The session stops before its folder is removed, so no running game can still write
        // there. The error code keeps a failed removal from throwing.
        stopSession();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A new character of the starter class in the starter world, in the game.
    void playNewCharacter()
    {
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // its next line. The same holds for the other helpers with ASSERT checks.
        ASSERT_TRUE(client->loadGame(false));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        ASSERT_NE(joinedPlayer(), nullptr);
        // Two objects stand for one character: the server's player and the client's. The tests
        // change the first and save the second, so the link between them must exist before a test
        // goes on.
        ASSERT_NE(client->getPlayer()->getServerEntity(), nullptr);
    }

    // The server's character gains experience, money, bread and a flag; the client follows.
    void liveALittle()
    {
        // Experience, money, flag and bread are set on the server's side and have to travel to the
        // client, which writes the file. The kill is added on the client directly.
        Player* player = joinedPlayer();
        player->stats.setStat(int(CharacterStat::Xp), 321);
        player->stats.setStat(int(CharacterStat::Money), 45);
        player->setPlayerFlag(3, true);
        Item* bread = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
        ASSERT_NE(bread, nullptr);
        ASSERT_TRUE(player->getInventory()->moveItemToGroup(bread, int(InventoryGroupIndex::Bag1)));
        player->inventoryChanged();
        client->getPlayer()->addKill(Database::instance()->getEntry("MonsterFenHound")->getId());
        // The frames give the server's changes time to arrive. The check after them fails here,
        // and not in a later comparison of files, if the experience did not come through.
        for (int i = 0; i < 5; ++i)
            frame();
        ASSERT_EQ(client->getPlayer()->getStat(CharacterStat::Xp), 321);
    }

    fs::path userFile(const String& name) const { return folder / name.c_str(); }

    // Adds up the stack sizes over all groups, not the number of slots: a stack of 3 and one of 2
    // count as 5. Empty slots yield no item and are skipped.
    static int breadCarried(const InventoryBase& inventory)
    {
        const DatabaseEntry* bread = Database::instance()->getEntry("FoodBread");
        int total = 0;
        for (int g = 0; g < InventoryBase::groupCount; ++g)
            for (int s = 0; s < inventory.getNumSlots(g); ++s)
                if (const ItemBase* item = inventory.getItem(g, s); item && item->getEntry() == bread)
                    total += item->count;
        return total;
    }

    void saveHandFile(const HandFile& file, const char* name = "Tamsin")
    {
        // The file goes to the path PlayerClient itself works out from the name, so a later
        // loadCharacter() with that name finds it.
        PackedData stream;
        file.write(stream);
        ASSERT_TRUE(
            FileSystem::instance()->savePackedData(PlayerClient::getCharacterFileName(name), DirWritableUser, stream));
    }

    // The index is asked from the rules, so the tests do not depend on the order of the classes.
    int warriorIndex() const { return GameRules::instance()->getClassIndex("ClassWarrior"); }

    fs::path folder;
};

// ---------------------------------------------------------------- the file from a game

TEST_F(CharacterFileTest, SaveAndExitKeepsTheCharacterAndASecondSaveWritesTheSameBytes)
{
    playNewCharacter();
    liveALittle();
    const Position place = client->getPlayer()->getPosition();
    client->saveGame(false);
    const fs::path file = userFile("chars/Tamsin.chr");
    ASSERT_TRUE(fs::exists(file));

    // A second, untouched PlayerClient does the loading, so what it holds afterwards cannot be
    // left over from the game.
    PlayerClient loaded;
    ASSERT_TRUE(loaded.loadCharacter("Tamsin", true, true));
    EXPECT_TRUE(loaded.loadedFromFile);
    EXPECT_EQ(std::string(loaded.characterName.c_str()), "Tamsin");
    EXPECT_EQ(loaded.getStat(CharacterStat::Xp), 321);
    EXPECT_EQ(loaded.getStat(CharacterStat::Money), 45);
    EXPECT_EQ(loaded.getStat(CharacterStat::Class), warriorIndex());
    EXPECT_TRUE(loaded.getPlayerFlag(3));
    EXPECT_EQ(breadCarried(*loaded.inventory), breadCarried(*client->getPlayer()->inventory));
    // Without this, the comparison above would also hold if both sides had lost the bread.
    EXPECT_GT(breadCarried(*loaded.inventory), 0);
    ASSERT_EQ(loaded.kills.count(), 1);
    EXPECT_EQ(loaded.kills[0].archetypeId, client->getPlayer()->kills[0].archetypeId);
    EXPECT_EQ(loaded.kills[0].count, 1);
    EXPECT_EQ(loaded.worldSeed, World::instance()->getSeed());
    EXPECT_LT(loaded.getPosition().getDistanceTo(place), 0.01f);
    EXPECT_EQ(loaded.maxHealth, joinedPlayer()->maxHealth);

    // Writing the loaded character again and comparing all bytes covers fields that have no check
    // of their own above: one that is lost or altered on reading changes the second file.
    PackedData again;
    loaded.writeCharacterFile(again, "Tamsin");
    EXPECT_EQ(bytesOf(again), readBytes(file)) << "a loaded character saves other bytes than it was read from";
}

TEST_F(CharacterFileTest, WithoutAPlayerInTheGameNothingIsSaved)
{
    client->saveGame(false);
    // This client was never in a game, so saving must return false and create no file, even when
    // called directly with a valid name.
    PlayerClient alone;
    EXPECT_FALSE(alone.saveCharacter("Tamsin"));
    EXPECT_FALSE(fs::exists(userFile("chars/Tamsin.chr")));
}

TEST_F(CharacterFileTest, ANameIsSavedAndLoadedWithoutTheCharactersAPathGivesMeaningTo)
{
    // Dots, slashes, wildcards and the other characters special to paths are dropped, leaving
    // "Tamsin". The folder and the extension are added around the cleaned name, so their own slash
    // and dot remain.
    EXPECT_EQ(std::string(PlayerClient::getCharacterFileName("T.a\\m/s?i*n<>:\"|").c_str()), "chars/Tamsin.chr");
    playNewCharacter();
    // The name loses its "../" before it becomes a path, so the file lands in chars like any
    // other. Loading as "Tam.sin" below goes through the same cleaning and finds it.
    ASSERT_TRUE(client->getPlayer()->saveCharacter("../Tam.sin"));
    EXPECT_TRUE(fs::exists(userFile("chars/Tamsin.chr")));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "Tamsin.chr"));
    PlayerClient loaded;
    EXPECT_TRUE(loaded.loadCharacter("Tam.sin", false, true));
}

// ---------------------------------------------------------------- older layouts

TEST_F(CharacterFileTest, EachVersionIsReadInItsOwnLayout)
{
    struct Case {
        int version;
        bool flag9Kept;
        int thirdUseValue;
        bool seedRead;
        bool killsRead;
    };
    // Most rows sit on the old side of a change in HandFile: 79 is the last version without the
    // seed, 74 the last with late flags, 62 the last without kills, 58 the last without class
    // names and 19 the last without a fourth slot value. A condition off by one in the reader
    // therefore fails here.
    const Case cases[] = {
        {101, true, 7, true, true},     // the current layout
        {95, false, 7, true, true},     // flag 9 had another meaning
        {79, false, 7, false, true},    // no character seed
        {74, false, 7, false, true},    // the flags after the discovered levels
        {62, false, 7, false, false},   // no kills or deaths
        {58, false, 7, false, false},   // class and trees only in the statistics
        {19, false, -1, false, false},  // quick-use slots with three values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        HandFile file;
        file.version = c.version;
        file.classIndex = warriorIndex();
        saveHandFile(file);
        PlayerClient loaded;
        // A new PlayerClient already has a seed. A file too old to hold one must leave it alone,
        // so it is noted before loading.
        const uint32_t drawnSeed = loaded.characterSeed;
        ASSERT_TRUE(loaded.loadCharacter("Tamsin", true, true));
        EXPECT_EQ(loaded.getStat(CharacterStat::Xp), 777);
        EXPECT_EQ(loaded.getStat(CharacterStat::Class), warriorIndex());
        EXPECT_EQ(loaded.getPlayerFlag(9), c.flag9Kept);
        EXPECT_TRUE(loaded.getPlayerFlag(10));
        EXPECT_EQ(loaded.weaponSet, 2);
        ASSERT_EQ(loaded.getNumUseSlots(), 1);
        EXPECT_EQ(loaded.useSlots[0].values[1], 3);
        // A slot from version 19 has no such value in the file, and -1 is expected in its place.
        EXPECT_EQ(loaded.useSlots[0].values[2], c.thirdUseValue);
        ASSERT_EQ(loaded.discoveredLevels.size(), 3);
        EXPECT_FALSE(loaded.discoveredLevels.test(1));
        EXPECT_EQ(loaded.characterSeed, c.seedRead ? 4242u : drawnSeed);
        // The death record names an entry that no longer exists: dropped.
        EXPECT_EQ(loaded.kills.count(), c.killsRead ? 1 : 0);
        EXPECT_EQ(loaded.deaths.count(), 0);
        EXPECT_EQ(loaded.facing, 5);
        EXPECT_EQ(loaded.health, 80);
    }
}

TEST_F(CharacterFileTest, AQuickReadStopsAfterTheFlagsOnlyWhereTheyStandEarly)
{
    for (const int version : {101, 74}) {
        SCOPED_TRACE(version);
        HandFile file;
        file.version = version;
        file.classIndex = warriorIndex();
        saveHandFile(file);
        PlayerClient loaded;
        // The weapon set is written after the early flags, so a quick read of a version 101 file
        // stops before it and leaves it at 0. Reading the 2 proves that the version 74 file was
        // read further.
        ASSERT_TRUE(loaded.loadCharacter("Tamsin", false, false));
        EXPECT_TRUE(loaded.getPlayerFlag(10));
        // A version 74 file keeps its flags at the end, so it is read whole.
        EXPECT_EQ(loaded.weaponSet, version == 74 ? 2 : 0);
    }
}

TEST_F(CharacterFileTest, TheFrontEndReadsTheFileOnlyForAKeptOrAContinuedCharacter)
{
    struct Case {
        bool persistent;
        bool loadExisting;
        bool worldLeftBehind;
        bool loaded;
        int abandoned;
    };
    // All rows use the same file and the last one expects no abandoned game again, so loadGame()
    // must count in memory and leave the file as it is.
    const Case cases[] = {
        {false, false, false, false, 0},  // a new character, the file is not read
        {false, true, false, true, 0},    // Resume continues the saved one
        {true, false, false, true, 0},    // the rules keep characters between worlds
        {true, false, true, true, 1},     // ...and a saved world is left behind
        {true, true, true, true, 0},      // continuing that world abandons nothing
    };
    HandFile file;
    file.classIndex = warriorIndex();
    saveHandFile(file);
    // The rules are shared by the whole program, so the setting is kept here and put back after
    // the loop.
    const bool persistent = GameRules::instance()->PersistentCharacters;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.persistent << c.loadExisting << c.worldLeftBehind);
        GameRules::instance()->PersistentCharacters = c.persistent;
        UserVarSystemBase::instance()->setString("WorldAvailableToLoad", c.worldLeftBehind ? "1" : "0");
        ASSERT_TRUE(client->loadGame(c.loadExisting));
        EXPECT_EQ(client->getPlayer()->loadedFromFile, c.loaded);
        // 777 stands in the hand-made file and a new character has 0, so the number shows which of
        // the two the front end chose.
        EXPECT_EQ(client->getPlayer()->getStat(CharacterStat::Xp), c.loaded ? 777 : 0);
        EXPECT_EQ(client->getPlayer()->funStats.getStat(int(CharacterFunStat::GamesAbandoned)), c.abandoned);
    }
    GameRules::instance()->PersistentCharacters = persistent;
}

// ---------------------------------------------------------------- damaged, lying and newer files

TEST_F(CharacterFileTest, ADamagedFileIsRefusedWithoutACrashAndNotSavedOver)
{
    HandFile whole;
    whole.classIndex = warriorIndex();
    PackedData stream;
    whole.write(stream);
    const std::string bytes = bytesOf(stream);
    // Cut anywhere: every prefix is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(FileSystem::instance()->saveBytes("chars/Tamsin.chr", DirWritableUser, bytes.data(), int(cut)));
        // A new client for each cut, so that the refusal flag cannot be left over from the cut
        // before.
        PlayerClient loaded;
        EXPECT_FALSE(loaded.loadCharacter("Tamsin", true, true));
        EXPECT_TRUE(loaded.characterFileRefused);
    }

    struct Lie {
        const char* what;
        HandFile file;
    };
    Array<Lie> lies;
    // Each entry tells one lie and is otherwise a valid file, so a refusal can be traced to that
    // field. The count is changed in the list's copy through back().
    lies.push_back({"statistics", HandFile()});
    lies.back().file.statCount = 0x7fffffff;
    lies.push_back({"quick-use slots", HandFile()});
    // At four bytes a slot, 2^30 slots are 2^32 bytes, which wraps to 0 in 32 bits. A reader has
    // to refuse the count itself rather than rely on such a product.
    lies.back().file.useSlotCount = 1 << 30;
    lies.push_back({"discovered levels", HandFile()});
    lies.back().file.discoveredCount = 1 << 28;
    lies.push_back({"kills", HandFile()});
    lies.back().file.killCount = 1 << 29;
    lies.push_back({"a place", HandFile()});
    // NaN compares false with every number, so a test such as "x < 0 or x > limit" would let it
    // pass. This lie has correct counts and can be caught just by looking at the value.
    lies.back().file.place = Position(0, Vector2(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    for (Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        lie.file.classIndex = warriorIndex();
        saveHandFile(lie.file);
        PlayerClient loaded;
        EXPECT_FALSE(loaded.loadCharacter("Tamsin", true, true));
    }

    // Where the rules keep characters the front end reads the file first: it
    // then starts a new character and keeps the damaged file.
    const bool persistent = GameRules::instance()->PersistentCharacters;
    GameRules::instance()->PersistentCharacters = true;
    // The file on disk is now the last lie, the one with the bad place. Its bytes are kept to show
    // that the refused save below changes nothing.
    const std::string damaged = readBytes(userFile("chars/Tamsin.chr"));
    playNewCharacter();
    // Put back before the checks, so the setting does not leak into later tests when one of them
    // fails.
    GameRules::instance()->PersistentCharacters = persistent;
    EXPECT_FALSE(client->getPlayer()->loadedFromFile);
    CapturedLog log;
    EXPECT_FALSE(client->getPlayer()->saveCharacter("Tamsin"));
    EXPECT_EQ(readBytes(userFile("chars/Tamsin.chr")), damaged);
}

TEST_F(CharacterFileTest, ANewerFileIsRefusedWithItsMessageAndKept)
{
    HandFile newer;
    // One above the current version 101. The rest of the file is in the current layout, so the
    // number alone must cause the refusal.
    newer.version = 102;
    newer.classIndex = warriorIndex();
    saveHandFile(newer);
    const std::string bytes = readBytes(userFile("chars/Tamsin.chr"));
    {
        CapturedLog log;
        // The load still returns true: a refused file does not stop the game from starting.
        ASSERT_TRUE(client->loadGame(true));
        // Only the lines about the file count: the world running meanwhile may
        // log its own (a covenant's sound with no loader for it here).
        std::string all;
        std::vector<std::string> aboutTheFile;
        for (const String& line : log.errors()) {
            all += line.c_str();
            if (line.find("Tamsin") != -1)
                aboutTheFile.emplace_back(line.c_str());
        }
        // Exactly one line may name the file. If the count is off, the failure prints all the
        // errors that were logged.
        ASSERT_EQ(aboutTheFile.size(), 1u) << all;
        EXPECT_EQ(aboutTheFile[0],
                  "Save game is either corrupt or from a newer version than the game: chars/Tamsin.chr\n");
    }
    EXPECT_FALSE(client->getPlayer()->loadedFromFile);
    // The player sees it too, and the game goes on with a new character.
    if (GraphicsSystem* graphics = GraphicsSystem::instance()) {
        bool shown = false;
        for (const TextMessage& message : graphics->getTextEvents().getEvents())
            shown = shown || message.text.find("newer version than the game: chars/Tamsin.chr") >= 0;
        EXPECT_TRUE(shown) << "the refusal was not shown";
    }
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame());
    // The new character has the same name and would save to the same path. The save must notice
    // the earlier refusal and leave the newer file byte for byte.
    client->saveGame(false);
    EXPECT_EQ(readBytes(userFile("chars/Tamsin.chr")), bytes);
}

// ---------------------------------------------------------------- the join record

TEST_F(CharacterFileTest, ALoadedCharacterJoinsInTheFormTheServerReads)
{
    playNewCharacter();
    liveALittle();
    client->saveGame(false);
    const int sizeId = World::instance()->getSizeEntryId();
    const uint32_t seed = World::instance()->getSeed();

    struct Case {
        const char* what;
        bool sameWorld;
        Position place;
        bool placeSent;
    };
    // A place is sent when the world is the same, the level is not -1 and the coordinates are not
    // the town's (0, 0). Each of the last three rows breaks one of these conditions.
    const Case cases[] = {
        {"a place in this world", true, Position(0, Vector2(14.0f, 11.0f)), true},
        {"the town's (0, 0)", true, Position(0, Vector2(0.0f, 0.0f)), false},
        {"no place", true, Position(-1, Vector2(3.0f, 3.0f)), false},
        {"another world", false, Position(0, Vector2(14.0f, 11.0f)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerClient loaded;
        ASSERT_TRUE(loaded.loadCharacter("Tamsin", false, true));
        // The call names the base class to set the position there directly, bypassing any version
        // in a derived class.
        loaded.EntityBase::setPosition(c.place);
        // A quest from the saved world.
        loaded.questSlots[0].set(1, 77u, Database::instance()->getEntry("QuestKillMonsters"), Time(), 0);
        ASSERT_TRUE(loaded.questSlots[0].isValid());
        PackedData record;
        // Seed plus one differs from the real seed even at the largest value, where it wraps to 0,
        // so it can stand for another world.
        loaded.writeCharacterData(record, sizeId, c.sameWorld ? seed : seed + 1u);
        record.rewind();
        PlayerJoinData read;
        ASSERT_TRUE(Player::readJoinRecord(record, read));
        // Nothing left over means that writer and reader agree on the record's length. A field
        // added on one side alone would show up here or in the values below.
        EXPECT_EQ(record.getBitsLeft(), 0) << "the server's reader left bytes of the record";
        EXPECT_TRUE(read.full);
        EXPECT_EQ(std::string(read.name.c_str()), "Tamsin");
        EXPECT_EQ(read.stats.getStat(int(CharacterStat::Xp)), 321);
        EXPECT_EQ(read.classIndex, warriorIndex());
        EXPECT_EQ(read.uniqueId, loaded.characterSeed);
        EXPECT_EQ(read.worldState, c.sameWorld);
        EXPECT_EQ(read.gateStates, c.sameWorld);
        EXPECT_EQ(read.quests[0].isValid(), c.sameWorld) << "a quest travels only within its world";
        // The record carries the seed the character was saved with, even when it joins another
        // world.
        EXPECT_EQ(read.worldSeed, seed);
        EXPECT_EQ(read.warp, c.placeSent);
        // The position is compared just when one was sent; otherwise the cleared warp flag is the
        // whole expectation.
        if (c.placeSent) {
            EXPECT_LT(read.warpPosition.getDistanceTo(c.place), 0.01f);
        }
    }
}

TEST_F(CharacterFileTest, ANewCharacterJoinsInTheNewForm)
{
    UserVarSystemBase::instance()->setString("PlayerLoner", "1");
    // Nothing is loaded into this client, so its record takes the short form, with full unset. The
    // name expected below is the one the session was started with.
    PlayerClient fresh;
    PackedData record;
    fresh.writeCharacterData(record, 0, 0u);
    record.rewind();
    PlayerJoinData read;
    ASSERT_TRUE(Player::readJoinRecord(record, read));
    EXPECT_EQ(record.getBitsLeft(), 0);
    EXPECT_FALSE(read.full);
    EXPECT_EQ(std::string(read.name.c_str()), "Tamsin");
    EXPECT_EQ(read.classIndex, warriorIndex());
    EXPECT_EQ(read.uniqueId, fresh.characterSeed);
    // Setting PlayerLoner must turn on the second challenge and leave the first one off.
    EXPECT_FALSE(read.challenge[0]);
    EXPECT_TRUE(read.challenge[1]);
}

// ---------------------------------------------------------------- shared stash and log

TEST_F(CharacterFileTest, TheSharedStashHoldsOnlyItsGroupsAndANewerOneIsKept)
{
    // The rule has to be on before the game starts, because the next check expects the stash to
    // have been looked for by then. It is turned off again at the end, as the rules are shared.
    GameRules::instance()->UseSharedStash = true;
    playNewCharacter();
    ASSERT_TRUE(client->getPlayer()->sharedStashLoadTried);
    client->saveGame(false);
    PackedData stash;
    ASSERT_TRUE(FileSystem::instance()->loadPackedData("chars/global.sav", DirWritableUser, stash));
    stash.rewind();
    EXPECT_EQ(stash.readInt(), 101);
    InventoryClient groups;
    // The groups are read in ascending order, as they lie in the file behind the version number.
    // With no bits left afterwards, the character's other groups cannot have been written too.
    for (int g = PlayerClient::firstSharedStashGroup; g <= PlayerClient::lastSharedStashGroup; ++g)
        EXPECT_TRUE(groups.readGroup(stash, g, true, true, 101)) << g;
    EXPECT_EQ(stash.getBitsLeft(), 0) << "more than groups 27 to 35";

    PackedData newer;
    // The file holds nothing but a version number, so the loader must refuse it on that alone,
    // before it tries to read a group.
    newer.writeInt(102);
    ASSERT_TRUE(FileSystem::instance()->savePackedData("chars/global.sav", DirWritableUser, newer));
    PlayerClient other;
    EXPECT_FALSE(other.loadSharedStash());
    EXPECT_TRUE(other.sharedStashRefused);
    // The running client loaded its stash before the newer file was put there, so it has not
    // refused anything itself. The flag is set by hand to check that a save respects it.
    client->getPlayer()->sharedStashRefused = true;
    client->saveGame(false);
    EXPECT_EQ(readBytes(userFile("chars/global.sav")), bytesOf(newer));
    GameRules::instance()->UseSharedStash = false;
}

TEST_F(CharacterFileTest, TheJournalIsAppendedToItsLogAtEachSave)
{
    playNewCharacter();
    PlayerClient& player = *client->getPlayer();
    const std::string name = player.getLogFileName().c_str();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(name.rfind("chars/Logs/Tamsin-", 0), 0u) << name;
    EXPECT_NE(name.find(std::to_string(World::instance()->getSeed()) + ".txt"), std::string::npos) << name;
    // The journal holds the world's news of the start already; they come first.
    std::string expected;
    // Collected before the save, because saving empties the journal.
    for (const String& line : player.journal)
        expected += line.c_str();
    player.journal.push_back("First line\n");
    client->saveGame(false);
    EXPECT_TRUE(player.journal.empty());
    player.journal.push_back("Second line\n");
    client->saveGame(false);
    // Each line appears once and in order. If the first save left its lines in the journal, or the
    // second replaced the file instead of appending, this comparison would fail.
    EXPECT_EQ(readBytes(userFile(name.c_str())), expected + "First line\nSecond line\n");
}

}  // namespace
}  // namespace quellmoor_test
