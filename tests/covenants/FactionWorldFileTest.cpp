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

class LocalOutbox : public SimOutbox {
public:
    int getLocalPlayerIndex() const override { return local; }
    int local = -1;
};

class FactionWorldFileTest : public ActorFixture {
protected:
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

    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    void restartGame()
    {
        Game::destroy();
        World::instance()->reset();
        Game::create();
        game = Game::instance();
        game->setOutbox(&local);
        game->setWorld(&world);
    }

    bool addLocalPlayer()
    {
        Player* player = joinPlayer("ClassWarden", 20.0f, 20.0f);
        if (player)
            local.local = player->entityNumber;
        return player != nullptr;
    }

    std::string readBytes() const
    {
        std::ifstream in(folder / "chars/Tamsin.wld", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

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
    factions()->makeSpouses(first, second, false);
    factions()->findNpcRelationship(first, third, true)->reputation = 12.0f;
    factions()->findNpcRelationship(first, third, false)->reserved = 7u;
    factions()->findNpcRelationship(third, first, true)->reservedFlag = true;
    const int thirdNumber = third->entityNumber;
    game->removeEntity(third, true);  // the first NPC's opinion of it names no one now
    ASSERT_TRUE(addLocalPlayer());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string saved = readBytes();

    restartGame();
    EXPECT_FALSE(factions()->areAtWar(index("Drowned"), index("Townsfolk"))) << "a new game starts from the database";
    ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
    EXPECT_FLOAT_EQ(factions()->getFactionReputation(index("Wilds"), index("Players")), 3.5f);
    EXPECT_TRUE(factions()->areAtWar(index("Drowned"), index("Townsfolk")));
    EXPECT_TRUE(factions()->areAtWar(index("Townsfolk"), index("Drowned")));
    ASSERT_EQ(game->townNpcs.count(), 3);
    Actor* wife = Actor::cast(game->townNpcs[0].get());
    Actor* husband = Actor::cast(game->townNpcs[1].get());
    ASSERT_TRUE(wife && husband);
    EXPECT_EQ(factions()->getSpouse(wife), husband);
    EXPECT_EQ(factions()->getSpouse(husband), wife);
    ASSERT_EQ(wife->npcRelationships.count(), 2);
    const NpcRelationship* gone = wife->npcRelationships[1];
    EXPECT_EQ(gone->other.get(), nullptr);
    EXPECT_FLOAT_EQ(gone->reputation, 12.0f);
    EXPECT_EQ(gone->reserved, 7u);
    (void)thirdNumber;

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
    block.writeUInt(2);
    block.writeString("Wilds");
    block.writeUInt(2);
    block.writeString("Drowned");
    block.writeFloat(33.0f);
    block.writeBool(false);
    block.writeString("Nobody");
    block.writeFloat(1.0f);
    block.writeBool(true);
    block.writeString("Unheard");
    block.writeUInt(1);
    block.writeString("Players");
    block.writeFloat(1.0f);
    block.writeBool(true);
    factions()->readFactions(block);
    EXPECT_FALSE(block.hasReadError());
    EXPECT_FLOAT_EQ(factions()->getFactionReputation(index("Wilds"), index("Drowned")), 33.0f);
    EXPECT_TRUE(factions()->areAtWar(index("Wilds"), index("Drowned")));
    EXPECT_EQ(index("Nobody"), -1);
    EXPECT_EQ(index("Unheard"), -1);

    for (uint32_t count : {uint32_t(-1), 100000u, 7u}) {
        PackedData bad;
        bad.writeUInt(count);
        bad.writeString("Wilds");
        factions()->readFactions(bad);
        EXPECT_TRUE(bad.hasReadError()) << count;
    }

    Actor* npc = spawnActor("MonsterTownsfolk", 1, 30.5f, 30.5f);
    ASSERT_NE(npc, nullptr);
    npc->savedNumber = npc->entityNumber;
    PackedData huge;
    huge.writeBool(true);
    huge.writeInt(npc->entityNumber);
    huge.writeInt(1 << 30);
    factions()->readNpcRelationships(huge, 101);
    EXPECT_TRUE(huge.hasReadError());
    EXPECT_TRUE(npc->npcRelationships.empty());

    PackedData old;
    old.writeBool(true);
    factions()->readNpcRelationships(old, 88);
    EXPECT_EQ(old.getBytePosition(), 0) << "a file of version 88 has no block";
}

}  // namespace
}  // namespace quellmoor_test
