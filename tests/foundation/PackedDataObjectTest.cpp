/*
 * Checks the object mode of PackedData, in which the values of a message are gathered into a
 * PackedDataObject, compared with the object of an earlier message, and sent as a change set
 * followed by the changed values. Many tests pass a write and a read lambda to Link, which carries
 * one message and then keeps each side's object as the baseline for the next. The two lambdas must
 * name the same values in the same order. Other tests work on PackedDataObject itself: its free
 * list, its reuse of children, and change sets of copied or adopted records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"

namespace {

using Writer = std::function<void(PackedData&)>;

// Shows a stretch of the stream as text, the lowest bit of each byte first, so a number's low bit
// comes first: the count 3 in eight bits reads "11000000". Nothing checks the range, so from +
// count must stay within the bits written.
std::string bitsOf(const PackedData& data, int from, int count)
{
    std::string text;
    for (int k = from; k < from + count; ++k)
        text += ((data.getData()[k / 8] >> (k % 8)) & 1) ? '1' : '0';
    return text;
}

// One replicated object sent over a link: the writer and the reader each keep
// the object of the last message as the baseline of the next.
struct Link {
    // Selects the form of the change set and is passed to both ends, so writer and reader agree on
    // it. True gives the bisection form, false the list form.
    bool bisection = true;
    // Both baselines are null until the first message, which is therefore coded against nothing.
    // They are separate objects because a message that is sent but not received moves only the
    // writer's baseline on.
    std::unique_ptr<PackedDataObject> writerBase;
    std::unique_ptr<PackedDataObject> readerBase;

    // Records what the writer lambda writes, compares it with writerBase and puts the changes in a
    // new stream. Tests that do not depend on acknowledgements leave both packet numbers at -1.
    PackedData send(const Writer& write, int packet = -1, int acknowledged = -1)
    {
        PackedData data;
        data.setBitPacked(true);
        data.setPacketNumber(packet);
        data.setAcknowledgedPacketNumber(acknowledged);
        data.beginObjectWrite(writerBase.get(), bisection);
        write(data);
        data.endObjectWrite(true);
        // The detached object belongs to the caller from here on. Replacing writerBase destroys
        // the old baseline, so this must come after endObjectWrite, which still needs it for the
        // comparison.
        writerBase.reset(data.detachObject());
        return data;
    }

    // Reads the same stream object that send returned. The reader lambda must ask for every value,
    // changed or not, because a value that was not sent is filled in from readerBase at its
    // position.
    void receive(PackedData& data, const Writer& read)
    {
        // The stream still stands at its end after writing, so reading has to start from the front
        // again.
        data.rewind();
        data.beginObjectRead(readerBase.get(), bisection);
        read(data);
        data.endObjectRead();
        // The object just read holds the complete values, sent ones and baseline ones together,
        // and so can serve as the baseline for the next message.
        readerBase.reset(data.detachObject());
    }
};

class PackedDataObjectTest : public ::testing::Test {
protected:
    // Locals of a test are destroyed before TearDown runs, and a destroyed object hands its
    // children to the shared pool. Emptying the pool here keeps pooled objects from one test out
    // of the counts of the next.
    void TearDown() override { PackedDataObject::freePool(); }
};

// Three values of different kinds at positions 0, 1 and 2. The expected bit strings below depend
// on this order, so adding or moving a field changes them.
struct Sample {
    int32_t number = 0;
    bool flag = false;
    String text;

    void write(PackedData& data) const
    {
        data.writeInt(number);
        data.writeBool(flag);
        data.writeString(text);
    }
    void read(PackedData& data)
    {
        number = data.readInt();
        flag = data.readBool();
        text = data.readString();
    }
};

// The lambdas share one array for sending and receiving, so it is overwritten before the second
// read to show where each value came from.
TEST_F(PackedDataObjectTest, BisectionFormNamesOneChangedPositionOfEight)
{
    Link link;
    int values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto write = [&](PackedData& d) {
        for (int v : values)
            d.writeInt(v);
    };
    auto read = [&](PackedData& d) {
        for (int& v : values)
            v = d.readInt();
    };
    PackedData first = link.send(write);
    link.receive(first, read);

    values[5] = 600;
    PackedData second = link.send(write);
    // One bit is spent on each range, and only a set range is split, its left half first. For
    // position 5 of 8: 0-7 is 1, 0-3 is 0, 4-7 is 1, 4-5 is 1, 4 is 0, 5 is 1, 6-7 is 0, which
    // gives 1011010.
    EXPECT_EQ(bitsOf(second, 0, 7), "1011010");
    // Seven bits of change set, then 17 bits for the value 600. The seven unchanged values add
    // nothing beyond their share of the halvings.
    EXPECT_EQ(second.getBitsWritten(), 7 + 17);

    for (int& v : values)
        v = -1;
    link.receive(second, read);
    EXPECT_EQ(values[5], 600);
    EXPECT_EQ(values[0], 1) << "unchanged values come from the baseline";
    EXPECT_EQ(values[7], 8);
}

TEST_F(PackedDataObjectTest, BisectionFormOfOneChangedBool)
{
    Link link;
    Sample sample{7, false, "mire"};
    PackedData first = link.send([&](PackedData& d) { sample.write(d); });
    Sample received;
    link.receive(first, [&](PackedData& d) { received.read(d); });

    sample.flag = true;
    PackedData second = link.send([&](PackedData& d) { sample.write(d); });
    // With three positions the left half takes the odd one. 0-2 is 1, 0-1 is 1, 0 is 0, 1 is 1, 2
    // is 0, and the sixth bit is the bool itself, so the whole message is change set and value in
    // six bits.
    EXPECT_EQ(bitsOf(second, 0, 6), "110101");
    EXPECT_EQ(second.getBitsWritten(), 6);
    link.receive(second, [&](PackedData& d) { received.read(d); });
    EXPECT_EQ(received.number, 7);
    EXPECT_TRUE(received.flag);
    EXPECT_EQ(received.text, "mire");

    // Nothing changed: one bit 0, every value from the baseline.
    PackedData third = link.send([&](PackedData& d) { sample.write(d); });
    EXPECT_EQ(third.getBitsWritten(), 1);
    EXPECT_EQ(bitsOf(third, 0, 1), "0");
    // Clearing the sample first proves that the values checked below were put there by this read
    // and not by the one before.
    received = Sample();
    link.receive(third, [&](PackedData& d) { received.read(d); });
    EXPECT_EQ(received.number, 7);
    EXPECT_TRUE(received.flag);
    EXPECT_EQ(received.text, "mire");
}

// In the list form a leading 1 says that something changed, then comes the count of positions,
// then one flag for each position, then the changed values.
TEST_F(PackedDataObjectTest, ListFormAndParametersBeyondTheBaseline)
{
    Link link;
    link.bisection = false;
    Sample sample{7, false, "mire"};
    PackedData first = link.send([&](PackedData& d) { sample.write(d); });
    // No baseline: everything but the empty values travels.
    EXPECT_EQ(bitsOf(first, 0, 13), "1"
                                    "1"
                                    "11000000"
                                    "101");
    Sample received;
    link.receive(first, [&](PackedData& d) { received.read(d); });
    EXPECT_EQ(received.text, "mire");

    sample.flag = true;
    PackedData second = link.send([&](PackedData& d) { sample.write(d); });
    // Ten bits say that three positions follow, 010 picks the bool, and the last bit is its new
    // value, 14 bits in total.
    EXPECT_EQ(bitsOf(second, 0, 14), "1"
                                     "1"
                                     "11000000"
                                     "010"
                                     "1");
    EXPECT_EQ(second.getBitsWritten(), 14);
    link.receive(second, [&](PackedData& d) { received.read(d); });
    EXPECT_TRUE(received.flag);

    // A fourth value the baseline lacks is sent even though it is empty.
    PackedData third = link.send([&](PackedData& d) {
        // The sample equals its baseline, so only the added fourth position can be flagged: the
        // count becomes 4 and the flags 0001. Its value follows after these 14 bits.
        sample.write(d);
        d.writeInt(0);
    });
    EXPECT_EQ(bitsOf(third, 0, 14), "1"
                                    "1"
                                    "00100000"
                                    "0001");
    int extra = -1;
    link.receive(third, [&](PackedData& d) {
        received.read(d);
        extra = d.readInt();
    });
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(received.number, 7);

    // The baseline now has four values too, so the same zero is an ordinary unchanged value and
    // the message shrinks to the single 0 bit.
    PackedData quiet = link.send([&](PackedData& d) {
        sample.write(d);
        d.writeInt(0);
    });
    EXPECT_EQ(quiet.getBitsWritten(), 1);
}

// A count of 0 in the list form announces that the real count follows and that the changes are
// given as halvings, not as one flag for each position. The writer takes whichever is shorter.
TEST_F(PackedDataObjectTest, ListFormHalvesAFewChangesAmongManyPositions)
{
    Link link;
    link.bisection = false;
    std::vector<int> values(32, 1);
    auto write = [&](PackedData& d) {
        for (int v : values)
            d.writeInt(v);
    };
    std::vector<int> got(32, 0);
    auto read = [&](PackedData& d) {
        for (int& v : got)
            v = d.readInt();
    };
    PackedData first = link.send(write);
    link.receive(first, read);

    // One change among 32: a 0 count, the count of positions, then the
    // halvings without their first bit, then the value.
    values[5] = 9;
    PackedData one = link.send(write);
    // After the 1 come the count 0 and the count 32, nine bits each. The halvings for position 5
    // then run 0-15 1, 0-7 1, 0-3 0, 4-7 1, 4-5 1, 4 0, 5 1, 6-7 0, 8-15 0, 16-31 0. The bit for
    // the whole range is dropped because it must be 1. That makes 29 bits, where the plain list
    // would take 42 before the value.
    EXPECT_EQ(bitsOf(one, 0, 29), "1"
                                  "100000000"
                                  "100000100"
                                  "1101101000");
    link.receive(one, read);
    EXPECT_EQ(got, values);

    // Changes at every position and at every other one: the plain list is shorter.
    for (int step : {1, 2}) {
        // Both steps set every range down to the pairs, so the halvings would need 62 bits against
        // 32 flags. The count 32 directly after the leading 1 shows that the plain list was taken.
        SCOPED_TRACE(step);
        for (size_t i = 0; i < values.size(); i += size_t(step))
            values[i] += 1;
        PackedData many = link.send(write);
        EXPECT_EQ(bitsOf(many, 0, 10), "1"
                                       "100000100");
        link.receive(many, read);
        EXPECT_EQ(got, values);
    }
}

// The writer compares 40 values with a baseline of 40, while the reader holds one of only 20.
// Position 33, the changed one, lies beyond what the reader knows.
TEST_F(PackedDataObjectTest, HalvedListFormReadsWithABaselineOfAnotherLength)
{
    // The reader lost the message that grew the object: its baseline is
    // shorter than the writer's. The change set says its own length, so the
    // values after the object still read where they were written.
    Link link;
    link.bisection = false;
    auto write = [](int count, int changedAt) {
        return [=](PackedData& d) {
            for (int i = 0; i < count; ++i)
                d.writeInt(i == changedAt ? 77 : 1);
        };
    };
    PackedData shortOne = link.send(write(20, -1));
    link.receive(shortOne, [](PackedData& d) {
        for (int i = 0; i < 20; ++i)
            d.readInt();
    });
    // Dropping the result still moves writerBase on to 40 values, while readerBase stays at the 20
    // of the first message.
    link.send(write(40, -1));  // lost on the way
    // Written by hand instead of through Link, because a plain value has to follow the object in
    // the same stream and show whether the reader stopped at the right bit.
    PackedData data;
    data.setBitPacked(true);
    data.beginObjectWrite(link.writerBase.get(), false);
    write(40, 33)(data);
    data.endObjectWrite(true);
    data.writeInt(-12345);
    // The leading count of 0 confirms that the halved form is the one under test here.
    EXPECT_EQ(bitsOf(data, 0, 10), "1"
                                   "100000000");

    data.rewind();
    data.beginObjectRead(link.readerBase.get(), false);
    int at33 = 0;
    // Only position 33 is kept. The unsent positions from 20 on are in neither the message nor the
    // reader's baseline, so nothing is expected of them.
    for (int i = 0; i < 40; ++i) {
        const int v = data.readInt();
        if (i == 33)
            at33 = v;
    }
    data.endObjectRead();
    EXPECT_EQ(at33, 77);
    // If the reader had sized the change set from its own 20 values, it would have read a
    // different number of bits and this value would come out wrong.
    EXPECT_EQ(data.readInt(), -12345);
    EXPECT_FALSE(data.hasReadError());
}

// A value written with the third argument true is repeated until a packet that carried its latest
// change is acknowledged; one without it is sent only when it differs from the baseline.
TEST_F(PackedDataObjectTest, ResendUntilAcknowledged)
{
    Link link;
    int value = 1;
    int other = 1;
    auto write = [&](PackedData& d) {
        d.writeInt(value, 32, true);
        d.writeInt(other);
    };
    int got = 0;
    auto read = [&](PackedData& d) {
        got = d.readInt();
        d.readInt();
    };
    // Packet 9 sets up the baselines. From then on each packet names the last one the peer has
    // confirmed.
    PackedData start = link.send(write, 9, 8);
    link.receive(start, read);

    value = 5;
    other = 2;
    PackedData m10 = link.send(write, 10, 9);
    // Both values differ from packet 9, so both are sent, and the repeated one is stamped with
    // packet 10.
    EXPECT_TRUE(link.writerBase->hasParmChanged(0));
    EXPECT_TRUE(link.writerBase->hasParmChanged(1));
    link.receive(m10, read);
    EXPECT_EQ(got, 5);

    // Unchanged since 10 but not acknowledged: sent again, the plain value is not.
    for (int packet : {11, 12}) {
        // The stamp stays at 10, the packet in which the value changed, and does not follow each
        // repeat. With 9 acknowledged, 10 is still outstanding, so packets 11 and 12 carry the
        // value again.
        SCOPED_TRACE(packet);
        PackedData m = link.send(write, packet, 9);
        EXPECT_TRUE(link.writerBase->hasParmChanged(0));
        EXPECT_FALSE(link.writerBase->hasParmChanged(1));
        EXPECT_EQ(link.writerBase->getParm(0).stamp, 10);
        link.receive(m, read);
        EXPECT_EQ(got, 5);
    }

    // The acknowledgement of 10 has reached the stamp 10, so nothing is left to repeat and the
    // message is one 0 bit.
    PackedData m13 = link.send(write, 13, 10);
    EXPECT_EQ(link.writerBase->countChangedParms(), 0);
    EXPECT_EQ(m13.getBitsWritten(), 1);
}

// NaN compares unequal to itself, so a value comparison with the baseline reports a change each
// time. The 2.0 beside it shows that an ordinary float settles after the first message.
TEST_F(PackedDataObjectTest, NanIsSentInEveryMessage)
{
    Link link;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PackedData first = link.send([&](PackedData& d) {
        d.writeFloat(nan);
        d.writeFloat(2.0f);
    });
    for (int i = 0; i < 3; ++i) {
        PackedData m = link.send([&](PackedData& d) {
            d.writeFloat(nan);
            d.writeFloat(2.0f);
        });
        EXPECT_TRUE(link.writerBase->hasParmChanged(0));
        EXPECT_FALSE(link.writerBase->hasParmChanged(1));
    }
}

// An optional child takes one position in its parent whether it is present or not. Its content is
// coded against the child in the last message or, if that had none, against the default baseline
// that the caller names.
TEST_F(PackedDataObjectTest, OptionalChildComesAndGoes)
{
    // The caller's default baseline for a child that becomes present.
    Sample defaults{100, true, "default"};
    // Builds a baseline without sending anything: the values are recorded, the object is ended
    // with false, which writes no changes, and then detached. It has to outlive every message that
    // names it.
    PackedData defaultsStream;
    defaultsStream.setBitPacked(true);
    defaultsStream.beginObjectWrite(nullptr, true);
    defaults.write(defaultsStream);
    defaultsStream.endObjectWrite(false);
    std::unique_ptr<PackedDataObject> defaultBase(defaultsStream.detachObject());

    Link link;
    bool present = true;
    Sample child = defaults;
    int counter = 0;
    auto write = [&](PackedData& d) {
        d.writeInt(counter);
        // Begin and end are called even when the child is absent, because the position itself must
        // be recorded. Only the child's values are skipped.
        d.beginOptionalSubObject(present, defaultBase.get());
        if (present)
            child.write(d);
        d.endOptionalSubObjectWrite();
    };
    bool gotPresent = false;
    Sample got;
    int gotCounter = -1;
    auto read = [&](PackedData& d) {
        gotCounter = d.readInt();
        gotPresent = d.readOptionalSubObject(defaultBase.get());
        // Starting from an empty sample means that every field checked later was delivered by this
        // read, from the stream or from a baseline.
        got = Sample();
        if (gotPresent)
            got.read(d);
        d.endOptionalSubObjectRead();
    };

    PackedData first = link.send(write);
    link.receive(first, read);
    ASSERT_TRUE(gotPresent);
    EXPECT_EQ(got.text, "default");

    // Becomes absent: the change set, then one false bit.
    present = false;
    PackedData gone = link.send(write);
    // Two positions, the counter and the child: 0-1 is 1, the counter is 0, the child is 1. The
    // fourth bit says that the child is absent, and nothing follows it.
    EXPECT_EQ(bitsOf(gone, 0, 3), "101");
    EXPECT_EQ(bitsOf(gone, 3, 1), "0");
    EXPECT_EQ(gone.getBitsWritten(), 4);
    link.receive(gone, read);
    EXPECT_FALSE(gotPresent);

    // Present again with the default's values: only the present bit and an empty change set.
    present = true;
    PackedData back = link.send(write);
    // The last message had no child, so the default baseline is used. After the same three bits as
    // before, 1 says present and 0 says that no value differs from the default.
    EXPECT_EQ(bitsOf(back, 3, 2), "10");
    EXPECT_EQ(back.getBitsWritten(), 5);
    link.receive(back, read);
    ASSERT_TRUE(gotPresent);
    EXPECT_EQ(got.number, 100);
    EXPECT_EQ(got.text, "default");

    // Present in both: the child is coded against the last child.
    child.text = "changed";
    counter = 3;
    PackedData edit = link.send(write);
    link.receive(edit, read);
    EXPECT_EQ(gotCounter, 3);
    EXPECT_EQ(got.text, "changed");
    EXPECT_EQ(got.number, 100);
}

// Sent as a child object. The id goes with beginSubObject and is not a value inside the child,
// which holds x and the optional item.
struct Entity {
    int32_t id = 0;
    float x = 0.0f;
    bool hasItem = false;
    String item;
};

struct World {
    int32_t tick = 0;
    std::vector<Entity> entities;

    // The count goes before the children so that the reader knows how many to ask for. Optional
    // item and entity must be closed in reverse order of opening, or later values would be
    // recorded in the wrong object.
    void write(PackedData& d) const
    {
        d.writeInt(tick);
        d.writeCount(uint32_t(entities.size()));
        for (const Entity& e : entities) {
            d.beginSubObject(e.id);
            d.writeFloat(e.x);
            d.beginOptionalSubObject(e.hasItem);
            if (e.hasItem)
                d.writeString(e.item);
            d.endOptionalSubObjectWrite();
            d.endSubObjectWrite();
        }
    }
    void read(PackedData& d)
    {
        tick = d.readInt();
        uint32_t count = d.readCount();
        entities.clear();
        // The limit of 100 keeps a wrongly read count from driving a very long loop. A world with
        // more entities than that would not compare equal after reading.
        for (uint32_t i = 0; i < count && i < 100; ++i) {
            Entity e;
            e.id = d.readSubObjectId();
            e.x = d.readFloat();
            e.hasItem = d.readOptionalSubObject();
            if (e.hasItem)
                e.item = d.readString();
            d.endOptionalSubObjectRead();
            d.endSubObjectRead();
            entities.push_back(e);
        }
    }
    // Floats are compared exactly, which holds because x is sent unrounded and no world here uses
    // NaN. The item is compared even when hasItem is false, so an entity without an item must keep
    // the string empty, as the reader leaves it.
    bool operator==(const World& o) const
    {
        if (tick != o.tick || entities.size() != o.entities.size())
            return false;
        for (size_t i = 0; i < entities.size(); ++i) {
            const Entity& a = entities[i];
            const Entity& b = o.entities[i];
            if (a.id != b.id || a.x != b.x || a.hasItem != b.hasItem || a.item != b.item)
                return false;
        }
        return true;
    }
};

// Each step is a complete world, and the mirror must equal it after the message, so one wrongly
// paired baseline shows up at the step where it occurs.
TEST_F(PackedDataObjectTest, NestedChildrenFollowTheWriterOverManyMessages)
{
    for (bool bisection : {true, false}) {
        SCOPED_TRACE(bisection ? "bisection" : "list");
        Link link;
        link.bisection = bisection;
        World world;
        World mirror;
        std::vector<World> steps;
        // The starting entities include an id of 0, a negative id, a zero float, and an item that
        // is present but empty, which must not turn into an absent one.
        world.entities = {{0, 1.0f, false, ""}, {-4, 0.0f, true, "sword"}, {9, 2.5f, true, ""}};
        steps.push_back(world);
        world.tick = 1;
        steps.push_back(world);
        world.entities[1].item = "axe";
        world.entities[0].hasItem = true;
        world.entities[0].item = "rope";
        steps.push_back(world);
        world.entities[2].id = 10;
        world.entities[2].x = -3.25f;
        steps.push_back(world);
        // The bisection form needs the same number of values in every message.
        if (!bisection) {
            world.entities.push_back({11, 4.0f, false, ""});
            steps.push_back(world);
            // Removing the first entity moves the others forward one position, so each is now
            // compared with the baseline of a different entity and still has to arrive whole.
            world.entities.erase(world.entities.begin());
            steps.push_back(world);
        }
        // The last world is added twice, so the final message has nothing to report and must be
        // smaller than the one before it.
        steps.push_back(world);

        size_t previousBits = 1u << 30;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            PackedData m = link.send([&](PackedData& d) { steps[i].write(d); });
            link.receive(m, [&](PackedData& d) { mirror.read(d); });
            EXPECT_TRUE(mirror == steps[i]);
            EXPECT_FALSE(m.hasReadError());
            if (i == steps.size() - 1) {
                EXPECT_LT(size_t(m.getBitsWritten()), previousBits) << "a repeat costs less";
            }
            previousBits = size_t(m.getBitsWritten());
        }
    }
}

// With the header as a child, the child with id 2 is at position 1 and is child number 1. With the
// header as an integer it is still at position 1 but is child number 0. Pairing by child number
// would compare it with the header's object.
TEST_F(PackedDataObjectTest, ChildrenKeepTheirBaselinesWhenEarlierValuesChangeKind)
{
    // A value that is a child in one message and a plain integer in the next
    // moves every later child to another place among the children; each must
    // still be coded against the child recorded at its own position.
    for (bool bisection : {true, false}) {
        SCOPED_TRACE(bisection ? "bisection" : "list");
        Link link;
        link.bisection = bisection;
        bool headerIsChild = true;
        auto write = [&](PackedData& d) {
            if (headerIsChild) {
                d.beginSubObject(7);
                d.endSubObjectWrite();
            } else {
                d.writeInt(0);
            }
            d.beginSubObject(2);
            d.writeInt(17);
            d.endSubObjectWrite();
            d.beginOptionalSubObject(true);
            d.writeString("lamp");
            d.writeBool(true);
            d.endOptionalSubObjectWrite();
        };
        int32_t id = 0;
        int32_t inner = 0;
        bool present = false;
        String text;
        bool flag = false;
        auto read = [&](PackedData& d) {
            if (headerIsChild) {
                d.readSubObjectId();
                d.endSubObjectRead();
            } else {
                d.readInt();
            }
            id = d.readSubObjectId();
            inner = d.readInt();
            d.endSubObjectRead();
            present = d.readOptionalSubObject();
            text = d.readString();
            flag = d.readBool();
            d.endOptionalSubObjectRead();
        };

        // Nothing but the header differs between the two messages, so the second read gets 17,
        // "lamp" and the flag through the baselines of the right children.
        for (bool header : {true, false}) {
            SCOPED_TRACE(header ? "header child" : "header integer");
            headerIsChild = header;
            PackedData m = link.send(write);
            link.receive(m, read);
            EXPECT_FALSE(m.hasReadError());
            EXPECT_EQ(id, 2);
            EXPECT_EQ(inner, 17);
            EXPECT_TRUE(present);
            EXPECT_EQ(text, "lamp");
            EXPECT_TRUE(flag);
        }
    }
}

TEST_F(PackedDataObjectTest, ChildWithIdZeroStillCarriesItsValues)
{
    // Without a baseline an id of 0 alone would leave the child's values behind.
    Link link;
    PackedData m = link.send([](PackedData& d) {
        d.beginSubObject(0);
        d.writeInt(55);
        d.endSubObjectWrite();
    });
    int32_t id = -1;
    int value = 0;
    link.receive(m, [&](PackedData& d) {
        id = d.readSubObjectId();
        value = d.readInt();
        d.endSubObjectRead();
    });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(value, 55);
}

// Sends each kind of value three times: empty, filled and partly changed. The widths passed to the
// read calls must match those of the write calls, as with the 6 of the narrow integer.
TEST_F(PackedDataObjectTest, EveryValueFormRoundTrips)
{
    Link link;
    link.bisection = false;
    struct Values {
        int8_t byte = 0;
        uint32_t unsignedValue = 0;
        int32_t narrow = 0;
        double real = 0.0;
        uint32_t count = 0;
        Array<int> ints;
        Array<String> strings;
        BitArray bits;
    } v, got;
    auto write = [&](PackedData& d) {
        d.writeByte(v.byte);
        d.writeUInt(v.unsignedValue);
        d.writeInt(v.narrow, 6);
        d.writeDouble(v.real);
        d.writeCount(v.count);
        d.writeIntArray(v.ints);
        d.writeStringArray(v.strings);
        d.writeBoolArray(v.bits);
    };
    auto read = [&](PackedData& d) {
        got.byte = d.readByte();
        got.unsignedValue = d.readUInt();
        got.narrow = d.readInt(6);
        got.real = d.readDouble();
        got.count = d.readCount();
        d.readIntArray(got.ints);
        d.readStringArray(got.strings);
        d.readBoolArray(got.bits, true);
    };
    // Compares field by field what the last read produced with what was sent.
    auto same = [&]() {
        return got.byte == v.byte && got.unsignedValue == v.unsignedValue && got.narrow == v.narrow &&
               got.real == v.real && got.count == v.count && got.ints == v.ints && got.strings == v.strings &&
               got.bits == v.bits;
    };

    PackedData empty = link.send(write);
    EXPECT_EQ(empty.getBitsWritten(), 1) << "an object of empty values needs no change set";
    link.receive(empty, read);
    EXPECT_TRUE(same());

    // The values probe the edges of each form: 4000000000 is beyond a signed 32-bit integer, -20
    // needs the sign within six bits, whose range is -32 to 31, and 300 does not fit in the eight
    // bits that small counts take.
    v = {-3, 4000000000u, -20, 0.125, 300, {1, -2, 70000}, {"x", "yz"}, BitArray(5, true)};
    PackedData full = link.send(write);
    link.receive(full, read);
    EXPECT_TRUE(same());

    v.ints[1] = 8;
    v.bits.set(2, false);
    PackedData some = link.send(write);
    // An array is one value as far as the change set goes. Changing one element of ints and one
    // bit of bits marks two positions, and each array is then sent as a unit.
    EXPECT_EQ(link.writerBase->countChangedParms(), 2);
    // Emptied so that the six unchanged values have to come from the reader's baseline.
    got = {};
    link.receive(some, read);
    EXPECT_TRUE(same());
}

// Read into a string kept between messages: an empty first value (no change
// set at all), a change, a value the baseline holds and a shorter one each
// replace whatever the string held.
TEST_F(PackedDataObjectTest, AStringReadIntoAKeptOneIsWhatWasSent)
{
    Link link;
    String sent;
    String kept;
    for (const char* text : {"", "Models/Characters/hero.mdl", "Models/Characters/hero.mdl", "b"}) {
        sent = text;
        PackedData data = link.send([&](PackedData& d) { d.writeString(sent); });
        // The leftover is longer than each text sent, so a read that replaced only the front, or
        // left the string alone when nothing was sent, would fail the comparison.
        kept = "a longer text left over from an earlier read";
        link.receive(data, [&](PackedData& d) { d.readString(kept); });
        EXPECT_EQ(kept, sent);
        EXPECT_FALSE(data.hasReadError());
    }
}

// While object mode is on, writes are held back in the object until endObjectWrite. Bypass lets a
// value go directly to the stream, so a header can be written once it is known whether there are
// changes, and still come first.
TEST_F(PackedDataObjectTest, HeaderWrittenWithBypassPrecedesTheChanges)
{
    PackedData data;
    data.setBitPacked(true);
    data.beginObjectWrite(nullptr, true);
    data.writeInt(5);
    // The answer is available before the object is ended, which lets a sender decide whether to
    // write a header at all.
    ASSERT_TRUE(data.hasObjectChanges());
    data.setBypassObject(true);
    // 1234 fits the signed 12-bit range of -2048 to 2047. The 5 recorded earlier is not yet in the
    // stream, so this becomes its first value.
    data.writeInt(1234, 12);
    data.setBypassObject(false);
    data.endObjectWrite(true);
    std::unique_ptr<PackedDataObject> kept(data.detachObject());

    data.rewind();
    // The header was written outside the object, so it is read before beginObjectRead and with the
    // same width.
    EXPECT_EQ(data.readInt(12), 1234);
    data.beginObjectRead(nullptr, true);
    EXPECT_EQ(data.readInt(), 5);
    data.endObjectRead();
    std::unique_ptr<PackedDataObject> read(data.detachObject());

    // Against an equal baseline nothing changed.
    PackedData again;
    again.setBitPacked(true);
    again.beginObjectWrite(kept.get(), true);
    again.writeInt(5);
    EXPECT_FALSE(again.hasObjectChanges());
    // Ending with false writes not even the 0 bit for an unchanged object, so the stream stays
    // empty.
    again.endObjectWrite(false);
    EXPECT_EQ(again.size(), 0);
}

// Object mode needs a bit-packed stream. Without it the begin and end calls have no effect, the
// integer goes straight out as four bytes, and there is no object to detach.
TEST_F(PackedDataObjectTest, PlainStreamsIgnoreObjectMode)
{
    PackedData data;
    data.beginObjectWrite(nullptr, true);
    EXPECT_FALSE(data.isObjectMode());
    data.writeInt(3);
    data.endObjectWrite(true);
    EXPECT_EQ(data.size(), 4);
    EXPECT_EQ(data.detachObject(), nullptr);
}

// The first object released is the first handed out again. An object is emptied when it is
// released but keeps its storage, which is why both pooled objects count towards pooledBytes.
TEST_F(PackedDataObjectTest, FreeListReusesChildrenWithTheirStorageFirstInFirstOut)
{
    PackedDataObject::freePool();
    PackedDataObject* a = PackedDataObject::allocate();
    PackedDataObject* b = PackedDataObject::allocate();
    // An item's record: more than a handful of values.
    for (int i = 0; i < 40; ++i)
        a->addInt(uint32_t(i), 32, true, false);
    b->addBool(true, false);
    const size_t grown = a->storageBytes();
    PackedDataObject::release(a);
    PackedDataObject::release(b);
    EXPECT_EQ(PackedDataObject::pooledCount(), 2);
    EXPECT_EQ(PackedDataObject::pooledBytes(), grown + b->storageBytes());
    PackedDataObject* first = PackedDataObject::allocate();
    // The pointer is compared to prove that it is the same object and not a new one that happens
    // to be empty.
    EXPECT_EQ(first, a);
    EXPECT_EQ(first->parmCount(), 0) << "released objects are reset";
    EXPECT_EQ(first->storageBytes(), grown) << "a pooled child keeps the room its values took";
    for (int i = 0; i < 40; ++i)
        first->addInt(uint32_t(i), 32, true, false);
    EXPECT_EQ(first->storageBytes(), grown) << "the same record again needs no more room";
    // Taking the second object empties the pool. Both now belong to the test again and are deleted
    // directly.
    EXPECT_EQ(PackedDataObject::allocate(), b);
    EXPECT_EQ(PackedDataObject::pooledBytes(), 0u);
    delete a;
    delete b;

    PackedDataObject::freePool();
    EXPECT_EQ(PackedDataObject::pooledCount(), 0);
    EXPECT_EQ(PackedDataObject::pooledBytes(), 0u);
}

// reset sets children aside inside the parent, and the next record takes them back in order. The
// pool is involved only when a record needs more children than the parent has set aside, or when
// the parent itself goes.
TEST_F(PackedDataObjectTest, ARecordWrittenAgainTakesTheChildrenOfTheLastInPlace)
{
    PackedDataObject::freePool();
    // Adds two children, one with an id and a given number of integers, the other optional with
    // one bool. Each is closed before the next is added, since the next would otherwise belong to
    // the child still open.
    const auto record = [](PackedDataObject& parent, int values) {
        PackedDataObject* item = parent.addChildWithId(1);
        for (int i = 0; i < values; ++i)
            item->addInt(uint32_t(i), 32, true, false);
        parent.closeInnermostChild();
        parent.addOptionalChild(true, nullptr)->addBool(true, false);
        parent.closeInnermostChild();
    };
    auto parent = std::make_unique<PackedDataObject>();
    record(*parent, 30);
    PackedDataObject* item = parent->getChild(0);
    PackedDataObject* flag = parent->getChild(1);
    const size_t itemBytes = item->storageBytes();
    // The item and flag pointers stay usable after this call because the parent still owns both
    // objects.
    parent->reset();
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_EQ(PackedDataObject::pooledCount(), 0) << "a reset object keeps its children for the next record";
    record(*parent, 30);
    EXPECT_EQ(parent->getChild(0), item) << "each place takes the child it had";
    EXPECT_EQ(parent->getChild(1), flag);
    EXPECT_EQ(item->storageBytes(), itemBytes) << "and with it the room its values took";
    EXPECT_EQ(item->parmCount(), 30);
    EXPECT_EQ(flag->parmCount(), 1) << "each child holds only what was recorded again";

    // A shorter record leaves the rest spare; a longer one takes more from the pool.
    parent->reset();
    // An absent optional child takes a position but no child object, so the count below is 2 and
    // not 3, and the item still finds its old object at child number 0.
    parent->addOptionalChild(false, nullptr);
    parent->closeInnermostChild();
    record(*parent, 2);
    EXPECT_EQ(parent->childCount(), 2);
    EXPECT_EQ(parent->getChild(0), item);
    parent->reset();
    // Two records need four children. The first two are those the parent had, and the other two
    // are obtained in addition.
    record(*parent, 1);
    record(*parent, 1);
    EXPECT_EQ(parent->childCount(), 4);
    EXPECT_EQ(parent->getChild(0), item);
    EXPECT_EQ(parent->getChild(1), flag);

    // Released or destroyed, an object gives every child back to the pool.
    parent.reset();
    // All four children return to the pool, while the parent, held by a unique_ptr, is destroyed.
    EXPECT_EQ(PackedDataObject::pooledCount(), 4);
    // Four are pooled. Allocating takes one, its record takes two more, and one stays behind. The
    // release returns three, which makes four again.
    PackedDataObject* pooled = PackedDataObject::allocate();
    record(*pooled, 1);
    PackedDataObject::release(pooled);
    EXPECT_EQ(PackedDataObject::pooledCount(), 4) << "the released object and the two children it took";
    PackedDataObject::freePool();
}

// Two limits apply on release: an object whose storage exceeds maxPooledObjectBytes is destroyed,
// and so is one that would take the total beyond maxPooledBytes.
TEST_F(PackedDataObjectTest, FreeListBoundsTheBytesItHolds)
{
    PackedDataObject::freePool();
    // Adds integers until the storage reaches the given size. Storage can grow in steps, so the
    // result may be larger than asked for.
    const auto objectOf = [](size_t bytes) {
        PackedDataObject* object = PackedDataObject::allocate();
        while (object->storageBytes() < bytes)
            object->addInt(1, 32, true, false);
        return object;
    };
    // Too large a child alone is destroyed.
    PackedDataObject::release(objectOf(PackedDataObject::maxPooledObjectBytes + 1));
    EXPECT_EQ(PackedDataObject::pooledCount(), 0);
    EXPECT_EQ(PackedDataObject::pooledBytes(), 0u);

    // Children up to the bound of one are kept until the pool's bound is reached.
    const size_t each = PackedDataObject::maxPooledObjectBytes / 2;
    std::vector<PackedDataObject*> made;
    // Makes at least twice as many bytes as the pool may hold, so some of the objects must be
    // refused.
    for (size_t total = 0; total <= 2 * PackedDataObject::maxPooledBytes; total += each)
        made.push_back(objectOf(each));
    // Some of these objects are destroyed by the release, so the pointers must not be followed
    // afterwards. Only the size of the vector is used.
    for (PackedDataObject* object : made)
        PackedDataObject::release(object);
    EXPECT_LE(PackedDataObject::pooledBytes(), PackedDataObject::maxPooledBytes);
    // An object is turned away only when it does not fit, and none is larger than
    // maxPooledObjectBytes, so the room left over is less than that.
    EXPECT_GT(PackedDataObject::pooledBytes(),
              PackedDataObject::maxPooledBytes - PackedDataObject::maxPooledObjectBytes);
    EXPECT_LT(PackedDataObject::pooledCount(), int(made.size()));
    size_t counted = 0;
    // The count is taken before the loop because each allocate lowers it. Adding up the storage of
    // the objects handed out checks the pool's own total against what it really held.
    const int pooled = PackedDataObject::pooledCount();
    for (int i = 0; i < pooled; ++i) {
        PackedDataObject* object = PackedDataObject::allocate();
        counted += object->storageBytes();
        delete object;
    }
    EXPECT_EQ(PackedDataObject::pooledBytes(), 0u);
    EXPECT_GT(counted, PackedDataObject::maxPooledBytes - PackedDataObject::maxPooledObjectBytes);
}

// Writing the values directly and copying a record of them with writeObjectRecord must give the
// same bits. Nothing is read back here, so the number of positions may change from round to round
// even in the bisection form.
TEST_F(PackedDataObjectTest, ACopiedRecordWritesWhatItsWritersWould)
{
    // Every kind of value, a child with an id and optional children, one of
    // them against a default baseline the writer names; or the values and
    // empty slots alone, a record with no child object.
    PackedDataObject slotDefault;
    slotDefault.addInt(5, 32, true, false);
    // Returns the writer for one round. slotDefault is captured by reference and must outlive the
    // writers, while round and children are copied so that the lambda can be kept and called
    // later.
    auto writer = [&](int round, bool children) {
        return [&slotDefault, round, children](PackedData& d) {
            d.writeInt(round * 3, 32, true);
            d.writeFloat(1.5f * float(round % 2));
            d.writeDouble(0.25);
            d.writeBool(round > 1);
            d.writeString(round > 2 ? "late" : "early");
            d.writeIntArray(Array<int>(size_t(round), 7), true);
            d.writeStringArray(Array<String>{"a", String(round > 1 ? "b" : "c")});
            d.writeBoolArray(BitArray(round + 1, true));
            if (children) {
                // The id changes from 4 to 9 at round 3, so the child is then compared with a
                // baseline that carries another id.
                d.beginSubObject(round > 2 ? 9 : 4);
                d.writeInt(round, 8);
                d.endSubObjectWrite();
                d.beginOptionalSubObject(round % 2 == 1, &slotDefault);
                // The child is present in odd rounds. In round 1 its value is 5, equal to
                // slotDefault, and in round 3 it is 6, so both an empty and a real difference from
                // the default occur.
                if (round % 2 == 1)
                    d.writeInt(5 + round / 3, 32);
                d.endOptionalSubObjectWrite();
                d.beginOptionalSubObject(true);
                d.writeBool(round == 2, true);
                d.endOptionalSubObjectWrite();
            }
            // Runs of empty slots, one longer than any single block of them.
            d.writeAbsentSubObjects(round % 2 == 0 ? 3 : 70);
            if (children) {
                d.beginOptionalSubObject(round > 3);
                if (round > 3)
                    d.writeInt(round, 8);
                d.endOptionalSubObjectWrite();
            }
            d.writeInt(round + 40, 16);
        };
    };
    // The record copied into an empty object, and after values of its own
    // (its values then follow those in each list).
    struct Case {
        bool children;
        bool lead;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        const bool lead = c.lead;
        auto leadThen = [&](int round) {
            return [lead, write = writer(round, c.children)](PackedData& d) {
                if (lead) {
                    d.writeInt(11, 32, true);
                    d.writeBool(true);
                    d.writeString("first");
                }
                write(d);
            };
        };
        // The writers' own objects and the copies' kept objects each serve as
        // the next baseline of their side; the bits must agree every time.
        Link direct;
        std::unique_ptr<PackedDataObject> copyBase;
        for (int round = 0; round < 5; ++round) {
            // Acknowledgements run two rounds behind, so values marked for repetition are due
            // again even when they have not changed since the last message.
            const int acknowledged = round - 2;
            PackedData expected = direct.send(leadThen(round), round, acknowledged);

            // The source is recorded without a baseline or packet numbers and writes nothing.
            // Comparing and stamping are left to the stream that receives the copy.
            PackedData source;
            source.setBitPacked(true);
            source.beginObjectWrite(nullptr, false);
            writer(round, c.children)(source);
            source.endObjectWrite(false);
            PackedData copied;
            copied.setBitPacked(true);
            copied.setPacketNumber(round);
            copied.setAcknowledgedPacketNumber(acknowledged);
            copied.beginObjectWrite(copyBase.get(), true);
            // These must be the same three values as in leadThen. They shift every copied value to
            // a later position.
            if (lead) {
                copied.writeInt(11, 32, true);
                copied.writeBool(true);
                copied.writeString("first");
            }
            copied.writeObjectRecord(*source.getObject());
            copied.endObjectWrite(true);
            copyBase.reset(copied.detachObject());

            const std::string where = "children " + std::to_string(c.children) + " lead " + std::to_string(lead) +
                                      " round " + std::to_string(round);
            // Must hold before the next check, which reads the same number of bits from both
            // streams.
            ASSERT_EQ(copied.getBitsWritten(), expected.getBitsWritten()) << where;
            EXPECT_EQ(bitsOf(copied, 0, copied.getBitsWritten()), bitsOf(expected, 0, expected.getBitsWritten()))
                << where;
        }
    }
}

// The change sets and stamps of two objects and of their children, alike.
static void expectSameChanges(const PackedDataObject& a, const PackedDataObject& b, const std::string& where)
{
    ASSERT_EQ(a.parmCount(), b.parmCount()) << where;
    ASSERT_EQ(a.childCount(), b.childCount()) << where;
    EXPECT_TRUE(a.getChangeSet() == b.getChangeSet()) << where;
    for (int i = 0; i < a.parmCount(); ++i)
        EXPECT_EQ(a.getParm(i).stamp, b.getParm(i).stamp) << where << " parameter " << i;
    for (int i = 0; i < a.childCount(); ++i)
        expectSameChanges(*a.getChild(i), *b.getChild(i), where + " child " + std::to_string(i));
}

// Adopting spares a second peer the comparison when it holds the same values as the first. The
// stamps still have to be in its own packet numbers, which is why the result is compared with a
// third peer that uses the same numbers but computes for itself.
TEST_F(PackedDataObjectTest, AdoptedChangesAreTheOnesOwnBaselineGives)
{
    // Values that change, come and go, and are sent again until acknowledged.
    PackedDataObject slotDefault;
    slotDefault.addInt(5, 32, true, false);
    auto write = [&slotDefault](PackedData& d, int round) {
        d.writeInt(round / 2, 32, true);
        d.writeBool(round % 3 == 0, true);
        d.writeString(round > 2 ? "late" : "early", true);
        d.writeIntArray(Array<int>(size_t(round), 7), true);
        d.beginSubObject(round > 2 ? 9 : 4);
        d.writeInt(round, 8, true);
        d.endSubObjectWrite();
        d.beginOptionalSubObject(round % 2 == 1, &slotDefault);
        if (round % 2 == 1)
            d.writeInt(5 + round / 3, 32, true);
        d.endOptionalSubObjectWrite();
    };
    // One peer computes its changes; a second, holding the same values under
    // other packet numbers, takes them; a third computes its own to compare.
    std::unique_ptr<PackedDataObject> bases[3];
    for (int round = 0; round < 6; ++round) {
        PackedData source;
        source.setBitPacked(true);
        source.beginObjectWrite(nullptr, false);
        write(source, round);
        source.endObjectWrite(false);
        PackedData copies[3];
        for (int peer = 0; peer < 3; ++peer) {
            // The first peer counts packets from 0, the others from 100. Copying the stamps over
            // as they are would therefore be noticed.
            const int packet = round + (peer == 0 ? 0 : 100);
            copies[peer].setBitPacked(true);
            copies[peer].setPacketNumber(packet);
            copies[peer].setAcknowledgedPacketNumber(packet - 1);
            copies[peer].beginObjectWrite(bases[peer].get(), false);
            copies[peer].writeObjectRecord(*source.getObject());
        }
        // Called for its effect: it computes the change set that the next line adopts. The second
        // peer must not be asked, since that would compute its changes and leave nothing to test.
        copies[0].hasObjectChanges();
        ASSERT_TRUE(copies[1].getObject()->adoptChangesOf(*copies[0].getObject())) << "round " << round;
        copies[2].hasObjectChanges();
        expectSameChanges(*copies[1].getObject(), *copies[2].getObject(), "round " + std::to_string(round));
        for (int peer = 0; peer < 3; ++peer) {
            // Nothing is sent, but the objects, with their stamps, become the baselines for the
            // next round.
            copies[peer].endObjectWrite(false);
            bases[peer].reset(copies[peer].detachObject());
        }
    }

    // An object of another shape is refused and keeps no change set.
    PackedDataObject longer;
    longer.addInt(1, 32, true, true);
    longer.addInt(2, 32, true, true);
    PackedDataObject shorter;
    shorter.addInt(1, 32, true, true);
    // Computed first, so that the refusal below comes from the different number of parameters and
    // not from a lacking change set.
    shorter.computeChanges();
    EXPECT_FALSE(longer.adoptChangesOf(shorter));
    EXPECT_EQ(longer.getChangeSet().size(), 0);
}

// In each case the error is raised by beginObjectRead, the change set is left empty, and reading
// values afterwards yields 0. A caller may therefore run its whole read function and check
// hasReadError at the end.
TEST_F(PackedDataObjectTest, GarbledChangeSetsFailCleanly)
{
    // A baseline of no parameters read in the bisection form: a set bit has nowhere to go.
    Link link;
    PackedData none = link.send([](PackedData&) {});
    EXPECT_EQ(none.getBitsWritten(), 1);
    link.receive(none, [](PackedData&) {});
    ASSERT_EQ(link.readerBase->parmCount(), 0);

    PackedData garbled;
    garbled.setBitPacked(true);
    garbled.writeBits(1, 32);  // one set bit, then zeros: no read runs off the end
    garbled.rewind();
    garbled.beginObjectRead(link.readerBase.get(), true);
    EXPECT_TRUE(garbled.hasReadError());
    EXPECT_EQ(garbled.getObject()->getChangeSet().size(), 0);
    EXPECT_EQ(garbled.readInt(), 0);
    garbled.endObjectRead();

    // A list-form change set claiming more positions than the stream holds.
    PackedData list;
    list.setBitPacked(true);
    list.writeBool(true);
    // The count promises a million flags, but only eight bits follow. It has to be compared with
    // what the stream holds before positions are set aside for it.
    list.writeCount(1000000);
    list.writeBits(0xFF, 8);
    list.rewind();
    list.beginObjectRead(nullptr, false);
    EXPECT_TRUE(list.hasReadError());
    EXPECT_EQ(list.getObject()->getChangeSet().size(), 0);
    EXPECT_EQ(list.readInt(), 0);
    list.endObjectRead();

    // The halved list form with no positions, or more than it may cover.
    for (uint32_t count : {0u, uint32_t(PackedDataObject::maxHalvedPositions) + 1u}) {
        SCOPED_TRACE(count);
        PackedData halved;
        halved.setBitPacked(true);
        halved.writeBool(true);
        halved.writeCount(0);
        // The first count of 0 selects the halved form, and this second one is the count of
        // positions that is out of range, either 0 or one above the limit.
        halved.writeCount(count);
        halved.writeBits(0xFFFFFFFFu, 32);
        halved.rewind();
        halved.beginObjectRead(nullptr, false);
        EXPECT_TRUE(halved.hasReadError());
        EXPECT_EQ(halved.getObject()->getChangeSet().size(), 0);
        halved.endObjectRead();
    }
}

TEST_F(PackedDataObjectTest, AbsentRunsWriteWhatSingleAbsentChildrenWrite)
{
    // A run of absent children written at once against the same children
    // written one by one, in each place a writer may stand: the object, a
    // present child, an absent child (whose contents are dropped) and a plain
    // stream. A value after the run shows which object the stream is in.
    // Out of object mode a bit-packed run goes as clear bits, from an odd
    // bit, across words, and back at the start of a written stream (a write
    // inside the stream).
    enum class Where { Object, PresentChild, AbsentChild, Plain, Packed, PackedInside };
    struct Case {
        Where where;
        int count;
    };
    const Case cases[] = {{Where::Object, 0},       {Where::Object, 1},      {Where::Object, 40},
                          {Where::PresentChild, 7}, {Where::AbsentChild, 3}, {Where::Plain, 5},
                          {Where::Packed, 1},       {Where::Packed, 32},     {Where::Packed, 70},
                          {Where::PackedInside, 40}};
    for (const Case& c : cases) {
        // The trace number combines place and count: 470 is a run of 70 in the Packed case, whose
        // enum value is 4.
        SCOPED_TRACE(int(c.where) * 100 + c.count);
        int after = 1;
        // Builds the same message in two ways, with one call for the whole run or with one begin
        // and end for each absent child. The second integer is written after the nested child is
        // closed, and so belongs to the outer object.
        auto writer = [&](bool atOnce) {
            return [&, atOnce](PackedData& d) {
                const bool nested = c.where == Where::PresentChild || c.where == Where::AbsentChild;
                if (nested)
                    d.beginOptionalSubObject(c.where == Where::PresentChild);
                if (atOnce) {
                    d.writeAbsentSubObjects(c.count);
                } else {
                    for (int i = 0; i < c.count; ++i) {
                        d.beginOptionalSubObject(false);
                        d.endOptionalSubObjectWrite();
                    }
                }
                d.writeInt(after);
                if (nested)
                    d.endOptionalSubObjectWrite();
                d.writeInt(after * 2);
            };
        };
        if (c.where == Where::Packed || c.where == Where::PackedInside) {
            PackedData one, other;
            for (PackedData* d : {&one, &other}) {
                d->setBitPacked(true);
                // Set bits where the run goes: a write inside the stream ORs in.
                if (c.where == Where::PackedInside) {
                    for (int i = 0; i < 4; ++i)
                        d->writeInt(-1);
                    d->rewind();
                }
                // One bit ahead of the run makes it begin at bit 1. A run of 32 then ends at bit
                // 32, just inside the second 32-bit word, and a run of 70 reaches into the third.
                d->writeBool(true);
            }
            writer(true)(one);
            writer(false)(other);
            ASSERT_EQ(one.getBitsWritten(), other.getBitsWritten());
            ASSERT_EQ(one.size(), other.size());
            // Compares whole buffers, including bits behind the run, so in the PackedInside case
            // stray changes to the old content would show as well.
            EXPECT_EQ(std::memcmp(one.getData(), other.getData(), size_t(one.size())), 0);
            continue;
        }
        if (c.where == Where::Plain) {
            PackedData one, other;
            writer(true)(one);
            writer(false)(other);
            ASSERT_EQ(one.size(), other.size());
            EXPECT_EQ(std::memcmp(one.getData(), other.getData(), size_t(one.size())), 0);
            continue;
        }
        Link atOnce, oneByOne;
        for (int packet = 0; packet < 3; ++packet) {
            // The value goes 1, 5, 1, so the messages after the first contain a real change
            // located behind the run.
            after = packet == 1 ? 5 : 1;
            PackedData a = atOnce.send(writer(true), packet, packet - 1);
            PackedData b = oneByOne.send(writer(false), packet, packet - 1);
            ASSERT_EQ(a.getBitsWritten(), b.getBitsWritten());
            EXPECT_EQ(bitsOf(a, 0, a.getBitsWritten()), bitsOf(b, 0, b.getBitsWritten()));
            EXPECT_EQ(atOnce.writerBase->parmCount(), oneByOne.writerBase->parmCount());
        }
    }
}

TEST_F(PackedDataObjectTest, ChangesAgainstAKeptObjectAreWhatComputeChangesFinds)
{
    // hasChangesAgainst lets a sender skip the change set of an object it
    // tells unchanged, so its answer must be computeChanges's, for each peer
    // acknowledgement: slots that hold children or not, children whose values
    // change or wait for their acknowledgement, and a child with an id.
    PackedDataObject slotDefault;
    slotDefault.addInt(0, 32, true, false);
    using RoundWriter = std::function<void(PackedData&, int)>;
    // Six optional slots. A bit in the mask makes its slot present, slot 2 holds the given value,
    // and the others hold ten times their number: 0b010101 gives slots 0, 2 and 4 the values 0, 20
    // and 40. Slot 0 thereby equals slotDefault.
    const auto slots = [&slotDefault](PackedData& d, int presentMask, int value) {
        for (int slot = 0; slot < 6; ++slot) {
            const bool present = (presentMask >> slot) & 1;
            d.beginOptionalSubObject(present, &slotDefault);
            if (present)
                d.writeInt(slot == 2 ? value : slot * 10, 32, true);
            d.endOptionalSubObjectWrite();
        }
    };
    struct Case {
        const char* name;
        RoundWriter write;
    };
    // The value that is 7 in round 3 differs from its predecessor in rounds 3 and 4, since it goes
    // back to 20. The plain value round / 3 changes in rounds 3 and 6, so the rounds between test
    // the waiting alone.
    const Case cases[] = {
        {"children held, nothing changes", [&](PackedData& d, int) { slots(d, 0b010101, 20); }},
        {"a child's value changes once", [&](PackedData& d, int round) { slots(d, 0b000100, round == 3 ? 7 : 20); }},
        {"a child comes and goes",
         [&](PackedData& d, int round) { slots(d, round % 3 == 1 ? 0b000101 : 0b000001, 20); }},
        {"a child's value changes every other round", [&](PackedData& d, int round) { slots(d, 0b000100, round / 2); }},
        {"a plain value waits for its acknowledgement",
         [&](PackedData& d, int round) {
             d.writeInt(round / 3, 32, true);
             slots(d, 0b000100, 20);
         }},
        {"a child with an id",
         [&](PackedData& d, int round) {
             d.beginSubObject(4);
             d.writeInt(round >= 3 ? 1 : 0, 32, true);
             d.beginOptionalSubObject(true, &slotDefault);
             d.writeInt(round >= 4 ? 2 : 5, 32, true);
             d.endOptionalSubObjectWrite();
             d.endSubObjectWrite();
         }},
    };
    int unchanged = 0;
    int changed = 0;
    for (const Case& c : cases) {
        std::unique_ptr<PackedDataObject> kept;
        for (int round = 0; round < 7; ++round) {
            // Tries three acknowledgements against the same kept object. In round 5 the plain
            // value was last changed by packet 3, so an acknowledgement of 2 still calls for it,
            // while 3 and 4 do not. Round 0 has no kept object and is skipped.
            for (int acknowledged = round - 3; acknowledged < round && kept; ++acknowledged) {
                PackedData d;
                d.setBitPacked(true);
                d.setPacketNumber(round);
                d.setAcknowledgedPacketNumber(acknowledged);
                d.beginObjectWrite(kept.get(), false);
                c.write(d, round);
                // Asked before hasObjectChanges, so the answer cannot rest on a change set that
                // has already been computed.
                const bool told = d.getObject()->hasChangesAgainst(kept.get(), acknowledged);
                const bool found = d.hasObjectChanges();
                EXPECT_EQ(told, found) << c.name << ", round " << round << ", acknowledged " << acknowledged;
                ++(found ? changed : unchanged);
                d.endObjectWrite(false);
            }
            // Sent, with every earlier message acknowledged.
            PackedData sent;
            sent.setBitPacked(true);
            sent.setPacketNumber(round);
            sent.setAcknowledgedPacketNumber(round - 1);
            sent.beginObjectWrite(kept.get(), false);
            c.write(sent, round);
            sent.endObjectWrite(true);
            kept.reset(sent.detachObject());
        }
    }
    // Both answers were asked for.
    EXPECT_GT(unchanged, 0);
    EXPECT_GT(changed, 0);
}

// The change set goes out as halvings or as a list, worked out a word of
// positions at a time: objects whose lengths end on either side of a word's
// edge, and longer than the counts kept on the stack, with changes at the
// first and last positions, about an edge, scattered and everywhere, reach
// the reader whole in both forms.
TEST_F(PackedDataObjectTest, ChangeSetsOfWordEdgeLengthsReachTheReader)
{
    // Decides for each position whether its value changes. Some patterns do nothing at short
    // lengths: the one about the edge touches nothing at 63 positions, only position 63 at 64, and
    // both 63 and 64 at 65.
    struct Pattern {
        const char* what;
        std::function<bool(int position, int count)> changes;
    };
    const Pattern patterns[] = {
        {"nothing", [](int, int) { return false; }},
        {"the first", [](int i, int) { return i == 0; }},
        {"the last", [](int i, int n) { return i == n - 1; }},
        {"about the first edge", [](int i, int) { return i == 63 || i == 64; }},
        {"every seventh", [](int i, int) { return i % 7 == 3; }},
        {"every one", [](int, int) { return true; }},
    };
    for (const bool bisection : {true, false}) {
        for (const int n : {1, 63, 64, 65, 129, 700}) {
            Link link;
            link.bisection = bisection;
            // The starting value is not 0, so each position is sent in the first message and the
            // baselines are complete before the patterns begin.
            std::vector<int> values(size_t(n), 4);
            std::vector<int> got(size_t(n), -1);
            const auto write = [&values](PackedData& d) {
                for (int v : values)
                    d.writeInt(v);
            };
            const auto read = [&got](PackedData& d) {
                for (int& v : got)
                    v = d.readInt();
            };
            PackedData first = link.send(write);
            link.receive(first, read);
            ASSERT_EQ(got, values);
            for (const Pattern& p : patterns) {
                // Changes add up from one pattern to the next, and the lambda sees them because it
                // holds the vector by reference. A position that is lost or misplaced would make
                // the arrays differ from then on.
                for (int i = 0; i < n; ++i)
                    if (p.changes(i, n))
                        values[size_t(i)] += 1;
                PackedData sent = link.send(write);
                link.receive(sent, read);
                EXPECT_FALSE(sent.hasReadError());
                EXPECT_EQ(got, values) << p.what << ", " << n << " positions, " << (bisection ? "halvings" : "list");
            }
        }
    }
}

}  // namespace
