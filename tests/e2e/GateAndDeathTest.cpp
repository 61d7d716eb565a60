// A player in the window walks out of the town through the passage in its
// side into the wild next to it, where monsters are, and the wild level is
// what the window shows then; a player who dies gets the dead player's menu
// and comes back in town with its button.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <utility>
#include <vector>

#include "entities/Actor.h"
#include "entities/CombatSystem.h"
#include "foundation/Geometry.h"
#include "foundation/ResourceManager.h"
#include "foundation/UserVarSystem.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "tests/e2e/PictureCompare.h"
#include "world/Level.h"

namespace {

using quellmoor_test::Picture;

class GateAndDeath : public quellmoor_test::GameInWindowTest {
protected:
    // The client's replica of its own player is dead.
    static bool seenDead()
    {
        const EntityClient* self = clientPlayer()->getServerEntity();
        return self && self->isDead();
    }

    // Open ground from one place to another across the town, as points a
    // few steps apart that a player can click one after another.
    static bool routeTo(const Position& from, const Position& to, Array<Position>& route)
    {
        const Level* town = World::instance()->getLevel(0);
        const int columns = town->getCellsPerRow();
        const int rows = town->getCellsPerColumn();
        const float cell = worldGrid().cellWidth;
        const float radius = clientPlayer()->radius;
        auto index = [&](const Position& p) { return int(p.y / cell) * columns + int(p.x / cell); };
        auto centre = [&](int i) {
            return Position(0, Vector2((float(i % columns) + 0.5f) * cell, (float(i / columns) + 0.5f) * cell));
        };
        std::vector<int> cameFrom(size_t(columns * rows), -1);
        std::deque<int> open{index(from)};
        const int goal = index(to);
        cameFrom[size_t(open.front())] = open.front();
        while (!open.empty() && cameFrom[size_t(goal)] == -1) {
            const int at = open.front();
            open.pop_front();
            const int x = at % columns, y = at / columns;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= columns || ny >= rows)
                    continue;
                const int next = ny * columns + nx;
                if (cameFrom[size_t(next)] != -1 || World::instance()->isAreaBlocked(centre(next), radius + 0.25f))
                    continue;
                cameFrom[size_t(next)] = at;
                open.push_back(next);
            }
        }
        if (cameFrom[size_t(goal)] == -1)
            return false;
        std::vector<int> cells;
        for (int at = goal; at != index(from); at = cameFrom[size_t(at)])
            cells.push_back(at);
        std::reverse(cells.begin(), cells.end());
        route.clear();
        for (size_t i = 6; i < cells.size(); i += 6)
            route.push_back(centre(cells[i]));
        route.push_back(centre(goal));
        return true;
    }

    // Living monsters on a level.
    static int monstersOn(int level)
    {
        Array<int> numbers;
        Game::instance()->getSpatial().getLevelEntityNumbers(level, numbers);
        int count = 0;
        for (int number : numbers) {
            const Actor* actor = Actor::cast(Game::instance()->getEntityTable().get(number));
            count += actor && actor->getMonsterType() && actor->isAlive() ? 1 : 0;
        }
        return count;
    }

    // The view above the interface bar.
    static Picture viewOf(const Picture& window)
    {
        return quellmoor_test::crop(window, 0, 0, window.width, window.height * 410 / 480);
    }

    static double meanBrightness(const Picture& view)
    {
        double sum = 0.0;
        for (uint32_t value : view.rgb)
            sum += double((value >> 16 & 0xffu) + (value >> 8 & 0xffu) + (value & 0xffu)) / 3.0;
        return view.rgb.empty() ? 0.0 : sum / double(view.rgb.size());
    }
};

TEST_F(GateAndDeath, APlayerWalksOutOfTheTownIntoTheWildAndTheWindowShowsIt)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    // A new world starts at a random hour: noon, so both levels are lit.
    setHour(12.0f);
    Player* player = serverPlayer();
    ASSERT_EQ(player->position.level, 0) << "a new game starts in town";
    TownEdge exit;
    ASSERT_TRUE(findTownEdge(exit)) << "no side of the town meets the wild";
    Array<Position> route;
    ASSERT_TRUE(routeTo(player->position, exit.inside(2.5f), route)) << "no way across the town to its exit";
    Picture before;
    ASSERT_TRUE(pictureOfWindow(before));

    // Clicks on the ground along the way, as a player crosses the town; a
    // townsperson under the pointer or in the path takes a click: the player
    // clicks again.
    for (const Position& step : route) {
        for (int attempt = 0; attempt < 3 && player->position.getDistanceTo(step) >= 1.5f; ++attempt) {
            if (menuShown("NpcMenu"))
                run("popMenu NpcMenu");
            click(onScreen(step));
            framesUntil([&] { return player->position.getDistanceTo(step) < 1.5f; }, 200);
        }
        if (player->position.getDistanceTo(step) < 2.5f)
            continue;
        // Someone standing on the step (a townsperson at rest, a creature that
        // wandered in) keeps the player off it: the next step is clicked, as a
        // player would. Nobody there means the walk itself failed.
        Array<Entity*> near;
        Game::instance()->getSpatial().getEntitiesInRadius(step, 2.0f, false, near);
        String standing;
        for (Entity* entity : near)
            if (Actor* actor = Actor::cast(entity))
                standing += actor->getName() + " ";
        ASSERT_FALSE(standing.empty()) << "stuck on the way out at " << player->position.x << ", " << player->position.y
                                       << ", nobody on the step";
        std::cerr << "a step of the way was taken by " << standing.c_str() << "\n";
    }
    ASSERT_LT(player->position.getDistanceTo(route.back()), 2.5f)
        << "stuck on the way out at " << player->position.x << ", " << player->position.y;
    // Then on the ground beyond the town's edge: the walk goes on into the next level.
    // A townsperson on its way may stand under the pointer or in the path:
    // the player then clicks again, as a player would.
    // The wild is loaded in the background once the player nears it; until then its ground is closed.
    framesUntil([&] { return World::instance()->isLevelLoaded(exit.wild); }, 600);
    // Each try clicks open ground of the wild a little farther on: the ground
    // straight out of the passage may be a bush or a stone.
    std::vector<Position> beyond;
    for (float distance : {4.0f, 5.5f, 7.0f})
        for (float side : {0.0f, 1.0f, -1.0f, 2.0f, -2.0f}) {
            const Position at(0, exit.edge + exit.outward * distance + exit.along * side);
            if (!World::instance()->isAreaBlocked(at, clientPlayer()->radius + 0.5f))
                beyond.push_back(at);
        }
    if (beyond.empty())
        beyond.push_back(exit.beyond(4.0f));
    for (size_t attempt = 0; attempt < 6 && player->position.level != exit.wild; ++attempt) {
        if (menuShown("NpcMenu"))
            run("popMenu NpcMenu");
        click(onScreen(beyond[std::min(attempt, beyond.size() - 1)]));
        framesUntil([&] { return player->position.level == exit.wild; }, 300);
    }
    ASSERT_EQ(player->position.level, exit.wild)
        << "the player did not leave the town: at " << player->position.x << ", " << player->position.y << ", "
        << player->position.getDistanceTo(Position(0, exit.edge)) << " from the edge; the wild "
        << (World::instance()->isLevelLoaded(exit.wild) ? "loaded" : "not loaded") << "; a menu "
        << (menuShown("NpcMenu") ? "of a townsperson" : "none") << " shown";
    // A few steps on, so that the view holds the wild rather than the town behind.
    Position further;
    if (findOpenGround(player->position, exit.outward * 10.0f, further)) {
        click(onScreen(further));
        framesUntil([&] { return player->position.getDistanceTo(further) < 1.5f; }, 200);
    }

    // The client follows the player there and draws the wild level.
    ASSERT_TRUE(framesUntil([&] { return clientPlayer()->getPosition().level == exit.wild; }, 100));
    ResourceManager::instance()->waitForLoadQueue();
    frames(40);
    // The wild has monsters of its own.
    EXPECT_TRUE(framesUntil([&] { return monstersOn(exit.wild) > 0; }, 200)) << "no monster on the wild level";
    Picture after;
    ASSERT_TRUE(pictureOfWindow(after));
    EXPECT_FALSE(quellmoor_test::singleColour(after));
    const Picture inTown = viewOf(before);
    const Picture there = viewOf(after);
    // The wild's ground in place of the town's: lit, and another picture over most of the view. Each
    // block's mean per-pixel difference is asked, not the view's mean colour: the wild's ground can
    // be drawn in the town's colours (each run's world is drawn from the clock) and still differ
    // everywhere, while a view left on the town differs only where people move.
    EXPECT_GT(meanBrightness(there), 20.0) << "the wild level is dark";
    quellmoor_test::Tolerance tolerance;
    const quellmoor_test::PictureDifference difference = quellmoor_test::comparePictures(there, inTown, tolerance);
    const int blocks = ((there.width + tolerance.blockSize - 1) / tolerance.blockSize) *
                       ((there.height + tolerance.blockSize - 1) / tolerance.blockSize);
    std::cerr << "the view against the town's: " << difference << " of " << blocks << " blocks\n";
    EXPECT_GT(difference.differingBlocks, blocks / 2) << "the view looks as it did in town: " << difference;
    if (HasFailure())
        quellmoor_test::writeFailurePictures("WalkIntoTheWild", there, inTown);
}

TEST_F(GateAndDeath, ADeadPlayerComesBackInTownWithTheMenusButton)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();
    // Away from the town's entry, so the way back is a move.
    Position away;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(6.0f, 0.0f), away));
    click(onScreen(away));
    framesUntil([&] { return player->position.getDistanceTo(away) < 1.0f; }, 150);
    const Position entry = Game::instance()->getSpatial().getLevelEntryPosition(0);
    ASSERT_GT(player->position.getDistanceTo(entry), 2.0f) << "the player did not walk away from the entry";
    EXPECT_FALSE(menuShown("PlayerDead"));

    // A deadly blow on the server.
    player->health = 0;
    CombatSystem::instance()->onKill(player, player, true, nullptr);
    ASSERT_TRUE(player->isDead());
    ASSERT_TRUE(framesUntil([] { return seenDead(); }, 100)) << "the client never saw the player die";
    frames(2);
    const Position fell = player->position;
    EXPECT_TRUE(menuShown("PlayerDead")) << "the client shows no dead player's menu";
    EXPECT_EQ(clientPlayer()->getActionMode(), 1);
    // Dead, a click on the ground walks nowhere.
    Position ground;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(0.0f, 4.0f), ground));
    click(onScreen(ground));
    frames(30);
    EXPECT_LT(player->position.getDistanceTo(fell), 0.5f) << "a dead player walked";

    // The menu's button brings the player back, in town, with part of its health.
    click(Vector2(320.0f, 208.0f));
    ASSERT_TRUE(framesUntil([&] { return player->isAlive(); }, 100)) << "the button did not bring the player back";
    const GameRules* rules = GameRules::instance();
    // A slow frame runs several ticks, so regeneration may already have added a few points.
    const int resurrected = int(float(player->maxHealth) * rules->ResurrectHealthPercent);
    EXPECT_GE(player->health, resurrected);
    EXPECT_LE(player->health, resurrected + 3);
    EXPECT_LT(player->position.getDistanceTo(entry), 3.0f) << "not back at the town's entry";
    ASSERT_TRUE(framesUntil([] { return !seenDead() && !menuShown("PlayerDead"); }, 100))
        << "the dead player's menu stayed";
    EXPECT_EQ(clientPlayer()->getActionMode(), 0);
    // Alive again, a click walks.
    Position goal;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(4.0f, 0.0f), goal));
    frames(20);
    click(onScreen(goal));
    framesUntil([&] { return player->position.getDistanceTo(goal) < 1.0f; }, 150);
    EXPECT_LT(player->position.getDistanceTo(goal), 1.5f) << "the player came back but cannot walk";
}

}  // namespace
