// A quest from offer to reward in the window, the player's part all done with
// the mouse and the keys: a click on the warmaster opens his offer, which is
// read and taken with "Accept"; the journal, opened with its key, shows the
// quest's description and progress; the player walks out of the town into the
// wild with clicks on the ground and strikes the quest's creatures down with
// the button held on them; the screen tells each kill and then the quest
// done; back in town a click on the warmaster and "Hand in" bring the reward,
// which the purse holds and the inventory shows. The test only arranges the
// world: where the player starts, where the warmaster stands and where the
// creatures come.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ai/Behavior.h"
#include "client/LocalPlayer.h"
#include "client/PlayerClient.h"
#include "client/QuestClient.h"
#include "entities/Actor.h"
#include "entities/Player.h"
#include "foundation/Database.h"
#include "foundation/LocSystem.h"
#include "game/Game.h"
#include "net/GameServer.h"
#include "platform/TimerSystem.h"
#include "quests/Quest.h"
#include "quests/QuestDefinition.h"
#include "render/GraphicsSystem.h"
#include "rules/GameRules.h"
#include "rules/MonsterType.h"
#include "tests/e2e/GameInWindow.h"
#include "ui/UIWidget.h"

namespace {

class QuestInWindow : public quellmoor_test::GameInWindowTest {
protected:
    // The notice in the middle of the screen where the client tells a
    // quest's progress and its end, with its text as shown.
    static const TextMessage* questNotice() { return GraphicsSystem::instance()->findTextEvent(1); }
    static String shown(const TextMessage& event) { return LocSystem::instance()->toCodePage(event.shownText); }

    // A line of the message log whose text holds the key, shown translated.
    static bool logShows(const char* key)
    {
        for (const TextMessage& event : GraphicsSystem::instance()->getTextEvents().getEvents())
            if (event.active && event.kind == int(TextEventKind::Log) && event.text.find(key) != -1 &&
                !event.shownText.empty() && shown(event).find("$$") == -1)
                return true;
        return false;
    }

    // The middle of a replica's figure on the screen. A click at its feet may
    // find the player's own figure instead, when that one's middle is nearer.
    static Vector2 figureOf(const EntityClient* seen)
    {
        Vector2 first, second;
        ClientFrontEnd::instance()->getEntityScreenBox(seen, first, second);
        return (first + second) * 0.5f;
    }

    static const char* nameOf(const EntityClient* entity)
    {
        return entity && entity->getEntry() ? entity->getEntry()->getName().c_str() : "nothing";
    }

    // Clicks on the townsperson, held where it stands, until the menu opens;
    // else what each click found goes into the story.
    static bool talkTo(Actor* npc, const Position& place, const char* menu, std::ostringstream& story)
    {
        const int number = npc->entityNumber;
        // He may have walked off toward his post while his offer came to the
        // client (many frames on a loaded machine): back to the place first.
        auto holdStill = [&] {
            if (npc->position.getDistanceTo(place) > 0.2f)
                npc->warpTo(place);
            npc->stopMoving(true);
            return replica(number) && replica(number)->getPosition().getDistanceTo(place) < 0.3f;
        };
        if (!framesUntil(holdStill, 200)) {
            story << "the townsperson never stood still where it was put\n";
            return false;
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Vector2 at = figureOf(replica(number));
            click(at);
            if (framesUntil(
                    [&] {
                        npc->stopMoving(true);
                        return menuShown(menu);
                    },
                    200))
                return true;
            story << "click at " << at.x << ", " << at.y << ": under the pointer "
                  << nameOf(ClientFrontEnd::instance()->getHoverEntity()) << ", the client's target "
                  << nameOf(clientPlayer()->selectedTarget.get()) << ", action " << clientPlayer()->actionMode
                  << ", the townsperson's interaction " << replica(number)->getInteractionType(true, false, false)
                  << " at " << npc->position.getDistanceTo(serverPlayer()->position) << "; the client in reach "
                  << clientPlayer()->isInReach() << " at " << clientPlayer()->distanceTo(replica(number), false)
                  << ", at its step " << clientPlayer()->atStep << ", walking " << clientPlayer()->walking
                  << ", the townsperson in sight "
                  << GameClient::instance()->isPositionVisible(replica(number)->getGridPosition());
            if (const EntityClient* enemy = clientPlayer()->findNearestEnemy(false))
                story << ", the nearest enemy " << nameOf(enemy) << " at " << clientPlayer()->distanceTo(enemy, false);
            story << "\n";
        }
        return false;
    }

    // Clicks on open ground among the places until the player stands on the level.
    // The walk there goes on a few steps past the edge: it ends first.
    static bool walkInto(int level, const std::vector<Position>& places)
    {
        Player* player = serverPlayer();
        for (size_t attempt = 0; attempt < 5 && player->position.level != level; ++attempt) {
            click(onScreen(places[std::min(attempt, places.size() - 1)]));
            framesUntil([&] { return player->position.level == level; }, 300);
        }
        return player->position.level == level &&
               framesUntil([&] { return clientPlayer()->getPosition().level == level && !clientPlayer()->walking; },
                           100);
    }

    // What lies on the line across the town's edge, cell by cell: the level,
    // whether the ground or the space a player needs is blocked, and who stands near.
    static std::string acrossTheEdge(const TownEdge& exit)
    {
        std::ostringstream line;
        const float room = clientPlayer()->radius;
        for (float distance = -1.5f; distance < 6.0f; distance += 1.0f) {
            const Position at = Position(0, exit.edge) + exit.outward * distance;
            line << "\n  " << distance << ": level " << at.level << " (" << at.x << ", " << at.y << ")"
                 << (World::instance()->isPositionBlocked(at) ? " ground blocked" : "")
                 << (World::instance()->isAreaBlocked(at, room) ? " no room" : "");
            Array<Entity*> near;
            Game::instance()->getSpatial().getEntitiesInRadius(at, 0.75f, true, near);
            for (const Entity* entity : near)
                line << " [" << entity->entityNumber << " "
                     << (entity->getEntry() ? entity->getEntry()->getName().c_str() : "?") << "]";
        }
        return line.str();
    }

    // Open ground a few steps past the town's edge (direction 1) or inside it
    // (-1), on the level it falls on, nearest first.
    static std::vector<Position> openGroundPast(const TownEdge& exit, float direction)
    {
        std::vector<Position> places;
        for (float distance : {4.0f, 5.5f, 7.0f, 9.0f})
            for (float side : {0.0f, 1.5f, -1.5f, 3.0f, -3.0f}) {
                const Position at = Position(0, exit.edge) +
                                    (exit.outward * (distance * direction) + exit.along * side);
                if (!World::instance()->isAreaBlocked(at, clientPlayer()->radius + 0.5f))
                    places.push_back(at);
            }
        if (places.empty())
            places.push_back(Position(0, exit.edge) + exit.outward * (4.0f * direction));
        return places;
    }

    // The wild's own creatures near the place leave it, on its level and on
    // the other one given (across the town's edge), so that only the quest's
    // creatures fight the player there, and none stands within the ten cells
    // that keep a townsperson from talking of quests.
    // The client sees them go before the test goes on.
    static void clearCreaturesNear(const Position& place, int otherLevel = -1)
    {
        std::vector<int> removed;
        for (int level : {place.level, otherLevel}) {
            if (level < 0)
                continue;
            Array<int> numbers;
            Game::instance()->getSpatial().getLevelEntityNumbers(level, numbers);
            for (int number : numbers) {
                Actor* actor = Actor::cast(Game::instance()->getEntityTable().get(number));
                if (actor && actor->getMonsterType() && !actor->isNpc() &&
                    actor->position.getDistanceTo(place) < 40.0f) {
                    Game::instance()->removeEntity(actor, true);
                    removed.push_back(number);
                }
            }
        }
        framesUntil(
            [&] {
                for (int number : removed)
                    if (replica(number))
                        return false;
                return true;
            },
            100);
    }

    // A creature of the kind near the place that stands in the open: one
    // that rolled hiding on its making lies in wait, out of reach of a click,
    // and gives way to another.
    static Actor* creatureInTheOpen(const char* typeName, const Position& from, const Vector2& offset)
    {
        for (int tries = 0; tries < 10; ++tries) {
            Actor* creature = monsterNear(typeName, from, offset);
            if (!creature || !creature->isHidden())
                return creature;
            Game::instance()->removeEntity(creature, true);
            frame();
        }
        ADD_FAILURE() << "every " << typeName << " made hid";
        return nullptr;
    }

    // Where a fight stands, for the story: the creature, the server's player
    // and the client's, and the clocks (game time, ticks, frames, wall time).
    static void tellFight(std::ostringstream& story, const char* when, int number, const Entity* creature,
                          int framesRun, uint32_t wallBegin)
    {
        const Player* player = serverPlayer();
        const PlayerClient* client = clientPlayer();
        const GameServer* server = GameServer::instance();
        const uint32_t wall = TimerSystem::instance()->getMilliseconds() - wallBegin;
        story << "  " << when << " at " << gameSeconds() << " game s (tick " << server->getTickCount() << "), "
              << framesRun << " frames in " << wall << " ms: ";
        const Actor* now = Actor::cast(Game::instance()->getEntityTable().get(number));
        if (now && now == creature) {
            const BehaviorBase* behaviour = now->getCurrentBehavior();
            story << "creature health " << now->health << "/" << now->maxHealth << ", "
                  << (behaviour ? behaviour->getTypeName().c_str() : "no behaviour")
                  << (now->isMoving() ? ", moving" : "") << ", " << now->position.getDistanceTo(player->position)
                  << " away" << (player->isInAttackRange(now) ? ", in reach" : ", out of reach");
        } else {
            story << "the creature gone";
        }
        story << "; the server's player mode " << player->getActionMode() << " on "
              << (player->getSelectedEntity() ? player->getSelectedEntity()->entityNumber : -1)
              << "; the client's mode " << client->actionMode << " on " << client->getSelectedEntnum(false)
              << (client->buttonHeld ? ", button held" : ", button up") << ", under the pointer "
              << nameOf(ClientFrontEnd::instance()->getHoverEntity()) << "\n";
    }

    // The button held on the creature, the pointer kept on it as it and the
    // view move, until the server has it dead. A player holds on while the
    // blows land and presses again when nothing happens or the press was
    // lost. The fight is judged by the server's clock: blows come at the
    // weapon's pace in game time, and a frame count would be a longer or a
    // shorter fight on each machine. It fails once no blow has wounded the
    // creature for longer than a run of misses would last. The player's
    // health is kept up: a run of bad luck must not end the walk in a death.
    // False, with how the fight went press by press, when it still stands.
    static bool strikeDown(int number, std::ostringstream& story)
    {
        // Several swings of the weapon's pace: a press gives way to another
        // after a few misses, the fight after many in a row.
        constexpr double pressAgainSeconds = 5.0;
        constexpr double stalledSeconds = 15.0;
        constexpr double longestFight = 90.0;
        Player* player = serverPlayer();
        const Entity* creature = Game::instance()->getEntityTable().get(number);
        // A dead creature may leave the game: it is looked up by its number, never held.
        auto dead = [&] {
            const Entity* now = Game::instance()->getEntityTable().get(number);
            return now != creature || now->isDead();
        };
        Vector2 at;
        auto aim = [&] {
            if (const EntityClient* seen = replica(number)) {
                at = figureOf(seen);
                moveTo(at);
            }
        };
        const double begin = gameSeconds();
        const uint32_t wallBegin = TimerSystem::instance()->getMilliseconds();
        int framesRun = 0;
        int lowest = creature->health;
        double lastWound = begin;
        const double weaponPace = double(player->getStat(CharacterStat::AttackSpeed)) / 1000.0;
        int wounds = 0, swings = 0;
        double lastSwing = begin;
        float lastPace = player->attackTimer.getRemaining();
        bool stallTold = false;
        story << "the fight with creature " << number << ", the weapon's pace " << weaponPace << " s:\n";
        for (int press = 1;
             !dead() && gameSeconds() - lastWound < stalledSeconds && gameSeconds() - begin < longestFight; ++press) {
            aim();
            frame();
            aim();
            button(at, true);
            tellFight(story, ("press " + std::to_string(press)).c_str(), number, creature, framesRun, wallBegin);
            const double pressed = gameSeconds();
            gameSecondsUntil(
                [&] {
                    player->health = player->maxHealth;
                    aim();
                    ++framesRun;
                    if (dead())
                        return true;
                    if (creature->health < lowest) {
                        lowest = creature->health;
                        lastWound = gameSeconds();
                        ++wounds;
                    }
                    // A swing starts the weapon's pace anew.
                    const float pace = player->attackTimer.getRemaining();
                    if (pace > lastPace + 0.05f) {
                        ++swings;
                        lastSwing = gameSeconds();
                        stallTold = false;
                    }
                    lastPace = pace;
                    if (!stallTold && gameSeconds() - lastSwing > 2.5 * weaponPace) {
                        tellFight(story, "no swing", number, creature, framesRun, wallBegin);
                        stallTold = true;
                    }
                    // Pressed again once the client let go, or when nothing lands.
                    const bool lost = !clientPlayer()->buttonHeld || clientPlayer()->getSelectedEntnum(false) != number;
                    return (lost && gameSeconds() - pressed > 0.5) ||
                           gameSeconds() - std::max(lastWound, pressed) > pressAgainSeconds;
                },
                longestFight);
            tellFight(story, "let go", number, creature, framesRun, wallBegin);
            button(at, false);
            frame();
        }
        story << "  " << swings << " swings, " << wounds << " wounds in " << gameSeconds() - begin << " game s\n";
        if (!dead())
            story << "the creature still stands after " << gameSeconds() - begin << " game s, the last wound at "
                  << lastWound - begin << ", the pointer at " << at.x << ", " << at.y << "\n";
        return dead();
    }
};

TEST_F(QuestInWindow, AQuestIsTakenFromTheWarmasterWonInTheWildByTheMouseAndRewarded)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    setHour(12.0f);
    Game* game = Game::instance();
    Player* player = serverPlayer();
    PlayerClient* local = localPlayer();
    ASSERT_NE(local, nullptr);

    // The player stands in town a few steps from its side where the wild begins.
    TownEdge exit;
    ASSERT_TRUE(findTownEdge(exit)) << "no side of the town meets the wild";
    const Position standing = exit.inside(3.0f);
    clientPlayer()->warpTo(standing);
    ASSERT_TRUE(framesUntil([&] { return player->position.getDistanceTo(standing) < 1.0f; }, 100))
        << "the server did not take the player's place";

    // The warmaster's kill quest, the only one, made now rather than waited for.
    for (int slot = 0; slot < game->questBoard.getQuestSlotCount(); ++slot)
        game->questBoard.removeQuest(slot);
    // The first seed that asks for the fewest creatures, so the fights stay short.
    DatabaseEntry* killMonsters = Database::instance()->getEntry("QuestKillMonsters");
    ASSERT_NE(killMonsters, nullptr);
    Quest* quest = nullptr;
    for (uint32_t draw = 1; draw < 200 && !quest; ++draw) {
        auto* made = new Quest;
        made->set(1, draw * 2654435761u, killMonsters, game->clock.time, 0);
        made->initialise(false);
        made->setMonsterType(GameRules::instance()->findMonsterType("MonsterMireShambler"));
        made->computeGoals();
        if (made->targetCount == made->definition->MinCount)
            quest = made;
        else
            delete made;
    }
    ASSERT_NE(quest, nullptr) << "no seed asks for the fewest";
    game->questBoard.addQuest(quest, nullptr);
    const int id = quest->id;
    const MonsterType* goal = quest->getGoalMonsterType(0);
    ASSERT_NE(goal, nullptr);
    const int reward = quest->moneyReward;
    ASSERT_GT(reward, 0);
    ASSERT_TRUE(framesUntil([] { return logShows("QuestKillMonstersAnnounce"); }, 60))
        << "the quest's arrival was not told in the message log";

    // His offer, opened with a click on him and read.
    Actor* warmaster = game->getContext().town.npcOfType(NpcType::Warmaster);
    ASSERT_NE(warmaster, nullptr);
    Position beside;
    ASSERT_TRUE(findOpenGround(player->position, exit.along * 2.5f - exit.outward * 1.0f, beside));
    warmaster->warpTo(beside);
    ASSERT_TRUE(framesUntil(
        [&] { return replica(warmaster->entityNumber) && replica(warmaster->entityNumber)->hasQuestForPlayer(); }, 200))
        << "the warmaster's replica never showed his offer";
    std::ostringstream story;
    clearCreaturesNear(player->position, exit.wild);
    ASSERT_TRUE(talkTo(warmaster, beside, "GetQuest", story)) << "no offer after clicks on the warmaster:\n"
                                                              << story.str();
    const String text = quest->definition->Text;
    ASSERT_TRUE(framesUntil(
        [&] {
            return widgetText("GetQuest", "Description").find(text.c_str()) != -1 &&
                   widgetShowsText("GetQuest", "Description");
        },
        60))
        << "the offer does not describe the quest: " << widgetText("GetQuest", "Description").c_str();
    EXPECT_NE(widgetText("GetQuest", "Description").find("$$Reward$$"), -1) << "the offer names no reward";
    clickWidget("GetQuest", "Accept");
    ASSERT_TRUE(framesUntil([&] { return local->findQuestSlot(id) != -1; }, 100))
        << "the quest was not taken: offer shown " << menuShown("GetQuest");
    EXPECT_FALSE(menuShown("GetQuest")) << "the offer closes once taken";

    // The journal on its key: the quest's title and description; what is left
    // to do shows there once the first creature has fallen.
    const int slot = local->findQuestSlot(id);
    auto journalShows = [&](const String& part) {
        tap(SDL_SCANCODE_J);
        if (!framesUntil([] { return menuShown("QuestJournal"); }, 30))
            return ::testing::AssertionFailure() << "J opened no journal";
        clickWidget("QuestJournal", ("Slot" + std::to_string(slot)).c_str());
        const String page = widgetText("QuestJournal", "NoQuests");
        const bool showing = widgetShowsText("QuestJournal", "NoQuests");
        tap(SDL_SCANCODE_J);
        framesUntil([] { return !menuShown("QuestJournal"); }, 30);
        if (page.find(text.c_str()) == -1 || page.find(part.c_str()) == -1 || !showing)
            return ::testing::AssertionFailure() << "the journal's page: " << page.c_str();
        return ::testing::AssertionSuccess();
    };
    QuestClient* mirrored = GameClient::instance()->getQuest(id);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_FALSE(widgetText("QuestJournal", ("Slot" + std::to_string(slot)).c_str()).empty());
    EXPECT_TRUE(journalShows(String()));
    EXPECT_FALSE(menuShown("QuestJournal"));

    // Out of the town on foot, past its edge into the wild.
    // The wild is loaded in the background once the player nears it; until then its ground is closed.
    framesUntil([&] { return World::instance()->isLevelLoaded(exit.wild); }, 600);
    ASSERT_TRUE(walkInto(exit.wild, openGroundPast(exit, 1.0f)))
        << "the player did not leave the town: at level " << player->position.level << ", "
        << player->position.getDistanceTo(Position(0, exit.edge)) << " from the edge; the wild "
        << (World::instance()->isLevelLoaded(exit.wild) ? "loaded" : "not loaded") << "; NpcMenu "
        << menuShown("NpcMenu") << "; client at level " << clientPlayer()->getPosition().level
        << "; across the edge:" << acrossTheEdge(exit);

    // A few steps on, clear of the edge, so the fights stay in the wild.
    Position further;
    if (findOpenGround(player->position, exit.outward * 8.0f, further)) {
        click(onScreen(further));
        framesUntil([&] { return player->position.getDistanceTo(further) < 1.5f; }, 200);
    }

    // The quest's creatures come near one by one and fall to the player's blows.
    clearCreaturesNear(player->position);
    const int xpBefore = player->getStat(CharacterStat::Xp);
    const int levelBefore = player->getStat(CharacterStat::Level);
    const Vector2 offsets[] = {exit.outward * 3.0f, exit.outward * 2.0f + exit.along * 2.0f,
                               exit.outward * 2.0f - exit.along * 2.0f};
    for (int fight = 0; fight < quest->targetCount + 2 && !quest->isComplete(); ++fight) {
        SCOPED_TRACE("fight " + std::to_string(fight + 1));
        Actor* creature = creatureInTheOpen(goal->getEntry()->getName().c_str(), player->position, offsets[fight % 3]);
        ASSERT_NE(creature, nullptr);
        const int counted = quest->count;
        ASSERT_TRUE(strikeDown(creature->entityNumber, story)) << story.str();
        // The creature's death is taken up on its next think, a tick after its health ran out.
        framesUntil([&] { return quest->count != counted; }, 60);
        story << "fight " << fight + 1 << ": count " << quest->count << " of " << quest->targetCount << "\n";
        ASSERT_EQ(quest->count, counted + 1) << "the kill did not count\n" << story.str();
        if (quest->isComplete())
            break;
        // The client tells what is left in the middle of the screen.
        mirrored = GameClient::instance()->getQuest(id);
        ASSERT_TRUE(framesUntil(
            [&] {
                mirrored = GameClient::instance()->getQuest(id);
                const TextMessage* notice = questNotice();
                return mirrored && mirrored->count == quest->count && notice && notice->active &&
                       notice->text == mirrored->getProgressText(false);
            },
            60))
            << "no notice of the progress after kill " << quest->count;
        if (fight == 0) {
            EXPECT_TRUE(journalShows(mirrored->getProgressText(false))) << "the journal after the first kill";
        }
    }
    ASSERT_TRUE(quest->isComplete()) << story.str();
    EXPECT_EQ(player->position.level, exit.wild) << "completed in the wild";
    // The quest done is told in the middle of the screen, translated.
    ASSERT_TRUE(framesUntil(
        [] {
            const TextMessage* notice = questNotice();
            return notice && notice->active && notice->text == "$$AnnounceQuestCompleted$$";
        },
        60))
        << "the screen did not tell the quest done";
    const String told = shown(*questNotice());
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(told.find("AnnounceQuestCompleted"), -1) << told.c_str();
    EXPECT_TRUE(player->getStat(CharacterStat::Xp) > xpBefore || player->getStat(CharacterStat::Level) > levelBefore)
        << "the kills gave no experience";

    // Back into town on foot, to the warmaster, and the quest handed in with his button.
    ASSERT_TRUE(walkInto(0, openGroundPast(exit, -1.0f)))
        << "the player did not come back to town: at level " << player->position.level;
    ASSERT_TRUE(findOpenGround(player->position, exit.along * 2.5f - exit.outward * 1.0f, beside));
    warmaster->warpTo(beside);
    ASSERT_TRUE(framesUntil(
        [&] {
            return replica(warmaster->entityNumber) &&
                   replica(warmaster->entityNumber)->findFinishedQuestForPlayer() != -1;
        },
        200))
        << "the warmaster's replica never waited for the finished quest";
    // The wild's creatures come after the player to the town's edge.
    clearCreaturesNear(player->position, exit.wild);
    ASSERT_TRUE(talkTo(warmaster, beside, "SolveQuest", story)) << "the warmaster took no finished quest:\n"
                                                                << story.str();
    const int money = player->getStat(CharacterStat::Money);
    const int xp = player->getStat(CharacterStat::Xp);
    const int level = player->getStat(CharacterStat::Level);
    clickWidget("SolveQuest", "HandIn");
    ASSERT_TRUE(framesUntil([&] { return game->questBoard.getQuest(id) != quest; }, 100))
        << "the quest was not handed in";
    EXPECT_FALSE(menuShown("SolveQuest")) << "the thanks close once the quest is handed in";

    // The reward: gold and experience on the server, the solve told in the
    // log, the journal emptied, and the purse shown on the inventory's sheet.
    EXPECT_EQ(player->getStat(CharacterStat::Money), money + reward);
    EXPECT_TRUE(player->getStat(CharacterStat::Xp) > xp || player->getStat(CharacterStat::Level) > level);
    EXPECT_TRUE(framesUntil([] { return logShows("QuestSolved"); }, 60)) << "the solve was not told";
    EXPECT_TRUE(framesUntil([&] { return local->findQuestSlot(id) == -1; }, 60)) << "the journal still holds it";
    ASSERT_TRUE(framesUntil([&] { return local->getStat(CharacterStat::Money) == money + reward; }, 60))
        << "the client never heard of the gold";
    // The experience bar fills from the client's own figures.
    EXPECT_TRUE(framesUntil(
        [&] {
            return local->getStat(CharacterStat::Xp) == player->getStat(CharacterStat::Xp) &&
                   local->getStat(CharacterStat::Level) == player->getStat(CharacterStat::Level);
        },
        60))
        << "the client's experience lags the server's";
    tap(SDL_SCANCODE_I);
    ASSERT_TRUE(framesUntil([] { return menuShown("Inventory"); }, 30)) << "I opened no inventory";
    frames(2);
    EXPECT_EQ(widgetText("Inventory", "Money"), String(std::to_string(money + reward).c_str()));
    const UIWidget* purse = UISystem::instance()->findWidgetInMenu("Inventory", "Money");
    EXPECT_TRUE(purse && purse->isVisible(false)) << "the purse is not on the sheet";
}

}  // namespace
