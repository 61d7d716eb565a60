// The server entity: its definition keys, damage, use, timed changes and attachments.

#include <string>

#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

class EntityTest : public GameFixture {
protected:
    // The text must define an entry called TestThing, since that is the only name looked up.
    // Callers that depend on the result should check it for null.
    DatabaseEntry* define(const std::string& text)
    {
        Database::instance()->loadSubDatabaseText("entities.gdb", 1, -1, text.data(), int(text.size()));
        return Database::instance()->getEntry("TestThing");
    }
};

TEST_F(EntityTest, DefinitionKeys)
{
    DatabaseEntry* entry = define(
        "TestThing\n{\n    ModelName \"barrel.mdl\"\n    InitDirection \"South\"\n    Scale 2\n    Radius 0.75\n"
        "    CollisionMask \"Liquid\"\n    HideModel 1\n    TakeNoDamage 1\n    HoldPosition 1\n"
        "    LightColor \"0.5 0.25 1\"\n    LightFalloff 3\n}\n");
    ASSERT_NE(entry, nullptr);
    // Never added to the game: reading the definition needs only the entry, not a place in the
    // world.
    SimEntity entity;
    entity.setEntry(entry);
    EXPECT_EQ(entity.getModelFile(), "Models/barrel.mdl");
    EXPECT_EQ(entity.facing, int(SimpleDirection::South));
    EXPECT_FLOAT_EQ(entity.scale, 2.0f);
    EXPECT_FLOAT_EQ(entity.radius, 0.75f);
    EXPECT_FALSE(entity.solid) << "absent Solid means not solid";
    EXPECT_EQ(entity.getCollisionMask(), Entity::maskLiquid);
    // Compared as a whole, so a key that set some further flag would fail too. HoldPosition is not
    // a flag; it turns relocatable off.
    EXPECT_EQ(entity.flags, EntityFlags::HideModel | EntityFlags::TakeNoDamage);
    EXPECT_FALSE(entity.relocatable);
    EXPECT_FLOAT_EQ(entity.lightFalloff, 3.0f);
    EXPECT_FLOAT_EQ(entity.lightColor.g, 0.25f);
}

TEST_F(EntityTest, DamageFloorsAtZeroAndDisappearOnDeathFadesOutOverFiveSeconds)
{
    SimEntity* entity = spawn(1, 5, 5);
    entity->maxHealth = 50;
    entity->health = 20;
    entity->disappearOnDeath = true;
    // The entity is gone by the end of the test, so its removal is checked through the number and
    // not through the pointer.
    int number = entity->entityNumber;
    // 20 - 30 would be -10, but health stops at 0. The entity stops being solid at once, while its
    // removal waits for the fade.
    entity->takeHit(Hit{.amount = 30});
    EXPECT_EQ(entity->health, 0);
    EXPECT_FALSE(entity->solid);
    tick(2);
    EXPECT_LT(entity->alpha, 1.0f);
    // A tick is 0.05 s. With the two before, 99 ticks have passed, or 4.95 s; three more make 5.1
    // s.
    tick(97);
    EXPECT_EQ(game->getEntityTable().get(number), entity) << "still there before 5 s";
    tick(3);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
}

TEST_F(EntityTest, TakeNoDamageKeepsHealth)
{
    SimEntity* entity = spawn(1, 5, 5);
    entity->maxHealth = entity->health = 1;
    entity->flags |= EntityFlags::TakeNoDamage;
    entity->takeHit(Hit{.amount = 100});
    EXPECT_EQ(entity->health, 1);
    EXPECT_FALSE(entity->showDamage());
}

TEST_F(EntityTest, FadeStepsEndExactlyAtTheTarget)
{
    SimEntity* entity = spawn(1, 5, 5);
    // A duration of zero sets the value on the spot and queues no event.
    entity->fadeTo(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(entity->alpha, 0.5f);
    EXPECT_EQ(game->eventQueue().count(), 0);
    entity->fadeTo(0.5f, 1.0f);
    EXPECT_EQ(game->eventQueue().count(), 0) << "already there";

    entity->alpha = 1.0f;
    entity->fadeTo(0.0f, 1.0f);
    float last = 1.0f;
    int steps = 0;
    // An empty queue means the fade is over. The limit of 100 keeps a fade that never ends from
    // hanging the test.
    while (game->eventQueue().count() > 0 && steps < 100) {
        tick(1);
        ++steps;
        EXPECT_LE(entity->alpha, last);
        EXPECT_GE(entity->alpha, 0.0f);
        last = entity->alpha;
    }
    // Compared exactly: the last step has to land on the target, without the small remainder that
    // repeated float subtraction could leave.
    EXPECT_EQ(entity->alpha, 0.0f);
    EXPECT_NEAR(steps, 20, 1);
}

TEST_F(EntityTest, ASecondFadeCancelsTheFirst)
{
    SimEntity* entity = spawn(1, 5, 5);
    entity->fadeTo(0.0f, 1.0f);
    tick(4);
    // The first fade is still under way after 0.2 s. If its pending step survived, the two would
    // pull alpha in opposite directions; 40 ticks are long enough for either to finish.
    entity->fadeTo(1.0f, 0.5f);
    tick(40);
    EXPECT_FLOAT_EQ(entity->alpha, 1.0f);
    EXPECT_EQ(game->eventQueue().count(), 0);
}

TEST_F(EntityTest, ScaleGrowsByStepsAndSnapsToTheTarget)
{
    SimEntity* entity = spawn(1, 5, 5);
    entity->scaleTo(2.0f, 1.0f);
    tick(1);
    // One second is 20 ticks, so growing from 1 to 2 takes steps of 0.05.
    EXPECT_FLOAT_EQ(entity->scale, 1.05f);
    tick(30);
    EXPECT_EQ(entity->scale, 2.0f);
    EXPECT_EQ(game->eventQueue().count(), 0);
}

TEST_F(EntityTest, MoveToSlidesAndKeepsTheGridUpToDate)
{
    SimEntity* entity = spawn(1, 10, 10);
    // A move to the present position queues nothing.
    entity->moveTo(entity->position, 1.0f);
    EXPECT_EQ(game->eventQueue().count(), 0);
    entity->moveTo(Position(1, Vector2(20, 10)), 1.0f);
    tick(10);
    // Half of the second has passed, so half of the 10 units are covered.
    EXPECT_NEAR(entity->position.x, 15.0f, 1e-3f);
    tick(15);
    EXPECT_FLOAT_EQ(entity->position.x, 20.0f);
    Array<Entity*> found;
    // The small radius finds the entity only if the grid was updated along the way; changing the
    // position alone would leave it listed at its old place.
    game->getSpatial().getEntitiesInRadius(Position(1, Vector2(20, 10)), 0.5f, false, found);
    EXPECT_EQ(found, Array<Entity*>{entity});
    entity->moveTo(Position(1, Vector2(3, 3)), 0.0f);
    EXPECT_FLOAT_EQ(entity->position.x, 3.0f);
}

TEST_F(EntityTest, MaxLifeFadesOutAndRemoves)
{
    DatabaseEntry* entry = define("TestThing\n{\n    MaxLife 10\n    Solid 1\n}\n");
    auto* entity = new SimEntity;
    entity->setPosition(Position(1, Vector2(5, 5)));
    ASSERT_NE(game->addEntity(entity, false, false), -1);
    entity->setEntry(entry);
    int number = entity->entityNumber;
    // At exactly ten seconds the entity is still in the table. Two ticks later it is marked for
    // removal and no longer solid, but it stays in the table until its fade ends, so the pointer
    // may still be read there.
    tick(200);  // ten seconds
    EXPECT_EQ(game->getEntityTable().get(number), entity);
    tick(2);
    EXPECT_TRUE(entity->isBeingRemoved());
    EXPECT_FALSE(entity->solid);
    tick(25);
    EXPECT_EQ(game->getEntityTable().get(number), nullptr);
}

TEST_F(EntityTest, AttachmentsFollowTheirParentOutOfTheWorld)
{
    SimEntity* parent = spawn(1, 5, 5);
    Entity* sword = parent->createAttachment("sword.mdl", "hand", 1.0f, nullptr);
    Entity* glow = parent->createAttachment("glow.mdl", "", 1.0f, nullptr);
    ASSERT_NE(sword, nullptr);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(sword->attachParent, parent->entityNumber);
    EXPECT_EQ(parent->getAttachmentCount(), 2);
    EXPECT_FALSE(sword->shouldSave()) << "the parent re-creates it";
    int swordNumber = sword->entityNumber;
    int glowNumber = glow->entityNumber;
    // Both children leave within this call, with no tick in between. Their numbers were saved
    // beforehand, because the pointers are no longer valid afterwards.
    game->removeEntity(parent, true);
    EXPECT_EQ(game->getEntityTable().get(swordNumber), nullptr);
    EXPECT_EQ(game->getEntityTable().get(glowNumber), nullptr);
}

TEST_F(EntityTest, RemoveAttachmentPrefersAnExactTagMatch)
{
    SimModels models;
    models.models[0] = SimModels::Model();
    // The parent needs a model from the catalog for the tag name to resolve: "hand" becomes tag 3,
    // while an empty name gives -1.
    EntityBase::setModelCatalog(&models);
    SimEntity* parent = spawn(1, 5, 5);
    parent->setModel("parent.mdl");
    ASSERT_EQ(parent->model, 0);
    // Created before the tagged one, so a search that took the first child with the right file
    // would remove the wrong ring.
    Entity* loose = parent->createAttachment("ring.mdl", "", 1.0f, nullptr);
    Entity* tagged = parent->createAttachment("ring.mdl", "hand", 1.0f, nullptr);
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(loose->attachTag, -1);
    EXPECT_EQ(tagged->attachTag, 3);
    int looseNumber = loose->entityNumber;
    int taggedNumber = tagged->entityNumber;
    EXPECT_FALSE(parent->removeAttachment("Models/other.mdl", "hand"));
    EXPECT_TRUE(parent->removeAttachment("Models/ring.mdl", "hand"));
    // Removing a single attachment takes effect with the next tick, so the table is checked only
    // after it.
    tick(1);
    EXPECT_EQ(game->getEntityTable().get(taggedNumber), nullptr) << "the exact match goes first";
    EXPECT_EQ(game->getEntityTable().get(looseNumber), loose);
    // No exact match left: the untagged child answers a tagged request.
    EXPECT_TRUE(parent->removeAttachment("Models/ring.mdl", "hand"));
    tick(1);
    EXPECT_EQ(game->getEntityTable().get(looseNumber), nullptr);
    EXPECT_EQ(parent->getAttachmentCount(), 0);
}

TEST_F(EntityTest, HealthFromTheLevelDifficulty)
{
    DatabaseEntry* entry = define("TestThing\n{\n    MinHealthPerLevel 10\n    MaxHealthPerLevel 20\n}\n");
    SimEntity* entity = spawn(2, 5, 5);  // the fake world's level 2 has difficulty 3
    entity->setEntry(entry);
    // The health may differ from call to call within its bounds, 3 times 10 to 3 times 20, so the
    // check is repeated.
    for (int i = 0; i < 20; ++i) {
        entity->initForLevel(0);
        EXPECT_GE(entity->maxHealth, 30);
        EXPECT_LE(entity->maxHealth, 60);
        EXPECT_EQ(entity->health, entity->maxHealth);
    }
    std::string half = "HalfThing\n{\n    MinHealthPerLevel 10\n}\n";
    Database::instance()->loadSubDatabaseText("more.gdb", 2, -1, half.data(), int(half.size()));
    SimEntity* other = spawn(2, 6, 5);
    other->setEntry(Database::instance()->getEntry("HalfThing"));
    // A recognizable value, which must survive because the entry gives a minimum without a
    // maximum.
    other->maxHealth = other->health = 7;
    other->initForLevel(0);
    EXPECT_EQ(other->maxHealth, 7) << "both keys are needed";
}

TEST_F(EntityTest, OwnershipNeverChains)
{
    SimEntity* a = spawn(1, 1, 1);
    SimEntity* b = spawn(1, 2, 1);
    SimEntity* c = spawn(1, 3, 1);
    b->setOwner(a);
    // b already belongs to a, so c ends up with a as its owner, and getOwner never has to be
    // followed further.
    c->setOwner(b);
    EXPECT_EQ(c->getOwner(), a);
}

}  // namespace
}  // namespace quellmoor_test
