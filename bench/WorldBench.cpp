// Generating the starter world and laying out the block grid of every level,
// as a server does for a new world and a client for the world it joins; and
// the memory one loaded level holds.

#include <benchmark/benchmark.h>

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
#include "world/AreaFile.h"
#include "world/BlockLayout.h"
#include "world/CollisionGrid.h"
#include "world/World.h"

namespace {

std::string readAsset(const std::string& name)
{
    std::ifstream in(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + name, std::ios::binary);
    if (!in)
        return std::string();
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The starter content with the world and the area files of its Areas, for
// one benchmark: the services go again with it, so that the benchmarks that
// follow in the same run can start their own.
struct StarterWorld {
    bool ready = false;
    std::string problem;
    std::map<std::string, std::unique_ptr<AreaResource>> areaFiles;

    StarterWorld()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        GameRules::setupEnumNames();
        int index = 0;
        for (const char* file :
             {"core.gdb", "classes.gdb", "chats.gdb", "monsters.gdb", "covenants.gdb", "world.gdb"}) {
            std::string text = readAsset(std::string("Database/") + file);
            Database::instance()->loadSubDatabaseText(file, index++, -1, text.data(), int(text.size()));
        }
        // The rules, the world grid they size and the World; the area files
        // are read here, not through the resource loader.
        ServerServiceOptions server = ServerServiceOptions::rulesOnly();
        server.worldGrid = true;
        server.world = true;
        startServerServices(server);
        GameRules* rules = GameRules::instance();
        for (DatabaseEntry* entry = Database::instance()->getFirstEntryOfType(DatabaseEntryType::Area); entry;
             entry = Database::instance()->getNextEntryOfType(entry)) {
            std::string name = entry->getString("AreaFileName");
            if (name.empty() || areaFiles.count(name))
                continue;
            std::string text = readAsset(name);
            auto resource = std::make_unique<AreaResource>(rules->BlockTileWidth, rules->BlockTileHeight);
            if (text.empty() || !resource->parse(text.data(), int(text.size()), name.c_str())) {
                problem = "area file " + name + " is missing or refused";
                return;
            }
            areaFiles[name] = std::move(resource);
        }
        ready = true;
    }

    ~StarterWorld()
    {
        stopServerServices();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    const AreaResource* resourceOf(const Level& level) const
    {
        if (!level.area)
            return nullptr;
        auto found = areaFiles.find(level.area->AreaFileName);
        return found == areaFiles.end() ? nullptr : found->second.get();
    }
};

void BM_GenerateWorld(benchmark::State& state)
{
    StarterWorld s;
    if (!s.ready) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    World& world = *World::instance();
    BlockLayout layout;
    uint32_t seed = 1;
    int levels = 0;
    for (auto _ : state) {
        world.setSizeEntryId(-1);
        world.setSeed(seed++);
        world.generate("World", 0, 0, "Standard", 1);
        for (int id = 0; id < world.getLevelCount(); ++id) {
            const Level& level = *world.getLevel(id);
            layout.build(s.resourceOf(level), level.getLayoutSettings());
            benchmark::DoNotOptimize(layout.getGrid().data());
        }
        levels = world.getLevelCount();
    }
    state.counters["levels"] = levels;
}
BENCHMARK(BM_GenerateWorld)->Unit(benchmark::kMillisecond);

// What one loaded level holds: its block layout and its collision and sight grids.
void BM_LoadedLevelMemory(benchmark::State& state)
{
    StarterWorld s;
    if (!s.ready) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    World& world = *World::instance();
    world.setSizeEntryId(-1);
    world.setSeed(7);
    world.generate("World", 0, 0, "Standard", 1);
    const Level& level = *world.getLevel(1);
    std::unique_ptr<LevelLoadedData> data;
    for (auto _ : state) {
        data = std::make_unique<LevelLoadedData>();
        data->layout.build(s.resourceOf(level), level.getLayoutSettings());
        data->collision.setUp(level.getCollisionGridSize());
        benchmark::DoNotOptimize(data.get());
    }
    const BlockLayout& built = data->layout;
    double bytes = double(sizeof(LevelLoadedData)) + double(built.getGrid().size() * sizeof(int)) +
                   double(built.getUseCounts().size() * sizeof(int)) + double(built.getReachBits().size() + 7) / 8 +
                   double(data->collision.getMemoryBytes());
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_LoadedLevelMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
