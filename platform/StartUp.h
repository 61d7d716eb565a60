#pragma once
// The program's spine: the fixed orders of creation, initialisation and
// shut-down, the top-level commands and one frame.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"

struct AdventureSettings;

// Shared by start-up and the frame: the frame clock in milliseconds.
struct FrameClock {
    uint32_t previousMs = 0;
    uint32_t currentMs = 0;
    uint32_t deltaMs = 0;
};

FrameClock& frameClock();
bool isRunning();
void setRunning(bool running);

void startUp(void* windowContext, void* displayContext);
// The system factory: the one place that names the platform's classes.
void createSystems();
void initSystems();
void shutDown(bool saveGame);
// Saves the world of the running game under the local player's name.
void saveRunningGame();
// The name the local player's character and world files are saved under.
String localPlayerName();
// Whether a saved world of that player's name exists in the user folder.
bool hasSavedWorld(const String& name);
void onFrameTimer();
void runFrame();
// Milliseconds the frame sleeps at its end.
int getFrameSleepMs();

// The top-level commands, reachable for the tests.
void commandQuit(const Array<String>& args);
void commandStart(const Array<String>& args);
void commandResumeGame(const Array<String>& args);
void commandTryAutoStart(const Array<String>& args);
// The new world the set-up menus chose, over the defaults given; false when the
// chosen world is none of the adventures.
bool readNewWorldSettings(AdventureSettings& settings);
