#pragma once

// The game-state part of a server update as a test writes it by hand: no
// time of day, the won flag, the covenant count, and no NPCs, quests or
// world modifiers, in the order the client reads them.

#include <cstdint>

#include "foundation/PackedData.h"

namespace quellmoor_test {

inline void writeGameState(PackedData& packet, bool won, int32_t covenants)
{
    for (int i = 0; i < 3; ++i)
        packet.writeInt(0);
    packet.writeFloat(0.0f);
    packet.writeInt(1);
    packet.writeBool(won);
    packet.writeBool(false);
    packet.writeInt(covenants);
    packet.writeFloat(12.0f);
    packet.writeInt(0);
    packet.writeInt(0);  // NPCs
    packet.writeInt(0);  // quests
    for (int i = 0; i < 6; ++i)
        packet.writeFloat(1.0f);
    packet.writeInt(0);  // world modifiers
    packet.writeBool(false);
    packet.writeBool(false);
    packet.writeFloat(1.0f);
    packet.writeFloat(1.0f);
}

}  // namespace quellmoor_test
