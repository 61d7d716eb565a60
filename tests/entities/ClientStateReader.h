#pragma once
// A player's client state as Player::writeClientState writes it, read up to
// its inventory: the fields before it are skipped in the order they are written.

#include "foundation/PackedData.h"

namespace quellmoor_test {

inline void skipClientStateToInventory(PackedData& in)
{
    (void)in.readInt();
    (void)in.readString();
    for (int i = 0; i < 3 + 10 + 3 + 46 + 9; ++i)
        (void)in.readInt();
    for (int i = 0; i < 2; ++i) {
        (void)in.readInt();
        (void)in.readFloat();
        (void)in.readFloat();
    }
    for (int i = 0; i < 60; ++i)
        (void)in.readInt();
    (void)in.readUInt();
}

}  // namespace quellmoor_test
