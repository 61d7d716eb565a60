// The server folders' door to the world: the running game's own services
// and the world the game was given, and no door without a game.

#include "game/ServerContext.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

// The tests take two routes to one state: they change something through the fixture's game and
// read it back through the running context, or the other way round. Where both sides expose a
// service as a member, its address is compared; elsewhere the effect of a call is. Each test
// asserts first that the context is not null, because everything after that dereferences it.
class ServerContextTest : public GameFixture {};

TEST_F(ServerContextTest, ReachesTheRunningGamesServicesAndWorld)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(&server->world(), static_cast<WorldAccess*>(&world)) << "the world the game was given";

    SimEntity* player = spawnPlayer(1, 5, 5);
    EXPECT_EQ(server->entities.get(player->entityNumber), player);
    server->messages.sendMessage(player, "hello", 2, false);
    // The whole list is compared, so a second message to this player would fail as well as a wrong
    // one.
    EXPECT_EQ(outbox.linesFor(player), Array<String>{"msg 2 \"hello\" 0"});

    // An entity that joins through the door is in the game's table and grids.
    auto* joined = new SimEntity;
    // Both positions are set before the entity is added, so it already stands at (8, 8) when the
    // game takes it in.
    joined->setPosition(Position(1, Vector2(8, 8)));
    joined->setGridPosition(joined->position);
    const int number = server->addEntity(joined, false, false);
    ASSERT_NE(number, -1);
    EXPECT_EQ(game->getEntityTable().get(number), joined);
    Array<Entity*> near;
    server->spatial.getEntitiesInRadius(Position(1, Vector2(8, 8)), 1.0f, false, near);
    // The player at (5, 5) is about 4.2 away, outside the radius of 1, so the new entity must be
    // the only one found.
    EXPECT_EQ(near, Array<Entity*>{joined});
    server->removeEntity(joined, true);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
}

TEST_F(ServerContextTest, ReadsTheGamesPlayersTuningAndSharedState)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->players.closest(Position(1, Vector2(5, 5))), nullptr);
    SimEntity* far = spawnPlayer(1, 20, 20);
    SimEntity* near = spawnPlayer(1, 6, 6);
    EXPECT_EQ(server->players.count(), 2);
    // The farther player joined first, so an answer that simply took the first player would fail:
    // the distances from (5, 5) are about 21.2 and 1.4.
    EXPECT_EQ(server->players.closest(Position(1, Vector2(5, 5))), near);
    game->removeEntity(near, true);
    EXPECT_EQ(server->players.closest(Position(1, Vector2(5, 5))), far) << "a player that left is no longer asked";

    Array<ModifiedNumber> doubled(static_cast<size_t>(modifiedNumberTypeCount));
    // A first number of 1.0 adds the base once more: 3 becomes 3 * (1 + 1) = 6.
    doubled[size_t(ModifiedNumberType::Experience)] = {1.0f, 0.0f};
    game->getTuning().addWorldModifierNumbers(doubled);
    EXPECT_FLOAT_EQ(server->tuning.getModifiedNumber(ModifiedNumberType::Experience, 3.0f), 6.0f);

    game->day = 100;
    game->ItemPriceMult = 1.5f;
    EXPECT_FALSE(server->shared().isWinter());
    EXPECT_FLOAT_EQ(server->shared().ItemPriceMult, 1.5f);
    EXPECT_EQ(&server->weather, &game->weather);
}

TEST_F(ServerContextTest, ThePassagesAreTheGamesAndAResetClearsThem)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    SimEntity* gate = spawn(1, 4, 4);
    game->getContext().passages.setMainGate(gate);
    EXPECT_EQ(server->passages.mainGate(), gate);

    // One secret chest bit per level of the world; a level outside it is ignored.
    ASSERT_EQ(server->passages.secretChestLevelCount(), 3);
    // With three levels the valid indices are 0 to 2, so this marks the last one, and the next two
    // calls try just past the end and just before the start.
    server->passages.markSecretChestFound(2);
    server->passages.markSecretChestFound(3);
    server->passages.markSecretChestFound(-1);
    EXPECT_TRUE(server->passages.isSecretChestFound(2));
    EXPECT_FALSE(server->passages.isSecretChestFound(3));
    // Level 0 was never marked, so this also shows that the call with -1 did not land on the first
    // level.
    EXPECT_FALSE(server->passages.isSecretChestFound(0));

    game->reset();
    EXPECT_EQ(server->passages.mainGate(), nullptr);
    EXPECT_EQ(server->passages.secretChestLevelCount(), 0);
    // The records must be sized again before asking: with a count of 0, level 2 would be out of
    // range and answer false even if its old bit had survived.
    game->sizeLevelRecords(3);
    EXPECT_FALSE(server->passages.isSecretChestFound(2)) << "a new world starts with no chest found";
}

TEST_F(ServerContextTest, TheAdventuresEndIsTheGamesAndANewWorldForgetsIt)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(&server->kills, &game->kills);
    EXPECT_EQ(&server->lottery, &game->lottery);
    // The reference is taken once and read again after the reset, so the reset has to clear this
    // object in place.
    Victory& victory = server->victory;
    ASSERT_EQ(&victory, &game->victory);

    victory.addUnlock("UnlockFen");
    victory.addUnlock("UnlockFen");
    victory.addUnlock("");
    EXPECT_EQ(victory.getNumUnlocks(), 1) << "a repeat or an empty name adds nothing";
    // One unlock fills index 0 only; an index past the end gives an empty name.
    EXPECT_EQ(victory.getUnlock(1), "");
    victory.adventureWon = victory.adventureOver = victory.winPending = true;
    victory.toughestKillScore = 40;
    victory.toughestKillName = "Fen Hound";
    victory.questsSolved = 3;

    game->reset();
    EXPECT_EQ(victory.getNumUnlocks(), 0);
    EXPECT_FALSE(victory.adventureWon || victory.adventureOver || victory.winPending);
    // The score goes back to -1, not to 0 as the solved quests do.
    EXPECT_EQ(victory.toughestKillScore, -1);
    EXPECT_EQ(victory.toughestKillName, "");
    EXPECT_EQ(victory.questsSolved, 0);
}

// A meal at level 1 costs the mean first drop, 10, times the food cost multiplier 2.
class ServerContextPricesTest : public GameFixture {
protected:
    std::string extraKeys() const override
    {
        // A drop between 5 and 15 with a chance of 1 has a mean of 10, which the food multiplier
        // doubles to 20.
        return "    MoneyChance 1\n    MinMoneyBase 5\n    MaxMoneyBase 15\n    NpcFoodCostMult 2\n";
    }
};

TEST_F(ServerContextPricesTest, TheTownReadsTheGamesRosterAndPrices)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    SimEntity* notAnActor = spawn(1, 6, 6);
    game->townNpcs.push_back(SafePtr<Entity>(notAnActor));
    EXPECT_EQ(server->town.slotCount(), 1) << "the roster the game keeps and saves";
    EXPECT_EQ(server->town.slotOf(notAnActor), 0);
    // A slot below the slot count can still give null, so code walking the roster has to check
    // each one.
    EXPECT_EQ(server->town.npc(0), nullptr) << "only an actor is a town person";
    EXPECT_EQ(server->town.npc(1), nullptr);

    game->FoodPriceMult = 1.0f;
    EXPECT_EQ(server->town.foodPrice(1), 20);
    game->FoodPriceMult = 1.5f;
    // 10 * 2 * 1.5 = 30; the multiplier is changed between two calls, so the price is worked out
    // anew at each call.
    EXPECT_EQ(server->town.foodPrice(1), 30) << "the world's food price reaches the town";
    EXPECT_EQ(game->getContext().town.foodPrice(1), 30);
}

// The town's chat chances are "GameSystem" keys the town's remarks read.
class ServerContextChatsTest : public GameFixture {
protected:
    // The two chances differ, so reading one key into the other's field would fail.
    std::string extraKeys() const override { return "    DynamicChatChance 0.3\n    RelationshipChatChance 0.1\n"; }
};

TEST_F(ServerContextChatsTest, TheTownsRemarksAndTheTradesAreTheGamesOwn)
{
    ServerContext* server = ServerContext::running();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(&server->townChats, &game->townChats);
    EXPECT_EQ(&server->trades, &game->trades);
    EXPECT_FLOAT_EQ(server->townChats.dynamicChatChance, 0.3f);
    EXPECT_FLOAT_EQ(server->townChats.relationshipChatChance, 0.1f);

    // A remark the folders queue is one the game's townsfolk can say.
    SimEntity* player = spawnPlayer(1, 5, 5);
    server->townChats.addDynamicChat(NpcType::Normal, "$$Heard$$", 5.0f, player);
    EXPECT_TRUE(game->townChats.hasDynamicChat(player, NpcType::Normal, "Someone"));
    // The remark was queued with 5 and time moves on by 10, so it has run out.
    game->townChats.updateDynamicChats(10.0f);
    EXPECT_FALSE(server->townChats.hasDynamicChat(player, NpcType::Normal, "Someone"));
}

// A plain test without the fixture, so nothing here starts a game.
TEST(ServerContextWithoutGame, NoGameNoContextButAQuietWorld)
{
    EXPECT_EQ(ServerContext::running(), nullptr);
    WorldAccess* world = ServerContext::runningWorld();
    // Unlike the context, the world is there even without a game, and it reports no levels.
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->getLevelCount(), 0);
}

}  // namespace
}  // namespace quellmoor_test
