#pragma once
// The systems the world waits for, each a quiet stand-in that the Game holds
// and calls where the real system goes: its steps do nothing and its
// questions answer none. A stand-in goes when its system lands.
//
// Every place that waits for a system not built yet carries the LATER marker
// with the system's name, so one grep for it lists what is left. The names:
//   quests, covenants, factions, behaviours, victory,
//   town chats, ambient creatures, trades, equipment swaps, tutor, player gates,
//   known gates, notices, music, world effects, monster upgrades,
//   dungeon rules, key sharing, hamstring, projectile speed, use skills,
//   network, client, renderer, ui, sound, localisation, memory statistics.
//   Covenant parts still to come: guards, recruits, offers, stores, raids,
//   covenant news; and game systems (the kill observers).

#include "foundation/String.h"
#include "foundation/Vector.h"

class Covenant;
class Entity;
class Item;
class Position;

// LATER(quests): the quests' special mechanics: plagues, blocked gates, escorts, quest items.
struct QuestsStandIn {
    bool anySolvedAt(int worldDifficulty) const { (void)worldDifficulty; return false; }
    void hearItemUsed(Item* item, Entity* user, Entity* caller) { (void)item, (void)user, (void)caller; }
    void applyPlagues(Entity* entity) { (void)entity; }
    // Every gate lets a player pass and no escort follows.
    bool canPassGate(Entity* gate, const Position& destination, String& refusal) const
    {
        (void)gate, (void)destination, (void)refusal;
        return true;
    }
    void bringEscortsThroughGate(Entity* player, const Position& gatePlace, const Position& arrival)
    {
        (void)player, (void)gatePlace, (void)arrival;
    }
};

// The covenants as the tick asks for them: the Game's list (GameCovenants.cpp).
struct CovenantsStandIn {
    void think(float dt);
    // LATER(guards): each covenant collects its taxes and pays its guards.
    void payUpkeep() {}
    Covenant* strongest() const;
    Covenant* ofPlayer(int slot) const;
};

// LATER(victory): the tests that end an adventure and what a win or a loss does.
struct VictoryStandIn {
    bool checkWinConditions(bool ignoreConfirm) const { (void)ignoreConfirm; return false; }
    bool checkAlliedVictory() const { return false; }
    bool checkLossConditions() const { return false; }
    bool isWinConfirmed() const { return false; }
    void winGame(bool confirmed) { (void)confirmed; }
    void townSaved() {}
    void confirmWin() {}
    void loseGame() {}
};

// LATER(town chats): the town's remarks and its banishment votes.
struct TownChatsStandIn {
    void updateDynamicChats(float dt) { (void)dt; }
    void rainChats(float dt) { (void)dt; }
    void queueEventChats(const String& eventName, const String& argument) { (void)eventName, (void)argument; }
    void banishNpc(Entity* npc, bool vote) { (void)npc, (void)vote; }
};

// LATER(ambient creatures): the harmless creatures placed near the players.
struct AmbientCreaturesStandIn {
    void spawn() {}
};

