#pragma once
// A quiet game over the rules alone, with no world: what a running server
// always has for entities, items, skills and the spawner to ask. The rules'
// database must be loaded first. Plain C++, so that benchmarks can share it.

#include "foundation/EventSystem.h"
#include "game/ServerServices.h"

namespace quellmoor_test {

inline void startQuietGameServices()
{
    ClassInfoRegistry::create();
    EventSystem::create();
    EventSystem::instance()->init();
    ServerServiceOptions options = ServerServiceOptions::rulesOnly();
    options.game = true;
    startServerServices(options);
}

}  // namespace quellmoor_test
