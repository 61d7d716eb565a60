/*
 * Sends packets and whole messages through the network system and checks what arrives on each
 * route: the queue inside the process, the list the recording system keeps in place of the kernel,
 * and real UDP sockets over the loopback. A test starts in local-only mode, where sends go to the
 * queue; setLocalOnly(false) opens the datagram route, and realSockets decides whether datagrams
 * are recorded or sent. The rest covers what surrounds a send: configured ports, address
 * conversions, sequence gaps and byte rates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "net/FragmentBuffer.h"
#include "platform/TimerSystem.h"
#include "tests/foundation/CapturedLog.h"
#include "tests/net/NetworkFixture.h"

using namespace quellmoor_test;

namespace {

std::vector<uint8_t> bytesOf(const PackedData& stream)
{
    return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
}

// rfind with position 0 can match only at the start of the line, which makes this a prefix test;
// the text after the prefix is left open.
int countLinesStartingWith(const CapturedLog& log, const char* start)
{
    int count = 0;
    for (const auto& line : log.lines)
        if (line.text.rfind(start, 0) == 0)
            ++count;
    return count;
}

class NetworkTransportTest : public NetworkFixture {
protected:
    // Makes an endpoint that is no more than a bound address: in local-only mode openSocket
    // succeeds without opening anything, and packets are matched to the record by its port.
    NetworkSocket localSocket(int port)
    {
        NetworkSocket socket;
        network->makeAddress(socket.boundAddress, port, false, false);
        EXPECT_TRUE(network->openSocket(socket, false));
        return socket;
    }

    // Waits (bounded) for a datagram to reach a real socket.
    bool waitForPacket(NetworkSocket& socket)
    {
        // 200 tries with 5 ms between them, about a second at most. Returning false on timeout
        // lets the caller's assert fail instead of hanging the run.
        for (int i = 0; i < 200; ++i) {
            if (network->hasPacket(socket))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A real UDP socket on 127.0.0.1 on a port the system picks.
    NetworkSocket udpSocket()
    {
        NetworkSocket socket;
        NetworkSystem::makeAddressFromText(socket.boundAddress, "127.0.0.1", 0);
        EXPECT_TRUE(network->openSocket(socket, false));
        EXPECT_TRUE(socket.open);
        // Port 0 was asked for, so openSocket must have stored the kernel's choice in
        // boundAddress, which the test sends to. The test also has to close the returned record.
        EXPECT_NE(socket.boundAddress.port, 0);
        return socket;
    }
};

// Time stands still until a test sets ms, and each change is followed by a call to update.
class ManualTimer : public TimerSystem {
public:
    uint32_t getMilliseconds() override { return ms; }
    uint32_t ms = 0;
};

TEST_F(NetworkTransportTest, TheLocalQueueCarriesPacketsBetweenEndpointsOfOneProcess)
{
    network->init();
    EXPECT_TRUE(network->isReady());
    EXPECT_FALSE(network->isPlatformStarted());
    NetworkSocket client = localSocket(NetworkPort::client);
    NetworkSocket server = localSocket(NetworkPort::server);
    EXPECT_FALSE(client.open) << "no socket is made in local-only mode";

    PackedData message = patternMessage(7, 5000);
    NetworkAddress serverAddress = server.boundAddress;
    // Queue packets go whole and plain. Over UDP, in the loopback test below, 3000 bytes are
    // already cut into three pieces and type 3 is scrambled.
    EXPECT_FALSE(network->needsFragmenting(serverAddress, message));
    EXPECT_FALSE(network->isScrambledType(3, serverAddress));
    ASSERT_TRUE(network->sendMessage(client, serverAddress, message, 1234));
    EXPECT_TRUE(network->sent.empty());
    // The packet is in the queue, yet its destination is the server's port, so the client's socket
    // does not see it.
    EXPECT_FALSE(network->hasPacket(client));
    ASSERT_TRUE(network->hasPacket(server));

    PackedData received;
    NetworkAddress sender;
    network->receivePacket(server, received, sender);
    EXPECT_EQ(bytesOf(received), bytesOf(patternMessage(7, 5000))) << "neither scrambled nor cut";
    EXPECT_TRUE(received.isBitPacked());
    EXPECT_EQ(received.readUInt(8), 7u);
    EXPECT_EQ(sender.kind, AddressKind::LocalQueue);
    EXPECT_EQ(NetworkSystem::getPort(sender), NetworkPort::client);
    EXPECT_EQ(network->getLocalQueueSize(), 0);

    // A reply to a queue sender goes back through the queue, also once
    // local-only mode is off; a packet for a port nobody polls stays.
    network->setLocalOnly(false);
    PackedData reply = patternMessage(3, 20);
    ASSERT_TRUE(network->sendPacket(server, sender, reply));
    // The copy keeps the LocalQueue kind, so with another port it still goes to the queue and not
    // to UDP.
    NetworkAddress elsewhere = sender;
    NetworkSystem::setPort(elsewhere, 26999);
    ASSERT_TRUE(network->sendPacket(server, elsewhere, reply));
    EXPECT_TRUE(network->sent.empty());
    EXPECT_EQ(network->getLocalQueueSize(), 2);
    network->receivePacket(client, received, sender);
    EXPECT_EQ(bytesOf(received), bytesOf(reply));
    EXPECT_EQ(NetworkSystem::getPort(sender), NetworkPort::server);
    EXPECT_FALSE(network->hasPacket(client));
    EXPECT_EQ(network->getLocalQueueSize(), 1);
}

TEST_F(NetworkTransportTest, PortVariablesOutsideTheUsablePortsKeepTheDefault)
{
    // Ports 1000 to 65535 are accepted, so 999 and 65536 fall back to the default. The last two
    // rows show that a variable counts only for its own default port: PortServer does not move the
    // master server, nor PortClient the port 12345.
    const struct {
        int defaultPort;
        const char* var;
        const char* value;
        int expected;
    } cases[] = {
        {NetworkPort::server, "PortServer", "999", NetworkPort::server},
        {NetworkPort::server, "PortServer", "1000", 1000},
        {NetworkPort::server, "PortServer", "65535", 65535},
        {NetworkPort::server, "PortServer", "65536", NetworkPort::server},
        {NetworkPort::server, "PortServer", "100000", NetworkPort::server},
        {NetworkPort::server, "PortServer", "-5", NetworkPort::server},
        {NetworkPort::client, "PortClient", "30000", 30000},
        {NetworkPort::masterServerClient, "PortMSClient", "30001", 30001},
        {NetworkPort::masterServer, "PortServer", "30002", NetworkPort::masterServer},
        {12345, "PortClient", "30003", 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.var << "=" << c.value << " for " << c.defaultPort);
        setVar(c.var, c.value);
        EXPECT_EQ(network->getConfiguredPort(c.defaultPort), c.expected);
        // 0 is below the usable range, so this row's value cannot leak into the next one.
        setVar(c.var, "0");
    }
}

TEST_F(NetworkTransportTest, LossAndDuplicationSwitchesAndEmptyPackets)
{
    CapturedLog log;
    NetworkSocket client = localSocket(NetworkPort::client);
    NetworkAddress server;
    network->makeAddress(server, NetworkPort::server, false, false);
    PackedData message = patternMessage(3, 10);
    PackedData empty;

    // A loss of 1.0 drops every packet, so the outcome does not depend on chance.
    setVar("n_simulatePacketLoss", "1.0");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(network->sendPacket(client, server, message)) << "a dropped packet counts as sent";
    EXPECT_EQ(network->getLocalQueueSize(), 0);
    EXPECT_EQ(countLinesStartingWith(log, "Packet dropped (testing)"), 5);

    setVar("n_simulatePacketLoss", "0");
    EXPECT_FALSE(network->sendPacket(client, server, empty));
    EXPECT_EQ(network->getLocalQueueSize(), 0);
    EXPECT_TRUE(network->sendPacket(client, server, message));
    EXPECT_EQ(network->getLocalQueueSize(), 1);

    setVar("n_simulateDuplicateMessages", "1");
    setVar("n_printMessageLengths", "1");
    EXPECT_TRUE(network->sendPacket(client, server, message));
    // One packet was already waiting, and the duplicated send adds two.
    EXPECT_EQ(network->getLocalQueueSize(), 3);
    EXPECT_EQ(countLinesStartingWith(log, "c2s 10 to 127.0.0.1\n"), 1);
    setVar("n_printMessageLengths", "0");

    // Over UDP both copies leave; a failed send is reported.
    network->setLocalOnly(false);
    NetworkAddress remote = inetAddress("10.1.2.3", NetworkPort::server);
    EXPECT_TRUE(network->sendPacket(client, remote, message));
    EXPECT_EQ(network->sent.size(), 2u);
    // The recording system now returns -1 for a send. Duplication is still on, but the failure is
    // logged once.
    network->failSends = true;
    EXPECT_FALSE(network->sendPacket(client, remote, message));
    EXPECT_EQ(countLinesStartingWith(log, "Failed to send network message"), 1);
}

TEST_F(NetworkTransportTest, PacketLossLinesAreFewPerPacketWhateverTheGap)
{
    CapturedLog log;
    const NetworkAddress peer = inetAddress("10.0.0.9", 26503);
    network->checkSequence(peer, 10, 7);
    EXPECT_EQ(log.lines.size(), 0u) << "quiet unless n_printPacketLoss";

    setVar("n_printPacketLoss", "1");
    // The lost numbers run from last + 1 to received - 1, so 10 after 7 gives 8 and 9. The next
    // number or a repeat is silent, and an older one is out of order. Four lost numbers still get
    // a line each. The last row spans the whole int range: 4294967294 are lost, three are listed
    // and 4294967291 are summed up in a fourth line, counts that a 32-bit signed int cannot hold.
    const struct {
        int received;
        int last;
        std::vector<String> lines;
    } cases[] = {
        {10, 7, {"Lost packet - 8 (10.0.0.9)\n", "Lost packet - 9 (10.0.0.9)\n"}},
        {7, 7, {}},
        {8, 7, {}},
        {5, 9, {"Out of order packet - 5 (10.0.0.9)\n"}},
        {6,
         1,
         {"Lost packet - 2 (10.0.0.9)\n", "Lost packet - 3 (10.0.0.9)\n", "Lost packet - 4 (10.0.0.9)\n",
          "Lost packet - 5 (10.0.0.9)\n"}},
        {2147483647,
         -2147483647 - 1,
         {"Lost packet - -2147483647 (10.0.0.9)\n", "Lost packet - -2147483646 (10.0.0.9)\n",
          "Lost packet - -2147483645 (10.0.0.9)\n", "Lost packets - 4294967291 more up to 2147483646 (10.0.0.9)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << " after " << c.last);
        log.clear();
        network->checkSequence(peer, c.received, c.last);
        std::vector<String> lines;
        for (const auto& line : log.lines)
            lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines);
        EXPECT_LE(int(lines.size()), NetworkSystem::maxSequenceLines);
    }
}

TEST_F(NetworkTransportTest, AddressesConvertToTextAndStreams)
{
    // Text that is not four numbers up to 255 still makes an address, the broadcast one, and
    // makeAddressFromText returns true and sets the port all the same. The numeric column is also
    // false for the all-zero and the broadcast address, although both convert exactly, so
    // isNumericAddress is the narrower test.
    const struct {
        const char* text;
        bool numeric;
        const char* shown;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},        {"192.168.1.254", true, "192.168.1.254"},
        {"0.0.0.0", false, "0.0.0.0"},           {"255.255.255.255", false, "255.255.255.255"},
        {"256.1.1.1", false, "255.255.255.255"}, {"1.2.3", false, "255.255.255.255"},
        {"1.2.3.4.5", false, "255.255.255.255"}, {"host.example", false, "255.255.255.255"},
        {"", false, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NetworkSystem::isNumericAddress(c.text), c.numeric);
        NetworkAddress address;
        EXPECT_TRUE(NetworkSystem::makeAddressFromText(address, c.text, 4321));
        EXPECT_EQ(NetworkSystem::getAddressText(address), c.shown);
        EXPECT_EQ(NetworkSystem::getPort(address), 4321);
        EXPECT_EQ(address.kind, AddressKind::Inet);
    }

    NetworkAddress a = inetAddress("10.20.30.40", 26504);
    NetworkAddress otherPort = inetAddress("10.20.30.40", 26503);
    // Starts as a copy of a; marking it as loopback is enough to make it neither the same address
    // nor the same host.
    NetworkAddress queued = a;
    NetworkSystem::markLoopback(queued);
    EXPECT_FALSE(NetworkSystem::isSameAddress(a, otherPort));
    EXPECT_TRUE(NetworkSystem::isSameHost(a, otherPort));
    EXPECT_FALSE(NetworkSystem::isSameAddress(a, queued));
    EXPECT_FALSE(NetworkSystem::isSameHost(a, queued));
    network->setLocalOnly(false);
    EXPECT_FALSE(network->isLocalAddress(a));
    EXPECT_TRUE(network->isLocalAddress(queued));

    NetworkAddress own;
    // The first flag asks for the broadcast address, the second for the any address; with both
    // false the host's own address is looked up. Local-only mode overrides both, as the last
    // makeAddress below shows.
    network->makeAddress(own, 7000, true, false);
    EXPECT_EQ(NetworkSystem::getAddressText(own), "255.255.255.255");
    network->makeAddress(own, 7000, false, true);
    EXPECT_EQ(NetworkSystem::getAddressText(own), "0.0.0.0");
    network->fakeHost = true;
    network->hostName = "quellmoor-host";
    network->hostAddress = "192.168.7.9";
    EXPECT_TRUE(network->makeAddress(own, 7000, false, false));
    EXPECT_EQ(NetworkSystem::getAddressText(own), "192.168.7.9");
    network->hostAddress = "";
    EXPECT_FALSE(network->makeAddress(own, 7000, false, false)) << "an unresolved host has no address";
    network->hostName = "";
    EXPECT_EQ(network->getLocalHostAddressText(), "");
    network->setLocalOnly(true);
    network->makeAddress(own, 7000, true, true);
    EXPECT_EQ(NetworkSystem::getAddressText(own), "127.0.0.1");
    EXPECT_EQ(NetworkSystem::getPort(own), 7000);

    for (bool bitPacked : {true, false}) {
        SCOPED_TRACE(bitPacked);
        PackedData stream;
        stream.setBitPacked(bitPacked);
        // 250 and 65535 have their top bit set, so reading either as a signed value would change
        // the address.
        NetworkSystem::writeAddress(stream, inetAddress("1.2.250.4", 65535));
        stream.rewind();
        const NetworkAddress read = NetworkSystem::readAddress(stream);
        EXPECT_TRUE(NetworkSystem::isSameAddress(read, inetAddress("1.2.250.4", 65535)));
        EXPECT_FALSE(stream.hasReadError());
        // Cut short, the read stops at the end.
        PackedData truncated;
        truncated.setBitPacked(bitPacked);
        truncated.writeUInt(9, 8);
        truncated.rewind();
        NetworkSystem::readAddress(truncated);
        EXPECT_TRUE(truncated.hasReadError());
    }
}

TEST_F(NetworkTransportTest, ByteRatesCountTheServerAndClientPortsPerPeriod)
{
    // setInstance takes the timer over, and the test itself has to destroy it at the end, since
    // the fixture's TearDown does not.
    ManualTimer* timer = new ManualTimer();
    TimerSystem::setInstance(timer);
    timer->update();
    NetworkSocket socket = localSocket(NetworkPort::client);
    NetworkAddress toServer;
    NetworkAddress toClient;
    NetworkAddress toMasterClient;
    network->makeAddress(toServer, NetworkPort::server, false, false);
    network->makeAddress(toClient, NetworkPort::client, false, false);
    network->makeAddress(toMasterClient, NetworkPort::masterServerClient, false, false);
    PackedData hundred = patternMessage(1, 100);
    PackedData fifty = patternMessage(1, 50);
    PackedData ten = patternMessage(1, 10);

    // The first send after these 2 seconds closes the period that began at 0, and the packets are
    // then counted in the new one. The rates are those of the last closed period, so the server's
    // is still 0.
    timer->ms = 2000;
    timer->update();
    network->sendPacket(socket, toServer, hundred);
    network->sendPacket(socket, toClient, fifty);
    network->sendPacket(socket, toMasterClient, hundred);
    float server = -1.0f;
    float client = -1.0f;
    network->getByteRates(server, client);
    EXPECT_EQ(server, 0.0f) << "the first period rolled before these were counted";

    timer->ms = 4000;
    timer->update();
    // This send closes the period from 2000 to 4000 ms: 100 bytes to the server over 2 s are 50
    // per second, and 50 to the client are 25. The 100 for the master server client port are in
    // neither.
    network->sendPacket(socket, toServer, ten);
    network->getByteRates(server, client);
    EXPECT_FLOAT_EQ(server, 50.0f);
    EXPECT_FLOAT_EQ(client, 25.0f);

    timer->ms = 6000;
    timer->update();
    // Closes the next period, which held only the 10 bytes for the server: over 2 s that is 5, and
    // the client's rate falls to 0.
    network->sendPacket(socket, toClient, ten);
    network->getByteRates(server, client);
    EXPECT_FLOAT_EQ(server, 5.0f) << "the packet after a roll counts in the new period";
    EXPECT_FLOAT_EQ(client, 0.0f);
    TimerSystem::destroyInstance();
}

TEST_F(NetworkTransportTest, UdpCarriesPacketsAndFragmentedScrambledMessagesOverTheLoopback)
{
    // Datagrams now pass through to the kernel. Local-only mode has to be off before init, which
    // otherwise leaves the platform unstarted.
    network->realSockets = true;
    network->setLocalOnly(false);
    network->init();
    EXPECT_TRUE(network->isPlatformStarted());
    NetworkSocket server = udpSocket();
    NetworkSocket client = udpSocket();
    ASSERT_TRUE(server.open && client.open);
    EXPECT_FALSE(network->hasPacket(server));

    // One small packet, whole, its sender the client's address.
    PackedData hello = patternMessage(0, 40);
    ASSERT_TRUE(network->sendPacket(client, server.boundAddress, hello));
    ASSERT_TRUE(waitForPacket(server));
    PackedData received;
    NetworkAddress sender;
    network->receivePacket(server, received, sender);
    EXPECT_EQ(bytesOf(received), bytesOf(hello));
    EXPECT_EQ(sender.kind, AddressKind::Inet);
    EXPECT_EQ(NetworkSystem::getAddressText(sender), "127.0.0.1");
    EXPECT_EQ(NetworkSystem::getPort(sender), NetworkSystem::getPort(client.boundAddress));

    // A long update is scrambled, cut, carried, put together and unscrambled.
    const uint32_t key = 0x5EED1234u;
    const PackedData original = patternMessage(3, 3000);
    PackedData update = original;
    ASSERT_TRUE(network->isScrambledType(3, sender));
    ASSERT_TRUE(network->sendMessage(server, sender, update, key));
    FragmentBuffer buffer;
    FragmentBuffer* done = nullptr;
    int pieces = 0;
    // Each pass takes one piece. If one fails to come, waitForPacket gives up and the loop ends
    // with done still null, which the assert after it reports.
    while (!done && waitForPacket(client)) {
        network->receivePacket(client, received, sender);
        received.rewind();
        received.setBitPacked(true);
        ASSERT_EQ(received.readUInt(8), uint32_t(NetworkSystem::fragmentMessageType));
        ++pieces;
        // The type byte has been read before the stream is handed over. The callback picks the
        // buffer by sender and gives null for an address other than the server's.
        done = receiveFragment(sender, received, [&](const NetworkAddress& from) {
            return NetworkSystem::isSameAddress(from, server.boundAddress) ? &buffer : nullptr;
        });
    }
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(pieces, 3);
    PackedData& message = done->getMessage();
    message.rewind();
    message.setBitPacked(true);
    // The type can be read before unscrambling, because its 8 bits travel plain; the 8 given to
    // unscramble leaves them alone.
    const int type = int(message.readUInt(8));
    ASSERT_EQ(type, 3);
    ASSERT_NE(bytesOf(message), bytesOf(original)) << "it travelled scrambled";
    message.unscramble(key, 8);
    // An update ends with the check of its bytes, taken off on arrival.
    ASSERT_TRUE(NetworkSystem::takeCheck(message));
    EXPECT_EQ(bytesOf(message), bytesOf(original));

    // With duplication both copies arrive; draining takes everything.
    setVar("n_simulateDuplicateMessages", "1");
    ASSERT_TRUE(network->sendPacket(client, server.boundAddress, hello));
    ASSERT_TRUE(waitForPacket(server));
    network->receivePacket(server, received, sender);
    // Waits for the second copy before draining; were it still on its way, it could arrive after
    // the drain and fail the check below.
    ASSERT_TRUE(waitForPacket(server));
    network->drainSocket(server);
    EXPECT_FALSE(network->hasPacket(server));

    network->closeSocket(server, true);
    network->closeSocket(client, true);
    EXPECT_FALSE(server.open);
}

}
