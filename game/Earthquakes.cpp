// Earthquakes. Every player near one feels it as a screen shake, weaker with
// distance. On dungeon levels the quake also weakens the ground: weakened
// ground that is already there grows weaker, and a crack line of fresh
// weakness runs out from near the centre. Weak ground is a hazard object
// whose physical strength is its weakness level.

#include "game/Earthquakes.h"

#include <algorithm>

#include "entities/Actor.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace {

// Definitions may ask for any strength and step: the crack line and the
// weakness climb are held to these whatever they ask.
constexpr int maxCrackSteps = 256;
constexpr int maxGroundWeakness = 100;
constexpr float weakenedFadeSeconds = 0.5f;

int weaknessOf(const Entity* e)
{
    return e ? e->hazards.getSourceStrength(DamageType::Physical) : 0;
}

}  // namespace

void Earthquakes::start(const Position& centre, float strength)
{
    const GameRules* rules = GameRules::instance();
    if (!(strength > 0.0f))
        return;
    const float most = rules->ScreenShakeEarthquakeMax;
    if (most > 0.0f)
        for (int i = 0; i < server.players.slotCount(); ++i) {
            Entity* player = server.players.get(i);
            if (!player)
                continue;
            const float d = player->position.getDistanceTo(centre);
            const float shake = std::min(most, strength - d * rules->EarthquakeScreenShakeStrengthDistMult) / most *
                                rules->EarthquakeScreenShakeStrength;
            const float seconds = std::min(most, strength - d * rules->EarthquakeScreenShakeTimeDistMult) / most *
                                  rules->EarthquakeScreenShakeTime;
            if (shake > 0.0f && seconds > 0.0f)
                server.messages.sendToPlayer(player, formatString("shake %.1f %.1f", double(shake), double(seconds)));
        }

    const World* structure = World::instance();
    if (!structure || !structure->isDungeonLevel(centre.level))
        return;
    Array<Entity*> near;
    server.spatial.getEntitiesInRadius(centre, strength, false, near);
    for (Entity* e : near)
        if (weaknessOf(e) > 0)
            weakenGround(e, e->position, centre, strength);

    // The crack line starts somewhere within half the strength of the centre.
    Position start = centre;
    const Vector2 direction = randomUnitVector2(0);
    start += direction * Random::getFloat(strength * 0.5f, 0);
    const float step = rules->EarthquakeStepDistance;
    float remaining = strength;
    float offset = 0.0f;
    for (int n = 0; remaining > 0.0f && n < maxCrackSteps; ++n) {
        Position point = start;
        point += randomUnitVector2(0) * offset;
        point.snapToGrid();
        weakenGround(nullptr, point, start, strength);
        // A step of nothing would crack the same spot for ever: one spot then.
        if (!(step > 0.0f))
            break;
        remaining -= step;
        offset += step;
    }
}

void Earthquakes::weakenGround(Entity* weakened, const Position& at, const Position& centre, float strength)
{
    const GameRules* rules = GameRules::instance();
    if (!weakened) {
        // A spot already weak is left to the quake's pass over its object.
        Array<Entity*> close;
        server.spatial.getEntitiesInRadius(at, rules->GridSize * 0.5f, false, close);
        for (Entity* e : close)
            if (weaknessOf(e) > 0)
                return;
    }
    const float left = strength - centre.getDistanceTo(at);
    if (!(left >= 0.0f))
        return;
    const float cap = std::min(rules->EarthquakeMaxStrength, left);
    const int before = weaknessOf(weakened);
    const int ceiling = std::min(rules->EarthquakeMaxGroundWeakness, maxGroundWeakness);
    int level = before;
    while (level < ceiling) {
        const float chance = cap / 100.0f *
                             (level == 0 ? rules->EarthquakeInitialWeakenChance : rules->EarthquakeFurtherWeakenChance);
        if (!(chance > 0.0f && chance > Random::getFloat(1.0f, 0)))
            break;
        ++level;
    }
    if (level == before)
        return;
    if (weakened)
        weakened->fadeAndRemove(weakenedFadeSeconds);
    SpawnSystem* spawner = SpawnSystem::instance();
    Entity* object = spawner ? spawner->spawnObject(rules->pickEarthquakeWeaknessHazard(level), at, false) : nullptr;
    // Ground that gave way stays gone: a creature made of it does not come back.
    if (Actor::cast(object))
        object->noRespawn = true;
}
