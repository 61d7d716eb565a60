// Where the skills of a tree stand on the skills menu: grouped by base cost,
// the groups down the tree in the order of their cost, each group spread
// evenly across.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/SkillClient.h"
#include "skills/SkillDefinition.h"

namespace quellmoor_test {
namespace {

struct Tree {
    std::vector<std::unique_ptr<SkillDefinition>> owned;
    std::vector<const SkillDefinition*> places;

    // -1 leaves the place empty.
    explicit Tree(std::initializer_list<int> costs)
    {
        for (int cost : costs) {
            if (cost < 0) {
                places.push_back(nullptr);
                continue;
            }
            owned.push_back(std::make_unique<SkillDefinition>());
            owned.back()->BaseCost = cost;
            places.push_back(owned.back().get());
        }
    }

    std::vector<SkillPlace> layout() const
    {
        std::vector<SkillPlace> out(places.size());
        layoutSkillTree(places.data(), int(places.size()), out.data());
        return out;
    }
};

TEST(SkillLayoutTest, AnEmptyTreeLaysNothingOutAndALoneSkillStandsInTheMiddle)
{
    const std::vector<SkillPlace> empty = Tree({-1, -1, -1}).layout();
    for (const SkillPlace& place : empty) {
        EXPECT_EQ(place.positionInGroup, 0.0f);
        EXPECT_EQ(place.groupPosition, 0.0f);
    }
    const std::vector<SkillPlace> lone = Tree({-1, 3, -1}).layout();
    EXPECT_FLOAT_EQ(lone[1].positionInGroup, 0.5f);
    EXPECT_FLOAT_EQ(lone[1].groupPosition, 0.5f);
    EXPECT_EQ(lone[0].groupPosition, 0.0f);
}

TEST(SkillLayoutTest, CostsMakeRowsInTheirOrderAndARowSpreadsInListOrder)
{
    // Costs 2, 1, 2, 5, 2: rows 1 (one skill), 2 (three skills), 5 (one skill).
    const std::vector<SkillPlace> places = Tree({2, 1, 2, 5, 2}).layout();
    EXPECT_FLOAT_EQ(places[1].groupPosition, 0.25f);
    EXPECT_FLOAT_EQ(places[0].groupPosition, 0.5f);
    EXPECT_FLOAT_EQ(places[3].groupPosition, 0.75f);
    EXPECT_FLOAT_EQ(places[0].positionInGroup, 0.25f);
    EXPECT_FLOAT_EQ(places[2].positionInGroup, 0.5f);
    EXPECT_FLOAT_EQ(places[4].positionInGroup, 0.75f);
    EXPECT_FLOAT_EQ(places[1].positionInGroup, 0.5f);
}

}  // namespace
}  // namespace quellmoor_test
