/*
 * Exercises the link between SafePtr and the SafeClass object it points at: the target lists the
 * references registered on it, and its destruction sets them to null. The first tests follow
 * single references through copying, re-pointing and deletion; the later ones keep them in
 * LinkedList and Array, where elements come, go and are copied. Target reports its destruction
 * through an optional counter, so a test can tell one delete from two.
 */
#include "foundation/SafePtr.h"

#include <gtest/gtest.h>

namespace {

// The counter is borrowed and must outlive the target. A copied Target shares the pointer and
// would count its own death there too.
struct Target : SafeClass {
    explicit Target(int* deaths = nullptr) : deaths(deaths) {}
    ~Target() override
    {
        if (deaths)
            ++*deaths;
    }
    int* deaths;
};

}

TEST(SafePtrTest, EveryReferenceClearsWhenTheTargetDies)
{
    Target* target = new Target();
    auto* a = new SafePtr<Target>(target);
    auto* b = new SafePtr<Target>(target);
    SafePtr<Target> c;
    c = target;
    EXPECT_EQ(target->getSafePtrCount(), 3);
    EXPECT_EQ(a->get(), target);

    delete target;
    EXPECT_EQ(a->get(), nullptr);
    EXPECT_EQ(b->get(), nullptr);
    EXPECT_TRUE(c == nullptr);
    EXPECT_FALSE(c);

    // Destroying or re-pointing them afterwards touches nothing of the dead object.
    delete a;
    // The old target is already freed here, so this assignment must not try to unregister from it.
    c = nullptr;
    Target other;
    *b = &other;
    EXPECT_EQ(b->get(), &other);
    // This time the target is alive, so the destructor has to take the reference off its list, or
    // other would later write into freed memory.
    delete b;
    EXPECT_EQ(other.getSafePtrCount(), 0);
}

TEST(SafePtrTest, CopyIsASecondRegistration)
{
    Target target;
    auto* first = new SafePtr<Target>(&target);
    SafePtr<Target> copy(*first);
    EXPECT_EQ(target.getSafePtrCount(), 2);
    delete first;
    EXPECT_EQ(copy.get(), &target);
    EXPECT_EQ(target.getSafePtrCount(), 1);

    SafePtr<Target> assigned;
    assigned = copy;
    EXPECT_EQ(target.getSafePtrCount(), 2);
}

TEST(SafePtrTest, CopyOfTheTargetDiesAlone)
{
    Target* target = new Target();
    SafePtr<Target> reference(target);
    {
        // The copy must start with an empty list. Had it taken over the original's list, its death
        // at the closing brace would null a reference to an object that still lives.
        Target copy(*target);
        EXPECT_EQ(copy.getSafePtrCount(), 0);
    }
    EXPECT_EQ(reference.get(), target);
    delete target;
    EXPECT_EQ(reference.get(), nullptr);
}

TEST(SafePtrTest, RepointingMovesTheRegistration)
{
    Target first;
    Target second;
    SafePtr<Target> reference(&first);
    SafePtr<Target> other(&first);

    // The same target again: still registered once.
    reference.setSafePtr(&first);
    SafePtr<Target>& same = reference;
    reference = same;
    // The two are reference and other; a second entry for reference would give 3.
    EXPECT_EQ(first.getSafePtrCount(), 2);

    reference = &second;
    EXPECT_EQ(first.getSafePtrCount(), 1);
    EXPECT_EQ(second.getSafePtrCount(), 1);

    reference = nullptr;
    EXPECT_EQ(second.getSafePtrCount(), 0);
    // Removing a reference that is not listed does nothing.
    second.removeSafePtr(&other);
    // other is listed on first, so the call on second must leave this count alone.
    EXPECT_EQ(first.getSafePtrCount(), 1);
}

TEST(SafePtrTest, MuchWatchedTargetKeepsEveryReference)
{
    // More references than an object's list first takes room for, some
    // dropped from the middle as they come and go.
    Target* target = new Target();
    LinkedList<SafePtr<Target>> references;
    for (int i = 0; i < 40; ++i)
        references.emplace_back(target);
    // Counts original positions, as it advances on erased elements too: 1, 4, ... 37 go, which
    // leaves 27 of 40, and 32 after the five additions.
    int index = 0;
    for (auto it = references.begin(); it != references.end(); ++index)
        it = index % 3 == 1 ? references.erase(it) : std::next(it);
    for (int i = 0; i < 5; ++i)
        references.emplace_back(target);
    EXPECT_EQ(target->getSafePtrCount(), int(references.size()));

    delete target;
    for (const SafePtr<Target>& reference : references)
        EXPECT_EQ(reference.get(), nullptr);
}

TEST(SafePtrTest, ArrayOfReferences)
{
    int deaths = 0;
    Target* shared = new Target(&deaths);
    Target* alone = new Target(&deaths);
    Array<SafePtr<Target>> references;
    // Growing copies the elements: each copy registers anew and the old one leaves.
    for (int i = 0; i < 20; ++i)
        references.push_back(SafePtr<Target>(i % 2 ? alone : shared));
    EXPECT_EQ(shared->getSafePtrCount(), 10);
    EXPECT_EQ(alone->getSafePtrCount(), 10);

    EXPECT_EQ(references.find(SafePtr<Target>(alone)), 1);
    EXPECT_EQ(references.find(SafePtr<Target>()), -1);
    delete alone;
    // A dead reference equals a null one.
    EXPECT_EQ(references.find(SafePtr<Target>()), 1);
    EXPECT_EQ(references.find(nullptr), 1);
    EXPECT_EQ(references[19].get(), nullptr);
    EXPECT_EQ(deaths, 1);

    references.removeAtIndex(0);
    EXPECT_EQ(shared->getSafePtrCount(), 9);

    // Deleting the members deletes each live target once.
    references.deleteMembers();
    // One death is the explicit delete of alone. The nine entries for shared add just one more,
    // because its death nulls the others.
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(references.empty());
}

TEST(SafePtrTest, LinkedListOfReferences)
{
    int deaths = 0;
    Target* a = new Target(&deaths);
    Target* b = new Target(&deaths);
    LinkedList<SafePtr<Target>> references;
    references.push_back(SafePtr<Target>(a));
    references.push_back(SafePtr<Target>(b));
    references.push_back(SafePtr<Target>(a));

    delete a;
    EXPECT_EQ(references.front().get(), nullptr);
    EXPECT_EQ(references.back().get(), nullptr);
    // Removing the null reference takes the first dead one.
    references.remove(SafePtr<Target>());
    // The list was null, b, null; only the leading null is gone.
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references.front().get(), b);

    references.deleteMembers();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(references.empty());
}
