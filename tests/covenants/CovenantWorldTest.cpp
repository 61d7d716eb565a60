// A small world with three computer-run covenants left to themselves for an
// hour of game time: they make offers and answer them, their treaties change,
// and the world file still saves and loads back to the same bytes (covenants
// have no record in it).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "covenants/CovenantMind.h"
#include "covenants/PlayerCovenant.h"
#include "foundation/FileSystem.h"
#include "rules/CovenantDefinition.h"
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

class CovenantWorldTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    UsingCovenants 1\n"; }

    void SetUp() override
    {
        ActorFixture::SetUp();
        ASSERT_FALSE(folder.path().empty());
        installUserFolderFileSystem(folder.path());
        World::create();
        game->setOutbox(&local);
        ASSERT_TRUE(generateSmallWorld(*game));
        // The small world lays out no town: the reward chest of a town saved
        // in the hour needs a place on the world to stand and be saved.
        if (World::instance()->townCenterPosition.level < 0)
            World::instance()->townCenterPosition = Position(0, Vector2(20.0f, 20.0f));
        game->setWorldCreated(true);
    }

    void TearDown() override
    {
        Game::destroy();
        World::destroy();
        FileSystem::destroy();
        ActorFixture::TearDown();
    }

    bool addLocalPlayer()
    {
        Player* player = joinPlayer("ClassWarden", 20.0f, 20.0f);
        if (player)
            local.local = player->entityNumber;
        return player != nullptr;
    }

    // The local player's covenant and its town, as the server makes them at a join.
    bool addPlayerTown()
    {
        Player* player = Player::cast(game->getEntityTable().get(local.local));
        if (!player)
            return false;
        auto* own = new PlayerCovenant;  // the game's list owns it
        game->getCovenants().add(own);
        own->createTown();
        own->setPlayer(player);
        player->setCovenant(own);
        return own->getLifestone() != nullptr;
    }

    std::string readBytes() const
    {
        std::ifstream in(folder / "chars/Tamsin.wld", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    filetest::TempFolder folder;
    LocalOutbox local;
};

TEST_F(CovenantWorldTest, ThreeTownsTradeAndChangeTreatiesForAnHour)
{
    ASSERT_EQ(createComputerCovenants(3, 1, int(CovenantDifficultyLevel::Average), 0), 3);
    Array<ActorCovenant*> towns;
    std::set<std::string> kinds;
    for (Covenant* covenant : game->getCovenants().all()) {
        auto* town = dynamic_cast<ActorCovenant*>(covenant);
        ASSERT_NE(town, nullptr);
        ASSERT_NE(town->definition, nullptr);
        towns.push_back(town);
        kinds.insert(town->definition->Name);
        EXPECT_GT(town->getTraitCount(), 0) << town->definition->Name;
        EXPECT_EQ(town->getNumRecruits(), 1) << "the hero alone at world level 1";
    }
    EXPECT_EQ(kinds.size(), 3u) << "every kind once before any twice";
    EXPECT_EQ(kinds.count("Human"), 0u);
    EXPECT_FLOAT_EQ(towns[0]->getRelation(towns[1]->index),
                    towns[0]->definition->getStartingRelation(towns[1]->definitionIndex));

    ASSERT_TRUE(addLocalPlayer());  // on level 1: the adventure has begun
    int treatyChanges = 0;
    Array<CovenantTreaty> last;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            last.push_back(towns[i]->getTreaty(towns[j]->index));
    const float dt = 0.5f;
    for (int step = 0; step < int(3600.0f / dt); ++step) {
        game->update(dt);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const CovenantTreaty now = towns[i]->getTreaty(towns[j]->index);
                ASSERT_EQ(now, towns[j]->getTreaty(towns[i]->index)) << "both sides hold the same treaty";
                if (now != last[size_t(i * 3 + j)])
                    ++treatyChanges;
                last[size_t(i * 3 + j)] = now;
            }
        }
    }
    int sent = 0;
    int answered = 0;
    for (const ActorCovenant* town : towns) {
        sent += town->offersSent;
        answered += town->offersAnswered;
        for (int other = 0; other < 3; ++other)
            EXPECT_FALSE(town->hasPendingOffer(other)) << "computer covenants answer at once";
    }
    EXPECT_GT(sent, 0);
    EXPECT_GE(answered, sent) << "every offer is answered";
    EXPECT_GT(treatyChanges, 0);

    // The hour's world saves; loaded, it holds no covenant nor any town piece
    // of one, and what was loaded saves to the very same bytes again (the
    // player rejoins fresh each time, with a town of its own made anew).
    ASSERT_TRUE(addPlayerTown());
    ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
    const std::string first = readBytes();
    ASSERT_FALSE(first.empty());
    for (int round = 0; round < 2; ++round) {
        Game::destroy();
        World::instance()->reset();
        Game::create();
        game = Game::instance();
        game->setOutbox(&local);
        game->setWorld(&world);
        ASSERT_TRUE(game->worldFile.loadWorld("Tamsin"));
        EXPECT_EQ(game->getCovenants().count(), 0) << "covenants have no record in the world file";
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Entity* e = game->getEntityTable().get(i)) {
                EXPECT_TRUE(e->getEntryName() != "ObjectLifestone" && e->getEntryName() != "ObjectPedestal")
                    << "slot " << i << " holds a " << e->getEntryName() << " of a covenant that is gone";
            }
        game->setWorldCreated(true);
        ASSERT_TRUE(addLocalPlayer());
        ASSERT_TRUE(addPlayerTown());
        ASSERT_TRUE(game->worldFile.saveWorld("Tamsin"));
        const std::string again = readBytes();
        EXPECT_TRUE(again == first) << "round " << round << ": sizes " << first.size() << " and " << again.size();
    }
}

}  // namespace
}  // namespace quellmoor_test
