#include "platform/linux/LinuxNetworkSystem.h"

#include <sys/socket.h>
#include <unistd.h>

void LinuxNetworkSystem::closePlatformSocket(NetworkSocket& socket)
{
    if (socket.descriptor < 0)
        return;
    // Shutting down first wakes a peer or a thread still waiting on the socket.
    shutdown(socket.descriptor, SHUT_RDWR);
    close(socket.descriptor);
}
