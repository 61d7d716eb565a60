// Ground the player cannot see is drawn darker than ground in sight: a wall
// of closed doors beside the player hides the ground behind it. The same
// scene is taken with line of sight on and off, so only sight differs
// between the two pictures; ground on the player's side stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "client/GameClient.h"
#include "foundation/ResourceManager.h"
#include "game/Game.h"
#include "tests/e2e/GameInWindow.h"

namespace {

using quellmoor_test::Picture;

// The mean grey of a box of the 640 by 480 interface space around a point.
double meanGrey(const Picture& picture, const Vector2& at, float half)
{
    const int left = std::clamp(int((at.x - half) * float(picture.width) / 640.0f), 0, picture.width);
    const int right = std::clamp(int((at.x + half) * float(picture.width) / 640.0f), 0, picture.width);
    const int top = std::clamp(int((at.y - half) * float(picture.height) / 480.0f), 0, picture.height);
    const int bottom = std::clamp(int((at.y + half) * float(picture.height) / 480.0f), 0, picture.height);
    double sum = 0.0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t v = picture.at(x, y);
            sum += double((v >> 16 & 0xffu) + (v >> 8 & 0xffu) + (v & 0xffu)) / 3.0;
            ++count;
        }
    return count ? sum / count : 0.0;
}

class SightInWindow : public quellmoor_test::GameInWindowTest {};

TEST_F(SightInWindow, GroundOutOfSightIsDarkerThanGroundInSight)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    GameClient* client = GameClient::instance();
    ASSERT_TRUE(client->usesLineOfSight()) << "the rules show no line of sight";
    setHour(12.0f);
    Player* player = serverPlayer();
    const Position here = player->position;

    // A wall of closed oak doors across the east, overlapping so no sight line slips between.
    int doors = 0;
    for (float north = -8.0f; north <= 8.0f; north += 1.5f) {
        Position place = here;
        place.x += 2.5f;
        place.y += north;
        if (Game::instance()->spawnObject("ObjectDoorOak", place))
            ++doors;
    }
    ASSERT_GE(doors, 9) << "too few doors stood";
    ResourceManager::instance()->waitForLoadQueue();
    frames(40);
    ResourceManager::instance()->waitForLoadQueue();
    frames(10);

    Position behind = here;
    behind.x += 6.0f;
    Position before = here;
    before.x -= 6.0f;
    ASSERT_FALSE(client->isPositionVisible(behind)) << "the doors hide nothing";
    ASSERT_TRUE(client->isPositionVisible(before));
    const Vector2 behindOnScreen = onScreen(behind);
    const Vector2 beforeOnScreen = onScreen(before);
    ASSERT_TRUE(onTheView(behindOnScreen) && onTheView(beforeOnScreen));

    Picture withSight, without;
    ASSERT_TRUE(pictureOfWindow(withSight));
    client->setLineOfSightOff(true);
    frames(10);
    ASSERT_TRUE(pictureOfWindow(without));
    client->setLineOfSightOff(false);
    if (getenv("QUELLMOOR_KEEP_PICTURES")) {
        quellmoor_test::writePngFile("/tmp/sight_on.png", withSight);
        quellmoor_test::writePngFile("/tmp/sight_off.png", without);
    }

    const double hidden = meanGrey(withSight, behindOnScreen, 12.0f);
    const double hiddenUnchecked = meanGrey(without, behindOnScreen, 12.0f);
    const double seen = meanGrey(withSight, beforeOnScreen, 12.0f);
    const double seenUnchecked = meanGrey(without, beforeOnScreen, 12.0f);
    EXPECT_LT(hidden, hiddenUnchecked * 0.8) << "the ground behind the doors is not darker: " << hidden << " against "
                                             << hiddenUnchecked << " without sight";
    EXPECT_NEAR(seen, seenUnchecked, seenUnchecked * 0.1) << "the ground in sight changed";
}

}  // namespace
