#include "net/NetworkSystem.h"

#include "platform/PlatformSystem.h"

NetworkSystem* NetworkSystem::instance_ = nullptr;

namespace {

// Time given to packets still queued in the socket before it closes.
constexpr int closeWaitMs = 100;

}

NetworkSystem::~NetworkSystem()
{
    localQueue_.deleteMembers();
}

void NetworkSystem::setInstance(NetworkSystem* system)
{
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
    if (instance_->platformStarted_) {
        instance_->shutdownPlatform();
        instance_->platformStarted_ = false;
    }
    delete instance_;
    instance_ = nullptr;
}

void NetworkSystem::registerUserVars()
{
    simulatePacketLoss_.bind("n_simulatePacketLoss", "0.0");
    simulateDuplicateMessages_.bind("n_simulateDuplicateMessages", "0");
    printMessageLengths_.bind("n_printMessageLengths", "0");
    printPacketLoss_.bind("n_printPacketLoss", "0");
    portServer_.bind("PortServer", "26504");
    portClient_.bind("PortClient", "26503");
    portMsClient_.bind("PortMSClient", "26505");
}

void NetworkSystem::closeSocket(NetworkSocket& socket, bool immediately)
{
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
