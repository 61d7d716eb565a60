#pragma once
// Small questions the behaviour types share about their actor: its enemy and
// how far it is, its leader, and the fine-unit distances fixed by the code.

#include "entities/Actor.h"
#include "foundation/FineDistance.h"

namespace BehaviorQuery {

// How far a missing entity counts as.
inline constexpr float farAway = 10000000000.0f;

inline Entity* enemyOf(const Actor* actor)
{
    return actor ? actor->getEnemy() : nullptr;
}

// Centre to centre; far away without an enemy.
inline float distanceToEnemy(const Actor* actor)
{
    return actor ? actor->distanceTo(enemyOf(actor), false) : farAway;
}

// True while the actor's enemy has the actor as its own enemy.
inline bool isTargetedByEnemy(const Actor* actor)
{
    const Entity* enemy = enemyOf(actor);
    return enemy && enemy->getEnemy() == actor;
}

// The actor's leader, never itself.
inline Sentient* leaderOf(Actor* actor)
{
    return actor ? actor->getLeader(false) : nullptr;
}

// The actor may walk home: no player leads it and no quest placed it at a random spot.
bool mayReturnHome(Actor* actor);
// A town person of a covenant that has neither a leader nor followers.
bool isHomeBound(Actor* actor);
// A corpse its covenant would not bring back goes out of the game.
void removeCorpse(Actor* corpse);

// The archetype lets the actor walk (an actor without one may).
bool archetypeLetsMove(const Actor* actor);

// Power and its maximum.
int power(Actor* actor);
int maxPower(Actor* actor);

// A random duration in [min, max) for a timer, restarted now.
void restartBetween(Timer& timer, float minSeconds, float maxSeconds);

}  // namespace BehaviorQuery
