#pragma once
// World-wide services that hear of every kill. Each registers itself in one
// registry when it is made; combat tells the registry of a kill and the
// registry passes it on to every system in the order they registered (the
// faction system before the statistics).
//
// The registry is made first by Game::create and destroyed last by
// Game::destroy; the systems are destroyed by their own destroy operations
// before it.

#include "foundation/Containers.h"

class Entity;

class GameSystem {
public:
    virtual ~GameSystem() = default;
    // The killer is the one credited with the kill (may be none). flag set
    // means the kill is not to be counted by the statistics.
    virtual void entityKilled(Entity* killer, Entity* victim, bool flag) { (void)killer, (void)victim, (void)flag; }
};

class GameEventData {
public:
    static void create();
    static void destroy();
    static GameEventData* instance() { return instance_; }

    // Appends a system (not owned); nothing removes one, a destroyed system
    // leaves an empty entry.
    void add(GameSystem* system);
    void forget(GameSystem* system);
    void notifyKill(Entity* killer, Entity* victim, bool flag);
    int count() const { return systems.count(); }

private:
    Array<GameSystem*> systems;
    static GameEventData* instance_;
};

// Counts kills and deaths into the players' lifetime statistics.
class StatSystem : public GameSystem {
public:
    static void create();
    static void destroy();
    static StatSystem* instance() { return instance_; }

    void entityKilled(Entity* killer, Entity* victim, bool flag) override;

private:
    static StatSystem* instance_;
};
