#pragma once
// What the world says to the players: lines, messages and sounds, queued on
// the game server's outbox. Without an outbox (no game served) they go
// nowhere.

#include "foundation/Containers.h"
#include "foundation/Position.h"
#include "foundation/String.h"

class Entity;
class ServerOutbox;

class ServerMessages {
public:
    // Longest text that goes between quotes in a notification line.
    static constexpr int maxQuotedLength = 1000;

    // The players are the world's list, read as each message goes out.
    explicit ServerMessages(const Array<Entity*>& playerList);
    ServerMessages(const ServerMessages&) = delete;
    ServerMessages& operator=(const ServerMessages&) = delete;

    void setOutbox(ServerOutbox* value) { outbox = value; }
    ServerOutbox* getOutbox() const { return outbox; }
    bool isMultiplayer() const;
    void sendToPlayer(Entity* player, const String& line);
    void sendToAllPlayers(const String& line);
    void sendToPlayersInRange(const String& line, const Position& place, float radius, Entity* extraPlayer);
    // A floating text over an entity (its "dmg" line, the text formatted)
    // for the players within radius of it. The line is written into storage
    // kept for the next one: town people float texts all day.
    void sendFloatingText(const Entity* over, float radius, const char* format, ...) QM_PRINTF(4, 5);
    // The same kept line begun with the "dmg" head for the entity, for a
    // caller that appends the text itself and sends the line on.
    String& beginFloatingText(const Entity* over);
    // A "msg" line; type 3 (chat) is dropped when the rules send only chat
    // messages, type 7 goes to every client, joined or not.
    void sendMessage(Entity* player, const String& text, int type, bool flag);
    // The line is built in storage kept for the next one.
    void broadcastMessage(const String& text, int type, bool flag);
    // A town person's news to everyone: the key named keyName with the
    // person's display name as its one argument, broadcast as a message.
    // Built in kept storage too: it comes in the middle of a tick, as a
    // townsperson's mood turns.
    void broadcastNews(const char* keyName, const Entity* about, int type, bool flag);
    void playSound(const String& soundName, int entityNumber, const Position& place, float radius, int value,
                   Entity* onlyPlayer);
    // The clients forget the entity number.
    void removeFromClients(int entityNumber);
    // The name lines give an entity: a town person with a post adds its title.
    static String displayName(const Entity* entity);
    static void appendDisplayName(String& out, const Entity* entity);
    // A text made safe to stand between the quotes of a notification line.
    static String quoteText(const String& text);
    static void appendQuoted(String& out, const String& text);

private:
    const Array<Entity*>& players;
    ServerOutbox* outbox = nullptr;
    String floatingLine;
    String broadcastLine;
    String newsName;
    String newsKey;
};
