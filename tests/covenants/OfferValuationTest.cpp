// What a covenant thinks each line of an offer is worth: the diminishing
// value of crystals and influence, treaties, trade routes, adventures and
// agreements about a third covenant, and the searches for an amount.

#include "covenants/Covenant.h"
#include "covenants/TradeOffer.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// Checks the worth a covenant puts on the lines of an offer, using a definition filled with round
// numbers so that the expected figures can be worked out by hand. Three covenants share that
// definition: "me" does the valuing, "them" is the trading partner and "third" is the subject of
// agreements. A test sets relations, money, levels or treaties, then calls a value method directly
// or reaches it through valueTradeItem or valueTradeOffer. Single methods return a loss as a
// negative number, while valueTradeOffer reports gain and loss as two positive sums.
struct ValuingCovenant : Covenant {
    Sentient* getLeader() override { return nullptr; }
    bool isJointRaidPartner(int covenantIndex) override { return covenantIndex == raidPartner; }
    // -1 matches no covenant's index, so nobody is a raid partner until a test stores an index
    // here.
    int raidPartner = -1;
};

// The covenants keep a pointer to the fixture's definition, not a copy. A test can therefore
// change a field halfway through and the next valuation by any of the three uses the new number.
class OfferValuationTest : public ActorFixture {
protected:
    // The influence limit stands far above the 100 points that the influence test adds.
    std::string extraGameSystem() const override { return "    MaxInfluence 100000\n    TaxPeriod 60\n"; }

    void SetUp() override
    {
        // The base set-up has to run first, because the lines below use the game and the rules.
        ActorFixture::SetUp();
        CovenantDefinition& d = definition;
        // With a multiplier of 10, a whole chunk of 10% is worth 10 x 0.1 = 1, whatever the size
        // of the holding. The expected sums in the crystal and influence tests build on that.
        d.GenericValueChunkPercent = 0.1f;
        d.RelationChangeMultMyCrystals = 10.0f;
        d.RelationChangeMultTheirCrystals = 10.0f;
        d.RelationChangeCrystalsMaxPerTrade = 5.0f;
        d.MinComparisionCrystals = 100;
        d.RelationChangeMultMyInfluence = 10.0f;
        d.RelationChangeMultTheirInfluence = 10.0f;
        d.RelationChangeInfluenceMaxPerTrade = 5.0f;
        // Only the Average entry is filled here and for the raid threshold below, so a covenant of
        // another difficulty would not be measured against these numbers.
        d.RelationForPeaceTreaty[int(CovenantDifficultyLevel::Average)] = 30.0f;
        d.RelationChangeMinSignedPeaceTreaty = 2.0f;
        d.RelationChangeMaxSignedPeaceTreaty = 4.0f;
        d.RelationForNonAggresionPact = 60.0f;
        // The list must get its size before single treaties are written by index. Treaties not
        // named afterwards cost 0 to cancel.
        d.RelationChangeCancelledTreaty.assign(CovenantDefinition::treatyCount, 0.0f);
        d.RelationChangeCancelledTreaty[int(CovenantTreaty::NonAggressionPact)] = -5.0f;
        d.RelationChangeCancelledTreaty[int(CovenantTreaty::Alliance)] = -20.0f;
        d.RelationForTradeRoute.assign(tradeRouteCount, 45.0f);
        d.RelationChangeCancelledTradeRoute.assign(tradeRouteCount, -8.0f);
        d.RelationChangeTradeRouteStart.assign(tradeRouteCount, 10.0f);
        d.RelationChangeTradeRouteVariance = 0.5f;
        d.CrystalsPercentNeededForTradeRoute = 1.0f;
        d.RelationForAdventure = 40.0f;
        d.RelationForAdventureMin = 25.0f;
        d.RelationForAdventureChangeHigherLevel = 5.0f;
        d.RelationForAdventureChangeLowerLevel = -4.0f;
        d.RelationStartRaid[int(CovenantDifficultyLevel::Average)] = 35.0f;
        d.RelationForAgreementPeace = 60.0f;
        d.AgreementPeaceMult = 0.5f;
        d.RelationForAgreementWar = 40.0f;
        d.AgreementWarMult = 2.0f;
        d.RelationForAgreementBreakTreaty = 50.0f;
        d.AgreementBreakTreatyMult.assign(CovenantDefinition::treatyCount, 0.0f);
        d.AgreementBreakTreatyMult[int(CovenantTreaty::Alliance)] = 3.0f;
        d.AgreementBonusMinRelation = 70.0f;
        d.AgreementBonusMult = 0.5f;
        // The route test depends on these figures: its ramp total of 50 and the limits of 50 and
        // 51 crystals must be reworked if they change.
        rules->TradeRoutes[int(TradeRoute::Small)] = TradeRouteInfo{-10.0f, 1.0f, 60.0f};

        me = add();
        them = add();
        third = add();
    }

    ValuingCovenant* add()
    {
        // The raw pointer goes into the game's covenant list and the fixture never deletes it.
        auto* covenant = new ValuingCovenant;
        game->getCovenants().add(covenant);
        covenant->definition = &definition;
        return covenant;
    }

    static TradeItem line(int side, TradeType type, int value) { return TradeItem{side, type, value}; }
    // Packs an agreement into one integer, with the treaty kind in the low 16 bits and the third
    // covenant's index above them. Index 2, for example, adds 2 x 65536 = 131072 to the kind.
    static int agreement(CovenantTreaty kind, int thirdIndex) { return int(kind) | (thirdIndex << 16); }

    CovenantDefinition definition;
    ValuingCovenant* me = nullptr;
    ValuingCovenant* them = nullptr;
    ValuingCovenant* third = nullptr;
};

// The amount is cut into chunks of a percentage of the holding, and the holding grows by each
// chunk before the next is cut. For 30 on a base of 100, the chunk of 10 is worth 1, the chunk of
// 11 on 110 is worth 1, and the last 9 on 121 bring 10 x 9 / 121 = 0.7438, which makes 2.7438.
TEST_F(OfferValuationTest, EachChunkOfTheGrowingHoldingIsWorthLess)
{
    struct Case {
        int amount;
        int64_t base;
        int minimumBase;
        float chunkPercent;
        float cap;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {30, 100, 0, 0.1f, 1000.0f, 2.0f + 10.0f * 9.0f / 121.0f, "chunks of 10 and 11, then 9 of 12"},
        {30, 50, 100, 0.1f, 1000.0f, 2.0f + 10.0f * 9.0f / 121.0f, "the minimum base stands in for a smaller one"},
        {30, 100, 0, 0.1f, 1.5f, 1.5f, "capped"},
        {0, 100, 0, 0.1f, 1000.0f, 0.0f, "nothing is worth nothing"},
        {-5, 100, 0, 0.1f, 1000.0f, 0.0f, "a negative amount is worth nothing"},
        {30, 0, 0, 0.1f, 1000.0f, 0.0f, "no holding and no minimum"},
        {30, 100, 0, 0.0f, 1000.0f, 0.0f, "no chunk size: nothing, and no endless loop"},
        {3, 5, 0, 0.1f, 1000.0f, 3.0f, "chunks that truncate to 0 count one unit each"},
    };
    for (const Case& c : cases) {
        definition.GenericValueChunkPercent = c.chunkPercent;
        EXPECT_NEAR(me->getDiminishingValue(c.amount, c.base, c.minimumBase, 10.0f, c.cap), c.expected, 1e-4f) << c.why;
    }
    // Each chunk truncates to one unit worth 10 x 0.000001, so the cap of 5 is reached after about
    // 500000 units. Without the early stop the walk would go on towards INT32_MAX.
    definition.GenericValueChunkPercent = 1e-6f;
    EXPECT_FLOAT_EQ(me->getDiminishingValue(INT32_MAX, 1, 0, 10.0f, 5.0f), 5.0f) << "stops once at the cap";
}

TEST_F(OfferValuationTest, CrystalsAreCappedEachWayAndWorthLessToTheRich)
{
    EXPECT_NEAR(me->valueCrystals(30, false), 2.7438f, 1e-4f) << "no crystals yet: the minimum base of 100";
    EXPECT_NEAR(me->valueCrystals(30, true), -2.7438f, 1e-4f);
    EXPECT_FLOAT_EQ(me->valueCrystals(1000000, false), 5.0f) << "receiving is capped per trade";
    // The multiplier is raised so far that the floor of -10000 decides the result. The cap of 5
    // per trade applies to receiving only.
    definition.RelationChangeMultMyCrystals = 1e6f;
    EXPECT_FLOAT_EQ(me->valueCrystals(1000000, true), -10000.0f) << "giving never costs more than 10000";

    // A tenth of 1000 is a chunk of 100, so 30 crystals are only part of the first chunk and bring
    // 10 x 30 / 1000 = 0.3.
    me->setStat(CovenantStat::Money, 1000);
    EXPECT_NEAR(me->valueCrystals(30, false), 10.0f * 30.0f / 1000.0f, 1e-5f) << "the richer value them less";
    EXPECT_EQ(me->getTradeWealth(), 1000);

    me->influence.add(CovenantInfluenceComponent::World, 100);
    // Takes the minimum base away, so the influence held is the only base: 100 points give the
    // same 2.7438 as before, and an empty holding gives 0.
    definition.MinComparisionInfluenceNumKills = 0;
    EXPECT_NEAR(me->valueInfluence(30, false), 2.7438f, 1e-4f) << "influence: the same rule over the total";
    me->influence.clear();
    EXPECT_FLOAT_EQ(me->valueInfluence(30, false), 0.0f) << "no influence and no minimum base";
}

// Mode 0 gives the relation less the needed one, never above 0. Mode 2 turns the difference round,
// keeps either sign and adds the cost of cancelling. At relation 40 the pact is worth 40 - 60 =
// -20 in mode 0 and 60 - 40 - 5 = 15 in mode 2.
TEST_F(OfferValuationTest, PeaceAndPactsAreWantedAboveTheirRelation)
{
    struct Case {
        float relation;
        float peace0, peace2, pact0, pact2;
    };
    // The war threshold is 30, the pact needs 60 and breaking it costs -5.
    const Case cases[] = {{40.0f, 0.0f, -10.0f, -20.0f, 15.0f},
                          {20.0f, -10.0f, 10.0f, -40.0f, 35.0f},
                          {30.0f, 0.0f, 0.0f, -30.0f, 25.0f},
                          {70.0f, 0.0f, -40.0f, 0.0f, -15.0f}};
    for (const Case& c : cases) {
        me->setRelation(them->index, c.relation);
        EXPECT_FLOAT_EQ(me->valuePeace(them, 0), c.peace0) << c.relation;
        EXPECT_FLOAT_EQ(me->valuePeace(them, 2), c.peace2) << c.relation;
        EXPECT_FLOAT_EQ(me->valueTreaty(CovenantTreaty::NonAggressionPact, them, 0), c.pact0) << c.relation;
        EXPECT_FLOAT_EQ(me->valueTreaty(CovenantTreaty::NonAggressionPact, them, 2), c.pact2) << c.relation;
        EXPECT_FLOAT_EQ(me->valueTreaty(CovenantTreaty::Peace, them, 0), c.peace0);
    }
    for (int t : {0, 2, 3, 7, 8, 9, 10})
        EXPECT_FLOAT_EQ(me->valueTreaty(CovenantTreaty(t), them, 0), 0.0f) << "kind " << t;
    // Mode 1 is a random draw between the minimum and maximum change for a signed peace, so
    // repeated draws are held to the range and not to one number.
    for (int i = 0; i < 20; ++i) {
        const float drawn = me->valuePeace(them, 1);
        EXPECT_GE(drawn, 2.0f);
        EXPECT_LT(drawn, 4.0f);
    }
}

TEST_F(OfferValuationTest, ARouteTheTownCannotAffordIsWorthMinusAHundred)
{
    // A Small route starts at -10 a period; paying its ramp takes 50 crystals.
    ASSERT_EQ(rules->getTradeRouteRampTotal(TradeRoute::Small), 50);
    // A relation of 90 is well above the 45 a route needs, so only the money can lower the value
    // in the next lines.
    me->setRelation(them->index, 90.0f);
    me->setStat(CovenantStat::Money, 50);
    EXPECT_FALSE(me->canAffordTradeRoute(TradeRoute::Small, them)) << "strictly above the ramp";
    EXPECT_FLOAT_EQ(me->valueTradeRoute(TradeRoute::Small, them, 0), -100.0f);
    me->setStat(CovenantStat::Money, 51);
    EXPECT_TRUE(me->canAffordTradeRoute(TradeRoute::Small, them));
    EXPECT_FLOAT_EQ(me->valueTradeRoute(TradeRoute::Small, them, 0), 0.0f);
    // Now the route is affordable and the relation decides: 40 - 45 = -5 in mode 0.
    me->setRelation(them->index, 40.0f);
    EXPECT_FLOAT_EQ(me->valueTradeRoute(TradeRoute::Small, them, 0), -5.0f);
    EXPECT_FLOAT_EQ(me->valueTradeRoute(TradeRoute::Small, them, 2), 45.0f - 40.0f - 8.0f);
    // Mode 1 draws around the start value of 10 with a variance of 0.5, which gives 5 to 15 with
    // both ends allowed.
    for (int i = 0; i < 20; ++i) {
        const float drawn = me->valueTradeRoute(TradeRoute::Small, them, 1);
        EXPECT_GE(drawn, 5.0f);
        EXPECT_LE(drawn, 15.0f);
    }

    // Income that stays positive with the new route affords it without crystals.
    me->setStat(CovenantStat::Money, 0);
    // A negative guard cost acts as income here: 20 a period against the route's opening -10
    // leaves a surplus, so an empty treasury is no obstacle.
    me->setStat(CovenantStat::GuardCosts, -20);
    EXPECT_TRUE(me->canAffordTradeRoute(TradeRoute::Small, them));
}

TEST_F(OfferValuationTest, AdventuresNeedMoreRelationWithAStrongerPartner)
{
    me->level = 5;
    struct Case {
        int otherLevel;
        float relation;
        float expected;
    };
    // need: 40, +5 a level above, -4 a level below, never under 25.
    const Case cases[] = {
        {5, 30.0f, -10.0f}, {7, 45.0f, -5.0f}, {3, 30.0f, -2.0f}, {1, 20.0f, -5.0f}, {5, 50.0f, 0.0f}};
    // A partner two levels above needs 40 + 2 x 5 = 50, so relation 45 gives -5. Four levels below
    // would need 40 - 16 = 24, which is raised to the minimum of 25, so relation 20 gives -5. A
    // surplus is worth 0, and so is mode 1.
    for (const Case& c : cases) {
        them->level = c.otherLevel;
        me->setRelation(them->index, c.relation);
        EXPECT_FLOAT_EQ(me->valueAdventure(them, 0), c.expected) << c.otherLevel;
        EXPECT_FLOAT_EQ(me->valueAdventure(them, 1), 0.0f);
    }
}

TEST_F(OfferValuationTest, AgreementsAboutAThirdCovenant)
{
    me->setRelation(third->index, 20.0f);
    me->setRelation(them->index, 80.0f);  // an agreement bonus of (80 - 70) x 0.5 = 5
    // The side on an item is compared with the side passed as one's own. Here "me" is side 0, so a
    // line of side 1 is something the partner would do.
    const int mine = 0, theirs = 1;
    struct Case {
        CovenantTreaty kind;
        int side;
        int mode;
        float expected;
        const char* why;
    };
    // In the first case "me" would make peace with the third covenant: 20 - 30 = -10, and the
    // bonus of 5 leaves -5. In the third, 10 + 5 = 15 is positive and so is cut to 0.
    const Case cases[] = {
        {CovenantTreaty::Peace, mine, 0, -5.0f, "peace below the war threshold, less the bonus"},
        {CovenantTreaty::Peace, theirs, 0, 0.0f, "relation under the peace agreement's 60"},
        {CovenantTreaty::War, theirs, 0, 0.0f, "not at war: peace mode 2 (+10) and the bonus, negative only"},
        {CovenantTreaty::War, mine, 1, 0.0f, "war is never drawn in mode 1"},
        {CovenantTreaty::Raid, theirs, 0, 15.0f, "raid threshold 35 less the relation"},
        {CovenantTreaty::Raid, mine, 1, 0.0f, "raids are never drawn in mode 1"},
        {CovenantTreaty::GiveBribe, mine, 0, 0.0f, "no rule"},
    };
    for (const Case& c : cases) {
        const TradeItem item = line(c.side, TradeType::Agreement, agreement(c.kind, third->index));
        EXPECT_FLOAT_EQ(me->valueTradeItem(item, them, mine, c.mode), c.expected) << c.why;
    }

    game->getDiplomacy().setTreaty(me->index, third->index, CovenantTreaty::War, true);
    // Sets the relation again after the treaty, so the sum below starts from 20 whatever declaring
    // war did to it.
    me->setRelation(third->index, 20.0f);
    const TradeItem war = line(theirs, TradeType::Agreement, agreement(CovenantTreaty::War, third->index));
    EXPECT_FLOAT_EQ(me->valueAgreement(war, them, mine, 0), 40.0f) << "(40 - 20) x 2 when already at war";

    // The overridden isJointRaidPartner now answers true for the partner, and the raid line that
    // was worth 15 above drops to 0.
    me->raidPartner = them->index;
    const TradeItem raid = line(theirs, TradeType::Agreement, agreement(CovenantTreaty::Raid, third->index));
    EXPECT_FLOAT_EQ(me->valueAgreement(raid, them, mine, 0), 0.0f) << "already raiding together";

    // The alliance joins the partner and the third covenant, since it is the partner who would
    // break it. The relation falls short by 30 of 50, or 0.6, which is multiplied by the
    // alliance's cancelling cost of 20 and its factor 3 to give 36.
    game->getCovenants().setTreaty(them->index, third->index, CovenantTreaty::Alliance, true, Time());
    const TradeItem breakIt = line(theirs, TradeType::Agreement, agreement(CovenantTreaty::BreakTreaty, third->index));
    EXPECT_FLOAT_EQ(me->valueAgreement(breakIt, them, mine, 0), (50.0f - 20.0f) / 50.0f * 20.0f * 3.0f);

    const TradeItem nobody = line(theirs, TradeType::Agreement, agreement(CovenantTreaty::Raid, 31));
    EXPECT_FLOAT_EQ(me->valueAgreement(nobody, them, mine, 0), 0.0f) << "no such covenant";
}

TEST_F(OfferValuationTest, TheOfferSumsGainsAndLossesApart)
{
    TradeOffer offer;
    offer.items = {line(0, TradeType::Gold, 50), line(1, TradeType::Gold, 20), line(0, TradeType::Crystals, 30),
                   line(1, TradeType::Item, 0), line(0, TradeType(99), 7)};
    // Both start at -1 to show that the call sets them afresh and does not add to what they held.
    float gain = -1.0f, loss = -1.0f;
    // "me" is side 1 this time, so the lines of side 0 are gains. Gold counts one for one, and the
    // 30 crystals are valued on the minimum base.
    me->valueTradeOffer(offer, them, 1, 0, gain, loss);
    EXPECT_NEAR(gain, 50.0f + 2.7438f, 1e-4f);
    EXPECT_FLOAT_EQ(loss, 20.0f) << "an item nobody holds and an unknown type are worth 0";
}

// The search returns the smallest amount whose value reaches the need, 0 when nothing is needed
// and -1 when no amount will do. The checks at found and found - 1 prove that it is the smallest:
// 21 is worth 2, while 20 is worth 1 + 10 x 10 / 110 = 1.909.
TEST_F(OfferValuationTest, SearchesFindTheFewestCrystalsThatReachANeed)
{
    TradeOffer offer;
    them->setStat(CovenantStat::Money, 100);
    const int found = me->findCrystalsFor(them, false, 2, offer, 1);
    ASSERT_GT(found, 0);
    EXPECT_GE(me->valueCrystals(found, false), 2.0f);
    EXPECT_LT(me->valueCrystals(found - 1, false), 2.0f);
    EXPECT_EQ(found, 21) << "chunks of 10 and 11 are worth 1 each";

    EXPECT_EQ(me->findCrystalsFor(them, false, 0, offer, 1), 0) << "nothing is needed";
    EXPECT_EQ(me->findCrystalsFor(them, false, 6, offer, 1), -1) << "receiving is capped at 5";
    EXPECT_EQ(me->findCrystalsFor(them, true, 2, offer, 1), found) << "giving compares the size";

    // Side 1 has already promised 90 of the partner's 100 crystals. The remaining 10 are worth
    // only 1, short of the 2 needed, and the 500 from side 0 do not count against that holding.
    offer.items = {line(1, TradeType::Crystals, 90), line(0, TradeType::Crystals, 500)};
    EXPECT_EQ(me->findCrystalsFor(them, false, 2, offer, 1), -1) << "only 10 are left unpromised";
}

}  // namespace
}  // namespace quellmoor_test
