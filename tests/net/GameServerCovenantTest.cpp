// The player's covenant across the network: a Join with covenants carries
// the covenant's join data, the server keeps the covenant in the game's list
// and the client mirrors its state from every update; leaving marks it
// destroyed; a Join whose covenant data lies is refused with nothing made.
// With the replica, the covenant's page can be exported and guard and relic
// items compare with the House's posts, and the saved character is listed
// with its covenant's name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/CharacterExport.h"
#include "client/CovenantClient.h"
#include "client/ItemClient.h"
#include "client/PlayerClient.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/Recruit.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/FileSystem.h"
#include "items/Inventory.h"
#include "items/ItemDescription.h"
#include "tests/client/LocalSession.h"
#include "tests/entities/JoinRecord.h"
#include "tests/net/ScriptedClient.h"

namespace quellmoor_test {
namespace {

// The town's pieces (stashes, lifestone, the recruits' first bag) come with the starter content.
StarterWorldSetup covenantWorld()
{
    StarterWorldSetup setup;
    setup.seed = 17u;
    return setup;
}

// ---------------------------------------------------------------- the client's own covenant

class CovenantSessionTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        ASSERT_EQ(startSession(covenantWorld(), "Tamsin"), std::vector<std::string>());
        GameRules::instance()->UsingCovenants = true;
        char pattern[] = "/tmp/quellmoor-user-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        FileSystem::instance()->setDirectory(DirWritableUser, String(folder.c_str()));
        std::filesystem::create_directories(folder / "chars");
    }

    void TearDown() override
    {
        stopSession();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

TEST_F(CovenantSessionTest, TheJoinCarriesTheCovenantAndTheClientMirrorsItsState)
{
    UserVarSystemBase::instance()->setString("CovenantName", "Oak\"hold$$");
    ASSERT_TRUE(client->loadGame(false));
    ASSERT_NE(client->getPlayerCovenant(), nullptr);
    startLocalGame();
    ASSERT_TRUE(frameUntilInGame(60, 0.05f, false));

    ClientData* data = record();
    ASSERT_NE(data, nullptr);
    PlayerCovenant* own = data->getCovenant();
    ASSERT_NE(own, nullptr);
    Player* player = joinedPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Game::instance()->getCovenants().get(own->index), own);
    EXPECT_EQ(player->covenantId, own->index);
    EXPECT_EQ(own->getPlayer(), player);
    EXPECT_EQ(player->getPlayerCovenant(), own);
    // The peer's name is cleaned before it reaches any command line.
    EXPECT_EQ(own->name, String("Oakhold"));
    // The join sent no stores: a bag waits in the stash; the town stands.
    EXPECT_NE(own->inventory->getItem(6, 0), nullptr);
    ASSERT_NE(own->getLifestone(), nullptr);
    ASSERT_NE(own->getGate(), nullptr);

    // The server changes the covenant; the next updates carry it to the client.
    own->setStat(CovenantStat::Money, 345);
    own->getLifestone()->maxHealth = 800;
    own->getLifestone()->health = 120;
    for (int i = 0; i < 4; ++i)
        frame(0.05f, false);
    const PlayerCovenantClient* mirror = client->getPlayerCovenant();
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->index, own->index);
    EXPECT_EQ(mirror->name, own->name);
    EXPECT_EQ(mirror->getStat(CovenantStat::Money), 345);
    EXPECT_EQ(mirror->getMaxHealth(), 800);
    // The lifestone heals as the ticks run: the mirror holds the last update's value.
    EXPECT_GE(mirror->getHealth(), 120);
    EXPECT_LE(mirror->getHealth(), own->getLifestone()->health);
    EXPECT_FALSE(mirror->destroyed);
    EXPECT_EQ(client->getConnectionState(), ConnectionState::InGame);

    // With the replica the covenant's page can be exported, under the name the server holds.
    ASSERT_TRUE(character_export::exportHtmlByName("Covenant"));
    std::ifstream page(folder / "covenant.htm");
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<center>Oakhold</center>"), std::string::npos) << text;

    // A relic is compared with the House's relic post (empty here), and the
    // scroll keys then move through the posts.
    PlayerClient* local = client->getPlayer();
    ASSERT_NE(local, nullptr);
    ItemClient relic;
    relic.itemType = ItemType::Relic;
    String comparison;
    local->getItemComparisonText(&relic, ItemDescriptionFlags(), comparison);
    EXPECT_GE(comparison.find("$$RelicSlotCompareScroll$$"), 0) << comparison.c_str();
    EXPECT_GE(comparison.find("$$GuardRelicCompareNone$$"), 0) << comparison.c_str();
    EXPECT_EQ(local->comparedItemType, int(ItemType::Relic));

    // Saved, the character is listed with its covenant's name.
    client->saveGame(false);
    Array<Info> saved;
    CommandSystem::instance()->getInfo("getAvailableCharacters", saved);
    ASSERT_EQ(saved.count(), 1);
    const std::string shown = saved[0].text.c_str();
    EXPECT_EQ(shown.rfind("Tamsin(Oakhold)\n  level ", 0), 0u) << shown;
}

// ---------------------------------------------------------------- scripted clients

class GameServerCovenantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(startStarterWorldServices(covenantWorld()), std::vector<std::string>());
        GameRules::instance()->UsingCovenants = true;
        NetworkSystem::setInstance(new LinuxNetworkSystem());
        NetworkSystem::instance()->registerUserVars();
        GameServer::create();
        server = GameServer::instance();
        server->registerCommands();
        AdventureSettings settings;
        settings.adventureName = "World";
        settings.numCovenants = 0;
        server->startGame(settings, false);
        World::instance()->finishLevelLoads();
    }

    void TearDown() override
    {
        clients.clear();
        GameServer::destroy();
        NetworkSystem::destroyInstance();
        stopStarterWorldServices();
    }

    ScriptedClient& addClient()
    {
        clients.push_back(
            std::make_unique<ScriptedClient>(ScriptedClient::localQueueAddress(26610 + int(clients.size())),
                                             ScriptedClient::localQueueAddress(GameServer::defaultServerPort)));
        return *clients.back();
    }

    void frame()
    {
        server->update(50, false);
        for (auto& client : clients)
            client->poll();
        server->runTicks(0.05f);
        for (auto& client : clients)
            client->poll();
    }

    ClientData* recordOf(const ScriptedClient& client) const
    {
        return server->findClientByAddress(client.getOwnAddress());
    }

    // One recruit record as a client writes it; the lying fields are given.
    struct RecruitLines {
        int slot = 0;
        int enhancementCount = 0;
        int skillCount = 0;
    };
    static void writeRecruit(PackedData& out, const RecruitLines& lines)
    {
        out.writeInt(lines.slot);
        out.writeInt(Database::instance()->getEntry("MonsterFenHound")->getId());
        Stats stats;
        stats.setCount(RecruitBase::statCount);
        stats.setStat(int(CharacterStat::Level), 3);
        stats.writePackedData(out);
        Inventory empty;
        empty.write(out, false);
        out.writeInt(lines.enhancementCount);
        out.writeUInt(7u);
        out.writeInt(lines.skillCount);
    }

    // The covenant's join data, then the character's.
    static void writeJoin(PackedData& out, const String& name, int count, const std::vector<RecruitLines>& recruits,
                          bool cut = false)
    {
        out.setBitPacked(true);
        out.writeString(name);
        out.writeBool(false);
        out.writeBool(true);
        out.writeInt(count);
        for (const RecruitLines& lines : recruits)
            writeRecruit(out, lines);
        if (cut)
            return;
        Stats values;
        values.setCount(::covenantStatCount);
        values.writePackedData(out);
        out.writeInt(500);
        out.writeInt(600);
        writeNewJoin(out, name, GameRules::instance()->getClassIndex("ClassWarden"));
    }

    bool joinWith(ScriptedClient& client, PackedData& record)
    {
        return client.playHandshake(
            "Ada", record, [this] { frame(); }, String(), 10);
    }

    GameServer* server = nullptr;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
};

TEST_F(GameServerCovenantTest, RecruitsJoinInTheirSlotsAndLeavingMarksTheCovenantDestroyed)
{
    ScriptedClient& client = addClient();
    PackedData record;
    writeJoin(record, "Ada", 2, {{0}, {3}});
    ASSERT_TRUE(joinWith(client, record));
    ClientData* data = recordOf(client);
    ASSERT_NE(data, nullptr);
    PlayerCovenant* own = data->getCovenant();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->recruitCount, 2);
    for (int slot = 0; slot < own->recruits.count(); ++slot)
        EXPECT_EQ(own->recruits[size_t(slot)] != nullptr, slot == 0 || slot == 3) << slot;
    const int index = own->index;

    client.leaveGame();
    frame();
    frame();
    EXPECT_EQ(data->getPlayer(), nullptr);
    EXPECT_EQ(data->getCovenant(), nullptr);
    // Still in the list, so no index names a deleted covenant until the reset.
    ASSERT_EQ(Game::instance()->getCovenants().get(index), own);
    EXPECT_TRUE(own->destroyed);
    EXPECT_EQ(own->getPlayer(), nullptr);
}

TEST_F(GameServerCovenantTest, ANewWorldKeepsThePlayersCovenantWithItsRecruitsAndRebuildsItsTown)
{
    ScriptedClient& host = addClient();
    PackedData record;
    writeJoin(record, "Host", 2, {{0}, {3}});
    ASSERT_TRUE(joinWith(host, record));
    ClientData* data = recordOf(host);
    ASSERT_NE(data, nullptr);
    PlayerCovenant* own = data->getCovenant();
    ASSERT_NE(own, nullptr);
    Player* player = data->getPlayer();
    ASSERT_NE(player, nullptr);

    host.queueCommand("newWorld 1 Normal Normal 0 1");
    ClientInput input;
    input.position = player->position;
    input.gridPosition = player->getGridPosition();
    for (int i = 0; i < 3; ++i) {
        host.sendUpdate(input);
        frame();
    }
    World::instance()->finishLevelLoads();
    ASSERT_EQ(host.newWorlds, 1);

    // The same covenant, back in the new list under the same client and player.
    ASSERT_EQ(data->getCovenant(), own);
    EXPECT_EQ(Game::instance()->getCovenants().get(own->index), own);
    EXPECT_FALSE(own->destroyed);
    ASSERT_EQ(data->getPlayer(), player);
    EXPECT_EQ(player->getPlayerCovenant(), own);
    EXPECT_EQ(player->covenantId, own->index);
    for (int slot = 0; slot < own->recruits.count(); ++slot)
        EXPECT_EQ(own->recruits[size_t(slot)] != nullptr, slot == 0 || slot == 3) << slot;
    ASSERT_NE(own->getLifestone(), nullptr);
    ASSERT_NE(own->getGate(), nullptr);
    EXPECT_EQ(own->getGate()->covenantId, own->index);
    // The town's gate is where the player returns to.
    const Position back = ServerContext::running()->passages.returnPosition(player);
    EXPECT_EQ(back.level, own->getGate()->position.level);
}

TEST_F(GameServerCovenantTest, ForgedCovenantJoinDataIsRefusedWithNothingMade)
{
    const int bigCount = 1 << 30;
    const struct {
        const char* what;
        int count;
        std::vector<RecruitLines> recruits;
        bool cut;
    } cases[] = {
        {"negative recruit count", -1, {}, false},        {"recruit count above the list", 1000, {}, false},
        {"count larger than the record", 3, {{0}}, true}, {"huge enhancement count", 1, {{0, bigCount, 0}}, false},
        {"negative skill count", 1, {{0, 0, -5}}, false}, {"record cut after its recruits", 1, {{0}}, true},
    };
    for (const auto& c : cases) {
        ScriptedClient& client = addClient();
        const int covenants = Game::instance()->getCovenants().count();
        const int players = ServerContext::running()->players.count();
        PackedData record;
        writeJoin(record, "Liar", c.count, c.recruits, c.cut);
        EXPECT_FALSE(joinWith(client, record)) << c.what;
        EXPECT_EQ(client.joinReplies, 0) << c.what;
        EXPECT_EQ(Game::instance()->getCovenants().count(), covenants) << c.what;
        EXPECT_EQ(ServerContext::running()->players.count(), players) << c.what;
        ClientData* data = recordOf(client);
        ASSERT_NE(data, nullptr) << c.what;
        EXPECT_EQ(data->getCovenant(), nullptr) << c.what;
        EXPECT_EQ(data->getPlayer(), nullptr) << c.what;
        // Its place on the server goes to the next liar.
        client.disconnect();
        frame();
    }

    // The server still takes an honest client, and a slot outside the list drops only that record.
    ScriptedClient& honest = addClient();
    PackedData record;
    writeJoin(record, "Ada", 1, {{400}});
    ASSERT_TRUE(joinWith(honest, record));
    PlayerCovenant* own = recordOf(honest)->getCovenant();
    ASSERT_NE(own, nullptr);
    for (const Recruit* recruit : own->recruits)
        EXPECT_EQ(recruit, nullptr);
}

}  // namespace
}  // namespace quellmoor_test
