#pragma once
// A network system with the variables installed, for the transport's tests.
// The recording system keeps what would go to the kernel instead of sending
// it, unless a test asks for real sockets.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "net/NetworkSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"

namespace quellmoor_test {

struct SentDatagram {
    NetworkAddress destination;
    std::vector<uint8_t> bytes;
};

class RecordingNetworkSystem : public LinuxNetworkSystem {
public:
    int sendPlatformDatagram(const NetworkSocket& socket, const NetworkAddress& destination, const uint8_t* data,
                             int size) override
    {
        if (realSockets)
            return LinuxNetworkSystem::sendPlatformDatagram(socket, destination, data, size);
        sent.push_back({destination, std::vector<uint8_t>(data, data + size)});
        return failSends ? -1 : size;
    }

    // With fakeHost set, this host is hostName and every name resolves to hostAddress.
    String getPlatformHostName() override { return fakeHost ? hostName : LinuxNetworkSystem::getPlatformHostName(); }
    String resolvePlatformHostAddress(const String& name) override
    {
        return fakeHost ? hostAddress : LinuxNetworkSystem::resolvePlatformHostAddress(name);
    }

    bool fakeHost = false;
    String hostName;
    String hostAddress;
    bool realSockets = false;
    bool failSends = false;
    std::vector<SentDatagram> sent;
};

// A datagram as a receiver sees it: plain bytes, then marked bit-packed and its type read.
inline PackedData receivedDatagram(const std::vector<uint8_t>& bytes, int* type = nullptr)
{
    PackedData stream;
    stream.writeBytes(bytes.data(), int(bytes.size()));
    stream.rewind();
    stream.setBitPacked(true);
    int read = int(stream.readUInt(8));
    if (type)
        *type = read;
    return stream;
}

// A bit-packed message of the given type and total size in bytes, its body a
// pattern that shows any byte out of place.
inline PackedData patternMessage(int type, int totalBytes)
{
    PackedData stream;
    stream.setBitPacked(true);
    stream.writeUInt(uint32_t(type), 8);
    for (int i = 1; i < totalBytes; ++i)
        stream.writeUInt(uint32_t(i * 131 + i / 256) & 255u, 8);
    return stream;
}

inline NetworkAddress inetAddress(const char* text, int port)
{
    NetworkAddress address;
    NetworkSystem::makeAddressFromText(address, text, port);
    return address;
}

class NetworkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        network = new RecordingNetworkSystem();
        NetworkSystem::setInstance(network);
        network->registerUserVars();
    }
    void TearDown() override
    {
        NetworkSystem::destroyInstance();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
    }
    void setVar(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }

    RecordingNetworkSystem* network = nullptr;
};

}
