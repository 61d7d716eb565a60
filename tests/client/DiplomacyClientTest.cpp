// What the diplomacy menus offer from the covenants' treaties and the current
// trade: peace only at war, each pact above the one in force, trade routes
// above the shared one, and the third covenants each agreement may name.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "client/CovenantClient.h"
#include "client/DiplomacyClient.h"

namespace quellmoor_test {
namespace {

// Covenants 0 to 3 are the computer's, 4 (the last slot) the player's; the player talks to 1.
class DiplomacyClientTest : public ::testing::Test {
protected:
    static constexpr int count = 5;
    static constexpr int player = 4;
    static constexpr int selected = 1;

    void SetUp() override
    {
        for (int i = 0; i < count; ++i) {
            // Each covenant is held by its own unique_ptr, so the raw pointers that the view hands
            // out stay valid while the map grows.
            covenants[i] = std::make_unique<CovenantClient>();
            covenants[i]->index = i;
            covenants[i]->name = formatString("Covenant%d", i);
        }
        // Everyone starts at peace with everyone.
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                if (i != j)
                    covenants[i]->setTreaty(j, CovenantTreaty::Peace);
        view.playerCovenant = player;
        view.selected = selected;
        view.covenantCount = count;
        // Looks the index up with count() first, because operator[] would add an empty entry for
        // an unknown index. Such an index gives null.
        view.covenant = [this](int i) { return covenants.count(i) ? covenants[i].get() : nullptr; };
        // The view points to the fixture's own list, so a test changes the trade by assigning to
        // trade, without setting the view again.
        view.trade = &trade;
    }

    // Both sides of a pair see the same treaty.
    void treaty(int a, int b, CovenantTreaty value)
    {
        covenants[a]->setTreaty(b, value);
        covenants[b]->setTreaty(a, value);
    }

    // Written on both sides, as treaty() does, so that the route counts as shared by the pair.
    void route(int a, int b, TradeRoute value)
    {
        covenants[a]->setTradeRoute(b, value);
        covenants[b]->setTradeRoute(a, value);
    }

    static Array<String> values(const Array<Info>& list)
    {
        // Keeps just the value of each entry, the command it stands for, so the lists can be
        // compared whole and in order.
        Array<String> out;
        for (const Info& entry : list)
            out.push_back(entry.value);
        return out;
    }

    Array<String> agreements(int side)
    {
        Array<Info> list;
        diplomacy_client::appendAgreements(view, side, list);
        return values(list);
    }

    // As the tests below use them, side 0 is the player, side 1 the covenant spoken to, and side 2
    // both together. Kind 1 makes peace, 2 is war, 3 a raid, 9 breaks a treaty and 10 breaks a
    // trade route.
    Array<String> candidates(int kind, int side)
    {
        Array<Info> list;
        diplomacy_client::appendCovenantsForAgreement(view, kind, side, list);
        return values(list);
    }

    std::map<int, std::unique_ptr<CovenantClient>> covenants;
    Array<ClientTradeItem> trade;
    diplomacy_client::DiplomacyView view;
};

TEST_F(DiplomacyClientTest, TheAgreementListsFollowTheTreatyInForceAndTheTrade)
{
    const Array<String> routesFromTiny = {"addTradeRouteToOffer 1", "addTradeRouteToOffer 2", "addTradeRouteToOffer 3",
                                          "addTradeRouteToOffer 4", "addTradeRouteToOffer 5"};
    // Takes the head by value, so the list passed in stays as it was and the joined copy is
    // returned.
    auto with = [](Array<String> head, const Array<String>& tail) {
        for (const String& s : tail)
            head.push_back(s);
        return head;
    };
    const Array<String> thirdParties = {"addAdventureToOffer", "chooseOtherCovenant 2 2", "chooseOtherCovenant 3 2"};
    struct Case {
        const char* what;
        CovenantTreaty treaty;
        TradeRoute route;
        Array<ClientTradeItem> trade;
        Array<String> expected;
    };
    // The cases show that the parts of the list go separately. A pact in the trade removes every
    // pact but leaves the routes, a route in the trade removes the routes even with none in force,
    // and an adventure removes its own line alone. A route in force leaves those above it: with
    // Medium just 4 and 5 remain.
    const Case cases[] = {
        {"at war", CovenantTreaty::War, TradeRoute::None, {}, {"addToOffer 2 2"}},
        {"raiding", CovenantTreaty::Raid, TradeRoute::None, {{0, 6, 100}}, {"addToOffer 2 2"}},
        {"at war with peace offered", CovenantTreaty::War, TradeRoute::None, {{2, 2, 0}}, {}},
        {"at peace",
         CovenantTreaty::Peace,
         TradeRoute::None,
         {},
         with(with({"addToOffer 2 3", "addToOffer 2 4", "addToOffer 2 5"}, thirdParties), routesFromTiny)},
        {"a pact in the trade",
         CovenantTreaty::Peace,
         TradeRoute::None,
         {{2, 4, 0}},
         with(thirdParties, routesFromTiny)},
        {"protection pact",
         CovenantTreaty::MutualProtectionPact,
         TradeRoute::Medium,
         {},
         with(with({"addToOffer 2 5"}, thirdParties), {"addTradeRouteToOffer 4", "addTradeRouteToOffer 5"})},
        {"alliance with a huge route", CovenantTreaty::Alliance, TradeRoute::Huge, {}, thirdParties},
        {"a route in the trade", CovenantTreaty::Alliance, TradeRoute::None, {{2, 9, 1}}, thirdParties},
        {"an adventure in the trade",
         CovenantTreaty::Alliance,
         TradeRoute::Huge,
         {{2, 10, 0}},
         {"chooseOtherCovenant 2 2", "chooseOtherCovenant 3 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Treaty, route and trade are all set anew for each case, so nothing is carried over from
        // the one before.
        treaty(selected, player, c.treaty);
        route(selected, player, c.route);
        trade = c.trade;
        EXPECT_EQ(agreements(0), c.expected);
        EXPECT_EQ(agreements(1), c.expected) << "no third covenant is at war or shares a route";
    }

    // Nothing to offer without a covenant to talk to or a covenant of one's own.
    view.selected = -1;
    EXPECT_TRUE(agreements(0).empty());
    // The selection is restored before the player's covenant is taken away, so each of the two is
    // seen to empty the list by itself.
    view.selected = selected;
    view.playerCovenant = -1;
    EXPECT_TRUE(agreements(0).empty());
}

TEST_F(DiplomacyClientTest, ThirdCovenantsAreThoseTheAgreementCanNameAndNotYetNamed)
{
    covenants[3]->destroyed = true;
    EXPECT_EQ(candidates(2, 2), Array<String>({"0", "2"})) << "neither side of the trade, nor the eliminated";
    EXPECT_EQ(candidates(3, 2), Array<String>({"0", "2"}));

    // The last number packs two values into one, 2 * 65536 + 2 = 131074: the agreement, kind 2 for
    // war, and covenant 2.
    trade = {{2, 11, (2 << 16) | 2}};
    EXPECT_EQ(candidates(2, 2), Array<String>({"0"})) << "already named for war";
    EXPECT_EQ(candidates(3, 2), Array<String>({"0", "2"})) << "but still for a raid";

    // War on a covenant both already fight is no agreement; one side alone still counts.
    trade.clear();
    treaty(player, 0, CovenantTreaty::War);
    // A raid counts as fighting just like war, so covenant 0 is fought by both sides and drops
    // out. Covenant 2 is fought by the covenant spoken to alone and stays; covenant 3 is still
    // eliminated.
    treaty(selected, 0, CovenantTreaty::Raid);
    treaty(selected, 2, CovenantTreaty::War);
    EXPECT_EQ(candidates(2, 2), Array<String>({"2"}));

    // Peace is made, treaties and routes broken, by the side that holds them.
    EXPECT_EQ(candidates(1, 0), Array<String>({"0"}));
    // Covenant 0 through the raid and covenant 2 through the war; the player itself has only
    // covenant 0 to make peace with.
    EXPECT_EQ(candidates(1, 1), Array<String>({"0", "2"}));
    treaty(player, 2, CovenantTreaty::Alliance);
    EXPECT_EQ(candidates(9, 0), Array<String>({"2"}));
    EXPECT_TRUE(candidates(9, 1).empty());
    // The route belongs to covenants 1 and 0, so just side 1 has something to break.
    route(selected, 0, TradeRoute::Small);
    EXPECT_TRUE(candidates(10, 0).empty());
    EXPECT_EQ(candidates(10, 1), Array<String>({"0"}));
}

TEST_F(DiplomacyClientTest, OnlyPactsAbovePeaceAndASharedRouteCountAsCurrentTreaties)
{
    auto current = [this] {
        Array<Info> list;
        diplomacy_client::appendCurrentTreaties(view, list);
        return values(list);
    };
    EXPECT_TRUE(current().empty());
    treaty(selected, player, CovenantTreaty::War);
    EXPECT_TRUE(current().empty());
    treaty(selected, player, CovenantTreaty::NonAggressionPact);
    route(selected, player, TradeRoute::Small);
    EXPECT_EQ(current(), Array<String>({"MainTreaty", "TradeRoute"}));
}

}  // namespace
}  // namespace quellmoor_test
