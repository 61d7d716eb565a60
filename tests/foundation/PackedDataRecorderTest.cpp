// A run of values through a recorder leaves the stream's object exactly as
// the stream's own writers would record it (parameters byte for byte, value
// lists, children), wherever the run starts; outside object mode the stream
// gets the bytes its writers give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"
#include "foundation/PackedDataRecorder.h"

namespace quellmoor_test {
namespace {

// Values of every kind the recorder takes, with the bit counts and resend
// flags writers use, out-of-range bit counts among them.
template <typename Writer>
void writeRun(Writer& out)
{
    out.writeInt(-1, 32, true);
    out.writeUInt(0xFFFFFFFFu, 32);
    out.writeBool(true, true);
    out.writeBool(false);
    out.writeInt(70000, 12);
    out.writeInt(-5, 0);
    out.writeUInt(7u, 40, true);
    out.writeFloat(-0.0f, true);
    out.writeFloat(std::numeric_limits<float>::quiet_NaN());
    out.writeFloat(1.5f);
    out.writeUInt(3u, 2);
    out.writeInt(123456789);
}

// The same parameters byte for byte (kinds, places, bits, sign, resend,
// stamps) and the same value lists, children alike.
void expectSameObject(const PackedDataObject& a, const PackedDataObject& b)
{
    ASSERT_EQ(a.parmCount(), b.parmCount());
    for (int i = 0; i < a.parmCount(); ++i)
        EXPECT_EQ(std::memcmp(&a.getParm(i), &b.getParm(i), sizeof(PackedDataParm)), 0) << "parameter " << i;
    for (int i = 0; i < a.parmCount(); ++i) {
        const PackedDataParm& parm = a.getParm(i);
        if (parm.type == PackedDataParmType::Float) {
            const float x = a.getFloatValue(i);
            const float y = b.getFloatValue(i);
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "parameter " << i;
        } else if (parm.type == PackedDataParmType::Int) {
            EXPECT_EQ(a.getIntValue(i), b.getIntValue(i)) << "parameter " << i;
        } else if (parm.type == PackedDataParmType::Bool) {
            EXPECT_EQ(a.getBoolValue(i), b.getBoolValue(i)) << "parameter " << i;
        }
    }
    ASSERT_EQ(a.childCount(), b.childCount());
    for (int i = 0; i < a.childCount(); ++i)
        expectSameObject(*a.getChild(i), *b.getChild(i));
}

// Records values before the run (so that it starts inside every value list),
// the run itself, then a child holding another run: through the stream's
// writers, or with the runs through recorders of the given room.
void recordObject(PackedData& stream, bool recorders, int room)
{
    stream.setBitPacked(true);
    stream.beginObjectWrite(nullptr, false);
    stream.writeInt(4);
    stream.writeFloat(2.0f);
    stream.writeBool(true);
    if (recorders) {
        PackedDataRecorder run(stream, room);
        writeRun(run);
    } else {
        writeRun(stream);
    }
    stream.beginSubObject(9);
    if (recorders) {
        PackedDataRecorder run(stream, room);
        writeRun(run);
    } else {
        writeRun(stream);
    }
    stream.endSubObjectWrite();
    stream.writeInt(-3, 32, true);
}

TEST(PackedDataRecorderTest, RecordsWhatTheStreamsWritersRecord)
{
    // Room for fewer values than the run, exactly the run, and more.
    for (int room : {0, 5, 12, 40}) {
        SCOPED_TRACE(room);
        PackedData expected;
        recordObject(expected, false, 0);
        PackedData recorded;
        recordObject(recorded, true, room);
        expectSameObject(*recorded.getObject(), *expected.getObject());

        // And it is written as the same bits against the same baseline.
        expected.endObjectWrite(true);
        recorded.endObjectWrite(true);
        ASSERT_EQ(recorded.getBitOffset(), expected.getBitOffset());
        EXPECT_EQ(std::memcmp(recorded.getData(), expected.getData(), size_t(expected.size())), 0);
    }
}

TEST(PackedDataRecorderTest, OutsideObjectModeWritesTheStreamsBytes)
{
    for (bool bitPacked : {true, false}) {
        SCOPED_TRACE(bitPacked);
        PackedData expected;
        expected.setBitPacked(bitPacked);
        expected.writeBool(true);
        writeRun(expected);
        PackedData recorded;
        recorded.setBitPacked(bitPacked);
        recorded.writeBool(true);
        {
            PackedDataRecorder run(recorded, 12);
            writeRun(run);
        }
        ASSERT_EQ(recorded.size(), expected.size());
        EXPECT_EQ(recorded.getBitsWritten(), expected.getBitsWritten());
        EXPECT_EQ(std::memcmp(recorded.getData(), expected.getData(), size_t(expected.size())), 0);
    }
}

}  // namespace
}  // namespace quellmoor_test
