// The pointer as the player sees it with the game's own cursor images: over
// a monster it is the sword of an attack, over bare ground the plain arrow;
// over one of the town's people the speech bubble of the talk pointer,
// centred on the pointer, and a click there opens the talk.
// The window's pixels under the pointer are matched against the solid inner
// pixels of the cursor images as the files hold them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/Actor.h"
#include "platform/InputSystem.h"
#include "rules/GameRules.h"
#include "tests/e2e/GameInWindow.h"
#include "world/spawn/SpawnSystem.h"

namespace {

using quellmoor_test::Picture;

// A 32-bit uncompressed image file, stored from the bottom row up.
struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // top row first

    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    bool solid(int x, int y) const { return (at(x, y) >> 24) == 0xff; }
};

bool readCursorImage(const std::string& path, CursorImage& image)
{
    const std::string data = quellmoor_test::readProgramFile(path);
    if (data.size() < 18 || data[2] != 2 || uint8_t(data[16]) != 32)
        return false;
    image.width = uint8_t(data[12]) | uint8_t(data[13]) << 8;
    image.height = uint8_t(data[14]) | uint8_t(data[15]) << 8;
    const size_t start = 18 + uint8_t(data[0]);
    if (data.size() < start + size_t(image.width) * size_t(image.height) * 4)
        return false;
    image.argb.assign(size_t(image.width) * size_t(image.height), 0);
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x) {
            const size_t at = start + (size_t(row) * size_t(image.width) + size_t(x)) * 4;
            const uint32_t b = uint8_t(data[at]), g = uint8_t(data[at + 1]), r = uint8_t(data[at + 2]),
                           a = uint8_t(data[at + 3]);
            image.argb[size_t(image.height - 1 - row) * size_t(image.width) + size_t(x)] =
                a << 24 | r << 16 | g << 8 | b;
        }
    return true;
}

// The share of the image's inner pixels (solid, with solid neighbours of
// nearly the same colour, so scaling does not blur them) that the window
// shows in their colour when the image stands at (left, top) of the
// 640 by 480 interface space, 32 units on a side.
float shownShare(const Picture& window, const CursorImage& image, int left, int top)
{
    const float sx = float(window.width) / 640.0f;
    const float sy = float(window.height) / 480.0f;
    const float unit = 32.0f / float(image.width);
    int inner = 0;
    int shown = 0;
    for (int y = 1; y + 1 < image.height; ++y)
        for (int x = 1; x + 1 < image.width; ++x) {
            bool even = true;
            for (int dy = -1; dy <= 1 && even; ++dy)
                for (int dx = -1; dx <= 1 && even; ++dx)
                    even = image.solid(x + dx, y + dy) &&
                           quellmoor_test::largestChannelDifference(image.at(x + dx, y + dy) & 0xffffff,
                                                                    image.at(x, y) & 0xffffff) < 24;
            if (!even)
                continue;
            const int wx = int((float(left) + (float(x) + 0.5f) * unit) * sx);
            const int wy = int((float(top) + (float(y) + 0.5f) * unit) * sy);
            if (wx < 0 || wy < 0 || wx >= window.width || wy >= window.height)
                continue;
            ++inner;
            shown += quellmoor_test::largestChannelDifference(window.at(wx, wy), image.at(x, y) & 0xffffff) <
                     quellmoor_test::pixelThreshold;
        }
    return inner > 0 ? float(shown) / float(inner) : 0.0f;
}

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
    ASSERT_TRUE(readCursorImage(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/Textures/cursors/attackCursor.tga", attack));
    ASSERT_TRUE(readCursorImage(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/Textures/cursors/normalCursor.tga", normal));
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
    ASSERT_TRUE(readCursorImage(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/Textures/cursors/talkCursor.tga", talk));
    ASSERT_TRUE(readCursorImage(std::string(QUELLMOOR_SOURCE_DIR) + "/Assets/Textures/cursors/normalCursor.tga", normal));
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
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the townsperson is not under the pointer";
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
