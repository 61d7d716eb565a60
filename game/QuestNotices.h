#pragma once
// What the world tells its quests and asks of them: each notice goes to
// every quest of the game's list in slot order. The Game owns the list; a
// quest that ends inside a walk may leave its slot empty, so each walk reads
// the list again at every step.

#include "foundation/Containers.h"
#include "foundation/String.h"

class Actor;
class Entity;
class Item;
class Position;
class Quest;

class QuestNotices {
public:
    explicit QuestNotices(const Array<Quest*>& quests) : list(quests) {}
    QuestNotices(const QuestNotices&) = delete;
    QuestNotices& operator=(const QuestNotices&) = delete;

    // What happened in the world.
    void trapDisarmed(Entity* trap);
    void triggerFired(Entity* player, Entity* trigger, const String& triggerName);
    void infestation(Entity* projectile, Entity* target);
    void chestOpened(Entity* player, Entity* chest);
    void debt(Entity* npc, Entity* player);
    void summoned(Actor* creature, Entity* summoner);
    void levelActivated(int levelIndex);
    // A quest monster was attacked: meetings note a player met their party.
    void meeting(Entity* actor, Entity* attacker);
    // A player died: its no-death bets are lost.
    void playerDied(Entity* player);
    // Every quest but the one asking hears that one of its people is gone for the reason.
    void actorRemoved(Entity* entity, int reason, const Quest* asking);
    // An item user used on caller's behalf on someone else: food given to a quest's person.
    void hearItemUsed(Item* item, Entity* user, Entity* caller);
    // A creature raised from the dead that a plague struck is sick again.
    void applyPlagues(Entity* entity);
    // The persons the player escorts follow through the gate.
    void bringEscortsThroughGate(Entity* player, const Position& gatePlace, const Position& arrival);

    // What the quests allow and hold.
    // False while some quest keeps the chest shut until its goals are reached.
    bool canChestOpen(const Entity* chest) const;
    // False when an open quest holds the gate shut for this move, with the quest's refusal.
    bool canPassGate(Entity* gate, const Position& destination, String& refusal) const;
    // Some quest has a solved bit at the world difficulty.
    bool anySolvedAt(int worldDifficulty) const;
    // The slots of the quests the actor takes back from or gives to the viewer.
    void targeting(Actor* actor, Entity* viewer, Array<int>& out) const;

private:
    Quest* at(int slot) const { return slot >= 0 && slot < list.count() ? list[size_t(slot)] : nullptr; }

    const Array<Quest*>& list;
};
