#pragma once
// The process-wide network service. This is its least base so far: the
// singleton's life, the network user variables, the socket record and the
// local packet queue, with the platform's part behind three virtual
// operations. The transport (opening, polling, sending and receiving) grows
// here with the network layer.

#include <netinet/in.h>

#include "foundation/Containers.h"
#include "foundation/PackedData.h"
#include "foundation/UserVarSystem.h"

// One endpoint's socket, owned by that endpoint.
struct NetworkSocket {
    int descriptor = -1;
    sockaddr_in boundAddress {};
    bool open = false;
};

// One packet waiting in the local queue (both ends in this process).
struct SavedPackedData {
    PackedData packet;
    int destinationPort = 0;
    sockaddr_in senderAddress {};
};

class NetworkSystem {
public:
    NetworkSystem() = default;
    // Deletes the packets left in the local queue.
    virtual ~NetworkSystem();
    NetworkSystem(const NetworkSystem&) = delete;
    NetworkSystem& operator=(const NetworkSystem&) = delete;

    // Starts and stops the platform's socket library.
    virtual bool initPlatform() = 0;
    virtual void shutdownPlatform() = 0;
    // Shuts the descriptor down both ways and closes it.
    virtual void closePlatformSocket(NetworkSocket& socket) = 0;

    static NetworkSystem* instance() { return instance_; }
    // Deletes any earlier instance and installs this one.
    static void setInstance(NetworkSystem* system);
    // Stops the platform part when it was started, then deletes the instance.
    static void destroyInstance();

    // Binds n_simulatePacketLoss, n_simulateDuplicateMessages,
    // n_printMessageLengths, n_printPacketLoss, PortServer, PortClient and PortMSClient.
    void registerUserVars();

    // Unless immediately, waits 100 ms first so that queued packets can
    // leave; then closes the socket when it is open.
    void closeSocket(NetworkSocket& socket, bool immediately);

    bool isReady() const { return ready_; }
    bool isPlatformStarted() const { return platformStarted_; }
    bool isLocalOnly() const { return localOnly_; }
    int getLocalQueueSize() const { return int(localQueue_.size()); }

protected:
    bool ready_ = false;
    bool platformStarted_ = false;
    // While set no socket is made and every packet goes through the local queue.
    bool localOnly_ = true;
    int highestDescriptorPlusOne_ = 0;
    LinkedList<SavedPackedData*> localQueue_;
    UserVarHandle simulatePacketLoss_;
    UserVarHandle simulateDuplicateMessages_;
    UserVarHandle printMessageLengths_;
    UserVarHandle printPacketLoss_;
    UserVarHandle portServer_;
    UserVarHandle portClient_;
    UserVarHandle portMsClient_;

private:
    static NetworkSystem* instance_;
};
