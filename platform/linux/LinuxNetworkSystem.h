#pragma once

#include "net/NetworkSystem.h"

// The platform part of the network system on Linux: non-blocking IPv4 UDP
// sockets. BSD sockets need no library start or stop.
class LinuxNetworkSystem : public NetworkSystem {
public:
    // Nothing to start.
    bool initPlatform() override { return false; }
    void shutdownPlatform() override {}
    void closePlatformSocket(NetworkSocket& socket) override;
    bool openPlatformSocket(NetworkSocket& socket, bool broadcast) override;
    bool isPlatformSocketReadable(const NetworkSocket& socket) override;
    int receivePlatformDatagram(const NetworkSocket& socket, uint8_t* buffer, int capacity,
                                NetworkAddress& sender) override;
    int sendPlatformDatagram(const NetworkSocket& socket, const NetworkAddress& destination, const uint8_t* data,
                             int size) override;
    String getPlatformHostName() override;
    String resolvePlatformHostAddress(const String& hostName) override;
};
