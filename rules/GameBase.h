#pragma once
// What the server's game and the client's game share: the calendar day of
// the world, the price multipliers that world modifiers change, and the
// default baselines of replicated objects. The shared formulas of the rules
// are operations of GameRules.

#include <cstdint>

#include "foundation/Containers.h"

class PackedDataObject;

// The kinds of replicated objects (4 bits on the wire); each has a default
// baseline its delta-coded updates are written and read against.
// clang-format off
enum class NetworkObjectType : int32_t {
    PlayerState, Item, Quest, GameState, Actor,
    Chest = 5, Entity, Gate, ItemGround, Projectile,
    Player = 10, Door, Torch, TrapGround, ClientInput,
    PlayerList = 15,
};
inline constexpr int networkObjectTypeCount = 16;

// Who gives a line of a trade: the first party, the second, or both (an agreement).
enum class TradeSide : int32_t {
    First, Second, Both,
};
// clang-format on

class GameBase {
public:
    GameBase() = default;
    // A game deleted through its base ends as the game it is.
    virtual ~GameBase() = default;

    // The default baseline of a kind; the base has none.
    virtual PackedDataObject* getBaseline(NetworkObjectType type);

    // Winter is the first quarter of the year.
    bool isWinter() const { return day < 90; }
    // First and Second swap; anything else is Both.
    static TradeSide getOtherTradeSide(TradeSide side);

    int32_t day = 0;  // day of the year, 0..359; the world clock advances and wraps it
    float FoodPriceMult = 1.0f;
    float DrinkPriceMult = 1.0f;
    float ItemPriceMult = 1.0f;
    // Sent to the clients with the game state.
    int32_t covenantDifficulty = 1;
};

// Removes, keeping the order of the rest, every line of a trade whose side is
// the given one. Works on any line type with a side member.
template <typename TradeItem>
void removeTradeItemsOfSide(Array<TradeItem>& items, TradeSide side)
{
    std::erase_if(items, [side](const TradeItem& item) { return item.side == side; });
}
