// The world tick with 100 awake monsters hunting two players across an open
// level, with the path searches the reach tests and walks ask for.

#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "foundation/Geometry.h"
#include "foundation/PackedData.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "world/CollisionMap.h"
#include "world/PathFinder.h"
#include "world/SpawnSystem.h"

namespace {

std::string readAsset(const std::string& path)
{
    std::ifstream file(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One open level in a row of three.
class OpenWorld : public WorldAccess, public LevelLayout, public CollisionWorld {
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
    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        if (direction == LevelDirection::SouthEast && level + 1 < 3)
            return level + 1;
        if (direction == LevelDirection::NorthWest && level > 0)
            return level - 1;
        return -1;
    }
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        column = level;
        row = 0;
        layer = 0;
    }
};

struct Hunt {
    OpenWorld world;

    explicit Hunt(int monsters)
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
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        Game::create();
        ClassInfoRegistry::instance()->initClasses();
        Game* game = Game::instance();
        game->setWorld(&world);
        LevelLayout::install(&world);
        CollisionWorld::install(&world);
        game->sizeLevelRecords(3);
        CombatSystem::instance()->init();
        SpawnSystem::create();
        SpawnSystem::instance()->load();
        PathFinder::create();
        Random::seed(0, 99u);
        for (int i = 0; i < 2; ++i) {
            auto* player = new Player;
            player->setPosition(Position(1, Vector2(100.5f + 20.0f * float(i), 100.5f)));
            player->setGridPosition(player->position);
            game->addEntity(player, false, false);
            game->addPlayer(player);
            player->setClass(rules->getClassIndex("ClassWarden"), false);
            player->updateStats(true);
            player->maxHealth = player->health = 1000000;
        }
        MonsterType* type = rules->findMonsterType("MonsterFenHound");
        for (int i = 0; i < monsters; ++i) {
            Actor* actor = Actor::create(type, 3, false);
            actor->setPosition(Position(1, Vector2(60.5f + float(i % 10) * 8.0f, 60.5f + float(i / 10) * 8.0f)));
            actor->setGridPosition(actor->position);
            actor->setAwake(true);
            actor->allowedToSleepFlag = false;  // kept awake, as quests do
            // Long-lived hunters: the run measures hunting, not dying.
            actor->maxHealth = actor->health = 1000000;
            game->addEntity(actor, false, false);
            actor->addHate(game->getPlayer(i % 2), 1.0f, 0);
        }
    }
    ~Hunt()
    {
        Game::destroy();
        PathFinder::destroy();
        CollisionWorld::install(nullptr);
        SpawnSystem::destroy();
        LevelLayout::install(nullptr);
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        GameRules::destroy();
        CommandSystem::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }
};

void BM_HuntTick(benchmark::State& state)
{
    Hunt hunt(int(state.range(0)));
    Game* game = Game::instance();
    const int64_t searches = Actor::pathSearchCount;
    for (auto _ : state)
        game->update(0.05f);
    state.SetItemsProcessed(state.iterations());
    state.counters["searchesPerTick"] =
        double(Actor::pathSearchCount - searches) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_HuntTick)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
