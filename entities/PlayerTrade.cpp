// Trading with another player: the request, the start, the offers and their
// versions, the agreement and the end. The exchange itself is the world's
// (Trades::executePlayerTrade, game/Trades.cpp).

#include "entities/Player.h"
#include "game/ServerContext.h"

// Two players trade through mirrored state: each holds the other as partner, a copy of the offer
// with its own items as side 0 and the other's as side 1, and an offer version. A request leads to
// a trade once the other player calls startTrade. An accepted offer then rewrites one side in both
// copies and raises both versions, and finalizeTrade runs the exchange when both have agreed to
// the current version.
Player* Player::getTradePartner() const
{
    return Player::cast(tradePartner.get());
}

Player* Player::getTradeRequester() const
{
    return Player::cast(tradeRequestedBy.get());
}

void Player::requestTrade()
{
    Player* other = Player::cast(selectedEntity.get());
    if (!other || other == this)
        return;
    other->setTradeRequester(this);
    tradeRequestSentTo = other;
}

void Player::cancelTradeRequest()
{
    // The other player's mark is cleared only while it still names this player, so a later request
    // from someone else stays.
    if (Player* other = Player::cast(tradeRequestSentTo.get()))
        if (other->tradeRequestedBy.get() == this)
            other->tradeRequestedBy = nullptr;
    tradeRequestSentTo = nullptr;
}

void Player::rejectTrade()
{
    tradeRequestedBy = nullptr;
}

void Player::startTrade()
{
    Player* requester = getTradeRequester();
    if (!requester || requester == this || hasTradePartner() || requester->hasTradePartner())
        return;
    beginTradeWith(requester);
    requester->beginTradeWith(this);
    // Both take one number above either old one: 3 and 7 both become 8, so agreements recorded at
    // 3 or 7 no longer match.
    const int32_t version = std::max(tradeOfferVersion, requester->tradeOfferVersion) + 1;
    tradeOfferVersion = version;
    requester->tradeOfferVersion = version;
    cancelTradeRequest();
    requester->cancelTradeRequest();
}

void Player::beginTradeWith(Player* other)
{
    tradePartner = other;
    tradeOffer.items.clear();
}

void Player::endTradeWith(Player* other)
{
    if (tradePartner.get() == other)
        tradePartner = nullptr;
}

void Player::cancelTrade(bool bothSides)
{
    Player* partner = getTradePartner();
    if (!partner)
        return;
    // Passing false keeps the partner from calling back here without end.
    if (bothSides)
        partner->cancelTrade(false);
    tradePartner = nullptr;
}

bool Player::offerFromClient(const Array<TradeItem>& items)
{
    Player* partner = getTradePartner();
    if (!partner)
        return false;
    ServerContext* server = ServerContext::running();
    TradeOffer own;
    for (const TradeItem& item : items)
        if (item.side == 0)
            own.addToOffer(item);
    // Checked before either copy changes, so a refused offer leaves both copies and versions as
    // they were.
    if (!server->trades.isPlayerOfferHeld(own.items, 0, this)) {
        server->messages.sendMessage(this, "$$BadTrade$$", 4, true);
        return false;
    }
    setTradeOffer(items, 0);
    TradeOffer flipped;
    flipped.items = items;
    flipped.flip();
    partner->setTradeOffer(flipped.items, 1);
    return true;
}

void Player::setTradeOffer(const Array<TradeItem>& items, int side)
{
    Array<TradeItem> kept;
    for (const TradeItem& item : tradeOffer.items)
        if (item.side != side)
            kept.push_back(item);
    tradeOffer.items = kept;
    String update = "updateTrade";
    for (const TradeItem& item : items) {
        if (item.side != side)
            continue;
        const size_t before = tradeOffer.items.size();
        tradeOffer.addToOffer(item);
        // An item of type 2 and value 5 adds " 2 5"; one that does not lengthen the list is left
        // out.
        if (side == 1 && tradeOffer.items.size() != before)
            update += formatString(" %d %d", int(item.type), item.value);
    }
    if (side == 1)
        ServerContext::running()->messages.sendToPlayer(this, update);
    ++tradeOfferVersion;
}

void Player::finalizeTrade(int version)
{
    Player* partner = getTradePartner();
    if (!partner)
        return;
    tradeAgreedVersion = version;
    // The first player to agree stops here with the version recorded; the second passes and runs
    // the exchange for both.
    if (version != tradeOfferVersion || partner->tradeAgreedVersion != partner->tradeOfferVersion)
        return;
    ServerContext* server = ServerContext::running();
    if (!server->trades.executePlayerTrade(tradeOffer.items, this, partner)) {
        server->messages.sendMessage(this, "$$BadTrade$$", 4, true);
        server->messages.sendMessage(partner, "$$BadTrade$$", 4, true);
    }
    // The trade ends even when the exchange was refused, so another try needs a new request.
    endTradeWith(partner);
    partner->endTradeWith(this);
}

void Player::clearTrade()
{
    tradeOfferVersion = 0;
    // Differs from the version 0 above, so a cleared state does not count as agreed.
    tradeAgreedVersion = -1;
    tradeOffer.items.clear();
    tradeRequestSentTo = nullptr;
    tradeRequestedBy = nullptr;
    tradePartner = nullptr;
}
