/*
 * Carries datagrams over IPv4 UDP sockets and looks up host names for the network system. Opening
 * a socket stores its descriptor in the NetworkSocket, and closing, polling, receiving and sending
 * all work on that descriptor, treating a negative one as not open. Addresses are kept in host
 * byte order outside and turned to network order and back by two helpers at the socket calls.
 * Failures come back as false, -1 or an empty string, without the reason.
 */
#include "platform/linux/LinuxNetworkSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Port and address must both be swapped to network order: port 80 (0x0050) goes out as bytes 00
// 50, and ip 0x7F000001 as 127.0.0.1.
sockaddr_in toSocketAddress(const NetworkAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.port);
    result.sin_addr.s_addr = htonl(address.ip);
    return result;
}

NetworkAddress fromSocketAddress(const sockaddr_in& address)
{
    NetworkAddress result;
    result.ip = ntohl(address.sin_addr.s_addr);
    result.port = ntohs(address.sin_port);
    result.kind = AddressKind::Inet;
    return result;
}

}

void LinuxNetworkSystem::closePlatformSocket(NetworkSocket& socket)
{
    if (socket.descriptor < 0)
        return;
    // Shutting down first wakes a peer or a thread still waiting on the socket.
    shutdown(socket.descriptor, SHUT_RDWR);
    close(socket.descriptor);
}

bool LinuxNetworkSystem::openPlatformSocket(NetworkSocket& socket, bool broadcast)
{
    // The frame never waits on the network: the socket does not block.
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0)
        return false;
    int enable = 1;
    // The system refuses sends to a broadcast address unless this option is set.
    if (broadcast && setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &enable, sizeof(enable)) != 0) {
        close(descriptor);
        return false;
    }
    sockaddr_in bound = toSocketAddress(socket.boundAddress);
    // The descriptor is still held only by the local variable here, so each failure must close it
    // or it leaks.
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0) {
        close(descriptor);
        return false;
    }
    // Port 0 lets the system choose; the endpoint learns which.
    socklen_t length = sizeof(bound);
    // A failure here is tolerated: the socket is bound and usable, and the endpoint keeps the port
    // it asked for.
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        socket.boundAddress.port = ntohs(bound.sin_port);
    socket.descriptor = descriptor;
    return true;
}

bool LinuxNetworkSystem::isPlatformSocketReadable(const NetworkSocket& socket)
{
    if (socket.descriptor < 0)
        return false;
    // A zero timeout makes this a check, not a wait. POLLERR counts as readable so that the caller
    // goes on to receive, which collects the pending error and clears it.
    pollfd waiting{socket.descriptor, POLLIN, 0};
    int ready;
    do
        ready = poll(&waiting, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (waiting.revents & (POLLIN | POLLERR)) != 0;
}

// Returns the datagram's size, where 0 is a valid empty datagram, or -1 when nothing is waiting or
// the call fails. A datagram longer than capacity is cut to fit and its rest is lost. The sender
// is written only on success.
int LinuxNetworkSystem::receivePlatformDatagram(const NetworkSocket& socket, uint8_t* buffer, int capacity,
                                                NetworkAddress& sender)
{
    if (socket.descriptor < 0 || capacity <= 0)
        return -1;
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    ssize_t received;
    do
        received = recvfrom(socket.descriptor, buffer, size_t(capacity), 0, reinterpret_cast<sockaddr*>(&from),
                            &length);
    while (received < 0 && errno == EINTR);
    if (received < 0 || length < socklen_t(sizeof(from)) || from.sin_family != AF_INET)
        return -1;
    sender = fromSocketAddress(from);
    return int(received);
}

int LinuxNetworkSystem::sendPlatformDatagram(const NetworkSocket& socket, const NetworkAddress& destination,
                                             const uint8_t* data, int size)
{
    if (socket.descriptor < 0 || destination.kind != AddressKind::Inet)
        return -1;
    const sockaddr_in to = toSocketAddress(destination);
    // Only an interrupted call is repeated; a full send buffer gives -1 at once, since the socket
    // does not block.
    ssize_t sent;
    do
        sent = sendto(socket.descriptor, data, size_t(size), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    while (sent < 0 && errno == EINTR);
    return sent < 0 ? -1 : int(sent);
}

String LinuxNetworkSystem::getPlatformHostName()
{
    char name[1024] = {};
    // The last byte is held back and stays zero, so a name that fills the buffer is still
    // terminated.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return String();
    return String(name);
}

// Gives the first IPv4 address as dotted text, or an empty string. The lookup may ask a name
// server and block the calling thread meanwhile.
String LinuxNetworkSystem::resolvePlatformHostAddress(const String& hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the same address from being listed once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (hostName.empty() || getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || !found)
        return String();
    String text;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr)
            continue;
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof(buffer)))
            text = buffer;
        break;
    }
    freeaddrinfo(found);
    return text;
}
