// Speed of the world tick with a full entity table and of radius searches
// over a level and its eight neighbours.

#include <benchmark/benchmark.h>

#include <cstring>

#include "entities/Entity.h"
#include "foundation/Database.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "tests/game/QuietGame.h"

namespace {

// Nine levels in a 3 x 3 square (level = row * 3 + column), each the size of
// the starter content's levels.
class SquareWorld : public LevelLayout {
public:
    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        int column = level % 3;
        int row = level / 3;
        int dc = 0, dr = 0;
        getLevelDirectionStep(direction, dc, dr);
        column += dc;
        row += dr;
        if (column < 0 || column > 2 || row < 0 || row > 2 || (dc == 0 && dr == 0))
            return -1;
        return row * 3 + column;
    }
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        column = level % 3;
        row = level / 3;
        layer = 0;
    }
};

constexpr float levelSize = 256.0f;

const char* const gameSystem = "GameSystem { Version \"1.025\" }\n";

struct World {
    SquareWorld layout;

    World()
    {
        worldGrid().setCell(1.0f, 1.0f, 0.5f);
        worldGrid().levelWidth = levelSize;
        worldGrid().levelHeight = levelSize;
        LevelLayout::install(&layout);
        // The rules read no more than the version here: the grid above is the
        // table's, and the game runs on the square of levels alone.
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        Database::create();
        Database::instance()->loadSubDatabaseText("bench.gdb", 0, -1, gameSystem, int(std::strlen(gameSystem)));
        quellmoor_test::startQuietGameServices();
        Game::instance()->sizeLevelRecords(9);
        Random::seed(0, 12345);
        for (int i = 0; i < Game::maxEntities; ++i) {
            auto* entity = new Entity;
            entity->maxHealth = entity->health = 10;
            entity->radius = 0.5f;
            entity->setPosition(Position(i % 9, Vector2(Random::getFloat(levelSize), Random::getFloat(levelSize))));
            Game::instance()->addEntity(entity, false, false);
        }
    }
    ~World()
    {
        stopServerServices();
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        Database::destroy();
        PlatformSystem::destroyInstance();
        LevelLayout::install(nullptr);
    }
};

void BM_GameTick(benchmark::State& state)
{
    World world;
    Game* game = Game::instance();
    // A third of the entities fade, slide and grow for far longer than the run.
    for (int i = 0; i < Game::maxEntities; i += 3) {
        Entity* entity = game->getEntityTable().get(i);
        entity->fadeTo(0.0f, 5000.0f);
        entity->scaleTo(3.0f, 5000.0f);
        Position target = entity->position;
        target.x = levelSize - target.x;
        entity->moveTo(target, 5000.0f);
    }
    for (auto _ : state)
        game->update(0.05f);
    state.counters["queuedEvents"] = double(game->eventQueue().count());
    state.counters["entities"] = double(game->getEntityTable().count());
}
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond);

void BM_FindEntities(benchmark::State& state)
{
    World world;
    Game* game = Game::instance();
    Entity* asker = game->getEntityTable().get(4);  // on the middle level
    Array<Entity*> found;
    found.reserve(Game::maxEntities);
    int64_t total = 0;
    // The first search sizes the scratch lists; later ones reuse them and allocate nothing.
    game->getSpatial().findEntities(asker, 500.0f, EntitySearchFlags::SearchAll, asker->position, false, found);
    for (auto _ : state) {
        game->getSpatial().findEntities(asker, 500.0f,
                                        EntitySearchFlags::SearchAll | EntitySearchFlags::SkipSelf |
                                            EntitySearchFlags::SkipDead,
                                        asker->position, false, found);
        total += found.count();
    }
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_FindEntities)->Unit(benchmark::kMicrosecond);

}  // namespace
