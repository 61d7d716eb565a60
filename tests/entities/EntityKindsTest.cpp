// The table of entity kinds: each row makes its own kind, has its class
// record and a built replication default.

#include <gtest/gtest.h>

#include <set>

#include "entities/EntityKinds.h"
#include "foundation/EventSystem.h"
#include "foundation/PackedDataObject.h"
#include "tests/entities/ActorFixture.h"

namespace quellmoor_test {
namespace {

class EntityKindsTest : public ActorFixture {};

TEST_F(EntityKindsTest, EveryRowMakesItsKindWithARecordAndADefault)
{
    std::set<int> seen;
    // By reference, because the lookup below must return the address of this very row and not of a
    // copy.
    for (const EntityKind& row : entityKinds()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seen.insert(int(row.kind)).second) << "one row per kind";
        EXPECT_EQ(findEntityKind(row.kind), &row);
        // The entity is never added to the game, so it is owned here and freed at the end of each
        // pass.
        std::unique_ptr<Entity> made(row.make());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind(), row.kind) << "the factory makes the row's kind";
        ClassInfo* record = made->getEventMap();
        ASSERT_NE(record, nullptr) << "every entity class reaches a registered record";
        // Looking the record up by its own name must lead back to the same object; two classes
        // registered under one name would fail here.
        EXPECT_EQ(ClassInfoRegistry::instance()->findClass(record->getName()), record);
        PackedDataObject* baseline = game->getBaseline(row.kind);
        ASSERT_NE(baseline, nullptr);
        EXPECT_GT(baseline->parmCount(), 0) << "the default is built from the row";
    }
    // These six kinds have no row, and both the lookup and the factory answer null for them, so
    // callers must check the result.
    for (NetworkObjectType other :
         {NetworkObjectType::PlayerState, NetworkObjectType::Item, NetworkObjectType::Quest,
          NetworkObjectType::GameState, NetworkObjectType::ClientInput, NetworkObjectType::PlayerList}) {
        EXPECT_EQ(findEntityKind(other), nullptr);
        EXPECT_EQ(makeEntityOfKind(other), nullptr);
    }
    // Closes the count: a kind added to the enumeration without a row, and not listed among the
    // six above, makes the sum fall short.
    EXPECT_EQ(int(seen.size()) + 6, networkObjectTypeCount) << "every other kind is an entity kind with a row";
}

// The class records hang from each other as the classes do, so a handler of
// an ancestor answers for its descendants.
TEST_F(EntityKindsTest, ClassRecordsChainToTheirParents)
{
    ClassInfoRegistry* registry = ClassInfoRegistry::instance();
    // Actor and Player are siblings under Sentient, and Trap hangs directly from Listener, so
    // handlers of Entity do not reach it.
    const struct {
        const char* name;
        const char* parent;
    } chain[] = {{"Entity", "Listener"},
                 {"Sentient", "Entity"},
                 {"Actor", "Sentient"},
                 {"Player", "Sentient"},
                 {"Trap", "Listener"}};
    for (const auto& link : chain) {
        SCOPED_TRACE(link.name);
        ClassInfo* record = registry->findClass(link.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_EQ(record->getParent()->getName(), String(link.parent));
    }
}

}  // namespace
}  // namespace quellmoor_test
