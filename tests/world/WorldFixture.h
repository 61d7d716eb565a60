#pragma once
// A world over a definition database made for one test: either the starter
// content or a small text of its own. Game rules, the world grid and the
// World are made from it and destroyed with the fixture.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Geometry.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "world/Area.h"
#include "world/AreaFile.h"
#include "world/BlockLayout.h"
#include "world/Level.h"
#include "world/Section.h"
#include "world/World.h"

namespace quellmoor_test {

class WorldFixture : public ::testing::Test {
protected:
    // Levels of 20 x 20 tiles in blocks of 4 x 4: five blocks a side, four
    // cells a tile.
    static constexpr const char* smallGameSystem =
        "GameSystem\n{\n    Version \"1.025\"\n    TileSize 4\n    GridSize 1\n    GridOffset 0.5\n"
        "    LevelTileWidth 20\n    LevelTileHeight 20\n    BlockTileWidth 4\n    BlockTileHeight 4\n"
        "    DifficultyMonsterLevelStartNormal 1\n    DifficultyMonsterLevelStartChampion 14\n"
        "    DifficultyMonsterLevelStartElite 28\n    DifficultyMonsterLevelStartLegendary 42\n"
        "    MinLevelForHigherLevelMonsters 3\n}\n";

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
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
        worldGrid() = WorldGrid();
    }

    static void loadText(const std::string& text, int index, const char* name)
    {
        Database::instance()->loadSubDatabaseText(name, index, -1, text.data(), int(text.size()));
    }

    // The starter content of the asset folder, then the test's own definitions.
    static void loadStarterContent(const std::string& extra = std::string())
    {
        int index = 0;
        for (const char* file :
             {"core.gdb", "classes.gdb", "chats.gdb", "monsters.gdb", "covenants.gdb", "world.gdb"}) {
            std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/Database/" + file);
            ASSERT_TRUE(in) << file;
            std::stringstream text;
            text << in.rdbuf();
            loadText(text.str(), index++, file);
        }
        if (!extra.empty())
            loadText(extra, index, "extra.gdb");
        startRules();
    }

    // A small GameSystem followed by the test's own definitions.
    static void loadDefinitions(const std::string& definitions)
    {
        loadText(std::string(smallGameSystem) + definitions, 0, "test.gdb");
        startRules();
    }

    static void startRules()
    {
        // The rules and the world alone: no game runs over it.
        ServerServiceOptions server;
        server.worldFiles = false;
        server.pathFinder = false;
        server.game = false;
        server.spawnSystem = false;
        startServerServices(server);
    }

    static World& world() { return *World::instance(); }

    static bool generate(const char* adventure, const char* size, uint32_t seed, int difficulty = 0, int offset = 0)
    {
        world().setSizeEntryId(-1);
        world().setSeed(seed);
        return world().generate(adventure, difficulty, offset, size, 1);
    }

    // The starter area files parsed once per fixture, by file name.
    const AreaResource* starterAreaFile(const String& name)
    {
        auto found = areaFiles.find(name);
        if (found != areaFiles.end())
            return found->second.get();
        std::ifstream in(std::string(quellmoor_test::sourceDir()) + "/Assets/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        GameRules* rules = GameRules::instance();
        auto resource = std::make_unique<AreaResource>(rules->BlockTileWidth, rules->BlockTileHeight);
        bool parsed = !content.empty() && resource->parse(content.data(), int(content.size()), name);
        EXPECT_TRUE(parsed) << name;
        areaFiles[name] = std::move(resource);
        return parsed ? areaFiles[name].get() : nullptr;
    }

    // Every level's block grid laid out from its seed and its Area's file, one level a line.
    std::string dumpBlockGrids()
    {
        std::ostringstream out;
        BlockLayout layout;
        for (int id = 0; id < world().getLevelCount(); ++id) {
            const Level& level = *world().getLevel(id);
            layout.build(level.area ? starterAreaFile(level.area->AreaFileName) : nullptr, level.getLayoutSettings());
            out << id << ":";
            for (int block : layout.getGrid())
                out << " " << block;
            out << " |";
            for (int i = 0; i < layout.getReachBits().size(); ++i)
                out << (layout.getReachBits().test(i) ? '1' : '0');
            out << "\n";
        }
        return out.str();
    }

    std::map<String, std::unique_ptr<AreaResource>> areaFiles;

    // Every value of the level list that generation decides, one level a line.
    static std::string dumpLevels()
    {
        std::ostringstream out;
        World& w = world();
        out << "levels " << w.getLevelCount() << " size " << w.getWorldSizeName() << "\n";
        for (int id = 0; id < w.getLevelCount(); ++id) {
            Level* level = w.getLevel(id);
            out << id << " area " << (level->area ? level->area->Name : "-") << " grid " << level->gridColumn << ","
                << level->gridRow << " depth " << level->depth << " seed " << level->seed << " difficulty "
                << level->difficulty << " dungeon " << level->isDungeon << " gate " << level->hasGate << " "
                << level->gatePosition.x << "," << level->gatePosition.y << " n";
            for (int d = 0; d < 8; ++d)
                out << " " << level->neighbours[d];
            out << " e";
            for (int side = 0; side < levelSideCount; ++side)
                out << " " << int(level->sideEdgeTypes[side]) << "/" << level->bottleneckPositions[side];
            out << " c";
            for (const LevelPointConnector& c : level->pointConnectors)
                out << " " << c.targetLevel << "/" << c.targetConnector << "/" << c.leadsDown << "@" << c.position.x
                    << "," << c.position.y;
            out << "\n";
        }
        return out.str();
    }
};

}  // namespace quellmoor_test
