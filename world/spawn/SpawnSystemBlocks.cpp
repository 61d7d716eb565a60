// Populating a block of a loaded level near players: monsters, chests,
// traps and objects, or a special room.

#include <array>
#include <cmath>

#include "entities/Actor.h"
#include "foundation/Database.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "rules/KeyTable.h"
#include "rules/MonsterArchetype.h"
#include "rules/MonsterType.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

// ---- Default block answers: the running world and game ----

bool SpawnContext::isLevelLoaded(int level) const
{
    // Without a running world, this and the answers below fall back to values that spawn nothing:
    // false, zero or null.
    const World* world = World::instance();
    return world && world->isLevelLoaded(level);
}

bool SpawnContext::isBlockInUsedArea(int level, int column, int row) const
{
    const World* world = World::instance();
    return world && world->isBlockInUsedArea(level, column, row);
}

// The fallback is turned round here: with no world a block counts as empty, so populateBlock would
// leave it alone.
bool SpawnContext::isBlockEmpty(int level, int column, int row) const
{
    const World* world = World::instance();
    return !world || world->isBlockEmpty(level, column, row);
}

bool SpawnContext::isBlockReachable(int level, int column, int row) const
{
    const World* world = World::instance();
    return world && world->isBlockReachable(level, column, row);
}

bool SpawnContext::isSpecialRoomBlock(int level, int block) const
{
    const World* world = World::instance();
    return world && world->isSpecialRoomBlock(level, block);
}

int SpawnContext::rollMonsterCount(int level, int block, bool forced, float multiplier) const
{
    const World* world = World::instance();
    return world ? world->rollMonsterCount(level, block, forced, multiplier) : 0;
}

int SpawnContext::rollChestCount(int level, int block, float multiplier) const
{
    const World* world = World::instance();
    return world ? world->rollChestCount(level, block, multiplier) : 0;
}

int SpawnContext::rollTrapCount(int level, float multiplier) const
{
    const World* world = World::instance();
    return world ? world->rollTrapCount(level, multiplier) : 0;
}

int SpawnContext::rollObjectCount(int level, float multiplier) const
{
    const World* world = World::instance();
    return world ? world->rollObjectCount(level, multiplier) : 0;
}

// Needs a running server. The world may be missing in these answers, but the server pointer is
// used without a test.
bool SpawnContext::isGateNear(const Position& centre, float radius) const
{
    ServerContext* server = ServerContext::running();
    return server->spatial.isGateNear(centre, radius);
}

bool SpawnContext::isEntityTableFull() const
{
    const ServerContext* server = ServerContext::running();
    return server->entities.isFull();
}

void SpawnContext::markSpecialRoomBlock(int level, int block)
{
    ServerContext* server = ServerContext::running();
    server->requests.markSpecialRoomBlock(level, block);
}

// The difficulty is an output: what the caller passed in is overwritten with the level's own
// difficulty, or 1 without a world, before a type is drawn with it.
MonsterType* SpawnContext::getRandomMonsterType(int level, int& difficulty) const
{
    const World* world = World::instance();
    difficulty = world ? world->getLevelDifficulty(level) : 1;
    return world ? world->getRandomMonsterType(level, difficulty) : nullptr;
}

float SpawnContext::getNpcSpawnChance(int level) const
{
    const World* world = World::instance();
    return world ? world->getNpcSpawnChance(level) : 0.0f;
}

// Moves the monster to a free spot near the position and adds it to the server. On false it is not
// in the world and still belongs to the caller, who has to delete it.
bool SpawnContext::placeMonster(SpawnedMonster* monster, const Position& position, MonsterType*, bool fromSave)
{
    Actor* actor = SpawnedMonster::actorOf(monster);
    ServerContext* server = ServerContext::running();
    if (!actor)
        return false;
    const World* world = World::instance();
    const Level* level = world ? world->getLevel(position.level) : nullptr;
    // The search for a free spot reaches twice the cells in a row of the level, or 8 rings when
    // the level is not known.
    const int rings = 2 * (level ? level->getCellsPerRow() : 4);
    Position spot = position;
    if (!server->spatial.findFreePosition(position, rings, spot, actor, false, false, false, actor->getCollisionMask()))
        return false;
    // Both positions are set before the actor is added, so that it enters the world at the free
    // spot and not where it was built.
    actor->setPosition(spot);
    actor->setGridPosition(spot);
    return server->addEntity(actor, fromSave, true) != -1;
}

// Answers whether no other living actor of the same archetype stands within the archetype's
// minimum distance. It needs the monster built but not yet placed, as the position is passed
// separately.
bool SpawnContext::hasRoomFromSameArchetype(const SpawnedMonster* monster, const Position& position) const
{
    const Actor* actor = SpawnedMonster::actorOf(monster);
    if (!actor)
        return false;
    const MonsterArchetype* archetype = actor->getArchetype();
    const GameRules* rules = GameRules::instance();
    const float distance = archetype ? archetype->MinDistanceFromSameType : 0.0f;
    ServerContext* server = ServerContext::running();
    // A distance under one tile switches the rule off and saves the search. That also covers
    // actors without an archetype, whose distance is 0.
    if (!(distance >= float(rules->TileSize)))
        return true;
    Array<Entity*> near;
    server->spatial.getEntitiesInRadius(position, distance, false, near);
    for (Entity* entity : near) {
        // The cast filters out entities that are not actors. The dead and the monster itself do
        // not block the place either.
        const Actor* other = Actor::cast(entity);
        if (other && other != actor && !other->isDead() && other->getArchetype() == archetype)
            return false;
    }
    return true;
}

// False covers an empty name, a missing database, an unknown entry and a quest board that made no
// quest; callers can't tell these apart.
bool SpawnContext::createQuest(const String& entryName, int level)
{
    ServerContext* server = ServerContext::running();
    Database* database = Database::instance();
    DatabaseEntry* entry = database && !entryName.empty() ? database->getEntry(entryName) : nullptr;
    return entry && server->questBoard.createQuest(entry, nullptr, level, false, false) != nullptr;
}

Position SpawnContext::getRandomOpenPosition(int level) const
{
    const World* world = World::instance();
    return world ? world->getRandomOpenPosition(level) : Position(level, Vector2(0.0f, 0.0f));
}

// ---- Level monsters ----

SpawnedMonster* SpawnSystem::createLevelMonster(int level, float factor, bool keepModel, MonsterRarity lowest,
                                                MonsterRarity highest)
{
    // The scaled chance is that of getting no monster: 0.1 with a factor of 2 makes about one call
    // in five return null. Nothing is created in its stead here, so callers must expect null even
    // on a level full of monster types.
    const float npcChance = context->getNpcSpawnChance(level) * factor;
    if (npcChance > 0.0f && npcChance > Random::getFloat(1.0f))
        return nullptr;
    int difficulty = 1;
    MonsterType* type = context->getRandomMonsterType(level, difficulty);
    if (!type)
        return nullptr;
    // A type whose lowest and highest level agree has a fixed level, which wins over the level's
    // difficulty: a type fixed at 30 is made at 30 even where the difficulty is 12.
    if (type->getMinLevel(true) == type->getMaxLevel())
        difficulty = type->getMaxLevel();
    return createMonsterOfType(type, difficulty, level, keepModel, lowest, highest);
}

// Builds the monster first, because the distance rule needs its archetype, and then tries to place
// it. Until placing succeeds the monster is owned here, so both refusals delete it. There is no
// second try at another position.
SpawnedMonster* SpawnSystem::spawnLevelMonster(const Position& position, MonsterRarity lowest, MonsterRarity highest)
{
    SpawnedMonster* monster = createLevelMonster(position.level, 1.0f, false, lowest, highest);
    if (!monster)
        return nullptr;
    if (!context->hasRoomFromSameArchetype(monster, position) || !placeMonster(monster, position, nullptr, false)) {
        delete monster;
        return nullptr;
    }
    return monster;
}

// ---- Blocks ----

Position SpawnSystem::getRandomPositionInBlock(const Position& corner, bool inset) const
{
    const GameRules* rules = GameRules::instance();
    const float tile = float(rules->TileSize);
    const float width = float(rules->BlockTileWidth) * tile;
    const float height = float(rules->BlockTileHeight) * tile;
    // With inset, one tile is kept clear on each side, hence the double subtraction below. With
    // tiles of 5 and a block 20 tiles wide, x is drawn from 5 to 95 past the corner instead of 0
    // to 100, before snapping to the grid.
    const float t = inset ? tile : 0.0f;
    Position p = corner;
    p.x = corner.x + t + Random::getFloat(1.0f) * (width - 2.0f * t);
    p.y = corner.y + t + Random::getFloat(1.0f) * (height - 2.0f * t);
    p.snapToGrid();
    return p;
}

// Returns false while the block can't be handled: no players, outside the used area, or level not
// loaded. True means it is settled, which includes blocks that are empty, unreachable or too near
// a gate, and blocks where fewer things were placed than rolled.
bool SpawnSystem::populateBlock(int level, int block, bool forceMonsters, bool respawn)
{
    if (context->getNumPlayers() <= 0)
        return false;
    int column = 0, row = 0;
    World::splitBlockIndex(block, column, row);
    if (!context->isBlockInUsedArea(level, column, row))
        return false;
    // Asked before the loaded test, so an empty block is settled even when its level is not
    // loaded.
    if (context->isBlockEmpty(level, column, row))
        return true;
    if (!context->isLevelLoaded(level))
        return false;
    if (!context->isBlockReachable(level, column, row))
        return true;

    // The four counts are rolled before the room is chosen; a special room leaves them unused.
    const int monsters = context->rollMonsterCount(level, block, forceMonsters,
                                                   context->getModifiedNumber(ModifiedNumberType::Monsters, 1.0f));
    const int chests = context->rollChestCount(level, block,
                                               context->getModifiedNumber(ModifiedNumberType::Chests, 1.0f));
    const int trapCount = context->rollTrapCount(level,
                                                 context->getModifiedNumber(ModifiedNumberType::GroundTraps, 1.0f));
    const int objects = context->rollObjectCount(level, context->getModifiedNumber(ModifiedNumberType::Objects, 1.0f));
    const int difficulty = context->getLevelDifficulty(level);
    DatabaseEntry* room = nullptr;
    // A block marked as special stays an ordinary one when the list has no room for this
    // difficulty: room is then null and the rolled counts apply.
    if (context->isSpecialRoomBlock(level, block))
        if (SpawnInfo* info = specialRooms.pick(difficulty))
            room = info->entry;

    const GameRules* rules = GameRules::instance();
    const float tile = float(rules->TileSize);
    const float blockWidth = float(rules->BlockTileWidth) * tile;
    const float blockHeight = float(rules->BlockTileHeight) * tile;
    // Blocks lie side by side from the level's origin. With blocks 100 wide, column 3 starts at x
    // = 300.
    const Position corner(level, Vector2(blockWidth * float(column), blockHeight * float(row)));
    const Position centre = getBlockCentre(level, block);

    // Comes before both early returns below, so special rooms and blocks near a gate get their
    // tile objects too. The chosen room is passed along, null for an ordinary block.
    context->spawnTileObjects(level, column, row, respawn, room);
    // A special room replaces the random content. It is neither held back by a near gate nor
    // passed through finish, so the respawn rule there does not touch what its entry spawns.
    if (room) {
        spawnFromEntry(room, corner, difficulty);
        context->markSpecialRoomBlock(level, block);
        return true;
    }
    // Near a gate the block keeps its tile objects but gets no rolled monsters, chests, traps or
    // objects. A distance of 0 or less turns the rule off.
    if (MinSpawnDistFromGates > 0.0f && context->isGateNear(centre, MinSpawnDistFromGates))
        return true;
    // What may not come back is taken away again on a respawn; the rest may bring company.
    auto finish = [&](Entity* made) {
        if (!made)
            return;
        // By now the entity is already in the world, so it must leave through the server.
        // Returning here also keeps it from bringing additional objects.
        if (respawn && !made->canRespawn()) {
            ServerContext* server = ServerContext::running();
            server->removeEntity(made, true);
            return;
        }
        addAdditionalObjects(made);
    };
    // A full entity table ends every loop: what is left could only fail.
    auto hasRoom = [&]() { return !context->isEntityTableFull(); };
    // The count is a number of tries: a monster that is null or finds no place uses up its turn.
    // The cast of a null pointer gives null, which finish ignores.
    for (int i = 0; i < monsters && hasRoom(); ++i)
        finish(dynamic_cast<Entity*>(
            spawnLevelMonster(getRandomPositionInBlock(corner, false), MonsterRarity::Normal, MonsterRarity::Boss)));
    for (int i = 0; i < chests && hasRoom(); ++i)
        finish(context->spawnChestAt(getRandomPositionInBlock(corner, false)));
    for (int i = 0; i < trapCount && hasRoom(); ++i)
        finish(context->spawnTrap(getRandomPositionInBlock(corner, false), -1));
    for (int i = 0; i < objects && hasRoom(); ++i)
        finish(context->spawnRandomObject(getRandomPositionInBlock(corner, false)));
    return true;
}

// The half added to column and row moves from the corner to the middle: with blocks 100 wide,
// column 3 has its centre at x = 350.
Position SpawnSystem::getBlockCentre(int level, int block) const
{
    int column = 0, row = 0;
    World::splitBlockIndex(block, column, row);
    const GameRules* rules = GameRules::instance();
    const float tile = float(rules->TileSize);
    const float width = float(rules->BlockTileWidth) * tile;
    const float height = float(rules->BlockTileHeight) * tile;
    return Position(level, Vector2(width * (float(column) + 0.5f), height * (float(row) + 0.5f)));
}

// Being away from gates is a wish, not a promise. After ten draws the last position is returned
// untested, so that a level crowded with gates can't loop without end.
Position SpawnSystem::getSpawnPosition(int level, bool awayFromGates) const
{
    constexpr int maxDraws = 10;
    Position p = context->getRandomOpenPosition(level);
    if (!awayFromGates || MinSpawnDistFromGates <= 0.0f)
        return p;
    // Starts at 1 because the draw above already counts as the first of the ten.
    for (int i = 1; i < maxDraws && context->isGateNear(p, MinSpawnDistFromGates); ++i)
        p = context->getRandomOpenPosition(level);
    return p;
}

// Measures from the block's centre, as populateBlock does, so both agree on which blocks are too
// near. An edge of the block may still lie closer to a gate.
bool SpawnSystem::isBlockAwayFromGates(int level, int block) const
{
    return !(MinSpawnDistFromGates > 0.0f && context->isGateNear(getBlockCentre(level, block), MinSpawnDistFromGates));
}

namespace {

// What a block's spawn entry asks for: objects, money, monsters and quests.
struct BlockSpawnKeys {
    // These lists run side by side: index i of each describes one kind of object. The quest lists
    // below work the same way.
    Array<int> spawnMinCount, spawnMaxCount;
    Array<String> spawnTypes;
    // The numbers start at 0, so an entry without these keys asks for no money and no monsters.
    int moneyDropsMin = 0, moneyDropsMax = 0, moneyDropsExtra = 0;
    int monstersMin = 0, monstersMax = 0;
    String monstersRarity;
    Array<int> questMinCount, questMaxCount;
    Array<String> questTypes;
};

BlockSpawnKeys readBlockSpawnKeys(const DatabaseEntry& entry)
{
    using K = BlockSpawnKeys;
    // Built once, at the first call. The size has to follow the rows: too many rows do not
    // compile, while too few would leave blank ones for readKeyTable to go through.
    static const std::array<KeyRow<K>, 12> rows = {{
        {"SpawnMinCount", &K::spawnMinCount},
        {"SpawnMaxCount", &K::spawnMaxCount},
        {"SpawnType", &K::spawnTypes},
        {"MoneyDropsMin", &K::moneyDropsMin},
        {"MoneyDropsMax", &K::moneyDropsMax},
        {"MoneyDropsExtra", &K::moneyDropsExtra},
        {"MonstersMin", &K::monstersMin},
        {"MonstersMax", &K::monstersMax},
        {"MonstersRarity", &K::monstersRarity},
        {"QuestMinCount", &K::questMinCount},
        {"QuestMaxCount", &K::questMaxCount},
        {"QuestType", &K::questTypes},
    }};
    BlockSpawnKeys keys;
    readKeyTable(keys, entry, rows);
    return keys;
}

}  // namespace

// Here level is a difficulty, while corner.level is the index of the level in the world. Mixing
// them up would draw monsters from the wrong level.
void SpawnSystem::spawnFromEntry(DatabaseEntry* entry, const Position& corner, int level)
{
    if (!entry)
        return;
    const BlockSpawnKeys keys = readBlockSpawnKeys(*entry);
    const Array<int>& low = keys.spawnMinCount;
    const Array<int>& high = keys.spawnMaxCount;
    const Array<String>& names = keys.spawnTypes;
    // Lists of different lengths can't be paired, so the whole object group is skipped; money,
    // monsters and quests still follow.
    if (low.count() == high.count() && low.count() == names.count())
        for (int i = 0; i < names.count(); ++i) {
            const int n = Random::getIntRange(low[size_t(i)], high[size_t(i)]);
            // Positions are inset by a tile, away from the block's edges. A failed spawn still
            // uses up its turn.
            for (int k = 0; k < n && !context->isEntityTableFull(); ++k)
                context->spawnObject(names[size_t(i)], getRandomPositionInBlock(corner, true), true);
        }
    int n = Random::getIntRange(keys.moneyDropsMin, keys.moneyDropsMax);
    for (int k = 0; k < n && !context->isEntityTableFull(); ++k)
        dropMoney(level, keys.moneyDropsExtra, getRandomPositionInBlock(corner, true));
    n = Random::getIntRange(keys.monstersMin, keys.monstersMax);
    if (n > 0) {
        const MonsterRarity lowest = monsterRarityFromName(keys.monstersRarity);
        int difficulty = level;
        // One type is drawn for the whole group, so the room's monsters are of one kind. The call
        // overwrites difficulty with that of the level.
        MonsterType* type = context->getRandomMonsterType(corner.level, difficulty);
        // Carries over to the quests below, but just when the entry rolled at least one monster.
        level = difficulty;
        for (int k = 0; k < n && type && !context->isEntityTableFull(); ++k)
            spawnMonster(getRandomPositionInBlock(corner, true), type, -1, lowest, MonsterRarity::Boss);
    }
    const Array<int>& questLow = keys.questMinCount;
    const Array<int>& questHigh = keys.questMaxCount;
    const Array<String>& questNames = keys.questTypes;
    if (questLow.count() == questHigh.count() && questLow.count() == questNames.count())
        for (int i = 0; i < questNames.count(); ++i) {
            const int count = Random::getIntRange(questLow[size_t(i)], questHigh[size_t(i)]);
            // Unlike the loops above, this one does not stop at a full entity table.
            for (int k = 0; k < count; ++k)
                context->createQuest(questNames[size_t(i)], level);
        }
}
