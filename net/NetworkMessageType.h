#pragma once
// The first eight bits of every game packet between a client and its server,
// and the answers of a connection request. Both halves read these, so they
// stand below the server and the client.

#include <cstdint>

#include "foundation/PackedData.h"

enum class NetworkMessageType : uint8_t {
    InfoQuery = 0,
    ClientUpdate = 1,
    InfoReply = 2,
    ServerUpdate = 3,
    Connect = 4,
    ConnectReply = 5,
    WorldRequest = 6,
    WorldReply = 7,
    Join = 8,
    JoinReply = 9,
    NewWorld = 10,
    Disconnect = 11,
    KeepAlive = 12,
    LeaveGame = 13,
    ClientCommands = 14,
    LobbyUpdate = 15,
    Fragment = 16,
    ConnectRelay = 17,
    ConnectInvite = 18,
    Relogin = 19,
    EnterGame = 20,
};
inline constexpr int networkMessageTypeCount = 21;

// A bit-packed message that starts with its type, as both halves send them.
inline PackedData startNetworkMessage(NetworkMessageType type)
{
    PackedData stream;
    stream.setBitPacked(true);
    stream.writeUInt(uint32_t(type), 8);
    return stream;
}

// The answer of a ConnectReply.
enum class ConnectResult : int32_t {
    Accepted = 0,
    WrongVersion = 1,
    WrongPassword = 2,
    ServerFull = 3,
    // Prove the address first: the Connect is to be sent again carrying the
    // uint32 cookie that follows this result.
    Challenge = 4,
};
