// The maps in the window: the mini map shows the town around the player and
// moves under the player's dot as the player walks; the world map opens with
// its key, holds what the player has seen and no more, and after "Save and
// exit" and "Resume" still holds it, read back from the character's map file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/GameInWindow.h"
#include "ui/MiniMap.h"
#include "ui/WorldMap.h"

namespace quellmoor_test {
namespace {

namespace fs = std::filesystem;

const Vector2 mainResume(320.0f, 261.0f);
const Vector2 inGameSaveAndExit(320.0f, 252.0f);

class MapsInWindowTest : public GameInWindowTest {
protected:
    // Pixels of the picture inside an interface rectangle that pass the test.
    static int countIn(const Picture& picture, const Vector2& corner, const Vector2& size,
                       const std::function<bool(uint32_t)>& test)
    {
        const float sx = float(picture.width) / 640.0f, sy = float(picture.height) / 480.0f;
        int count = 0;
        for (int y = int(corner.y * sy); y < int((corner.y + size.y) * sy) && y < picture.height; ++y)
            for (int x = int(corner.x * sx); x < int((corner.x + size.x) * sx) && x < picture.width; ++x)
                count += test(picture.at(x, y)) ? 1 : 0;
        return count;
    }
    static bool dark(uint32_t c) { return ((c >> 16) & 255) < 24 && ((c >> 8) & 255) < 24 && (c & 255) < 24; }
    // The local player's dot: Green.
    static bool green(uint32_t c) { return ((c >> 8) & 255) > 150 && ((c >> 16) & 255) < 100 && (c & 255) < 100; }

    static Array<uint8_t> alphas(const LevelMap* map)
    {
        Array<uint8_t> out;
        for (size_t i = 3; map && i < map->pixels.size(); i += 4)
            out.push_back(map->pixels[i]);
        return out;
    }
};

TEST_F(MapsInWindowTest, MiniMapFollowsTheWalkAndTheWorldMapOutlivesSaveAndResume)
{
    start();
    ASSERT_TRUE(newGame());
    MiniMap* mini = MiniMap::instance();
    WorldMap* world = WorldMap::instance();
    ASSERT_NE(mini, nullptr);
    ASSERT_NE(world, nullptr);
    frames(5);
    ASSERT_TRUE(mini->isValid()) << "the mini map was painted";

    // ---- The mini map shows the town and the player's dot.
    const UISettings& settings = UISystem::instance()->getSettings();
    const Vector2 maskCorner = settings.miniMapMaskPosition, maskSize = settings.miniMapMaskSize;
    Picture before;
    ASSERT_TRUE(pictureOfWindow(before));
    const int area = countIn(before, maskCorner, maskSize, [](uint32_t) { return true; });
    EXPECT_GT(countIn(before, maskCorner, maskSize, [](uint32_t c) { return !dark(c); }), area / 4)
        << "the town around the player shows on the mini map";
    EXPECT_GT(countIn(before, maskCorner, maskSize, green), 0) << "the player's dot";

    // ---- Walking moves the ground under the dot: the map repaints around the new cell.
    Player* player = serverPlayer();
    ASSERT_NE(player, nullptr);
    const Position startPlace = player->position;
    const int originColumn = mini->getOriginColumn(), originRow = mini->getOriginRow();
    const int rebuilds = mini->getRebuildCount();
    Position goal;
    ASSERT_TRUE(findOpenGround(startPlace, Vector2(6.0f, 0.0f), goal) ||
                findOpenGround(startPlace, Vector2(-6.0f, 0.0f), goal) ||
                findOpenGround(startPlace, Vector2(0.0f, 6.0f), goal));
    click(onScreen(goal));
    framesUntil([&] { return player->position.getDistanceTo(goal) < 1.5f; }, 200);
    frames(5);
    EXPECT_GT(mini->getRebuildCount(), rebuilds);
    EXPECT_TRUE(mini->getOriginColumn() != originColumn || mini->getOriginRow() != originRow)
        << "the map did not move under the player";
    Picture after;
    ASSERT_TRUE(pictureOfWindow(after));
    EXPECT_GT(countIn(after, maskCorner, maskSize, green), 0) << "the player's dot after the walk";

    // ---- The world map holds what the player has seen and no more: the town is mapped whole
    // (an auto-mapped level), the wild around it only as far as the player could see.
    const int level = player->position.level;
    const float tile = GameRules::instance()->TileSize;
    EXPECT_EQ(world->getExploredRaw(level, int(player->position.x / tile), int(player->position.y / tile), true), 1.0f);
    ASSERT_NE(world->findLevelMap(level), nullptr);
    const uint8_t* here =
        &world->findLevelMap(level)
             ->pixels[size_t(int(player->position.x / tile) + int(player->position.y / tile) * world->getMapSide()) *
                      4];
    EXPECT_GT(here[0] + here[1] + here[2], 0) << "the town's cell has its map colour";
    int hiddenLevel = -1;
    size_t hiddenCell = 0;
    int levelsSeen = 0;
    for (int l = 0; l < World::instance()->getLevelCount(); ++l) {
        const Array<uint8_t> a = alphas(world->findLevelMap(l));
        const auto zero = std::find(a.begin(), a.end(), uint8_t(0));
        if (!a.empty() && std::count(a.begin(), a.end(), uint8_t(0)) < long(a.size()))
            ++levelsSeen;
        if (hiddenLevel == -1 && (a.empty() || zero != a.end())) {
            hiddenLevel = l;
            hiddenCell = a.empty() ? 0 : size_t(zero - a.begin());
        }
    }
    EXPECT_GE(levelsSeen, 1);
    EXPECT_LT(levelsSeen, World::instance()->getLevelCount()) << "levels the player never saw are mapped";
    ASSERT_NE(hiddenLevel, -1) << "every cell of every level is seen";

    // Its key opens it over the view and closes it again.
    tap(SDL_SCANCODE_M);
    frames(3);
    EXPECT_TRUE(world->isOpen());
    EXPECT_TRUE(menuShown("WorldMap"));
    Picture open;
    ASSERT_TRUE(pictureOfWindow(open));
    EXPECT_GT(countIn(open, Vector2(300.0f, 220.0f), Vector2(40.0f, 40.0f), [](uint32_t c) { return !dark(c); }), 0)
        << "the seen ground around the player's place";
    EXPECT_GT(countIn(open, Vector2(0.0f, 0.0f), Vector2(640.0f, 480.0f), dark), 0) << "unseen ground stays black";

    // Its markers: the player's place once, an exit at each opening of the mapped town to a
    // neighbouring level, and the town's people by trade where they stand.
    const Array<MapBlip>& marks = world->getBlips();
    const auto count = [&](const std::function<bool(const MapBlip&)>& test) {
        return std::count_if(marks.begin(), marks.end(), test);
    };
    EXPECT_EQ(count([](const MapBlip& b) { return b.kind == MapBlipKind::LocalPlayer; }), 1);
    const World* levels = World::instance();
    const Level* town = levels->getLevel(level);
    long openings = 0;
    for (int side = 0; side < levelSideCount; ++side)
        openings += town->getConnectedLevel(World::getDirectionOfEdge(side)) >= 0 &&
                    town->getBottleneckPosition(side) >= 0;
    EXPECT_EQ(count([&](const MapBlip& b) {
                  return b.kind == MapBlipKind::LevelConnection && b.position.level == level;
              }),
              openings);
    long people = 0;
    const Array<int32_t>& npcTypes = GameClient::instance()->getNpcTypes();
    for (int i = 0; i < int(npcTypes.size()); ++i)
        people += npcTypes[size_t(i)] != int(NpcType::None) && npcTypes[size_t(i)] != int(NpcType::Normal) &&
                  levels->hasNpcPosition(i);
    EXPECT_GT(people, 0) << "the starter town has people with a trade";
    EXPECT_EQ(count([](const MapBlip& b) { return b.text.startsWithNoCase("$$NpcType"); }), people);
    // The mini map marks the player first, under its own entity number.
    ASSERT_FALSE(mini->getBlips().empty());
    EXPECT_EQ(mini->getBlips()[0].index, GameClient::instance()->getLocalPlayerEntnum());
    tap(SDL_SCANCODE_M);
    frames(3);
    EXPECT_FALSE(world->isOpen());

    // The pointer on the mini map's middle, by the player's marker: the marker
    // under it gives its entity's tooltip, written only for the highlighted one.
    moveTo(maskCorner + maskSize * 0.5f);
    frames(3);
    String tooltip;
    Vector2 tooltipPosition, tooltipSize;
    float tooltipScale = 0.0f;
    ASSERT_TRUE(mini->getHighlightInfo(tooltip, tooltipPosition, tooltipSize, tooltipScale))
        << "no marker near the mini map's middle";
    EXPECT_FALSE(tooltip.empty());
    moveTo(Vector2(320.0f, 240.0f));
    frames(2);

    // ---- Save and exit writes the map file; with the maps dropped from memory, Resume reads them back.
    // One cell out of sight counts as seen earlier: only the file can bring it back.
    const int side = world->getMapSide();
    ASSERT_TRUE(world->paintCell(hiddenLevel, int(hiddenCell) % side, int(hiddenCell) / side, 255));
    tap(SDL_SCANCODE_ESCAPE);
    click(inGameSaveAndExit);
    frames(5);
    ASSERT_TRUE(menuShown("Main"));
    const fs::path mapFile = dataHome_ / "Quellmoor/User" / WorldMap::getFileName(localPlayerName()).c_str();
    ASSERT_TRUE(fs::exists(mapFile)) << mapFile;
    const Array<uint8_t> saved = alphas(world->findLevelMap(hiddenLevel));
    world->reset();
    ASSERT_EQ(world->findLevelMap(hiddenLevel), nullptr);
    click(mainResume);
    ASSERT_TRUE(framesUntil(inGame, 900));
    frames(5);
    const Array<uint8_t> resumed = alphas(world->findLevelMap(hiddenLevel));
    ASSERT_EQ(resumed.size(), saved.size());
    size_t kept = 0;
    for (size_t i = 0; i < saved.size(); ++i)
        kept += resumed[i] >= saved[i] ? 1 : 0;
    EXPECT_EQ(kept, saved.size()) << "a cell seen before the save is less explored after Resume";
    EXPECT_EQ(resumed[hiddenCell], 255) << "the cell out of sight came back from the file";
    tap(SDL_SCANCODE_M);
    frames(3);
    EXPECT_TRUE(world->isOpen()) << "the world map opens after Resume";
}

}  // namespace
}  // namespace quellmoor_test
