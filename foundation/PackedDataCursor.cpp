/*
 * Carries single values between a cursor and the stream's typed writers and readers when the
 * cursor cannot work on the bytes itself. The write half passes its arguments straight through, as
 * a forwarding writer leaves the positions in the stream. The read half puts the cursor's bit
 * position into the stream, reads there and returns the position reached, which the cursor takes
 * over before its next read.
 */
#include "foundation/PackedDataCursor.h"

// The ways through the stream itself, kept out of line so that the cursors'
// quick paths stay small and their state in registers.

void PackedDataWriter::forwardBits(PackedData& stream, uint32_t value, int count)
{
    stream.writeBits(value, count);
}
void PackedDataWriter::forwardInt(PackedData& stream, int32_t value, int bits)
{
    stream.writeInt(value, bits);
}
void PackedDataWriter::forwardUInt(PackedData& stream, uint32_t value, int bits)
{
    stream.writeUInt(value, bits);
}
void PackedDataWriter::forwardFloat(PackedData& stream, float value)
{
    stream.writeFloat(value);
}
void PackedDataWriter::forwardByte(PackedData& stream, int8_t value)
{
    stream.writeByte(value);
}
void PackedDataWriter::forwardDouble(PackedData& stream, double value)
{
    stream.writeDouble(value);
}
void PackedDataWriter::forwardString(PackedData& stream, const String& value)
{
    stream.writeString(value);
}
void PackedDataWriter::forwardCount(PackedData& stream, uint32_t count)
{
    stream.writeCount(count);
}

namespace {

// Inverse of store(): byte 3, bit 5 gives 29, which store() splits into 29 >> 3 = 3 and 29 & 7 =
// 5. Widened first, as a byte position of 2^28 times 8 overflows a 32-bit int.
int64_t positionOf(const PackedData& stream)
{
    return int64_t(stream.getBytePosition()) * 8 + stream.getBitPosition();
}

}

PackedDataReader::Slow PackedDataReader::slowRead(PackedData& stream, int64_t bit, Kind kind, int bits, bool isSigned)
{
    // Direct reads advance only the cursor's own position, so the stream's is stale until set
    // here.
    store(stream, bit);
    uint32_t value = 0;
    switch (kind) {
    case Kind::Bool:
        value = stream.readBool() ? 1u : 0u;
        break;
    case Kind::Int:
        value = isSigned ? uint32_t(stream.readInt(bits)) : stream.readUInt(bits);
        break;
    case Kind::Float: {
        const float f = stream.readFloat();
        // Raw bits, not a conversion: 1.0f travels as 0x3F800000 and readFloat() copies it back.
        std::memcpy(&value, &f, 4);
        break;
    }
    case Kind::Bits:
        value = stream.readBits(bits, isSigned);
        break;
    case Kind::Count:
        value = stream.readCount();
        break;
    }
    return {value, positionOf(stream)};
}

PackedDataReader::Slow64 PackedDataReader::slowDouble(PackedData& stream, int64_t bit)
{
    store(stream, bit);
    const double d = stream.readDouble();
    uint64_t raw;
    std::memcpy(&raw, &d, 8);
    return {raw, positionOf(stream)};
}

int64_t PackedDataReader::slowString(PackedData& stream, int64_t bit, String& text)
{
    store(stream, bit);
    // Appended, since readString() may already have taken leading characters from whole words.
    text += stream.readString();
    return positionOf(stream);
}
