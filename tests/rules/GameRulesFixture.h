#pragma once
// A definition database made from text for one test, with the singletons the
// game rules read; the game rules are destroyed with it.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "tests/game/QuietGame.h"

namespace quellmoor_test {

class GameRulesFixture : public ::testing::Test {
protected:
    // The version and the level sizes that loading needs.
    static constexpr const char* basicKeys =
        "    Version \"1.025\"\n    TileSize 4\n    GridSize 1\n    LevelTileWidth 8\n    LevelTileHeight 8\n"
        "    BlockTileWidth 4\n    BlockTileHeight 4\n";

    static std::string gameSystem(const std::string& keys) { return "GameSystem\n{\n" + keys + "}\n"; }

    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        GameRules::setupEnumNames();
    }
    void TearDown() override
    {
        stopServerServices();
        if (ownsGameBases) {
            EventSystem::destroy();
            ClassInfoRegistry::destroy();
        }
        GameRules::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    // companion -1: none; else the sub-database that takes run-time entries.
    static void load(const std::string& text, int index = 0, int companion = -1, const char* name = "test.gdb")
    {
        Database::instance()->loadSubDatabaseText(name, index, companion, text.data(), int(text.size()));
    }
    // The rules over the loaded text, with the game that every entity leans
    // on while a server runs (it stands on no world of levels).
    void startQuietGame()
    {
        ownsGameBases = true;
        startQuietGameServices();
    }

    static DatabaseEntry* entry(const char* name) { return Database::instance()->getEntry(name); }
    static GameRules& rules() { return *GameRules::instance(); }

    bool ownsGameBases = false;
};

}  // namespace quellmoor_test
