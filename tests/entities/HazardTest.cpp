/*
 * Checks hazards attached to entities by their database entries: the source strengths they report,
 * their responses to damage kinds, and when they start to spread. Patches are placed through the
 * passage fixture, and the tests then call the hazard list or think() directly. Results are mostly
 * read from the entity's event queue, where a delete or spread event shows what was decided.
 * Spreading is drawn by chance at the first think, so those tests count over many patches.
 */
#include "entities/Hit.h"
#include "tests/entities/PassageFixture.h"

namespace quellmoor_test {
namespace {

class HazardTest : public PassageFixture {
protected:
    std::string extraEntries() const override
    {
        // The repeated response keys are matched by position: Fire with 0, the first Cold with 0
        // and the second Cold with 1.
        return "HazardTestFire\n{\n    SourceType Fire\n    SourceStrength 2.4\n    Flammable 1\n"
               "    DamageResponseType Fire\n    DamageResponseType Cold\n    DamageResponseType Cold\n"
               "    DamageResponseDestroy 0\n    DamageResponseDestroy 0\n    DamageResponseDestroy 1\n"
               "    FadeTime 2\n}\n"
               "HazardTestPlain\n{\n    SourceStrength 3\n}\n"
               "HazardTestSpreading\n{\n    SpreadChance 5\n    SpreadTime 2\n}\n"
               "TestFirePatch\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestFire\n"
               "    Hazard HazardTestPlain\n}\n"
               "TestSpreadingPatch\n{\n    Type Object\n    ObjectType Normal\n    Hazard HazardTestSpreading\n}\n"
               "TestBarePatch\n{\n    Type Object\n    ObjectType Normal\n}\n";
    }

    Entity* patch(const char* entryName, int level, float x, float y)
    {
        return place(new Entity, entryName, level, x, y);
    }
};

TEST_F(HazardTest, AHazardAnswersForItsSourceKindAndMakesItsEntityKillable)
{
    Entity* e = patch("TestFirePatch", 1, 30.5f, 30.5f);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->hazards.count(), 2);
    // Damage responses need an entity that can be hurt.
    EXPECT_EQ(e->maxHealth, 1);
    EXPECT_EQ(e->health, 1);
    // The entry's strength of 2.4 is reported as the whole number 2.
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Fire), 2);
    // The second hazard names no kind: a physical source.
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Physical), 3);
    // Responding to cold damage does not make the hazard a source of cold.
    EXPECT_EQ(e->hazards.getSourceStrength(DamageType::Cold), 0);
    EXPECT_TRUE(e->hazards.isFlammable());
    Hit hit;
    hit.amount = 5;
    e->takeHit(hit);
    EXPECT_TRUE(e->isDead());
}

TEST_F(HazardTest, EveryResponseOfTheDamageKindRunsAndAShortListCountsAsNo)
{
    Entity* e = patch("TestFirePatch", 1, 30.5f, 30.5f);
    ASSERT_NE(e, nullptr);
    // Fire's response does not destroy; of the two cold ones the second does.
    e->hazards.onDamageType(nullptr, DamageType::Fire);
    EXPECT_FALSE(e->hasQueuedEvent(Entity::deleteEvent));
    // No response names poison, so nothing happens. The destroying kind is tried last, because a
    // delete event once queued would hide the result of any later call.
    e->hazards.onDamageType(nullptr, DamageType::Poison);
    EXPECT_FALSE(e->hasQueuedEvent(Entity::deleteEvent));
    e->hazards.onDamageType(nullptr, DamageType::Cold);
    EXPECT_TRUE(e->hasQueuedEvent(Entity::deleteEvent));
}

TEST_F(HazardTest, SpreadingIsBoundedAndNeverStartsForARestoredEntity)
{
    // A chance of 5 is held below 1: of many fresh patches some, not all, spread.
    int spreading = 0;
    const int patches = 60;
    for (int i = 0; i < patches; ++i) {
        // Twenty patches to a level on levels 1 to 3, three units apart, so x runs from 2.5 to
        // 59.5.
        Entity* e = patch("TestSpreadingPatch", 1 + i / 20, 2.5f + float(i % 20) * 3.0f, 30.5f);
        ASSERT_NE(e, nullptr);
        e->think(0.0f);
        spreading += e->hasQueuedEvent(Entity::spreadEvent) ? 1 : 0;
    }
    EXPECT_GT(spreading, 0);
    EXPECT_LT(spreading, patches);

    for (int i = 0; i < 20; ++i) {
        Entity* e = patch("TestSpreadingPatch", 1, 2.5f + float(i) * 3.0f, 50.5f);
        ASSERT_NE(e, nullptr);
        // The mark is set before the first think, since that is when spreading is decided.
        e->restoredFromWorld = true;
        e->think(0.0f);
        EXPECT_FALSE(e->hasQueuedEvent(Entity::spreadEvent));
    }
}

TEST_F(HazardTest, SpreadsStartAtTheFirstThinkAloneEvenWithNoHazardThen)
{
    // A hazard given after its entity's first think never spreads; given
    // before it, the same hazard spreads for some of them.
    const int patches = 20;
    int spreadingLate = 0;
    int spreadingEarly = 0;
    for (int i = 0; i < patches; ++i) {
        Entity* late = patch("TestBarePatch", 1, 2.5f + float(i) * 3.0f, 30.5f);
        Entity* early = patch("TestBarePatch", 1, 2.5f + float(i) * 3.0f, 50.5f);
        ASSERT_NE(late, nullptr);
        ASSERT_NE(early, nullptr);
        // This think uses up the late patch's only chance while it has no hazard. The think after
        // the hazard is added must therefore queue nothing, while the early patch has its first
        // think with the hazard in place.
        late->think(0.0f);
        late->hazards.add("HazardTestSpreading", late);
        early->hazards.add("HazardTestSpreading", early);
        late->think(0.0f);
        early->think(0.0f);
        spreadingLate += late->hasQueuedEvent(Entity::spreadEvent) ? 1 : 0;
        spreadingEarly += early->hasQueuedEvent(Entity::spreadEvent) ? 1 : 0;
    }
    EXPECT_EQ(spreadingLate, 0);
    // This is the control: it shows that the same hazard can spread, so the zero for the late
    // patches comes from the order of the calls.
    EXPECT_GT(spreadingEarly, 0);
}

}  // namespace
}  // namespace quellmoor_test
