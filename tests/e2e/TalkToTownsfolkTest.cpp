// The town in the window has its people: a click on a townsperson walks the
// player up to it and opens its talk, whose first line is the person's
// introduction and whose next ones are its chats.

#include <gtest/gtest.h>

#include "entities/Actor.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"

namespace {

class TalkToTownsfolk : public quellmoor_test::GameInWindowTest {};

TEST_F(TalkToTownsfolk, AClickOnATownspersonOpensItsTalkWithItsIntroduction)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Game* game = Game::instance();
    ASSERT_NE(game->getContext().town.npcOfType(NpcType::Warmaster), nullptr) << "the town has no warmaster";
    ASSERT_NE(game->getContext().town.npcOfType(NpcType::Steward), nullptr) << "the town has no steward";

    // The townsperson nearest the player, kept where it stands so that the click finds it.
    Player* player = serverPlayer();
    Actor* person = nullptr;
    for (int slot = 0; slot < game->getContext().town.slotCount(); ++slot) {
        Actor* npc = game->getContext().town.npc(slot);
        if (npc && npc->getNpcType() == NpcType::Normal &&
            (!person || npc->distanceTo(player, false) < person->distanceTo(player, false)))
            person = npc;
    }
    ASSERT_NE(person, nullptr) << "the town has no townsfolk";
    const int number = person->entityNumber;
    ASSERT_TRUE(framesUntil([&] { return replica(number) != nullptr; }, 100)) << "the townsperson never showed";

    // Brought beside the player and held there: a busy machine gives a walking
    // townsperson time to leave the place the click was aimed at.
    Position near;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(2.5f, 0.0f), near));
    person->warpTo(near);
    auto holdStill = [&] {
        person->stopMoving(true);
        return replica(number) && replica(number)->getPosition().getDistanceTo(near) < 0.3f;
    };
    ASSERT_TRUE(framesUntil(holdStill, 100)) << "the townsperson never stood beside the player";
    bool talking = false;
    for (int attempt = 0; attempt < 3 && !talking; ++attempt) {
        click(onScreen(replica(number)->getPosition()));
        talking = framesUntil(
            [&] {
                person->stopMoving(true);
                return menuShown("NpcMenu");
            },
            200);
    }
    ASSERT_TRUE(talking) << "no talk after the click on the townsperson";
    ASSERT_TRUE(framesUntil([] { return !GameClient::instance()->getNpcChatText().empty(); }, 100))
        << "the talk has no line";
    // The first line is the introduction, with the player's name in it.
    EXPECT_NE(GameClient::instance()->getNpcChatText().find("Player"), -1)
        << GameClient::instance()->getNpcChatText().c_str();
    EXPECT_TRUE(serverPlayer()->hasHeardNpcIntroduction(person));
}

}  // namespace
