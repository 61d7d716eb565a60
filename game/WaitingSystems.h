#pragma once
// The systems the world waits for, each a quiet stand-in that the Game holds
// and calls where the real system goes: its steps do nothing and its
// questions answer none. A stand-in goes when its system lands.
//
// Every place that waits for a system not built yet carries the LATER marker
// with the system's name, so one grep for it lists what is left. The names:
//   quests, covenants, factions, behaviours,
//   trades, equipment swaps, tutor, player gates,
//   known gates, notices, music, world effects,
//   dungeon rules, key sharing, hamstring, projectile speed, use skills,
//   network, client, renderer, ui, sound, localisation, memory statistics.
//   Covenant parts still to come: offers,
//   covenant news; and game systems (the kill observers).

#include "foundation/String.h"
#include "foundation/Vector.h"

class Covenant;
class Entity;
class Item;
class Position;

// The game's quests as the entities ask for them: each call goes to every
// quest of the Game's list (GameQuests.cpp).
struct QuestsStandIn {
    // Some quest has a solved bit at the world difficulty.
    bool anySolvedAt(int worldDifficulty) const;
    // An item user used on caller's behalf on someone else: food given to a quest's person.
    void hearItemUsed(Item* item, Entity* user, Entity* caller);
    // A creature raised from the dead that a plague struck is sick again.
    void applyPlagues(Entity* entity);
    // False when an open quest holds the gate shut for this move, with the
    // quest's refusal.
    bool canPassGate(Entity* gate, const Position& destination, String& refusal) const;
    // The persons the player escorts follow through the gate.
    void bringEscortsThroughGate(Entity* player, const Position& gatePlace, const Position& arrival);
};

// The covenants as the tick asks for them: the Game's list (GameCovenants.cpp).
struct CovenantsStandIn {
    void think(float dt);
    // Unused: the tick has each covenant collect its taxes (GameTick.cpp).
    void payUpkeep() {}
    Covenant* strongest() const;
    Covenant* ofPlayer(int slot) const;
};

// The town's remarks and banishment votes as the tick and the entities ask
// for them: the Game's own (GameTownChats.cpp).
struct TownChatsStandIn {
    void updateDynamicChats(float dt);
    void rainChats(float dt);
    // Remarks of every NPC type on an event, for the first player.
    void queueEventChats(const String& eventName, const String& argument);
    void banishNpc(Entity* npc, bool vote);

    // The weather's front count at the last tick: rain talk starts when it changes.
    int lastFrontCount = 0;
};
