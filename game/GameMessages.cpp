/*
 * Composes the lines about the world that go to all players: an opening text, the list of known
 * world modifiers and the notice of a departure. Each is built from the rules, the modifiers or
 * the player's name and handed to the message broadcaster; nothing is stored here.
 */
#include "game/Game.h"
#include "world/spawn/WorldModifier.h"

#include "entities/Entity.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "rules/GameRules.h"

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
    for (const WorldModifier* modifier : creation.getWorldModifiers()) {
        const String name = modifier->getEntry() ? modifier->getEntry()->getString("Name") : String();
        // Secret modifiers stay out of the public list, as do those without an entry or name. If
        // none remain, the line says that none are known.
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
