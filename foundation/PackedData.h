#pragma once
// The serialisation stream of save files and network messages.
//
// Plain mode (the default): integers, bools and floats are 4-byte little-endian
// words, doubles 8 bytes, bytes 1 byte, strings their bytes and a 0 byte. Writes
// append at the end and leave the read position alone, so a stream filled in
// plain mode can be read from the start at once.
//
// Bit-packed mode: values are packed least significant bit first, and 32-bit
// numbers, floats and counts take a short form when they are small. Writes
// happen at the position; a reader calls rewind first.
//
// Object mode (bit-packed only): values are recorded into a PackedDataObject
// and later written as the set of values changed against a baseline object.
//
// A stream read from a file or a packet is untrusted. A read past the end
// gives 0 / false / empty without moving, and every count is checked against
// what is left in the stream before anything is sized by it; either failure
// sets a sticky read error the caller tests with hasReadError().

#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/BitArray.h"
#include "foundation/Containers.h"
#include "foundation/String.h"

class PackedDataObject;

class PackedData {
public:
    // No array read from a stream may hold more elements than this.
    static constexpr int maxArrayCount = 1 << 24;

    PackedData();
    ~PackedData();
    // Copies bytes, positions, flags and packet numbers; never the attached object.
    PackedData(const PackedData& other);
    PackedData& operator=(const PackedData& other);

    // Mode. May change between two values; stays readable when changed at a byte boundary.
    void setBitPacked(bool bitPacked) { bitPacked_ = bitPacked; }
    bool isBitPacked() const { return bitPacked_; }

    // Bit-packed primitives (the low count bits of the value, count 1-32 / 1-64).
    void writeBits(uint32_t value, int count);
    void writeBits64(uint64_t value, int count);
    // Sign-extended from bit count-1 when isSigned and count is below 32.
    uint32_t readBits(int count, bool isSigned);
    uint64_t readBits64(int count);

    // Typed writers. The resend flag matters only in object mode. The four
    // most used ones, and their readers, are inline: see the end of this file.
    void writeBool(bool value, bool resend = false);
    void writeInt(int32_t value, int bits = 32, bool resend = false);
    void writeUInt(uint32_t value, int bits = 32, bool resend = false);
    void writeFloat(float value, bool resend = false);
    void writeDouble(double value, bool resend = false);
    void writeByte(int8_t value, bool resend = false);
    void writeBytes(const void* data, int count);
    void writeString(const String& value, bool resend = false);
    void writeCount(uint32_t count);
    void writeIntArray(const Array<int>& values, bool resend = false);
    void writeStringArray(const Array<String>& values, bool resend = false);
    void writeBoolArray(const BitArray& values, bool resend = false);
    void writeBoolArray(const Array<bool>& values, bool resend = false);

    // Typed readers: the value written by the matching writer.
    bool readBool();
    int32_t readInt(int bits = 32);
    uint32_t readUInt(int bits = 32);
    float readFloat();
    double readDouble();
    int8_t readByte();
    String readString();
    // The same into a string the caller keeps: its storage is reused, so a
    // reader that runs for every update allocates nothing once it has grown.
    void readString(String& value);
    uint32_t readCount();
    // Emptied, then sized to the count read and filled.
    void readIntArray(Array<int>& values);
    void readStringArray(Array<String>& values);
    // With resize the array takes the stored count; without, stored bools
    // beyond its size are dropped and elements beyond the stored count cleared.
    void readBoolArray(BitArray& values, bool resize);
    void readBoolArray(Array<bool>& values, bool resize);

    // Set by any read that passed the end or met an impossible count; stays set until rewind or clear.
    bool hasReadError() const { return readError_; }
    void setReadError() { readError_ = true; }

    void rewind();
    // Empties the stream, back to plain mode, deletes the attached object; packet numbers stay.
    void clear();
    int size() const { return used_; }
    const uint8_t* getData() const { return bytes_.data(); }
    int getBitsWritten() const { return bitsWritten_; }
    int getBytePosition() const { return bytePosition_; }
    int getBitPosition() const { return bitPosition_; }
    // Bits between the position and the end of the bytes.
    int getBitsLeft() const;

    // Appends source bytes first..last (-1: its last byte); a bit-packed source's
    // final byte contributes only its written bits. Rewinds the source.
    void append(PackedData& source, int first = 0, int last = -1);
    // Writes count bits of a bit-packed source, from its bit firstBit on, at
    // the position; false, writing nothing, when the source holds fewer.
    bool appendBits(const PackedData& source, int firstBit, int count);
    // Bits from the start of the stream to the position.
    int getBitOffset() const { return bytePosition_ * 8 + bitPosition_; }

    // ORs the low bits of value, shifted, into word / takes them back out.
    static void setBitField(uint32_t value, int bits, int shift, uint32_t& word);
    static uint32_t getBitField(uint32_t word, int bits, int shift);
    template <typename T>
    static void getBitField(uint32_t word, int bits, int shift, T& value)
    {
        value = static_cast<T>(getBitField(word, bits, shift));
    }

    // Exclusive-or of the bytes from the first whole byte at or after startBit
    // with a key stream drawn from random stream 3 seeded with seed. Hides
    // nothing from anyone who knows the step; it is not protection.
    void scramble(uint32_t seed, int startBit);
    void unscramble(uint32_t seed, int startBit) { scramble(seed, startBit); }

    // Packet numbers, set by the network code before it writes objects.
    void setPacketNumber(int32_t number) { packetNumber_ = number; }
    int32_t getPacketNumber() const { return packetNumber_; }
    void setAcknowledgedPacketNumber(int32_t number) { acknowledgedPacketNumber_ = number; }
    int32_t getAcknowledgedPacketNumber() const { return acknowledgedPacketNumber_; }

    // Object mode (does nothing unless the stream is bit-packed).
    void beginObjectWrite(const PackedDataObject* baseline, bool bisection);
    // In object mode, records what another object recorded, as its writers
    // would record it again; outside object mode nothing.
    void writeObjectRecord(const PackedDataObject& record);
    bool hasObjectChanges();
    void endObjectWrite(bool write);
    void beginObjectRead(const PackedDataObject* baseline, bool bisection);
    void endObjectRead();
    // Hands the attached object to the caller (to keep as the next baseline); null when none.
    PackedDataObject* detachObject();
    // Takes an object the caller no longer needs (owned from here, emptied)
    // for the next object to be recorded into, so that the storage of an old
    // baseline serves again; the object attached before is deleted.
    void attachObject(PackedDataObject* object);
    bool isObjectMode() const { return objectMode_; }
    // While set, values go straight to the bytes even in object mode.
    void setBypassObject(bool bypass) { bypassObject_ = bypass; }
    bool isBypassObject() const { return bypassObject_; }
    PackedDataObject* getObject() const { return object_; }

    // Child objects. Outside object mode: the id as a 32-bit integer, present
    // as a bool (a 1/0 word in plain mode); the end operations do nothing.
    void beginSubObject(int32_t id);
    void endSubObjectWrite();
    void beginOptionalSubObject(bool present, const PackedDataObject* defaultBaseline = nullptr);
    void endOptionalSubObjectWrite();
    // Count absent optional sub-objects, each begun and ended: the same
    // record and bits as writing them one by one.
    void writeAbsentSubObjects(int count);
    int32_t readSubObjectId();
    void endSubObjectRead();
    bool readOptionalSubObject(const PackedDataObject* defaultBaseline = nullptr);
    void endOptionalSubObjectRead();

private:
    // The inline typed values' way when the quick one does not apply.
    void writeBoolGeneral(bool value, bool resend);
    void writeIntGeneral(int32_t value, int bits, bool resend);
    void writeUIntGeneral(uint32_t value, int bits, bool resend);
    void writeFloatGeneral(float value, bool resend);
    bool readBoolGeneral();
    int32_t readIntGeneral(int bits);
    uint32_t readUIntGeneral(int bits);
    float readFloatGeneral();
    // The quick way: a bit-packed stream outside object mode, written at its
    // end with a word of spare storage, or read with a whole word still in it.
    bool isPackedDirect() const { return bitPacked_ && !objectMode_; }
    bool putAtEnd(uint64_t value, int count);
    bool peekWord(uint64_t& word) const;
    static uint64_t flaggedBits(bool shortForm, uint32_t value);
    static bool isShortFloat(float value);

    // Attaches a fresh (or reset) object to the stream for one object write or read.
    void startObject(const PackedDataObject* baseline, bool bisection);
    friend class PackedDataObject;
    // The cursors of a run of values work on the positions and bytes directly.
    friend class PackedDataWriter;
    friend class PackedDataReader;

    // Values go to (or come from) the innermost open object.
    bool inObject() const { return objectMode_ && !bypassObject_ && object_; }
    PackedDataObject* innermostObject() const;
    void writeRawBool(bool value);
    void writeRawInt(int32_t value, int bits);
    void writeRawUInt(uint32_t value, int bits);
    void writeRawFloat(float value);
    void writeRawDouble(double value);
    void writeRawByte(int8_t value);
    void writeRawString(const String& value);
    void writeRawCount(uint32_t count);
    void writeRawBoolArray(const BitArray& values);
    bool readRawBool();
    int32_t readRawInt(int bits);
    uint32_t readRawUInt(int bits);
    float readRawFloat();
    double readRawDouble();
    int8_t readRawByte();
    void readRawString(String& text);
    uint32_t readRawCount();
    void readRawIntArray(Array<int>& values);
    void readRawStringArray(Array<String>& values);
    void readRawBoolArray(BitArray& values, bool resize);
    // Hot bit paths: putBits takes up to 33 bits that hold nothing above count;
    // peekBits reads up to 33 bits that are known to be in the stream.
    void putBits(uint64_t value, int count);
    // Storage for at least bytes, the new part zero, with room to spare.
    void reserveBytes(size_t bytes);
    bool isWriteAtEnd() const;
    void writeFlagged(bool shortForm, uint32_t value, int valueBits);
    uint64_t peekBits(int count) const;
    void skipBits(int count);
    // Answers the flag; value is the 16-bit or longBits-bit payload (0 on failure).
    bool readFlagged(int longBits, uint32_t& value);
    void appendPlain(const void* data, int count);
    bool readPlain(void* out, int count);
    // Whether count elements of at least minBits each can still be in the stream.
    bool checkCount(uint32_t count, int minBits);

    // The stream is the first used_ bytes; the storage may run on past them
    // with zero bytes, so that a write at the end can OR a whole word in.
    Array<uint8_t> bytes_;
    int32_t used_ = 0;
    int32_t bytePosition_ = 0;
    int32_t bitPosition_ = 0;
    bool bitPacked_ = false;
    int32_t bitsWritten_ = 0;
    bool objectMode_ = false;
    bool bypassObject_ = false;
    PackedDataObject* object_ = nullptr;
    int32_t packetNumber_ = -1;
    int32_t acknowledgedPacketNumber_ = -1;
    bool readError_ = false;
};

// ---------------------------------------------------------------- inline quick paths
// Messages are mostly these four kinds of value; each goes in or out as one
// word operation here, with the same bits as the general path would give.

inline bool PackedData::putAtEnd(uint64_t value, int count)
{
    // value holds no bits above count (at most 33).
    if constexpr (std::endian::native != std::endian::little)
        return false;
    if (used_ != bytePosition_ + (bitPosition_ > 0 ? 1 : 0) || bytes_.size() < size_t(bytePosition_) + 8)
        return false;
    // Every byte after the position is zero. The bits past the partial first
    // byte (at most 32) are stored whole without reading anything back; only
    // the partial byte takes its bits by an OR. So one write never waits for
    // the store of the one before: a value's store depends on no load.
    uint8_t* p = bytes_.data() + bytePosition_;
    const uint64_t shifted = value << bitPosition_;
    const uint32_t rest = uint32_t(shifted >> 8);
    std::memcpy(p + 1, &rest, 4);
    p[0] |= uint8_t(shifted);
    const int total = bitPosition_ + count;
    bitsWritten_ += count;
    bytePosition_ += total >> 3;
    bitPosition_ = total & 7;
    used_ = bytePosition_ + (bitPosition_ > 0 ? 1 : 0);
    return true;
}

inline bool PackedData::peekWord(uint64_t& word) const
{
    // Eight bytes from the position: at least 57 bits after the bit position.
    if constexpr (std::endian::native != std::endian::little)
        return false;
    if (bytePosition_ < 0 || int64_t(bytePosition_) + 8 > int64_t(used_))
        return false;
    std::memcpy(&word, bytes_.data() + bytePosition_, 8);
    word >>= bitPosition_;
    return true;
}

inline uint64_t PackedData::flaggedBits(bool shortForm, uint32_t value)
{
    return shortForm ? (uint64_t(value & 0xFFFFu) << 1) | 1u : uint64_t(value) << 1;
}

inline bool PackedData::isShortFloat(float value)
{
    // Range first: converting an out-of-range float to an integer is undefined.
    if (!(value >= -32768.0f && value <= 32767.0f))
        return false;
    return float(int32_t(value)) == value;
}

inline void PackedData::writeBool(bool value, bool resend)
{
    if (!isPackedDirect() || !putAtEnd(value ? 1u : 0u, 1))
        writeBoolGeneral(value, resend);
}

inline void PackedData::writeInt(int32_t value, int bits, bool resend)
{
    if (isPackedDirect()) {
        if (bits == 32) {
            const bool shortForm = value >= -32768 && value <= 32767;
            if (putAtEnd(flaggedBits(shortForm, uint32_t(value)), shortForm ? 17 : 33))
                return;
        } else if (bits > 0 && bits < 32 && putAtEnd(uint32_t(value) & ((1u << bits) - 1u), bits)) {
            return;
        }
    }
    writeIntGeneral(value, bits, resend);
}

inline void PackedData::writeUInt(uint32_t value, int bits, bool resend)
{
    if (isPackedDirect()) {
        if (bits == 32) {
            const bool shortForm = value <= 65535u;
            if (putAtEnd(flaggedBits(shortForm, value), shortForm ? 17 : 33))
                return;
        } else if (bits > 0 && bits < 32 && putAtEnd(value & ((1u << bits) - 1u), bits)) {
            return;
        }
    }
    writeUIntGeneral(value, bits, resend);
}

inline void PackedData::writeFloat(float value, bool resend)
{
    if (isPackedDirect()) {
        const bool shortForm = isShortFloat(value);
        uint32_t raw;
        if (shortForm)
            raw = uint32_t(int32_t(value));
        else
            std::memcpy(&raw, &value, 4);
        if (putAtEnd(flaggedBits(shortForm, raw), shortForm ? 17 : 33))
            return;
    }
    writeFloatGeneral(value, resend);
}

inline bool PackedData::readBool()
{
    uint64_t word;
    if (!isPackedDirect() || !peekWord(word))
        return readBoolGeneral();
    skipBits(1);
    return (word & 1u) != 0;
}

inline int32_t PackedData::readInt(int bits)
{
    uint64_t word;
    if (bits != 32 || !isPackedDirect() || !peekWord(word))
        return readIntGeneral(bits);
    if (word & 1u) {
        skipBits(17);
        return int32_t(int16_t(uint16_t(word >> 1)));
    }
    skipBits(33);
    return int32_t(uint32_t(word >> 1));
}

inline uint32_t PackedData::readUInt(int bits)
{
    uint64_t word;
    if (bits != 32 || !isPackedDirect() || !peekWord(word))
        return readUIntGeneral(bits);
    if (word & 1u) {
        skipBits(17);
        return uint32_t(word >> 1) & 0xFFFFu;
    }
    skipBits(33);
    return uint32_t(word >> 1);
}

inline float PackedData::readFloat()
{
    uint64_t word;
    if (!isPackedDirect() || !peekWord(word))
        return readFloatGeneral();
    if (word & 1u) {
        skipBits(17);
        return float(int16_t(uint16_t(word >> 1)));
    }
    skipBits(33);
    const uint32_t raw = uint32_t(word >> 1);
    float value;
    std::memcpy(&value, &raw, 4);
    return value;
}

inline void PackedData::skipBits(int count)
{
    const int total = bitPosition_ + count;
    bytePosition_ += total >> 3;
    bitPosition_ = total & 7;
}
