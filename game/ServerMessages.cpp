#include "game/ServerMessages.h"

#include <cstdarg>

#include "entities/Actor.h"
#include "entities/Entity.h"
#include "foundation/LocSystem.h"
#include "game/GameLinks.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"

namespace {

// Room the kept lines start with: a head and a key, a number or a
// townsperson's name and title fit, so the first lines of a game take no
// storage in the middle of a tick.
constexpr size_t lineRoom = 128;

}  // namespace

ServerMessages::ServerMessages(const Array<Entity*>& playerList) : players(playerList)
{
    for (String* line : {&floatingLine, &broadcastLine, &newsName, &newsKey})
        line->reserve(lineRoom);
}

String ServerMessages::displayName(const Entity* entity)
{
    String name;
    appendDisplayName(name, entity);
    return name;
}

void ServerMessages::appendDisplayName(String& out, const Entity* entity)
{
    if (!entity)
        return;
    Actor* actor = Actor::cast(const_cast<Entity*>(entity));
    if (!actor) {
        out += entity->name;
        return;
    }
    // Covenant names join here with covenants. A town person with a post
    // says what it is: its title, else the name of its post.
    out += actor->getName();
    const NpcType post = actor->getNpcType();
    if (post == NpcType::None || post == NpcType::OneShot)
        return;
    out += " (";
    if (post == NpcType::VendorWandering && actor->position.level != 0) {
        out += "$$NpcTypeVendorWandering$$";
    } else if (actor->getMonsterType() && !actor->getMonsterType()->NpcTitle.empty()) {
        out += actor->getMonsterType()->NpcTitle;
    } else {
        out += "$$NpcType";
        out += npcTypeNames().numToName(post);
        out += "$$";
    }
    out += ")";
}

String ServerMessages::quoteText(const String& text)
{
    String out;
    appendQuoted(out, text);
    return out;
}

void ServerMessages::appendQuoted(String& out, const String& text)
{
    // The line's own quotes must stay the only unescaped ones: every quote
    // character (the plain one and the two typographic ones) gets a
    // backslash, control characters go, and a trailing backslash cannot
    // escape the closing quote.
    const size_t start = out.size();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            continue;
        bool quote = c == '"' || c == 0x93 || c == 0x94;
        if (out.size() - start + (quote ? 2u : 1u) > size_t(maxQuotedLength))
            break;
        if (quote)
            out.push_back('\\');
        out.push_back(char(c));
    }
    // A backslash at the end would escape the closing quote.
    while (out.size() > start && out.back() == '\\')
        out.pop_back();
}

bool ServerMessages::isMultiplayer() const
{
    return outbox && outbox->isMultiplayer();
}

void ServerMessages::sendToPlayer(Entity* player, const String& line)
{
    if (player && outbox)
        outbox->sendCommandToPlayer(player, line);
}

void ServerMessages::sendMessage(Entity* player, const String& text, int type, bool flag)
{
    if (!player)
        return;
    GameRules* rules = GameRules::instance();
    if (type == 3 && rules->SendOnlyChatMessages)
        return;
    sendToPlayer(player, formatString("msg %d \"%s\" %d", type, quoteText(text).c_str(), flag ? 1 : 0));
}

void ServerMessages::broadcastMessage(const String& text, int type, bool flag)
{
    GameRules* rules = GameRules::instance();
    if (type == 3 && rules->SendOnlyChatMessages)
        return;
    broadcastLine.clear();
    broadcastLine.appendFormat("msg %d \"", type);
    appendQuoted(broadcastLine, text);
    broadcastLine.appendFormat("\" %d", flag ? 1 : 0);
    if (type == 7) {
        if (outbox)
            outbox->sendCommandToAll(broadcastLine);
        return;
    }
    sendToAllPlayers(broadcastLine);
}

void ServerMessages::broadcastNews(const char* keyName, const Entity* about, int type, bool flag)
{
    newsName.clear();
    appendDisplayName(newsName, about);
    newsKey.clear();
    LocSystem::appendKey(newsKey, keyName, "%s", newsName.c_str());
    broadcastMessage(newsKey, type, flag);
}

void ServerMessages::sendToAllPlayers(const String& line)
{
    for (Entity* player : players)
        if (player)
            sendToPlayer(player, line);
}

void ServerMessages::sendToPlayersInRange(const String& line, const Position& place, float radius, Entity* extraPlayer)
{
    for (Entity* player : players) {
        if (!player)
            continue;
        if (player == extraPlayer || player->position.getDistanceTo(place) < radius)
            sendToPlayer(player, line);
    }
}

void ServerMessages::sendFloatingText(const Entity* over, float radius, const char* format, ...)
{
    if (!over || !format)
        return;
    floatingLine.clear();
    floatingLine.appendFormat("dmg %d ", over->entityNumber);
    va_list args;
    va_start(args, format);
    floatingLine.appendFormatV(format, args);
    va_end(args);
    sendToPlayersInRange(floatingLine, over->position, radius, nullptr);
}

String& ServerMessages::beginFloatingText(const Entity* over)
{
    floatingLine.clear();
    floatingLine.appendFormat("dmg %d ", over ? over->entityNumber : -1);
    return floatingLine;
}

void ServerMessages::playSound(const String& soundName, int entityNumber, const Position& place, float radius,
                               int value, Entity* onlyPlayer)
{
    if (outbox)
        outbox->playSound(soundName, entityNumber, place, radius, value, onlyPlayer);
}

void ServerMessages::removeFromClients(int entityNumber)
{
    if (outbox && entityNumber >= 0)
        outbox->removeEntityFromClients(entityNumber);
}
