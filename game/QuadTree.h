#pragma once
// A quadtree of values keyed by 2-D position: a level's grid of entity
// numbers. A node keeps its own leaves until one more would reach the leaf
// limit, then splits into four quarters and hands every leaf down; below the
// depth limit nodes never split. Nodes are not merged back when leaves leave.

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
        : minX(x0), minY(y0), maxX(x1), maxY(y1), leafLimit(leafLimitValue), depthLimit(depthLimitValue),
          depth(depthValue)
    {
    }
    ~QuadTree()
    {
        for (QuadTree* child : children)
            delete child;
        for (QuadTreeLeaf<T>* leaf : leaves)
            delete leaf;
    }
    // Copying would share nodes and leaves.
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    void add(const T& value, const Vector2& place)
    {
        auto* leaf = new QuadTreeLeaf<T>;
        leaf->value = value;
        leaf->position = place;
        add(leaf);
    }

    void add(QuadTreeLeaf<T>* leaf)
    {
        if (!children[0]) {
            if (leafCount + 1 < leafLimit || depth >= depthLimit) {
                leaves.push_back(leaf);
                ++leafCount;
                return;
            }
            addNodes();
        }
        children[quadrant(leaf->position)]->add(leaf);
        if (leafCount > 0)
            moveLeavesDown();
    }

    // The leaf of value found where place leads; with deleteLeaf it is
    // deleted and null returned. Null when not found.
    QuadTreeLeaf<T>* remove(const T& value, const Vector2& place, bool deleteLeaf)
    {
        QuadTree* node = this;
        while (node->leafCount < 1) {
            if (!node->children[0])
                return nullptr;
            node = node->children[node->quadrant(place)];
        }
        for (auto it = node->leaves.begin(); it != node->leaves.end(); ++it) {
            if ((*it)->value == value) {
                QuadTreeLeaf<T>* leaf = *it;
                node->leaves.erase(it);
                --node->leafCount;
                if (deleteLeaf) {
                    delete leaf;
                    return nullptr;
                }
                return leaf;
            }
        }
        return nullptr;
    }

    // Takes value's leaf out of from (found by the old place) and inserts it
    // here at the new place; a new leaf when from has none.
    void move(const T& value, QuadTree& from, const Vector2& oldPlace, const Vector2& newPlace)
    {
        QuadTreeLeaf<T>* leaf = from.remove(value, oldPlace, false);
        if (!leaf) {
            add(value, newPlace);
            return;
        }
        leaf->position = newPlace;
        add(leaf);
    }

    // Appends the values of every leaf node whose rectangle meets the square
    // centre +- range (unsorted; may lie outside the circle).
    void getLeaves(const Vector2& centre, float range, Array<T>& out) const
    {
        // A quarter lies inside its parent, so a node the square misses has
        // nothing below it to give: the walk stays near the square.
        if (minX > centre.x + range || minY > centre.y + range || centre.x - range > maxX ||
            centre.y - range > maxY)
            return;
        if (children[0]) {
            for (QuadTree* child : children)
                child->getLeaves(centre, range, out);
            return;
        }
        for (QuadTreeLeaf<T>* leaf : leaves)
            out.push_back(leaf->value);
    }

    void getAllLeaves(Array<T>& out) const
    {
        for (QuadTreeLeaf<T>* leaf : leaves)
            out.push_back(leaf->value);
        if (children[0])
            for (QuadTree* child : children)
                child->getAllLeaves(out);
    }

    void addNodes()
    {
        float midX = (minX + maxX) * 0.5f;
        float midY = (minY + maxY) * 0.5f;
        children[0] = new QuadTree(minX, midY, midX, maxY, leafLimit, depthLimit, depth + 1);
        children[1] = new QuadTree(midX, midY, maxX, maxY, leafLimit, depthLimit, depth + 1);
        children[2] = new QuadTree(minX, minY, midX, midY, leafLimit, depthLimit, depth + 1);
        children[3] = new QuadTree(midX, minY, maxX, midY, leafLimit, depthLimit, depth + 1);
    }

    void moveLeavesDown()
    {
        LinkedList<QuadTreeLeaf<T>*> own;
        own.swap(leaves);
        leafCount = 0;
        for (QuadTreeLeaf<T>* leaf : own)
            children[quadrant(leaf->position)]->add(leaf);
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
    QuadTree* children[4] = {nullptr, nullptr, nullptr, nullptr};
    LinkedList<QuadTreeLeaf<T>*> leaves;
    int leafCount = 0;
    int leafLimit;
    int depthLimit;
    int depth;
};
