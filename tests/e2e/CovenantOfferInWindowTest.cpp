// A computer covenant's offers answered in the window with real input: the
// covenant proposes a pact with money on its side, the relations page opened
// with its key shows the offer, and "Accept" makes the pact stand and moves
// the money on the server; a second offer turned down with "Reject" changes
// nothing but is gone from the page.

#include <gtest/gtest.h>

#include <string>

#include "client/CovenantClient.h"
#include "covenants/Covenant.h"
#include "covenants/TradeOffer.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIList.h"
#include "ui/UIRelationsMenu.h"

namespace {

class CovenantOfferInWindow : public quellmoor_test::GameInWindowTest {
protected:
    static UIRelationsMenu* relations()
    {
        return dynamic_cast<UIRelationsMenu*>(UISystem::instance()->findMenu("CovenantRelations"));
    }
    static String currentView()
    {
        UIRelationsMenu* menu = relations();
        return menu && menu->isVisible() && menu->getCurrentView() ? menu->getCurrentView()->getName() : String();
    }
    static int listed(const char* menu, const char* list)
    {
        const UIList* widget = dynamic_cast<UIList*>(UISystem::instance()->findWidgetInMenu(menu, list));
        return widget ? widget->getItems().count() : -1;
    }
    // Whether the covenant's answer on the page holds the words.
    static bool said(const char* words) { return GameClient::instance()->getDiplomacyResponse().find(words) >= 0; }
    static PlayerCovenantClient* clientCovenant() { return ClientFrontEnd::instance()->getPlayerCovenant(); }
};

TEST_F(CovenantOfferInWindow, APactOfferedIsAcceptedAndAnotherRejectedOnTheRelationsPage)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    Covenant* own = serverPlayer()->getCovenant();
    ASSERT_NE(own, nullptr) << "the player leads no covenant";
    ASSERT_NE(clientCovenant(), nullptr);
    Covenant* other = nullptr;
    for (int i = 0; i < game->getCovenants().count() && !other; ++i)
        if (Covenant* c = game->getCovenants().get(i); c && c != own && !c->playerControlled())
            other = c;
    ASSERT_NE(other, nullptr) << "no computer covenant in the world";
    game->getDiplomacy().setTreaty(own->index, other->index, CovenantTreaty::Peace, true);
    other->addLeaderGold(1000);
    const int ownGold = own->getLeaderGold();
    const int otherGold = other->getLeaderGold();

    // The covenant offers a pact and, from its side, 300 copper for it.
    TradeOffer pact;
    pact.kind = TradeOfferKind::Trade;
    pact.addToOffer(TradeType::NonAggressionPact, 2, 0);
    pact.addToOffer(TradeType::Gold, 0, 300);
    other->sendOffer(own, pact);
    ASSERT_TRUE(framesUntil([] { return clientCovenant()->hasPendingOffer(); }, 100)) << "the offer never arrived";

    // The page opens on the offer: what the covenant gives, with the covenant chosen.
    tap(SDL_SCANCODE_R);
    ASSERT_TRUE(framesUntil([] { return currentView() == "RelationsTradeRequest"; }, 40))
        << "the relations page showed " << currentView().c_str();
    EXPECT_TRUE(said("We propose a bargain.")) << GameClient::instance()->getDiplomacyResponse().c_str();
    EXPECT_EQ(relations()->getChosenCovenant(), other->index);
    EXPECT_EQ(listed("RelationsTradeRequest", "IncomingOther"), 2) << "the pact and the money";
    clickWidget("RelationsTradeRequest", "Accept");
    ASSERT_TRUE(framesUntil([&] { return own->getTreaty(other->index) == CovenantTreaty::NonAggressionPact; }, 100))
        << "the pact does not stand after Accept";
    EXPECT_EQ(own->getLeaderGold(), ownGold + 300);
    EXPECT_EQ(other->getLeaderGold(), otherGold - 300);
    EXPECT_FALSE(other->hasPendingOffer(own->index));
    // The covenant's answer shows on the page, and its offer waits no more.
    EXPECT_TRUE(framesUntil([] { return said("Our clerks will see it done."); }, 40))
        << "the page says: " << GameClient::instance()->getDiplomacyResponse().c_str();
    EXPECT_FALSE(clientCovenant()->hasPendingOffer());

    // A second offer, an alliance for 200 copper of the player's, is turned down.
    TradeOffer alliance;
    alliance.kind = TradeOfferKind::Trade;
    alliance.addToOffer(TradeType::Alliance, 2, 0);
    alliance.addToOffer(TradeType::Gold, 1, 200);
    other->sendOffer(own, alliance);
    ASSERT_TRUE(framesUntil([] { return clientCovenant()->hasPendingOffer(); }, 100));
    tap(SDL_SCANCODE_R);
    ASSERT_TRUE(framesUntil([] { return !relations()->isVisible(); }, 40));
    tap(SDL_SCANCODE_R);
    ASSERT_TRUE(framesUntil([] { return currentView() == "RelationsTradeRequest"; }, 40));
    EXPECT_EQ(listed("RelationsTradeRequest", "IncomingPlayer"), 2) << "the alliance and the player's money";
    clickWidget("RelationsTradeRequest", "Reject");
    ASSERT_TRUE(framesUntil([&] { return !other->hasPendingOffer(own->index); }, 100))
        << "the covenant still waits for an answer after Reject";
    EXPECT_TRUE(framesUntil([] { return said("So be it."); }, 40))
        << "the page says: " << GameClient::instance()->getDiplomacyResponse().c_str();
    EXPECT_EQ(own->getTreaty(other->index), CovenantTreaty::NonAggressionPact);
    EXPECT_EQ(own->getLeaderGold(), ownGold + 300);
    EXPECT_FALSE(clientCovenant()->hasPendingOffer());
}

}  // namespace
