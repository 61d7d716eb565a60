#include <gtest/gtest.h>

#include <vector>

#include "foundation/PackedData.h"
#include "foundation/Random.h"

namespace {

std::vector<uint8_t> bytesOf(const PackedData& data)
{
    return std::vector<uint8_t>(data.getData(), data.getData() + data.size());
}

// A message as the network writes it: the type byte, then a body.
PackedData message(int bodyBytes)
{
    PackedData data;
    data.setBitPacked(true);
    data.writeBits(0x21, 8);
    for (int i = 0; i < bodyBytes; ++i)
        data.writeBits(uint32_t(i * 37 + 11), 8);
    return data;
}

// The key stream: each draw of stream 3 covers four bytes, lowest byte first.
std::vector<uint8_t> keyBytes(uint32_t seed, int count)
{
    Random& table = Random::table();
    Random::setState(table, 3, seed);
    std::vector<uint8_t> key;
    while (int(key.size()) < count) {
        uint32_t k = Random::next(table, 3);
        for (int i = 0; i < 4; ++i)
            key.push_back(uint8_t(k >> (8 * i)));
    }
    key.resize(size_t(count));
    return key;
}

}  // namespace

TEST(PacketScramblerTest, ScramblingTwiceRestoresTheMessage)
{
    for (int body : {0, 1, 3, 4, 5, 8, 9, 40}) {
        SCOPED_TRACE(body);
        PackedData data = message(body);
        std::vector<uint8_t> original = bytesOf(data);
        data.scramble(0xC0FFEE, 8);
        EXPECT_EQ(data.getData()[0], 0x21) << "the type byte stays readable";
        if (body >= 4) {
            EXPECT_NE(bytesOf(data), original);
        }
        data.unscramble(0xC0FFEE, 8);
        EXPECT_EQ(bytesOf(data), original);
    }
}

TEST(PacketScramblerTest, EachDrawCoversFourBytesFromTheStartByte)
{
    const uint32_t seed = 123456789u;
    struct Case {
        int startBit;
        int firstByte;
    };
    for (Case c : {Case{8, 1}, Case{9, 2}, Case{0, 0}, Case{16, 2}}) {
        SCOPED_TRACE(c.startBit);
        PackedData data = message(11);
        std::vector<uint8_t> original = bytesOf(data);
        data.scramble(seed, c.startBit);
        std::vector<uint8_t> key = keyBytes(seed, data.size());
        for (int i = 0; i < data.size(); ++i) {
            uint8_t expected = i < c.firstByte ? original[size_t(i)]
                                               : uint8_t(original[size_t(i)] ^ key[size_t(i - c.firstByte)]);
            EXPECT_EQ(data.getData()[i], expected) << "byte " << i;
        }
    }
}

TEST(PacketScramblerTest, SeedsGiveDifferentKeysAndOtherStreamsDoNotMatter)
{
    PackedData a = message(16);
    PackedData b = message(16);
    a.scramble(1, 8);
    b.scramble(2, 8);
    EXPECT_NE(bytesOf(a), bytesOf(b));

    PackedData c = message(16);
    Random::getUInt(0);
    Random::seed(3, 999);
    Random::getUInt(3);
    c.scramble(1, 8);
    EXPECT_EQ(bytesOf(c), bytesOf(a)) << "the stream is re-seeded for every message";
}

TEST(PacketScramblerTest, PartlyWrittenLastByteKeepsItsUnwrittenBitsClear)
{
    PackedData sender = message(4);
    sender.writeBits(0x5, 3);
    ASSERT_EQ(sender.size(), 6);
    int bytePosition = sender.getBytePosition();
    int bitPosition = sender.getBitPosition();
    sender.scramble(77, 8);
    EXPECT_EQ(sender.getData()[5] & 0xF8, 0) << "bits beyond the written three stay 0";
    EXPECT_EQ(sender.getBitsWritten(), 43);
    EXPECT_EQ(sender.getBytePosition(), bytePosition);
    EXPECT_EQ(sender.getBitPosition(), bitPosition);

    // The sender can go on writing into the last byte.
    PackedData continued = sender;
    continued.writeBits(0x1F, 5);
    EXPECT_EQ(continued.getData()[5] >> 3, 0x1F);

    // The receiver gets the bytes whole; its copy keeps key bits above the three written ones.
    PackedData receiver;
    receiver.writeBytes(sender.getData(), sender.size());
    receiver.unscramble(77, 8);
    EXPECT_EQ(receiver.getData()[5] & 0x07, 0x5);
    receiver.setBitPacked(true);
    receiver.rewind();
    EXPECT_EQ(receiver.readBits(8, false), 0x21u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(receiver.readBits(8, false), uint32_t(uint8_t(i * 37 + 11)));
    EXPECT_EQ(receiver.readBits(3, false), 0x5u);
}
