// The fast paths of the bit-packed stream keep the byte layout and the
// position rules of the plain step-by-step forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "foundation/PackedData.h"

namespace quellmoor_test {
namespace {

std::vector<uint8_t> bytesOf(const PackedData& data)
{
    return std::vector<uint8_t>(data.getData(), data.getData() + data.size());
}

TEST(PackedDataWritePathTest, AWriteInsideTheStreamOrsInAndStillGrowsIt)
{
    PackedData data;
    data.setBitPacked(true);
    data.writeInt(5);  // 17 bits: 3 bytes
    data.writeBool(true);
    ASSERT_EQ(data.size(), 3);
    data.rewind();
    // At the start, a write ORs into the bytes there and the stream grows by the bytes it starts.
    data.writeInt(-1, 8);
    EXPECT_EQ(data.size(), 4);
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{0xFF, 0x00, 0x02, 0x00}));
}

TEST(PackedDataWritePathTest, ClearedStreamsStartFromZeroBytes)
{
    PackedData data;
    data.setBitPacked(true);
    for (int i = 0; i < 100; ++i)
        data.writeInt(-1);
    data.clear();
    data.setBitPacked(true);
    data.writeBool(false);
    data.writeInt(0);
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{0x02, 0x00, 0x00}));
    PackedData copy(data);
    copy.writeBool(true);
    EXPECT_EQ(bytesOf(copy), (std::vector<uint8_t>{0x02, 0x00, 0x04}));
}

TEST(PackedDataWritePathTest, AFlaggedValueCutShortLeavesThePositionAlone)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int skipBits;
    };
    const Case cases[] = {
        {"short form, one byte of it", {0x01}, 0},
        {"short form after a bit", {0x02, 0xFF}, 1},
        {"long form, three bytes of it", {0x00, 0x00, 0x00}, 0},
        {"flag itself missing", {0xFF}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedData stream;
        stream.setBitPacked(true);
        for (uint8_t b : c.bytes)
            stream.writeBits(b, 8);
        stream.rewind();
        for (int i = 0; i < c.skipBits; ++i)
            stream.readBits(1, false);
        int before = stream.getBytePosition() * 8 + stream.getBitPosition();
        EXPECT_EQ(stream.readInt(), 0);
        EXPECT_TRUE(stream.hasReadError());
        EXPECT_EQ(stream.getBytePosition() * 8 + stream.getBitPosition(), before);
    }
}

// The bit-packed format written one bit at a time, as a reference for the
// word-at-a-time paths of the stream.
class ReferenceBits {
public:
    void put(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bits_.push_back(((value >> i) & 1u) != 0);
    }
    void flagged(bool shortForm, uint32_t value)
    {
        put(shortForm ? 1u : 0u, 1);
        put(shortForm ? (value & 0xFFFFu) : value, shortForm ? 16 : 32);
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i])
                out[i / 8] |= uint8_t(1u << (i % 8));
        return out;
    }
    int count() const { return int(bits_.size()); }

private:
    std::vector<bool> bits_;
};

enum class Kind { Bool, Int, NarrowInt, UInt, Float, Byte, Double, String };

struct Value {
    Kind kind;
    int64_t number = 0;
    int bits = 32;
    float decimal = 0.0f;
    double wide = 0.0;
    String text;
};

Value randomValue(std::mt19937& random)
{
    // clang-format off
    const float specials[] = {0.0f, -0.0f, 1.5f, -32768.0f, 32767.0f, 32768.0f, -32769.0f, 1e30f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // clang-format on
    Value v;
    v.kind = Kind(random() % 8);
    // Numbers spread over every length, so both flagged forms and the edges between them come up.
    const int width = int(random() % 33);
    const uint32_t raw = width == 0 ? 0u : uint32_t(random()) >> (32 - width);
    switch (v.kind) {
    case Kind::Bool:
        v.number = random() & 1u;
        break;
    case Kind::Int:
        v.number = int32_t((random() & 1u) ? 0u - raw : raw);
        break;
    case Kind::NarrowInt:
        v.bits = 1 + int(random() % 31);
        v.number = int32_t(raw);
        break;
    case Kind::UInt:
        v.number = raw;
        break;
    case Kind::Float:
        v.decimal = (random() & 3u) == 0 ? specials[random() % 10] : float(int32_t(raw)) / float(1 + random() % 4);
        break;
    case Kind::Byte:
        v.number = int8_t(raw);
        break;
    case Kind::Double:
        v.wide = double(int32_t(raw)) * 0.1;
        break;
    case Kind::String:
        v.text = String(std::string(random() % 5, char('a' + random() % 26)));
        break;
    }
    return v;
}

void writeReference(ReferenceBits& out, const Value& v)
{
    switch (v.kind) {
    case Kind::Bool:
        out.put(uint64_t(v.number), 1);
        break;
    case Kind::Int:
        out.flagged(v.number >= -32768 && v.number <= 32767, uint32_t(v.number));
        break;
    case Kind::NarrowInt:
        out.put(uint32_t(v.number) & ((1u << v.bits) - 1u), v.bits);
        break;
    case Kind::UInt:
        out.flagged(v.number <= 65535, uint32_t(v.number));
        break;
    case Kind::Float: {
        const float f = v.decimal;
        if (std::isfinite(f) && f >= -32768.0f && f <= 32767.0f && float(int32_t(f)) == f) {
            out.flagged(true, uint32_t(int32_t(f)));
        } else {
            uint32_t raw;
            std::memcpy(&raw, &f, 4);
            out.flagged(false, raw);
        }
        break;
    }
    case Kind::Byte:
        out.put(uint8_t(v.number), 8);
        break;
    case Kind::Double: {
        uint64_t raw;
        std::memcpy(&raw, &v.wide, 8);
        out.put(raw, 64);
        break;
    }
    case Kind::String:
        for (char c : v.text)
            out.put(uint8_t(c), 8);
        out.put(0, 8);
        break;
    }
}

void writeStream(PackedData& out, const Value& v)
{
    switch (v.kind) {
    case Kind::Bool:
        out.writeBool(v.number != 0);
        break;
    case Kind::Int:
        out.writeInt(int32_t(v.number));
        break;
    case Kind::NarrowInt:
        out.writeInt(int32_t(v.number), v.bits);
        break;
    case Kind::UInt:
        out.writeUInt(uint32_t(v.number));
        break;
    case Kind::Float:
        out.writeFloat(v.decimal);
        break;
    case Kind::Byte:
        out.writeByte(int8_t(v.number));
        break;
    case Kind::Double:
        out.writeDouble(v.wide);
        break;
    case Kind::String:
        out.writeString(v.text);
        break;
    }
}

// What the reader must give back: narrow integers sign-extended, short-form
// floats as their whole value, NaN as NaN.
void expectReadBack(PackedData& in, const Value& v)
{
    switch (v.kind) {
    case Kind::Bool:
        EXPECT_EQ(in.readBool(), v.number != 0);
        break;
    case Kind::Int:
        EXPECT_EQ(in.readInt(), int32_t(v.number));
        break;
    case Kind::NarrowInt: {
        const int shift = 32 - v.bits;
        EXPECT_EQ(in.readInt(v.bits), int32_t(uint32_t(v.number) << shift) >> shift);
        break;
    }
    case Kind::UInt:
        EXPECT_EQ(in.readUInt(), uint32_t(v.number));
        break;
    case Kind::Float: {
        const float f = in.readFloat();
        if (std::isnan(v.decimal))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, v.decimal);
        break;
    }
    case Kind::Byte:
        EXPECT_EQ(in.readByte(), int8_t(v.number));
        break;
    case Kind::Double:
        EXPECT_EQ(in.readDouble(), v.wide);
        break;
    case Kind::String:
        EXPECT_EQ(in.readString(), v.text);
        break;
    }
}

TEST(PackedDataWritePathTest, RandomValuesGiveTheBitsOfTheFormatAndReadBack)
{
    std::mt19937 random(20261213u);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<Value> values;
        const int count = int(random() % 300);
        for (int i = 0; i < count; ++i)
            values.push_back(randomValue(random));

        PackedData stream;
        stream.setBitPacked(true);
        ReferenceBits reference;
        for (const Value& v : values) {
            writeStream(stream, v);
            writeReference(reference, v);
        }
        ASSERT_EQ(stream.getBitsWritten(), reference.count());
        ASSERT_EQ(bytesOf(stream), reference.bytes());

        stream.rewind();
        for (const Value& v : values)
            expectReadBack(stream, v);
        EXPECT_FALSE(stream.hasReadError());
        EXPECT_EQ(stream.getBytePosition() * 8 + stream.getBitPosition(), reference.count());
        // Past the end every typed read fails the same way, however near the end it starts.
        EXPECT_EQ(stream.readInt(), 0);
        EXPECT_TRUE(stream.hasReadError());
    }
}

}  // namespace
}  // namespace quellmoor_test
