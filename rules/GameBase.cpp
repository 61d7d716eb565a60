/*
 * Supplies the base game's defaults: a null baseline for every object kind, and the swap of trade
 * sides.
 */
#include "rules/GameBase.h"

PackedDataObject* GameBase::getBaseline(NetworkObjectType type)
{
    (void)type;
    return nullptr;
}

TradeSide GameBase::getOtherTradeSide(TradeSide side)
{
    switch (side) {
    case TradeSide::First:
        return TradeSide::Second;
    case TradeSide::Second:
        return TradeSide::First;
    default:
        return TradeSide::Both;
    }
}
