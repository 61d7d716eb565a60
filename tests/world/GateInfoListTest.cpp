/*
 * Builds lists of gate states from a freshly generated world and checks that the states survive a
 * file round trip, a stream and a copy between lists. The fixture generates the world and collects
 * the ids of its gated levels, which the tests then use as the expected contents. A list is filled
 * either by an explicit rebuild or by the first call that reads or copies states into it. Lookups
 * by level need the kind as well as the level id.
 */
#include "world/GateInfoList.h"
#include "foundation/PackedData.h"
#include "tests/world/WorldFixture.h"

namespace quellmoor_test {
namespace {

class GateInfoListTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // Every area of the starter world with a gate.
        loadStarterContent("AreaBaseGated overrides AreaBase { SpawnGate 1 }\n");
        ASSERT_TRUE(generate("World", "Standard", 9, 1));
        // Ids are gathered in ascending order, and the first test compares them with the list
        // index by index.
        for (int id = 0; id < world().getLevelCount(); ++id)
            if (world().levelHasGate(id))
                gated.push_back(id);
        // Tests use gated[0] and gated[1] without checking; a fatal failure here keeps the test
        // body from running.
        ASSERT_GE(gated.count(), 2) << "the starter world has gates";
    }

    Array<int> gated;
};

TEST_F(GateInfoListTest, LevelModeHasOneEntryPerGatedLevelAtTheWorldsDifficulty)
{
    GateInfoList list;
    list.rebuild();
    ASSERT_TRUE(list.isBuilt());
    ASSERT_EQ(list.count(), gated.count());
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.get(i).levelId, gated[size_t(i)]);
        EXPECT_EQ(list.get(i).kind, 1);
        EXPECT_EQ(list.get(i).gateNumber, -1);
        EXPECT_FALSE(list.get(i).state);
    }
    EXPECT_NE(list.findByLevel(gated[0], 1), nullptr);
    EXPECT_EQ(list.findByLevel(gated[0], 0), nullptr);
}

TEST_F(GateInfoListTest, TheCharacterFileFormRoundTripsAndOldFilesReadKindZero)
{
    GateInfoList list;
    list.rebuild();
    // Setting the second entry rather than the first exposes a state that lands on the wrong
    // record.
    list.setStateByLevel(gated[1], 1, true, false);
    PackedData file;
    list.write(file);
    GateInfoList loaded;
    ASSERT_TRUE(loaded.read(file, GateInfoList::firstVersionWithKind));
    ASSERT_EQ(loaded.count(), list.count());
    EXPECT_TRUE(loaded.findByLevel(gated[1], 1)->state);
    EXPECT_FALSE(loaded.findByLevel(gated[0], 1)->state);

    // A file before the difficulty was stored: each record is a level and a flag.
    PackedData old;
    old.writeInt(1);
    old.writeInt(gated[0]);
    old.writeBool(true);
    GateInfoList fromOld;
    // One version below the first with a kind selects the two-field layout; the kind then reads as
    // 0, although this world's own entries have kind 1.
    ASSERT_TRUE(fromOld.read(old, GateInfoList::firstVersionWithKind - 1));
    ASSERT_NE(fromOld.findByLevel(gated[0], 0), nullptr);
    EXPECT_TRUE(fromOld.findByLevel(gated[0], 0)->state);

    // More records than four per level of the world is refused.
    PackedData forged;
    // Only the count is written, one past the limit: 41 for a world of 10 levels.
    forged.writeInt(GateInfoList::entriesPerLevel * world().getLevelCount() + 1);
    GateInfoList refused;
    EXPECT_FALSE(refused.read(forged, GateInfoList::firstVersionWithKind));
    EXPECT_TRUE(forged.hasReadError());
}

TEST_F(GateInfoListTest, TheStateStreamKeepsListOrderAndDropsExtraStates)
{
    GateInfoList sender;
    sender.setStateByLevel(-5, 0, false, false);  // builds nothing by itself
    sender.rebuild();
    sender.setStateByLevel(gated[0], 1, true, false);
    PackedData stream;
    sender.writeStates(stream);
    stream.writeBool(true);  // one state more than the receiver has
    stream.writeInt(77);
    GateInfoList receiver;
    receiver.readStates(stream);  // built on first use
    ASSERT_EQ(receiver.count(), sender.count());
    for (int i = 0; i < receiver.count(); ++i)
        EXPECT_EQ(receiver.get(i).state, sender.get(i).state) << i;
    // The surplus flag is still unread, so reading stopped after the receiver's own entries and
    // whatever follows in the stream stays aligned.
    EXPECT_TRUE(stream.readBool());
    EXPECT_EQ(stream.readInt(), 77);
}

TEST_F(GateInfoListTest, CopyingAcrossModesMatchesByLevelAndDifficulty)
{
    GateInfoList numbered(true);
    numbered.rebuild();
    ASSERT_TRUE(numbered.isBuilt());
    // Numbered mode holds four kinds per gate, so entry 6 has gate number 6 and kind 2.
    ASSERT_EQ(numbered.count() % 4, 0);
    for (int i = 0; i < numbered.count(); ++i) {
        EXPECT_EQ(numbered.get(i).gateNumber, i);
        EXPECT_EQ(numbered.get(i).kind, i % 4);
    }
    // Every entry of the world's difficulty (1) known, the others not.
    for (int i = 0; i < numbered.count(); ++i)
        numbered.setStateByNumber(i, i % 4, i % 4 == 1, false);
    GateInfoList byLevel;
    byLevel.copyStatesFrom(numbered);
    int known = 0;
    for (int i = 0; i < byLevel.count(); ++i)
        known += byLevel.get(i).state ? 1 : 0;
    // One entry in four was set: with 8 entries, numbers 1 and 5, giving 2 known levels.
    EXPECT_EQ(known, numbered.count() / 4);

    // Between two numbered lists the gate number decides, not the level.
    GateInfoList again(true);
    again.copyStatesFrom(numbered);
    for (int i = 0; i < again.count(); ++i)
        EXPECT_EQ(again.get(i).state, i % 4 == 1);
}

}  // namespace
}  // namespace quellmoor_test
