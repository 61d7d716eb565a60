#pragma once
// The starter world the quest tests play in: the test's own definitions
// added, the adventure begun, the levels loaded and every message sent to the
// test's outbox. The scheduler's initial quests are held back, so each test
// makes the quests it looks at.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/DatabaseEntry.h"
#include "foundation/PackedData.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/entities/JoinRecord.h"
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
    game->getWorldCreation().startAdventure(false, 1, 1, 0, 2, "World", String(), 1);
    World::instance()->finishLevelLoads();
    game->questBoard.schedule.initialQuestsPending = false;
    // A won world starts no quest: these worlds never are (no local player
    // holds a quest).
    GameRules::instance()->WinConditionAllPlayerQuestsSolved = true;
    return game;
}

// The quest tests' fixture: the world of startQuestWorld and what the tests
// ask of it, by definition and type name.
class QuestWorldTest : public ::testing::Test {
protected:
    void startWorld(uint32_t seed, const char* entries, int entriesIndex)
    {
        game = startQuestWorld(seed, entries, entriesIndex, outbox);
    }
    void TearDown() override { stopStarterWorldServices(); }

    static DatabaseEntry* entry(const char* name) { return Database::instance()->getEntry(name); }
    static MonsterType* type(const char* name) { return GameRules::instance()->findMonsterType(name); }

    Quest* create(const char* name, Quest* parent = nullptr, int level = 1)
    {
        return game->questBoard.createQuest(entry(name), parent, level, true, false);
    }

    // A quest of the definition set up by hand, owned by the caller: no
    // start, no set-up, so only what the test calls runs.
    Quest* bare(const char* name, int level = 1) const
    {
        auto* quest = new Quest;
        quest->set(level, bareSeed, entry(name), Time(), 0);
        quest->initialise(false);
        return quest;
    }

    // A new warden joined at the place and seen there.
    Player* join(const Position& place)
    {
        PackedData record;
        record.setBitPacked(true);
        writeNewJoin(record, "Hero", GameRules::instance()->getClassIndex("ClassWarden"));
        Player* player = addJoinedPlayer(record, place);
        if (player)
            World::instance()->addViewer(player->entityNumber, place.level);
        return player;
    }

    // The same at a random open place of the level beside the town.
    Player* joinInWild() { return join(World::instance()->getRandomOpenPosition(wildLevel())); }

    // A monster of the type made at the level and stood at a random open
    // place of the world level; null when there is no room.
    static Actor* placeMonster(const char* typeName, int level, int levelIndex)
    {
        Actor* actor = Actor::create(type(typeName), level, false);
        if (actor && !actor->placeInWorld(World::instance()->getRandomOpenPosition(levelIndex), false)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }

    // The first level beside the town.
    static int wildLevel()
    {
        for (int d = 0; d < 8; ++d)
            if (int level = World::instance()->getNeighbourLevel(0, SimpleDirection(d)); level > 0)
                return level;
        return 1;
    }

    int countLines(const char* text) const
    {
        int n = 0;
        for (const SimOutbox::Sent& sent : outbox.sent)
            if (std::string(sent.line.c_str()).find(text) != std::string::npos)
                ++n;
        return n;
    }

    Game* game = nullptr;
    SimOutbox outbox;
    // What bare quests draw their random numbers from.
    uint32_t bareSeed = 4321u;
};

}  // namespace quellmoor_test
