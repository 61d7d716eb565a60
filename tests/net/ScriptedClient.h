#pragma once
// A game client driven by a test: it speaks the protocol byte for byte over
// the network system (the local queue, or UDP), with its own socket,
// envelope (scrambling and fragments), packet numbers, acknowledgements and
// reliable lines, and it remembers what the server told it. It stands in for
// the client front end until that exists; what it does not read of a server
// update (the objects after the reliable lines) it leaves unread.
//
// Plain C++ without the test framework, and all in this header, so that
// benchmarks can use it too.

#include <algorithm>
#include <cstdint>
#include <functional>

#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Position.h"
#include "foundation/String.h"
#include "net/FragmentBuffer.h"
#include "net/MessageFields.h"
#include "net/NetworkMessageType.h"
#include "net/NetworkSystem.h"
#include "platform/PlatformSystem.h"

namespace quellmoor_test {

// What a ClientUpdate carries of the player.
struct ClientInput {
    Position position = Position(0, Vector2(0.0f, 0.0f));
    Position gridPosition = Position(0, Vector2(0.0f, 0.0f));
    int facing = 0;
    int actionMode = 0;
    int target = -1;
    bool running = false;
};

class ScriptedClient {
public:
    // The client's socket is bound at its own address (port 0 picks a free
    // one over UDP); server is where its packets go.
    ScriptedClient(const NetworkAddress& own, const NetworkAddress& server);
    ~ScriptedClient();
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    // Addresses of the two ends for a game on one machine (the local queue)
    // and for UDP on 127.0.0.1.
    static NetworkAddress localQueueAddress(int port);
    static NetworkAddress loopbackAddress(int port);
    const NetworkAddress& getOwnAddress() const { return socket.boundAddress; }

    // ---- Sending.
    void connect(const String& name, const String& password = String(), int dataRate = 10000,
                 bool lowBandwidth = false);
    void connectWithVersion(int32_t version, const String& name);
    // A Connect with the cookie given (the server's challenge, or a forged one).
    void connectWithCookie(uint32_t cookie, const String& name);
    void requestWorld();
    // The character's join record (bit-packed) follows the type.
    void join(PackedData& characterRecord);
    void enterGame();
    void leaveGame();
    void disconnect();
    void keepAlive();
    void infoQuery(int32_t query = 1);
    // A reliable line, stamped with the number of the next packet and sent
    // in every packet until the server acknowledges one at or above it.
    void queueCommand(const String& line);
    // ClientUpdate: acknowledgement, number, the input object, the lines.
    void sendUpdate(const ClientInput& input);
    // ClientCommands: acknowledgement, number, the lines.
    void sendCommands();
    // Any bytes as they are (scrambled when their type is, as a client would).
    void sendRaw(PackedData& packet, bool envelope = true);

    // ---- Receiving: every waiting packet; answers how many were read.
    int poll();

    // The whole handshake for a character (its join record, bit-packed):
    // Connect, WorldRequest, Join and EnterGame, each sent again after a
    // frame until the server has answered it, as a client does when packets
    // are lost. False when a step got no answer in tries frames or the
    // connection was refused.
    bool playHandshake(const String& name, PackedData& characterRecord, const std::function<void()>& frame,
                       const String& password = String(), int tries = 50);

    // ---- What the server said.
    // A challenge is answered at once with the same Connect and its cookie,
    // as a client does, unless answerChallenges is cleared.
    bool answerChallenges = true;
    int challenges = 0;
    uint32_t cookie = 0;
    int connectResult = -1;
    uint32_t connectionValue = 0;
    int connectReplies = 0;
    bool worldReceived = false;
    int worldSizeId = -1;
    uint32_t worldSeed = 0;
    String adventureName;
    int joinReplies = 0;
    int joinedLevel = -1;
    int serverUpdates = 0;
    int newWorlds = 0;
    int keepAlives = 0;
    bool disconnected = false;
    // The last server packet number taken, and the client packet number the server last acknowledged.
    int32_t lastServerPacket = -1;
    int32_t serverAcknowledged = -1;
    // Every server line run, in order; each runs once.
    Array<String> linesRun;
    // Reads the rest of each new ServerUpdate after its lines (the objects a
    // real client keeps); unset, the rest is skipped.
    std::function<void(PackedData&)> readUpdateObjects;
    // InfoReply.
    int infoReplies = 0;
    String serverName;
    int infoPlayers = -1;
    int infoMaxPlayers = -1;
    bool infoPassword = false;
    int infoWorldValue = 0;
    // Bytes of the packets received (fragments counted as they came), and the largest message.
    int64_t bytesReceived = 0;
    int largestMessage = 0;
    int64_t packetsReceived = 0;
    int fragmentsReceived = 0;
    // Messages that came in pieces.
    int fragmentedMessages = 0;
    int32_t nextPacketNumber() const { return packetNumber; }
    // The number the next packet carries (a test that sent numbered packets by hand goes on after them).
    void setNextPacketNumber(int32_t number) { packetNumber = number; }
    int pendingCommandCount() const { return pending.count(); }

private:
    struct Pending {
        String text;
        int32_t number;
    };
    void handle(PackedData& packet, const NetworkAddress& sender);
    void readServerLines(PackedData& stream, int32_t packetNumber);
    void send(PackedData& stream);
    void writeLines(PackedData& stream) const;

    NetworkSocket socket;
    NetworkAddress server;
    FragmentBuffer fragments;
    // The last Connect's name and settings, for its answer to a challenge.
    String connectName;
    String connectPassword;
    int connectRate = 10000;
    bool connectLow = false;
    int32_t packetNumber = 0;
    int32_t lastLineRun = -1;
    Array<Pending> pending;
    // The input object as last sent: the next one is written against it.
    PackedDataObject* inputSent = nullptr;
};

// ---------------------------------------------------------------- definitions

namespace scripted_client_detail {

inline NetworkSystem* network()
{
    return NetworkSystem::instance();
}

inline PackedData startMessage(NetworkMessageType type)
{
    PackedData stream;
    stream.setBitPacked(true);
    stream.writeUInt(uint32_t(type), 8);
    return stream;
}

}  // namespace scripted_client_detail

inline ScriptedClient::ScriptedClient(const NetworkAddress& own, const NetworkAddress& serverAddress)
    : server(serverAddress)
{
    socket.boundAddress = own;
    if (NetworkSystem* net = scripted_client_detail::network())
        net->openSocket(socket, false);
}

inline ScriptedClient::~ScriptedClient()
{
    if (NetworkSystem* net = scripted_client_detail::network())
        net->closeSocket(socket, true);
    delete inputSent;
}

inline NetworkAddress ScriptedClient::localQueueAddress(int port)
{
    NetworkAddress address;
    NetworkSystem::makeAddressFromText(address, "127.0.0.1", port);
    NetworkSystem::markLoopback(address);
    return address;
}

inline NetworkAddress ScriptedClient::loopbackAddress(int port)
{
    NetworkAddress address;
    NetworkSystem::makeAddressFromText(address, "127.0.0.1", port);
    return address;
}

// ---------------------------------------------------------------- sending

inline void ScriptedClient::send(PackedData& stream)
{
    if (NetworkSystem* net = scripted_client_detail::network())
        net->sendMessage(socket, server, stream, connectionValue);
}

inline void ScriptedClient::sendRaw(PackedData& packet, bool envelope)
{
    NetworkSystem* net = scripted_client_detail::network();
    if (!net)
        return;
    if (envelope)
        net->sendMessage(socket, server, packet, connectionValue);
    else
        net->sendPacket(socket, server, packet);
}

inline void ScriptedClient::connect(const String& name, const String& password, int dataRate, bool lowBandwidth)
{
    connectName = name;
    connectPassword = password;
    connectRate = dataRate;
    connectLow = lowBandwidth;
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::Connect);
    stream.writeInt(PlatformSystem::getNetworkVersion());
    stream.writeString(name);
    stream.writeInt(dataRate);
    stream.writeBool(lowBandwidth);
    stream.writeString(password);
    stream.writeUInt(cookie);
    send(stream);
}

inline void ScriptedClient::connectWithCookie(uint32_t value, const String& name)
{
    const uint32_t own = cookie;
    cookie = value;
    connect(name);
    cookie = own;
}

inline void ScriptedClient::connectWithVersion(int32_t version, const String& name)
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::Connect);
    stream.writeInt(version);
    stream.writeString(name);
    stream.writeInt(10000);
    stream.writeBool(false);
    stream.writeString(String());
    stream.writeUInt(cookie);
    send(stream);
}

inline void ScriptedClient::requestWorld()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::WorldRequest);
    stream.writeUInt(connectionValue);
    send(stream);
}

inline void ScriptedClient::join(PackedData& characterRecord)
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::Join);
    stream.append(characterRecord);
    send(stream);
}

inline void ScriptedClient::enterGame()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::EnterGame);
    stream.writeUInt(connectionValue);
    send(stream);
}

inline void ScriptedClient::leaveGame()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::LeaveGame);
    stream.writeUInt(connectionValue);
    send(stream);
}

inline void ScriptedClient::disconnect()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::Disconnect);
    stream.writeUInt(connectionValue);
    send(stream);
}

inline void ScriptedClient::keepAlive()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::KeepAlive);
    stream.writeUInt(connectionValue);
    send(stream);
}

inline void ScriptedClient::infoQuery(int32_t query)
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::InfoQuery);
    stream.writeInt(query);
    // A server answers a stranger with no more than it was sent: the query
    // is padded to room for the reply.
    while (stream.size() < 96)
        stream.writeUInt(0, 8);
    send(stream);
}

inline void ScriptedClient::queueCommand(const String& line)
{
    pending.push_back({line, packetNumber});
}

inline void ScriptedClient::writeLines(PackedData& stream) const
{
    stream.writeBool(!pending.empty());
    if (pending.empty())
        return;
    stream.writeInt(pending.count());
    for (const Pending& line : pending) {
        stream.writeInt(line.number);
        stream.writeString(line.text);
    }
}

inline void ScriptedClient::sendUpdate(const ClientInput& input)
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::ClientUpdate);
    stream.setPacketNumber(packetNumber);
    stream.setAcknowledgedPacketNumber(serverAcknowledged);
    stream.writeInt(lastServerPacket);
    stream.writeInt(packetNumber);
    stream.beginObjectWrite(inputSent, false);
    writePosition(stream, input.position, true);
    writePosition(stream, input.gridPosition, true);
    writeThreeBitValue(stream, input.facing, true);
    stream.writeInt(input.actionMode, 32, true);
    stream.writeInt(input.target, 12, true);
    stream.writeBool(input.running, true);
    stream.endObjectWrite(true);
    delete inputSent;
    inputSent = stream.detachObject();
    writeLines(stream);
    ++packetNumber;
    send(stream);
}

inline void ScriptedClient::sendCommands()
{
    PackedData stream = scripted_client_detail::startMessage(NetworkMessageType::ClientCommands);
    stream.writeInt(lastServerPacket);
    stream.writeInt(packetNumber);
    writeLines(stream);
    ++packetNumber;
    send(stream);
}

// ---------------------------------------------------------------- receiving

inline int ScriptedClient::poll()
{
    NetworkSystem* net = scripted_client_detail::network();
    if (!net)
        return 0;
    int count = 0;
    while (net->hasPacket(socket)) {
        PackedData packet;
        NetworkAddress sender;
        net->receivePacket(socket, packet, sender);
        if (packet.size() == 0)
            continue;
        ++count;
        ++packetsReceived;
        bytesReceived += packet.size();
        handle(packet, sender);
    }
    return count;
}

inline void ScriptedClient::readServerLines(PackedData& stream, int32_t number)
{
    if (!stream.readBool())
        return;
    const int32_t count = stream.readInt();
    for (int i = 0; i < count && i < 10000 && !stream.hasReadError(); ++i) {
        const int32_t lineNumber = stream.readInt();
        const String text = stream.readString();
        if (!stream.hasReadError() && lineNumber > lastLineRun)
            linesRun.push_back(text);
    }
    lastLineRun = std::max(lastLineRun, number);
}

inline void ScriptedClient::handle(PackedData& packet, const NetworkAddress& sender)
{
    NetworkSystem* net = scripted_client_detail::network();
    packet.rewind();
    packet.setBitPacked(true);
    const int type = int(packet.readUInt(8));
    if (type != int(NetworkMessageType::Fragment))
        largestMessage = std::max(largestMessage, packet.size());
    if (net->isScrambledType(type, sender))
        packet.unscramble(connectionValue, 8);
    using T = NetworkMessageType;
    switch (T(type)) {
    case T::InfoReply:
        ++infoReplies;
        serverName = packet.readString();
        infoPlayers = packet.readInt();
        infoMaxPlayers = packet.readInt();
        infoPassword = packet.readBool();
        infoWorldValue = packet.readInt();
        break;
    case T::ConnectReply: {
        const int32_t result = packet.readInt();
        if (result == int(ConnectResult::Challenge)) {
            ++challenges;
            cookie = packet.readUInt();
            if (answerChallenges && !packet.hasReadError())
                connect(connectName, connectPassword, connectRate, connectLow);
            break;
        }
        ++connectReplies;
        connectResult = result;
        if (connectResult == int(ConnectResult::Accepted))
            connectionValue = packet.readUInt();
        // The 16 default baselines that follow are a real client's replicas' to keep; skipped.
        break;
    }
    case T::WorldReply:
    case T::NewWorld:
        if (T(type) == T::NewWorld)
            ++newWorlds;
        worldReceived = true;
        worldSizeId = packet.readInt();
        worldSeed = packet.readUInt();
        adventureName = packet.readString();
        break;
    case T::JoinReply: {
        const int32_t number = packet.readInt();
        joinedLevel = packet.readInt();
        packet.readInt();
        packet.readUInt();
        packet.readString();
        packet.readInt();
        packet.readUInt();
        packet.readInt();
        packet.readInt();
        if (packet.hasReadError() || number <= lastServerPacket)
            break;
        ++joinReplies;
        lastServerPacket = number;
        readServerLines(packet, number);
        break;
    }
    case T::ServerUpdate: {
        // The server's check of the update's bytes ends it.
        if (!NetworkSystem::takeCheck(packet))
            break;
        // A local client's update is plain after its type byte.
        if (net->isLocalAddress(sender))
            packet.setBitPacked(false);
        const int32_t ack = packet.readInt();
        const int32_t number = packet.readInt();
        if (packet.hasReadError() || number <= lastServerPacket)
            break;
        ++serverUpdates;
        lastServerPacket = number;
        serverAcknowledged = ack;
        std::erase_if(pending, [ack](const Pending& p) { return p.number <= ack; });
        readServerLines(packet, number);
        if (readUpdateObjects)
            readUpdateObjects(packet);
        break;
    }
    case T::Disconnect:
        if (packet.readUInt() == connectionValue)
            disconnected = true;
        break;
    case T::KeepAlive:
        ++keepAlives;
        break;
    case T::Fragment: {
        ++fragmentsReceived;
        fragments.addPiece(packet);
        if (!fragments.isComplete())
            break;
        PackedData whole(fragments.getMessage());
        fragments.reset();
        ++fragmentedMessages;
        if (whole.size() > 0 && whole.getData()[0] != uint8_t(T::Fragment))
            handle(whole, sender);
        break;
    }
    default:
        break;
    }
}

inline bool ScriptedClient::playHandshake(const String& name, PackedData& characterRecord,
                                          const std::function<void()>& frame, const String& password, int tries)
{
    for (int i = 0; i < tries && connectReplies == 0; ++i) {
        connect(name, password);
        frame();
    }
    if (connectResult != int(ConnectResult::Accepted))
        return false;
    for (int i = 0; i < tries && !worldReceived; ++i) {
        requestWorld();
        frame();
    }
    for (int i = 0; i < tries && worldReceived && joinReplies == 0; ++i) {
        join(characterRecord);
        frame();
    }
    for (int i = 0; i < tries && joinReplies > 0 && serverUpdates == 0; ++i) {
        enterGame();
        frame();
    }
    return serverUpdates > 0;
}

}  // namespace quellmoor_test
