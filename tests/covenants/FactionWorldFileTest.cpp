// The factions' reputations and wars and the NPCs' opinions go into the world
// file and come back, and a world saved again gives the same bytes; bad
// counts in either block are refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "covenants/FactionSystem.h"
#include "foundation/FileSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/entities/ActorFixture.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/WorldFileSupport.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Saves faction and NPC opinion data in a world file, loads it into a new game and saves again,
// expecting the same values and the same bytes. The round trip is always: set up state, add the
// local player, save, restartGame, load, compare, add the player again, save. Other tests hand
// blocks straight to the readers, or fill the town far beyond its usual size to see that the room
// reserved stays bounded. The outbox names the local player by entity number, and is -1 until one
// has joined.
class LocalOutbox : public SimOutbox {
public:
    int getLocalPlayerIndex() const override { return local; }
    int local = -1;
};

class FactionWorldFileTest : public ActorFixture {
protected:
    // The user folder's file system is in place before the world is made. The outbox is handed to
    // the game while it still names no player; addLocalPlayer fills in the number later.
    void SetUp() override
    {
        ActorFixture::SetUp();
        ASSERT_FALSE(folder.path().empty());
        installUserFolderFileSystem(folder.path());
        World::create();
        game->setOutbox(&local);
        ASSERT_TRUE(generateSmallWorld(*game));
        game->setWorldCreated(true);
    }

    // The game goes first, then the world, then the file system, and the base comes last.
    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    // Everything the old game owned is gone after this, so Actor pointers taken earlier must not
    // be used. The new game needs its outbox and world set again, and the fixture's game pointer
    // has to be renewed before either.
    void restartGame()
    {
        Game::destroy();
        World::instance()->reset();
        Game::create();
        game = Game::instance();
        game->setOutbox(&local);
        game->setWorld(&world);
    }

    // Needed before each save, and again after a restart, because the new game has a new player
    // whose number replaces the old one in the outbox.
    bool addLocalPlayer()
    {
        Player* player = joinPlayer("ClassWarden", 20.0f, 20.0f);
        if (player)
            local.local = player->entityNumber;
        return player != nullptr;
    }

    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string.
    std::string readBytes() const
    {
        std::ifstream in(folder / "chars/Tamsin.wld", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Asks for the instance at each call instead of keeping a pointer, so it stays right across
    // restartGame.
    FactionSystem* factions() const { return FactionSystem::instance(); }
    int index(const char* name) const { return factions()->getFactionIndex(name); }

    filetest::TempFolder folder;
    LocalOutbox local;
};

TEST_F(FactionWorldFileTest, FactionsAndOpinionsComeBackAndSaveToTheSameBytes)
{
    Actor* first = spawnActor("MonsterTownsfolk", 1, 30.5f, 30.5f);
    Actor* second = spawnActor("MonsterTownsfolk", 1, 34.5f, 30.5f);
    Actor* third = spawnActor("MonsterTownsfolk", 1, 38.5f, 30.5f);
    ASSERT_TRUE(first && second && third);
    game->townNpcs.clear();
    for (Actor* npc : {first, second, third})
        game->townNpcs.push_back(npc);
    factions()->setFactionReputation(index("Wilds"), index("Players"), 3.5f);
    factions()->declareWar(index("Drowned"), index("Townsfolk"));
    // The marriage makes the first NPC's record of the second before the record of the third is
    // made below; the check after the load counts on that order and looks for the third at index
    // 1.
    factions()->makeSpouses(first, second, false);
    // Passing true creates the record if there is none. The next line passes false and gets the
    // same record back.
    factions()->findNpcRelationship(first, third, true)->reputation = 12.0f;
    factions()->findNpcRelationship(first, third, false)->reserved = 7u;
    factions()->findNpcRelationship(third, first, true)->reservedFlag = true;
    const int thirdNumber = third->entityNumber;
    // The record and the town slot both outlive the entity: after the load there are still three
    // slots, and the first NPC still has two opinions, one with no subject.
    game->removeEntity(third, true);  // the first NPC's opinion of it names no one now
    ASSERT_TRUE(addLocalPlayer());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string saved = readBytes();

    restartGame();
    EXPECT_FALSE(factions()->areAtWar(index("Drowned"), index("Townsfolk"))) << "a new game starts from the database";
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_FLOAT_EQ(factions()->getFactionReputation(index("Wilds"), index("Players")), 3.5f);
    EXPECT_TRUE(factions()->areAtWar(index("Drowned"), index("Townsfolk")));
    // War was declared from Drowned to Townsfolk only, and must come back seen from both sides.
    EXPECT_TRUE(factions()->areAtWar(index("Townsfolk"), index("Drowned")));
    ASSERT_EQ(game->townNpcs.count(), 3);
    Actor* wife = Actor::cast(game->townNpcs[0].get());
    Actor* husband = Actor::cast(game->townNpcs[1].get());
    ASSERT_TRUE(wife && husband);
    EXPECT_EQ(factions()->getSpouse(wife), husband);
    EXPECT_EQ(factions()->getSpouse(husband), wife);
    ASSERT_EQ(wife->npcRelationships.count(), 2);
    // The subject is gone, but the opinion's value and its reserved word must survive, or the
    // second save would differ from the first.
    const NpcRelationship* gone = wife->npcRelationships[1];
    EXPECT_EQ(gone->other.get(), nullptr);
    EXPECT_FLOAT_EQ(gone->reputation, 12.0f);
    EXPECT_EQ(gone->reserved, 7u);
    (void)thirdNumber;

    game->setWorldCreated(true);
    ASSERT_TRUE(addLocalPlayer());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    // Loading and saving again must add, drop or reorder nothing, not even the record that names
    // no one.
    EXPECT_TRUE(readBytes() == saved) << "sizes " << saved.size() << " and " << readBytes().size();
}

// Opinions made from records an NPC that left gave back, and more than the
// room the town took, keep each list's order and values through a save and a
// load, and save again to the same bytes.
// A modded roster far past any town: the room taken ahead stays bounded,
// and first meetings past it still get their records.
TEST_F(FactionWorldFileTest, AHugeRosterTakesBoundedRoomAhead)
{
    Actor* a = spawnActor("MonsterTownsfolk", 1, 30.5f, 30.5f);
    Actor* b = spawnActor("MonsterTownsfolk", 1, 34.5f, 30.5f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    game->townNpcs.clear();
    // Every slot holds one of the two: unbounded, this would ask for some
    // hundred million records.
    for (int slot = 0; slot < 20000; ++slot)
        game->townNpcs.push_back(slot % 2 ? b : a);
    // Room is planned from the town list, so the list must be full first. 20000 slots taken pair
    // by pair would be 20000 x 20000 = 400 million records; both the shared spares and each
    // actor's own list have a limit instead.
    factions()->reserveTownRelationships();
    EXPECT_LE(factions()->spareNpcRelationships(), FactionSystem::maxSpareNpcRelationships);
    EXPECT_LE(int64_t(a->npcRelationships.capacity()), int64_t(FactionSystem::maxNpcRelationships));
    // The limit holds only for room taken ahead: a first meeting still gets its record, and the
    // opinion rises above the default.
    factions()->changeNpcReputation(a, b, 5.0f);
    EXPECT_GT(factions()->getNpcReputation(a, b), factions()->getDefaultNpcReputation());
    game->townNpcs.clear();
}

TEST_F(FactionWorldFileTest, RecycledRecordsKeepOrderAndValuesThroughASave)
{
    Actor* people[4] = {};
    for (int i = 0; i < 4; ++i)
        people[i] = spawnActor("MonsterTownsfolk", 1, 30.5f + 4.0f * float(i), 30.5f);
    for (Actor* npc : people)
        ASSERT_NE(npc, nullptr);
    game->townNpcs.clear();
    for (Actor* npc : people)
        game->townNpcs.push_back(npc);
    // Called with all four in the list, so that room is taken for the leaver too and its records
    // have spares to go back to.
    factions()->reserveTownRelationships();
    // The leaver's opinions, spouse and all, go back to the spares.
    Actor* leaver = people[3];
    // The leaver's records get a spouse, a flag and a reserved word, so that a spare handed out
    // again without being reset would show up in the checks below.
    factions()->makeSpouses(leaver, people[2], true);
    factions()->findNpcRelationship(leaver, people[0], true)->reservedFlag = true;
    factions()->findNpcRelationship(leaver, people[1], true)->reserved = 9u;
    game->townNpcs.pop_back();
    game->removeEntity(leaver, true);

    // Past the room the town took: every spare handed out, then fresh ones.
    Array<Actor*> newcomers;
    for (int i = 0; i < 24; ++i) {
        // Two rows of twelve: i = 13 stands at x 32.5, y 41.5.
        newcomers.push_back(spawnActor("MonsterTownsfolk", 1, 30.5f + 2.0f * float(i % 12), 40.5f + float(i / 12)));
        ASSERT_NE(newcomers.back(), nullptr);
    }
    // Three more than there are spares, so the last three records must be newly made. The next
    // check makes sure that three people and 24 newcomers offer enough different pairs, at most
    // 72.
    const int wanted = factions()->spareNpcRelationships() + 3;
    ASSERT_LE(wanted, 3 * newcomers.count());
    // Each step is a new pair: made = 7 takes people[1] and newcomers[2] with a change of -0.5.
    // The changes run from -2.5 to 1.5 and are never 0, since a change of 0 would make no record
    // and leave a spare over.
    for (int made = 0; made < wanted; ++made)
        factions()->changeNpcReputation(people[made % 3], newcomers[size_t(made / 3)], float(made % 5) - 2.5f);
    EXPECT_EQ(factions()->spareNpcRelationships(), 0);
    factions()->findNpcRelationship(people[0], people[1], true)->reputation = 71.0f;
    // Set on one side only, to see that the kind is kept record by record.
    factions()->findNpcRelationship(people[1], people[0], true)->kind = NpcRelationship::Spouse;

    // What each list holds, in order: reputation, kind, status, flags, whom.
    auto describe = [](const Actor* npc) {
        // The subject is written by its saved number, since pointers do not last through a
        // restart; a subject that is gone becomes a dash.
        std::string text;
        for (const NpcRelationship* record : npc->npcRelationships) {
            const Actor* other = record->other.get();
            text += std::to_string(record->reputation) + "/" + std::to_string(record->kind) + "/" +
                    std::to_string(record->status) + "/" + std::to_string(record->reserved) + "/" +
                    std::to_string(int(record->reservedFlag)) + "/" +
                    (other ? std::to_string(other->savedNumber) : std::string("-")) + " ";
        }
        return text;
    };
    std::string before[3];
    for (int i = 0; i < 3; ++i) {
        // The texts made before the save are compared with those of loaded actors, so the people
        // and everyone they have an opinion of are given their saved numbers before describe is
        // called.
        people[i]->savedNumber = people[i]->entityNumber;
        for (const NpcRelationship* record : people[i]->npcRelationships)
            if (Actor* other = record->other.get())
                other->savedNumber = other->entityNumber;
    }
    for (int i = 0; i < 3; ++i) {
        before[i] = describe(people[i]);
        // A recycled record starts as a new one: none about a newcomer keeps
        // the leaver's spouse, flag or reserved word.
        for (const NpcRelationship* record : people[i]->npcRelationships)
            if (record->other.get() && record->other.get() != people[0] && record->other.get() != people[1]) {
                EXPECT_EQ(record->kind, NpcRelationship::None) << before[i];
                EXPECT_EQ(record->reserved, 0u) << before[i];
                EXPECT_FALSE(record->reservedFlag) << before[i];
            }
    }
    ASSERT_TRUE(addLocalPlayer());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string saved = readBytes();

    restartGame();
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    ASSERT_EQ(game->townNpcs.count(), 3);
    for (int i = 0; i < 3; ++i) {
        Actor* npc = Actor::cast(game->townNpcs[size_t(i)].get());
        ASSERT_NE(npc, nullptr);
        // A slot must hold the same person as before the save, with the same records in the same
        // order.
        EXPECT_EQ(describe(npc), before[i]) << "slot " << i;
    }
    game->setWorldCreated(true);
    ASSERT_TRUE(addLocalPlayer());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    EXPECT_TRUE(readBytes() == saved) << "sizes " << saved.size() << " and " << readBytes().size();
}

TEST_F(FactionWorldFileTest, BlocksAreReadSafely)
{
    // The faction block laid over fresh factions: unknown names are dropped,
    // a false war flag clears nothing, and counts beyond the bytes are refused.
    factions()->declareWar(index("Wilds"), index("Drowned"));
    PackedData block;
    // The block is a count of factions, then for each its name, a count of opinions, and name,
    // reputation and war flag for each opinion.
    block.writeUInt(2);
    block.writeString("Wilds");
    block.writeUInt(2);
    block.writeString("Drowned");
    block.writeFloat(33.0f);
    block.writeBool(false);
    block.writeString("Nobody");
    block.writeFloat(1.0f);
    block.writeBool(true);
    // An unknown faction's opinions have to be read past as well, though nothing is kept of them;
    // the block must end without a read error.
    block.writeString("Unheard");
    block.writeUInt(1);
    block.writeString("Players");
    block.writeFloat(1.0f);
    block.writeBool(true);
    factions()->readFactions(block);
    EXPECT_FALSE(block.hasReadError());
    EXPECT_FLOAT_EQ(factions()->getFactionReputation(index("Wilds"), index("Drowned")), 33.0f);
    // The war declared at the top still stands although the block's flag for this pair is false:
    // reading can start a war but does not end one.
    EXPECT_TRUE(factions()->areAtWar(index("Wilds"), index("Drowned")));
    EXPECT_EQ(index("Nobody"), -1);
    EXPECT_EQ(index("Unheard"), -1);

    // From the largest 32-bit value down to a modest 7: each claims more factions than the single
    // name that follows can hold, so it is the bytes left that decide, not the size of the number
    // alone.
    for (uint32_t count : {uint32_t(-1), 100000u, 7u}) {
        PackedData bad;
        bad.writeUInt(count);
        bad.writeString("Wilds");
        factions()->readFactions(bad);
        EXPECT_TRUE(bad.hasReadError()) << count;
    }

    Actor* npc = spawnActor("MonsterTownsfolk", 1, 30.5f, 30.5f);
    ASSERT_NE(npc, nullptr);
    // The block names its NPC by number, so the actor is given the saved number that is written
    // below.
    npc->savedNumber = npc->entityNumber;
    PackedData huge;
    huge.writeBool(true);
    huge.writeInt(npc->entityNumber);
    // 1 << 30 is 1073741824 records with no bytes behind them. The reader must report an error and
    // leave the NPC's list empty.
    huge.writeInt(1 << 30);
    factions()->readNpcRelationships(huge, 101);
    EXPECT_TRUE(huge.hasReadError());
    EXPECT_TRUE(npc->npcRelationships.empty());

    PackedData old;
    old.writeBool(true);
    // Nothing may be read here, not even the one flag: a byte taken from a file without this block
    // would shift everything read after it.
    factions()->readNpcRelationships(old, 88);
    EXPECT_EQ(old.getBytePosition(), 0) << "a file of version 88 has no block";
}

}  // namespace
}  // namespace quellmoor_test
