// The computer-run covenant and its offers: starting relations, relation
// changes, the raid decision, the destroying covenant, relics, the answer
// table, completing offers, pending offers with resends and expiry, the
// proposals of a covenant at war, and the diplomacy texts.

#include <functional>

#include "covenants/CovenantMind.h"
#include "covenants/TradeOffer.h"
#include "foundation/Database.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant that never answers: it only records what reaches it.
struct SilentCovenant : Covenant {
    Sentient* getLeader() override { return nullptr; }
    void receiveOffer(Covenant* from, const TradeOffer& offer) override
    {
        (void)from;
        // Each offer is stored as it arrives, so a test can look at a whole series of sends,
        // including the empty offer that marks a withdrawal.
        received.push_back(offer);
    }
    void offerExpired(Covenant* from) override
    {
        (void)from;
        ++expiredNotices;
    }
    Array<TradeOffer> received;
    int expiredNotices = 0;
};

// Two computer-run covenants, me and them, that share one editable definition. Tests change the
// definition's numbers after SetUp and the covenants see the change at once, because they hold a
// pointer to it. A change made there therefore applies to both sides and to every covenant added
// without a kind of its own.
class CovenantMindTest : public ActorFixture {
protected:
    std::string extraGameSystem() const override { return "    MaxInfluence 100000\n    TaxPeriod 60\n"; }

    std::string extraEntries() const override
    {
        // The starting relations sit on both sides of two borders: 48 and 52 are treated as enemy
        // and friend, 49 and 51 are not. With both the enemy and friend multipliers at 0, a
        // natural hate of 0 shows that the enemy or friend branch was taken.
        return "TestKindA\n{\n    Base CovenantDefinitionBase\n    StartingRelationTestKindA 100\n"
               "    StartingRelationTestKindB 49\n    StartingRelationTestKindC 51\n"
               "    StartingRelationTestKindD 48\n    StartingRelationHuman 52\n"
               "    MaxNaturalHate 10\n    NaturalHateMult 1\n    EnemyNaturalHateMult 0\n"
               "    FriendNaturalHateMult 0\n}\n"
               "TestSpeaker\n{\n    Type Covenant\n"
               "    DiplomacyTextResponseTradeAccepted \"Agreed.\"\n"
               "    DiplomacyTextResponseTradeAccepted \"Done.\"\n"
               "    DiplomacyTextResponseDemandHateful \"Pay, dog.\"\n"
               "    DiplomacyTextResponseDemand \"Pay.\"\n}\n"
               "TestKindB\n{\n    Base CovenantDefinitionBase\n}\n"
               "TestKindC\n{\n    Base CovenantDefinitionBase\n}\n"
               "TestKindD\n{\n    Base CovenantDefinitionBase\n}\n"
               "TestTraitTaxes\n{\n    Type CovenantTrait\n    CovMultTaxes 2\n    CovMultTrading 0.5\n}\n";
    }

    void SetUp() override
    {
        // The base fixture has to run first, since add() below works on the game, which this class
        // does not create itself.
        ActorFixture::SetUp();
        CovenantDefinition& d = definition;
        // With all level multipliers at 1, relation changes arrive at their plain size. A test
        // that needs scaling overrides the entry of the Average level.
        for (int level = 0; level < CovenantDefinition::levelCount; ++level) {
            d.PositiveRelationMult[level] = 1.0f;
            d.NegativeRelationMult[level] = 1.0f;
        }
        d.GenericValueChunkPercent = 0.1f;
        d.RelationChangeMultMyCrystals = 10.0f;
        d.RelationChangeMultTheirCrystals = 10.0f;
        // The cap is low on purpose: a large crystal payment is worth no more than 5 here, which
        // the test of completed offers relies on.
        d.RelationChangeCrystalsMaxPerTrade = 5.0f;
        d.MinComparisionCrystals = 100;
        d.RelationChangeMultMyInfluence = 10.0f;
        d.RelationChangeMultTheirInfluence = 10.0f;
        d.RelationChangeInfluenceMaxPerTrade = 5.0f;
        // The raid test and the war test both work around this 30. Together with
        // CloseToWantingTreaty of 5 below, a relation of 26 is near enough for a peace proposal
        // (30 - 5 = 25) while 20 is not.
        d.RelationForPeaceTreaty[int(CovenantDifficultyLevel::Average)] = 30.0f;
        // The tables indexed by treaty or trade route are filled to their full count, so that a
        // lookup by any of those values finds an entry.
        d.RelationChangeCancelledTreaty.assign(CovenantDefinition::treatyCount, 0.0f);
        d.RelationForTradeRoute.assign(tradeRouteCount, 45.0f);
        d.RelationChangeCancelledTradeRoute.assign(tradeRouteCount, 0.0f);
        d.RelationChangeTradeRouteStart.assign(tradeRouteCount, 10.0f);
        d.RaidChanceMultBadRelations = 2.0f;
        d.CloseToWantingTreaty = 5.0f;
        d.CloseToWantingTradeRoute = 5.0f;
        // The order matters: me is added before them, and a covenant a test adds later comes after
        // both. The tie between attackers and the final count of 4 in the list change test depend
        // on this.
        me = add();
        them = add();
    }

    // Passing no kind, or a null one, gives the covenant the shared definition. A covenant without
    // any definition therefore needs its pointer cleared after this call. The new object is handed
    // to the game's collection and the tests never delete it.
    ActorCovenant* add(const CovenantDefinition* kind = nullptr)
    {
        auto* covenant = new ActorCovenant;
        game->getCovenants().add(covenant);
        covenant->definition = kind ? kind : &definition;
        return covenant;
    }

    // Offers sent to this covenant stay pending, because nothing in it replies. That is what the
    // tests of resending and expiry need.
    SilentCovenant* addSilent()
    {
        auto* covenant = new SilentCovenant;
        game->getCovenants().add(covenant);
        covenant->definition = &definition;
        return covenant;
    }

    // The covenants keep its address, so it is a member and not a local of SetUp. The test
    // framework builds a new fixture for each test, so edits do not carry over to the next one.
    CovenantDefinition definition;
    ActorCovenant* me = nullptr;
    ActorCovenant* them = nullptr;
};

TEST(TradeOfferTest, GoldOfNothingIsDroppedAndFlippingSwapsOnlyTheGivingSides)
{
    TradeOffer offer;
    // The arguments are type, giving side and value. Only this line vanishes; the crystals line
    // with the same value 0 stays and becomes item 0.
    offer.addToOffer(TradeType::Gold, 0, 0);
    offer.addToOffer(TradeType::Crystals, 0, 0);
    offer.addToOffer(TradeType::Influence, 1, 7);
    offer.addToOffer(TradeType::Alliance, 2, 0);
    ASSERT_EQ(offer.items.count(), 3) << "only the gold line of 0 is dropped";
    EXPECT_EQ(offer.items[0].type, TradeType::Crystals);
    // The copy is flipped and the original kept, so the loop below can compare the two after a
    // second flip has undone the first.
    TradeOffer flipped = offer;
    // Sides 0 and 1 trade places while 2 stays: the givers 0, 1, 2 become 1, 0, 2.
    flipped.flip();
    EXPECT_EQ(flipped.items[0].side, 1);
    EXPECT_EQ(flipped.items[1].side, 0);
    EXPECT_EQ(flipped.items[2].side, 2) << "a line both sides take part in stays";
    flipped.flip();
    for (int i = 0; i < offer.items.count(); ++i)
        EXPECT_EQ(flipped.items[size_t(i)].side, offer.items[size_t(i)].side);
    EXPECT_TRUE(flipped.sameShape(offer));
}

TEST(CovenantAnswerTest, TheAnswerTableByKindGainAndLoss)
{
    struct Case {
        TradeOfferKind kind;
        float gain;
        float loss;
        CovenantResponse response;
        bool accepted;
    };
    // For an appraisal with a gain of 100, a loss of 119.9 is still close and 120 is already bad.
    // An appraisal is not accepted even when it is good, because it only asks for an opinion. For
    // a trade, equal gain and loss are enough.
    const Case cases[] = {
        {TradeOfferKind::Appraisal, 100.0f, 100.0f, CovenantResponse::OfferGood, false},
        {TradeOfferKind::Appraisal, 100.0f, 119.9f, CovenantResponse::OfferClose, false},
        {TradeOfferKind::Appraisal, 100.0f, 120.0f, CovenantResponse::OfferBad, false},
        {TradeOfferKind::Trade, 10.0f, 10.0f, CovenantResponse::TradeAccepted, true},
        {TradeOfferKind::Trade, 10.0f, 10.5f, CovenantResponse::TradeRejected, false},
        {TradeOfferKind::Gift, 0.0f, 0.0f, CovenantResponse::GiftAccepted, true},
        {TradeOfferKind::Gift, 1.0f, 2.0f, CovenantResponse::TradeRejected, false},
        {TradeOfferKind::Demand, 3.0f, 2.0f, CovenantResponse::DemandAccepted, true},
        {TradeOfferKind::Demand, 1.0f, 2.0f, CovenantResponse::DemandRejected, false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of what is expected, so a judgeOffer that left it
        // untouched in some branch would fail the row.
        bool accepted = !c.accepted;
        EXPECT_EQ(ActorCovenant::judgeOffer(c.kind, c.gain, c.loss, accepted), c.response)
            << int(c.kind) << " " << c.gain << " " << c.loss;
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(CovenantMindTest, StartingRelationsAndTheirNaturalHate)
{
    // A kind is found in two steps, from name to index and from index to definition. The names are
    // those given in extraEntries.
    auto kind = [&](const char* name) { return rules->getCovenantDefinition(rules->getCovenantDefinitionIndex(name)); };
    // Emptying the collection lets a to d take the indexes 0 to 3, which makes 4 the next free
    // one. The fixture's me and them are no longer in it and are not used in this test.
    game->getCovenants().clear();
    ActorCovenant* a = add(kind("TestKindA"));
    ActorCovenant* b = add(kind("TestKindB"));
    ActorCovenant* c = add(kind("TestKindC"));
    ActorCovenant* d = add(kind("TestKindD"));
    // add() sets only the definition pointer. The index is filled in here by hand, so that both
    // refer to the same kind before initRelations runs.
    for (ActorCovenant* covenant : {a, b, c, d})
        covenant->definitionIndex = rules->getCovenantDefinitionIndex(covenant->definition->Name);
    ASSERT_TRUE(a->definition && b->definition && c->definition && d->definition);
    a->initRelations();
    // The relation to itself comes from the entry for its own kind, which is set to 100.
    EXPECT_FLOAT_EQ(a->getRelation(a->index), 100.0f);
    EXPECT_FLOAT_EQ(a->getRelation(b->index), 49.0f);
    EXPECT_FLOAT_EQ(a->getRelation(c->index), 51.0f);
    EXPECT_FLOAT_EQ(a->getRelation(d->index), 48.0f);
    EXPECT_FLOAT_EQ(a->getRelation(4), 52.0f) << "the next index is the player's, of the Human kind";
    // Only a was initialised, yet peace must be readable from both ends.
    EXPECT_EQ(a->getTreaty(b->index), CovenantTreaty::Peace);
    EXPECT_EQ(b->getTreaty(a->index), CovenantTreaty::Peace);
    // The enemy and friend factors are 0 here: 49 and 51 still draw from the plain range.
    EXPECT_GT(a->attitudes[b->index].naturalHate, 0.0f);
    // The hate is drawn at random, so only its range can be checked: above 0 and below the
    // MaxNaturalHate of 10, with a multiplier of 1.
    EXPECT_GT(a->attitudes[c->index].naturalHate, 0.0f);
    EXPECT_LT(a->attitudes[c->index].naturalHate, 10.0f);
    EXPECT_FLOAT_EQ(a->attitudes[d->index].naturalHate, 0.0f) << "48 is an enemy";
    EXPECT_FLOAT_EQ(a->attitudes[4].naturalHate, 0.0f) << "52 is a friend";
}

TEST_F(CovenantMindTest, RelationChangesTakeTheirSignFromTheAmount)
{
    definition.PositiveRelationMult[int(CovenantDifficultyLevel::Average)] = 2.0f;
    definition.NegativeRelationMult[int(CovenantDifficultyLevel::Average)] = 3.0f;
    definition.TradeFactorRelation = 0.1f;
    me->setRelation(them->index, 50.0f);
    // The last argument picks the set of multipliers, not the direction. Here the positive one
    // applies to a loss: -3 * 2 = -6, so 50 becomes 44, and the trade factor follows as 44 * 0.1 =
    // 4.4.
    me->changeRelation(them->index, -3.0f, true);
    EXPECT_FLOAT_EQ(me->getRelation(them->index), 44.0f) << "positive multipliers, negative amount";
    EXPECT_FLOAT_EQ(me->attitudes[them->index].tradeFactor, 4.4f) << "the factors follow the relation";
    // The negative multiplier gives -2 * 3 = -6, so 44 becomes 38.
    me->changeRelation(them->index, -2.0f, false);
    EXPECT_FLOAT_EQ(me->getRelation(them->index), 38.0f);
    // The amount is not 0, so a change applied at this empty index would show in the relation read
    // back.
    me->changeRelation(7, 10.0f, true);
    EXPECT_FLOAT_EQ(me->getRelation(7), 50.0f) << "no covenant at that index: nothing changes";
}

TEST_F(CovenantMindTest, MultipliersAreTheRelicsTimesTheTraitsWhicheverChanged)
{
    definition.NumTraits = 1;
    // One trait is wanted and one name is on the list, so the choice is certain. The trait doubles
    // taxes, halves trading and does not mention influence, which must then stay at 1.
    definition.traitNames.push_back("TestTraitTaxes");
    me->chooseTraits();
    ASSERT_EQ(me->getTraitCount(), 1);
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Taxes), 2.0f);
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Trading), 0.5f);
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Influence), 1.0f);

    // Any item will do as a relic, since its multipliers are written by hand below. They start at
    // 1, the neutral value, for every type.
    Item* relic = Item::createFromEntry(Database::instance()->getEntry("FoodBread"));
    ASSERT_NE(relic, nullptr);
    relic->covenantMults.assign(covenantMultiplierTypeCount, 1.0f);
    relic->covenantMults[size_t(CovenantMultiplierType::Taxes)] = 1.5f;
    me->inventory->setItem(Covenant::houseGroup, 4, relic);  // the first relic pedestal
    // The relic's share is checked after this call, which takes it in from the pedestal: 2 from
    // the trait times 1.5 from the relic gives 3.
    me->updateGuardStats();
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Taxes), 3.0f);

    // Traits chosen again (none now) keep the relic's share.
    definition.NumTraits = 0;
    definition.traitNames.clear();
    // Choosing again must replace the traits' share and not multiply onto the old one. Taxes fall
    // from 3 to the relic's 1.5, and trading returns from 0.5 to 1.
    me->chooseTraits();
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Taxes), 1.5f);
    EXPECT_FLOAT_EQ(me->getStatMult(CovenantMultiplierType::Trading), 1.0f);
}

TEST_F(CovenantMindTest, RaidsAreDecidedFromTheWarThresholdWithoutADraw)
{
    // The threshold is 30 less the fear of the other (none here): w = 1 there.
    me->setRelation(them->index, 30.0f);
    // The threshold itself counts as low enough. Just above it, at 30.5, the answer is no unless
    // the extra factor in the last argument tips it.
    EXPECT_TRUE(me->shouldRaid(them->index, true, 0.0f)) << "w = 1 raids";
    me->setRelation(them->index, 30.5f);
    EXPECT_FALSE(me->shouldRaid(them->index, true, 0.0f));
    EXPECT_TRUE(me->shouldRaid(them->index, true, 1.5f)) << "a factor counts";
    me->setRelation(them->index, 10.0f);
    definition.SlowStartTime = 1800.0f;
    // The second argument decides whether the slow start is respected. With false it blocks the
    // raid even at a relation of 10; the next call passes true and gets past it.
    EXPECT_FALSE(me->shouldRaid(them->index, false, 0.0f)) << "at game time 0 the slow start holds every raid back";
    EXPECT_TRUE(me->shouldRaid(them->index, true, 0.0f));
    // Any index other than -1 means that a raid is under way, so the value 5 needs no covenant
    // behind it.
    me->raidTarget = 5;
    EXPECT_FALSE(me->shouldRaid(them->index, true, 0.0f)) << "already raiding";
    me->raidTarget = -1;
    EXPECT_FALSE(me->shouldRaid(9, true, 0.0f)) << "no covenant there";
}

TEST_F(CovenantMindTest, EveryRaidOrDestructionMovesTheListChangeCount)
{
    // The diplomacy turn keeps its sets of the living and of who raids whom
    // until this count moves: each way the game changes them must move it.
    ActorCovenant* third = add();
    // Each step carries its action and a check that the action took effect. Without that check, a
    // step that did nothing would look like a missing count.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::function<bool()> done;
    };
    // The steps build on each other and must keep this order: a raid has to run before it can be
    // stopped, them must still stand while it is raided, and the count of 4 includes third and the
    // covenant added last.
    const Step steps[] = {
        {"a raid started", [&] { me->startRaid(them->index); }, [&] { return me->raidTarget == them->index; }},
        {"the game stopping it", [&] { game->getDiplomacy().stopCovenantRaid(me->index, them->index); },
         [&] { return me->raidTarget == -1; }},
        {"another raid started", [&] { third->startRaid(them->index); },
         [&] { return third->raidTarget == them->index; }},
        {"the raider ending it", [&] { third->endRaid(); }, [&] { return third->raidTarget == -1; }},
        {"a town destroyed", [&] { them->destroy(nullptr, false, false); }, [&] { return them->destroyed; }},
        {"a covenant added", [&] { add(); }, [&] { return game->getCovenants().count() == 4; }},
    };
    for (const Step& step : steps) {
        // The count is read afresh for every step and later only compared for being different, so
        // a step may move it more than once.
        const uint32_t before = Covenant::listChangeCount();
        step.run();
        EXPECT_TRUE(step.done()) << step.what;
        EXPECT_NE(Covenant::listChangeCount(), before) << step.what;
    }
    // Both calls below write the value already held: me has no change of target and them was
    // destroyed in the steps above. Counting these would make the diplomacy turn rebuild its sets
    // for nothing.
    const uint32_t before = Covenant::listChangeCount();
    me->setRaidTarget(me->raidTarget);
    them->setDestroyed(true);
    EXPECT_EQ(Covenant::listChangeCount(), before) << "the same value again is no change";
}

TEST_F(CovenantMindTest, TheDestroyerIsTheWorstAttackerAboveTheMonsters)
{
    ActorCovenant* third = add();
    EXPECT_EQ(me->getDestroyingCovenant(), nullptr) << "no damage at all";
    // Equal damage from two attackers leaves the order in the collection to decide, and them was
    // added before third.
    me->attitudes[them->index].damageTaken = 100.0f;
    me->attitudes[third->index].damageTaken = 100.0f;
    EXPECT_EQ(me->getDestroyingCovenant(), them) << "a tie keeps the lower index";
    definition.DestroyBonusIfRaiding = 1.5f;
    third->raidTarget = me->index;
    // The raider's 80 weighs 80 * 1.5 = 120 and beats the 100 dealt by them.
    me->attitudes[third->index].damageTaken = 80.0f;
    EXPECT_EQ(me->getDestroyingCovenant(), third) << "the raider's damage weighs 1.5";
    // The worst attacker is picked first, with the raiding bonus, and then compared with the
    // monsters without it. Third has 80 of its own, which does not exceed 80, so there is no
    // destroyer, even though them dealt 100.
    me->monsterDamage = 80.0f;
    EXPECT_EQ(me->getDestroyingCovenant(), nullptr) << "its own damage must exceed the monsters'";
    // A null covenant stands for the monsters, so this returns their damage.
    EXPECT_FLOAT_EQ(me->getAttitude(nullptr), 80.0f);
    EXPECT_FLOAT_EQ(me->getAttitude(them), 100.0f);
}

TEST_F(CovenantMindTest, RelicsByDrawAndAtMostFour)
{
    EXPECT_EQ(ActorCovenant::relicTypeOfDraw(0.0f), "Relic1");
    // The draw is split at 0.33 and 0.67, and each border value belongs to the higher relic.
    EXPECT_EQ(ActorCovenant::relicTypeOfDraw(0.3299f), "Relic1");
    EXPECT_EQ(ActorCovenant::relicTypeOfDraw(0.33f), "Relic2");
    EXPECT_EQ(ActorCovenant::relicTypeOfDraw(0.6699f), "Relic2");
    EXPECT_EQ(ActorCovenant::relicTypeOfDraw(0.67f), "Relic3");
    // The count is the first argument times the second, rounded down and then limited to four: 3 *
    // 0.25 = 0.75 gives none, 7 * 0.25 = 1.75 gives one, 19 * 0.25 = 4.75 gives four.
    EXPECT_EQ(ActorCovenant::chooseRelicTypes(3, 0.25f).count(), 0);
    EXPECT_EQ(ActorCovenant::chooseRelicTypes(7, 0.25f).count(), 1);
    EXPECT_EQ(ActorCovenant::chooseRelicTypes(19, 0.25f).count(), 4);
    EXPECT_EQ(ActorCovenant::chooseRelicTypes(20, 0.25f).count(), 4) << "five relics become four";
    EXPECT_EQ(ActorCovenant::chooseRelicTypes(40, 0.25f).count(), 4);
}

TEST_F(CovenantMindTest, AGiftIsAcceptedAndCarriedOut)
{
    me->setStat(CovenantStat::Money, 40);
    TradeOffer gift;
    gift.kind = TradeOfferKind::Gift;
    gift.addToOffer(TradeType::Crystals, 0, 10);
    // The whole exchange happens inside this call: them answers the offer and the crystals move,
    // with no update in between. That is why the results can be checked straight away.
    me->sendOffer(them, gift);
    EXPECT_EQ(them->offersAnswered, 1);
    EXPECT_EQ(me->getStat(CovenantStat::Money), 30);
    EXPECT_EQ(them->getStat(CovenantStat::Money), 10);
    EXPECT_FALSE(me->hasPendingOffer(them->index)) << "answered offers are cleared";
}

TEST_F(CovenantMindTest, AnOfferTheSenderCannotDeliverIsRefusedWithoutValuation)
{
    me->setStat(CovenantStat::Money, 5);
    struct Case {
        TradeOfferKind kind;
        TradeItem line;
        CovenantResponse response;
    };
    // A line is written as side, type and value, unlike the order of addToOffer. The rows cover
    // more crystals than the 5 in hand, a negative amount, a side and a type out of range, and a
    // pack place with nothing to give. An appraisal gets OfferBad where the other kinds get
    // TradeRejected.
    const Case cases[] = {
        {TradeOfferKind::Gift, {0, TradeType::Crystals, 10}, CovenantResponse::TradeRejected},
        {TradeOfferKind::Appraisal, {0, TradeType::Crystals, 10}, CovenantResponse::OfferBad},
        {TradeOfferKind::Trade, {0, TradeType::Crystals, -1}, CovenantResponse::TradeRejected},
        {TradeOfferKind::Trade, {3, TradeType::Crystals, 1}, CovenantResponse::TradeRejected},
        {TradeOfferKind::Trade, {0, TradeType(12), 0}, CovenantResponse::TradeRejected},
        {TradeOfferKind::Trade, {0, TradeType::Item, packItemLocation(15, 2)}, CovenantResponse::TradeRejected},
    };
    for (const Case& c : cases) {
        TradeOffer offer;
        offer.kind = c.kind;
        // The line goes straight into the list, so it reaches answerOffer exactly as written,
        // without passing through addToOffer.
        offer.items.push_back(c.line);
        // Starting from true shows that a refusal clears the flag.
        bool accepted = true;
        EXPECT_EQ(them->answerOffer(me, offer, accepted), c.response) << int(c.line.type) << " " << c.line.value;
        EXPECT_FALSE(accepted);
    }
}

TEST_F(CovenantMindTest, CompletingAddsWhatMakesTheDealFairOrSaysWhyNot)
{
    // They give crystals worth the cap of 5 to this covenant: it must give as much back.
    definition.RelationChangeMultTheirCrystals = 100.0f;
    TradeOffer offer;
    offer.addToOffer(TradeType::Crystals, 1, 30);
    them->setStat(CovenantStat::Money, 30);
    me->setStat(CovenantStat::Money, 1000);
    // completeOffer adds lines to the offer it is given. Working on a copy keeps the original for
    // the valuation below and for the later cases.
    TradeOffer completed = offer;
    ASSERT_EQ(me->completeOffer(them, completed, 1.0f), CovenantResponse::OfferGood);
    ASSERT_EQ(completed.items.count(), 2);
    EXPECT_EQ(completed.items[1].side, 0);
    EXPECT_EQ(completed.items[1].type, TradeType::Crystals);
    float g = 0.0f;
    float l = 0.0f;
    me->valueTradeOffer(offer, them, 0, 0, g, l);
    // This is the shortfall in whole points, taken from the original offer: what me gains less
    // what it loses. The added crystals have to make up this much.
    const int h = int(std::floor(g - l));
    ASSERT_GT(h, 0);
    const int n = completed.items[1].value;
    // The amount is checked from both sides: n crystals reach the shortfall and n - 1 do not.
    // Absolute values are compared, so the sign of the valuation does not matter.
    EXPECT_GE(std::fabs(me->valueCrystals(n, true)), float(h));
    EXPECT_LT(std::fabs(me->valueCrystals(n - 1, true)), float(h)) << "the fewest crystals that reach it";

    // Too few crystals: three quarters of them, then influence.
    me->setStat(CovenantStat::Money, 4);
    // Of the 4 crystals left only 3 are offered, as 4 * 0.75 = 3, and influence has to cover the
    // rest. The 1000 added here is there to pay for it.
    me->influence.add(CovenantInfluenceComponent::Transferred, 1000);
    completed = offer;
    ASSERT_EQ(me->completeOffer(them, completed, 1.0f), CovenantResponse::OfferGood);
    ASSERT_EQ(completed.items.count(), 3);
    EXPECT_EQ(completed.items[1].type, TradeType::Crystals);
    EXPECT_EQ(completed.items[1].value, 3);
    EXPECT_EQ(completed.items[2].type, TradeType::Influence);
    EXPECT_EQ(completed.items[2].side, 0);

    // Nothing of either: it cannot afford it and the offer stays as it was.
    me->setStat(CovenantStat::Money, 0);
    // Both means of payment must be gone, since either one could otherwise be used to fill the
    // gap.
    me->influence.clear();
    completed = offer;
    EXPECT_EQ(me->completeOffer(them, completed, 1.0f), CovenantResponse::CantAfford);
    EXPECT_EQ(completed.items.count(), 1);

    TradeOffer empty;
    EXPECT_EQ(me->completeOffer(them, empty, 1.0f), CovenantResponse::OfferBlank);
    TradeOffer goods;
    // The same 10 gold on each side cancels out. The offer holds nothing but goods, so the answer
    // is DontWant, and goodsOnly is found set afterwards.
    goods.addToOffer(TradeType::Gold, 0, 10);
    goods.addToOffer(TradeType::Gold, 1, 10);
    EXPECT_EQ(me->completeOffer(them, goods, 1.0f), CovenantResponse::DontWant) << "goods of equal worth";
    EXPECT_TRUE(goods.goodsOnly);
}

TEST_F(CovenantMindTest, APendingDemandIsSentFiveTimesThenExpiresWithBothPenalties)
{
    SilentCovenant* silent = addSilent();
    // Setting the lowest and highest change to the same number removes the chance from the
    // penalty, so the final relation can be checked exactly.
    definition.RelationChangeMinDemandRejected = definition.RelationChangeMaxDemandRejected = -3.0f;
    definition.RelationChangeMinTradeIgnored = definition.RelationChangeMaxTradeIgnored = -1.0f;
    me->setRelation(silent->index, 50.0f);
    TradeOffer demand;
    demand.kind = TradeOfferKind::Demand;
    demand.addToOffer(TradeType::Crystals, 1, 5);
    me->sendOffer(silent, demand);
    // Time advances in steps of one second up to just before the limit, so the single update after
    // the loop is the one that reaches 300 s and ends the offer.
    for (int second = 0; second < 299; ++second)
        me->updatePendingOffers(1.0f);
    EXPECT_TRUE(me->hasPendingOffer(silent->index)) << "still waiting after 299 s";
    EXPECT_EQ(silent->received.count(), 5) << "sent once and resent four times";
    me->updatePendingOffers(1.0f);
    EXPECT_FALSE(me->hasPendingOffer(silent->index));
    ASSERT_EQ(silent->received.count(), 6);
    EXPECT_TRUE(silent->received.back().isEmpty()) << "the withdrawal is an empty offer";
    EXPECT_EQ(silent->expiredNotices, 1);
    // Both penalties apply to the one demand: 50 - 3 - 1 = 46.
    EXPECT_FLOAT_EQ(me->getRelation(silent->index), 46.0f) << "DemandRejected and TradeIgnored";
}

TEST_F(CovenantMindTest, AResponseToAnotherOfferOnlyGetsOfferExpired)
{
    // A silent covenant that also records confirmations. It leaves the gift unanswered, so the
    // test can send back a response of its own making.
    struct Listener : SilentCovenant {
        void receiveConfirmation(Covenant* from, CovenantResponse response) override
        {
            (void)from;
            confirmations.push_back(response);
        }
        Array<CovenantResponse> confirmations;
    };
    auto* other = new Listener;
    game->getCovenants().add(other);
    other->definition = &definition;
    me->setStat(CovenantStat::Money, 40);
    TradeOffer gift;
    gift.kind = TradeOfferKind::Gift;
    gift.addToOffer(TradeType::Crystals, 0, 10);
    me->sendOffer(other, gift);
    TradeOffer different;
    different.addToOffer(TradeType::Influence, 0, 10);
    // The response claims acceptance, but it names an influence offer while the pending one is a
    // gift of crystals. The mismatch must win over the accepted flag: no crystals move, the sender
    // is told that the offer expired, and the pending offer is dropped.
    me->receiveResponse(other, different, true, CovenantResponse::TradeAccepted);
    ASSERT_EQ(other->confirmations.count(), 1);
    EXPECT_EQ(other->confirmations[0], CovenantResponse::OfferExpired);
    EXPECT_EQ(me->getStat(CovenantStat::Money), 40) << "nothing is carried out";
    EXPECT_FALSE(me->hasPendingOffer(other->index));
}

TEST_F(CovenantMindTest, AtWarOnlyPeaceIsProposed)
{
    SilentCovenant* enemy = addSilent();
    enemy->setStat(CovenantStat::Money, 1000);
    // Each covenant keeps its own view of the treaty, so the war is set on both sides.
    me->setTreaty(enemy->index, CovenantTreaty::War);
    enemy->setTreaty(me->index, CovenantTreaty::War);
    // The chance of proposing an item is set to certain, so the refusal below comes from the war
    // and not from an unlucky draw.
    definition.TradeChanceItem = 1.0f;
    me->setRelation(enemy->index, 20.0f);
    EXPECT_FALSE(me->proposeTrade(enemy)) << "far below the threshold: no peace, and no route or item either";
    EXPECT_TRUE(enemy->received.empty());
    // At 26 the relation is 4 short of the 30 needed for peace but within the margin of 5. Peace
    // is proposed, and crystals from the enemy's 1000 make up the difference.
    me->setRelation(enemy->index, 26.0f);
    EXPECT_TRUE(me->proposeTrade(enemy)) << "within CloseToWantingTreaty of the threshold";
    ASSERT_EQ(enemy->received.count(), 1);
    for (const TradeItem& line : enemy->received[0].items)
        EXPECT_TRUE(line.type == TradeType::PeaceTreaty || line.type == TradeType::Crystals) << int(line.type);
    EXPECT_EQ(enemy->received[0].items[0].type, TradeType::PeaceTreaty);
    EXPECT_EQ(enemy->received[0].items.count(), 2) << "the enemy pays crystals for the shortfall";
}

TEST_F(CovenantMindTest, DiplomacyTextsByResponseAndMood)
{
    ActorCovenant* speaker = add(rules->getCovenantDefinition(rules->getCovenantDefinitionIndex("TestSpeaker")));
    ASSERT_NE(speaker->definition, nullptr);
    // One of two texts is picked by chance, so several tries are made and each must give one of
    // the pair.
    for (int i = 0; i < 8; ++i) {
        // The speaker has no accepted text for the Hateful mood. The lookup then falls back to the
        // lines without a mood instead of returning nothing.
        const String text = speaker->getDiplomacyText(CovenantResponse::TradeAccepted, "Hateful");
        EXPECT_TRUE(text == "Agreed." || text == "Done.") << text << ": uncoloured, after the mood found none";
    }
    const String red = ColorSystem::getColorCode(ColorType(1));
    // Here a line for the mood exists and is preferred to the plain one. Demands come with a
    // colour code in front, unlike the accepted trades above.
    EXPECT_EQ(speaker->getDiplomacyText(CovenantResponse::Demand, "Hateful"), red + "Pay, dog.");
    EXPECT_EQ(speaker->getDiplomacyText(CovenantResponse::Demand, ""), red + "Pay.");
    EXPECT_EQ(speaker->getDiplomacyText(CovenantResponse::OfferGood, "Hateful"), "") << "no line for it";
    EXPECT_EQ(speaker->getDiplomacyText(CovenantResponse(40), ""), "") << "no name, no text";
    ActorCovenant* fen = add(rules->getCovenantDefinition(rules->getCovenantDefinitionIndex("Fenwardens")));
    ASSERT_NE(fen->definition, nullptr);
    const String green = ColorSystem::getColorCode(ColorType(2));
    const String good = fen->getDiplomacyText(CovenantResponse::OfferGood, "");
    // This kind is not among the entries added by the fixture. Its two lines are equally valid, so
    // either may come back, each with the second colour in front.
    EXPECT_TRUE(good == green + "That seems a fair bargain." || good == green + "We could agree to that.") << good;
    const String accepted = fen->getDiplomacyText(CovenantResponse::TradeAccepted, "");
    EXPECT_TRUE(accepted == "Agreed. The causeways are open to you." || accepted == "Done. May the road stay dry.")
        << "its own line and the base kind's: " << accepted;
    ActorCovenant* nobody = add();
    // add() would put the shared definition in place of a null kind, so the pointer is cleared
    // afterwards to reach the case without a definition.
    nobody->definition = nullptr;
    EXPECT_EQ(nobody->getDiplomacyText(CovenantResponse::TradeAccepted, ""), "");
}

}  // namespace
}  // namespace quellmoor_test

namespace quellmoor_test {
namespace {

// The party's walkers read the covenant's goal: a town outing's goal must reach them.
TEST_F(CovenantMindTest, ATownOutingGivesItsPartyTheChosenTownsmanAsGoalUntilRecalled)
{
    EXPECT_FALSE(me->hasAdventureGoalPosition());
    Actor* townsman = spawnActor("MonsterTownsfolk", 3, 12.0f, 14.0f, 0);
    ASSERT_TRUE(townsman);
    // The outing needs at least one townsman type to work with, so one is supplied if the tuning
    // has none.
    if (game->getTuning().npcTypes.empty())
        game->getTuning().npcTypes.push_back("Warmaster");
    // This puts the spawned actor into the town's first slot, so its place at 12, 14 on level 0 is
    // the goal expected below.
    game->getContext().town.setSlot(townsman, 0);
    me->startTownAdventure();
    ASSERT_TRUE(me->hasAdventureGoalPosition());
    const Position goal = me->getAdventureGoalPosition();
    EXPECT_EQ(goal.level, 0);
    EXPECT_FLOAT_EQ(goal.x, 12.0f);
    EXPECT_FLOAT_EQ(goal.y, 14.0f);
    EXPECT_FALSE(them->hasAdventureGoalPosition()) << "the goal is the outing covenant's own";
    // Recalling the party must also clear the goal, or walkers would go on being sent to the
    // townsman.
    me->recallParty(false);
    EXPECT_FALSE(me->hasAdventureGoalPosition());
}

}  // namespace
}  // namespace quellmoor_test
