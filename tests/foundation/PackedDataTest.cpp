/*
 * Pins down what PackedData writes and reads in its two modes: bit-packed, where bits fill each
 * byte from the lowest up, and plain, where ints, bools and floats take four little-endian bytes.
 * Most tests write a few values, rewind, read them back in the same order and with the same
 * widths, and then check the error flag. Nothing in the stream marks a value's type, width or
 * mode, so a reader that departs from the writer's order gets wrong values for the rest of the
 * stream. Other tests cover truncated input, oversized counts, copying between streams and changes
 * of mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/PackedData.h"

namespace {

// Copies whole bytes, so the unused high bits of a last partial byte are compared too. The
// expected tables rely on those bits being zero: 17 bits give three bytes, the third holding one
// bit of data.
std::vector<uint8_t> bytesOf(const PackedData& data)
{
    return std::vector<uint8_t>(data.getData(), data.getData() + data.size());
}

// A new stream starts in plain mode, so tests of the packed form set the flag before the first
// write.
PackedData bitPacked()
{
    PackedData data;
    data.setBitPacked(true);
    return data;
}

// One row of the encoding table: a write into an empty stream in the given mode, and the exact
// result.
struct EncodingCase {
    const char* name;
    bool bitPacked;
    std::function<void(PackedData&)> write;
    std::vector<uint8_t> bytes;
    // Kept apart from the bytes because padding hides the length: 17 and 18 bits both fill three
    // bytes.
    int bits;
};

}  // namespace

// A packed int spends one flag bit, then 16 bits if the flag is 1 or 32 if it is 0. Int 1000 after
// a true bool is 1000 << 2 with both low bits set, 0xFA3, stored as A3 0F 00. The rows sit on both
// sides of each limit: 32767 and -32768 are short, 32768 and -32769 long, while unsigned values
// stay short up to 65535. A count has a flag and 8 bits, or a 0 flag followed by a whole packed
// uint, so 256 costs 1 + 17 = 18 bits. These bytes are the format, and changing one breaks streams
// already written.
TEST(PackedDataTest, EncodingsGiveTheirBytesAndBitCounts)
{
    // clang-format off
    const EncodingCase cases[] = {
        {"true then int 1000", true, [](PackedData& d) { d.writeBool(true); d.writeInt(1000); }, {0xA3, 0x0F, 0x00}, 18},
        {"true then int 1000 plain", false, [](PackedData& d) { d.writeBool(true); d.writeInt(1000); },
         {0x01, 0, 0, 0, 0xE8, 0x03, 0, 0}, 64},
        {"int 32767 short", true, [](PackedData& d) { d.writeInt(32767); }, {0xFF, 0xFF, 0x00}, 17},
        {"int -32768 short", true, [](PackedData& d) { d.writeInt(-32768); }, {0x01, 0x00, 0x01}, 17},
        {"int 32768 long", true, [](PackedData& d) { d.writeInt(32768); }, {0x00, 0x00, 0x01, 0x00, 0x00}, 33},
        {"int -32769 long", true, [](PackedData& d) { d.writeInt(-32769); }, {0xFE, 0xFF, 0xFE, 0xFF, 0x01}, 33},
        {"uint 65535 short", true, [](PackedData& d) { d.writeUInt(65535); }, {0xFF, 0xFF, 0x01}, 17},
        {"uint 65536 long", true, [](PackedData& d) { d.writeUInt(65536); }, {0x00, 0x00, 0x02, 0x00, 0x00}, 33},
        {"int -1 in 12 bits", true, [](PackedData& d) { d.writeInt(-1, 12); }, {0xFF, 0x0F}, 12},
        {"int 12 bits plain still a word", false, [](PackedData& d) { d.writeInt(-1, 12); }, {0xFF, 0xFF, 0xFF, 0xFF}, 32},
        {"float 3.0 short", true, [](PackedData& d) { d.writeFloat(3.0f); }, {0x07, 0x00, 0x00}, 17},
        {"float 0.5 long", true, [](PackedData& d) { d.writeFloat(0.5f); }, {0x00, 0x00, 0x00, 0x7E, 0x00}, 33},
        {"float 1.0 plain", false, [](PackedData& d) { d.writeFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}, 32},
        {"count 3", true, [](PackedData& d) { d.writeCount(3); }, {0x07, 0x00}, 9},
        {"count 255", true, [](PackedData& d) { d.writeCount(255); }, {0xFF, 0x01}, 9},
        {"count 256", true, [](PackedData& d) { d.writeCount(256); }, {0x02, 0x04, 0x00}, 18},
        {"count 70000", true, [](PackedData& d) { d.writeCount(70000); }, {0xC0, 0x45, 0x04, 0x00, 0x00}, 34},
        {"count plain", false, [](PackedData& d) { d.writeCount(3); }, {0x03, 0, 0, 0}, 32},
        {"byte", true, [](PackedData& d) { d.writeByte(-2); }, {0xFE}, 8},
        {"byte plain", false, [](PackedData& d) { d.writeByte(-2); }, {0xFE}, 8},
        {"double", true, [](PackedData& d) { d.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 64},
        {"double plain", false, [](PackedData& d) { d.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 64},
        {"string after a bit", true, [](PackedData& d) { d.writeBool(true); d.writeString("ab"); },
         {0xC3, 0xC4, 0x00, 0x00}, 25},
        {"string plain", false, [](PackedData& d) { d.writeString("ab"); }, {'a', 'b', 0}, 24},
        {"bool plain", false, [](PackedData& d) { d.writeBool(true); }, {1, 0, 0, 0}, 32},
    };
    // clang-format on
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PackedData data;
        // The mode has to be set before the row's writer runs, since it decides how each value is
        // laid out.
        data.setBitPacked(c.bitPacked);
        c.write(data);
        EXPECT_EQ(bytesOf(data), c.bytes);
        EXPECT_EQ(data.getBitsWritten(), c.bits);
    }
}

// Seven bits leave one free place in the first byte. The eighth bit must go there without growing
// the buffer, and the ninth must open a second byte.
TEST(PackedDataTest, BoolFillsTheLastByteBeforeGrowing)
{
    PackedData data = bitPacked();
    data.writeBits(0, 7);
    data.writeBool(true);
    EXPECT_EQ(data.size(), 1);
    EXPECT_EQ(data.getBitsWritten(), 8);
    data.writeBool(true);
    EXPECT_EQ(data.size(), 2);
}

// The same values go through both modes, chosen to reach the short and long forms as well as
// explicit widths. Reads must repeat the widths of the writes: an int written in 5 bits is read
// with 5.
TEST(PackedDataTest, ValuesReadBackInBothModes)
{
    for (bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "bit-packed" : "plain");
        PackedData data;
        data.setBitPacked(packed);
        data.writeBool(true);
        data.writeInt(-100000);
        // Five signed bits hold -16 to 15, so -7 survives the packed form. Plain mode ignores the
        // width and writes a full word.
        data.writeInt(-7, 5);
        data.writeUInt(4000000000u);
        data.writeUInt(5, 3);
        data.writeFloat(-5.0f);
        data.writeFloat(40000.0f);
        data.writeFloat(1.5f);
        data.writeFloat(-0.0f);
        data.writeDouble(-2.125e100);
        data.writeByte(-100);
        data.writeString("");
        data.writeString("quell moor");
        data.writeCount(70000);
        // Written and read in packed mode alone. The value needs 57 bits, so a 60-bit field
        // carries it across the 32-bit border without filling a 64-bit word.
        if (packed)
            data.writeBits64(0x123456789ABCDEFull, 60);

        data.rewind();
        EXPECT_TRUE(data.readBool());
        EXPECT_EQ(data.readInt(), -100000);
        EXPECT_EQ(data.readInt(5), -7);
        EXPECT_EQ(data.readUInt(), 4000000000u);
        EXPECT_EQ(data.readUInt(3), 5u);
        EXPECT_EQ(data.readFloat(), -5.0f);
        EXPECT_EQ(data.readFloat(), 40000.0f);
        EXPECT_EQ(data.readFloat(), 1.5f);
        // Kept in a variable because 0.0f == -0.0f holds in C++: the equality check passes for
        // either sign, and signbit is needed to tell them apart. The short form carries a 16-bit
        // integer, which has no negative zero.
        float zero = data.readFloat();
        EXPECT_EQ(zero, 0.0f);
        if (packed) {
            EXPECT_FALSE(std::signbit(zero)) << "-0.0 travels in the short form";
        }
        EXPECT_EQ(data.readDouble(), -2.125e100);
        EXPECT_EQ(data.readByte(), -100);
        EXPECT_EQ(data.readString(), "");
        EXPECT_EQ(data.readString(), "quell moor");
        EXPECT_EQ(data.readCount(), 70000u);
        if (packed) {
            EXPECT_EQ(data.readBits64(60), 0x123456789ABCDEFull);
        }
        EXPECT_FALSE(data.hasReadError());
    }
}

// The same twelve 1 bits are written twice because each read consumes its own copy. Signed, the
// top bit is spread upwards and gives -1; unsigned, it stays 0xFFF, which is 4095.
TEST(PackedDataTest, NarrowIntegersAreSignExtendedOnlyWhenSigned)
{
    PackedData data = bitPacked();
    data.writeInt(-1, 12);
    data.writeInt(-1, 12);
    data.rewind();
    EXPECT_EQ(data.readInt(12), -1);
    EXPECT_EQ(data.readUInt(12), 4095u);
}

// Neither value can be turned into a 16-bit integer, so the test for the short form has to reject
// them before any conversion, which would be undefined in C++. Each costs 33 bits, 66 together.
TEST(PackedDataTest, NanAndInfinityTravelInTheLongForm)
{
    PackedData data = bitPacked();
    data.writeFloat(std::numeric_limits<float>::quiet_NaN());
    data.writeFloat(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(data.getBitsWritten(), 66);
    data.rewind();
    // NaN compares unequal to itself, so an equality check would fail even on a correct read.
    EXPECT_TRUE(std::isnan(data.readFloat()));
    EXPECT_EQ(data.readFloat(), -std::numeric_limits<float>::infinity());
}

TEST(PackedDataTest, ReadingPastTheEndGivesEmptyValuesAndReportsIt)
{
    // Only the flag bit of a 32-bit integer is left.
    PackedData data = bitPacked();
    data.writeBits(1, 1);
    data.rewind();
    EXPECT_EQ(data.readInt(), 0);
    EXPECT_TRUE(data.hasReadError());

    // A value that does not fit leaves the position where it was.
    PackedData packed = bitPacked();
    packed.writeBits(0x5, 3);
    packed.rewind();
    // Sixteen bits are asked of three. The refused read must consume nothing, so that the next
    // read of 3 bits still finds the 5.
    EXPECT_EQ(packed.readBits(16, false), 0u);
    EXPECT_EQ(packed.getBitPosition(), 0);
    EXPECT_EQ(packed.readBits(3, false), 5u);

    PackedData plain;
    plain.writeByte(7);
    plain.writeByte(8);
    // Two bytes are too few for an int or a double. Both reads return zero and leave the position
    // at 0, so the two byte reads that follow still get 7 and 8.
    EXPECT_EQ(plain.readInt(), 0);
    EXPECT_EQ(plain.getBytePosition(), 0);
    EXPECT_EQ(plain.readDouble(), 0.0);
    EXPECT_EQ(plain.readByte(), 7);
    EXPECT_EQ(plain.readByte(), 8);
    EXPECT_FALSE(plain.readBool());
    EXPECT_EQ(plain.readString(), "");
    // The flag stays up although the two byte reads after the first failure succeeded. A caller
    // can therefore read a whole message and check once at the end.
    EXPECT_TRUE(plain.hasReadError());

    // Rewinding also clears the error, giving a second pass over the stream a clean start.
    plain.rewind();
    EXPECT_FALSE(plain.hasReadError());
}

// A packed int, uint, float or count is read in steps, flag first. When a later step runs out of
// bits, the flag already taken must be given back, or the stream would be left in the middle of a
// value. For a long count this covers two flags, its own and that of the int inside it.
TEST(PackedDataTest, FlaggedReadsThatDoNotFitLeaveThePositionAlone)
{
    struct Case {
        const char* name;
        // Written raw with writeBits, because the stream's own writers would not leave a value cut
        // short. A short int needs 17 bits, so a flag and 15 bits miss by one.
        std::vector<std::pair<uint32_t, int>> written;  // (value, bit count) pieces
        std::function<double(PackedData&)> read;
    };
    // The readers return int, unsigned or float. Converting to double gives them one signature for
    // the table, and a double holds each 32-bit integer exactly.
    const auto readInt = [](PackedData& d) { return double(d.readInt()); };
    const auto readUInt = [](PackedData& d) { return double(d.readUInt()); };
    const auto readFloat = [](PackedData& d) { return double(d.readFloat()); };
    const auto readCount = [](PackedData& d) { return double(d.readCount()); };
    const Case cases[] = {
        {"int, short flag alone", {{1, 1}}, readInt},
        {"int, short flag and 15 bits", {{1, 1}, {0x7FFF, 15}}, readInt},
        {"int, long flag and 31 bits", {{0, 1}, {0x7FFFFFFF, 31}}, readInt},
        {"uint, short flag alone", {{1, 1}}, readUInt},
        {"uint, long flag and 20 bits", {{0, 1}, {0xABCDE, 20}}, readUInt},
        {"float, short flag and 8 bits", {{1, 1}, {0xAB, 8}}, readFloat},
        {"float, long flag alone", {{0, 1}}, readFloat},
        {"count, short flag and 7 bits", {{1, 1}, {0x7F, 7}}, readCount},
        {"count, long flag alone", {{0, 1}}, readCount},
        {"count, long flag then a short int cut", {{0, 1}, {1, 1}, {0x3FF, 10}}, readCount},
        {"count, long flag then a long int cut", {{0, 1}, {0, 1}, {0xFFFFF, 20}}, readCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedData data = bitPacked();
        int total = 0;
        for (const auto& [value, count] : c.written) {
            data.writeBits(value, count);
            total += count;
        }
        // Clears nothing but the read side: the written bits stay, which the reads at the end of
        // the loop depend on.
        data.rewind();
        EXPECT_EQ(c.read(data), 0.0);
        EXPECT_TRUE(data.hasReadError());
        EXPECT_EQ(data.getBytePosition(), 0);
        EXPECT_EQ(data.getBitPosition(), 0);
        // Every bit is still there to be read.
        for (const auto& [value, count] : c.written)
            EXPECT_EQ(data.readBits(count, false), value);
        // Byte and bit position are joined into one bit count, which must equal what was written:
        // the failed read neither lost nor skipped a bit.
        EXPECT_EQ(data.getBytePosition() * 8 + data.getBitPosition(), total);
    }

    // A long count whose int takes the short form fits in 18 bits.
    PackedData exact = bitPacked();
    exact.writeBits(0, 1);
    exact.writeBits(1, 1);
    exact.writeBits(300, 16);
    exact.rewind();
    EXPECT_EQ(exact.readCount(), 300u);
    EXPECT_FALSE(exact.hasReadError());
}

// Two bytes without a closing zero. Unlike a number, which reads as zero when cut, a string keeps
// the characters that did arrive, and the error flag tells the caller it was incomplete.
TEST(PackedDataTest, StringMeetingTheEndStopsThere)
{
    for (bool packed : {true, false}) {
        PackedData data;
        data.setBitPacked(packed);
        data.writeByte('h');
        data.writeByte('i');
        data.rewind();
        EXPECT_EQ(data.readString(), "hi");
        EXPECT_TRUE(data.hasReadError());
    }
}

TEST(PackedDataTest, StringWithAnEmbeddedZeroKeepsTheStreamInStep)
{
    // The bytes after a 0 would otherwise be read as the values that follow.
    for (bool packed : {true, false}) {
        PackedData data;
        data.setBitPacked(packed);
        // The explicit length, 4 + 1 + 4 = 9, keeps the bytes behind the zero in the string. The
        // writer must stop at that zero. Otherwise the next plain readInt would take 05 00 00 00
        // and return 5 instead of 42; packed, the lowest bit of the 05 would pass for a short flag
        // and the result would be 2.
        data.writeString(String("name\0\x05\x00\x00\x00", 9));
        data.writeInt(42);
        data.rewind();
        EXPECT_EQ(data.readString(), "name");
        EXPECT_EQ(data.readInt(), 42);
    }
}

// A reader that keeps its string between updates must get exactly what was
// sent, never a remnant of what the string held before.
TEST(PackedDataTest, AStringReadIntoAKeptOneIsWhatWasSent)
{
    // Longer than each string sent, so a read that overwrote characters without cutting the length
    // would leave a visible tail.
    const String leftOver("a longer text left over from an earlier read");
    for (bool packed : {true, false}) {
        PackedData data;
        data.setBitPacked(packed);
        data.writeString("Models/a.mdl");
        data.writeString("");
        data.writeByte('h');
        data.rewind();
        String kept = leftOver;
        data.readString(kept);
        EXPECT_EQ(kept, "Models/a.mdl");
        kept = leftOver;
        data.readString(kept);
        EXPECT_EQ(kept, "");
        EXPECT_FALSE(data.hasReadError());
        // One meeting the end stops there, as a string read whole does.
        kept = leftOver;
        // The lone 'h' has no closing zero, so this read ends at the end of the stream and raises
        // the error flag that was still down a moment ago.
        data.readString(kept);
        EXPECT_EQ(kept, "h");
        EXPECT_TRUE(data.hasReadError());
        kept = leftOver;
        // Nothing is left to read here, yet the kept string must still be emptied rather than left
        // as it was.
        data.readString(kept);
        EXPECT_EQ(kept, "");
    }
}

// Each array is a count followed by its elements, written back to back, so a reader that took one
// element too many or too few would spoil the arrays after it.
TEST(PackedDataTest, ArraysReadBack)
{
    for (bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "bit-packed" : "plain");
        PackedData data;
        data.setBitPacked(packed);
        Array<int> ints = {1, -70000, 0, 65535};
        Array<String> strings = {"a", "", "bc"};
        // With 300 bits the count no longer fits the 8-bit short form, and setting the first and
        // last bit shows a shift at either end.
        BitArray bits(300);
        bits.set(0);
        bits.set(299);
        Array<bool> bools = {true, false, true};
        data.writeIntArray(ints);
        data.writeStringArray(strings);
        data.writeBoolArray(bits);
        data.writeBoolArray(bools);

        data.rewind();
        // Starts with more elements than the four that arrive, so the read must shrink the array
        // and not just overwrite its front.
        Array<int> intsRead = {9, 9, 9, 9, 9, 9};
        Array<String> stringsRead;
        BitArray bitsRead;
        Array<bool> boolsRead;
        data.readIntArray(intsRead);
        data.readStringArray(stringsRead);
        data.readBoolArray(bitsRead, true);
        data.readBoolArray(boolsRead, true);
        EXPECT_EQ(intsRead, ints);
        EXPECT_EQ(stringsRead, strings);
        EXPECT_EQ(bitsRead, bits);
        EXPECT_EQ(boolsRead, bools);
        EXPECT_FALSE(data.hasReadError());
    }
}

// With resizing off, the array's own size decides how many bools are kept. Surplus ones in the
// stream are read and dropped; places the stream has no value for are set to false.
TEST(PackedDataTest, BoolArrayWithoutResizeKeepsTheCallersSize)
{
    PackedData data = bitPacked();
    Array<bool> five = {true, true, true, true, true};
    Array<bool> one = {true};
    data.writeBoolArray(five);
    data.writeBoolArray(one);
    data.writeBool(true);
    data.rewind();

    BitArray three(3);
    data.readBoolArray(three, false);
    EXPECT_EQ(three, BitArray(3, true)) << "reads 3, skips 2";
    // The stream now holds one bool for three places. Places 1 and 2 were true from the previous
    // read, so finding them false proves they were cleared and not merely left alone.
    data.readBoolArray(three, false);
    EXPECT_EQ(three.size(), 3);
    EXPECT_TRUE(three.test(0));
    EXPECT_FALSE(three.test(1));
    EXPECT_FALSE(three.test(2));
    EXPECT_TRUE(data.readBool()) << "the skipped bools were consumed";
}

// A count comes from the stream and must be held against the data that is left before it sizes an
// array. A refused count leaves the array empty and raises the error flag.
TEST(PackedDataTest, CountsBeyondTheStreamAreRefused)
{
    struct Case {
        const char* name;
        bool packed;
        std::function<void(PackedData&)> read;
    };
    // clang-format off
    const Case cases[] = {
        {"int array", true, [](PackedData& d) { Array<int> a; d.readIntArray(a); EXPECT_TRUE(a.empty()); }},
        {"int array plain", false, [](PackedData& d) { Array<int> a; d.readIntArray(a); EXPECT_TRUE(a.empty()); }},
        {"string array", true, [](PackedData& d) { Array<String> a; d.readStringArray(a); EXPECT_TRUE(a.empty()); }},
        {"string array plain", false, [](PackedData& d) { Array<String> a; d.readStringArray(a); EXPECT_TRUE(a.empty()); }},
        {"bool array", true, [](PackedData& d) { BitArray a; d.readBoolArray(a, true); EXPECT_TRUE(a.empty()); }},
        {"bool array plain", false, [](PackedData& d) { BitArray a; d.readBoolArray(a, true); EXPECT_TRUE(a.empty()); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A count that claims two billion elements, followed by a few bytes.
        PackedData data;
        data.setBitPacked(c.packed);
        data.writeCount(2000000000u);
        data.writeInt(1);
        data.writeInt(2);
        data.rewind();
        c.read(data);
        EXPECT_TRUE(data.hasReadError());
    }

    // Ten bools fit in 10 bits but not ten ints.
    PackedData exact = bitPacked();
    exact.writeCount(10);
    exact.writeBits(0, 10);
    exact.rewind();
    Array<int> ints;
    exact.readIntArray(ints);
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(exact.hasReadError());
    // Returns to the count and clears the error of the int read, so the final check speaks for the
    // bool read alone.
    exact.rewind();
    BitArray bits;
    exact.readBoolArray(bits, true);
    EXPECT_EQ(bits.size(), 10);
    EXPECT_FALSE(exact.hasReadError());
}

TEST(PackedDataTest, AppendCopiesBitPackedStreamsBitExactly)
{
    PackedData source = bitPacked();
    source.writeBits(0x1ABCD, 19);
    ASSERT_EQ(source.size(), 3);
    // Moves the read position off zero, so the test shows that append copies from the start
    // whatever was read before, and that it rewinds the source.
    source.readBits(5, false);

    // Into an empty stream: 16 bits as bytes, then the 3 written bits.
    PackedData whole = bitPacked();
    whole.append(source);
    // 19 and not 24: the padding of the source's last byte must not be counted, or a value
    // appended next would begin five bits late.
    EXPECT_EQ(whole.getBitsWritten(), 19);
    EXPECT_EQ(bytesOf(whole), bytesOf(source));
    EXPECT_EQ(source.getBitPosition(), 0) << "the source is rewound";

    // Behind 3 bits: the same as writing the value there directly.
    PackedData shifted = bitPacked();
    shifted.writeBits(0x5, 3);
    shifted.append(source);
    PackedData direct = bitPacked();
    direct.writeBits(0x5, 3);
    direct.writeBits(0x1ABCD, 19);
    EXPECT_EQ(bytesOf(shifted), bytesOf(direct));
    EXPECT_EQ(shifted.getBitsWritten(), 22);

    // A middle range copies whole bytes.
    PackedData middle = bitPacked();
    // The arguments are a byte offset and a byte count. The source bytes are CD AB 01, so this
    // takes AB.
    middle.append(source, 1, 1);
    EXPECT_EQ(bytesOf(middle), std::vector<uint8_t>{source.getData()[1]});

    PackedData plainSource;
    plainSource.writeInt(0x01020304);
    PackedData plainTarget;
    // The word is stored low byte first as 04 03 02 01; two bytes from offset 1 are 03 02.
    plainTarget.append(plainSource, 1, 2);
    EXPECT_EQ(bytesOf(plainTarget), (std::vector<uint8_t>{0x03, 0x02}));
}

// The eight packed bits fill the first byte exactly, so the plain body starts cleanly at the
// second. The size is 1 + 4 + 2 = 7, the string counting its closing zero. The stream does not
// record the change, so the reader has to switch modes at the same place.
TEST(PackedDataTest, ModeMayChangeAtAByteBoundary)
{
    // A local message: the type bit-packed, the body in plain words.
    PackedData data = bitPacked();
    data.writeBits(0x2A, 8);
    data.setBitPacked(false);
    data.writeInt(123456);
    data.writeString("x");
    EXPECT_EQ(data.size(), 7);

    data.setBitPacked(true);
    data.rewind();
    EXPECT_EQ(data.readBits(8, false), 0x2Au);
    data.setBitPacked(false);
    EXPECT_EQ(data.readInt(), 123456);
    EXPECT_EQ(data.readString(), "x");
}

// The arguments are value, width and shift. 5 at shift 4 gives 0x50, 0xFF trimmed to two bits
// gives 3, and 1 at shift 31 gives the top bit: 0x80000053 together. Without the trimming, 0xFF
// would overwrite the neighbouring field.
TEST(PackedDataTest, BitFields)
{
    uint32_t word = 0;
    PackedData::setBitField(5, 3, 4, word);
    PackedData::setBitField(0xFF, 2, 0, word);
    PackedData::setBitField(1, 1, 31, word);
    EXPECT_EQ(word, 0x80000053u);
    int value = 0;
    PackedData::getBitField(word, 3, 4, value);
    EXPECT_EQ(value, 5);
    // A width of 32 is an edge case, because shifting a 32-bit value by 32 to build the mask is
    // undefined in C++.
    EXPECT_EQ(PackedData::getBitField(word, 32, 0), 0x80000053u);
    EXPECT_EQ(PackedData::getBitField(word, 1, 31), 1u);
}

// Here beginning a sub-object writes its id as an int and an optional one writes a bool, while the
// end calls add no bytes. Plain, -9 is F7 FF FF FF and true is 01 00 00 00.
TEST(PackedDataTest, SubObjectsOutsideObjectModeArePlainValues)
{
    PackedData plain;
    plain.beginSubObject(-9);
    plain.endSubObjectWrite();
    plain.beginOptionalSubObject(true);
    plain.endOptionalSubObjectWrite();
    EXPECT_EQ(bytesOf(plain), (std::vector<uint8_t>{0xF7, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0}));
    // Reads without a rewind: writing does not move the read position, which is still at the
    // start.
    EXPECT_EQ(plain.readSubObjectId(), -9);
    EXPECT_TRUE(plain.readOptionalSubObject());

    PackedData packed = bitPacked();
    packed.beginSubObject(3);
    packed.beginOptionalSubObject(false);
    // A short int of 17 bits and a bool of one.
    EXPECT_EQ(packed.getBitsWritten(), 18);
    packed.rewind();
    EXPECT_EQ(packed.readSubObjectId(), 3);
    EXPECT_FALSE(packed.readOptionalSubObject());
}

// Raw bytes pass through unchanged, a zero among them, since the length and not a terminator ends
// the run.
TEST(PackedDataTest, ByteSinkOfSaveFiles)
{
    PackedData data;
    const char raw[] = {'Q', 0, char(0xFF)};
    data.writeBytes(raw, 3);
    data.writeByte(uint8_t(200));
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{'Q', 0, 0xFF, 200}));
    EXPECT_EQ(data.getBitsWritten(), 32);

    data.setPacketNumber(4);
    // Switched away from the default so that clear can be seen to reset the mode along with the
    // bytes and the bit count.
    data.setBitPacked(true);
    data.clear();
    EXPECT_EQ(data.size(), 0);
    EXPECT_FALSE(data.isBitPacked());
    EXPECT_EQ(data.getBitsWritten(), 0);
    EXPECT_EQ(data.getPacketNumber(), 4) << "packet numbers survive clear";
}

// The copy must own its bytes: a bool written to it may not change the original's 17 bits. It also
// takes over the mode, without which reading 77 back would misread the short form.
TEST(PackedDataTest, CopyKeepsBytesPositionsAndFlags)
{
    PackedData data = bitPacked();
    data.writeInt(77);
    data.setPacketNumber(8);
    PackedData copy(data);
    EXPECT_EQ(bytesOf(copy), bytesOf(data));
    EXPECT_EQ(copy.getBitsWritten(), 17);
    EXPECT_TRUE(copy.isBitPacked());
    EXPECT_EQ(copy.getPacketNumber(), 8);
    copy.writeBool(true);
    EXPECT_EQ(data.getBitsWritten(), 17);
    copy.rewind();
    EXPECT_EQ(copy.readInt(), 77);
}

// Bits copied from any position of one stream to any position of another
// arrive in order, across byte and word borders; a range past the source's
// end is refused whole.
TEST(PackedDataTest, AppendedBitsKeepTheirOrderAtAnyOffset)
{
    PackedData source = bitPacked();
    // A fixed seed gives the same bits on each run, so a failure can be repeated. The bit is taken
    // from position 16 because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345u;
    std::vector<bool> bits;
    for (int i = 0; i < 150; ++i) {
        seed = seed * 1103515245u + 12345u;
        const bool bit = (seed >> 16) & 1u;
        bits.push_back(bit);
        source.writeBits(bit ? 1u : 0u, 1);
    }
    // The starts cover a byte border (0 and 8), the inside of a byte (3) and a place past the
    // first 32 bits (37), each copied to an empty target and to one already five bits in.
    for (int first : {0, 3, 8, 37}) {
        for (int lead : {0, 5}) {
            // Stops seven bits before the source's end, giving 143, 140, 135 and 106 bits. With or
            // without the five leading bits, none of these ends on a byte border, so the int
            // written next has to start inside a byte.
            const int count = 150 - first - 7;
            PackedData target = bitPacked();
            if (lead > 0)
                target.writeBits(0x1Fu, lead);
            ASSERT_TRUE(target.appendBits(source, first, count));
            EXPECT_EQ(target.getBitOffset(), lead + count);
            // A value written after the copied bits follows them at once.
            target.writeInt(-70000);
            // -70000 lies outside the 16-bit range and takes the long form, 1 + 32 = 33 bits.
            EXPECT_EQ(target.getBitsWritten(), lead + count + 33);
            target.rewind();
            if (lead > 0) {
                EXPECT_EQ(target.readBits(lead, false), 0x1Fu);
            }
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(target.readBits(1, false) != 0, bits[size_t(first + i)]) << first << " " << lead << " " << i;
            EXPECT_EQ(target.readInt(), -70000);
            EXPECT_FALSE(target.hasReadError());
        }
    }
    PackedData target = bitPacked();
    // Bits 100 to 199 are asked of a source that holds 150. The 50 that exist are not copied
    // either: the call returns false and the target stays empty.
    EXPECT_FALSE(target.appendBits(source, 100, 100));
    EXPECT_EQ(target.getBitOffset(), 0);
}
