// The trade screen on a joined client: amounts chosen in coins reach the
// current trade in copper only when the side holds them, every change is sent
// for rating, the server's suggestion and a partner's update replace their
// part of the trade, and the offer lists show what binds both sides on both.

#include <gtest/gtest.h>

#include "client/ClientCommands.h"
#include "client/ClientFrontEnd.h"
#include "client/CovenantClient.h"
#include "client/GameClient.h"
#include "client/PlayerClient.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"
#include "render/TextEvents.h"
#include "tests/client/GameStateRecord.h"
#include "tests/client/LocalSession.h"
#include "tests/render/GraphicsSystemFake.h"

namespace quellmoor_test {
namespace {

class TradeClientTest : public ::testing::Test, protected LocalSession {
protected:
    void SetUp() override
    {
        StarterWorldSetup setup;
        setup.seed = 11u;
        ASSERT_EQ(startSession(setup, "Trader",
                               [this] {
                                   GraphicsSystem::setInstance(graphics = new GraphicsSystemFake());
                                   graphics->registerCommands();
                               }),
                  std::vector<std::string>());
        game = GameClient::instance();
        UserVarSystemBase::instance()->setString("pauseWhenInactive", "0");
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame(40));
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        // A world of six covenants; the frames that would bring the server's own state are not run.
        PackedData packet;
        packet.setBitPacked(false);
        writeGameState(packet, false, 6);
        packet.writeBool(false);
        packet.writeInt(-1);
        packet.rewind();
        ASSERT_TRUE(game->readUpdate(packet));
    }

    void TearDown() override { stopSession(); }

    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    static void set(const char* name, int value)
    {
        UserVarSystemBase::instance()->setString(name, formatString("%d", value));
    }

    Array<String> queued() const
    {
        Array<String> lines;
        for (const ClientSavedCommand& saved : client->getCommandQueue())
            lines.push_back(saved.command);
        return lines;
    }

    int centreMessages(const char* text) const
    {
        int count = 0;
        for (const TextMessage& event : graphics->getTextEvents().getEvents())
            count += event.kind == int(TextEventKind::Boxed) && event.text == text ? 1 : 0;
        return count;
    }

    void serverLines(std::initializer_list<String> lines)
    {
        PackedData packet;
        packet.setBitPacked(true);
        packet.writeBool(true);
        packet.writeInt(int32_t(lines.size()));
        for (const String& line : lines) {
            packet.writeInt(++lineNumber);
            packet.writeString(line);
        }
        packet.rewind();
        client->runServerCommands(packet);
    }

    static Array<Info> list(const char* provider)
    {
        Array<Info> entries;
        CommandSystem::instance()->getInfo(provider, entries);
        return entries;
    }

    GraphicsSystemFake* graphics = nullptr;
    GameClient* game = nullptr;
    PlayerClient* player = nullptr;
    int32_t lineNumber = 1000000;
};

TEST_F(TradeClientTest, CoinsChosenBecomeOneMoneyItemInCopperWhenTheSideHoldsThem)
{
    player->stats.setStat(int(CharacterStat::Money), 2000000);
    game->setSelectedCovenant(1);
    struct Case {
        int side, gold, silver, copper;
        int32_t sent;  // -1: refused
    };
    const Case cases[] = {
        {0, 123, 4, 5, 1230405}, {0, 200, 0, 0, 2000000},  // all the player has
        {0, 200, 0, 1, -1},      {0, 300000, 0, 0, -1},    // past 32 bits of copper
        {1, 0, 0, 1, -1},                                  // the covenant's leader has nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatString("%d: %d %d %d", c.side, c.gold, c.silver, c.copper).c_str());
        run(formatString("chooseGoldAmount %d", c.side));
        EXPECT_EQ(UserVarSystemBase::instance()->getString("TradeSide"), formatString("%d", c.side));
        set("GoldAmount", c.gold);
        set("SilverAmount", c.silver);
        set("CopperAmount", c.copper);
        const size_t before = queued().size();
        graphics->getTextEvents().clear();
        run("addGoldToOffer");
        EXPECT_EQ(centreMessages("$$NotEnoughMoney$$"), c.sent < 0 ? 1 : 0);
        if (c.sent < 0) {
            EXPECT_EQ(queued().size(), before);
            continue;
        }
        ASSERT_EQ(queued().size(), before + 1);
        EXPECT_EQ(queued().back(), formatString("offer 4 1 0 6 %d", c.sent));
    }
    // The second amount took the place of the first.
    EXPECT_EQ(game->getTradeItems(), Array<ClientTradeItem>({{0, 6, 2000000}}));
}

TEST_F(TradeClientTest, ItemsAndAmountsAreSentWithTheWholeTradeAndOnlyOurSideIsRemoved)
{
    game->setSelectedCovenant(2);
    run("addToOffer 2 3");
    run("addItemToOffer 0 65538");
    run("addItemToOffer 0 65538");  // only the lists keep an item from being offered twice
    game->setPartnerTradeItems({{1, 8, 4}});
    EXPECT_EQ(queued().back(), String("offer 4 2 2 3 0 0 7 65538 0 7 65538"));

    const size_t before = queued().size();
    run("removeFromOffer 3");  // the other side's
    run("removeFromOffer 4");  // outside
    run("removeFromOffer -1");
    EXPECT_EQ(queued().size(), before);
    run("removeFromOffer 1");
    EXPECT_EQ(queued().back(), String("offer 4 2 2 3 0 0 7 65538 1 8 4"));

    run("clearTradeOurSide");
    EXPECT_EQ(queued().back(), String("offer 4 2 2 3 0 1 8 4"));
    const size_t cleared = queued().size();
    run("clearOffer");
    EXPECT_TRUE(game->getTradeItems().empty());
    EXPECT_EQ(queued().size(), cleared) << "clearing sends nothing";
}

TEST_F(TradeClientTest, TheServersSuggestionAndAPartnersUpdateReplaceTheirPartOfTheTrade)
{
    game->addTradeItem(0, 1, 50);
    game->addTradeItem(1, 6, 70);
    serverLines({"offerToPlayer 3 5 0 6 100 1 8 2"});
    EXPECT_EQ(game->getTradeItems(), Array<ClientTradeItem>({{0, 6, 100}, {1, 8, 2}}));

    serverLines({"updateTrade 6 500 7"});
    EXPECT_EQ(game->getTradeItems(), Array<ClientTradeItem>({{0, 6, 100}, {1, 6, 500}}));
    serverLines({"updateTrade"});
    EXPECT_EQ(game->getTradeItems(), Array<ClientTradeItem>({{0, 6, 100}}));
}

TEST_F(TradeClientTest, WhatBindsBothSidesIsListedOnBothWithItsPlaceInTheTrade)
{
    game->addTradeItem(0, 6, 12345);
    game->addTradeItem(2, 1, 1500);
    game->addTradeItem(1, 8, 3);
    game->addTradeItem(2, 11, (4 << 16) | 2);  // declare war on covenant 4
    const Array<Info> ours = list("getTradePlayerOffer");
    const Array<Info> theirs = list("getTradeOtherOffer");
    ASSERT_EQ(ours.count(), 3);
    ASSERT_EQ(theirs.count(), 3);
    EXPECT_EQ(ours[0].value, "removeFromOffer 0");
    EXPECT_EQ(ours[1].value, "removeFromOffer 1");
    EXPECT_EQ(ours[1].text, String(LocSystem::formatNumber(1500) + " $$Influence$$"));
    EXPECT_EQ(ours[2].value, "removeFromOffer 3");
    EXPECT_EQ(ours[2].text.find("$$DeclareWarOn$$ "), 0);
    EXPECT_EQ(theirs[0].value, "removeFromOffer 1");
    EXPECT_EQ(theirs[1].value, "removeFromOffer 2");
    EXPECT_EQ(theirs[1].text.find("3 $$Crystal$$"), 0);
    EXPECT_EQ(theirs[2].value, "removeFromOffer 3");

    // An item of the player's bags that is not there has no entry.
    game->addTradeItem(0, 7, 0x7fff0002);
    EXPECT_EQ(list("getTradePlayerOffer").count(), 3);
}

TEST_F(TradeClientTest, ACovenantAnswersInItsOwnWordsAndARemovalClearsTheAnswer)
{
    CovenantClient* fenwardens = game->getCovenant(1, false);
    ASSERT_NE(fenwardens, nullptr);
    fenwardens->setDefinition("Fenwardens");
    ASSERT_GE(fenwardens->getDefinitionIndex(), 0);
    serverLines({"dipRes 4 1"});  // OfferBad, in no mood of its own towards the player
    EXPECT_EQ(game->getDiplomacyResponse(),
              String(ColorSystem::getColorCode(ColorType(1)) + "You insult us with this."));
    serverLines({"dipRes 4 3"});  // a covenant without a definition says nothing
    EXPECT_EQ(game->getDiplomacyResponse(), "");
    serverLines({"dipRes 18 1"});
    EXPECT_EQ(game->getDiplomacyResponse(), "Our coffers cannot bear it.");

    // Taking an item out of the trade shows the covenant's blank answer at once.
    game->setSelectedCovenant(1);
    game->addTradeItem(0, 6, 10);
    run("removeFromOffer 0");
    EXPECT_EQ(game->getDiplomacyResponse(), "");
}

}  // namespace
}  // namespace quellmoor_test
