/*
 * Moves packets between sockets, as operating-system datagrams or, for a local destination,
 * through a queue inside the process. sendMessage is the upper way in: it adds a check to some
 * types, scrambles where type and destination ask for it, splits what is too long and passes the
 * packets to sendPacket. hasPacket and receivePacket look in the queue before the socket and undo
 * none of that envelope: the receiver joins fragments, unscrambles and then calls takeCheck.
 * Settings come from user variables, and init must have run before real sockets are used.
 */
#include "net/NetworkSystem.h"

#include <cstdlib>

#include <zlib.h>

#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "net/FragmentBuffer.h"
#include "net/NetworkMessageType.h"
#include "platform/PlatformSystem.h"
#include "platform/TimerSystem.h"

NetworkSystem* NetworkSystem::instance_ = nullptr;

namespace {

// Time given to packets still queued in the socket before it closes.
constexpr int closeWaitMs = 100;
// Room for the largest UDP datagram.
constexpr int receiveBufferBytes = 65536;
constexpr int lowestConfiguredPort = 1000;
constexpr int highestConfiguredPort = 65535;
// An ip is held with its first part in the top byte, so this is 127.0.0.1.
constexpr uint32_t loopbackIp = 0x7F000001u;
constexpr uint32_t broadcastIp = 0xFFFFFFFFu;
// What inet_addr answers for text that is no address.
constexpr uint32_t noneIp = 0xFFFFFFFFu;

// Strict dotted-quad text: four decimal parts of 0..255.
bool parseDottedAddress(const String& text, uint32_t& ip)
{
    const char* p = text.c_str();
    uint32_t result = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        int digits = 0;
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + uint32_t(*p - '0');
            ++p;
            // Tested inside the loop, so a long run of digits cannot overflow value: "256" fails
            // at its third digit and "0001" at its fourth. A leading zero does not mean octal
            // here, as it does for inet_addr: "010" is 10.
            if (++digits > 3 || value > 255)
                return false;
        }
        // An empty part, as in "1..2.3", is refused.
        if (digits == 0)
            return false;
        result = (result << 8) | value;
    }
    if (*p != '\0')
        return false;
    // Written only once the whole text has passed, so a failed parse leaves the caller's value as
    // it was.
    ip = result;
    return true;
}

// One day, two hours, three minutes and four seconds give 93784.
double secondsOf(const Time& time)
{
    return double(time.days) * 86400.0 + double(time.hours) * 3600.0 + double(time.minutes) * 60.0 +
           double(time.seconds);
}

// The message types that travel unscrambled: the connection set-up and the
// information exchange (readable before a key exists), fragments (their
// pieces are already scrambled) and the master server's relayed messages.
bool isNeverScrambled(int messageType)
{
    // The plain numbers are values of NetworkMessageType and have to follow any renumbering there.
    // Both ends must agree on this list, or one of them would unscramble plain bytes.
    switch (messageType) {
    case 0:
    case 2:
    case 4:
    case 5:
    case NetworkSystem::fragmentMessageType:
    case 17:
    case 18:
    case 19:
        return true;
    default:
        return false;
    }
}

}

NetworkSystem::~NetworkSystem()
{
    // A queue entry belongs to one of these two lists at a time: sendPacket takes it from the
    // spares into the queue and receivePacket puts it back, so nothing is deleted twice.
    localQueue_.deleteMembers();
    spareSaved_.deleteMembers();
}

void NetworkSystem::setInstance(NetworkSystem* system)
{
    // Takes ownership of the system. Without this test, setting the current instance again would
    // delete the very object being installed.
    if (instance_ == system)
        return;
    delete instance_;
    instance_ = system;
}

void NetworkSystem::destroyInstance()
{
    if (!instance_)
        return;
    instance_->ready_ = false;
    // A local-only system never started the platform, so there is nothing to shut down for it.
    if (instance_->platformStarted_) {
        instance_->shutdownPlatform();
        instance_->platformStarted_ = false;
    }
    delete instance_;
    instance_ = nullptr;
}

void NetworkSystem::registerUserVars()
{
    // The code that reads these handles tests isValid first, so ports keep their defaults and the
    // testing aids stay off until this has run.
    simulatePacketLoss_.bind("n_simulatePacketLoss", "0.0");
    simulateDuplicateMessages_.bind("n_simulateDuplicateMessages", "0");
    printMessageLengths_.bind("n_printMessageLengths", "0");
    printPacketLoss_.bind("n_printPacketLoss", "0");
    portServer_.bind("PortServer", "26504");
    portClient_.bind("PortClient", "26503");
    portMsClient_.bind("PortMSClient", "26505");
}

void NetworkSystem::init()
{
    if (platformStarted_)
        return;
    // Local-only needs no sockets from the operating system: it is ready at once, and
    // platformStarted_ stays false.
    if (localOnly_) {
        ready_ = true;
        return;
    }
    logPrint("Initializing networking\n");
    // Set before the result is known: after a failed start ready_ stays false and a later init
    // does not try again.
    platformStarted_ = true;
    if (initPlatform())
        ready_ = true;
}

// ---------------------------------------------------------------- addresses

int NetworkSystem::getConfiguredPort(int defaultPort) const
{
    const UserVarHandle* handle = nullptr;
    if (defaultPort == NetworkPort::client)
        handle = &portClient_;
    else if (defaultPort == NetworkPort::server)
        handle = &portServer_;
    else if (defaultPort == NetworkPort::masterServerClient)
        handle = &portMsClient_;
    // A port without a variable of its own, such as the master server's, comes back unchanged.
    if (!handle || !handle->isValid(false))
        return defaultPort;
    // Ports outside 1000..65535 cannot be bound (or need privileges): keep the default.
    const int port = handle->getInt();
    return port >= lowestConfiguredPort && port <= highestConfiguredPort ? port : defaultPort;
}

bool NetworkSystem::makeAddress(NetworkAddress& address, int port, bool broadcast, bool any)
{
    address = NetworkAddress();
    // The order of the cases matters: in a local-only system even a broadcast or wildcard request
    // gives the loopback address. An ip of 0 is the wildcard, which binds to all interfaces of the
    // machine.
    if (localOnly_)
        address.ip = loopbackIp;
    else if (broadcast)
        address.ip = broadcastIp;
    else if (any)
        address.ip = 0;
    else {
        const String text = getLocalHostAddressText();
        makeAddressFromText(address, text, port);
        // This host's name does not resolve: there is no address to bind.
        if (!isNumericAddress(text))
            return false;
    }
    setPort(address, port);
    return true;
}

bool NetworkSystem::makeAddressFromText(NetworkAddress& address, const String& text, int port)
{
    address = NetworkAddress();
    uint32_t ip = noneIp;
    if (!parseDottedAddress(text, ip))
        ip = noneIp;
    address.ip = ip;
    setPort(address, port);
    // The result is true even for text that is no address; the ip is then noneIp with the port
    // set. A caller that has to know asks isNumericAddress, as makeAddress does.
    return true;
}

bool NetworkSystem::isNumericAddress(const String& text)
{
    uint32_t ip = 0;
    return parseDottedAddress(text, ip) && ip != 0 && ip != noneIp;
}

String NetworkSystem::getLocalHostAddressText()
{
    String name = getPlatformHostName();
    if (name.empty())
        return String();
    return resolveHostAddressText(name);
}

String NetworkSystem::resolveHostAddressText(const String& hostName)
{
    return resolvePlatformHostAddress(hostName);
}

String NetworkSystem::getAddressText(const NetworkAddress& address)
{
    const uint32_t ip = address.ip;
    return formatString("%u.%u.%u.%u", (ip >> 24) & 255u, (ip >> 16) & 255u, (ip >> 8) & 255u, ip & 255u);
}

bool NetworkSystem::isSameAddress(const NetworkAddress& a, const NetworkAddress& b)
{
    return a.ip == b.ip && a.port == b.port && a.kind == b.kind;
}

bool NetworkSystem::isSameHost(const NetworkAddress& a, const NetworkAddress& b)
{
    return a.ip == b.ip && a.kind == b.kind;
}

bool NetworkSystem::isLocalAddress(const NetworkAddress& address) const
{
    // In a local-only system every address is local, so all its packets take the queue,
    // unscrambled and in one piece.
    return localOnly_ || address.kind == AddressKind::LocalQueue;
}

void NetworkSystem::writeAddress(PackedData& stream, const NetworkAddress& address)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.writeUInt((address.ip >> shift) & 255u, 8);
    stream.writeUInt(address.port, 16);
}

NetworkAddress NetworkSystem::readAddress(PackedData& stream)
{
    uint32_t ip = 0;
    for (int part = 0; part < 4; ++part)
        ip = (ip << 8) | (stream.readUInt(8) & 255u);
    const int port = int(stream.readUInt(16) & 0xFFFFu);
    NetworkAddress address;
    address.ip = ip;
    setPort(address, port);
    return address;
}

// ---------------------------------------------------------------- sockets and packets

bool NetworkSystem::openSocket(NetworkSocket& socket, bool broadcast)
{
    // In local-only mode this reports success but leaves socket.open false, which is why hasPacket
    // and receivePacket search the queue before they look at that flag.
    if (localOnly_ || socket.open)
        return true;
    // A local-queue address names no address of the operating system.
    if (socket.boundAddress.kind != AddressKind::Inet)
        return false;
    if (!openPlatformSocket(socket, broadcast))
        return false;
    socket.open = true;
    // This only grows here, and closeSocket leaves it alone, so it is an upper bound for the open
    // descriptors and not an exact value.
    if (socket.descriptor + 1 > highestDescriptorPlusOne_)
        highestDescriptorPlusOne_ = socket.descriptor + 1;
    return true;
}

void NetworkSystem::closeSocket(NetworkSocket& socket, bool immediately)
{
    // The wait blocks the calling thread; pass immediately as true where nothing queued needs to
    // get out.
    if (!immediately) {
        if (PlatformSystem* platform = PlatformSystem::instance())
            platform->sleep(closeWaitMs);
    }
    if (!socket.open)
        return;
    closePlatformSocket(socket);
    socket.open = false;
    socket.descriptor = -1;
}

bool NetworkSystem::hasPacket(NetworkSocket& socket)
{
    const int port = getPort(socket.boundAddress);
    // Queue entries are matched by destination port alone, since all of them stay inside this
    // process.
    for (const SavedPackedData* saved : localQueue_)
        if (saved->destinationPort == port)
            return true;
    if (!socket.open || localOnly_)
        return false;
    return isPlatformSocketReadable(socket);
}

void NetworkSystem::receivePacket(NetworkSocket& socket, PackedData& stream, NetworkAddress& sender)
{
    // Both outputs are reset first, so an empty stream tells the caller that no packet came.
    sender = NetworkAddress();
    stream.clear();
    const int port = getPort(socket.boundAddress);
    // sendPacket appends at the back, so the first match is the oldest packet for this port and
    // order is kept.
    for (auto it = localQueue_.begin(); it != localQueue_.end(); ++it) {
        SavedPackedData* saved = *it;
        if (saved->destinationPort != port)
            continue;
        // The copy keeps its bit-packed flag and its exact bit length. The entry
        // is kept with its storage for a later packet.
        stream = saved->packet;
        stream.rewind();
        sender = saved->senderAddress;
        markLoopback(sender);
        // Erasing ends the use of the iterator; the return below keeps the loop from advancing it.
        localQueue_.erase(it);
        if (spareSaved_.count() < maxSpareSaved)
            spareSaved_.push_back(saved);
        else
            delete saved;
        return;
    }
    if (localOnly_ || !socket.open)
        return;
    // Allocated at the first real receive and then kept, so a local-only system never pays for it.
    if (receiveBuffer_.size() < size_t(receiveBufferBytes))
        receiveBuffer_.resize(size_t(receiveBufferBytes));
    const int received = receivePlatformDatagram(socket, receiveBuffer_.data(), receiveBufferBytes - 1, sender);
    // On an error or an empty datagram the sender is cleared again, because the platform call was
    // given it to fill.
    if (received > 0)
        stream.writeBytes(receiveBuffer_.data(), received);
    else
        sender = NetworkAddress();
}

void NetworkSystem::drainSocket(NetworkSocket& socket)
{
    PackedData stream;
    NetworkAddress sender;
    while (hasPacket(socket)) {
        receivePacket(socket, stream, sender);
        // A readable socket that yields nothing (an error waiting) must not hold the loop.
        if (stream.size() == 0)
            break;
    }
}

bool NetworkSystem::sendPacket(const NetworkSocket& socket, const NetworkAddress& destination, PackedData& stream)
{
    const float loss = simulatePacketLoss_.isValid(false) ? simulatePacketLoss_.getFloat() : 0.0f;
    // With loss at zero no random number is drawn. A dropped packet is reported as sent, as a real
    // loss on the way would be, and it does not reach the byte statistics.
    if (loss > 0.0f && loss > Random::getFloat(1.0f, 0)) {
        logPrint("Packet dropped (testing)\n");
        return true;
    }
    if (stream.size() == 0)
        return false;
    const bool duplicate = simulateDuplicateMessages_.isValid(false) && simulateDuplicateMessages_.getBool();
    const int port = getPort(destination);
    int result;
    if (isLocalAddress(destination)) {
        const int copies = duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            SavedPackedData* saved = nullptr;
            // An entry used before is taken in preference to a new one; its packet, port and
            // sender are all overwritten below.
            if (spareSaved_.empty()) {
                saved = new SavedPackedData();
            } else {
                saved = spareSaved_.back();
                spareSaved_.pop_back();
            }
            saved->packet = stream;
            saved->destinationPort = port;
            // The receiver sees the sending socket's bound address as the sender and can answer to
            // it through the queue.
            saved->senderAddress = socket.boundAddress;
            localQueue_.push_back(saved);
        }
        result = stream.size();
    } else {
        result = sendPlatformDatagram(socket, destination, stream.getData(), stream.size());
        // When a packet is doubled, the result of the second send decides.
        if (duplicate)
            result = sendPlatformDatagram(socket, destination, stream.getData(), stream.size());
    }
    if (result == -1) {
        logPrint("Failed to send network message");
        return false;
    }
    if (printMessageLengths_.isValid(false) && printMessageLengths_.getBool()) {
        const char* format = nullptr;
        if (port == NetworkPort::server)
            format = "c2s %d to %s\n";
        else if (port == NetworkPort::client)
            format = "s2c %d to %s\n";
        else if (port == NetworkPort::masterServerClient)
            format = "2msc %d to %s\n";
        else if (port == NetworkPort::masterServer)
            format = "2ms %d to %s\n";
        if (format)
            logPrint(format, stream.size(), getAddressText(destination).c_str());
    }
    // Reached only after a successful send; a doubled packet counts once.
    updateByteStatistics(stream.size(), port);
    return true;
}

// ---------------------------------------------------------------- the envelope

bool NetworkSystem::needsFragmenting(const NetworkAddress& address, const PackedData& stream) const
{
    // A message of exactly maxUnfragmentedBytes still goes whole. The queue copies a stream of any
    // length, so local messages are not split.
    return !isLocalAddress(address) && stream.size() > maxUnfragmentedBytes;
}

bool NetworkSystem::sendFragmented(const NetworkSocket& socket, const NetworkAddress& address, PackedData& stream)
{
    const int total = stream.size();
    if (total > maxFragmentedBytes) {
        logPrint("Network message of %d bytes is too long to send (at most %d)\n", total, maxFragmentedBytes);
        return false;
    }
    bool result = true;
    int offset = 0;
    // The last piece is shorter than a full one; a message of whole pieces
    // gets an empty one at its end, or the receiver would wait for ever.
    for (;;) {
        // Were the limit 1000, a message of 2500 bytes would go as pieces of 1000, 1000 and 500,
        // and one of 2000 as 1000, 1000 and 0. The piece below the limit marks the end.
        const int piece = total - offset >= maxUnfragmentedBytes ? maxUnfragmentedBytes : total - offset;
        PackedData fragment;
        fragment.setBitPacked(true);
        fragment.writeUInt(uint32_t(fragmentMessageType), 8);
        // All pieces of a message carry the same counter value and their own offset, which tell
        // the receiver what belongs together and where. The counter moves on only after the last
        // piece.
        fragment.writeInt(messageCounter_, 16);
        fragment.writeInt(offset, 16);
        fragment.writeInt(piece, 16);
        if (piece > 0)
            fragment.append(stream, offset, offset + piece - 1);
        // A failed piece does not stop the rest, but the whole message is then reported as failed.
        if (!sendPacket(socket, address, fragment))
            result = false;
        offset += piece;
        if (piece < maxUnfragmentedBytes)
            break;
    }
    ++messageCounter_;
    return result;
}

bool NetworkSystem::isScrambledType(int messageType, const NetworkAddress& address) const
{
    return !isLocalAddress(address) && !isNeverScrambled(messageType);
}

bool NetworkSystem::carriesCheck(int messageType)
{
    // The receiver must call takeCheck for exactly these types. Unlike scrambling, the check does
    // not depend on the address, so messages through the local queue carry it too.
    return messageType == int(NetworkMessageType::ServerUpdate) || messageType == int(NetworkMessageType::LobbyUpdate);
}

namespace {

uint32_t checkOf(const uint8_t* bytes, int count)
{
    // The inner call gives zlib's starting value, the outer one runs it over the bytes.
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, uInt(count)));
}

}  // namespace

void NetworkSystem::appendCheck(PackedData& stream)
{
    PackedData scratch;
    appendCheck(stream, scratch);
}

void NetworkSystem::appendCheck(PackedData& stream, PackedData& scratch)
{
    const uint32_t check = checkOf(stream.getData(), stream.size());
    // Lowest byte first, whatever the machine's own order: 0x12345678 is sent as 78 56 34 12.
    // takeCheck puts it together the same way.
    const uint8_t tail[4] = {uint8_t(check), uint8_t(check >> 8), uint8_t(check >> 16), uint8_t(check >> 24)};
    // Built as a new stream would be: the packet numbers are the only state it carries over.
    PackedData& sealed = scratch;
    // The scratch must not be the stream itself, or this would wipe the bytes that are copied
    // next.
    sealed.clear();
    sealed.writeBytes(stream.getData(), stream.size());
    sealed.writeBytes(tail, 4);
    sealed.setPacketNumber(stream.getPacketNumber());
    sealed.setAcknowledgedPacketNumber(stream.getAcknowledgedPacketNumber());
    // The copy would free the stream's object, which a kept update stream
    // records its next message into: it stays, emptied.
    PackedDataObject* object = stream.detachObject();
    stream = sealed;
    stream.attachObject(object);
}

bool NetworkSystem::takeCheck(PackedData& stream)
{
    PackedData scratch;
    return takeCheck(stream, scratch);
}

bool NetworkSystem::takeCheck(PackedData& stream, PackedData& scratch)
{
    // At least one byte must remain before the four of the check, so a stream under five bytes is
    // refused.
    const int size = stream.size() - 4;
    if (size < 1)
        return false;
    const uint8_t* tail = stream.getData() + size;
    const uint32_t check = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 |
                           uint32_t(tail[3]) << 24;
    // On a mismatch the stream is left untouched; only a good one is replaced by its body.
    if (check != checkOf(stream.getData(), size))
        return false;
    // Built as a new stream would be, packet numbers unset.
    PackedData& body = scratch;
    body.clear();
    body.setPacketNumber(-1);
    body.setAcknowledgedPacketNumber(-1);
    body.writeBytes(stream.getData(), size);
    body.rewind();
    body.setBitPacked(true);
    // Skips the message type, so the caller goes on reading at the first field behind it.
    body.readUInt(8);
    stream = body;
    return true;
}

bool NetworkSystem::sendMessage(const NetworkSocket& socket, const NetworkAddress& destination, PackedData& stream,
                                uint32_t key)
{
    if (stream.size() == 0)
        return false;
    // The type has to be read while the bytes are still plain; it decides both the check and the
    // scrambling.
    const int messageType = stream.getData()[0];
    // The check comes before the scrambling and covers the plain bytes, so the receiver must
    // unscramble before it verifies. Both steps change the caller's stream, so it cannot simply be
    // passed in again for a second send.
    if (carriesCheck(messageType))
        appendCheck(stream, sealScratch_);
    if (isScrambledType(messageType, destination))
        stream.scramble(key, 8);
    if (needsFragmenting(destination, stream))
        return sendFragmented(socket, destination, stream);
    return sendPacket(socket, destination, stream);
}

// ---------------------------------------------------------------- logging and statistics

void NetworkSystem::checkSequence(const NetworkAddress& sender, int received, int last)
{
    if (!printPacketLoss_.isValid(false) || !printPacketLoss_.getBool())
        return;
    const String from = getAddressText(sender);
    if (received < last) {
        logPrint("Out of order packet - %d (%s)\n", received, from.c_str());
        return;
    }
    // The numbers come from the peer: a wide gap gets a few lines and a count, not one line per number.
    const int64_t missing = int64_t(received) - int64_t(last) - 1;
    int64_t listed = 0;
    // Stops one line short of maxSequenceLines and leaves that line for the rest. Were the limit
    // 5, last 10 and received 20 would list 11 to 14 and then report 5 more up to 19; with
    // received 16, the last line would name 15 itself.
    for (int64_t number = int64_t(last) + 1; number < received && listed < maxSequenceLines - 1; ++number, ++listed)
        logPrint("Lost packet - %d (%s)\n", int(number), from.c_str());
    if (missing > listed) {
        if (missing - listed == 1)
            logPrint("Lost packet - %d (%s)\n", received - 1, from.c_str());
        else
            logPrint("Lost packets - %lld more up to %d (%s)\n", (long long)(missing - listed), received - 1,
                     from.c_str());
    }
}

void NetworkSystem::getByteRates(float& toServer, float& toClient) const
{
    // These are the rates of the last finished period. They are renewed only by a send, so they
    // stand still while nothing goes out.
    toServer = serverBytesPerSecond_;
    toClient = clientBytesPerSecond_;
}

void NetworkSystem::updateByteStatistics(int bytes, int destinationPort)
{
    if (TimerSystem* timer = TimerSystem::instance()) {
        const double now = secondsOf(timer->getRunningTime());
        const double elapsed = now - lastStatisticsRoll_;
        // A period ends with the first packet sent more than a second after the last roll, so the
        // sum is divided by the real length: 3000 bytes in 1.5 seconds give 2000 a second.
        if (elapsed > 1.0) {
            serverBytesPerSecond_ = float(double(serverBytesSinceRoll_) / elapsed);
            clientBytesPerSecond_ = float(double(clientBytesSinceRoll_) / elapsed);
            lastStatisticsRoll_ = now;
            serverBytesSinceRoll_ = 0;
            clientBytesSinceRoll_ = 0;
        }
    }
    // Added after the roll, so the packet that ends a period counts towards the next one. Bytes to
    // other ports are in neither rate.
    if (destinationPort == NetworkPort::server)
        serverBytesSinceRoll_ += bytes;
    else if (destinationPort == NetworkPort::client)
        clientBytesSinceRoll_ += bytes;
}
