/*
 * Tests the lifetime of the network system and its sockets: what closing a socket does, when the
 * platform is stopped, when an installed system is deleted, and what state, variables and log line
 * a fresh one has. The system under test is the Linux one, in places subclassed to report its
 * calls into a Calls record held by the test. The fixture installs a platform whose sleep returns
 * at once, so the wait inside closeSocket can be checked without taking time.
 */
#include "net/NetworkSystem.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "foundation/CommandSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/foundation/CapturedLog.h"

namespace {

// Records the sleeps instead of sleeping.
class NoSleepPlatform : public LinuxPlatformSystem {
public:
    void sleep(int ms) override { sleeps.push_back(ms); }
    std::vector<int> sleeps;
};

// Kept apart from the system that counts into it, so a test can still read the numbers after
// deleting that system.
struct Calls {
    int shutdowns = 0;
    int closes = 0;
    int destroyed = 0;
};

// The Linux network system with its calls counted.
class CountingNetworkSystem : public LinuxNetworkSystem {
public:
    explicit CountingNetworkSystem(Calls& calls) : calls_(calls) {}
    ~CountingNetworkSystem() override { ++calls_.destroyed; }
    // Only counts, while the socket close below also runs the real one, because a test checks that
    // the descriptor is really freed.
    void shutdownPlatform() override { ++calls_.shutdowns; }
    void closePlatformSocket(NetworkSocket& socket) override
    {
        ++calls_.closes;
        LinuxNetworkSystem::closePlatformSocket(socket);
    }
    void markPlatformStarted() { platformStarted_ = true; }
    // Puts a packet straight into the local queue, without a send. The queue holds raw pointers
    // and takes over the new packet.
    void queuePacket(int port)
    {
        auto* saved = new SavedPackedData();
        saved->packet.writeInt(port);
        saved->destinationPort = port;
        localQueue_.push_back(saved);
    }

private:
    Calls& calls_;
};

class NetworkSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = new NoSleepPlatform();
        PlatformSystem::setInstance(platform);
    }
    // The network system goes first, while the platform it sleeps through is still installed.
    // Tests that installed none rely on destroyInstance accepting that.
    void TearDown() override
    {
        NetworkSystem::destroyInstance();
        PlatformSystem::destroyInstance();
    }

    NoSleepPlatform* platform = nullptr;
};

// A TCP connection over the loopback: a listener on a free port, a client
// and the accepted end.
struct LoopbackPair {
    int client = -1;
    int accepted = -1;

    bool open()
    {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free one; getsockname then writes the chosen port into
        // address, which connect uses.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                  listen(listener, 1) == 0 &&
                  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (ok) {
            client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The kernel completes the handshake from the listen backlog, so connect returns
            // before accept is called and one thread can play both ends.
            ok = client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        if (ok) {
            accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ok = accepted >= 0;
        }
        close(listener);
        return ok;
    }
    // Closes the client only. The test gives the accepted end to a NetworkSocket, whose close
    // frees it; closing the number again here could hit an unrelated descriptor that had reused
    // it.
    ~LoopbackPair()
    {
        if (client >= 0)
            close(client);
    }
};

TEST_F(NetworkSystemTest, ClosingAClosedSocketOnlyWaitsUnlessImmediate)
{
    Calls calls;
    CountingNetworkSystem network(calls);
    NetworkSocket record;

    // A default record is closed. Without the immediate flag the call still waits 100 ms, yet it
    // does not reach the platform's close.
    network.closeSocket(record, false);
    EXPECT_EQ(platform->sleeps, std::vector<int>{100});
    network.closeSocket(record, true);
    EXPECT_EQ(platform->sleeps.size(), 1u);
    EXPECT_EQ(calls.closes, 0);
    EXPECT_FALSE(record.open);
    EXPECT_EQ(record.descriptor, -1);
}

TEST_F(NetworkSystemTest, ClosingAnOpenSocketEndsTheConnectionAndFreesTheDescriptor)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.open());
    Calls calls;
    CountingNetworkSystem network(calls);
    NetworkSocket record;
    record.descriptor = pair.accepted;
    record.open = true;

    network.closeSocket(record, true);
    EXPECT_TRUE(platform->sleeps.empty());
    EXPECT_EQ(calls.closes, 1);
    EXPECT_FALSE(record.open);
    EXPECT_EQ(record.descriptor, -1);
    // Cleared first so that EBADF can only come from this fcntl, which fails because the number no
    // longer names an open descriptor.
    errno = 0;
    EXPECT_EQ(fcntl(pair.accepted, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);

    // The peer sees the end of the stream.
    pollfd waiting{pair.client, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 2000), 1);
    char byte = 0;
    // poll also reports the end of a stream as readable, and recv then returns 0 rather than an
    // error.
    EXPECT_EQ(recv(pair.client, &byte, 1, 0), 0);

    // A second close finds the flag clear and leaves the descriptor alone.
    network.closeSocket(record, true);
    EXPECT_EQ(calls.closes, 1);
}

TEST_F(NetworkSystemTest, DestroyingStopsThePlatformOnlyWhenStartedAndDropsQueuedPackets)
{
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        Calls calls;
        auto* network = new CountingNetworkSystem(calls);
        NetworkSystem::setInstance(network);
        if (started)
            network->markPlatformStarted();
        // The destructor deletes what is left in the local queue (the leak check sees any left over).
        network->queuePacket(26503);
        network->queuePacket(26504);
        EXPECT_EQ(network->getLocalQueueSize(), 2);

        NetworkSystem::destroyInstance();
        EXPECT_EQ(NetworkSystem::instance(), nullptr);
        // A virtual call from a base class destructor would not reach the counting override, so a
        // count of 1 means the platform was stopped before the base destructors ran.
        EXPECT_EQ(calls.shutdowns, started ? 1 : 0);
        EXPECT_EQ(calls.destroyed, 1);
        NetworkSystem::destroyInstance();
        EXPECT_EQ(calls.destroyed, 1);
    }
}

TEST_F(NetworkSystemTest, InstallingReplacesAndDeletesThePreviousSystem)
{
    Calls first;
    Calls second;
    NetworkSystem::setInstance(new CountingNetworkSystem(first));
    auto* replacement = new CountingNetworkSystem(second);
    NetworkSystem::setInstance(replacement);
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(NetworkSystem::instance(), replacement);
    EXPECT_EQ(second.destroyed, 0);
}

TEST_F(NetworkSystemTest, StartsLocalOnlyAndTheLinuxPlatformHasNothingToStart)
{
    LinuxNetworkSystem network;
    EXPECT_FALSE(network.initPlatform());
    EXPECT_TRUE(network.isLocalOnly());
    EXPECT_FALSE(network.isReady());
    EXPECT_FALSE(network.isPlatformStarted());
    EXPECT_EQ(network.getLocalQueueSize(), 0);
}

TEST_F(NetworkSystemTest, RegistersTheNetworkUserVariablesWithTheirDefaults)
{
    // The variable system has to be installed before registerUserVars runs; the two are removed in
    // reverse order.
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    LinuxNetworkSystem network;
    network.registerUserVars();
    // Compared as text, so a default of 0.0 is not the same as 0.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"n_simulatePacketLoss", "0.0"}, {"n_simulateDuplicateMessages", "0"},
                 {"n_printMessageLengths", "0"},  {"n_printPacketLoss", "0"},
                 {"PortServer", "26504"},         {"PortClient", "26503"},
                 {"PortMSClient", "26505"}};
    for (const auto& c : cases)
        EXPECT_EQ(UserVarSystemBase::instance()->getString(c.name), c.value) << c.name;
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
}

// Starting the network is news, not a fault: it reaches the log as a plain line.
TEST_F(NetworkSystemTest, StartingTheNetworkLogsAPlainLine)
{
    quellmoor_test::CapturedLog log;
    LinuxNetworkSystem network;
    network.setLocalOnly(false);
    network.init();
    // An assert, because the next checks index into the list.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].kind, 'p');
    EXPECT_EQ(log.lines[0].text, "Initializing networking\n");
}

}  // namespace
