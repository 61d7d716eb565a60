#pragma once
// The lines of a diplomatic offer between two covenants. A line's side says
// who gives it: 0 the offering covenant, 1 the receiving covenant, 2 both
// (treaties, trade routes, agreements about a third covenant).

#include <cstdint>

#include "foundation/Containers.h"
#include "items/ItemBase.h"
#include "rules/GameEnums.h"

struct TradeItem {
    int32_t side = 0;
    TradeType type = TradeType::Gold;
    int32_t value = 0;
};

// What the receiver is asked to do with an offer.
enum class TradeOfferKind : int {
    Trade,
    Demand,
    Gift,
    CounterOffer = 3,  // the receiver is to complete the deal
    Appraisal = 4,     // the receiver only says how good it looks
};

struct TradeOffer {
    Array<TradeItem> items;
    TradeOfferKind kind = TradeOfferKind::Trade;
    // Every line is gold or an item: valued as plain trading, without the political terms.
    bool goodsOnly = false;
    // Carried along with copies; the player's side gives it a meaning.
    int32_t extra = 0;

    // A gold line of 0 is dropped; any other line is appended.
    void addToOffer(TradeType type, int side, int value)
    {
        if (type == TradeType::Gold && value == 0)
            return;
        items.push_back(TradeItem{side, type, value});
    }
    void addToOffer(const TradeItem& line) { addToOffer(line.type, line.side, line.value); }
    // Swaps the giving sides 0 and 1; lines both sides take part in stay.
    void flip()
    {
        for (TradeItem& line : items)
            if (line.side == 0 || line.side == 1)
                line.side = 1 - line.side;
    }
    bool isEmpty() const { return items.empty(); }
    bool allGoods() const
    {
        for (const TradeItem& line : items)
            if (line.type != TradeType::Gold && line.type != TradeType::Item)
                return false;
        return true;
    }
    // The same lines, side by side and type by type; values are not compared.
    bool sameShape(const TradeOffer& other) const
    {
        if (items.count() != other.items.count())
            return false;
        for (int i = 0; i < items.count(); ++i)
            if (items[size_t(i)].side != other.items[size_t(i)].side ||
                items[size_t(i)].type != other.items[size_t(i)].type)
                return false;
        return true;
    }
};
