#include "platform/linux/LinuxPlatformSystem.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/DebugSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "platform/linux/WindowShell.h"
#include "render/GraphicsSystem.h"

void LinuxPlatformSystem::sleep(int ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec remaining{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {}
}

void LinuxPlatformSystem::minimize()
{
    WindowShell::minimizeApplication();
}

bool LinuxPlatformSystem::hasDisplay()
{
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void LinuxPlatformSystem::fatalError(const String& message)
{
    // Said three ways: whoever started the program from a shell sees stderr,
    // the log keeps it, and a desktop user gets the alert.
    fprintf(stderr, "Critical Error: %s\n", message.c_str());
    DebugSystem* debug = DebugSystem::instance();
    if (debug && debug->isInitialised()) {
        logError("Critical Error: %s\n", message.c_str());
    } else if (FileSystem* files = FileSystem::instance()) {
        // Too early for the console: put the line straight into the log.
        if (GenericFile* log = files->openForAppendText("log.txt", DirWritableUser)) {
            files->writeString(log, formatString("Critical Error: %s\n", message.c_str()));
            files->closeFile(log);
        }
    }
    // A full-screen display would hide the alert behind the game.
    GraphicsSystem* graphics = GraphicsSystem::instance();
    if (hasDisplay() && !(graphics && graphics->isFullScreen()))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Critical Error", message.c_str(), nullptr);
    // exit() flushes and closes the log file.
    exit(1);
}

namespace {

struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

void* runThread(void* raw)
{
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.function(start.argument);
    return nullptr;
}

}

LinuxPlatformSystem::~LinuxPlatformSystem()
{
    std::lock_guard<std::mutex> hold(threadsLock_);
    for (ThreadId thread : joinable_)
        pthread_detach(pthread_t(thread));
    joinable_.clear();
}

bool LinuxPlatformSystem::createThread(ThreadFunction function, void* /*unused*/, void* argument)
{
    auto* start = new ThreadStart{function, argument};
    pthread_t thread;
    // Kept joinable: a thread that has only said it is done may still be
    // running its exit path while the process shuts down around it.
    std::lock_guard<std::mutex> hold(threadsLock_);
    if (pthread_create(&thread, nullptr, runThread, start) != 0) {
        delete start;
        return false;
    }
    joinable_.push_back(ThreadId(thread));
    return true;
}

bool LinuxPlatformSystem::joinThread(ThreadId thread)
{
    {
        // Joining an id that is not a joinable thread is undefined; the
        // list is what makes the call safe.
        std::lock_guard<std::mutex> hold(threadsLock_);
        if (pthread_equal(pthread_t(thread), pthread_self()))
            return false;
        auto found = std::find(joinable_.begin(), joinable_.end(), thread);
        if (found == joinable_.end())
            return false;
        joinable_.erase(found);
    }
    const int error = pthread_join(pthread_t(thread), nullptr);
    if (error != 0)
        logWarning("Could not join a thread: %s\n", strerror(error));
    return error == 0;
}

void LinuxPlatformSystem::exitThread()
{
    pthread_exit(nullptr);
}

ThreadId LinuxPlatformSystem::getCurrentThreadId()
{
    return ThreadId(pthread_self());
}

bool LinuxPlatformSystem::copyToClipboard(void* /*window*/, const String& text, bool /*html*/)
{
    // SDL keeps one text flavour; html text goes on the clipboard as it is.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        logWarning("Clipboard unavailable: no display\n");
        return false;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}
