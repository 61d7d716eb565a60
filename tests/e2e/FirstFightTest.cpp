// A new character's first fights, played in the window with the mouse: a
// creature of the first wild level beside the player, the button pressed on
// it and held until one of them falls. The character starts each fight at
// full health and should win most of them with more than half of it left,
// and the creatures it kills leave something on the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"

namespace {

class FirstFight : public quellmoor_test::GameInWindowTest {
protected:
    // Things lying on the ground within a few units of a place.
    static int groundItemsNear(const Position& place)
    {
        Game* game = Game::instance();
        int count = 0;
        for (int number = 0; number < Game::maxEntities; ++number) {
            Entity* entity = game->getEntityTable().get(number);
            if (entity && entity->kind() == NetworkObjectType::ItemGround && entity->position.level == place.level &&
                (entity->position - place).length() < 4.0f)
                ++count;
        }
        return count;
    }
};

TEST_F(FirstFight, ANewCharacterWinsMostFirstFightsWithHalfItsHealthAndTheKillsLeaveLoot)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);

    constexpr int fights = 5;
    // A fight is bounded by the server's clock, as the weapon paces the
    // blows: frames come faster or slower with the machine. A wisp that
    // keeps its distance takes a chase of several seconds.
    constexpr double longestFight = 30.0;
    int wins = 0, lootDrops = 0;
    std::ostringstream story;
    for (int fight = 0; fight < fights; ++fight) {
        // The last fight's bite may linger or its last bolt be in flight:
        // the next fight starts once the health stays full for two frames.
        for (int tries = 0; tries < 60; ++tries) {
            player->heal(player->maxHealth, nullptr, false);
            frames(2);
            if (player->health == player->maxHealth)
                break;
        }
        ASSERT_EQ(player->health, player->maxHealth);
        const Vector2 offsets[] = {{3.0f, 0.0f}, {-3.0f, 0.0f}, {0.0f, 3.0f}, {0.0f, -3.0f}, {2.0f, 2.0f}};
        // The first wild level's kinds: whelps, and the wisps that strike from afar.
        const char* const kinds[] = {"MonsterFenHoundWhelp", "MonsterMarshWisp"};
        Actor* creature = monsterNear(kinds[fight % 2], player->position, offsets[fight]);
        ASSERT_NE(creature, nullptr);
        const int number = creature->entityNumber;
        const int lootBefore = groundItemsNear(creature->position);

        const Vector2 at = restPointerOn(number);
        button(at, true);
        Position lastPlace = creature->position;
        // A dead creature may leave the game: it is looked up by its number, never held.
        bool killed = false;
        float lowest = 1.0f;
        const double began = gameSeconds();
        int framesRun = 0;
        gameSecondsUntil(
            [&] {
                Entity* c = Game::instance()->getEntityTable().get(number);
                if (c != creature || c->isDead())
                    killed = true;
                else
                    lastPlace = c->position;
                lowest = std::min(lowest, player->getHealthFraction());
                ++framesRun;
                return killed || player->isDead();
            },
            longestFight);
        const double took = gameSeconds() - began;
        creature = nullptr;
        button(at, false);
        frame();
        const float left = player->getHealthFraction();
        if (killed && !player->isDead() && left > 0.5f)
            ++wins;
        // The loot falls as the creature dies.
        frames(10);
        const int loot = groundItemsNear(lastPlace) - lootBefore;
        if (killed && loot > 0)
            ++lootDrops;
        story << "fight " << fight + 1 << ": " << (killed ? "killed" : "not killed") << ", health left " << left
              << " (lowest " << lowest << ")"
              << ", " << loot << " things dropped, " << took << " game s in " << framesRun << " frames\n";
        if (player->isDead())
            break;
    }
    EXPECT_GE(wins, 4) << story.str();
    EXPECT_GT(lootDrops, 0) << "no kill left anything on the ground\n" << story.str();
}

}  // namespace
