// What a client receives of an entity, and its world-file record.

#include <memory>

#include "foundation/PackedDataObject.h"
#include "tests/game/GameFixture.h"

namespace quellmoor_test {
namespace {

// The tests here write an entity with writeState, rewind the stream and take it apart again with
// read(). The fixture adds the two pieces they share: a default-state object to code an update
// against, and that reader.
class EntityUpdateTest : public GameFixture {
protected:
    void TearDown() override
    {
        // The pool is freed only after the fixture's own teardown, so that packed objects let go
        // during that teardown still find it in place.
        GameFixture::TearDown();
        PackedDataObject::freePool();
    }

    // The kind's default state, as the baselines are built: a fresh entity in baseline mode.
    std::unique_ptr<PackedDataObject> baseline()
    {
        SimEntity fresh;
        PackedData data;
        data.setBitPacked(true);
        // The baseline is itself written against nothing, hence the null object here. detachObject
        // then hands the finished object over to the unique_ptr, which outlives the local stream.
        data.beginObjectWrite(nullptr, true);
        fresh.writeState(data, true, nullptr);
        data.endObjectWrite(false);
        return std::unique_ptr<PackedDataObject>(data.detachObject());
    }

    // The fields in the order the update carries them.
    struct Fields {
        int entryId, covenant, level, gridLevel, parent, tag, model, health, maxHealth, animation, counter;
        uint32_t flags, playMode, facing;
        bool solid, vendor, quest;
        float x, y, gridX, gridY, red, falloff, offsetY, scale, alpha;
        Array<bool> surfaces;
        int effects;
    };

    // Values are taken by position alone, so each call here has to match writeState in order, type
    // and bit width. One read too many or too few shifts every field after it. A field added to
    // the update needs its read at the same place.
    static Fields read(PackedData& data)
    {
        Fields f;
        f.entryId = data.readInt();
        f.flags = data.readUInt();
        f.solid = data.readBool();
        f.covenant = data.readInt();
        f.level = data.readInt();
        f.x = data.readFloat();
        f.y = data.readFloat();
        f.gridLevel = data.readInt();
        f.gridX = data.readFloat();
        f.gridY = data.readFloat();
        // A signed read over 12 bits: an entity without a parent must come back as -1, not as
        // 4095.
        f.parent = data.readInt(12);
        f.tag = data.readInt();
        f.red = data.readFloat();
        // These two floats are not checked, but they have to be consumed or falloff would take the
        // wrong value. The single bare read before offsetY is there for the same reason.
        data.readFloat();
        data.readFloat();
        f.falloff = data.readFloat();
        data.readFloat();
        f.offsetY = data.readFloat();
        f.vendor = data.readBool();
        f.model = data.readInt();
        f.health = data.readInt();
        f.maxHealth = data.readInt();
        f.animation = data.readInt();
        f.playMode = data.readUInt(2);
        f.counter = data.readInt();
        f.facing = data.readUInt(3);
        f.scale = data.readFloat();
        f.alpha = data.readFloat();
        // The limit of 64 keeps a garbled count from driving a huge loop. The test compares the
        // array's size with surfaceCount before it indexes into it.
        uint32_t count = data.readCount();
        for (uint32_t i = 0; i < count && i < 64; ++i)
            f.surfaces.push_back(data.readBool());
        f.quest = data.readBool();
        f.effects = data.readSubObjectId();
        data.endSubObjectRead();
        return f;
    }
};

TEST_F(EntityUpdateTest, FieldsTravelInOrderAgainstTheBaseline)
{
    std::unique_ptr<PackedDataObject> base = baseline();
    SimEntity* entity = spawn(2, 12.5f, 7.0f);
    // Only the grid position is snapped: 12.5 becomes 13 there, while position keeps 12.5. The
    // update carries both, and the checks below tell them apart.
    entity->setGridPosition(entity->position);
    entity->flags = EntityFlags::Hidden | EntityFlags::TakeNoDamage;
    entity->covenantId = 3;
    entity->setAttachPoint(-1, 4);
    entity->lightColor = Color(0.5f, 0.0f, 0.0f);
    entity->lightFalloff = 2.5f;
    entity->lightOffset = Vector2(0.0f, -1.25f);
    entity->isVendor = true;
    entity->health = 70;
    entity->maxHealth = 90;
    entity->facing = int(SimpleDirection::NorthEast);
    entity->scale = 1.5f;
    entity->alpha = 0.25f;
    // One surface is hidden and its neighbour, 3, is left alone, so the checks also show that the
    // flags keep their index.
    entity->setSurfaceVisible(2, false);
    entity->questEntity = true;

    PackedData data;
    data.setBitPacked(true);
    data.beginObjectWrite(base.get(), true);
    entity->writeState(data, false, nullptr);
    data.endObjectWrite(true);
    data.rewind();
    // The reader is given the same baseline object as the writer, since the update is coded
    // relative to it.
    data.beginObjectRead(base.get(), true);
    Fields f = read(data);
    data.endObjectRead();
    EXPECT_FALSE(data.hasReadError());

    EXPECT_EQ(f.entryId, -1);
    EXPECT_EQ(f.flags, EntityFlags::Hidden | EntityFlags::TakeNoDamage);
    EXPECT_TRUE(f.solid);
    EXPECT_EQ(f.covenant, 3);
    EXPECT_EQ(f.level, 2);
    EXPECT_FLOAT_EQ(f.x, 12.5f);
    EXPECT_FLOAT_EQ(f.y, 7.0f);
    EXPECT_EQ(f.gridLevel, 2);
    EXPECT_FLOAT_EQ(f.gridX, 13.0f) << "12.5 snapped to the nearest grid line";
    EXPECT_EQ(f.parent, -1) << "twelve 1 bits";
    EXPECT_EQ(f.tag, 4);
    EXPECT_FLOAT_EQ(f.red, 0.5f);
    EXPECT_FLOAT_EQ(f.falloff, 2.5f);
    EXPECT_FLOAT_EQ(f.offsetY, -1.25f);
    EXPECT_TRUE(f.vendor);
    EXPECT_EQ(f.model, -1);
    EXPECT_EQ(f.health, 70);
    EXPECT_EQ(f.maxHealth, 90);
    EXPECT_EQ(f.animation, -1) << "no animation in a normal update";
    EXPECT_EQ(f.facing, uint32_t(SimpleDirection::NorthEast));
    EXPECT_FLOAT_EQ(f.scale, 1.5f);
    EXPECT_FLOAT_EQ(f.alpha, 0.25f);
    ASSERT_EQ(f.surfaces.count(), EntityBase::surfaceCount);
    EXPECT_FALSE(f.surfaces[2]);
    EXPECT_TRUE(f.surfaces[3]);
    EXPECT_TRUE(f.quest);
    EXPECT_EQ(f.effects, 0);
}

TEST_F(EntityUpdateTest, BaselineWithoutAnimationCarriesAnimationZeroLooping)
{
    SimEntity fresh;
    PackedData data;
    data.setBitPacked(true);
    // Baseline mode replaces a missing animation with 0 and Loop, where the normal update in the
    // test above sends -1. Neither side opens an object here, so the values are read back without
    // any baseline.
    fresh.writeState(data, true, nullptr);
    data.rewind();
    Fields f = read(data);
    EXPECT_EQ(f.animation, 0);
    EXPECT_EQ(f.playMode, uint32_t(AnimationPlayMode::Loop));
    EXPECT_EQ(f.level, -1);
    EXPECT_EQ(f.facing, uint32_t(SimpleDirection::West));
    EXPECT_FALSE(data.hasReadError());
}

TEST_F(EntityUpdateTest, TheViewerSeesItsOwnEntityNowhere)
{
    SimEntity* player = spawnPlayer(1, 30, 20);
    player->setGridPosition(player->position);
    // The null viewer is the control run: it gets level 1 and x 30, while the player itself gets
    // level -1, x 0 and facing 0. The casts give both list elements one type, without which the
    // loop's list could not be deduced.
    for (Entity* viewer : {static_cast<Entity*>(player), static_cast<Entity*>(nullptr)}) {
        PackedData data;
        data.setBitPacked(true);
        player->writeState(data, false, viewer);
        data.rewind();
        Fields f = read(data);
        bool own = viewer == player;
        EXPECT_EQ(f.level, own ? -1 : 1);
        EXPECT_FLOAT_EQ(f.x, own ? 0.0f : 30.0f);
        EXPECT_EQ(f.gridLevel, own ? -1 : 1);
        EXPECT_EQ(f.facing, own ? 0u : uint32_t(SimpleDirection::West));
    }
}

TEST_F(EntityUpdateTest, WorldRecordRoundTripAndOldVersionsHaveNoSavedNumber)
{
    SimEntity* entity = spawn(1, 3.5f, 4.5f);
    entity->setModel("crate.mdl");
    entity->facing = 5;
    PackedData data;
    entity->writeWorldRecord(data);
    // The same bytes are read twice, once as a version that has the saved number and once as
    // version 53, which yields -1 for it.
    for (int version : {101, 53}) {
        data.rewind();
        Position place;
        // The starting values differ from all expected results. With saved at -2, a result of -1
        // proves that the reader set it.
        int facing = -1, saved = -2;
        String model, entry;
        Entity::readWorldRecord(version, data, place, facing, model, entry, saved);
        EXPECT_EQ(place.level, 1);
        EXPECT_FLOAT_EQ(place.y, 4.5f);
        EXPECT_EQ(facing, 5);
        // The model was set as "crate.mdl" and comes back with its folder in front.
        EXPECT_EQ(model, "Models/crate.mdl");
        EXPECT_EQ(entry, "");
        EXPECT_EQ(saved, version > 53 ? entity->entityNumber : -1);
    }
    EXPECT_FALSE(entity->shouldSave()) << "no definition entry";
}

}  // namespace
}  // namespace quellmoor_test
