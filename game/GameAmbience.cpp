// The creatures that fly past a player: drawn each tick by the chance of the
// area a random player stands in, from far out across the player's place.

#include "entities/Projectile.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/Random.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "world/Area.h"
#include "world/Level.h"
#include "world/World.h"

namespace {

// How far out an ambient creature starts, how far it flies, and how much
// both ends wander.
constexpr float ambientStartDistance = 500.0f;
constexpr float ambientFlightLength = 1000.0f;
constexpr float ambientWander = 100.0f;

}  // namespace

namespace {

const DatabaseEntry* areaEntryOf(const World* world, int levelIndex)
{
    const Level* level = world ? world->getLevel(levelIndex) : nullptr;
    return level && level->area ? level->area->getEntry() : nullptr;
}

// The area's chance; the town's is changed by the world modifiers.
float ambientCreatureChance(Game& game, int levelIndex)
{
    const DatabaseEntry* area = areaEntryOf(World::instance(), levelIndex);
    if (!area)
        return 0.0f;
    static const DatabaseKey chanceKey("AmbientCreatureChance");
    const float chance = area->getFloat(chanceKey);
    return levelIndex == 0 ? game.getTuning().getModifiedNumber(ModifiedNumberType::AmbientCreatureChance, chance)
                           : chance;
}

}  // namespace

void Game::spawnAmbientCreature()
{
    // Where no player stands in reach of a creature the tick draws nothing,
    // so a world without them keeps its random sequence.
    bool anyChance = false;
    for (const Entity* someone : players)
        anyChance = anyChance || (someone && ambientCreatureChance(*this, someone->position.level) > 0.0f);
    if (!anyChance)
        return;
    Entity* player = present.random();
    const DatabaseEntry* area = player ? areaEntryOf(World::instance(), player->position.level) : nullptr;
    if (!area)
        return;
    const float chance = ambientCreatureChance(*this, player->position.level);
    if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)))
        return;
    Position start = player->position;
    start += randomUnitVector2(0) * ambientStartDistance;
    Vector2 direction(player->position.x - start.x, player->position.y - start.y);
    direction.normalize();
    Position end = start;
    end += direction * ambientFlightLength;
    start += randomUnitVector2(0) * ambientWander;
    end += randomUnitVector2(0) * ambientWander;
    const DamageList none;
    Projectile* creature = Projectile::spawn(area->getString("AmbientCreature"), none, false, false, player, nullptr,
                                             end, nullptr, 0, 0.0f, none, nullptr, 0.0f, false);
    if (!creature)
        return;
    creature->setPosition(start);
    // An infestation quest claims the creature as one of its own.
    if (questBoard.findQuestOfType(QuestType::Infestation))
        creature->questEntity = true;
}
