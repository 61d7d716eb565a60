// A run of values through a cursor leaves the stream exactly as the stream's
// own writers would (bytes, size, positions, bits written), and a reading
// cursor gives the values, positions and errors of the stream's readers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/PackedDataCursor.h"
#include "foundation/PackedDataObject.h"

namespace quellmoor_test {
namespace {

// One kind for each pair of writer and reader under test. A new kind needs a case in both put and
// take. Without one, put writes nothing and take returns 0 on both sides alike, and the tests pass
// without testing it.
enum class Kind { Bool, Int, UInt, Float, Byte, Double, String, Count, Bits };

// One value to write; its kind decides which of the other fields count. number has 64 bits so that
// it can hold INT32_MIN as well as 0xFFFFFFFF.
struct Value {
    Kind kind;
    int64_t number = 0;
    int bits = 32;
    double decimal = 0.0;
    String text;
};

Value make(Kind kind, int64_t number, int bits = 32, double decimal = 0.0, const String& text = String())
{
    // The braces fill the fields by position, so this order has to follow the order in Value.
    return {kind, number, bits, decimal, text};
}
Value boolean(bool b)
{
    return make(Kind::Bool, b);
}
Value integer(int64_t n, int bits = 32)
{
    return make(Kind::Int, n, bits);
}
Value unsignedInt(int64_t n, int bits = 32)
{
    return make(Kind::UInt, n, bits);
}
Value real(double f)
{
    // Kept as a double and narrowed to float in put, so the stream and the cursor are given the
    // same rounded value.
    return make(Kind::Float, 0, 32, f);
}
Value wide(double d)
{
    return make(Kind::Double, 0, 64, d);
}
Value byte(int n)
{
    return make(Kind::Byte, n, 8);
}
Value text(const String& s)
{
    return make(Kind::String, 0, 0, 0.0, s);
}
Value count(uint32_t n)
{
    return make(Kind::Count, n);
}
Value bits(uint32_t n, int count)
{
    return make(Kind::Bits, n, count);
}

// The same call on the stream or on a cursor: they share the writers' names.
template <class Out>
void put(Out& out, const Value& v)
{
    switch (v.kind) {
    case Kind::Bool:
        out.writeBool(v.number != 0);
        break;
    case Kind::Int:
        out.writeInt(int32_t(v.number), v.bits);
        break;
    case Kind::UInt:
        out.writeUInt(uint32_t(v.number), v.bits);
        break;
    case Kind::Float:
        out.writeFloat(float(v.decimal));
        break;
    case Kind::Byte:
        out.writeByte(int8_t(v.number));
        break;
    case Kind::Double:
        out.writeDouble(v.decimal);
        break;
    case Kind::String:
        out.writeString(v.text);
        break;
    case Kind::Count:
        out.writeCount(uint32_t(v.number));
        break;
    case Kind::Bits:
        out.writeBits(uint32_t(v.number), v.bits);
        break;
    }
}

// What a read gave, as bits, so that NaN and -0 compare exactly.
template <class In>
uint64_t take(In& in, const Value& v)
{
    switch (v.kind) {
    case Kind::Bool:
        return in.readBool() ? 1u : 0u;
    case Kind::Int:
        // Going through 32 bits keeps the sign from spreading into the upper half of the result:
        // -1 becomes 0xFFFFFFFF.
        return uint32_t(in.readInt(v.bits));
    case Kind::UInt:
        return in.readUInt(v.bits);
    case Kind::Float: {
        const float f = in.readFloat();
        uint32_t raw;
        std::memcpy(&raw, &f, 4);
        return raw;
    }
    case Kind::Byte:
        return uint8_t(in.readByte());
    case Kind::Double: {
        const double d = in.readDouble();
        uint64_t raw;
        std::memcpy(&raw, &d, 8);
        return raw;
    }
    case Kind::String: {
        const String s = in.readString();
        // A string is boiled down to one number so that it fits the same vector as the other
        // kinds. The size goes in first and then each byte, zeros included, so a string cut short
        // at an embedded zero shows up as a different number.
        uint64_t hash = 1469598103934665603ull ^ s.size();
        for (char c : s)
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        return hash;
    }
    case Kind::Count:
        return in.readCount();
    case Kind::Bits:
        return in.readBits(v.bits, false);
    }
    return 0;
}

// An upper bound for the room a run needs, since a writer given too little fails. It allows 64
// bits for a plain value, and for a string 8 bits for each character and one more byte. Three
// plain values give 192 and the text abc gives 32.
int64_t mostBits(const std::vector<Value>& values)
{
    int64_t total = 0;
    for (const Value& v : values)
        total += v.kind == Kind::String ? 8 * int64_t(v.text.size() + 1) : 64;
    return total;
}

std::vector<uint8_t> bytesOf(const PackedData& data)
{
    // Takes size() bytes, so streams of different length compare unequal even where one is the
    // beginning of the other.
    return std::vector<uint8_t>(data.getData(), data.getData() + data.size());
}

// Everything a later writer or reader of the stream depends on.
void expectSameStream(const PackedData& actual, const PackedData& expected)
{
    EXPECT_EQ(bytesOf(actual), bytesOf(expected));
    EXPECT_EQ(actual.getBitsWritten(), expected.getBitsWritten());
    EXPECT_EQ(actual.getBytePosition(), expected.getBytePosition());
    EXPECT_EQ(actual.getBitPosition(), expected.getBitPosition());
    EXPECT_EQ(actual.hasReadError(), expected.hasReadError());
}

// Many of these values do not fit their width: -1 - width is -2 at width 1, while at width 3 it is
// -4 and just fits. Cursor and stream have to drop the surplus bits alike. The changing widths
// also shift the bit offset from value to value.
std::vector<Value> widths()
{
    std::vector<Value> values;
    for (int width = 1; width <= 32; ++width) {
        values.push_back(unsignedInt(0xFFFFFFFFu, width));
        values.push_back(integer(-1 - width, width));
        values.push_back(bits(0xA5A5A5A5u, width));
    }
    return values;
}

std::vector<Value> randomMix(uint32_t seed, int n)
{
    // A fixed seed brings the same mix back when the program is run again, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    // clang-format off
    const double specials[] = {0.0, -0.0, 1.5, -32768.0, 32767.0, 32768.0, -32769.0, 1e30,
                               std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // clang-format on
    std::vector<Value> values;
    for (int i = 0; i < n; ++i) {
        const int width = int(random() % 33);
        // Keeps the top width bits, so that small and large numbers turn up equally often: width 5
        // gives 0 to 31. Width 0 is handled apart because shifting a 32-bit value by 32 is
        // undefined.
        const uint32_t raw = width == 0 ? 0u : uint32_t(random()) >> (32 - width);
        switch (random() % 9) {
        case 0:
            values.push_back(boolean(raw & 1u));
            break;
        case 1:
            // About half of the values are negated, in unsigned arithmetic so that nothing
            // overflows. About half get the full 32 bits; the rest get one bit more than the
            // magnitude, for the sign, up to 32. A raw value of 31 from width 5 gets 6 bits.
            values.push_back(integer(int32_t((random() & 1u) ? 0u - raw : raw), (random() & 1u)  ? 32
                                                                                : width + 1 > 32 ? 32
                                                                                                 : width + 1));
            break;
        case 2:
            // The width is drawn without regard to raw, so a value may be larger than its bits can
            // hold.
            values.push_back(unsignedInt(raw, (random() & 1u) ? 32 : 1 + int(random() % 32)));
            break;
        case 3:
            // About one in four is a special value. The others are divided by 1 to 4, which gives
            // both whole numbers and fractions.
            values.push_back(
                real((random() & 3u) == 0 ? specials[random() % 10] : double(int32_t(raw)) / double(1 + random() % 4)));
            break;
        case 4:
            values.push_back(byte(int8_t(raw)));
            break;
        case 5:
            values.push_back(wide(double(int32_t(raw)) * 0.1));
            break;
        case 6:
            // One letter repeated 0 to 14 times, so empty strings occur too.
            values.push_back(text(String(random() % 15, char('a' + random() % 26))));
            break;
        case 7:
            values.push_back(count(raw));
            break;
        default:
            values.push_back(bits(raw, 1 + int(random() % 32)));
            break;
        }
    }
    return values;
}

struct Mix {
    const char* name;
    std::vector<Value> values;
};

// The named mixes put values on both sides of a change of form, such as 32767 and 32768 for
// flagged integers, so a mistake in one form fails under a name that points to it. The random
// mixes add sequences of mixed kinds.
std::vector<Mix> mixes()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Mix> all = {
        {"widths 1 to 32, unsigned, signed and raw bits", widths()},
        {"flagged integers at the edges of the short form",
         {integer(0), integer(32767), integer(32768), integer(-32768), integer(-32769), integer(INT32_MIN),
          integer(INT32_MAX), unsignedInt(65535), unsignedInt(65536), unsignedInt(0xFFFFFFFFu)}},
        {"floats whole, fractional and special",
         {real(0.0), real(-0.0), real(7.0), real(-32768.0), real(32767.5), real(32768.0), real(0.37), real(1e30),
          real(std::numeric_limits<float>::infinity()), real(nan), wide(-0.0), wide(3.25e200)}},
        {"strings empty, short, longer than a word, with an embedded zero",
         {text(""), boolean(true), text("a"), text("abcdef"), text("abcdefghijklmnopqrstuvwxyz"),
          text(String("ab\0cd", 5)), byte(-1), text("end")}},
        {"counts in each of their forms",
         {count(0), count(255), count(256), count(32767), count(32768), count(0x80000000u), count(0xFFFFFFFFu)}},
        {"bytes on and off the byte boundary", {byte(-128), boolean(false), byte(127), byte(0x5A), boolean(true)}},
        {"a long run", randomMix(7u, 3000)},
    };
    // The lengths jump about, 37, 74, 111, 148, 185, 22 and so on, so the runs differ in where
    // they end within a byte.
    for (uint32_t seed = 1; seed <= 20; ++seed)
        all.push_back({"random mix", randomMix(seed, int(seed * 37 % 200))});
    return all;
}

// The start bits put a run at each offset in a byte, and past a storage size.
const int startBits[] = {0, 1, 3, 7, 8, 13, 8 * 61 + 5};

void writePrefix(PackedData& stream, int prefixBits)
{
    // Switched on even when the prefix is empty, because the cursor writes directly only to a
    // bit-packed stream. The plain kind has its own test further down.
    stream.setBitPacked(true);
    // Sets each third bit, 1 0 0 1 0 0, so a run that spoiled the bits already in its first byte
    // would be noticed.
    for (int i = 0; i < prefixBits; ++i)
        stream.writeBool((i * 7) % 3 == 0);
}

TEST(PackedDataCursorTest, ARunWritesWhatTheStreamsWritersWriteAndReadsItBack)
{
    for (const Mix& mix : mixes()) {
        SCOPED_TRACE(mix.name);
        // The last start, 8 * 61 + 5 = 493 bits, puts the run 5 bits into a byte with 61 whole
        // bytes before it.
        for (int prefix : startBits) {
            SCOPED_TRACE(prefix);
            PackedData expected;
            writePrefix(expected, prefix);
            for (const Value& v : mix.values)
                put(expected, v);

            PackedData actual;
            writePrefix(actual, prefix);
            {
                // The inner block ends the run before the stream itself is used again. finish
                // returning true means that all the values found room.
                PackedDataWriter run(actual, mostBits(mix.values));
                for (const Value& v : mix.values)
                    put(run, v);
                EXPECT_TRUE(run.finish());
            }
            expectSameStream(actual, expected);
            // The stream goes on from where the run left it.
            expected.writeInt(-5, 7);
            actual.writeInt(-5, 7);
            expected.writeUInt(123456789);
            actual.writeUInt(123456789);
            expectSameStream(actual, expected);

            // Read back by the stream and by a reading cursor.
            expected.rewind();
            actual.rewind();
            // Skips the prefix in both streams, so that reading begins where the run began.
            for (int i = 0; i < prefix; ++i) {
                expected.readBool();
                actual.readBool();
            }
            std::vector<uint64_t> byStream;
            std::vector<uint64_t> byCursor;
            // Reading needs the kinds and widths in the order they were written, so the same list
            // drives both.
            for (const Value& v : mix.values)
                byStream.push_back(take(expected, v));
            {
                PackedDataReader run(actual);
                for (const Value& v : mix.values)
                    byCursor.push_back(take(run, v));
            }
            EXPECT_EQ(byCursor, byStream);
            // This read comes straight after the reader's block, so by then the cursor must have
            // moved the stream to the end of the run.
            EXPECT_EQ(actual.readInt(7), -5);
            EXPECT_EQ(actual.readUInt(), 123456789u);
            EXPECT_FALSE(actual.hasReadError());
        }
    }
}

TEST(PackedDataCursorTest, RunsEndedByTheDestructorAndEmptyRunsLeaveTheStreamRight)
{
    const std::vector<Value> values = {integer(70000), boolean(true), real(0.5)};
    PackedData expected;
    writePrefix(expected, 5);
    for (const Value& v : values)
        put(expected, v);

    PackedData actual;
    writePrefix(actual, 5);
    {
        // An empty run may neither add a byte nor move the position, whether it asks for no room
        // or, like the next one, for 1000 bits it never uses. The 5-bit prefix means that it
        // starts in a partly filled byte.
        PackedDataWriter nothing(actual, 0);
    }
    {
        PackedDataWriter nothing(actual, 1000);
    }
    {
        // finish is not called here, so leaving the block has to bring the stream up to date with
        // the values written.
        PackedDataWriter run(actual, mostBits(values));
        for (const Value& v : values)
            put(run, v);
    }
    expectSameStream(actual, expected);
}

TEST(PackedDataCursorTest, AValueBeyondTheRunsBitsIsNotWrittenNorAnyAfterIt)
{
    // 17 + 33 bits fit in 60; the next 17 do not, nor the bool after them.
    PackedData expected;
    writePrefix(expected, 3);
    expected.writeInt(1);
    expected.writeInt(100000);

    PackedData actual;
    writePrefix(actual, 3);
    PackedDataWriter run(actual, 60);
    run.writeInt(1);
    run.writeInt(100000);
    EXPECT_FALSE(run.hasFailed());
    run.writeInt(2);
    // One bit would still fit, as only 50 of the 60 are used. A run that has failed refuses all
    // that follows, so the stream ends after its last whole value and has no gap in the sequence.
    run.writeBool(true);
    run.writeString("more");
    EXPECT_TRUE(run.hasFailed());
    // finish reports the failure but keeps the two values written before it. It also ends the run,
    // so the stream can be written directly further down while run is still in scope.
    EXPECT_FALSE(run.finish());
    expectSameStream(actual, expected);
    // Nothing was left past the end for a later write to meet.
    expected.writeUInt(0xFFFFFFFFu);
    actual.writeUInt(0xFFFFFFFFu);
    expectSameStream(actual, expected);
}

// Streams a cursor cannot write a word at a time: it hands every value to the stream.
TEST(PackedDataCursorTest, StreamsTheCursorCannotWriteDirectlyGetTheStreamsOwnWrites)
{
    struct Case {
        const char* name;
        // Brings a new stream into the state under test and is called for both streams, so they
        // start alike. The lambdas below capture nothing, which lets them convert to a plain
        // function pointer.
        void (*setUp)(PackedData&);
    };
    const Case cases[] = {
        {"plain", [](PackedData& s) { s.writeInt(9); }},
        {"inside the stream",
         [](PackedData& s) {
             s.setBitPacked(true);
             for (int i = 0; i < 40; ++i)
                 s.writeInt(i * 1000);
             // Puts the position back into data already written, so the values that follow meet
             // old bits and an old size, and the cursor has to leave both as the stream's own
             // writers would.
             s.rewind();
             s.writeBool(true);
         }},
        {"object mode",
         [](PackedData& s) {
             s.setBitPacked(true);
             s.beginObjectWrite(nullptr, false);
         }},
    };
    const std::vector<Value> values = randomMix(99u, 120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedData expected;
        c.setUp(expected);
        for (const Value& v : values)
            put(expected, v);
        PackedData actual;
        c.setUp(actual);
        {
            // Room for 0 bits is enough in these cases: the values go through the stream's own
            // writers, the limit of the run does not apply, and finish still returns true.
            PackedDataWriter run(actual, 0);
            for (const Value& v : values)
                put(run, v);
            EXPECT_TRUE(run.finish());
        }
        // Both sides are closed in the same way before they are compared; the other two cases have
        // nothing to close.
        if (expected.isObjectMode()) {
            expected.endObjectWrite(true);
            actual.endObjectWrite(true);
        }
        expectSameStream(actual, expected);
    }
}

// Cut anywhere, a stream read by the cursor fails where and as the stream's
// readers fail: 0 / empty values, the position left before the value, the error set.
TEST(PackedDataCursorTest, ReadsPastTheEndFailAsTheStreamsReadersFail)
{
    std::vector<Value> values = randomMix(5u, 60);
    // Puts a long string at the end, so that many of the cuts fall inside a string.
    values.push_back(text("a string that runs over the end"));
    PackedData whole;
    whole.setBitPacked(true);
    for (const Value& v : values)
        put(whole, v);
    // Cut 0 leaves an empty stream, where the very first read fails, and the last cut keeps all
    // the bytes, so reading without a failure is compared too.
    for (int cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        PackedData expected;
        expected.setBitPacked(true);
        expected.writeBytes(whole.getData(), cut);
        PackedData actual(expected);
        expected.rewind();
        actual.rewind();
        std::vector<uint64_t> byStream;
        std::vector<uint64_t> byCursor;
        // Reading goes on after the first failure, so the two sides must also agree on what each
        // later value gives once the error is set.
        for (const Value& v : values)
            byStream.push_back(take(expected, v));
        {
            PackedDataReader run(actual);
            for (const Value& v : values)
                byCursor.push_back(take(run, v));
        }
        EXPECT_EQ(byCursor, byStream);
        expectSameStream(actual, expected);
    }
}

// Object mode reads go through the object as they would from the stream.
TEST(PackedDataCursorTest, AReaderInObjectModeReadsThroughTheObject)
{
    PackedData written;
    written.setBitPacked(true);
    written.beginObjectWrite(nullptr, false);
    const std::vector<Value> values = {integer(5), real(2.5), text("name"), boolean(true), unsignedInt(9, 4)};
    for (const Value& v : values)
        put(written, v);
    written.endObjectWrite(true);

    PackedData expected(written);
    PackedData actual(written);
    expected.rewind();
    actual.rewind();
    expected.beginObjectRead(nullptr, false);
    actual.beginObjectRead(nullptr, false);
    std::vector<uint64_t> byStream;
    std::vector<uint64_t> byCursor;
    for (const Value& v : values)
        byStream.push_back(take(expected, v));
    {
        // Made after beginObjectRead, so it meets a stream already in object mode, and gone before
        // endObjectRead closes the object.
        PackedDataReader run(actual);
        for (const Value& v : values)
            byCursor.push_back(take(run, v));
    }
    expected.endObjectRead();
    actual.endObjectRead();
    EXPECT_EQ(byCursor, byStream);
    expectSameStream(actual, expected);
    // Compares the objects behind the two streams as well, since reading through the cursor must
    // leave the same record as reading from the stream.
    EXPECT_TRUE(actual.getObject()->isSameRecordAs(*expected.getObject()));
}

}  // namespace
}  // namespace quellmoor_test
