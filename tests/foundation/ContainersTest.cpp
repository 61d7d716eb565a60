/*
 * Checks the project's containers for what they return, the order they keep and when they delete
 * owned objects. Tracked objects write their ids to a vector owned by the test as they die, so the
 * order and number of deletions can be compared afterwards. Each Tracked shares a small slot with
 * the WeakRefs made from it and nulls that slot on destruction, which lets the tests put dead
 * references into containers without touching freed memory. Tests that use Tracked declare the
 * recording vectors before the containers and delete by hand whatever a container no longer holds.
 */
#include "foundation/Containers.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// An owned object that records the order of its deletion and how many
// elements its container still held at that moment.
struct Tracked {
    int id;
    // Not owned, and null turns the recording off; otherwise the vector must outlive the object,
    // since the destructor writes to it.
    std::vector<int>* deletions;
    std::function<size_t()> containerSize;
    std::vector<size_t>* sizesSeen = nullptr;
    // The slot is held by shared_ptr so that it outlives the object: a WeakRef can still read it
    // after the delete and finds null there. A copied Tracked would share the slot of its source.
    std::shared_ptr<Tracked*> self = std::make_shared<Tracked*>(this);

    Tracked(int id, std::vector<int>* deletions) : id(id), deletions(deletions) {}
    // The slot is cleared before anything is recorded, so a reference read during the
    // containerSize call already sees null.
    ~Tracked()
    {
        *self = nullptr;
        if (deletions)
            deletions->push_back(id);
        if (sizesSeen && containerSize)
            sizesSeen->push_back(containerSize());
    }
};

// A weak reference: reads null once its target is gone; two references are
// equal when they read the same target.
struct WeakRef {
    std::shared_ptr<Tracked*> slot;
    WeakRef() = default;
    explicit WeakRef(Tracked* target) : slot(target ? target->self : nullptr) {}
    Tracked* get() const { return slot ? *slot : nullptr; }
    // Compares what both sides read now, not the slots, so the result can change when a target is
    // deleted. References to two different dead targets are equal.
    bool operator==(const WeakRef& other) const { return get() == other.get(); }
};

}

TEST(ContainersTest, ArrayFindAndUniqueAppend)
{
    Array<int> values = {4, 7, 4, 9};
    EXPECT_EQ(values.find(4), 0);  // the lower index of a repeated element
    EXPECT_EQ(values.find(9), 3);
    EXPECT_EQ(values.find(5), -1);

    // The result tells whether the element was added: 7 is already present, so the size stays 4.
    EXPECT_FALSE(values.push_backUnique(7));
    EXPECT_EQ(values.size(), 4u);
    EXPECT_TRUE(values.push_backUnique(5));
    EXPECT_EQ(values, (Array<int>{4, 7, 4, 9, 5}));

    // Duplicates within the appended array are added once.
    Array<int> unique = {1};
    // Starting from {1}, 2 is added, 1 is already there, the second 2 now meets the first one, and
    // 3 is added.
    unique.push_backUnique(Array<int>{2, 1, 2, 3});
    EXPECT_EQ(unique, (Array<int>{1, 2, 3}));

    Array<int> all = {1};
    all.push_backArray(Array<int>{2, 1, 2});
    EXPECT_EQ(all, (Array<int>{1, 2, 1, 2}));
}

TEST(ContainersTest, ArrayRemoves)
{
    Array<String> names = {"a", "b", "a", "c"};
    names.remove("a");
    EXPECT_EQ(names, (Array<String>{"b", "a", "c"}));  // the second "a" moved down and stays
    names.remove("zzz");
    EXPECT_EQ(names.size(), 3u);
    names.removeAtIndex(1);
    EXPECT_EQ(names, (Array<String>{"b", "c"}));
}

TEST(ContainersTest, StringElementsCompareByBytesButNameMapsIgnoreCase)
{
    Array<String> names = {"abc"};
    EXPECT_EQ(names.find("ABC"), -1);
    EXPECT_TRUE(names.push_backUnique("ABC"));

    // The comparator alone decides what counts as the same key. Here "ABC" meets "abc", and the
    // insert leaves the stored value 1 in place.
    AssociativeUniqueMap<String, int, NonCaseStringCompare> byName;
    byName.insert({"abc", 1});
    byName.insert({"ABC", 2});
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName.find("aBc")->second, 1);

    AssociativeUniqueMap<String, int> byBytes;
    byBytes.insert({"abc", 1});
    byBytes.insert({"ABC", 2});
    EXPECT_EQ(byBytes.size(), 2u);
}

TEST(ContainersTest, ArrayDeleteMembersSkipsNullsAndKeepsElementsUntilTheEnd)
{
    std::vector<int> deletions;
    std::vector<size_t> sizesSeen;
    Array<Tracked*> owned = {new Tracked(1, &deletions), nullptr, new Tracked(2, &deletions), nullptr,
                             new Tracked(3, &deletions)};
    // The hooks are set only now because the callback captures the array by reference and the
    // array must exist first.
    for (Tracked* t : owned)
        if (t) {
            t->sizesSeen = &sizesSeen;
            t->containerSize = [&owned] { return owned.size(); };
        }
    owned.deleteMembers();
    EXPECT_EQ(deletions, (std::vector<int>{1, 2, 3}));
    // Each destructor saw all 5 slots, the two nulls included, so the array is emptied only after
    // the last delete.
    EXPECT_EQ(sizesSeen, (std::vector<size_t>{5, 5, 5}));
    EXPECT_TRUE(owned.empty());

    Array<Tracked*> none;
    none.deleteMembers();
    EXPECT_TRUE(none.empty());
}

TEST(ContainersTest, ArrayDeleteAtIndex)
{
    std::vector<int> deletions;
    Array<Tracked*> owned = {new Tracked(1, &deletions), nullptr, new Tracked(2, &deletions)};
    // Index 1 holds null: the slot goes without any deletion being recorded, and object 2 moves
    // from index 2 to 1. Deleting index 0 then brings it to index 0.
    owned.deleteAtIndex(1);
    EXPECT_TRUE(deletions.empty());
    owned.deleteAtIndex(0);
    EXPECT_EQ(deletions, (std::vector<int>{1}));
    ASSERT_EQ(owned.size(), 1u);
    EXPECT_EQ(owned[0]->id, 2);
    owned.deleteMembers();
}

TEST(ContainersTest, ArrayOfWeakReferences)
{
    Tracked* alive = new Tracked(1, nullptr);
    Tracked* doomed = new Tracked(2, nullptr);
    Array<WeakRef> refs = {WeakRef(alive), WeakRef(doomed)};
    EXPECT_EQ(refs.find(WeakRef(doomed)), 1);
    // The array is not told of this delete; its second element changes through the shared slot
    // alone.
    delete doomed;
    // A dead reference reads null and equals a null reference.
    EXPECT_EQ(refs.find(WeakRef()), 1);
    refs.remove(WeakRef());
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].get(), alive);
    delete alive;
}

TEST(ContainersTest, LinkedListRemoveAndDeleteMember)
{
    LinkedList<int> numbers = {3, 1, 3, 2};
    numbers.remove(3);
    EXPECT_EQ(numbers, (LinkedList<int>{1, 3, 2}));
    numbers.remove(42);
    EXPECT_EQ(numbers.size(), 3u);

    std::vector<int> deletions;
    Tracked* inList = new Tracked(1, &deletions);
    Tracked* stranger = new Tracked(2, &deletions);
    LinkedList<Tracked*> menus = {inList, nullptr};
    // A pointer that is not in the list is neither deleted nor removed, so the test still owns
    // stranger and frees it at the end.
    menus.deleteMember(stranger);
    EXPECT_TRUE(deletions.empty());
    EXPECT_EQ(menus.size(), 2u);
    // Null is matched like any other element: its node is removed and nothing is deleted.
    menus.deleteMember(nullptr);
    EXPECT_EQ(menus.size(), 1u);
    menus.deleteMember(inList);
    EXPECT_EQ(deletions, (std::vector<int>{1}));
    EXPECT_TRUE(menus.empty());
    delete stranger;
}

TEST(ContainersTest, LinkedListDeleteMembersOfWeakReferencesSkipsTheDead)
{
    std::vector<int> deletions;
    Tracked* first = new Tracked(1, &deletions);
    Tracked* dead = new Tracked(2, &deletions);
    Tracked* last = new Tracked(3, &deletions);
    LinkedList<WeakRef> refs = {WeakRef(first), WeakRef(dead), WeakRef(), WeakRef(last)};
    delete dead;
    refs.deleteMembers();
    // The 2 comes from the explicit delete above; deleteMembers then adds 1 and 3, passing over
    // the dead and the null reference.
    EXPECT_EQ(deletions, (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(refs.empty());
}

TEST(ContainersTest, StackPushStackReversesOntoTheOther)
{
    Stack<char> from;
    from.push('X');
    from.push('Y');
    from.push('Z');
    Stack<char> onto;
    // Elements move from the top of the source, Z first, so Z ends at the bottom and X on top.
    onto.pushStack(from);
    EXPECT_TRUE(from.empty());
    std::string bottomToTop;
    while (!onto.empty()) {
        // Popping yields X, Y, Z from the top down; inserting at the front turns that into
        // bottom-to-top order.
        bottomToTop.insert(bottomToTop.begin(), onto.top());
        onto.pop();
    }
    EXPECT_EQ(bottomToTop, "ZYX");

    Stack<int> empty;
    empty.clear();
    EXPECT_TRUE(empty.empty());
}

TEST(ContainersTest, StackTakeFromTheMiddleKeepsTheOrder)
{
    Stack<int> menus;
    for (int i = 1; i <= 5; ++i)
        menus.push(i);
    Stack<int> above;
    // Needs a 3 in the stack, or top() would be reached on an empty one. 5 and then 4 move to
    // above, leaving 4 on its top.
    while (menus.top() != 3) {
        above.push(menus.top());
        menus.pop();
    }
    menus.pop();
    // The second reversal undoes the first: 4 goes back before 5, giving 1, 2, 4, 5 from the
    // bottom.
    menus.pushStack(above);
    std::vector<int> topToBottom;
    while (!menus.empty()) {
        topToBottom.push_back(menus.top());
        menus.pop();
    }
    EXPECT_EQ(topToBottom, (std::vector<int>{5, 4, 2, 1}));

    Queue<unsigned> queue;
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(queue.front(), 1u);
}

TEST(ContainersTest, MapsKeepInsertionOrderOrTheFirstValue)
{
    AssociativeMap<int, String> multi;
    multi.insert({5, "first"});
    multi.insert({1, "low"});
    multi.insert({5, "second"});
    // The range covers only key 5, so "low" under key 1 is left out although it was inserted
    // between the two.
    auto [begin, end] = multi.equal_range(5);
    std::vector<String> underFive;
    for (auto it = begin; it != end; ++it)
        underFive.push_back(it->second);
    EXPECT_EQ(underFive, (std::vector<String>{"first", "second"}));

    AssociativeUniqueMap<int, String> unique;
    unique.insert({5, "first"});
    unique.insert({5, "second"});
    EXPECT_EQ(unique.at(5), "first");
}

TEST(ContainersTest, MapDeleteMembersInKeyOrder)
{
    std::vector<int> deletions;
    AssociativeMap<int, Tracked*> multi;
    multi.insert({2, new Tracked(20, &deletions)});
    multi.insert({1, new Tracked(10, &deletions)});
    multi.insert({2, nullptr});
    multi.insert({2, new Tracked(21, &deletions)});
    multi.deleteMembers();
    // Key 1 comes first although it was inserted second; within key 2 the insertion order holds
    // and the null is skipped.
    EXPECT_EQ(deletions, (std::vector<int>{10, 20, 21}));
    EXPECT_TRUE(multi.empty());

    // The vector is reused, so the ids of the first half must go before the second comparison.
    deletions.clear();
    AssociativeUniqueMap<String, Tracked*, NonCaseStringCompare> named;
    named.insert({"beta", new Tracked(2, &deletions)});
    named.insert({"Alpha", new Tracked(1, &deletions)});
    named.insert({"gamma", nullptr});
    named.deleteMembers();
    EXPECT_EQ(deletions, (std::vector<int>{1, 2}));
    EXPECT_TRUE(named.empty());
}
