#include "world/GroundTiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/ShaderKeywords.h"

namespace {

// A neighbourhood written as nine shader numbers, rows y - 1 to y + 1, and a
// blend group per shader number ('-' for a shader without a definition).
struct Around {
    int shaders[9];
};

struct BlendCase {
    const char* name;
    Around around;
    // Groups of shader numbers 0-9; "d" marks dontBlend, "-" no definition.
    const char* groups;
    std::vector<int> layers;
    std::vector<std::vector<int>> corners;
};

void runBlend(const BlendCase& c)
{
    SCOPED_TRACE(c.name);
    GroundBlendInfo infos[10];
    TileNeighbourhood around;
    for (int k = 0; k < 9; ++k) {
        const int shader = c.around.shaders[k];
        around.shaders[k] = shader;
        if (shader < 0 || c.groups[shader] == '-')
            continue;
        infos[shader].group = std::string(1, c.groups[shader]);
        infos[shader].dontBlend = c.groups[shader] == 'd';
        around.blending[k] = &infos[shader];
    }
    Array<int> layers;
    CornerWeights corners[4];
    blendTile(around, layers, corners);
    EXPECT_EQ(std::vector<int>(layers.begin(), layers.end()), c.layers);
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_EQ(std::vector<int>(corners[corner].begin(), corners[corner].end()), c.corners[size_t(corner)])
            << "corner " << corner;
}

TEST(GroundTiles, BlendingGivesLayersAndCornerOpacities)
{
    // Shader numbers index the groups string: 1 and 2 blend apart (groups a, b),
    // 3 shares 1's group, 4 never blends, 5 has no definition, 6 and 7 have groups c and e.
    const char* groups = "xabad-ce";
    const BlendCase cases[] = {
        {"all alike: the tile's shader twice, all weight on the first",
         {{1, 1, 1, 1, 1, 1, 1, 1, 1}},
         groups,
         {1, 1},
         {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
        {"two of four in a corner: 128",
         {{2, 2, 1, 1, 1, 1, 1, 1, 1}},
         groups,
         {1, 1, 2},
         {{255, 0, 0}, {255, 0, 0}, {255, 0, 64}, {255, 0, 128}}},
        {"one diagonal: a quarter of one corner",
         {{1, 1, 1, 1, 1, 1, 1, 1, 2}},
         groups,
         {1, 1, 2},
         {{255, 0, 0}, {255, 0, 64}, {255, 0, 0}, {255, 0, 0}}},
        {"same blend group counts as the tile",
         {{3, 3, 3, 3, 1, 3, 3, 3, 3}},
         groups,
         {1, 1},
         {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
        {"a neighbour that never blends counts as the tile",
         {{4, 4, 4, 4, 1, 4, 4, 4, 4}},
         groups,
         {1, 1},
         {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
        {"a tile that never blends takes its neighbours' place",
         {{1, 2, 1, 2, 4, 2, 1, 2, 1}},
         groups,
         {4, 4},
         {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
        {"a neighbour without a definition counts as the tile",
         {{5, 5, 5, 5, 1, 5, 5, 5, 5}},
         groups,
         {1, 1},
         {{255, 0}, {255, 0}, {255, 0}, {255, 0}}},
        {"no ground anywhere: one empty layer",
         {{2, 2, 2, 2, -1, 2, 2, 2, 2}},
         groups,
         {-1},
         {{255}, {255}, {255}, {255}}},
        // Layers are sorted by handle with the tile's own in place of the first:
        // its second entry (7) is never referenced.
        {"a lower neighbour handle comes before the tile's second entry",
         {{7, 7, 7, 7, 7, 7, 6, 7, 7}},
         groups,
         {7, 6, 7},
         {{255, 64, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}},
        {"three layers share a corner in the order they come",
         {{2, 6, 1, 6, 1, 1, 1, 1, 1}},
         groups,
         {1, 1, 2, 6},
         {{255, 0, 0, 64}, {255, 0, 0, 0}, {255, 0, 0, 64}, {255, 0, 128, 128}}},
        {"eight neighbours of eight groups: the most layers a tile has",
         {{1, 2, 3, 4, 9, 5, 6, 7, 8}},
         "xabcefghij",
         {9, 1, 2, 3, 4, 5, 6, 7, 8},
         {{255, 0, 0, 0, 128, 0, 85, 64, 0},
          {255, 0, 0, 0, 0, 128, 0, 85, 64},
          {255, 0, 128, 85, 0, 64, 0, 0, 0},
          {255, 128, 85, 0, 64, 0, 0, 0, 0}}},
    };
    for (const BlendCase& c : cases)
        runBlend(c);
}

TEST(GroundTiles, ShaderKeywordsGiveBlendGroups)
{
    ShaderKeywords keywords;
    const std::string text = "Shaders/Mud { { texture a.tga } }\n"
                             "Shaders/WetMud { blendGroup Shaders/Mud.sdr { texture b.tga } }\n"
                             "Shaders/Ice { dontBlend { texture c.tga } }\n";
    keywords.parse(text.data(), int(text.size()));
    ShaderKeywords::Blending mud, wet, ice, none;
    ASSERT_TRUE(keywords.getBlending("shaders/mud.sdr", mud));
    ASSERT_TRUE(keywords.getBlending("Shaders/WetMud.sdr", wet));
    ASSERT_TRUE(keywords.getBlending("Shaders/Ice", ice));
    EXPECT_FALSE(keywords.getBlending("Shaders/Sand.sdr", none));
    // A shader naming another's file joins its group; one without a group forms its own.
    EXPECT_EQ(mud.group, wet.group);
    EXPECT_NE(mud.group, ice.group);
    EXPECT_FALSE(mud.dontBlend);
    EXPECT_TRUE(ice.dontBlend);
}

}  // namespace
