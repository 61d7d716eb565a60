#pragma once
// A definition database built from text for the duration of one test, with
// the singletons the game rules need. createRules loads every definition as
// start-up would; the text must not hold its own "GameSystem" entry.

#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"

namespace quellmoor_test {

class RulesTestDatabase {
public:
    // The least "GameSystem" that lets the rules load: the right version and
    // level sizes that divide.
    static constexpr const char* gameSystem = R"(
GameSystem
{
    Version "1.025"
    TileSize 1
    GridSize 1
    LevelTileWidth 4
    LevelTileHeight 4
    BlockTileWidth 2
    BlockTileHeight 2
}
)";

    explicit RulesTestDatabase(const std::string& definitions)
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        const std::string text = std::string(gameSystem) + definitions;
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, text.data(), int(text.size()));
        GameRules::setupEnumNames();
    }
    ~RulesTestDatabase()
    {
        stopServerServices();
        GameRules::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
    RulesTestDatabase(const RulesTestDatabase&) = delete;
    RulesTestDatabase& operator=(const RulesTestDatabase&) = delete;

    static void createRules() { startServerServices(ServerServiceOptions::rulesOnly()); }
    static DatabaseEntry* entry(const char* name) { return Database::instance()->getEntry(name); }
};

}  // namespace quellmoor_test
