#pragma once
// The services models and effects load with, over one asset folder and with
// no display: the log, the platform, the file system, commands, user
// variables, colours, random numbers, the enum names, the resource manager
// and the model processors. Plain C++, so that benchmarks can share it.

#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LogSystem.h"
#include "foundation/Random.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "render/model/ModelProcessors.h"
#include "rules/GameRules.h"
#include "tests/foundation/AssetFileSystem.h"

namespace quellmoor_test {

// A log that keeps nothing, for runs whose output would only be noise.
class QuietLog : public LogSystemBase {
public:
    void print(const String&) override {}
    void printDeveloper(const String&) override {}
    void printWarning(const String&) override {}
    void printError(const String&) override {}
};

// The log is installed as it is and deleted by stopModelSystems. A caller
// that makes and ends its own resource managers (one per run) starts without.
// The processors are made, not registered: the caller registers the kinds it loads.
inline void startModelSystems(LogSystemBase* log, const std::string& assets, bool withResourceManager = true)
{
    LogSystemBase::install(log);
    PlatformSystem::setInstance(new LinuxPlatformSystem());
    installAssetFileSystem(assets);
    CommandSystem::create();
    UserVarSystemBase::install(new UserVarSystemBase());
    ColorSystem::create();
    Random::create();
    GameRules::setupEnumNames();
    if (withResourceManager) {
        ResourceManager::create();
        ResourceManager::instance()->init();
    }
    createModelProcessors();
}

// The resource manager goes first, while the processors it loads with stand.
inline void stopModelSystems()
{
    ResourceManager::destroy();
    destroyModelProcessors();
    Random::destroy();
    ColorSystem::destroy();
    UserVarSystemBase::destroy();
    CommandSystem::destroy();
    FileSystem::destroy();
    PlatformSystem::destroyInstance();
    LogSystemBase::destroy();
}

}  // namespace quellmoor_test
