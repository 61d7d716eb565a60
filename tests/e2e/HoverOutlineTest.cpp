// The monster under the pointer is outlined: its figure shows clearly red
// pixels that it lacks with the pointer elsewhere. Measured at noon, where
// the day's light alone draws the figure in its own colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/ClientFrontEnd.h"
#include "client/EntityClient.h"
#include "client/GameClient.h"
#include "foundation/ResourceManager.h"
#include "game/Game.h"
#include "platform/InputSystem.h"
#include "render/GraphicsSystem.h"
#include "tests/e2e/GameInWindow.h"

namespace {

using quellmoor_test::Picture;

// A box of the 640 by 480 interface space, in a picture's pixels.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

PixelBox toPixels(const Picture& picture, float x0, float y0, float x1, float y1)
{
    PixelBox box;
    box.left = std::clamp(int(x0 * float(picture.width) / 640.0f), 0, picture.width);
    box.right = std::clamp(int(x1 * float(picture.width) / 640.0f), 0, picture.width);
    box.top = std::clamp(int(y0 * float(picture.height) / 480.0f), 0, picture.height);
    box.bottom = std::clamp(int(y1 * float(picture.height) / 480.0f), 0, picture.height);
    return box;
}

// The pixels of a box clearly redder than green or blue, leaving out those
// the pointer's image may cover (below and right of its hot spot).
int redPixels(const Picture& picture, const Bounds2& body, int pointerX, int pointerY)
{
    const PixelBox box = toPixels(picture, body.minX, body.minY, body.maxX, body.maxY);
    const int pointerSize = 40 * picture.width / 800;
    int count = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            if (x >= pointerX - 2 && x < pointerX + pointerSize && y >= pointerY - 2 && y < pointerY + pointerSize)
                continue;
            const uint32_t v = picture.at(x, y);
            const int red = int(v >> 16 & 0xffu);
            count += red - std::max(int(v >> 8 & 0xffu), int(v & 0xffu)) > 20 ? 1 : 0;
        }
    return count;
}

class HoverOutline : public quellmoor_test::GameInWindowTest {
protected:
    // A new game at noon with everything loaded.
    void startAtNoon()
    {
        start();
        ASSERT_TRUE(newGame()) << "no game after New game";
        setHour(12.0f);
        ResourceManager::instance()->waitForLoadQueue();
        frames(30);
        ResourceManager::instance()->waitForLoadQueue();
        frames(10);
    }
};

TEST_F(HoverOutline, TheMonsterUnderThePointerIsOutlined)
{
    ASSERT_NO_FATAL_FAILURE(startAtNoon());
    Player* player = serverPlayer();
    Actor* monster = monsterNear("MonsterFenHoundWhelp", player->position, Vector2(3.0f, 0.0f));
    ASSERT_NE(monster, nullptr);
    const int number = monster->entityNumber;
    ResourceManager::instance()->waitForLoadQueue();
    frames(4);
    // The world stands still while the frames go on: a monster that walks or lunges
    // at the player between the picture and its measured box would leave the box.
    run("setUserVar paused 1");
    ASSERT_TRUE(ClientFrontEnd::instance()->isPaused());
    frames(10);

    // The monster's figure on the screen, where it stands now.
    auto figure = [&](Bounds2& body) {
        const EntityClient* shown = replica(number);
        ASSERT_TRUE(shown && shown->getModelResource());
        const Position& at = shown->getPosition();
        ASSERT_TRUE(GraphicsSystem::instance()->getModelScreenBounds(
            shown->getModelResource(), Vector3(at.x, at.y, 0.0f), 0, 0, shown->getScale(), body));
    };
    // The pointer rests somewhere, then the picture; where the pointer is, in the picture's pixels.
    auto pointAndLook = [&](const Vector2& ui, Picture& window, int& px, int& py) {
        moveTo(ui);
        frames(3);
        int mx = 0;
        int my = 0;
        InputSystem::instance()->getMousePosition(&mx, &my);
        ASSERT_TRUE(pictureOfWindow(window));
        px = mx * window.width / InputSystem::screenWidth;
        py = my * window.height / InputSystem::screenHeight;
    };

    // The pointer on the monster's feet, so its image hangs below the figure; it follows
    // while the monster moves.
    Picture hovered;
    int hx = 0, hy = 0;
    for (int tries = 0; tries < 5 && ClientFrontEnd::instance()->getHoverEntity() != replica(number); ++tries) {
        const Vector2 onMonster = onScreen(replica(number)->getPosition());
        ASSERT_TRUE(onTheView(onMonster));
        ASSERT_NO_FATAL_FAILURE(pointAndLook(onMonster, hovered, hx, hy));
    }
    ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the monster is not under the pointer";
    // The outline is drawn from the hover the frame before: the picture is taken again once the hover holds,
    // and what the outline draws with may first be loaded. On a loaded machine the picture is taken a few
    // times more while the hover holds, before the outline counts as missing.
    ResourceManager::instance()->waitForLoadQueue();
    Bounds2 hoveredBody;
    for (int looks = 0; looks < 6; ++looks) {
        frames(2);
        ASSERT_EQ(ClientFrontEnd::instance()->getHoverEntity(), replica(number)) << "the hover did not hold";
        ASSERT_TRUE(pictureOfWindow(hovered));
        ASSERT_NO_FATAL_FAILURE(figure(hoveredBody));
        if (redPixels(hovered, hoveredBody, hx, hy) >= 6)
            break;
    }

    Position open;
    ASSERT_TRUE(findOpenGround(player->position, Vector2(-4.0f, 0.0f), open));
    Picture plain;
    int px = 0, py = 0;
    ASSERT_NO_FATAL_FAILURE(pointAndLook(onScreen(open), plain, px, py));
    EXPECT_NE(ClientFrontEnd::instance()->getHoverEntity(), replica(number));
    Bounds2 plainBody;
    ASSERT_NO_FATAL_FAILURE(figure(plainBody));

    const int outlinedRed = redPixels(hovered, hoveredBody, hx, hy);
    const int plainRed = redPixels(plain, plainBody, hx, hy);
    // Without the outline there are none.
    EXPECT_GE(outlinedRed, 6) << "no red outline on the hovered monster";
    EXPECT_GT(outlinedRed, plainRed * 3) << "the hovered monster is no redder: " << outlinedRed
                                         << " red pixels against " << plainRed;
}

}  // namespace
