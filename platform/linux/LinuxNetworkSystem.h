#pragma once

#include "net/NetworkSystem.h"

// The platform part of the network system on Linux: BSD sockets need no
// library start or stop, so only closing a descriptor is done here.
class LinuxNetworkSystem : public NetworkSystem {
public:
    // Nothing to start.
    bool initPlatform() override { return false; }
    void shutdownPlatform() override {}
    void closePlatformSocket(NetworkSocket& socket) override;
};
