// The system factory: the only place that names this platform's classes.

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/DebugSystem.h"
#include "foundation/EventSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/MemorySystem.h"
#include "foundation/NameGenerator.h"
#include "foundation/Profiler.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "foundation/VirtualKeySystem.h"
#include "net/NetworkSystem.h"
#include "platform/InputSystem.h"
#include "platform/StartUp.h"
#include "platform/SystemInfo.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxNetworkSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LinuxTimerSystem.h"
#include "platform/linux/SdlGraphicsSystem.h"
#include "platform/linux/SdlInputSystem.h"
#include "render/EffectSystem.h"
#include "render/GraphicsSystem.h"
#include "render/model/ModelProcessors.h"
#include "sound/MoviePlayer.h"
#include "sound/SoundSystem.h"

// Puts the systems in place in dependency order, so a new one belongs after those it uses while
// being set up. The platform system comes first of the platform's own classes because the file
// system asks it whether the expansion is present, and takes a missing one as yes.
void createSystems()
{
    MemorySystem::create();
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    FileSystem::install(new LinuxFileSystem(), "Assets");
    // Until this system exists and is initialised, a fatal error bypasses the console and is
    // appended to log.txt through the file system, which is why that is installed earlier.
    DebugSystem::create();
    LogSystemBase::install(new LogSystem());
    LocSystem::create();
    ClassInfoRegistry::create();
    EventSystem::create();
    CommandSystem::create();
    VirtualKeySystem::create();
    // Installing the user variables reads the configuration files at once.
    UserVarSystemBase::install(new UserVarSystem());
    TimerSystem::setInstance(new LinuxTimerSystem());
    Profiler::create();
    ColorSystem::create();
    NameGenerator::create();
    Random::create();
    ResourceManager::create();
    // A fatal error raised before this point finds no graphics system and counts the display as
    // not full screen, so the alert can still be shown.
    GraphicsSystem::setInstance(new SdlGraphicsSystem());
    createModelProcessors();
    EffectSystem::create();
    SoundSystem::create();
    MoviePlayer::create();
    Database::create();
    SystemInfo::setInstance(new LinuxSystemInfo());
    InputSystem::setInstance(new SdlInputSystem());
    NetworkSystem::setInstance(new LinuxNetworkSystem());
}
