/*
 * Runs a real Game over fake surroundings and takes everything down again after each test. SetUp
 * loads a small rules text, starts the server services without a world of their own, then hands
 * the game a recording outbox and a row of open levels. A test spawns entities, moves time on with
 * tick and reads from the outbox what the clients would have been sent. The model catalog is not
 * installed by SetUp; a test that needs one does that itself, and TearDown clears it.
 */
#pragma once
// A Game with the systems it stands on, a few open levels of a fake world,
// a recording outbox and, on demand, fake model data; for the game and
// entity tests.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "entities/Entity.h"
#include "foundation/ColorSystem.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/EventSystem.h"
#include "foundation/Geometry.h"
#include "game/Game.h"
#include "game/ServerServices.h"
#include "platform/linux/LinuxPlatformSystem.h"
#include "rules/GameRules.h"

namespace quellmoor_test {

// Records what the world sends to the clients.
class SimOutbox : public ServerOutbox {
public:
    struct Sent {
        Entity* player;  // null: to everyone
        String line;
    };
    void sendCommandToPlayer(Entity* player, const String& line) override { sent.push_back({player, line}); }
    void sendCommandToAll(const String& line) override { sent.push_back({nullptr, line}); }
    void removeEntityFromClients(int entityNumber) override { forgotten.push_back(entityNumber); }
    // Keeps the name alone, so a test can count sounds but not check where or for whom they were
    // played.
    void playSound(const String& name, int, const Position&, float, int, Entity*) override { sounds.push_back(name); }
    // A handle is the name's index in names: the first file gets 0, the second 1, and asking for
    // the first again gives 0. Handles stay valid because no name is ever removed.
    int registerResourceName(const String& fileName) override
    {
        int found = names.find(fileName);
        if (found != -1)
            return found;
        names.push_back(fileName);
        return names.count() - 1;
    }
    String getResourceName(int handle) const override
    {
        // A handle out of range, negative ones included, gives an empty name.
        return handle >= 0 && handle < names.count() ? names[size_t(handle)] : String();
    }
    int getLocalPlayerIndex() const override { return -1; }
    bool isMultiplayer() const override { return false; }

    // Null picks the lines sent to everyone. Those are not part of a single player's list, so a
    // test that wants both has to ask twice.
    Array<String> linesFor(const Entity* player) const
    {
        Array<String> lines;
        for (const Sent& s : sent)
            if (s.player == player)
                lines.push_back(s.line);
        return lines;
    }

    Array<Sent> sent;
    Array<int> forgotten;
    Array<String> sounds;
    Array<String> names;
};

// A world of open levels in a row (level i's east neighbour is i + 1) whose
// blocked cells a test names.
class SimWorld : public WorldAccess, public LevelLayout {
public:
    explicit SimWorld(int levels) : levelCount(levels) {}
    int getLevelCount() const override { return levelCount; }
    bool isLevelLoaded(int level) const override { return level >= 0 && level < levelCount; }
    // Level 0 can never be purged.
    bool canBePurged(int level) const override { return level > 0 && level < levelCount; }
    int getLevelDifficulty(int level) const override { return level + 1; }
    // A fixed place, so that tests repeat. Blocked cells are not looked at, so a test that blocks
    // cell (8, 8) still gets it.
    Position getRandomOpenPosition(int level) const override { return Position(level, Vector2(8.0f, 8.0f)); }
    String getLevelName(int level) const override { return formatString("Level%d", level); }
    bool isPositionBlocked(const Position& p) const override { return isBlocked(p); }
    bool isPositionSightBlocked(const Position& p) const override { return isBlocked(p); }
    // The radius is ignored; only the cell under the point counts.
    bool isAreaBlocked(const Position& p, float) const override { return isBlocked(p); }
    void removeViewer(int) override {}
    // Only two directions lead anywhere. With three levels, level 1 has 2 to the south-east and 0
    // to the north-west, while the outer sides of levels 0 and 2 give -1.
    int getNeighbourLevel(int level, LevelDirection direction) const override
    {
        if (direction == LevelDirection::SouthEast && level + 1 < levelCount)
            return level + 1;
        if (direction == LevelDirection::NorthWest && level > 0)
            return level - 1;
        return -1;
    }
    // The column is the level's number, which has to agree with the neighbours given above.
    void getLevelGridPosition(int level, int& column, int& row, int& layer) const override
    {
        column = level;
        row = 0;
        layer = 0;
    }

    void block(int level, int x, int y) { blocked.insert({level, x, y}); }
    // Gives the one answer used for movement, sight and areas. Rounding down, not cutting off,
    // keeps negative places apart: -0.5 falls in cell -1, where a plain cast would give 0.
    bool isBlocked(const Position& p) const
    {
        return blocked.count({p.level, int(std::floor(p.x)), int(std::floor(p.y))}) != 0;
    }

    int levelCount;
    // Blocked cells as level, x and y.
    std::set<std::tuple<int, int, int>> blocked;
};

// Animations by model handle, with named markers.
class SimModels : public ModelCatalog {
public:
    struct Model {
        Array<AnimationInfo> animations;
        bool blocksSight = false;
    };
    bool isLoaded(int handle) const override { return models.count(handle) != 0; }
    int getAnimationCount(int handle) const override
    {
        return isLoaded(handle) ? models.at(handle).animations.count() : 0;
    }
    // The pointer leads into the model's own array, so it holds only until the test changes that
    // array. An unknown handle or index gives null.
    const AnimationInfo* getAnimation(int handle, int index) const override
    {
        if (!isLoaded(handle) || index < 0 || index >= models.at(handle).animations.count())
            return nullptr;
        return &models.at(handle).animations[size_t(index)];
    }
    // Takes the first animation of that name, ignoring case, and not a random one, so results
    // repeat.
    int findRandomAnimation(int handle, const String& name) const override
    {
        for (int i = 0; i < getAnimationCount(handle); ++i)
            if (models.at(handle).animations[size_t(i)].name.compareNoCase(name) == 0)
                return i;
        return -1;
    }
    // Whatever the model, "hand" is the only bone known.
    int findBoneOrTag(int, const String& name) const override { return name == "hand" ? 3 : -1; }
    bool blocksSight(int handle) const override { return isLoaded(handle) && models.at(handle).blocksSight; }
    bool isDetailModel(int) const override { return false; }
    int findCommandFrame(int, int, const String&) const override { return 0; }
    float getCommandTime(int, int, const String&, float) const override { return 0.0f; }

    std::map<int, Model> models;
};

// An entity whose kind and allegiance a test sets.
class SimEntity : public Entity {
public:
    NetworkObjectType kind() const override { return NetworkObjectType(simKind); }
    bool isSentient() const override { return sentient; }
    bool isAlly(const Entity* other) const override { return allies.count(other) != 0; }
    bool isEnemy(const Entity* other) const override { return enemies.count(other) != 0; }
    bool canAttack(const EntityBase* other) const override { return attackable.count(other) != 0; }
    bool isPet() const override { return pet; }
    bool isInanimate() const override { return !sentient; }
    // Only the level can be set; any other stat reads 0.
    int getStat(CharacterStat stat) override { return stat == CharacterStat::Level ? levelStat : 0; }

    int simKind = int(NetworkObjectType::Entity);
    bool sentient = false;
    bool pet = false;
    int levelStat = 1;
    // Relations go one way and are matched by address: putting B in A's enemies does not make A an
    // enemy of B. Being attackable is a set of its own and does not follow from being an enemy.
    std::set<const EntityBase*> allies, enemies, attackable;
};

// The outbox and the world are members, so they outlive TearDown, where the services that use them
// are stopped.
class GameFixture : public ::testing::Test {
protected:
    // Level size 64 x 64 world units (tile 4, 16 tiles), grid cell 1.
    static constexpr const char* defaultKeys =
        "    Version \"1.025\"\n    TileSize 4\n    GridSize 1\n    LevelTileWidth 16\n    LevelTileHeight 16\n"
        "    BlockTileWidth 4\n    BlockTileHeight 4\n    OnScreenDistance 40\n    RealToWorldTimeFactor 3600\n"
        "    TaxPeriod 60\n    MonsterRespawnTime 30\n";

    // Called from SetUp and not from the constructor, so a derived fixture's override takes
    // effect. Its lines land inside the GameSystem block, after the default keys.
    virtual std::string extraKeys() const { return ""; }

    // The rules and the game over the fixture's own world of levels.
    static ServerServiceOptions gameOnly()
    {
        ServerServiceOptions server;
        server.world = false;
        server.worldFiles = false;
        server.pathFinder = false;
        server.spawnSystem = false;
        return server;
    }

    void SetUp() override
    {
        PlatformSystem::setInstance(new LinuxPlatformSystem());
        PlatformSystem::instance()->setExpansionPresent(1);
        ColorSystem::create();
        Database::create();
        std::string text = std::string("GameSystem\n{\n") + defaultKeys + extraKeys() + "}\n";
        Database::instance()->loadSubDatabaseText("test.gdb", 0, -1, text.data(), int(text.size()));
        ClassInfoRegistry::create();
        EventSystem::create();
        EventSystem::instance()->init();
        startServerServices(gameOnly());
        EventSystem::instance()->registerEvent("HeardSound");
        game = Game::instance();
        game->setOutbox(&outbox);
        // The same object serves twice: the game reaches it as its world, and the next line
        // installs it as the global level layout.
        game->setWorld(&world);
        LevelLayout::install(&world);
        game->sizeLevelRecords(world.levelCount);
    }

    // The services stop first, while the systems under them still exist. The global pointers to
    // the catalog and the layout are cleared next, as those objects may end with the test, and the
    // systems then go in the reverse of the order in which SetUp made them.
    void TearDown() override
    {
        stopServerServices();
        EntityBase::setModelCatalog(nullptr);
        LevelLayout::install(nullptr);
        EventSystem::destroy();
        ClassInfoRegistry::destroy();
        Database::destroy();
        ColorSystem::destroy();
        PlatformSystem::destroyInstance();
    }

    // A new entity of the kind at (x, y) on level, added to the table.
    SimEntity* spawn(int level, float x, float y, int kind = int(NetworkObjectType::Entity))
    {
        auto* entity = new SimEntity;
        entity->simKind = kind;
        entity->setPosition(Position(level, Vector2(x, y)));
        entity->setGridPosition(entity->position);
        // An entity that was not taken still belongs to this method, which deletes it and returns
        // null, so callers should check the result.
        if (game->addEntity(entity, false, false) == -1) {
            delete entity;
            return nullptr;
        }
        return entity;
    }
    // The result only reports the Player kind. It is no Player object and must not be cast to one.
    SimEntity* spawnPlayer(int level, float x, float y) { return spawn(level, x, y, int(NetworkObjectType::Player)); }
    // Runs the game in equal steps: tick(20) moves it on by 1.0 in steps of 0.05.
    void tick(int count = 1, float dt = 0.05f)
    {
        for (int i = 0; i < count; ++i)
            game->update(dt);
    }

    Game* game = nullptr;
    SimOutbox outbox;
    SimWorld world{3};
};

}  // namespace quellmoor_test
