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
