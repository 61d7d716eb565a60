// Where a skill moves the entities it reaches, and the aimed point a
// player's client sends with a use.

#include <algorithm>

#include "entities/Sentient.h"
#include "foundation/LocSystem.h"
#include "foundation/Random.h"
#include "game/ServerContext.h"
#include "rules/GameRules.h"
#include "skills/Skill.h"
#include "skills/SkillDefinition.h"
#include "world/World.h"

bool Skill::getAimedPoint(const Sentient* user, bool needsClearLine, Position& out) const
{
    if (!user || !definition)
        return false;
    // The point comes from the client as it is: it counts only on the user's
    // level and within reach of the skill.
    const Position aimed = user->getTargetPosition();
    const Position& from = user->getPosition();
    if (aimed.level != from.level || from.level < 0)
        return false;
    const GameRules* rules = GameRules::instance();
    const float reach = definition->MaxRange > 0.0f ? definition->MaxRange : rules->levelWidth;
    if (from.getDistanceTo(aimed) > reach)
        return false;
    if (needsClearLine && !user->hasClearLineTo(aimed))
        return false;
    out = aimed;
    return true;
}

void Skill::moveEntity(Entity* entity)
{
    if (!entity || !definition)
        return;
    const SkillDefinition& d = *definition;
    Position destination = entity->getPosition();
    if (d.Blink) {
        const Vector2 direction = randomUnitVector2();
        const float distance = Random::getFloatRange(d.BlinkMinDist, d.BlinkMaxDist);
        destination = destination + direction * distance;
    } else if (d.Teleport) {
        // Only a player aims; anyone else's teleport leaves the target where it is.
        if (!owner || !owner->isPlayer() || !getAimedPoint(owner, true, destination))
            return;
    } else if (d.TeleportDown) {
        // Only a world of areas has levels below one another.
        const WorldAccess* world = ServerContext::runningWorld();
        if (!world->hasAreas())
            return;
        const int steps = Random::getIntRange(d.TeleportDownMinLevels, d.TeleportDownMaxLevels);
        int level = destination.level;
        for (int i = 0; i < steps; ++i) {
            const int below = world->getLevelBelow(level);
            if (below < 0)
                break;
            level = below;
        }
        if (level == destination.level)
            return;
        destination.level = level;
        ServerContext* server = ServerContext::running();
        server->messages.broadcastMessage(LocSystem::buildKey("XFellToLevelY", "%s %s",
                                                              ServerMessages::displayName(entity).c_str(),
                                                              world->getLevelName(level).c_str()),
                                          3, true);
    } else if (d.TeleportRandom) {
        const WorldAccess* world = ServerContext::runningWorld();
        if (world->hasAreas())
            destination = world->getRandomOpenPosition(destination.level);
    }
    destination.snapToGrid();
    entity->warpTo(destination);
}
