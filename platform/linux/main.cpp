// Program entry on Linux: a plain loop that pumps the platform's events and
// runs one frame at a time until quit is asked.
//
// Every argument that begins with "+" is a console line run once start-up is
// done (quellmoor +"help quit" +quit); arguments without a "+" belong to the
// line before them.

#include <SDL.h>

#include <cstdio>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/LogSystem.h"
#include "platform/PlatformSystem.h"
#include "platform/StartUp.h"
#include "platform/linux/LeakSuppressions.h"
#include "platform/linux/WindowShell.h"

#if defined(QM_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

QM_LEAK_SUPPRESSIONS

namespace {

Array<String> collectLines(int argc, char** argv)
{
    Array<String> lines;
    for (int i = 1; i < argc; ++i) {
        String word = argv[i];
        if (!word.empty() && word[0] == '+') {
            lines.push_back(word.substringFrom(1));
        } else if (!lines.empty()) {
            Array<String> args;
            args.push_back(word);
            String quoted;
            // Quote the word the way the command splitter reads it back.
            CommandSystem::buildCommandLine("", args, quoted);
            lines.back() += quoted;
        } else {
            fprintf(stderr, "Ignoring argument \"%s\": console lines begin with +\n", word.c_str());
        }
    }
    return lines;
}

// While the command line's own lines run, their answers reach the terminal
// as well as the console and log.txt.
class TerminalEchoLog : public LogSystem {
public:
    void print(const String& text) override
    {
        LogSystem::print(text);
        echo(text);
    }
    void printDeveloper(const String& text) override
    {
        LogSystem::printDeveloper(text);
        echo(text);
    }
    void printWarning(const String& text) override
    {
        LogSystem::printWarning(text);
        echo(text);
    }
    void printError(const String& text) override
    {
        LogSystem::printError(text);
        echo(text);
    }

private:
    static void echo(const String& text)
    {
        String plain = text;
        stripTextCodes(plain);
        fputs(plain.c_str(), stdout);
        fflush(stdout);
    }
};

void runCommandLineLines(const Array<String>& lines)
{
    if (lines.empty())
        return;
    LogSystemBase::install(new TerminalEchoLog());
    for (const String& line : lines) {
        // A quit the system asks for (SIGTERM, SIGINT) waits for no more than the line running.
        if (SDL_QuitRequested()) {
            PlatformSystem::instance()->quit();
            break;
        }
        // The same road as a line typed in the console, with the program's trust.
        CommandSystem::instance()->executeConsoleLine(line, CommandOrigin::Program);
    }
    LogSystemBase::install(new LogSystem());
}

}

int main(int argc, char** argv)
{
    // Events first; the window opens with the graphics system. SDL turns
    // SIGINT and SIGTERM into quit events, so an interrupt shuts down cleanly.
    SDL_Init(SDL_INIT_EVENTS);
    Array<String> lines = collectLines(argc, argv);

    startUp(nullptr, nullptr);
    runCommandLineLines(lines);

    while (isRunning() && !PlatformSystem::instance()->quitRequested()) {
        WindowShell::pumpEvents();
        if (PlatformSystem::instance()->quitRequested())
            break;
        onFrameTimer();
    }

    shutDown(true);
#if defined(QM_ADDRESS_SANITIZER)
    // Everything of ours is freed by now. The leak check runs before the
    // window system unloads its libraries: scanning the thread-local blocks
    // of libraries already unloaded has crashed the checker itself at exit.
    __lsan_do_leak_check();
#endif
    SDL_Quit();
    return 0;
}
