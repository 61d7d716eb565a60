// Treaties between covenants and what follows from them: wars that draw in
// protectors and allies, alliances that inherit enemies, raids (on a
// player's town too), routes, the news to the player, and the world
// commands a player sends about its own covenant.

#include "covenants/Covenant.h"
#include "covenants/CovenantRegistry.h"
#include "covenants/TradeOffer.h"
#include "foundation/CommandSystem.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant without a leader that notes, by index, who declared war on it and who began a raid.
// Tests can thus count what a town was told apart from the treaties and from the news sent to the
// player.
struct TestCovenant : Covenant {
    Sentient* getLeader() override { return nullptr; }
    void warDeclaredBy(Covenant* other) override { warsHeard.push_back(other->index); }
    void raidStartedBy(int covenantIndex) override { raidsHeard.push_back(covenantIndex); }
    Array<int> warsHeard;
    Array<int> raidsHeard;
};

// Five towns at peace with one another and one player who belongs to town 0. A test prepares
// treaties with quietly, acts through getDiplomacy() or a client's line, then checks the treaties
// with between, the player's messages with news and the outbox with sounds. Message and sound
// counts run from the start of the test and are not reset, so an unchanged count after a second
// call means that nothing more was sent.
class GameDiplomacyTest : public ActorFixture {
protected:
    // The base goes first, since the code after it already uses game.
    void SetUp() override
    {
        ActorFixture::SetUp();
        for (int i = 0; i < 5; ++i) {
            auto* covenant = new TestCovenant;
            // The five towns share the fixture's one definition, so no difference between them can
            // come from it.
            covenant->definition = &definition;
            // The towns are added in order, as the tests use one number both for the place in
            // towns and for the covenant's index. The treaties below need that index already.
            game->getCovenants().add(covenant);
            towns.push_back(covenant);
        }
        // Every pair starts at peace.
        for (TestCovenant* a : towns)
            for (TestCovenant* b : towns)
                if (a != b)
                    a->setTreaty(b->index, CovenantTreaty::Peace);
        player = joinPlayer("ClassWarden", 10, 10);
        ASSERT_NE(player, nullptr);
        player->covenantId = 0;  // the player's own covenant is town 0
    }

    // Both sides set at once, without news or consequences.
    void quietly(int a, int b, CovenantTreaty treaty) { game->getCovenants().setTreaty(a, b, treaty, true, Time()); }

    // Looks at the treaty from both sides and fails the test if they disagree, so each check of a
    // pair also checks that the two towns hold the same treaty.
    CovenantTreaty between(int a, int b) const
    {
        EXPECT_EQ(towns[size_t(a)]->getTreaty(b), towns[size_t(b)]->getTreaty(a)) << a << " and " << b;
        return towns[size_t(a)]->getTreaty(b);
    }

    // Lines to the player that carry the key, optionally of one message kind.
    int news(const char* key, int kind = -1) const
    {
        // A kind below 0 takes lines of any kind. Otherwise the line must begin with "msg", the
        // number and a space, so kind 2 matches "msg 2 " but not "msg 20 ".
        int n = 0;
        for (const String& line : linesTo(player))
            if (line.find(key) >= 0 && (kind < 0 || line.find(formatString("msg %d ", kind)) == 0))
                ++n;
        return n;
    }

    // Counts exact file names; the outbox does not keep whom a sound was for.
    int sounds(const char* name) const
    {
        int n = 0;
        for (const String& sound : outbox.sounds)
            n += sound == name ? 1 : 0;
        return n;
    }

    CovenantDefinition definition;
    Array<TestCovenant*> towns;
    Player* player = nullptr;
};

// The war spreads in two steps: 0 attacks 1, which brings in 2, which brings in 3. Town 4 has no
// pact and shows that the rest stay at peace.
TEST_F(GameDiplomacyTest, WarDrawsInTheVictimsProtectorAndThroughItItsAlly)
{
    // Town 2 protects town 1; town 3 is allied with town 2; town 4 stands apart.
    quietly(1, 2, CovenantTreaty::MutualProtectionPact);
    quietly(2, 3, CovenantTreaty::Alliance);
    towns[0]->setTradeRoute(1, TradeRoute::Small);
    towns[1]->setTradeRoute(0, TradeRoute::Small);
    // Goes through the diplomacy, not through the registry that quietly uses, so consequences and
    // news follow.
    game->getDiplomacy().setTreaty(0, 1, CovenantTreaty::War, false);

    EXPECT_EQ(between(0, 1), CovenantTreaty::War);
    EXPECT_EQ(between(2, 0), CovenantTreaty::War) << "the protector turns on the aggressor";
    EXPECT_EQ(between(3, 0), CovenantTreaty::War) << "the protector's ally follows it";
    EXPECT_EQ(between(4, 0), CovenantTreaty::Peace);
    EXPECT_EQ(between(1, 2), CovenantTreaty::MutualProtectionPact);
    EXPECT_EQ(towns[0]->getTradeRoute(1), TradeRoute::None);
    EXPECT_EQ(towns[1]->getTradeRoute(0), TradeRoute::None);
    // The victim hears of the first declaration only; the wars that follow are aimed at town 0.
    EXPECT_EQ(towns[1]->warsHeard.count(), 1);
    // The declaration and both honoured treaties, each once; they concern the player's town.
    EXPECT_EQ(news("XDeclaresWarOnY", 3), 1) << "news about another town is general";
    EXPECT_EQ(news("DeclareWarHonorTreaty", 2), 2);
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ"), 0) << "the route ends without news";
    // At least one, as the test leaves open how many of the three wars are heard.
    EXPECT_GE(sounds("Sounds/declaredWar.ogg"), 1);
    EXPECT_TRUE(game->adventureHasBegun());
}

TEST_F(GameDiplomacyTest, WarOnTheOneRaidingYouIsThatRaidAndAnnouncesNothing)
{
    // Setting raidTarget is enough to make town 1 the raider of town 0; the treaty between them is
    // still peace. The war asked for next then becomes a raid on both sides.
    towns[1]->raidTarget = 0;
    game->getDiplomacy().setTreaty(0, 1, CovenantTreaty::War, false);
    EXPECT_EQ(between(0, 1), CovenantTreaty::Raid);
    EXPECT_EQ(news("XDeclaresWarOnY"), 0);
}

TEST_F(GameDiplomacyTest, AnAllianceInheritsTheEnemiesOfEitherAndIsAnnouncedOnce)
{
    // Town 3 is at war with town 1 alone. Once 0 allies with 1, town 3 is at war with 0 as well,
    // and that war is the single declaration counted below.
    quietly(3, 1, CovenantTreaty::War);
    game->getDiplomacy().setTreaty(0, 1, CovenantTreaty::Alliance, false);
    EXPECT_EQ(between(0, 1), CovenantTreaty::Alliance);
    EXPECT_EQ(between(3, 0), CovenantTreaty::War) << "the ally's enemy declares on the new ally";
    EXPECT_EQ(news("XAndYHaveForgedAnAlliance"), 1);
    EXPECT_EQ(news("XDeclaresWarOnY"), 1);
    // Counts all lines to the player, so news under any key would be caught by the second call.
    const int lines = linesTo(player).count();
    game->getDiplomacy().setTreaty(0, 1, CovenantTreaty::Alliance, false);
    EXPECT_EQ(linesTo(player).count(), lines) << "an alliance already held is no news";
}

TEST_F(GameDiplomacyTest, AProtectionPactTurnsTheRaiderOfEitherOnTheOther)
{
    // Town 4 raids town 1, not town 0, yet the pact puts it at war with 0. No treaty marks the
    // raid; raidTarget alone does.
    towns[4]->raidTarget = 1;
    game->getDiplomacy().setTreaty(0, 1, CovenantTreaty::MutualProtectionPact, false);
    EXPECT_EQ(between(4, 0), CovenantTreaty::War);
    EXPECT_EQ(news("XAndYHaveSignedZTreaty"), 1);
}

// Going back to peace from a pact is told as a cancelled treaty, not as a declaration of peace.
TEST_F(GameDiplomacyTest, PeaceEndsAPactWithNewsAndEveryTownHearsTheCancellation)
{
    quietly(0, 2, CovenantTreaty::NonAggressionPact);
    game->getDiplomacy().setTreaty(0, 2, CovenantTreaty::Peace, false);
    EXPECT_EQ(between(0, 2), CovenantTreaty::Peace);
    EXPECT_EQ(news("XCancelledTreatyWithY"), 1);
    EXPECT_EQ(news("XAndYDeclarePeace"), 0);
    game->getDiplomacy().setTreaty(0, 2, CovenantTreaty::Peace, false);
    EXPECT_EQ(news("XAndYDeclarePeace"), 0) << "peace already held";
}

TEST_F(GameDiplomacyTest, ARaidOnThePlayersTownIsNewsForThePlayerAndEndsInWar)
{
    // The target is set by hand before the raid starts. startCovenantRaid takes the raider first
    // and the raided town second.
    towns[3]->raidTarget = 0;
    game->getDiplomacy().startCovenantRaid(3, 0);
    EXPECT_EQ(between(3, 0), CovenantTreaty::Raid);
    EXPECT_EQ(news("XIsRaidingY", 2), 1) << "a raid on the player's own town concerns it";
    EXPECT_EQ(towns[0]->raidsHeard.count(), 1);
    EXPECT_EQ(sounds("Sounds/startedRaid.ogg"), 1);

    game->getDiplomacy().stopCovenantRaid(3, 0);
    // -1 means that the town raids no one.
    EXPECT_EQ(towns[3]->raidTarget, -1);
    EXPECT_EQ(news("XHasStoppedRaidingY"), 1);
    EXPECT_EQ(between(3, 0), CovenantTreaty::War) << "an unanswered raid leaves war behind";
    // Stopping again finds no raid.
    game->getDiplomacy().stopCovenantRaid(3, 0);
    EXPECT_EQ(news("XHasStoppedRaidingY"), 1);
}

// Each call is made twice, and the count stays at 1 after the second, both for starting a route
// and for cancelling it.
TEST_F(GameDiplomacyTest, RoutesAreAnnouncedOnlyWhenTheyChange)
{
    game->getDiplomacy().setTradeRoute(0, 2, TradeRoute::Medium, false);
    EXPECT_EQ(news("XAndYStartZTradeRoute", 2), 1);
    game->getDiplomacy().setTradeRoute(0, 2, TradeRoute::Medium, false);
    EXPECT_EQ(news("XAndYStartZTradeRoute"), 1);
    game->getDiplomacy().setTradeRoute(0, 2, TradeRoute::None, false);
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ"), 1);
    game->getDiplomacy().setTradeRoute(0, 2, TradeRoute::None, false);
    EXPECT_EQ(news("XCancelledYTradeRouteWithZ"), 1) << "no route on either side: nothing to cancel";
}

// The treaty changes all the same; only the news depends on the player having a town.
TEST_F(GameDiplomacyTest, NoPlayerTownMeansNoCovenantNews)
{
    player->covenantId = -1;
    game->getDiplomacy().setTreaty(1, 2, CovenantTreaty::War, false);
    EXPECT_EQ(between(1, 2), CovenantTreaty::War);
    EXPECT_EQ(news("XDeclaresWarOnY"), 0);
}

// The commands name only the other town. The acting one comes from the sender's covenantId, so a
// sender with -1 has nothing to act for.
TEST_F(GameDiplomacyTest, WorldCommandsActForTheSendersOwnCovenant)
{
    Player* loner = joinPlayer("ClassSeer", 12, 10);
    ASSERT_NE(loner, nullptr);
    loner->covenantId = -1;
    EXPECT_TRUE(fromClient(loner, "declareWar 2"));
    EXPECT_EQ(between(0, 2), CovenantTreaty::Peace) << "a player without a covenant declares nothing";
    EXPECT_EQ(between(1, 2), CovenantTreaty::Peace);

    EXPECT_TRUE(fromClient(player, "declareWar 2"));
    EXPECT_EQ(between(0, 2), CovenantTreaty::War);
    EXPECT_TRUE(fromClient(player, "declareWar 99"));
    // Also ends a war: the two towns are at war when this is sent and at peace after it.
    EXPECT_TRUE(fromClient(player, "cancelTreaty 2"));
    EXPECT_EQ(between(0, 2), CovenantTreaty::Peace);

    // Raids are led by a player's own covenant only; a town that is not one raids nothing.
    EXPECT_TRUE(fromClient(player, "Raid 4"));
    EXPECT_EQ(towns[0]->raidTarget, -1);
    EXPECT_EQ(between(0, 4), CovenantTreaty::Peace);
}

// The client's text holds quotes and a semicolon. If they went out unescaped, the first quote
// would end the argument and the words after the semicolon would stand as a command of their own.
// The test parses the outgoing line again and expects the text back whole, as one argument.
TEST_F(GameDiplomacyTest, ChatReachesEveryPlayerAsOneQuotedTextItCannotLeave)
{
    EXPECT_TRUE(fromClient(player, "chat \"hi\\\" 1; quit \\\"\""));
    const Array<String> lines = linesTo(nullptr);  // chat goes to everyone at once
    ASSERT_FALSE(lines.empty());
    // The chat is the last line sent; joining may have sent others before it.
    const String& line = lines[size_t(lines.count() - 1)];
    String name;
    Array<String> args;
    CommandSystem::instance()->parseCommandLine(line, name, args, CommandOrigin::Remote);
    EXPECT_EQ(name, String("msg"));
    ASSERT_EQ(args.count(), 3) << line.c_str();
    EXPECT_EQ(args[1], String("Player: hi\" 1; quit \"")) << line.c_str();
}

}  // namespace
}  // namespace quellmoor_test

namespace quellmoor_test {
namespace {

// The meaning of value depends on the type: an amount for crystals, a TradeRoute number for a
// route. An agreement packs two numbers, the third town in the bits from 16 up and the treaty
// below them, so (3 << 16) | War means war with town 3.
TradeItem line(int side, TradeType type, int value)
{
    TradeItem item;
    item.side = side;
    item.type = type;
    item.value = value;
    return item;
}

// Town 0 gives 10 and gets 4, so 20 becomes 14, while town 1 goes from 5 to 11. The agreement
// about town 99 is passed over without stopping the trade, and the one about town 3 puts both
// partners at war with it.
TEST_F(GameDiplomacyTest, ACovenantTradeNetsCrystalsSetsTreatiesAndSkipsAnAgreementAboutNoOne)
{
    towns[0]->setStat(CovenantStat::Money, 20);
    towns[1]->setStat(CovenantStat::Money, 5);
    Array<TradeItem> items;
    items.push_back(line(0, TradeType::Crystals, 10));
    items.push_back(line(1, TradeType::Crystals, 4));
    items.push_back(line(0, TradeType::TradeRoute, int(TradeRoute::Small)));
    items.push_back(line(2, TradeType::Agreement, (99 << 16) | int(CovenantTreaty::War)));
    items.push_back(line(2, TradeType::Agreement, (3 << 16) | int(CovenantTreaty::War)));
    items.push_back(line(0, TradeType::Alliance, 0));
    EXPECT_TRUE(game->trades.canCovenantsAfford(items, towns[0], towns[1]));
    // Works on a copy, so the list carried out below stays affordable. Town 1 would now give 4 + 6
    // = 10 while holding 5. The 10 it would receive does not help: what a side gives is measured
    // against what it already has.
    Array<TradeItem> tooDear = items;
    tooDear.push_back(line(1, TradeType::Crystals, 6));
    EXPECT_FALSE(game->trades.canCovenantsAfford(tooDear, towns[0], towns[1])) << "town 1 holds 5 crystals";

    game->trades.executeCovenantTrade(items, towns[0], towns[1]);
    EXPECT_EQ(towns[0]->getStat(CovenantStat::Money), 14) << "only the difference changes hands";
    EXPECT_EQ(towns[1]->getStat(CovenantStat::Money), 11);
    EXPECT_EQ(towns[0]->getTradeRoute(1), TradeRoute::Small);
    EXPECT_EQ(towns[1]->getTradeRoute(0), TradeRoute::Small);
    EXPECT_EQ(between(0, 3), CovenantTreaty::War);
    EXPECT_EQ(between(1, 3), CovenantTreaty::War);
    EXPECT_EQ(between(0, 1), CovenantTreaty::Alliance);
}

}  // namespace
}  // namespace quellmoor_test
