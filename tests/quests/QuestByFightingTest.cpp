// A starter kill quest played in a whole game of one process, as a player
// plays it: a click on the warmaster opens his offer and the quest is
// accepted with the client's request, the player walks out of the town on
// foot (the walk orders of clicks on open ground), fights the quest's
// monsters in the wild by clicks on them (the server's combat decides every
// blow), walks back, and a click on the warmaster opens the hand-in, whose
// button gives the reward. Nothing tells the server the quest is done: only
// the kills count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "client/InteractionKind.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/CommandSystem.h"
#include "foundation/Database.h"
#include "foundation/Geometry.h"
#include "foundation/UserVarSystem.h"
#include "game/Game.h"
#include "quests/Quest.h"
#include "quests/QuestRecord.h"
#include "rules/GameEnums.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/client/LocalSessionTest.h"
#include "world/Level.h"
#include "world/World.h"
#include "world/spawn/SpawnSystem.h"

namespace quellmoor_test {
namespace {

class QuestByFightingTest : public LocalSessionTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startSeeded(11u));
        startLocalGame();
        ASSERT_TRUE(frameUntilInGame());
        ASSERT_NE(joinedPlayer(), nullptr);
        Game* game = Game::instance();
        game->questBoard.schedule.initialQuestsPending = false;
        GameRules::instance()->WinConditionAllPlayerQuestsSolved = true;
        for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
            game->questBoard.removeQuest(slot);
        // Only the warmaster stays in town: the other people walking about
        // would take clicks meant for the ground.
        warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
        ASSERT_NE(warmaster, nullptr);
        for (int i = 0; i < Game::maxEntities; ++i)
            if (Actor* actor = Actor::cast(game->getEntityTable().get(i));
                actor && actor->isNpc() && actor != warmaster)
                game->removeEntity(actor, true);
        ASSERT_NO_FATAL_FAILURE(makePlayer());
    }

    // The client's own player once the server has said which entity it is
    // and the warp into the world is confirmed.
    void makePlayer()
    {
        Player* source = joinedPlayer();
        player = client->getPlayer();
        ASSERT_NE(player, nullptr);
        for (int i = 0; i < 20 && !player->getServerEntity(); ++i)
            frame();
        ASSERT_NE(player->getServerEntity(), nullptr);
        player->warpTo(source->position);
        client->queueCommand(
            formatString("WarpConfirm %d %f %f", source->position.level, source->position.x, source->position.y));
        frame();
        ASSERT_EQ(player->entityNumber, source->entityNumber);
    }

    void frame()
    {
        LocalSession::frame(0.05f, true, [this] {
            if (player)
                player->updatePendingAutoSkill();
        });
    }

    bool framesUntil(const std::function<bool()>& done, int most)
    {
        for (int i = 0; i < most && !done(); ++i)
            frame();
        return done();
    }

    static void run(const String& line) { CommandSystem::instance()->executeCommand(line, CommandOrigin::Program); }

    void click(const Position& place)
    {
        const Vector2 at = client->worldToScreen(place, true, false);
        const int x = int(std::lround(at.x));
        const int y = int(std::lround(at.y));
        run(formatString("buttonPress 0 1 %d %d", x, y));
        run(formatString("buttonPress 0 0 %d %d", x, y));
    }

    EntityClient* replica(const Entity* entity) const
    {
        return entity ? GameClient::instance()->getEntity(entity->entityNumber) : nullptr;
    }

    // Where the town meets a wild level above ground through an open side or
    // a passage: the middle of the way through, in the town's coordinates.
    struct TownEdge {
        int wild = -1;
        Vector2 edge;
        Vector2 outward;
        Position inside(float depth) const
        {
            Position place(0, edge - outward * depth);
            place.snapToGrid();
            return place;
        }
    };

    static bool findTownEdge(TownEdge& found)
    {
        World* world = World::instance();
        const Level* town = world->getLevel(0);
        if (!town)
            return false;
        const float width = worldGrid().levelWidth;
        const float height = worldGrid().levelHeight;
        for (int side = 0; side < levelSideCount; ++side) {
            const LevelEdgeType type = town->getSideEdgeType(side);
            const int wild = town->getConnectedLevel(World::getDirectionOfEdge(side));
            const Level* level = world->getLevel(wild);
            if (!level || level->area == town->area || level->isDungeon ||
                (type != LevelEdgeType::Bottleneck && type != LevelEdgeType::Open))
                continue;
            const bool across = side == levelSideTop || side == levelSideBottom;
            const float span = across ? width : height;
            const float blocks = float(across ? Level::getBlocksPerRow() : Level::getBlocksPerColumn());
            const float along = type == LevelEdgeType::Bottleneck
                                    ? (float(town->getBottleneckPosition(side)) + 0.5f) * span / blocks
                                    : span / 2.0f;
            const Vector2 edge[levelSideCount] = {{along, height}, {0.0f, along}, {width, along}, {along, 0.0f}};
            const Vector2 outward[levelSideCount] = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
            found.wild = wild;
            found.edge = edge[side];
            found.outward = outward[side];
            return true;
        }
        return false;
    }

    // Open cells of a level from one place to another, as points a few
    // steps apart that the player clicks one after another.
    bool routeTo(const Position& from, const Position& to, std::vector<Position>& route) const
    {
        const Level* level = World::instance()->getLevel(from.level);
        if (!level || to.level != from.level)
            return false;
        const int columns = level->getCellsPerRow();
        const int rows = level->getCellsPerColumn();
        const float cell = worldGrid().cellWidth;
        auto index = [&](const Position& p) {
            return std::clamp(int(p.y / cell), 0, rows - 1) * columns + std::clamp(int(p.x / cell), 0, columns - 1);
        };
        auto centre = [&](int i) {
            return Position(from.level,
                            Vector2((float(i % columns) + 0.5f) * cell, (float(i / columns) + 0.5f) * cell));
        };
        // In town, clear of its gates and people by a few steps; but the
        // player's own spot may stand among things already (the covenant's
        // lifestone and pedestals by the start), and the route leaves it.
        std::vector<Position> things;
        Game* game = Game::instance();
        const Entity* self = joinedPlayer();
        for (int i = 0; i < Game::maxEntities; ++i)
            if (const Entity* e = game->getEntityTable().get(i); e && e != self && e->position.level == from.level)
                things.push_back(e->position);
        auto nearThing = [&](const Position& p) {
            return from.level == 0 && p.getDistanceTo(from) >= 5.0f &&
                   std::any_of(things.begin(), things.end(),
                               [&](const Position& t) { return t.getDistanceTo(p) < 5.0f; });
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
                if (cameFrom[size_t(next)] != -1 ||
                    (next != goal && (World::instance()->isAreaBlocked(centre(next), player->radius + 0.25f) ||
                                      nearThing(centre(next)))))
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
        route.push_back(to);
        return true;
    }

    // The order a click on open ground gives: walk there and leave whatever
    // the player was doing. Given as the click handler gives it, because a
    // click a few steps from a gate or a person is taken as one on them.
    void walkOrder(const Position& place)
    {
        player->setSelectedTarget(nullptr, true);
        player->walkTo(place);
        player->doInteraction(Interaction::None, false);
    }

    // Walks along a route on the player's level; false when the player got stuck.
    bool walk(const std::vector<Position>& route)
    {
        Player* self = joinedPlayer();
        for (const Position& step : route) {
            for (int attempt = 0; attempt < 3 && self->position.getDistanceTo(step) >= 2.5f; ++attempt) {
                walkOrder(step);
                framesUntil([&] { return self->position.getDistanceTo(step) < 1.5f; }, 200);
            }
            if (self->position.getDistanceTo(step) >= 4.0f) {
                const EntityClient* picked = player->selectedTarget.get();
                ADD_FAILURE() << "walking " << player->walking << " mode " << player->actionMode << " picked "
                              << (picked && picked->getEntry() ? picked->getEntry()->getName().c_str() : "-")
                              << " stuck on level " << self->position.level << " at " << self->position.x << ", "
                              << self->position.y << " on the way to " << step.x << ", " << step.y;
                return false;
            }
        }
        return true;
    }

    // Walks on past the edge until the player stands on the level beyond.
    bool crossInto(int level, const Position& beyond)
    {
        Player* self = joinedPlayer();
        for (int attempt = 0; attempt < 4 && self->position.level != level; ++attempt) {
            walkOrder(beyond);
            framesUntil([&] { return self->position.level == level; }, 300);
        }
        framesUntil([&] { return player->getPosition().level == level; }, 100);
        return self->position.level == level;
    }

    // A monster of the type as the spawn system makes one, on open ground
    // near the player, once the client shows it.
    Actor* monsterNearPlayer(MonsterType* type, const Vector2& offset)
    {
        Actor* monster = SpawnedMonster::actorOf(
            SpawnSystem::instance()->createMonster(type, MonsterRarity::Common, 1, false, false, false));
        if (!monster)
            return nullptr;
        const Position from = joinedPlayer()->position;
        for (float scale : {1.0f, 0.75f, 0.5f, -0.5f, -1.0f, -0.75f}) {
            Position place = from + offset * scale;
            place.snapToGrid();
            if (!World::instance()->isAreaBlocked(place, monster->radius + 0.5f) &&
                monster->placeInWorld(place, false)) {
                framesUntil([&] { return replica(monster) != nullptr; }, 40);
                return replica(monster) ? monster : nullptr;
            }
        }
        delete monster;
        return nullptr;
    }

    // Clicks on the monster (the player walks up and strikes with its first
    // attack) until the server has it dead. The player's own health is kept
    // up between blows: a run of bad luck must not end the walk in a death.
    bool fight(Actor* monster)
    {
        Player* self = joinedPlayer();
        const int number = monster->entityNumber;
        auto dead = [&] {
            const Actor* still = Actor::cast(Game::instance()->getEntityTable().get(number));
            return still != monster || !still->isAlive();
        };
        for (int clicks = 0; clicks < 400 && !dead(); ++clicks) {
            self->health = self->maxHealth;
            // The request a click on the creature makes, sent as the client sends it
            // (the first skill on that target): the headless view has no camera zoom,
            // a world unit is a pixel, and a pointer on a creature beside the player
            // finds the player's own figure or a chest as often as the creature.
            if (EntityClient* target = GameClient::instance()->getEntity(number)) {
                const Position& at = target->getPosition();
                client->queueCommand(
                    formatString("useSkill 0 0 %d %d %f %f", number, at.level, double(at.x), double(at.y)));
            }
            framesUntil(dead, 10);
        }
        if (!dead()) {
            const EntityClient* picked = player->selectedTarget.get();
            ADD_FAILURE() << "monster health " << monster->health << "/" << monster->maxHealth << " at "
                          << monster->position.getDistanceTo(self->position) << " mode " << player->actionMode
                          << " picked " << (picked && picked->getEntry() ? picked->getEntry()->getName().c_str() : "-");
        }
        return dead();
    }

    Actor* warmaster = nullptr;
    PlayerClient* player = nullptr;
};

TEST_F(QuestByFightingTest, AKillQuestIsTakenFoughtInTheWildAndHandedInForItsReward)
{
    Game* game = Game::instance();
    Player* self = joinedPlayer();
    // The starter kill quest about the mire shamblers, put in the game's list
    // as the scheduler would.
    auto* quest = new Quest;
    quest->set(1, 4321u, Database::instance()->getEntry("QuestKillMonsters"), game->clock.time, 0);
    quest->initialise(false);
    quest->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
    quest->computeGoals();
    game->questBoard.addQuest(quest, nullptr);
    const int id = quest->id;
    MonsterType* goal = quest->getGoalMonsterType(0);
    ASSERT_NE(goal, nullptr) << "the quest names no monster to kill";
    ASSERT_GE(quest->targetCount, 3);
    const int reward = quest->moneyReward;
    ASSERT_GT(reward, 0);

    // The warmaster offers it: the player talks to him and takes the offer
    // with the client's request, as the offer's "Accept" does.
    warmaster->warpTo(self->position + Vector2(3.0f, 0.0f));
    ASSERT_TRUE(framesUntil([&] { return replica(warmaster) && GameClient::instance()->getQuest(id); }, 20));
    click(replica(warmaster)->getPosition());
    ASSERT_TRUE(framesUntil([&] { return player->actionMode == Interaction::QuestGiver; }, 100))
        << "his offer never opened: mode " << player->actionMode;
    UserVarSystemBase::instance()->setString("SelectedQuest", formatString("%d", id));
    run("ClientAcceptQuest");
    ASSERT_TRUE(framesUntil([&] { return localPlayer()->findQuestSlot(id) != -1; }, 40)) << "not in the journal";
    const int xp = self->getStat(CharacterStat::Xp);
    const int experienceLevel = self->getStat(CharacterStat::Level);

    // Out of the town into the wild on foot. The warmaster walks off about
    // his town: a click a few steps from him would be taken as one on him.
    TownEdge exit;
    ASSERT_TRUE(findTownEdge(exit)) << "no side of the town meets the wild";
    for (int tries = 0; tries < 100 && (warmaster->position.getDistanceTo(self->position) < 40.0f ||
                                        warmaster->position.getDistanceTo(exit.inside(2.5f)) < 40.0f);
         ++tries)
        warmaster->warpTo(World::instance()->getRandomOpenPosition(0));
    player->setSelectedTarget(nullptr, true);
    std::vector<Position> route;
    ASSERT_TRUE(routeTo(self->position, exit.inside(2.5f), route)) << "no way across the town";
    ASSERT_TRUE(walk(route));
    ASSERT_TRUE(crossInto(exit.wild, Position(0, exit.edge + exit.outward * 4.0f)))
        << "the player did not leave the town";
    const Position cameIn = self->position;

    // The quest's monsters, fought one by one with the player's own attacks.
    for (int kill = 0; kill < quest->targetCount; ++kill) {
        SCOPED_TRACE(kill);
        Actor* monster = monsterNearPlayer(goal, exit.outward * 4.0f);
        ASSERT_NE(monster, nullptr) << "no room for the quest's monster";
        ASSERT_TRUE(fight(monster)) << "the monster outlived the player's attacks";
        ASSERT_EQ(Game::instance()->questBoard.getQuest(id), quest);
        EXPECT_EQ(quest->count, kill + 1) << "each kill counts once";
    }
    ASSERT_TRUE(quest->isComplete());
    ASSERT_TRUE(framesUntil(
        [&] {
            QuestClient* mirrored = GameClient::instance()->getQuest(id);
            return mirrored && mirrored->isComplete();
        },
        20))
        << "the client never saw the quest complete";

    // Back to town on foot, and to the warmaster.
    route.clear();
    ASSERT_TRUE(routeTo(self->position, cameIn, route));
    ASSERT_TRUE(walk(route));
    ASSERT_TRUE(crossInto(0, cameIn + exit.outward * -4.0f)) << "the player did not come back to town";
    // Nobody talks quests with a hostile close by. A wild creature that came
    // over the edge after the player and keeps its distance outruns this
    // test's plain fight, so it is taken away here.
    for (int i = 0; i < Game::maxEntities; ++i)
        if (Actor* actor = Actor::cast(game->getEntityTable().get(i));
            actor && static_cast<Entity*>(actor) != self && !actor->isDead() && actor->isEnemy(self) &&
            actor->position.level == self->position.level && actor->position.getDistanceTo(self->position) < 15.0f)
            game->removeEntity(actor, true);
    warmaster->warpTo(self->position + exit.outward * -3.0f);
    ASSERT_TRUE(framesUntil([&] { return replica(warmaster) != nullptr; }, 20));
    EXPECT_EQ(PlayerClient::getInteractionKind(replica(warmaster), true, false), Interaction::QuestFinished);
    click(replica(warmaster)->getPosition());
    ASSERT_TRUE(framesUntil([&] { return player->actionMode == Interaction::QuestFinished; }, 100))
        << "the hand-in never opened: mode " << player->actionMode << " selected "
        << (player->selectedTarget.get() == replica(warmaster)) << " at "
        << player->getPosition().getDistanceTo(replica(warmaster)->getPosition());
    // The hand-in menu's button; what the monsters dropped is already in the purse.
    const int moneyBefore = self->getStat(CharacterStat::Money);
    run("serverCommand solveQuest");
    ASSERT_TRUE(framesUntil([&] { return game->questBoard.getQuest(id) != quest; }, 40)) << "the quest was not solved";

    EXPECT_EQ(self->getStat(CharacterStat::Money), moneyBefore + reward);
    EXPECT_TRUE(self->getStat(CharacterStat::Xp) > xp || self->getStat(CharacterStat::Level) > experienceLevel);
    for (const QuestRecord& record : self->quests)
        EXPECT_FALSE(record.isValid()) << "the copy is handed in";
    EXPECT_TRUE(framesUntil([&] { return localPlayer()->findQuestSlot(id) == -1; }, 20))
        << "the journal still holds it";
}

}  // namespace
}  // namespace quellmoor_test
