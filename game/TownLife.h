#pragma once
// The town's people as the world keeps them: the roster of NPC slots (each
// slot a type from the "GameSystem" entry, a house and the NPC holding it),
// who is free for an errand, their fights among themselves, the weight of an
// activity for one of them, the crimes reported against them and their
// leaving the town. The Game keeps the roster and the lists these read.

#include "foundation/Containers.h"
#include "foundation/SafePtr.h"
#include "foundation/String.h"
#include "rules/GameEnums.h"

class Actor;
class DatabaseEntry;
class Entity;
class GameBase;
class Quest;
class QuestNotices;
class ServerMessages;
class WorldModifier;

// What the town reads of the world: the roster and the rules' slot lists,
// the active world modifiers, the quests (an NPC a quest holds is busy), the
// town's fighters, and the services it tells.
struct TownLifeLinks {
    Array<SafePtr<Entity>>& roster;
    const Array<String>& slotTypes;
    const Array<bool>& slotNeedsHouse;
    const Array<WorldModifier*>& modifiers;
    const Array<Quest*>& quests;
    Array<SafePtr<Entity>>& fighters;
    ServerMessages& messages;
    QuestNotices& notices;
    const GameBase& prices;
};

class TownLife {
public:
    explicit TownLife(const TownLifeLinks& townLinks) : links(townLinks) {}
    TownLife(const TownLife&) = delete;
    TownLife& operator=(const TownLife&) = delete;

    // The roster. The NPC of a slot, null when empty or out of range.
    Actor* npc(int slot) const;
    int slotCount() const { return links.roster.count(); }
    // The slot the NPC holds; -1.
    int slotOf(const Entity* npc) const;
    // The slot holds the NPC and its house becomes the NPC's home.
    void setSlot(Entity* npc, int slot);
    void clearSlot(Entity* npc);
    // The slot has a place in the town and, when its type needs one, a house there.
    bool canFillSlot(int slot) const;
    // The first slot of the type whose NPC is missing or dead and that can be filled; -1.
    int findVacantSlot(NpcType type) const;
    // The first roster slot of the type; -1.
    int typeSlot(NpcType type) const;
    // The NPC of the first slot of the type; null when missing.
    Actor* npcOfType(NpcType type) const;
    // The slot whose house lies on the actor's block and whose NPC is not the actor; -1.
    int findHouseSlotAt(const Actor* actor) const;
    // A living town NPC drawn evenly; null when none.
    Actor* randomNpc() const;
    // Alive and not held by an open kidnapping or petrification quest.
    bool isAvailable(const Entity* npc) const;
    // A living, available NPC of the type drawn evenly; null when none.
    Actor* randomAvailable(NpcType type) const;

    // Fights among the town's people: the news, the fighters' bookkeeping.
    void startFight(Entity* npc);
    void endFights();
    // An NPC turned on one of its own faction: the victim and those near who
    // like it think less of the attacker.
    void npcAttackedByNpc(Actor* attacker, Actor* victim);
    void fightStopped(Entity* a, Entity* b);

    // The weight through every active world modifier, then the actor's personalities.
    float activityChance(const DatabaseEntry* activity, const Actor* actor, float weight) const;
    void changeHappiness(Actor* actor, float amount, float relationAmount, float nearbyAmount);
    void reportCrime(DatabaseEntry* crimeEntry, Actor* criminal, Actor* victim);
    void fineCriminal(Actor* criminal, float fineMult);
    void npcLeavesTown(Actor* npc, bool plainNews);
    // What a meal costs an NPC of the level, with the world's food price.
    int foodPrice(int level) const;

private:
    TownLifeLinks links;
};
