#include "game/Game.h"
#include "world/spawn/WorldModifier.h"

#include "entities/Actor.h"
#include "entities/Entity.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/LocSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

String Game::quoteText(const String& text)
{
    // The line's own quotes must stay the only unescaped ones: every quote
    // character (the plain one and the two typographic ones) gets a
    // backslash, control characters go, and a trailing backslash cannot
    // escape the closing quote.
    String out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        bool quote = c == '"' || c == 0x93 || c == 0x94;
        if (out.size() + (quote ? 2u : 1u) > size_t(maxQuotedLength))
            break;
        if (quote)
            out.push_back('\\');
        out.push_back(char(c));
    }
    // A backslash at the end would escape the closing quote.
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

void Game::sendMessage(Entity* player, const String& text, int type, bool flag)
{
    if (!player)
        return;
    GameRules* rules = GameRules::instance();
    if (type == 3 && rules->SendOnlyChatMessages)
        return;
    sendToPlayer(player, formatString("msg %d \"%s\" %d", type, quoteText(text).c_str(), flag ? 1 : 0));
}

void Game::broadcastMessage(const String& text, int type, bool flag)
{
    GameRules* rules = GameRules::instance();
    if (type == 3 && rules->SendOnlyChatMessages)
        return;
    String line = formatString("msg %d \"%s\" %d", type, quoteText(text).c_str(), flag ? 1 : 0);
    if (type == 7) {
        if (outbox)
            outbox->sendCommandToAll(line);
        return;
    }
    sendToAllPlayers(line);
}

void Game::sendToAllPlayers(const String& line)
{
    for (Entity* player : players)
        if (player)
            sendToPlayer(player, line);
}

void Game::sendToPlayersInRange(const String& line, const Position& place, float radius, Entity* extraPlayer)
{
    for (Entity* player : players) {
        if (!player)
            continue;
        if (player == extraPlayer || player->position.getDistanceTo(place) < radius)
            sendToPlayer(player, line);
    }
}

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
        broadcastMessage(opening, 3, true);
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
    broadcastMessage(String("$$KnownWorldModifiers$$: ") + (known.empty() ? String("$$NoKnownWorldModifiers$$") : known),
                     3, true);
}

void Game::announcePlayerLeft(Entity* player)
{
    if (!player)
        return;
    broadcastMessage(LocSystem::buildKey("PlayerLeftGame", "%s", player->name.c_str()), 7, true);
}
