#pragma once
// What the town's people say to a player: an introduction the first time,
// then now and then gossip about their relationships or a queued remark on
// recent events, else the weighted lines of their chats. Also the queue of
// remarks the world fills when something happens (rain included), and the
// town's votes to banish one of its own.

#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"
#include "rules/NpcChat.h"

class Actor;
class Entity;
struct ServerContext;

class TownChats {
public:
    explicit TownChats(ServerContext& context) : server(context) {}
    TownChats(const TownChats&) = delete;
    TownChats& operator=(const TownChats&) = delete;

    // One line of the NPC to the listener; empty when it has nothing to say.
    void buildNpcChat(Actor* npc, Entity* listener, bool ordinary, const String& key, uint32_t hash, String& text,
                      NpcChat** chosen);
    // The getNpcChat command: a line that differs from the last one, sent as "npcChat".
    void sendNpcChat(Entity* player, Actor* npc);

    // Remarks on events, said for a while by the NPCs of a type.
    void queueNpcEventChats(bool ordinary, const String& key, const String& argument, NpcType filter, Entity* subject);
    // Remarks of every NPC type on an event, for the first player.
    void queueEventChats(const String& eventName, const String& argument);
    void addDynamicChat(NpcType type, const String& text, float seconds, Entity* subject);
    bool hasDynamicChat(Entity* listener, NpcType type, const String& speakerName) const;
    bool takeDynamicChat(Entity* listener, NpcType type, bool consume, const String& speakerName, String& text);
    void updateDynamicChats(float dt);
    int getDynamicChatCount() const { return dynamicChats.count(); }
    // Rain talk starts when the weather's front count changes under a heavy sky.
    void rainChats(float dt);
    // Remarks on a loaded level that holds a special block.
    void specialLevelChats(int level);

    // A vote of the town's people: the NPC leaves when enough of them want it
    // gone. Without a vote it only becomes a candidate.
    void banishNpc(Actor* npc, bool vote);

    // "GameSystem" chances of gossip and of a queued remark instead of an ordinary line.
    float dynamicChatChance = 0.0f;
    float relationshipChatChance = 0.0f;

private:
    String townName() const;

    ServerContext& server;
    Array<DynamicNpcChat> dynamicChats;
    // The weather's front count at the last tick.
    int lastFrontCount = 0;
};
