// The covenant news a world tells its players: a fallen town (by monsters,
// by a player's covenant, by a computer-run one) with its reward chest,
// raids that start and end, a trade route given up for want of crystals,
// a peace offer turned down; and the town spot the quests offer each
// scheduler run.

#include "covenants/Covenant.h"
#include "covenants/CovenantMind.h"
#include "covenants/TradeOffer.h"
#include "entities/Chest.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

struct NewsCovenant : Covenant {
    Sentient* getLeader() override { return leader; }
    bool playerControlled() const override { return player; }
    Sentient* leader = nullptr;
    bool player = false;
};

class WorldNewsTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        for (int i = 0; i < 4; ++i) {
            auto* covenant = new NewsCovenant;
            covenant->definition = &definition;
            covenant->position = Position(1, Vector2(20.0f + 8.0f * float(i), 30.0f));
            game->getCovenants().add(covenant);
            towns.push_back(covenant);
        }
        for (NewsCovenant* a : towns)
            for (NewsCovenant* b : towns)
                if (a != b)
                    a->setTreaty(b->index, CovenantTreaty::Peace);
        player = joinPlayer("ClassWarden", 10, 10);
        ASSERT_NE(player, nullptr);
        // Town 0 is the player's own.
        player->covenantId = 0;
        towns[0]->leader = player;
        towns[0]->player = true;
    }

    // Lines to the player that carry the key, optionally of one message kind.
    int news(const char* key, int kind = -1) const
    {
        int n = 0;
        for (const String& line : linesTo(player))
            if (line.find(key) >= 0 && (kind < 0 || line.find(formatString("msg %d ", kind)) == 0))
                ++n;
        return n;
    }

    Array<Chest*> rewardChests() const
    {
        Array<Chest*> found;
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Chest* chest = Chest::cast(game->getEntityTable().get(i));
                chest && chest->getEntryName() == "ChestRewardSmall")
                found.push_back(chest);
        return found;
    }

    CovenantDefinition definition;
    Array<NewsCovenant*> towns;
    Player* player = nullptr;
};

TEST_F(WorldNewsTest, ATownFallenToMonstersIsNewsWithoutChestOrInfluence)
{
    towns[1]->leader = spawnActor("MonsterFenHound", 6, 40, 40);
    const int before = towns[2]->getInfluence();
    towns[1]->destroy(nullptr, false, true);
    EXPECT_TRUE(towns[1]->destroyed);
    EXPECT_EQ(news("XDestroyedByMonsters", 3), 1);
    EXPECT_EQ(news("XDestroysYGainsZInfluence"), 0);
    EXPECT_TRUE(rewardChests().empty());
    EXPECT_EQ(towns[2]->getInfluence(), before);
}

TEST_F(WorldNewsTest, APlayersCovenantFindsTheChestOfTheTownItDestroyedNearThatTown)
{
    towns[1]->leader = spawnActor("MonsterFenHound", 6, 40, 40);
    ASSERT_NE(towns[1]->leader, nullptr);
    game->victory.townDestroyed(towns[1], towns[0]);

    EXPECT_EQ(news("XDestroysYGainsZInfluence", 3), 1);
    const Array<Chest*> chests = rewardChests();
    ASSERT_EQ(chests.count(), 1);
    EXPECT_EQ(chests[0]->level, 6 + rules->RewardChestLevelBonus);
    EXPECT_EQ(chests[0]->position.level, towns[1]->position.level);
    EXPECT_LE(chests[0]->position.getDistanceTo(towns[1]->position), 4.0f * rules->GridSize * 1.5f);
    EXPECT_EQ(news(formatString("RewardChestAvailableInHouse~<%d@@", 6 + rules->RewardChestLevelBonus).c_str(), 3), 1);
}

TEST_F(WorldNewsTest, AComputerRunDestroyerCarriesTheChestOffAndATownWithoutLeaderLeavesNone)
{
    Actor* hero = spawnActor("MonsterFenHound", 3, 60, 60);
    towns[2]->leader = hero;
    towns[1]->leader = spawnActor("MonsterFenHound", 6, 40, 40);
    game->victory.townDestroyed(towns[1], towns[2]);
    EXPECT_EQ(news("XDestroysYGainsZInfluence", 3), 1);
    EXPECT_TRUE(rewardChests().empty()) << "the chest stands when a computer-run town took it";
    EXPECT_EQ(news("RewardChestAvailableInHouse"), 0);

    // A fallen town without a leader yields no chest to anyone.
    towns[3]->leader = nullptr;
    game->victory.townDestroyed(towns[3], towns[0]);
    EXPECT_EQ(news("XDestroysYGainsZInfluence", 3), 2);
    EXPECT_TRUE(rewardChests().empty());
    EXPECT_EQ(news("RewardChestAvailableInHouse"), 0);
}

TEST_F(WorldNewsTest, ARaidIsNewsWhenItStartsAndWhenItEnds)
{
    towns[2]->startRaid(0);
    ASSERT_EQ(towns[2]->raidTarget, 0);
    EXPECT_EQ(news("XIsRaidingY", 2), 1) << "a raid on the player's town concerns the player";
    EXPECT_GE(outbox.sounds.find("Sounds/startedRaid.ogg"), 0);
    EXPECT_EQ(towns[2]->getTreaty(0), CovenantTreaty::Raid);

    towns[2]->endRaid();
    EXPECT_EQ(towns[2]->raidTarget, -1);
    EXPECT_EQ(news("XHasStoppedRaidingY", 3), 1);
    EXPECT_EQ(towns[2]->getTreaty(0), CovenantTreaty::War) << "an unanswered raid leaves war";
}

TEST_F(WorldNewsTest, ARouteGivenUpIsNewsOnlyWhileBothTownsStand)
{
    for (int other : {1, 2}) {
        towns[0]->setTradeRoute(other, TradeRoute::Small);
        towns[size_t(other)]->setTradeRoute(0, TradeRoute::Small);
    }
    towns[0]->cancelTradeRoute(1);
    EXPECT_EQ(towns[1]->getTradeRoute(0), TradeRoute::None);
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ", 2), 1);

    towns[2]->destroyed = true;
    towns[0]->cancelTradeRoute(2);
    EXPECT_EQ(towns[0]->getTradeRoute(2), TradeRoute::None);
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ"), 1) << "a route with a fallen town ends in silence";

    towns[0]->cancelTradeRoute(3);  // there was none
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ"), 1);
}

TEST_F(WorldNewsTest, OnlyATurnedDownOfferOfPeaceIsNews)
{
    TradeOffer peace;
    peace.addToOffer(TradeType::Gold, 0, 50);
    peace.addToOffer(TradeType::PeaceTreaty, 2, 1);
    TradeOffer gold;
    gold.addToOffer(TradeType::Gold, 0, 50);
    const struct {
        const TradeOffer* offer;
        bool quiet;
        int lines;
    } cases[] = {{&peace, false, 1}, {&peace, true, 0}, {&gold, false, 0}};
    for (const auto& c : cases) {
        outbox.sent.clear();
        game->getDiplomacy().announcePeaceRejected(towns[0], towns[1], *c.offer, c.quiet);
        EXPECT_EQ(news("XRejectsPeaceTreatyFromY", 3), c.lines) << c.quiet << " " << c.offer->items.count();
    }
    outbox.sent.clear();
    game->getDiplomacy().announcePeaceRejected(nullptr, towns[1], peace, false);
    EXPECT_EQ(news("XRejectsPeaceTreatyFromY"), 0);
}

// The same through a computer-run town that cannot deliver its side of the offer.
TEST_F(WorldNewsTest, AComputerRunTownThatRefusesPeaceIsNewsButAnAppraisalIsNot)
{
    auto* mind = new ActorCovenant;
    game->getCovenants().add(mind);
    mind->definition = &definition;
    TradeOffer peace;
    peace.addToOffer(TradeType::PeaceTreaty, 2, 1);
    peace.addToOffer(TradeType::Crystals, 1, 1000000);  // more than the town holds
    mind->receiveOffer(towns[0], peace);
    EXPECT_EQ(news("XRejectsPeaceTreatyFromY", 3), 1);
    peace.kind = TradeOfferKind::Appraisal;
    mind->receiveOffer(towns[0], peace);
    EXPECT_EQ(news("XRejectsPeaceTreatyFromY"), 1) << "an appraisal turns nothing down";
}

TEST_F(WorldNewsTest, TheTownSpotNearestTheTownCentreIsKeptUntilTheNextSchedulerRun)
{
    // The fake world names no town spot: the town level's origin stands in.
    ASSERT_NE(game->getWorld()->getDefaultTownPosition().level, 0);
    const Position centre(0, Vector2(0.0f, 0.0f));
    auto at = [&](int level, float dx) { return Position(level, Vector2(centre.x + dx, centre.y)); };
    EXPECT_EQ(game->questBoard.getNearestTownQuestPosition().level, -1);
    const struct {
        Position offered;
        float keptDx;
    } steps[] = {
        {at(1, 1.0f), -1.0f},   // another level: ignored, nothing kept yet
        {at(0, 9.0f), 9.0f},    // the first spot in town is taken whatever its distance
        {at(0, -12.0f), 9.0f},  // farther: kept the old one
        {at(0, -9.0f), 9.0f},   // as near: only a strictly nearer one replaces it
        {at(0, 3.0f), 3.0f},    // nearer
        {at(2, 0.0f), 3.0f},    // another level, however near
    };
    for (const auto& step : steps) {
        game->questBoard.offerTownPosition(step.offered);
        const Position& kept = game->questBoard.getNearestTownQuestPosition();
        if (step.keptDx < 0.0f) {
            EXPECT_EQ(kept.level, -1);
            continue;
        }
        EXPECT_EQ(kept.level, 0);
        EXPECT_FLOAT_EQ(kept.x, centre.x + step.keptDx);
    }
    tick();
    EXPECT_EQ(game->questBoard.getNearestTownQuestPosition().level, -1) << "the scheduler starts every run afresh";
}

}  // namespace
}  // namespace quellmoor_test
