#pragma once
// A quadtree of values keyed by 2-D position: a level's grid of entity
// numbers. A node keeps its own leaves until one more would reach the leaf
// limit, then splits into four quarters and hands every leaf down; below the
// depth limit nodes never split. Nodes are not merged back when leaves leave.
// A node holds its leaves by value, side by side in insertion order: the
// searches of every tick read them in a row rather than one heap record each.
// A node holds its first leaves in itself and a split makes its four
// quarters in one block, so entities moving about allocate once for each
// split, not for each node they first reach; only a node at the depth limit
// with more leaves than that spills the rest into an array.

#include <algorithm>
#include <array>
#include <memory>

#include "foundation/Containers.h"
#include "foundation/Vector.h"

template <typename T>
struct QuadTreeLeaf {
    T value{};
    Vector2 position;
};

template <typename T>
class QuadTree {
public:
    QuadTree(float x0, float y0, float x1, float y1, int leafLimitValue = 10, int depthLimitValue = 10,
             int depthValue = 0)
        : minX(x0),
          minY(y0),
          maxX(x1),
          maxY(y1),
          leafLimit(leafLimitValue),
          depthLimit(depthLimitValue),
          depth(depthValue)
    {
    }
    ~QuadTree() = default;
    // Copying would share nodes and leaves.
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    void add(const T& value, const Vector2& place)
    {
        QuadTreeLeaf<T> leaf;
        leaf.value = value;
        leaf.position = place;
        insert(leaf);
    }

    // The tree takes the leaf: its value and place are kept, the record deleted.
    void add(QuadTreeLeaf<T>* leaf)
    {
        if (!leaf)
            return;
        insert(*leaf);
        delete leaf;
    }

    // The leaf of value found where place leads; with deleteLeaf it is
    // dropped and null returned, else handed to the caller in a record of
    // its own. Null when not found.
    QuadTreeLeaf<T>* remove(const T& value, const Vector2& place, bool deleteLeaf)
    {
        QuadTreeLeaf<T> taken;
        if (!take(value, place, taken) || deleteLeaf)
            return nullptr;
        return new QuadTreeLeaf<T>(taken);
    }

    // Takes value's leaf out of from (found by the old place) and inserts it
    // here at the new place; a new leaf when from has none.
    void move(const T& value, QuadTree& from, const Vector2& oldPlace, const Vector2& newPlace)
    {
        QuadTreeLeaf<T> leaf;
        if (!from.take(value, oldPlace, leaf))
            leaf.value = value;
        leaf.position = newPlace;
        insert(leaf);
    }

    // Appends the values of every leaf node whose rectangle meets the square
    // centre +- range (unsorted; may lie outside the circle).
    void getLeaves(const Vector2& centre, float range, Array<T>& out) const
    {
        getLeavesInBox(centre, range, range, out);
    }

    // The same for the box centre +- (rangeX, rangeY): a subset of the
    // square's nodes, in the same order.
    void getLeavesInBox(const Vector2& centre, float rangeX, float rangeY, Array<T>& out) const
    {
        // A quarter lies inside its parent, so a node the box misses has
        // nothing below it to give: the walk stays near the box.
        if (minX > centre.x + rangeX || minY > centre.y + rangeY || centre.x - rangeX > maxX ||
            centre.y - rangeY > maxY)
            return;
        if (children[0]) {
            for (QuadTree* child : children)
                child->getLeavesInBox(centre, rangeX, rangeY, out);
            return;
        }
        appendOwnLeaves(out);
    }

    // The leaves getLeavesInBox would give, in its order, each handed to
    // visit(value, place) with the place it was stored at: a caller may test
    // the place here rather than read what the value stands for.
    template <class Visit>
    void visitLeavesInBox(const Vector2& centre, float rangeX, float rangeY, Visit&& visit) const
    {
        if (minX > centre.x + rangeX || minY > centre.y + rangeY || centre.x - rangeX > maxX ||
            centre.y - rangeY > maxY)
            return;
        if (children[0]) {
            for (QuadTree* child : children)
                child->visitLeavesInBox(centre, rangeX, rangeY, visit);
            return;
        }
        const int inPlace = std::min(leafCount, inPlaceLeaves);
        for (int i = 0; i < inPlace; ++i)
            visit(firstLeaves[i].value, firstLeaves[i].position);
        for (const QuadTreeLeaf<T>& leaf : moreLeaves)
            visit(leaf.value, leaf.position);
    }

    void getAllLeaves(Array<T>& out) const
    {
        appendOwnLeaves(out);
        if (children[0])
            for (QuadTree* child : children)
                child->getAllLeaves(out);
    }

    void addNodes()
    {
        float midX = (minX + maxX) * 0.5f;
        float midY = (minY + maxY) * 0.5f;
        const int below = depth + 1;
        quarters.reset(new std::array<QuadTree, 4>{{{minX, midY, midX, maxY, leafLimit, depthLimit, below},
                                                    {midX, midY, maxX, maxY, leafLimit, depthLimit, below},
                                                    {minX, minY, midX, midY, leafLimit, depthLimit, below},
                                                    {midX, minY, maxX, midY, leafLimit, depthLimit, below}}});
        for (int i = 0; i < 4; ++i)
            children[i] = &(*quarters)[size_t(i)];
    }

    void moveLeavesDown()
    {
        const int inPlace = std::min(leafCount, inPlaceLeaves);
        QuadTreeLeaf<T> own[inPlaceLeaves];
        std::copy(firstLeaves, firstLeaves + inPlace, own);
        Array<QuadTreeLeaf<T>> rest;
        rest.swap(moreLeaves);
        leafCount = 0;
        for (int i = 0; i < inPlace; ++i)
            children[quadrant(own[i].position)]->insert(own[i]);
        for (const QuadTreeLeaf<T>& leaf : rest)
            children[quadrant(leaf.position)]->insert(leaf);
    }

    // Child 0 low x high y, 1 high x high y, 2 low x low y, 3 high x low y;
    // a coordinate on the middle counts as high.
    int quadrant(const Vector2& place) const
    {
        bool highX = place.x >= (minX + maxX) * 0.5f;
        bool highY = place.y >= (minY + maxY) * 0.5f;
        return highY ? (highX ? 1 : 0) : (highX ? 3 : 2);
    }

    QuadTree* getChild(int index) const { return index >= 0 && index < 4 ? children[index] : nullptr; }
    int getLeafCount() const { return leafCount; }
    int getDepth() const { return depth; }
    int countNodes() const
    {
        int n = 1;
        if (children[0])
            for (QuadTree* child : children)
                n += child->countNodes();
        return n;
    }

    float minX, minY, maxX, maxY;

private:
    // The bounds, the quarters and the counts share a node's first cache
    // line: a search passing a node, or finding it empty, reads only that.
    QuadTree* children[4] = {nullptr, nullptr, nullptr, nullptr};
    int leafCount = 0;
    int leafLimit;
    int depthLimit;
    int depth;

    void insert(const QuadTreeLeaf<T>& leaf)
    {
        if (!children[0]) {
            if (leafCount + 1 < leafLimit || depth >= depthLimit) {
                if (leafCount < inPlaceLeaves) {
                    firstLeaves[leafCount] = leaf;
                } else {
                    // A crowded node at the depth limit: room for as many again at once.
                    if (moreLeaves.capacity() == 0)
                        moreLeaves.reserve(size_t(inPlaceLeaves));
                    moreLeaves.push_back(leaf);
                }
                ++leafCount;
                return;
            }
            addNodes();
        }
        children[quadrant(leaf.position)]->insert(leaf);
        if (leafCount > 0)
            moveLeavesDown();
    }

    // Moves value's leaf (found where place leads) into out; false when not found.
    bool take(const T& value, const Vector2& place, QuadTreeLeaf<T>& out)
    {
        QuadTree* node = this;
        while (node->leafCount < 1) {
            if (!node->children[0])
                return false;
            node = node->children[node->quadrant(place)];
        }
        for (int i = 0; i < node->leafCount; ++i) {
            if (node->leafAt(i).value == value) {
                out = node->leafAt(i);
                node->eraseLeaf(i);
                return true;
            }
        }
        return false;
    }

    const QuadTreeLeaf<T>& leafAt(int index) const
    {
        return index < inPlaceLeaves ? firstLeaves[index] : moreLeaves[size_t(index - inPlaceLeaves)];
    }

    // Removes the leaf at index, the later ones keeping their order.
    void eraseLeaf(int index)
    {
        if (index >= inPlaceLeaves) {
            moreLeaves.erase(moreLeaves.begin() + std::ptrdiff_t(index - inPlaceLeaves));
        } else {
            const int inPlace = std::min(leafCount, inPlaceLeaves);
            std::copy(firstLeaves + index + 1, firstLeaves + inPlace, firstLeaves + index);
            if (!moreLeaves.empty()) {
                firstLeaves[inPlaceLeaves - 1] = moreLeaves.front();
                moreLeaves.erase(moreLeaves.begin());
            }
        }
        --leafCount;
    }

    // Two plain runs: every tick's searches come through here.
    void appendOwnLeaves(Array<T>& out) const
    {
        const int inPlace = std::min(leafCount, inPlaceLeaves);
        for (int i = 0; i < inPlace; ++i)
            out.push_back(firstLeaves[i].value);
        for (const QuadTreeLeaf<T>& leaf : moreLeaves)
            out.push_back(leaf.value);
    }

    // As many leaves as a node of the usual limit (10) holds before it splits.
    static constexpr int inPlaceLeaves = 9;
    // Leaves in insertion order: the first inPlaceLeaves here, the rest after.
    QuadTreeLeaf<T> firstLeaves[inPlaceLeaves];
    Array<QuadTreeLeaf<T>> moreLeaves;
    // The block of the quarters, once split.
    std::unique_ptr<std::array<QuadTree, 4>> quarters;
};
