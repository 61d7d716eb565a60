// Saving and loading the world file of a starter world whose 1,500 entity
// slots are all taken: one player, monsters and items lying on the ground.
// The file's size is reported as the counter "bytes".

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "entities/Player.h"
#include "foundation/ColorSystem.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "world/SpawnSystem.h"
#include "world/World.h"

namespace {

std::string readAsset(const std::string& path)
{
    std::ifstream file(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Open levels that answer every spatial question with "free".
class OpenLevels : public WorldAccess, public LevelLayout, public CollisionWorld {
public:
    int getLevelCount() const override { return 3; }
    bool isLevelLoaded(int level) const override { return level >= 0 && level < 3; }
    bool canBePurged(int) const override { return false; }
    int getLevelDifficulty(int level) const override { return level + 1; }
    Position getRandomOpenPosition(int level) const override { return Position(level, Vector2(8.0f, 8.0f)); }
    String getLevelName(int) const override { return "Level"; }
    bool isPositionBlocked(const Position&) const override { return false; }
    bool isPositionSightBlocked(const Position&) const override { return false; }
    bool isAreaBlocked(const Position&, float) const override { return false; }
    void removeViewer(int) override {}
    int getNeighbourLevel(int, LevelDirection) const override { return -1; }
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        column = level;
        row = 0;
        layer = 0;
    }
};

// Names models for the entities and makes the one player the local one.
class LocalOutbox : public ServerOutbox {
public:
    void sendCommandToPlayer(Entity*, const String&) override {}
    void sendCommandToAll(const String&) override {}
    void removeEntityFromClients(int) override {}
    void playSound(const String&, int, const Position&, float, int, Entity*) override {}
    int registerResourceName(const String& name) override
    {
        int found = names.find(name);
        if (found != -1)
            return found;
        names.push_back(name);
        return names.count() - 1;
    }
    String getResourceName(int handle) const override
    {
        return handle >= 0 && handle < names.count() ? names[size_t(handle)] : String();
    }
    int getLocalPlayerIndex() const override { return local; }
    bool isMultiplayer() const override { return false; }
    Array<String> names;
    int local = -1;
};

struct FullWorld {
    OpenLevels levels;
    LocalOutbox outbox;
    std::string folder;

    FullWorld()
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        CommandSystem::create();
        std::istringstream list(readAsset("Database/database.dbl"));
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            std::string name;
            int index = -1, companion = -1;
            if (!(fields >> name) || name.rfind("//", 0) == 0)
                continue;
            fields >> index;
            if (!(fields >> companion))
                companion = -1;
            const std::string text = readAsset("Database/" + name);
            Database::instance()->loadSubDatabaseText(name.c_str(), index, companion, text.data(), int(text.size()));
        }
        GameRules::create();
        GameRules* rules = GameRules::instance();
        worldGrid().setCell(rules->GridSize, rules->GridSize, rules->GridOffset);
        worldGrid().levelWidth = rules->levelWidth;
        worldGrid().levelHeight = rules->levelHeight;
        char pattern[] = "/tmp/quellmoor-bench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        auto* files = new LinuxFileSystem();
        FileSystem::install(files, "Assets");
        files->setDirectory(DirWritableUser, String(folder.c_str()));
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        Game::create();
        ClassInfoRegistry::instance()->initClasses();
        LevelLayout::install(&levels);
        CollisionWorld::install(&levels);
        CombatSystem::instance()->init();
        SpawnSystem::create();
        SpawnSystem::instance()->load();
        World::create();
        Random::seed(0, 7u);
        start();
        populate();
    }

    ~FullWorld()
    {
        Game::destroy();
        World::destroy();
        SpawnSystem::destroy();
        CollisionWorld::install(nullptr);
        LevelLayout::install(nullptr);
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        FileSystem::destroy();
        GameRules::destroy();
        CommandSystem::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void start()
    {
        Game* game = Game::instance();
        game->setOutbox(&outbox);
        game->setWorld(&levels);
        World::instance()->setSizeEntryId(-1);
        World::instance()->setSeed(4711u);
        World::instance()->generate("World", 1, 0, "Standard", 1);
        game->sizeLevelRecords(World::instance()->getLevelCount());
        game->setWorldCreated(true);
        // A world that has run a while: freed slots are old enough to take at once.
        game->setGameTime(Time(0, 2, 0, 0.0f));
    }

    // Monsters and items on a grid of cell centres until every slot is taken.
    void populate()
    {
        Game* game = Game::instance();
        GameRules* rules = GameRules::instance();
        auto* player = new Player;
        player->setPosition(Position(0, Vector2(4.5f, 4.5f)));
        player->setGridPosition(player->position);
        game->addEntity(player, false, false);
        game->addPlayer(player);
        player->setClass(rules->getClassIndex("ClassWarden"), false);
        outbox.local = player->entityNumber;
        const char* monsters[] = {"MonsterFenHound", "MonsterFenHoundWhelp", "MonsterMireShambler", "MonsterMarshWisp"};
        const char* items[] = {"Sword1-Crude", "FoodBread", "Axe1-Crude", "Dagger1-Crude"};
        for (int i = 0; game->countEntities() < Game::maxEntities && i < 4 * Game::maxEntities; ++i) {
            const Position place(1 + i % 2, Vector2(8.5f + float((i / 2) % 60) * 4.0f, 8.5f + float((i / 120) % 60) * 4.0f));
            if (i % 2 == 0) {
                Actor* actor = Actor::create(rules->findMonsterType(monsters[i % 4]), 1 + i % 5, false);
                if (!actor)
                    continue;
                actor->setPosition(place);
                actor->setGridPosition(place);
                if (game->addEntity(actor, false, false) == -1)
                    delete actor;
            } else {
                Item* item = Item::createFromEntry(Database::instance()->getEntry(items[(i / 2) % 4]));
                ItemGround* ground = item ? ItemGround::create(place, item, true, false, false, false) : nullptr;
                if (ground)
                    ground->setModel("Items/item");
                else
                    delete item;
            }
        }
    }
};

int fileSize(const std::string& folder)
{
    std::error_code ignored;
    return int(std::filesystem::file_size(folder + "/chars/Bench.wld", ignored));
}

void BM_SaveWorld(benchmark::State& state)
{
    FullWorld world;
    Game* game = Game::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(game->saveWorld("Bench"));
    state.counters["bytes"] = fileSize(world.folder);
    state.counters["entities"] = game->countEntities();
}
BENCHMARK(BM_SaveWorld)->Unit(benchmark::kMillisecond);

void BM_LoadWorld(benchmark::State& state)
{
    FullWorld world;
    Game* game = Game::instance();
    game->saveWorld("Bench");
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game->reset();
        World::instance()->reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(game->loadWorld("Bench"));
        loaded = game->countEntities();
    }
    state.counters["bytes"] = fileSize(world.folder);
    state.counters["entities"] = loaded;
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);

}
