/*
 * Brings up the file, command, variable and localisation singletons for one test and takes them
 * down in reverse order when the harness leaves scope. The accessors look the instances up on each
 * call, so two harnesses must not be alive at once: the first to go would take away what the other
 * still uses.
 */
#pragma once
// The systems the localisation tests need, set up over one asset folder with
// no override or expansion folders, and the localisation object initialised.

#include <string>

#include "foundation/CommandSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/LocSystem.h"
#include "foundation/UserVarSystem.h"
#include "platform/linux/LinuxFileSystem.h"
#include "tests/TestPaths.h"

namespace loctest {

const std::string fixtures = std::string(quellmoor_test::fixturesDir()) + "/loc";

class LocHarness {
public:
    explicit LocHarness(const std::string& assets, bool initialise = true)
    {
        FileSystem::install(new LinuxFileSystem(), "Assets");
        FileSystem* files = FileSystem::instance();
        for (int kind : {DirExpansionAssets, DirUserWritableAssets, DirSharedWritableAssets, DirFurtherAssets})
            files->setDirectory(kind, String());
        files->setDirectory(DirAssets, assets);
        CommandSystem::create();
        UserVarSystemBase::install(new UserVarSystemBase());
        LocSystem::create();
        // A test that still has archives to mount or folders to set passes false and calls
        // registerCommands itself once they are in place.
        if (initialise)
            LocSystem::instance()->registerCommands();
    }
    ~LocHarness()
    {
        LocSystem::destroy();
        UserVarSystemBase::destroy();
        CommandSystem::destroy();
        FileSystem::destroy();
    }
    LocHarness(const LocHarness&) = delete;
    LocHarness& operator=(const LocHarness&) = delete;

    LocSystem* loc() const { return LocSystem::instance(); }
    void set(const char* name, const char* value) { UserVarSystemBase::instance()->setString(name, value); }
    String get(const char* name) const { return UserVarSystemBase::instance()->getString(name); }

    std::string translate(const String& text) const
    {
        // The wide call is the one under test; its result is narrowed so that tests can compare it
        // with plain literals.
        UCString wide;
        loc()->translate(text, wide);
        String narrow;
        narrow.setFromUCString(wide);
        return narrow;
    }
};

}
