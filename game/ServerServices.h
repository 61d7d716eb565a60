#pragma once
// The one start-up of the server's services: the game rules (and the world
// grid they size), the world of levels with its area loader, the ground
// shaders' keywords, the path finder, the game (with combat), the spawn
// system and the listener classes' set-up. The program, every test fixture and
// every benchmark start them here, in the order they lean on one another,
// and stop them in the reverse order.
//
// The foundation services they stand on (platform, colours, the loaded
// definition database, commands, events and the class registry, files and
// resources) are the caller's: the program makes them with the rest of its
// systems, a fixture with its own doubles.

#include <functional>

class WorldAccess;

struct ServerServiceOptions {
    // What a caller leaves out. The rules are always started; a fixture that
    // stands in its own world for the levels leaves out the World and gives
    // the game its stand-in with setWorld.
    bool world = true;
    // The world grid sized from the rules' level sizes (a global that a
    // fixture of definitions alone leaves at its defaults).
    bool worldGrid = true;
    // The area files' resource loader and the shader keywords: they read the
    // resource manager and the file system.
    bool worldFiles = true;
    bool pathFinder = true;
    bool game = true;
    bool spawnSystem = true;
    // Reads the combat entry once more after the rest, which also leaves the
    // combat effects' variable unread (off): what the tests and benchmarks
    // that read the lines to the clients count on.
    bool combatEffectsOff = false;
    // The console commands of the services (a fixture without a command
    // system leaves them out).
    bool commands = false;

    // Steps of the caller's own between two of the services: after the rules
    // (the program opens its window there: the version is known and the
    // world grid sized) and before the game (the program readies its input
    // and its frame clock there).
    std::function<void()> afterRules;
    std::function<void()> beforeGame;

    // The rules alone: what the fixtures of definitions read.
    static ServerServiceOptions rulesOnly()
    {
        ServerServiceOptions options;
        options.world = false;
        options.worldGrid = false;
        options.worldFiles = false;
        options.pathFinder = false;
        options.game = false;
        options.spawnSystem = false;
        return options;
    }
};

// Starts the services the options name, in dependency order. Only one set
// runs at a time.
void startServerServices(const ServerServiceOptions& options = ServerServiceOptions());

// Stops what startServerServices started, in the reverse order; nothing when
// nothing runs.
void stopServerServices();

// Whether a set of server services is running.
bool serverServicesRunning();
