// The left button held on a creature, through the window's own input: the
// pointer stays where the press began, as a person's hand does, and the
// player keeps striking the creature it pressed on. Blows come at the
// weapon's pace however fast the frames are drawn, and a creature that
// walks a ring round the player takes them at that pace whenever the
// player has caught up with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>

#include "entities/Actor.h"
#include "entities/Player.h"
#include "game/Game.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "world/spawn/SpawnSystem.h"

namespace {

class HeldAttack : public quellmoor_test::GameInWindowTest {
protected:
    static double gameSeconds()
    {
        const Time& t = Game::instance()->clock.time;
        return ((double(t.days) * 24.0 + double(t.hours)) * 60.0 + double(t.minutes)) * 60.0 + double(t.seconds);
    }

    struct Held {
        int blows = 0;  // the player's blows that landed on the creature
        double seconds = 0.0;
        int frames = 0;
        int framesInReach = 0;  // the server's player within its attack range of the creature
        double farthest = 0.0;
        double rate() const { return seconds > 0.0 ? double(blows) / seconds : 0.0; }
        double secondsInReach() const { return frames > 0 ? seconds * double(framesInReach) / double(frames) : 0.0; }
    };

    // A creature with no will of its own, near the player: it neither
    // bites nor walks unless the test walks it. It is made without the
    // enhancements a spawned creature may carry: a quick-footed one walks
    // four times a whelp's pace, and no player would catch it on its ring.
    static Actor* tameCreature(const Vector2& offset)
    {
        Actor* creature = SpawnedMonster::actorOf(
            SpawnSystem::instance()->createMonster(GameRules::instance()->findMonsterType("MonsterFenHoundWhelp"),
                                                   MonsterRarity::Common, 1, false, true, false));
        Position place;
        if (!creature || !findOpenGround(serverPlayer()->position, offset, place) ||
            !creature->placeInWorld(place, false)) {
            ADD_FAILURE() << "no whelp placed beside the player";
            delete creature;
            return nullptr;
        }
        creature->clearBehaviors();
        creature->stopMoving(true);
        const int number = creature->entityNumber;
        if (!framesUntil([&] { return replica(number) != nullptr; }, 40)) {
            ADD_FAILURE() << "the whelp never showed";
            return nullptr;
        }
        return creature;
    }

    // Presses on the creature and holds for gameTime seconds of the
    // server's clock; after each frame walk() may move the creature. Both
    // stay alive: the blows are counted, and the wounds healed. A landed
    // blow renews the creature's record of being hit by the player; its
    // health is no count of blows, as a blow leaves a bleed that hurts it
    // again between blows.
    static Held holdOn(Actor* creature, double gameTime, const std::function<void()>& walk)
    {
        Held held;
        Player* player = serverPlayer();
        const int number = creature->entityNumber;
        const Vector2 at = restPointerOn(number);
        EXPECT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number))
            << "the creature is not under the pointer";
        // Kept far from death: a critical blow fells a whelp within the
        // server's tick, before a heal between frames could come.
        creature->maxHealth = creature->health = 1000;
        button(at, true);
        const double begin = gameSeconds();
        auto hitRecord = [&] {
            const CombatEvent* hit = creature->findCombatEvent(int(EntityState::Hit), player->entityNumber);
            return hit ? hit->timeLeft : 0.0f;
        };
        float lastRecord = hitRecord();
        while (gameSeconds() - begin < gameTime) {
            frame();
            if (walk)
                walk();
            const float record = hitRecord();
            held.blows += record > lastRecord ? 1 : 0;
            lastRecord = record;
            creature->maxHealth = creature->health = 1000;
            if (player->health < player->maxHealth)
                player->heal(player->maxHealth, nullptr, false);
            ++held.frames;
            held.framesInReach += player->isInAttackRange(creature) ? 1 : 0;
            held.farthest = std::max(held.farthest, double((creature->position - player->position).length()));
        }
        held.seconds = gameSeconds() - begin;
        button(at, false);
        frames(2);
        return held;
    }
};

TEST_F(HeldAttack, BlowsComeAtTheWeaponsPaceOnAStillCreatureAndOnOneWalkingRoundThePlayer)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    constexpr double holdFor = 12.0;
    const double pace = double(player->getStat(CharacterStat::AttackSpeed)) / 1000.0;
    ASSERT_GT(pace, 0.0);

    Actor* still = tameCreature(Vector2(2.5f, 0.0f));
    ASSERT_NE(still, nullptr);
    const Held standing = holdOn(still, holdFor, nullptr);
    Game::instance()->removeEntity(still, false);
    frames(4);

    // The ring is drawn round where the player stands as the press begins;
    // the creature walks from corner to corner and never stops.
    const Position centre = player->position;
    const Vector2 ring[] = {{4.0f, 0.0f}, {0.0f, 4.0f}, {-4.0f, 0.0f}, {0.0f, -4.0f}};
    Position corners[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(findOpenGround(centre, ring[i], corners[i])) << "no open ground for the ring";
    Actor* walker = tameCreature(Vector2(0.0f, 4.0f));
    ASSERT_NE(walker, nullptr);
    int corner = 0;
    const Held walking = holdOn(walker, holdFor, [&] {
        if (!walker->isMoving()) {
            corner = (corner + 1) % 4;
            walker->moveTo(corners[corner]);
        }
    });

    std::ostringstream story;
    story << "pace " << pace << " s; player moves " << player->getMoveSpeed() << ", creature " << walker->getMoveSpeed()
          << "\n";
    for (const auto& [name, held] : {std::pair{"still", standing}, std::pair{"walking", walking}})
        story << name << ": " << held.blows << " blows in " << held.seconds << " s, in reach " << held.secondsInReach()
              << " s (" << held.framesInReach << " of " << held.frames << " frames), at most " << held.farthest
              << " apart\n";

    // Beside the player every swing may land, and no more swings come than the pace allows.
    EXPECT_GE(standing.blows, 2) << story.str();
    EXPECT_LE(standing.blows, int(std::ceil(standing.seconds / (0.95 * pace))) + 1) << story.str();
    // The walker is caught up with, and struck while in reach about as often as the still one.
    ASSERT_GT(walking.framesInReach, 0) << story.str();
    EXPECT_GE(double(walking.blows), 0.4 * standing.rate() * walking.secondsInReach()) << story.str();
    EXPECT_LE(walking.blows, int(std::ceil(walking.seconds / (0.95 * pace))) + 1) << story.str();
    std::cout << story.str();
}

}  // namespace
