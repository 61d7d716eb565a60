// Populating a block: when it is tried again later, when it is done, and
// what a populated block receives.

#include <gtest/gtest.h>

#include <utility>

#include "tests/world/SpawnTestSupport.h"

namespace quellmoor_test {
namespace {

// Stands in for the game around the spawner. Questions are answered from the public fields,
// whatever the arguments say, and things to be made are noted in arrays, so a test sets fields,
// calls the spawner and then reads the arrays.
class BlockWorld : public TestSpawnContext {
public:
    ~BlockWorld() override
    {
        // placeMonster() takes ownership of what it is given, so the monsters are freed here.
        for (SpawnedMonster* m : placed)
            delete m;
    }
    bool isLevelLoaded(int) const override { return loaded; }
    bool isBlockInUsedArea(int, int, int) const override { return used; }
    bool isBlockEmpty(int, int, int) const override { return empty; }
    bool isBlockReachable(int, int, int) const override { return reachable; }
    bool isSpecialRoomBlock(int, int) const override { return specialRoom; }
    int rollMonsterCount(int, int, bool, float) const override { return monsters; }
    int rollChestCount(int, int, float) const override { return chests; }
    int rollTrapCount(int, float) const override { return traps; }
    int rollObjectCount(int, float) const override { return objects; }
    // A radius of zero or below finds no gate even with gateNear set, so the gate test also needs
    // the distance that settingsText() adds.
    bool isGateNear(const Position&, float radius) const override { return gateNear && radius > 0.0f; }
    MonsterType* getRandomMonsterType(int, int& difficultyOut) const override
    {
        difficultyOut = difficulty;
        return type;
    }
    bool isEntityTableFull() const override { return slotsLeft == 0; }
    bool hasRoomFromSameArchetype(const SpawnedMonster*, const Position&) const override { return roomFromKind; }
    // Stored as level first, then block.
    void markSpecialRoomBlock(int level, int block) override { markedRooms.push_back({level, block}); }
    bool placeMonster(SpawnedMonster* monster, const Position& position, MonsterType*, bool) override
    {
        takeSlot();
        placed.push_back(monster);
        // Monsters share this array with everything record() notes, so an index into places does
        // not match one into made or placed.
        places.push_back(position);
        return true;
    }
    Entity* spawnChestAt(const Position& p) override { return record("chest", p); }
    Entity* spawnTrap(const Position& p, int) override { return record("trap", p); }
    Entity* spawnRandomObject(const Position& p) override { return record("object", p); }
    void spawnTileObjects(int, int, int, bool, DatabaseEntry* room) override
    {
        // A pass takes no slot and adds no place. It can be counted apart from the random spawns.
        ++tileObjectPasses;
        tileObjectRoom = room;
    }
    Entity* spawnObject(const String& name, const Position& p, bool) override { return record(name.c_str(), p); }

    // Only the call is recorded; no entity exists.
    Entity* record(const char* what, const Position& p)
    {
        takeSlot();
        made.push_back(what);
        places.push_back(p);
        return nullptr;
    }

    void takeSlot()
    {
        // The count stops at 0. Going on to -1 would turn a full table into one that is never
        // full.
        if (slotsLeft > 0)
            --slotsLeft;
    }

    int slotsLeft = -1;  // -1: never full
    bool roomFromKind = true;
    Array<std::pair<int, int>> markedRooms;
    bool loaded = true, used = true, empty = false, reachable = true, specialRoom = false, gateNear = false;
    int monsters = 3, chests = 2, traps = 1, objects = 1;
    MonsterType* type = nullptr;
    Array<SpawnedMonster*> placed;
    Array<Position> places;
    Array<String> made;
    int tileObjectPasses = 0;
    DatabaseEntry* tileObjectRoom = nullptr;
};

class BlockPopulationTest : public SpawnFixture {
protected:
    std::string extraText() const override
    {
        // Each minimum equals its maximum, so the room's contents are exact: two urns, three piles
        // of money and two monsters.
        return "Crypt { Type SpecialRoom  SpawnChance 1  MinLevel 1  MaxLevel 105  SpawnType Urn  SpawnMinCount 2\n"
               "        SpawnMaxCount 2  MoneyDropsMin 3  MoneyDropsMax 3  MonstersMin 2  MonstersMax 2 }\n";
    }
    std::string settingsText() const override
    {
        // The line goes in front of the first closing brace and so into the first entry of the
        // settings. Without a brace, insert() would throw.
        return std::string(settings).insert(std::string(settings).find('}'), "    MinSpawnDistFromGates 10\n");
    }
    void SetUp() override
    {
        // The base fixture is set up first; only then is its spawner pointed at this test's world.
        SpawnFixture::SetUp();
        blocks.type = &type;
        spawn.setContext(&blocks);
    }
    void TearDown() override
    {
        // The spawner gets its former context back before the base fixture is taken down, so it no
        // longer refers to blocks when that member is destroyed.
        spawn.setContext(&world);
        SpawnFixture::TearDown();
    }
    // Declared before blocks and therefore destroyed after it, so the type is still there while
    // the placed monsters are freed.
    MonsterType type;
    BlockWorld blocks;
};

TEST_F(BlockPopulationTest, BlocksThatCannotBeDoneYetOrHoldNothing)
{
    struct Case {
        int players;
        bool used, empty, loaded, reachable;
        bool result;
    };
    // False asks the caller to try again later, true means the block is finished. The third case
    // is both empty and not loaded and still returns true, so emptiness must be decided before the
    // loaded check.
    const Case cases[] = {
        {0, true, false, true, true, false},   // nobody to populate for: later
        {1, false, false, true, true, false},  // outside the used area: later
        {1, true, true, false, true, true},    // no area block: done, nothing made
        {1, true, false, false, true, false},  // level not loaded: later
        {1, true, false, true, false, true},   // unreachable: done, nothing made
    };
    for (const Case& c : cases) {
        // All five fields are set in each round, so nothing carries over from the case before.
        blocks.players = c.players;
        blocks.used = c.used;
        blocks.empty = c.empty;
        blocks.loaded = c.loaded;
        blocks.reachable = c.reachable;
        EXPECT_EQ(spawn.populateBlock(1, 5, false, false), c.result);
        EXPECT_TRUE(blocks.places.empty());
        EXPECT_EQ(blocks.tileObjectPasses, 0);
    }
}

TEST_F(BlockPopulationTest, APopulatedBlockGetsItsRolledMonstersChestsTrapsAndObjectsInside)
{
    // Blocks are 4 tiles of size 4 across.
    ASSERT_TRUE(spawn.populateBlock(1, 5, false, false));
    // The default rolls are three monsters, two chests, one trap and one object. That makes four
    // entries in made, in that order, and seven places in all.
    EXPECT_EQ(blocks.tileObjectPasses, 1);
    EXPECT_EQ(blocks.placed.count(), 3);
    ASSERT_EQ(blocks.made.count(), 4);
    EXPECT_EQ(blocks.made[0], "chest");
    EXPECT_EQ(blocks.made[1], "chest");
    EXPECT_EQ(blocks.made[2], "trap");
    EXPECT_EQ(blocks.made[3], "object");
    int column = 0, row = 0;
    World::splitBlockIndex(5, column, row);
    // A block is 16 units wide, so the one in column c spans 16 times c to 16 times c plus 16.
    const float size = 4.0f * 4.0f;
    for (const Position& p : blocks.places) {
        EXPECT_EQ(p.level, 1);
        EXPECT_GE(p.x, size * float(column));
        EXPECT_LE(p.x, size * float(column + 1));
        EXPECT_GE(p.y, size * float(row));
        EXPECT_LE(p.y, size * float(row + 1));
    }
    // The monsters were finished by the spawner: rarity set, stats recalculated.
    for (SpawnedMonster* m : blocks.placed)
        EXPECT_EQ(static_cast<TestMonster*>(m)->recalculated, 1);
}

TEST_F(BlockPopulationTest, GatesAndSpecialRoomsKeepTheRandomSpawnsOut)
{
    blocks.gateNear = true;
    ASSERT_TRUE(spawn.populateBlock(1, 5, false, false));
    // A near gate stops the random spawns but not the block's own tile objects.
    EXPECT_EQ(blocks.tileObjectPasses, 1);
    EXPECT_EQ(blocks.tileObjectRoom, nullptr);
    EXPECT_TRUE(blocks.places.empty());
    EXPECT_TRUE(blocks.markedRooms.empty());

    // A special room brings what its entry lists, and nothing of the block's own rolls.
    blocks.gateNear = false;
    blocks.specialRoom = true;
    ASSERT_TRUE(spawn.populateBlock(1, 5, false, false));
    // The count runs on from the first call, so 2 means one more pass.
    EXPECT_EQ(blocks.tileObjectPasses, 2);
    // The block's own doors are told which room they lead into.
    ASSERT_NE(blocks.tileObjectRoom, nullptr);
    EXPECT_EQ(blocks.tileObjectRoom->getName(), "Crypt");
    // With two chests, a trap and an object still set to be rolled, two urns alone show that the
    // block's own rolls were skipped.
    ASSERT_EQ(blocks.made.count(), 2);
    EXPECT_EQ(blocks.made[0], "Urn");
    EXPECT_EQ(blocks.made[1], "Urn");
    EXPECT_EQ(blocks.ground.count(), 3);  // money piles
    for (Item* pile : blocks.ground)
        EXPECT_TRUE(pile->isMoney());
    EXPECT_EQ(blocks.placed.count(), 2);
    // The game records the block as a special room.
    ASSERT_EQ(blocks.markedRooms.count(), 1);
    EXPECT_EQ(blocks.markedRooms[0], std::make_pair(1, 5));
}

TEST_F(BlockPopulationTest, AFullEntityTableEndsEveryLoop)
{
    // Counts as a modifier gone wild could roll them; three slots are left.
    blocks.monsters = blocks.chests = blocks.traps = blocks.objects = 1000000000;
    blocks.slotsLeft = 3;
    ASSERT_TRUE(spawn.populateBlock(1, 5, false, false));
    // Only the sum is checked, so it does not matter which kind of spawn used up the slots.
    EXPECT_EQ(blocks.placed.count() + blocks.made.count(), 3);

    // A special room's own counts stop the same way.
    blocks.specialRoom = true;
    blocks.slotsLeft = 0;
    blocks.made.clear();
    ASSERT_TRUE(spawn.populateBlock(1, 5, false, false));
    EXPECT_TRUE(blocks.made.empty());
}

TEST_F(BlockPopulationTest, PlacedMonstersWearTheirRarityModelAndKeepFromTheirKind)
{
    spawn.MonsterEffectModel[int(MonsterRarity::Rare)] = "glowRare.mdl";
    type.Rarity = MonsterRarity::Rare;
    const Position at(1, Vector2(5.0f, 5.0f));
    auto* rare = static_cast<TestMonster*>(spawn.spawnLevelMonster(at, MonsterRarity::Normal, MonsterRarity::Boss));
    ASSERT_NE(rare, nullptr);
    ASSERT_EQ(rare->models.count(), 1);
    EXPECT_EQ(rare->models[0], "+glowRare.mdl");

    // A town person shows no rarity model.
    blocks.npcMonsters = true;
    auto* npc = static_cast<TestMonster*>(spawn.spawnLevelMonster(at, MonsterRarity::Normal, MonsterRarity::Boss));
    ASSERT_NE(npc, nullptr);
    EXPECT_TRUE(npc->models.empty());

    // Too close to another of its archetype: not placed at all.
    blocks.roomFromKind = false;
    // The refusal comes back as a null pointer, and the count of placed monsters stays at the two
    // from above.
    EXPECT_EQ(spawn.spawnLevelMonster(at, MonsterRarity::Normal, MonsterRarity::Boss), nullptr);
    EXPECT_EQ(blocks.placed.count(), 2);
}

}  // namespace
}  // namespace quellmoor_test
