#pragma once
// The process-wide network service, shared by the game server, the client
// front end and the master-server client. Every endpoint owns its socket and
// asks this system to open it, poll it, receive from it and send through it;
// a packet is always a PackedData stream.
//
// When both ends live in this process the packets never reach the operating
// system: they wait in the local queue, keyed by destination port. Otherwise
// they travel as UDP datagrams over IPv4 through the platform's part, which
// sits behind the pure virtual operations below. Long game messages are cut
// into fragments here and put together by FragmentBuffer (net/FragmentBuffer.h).

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/String.h"
#include "foundation/UserVarSystem.h"

// The well-known ports (host order). The first three may be replaced by user
// variables (NetworkSystem::getConfiguredPort); the master server's may not.
namespace NetworkPort {
constexpr int client = 26503;
constexpr int server = 26504;
constexpr int masterServerClient = 26505;
constexpr int masterServer = 26507;
}

// Where an address leads: the operating system's UDP, or the local queue of
// this process. A local-queue address is never handed to the kernel.
enum class AddressKind : uint8_t { Inet, LocalQueue };

// An IPv4 endpoint, kept in host byte order; the platform converts it only at
// the socket calls.
struct NetworkAddress {
    uint32_t ip = 0;  // 127.0.0.1 is 0x7F000001
    uint16_t port = 0;
    AddressKind kind = AddressKind::Inet;
};

// One endpoint's socket, owned by that endpoint. The endpoint fills the bound
// address (NetworkSystem::makeAddress) before opening; opening a UDP socket
// on port 0 writes the port the system chose back into it.
struct NetworkSocket {
    int descriptor = -1;
    NetworkAddress boundAddress{};
    bool open = false;
};

// One packet waiting in the local queue (both ends in this process).
struct SavedPackedData {
    PackedData packet;
    int destinationPort = 0;
    NetworkAddress senderAddress{};
};

class NetworkSystem {
public:
    // Message types the envelope itself knows: fragments, and the types that
    // are never scrambled (connection set-up, information and the master
    // server's relayed messages, which must be readable before a key exists).
    static constexpr int fragmentMessageType = 16;
    // A message longer than this leaves a remote machine in fragments.
    static constexpr int maxUnfragmentedBytes = 1300;
    // Offsets are signed 16-bit fields, so a longer message cannot be expressed.
    static constexpr int maxFragmentedBytes = 33799;
    // Lines checkSequence writes for one packet at most.
    static constexpr int maxSequenceLines = 4;

    NetworkSystem() = default;
    // Deletes the packets left in the local queue.
    virtual ~NetworkSystem();
    NetworkSystem(const NetworkSystem&) = delete;
    NetworkSystem& operator=(const NetworkSystem&) = delete;

    // ---- The platform's part.
    // Starts and stops the platform's socket library.
    virtual bool initPlatform() = 0;
    virtual void shutdownPlatform() = 0;
    // Shuts the descriptor down both ways and closes it.
    virtual void closePlatformSocket(NetworkSocket& socket) = 0;
    // Makes a non-blocking IPv4 UDP socket (with broadcast when asked), binds
    // it to the bound address and writes the bound port back; sets the
    // descriptor and answers true, or leaves nothing open and answers false.
    virtual bool openPlatformSocket(NetworkSocket& socket, bool broadcast) = 0;
    // A datagram waits; never blocks.
    virtual bool isPlatformSocketReadable(const NetworkSocket& socket) = 0;
    // One datagram into buffer (at most capacity bytes); its length, or -1
    // when none could be read. sender is the datagram's source.
    virtual int receivePlatformDatagram(const NetworkSocket& socket, uint8_t* buffer, int capacity,
                                        NetworkAddress& sender) = 0;
    // Bytes sent, or -1.
    virtual int sendPlatformDatagram(const NetworkSocket& socket, const NetworkAddress& destination,
                                     const uint8_t* data, int size) = 0;
    // This host's name; "" when it cannot be read.
    virtual String getPlatformHostName() = 0;
    // The first IPv4 address of a host name as dotted text; "" when unresolved.
    virtual String resolvePlatformHostAddress(const String& hostName) = 0;

    // ---- Life.
    static NetworkSystem* instance() { return instance_; }
    // Deletes any earlier instance and installs this one.
    static void setInstance(NetworkSystem* system);
    // Stops the platform part when it was started, then deletes the instance.
    static void destroyInstance();

    // Binds n_simulatePacketLoss, n_simulateDuplicateMessages,
    // n_printMessageLengths, n_printPacketLoss, PortServer, PortClient and PortMSClient.
    void registerUserVars();
    // Starts networking once: in local-only mode it is ready at once,
    // otherwise the platform part starts.
    void init();
    // Endpoints choose the mode before they call init.
    void setLocalOnly(bool localOnly) { localOnly_ = localOnly; }

    bool isReady() const { return ready_; }
    // What the game server of this process last said of itself, for the menus
    // of the client, which may not ask the server.
    void setLocalServerState(bool started, bool multiplayer)
    {
        localServerStarted_ = started;
        localServerMultiplayer_ = multiplayer;
    }
    bool isLocalServerStarted() const { return localServerStarted_; }
    bool isLocalServerMultiplayer() const { return localServerMultiplayer_; }
    bool isPlatformStarted() const { return platformStarted_; }
    bool isLocalOnly() const { return localOnly_; }
    int getLocalQueueSize() const { return int(localQueue_.size()); }

    // ---- Addresses.
    // The client, server and master-server-client ports give way to PortClient,
    // PortServer and PortMSClient when those hold a port of 1000..65535; any
    // other port comes back unchanged.
    int getConfiguredPort(int defaultPort) const;
    // An endpoint's own address: 127.0.0.1 in local-only mode, else the
    // broadcast address, else any address (0.0.0.0), else this host's
    // address; false (and 255.255.255.255) when this host's name does not resolve.
    bool makeAddress(NetworkAddress& address, int port, bool broadcast, bool any);
    // From dotted IPv4 text; text that is not an address gives 255.255.255.255.
    static bool makeAddressFromText(NetworkAddress& address, const String& text, int port);
    // Dotted IPv4 text other than 0.0.0.0 and 255.255.255.255.
    static bool isNumericAddress(const String& text);
    String getLocalHostAddressText();
    String resolveHostAddressText(const String& hostName);
    static String getAddressText(const NetworkAddress& address);
    static int getPort(const NetworkAddress& address) { return address.port; }
    static void setPort(NetworkAddress& address, int port) { address.port = uint16_t(port); }
    // Same address: IPv4 address, port and kind; same host: IPv4 address and kind.
    static bool isSameAddress(const NetworkAddress& a, const NetworkAddress& b);
    static bool isSameHost(const NetworkAddress& a, const NetworkAddress& b);
    // Marks the address as one of the local queue.
    static void markLoopback(NetworkAddress& address) { address.kind = AddressKind::LocalQueue; }
    // In local-only mode every address is local.
    bool isLocalAddress(const NetworkAddress& address) const;
    // Four 8-bit parts of the IPv4 address (first part first), then the port in 16 bits.
    static void writeAddress(PackedData& stream, const NetworkAddress& address);
    static NetworkAddress readAddress(PackedData& stream);

    // ---- Sockets and packets.
    // Answers true at once in local-only mode or when already open.
    bool openSocket(NetworkSocket& socket, bool broadcast);
    // Unless immediately, waits 100 ms first so that queued packets can
    // leave; then closes the socket when it is open.
    void closeSocket(NetworkSocket& socket, bool immediately);
    // A packet waits in the local queue for the socket's port, or on the socket.
    bool hasPacket(NetworkSocket& socket);
    // Empties the stream and fills it with one packet; an empty stream means
    // none. A packet from the local queue reports a sender of the
    // local-queue kind, so that a reply goes back through the queue.
    void receivePacket(NetworkSocket& socket, PackedData& stream, NetworkAddress& sender);
    // Receives and drops every waiting packet.
    void drainSocket(NetworkSocket& socket);
    // One packet, whole. False for an empty stream or a failed send; a
    // packet dropped by the loss simulation counts as sent.
    bool sendPacket(const NetworkSocket& socket, const NetworkAddress& destination, PackedData& stream);

    // ---- The envelope (what every game message between a client and a server passes).
    // Not local, and longer than one datagram may carry.
    bool needsFragmenting(const NetworkAddress& address, const PackedData& stream) const;
    // Cuts the message into fragments of at most 1300 bytes and sends them;
    // a message that is an exact multiple of 1300 bytes ends with an empty
    // piece. A message too long to express is logged and not sent. True when
    // every piece was sent.
    bool sendFragmented(const NetworkSocket& socket, const NetworkAddress& address, PackedData& stream);
    // The message leaves (or came from) another machine and its type is one that is scrambled.
    bool isScrambledType(int messageType, const NetworkAddress& address) const;
    // Server and lobby updates end with a CRC-32 of their bytes before it
    // (little-endian): the client keeps their frame numbers, so a damaged one
    // must be refused whole rather than read as if it were the server's.
    static bool carriesCheck(int messageType);
    static void appendCheck(PackedData& stream);
    // True when the check matches; the stream then holds the message without
    // it, read position after the type byte, bit-packed.
    static bool takeCheck(PackedData& stream);
    // The same, built in a stream the caller keeps, so that a steady run of
    // messages into kept streams allocates nothing.
    static void appendCheck(PackedData& stream, PackedData& scratch);
    static bool takeCheck(PackedData& stream, PackedData& scratch);
    // The sending steps after the keep-alive: reads the type, adds the check
    // where carriesCheck holds, scrambles from bit 8 with the key when
    // isScrambledType holds, then sends whole or in fragments.
    bool sendMessage(const NetworkSocket& socket, const NetworkAddress& destination, PackedData& stream, uint32_t key);
    // The process-wide count of fragmented messages sent.
    int getMessageCounter() const { return messageCounter_; }

    // ---- Logging and statistics.
    // With n_printPacketLoss, logs packets out of order and the numbers
    // missing between last and received (a few lines at most); changes nothing.
    void checkSequence(const NetworkAddress& sender, int received, int last);
    // Bytes per second in the last whole period sent to the server and client ports.
    void getByteRates(float& toServer, float& toClient) const;

protected:
    void updateByteStatistics(int bytes, int destinationPort);

    bool ready_ = false;
    bool platformStarted_ = false;
    // While set no socket is made and every packet goes through the local queue.
    bool localOnly_ = true;
    bool localServerStarted_ = false;
    bool localServerMultiplayer_ = false;
    int highestDescriptorPlusOne_ = 0;
    // In the order sent. Received entries are kept (a few at most) and sent
    // again with their storage, so the local game's steady traffic allocates nothing.
    static constexpr int maxSpareSaved = 8;
    Array<SavedPackedData*> localQueue_;
    Array<SavedPackedData*> spareSaved_;
    PackedData sealScratch_;
    UserVarHandle simulatePacketLoss_;
    UserVarHandle simulateDuplicateMessages_;
    UserVarHandle printMessageLengths_;
    UserVarHandle printPacketLoss_;
    UserVarHandle portServer_;
    UserVarHandle portClient_;
    UserVarHandle portMsClient_;
    // Seconds of the timer system's running time at the last roll of the byte rates.
    double lastStatisticsRoll_ = 0.0;
    float serverBytesPerSecond_ = 0.0f;
    int serverBytesSinceRoll_ = 0;
    float clientBytesPerSecond_ = 0.0f;
    int clientBytesSinceRoll_ = 0;
    int32_t messageCounter_ = 0;
    // Room for one datagram, made at the first receive.
    Array<uint8_t> receiveBuffer_;

private:
    static NetworkSystem* instance_;
};
