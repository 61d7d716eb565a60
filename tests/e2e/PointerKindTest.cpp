// The pointer as the player sees it with the game's own cursor images: over
// a monster it is the sword of an attack, over bare ground the plain arrow;
// over one of the town's people the speech bubble of the talk pointer,
// centred on the pointer, and a click there opens the talk.
// The window's pixels under the pointer are matched against the solid inner
// pixels of the cursor images as the files hold them.

#include <gtest/gtest.h>

#include <string>

#include "entities/Actor.h"
#include "platform/InputSystem.h"
#include "rules/GameRules.h"
#include "tests/TestPaths.h"
#include "tests/e2e/CursorImage.h"
#include "tests/e2e/GameInWindow.h"
#include "world/spawn/SpawnSystem.h"

namespace {

using quellmoor_test::CursorImage;
using quellmoor_test::Picture;
using quellmoor_test::readCursorImage;
using quellmoor_test::shownShare;

class PointerKind : public quellmoor_test::GameInWindowTest {
protected:
    // The pointer rests at a place of the view; the picture shows what the game drew.
    void pointAt(const Vector2& ui, Picture& window, int& mx, int& my)
    {
        moveTo(ui);
        frames(4);
        InputSystem::instance()->getMousePosition(&mx, &my);
        ASSERT_TRUE(pictureOfWindow(window));
    }
};

TEST_F(PointerKind, AMonsterShowsTheAttackPointerAndTheGroundThePlainOne)
{
    CursorImage attack, normal;
    ASSERT_TRUE(readCursorImage(std::string(quellmoor_test::sourceDir()) + "/Assets/Textures/cursors/attackCursor.tga",
                                attack));
    ASSERT_TRUE(readCursorImage(std::string(quellmoor_test::sourceDir()) + "/Assets/Textures/cursors/normalCursor.tga",
                                normal));
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();

    Actor* monster = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(2.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    const int number = monster->entityNumber;

    Picture window;
    int mx = 0;
    int my = 0;
    const Vector2 atMonster = onScreen(replica(number)->getPosition());
    ASSERT_TRUE(onTheView(atMonster));
    ASSERT_NO_FATAL_FAILURE(pointAt(atMonster, window, mx, my));
    EXPECT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the monster is not under the pointer";
    EXPECT_EQ(GraphicsSystem::instance()->getCursorKind(), UISystem::CursorAttack);
    const float attackOverMonster = shownShare(window, attack, mx, my);
    const float normalOverMonster = shownShare(window, normal, mx, my);
    EXPECT_GT(attackOverMonster, 0.8f) << "the attack pointer is not drawn over the monster";
    EXPECT_LT(normalOverMonster, attackOverMonster - 0.3f) << "the plain arrow is drawn over the monster";

    Position open;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(-4.0f, 0.0f), open));
    const Vector2 atGround = onScreen(open);
    ASSERT_TRUE(onTheView(atGround));
    ASSERT_NO_FATAL_FAILURE(pointAt(atGround, window, mx, my));
    EXPECT_EQ(ClientFrontEnd::instance()->getHoverEntity(), nullptr) << "something stands on the open ground";
    EXPECT_EQ(GraphicsSystem::instance()->getCursorKind(), UISystem::CursorNormal);
    const float normalOverGround = shownShare(window, normal, mx, my);
    const float attackOverGround = shownShare(window, attack, mx, my);
    EXPECT_GT(normalOverGround, 0.8f) << "the plain arrow is not drawn over the ground";
    EXPECT_LT(attackOverGround, normalOverGround - 0.3f) << "the attack pointer is drawn over the ground";
}

TEST_F(PointerKind, ATownspersonShowsTheTalkPointerAndAClickOpensTheTalk)
{
    CursorImage talk, normal;
    ASSERT_TRUE(
        readCursorImage(std::string(quellmoor_test::sourceDir()) + "/Assets/Textures/cursors/talkCursor.tga", talk));
    ASSERT_TRUE(readCursorImage(std::string(quellmoor_test::sourceDir()) + "/Assets/Textures/cursors/normalCursor.tga",
                                normal));
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    Player* player = serverPlayer();

    MonsterType* type = GameRules::instance()->findMonsterType("MonsterTownsfolk");
    ASSERT_NE(type, nullptr);
    Actor* townsperson = dynamic_cast<Actor*>(
        SpawnSystem::instance()->createMonster(type, MonsterRarity::Common, 1, false, false, false));
    ASSERT_NE(townsperson, nullptr);
    Position place;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(3.0f, 0.0f), place));
    ASSERT_TRUE(townsperson->placeInWorld(place, false));
    const int number = townsperson->entityNumber;
    ASSERT_TRUE(framesUntil([&] { return replica(number) != nullptr; }, 40)) << "the townsperson never showed";

    // The town's people stroll: the pointer follows until it rests on the person.
    Picture window;
    int mx = 0;
    int my = 0;
    for (int tries = 0; tries < 5 && ClientFrontEnd::instance()->getHoverEntity() != replica(number); ++tries) {
        const Vector2 at = onScreen(replica(number)->getPosition());
        ASSERT_TRUE(onTheView(at));
        ASSERT_NO_FATAL_FAILURE(pointAt(at, window, mx, my));
    }
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number))
        << "the townsperson is not under the pointer";
    EXPECT_EQ(GraphicsSystem::instance()->getCursorKind(), UISystem::CursorTalk);
    // The speech bubble is drawn centred on the pointer, not hung from it as the arrows are.
    const float talkOverPerson = shownShare(window, talk, mx - 16, my - 16);
    const float normalOverPerson = shownShare(window, normal, mx, my);
    EXPECT_GT(talkOverPerson, 0.8f) << "the talk pointer is not drawn over the townsperson";
    EXPECT_LT(normalOverPerson, talkOverPerson - 0.3f) << "the plain arrow is drawn over the townsperson";

    // A click walks up to the person and opens the talk; its farewell closes it, and a click on
    // open ground walks away.
    click(onScreen(replica(number)->getPosition()));
    ASSERT_TRUE(framesUntil([] { return menuShown("NpcMenu"); }, 200)) << "no talk after the click";
    EXPECT_EQ(clientPlayer()->getActionMode(), 5);
    click(Vector2(320.0f, 256.0f));
    EXPECT_TRUE(framesUntil([] { return !menuShown("NpcMenu"); }, 10)) << "the farewell button did not close the talk";
    Position open;
    ASSERT_TRUE(findOpenGround(clientPlayer()->position, Vector2(-4.0f, 0.0f), open));
    click(onScreen(open));
    EXPECT_EQ(clientPlayer()->getActionMode(), 0) << "a click on the ground ends the talk";
}

}  // namespace
