// The per-level grid of entity numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/QuadTree.h"

namespace quellmoor_test {
namespace {

int leavesBelowRoot(const QuadTree<int>& tree)
{
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (QuadTree<int>* child = tree.getChild(i)) {
            Array<int> all;
            child->getAllLeaves(all);
            n += all.count();
        }
    return n;
}

TEST(QuadTreeTest, TheTenthLeafSplitsTheRootAndAllTenGoBelow)
{
    QuadTree<int> tree(0, 0, 100, 100, 10, 4);
    for (int i = 0; i < 9; ++i)
        tree.add(i, Vector2(5.0f + 10.0f * float(i), 7.0f * float(i)));
    EXPECT_EQ(tree.getLeafCount(), 9);
    EXPECT_EQ(tree.getChild(0), nullptr);
    tree.add(9, Vector2(95, 3));
    EXPECT_EQ(tree.getLeafCount(), 0);
    ASSERT_NE(tree.getChild(0), nullptr);
    EXPECT_EQ(leavesBelowRoot(tree), 10);
}

TEST(QuadTreeTest, AtTheDepthLimitANodeKeepsAnyNumberOfLeaves)
{
    QuadTree<int> tree(0, 0, 16, 16, 10, 4);
    for (int i = 0; i < 40; ++i)
        tree.add(i, Vector2(0.25f, 0.25f));  // all in one corner cell
    const QuadTree<int>* node = &tree;
    while (node->getChild(2))
        node = node->getChild(2);
    EXPECT_EQ(node->getDepth(), 4);
    EXPECT_EQ(node->getLeafCount(), 40);
    EXPECT_LE(tree.countNodes(), 341);
}

// Leaves leaving from either end of a crowded node's storage: the rest keep
// their order, and a new one comes last.
TEST(QuadTreeTest, ACrowdedNodeKeepsItsLeavesInOrderAsSomeLeave)
{
    QuadTree<int> tree(0, 0, 16, 16, 10, 0);  // depth limit 0: the root never splits
    const Vector2 place(1, 1);
    for (int i = 0; i < 12; ++i)
        tree.add(i, place);
    for (int gone : {3, 10, 0}) {
        std::unique_ptr<QuadTreeLeaf<int>> taken(tree.remove(gone, place, false));
        ASSERT_NE(taken, nullptr) << gone;
        EXPECT_EQ(taken->value, gone);
    }
    tree.add(12, place);
    Array<int> all;
    tree.getAllLeaves(all);
    EXPECT_EQ(all, (Array<int>{1, 2, 4, 5, 6, 7, 8, 9, 11, 12}));
    EXPECT_EQ(tree.getLeafCount(), 10);
}

TEST(QuadTreeTest, QuadrantsAndTheMiddleLine)
{
    QuadTree<int> tree(0, 0, 100, 100);
    struct Case {
        Vector2 place;
        int child;
    };
    const Case cases[] = {
        {{10, 90}, 0}, {{90, 90}, 1}, {{10, 10}, 2},
        {{90, 10}, 3}, {{50, 50}, 1},  // on both middle lines: high x, high y
        {{50, 10}, 3}, {{10, 50}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.quadrant(c.place), c.child) << c.place.x << "," << c.place.y;
}

TEST(QuadTreeTest, RemoveAndMoveFindLeavesByTheirPlace)
{
    QuadTree<int> a(0, 0, 100, 100, 3, 4);
    QuadTree<int> b(0, 0, 100, 100, 3, 4);
    for (int i = 0; i < 6; ++i)
        a.add(i, Vector2(10.0f * float(i), 10.0f));
    // The wrong place leads to another node: not found.
    EXPECT_EQ(a.remove(2, Vector2(90, 90), false), nullptr);
    b.move(2, a, Vector2(20, 10), Vector2(70, 70));
    Array<int> inA, inB;
    a.getAllLeaves(inA);
    b.getAllLeaves(inB);
    EXPECT_EQ(std::count(inA.begin(), inA.end(), 2), 0);
    EXPECT_EQ(inB, Array<int>{2});
    // A leaf the other grid does not have is added fresh.
    b.move(42, a, Vector2(1, 1), Vector2(5, 5));
    inB.clear();
    b.getAllLeaves(inB);
    EXPECT_EQ(inB.count(), 2);
}

TEST(QuadTreeTest, GatheringSkipsLeafNodesOutsideTheSquare)
{
    QuadTree<int> tree(0, 0, 100, 100, 2, 4);
    tree.add(1, Vector2(10, 10));
    tree.add(2, Vector2(90, 90));
    Array<int> near;
    tree.getLeaves(Vector2(5, 5), 10, near);
    EXPECT_EQ(near, Array<int>{1});
}

// Every leaf node whose rectangle meets the square, in walk order: what a
// gathering must give, however few nodes it visits to find them.
void leafNodesMeeting(const QuadTree<int>& node, const Vector2& centre, float range, Array<int>& out)
{
    if (node.getChild(0)) {
        for (int i = 0; i < 4; ++i)
            leafNodesMeeting(*node.getChild(i), centre, range, out);
        return;
    }
    if (node.minX > centre.x + range || node.minY > centre.y + range || centre.x - range > node.maxX ||
        centre.y - range > node.maxY)
        return;
    node.getAllLeaves(out);
}

TEST(QuadTreeTest, GatheringFindsEveryLeafNodeTheSquareMeetsInOrder)
{
    // A deep, uneven tree: a dense corner, a sparse rest, points on the
    // middle lines and squares touching node edges exactly.
    QuadTree<int> tree(0, 0, 256, 256, 4, 5);
    Array<Vector2> places;
    for (int i = 0; i < 60; ++i)
        places.push_back(Vector2(float(i % 8) * 4.0f + 1.0f, float(i / 8) * 4.0f + 1.0f));
    for (int i = 0; i < 40; ++i)
        places.push_back(Vector2(float((i * 37) % 256), float((i * 91) % 256)));
    places.push_back(Vector2(128, 128));
    places.push_back(Vector2(64, 192));
    int value = 0;
    for (const Vector2& place : places)
        tree.add(value++, place);
    auto placeOf = [&](int leaf) { return places[size_t(leaf)]; };

    struct Query {
        Vector2 centre;
        float range;
    };
    const Query queries[] = {
        {{5, 5}, 3},      {{16, 16}, 16},   {{128, 128}, 0},  {{64, 64}, 0},     {{200, 40}, 30},
        {{-50, -50}, 10}, {{300, 300}, 20}, {{-10, 128}, 10}, {{128, 128}, 500}, {{250, 250}, 5},
    };
    for (const Query& q : queries) {
        Array<int> expected;
        leafNodesMeeting(tree, q.centre, q.range, expected);
        Array<int> found;
        tree.getLeaves(q.centre, q.range, found);
        EXPECT_EQ(found, expected) << q.centre.x << "," << q.centre.y << " +- " << q.range;
        // A visit gives the same leaves in the same order, each with its place.
        Array<int> visited;
        tree.visitLeavesInBox(q.centre, q.range, q.range, [&](int leaf, const Vector2& place) {
            visited.push_back(leaf);
            EXPECT_EQ(place, placeOf(leaf)) << "leaf " << leaf;
        });
        EXPECT_EQ(visited, expected) << q.centre.x << "," << q.centre.y << " +- " << q.range;
    }
    Array<int> everything;
    tree.getLeaves(Vector2(128, 128), 500, everything);
    EXPECT_EQ(everything.count(), value);
}

}  // namespace
}  // namespace quellmoor_test
