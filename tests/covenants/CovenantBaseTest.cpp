// The relationship table, powers and taxes that covenants share with their replicas.

#include <gtest/gtest.h>

#include "covenants/CovenantBase.h"

namespace quellmoor_test {
namespace {

// Counts the change callbacks.
struct WatchedCovenant : CovenantBase {
    // The arguments are kept beside the count, so that a test can tell which record was reported
    // and not just how often.
    void treatyChanged(int otherIndex, CovenantTreaty treaty) override
    {
        ++treatyCalls;
        lastIndex = otherIndex;
        lastTreaty = treaty;
    }
    void tradeRouteChanged(int, TradeRoute) override { ++routeCalls; }
    int getInfluence() const override { return influenceValue; }

    int treatyCalls = 0;
    int routeCalls = 0;
    // -1 is no valid index, so a callback for covenant 0 would still show.
    int lastIndex = -1;
    CovenantTreaty lastTreaty = CovenantTreaty::None;
    int influenceValue = 0;
};

TEST(CovenantBaseTest, TheTableGrowsOnlyForValidIndices)
{
    WatchedCovenant town;
    // A refused index reads 0, while a fresh record reads 50, so the two cannot be confused.
    EXPECT_FLOAT_EQ(town.getRelation(40), 0.0f);
    EXPECT_EQ(town.getRelationshipCount(), 0);
    EXPECT_EQ(town.getTreaty(-1), CovenantTreaty::Peace);
    town.setTreaty(-1, CovenantTreaty::War);
    town.setRelation(32, 10.0f);
    EXPECT_EQ(town.getRelationshipCount(), 0);
    EXPECT_EQ(town.treatyCalls, 0);

    // Reading is enough to grow the table. Index 5 needs 5 + 1 = 6 records, and the lower ones are
    // created along with it, holding the same defaults.
    EXPECT_FLOAT_EQ(town.getRelation(5), 50.0f);
    ASSERT_EQ(town.getRelationshipCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(town.getRelation(i), 50.0f);
        EXPECT_EQ(town.getTreaty(i), CovenantTreaty::Peace);
        EXPECT_EQ(town.getTradeRoute(i), TradeRoute::None);
    }
    // 31 is the last valid index and fills the table to its limit of 32 records.
    EXPECT_FLOAT_EQ(town.getRelation(31), 50.0f);
    EXPECT_EQ(town.getRelationshipCount(), 32);
}

TEST(CovenantBaseTest, RelationsStayWithinZeroToHundred)
{
    WatchedCovenant town;
    town.setRelation(3, 130.0f);
    EXPECT_FLOAT_EQ(town.getRelation(3), 100.0f);
    town.changeRelation(3, -250.0f);
    EXPECT_FLOAT_EQ(town.getRelation(3), 0.0f);
    // The clamped value is what is stored: 100 - 250 ends at 0, not -150, so adding 12.5 gives
    // exactly 12.5.
    town.changeRelation(3, 12.5f);
    EXPECT_FLOAT_EQ(town.getRelation(3), 12.5f);
}

TEST(CovenantBaseTest, TreatiesAndRoutesCallBackOnlyOnAChange)
{
    WatchedCovenant town;
    const Time noon(2, 12, 0, 0.0f);
    // A new record starts at Peace, so setting War on it counts as a change.
    town.setTreaty(2, CovenantTreaty::War, noon);
    EXPECT_EQ(town.treatyCalls, 1);
    EXPECT_EQ(town.lastIndex, 2);
    EXPECT_EQ(town.lastTreaty, CovenantTreaty::War);
    EXPECT_TRUE(town.getTreatyTime(2) == noon);

    town.setTreaty(2, CovenantTreaty::War, Time(5, 0, 0, 0.0f));
    EXPECT_EQ(town.treatyCalls, 1);
    EXPECT_TRUE(town.getTreatyTime(2) == noon) << "an unchanged treaty keeps its time";

    town.setTradeRoute(1, TradeRoute::Small);
    // Without a time argument the route is stamped with a default Time.
    EXPECT_TRUE(town.getTradeRouteTime(1) == Time());
    town.setTradeRoute(4, TradeRoute::Small, noon);
    EXPECT_TRUE(town.getTradeRouteTime(4) == noon);
    town.setTradeRoute(4, TradeRoute::Small, Time(9, 0, 0, 0.0f));
    // Only the first settings for covenants 1 and 4 count. The repeat for 4 changes nothing.
    EXPECT_EQ(town.routeCalls, 2);
}

TEST(CovenantBaseTest, WarsPactsAndFriendship)
{
    WatchedCovenant town;
    // This makes record 0 the town's own, so the War stored there must be ignored.
    town.index = 0;
    town.setTreaty(0, CovenantTreaty::War);
    town.setTreaty(1, CovenantTreaty::Raid);
    town.setTreaty(2, CovenantTreaty::NonAggressionPact);
    town.setTreaty(3, CovenantTreaty::Alliance);
    town.setTradeRoute(4, TradeRoute::Tiny);
    EXPECT_FALSE(town.isAtWarWith(0)) << "never at war with itself";
    // A raid counts as being at war.
    EXPECT_TRUE(town.isAtWarWith(1));
    EXPECT_TRUE(town.hasPact(2));
    EXPECT_FALSE(town.hasProtectionPact(2));
    EXPECT_TRUE(town.hasProtectionPact(3));
    EXPECT_TRUE(town.isFriendOf(4)) << "a trade route makes a friend";
    EXPECT_FALSE(town.isFriendOf(1));

    // The flag alone must silence the queries, since the records above are left as they were.
    town.destroyed = true;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(town.isAtWarWith(i));
        EXPECT_FALSE(town.hasPact(i));
        EXPECT_FALSE(town.isFriendOf(i));
    }
}

// The index sets must follow every change of the table, or the diplomacy
// turn counts and finds ties the records do not hold.
TEST(CovenantBaseTest, TreatyAndRouteSetsFollowTheRecords)
{
    // Rebuilds each set from the records, with bit i standing for covenant i, and compares it with
    // the set the covenant keeps.
    auto expectSetsMatch = [](CovenantBase& town, const char* when) {
        for (int t = 0; t < covenantTreatyCount; ++t) {
            uint32_t expected = 0;
            // Staying below the count keeps these reads from asking for a record that does not
            // exist yet.
            for (int i = 0; i < town.getRelationshipCount(); ++i)
                if (town.getTreaty(i) == CovenantTreaty(t))
                    expected |= 1u << i;
            EXPECT_EQ(town.getTreatyBits(CovenantTreaty(t)), expected) << when << ", treaty " << t;
        }
        uint32_t routes = 0;
        for (int i = 0; i < town.getRelationshipCount(); ++i)
            if (town.getTradeRoute(i) != TradeRoute::None)
                routes |= 1u << i;
        EXPECT_EQ(town.getTradeRouteBits(), routes) << when;
    };
    WatchedCovenant town;
    EXPECT_EQ(town.getTreatyBits(CovenantTreaty::Peace), 0u) << "no records, no set";
    // Growing to five records must also enter the four new ones below: Peace becomes binary 01111
    // and War 10000.
    town.setTreaty(4, CovenantTreaty::War);
    expectSetsMatch(town, "a war grows the table");
    EXPECT_EQ(town.getTreatyBits(CovenantTreaty::War), 1u << 4);
    town.setTreaty(31, CovenantTreaty::Alliance);
    // Moving covenant 4 from War to Raid has to clear its old bit as well as set the new one.
    town.setTreaty(4, CovenantTreaty::Raid);
    town.setTreaty(0, CovenantTreaty::MutualProtectionPact);
    town.setTradeRoute(31, TradeRoute::Large);
    town.setTradeRoute(7, TradeRoute::Small);
    expectSetsMatch(town, "treaties and routes set");
    town.setTreaty(31, CovenantTreaty::Peace);
    town.setTradeRoute(7, TradeRoute::None);
    town.setTreaty(32, CovenantTreaty::War);
    town.setTreaty(-3, CovenantTreaty::War);
    expectSetsMatch(town, "changed back, and invalid indices");
    EXPECT_EQ(town.getTreatyBits(CovenantTreaty(covenantTreatyCount)), 0u);
    // Index 32 must be refused before any shift, because shifting a 32-bit value by 32 is
    // undefined in C++.
    EXPECT_EQ(CovenantBase::covenantBit(-1), 0u);
    EXPECT_EQ(CovenantBase::covenantBit(32), 0u);
    town.clearRelationships();
    expectSetsMatch(town, "cleared");
    // Checked directly too, since with no records left the comparison above only expects zeros.
    // Even Peace, the default treaty, must have no bits.
    EXPECT_EQ(town.getTreatyBits(CovenantTreaty::Raid) | town.getTreatyBits(CovenantTreaty::Peace) |
                  town.getTradeRouteBits(),
              0u);
    // Growing again creates records 0 and 1 at Peace beside the pact at 2, so leftovers from
    // before the clearing would show.
    town.setTreaty(2, CovenantTreaty::NonAggressionPact);
    expectSetsMatch(town, "grown again after clearing");
}

TEST(CovenantBaseTest, PowersAndInfluencePartsLiveInTheirStatistics)
{
    WatchedCovenant town;
    EXPECT_EQ(town.getStat(CovenantStat::MaxNPCs), 4);
    EXPECT_EQ(town.getStat(CovenantStat::MaxLifeStone), 100);
    // Powers and influence parts have no storage of their own to compare: each setter must show up
    // in the statistic paired with it below.
    town.setPower(CovenantPower::Lifestone, 7);
    town.setPower(CovenantPower::Influence, 9);
    town.setInfluenceComponent(CovenantInfluenceComponent::Transferred, 3);
    EXPECT_EQ(town.getStat(CovenantStat::LifeStone), 7);
    EXPECT_EQ(town.getStat(CovenantStat::AbsoluteInfluence), 9);
    EXPECT_EQ(town.getStat(CovenantStat::InfluenceTransferred), 3);
    town.addMoney(-25);
    EXPECT_EQ(town.getStat(CovenantStat::Money), -25) << "spending is not capped";
}

}  // namespace
}  // namespace quellmoor_test
