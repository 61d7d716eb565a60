/*
 * Writes and reads typed values in one byte stream, either plain (whole little-endian bytes) or
 * bit-packed (low bits first, with a flag marking short values). The stream carries no types, so a
 * reader must make the same calls with the same widths in the writer's order. used_ is the
 * stream's length, while bytes_ may be longer and stays zero beyond it, which the bit writes rely
 * on. In object mode the typed calls go to the innermost open object instead of the stream. A
 * failed read sets readError_.
 */
#include "foundation/PackedData.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/LogSystem.h"
#include "foundation/PackedDataObject.h"
#include "foundation/Random.h"

namespace {

// The least number of bits one element of each form takes in the stream, used
// to refuse counts that the rest of the stream cannot hold.
int minIntBits(bool bitPacked)
{
    // The shortest bit-packed integer is the flag bit plus 16 value bits.
    return bitPacked ? 17 : 32;
}
int minBoolBits(bool bitPacked)
{
    // Plain mode spends a whole 32-bit word on a bool.
    return bitPacked ? 1 : 32;
}
// An empty string still takes its terminating byte in both modes.
constexpr int minStringBits = 8;

// Storage kept from packet to packet (the network's buffers, a kept update
// stream) would be made again each time a packet is a few bytes longer than
// any before it: when it has to grow, it takes a quarter more than asked.
void makeRoom(Array<uint8_t>& bytes, size_t wanted)
{
    if (bytes.capacity() < wanted)
        bytes.reserve(wanted + wanted / 4);
}

// Any width outside 1 to 32 becomes 32, which in bit-packed mode selects the flagged short or long
// form.
int clampBits(int bits)
{
    return bits < 1 || bits > 32 ? 32 : bits;
}

// A shift by 32 is undefined for a 32-bit value, so the full mask is a case of its own. lowMask(5)
// is 31.
uint32_t lowMask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Shifts rather than a memory copy, so the bytes are the same on any machine: 0x12345678 is stored
// as 78 56 34 12.
void storeLittle32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t loadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}

PackedData::PackedData() = default;

PackedData::~PackedData()
{
    clear();
}

// Each stream deletes its own object, so the copy starts without one and outside object mode;
// sharing the pointer would delete it twice.
PackedData::PackedData(const PackedData& other)
    : bytes_(other.bytes_),
      used_(other.used_),
      bytePosition_(other.bytePosition_),
      bitPosition_(other.bitPosition_),
      bitPacked_(other.bitPacked_),
      bitsWritten_(other.bitsWritten_),
      objectMode_(false),
      bypassObject_(other.bypassObject_),
      object_(nullptr),
      packetNumber_(other.packetNumber_),
      acknowledgedPacketNumber_(other.acknowledgedPacketNumber_),
      readError_(other.readError_)
{
}

PackedData& PackedData::operator=(const PackedData& other)
{
    if (this == &other)
        return *this;
    // Deletes this stream's own object and leaves object mode. It must come after the
    // self-assignment test, or it would empty the source.
    clear();
    makeRoom(bytes_, other.bytes_.size());
    bytes_ = other.bytes_;
    used_ = other.used_;
    bytePosition_ = other.bytePosition_;
    bitPosition_ = other.bitPosition_;
    bitPacked_ = other.bitPacked_;
    bitsWritten_ = other.bitsWritten_;
    bypassObject_ = other.bypassObject_;
    packetNumber_ = other.packetNumber_;
    acknowledgedPacketNumber_ = other.acknowledgedPacketNumber_;
    readError_ = other.readError_;
    return *this;
}

// ---------------------------------------------------------------- primitives

void PackedData::writeBits(uint32_t value, int count)
{
    if (count < 1 || count > 32)
        return;
    // putBits ORs the value in, so stray bits above count would spoil whatever is written next.
    putBits(value & lowMask(count), count);
}

// Copies count bits starting at bit firstBit of source, which need not lie on a byte boundary in
// either stream. A range that reaches beyond the source writes nothing and returns false.
bool PackedData::appendBits(const PackedData& source, int firstBit, int count)
{
    if (firstBit < 0 || count < 0 || int64_t(firstBit) + count > int64_t(source.used_) * 8)
        return false;
    const uint8_t* data = source.bytes_.data();
    int bit = firstBit;
    if constexpr (std::endian::native == std::endian::little) {
        // At the end of this stream the storage is made large enough once for
        // every bit, and pieces of up to 56 bits go in as whole words, as
        // their parts would one after another: the bytes after the position
        // are zero, and the partial byte is carried along in a register. A
        // piece is read as one word where the source's storage holds eight
        // bytes from its first.
        if (count > 0 && &source != this && isWriteAtEnd() && bytePosition_ >= 0) {
            // The byte the run ends on plus 8, so the last whole-word store stays inside the
            // storage. At byte 10, bit 3, 100 more bits need 10 + 12 + 8 = 30 bytes.
            const size_t need = size_t(bytePosition_) + size_t((bitPosition_ + count) >> 3) + 8;
            if (bytes_.size() < need)
                reserveBytes(need);
            const size_t stored = source.bytes_.size();
            uint8_t* out = bytes_.data();
            size_t at = size_t(bytePosition_);
            int pendingBits = bitPosition_;
            // The first store overwrites the partial byte, so the bits already in it have to be
            // picked up here.
            uint64_t pending = pendingBits > 0 ? out[at] & ((1u << pendingBits) - 1u) : 0;
            bitsWritten_ += count;
            while (count > 0) {
                // Both words have room for 56: up to 7 pending bits, or a source shift of up to 7,
                // makes 63 at most.
                const int take = count < 56 ? count : 56;
                const size_t first = size_t(bit >> 3);
                const int shift = bit & 7;
                uint64_t word = 0;
                if (first + 8 <= stored) {
                    std::memcpy(&word, data + first, 8);
                } else {
                    // Near the end of the source's storage only the bytes that hold wanted bits
                    // are read, since a whole word would run past it.
                    const int bytes = (shift + take + 7) >> 3;
                    for (int b = 0; b < bytes; ++b)
                        word |= uint64_t(data[first + size_t(b)]) << (8 * b);
                }
                pending |= ((word >> shift) & ((uint64_t(1) << take) - 1)) << pendingBits;
                pendingBits += take;
                // Stores all eight bytes but moves on only by the full ones; the partial byte
                // stays in pending and is stored again with the next piece.
                std::memcpy(out + at, &pending, 8);
                at += size_t(pendingBits >> 3);
                // With 59 pending bits, 7 bytes are done: the register drops 56 bits and keeps 3.
                pending >>= (pendingBits & ~7);
                pendingBits &= 7;
                bit += take;
                count -= take;
            }
            bytePosition_ = int32_t(at);
            bitPosition_ = pendingBits;
            used_ = bytePosition_ + (bitPosition_ > 0 ? 1 : 0);
            return true;
        }
    }
    // The general path, for instance when writing inside the stream. A piece of 32 bits with a
    // shift of up to 7 spans at most 5 bytes, which the 64-bit word holds.
    while (count > 0) {
        const int take = count < 32 ? count : 32;
        const int first = bit >> 3;
        const int shift = bit & 7;
        const int bytes = (shift + take + 7) >> 3;
        uint64_t word = 0;
        for (int b = 0; b < bytes; ++b)
            word |= uint64_t(data[first + b]) << (8 * b);
        writeBits(uint32_t(word >> shift), take);
        bit += take;
        count -= take;
    }
    return true;
}

// A partly filled byte counts as used: byte position 4 with 3 bits in it is the end when used_ is
// 5. After a rewind of a stream with data this is false.
bool PackedData::isWriteAtEnd() const
{
    return used_ == bytePosition_ + (bitPosition_ > 0 ? 1 : 0);
}

// Grows the storage, not the stream: used_ does not change. The new bytes must be zero because the
// bit writes OR into them.
void PackedData::reserveBytes(size_t bytes)
{
    if (bytes_.size() >= bytes)
        return;
    size_t grown = bytes_.size() * 2;
    // Takes the larger of double the size and the request plus 64: from 0 bytes a request for 8
    // gives 72, from 100 a request for 108 gives 200.
    const size_t size = grown > bytes + 64 ? grown : bytes + 64;
    makeRoom(bytes_, size);
    bytes_.resize(size, 0);
}

void PackedData::putBits(uint64_t value, int count)
{
    // value holds no bits above count.
    int total = bitPosition_ + count;
    // At most 33 bits shifted by at most 7 make 40, so nothing is lost. The value 5 at bit
    // position 3 becomes 40, clear of the three bits already there.
    uint64_t shifted = value << bitPosition_;
    bitsWritten_ += count;
    if (isWriteAtEnd()) {
        // The usual case: every byte after the position is zero, so the bits
        // go in as one word with only the partial first byte read back.
        if (bytes_.size() < size_t(bytePosition_) + 8)
            reserveBytes(size_t(bytePosition_) + 8);
        uint8_t* p = bytes_.data() + bytePosition_;
        if constexpr (std::endian::native == std::endian::little) {
            // Only the first byte can hold earlier bits; the zeros stored over the other seven
            // replace zeros.
            uint64_t word = shifted | p[0];
            std::memcpy(p, &word, 8);
        } else {
            for (int b = 0; b * 8 < total; ++b)
                p[b] |= uint8_t(shifted >> (8 * b));
        }
        bytePosition_ += total >> 3;
        bitPosition_ = total & 7;
        used_ = bytePosition_ + (bitPosition_ > 0 ? 1 : 0);
        return;
    }
    // Inside the stream: it grows by the bytes the write starts all the same.
    size_t size = size_t(used_);
    // With used_ at 10, a 16-bit write at byte 2, bit 0 grows the stream by 2 bytes to 12,
    // although the bits land in bytes 2 and 3.
    size_t grow = bitPosition_ == 0 ? size_t((count - 1) / 8 + 1) : size_t((total - 1) / 8);
    size_t needed = size_t(bytePosition_) + size_t((total - 1) / 8) + 1;
    size_t newSize = size + grow < needed ? needed : size + grow;
    reserveBytes(newSize);
    used_ = int32_t(newSize);
    uint8_t* p = bytes_.data() + bytePosition_;
    for (int b = 0; b * 8 < total; ++b)
        p[b] |= uint8_t(shifted >> (8 * b));
    bytePosition_ += total >> 3;
    bitPosition_ = total & 7;
}

// The flag is the lowest bit and the value follows it: a short 5 goes in as 11, 17 bits wide.
void PackedData::writeFlagged(bool shortForm, uint32_t value, int valueBits)
{
    // The flag and the value go in as one write when that grows the stream
    // exactly as two writes would, which holds whenever the stream is written at its end.
    uint64_t flagged = (uint64_t(value & lowMask(valueBits)) << 1) | (shortForm ? 1u : 0u);
    if (isWriteAtEnd()) {
        putBits(flagged, valueBits + 1);
        return;
    }
    // Inside the stream the growth is worked out per write, so a single write could end with a
    // different length than these two.
    putBits(flagged & 1u, 1);
    putBits(flagged >> 1, valueBits);
}

void PackedData::writeBits64(uint64_t value, int count)
{
    if (count < 1 || count > 64)
        return;
    if (count <= 32) {
        writeBits(uint32_t(value), count);
        return;
    }
    // Low half first; readBits64 puts the halves together in the same order.
    writeBits(uint32_t(value), 32);
    writeBits(uint32_t(value >> 32), count - 32);
}

// Counts to the end of the last used byte, so the unused bits of a partly written byte are
// included. With used_ at 3 and the position at byte 1, bit 2, the result is 24 - 10 = 14.
int PackedData::getBitsLeft() const
{
    int64_t left = int64_t(used_) * 8 - (int64_t(bytePosition_) * 8 + bitPosition_);
    if (left < 0)
        return 0;
    return left > INT32_MAX ? INT32_MAX : int(left);
}

uint64_t PackedData::peekBits(int count) const
{
    // count is at most 33 and every bit of it is in the stream.
    int total = bitPosition_ + count;
    const uint8_t* p = bytes_.data() + bytePosition_;
    uint64_t gathered = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The word may reach beyond used_ but not beyond the storage; the mask drops what was not
        // asked for.
        if (size_t(bytePosition_) + 8 <= bytes_.size()) {
            std::memcpy(&gathered, p, 8);
            return (gathered >> bitPosition_) & ((uint64_t(1) << count) - 1u);
        }
    }
    for (int b = 0; b * 8 < total; ++b)
        gathered |= uint64_t(p[b]) << (8 * b);
    return (gathered >> bitPosition_) & ((uint64_t(1) << count) - 1u);
}

// A refused read sets the error, returns 0 and leaves the position where it was.
uint32_t PackedData::readBits(int count, bool isSigned)
{
    if (count < 1 || count > 32) {
        readError_ = true;
        return 0;
    }
    // The byte holding the last wanted bit: 4 bits from byte 2, bit 5 end in byte 3, so used_ must
    // be at least 4.
    int64_t lastByte = int64_t(bytePosition_) + (bitPosition_ + count - 1) / 8;
    if (bytePosition_ < 0 || lastByte >= int64_t(used_)) {
        readError_ = true;
        return 0;
    }
    uint64_t result = peekBits(count);
    skipBits(count);
    // Sign extension: the 4 bits 1110 read as 14, and filling the upper bits with ones makes that
    // -2.
    if (isSigned && count < 32 && ((result >> (count - 1)) & 1u))
        result |= ~uint64_t(lowMask(count));
    return uint32_t(result);
}

bool PackedData::readFlagged(int longBits, uint32_t& value)
{
    // One flag bit, then 16 bits when it is set, else longBits. A value that
    // is not wholly in the stream leaves the position where it was.
    int left = bytePosition_ < 0 ? 0 : getBitsLeft();
    if (left < 1) {
        readError_ = true;
        value = 0;
        return false;
    }
    // Takes what is there, up to the long form, because the flag decides how much is needed. With
    // 17 bits left a short value can still be read, while a long one is refused below.
    uint64_t gathered = peekBits(left < longBits + 1 ? left : longBits + 1);
    bool shortForm = (gathered & 1u) != 0;
    int bits = shortForm ? 16 : longBits;
    if (left < bits + 1) {
        readError_ = true;
        value = 0;
        // The returned flag tells the form, not success. With value at 0, callers get zero
        // whichever form they go on to decode.
        return shortForm;
    }
    value = uint32_t((gathered >> 1) & lowMask(bits));
    skipBits(bits + 1);
    return shortForm;
}

uint64_t PackedData::readBits64(int count)
{
    if (count < 1 || count > 64) {
        readError_ = true;
        return 0;
    }
    if (count <= 32)
        return readBits(count, false);
    // The whole value must fit, or nothing moves.
    if (getBitsLeft() < count) {
        readError_ = true;
        return 0;
    }
    uint64_t low = readBits(32, false);
    uint64_t high = readBits(count - 32, false);
    return low | high << 32;
}

// Appends at used_ and does not move the read position, so a freshly filled plain stream can be
// read from its start without a rewind. Bit-packed writes do move the position.
void PackedData::appendPlain(const void* data, int count)
{
    if (count <= 0)
        return;
    reserveBytes(size_t(used_) + size_t(count));
    std::memcpy(bytes_.data() + used_, data, size_t(count));
    used_ += count;
    bitsWritten_ += 8 * count;
}

bool PackedData::readPlain(void* out, int count)
{
    if (bytePosition_ < 0 || int64_t(bytePosition_) + count > int64_t(used_)) {
        // Cleared so that the callers, which decode without testing the result, get zeros.
        std::memset(out, 0, size_t(count));
        readError_ = true;
        return false;
    }
    std::memcpy(out, bytes_.data() + bytePosition_, size_t(count));
    bytePosition_ += count;
    return true;
}

// Called before an array is resized, so that a damaged count cannot cause a huge allocation. A
// count of 100 bit-packed integers needs at least 1700 bits and is refused when 200 are left. It
// logs only while no read error is set, which keeps one bad packet to one line.
bool PackedData::checkCount(uint32_t count, int minBits)
{
    if (count <= uint32_t(maxArrayCount) && int64_t(count) * minBits <= int64_t(getBitsLeft()))
        return true;
    if (!readError_)
        logDeveloper("PackedData: count %u cannot be in the rest of the stream\n", count);
    readError_ = true;
    return false;
}

// ---------------------------------------------------------------- raw forms

void PackedData::writeRawBool(bool value)
{
    if (bitPacked_) {
        writeBits(value ? 1u : 0u, 1);
        return;
    }
    writeRawUInt(value ? 1u : 0u, 32);
}

// Plain mode ignores the width and takes 4 bytes. Bit-packed, a width below 32 is written as it is
// with no flag; at 32, -5 takes 17 bits and 40000 takes 33.
void PackedData::writeRawInt(int32_t value, int bits)
{
    bits = clampBits(bits);
    if (!bitPacked_) {
        uint8_t word[4];
        storeLittle32(word, uint32_t(value));
        appendPlain(word, 4);
        return;
    }
    if (bits < 32)
        writeBits(uint32_t(value), bits);
    else if (value >= -32768 && value <= 32767)
        writeFlagged(true, uint32_t(value), 16);
    else
        writeFlagged(false, uint32_t(value), 32);
}

// The short form reaches 65535 here, so 40000 takes 17 bits. It must be read back as unsigned:
// readRawInt would extend its top bit into a negative number.
void PackedData::writeRawUInt(uint32_t value, int bits)
{
    bits = clampBits(bits);
    if (!bitPacked_) {
        uint8_t word[4];
        storeLittle32(word, value);
        appendPlain(word, 4);
        return;
    }
    if (bits < 32)
        writeBits(value, bits);
    else if (value <= 65535u)
        writeFlagged(true, value, 16);
    else
        writeFlagged(false, value, 32);
}

// A value that isShortFloat accepts travels as a 16-bit signed integer, which readRawFloat turns
// back into a float. Any other goes in as its 32 raw bits, unrounded.
void PackedData::writeRawFloat(float value)
{
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    if (!bitPacked_) {
        uint8_t word[4];
        storeLittle32(word, raw);
        appendPlain(word, 4);
        return;
    }
    if (isShortFloat(value))
        writeFlagged(true, uint32_t(int32_t(value)), 16);
    else
        writeFlagged(false, raw, 32);
}

void PackedData::writeRawDouble(double value)
{
    uint64_t raw;
    std::memcpy(&raw, &value, 8);
    if (!bitPacked_) {
        uint8_t bytes[8];
        storeLittle32(bytes, uint32_t(raw));
        storeLittle32(bytes + 4, uint32_t(raw >> 32));
        appendPlain(bytes, 8);
        return;
    }
    // Doubles have no short form: 64 bits in either mode.
    writeBits64(raw, 64);
}

void PackedData::writeRawByte(int8_t value)
{
    if (bitPacked_) {
        writeBits(uint8_t(value), 8);
        return;
    }
    uint8_t b = uint8_t(value);
    appendPlain(&b, 1);
}

void PackedData::writeRawString(const String& value)
{
    // Only up to an embedded 0 byte: the reader stops there, and the bytes
    // after it would otherwise be read as the values that follow.
    size_t length = std::strlen(value.c_str());
    if (!bitPacked_) {
        // The added 1 takes in the terminating zero, which the reader searches for.
        appendPlain(value.c_str(), int(length) + 1);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        writeBits(uint8_t(value[i]), 8);
    writeBits(0, 8);
}

// Bit-packed, a count of 3 takes 9 bits. A count of 300 takes the clear bit plus a flagged short
// integer, 18 bits in all, and 40000 takes 34.
void PackedData::writeRawCount(uint32_t count)
{
    if (!bitPacked_) {
        writeRawUInt(count, 32);
        return;
    }
    if (count <= 255u) {
        writeFlagged(true, count, 8);
    } else {
        writeBits(0, 1);
        writeRawInt(int32_t(count), 32);
    }
}

void PackedData::writeRawBoolArray(const BitArray& values)
{
    writeRawCount(uint32_t(values.size()));
    for (int i = 0; i < values.size(); ++i)
        writeRawBool(values.test(i));
}

bool PackedData::readRawBool()
{
    if (bitPacked_)
        return readBits(1, false) != 0;
    return readRawUInt(32) != 0;
}

int32_t PackedData::readRawInt(int bits)
{
    bits = clampBits(bits);
    if (!bitPacked_) {
        uint8_t word[4];
        readPlain(word, 4);
        return int32_t(loadLittle32(word));
    }
    if (bits < 32)
        return int32_t(readBits(bits, true));
    uint32_t value;
    // The short form keeps only 16 bits, so the sign is restored through int16_t before widening.
    if (readFlagged(32, value))
        return int32_t(int16_t(uint16_t(value)));
    return int32_t(value);
}

uint32_t PackedData::readRawUInt(int bits)
{
    bits = clampBits(bits);
    if (!bitPacked_) {
        uint8_t word[4];
        readPlain(word, 4);
        return loadLittle32(word);
    }
    if (bits < 32)
        return readBits(bits, false);
    uint32_t value;
    readFlagged(32, value);
    return value;
}

float PackedData::readRawFloat()
{
    uint32_t raw;
    if (!bitPacked_) {
        uint8_t word[4];
        readPlain(word, 4);
        raw = loadLittle32(word);
    } else if (readFlagged(32, raw)) {
        return float(int16_t(uint16_t(raw)));
    }
    float value;
    std::memcpy(&value, &raw, 4);
    return value;
}

double PackedData::readRawDouble()
{
    uint64_t raw;
    if (!bitPacked_) {
        uint8_t bytes[8];
        readPlain(bytes, 8);
        raw = uint64_t(loadLittle32(bytes)) | uint64_t(loadLittle32(bytes + 4)) << 32;
    } else {
        raw = readBits64(64);
    }
    double value;
    std::memcpy(&value, &raw, 8);
    return value;
}

int8_t PackedData::readRawByte()
{
    if (bitPacked_)
        return int8_t(readBits(8, true));
    uint8_t b;
    readPlain(&b, 1);
    return int8_t(b);
}

void PackedData::readRawString(String& text)
{
    text.clear();
    if (!bitPacked_) {
        // Nothing is left, not even a terminator: the text stays empty and the error is set.
        if (bytePosition_ < 0 || bytePosition_ >= size()) {
            readError_ = true;
            return;
        }
        const uint8_t* start = bytes_.data() + bytePosition_;
        size_t left = size_t(used_) - size_t(bytePosition_);
        // The search is confined to the used bytes, so a string with no terminator cannot run into
        // unused storage.
        const void* end = std::memchr(start, 0, left);
        if (!end) {
            // A string that meets the end stops there.
            text.assign(reinterpret_cast<const char*>(start), left);
            bytePosition_ = size();
            readError_ = true;
            return;
        }
        size_t length = size_t(static_cast<const uint8_t*>(end) - start);
        text.assign(reinterpret_cast<const char*>(start), length);
        bytePosition_ += int32_t(length + 1);
        return;
    }
    for (;;) {
        // Characters read so far stay in text when the stream ends before a zero byte.
        if (getBitsLeft() < 8) {
            readError_ = true;
            return;
        }
        char c = char(readBits(8, false));
        if (c == 0)
            return;
        text.push_back(c);
    }
}

uint32_t PackedData::readRawCount()
{
    if (!bitPacked_)
        return readRawUInt(32);
    // A flag bit, then 8 bits or a flagged 32-bit number; all or nothing.
    const int32_t byte = bytePosition_;
    const int32_t bit = bitPosition_;
    if (getBitsLeft() < 1) {
        readError_ = true;
        return 0;
    }
    if (readBits(1, false)) {
        if (getBitsLeft() >= 8)
            return readBits(8, false);
    } else {
        const int32_t afterFlagByte = bytePosition_;
        const int32_t afterFlagBit = bitPosition_;
        uint32_t value = 0;
        if (readFlagged(32, value))
            value = uint32_t(int32_t(int16_t(uint16_t(value))));
        // readFlagged reports the form and not success, so movement of the position is what shows
        // that a value was read.
        if (bytePosition_ != afterFlagByte || bitPosition_ != afterFlagBit)
            return value;
    }
    bytePosition_ = byte;
    bitPosition_ = bit;
    readError_ = true;
    return 0;
}

void PackedData::readRawIntArray(Array<int>& values)
{
    // Cleared first, so a refused count leaves the array empty rather than holding old values.
    values.clear();
    uint32_t count = readRawCount();
    if (!checkCount(count, minIntBits(bitPacked_)))
        return;
    values.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = readRawInt(32);
}

void PackedData::readRawStringArray(Array<String>& values)
{
    values.clear();
    uint32_t count = readRawCount();
    if (!checkCount(count, minStringBits))
        return;
    values.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        readRawString(values[i]);
}

// Without resize the array keeps its size. For an array of 4, a stream count of 6 has all six read
// and the last two dropped, which keeps later values in step; a count of 2 sets bits 2 and 3 to
// false.
void PackedData::readRawBoolArray(BitArray& values, bool resize)
{
    uint32_t count = readRawCount();
    if (!checkCount(count, minBoolBits(bitPacked_))) {
        if (resize)
            values.clear();
        else
            values.setAll(false);
        return;
    }
    if (resize) {
        values.clear();
        values.resize(int(count));
    }
    int kept = values.size();
    for (uint32_t i = 0; i < count; ++i) {
        bool b = readRawBool();
        if (int64_t(i) < kept)
            values.set(int(i), b);
    }
    for (int i = int(count); i < kept; ++i)
        values.set(i, false);
}

// ---------------------------------------------------------------- typed writers

PackedDataObject* PackedData::innermostObject() const
{
    // The deepest child still open, so values written between the begin and end calls of a
    // sub-object belong to that child.
    return object_ ? object_->innermost() : nullptr;
}

// In object mode the value is handed to the object and nothing is added to the stream here. The
// resend argument matters only there; the raw form ignores it.
void PackedData::writeBoolGeneral(bool value, bool resend)
{
    if (inObject())
        innermostObject()->addBool(value, resend);
    else
        writeRawBool(value);
}

void PackedData::writeIntGeneral(int32_t value, int bits, bool resend)
{
    if (inObject())
        innermostObject()->addInt(uint32_t(value), clampBits(bits), true, resend);
    else
        writeRawInt(value, bits);
}

void PackedData::writeUIntGeneral(uint32_t value, int bits, bool resend)
{
    if (inObject())
        innermostObject()->addInt(value, clampBits(bits), false, resend);
    else
        writeRawUInt(value, bits);
}

void PackedData::writeFloatGeneral(float value, bool resend)
{
    if (inObject())
        innermostObject()->addFloat(value, resend);
    else
        writeRawFloat(value);
}

void PackedData::writeDouble(double value, bool resend)
{
    if (inObject())
        innermostObject()->addDouble(value, resend);
    else
        writeRawDouble(value);
}

void PackedData::writeByte(int8_t value, bool resend)
{
    if (inObject())
        innermostObject()->addInt(uint32_t(int32_t(value)), 8, true, resend);
    else
        writeRawByte(value);
}

void PackedData::writeBytes(const void* data, int count)
{
    if (!data || count <= 0)
        return;
    // Only a plain stream outside object mode can take the block in one copy. Otherwise each byte
    // is a value of its own, written at the bit position or recorded by the object.
    if (!bitPacked_ && !inObject()) {
        appendPlain(data, count);
        return;
    }
    const auto* p = static_cast<const int8_t*>(data);
    for (int i = 0; i < count; ++i)
        writeByte(p[i]);
}

// Going through c_str cuts the recorded text at an embedded zero, the same place where
// writeRawString stops.
void PackedData::writeString(const String& value, bool resend)
{
    if (inObject())
        innermostObject()->addString(String(value.c_str()), resend);
    else
        writeRawString(value);
}

void PackedData::writeCount(uint32_t count)
{
    // Recorded as an unsigned integer so that it travels inside the object's values.
    if (inObject())
        innermostObject()->addInt(count, 32, false, false);
    else
        writeRawCount(count);
}

void PackedData::writeIntArray(const Array<int>& values, bool resend)
{
    if (inObject()) {
        innermostObject()->addIntArray(values, resend);
        return;
    }
    // The count comes first and each element uses the flagged 32-bit form, which is what
    // readRawIntArray expects.
    writeRawCount(uint32_t(values.size()));
    for (int v : values)
        writeRawInt(v, 32);
}

void PackedData::writeStringArray(const Array<String>& values, bool resend)
{
    if (inObject()) {
        innermostObject()->addStringArray(values, resend);
        return;
    }
    writeRawCount(uint32_t(values.size()));
    for (const String& v : values)
        writeRawString(v);
}

void PackedData::writeBoolArray(const BitArray& values, bool resend)
{
    if (inObject())
        innermostObject()->addBoolArray(values, resend);
    else
        writeRawBoolArray(values);
}

// Converted to a BitArray so that both array types share one stream layout and either can read
// what the other wrote.
void PackedData::writeBoolArray(const Array<bool>& values, bool resend)
{
    BitArray bits(values.count());
    for (int i = 0; i < values.count(); ++i)
        bits.set(i, values[size_t(i)]);
    writeBoolArray(bits, resend);
}

// ---------------------------------------------------------------- typed readers

bool PackedData::readBoolGeneral()
{
    return inObject() ? innermostObject()->readBoolParm() : readRawBool();
}

int32_t PackedData::readIntGeneral(int bits)
{
    if (inObject())
        return int32_t(innermostObject()->readIntParm(clampBits(bits), true));
    return readRawInt(bits);
}

uint32_t PackedData::readUIntGeneral(int bits)
{
    if (inObject())
        return innermostObject()->readIntParm(clampBits(bits), false);
    return readRawUInt(bits);
}

float PackedData::readFloatGeneral()
{
    return inObject() ? innermostObject()->readFloatParm() : readRawFloat();
}

double PackedData::readDouble()
{
    return inObject() ? innermostObject()->readDoubleParm() : readRawDouble();
}

int8_t PackedData::readByte()
{
    if (inObject())
        return int8_t(innermostObject()->readIntParm(8, true));
    return readRawByte();
}

String PackedData::readString()
{
    String value;
    readString(value);
    return value;
}

void PackedData::readString(String& value)
{
    if (inObject())
        innermostObject()->readStringParm(value);
    else
        readRawString(value);
}

uint32_t PackedData::readCount()
{
    if (inObject())
        return innermostObject()->readIntParm(32, false);
    return readRawCount();
}

void PackedData::readIntArray(Array<int>& values)
{
    if (inObject())
        innermostObject()->readIntArrayParm(values);
    else
        readRawIntArray(values);
}

void PackedData::readStringArray(Array<String>& values)
{
    if (inObject())
        innermostObject()->readStringArrayParm(values);
    else
        readRawStringArray(values);
}

void PackedData::readBoolArray(BitArray& values, bool resize)
{
    if (inObject())
        innermostObject()->readBoolArrayParm(values, resize);
    else
        readRawBoolArray(values, resize);
}

void PackedData::readBoolArray(Array<bool>& values, bool resize)
{
    // The current values are copied in first because, without resize, the reader keeps the size it
    // is given. The result then takes the size the reader left.
    BitArray bits(values.count());
    for (int i = 0; i < values.count(); ++i)
        bits.set(i, values[size_t(i)]);
    readBoolArray(bits, resize);
    values.assign(size_t(bits.size()), false);
    for (int i = 0; i < bits.size(); ++i)
        values[size_t(i)] = bits.test(i);
}

// ---------------------------------------------------------------- whole stream

void PackedData::rewind()
{
    // Moves only the position and forgets a read error; the data, its length and the count of
    // written bits stay.
    bytePosition_ = 0;
    bitPosition_ = 0;
    readError_ = false;
}

// Also drops bit packing, so a stream that is reused must be set to that mode again. The packet
// numbers are left alone.
void PackedData::clear()
{
    bytes_.clear();
    used_ = 0;
    bytePosition_ = 0;
    bitPosition_ = 0;
    bitsWritten_ = 0;
    bitPacked_ = false;
    objectMode_ = false;
    bypassObject_ = false;
    readError_ = false;
    delete object_;
    object_ = nullptr;
}

// Copies bytes first to last, both included; a last of -1 means through the final byte. The source
// is rewound even when the range turns out empty.
void PackedData::append(PackedData& source, int first, int last)
{
    if (&source == this) {
        // Writing to this stream can move its own storage, so the bytes are taken from a copy.
        PackedData copy(source);
        append(copy, first, last);
        rewind();
        return;
    }
    int sourceSize = source.size();
    if (last == -1)
        last = sourceSize - 1;
    source.rewind();
    if (first < 0)
        first = 0;
    if (last >= sourceSize)
        last = sourceSize - 1;
    if (last < first)
        return;
    if (!source.bitPacked_) {
        for (int i = first; i <= last; ++i)
            writeByte(int8_t(source.bytes_[size_t(i)]));
        return;
    }
    for (int i = first; i < last; ++i)
        writeByte(int8_t(source.bytes_[size_t(i)]));
    if (last == sourceSize - 1) {
        // The number of bits in use in the final byte: 19 bits in 3 bytes give 19 - 24 + 8 = 3.
        // Writing just those lets the next bit-packed write follow without a gap.
        int bits = source.bitsWritten_ - 8 * sourceSize + 8;
        // The count of written bits does not match the stream's length, so the whole byte is
        // taken.
        if (bits < 1 || bits > 8)
            bits = 8;
        writeUInt(source.bytes_[size_t(last)], bits);
    } else {
        writeByte(int8_t(source.bytes_[size_t(last)]));
    }
}

// Only ORs bits in, so the field must be zero beforehand. The value 5 with 3 bits at shift 4 sets
// 0x50; getBitField with the same bits and shift returns the 5.
void PackedData::setBitField(uint32_t value, int bits, int shift, uint32_t& word)
{
    if (bits < 1 || shift < 0 || shift > 31)
        return;
    word |= (value & lowMask(bits)) << shift;
}

uint32_t PackedData::getBitField(uint32_t word, int bits, int shift)
{
    if (bits < 1 || shift < 0 || shift > 31)
        return 0;
    return (word >> shift) & lowMask(bits);
}

// XORs the bytes with a key sequence made from seed, so a second call with the same seed and start
// undoes the first.
void PackedData::scramble(uint32_t seed, int startBit)
{
    int32_t bytePosition = bytePosition_;
    int32_t bitPosition = bitPosition_;
    int32_t bitsWritten = bitsWritten_;

    Random& table = Random::table();
    Random::setState(table, 3, seed);
    uint32_t key = Random::next(table, 3);
    // Rounded up to a whole byte, so a byte holding any bit before startBit is left unchanged: 9
    // starts at byte 2.
    int64_t i = (int64_t(startBit) + 7) / 8;
    if (i < 0)
        i = 0;
    int j = 0;
    for (; i < int64_t(used_); ++i) {
        bytes_[size_t(i)] ^= uint8_t(key);
        // Each drawn key serves four bytes, lowest byte first.
        if (++j == 4) {
            j = 0;
            key = Random::next(table, 3);
        } else {
            key >>= 8;
        }
    }

    bytePosition_ = bytePosition;
    bitPosition_ = bitPosition;
    bitsWritten_ = bitsWritten;

    // Bits beyond the written ones of a partly written last byte must stay 0,
    // or a later bit-packed write would OR into key bits.
    int64_t sizeBits = int64_t(used_) * 8;
    if (used_ > 0 && bitsWritten_ >= sizeBits - 7 && bitsWritten_ <= sizeBits - 1) {
        // With 19 bits in 3 bytes the last byte holds 19 - 16 = 3 written bits, so it is masked
        // with 7.
        int used = int(bitsWritten_ - (sizeBits - 8));
        bytes_[size_t(used_ - 1)] &= uint8_t(lowMask(used));
    }
}

// ---------------------------------------------------------------- object mode

void PackedData::startObject(const PackedDataObject* baseline, bool bisection)
{
    // An existing object is reset and used again. Everything set below has to be in place before
    // beginObjectRead lets it read the stream.
    if (object_)
        object_->reset();
    else
        object_ = new PackedDataObject();
    object_->setStream(this);
    object_->setBaseline(baseline);
    if (baseline)
        object_->reserveLike(*baseline);
    object_->setPacketNumbers(packetNumber_, acknowledgedPacketNumber_);
    object_->setBisectionFlag(bisection);
    objectMode_ = true;
}

void PackedData::beginObjectWrite(const PackedDataObject* baseline, bool bisection)
{
    // Plain streams have no object mode: the typed calls go on writing directly, and the reading
    // side skips its object the same way.
    if (!bitPacked_)
        return;
    startObject(baseline, bisection);
}

void PackedData::writeObjectRecord(const PackedDataObject& record)
{
    if (inObject())
        innermostObject()->addRecordOf(record);
}

// The changes are computed before they are asked about. The answer can serve as the write argument
// of endObjectWrite, so an unchanged object need not be sent.
bool PackedData::hasObjectChanges()
{
    if (!object_)
        return false;
    object_->computeChanges();
    return object_->hasChangedParms();
}

void PackedData::endObjectWrite(bool write)
{
    if (!bitPacked_)
        return;
    // Turned off before the object writes itself, so that typed calls made on this stream
    // meanwhile reach the stream instead of being recorded again.
    objectMode_ = false;
    if (write && object_)
        object_->write();
}

void PackedData::beginObjectRead(const PackedDataObject* baseline, bool bisection)
{
    if (!bitPacked_)
        return;
    startObject(baseline, bisection);
    // The object is read as a whole here; the typed reads that follow get their values from it and
    // not from the stream.
    object_->read();
}

void PackedData::endObjectRead()
{
    if (!bitPacked_)
        return;
    // The object is kept, so it can still be taken with detachObject or used again by the next
    // begin call.
    objectMode_ = false;
}

// Ownership passes to the caller, who must delete the object or give it to a stream with
// attachObject. Returns null when there is none.
PackedDataObject* PackedData::detachObject()
{
    PackedDataObject* object = object_;
    object_ = nullptr;
    objectMode_ = false;
    return object;
}

// Takes ownership and deletes the object held before. Passing the one already attached does
// nothing, since deleting it first would leave a dangling pointer.
void PackedData::attachObject(PackedDataObject* object)
{
    if (!object || object == object_)
        return;
    delete object_;
    // Whatever the object recorded before is dropped; it is attached for reuse, and object mode
    // starts only with the next begin call.
    object->reset();
    object_ = object;
    objectMode_ = false;
}

// Outside object mode only the id is written and the child's values follow it directly. In object
// mode the child stays open until endSubObjectWrite.
void PackedData::beginSubObject(int32_t id)
{
    if (inObject())
        innermostObject()->addChildWithId(id);
    else
        writeRawInt(id, 32);
}

void PackedData::endSubObjectWrite()
{
    if (inObject())
        object_->closeInnermostChild();
}

// The matching end call is made for an absent child too, as writeAbsentSubObjects does. Outside
// object mode the default baseline plays no part.
void PackedData::beginOptionalSubObject(bool present, const PackedDataObject* defaultBaseline)
{
    if (inObject())
        innermostObject()->addOptionalChild(present, defaultBaseline);
    else
        writeRawBool(present);  // a 1/0 word in plain mode
}

void PackedData::endOptionalSubObjectWrite()
{
    if (inObject())
        object_->closeInnermostChild();
}

void PackedData::writeAbsentSubObjects(int count)
{
    // The object may take the whole run in one call; when it declines, the children are added one
    // at a time below.
    if (inObject() && innermostObject()->addAbsentChildren(count))
        return;
    // Out of object mode each absent child is one clear bit: written as a run.
    if (!inObject() && bitPacked_) {
        // Only at the end of the stream do joined bits give the same length as single ones. A run
        // of 70 goes in as 32, 32 and 6, after which count is 0 and the loop below has nothing to
        // do.
        while (count > 0 && isWriteAtEnd()) {
            const int take = count < 32 ? count : 32;
            writeBits(0u, take);
            count -= take;
        }
    }
    for (int i = 0; i < count; ++i) {
        beginOptionalSubObject(false);
        endOptionalSubObjectWrite();
    }
}

// Mirrors beginSubObject: in object mode it opens the child that endSubObjectRead closes,
// otherwise it just reads the 32-bit id.
int32_t PackedData::readSubObjectId()
{
    if (inObject())
        return innermostObject()->readChildWithId();
    return readRawInt(32);
}

void PackedData::endSubObjectRead()
{
    if (inObject())
        object_->closeInnermostChild();
}

// Mirrors beginOptionalSubObject and returns whether the child is present. Outside object mode
// that is the bare flag, and the child's values come next in the stream.
bool PackedData::readOptionalSubObject(const PackedDataObject* defaultBaseline)
{
    if (inObject())
        return innermostObject()->readOptionalChild(defaultBaseline);
    return readRawBool();
}

void PackedData::endOptionalSubObjectRead()
{
    if (inObject())
        object_->closeInnermostChild();
}
