#include "game/Game.h"
#include "world/spawn/WorldModifier.h"

#include "entities/Actor.h"
#include "entities/Entity.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

String Game::getEntityDisplayName(const Entity* entity) const
{
    if (!entity)
        return String();
    Actor* actor = Actor::cast(const_cast<Entity*>(entity));
    if (!actor)
        return entity->name;
    // Covenant names join here with covenants. A town person with a post
    // says what it is: its title, else the name of its post.
    String name = actor->getName();
    const NpcType post = actor->getNpcType();
    if (post == NpcType::None || post == NpcType::OneShot)
        return name;
    String title;
    if (post == NpcType::VendorWandering && actor->position.level != 0)
        title = "$$NpcTypeVendorWandering$$";
    else if (actor->getMonsterType() && !actor->getMonsterType()->NpcTitle.empty())
        title = actor->getMonsterType()->NpcTitle;
    else
        title = "$$NpcType" + npcTypeNames().numToName(post) + "$$";
    return name + " (" + title + ")";
}

void Game::announceWorldModifiers()
{
    GameRules* rules = GameRules::instance();
    String townName = getWorld()->getLevelName(0);
    // A line is a translation key taking the town's name, or (with a space
    // in it, which no key has) the text itself.
    String opening = rules->getRandomStartGameText();
    if (!opening.empty()) {
        if (static_cast<const std::string&>(opening).find(' ') == std::string::npos)
            opening = LocSystem::buildKey(opening, "%s", townName.c_str());
        messages.broadcastMessage(opening, 3, true);
    }
    String known;
    for (const WorldModifier* modifier : worldModifiers) {
        const String name = modifier->getEntry() ? modifier->getEntry()->getString("Name") : String();
        if (modifier->isSecret() || name.empty())
            continue;
        if (!known.empty())
            known += ", ";
        known += name;
    }
    messages.broadcastMessage(
        String("$$KnownWorldModifiers$$: ") + (known.empty() ? String("$$NoKnownWorldModifiers$$") : known), 3, true);
}

void Game::announcePlayerLeft(Entity* player)
{
    if (!player)
        return;
    messages.broadcastMessage(LocSystem::buildKey("PlayerLeftGame", "%s", player->name.c_str()), 7, true);
}
