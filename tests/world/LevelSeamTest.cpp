// Where two levels of a generated world meet on a side declared Open or
// Bottleneck, a walker can cross: at some spot along the seam the first cell
// on each side is open ground. Levels are laid out from their own seeds and
// the starter block files, with the starter shaders deciding which tiles
// block, as a server would lay them out.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/foundation/StarterAssets.h"
#include "tests/world/WorldFixture.h"
#include "world/CollisionGrid.h"
#include "world/ShaderKeywords.h"

namespace quellmoor_test {
namespace {

class LevelSeams : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ShaderKeywords::create();
        const std::string folder = std::string(quellmoor_test::sourceDir()) + "/Assets/Shaders";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string text = readStarterAsset("Shaders/" + entry.path().filename().string());
            ShaderKeywords::instance()->parse(text.data(), int(text.size()));
        }
    }

    void TearDown() override
    {
        ShaderKeywords::destroy();
        WorldFixture::TearDown();
    }

    struct LaidOut {
        BlockLayout layout;
        CollisionGrid collision;
        bool blocked(int x, int y) { return collision.isCellBlocked(layout, x, y); }
    };

    // Every surface level of the current world laid out; null for the others.
    std::vector<std::unique_ptr<LaidOut>> layOutLevels()
    {
        std::vector<std::unique_ptr<LaidOut>> levels;
        for (int id = 0; id < world().getLevelCount(); ++id) {
            const Level& level = *world().getLevel(id);
            if (level.isDungeon || !level.area) {
                levels.emplace_back();
                continue;
            }
            auto laid = std::make_unique<LaidOut>();
            laid->layout.build(starterAreaFile(level.area->AreaFileName), level.getLayoutSettings());
            laid->collision.setUp(level.getCollisionGridSize());
            levels.push_back(std::move(laid));
        }
        return levels;
    }

    // The seams of the current world that cannot be crossed, one a line.
    std::string blockedSeams()
    {
        std::ostringstream out;
        std::vector<std::unique_ptr<LaidOut>> levels = layOutLevels();
        const CollisionGridSize size = world().getLevel(0)->getCollisionGridSize();
        const int width = size.levelCellsPerRow();
        const int height = size.levelCellsPerColumn();
        for (int id = 0; id < world().getLevelCount(); ++id) {
            const Level& level = *world().getLevel(id);
            for (int d = 0; d < 8; ++d) {
                const int side = World::getEdgeOfDirection(SimpleDirection(d));
                const int other = level.neighbours[d];
                // Each seam once, from its lower-numbered level.
                if (side == 5 || other < id || !levels[size_t(id)] || !levels[size_t(other)])
                    continue;
                const LevelEdgeType type = level.sideEdgeTypes[side];
                if (type != LevelEdgeType::Open && type != LevelEdgeType::Bottleneck)
                    continue;
                LaidOut& here = *levels[size_t(id)];
                LaidOut& there = *levels[size_t(other)];
                const bool across = side == levelSideTop || side == levelSideBottom;
                bool crossable = false;
                for (int i = 0; i < (across ? width : height) && !crossable; ++i) {
                    int x = across ? i : (side == levelSideLeft ? 0 : width - 1);
                    int y = across ? (side == levelSideBottom ? 0 : height - 1) : i;
                    int otherX = across ? x : width - 1 - x;
                    int otherY = across ? height - 1 - y : y;
                    crossable = !here.blocked(x, y) && !there.blocked(otherX, otherY);
                }
                if (!crossable)
                    out << "level " << id << " (" << level.area->Name << ") side " << side << " "
                        << (type == LevelEdgeType::Open ? "open" : "bottleneck") << " at "
                        << level.bottleneckPositions[side] << " to level " << other << " ("
                        << world().getLevel(other)->area->Name << ")\n";
            }
        }
        return out.str();
    }
};

// A cave grows from one start cell and need not reach its openings; left
// alone, about seven worlds in ten would have a seam nobody can cross and one
// in seventeen a town whose only way out faces rock (as the first seed's does).
TEST_F(LevelSeams, EveryDeclaredOpeningCanBeCrossed)
{
    loadStarterContent();
    struct Worlds {
        const char* size;
        std::vector<uint32_t> seeds;
    };
    std::vector<Worlds> table = {{"Standard", {1912008453u}}, {"Small", {}}, {"Large", {}}};
    for (uint32_t seed = 1; seed <= 200; ++seed)
        table[0].seeds.push_back(seed);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        table[1].seeds.push_back(seed);
        table[2].seeds.push_back(seed);
    }
    std::ostringstream broken;
    for (const Worlds& worlds : table)
        for (uint32_t seed : worlds.seeds) {
            ASSERT_TRUE(generate("World", worlds.size, seed));
            std::string seams = blockedSeams();
            if (!seams.empty())
                broken << worlds.size << " seed " << seed << ":\n" << seams;
        }
    EXPECT_TRUE(broken.str().empty()) << broken.str();
}

}  // namespace
}  // namespace quellmoor_test
