#pragma once
// Cursors over a bit-packed stream for a run of values.
//
// The stream's own writers and readers keep its positions in the stream and
// may fall back to an out-of-line call at any value, so the compiler reloads
// and stores the positions around every value. A cursor is a small value the
// caller keeps in a local for the length of a run: the positions and the bits
// not yet stored stay in registers, the storage is made large enough once for
// the run's most bits, and the positions go back into the stream when the run
// ends. The bytes, positions and errors are exactly those of the stream's own
// writers and readers for the same values.
//
// While a cursor is open its stream is written or read only through it. Keep
// it in the function that writes the run (or in functions inlined there):
// handed by reference to a function that is not inlined, it lives in memory
// again and every value waits on its stores.
//
// A writer over a stream that cannot take whole words at its end (a plain
// stream, object mode, a write inside the stream) hands each value to the
// stream's typed writer, and a reader over one that cannot be read directly
// hands each read to the stream's typed reader: the cursor then costs a call
// per value, as the stream did, and gives what the stream gives.

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/PackedData.h"

class PackedDataWriter {
public:
    // maxBits: the most bits the run's values may take, storage made for all
    // of them now. A value beyond them is not written: the run has failed,
    // nothing after it is written either, and no byte past the end is touched.
    PackedDataWriter(PackedData& stream, int64_t maxBits) : stream_(&stream)
    {
        forward_ = std::endian::native != std::endian::little || !stream.bitPacked_ || stream.inObject() ||
                   stream.bytePosition_ < 0 || stream.used_ != stream.bytePosition_ + (stream.bitPosition_ > 0 ? 1 : 0);
        if (forward_)
            return;
        // A stream's size is an int: the run may not take it past that.
        const int64_t mostBits = (int64_t(INT32_MAX) - 16 - stream.used_) * 8;
        room_ = maxBits < 0 ? 0 : maxBits > mostBits ? mostBits : maxBits;
        const int bitPosition = stream.bitPosition_;
        // Each value stores a whole word at the byte its bits start in.
        const size_t need = size_t(stream.bytePosition_) + size_t((bitPosition + room_) >> 3) + 8;
        if (stream.bytes_.size() < need)
            stream.reserveBytes(need);
        out_ = stream.bytes_.data();
        byte_ = size_t(stream.bytePosition_);
        pendingBits_ = bitPosition;
        pending_ = bitPosition > 0 ? out_[byte_] & lowMask(bitPosition) : 0;
        startBit_ = int64_t(byte_) * 8 + bitPosition;
        startBitsWritten_ = stream.bitsWritten_;
    }
    ~PackedDataWriter() { finish(); }
    PackedDataWriter(const PackedDataWriter&) = delete;
    PackedDataWriter& operator=(const PackedDataWriter&) = delete;

    // The values of the stream's writers of the same names (resend false).
    void writeBits(uint32_t value, int count)
    {
        if (count < 1 || count > 32)
            return;
        if (!fits(count)) [[unlikely]] {
            if (forward_)
                forwardBits(*stream_, value, count);
            return;
        }
        put(value & lowMask(count), count);
    }
    void writeBool(bool value)
    {
        if (!fits(1)) [[unlikely]] {
            if (forward_)
                stream_->writeBool(value);
            return;
        }
        put(value ? 1u : 0u, 1);
    }
    void writeInt(int32_t value, int bits = 32)
    {
        if (bits >= 1 && bits < 32) {
            if (!fits(bits)) [[unlikely]] {
                if (forward_)
                    forwardInt(*stream_, value, bits);
                return;
            }
            put(uint32_t(value) & lowMask(bits), bits);
            return;
        }
        const bool shortForm = value >= -32768 && value <= 32767;
        const int count = shortForm ? 17 : 33;
        if (!fits(count)) [[unlikely]] {
            if (forward_)
                forwardInt(*stream_, value, 32);
            return;
        }
        put(flagged(shortForm, uint32_t(value)), count);
    }
    void writeUInt(uint32_t value, int bits = 32)
    {
        if (bits >= 1 && bits < 32) {
            if (!fits(bits)) [[unlikely]] {
                if (forward_)
                    forwardUInt(*stream_, value, bits);
                return;
            }
            put(value & lowMask(bits), bits);
            return;
        }
        const bool shortForm = value <= 65535u;
        const int count = shortForm ? 17 : 33;
        if (!fits(count)) [[unlikely]] {
            if (forward_)
                forwardUInt(*stream_, value, 32);
            return;
        }
        put(flagged(shortForm, value), count);
    }
    void writeFloat(float value)
    {
        const bool shortForm = PackedData::isShortFloat(value);
        const int count = shortForm ? 17 : 33;
        if (!fits(count)) [[unlikely]] {
            if (forward_)
                forwardFloat(*stream_, value);
            return;
        }
        uint32_t raw;
        if (shortForm)
            raw = uint32_t(int32_t(value));
        else
            std::memcpy(&raw, &value, 4);
        put(flagged(shortForm, raw), count);
    }
    void writeByte(int8_t value)
    {
        if (!fits(8)) [[unlikely]] {
            if (forward_)
                forwardByte(*stream_, value);
            return;
        }
        put(uint8_t(value), 8);
    }
    void writeDouble(double value)
    {
        if (!fits(64)) [[unlikely]] {
            if (forward_)
                forwardDouble(*stream_, value);
            return;
        }
        uint64_t raw;
        std::memcpy(&raw, &value, 8);
        put(raw & 0xFFFFFFFFu, 32);
        put(raw >> 32, 32);
    }
    void writeString(const String& value)
    {
        // Up to an embedded 0 byte, as the stream writes it.
        const char* text = value.c_str();
        const size_t length = std::strlen(text);
        if (!fits(int64_t(length) * 8 + 8)) [[unlikely]] {
            if (forward_)
                forwardString(*stream_, value);
            return;
        }
        size_t i = 0;
        // Six characters at a time leave room for the partial byte in one word.
        for (; i + 6 <= length; i += 6) {
            uint64_t chunk = 0;
            std::memcpy(&chunk, text + i, 6);
            put(chunk, 48);
        }
        for (; i < length; ++i)
            put(uint8_t(text[i]), 8);
        put(0, 8);
    }
    void writeCount(uint32_t count)
    {
        if (count <= 255u) {
            if (!fits(9)) [[unlikely]] {
                if (forward_)
                    forwardCount(*stream_, count);
                return;
            }
            put((uint64_t(count) << 1) | 1u, 9);
            return;
        }
        // A 0 flag, then the count as a 32-bit integer.
        const int32_t value = int32_t(count);
        const bool shortForm = value >= -32768 && value <= 32767;
        const int bits = shortForm ? 18 : 34;
        if (!fits(bits)) [[unlikely]] {
            if (forward_)
                forwardCount(*stream_, count);
            return;
        }
        put(flagged(shortForm, uint32_t(value)) << 1, bits);
    }

    // Puts the positions back into the stream and ends the run (again: nothing).
    // False when a value did not fit in the run's bits.
    bool finish()
    {
        if (stream_ && !forward_)
            flush();
        stream_ = nullptr;
        return !failed_;
    }
    bool hasFailed() const { return failed_; }

private:
    static uint32_t lowMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }
    static uint64_t flagged(bool shortForm, uint32_t value) { return PackedData::flaggedBits(shortForm, value); }

    // Whether count more bits fit in the run; a value that does not ends it.
    bool fits(int64_t count)
    {
        if (count <= room_) [[likely]] {
            room_ -= count;
            return true;
        }
        if (!forward_) {
            failed_ = true;
            room_ = 0;
        }
        return false;
    }
    // value holds no bits above count (at most 56). The partial byte is kept
    // in pending_, so every value is one whole-word store that reads nothing
    // back; the bytes after the written bits are zero in the stream already.
    void put(uint64_t value, int count)
    {
        pending_ |= value << pendingBits_;
        pendingBits_ += count;
        std::memcpy(out_ + byte_, &pending_, 8);
        byte_ += size_t(pendingBits_ >> 3);
        pending_ >>= (pendingBits_ & ~7);
        pendingBits_ &= 7;
    }
    void flush()
    {
        const int64_t written = int64_t(byte_) * 8 + pendingBits_ - startBit_;
        if (written == 0)
            return;
        PackedData& s = *stream_;
        s.bytePosition_ = int32_t(byte_);
        s.bitPosition_ = pendingBits_;
        s.used_ = s.bytePosition_ + (pendingBits_ > 0 ? 1 : 0);
        s.bitsWritten_ = int32_t(startBitsWritten_ + written);
    }

    // The stream's own writers, for a stream the cursor cannot write directly.
    static void forwardBits(PackedData& stream, uint32_t value, int count);
    static void forwardInt(PackedData& stream, int32_t value, int bits);
    static void forwardUInt(PackedData& stream, uint32_t value, int bits);
    static void forwardFloat(PackedData& stream, float value);
    static void forwardByte(PackedData& stream, int8_t value);
    static void forwardDouble(PackedData& stream, double value);
    static void forwardString(PackedData& stream, const String& value);
    static void forwardCount(PackedData& stream, uint32_t count);

    PackedData* stream_;
    uint8_t* out_ = nullptr;
    size_t byte_ = 0;
    uint64_t pending_ = 0;
    int pendingBits_ = 0;
    int64_t room_ = 0;
    bool forward_ = false;
    bool failed_ = false;
    int64_t startBit_ = 0;
    int32_t startBitsWritten_ = 0;
};

class PackedDataReader {
public:
    explicit PackedDataReader(PackedData& stream) : stream_(&stream), data_(stream.bytes_.data())
    {
        bit_ = int64_t(stream.bytePosition_) * 8 + stream.bitPosition_;
        const bool direct = std::endian::native == std::endian::little && stream.bitPacked_ && !stream.inObject() &&
                            stream.bytePosition_ >= 0 && stream.used_ >= 8;
        if (direct)
            fastEnd_ = (int64_t(stream.used_) - 7) * 8;
    }
    ~PackedDataReader() { finish(); }
    PackedDataReader(const PackedDataReader&) = delete;
    PackedDataReader& operator=(const PackedDataReader&) = delete;

    // The values of the stream's readers of the same names, with their errors:
    // a read past the end gives 0 / false / empty, moves nothing and sets the
    // stream's read error.
    bool readBool()
    {
        uint64_t word;
        if (!peek(word)) [[unlikely]]
            return slow(Kind::Bool, 0, false) != 0;
        bit_ += 1;
        return (word & 1u) != 0;
    }
    int32_t readInt(int bits = 32)
    {
        uint64_t word;
        if (!peek(word)) [[unlikely]]
            return int32_t(slow(Kind::Int, bits, true));
        if (bits >= 1 && bits < 32) {
            bit_ += bits;
            const uint32_t value = uint32_t(word) & lowMask(bits);
            return int32_t(((value >> (bits - 1)) & 1u) ? value | ~lowMask(bits) : value);
        }
        if (word & 1u) {
            bit_ += 17;
            return int32_t(int16_t(uint16_t(word >> 1)));
        }
        bit_ += 33;
        return int32_t(uint32_t(word >> 1));
    }
    uint32_t readUInt(int bits = 32)
    {
        uint64_t word;
        if (!peek(word)) [[unlikely]]
            return slow(Kind::Int, bits, false);
        if (bits >= 1 && bits < 32) {
            bit_ += bits;
            return uint32_t(word) & lowMask(bits);
        }
        if (word & 1u) {
            bit_ += 17;
            return uint32_t(word >> 1) & 0xFFFFu;
        }
        bit_ += 33;
        return uint32_t(word >> 1);
    }
    float readFloat()
    {
        uint64_t word;
        if (!peek(word)) [[unlikely]] {
            const uint32_t raw = slow(Kind::Float, 0, false);
            float value;
            std::memcpy(&value, &raw, 4);
            return value;
        }
        if (word & 1u) {
            bit_ += 17;
            return float(int16_t(uint16_t(word >> 1)));
        }
        bit_ += 33;
        const uint32_t raw = uint32_t(word >> 1);
        float value;
        std::memcpy(&value, &raw, 4);
        return value;
    }
    int8_t readByte() { return int8_t(readInt(8)); }
    // count 1-32, sign-extended from bit count-1 when isSigned and count is below 32.
    uint32_t readBits(int count, bool isSigned)
    {
        uint64_t word;
        if (count < 1 || count > 32 || !peek(word)) [[unlikely]]
            return slow(Kind::Bits, count, isSigned);
        bit_ += count;
        const uint32_t value = uint32_t(word) & lowMask(count);
        return isSigned && count < 32 && ((value >> (count - 1)) & 1u) ? value | ~lowMask(count) : value;
    }
    double readDouble()
    {
        // Rare: the stream's reader, which takes all 64 bits or none.
        const Slow64 r = slowDouble(*stream_, bit_);
        bit_ = r.bit;
        double value;
        std::memcpy(&value, &r.value, 8);
        return value;
    }
    String readString()
    {
        String text;
        uint64_t word;
        // Whole words while the stream has them; the stream's reader for the rest.
        while (peek(word)) {
            for (int i = 0; i < 7; ++i) {
                const char c = char(word >> (8 * i));
                bit_ += 8;
                if (c == 0)
                    return text;
                text.push_back(c);
            }
        }
        bit_ = slowString(*stream_, bit_, text);
        return text;
    }
    uint32_t readCount()
    {
        uint64_t word;
        if (!peek(word)) [[unlikely]]
            return slow(Kind::Count, 0, false);
        if (word & 1u) {
            bit_ += 9;
            return uint32_t(word >> 1) & 0xFFu;
        }
        if (word & 2u) {
            bit_ += 18;
            return uint32_t(int32_t(int16_t(uint16_t(word >> 2))));
        }
        bit_ += 34;
        return uint32_t(word >> 2);
    }

    // Puts the position back into the stream and ends the run (again: nothing).
    void finish()
    {
        if (stream_)
            store(*stream_, bit_);
        stream_ = nullptr;
    }

private:
    static uint32_t lowMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }
    // Eight bytes from the position, when all eight are in the stream.
    bool peek(uint64_t& word) const
    {
        if (bit_ >= fastEnd_)
            return false;
        std::memcpy(&word, data_ + (bit_ >> 3), 8);
        word >>= (bit_ & 7);
        return true;
    }
    // The stream's own readers from the cursor's position, for the end of the
    // stream and for streams the cursor cannot read directly. They take the
    // position by value and give it back, so that the cursor itself stays
    // out of memory.
    enum class Kind : uint8_t { Bool, Int, Float, Bits, Count };
    struct Slow {
        uint32_t value;
        int64_t bit;
    };
    struct Slow64 {
        uint64_t value;
        int64_t bit;
    };
    uint32_t slow(Kind kind, int bits, bool isSigned)
    {
        const Slow r = slowRead(*stream_, bit_, kind, bits, isSigned);
        bit_ = r.bit;
        return r.value;
    }
    static void store(PackedData& stream, int64_t bit)
    {
        stream.bytePosition_ = int32_t(bit >> 3);
        stream.bitPosition_ = int32_t(bit & 7);
    }
    static Slow slowRead(PackedData& stream, int64_t bit, Kind kind, int bits, bool isSigned);
    static Slow64 slowDouble(PackedData& stream, int64_t bit);
    // Appends the rest of a string to text; answers the position after it.
    static int64_t slowString(PackedData& stream, int64_t bit, String& text);

    PackedData* stream_;
    const uint8_t* data_ = nullptr;
    int64_t bit_ = 0;
    // A read at a position below this has eight whole bytes in the stream;
    // the least number when none may be read directly.
    int64_t fastEnd_ = INT64_MIN;
};
