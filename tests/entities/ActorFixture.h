#pragma once
// A Game over a small fake world, loaded with the starter definition
// database, the combat system, the spawn system with drops kept in a list,
// and the path finder over the fake world; for the actor and player tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
#include "game/GameCommands.h"
#include "game/ServerServices.h"
#include "items/InventoryBase.h"
#include "items/Item.h"
#include "items/ItemGround.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
#include "tests/foundation/StarterAssets.h"
#include "tests/game/GameFixture.h"
#include "world/CollisionMap.h"
#include "world/PathFinder.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {

// The spawn system's own context, with the world's answers; drops lie on
// the ground as entities of the Game.
class RecordingSpawnContext : public SpawnContext {};

// The path finder sees the fake world's blocked cells.
class FakeCollision : public CollisionWorld {
public:
    explicit FakeCollision(const SimWorld& w) : world(w) {}
    bool isLevelLoaded(int level) const override { return world.isLevelLoaded(level); }
    bool isPositionBlocked(const Position& p) const override { return world.isBlocked(p); }
    const SimWorld& world;
};

class ActorFixture : public ::testing::Test {
protected:
    static std::string readAsset(const std::string& path) { return readStarterAsset(path); }

    // Keys a test adds to the world's tuning entry.
    virtual std::string extraGameSystem() const { return ""; }
    // Entries a test adds to the database.
    virtual std::string extraEntries() const { return ""; }

    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        CommandSystem::create();
        const std::vector<std::string> unread = loadStarterDatabase();
        ASSERT_EQ(unread, std::vector<std::string>()) << "starter database files that read empty";
        const std::string extra = "GameSystemTest overrides GameSystem\n{\n" + extraGameSystem() + "}\n" +
                                  extraEntries();
        Database::instance()->loadSubDatabaseText("test.gdb", -1, -1, extra.data(), int(extra.size()));
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        ServerServiceOptions server;
        server.world = false;
        server.worldFiles = false;
        server.combatEffectsOff = true;
        startServerServices(server);
        rules = GameRules::instance();
        game = Game::instance();
        game->setOutbox(&outbox);
        game->setWorld(&world);
        LevelLayout::install(&world);
        game->sizeLevelRecords(world.levelCount);
        SpawnSystem::instance()->setContext(&spawnContext);
        CollisionWorld::install(&collision);
        Random::seed(0, 4242u);
    }

    void TearDown() override
    {
        stopServerServices();
        CollisionWorld::install(nullptr);
        EntityBase::setModelCatalog(nullptr);
        LevelLayout::install(nullptr);
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        CommandSystem::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    MonsterType* type(const char* name) const { return rules->findMonsterType(name); }

    // An actor of the type at the level standing at (x, y) on level 1, in the table.
    Actor* spawnActor(const char* typeName, int level, float x, float y, int onLevel = 1)
    {
        Actor* actor = Actor::create(type(typeName), level, false);
        if (!actor)
            return nullptr;
        actor->setPosition(Position(onLevel, Vector2(x, y)));
        actor->setGridPosition(actor->position);
        if (game->addEntity(actor, false, false) == -1) {
            delete actor;
            return nullptr;
        }
        return actor;
    }

    // A player in the table at (x, y) on level 1 made from a new join of the class.
    Player* joinPlayer(const char* className, float x, float y)
    {
        PackedData join;
        join.setBitPacked(true);
        writeNewJoin(join, "Tamsin", rules->getClassIndex(className));
        join.rewind();
        auto* player = new Player;
        player->setPosition(Position(1, Vector2(x, y)));
        player->setGridPosition(player->position);
        if (game->addEntity(player, false, false) == -1) {
            delete player;
            return nullptr;
        }
        game->addPlayer(player);
        if (!player->readJoinData(join))
            return nullptr;
        return player;
    }

    // A line as the player's client sends it.
    bool fromClient(Player* player, const String& line) { return runClientCommand(line, nullptr, player); }

    void tick(int count = 1, float dt = 0.05f)
    {
        for (int i = 0; i < count; ++i)
            game->update(dt);
    }

    Array<String> linesTo(const Entity* player) const { return outbox.linesFor(player); }
    // The items lying within the radius of the place, in table order.
    Array<ItemGround*> groundItemsNear(const Position& place, float radius) const
    {
        Array<ItemGround*> out;
        for (int i = 0; i < Game::maxEntities; ++i) {
            Entity* e = game->getEntityTable().get(i);
            if (e && e->kind() == NetworkObjectType::ItemGround && e->position.level == place.level &&
                e->position.getDistanceTo(place) <= radius)
                out.push_back(static_cast<ItemGround*>(e));
        }
        return out;
    }
    static bool anyLineStarts(const Array<String>& lines, const std::string& prefix)
    {
        for (const String& l : lines)
            if (std::string(l.c_str()).rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    GameRules* rules = nullptr;
    Game* game = nullptr;
    SimOutbox outbox;
    SimWorld world{3};
    FakeCollision collision{world};
    RecordingSpawnContext spawnContext;
};

}  // namespace quellmoor_test
