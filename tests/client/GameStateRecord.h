#pragma once

// The game-state part of a server update as a test writes it by hand: no
// time of day, the won flag, the covenants (each an empty state record),
// and no NPCs, quests or world modifiers, in the order the client reads them.

#include <cstdint>

#include "foundation/PackedData.h"
#include "foundation/Position.h"
#include "platform/TimerSystem.h"

namespace quellmoor_test {

// One covenant of the game state: no definition, a name, nowhere, alive,
// zero statistics, indifferent to every covenant, no traits, no kills.
inline void writeCovenantState(PackedData& packet, int32_t covenants)
{
    packet.writeInt(-1);
    packet.writeString("Covenant");
    Position(0, Vector2()).write(packet);
    packet.writeBool(false);
    for (int i = 0; i < 4 + 6 + 3; ++i)
        packet.writeInt(0);
    for (int32_t i = 0; i < covenants; ++i) {
        packet.writeFloat(50.0f);
        packet.writeInt(0);
        packet.writeInt(0);
        Time().writePackedData(packet);
    }
    packet.writeInt(-1);
    packet.writeInt(0);
    packet.writeInt(0);
    packet.writeBool(false);
    packet.writeInt(-1);
    packet.writeInt(0);
}

// The price factors are food, drink and items; above 1 a supply is short.
inline void writeGameState(PackedData& packet, bool won, int32_t covenants,
                           const float (&prices)[3] = {1.0f, 1.0f, 1.0f})
{
    for (int i = 0; i < 3; ++i)
        packet.writeInt(0);
    packet.writeFloat(0.0f);
    packet.writeInt(1);
    packet.writeBool(won);
    packet.writeBool(false);
    packet.writeInt(covenants);
    for (int32_t c = 0; c < covenants; ++c)
        writeCovenantState(packet, covenants);
    packet.writeFloat(12.0f);
    packet.writeInt(0);
    packet.writeInt(0);  // NPCs
    packet.writeInt(0);  // quests
    for (float price : prices)
        packet.writeFloat(price);
    for (int i = 0; i < 3; ++i)
        packet.writeFloat(1.0f);  // weather and wind
    packet.writeInt(0);           // world modifiers
    packet.writeBool(false);
    packet.writeBool(false);
    packet.writeFloat(1.0f);
    packet.writeFloat(1.0f);
}

}  // namespace quellmoor_test
