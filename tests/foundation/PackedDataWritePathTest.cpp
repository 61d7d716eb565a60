// The fast paths of the bit-packed stream keep the byte layout and the
// position rules of the plain step-by-step forms.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quellmoor_test
