// The relations page's geometry: the history snapshots a graph line reads,
// where its points fall, where each covenant stands on the circle, and the
// colour of a relation.

#include <gtest/gtest.h>

#include "ui/UIRelationsGraph.h"

namespace quellmoor_test {
namespace {

using relations_graph::currentValues;

TEST(UIRelationsGraphTest, ALineReadsEvenlySpreadSnapshotsAndEndsAtTheCurrentValues)
{
    Array<int> fifty;
    for (int g = 0; g < 20; ++g)
        fifty.push_back(2 * g);  // 0, 2, ..., 38
    fifty.push_back(currentValues);
    EXPECT_EQ(relations_graph::samplePoints(50), fifty);

    EXPECT_TRUE(relations_graph::samplePoints(0).empty()) << "no history: only the names are drawn";
    // A short history is read one snapshot per point (the step rounds down to 0 or 1).
    EXPECT_EQ(relations_graph::samplePoints(1), Array<int>({0, currentValues}));
    EXPECT_EQ(relations_graph::samplePoints(3), Array<int>({0, 0, 0, currentValues}));
    EXPECT_EQ(relations_graph::samplePoints(20).count(), 21);
    EXPECT_EQ(relations_graph::samplePoints(20)[19], 0);
    EXPECT_EQ(relations_graph::samplePoints(1000)[19], 19 * 47);
}

TEST(UIRelationsGraphTest, PointsSpanTheBoxFromTheRangesLowTotalOrZeroToItsHigh)
{
    struct Case {
        int g, segments;
        float value, low, high;
        float x, y;
    };
    const Case cases[] = {
        {0, 20, 100.0f, 50.0f, 100.0f, 100.0f, 100.0f},  // the top; the bottom is 0, not 50
        {20, 20, 0.0f, 50.0f, 100.0f, 540.0f, 380.0f},  {10, 20, 50.0f, 0.0f, 100.0f, 320.0f, 240.0f},
        {5, 10, 0.0f, -100.0f, 100.0f, 320.0f, 240.0f},  // a negative low total stretches the range
        {3, 4, 70.0f, 0.0f, 0.0f, 430.0f, 380.0f},       // nothing above 0: the bottom line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        const Vector2 at = relations_graph::point(c.g, c.segments, c.value, c.low, c.high);
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
    }
}

TEST(UIRelationsGraphTest, ThePlayersCovenantStandsAboveTheCentreAndTheOthersKeepTheirOrder)
{
    // Four covenants, the player's at index 2.
    const Vector2 centre(320.0f, 240.0f);
    struct Case {
        int index;
        int place;
        float x, y;
    };
    const Case cases[] = {
        {2, 0, 320.0f, 140.0f},  // above
        {0, 1, 220.0f, 240.0f},  // left
        {1, 2, 320.0f, 340.0f},  // below
        {3, 3, 420.0f, 240.0f},  // right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const int place = relations_graph::circlePlace(c.index, 2);
        EXPECT_EQ(place, c.place);
        const Vector2 at = relations_graph::circlePosition(place, 4, centre, 100.0f);
        EXPECT_NEAR(at.x, c.x, 1e-3);
        EXPECT_NEAR(at.y, c.y, 1e-3);
    }
    EXPECT_EQ(relations_graph::circlePlace(3, -1), 3);
}

TEST(UIRelationsGraphTest, RelationsAtTheEdgesOfTheColouringRangeArePureGreenOrRed)
{
    const Vector3 top = relations_graph::relationColor(80.0f, 20.0f, 80.0f);
    const Vector3 bottom = relations_graph::relationColor(20.0f, 20.0f, 80.0f);
    const Vector3 middle = relations_graph::relationColor(35.0f, 20.0f, 80.0f);
    EXPECT_EQ(top.x, 0.0f);
    EXPECT_EQ(top.y, 1.0f);
    EXPECT_EQ(bottom.x, 1.0f);
    EXPECT_EQ(bottom.y, 0.0f);
    EXPECT_FLOAT_EQ(middle.x, 0.75f);
    EXPECT_FLOAT_EQ(middle.y, 0.25f);
}

}  // namespace
}  // namespace quellmoor_test
