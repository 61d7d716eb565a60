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
