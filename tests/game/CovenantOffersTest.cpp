// Offers between a player's covenant and the others on the server: what the
// player sends, what it answers, the checks every line of the client passes,
// the offers withdrawn by a raid or a changed stash slot, an agreement of
// peace that becomes an offer, rumours, and many offers back and forth with
// nothing made or lost.

#include <cmath>

#include "covenants/CovenantMind.h"
#include "covenants/PlayerCovenant.h"
#include "covenants/TradeOffer.h"
#include "items/Inventory.h"
#include "items/Item.h"
#include "rules/CovenantDefinition.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

// A covenant that only records what reaches it.
struct ListeningCovenant : Covenant {
    // With no leader and nothing in receiveOffer that answers, an offer sent to this covenant
    // stays pending with its sender until something withdraws it.
    Sentient* getLeader() override { return nullptr; }
    void receiveOffer(Covenant* from, const TradeOffer& offer) override
    {
        (void)from;
        // The offers are kept as copies in order of arrival, empty ones too. A withdrawal arrives
        // as an empty offer, so the tests look for it with received.back().isEmpty().
        received.push_back(offer);
    }
    Array<TradeOffer> received;
};

// Each test starts with the player's covenant and two computer towns, which all point at the one
// definition held by the fixture. A test that changes a field of it changes the rules for all of
// them at once, even after they were added to the game.
class CovenantOffersTest : public ActorFixture {
protected:
    // The influence cap is far above what the tests hand out, 2000 in all in the longest one, so
    // that no influence disappears into the cap while sums are compared.
    std::string extraGameSystem() const override { return "    MaxInfluence 100000\n    TaxPeriod 60\n"; }
    std::string extraEntries() const override
    {
        // With a MaxStack of 1 each trinket takes a slot for itself. A new one can't merge into a
        // full slot, which the stash test needs to steer it into the only free one.
        return "TestTrinket { Base ItemCommon  ItemType Other  MaxStack 1  ItemLevel 1 }\n";
    }

    void SetUp() override
    {
        ActorFixture::SetUp();
        CovenantDefinition& d = definition;
        // With multipliers of 1 at each level a relation change arrives unscaled: a change of -3
        // takes 50 to exactly 47.
        for (int level = 0; level < CovenantDefinition::levelCount; ++level) {
            d.PositiveRelationMult[level] = 1.0f;
            d.NegativeRelationMult[level] = 1.0f;
        }
        d.GenericValueChunkPercent = 0.1f;
        d.RelationChangeMultMyCrystals = 10.0f;
        d.RelationChangeMultTheirCrystals = 10.0f;
        d.RelationChangeCrystalsMaxPerTrade = 5.0f;
        d.MinComparisionCrystals = 100;
        d.RelationChangeMultMyInfluence = 10.0f;
        d.RelationChangeMultTheirInfluence = 10.0f;
        d.RelationChangeInfluenceMaxPerTrade = 5.0f;
        d.RelationForPeaceTreaty[int(CovenantDifficultyLevel::Average)] = 30.0f;
        // The assign calls give these arrays their length as well as their values, one element for
        // each treaty or trade route, so that a lookup by treaty or route number finds an element.
        d.RelationChangeCancelledTreaty.assign(CovenantDefinition::treatyCount, 0.0f);
        d.RelationForTradeRoute.assign(tradeRouteCount, 45.0f);
        d.RelationChangeCancelledTradeRoute.assign(tradeRouteCount, 0.0f);
        d.RelationChangeTradeRouteStart.assign(tradeRouteCount, 10.0f);

        player = joinPlayer("ClassWarden", 10, 10);
        // A fatal failure here ends SetUp and gtest skips the test body, but TearDown still runs.
        // It then finds playerCovenants empty and has nothing to clear.
        ASSERT_NE(player, nullptr);
        own = addPlayerCovenant(player);
        first = addComputer();
        second = addComputer();
    }

    void TearDown() override
    {
        // The covenants let go of their players before the base class takes the game down. The
        // list holds plain pointers into the game, so this loop can't be moved below
        // ActorFixture::TearDown.
        for (PlayerCovenant* covenant : playerCovenants)
            covenant->clearPlayer();
        ActorFixture::TearDown();
    }

    // Joins a player and a new covenant in both directions, as the covenant must know its player
    // and the player its covenant. The leader is dereferenced here and must not be null.
    PlayerCovenant* addPlayerCovenant(Player* leader)
    {
        auto* covenant = new PlayerCovenant;
        game->getCovenants().add(covenant);
        // The index is taken after the add, when the new covenant is already counted: a count of 3
        // gives index 2. The client's lines name a covenant by this number.
        covenant->index = game->getCovenants().count() - 1;
        // The test's own tuning, so that relation changes are taken as they are.
        covenant->definition = &definition;
        covenant->setPlayer(leader);
        leader->setCovenant(covenant);
        playerCovenants.push_back(covenant);
        return covenant;
    }

    ActorCovenant* addComputer()
    {
        auto* covenant = new ActorCovenant;
        game->getCovenants().add(covenant);
        covenant->definition = &definition;
        return covenant;
    }

    // A covenant's Money stat is its crystals. Gold is another thing, the Money stat of a player's
    // character, and the tests read that one from the player.
    static int crystals(const Covenant* covenant) { return covenant->getStat(CovenantStat::Money); }

    // The line as the computer covenant's offer reached the player.
    static String restated(const char* command, const TradeOffer& offer, int senderIndex)
    {
        // Writes the command, the kind, the sender's index and then side, type and value for each
        // item, in the order of the offer. An offer of 20 crystals against 25 ends in "0 8 20 1 8
        // 25". The same text serves for what the player was sent and for its answer, since an
        // answer has to repeat the offer exactly.
        String line = formatString("%s %d %d", command, int(offer.kind), senderIndex);
        for (const TradeItem& item : offer.items)
            line += formatString(" %d %d %d", item.side, int(item.type), item.value);
        return line;
    }

    int told(Player* to, const char* text) const
    {
        // Counts the lines that contain the text at any place, over all that the outbox still
        // holds for this player. Where an earlier step may have sent the same text, a test must
        // take the count first and compare the difference.
        int n = 0;
        for (const String& line : linesTo(to))
            n += line.find(text) >= 0 ? 1 : 0;
        return n;
    }

    // The covenants keep a pointer to this member and not a copy, so it has to live as long as
    // they use it.
    CovenantDefinition definition;
    Player* player = nullptr;
    PlayerCovenant* own = nullptr;
    ActorCovenant* first = nullptr;
    ActorCovenant* second = nullptr;
    Array<PlayerCovenant*> playerCovenants;
};

TEST_F(CovenantOffersTest, APlayersGiftIsAnsweredAndCarriedOutAtOnce)
{
    own->setStat(CovenantStat::Money, 40);
    // Kind 0 with nothing asked in return is a gift.
    ASSERT_TRUE(fromClient(player, formatString("offer 0 %d 0 8 10", first->index)));
    EXPECT_EQ(first->offersAnswered, 1);
    EXPECT_EQ(crystals(own), 30);
    EXPECT_EQ(crystals(first), 10);
    EXPECT_EQ(told(player, formatString("dipRes %d %d", int(CovenantResponse::GiftAccepted), first->index).c_str()), 1);
    EXPECT_FALSE(own->hasPendingOffer(first->index)) << "a computer covenant answers at once";

    // An offer of only the kind and the covenant is empty: nothing to answer.
    ASSERT_TRUE(fromClient(player, formatString("offer 0 %d", first->index)));
    EXPECT_EQ(first->offersAnswered, 1);
}

TEST_F(CovenantOffersTest, ForgedOffersAreRefusedAndChangeNothing)
{
    own->setStat(CovenantStat::Money, 40);
    // The destroyed town serves two kinds of case below: as the one an offer is sent to, and as
    // the third town that an agreement names.
    second->destroyed = true;
    struct Case {
        const char* what;
        String line;
        // True for lines that are malformed in themselves, which the player is told about with
        // BadTrade. False for well-formed lines that go to a wrong covenant or promise more than
        // the purse holds: these change nothing either, but bring no BadTrade.
        bool toldBad;
    };
    const int to = first->index;
    // Each item is side, type and value. The value of an agreement packs two numbers, the index of
    // the third town above bit 16 and the treaty below it, so (31 << 16) | 2 speaks of town 31,
    // which doesn't exist here.
    const Case cases[] = {
        {"kind past the table", formatString("offer 5 %d 0 8 10", to), true},
        {"negative kind", formatString("offer -1 %d 0 8 10", to), true},
        {"type past the table", formatString("offer 2 %d 0 12 10", to), true},
        {"side past the table", formatString("offer 2 %d 3 8 10", to), true},
        {"negative crystals", formatString("offer 2 %d 0 8 -10", to), true},
        {"no crystals at all", formatString("offer 2 %d 0 8 0", to), true},
        {"a route size past the table", formatString("offer 0 %d 2 9 6", to), true},
        {"a bag of a container", formatString("offer 2 %d 0 7 %d", to, packItemLocation(16, 0)), true},
        {"an agreement about itself", formatString("offer 0 %d 2 11 %d", to, (own->index << 16) | 2), true},
        {"an agreement about a destroyed town", formatString("offer 0 %d 2 11 %d", to, (second->index << 16) | 2),
         true},
        {"an agreement about no town", formatString("offer 0 %d 2 11 %d", to, (31 << 16) | 2), true},
        {"to its own covenant", formatString("offer 2 %d 0 8 10", own->index), false},
        {"to a destroyed covenant", formatString("offer 2 %d 0 8 10", second->index), false},
        {"to no covenant", "offer 2 77 0 8 10", false},
        {"to a negative index", "offer 2 -3 0 8 10", false},
        {"more crystals than it holds", formatString("offer 2 %d 0 8 41", to), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outbox keeps the lines of the earlier cases, so the count before this line is needed
        // to see whether it added one.
        const int bad = told(player, "BadTrade");
        ASSERT_TRUE(fromClient(player, c.line));
        EXPECT_EQ(crystals(own), 40);
        EXPECT_EQ(crystals(first), 0);
        EXPECT_EQ(told(player, "BadTrade"), bad + (c.toldBad ? 1 : 0));
    }
    EXPECT_EQ(first->offersAnswered, 1) << "only the offer past the purse reached the town, which refused it";
}

TEST_F(CovenantOffersTest, AComputersOfferIsAnsweredOnlyAsItStands)
{
    own->setStat(CovenantStat::Money, 50);
    first->setStat(CovenantStat::Money, 30);
    TradeOffer offer;
    offer.addToOffer(TradeType::Crystals, 0, 20);
    offer.addToOffer(TradeType::Crystals, 1, 25);
    // The sender holds the pending offer, filed under the receiver's index. Side 0 is what the
    // sender gives, 20 crystals, and side 1 what it wants from the receiver, 25.
    first->sendOffer(own, offer);
    ASSERT_TRUE(first->hasPendingOffer(own->index));
    EXPECT_EQ(told(player, restated("offerToPlayer", offer, first->index).c_str()), 1);

    PlayerCovenant* stranger = addPlayerCovenant(joinPlayer("ClassWarden", 30, 30));
    TradeOffer changed = offer;
    changed.items[1].value = 1;
    TradeOffer otherKind = offer;
    otherKind.kind = TradeOfferKind::Gift;
    TradeOffer shorter = offer;
    shorter.items.pop_back();
    // The first three lines each alter one thing in the offer: an amount, the kind, the number of
    // items. The next four repeat it rightly but name a covenant with no such offer to this
    // player, and the last breaks off after the kind.
    const String cases[] = {
        restated("acceptOffer", changed, first->index),
        restated("acceptOffer", otherKind, first->index),
        restated("acceptOffer", shorter, first->index),
        restated("acceptOffer", offer, second->index),    // a town that offered nothing
        restated("acceptOffer", offer, stranger->index),  // another player's covenant
        restated("acceptOffer", offer, own->index),
        restated("acceptOffer", offer, 40),
        "acceptOffer 0",
    };
    for (const String& line : cases) {
        SCOPED_TRACE(line.c_str());
        ASSERT_TRUE(fromClient(player, line));
        EXPECT_EQ(crystals(own), 50);
        EXPECT_EQ(crystals(first), 30);
        EXPECT_TRUE(first->hasPendingOffer(own->index)) << "the offer still waits";
    }

    // The crystals the player would give are gone by the time it accepts.
    own->setStat(CovenantStat::Money, 10);
    // Ten crystals would cover the net price of 5, yet the answer is refused: a side must hold all
    // that it gives, 25 here, before the 20 coming back are counted. The refusal leaves the offer
    // pending, so the same line works below once the purse is full again.
    ASSERT_TRUE(fromClient(player, restated("acceptOffer", offer, first->index)));
    EXPECT_EQ(crystals(own), 10);
    EXPECT_EQ(crystals(first), 30);
    EXPECT_TRUE(first->hasPendingOffer(own->index));

    own->setStat(CovenantStat::Money, 50);
    ASSERT_TRUE(fromClient(player, restated("acceptOffer", offer, first->index)));
    EXPECT_EQ(crystals(own), 45) << "20 in, 25 out: netted, the player gives 5";
    EXPECT_EQ(crystals(first), 35);
    EXPECT_FALSE(first->hasPendingOffer(own->index));
    EXPECT_EQ(
        told(player,
             formatString("dipRes %d %d", int(CovenantResponse::TradeAcceptedConfirmation), first->index).c_str()),
        1);

    // Accepting it once more finds nothing pending.
    ASSERT_TRUE(fromClient(player, restated("acceptOffer", offer, first->index)));
    EXPECT_EQ(crystals(own), 45);
    EXPECT_EQ(crystals(first), 35);
}

TEST_F(CovenantOffersTest, ARejectedDemandEndsTheOfferAndMovesNothing)
{
    own->setStat(CovenantStat::Money, 50);
    // With the least and the greatest change equal, there is no spread left for chance and the
    // relation must fall by exactly 3. Other tests here fix their ranges in the same way.
    definition.RelationChangeMinDemandRejected = definition.RelationChangeMaxDemandRejected = -3.0f;
    first->setRelation(own->index, 50.0f);
    TradeOffer demand;
    demand.kind = TradeOfferKind::Demand;
    // Only side 1 has an item: the town asks for 20 crystals and gives nothing for them.
    demand.addToOffer(TradeType::Crystals, 1, 20);
    first->sendOffer(own, demand);
    ASSERT_TRUE(fromClient(player, restated("rejectOffer", demand, first->index)));
    EXPECT_EQ(crystals(own), 50);
    EXPECT_FALSE(first->hasPendingOffer(own->index));
    EXPECT_FLOAT_EQ(first->getRelation(own->index), 47.0f) << "a refused demand sours the town";
    EXPECT_EQ(
        told(player,
             formatString("dipRes %d %d", int(CovenantResponse::DemandRejectedConfirmation), first->index).c_str()),
        1);
}

TEST_F(CovenantOffersTest, BetweenTwoPlayersOnlyTheOfferMadeCanBeTakenAndOnlyWhilePaidFor)
{
    Player* other = joinPlayer("ClassWarden", 30, 30);
    ASSERT_NE(other, nullptr);
    PlayerCovenant* theirs = addPlayerCovenant(other);
    own->setStat(CovenantStat::Money, 40);
    theirs->setStat(CovenantStat::Money, 40);

    // The other player cannot take what was never offered to it.
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 2 %d 0 8 40", own->index)));
    EXPECT_EQ(crystals(own), 40);
    EXPECT_EQ(crystals(theirs), 40);

    ASSERT_TRUE(fromClient(player, formatString("offer 0 %d 0 8 15 1 8 5", theirs->index)));
    EXPECT_TRUE(own->hasPendingOffer(theirs->index)) << "it waits for the other player";
    // The line is passed on with the items untouched and only the index changed, from the
    // receiver's to the sender's. The sides are still seen from the offering covenant, so side 0
    // is what the reader of this line would get.
    EXPECT_EQ(told(other, formatString("offerToPlayer 0 %d 0 8 15 1 8 5", own->index).c_str()), 1);
    // Nor change the amounts in the answer.
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 0 %d 0 8 40 1 8 5", own->index)));
    EXPECT_EQ(crystals(own), 40);
    // The offering player cannot answer its own offer as though it were the other.
    ASSERT_TRUE(fromClient(player, formatString("acceptOffer 0 %d 0 8 15 1 8 5", theirs->index)));
    EXPECT_EQ(crystals(own), 40);
    EXPECT_EQ(crystals(theirs), 40);

    // The offering side spent its crystals before the answer: refused.
    own->setStat(CovenantStat::Money, 12);
    // As with a town's offer, the full amount counts: 12 crystals would cover the net 10, but not
    // the 15 that are promised.
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 0 %d 0 8 15 1 8 5", own->index)));
    EXPECT_EQ(crystals(own), 12);
    EXPECT_EQ(crystals(theirs), 40);

    own->setStat(CovenantStat::Money, 40);
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 0 %d 0 8 15 1 8 5", own->index)));
    // 40 - 15 + 5 leaves 30 here, and 40 + 15 - 5 gives 50 on the other side.
    EXPECT_EQ(crystals(own), 30);
    EXPECT_EQ(crystals(theirs), 50);
    EXPECT_FALSE(own->hasPendingOffer(theirs->index));
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 0 %d 0 8 15 1 8 5", own->index)));
    EXPECT_EQ(crystals(theirs), 50) << "taken once";
}

TEST_F(CovenantOffersTest, GoldGoesOnlyToAPurseThatCanHoldIt)
{
    rules->MaxMoney = 1000;
    player->stats.setStat(int(CharacterStat::Money), 100);
    // The town has no leader to hold gold: the gift is refused, not lost.
    ASSERT_TRUE(fromClient(player, formatString("offer 2 %d 0 6 30", first->index)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 100);
    // The town did look at the offer and turned it down, so the line itself passed the checks on
    // its form.
    EXPECT_EQ(first->offersAnswered, 1);

    Player* other = joinPlayer("ClassWarden", 30, 30);
    ASSERT_NE(other, nullptr);
    PlayerCovenant* theirs = addPlayerCovenant(other);
    other->stats.setStat(int(CharacterStat::Money), 990);
    ASSERT_TRUE(fromClient(player, formatString("offer 2 %d 0 6 30", theirs->index)));
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 2 %d 0 6 30", own->index)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 100) << "past the cap 20 of it would vanish";
    EXPECT_EQ(other->getStat(CharacterStat::Money), 990);
    other->stats.setStat(int(CharacterStat::Money), 0);
    // The refused answer above left the offer standing. Once the other purse has room the same
    // line goes through, with no new offer from the giver.
    ASSERT_TRUE(fromClient(other, formatString("acceptOffer 2 %d 0 6 30", own->index)));
    EXPECT_EQ(player->getStat(CharacterStat::Money), 70);
    EXPECT_EQ(other->getStat(CharacterStat::Money), 30);
}

TEST_F(CovenantOffersTest, ARaidOrAChangedStashSlotWithdrawsTheOffersItTouches)
{
    // Every stash slot but 2 is full, so that the next thing stored goes there.
    auto* trinket = Database::instance()->getEntry("TestTrinket");
    ASSERT_NE(trinket, nullptr);
    // Slot 2 must be the only free one before the offers go out, as storeItem further down is
    // given no slot and has to end up there.
    for (int slot = 0; slot < ActorCovenant::stashSlots; ++slot)
        if (slot != 2)
            first->inventory->setItem(ActorCovenant::stashGroup, slot, Item::createFromEntry(trinket));
    TradeOffer other;
    other.addToOffer(TradeType::Item, 0, packItemLocation(ActorCovenant::offerItemGroup, 5));
    other.addToOffer(TradeType::Crystals, 1, 5);
    first->sendOffer(own, other);
    TradeOffer named = other;
    // An offer names a stash item through offerItemGroup, while the item itself lies in
    // stashGroup. The slot number is what ties the two together: a change in stash slot 2 touches
    // the offer that names slot 2.
    named.items[0].value = packItemLocation(ActorCovenant::offerItemGroup, 2);
    auto* third = new ListeningCovenant;
    game->getCovenants().add(third);
    third->definition = &definition;
    first->sendOffer(third, named);
    ASSERT_TRUE(first->hasPendingOffer(own->index));
    ASSERT_TRUE(first->hasPendingOffer(third->index));

    ASSERT_TRUE(first->storeItem(Item::createFromEntry(trinket)));
    ASSERT_NE(first->inventory->getItem(ActorCovenant::stashGroup, 2), nullptr);
    EXPECT_FALSE(first->hasPendingOffer(third->index)) << "the offer naming slot 2 no longer stands";
    EXPECT_TRUE(third->received.back().isEmpty()) << "withdrawn with an empty offer";
    EXPECT_TRUE(first->hasPendingOffer(own->index)) << "the offer naming slot 5 stands";

    // A raid on the player's town withdraws the offer to it.
    first->startRaid(own->index);
    EXPECT_FALSE(first->hasPendingOffer(own->index));
    EXPECT_EQ(told(player, formatString("offerExpired %d", first->index).c_str()), 1);

    // So does the player's own raid, once it begins by the target's town.
    TradeOffer gift;
    gift.addToOffer(TradeType::Crystals, 0, 5);
    own->sendOffer(third, gift);
    ASSERT_TRUE(own->hasPendingOffer(third->index));
    // The town is put close to where the player joined, so that the raid can begin within the
    // single short think below.
    third->position = Position(1, Vector2(12, 12));
    own->raidTarget = third->index;
    own->think(0.05f);
    ASSERT_TRUE(own->hasRaidStarted());
    EXPECT_FALSE(own->hasPendingOffer(third->index));
    EXPECT_TRUE(third->received.back().isEmpty());
}

TEST_F(CovenantOffersTest, AnAgreementOfPeaceBecomesAnOfferToTheThirdTown)
{
    auto* third = new ListeningCovenant;
    game->getCovenants().add(third);
    third->definition = &definition;
    // The agreement lifts the giver's relation to the third town up to this value: it goes from 10
    // to 60 when the deal is carried out.
    definition.AgreementPeaceMinRelation = 60.0f;
    first->setRelation(third->index, 10.0f);
    Array<TradeItem> deal = {{0, TradeType::Agreement, (third->index << 16) | int(CovenantTreaty::Peace)},
                             {0, TradeType::Agreement, (31 << 16) | int(CovenantTreaty::Peace)}};
    // The deal is carried out directly, with no offer before it. The first town is side 0, so it
    // is the one that promised the peace and now has to offer it to the third.
    game->trades.executeCovenantTrade(deal, first, second);
    EXPECT_FLOAT_EQ(first->getRelation(third->index), 60.0f);
    ASSERT_EQ(third->received.count(), 1) << "the agreement naming no town is passed over";
    const TradeOffer& peace = third->received[0];
    ASSERT_EQ(peace.items.count(), 1);
    EXPECT_EQ(peace.kind, TradeOfferKind::Trade);
    EXPECT_EQ(peace.items[0].side, 2);
    EXPECT_EQ(peace.items[0].type, TradeType::PeaceTreaty);
    EXPECT_TRUE(first->hasPendingOffer(third->index)) << "it waits for the answer";
}

TEST_F(CovenantOffersTest, ADealMovesOnlyTheBystandersAtWarWithASideByTheirOwnTies)
{
    definition.RelationChangeMinTradeWithEnemy = definition.RelationChangeMaxTradeWithEnemy = -6.0f;
    ActorCovenant* atWarWithFirst = addComputer();
    ActorCovenant* raidingSecond = addComputer();
    ActorCovenant* warredOn = addComputer();
    ActorCovenant* atWarWithBoth = addComputer();
    Covenant* all[] = {own, first, second, atWarWithFirst, raidingSecond, warredOn, atWarWithBoth};
    // Each pair starts at 50 in both directions, so 44 below means one change of -6, and 38 would
    // show that a town was moved twice by the same deal.
    for (Covenant* a : all)
        for (Covenant* b : all)
            if (a != b)
                a->setRelation(b->index, 50.0f);
    // Each tie is set on one side only: a bystander hears by its own ties,
    // not by what the sides of the deal hold about it.
    atWarWithFirst->setTreaty(first->index, CovenantTreaty::War);
    raidingSecond->setTreaty(second->index, CovenantTreaty::Raid);
    first->setTreaty(warredOn->index, CovenantTreaty::War);
    second->setTreaty(warredOn->index, CovenantTreaty::War);
    atWarWithBoth->setTreaty(first->index, CovenantTreaty::War);
    atWarWithBoth->setTreaty(second->index, CovenantTreaty::Raid);
    first->setStat(CovenantStat::Money, 10);
    // A bystander at war with one side thinks less of the other, for trading with its enemy. One
    // at war with both sides has a reason against each, and so loses 6 towards both.
    game->trades.executeCovenantTrade({{0, TradeType::Crystals, 5}}, first, second);
    ASSERT_EQ(crystals(second), 5);

    struct Case {
        const char* who;
        Covenant* bystander;
        float towardsFirst;
        float towardsSecond;
    };
    const Case cases[] = {
        {"at war with the giver, thinks less of the taker", atWarWithFirst, 50.0f, 44.0f},
        {"raiding the taker, thinks less of the giver", raidingSecond, 44.0f, 50.0f},
        {"warred on by both, at war with neither", warredOn, 50.0f, 50.0f},
        {"at war with both", atWarWithBoth, 44.0f, 44.0f},
        {"the player's town", own, 50.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        EXPECT_FLOAT_EQ(c.bystander->getRelation(first->index), c.towardsFirst);
        EXPECT_FLOAT_EQ(c.bystander->getRelation(second->index), c.towardsSecond);
    }
}

// ---------------------------------------------------------------- rumours

TEST_F(CovenantOffersTest, ARumoursOutcomeDecidesTheInfluenceAndWhetherItIsFound)
{
    definition.RelationChangeMinStartedRumor = definition.RelationChangeMaxStartedRumor = -4.0f;
    rules->RumorCostPerLevel[0] = 2.0f;
    rules->RumorMinPercentChange = rules->RumorMaxPercentChange = 0.1f;
    struct Case {
        const char* key;
        float chance;
        // A chance of 1 always succeeds. With a chance of 0 the rumour fails, and the single 1
        // among these four picks which failure it is, in the order they are copied into the rules
        // below.
        float failures[4];
        int influenceChange;
        bool found;
    };
    // The covenants' influence averages (1000 + 1000 + 1000) / 3: a tenth of it is 100.
    const Case cases[] = {
        {"RumorSuccess", 1.0f, {0, 0, 0, 0}, -100, false},
        {"RumorPartialFailure", 0.0f, {1, 0, 0, 0}, -100, true},
        {"RumorCompleteFailure", 0.0f, {0, 1, 0, 0}, 0, true},
        {"RumorUnknownBackfire", 0.0f, {0, 0, 1, 0}, 100, false},
        {"RumorCompleteBackfire", 0.0f, {0, 0, 0, 1}, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The influence is set anew for each case, since the case before may have moved it. The
        // change is a tenth of the average, and it stays at 100 only while all three stand at
        // 1000.
        for (Covenant* covenant :
             {static_cast<Covenant*>(own), static_cast<Covenant*>(first), static_cast<Covenant*>(second)}) {
            covenant->influence.clear();
            covenant->influence.add(CovenantInfluenceComponent::World, 1000);
        }
        first->level = 3;
        own->setStat(CovenantStat::Money, 10);
        first->setRelation(own->index, 50.0f);
        rules->RumorChance[0] = c.chance;
        rules->RumorFailureChancePartial = c.failures[0];
        rules->RumorFailureChanceComplete = c.failures[1];
        rules->RumorFailureChanceUnknownBackfire = c.failures[2];
        rules->RumorFailureChanceCompleteBackfire = c.failures[3];
        const int news = told(player, c.key);
        ASSERT_TRUE(fromClient(player, formatString("startRumor %d 0", first->index)));
        EXPECT_EQ(crystals(own), 4) << "ceil(3 x 2) crystals";
        EXPECT_EQ(first->getInfluence(), 1000 + c.influenceChange);
        EXPECT_EQ(told(player, c.key), news + 1);
        EXPECT_FLOAT_EQ(first->getRelation(own->index), c.found ? 46.0f : 50.0f);
    }
}

TEST_F(CovenantOffersTest, ARumourThatCannotBePaidOrIsBadlyAskedDoesNothing)
{
    // All three sizes of rumour are affordable at 100 crystals and certain to succeed, so a line
    // that slipped through would show at once in the purse, the influence and the news.
    rules->RumorCostPerLevel[0] = rules->RumorCostPerLevel[1] = rules->RumorCostPerLevel[2] = 2.0f;
    rules->RumorChance[0] = rules->RumorChance[1] = rules->RumorChance[2] = 1.0f;
    rules->RumorMinPercentChange = rules->RumorMaxPercentChange = 0.1f;
    first->influence.add(CovenantInfluenceComponent::World, 1000);
    first->level = 3;
    second->destroyed = true;
    struct Case {
        String line;
        int crystalsHeld;
    };
    const Case cases[] = {
        {formatString("startRumor %d 0", first->index), 5},  // it costs 6
        {formatString("startRumor %d 3", first->index), 100},
        {formatString("startRumor %d -1", first->index), 100},
        {formatString("startRumor %d 0", own->index), 100},
        {formatString("startRumor %d 0", second->index), 100},
        {"startRumor 50 0", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.c_str());
        own->setStat(CovenantStat::Money, c.crystalsHeld);
        ASSERT_TRUE(fromClient(player, c.line));
        EXPECT_EQ(crystals(own), c.crystalsHeld);
        EXPECT_EQ(first->getInfluence(), 1000);
        // The bare word covers the news of all outcomes, as their keys each begin with it.
        EXPECT_EQ(told(player, "Rumor"), 0);
    }
}

// ---------------------------------------------------------------- under load

// Computer covenants and the player's send each other offers of every kind,
// the player answers them rightly and wrongly and forges the rest; whatever
// happens, crystals and influence are only moved, never made or lost.
TEST_F(CovenantOffersTest, ManyOffersBackAndForthMakeAndLoseNothing)
{
    ActorCovenant* towns[] = {first, second, addComputer()};
    own->setStat(CovenantStat::Money, 500);
    own->influence.add(CovenantInfluenceComponent::World, 500);
    for (ActorCovenant* town : towns) {
        town->setStat(CovenantStat::Money, 500);
        town->influence.add(CovenantInfluenceComponent::World, 500);
    }
    // These four covenants are the only ones that trade here, so their sums must stay at 4 x 500 =
    // 2000 for crystals and for influence alike.
    auto totals = [&](int& crystalSum, int& influenceSum) {
        crystalSum = crystals(own);
        influenceSum = own->getInfluence();
        for (ActorCovenant* town : towns) {
            crystalSum += crystals(town);
            influenceSum += town->getInfluence();
        }
    };
    int crystalsBefore = 0, influenceBefore = 0;
    totals(crystalsBefore, influenceBefore);

    // The fixed seed gives the same rounds on each run, so a round number in a failure can be
    // reached again.
    Random::seed(0, 77u);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        ActorCovenant* town = towns[Random::getInt(3)];
        // Both amounts run from 1 to 60. Zero is left out because an item of no crystals is
        // refused as malformed.
        const int amount = 1 + Random::getInt(60);
        const int back = 1 + Random::getInt(60);
        const TradeType kindOf = Random::getInt(2) ? TradeType::Crystals : TradeType::Influence;
        switch (Random::getInt(6)) {
        case 0: {  // the town offers, the player takes it as it stands
            TradeOffer offer;
            offer.kind = TradeOfferKind(Random::getInt(3));
            offer.addToOffer(kindOf, 0, amount);
            offer.addToOffer(TradeType::Crystals, 1, back);
            // An offer left pending from an earlier round is cleared first, so that the new one
            // alone is what the player answers.
            town->clearPendingOffer(own->index, false);
            town->sendOffer(own, offer);
            const int before = crystals(own);
            fromClient(player, restated("acceptOffer", offer, town->index));
            // Only a change in the player's own crystals counts. Crystals against the same number
            // of crystals net to nothing, so such a deal is carried out without being counted.
            accepted += crystals(own) != before ? 1 : 0;
            break;
        }
        case 1: {  // the town offers, the player answers with other numbers
            TradeOffer offer;
            offer.addToOffer(kindOf, 0, amount);
            town->clearPendingOffer(own->index, false);
            town->sendOffer(own, offer);
            // At least 1 is added, so the answer never matches the offer by chance.
            offer.items[0].value += 1 + Random::getInt(100);
            fromClient(player, restated("acceptOffer", offer, town->index));
            break;
        }
        case 2:  // the player gives or trades
            fromClient(player, formatString("offer %d %d 0 %d %d 1 8 %d", Random::getInt(5), town->index, int(kindOf),
                                            amount, back));
            break;
        case 3:  // the player asks for more than it holds
            fromClient(player, formatString("offer 2 %d 0 8 %d", town->index, crystals(own) + amount));
            break;
        case 4:  // forged numbers
            // The ranges reach past the tables at both ends: kinds and indices from -2 to 6, sides
            // from -1 to 3, types from -1 to 12, values from -100 to 99. Some draws are well
            // formed and may lead to a real deal, so only the sums are checked afterwards.
            fromClient(player, formatString("offer %d %d %d %d %d", Random::getInt(9) - 2, Random::getInt(9) - 2,
                                            Random::getInt(5) - 1, Random::getInt(14) - 1, Random::getInt(200) - 100));
            fromClient(player, formatString("acceptOffer %d %d 0 8 %d", Random::getInt(5), Random::getInt(6), amount));
            break;
        default:  // offers left to expire and be resent
            town->updatePendingOffers(30.0f);
            break;
        }
        int crystalSum = 0, influenceSum = 0;
        totals(crystalSum, influenceSum);
        ASSERT_EQ(crystalSum, crystalsBefore) << "round " << round;
        ASSERT_EQ(influenceSum, influenceBefore) << "round " << round;
        // The sums alone would not show a purse below zero, as another covenant's surplus would
        // balance it.
        ASSERT_GE(crystals(own), 0);
    }
    // If all offers were refused the sums would hold without proving anything, so at least one
    // deal must have gone through and at least one town must have answered.
    EXPECT_GT(accepted, 0) << "some deals were made";
    EXPECT_GT(first->offersAnswered + second->offersAnswered + towns[2]->offersAnswered, 0);
}

}  // namespace
}  // namespace quellmoor_test
