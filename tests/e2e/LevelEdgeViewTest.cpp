// A player standing at the side of the town where it meets the wild sees the
// wild's ground past the town's edge in the window, not the cleared black;
// the two levels' ground covers the view, so the colours go uncleared.

#include <gtest/gtest.h>

#include "foundation/ResourceManager.h"
#include "tests/e2e/GameInWindow.h"
#include "world/Level.h"

namespace {

using quellmoor_test::Picture;

class LevelEdgeView : public quellmoor_test::GameInWindowTest {
protected:
    // The share of the window's pixels around points on the ground that are
    // (nearly) black, and how many such points fall on the view.
    static double blackShareAround(const Picture& window, const Array<Position>& points, int& seen)
    {
        seen = 0;
        int black = 0, total = 0;
        const int half = window.width / 320;
        for (const Position& point : points) {
            const Vector2 ui = onScreen(point);
            if (!onTheView(ui))
                continue;
            ++seen;
            const int cx = int(ui.x * float(window.width) / float(InputSystem::screenWidth));
            const int cy = int(ui.y * float(window.height) / float(InputSystem::screenHeight));
            for (int y = cy - half; y <= cy + half; ++y)
                for (int x = cx - half; x <= cx + half; ++x) {
                    if (x < 0 || y < 0 || x >= window.width || y >= window.height)
                        continue;
                    const uint32_t rgb = window.at(x, y);
                    const bool dark = (rgb >> 16 & 0xffu) < 12 && (rgb >> 8 & 0xffu) < 12 && (rgb & 0xffu) < 12;
                    black += dark ? 1 : 0;
                    ++total;
                }
        }
        return total > 0 ? double(black) / double(total) : 1.0;
    }
};

TEST_F(LevelEdgeView, TheWildBeyondTheTownsEdgeIsDrawn)
{
    start();
    ASSERT_TRUE(newGame()) << "no game after New game";
    // Noon, so that the ground is lit wherever it is drawn.
    setHour(12.0f);
    TownEdge side;
    ASSERT_TRUE(findTownEdge(side)) << "no side of the town meets the wild";
    const Position inside = side.inside(3.0f);

    // The player stands at the town's side; its replica leads, the server follows.
    clientPlayer()->warpTo(inside);
    ASSERT_TRUE(framesUntil([&] { return serverPlayer()->position.getDistanceTo(inside) < 1.0f; }, 100))
        << "the server did not take the player's place";
    ResourceManager::instance()->waitForLoadQueue();
    frames(30);
    ASSERT_TRUE(World::instance()->getLevel(side.wild)->isLoaded()) << "the client does not hold the wild level";

    // Ground on both levels around the player: the town's inside the edge, the wild's beyond it.
    Array<Position> town, wild;
    for (float depth = 1.0f; depth <= 24.0f; depth += 1.5f)
        for (float offset = -24.0f; offset <= 24.0f; offset += 1.5f) {
            const Vector2 across = side.along * offset;
            if (across.length() < 2.0f && depth < 5.0f)
                continue;  // the player's own figure
            town.push_back(inside + (across - side.outward * (depth - 3.0f)));
            // Kept in the town's coordinates, as the camera's level draws them.
            Position beyond(inside);
            beyond.crossLevels = false;
            beyond += across + side.outward * (depth + 3.0f);
            wild.push_back(beyond);
        }
    Picture window;
    ASSERT_TRUE(pictureOfWindow(window));
    int townSeen = 0, wildSeen = 0;
    const double townBlack = blackShareAround(window, town, townSeen);
    const double wildBlack = blackShareAround(window, wild, wildSeen);
    ASSERT_GT(townSeen, 4);
    ASSERT_GT(wildSeen, 4) << "the view does not reach past the town's edge";
    EXPECT_LT(townBlack, 0.1) << "the town's own ground is dark";
    EXPECT_LT(wildBlack, 0.1) << "beyond the town's edge the window is black";
    // Ground of both levels under the whole view: drawn over every pixel, it
    // needs no cleared colours under it.
    EXPECT_TRUE(GraphicsSystem::instance()->wasColourClearSkipped());
}

}  // namespace
