#pragma once
// The starter world the quest tests play in: the test's own definitions
// added, the adventure begun, the levels loaded and every message sent to the
// test's outbox. The scheduler's initial quests are held back, so each test
// makes the quests it looks at.

#include <cstdint>

#include "game/Game.h"
#include "tests/game/GameFixture.h"
#include "tests/game/StarterWorldServices.h"
#include "world/World.h"

namespace quellmoor_test {

inline Game* startQuestWorld(uint32_t seed, const char* entries, int entriesIndex, ServerOutbox& outbox)
{
    StarterWorldSetup setup;
    setup.seed = seed;
    setup.extraText = entries;
    setup.extraIndex = entriesIndex;
    startStarterWorldServices(setup);
    Game* game = Game::instance();
    game->setOutbox(&outbox);
    game->startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
    World::instance()->finishLevelLoads();
    game->initialQuestsPending = false;
    return game;
}

}  // namespace quellmoor_test
