// Objects made from their entries in a running game, extra copies near
// them, and the game populating the blocks around its players once.

#include <gtest/gtest.h>

#include <memory>

#include "entities/Actor.h"
#include "entities/Door.h"
#include "entities/Gate.h"
#include "entities/Torch.h"
#include "items/ItemGround.h"
#include "tests/entities/ActorFixture.h"
#include "world/World.h"

namespace quellmoor_test {
namespace {

// Block answers for the game's spawning: every block is in use and holds no
// area block, so populating it is done at once; the tries are counted.
class CountingBlocks : public SpawnContext {
public:
    bool isBlockInUsedArea(int, int, int) const override
    {
        ++tries;
        return true;
    }
    bool isBlockEmpty(int, int, int) const override { return true; }
    int getLevelDifficulty(int level) const override { return level; }
    // Copies of an entry come from the spawn system's own path without models.
    Entity* spawnObject(const String& name, const Position& position, bool) override
    {
        named.push_back(name);
        return SpawnSystem::instance()->spawnObjectFromModel(position, nullptr, 0, name, false, false);
    }
    mutable int tries = 0;
    Array<String> named;
};

class ObjectSpawnTest : public ActorFixture {
protected:
    std::string extraEntries() const override
    {
        return "Stump { Type Object  ObjectType Normal  Radius 0.4 }\n"
               "StumpPatch { Type Object  ObjectType SimpleAnimating  AddAdditionalChance 0.75\n"
               "             AddAdditionalObject Stump  AddAdditionalMinDistance 2  AddAdditionalMaxDistance 3 }\n"
               "Everstump { Type Object  ObjectType Normal  AddAdditionalChance 1 }\n"
               "CellarDoor { Type Object  ObjectType Door }\n"
               "HiddenDoor { Type Object  ObjectType Door  Secret 1 }\n"
               "LyingPotion { Base PotionHealing1  ObjectType Item }\n"
               "MonsterFenHoundObject { Base MonsterFenHound  ObjectType Monster }\n"
               "ReedTorch { Type Object  ObjectType Torch }\n"
               "StairGate { Type Object  ObjectType Gate  TeleportLevelOffset 2 }\n"
               "NamedStartGate { Type Object  ObjectType Gate  TeleportStart 1  TeleportLevelOffset 2 }\n"
               "PlainGateDown { Type Object  ObjectType Gate }\n"
               "ArchetypeLoner { Base ArchetypeFenHound  ArchetypeName Loner  MinDistanceFromSameType 20 }\n"
               "MonsterLoner { Type MonsterType  Archetype ArchetypeLoner  Rarity Normal  MinLevel 3  MaxLevel 9 }\n";
    }
    void SetUp() override
    {
        ActorFixture::SetUp();
        SpawnSystem::instance()->setContext(&blocks);
    }
    Entity* make(const char* name, const Position& at)
    {
        return SpawnSystem::instance()->spawnObjectFromModel(at, nullptr, 3, name, false, false);
    }
    CountingBlocks blocks;
};

TEST_F(ObjectSpawnTest, EntriesMakeTheirKindOfObjectInTheGame)
{
    const Position at(1, Vector2(12.0f, 12.0f));
    Entity* stump = make("Stump", at);
    ASSERT_NE(stump, nullptr);
    EXPECT_EQ(game->getEntityTable().get(stump->entityNumber), stump);
    EXPECT_EQ(stump->getFacing(), 3);
    EXPECT_FALSE(stump->relocatable);
    EXPECT_EQ(stump->getEntryName(), "Stump");

    // An item object lies on the ground, facing as asked.
    auto* ground = dynamic_cast<ItemGround*>(make("LyingPotion", Position(1, Vector2(14.0f, 12.0f))));
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->getItem(), nullptr);
    EXPECT_EQ(ground->getItem()->getEntryName(), "LyingPotion");

    // A secret door is never made above its depth; an unknown entry makes nothing.
    EXPECT_EQ(make("HiddenDoor", at), nullptr);
    EXPECT_EQ(make("NoSuchObject", at), nullptr);
}

TEST_F(ObjectSpawnTest, DoorsTorchesAndGatesAreMadeAsTheirOwnKinds)
{
    auto* door = dynamic_cast<Door*>(make("CellarDoor", Position(1, Vector2(20.0f, 12.0f))));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(game->getEntityTable().get(door->entityNumber), door);
    EXPECT_EQ(door->getFacing(), 3);
    auto* torch = dynamic_cast<Torch*>(make("ReedTorch", Position(1, Vector2(24.0f, 12.0f))));
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(game->getEntityTable().get(torch->entityNumber), torch);

    // A gate's kind comes from its entry, the named start winning over a level offset.
    const struct {
        const char* entry;
        int kind;
    } gates[] = {{"StairGate", GateKind::LevelOffset},
                 {"NamedStartGate", GateKind::NamedGate},
                 {"PlainGateDown", GateKind::GateDown}};
    float x = 28.0f;
    for (const auto& row : gates) {
        auto* gate = dynamic_cast<Gate*>(make(row.entry, Position(1, Vector2(x, 12.0f))));
        x += 4.0f;
        ASSERT_NE(gate, nullptr) << row.entry;
        EXPECT_EQ(gate->gateKind, row.kind) << row.entry;
        EXPECT_EQ(game->getEntityTable().get(gate->entityNumber), gate) << row.entry;
    }
}

TEST_F(ObjectSpawnTest, AdditionalObjectsAreCopiesNearbyOnlyForAChanceBelowOne)
{
    Random::seed(0, 99u);
    Entity* patch = make("StumpPatch", Position(1, Vector2(20.0f, 20.0f)));
    ASSERT_NE(patch, nullptr);
    int added = 0;
    for (int i = 0; i < 40; ++i) {
        const int before = blocks.named.count();
        SpawnSystem::instance()->addAdditionalObjects(patch);
        added += blocks.named.count() - before;
    }
    EXPECT_GT(added, 40);  // three copies a call on average
    for (const String& name : blocks.named)
        EXPECT_EQ(name, "Stump");

    // A chance of 1 or more would never end: nothing is added.
    blocks.named.clear();
    Entity* ever = make("Everstump", Position(1, Vector2(30.0f, 20.0f)));
    ASSERT_NE(ever, nullptr);
    SpawnSystem::instance()->addAdditionalObjects(ever);
    EXPECT_TRUE(blocks.named.empty());
}

TEST_F(ObjectSpawnTest, AMonsterObjectIsAnActorOfTheTypeNamedLikeItsEntry)
{
    auto* hound = dynamic_cast<Actor*>(make("MonsterFenHoundObject", Position(1, Vector2(16.0f, 16.0f))));
    ASSERT_NE(hound, nullptr);
    EXPECT_EQ(game->getEntityTable().get(hound->entityNumber), hound);
    ASSERT_NE(hound->getEntry(), nullptr);
    EXPECT_EQ(hound->getEntryName(), "MonsterFenHoundObject");
    EXPECT_EQ(hound->getFacing(), 3);
}

TEST_F(ObjectSpawnTest, TheGamePopulatesBlocksNearPlayersOnceAndWaitsWithoutThem)
{
    game->setWorldCreated(true);
    game->spawnBlock(1, 0, false);
    EXPECT_EQ(blocks.tries, 0) << "no player: the block is not even tried";

    Player* player = joinPlayer("ClassWarden", 10, 10);
    ASSERT_NE(player, nullptr);
    game->spawnAroundPlayers();
    GameLevelData* record = game->getLevelData(1);
    ASSERT_NE(record, nullptr);
    int level = -1, block = -1;
    World::getBlockIndex(player->position, level, block);
    EXPECT_TRUE(record->hasBeenSpawned(block));
    const int first = blocks.tries;
    EXPECT_GT(first, 0);
    game->spawnAroundPlayers();
    EXPECT_EQ(blocks.tries, first) << "populated blocks are not populated again";
    // Out of range blocks and levels are refused quietly.
    game->spawnBlock(1, -1, false);
    game->spawnBlock(-1, 0, false);
    game->spawnBlock(1, 1 << 20, false);
    EXPECT_EQ(blocks.tries, first);
}

TEST_F(ObjectSpawnTest, MonstersOfAnArchetypeKeepTheirDistanceFromOneAnother)
{
    Actor* first = spawnActor("MonsterLoner", 5, 20.0f, 20.0f);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<Actor> second(Actor::create(type("MonsterLoner"), 5, false));
    std::unique_ptr<Actor> hound(Actor::create(type("MonsterFenHound"), 5, false));
    ASSERT_TRUE(second && hound);
    SpawnContext context;
    struct Case {
        Actor* who;
        float x;
        bool room;
    };
    const Case cases[] = {
        {second.get(), 30.0f, false},  // 10 from the first, closer than 20
        {second.get(), 45.0f, true},   // 25 away
        {hound.get(), 21.0f, true},    // another archetype keeps no distance
        {nullptr, 45.0f, false},       // no monster, no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(context.hasRoomFromSameArchetype(c.who, Position(1, Vector2(c.x, 20.0f))), c.room);
    }
    first->health = 0;  // the dead keep nothing away
    EXPECT_TRUE(context.hasRoomFromSameArchetype(second.get(), Position(1, Vector2(30.0f, 20.0f))));
}

TEST_F(ObjectSpawnTest, AMonsterMadeToKeepItsModelDoesNotTakeItsTypes)
{
    SpawnSystem* spawn = SpawnSystem::instance();
    std::unique_ptr<Actor> own(dynamic_cast<Actor*>(
        spawn->createMonster(type("MonsterFenHound"), MonsterRarity::Normal, 5, false, true, false)));
    std::unique_ptr<Actor> kept(dynamic_cast<Actor*>(
        spawn->createMonster(type("MonsterFenHound"), MonsterRarity::Normal, 5, true, true, false)));
    ASSERT_TRUE(own && kept);
    // The type's model is not applied; the class's plain figure stays.
    EXPECT_EQ(own->getModelFile(), "Models/Monsters/fenHound.mdl");
    EXPECT_NE(kept->getModelFile(), own->getModelFile());
}

TEST_F(ObjectSpawnTest, ALevelWithoutATrapListGetsNoTraps)
{
    // The spawn system lists traps of its own; they are for chests and doors.
    ASSERT_NE(SpawnSystem::instance()->pickTrapEntry(5), nullptr);
    const int before = game->getEntityTable().count();
    EXPECT_EQ(blocks.spawnTrap(Position(1, Vector2(20.0f, 20.0f)), 5), nullptr);
    EXPECT_EQ(game->getEntityTable().count(), before);
}

}  // namespace
}  // namespace quellmoor_test
