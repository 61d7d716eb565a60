// Speed of the message stream: writing and reading bit-packed values, and
// delta-coding a 100-value object against a baseline. Beside the stream, a
// plain loop packs the same values into the same bytes: the most the stream
// could do on this machine. Bit-packed runs of values are written and read
// through the stream's cursors, as its busy callers do.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/PackedData.h"
#include "foundation/PackedDataCursor.h"
#include "foundation/PackedDataObject.h"

namespace {

// Must be a multiple of 5: each step of the mix handles five values, so a message is 200 steps.
constexpr int valuesPerMessage = 1000;

// The most bits the mix takes: every value in its long form.
constexpr int64_t mixBits = int64_t(valuesPerMessage) * 33;

// A typical mix: small and large integers, flags, whole and fractional floats.
// Out: the stream itself or a cursor over it.
// Inlined where the cursor is made, so that it stays a local there.
template <class Out>
[[gnu::always_inline]] inline void writeMix(Out& data, int salt)
{
    // In bit-packed form a step takes at most 17 + 33 + 1 + 17 + 33 = 101 bits: i + salt and
    // float(i) fit the short form, 100000 and up does not, and the last float is mostly
    // fractional. A message is thus at most 2,525 bytes.
    for (int i = 0; i < valuesPerMessage; i += 5) {
        data.writeInt(i + salt);
        data.writeInt(100000 + i * 7919);
        data.writeBool((i & 2) != 0);
        data.writeFloat(float(i));
        data.writeFloat(float(i) * 0.37f);
    }
}

// The types must be read in the order writeMix wrote them, since the bit-packed form marks a
// value's length but not its type.
template <class In>
[[gnu::always_inline]] inline void readValues(In& data)
{
    for (int i = 0; i < valuesPerMessage; i += 5) {
        benchmark::DoNotOptimize(data.readInt());
        benchmark::DoNotOptimize(data.readInt());
        benchmark::DoNotOptimize(data.readBool());
        benchmark::DoNotOptimize(data.readFloat());
        benchmark::DoNotOptimize(data.readFloat());
    }
}

void readMix(PackedData& data, benchmark::State& state)
{
    // The cursor lives only inside this block, so it is gone before the stream is asked about
    // errors.
    if (data.isBitPacked()) {
        PackedDataReader run(data);
        readValues(run);
    } else {
        readValues(data);
    }
    if (data.hasReadError())
        state.SkipWithError("read past the end");
}

void writePackedMix(PackedData& data, int salt)
{
    // The cursor is given its upper bound before any value is written: 1000 x 33 = 33,000 bits. It
    // ends with this function, before callers ask the stream for its size or data.
    PackedDataWriter run(data, mixBits);
    writeMix(run, salt);
}

void BM_WriteBitPacked(benchmark::State& state)
{
    PackedData data;
    int64_t bytes = 0;
    for (auto _ : state) {
        data.clear();
        data.setBitPacked(true);
        // The salt, 0 to 7, hangs on the bytes written so far, so the values are not the same
        // constants each pass. The largest i + salt is 995 + 7 = 1002, still in the short form, so
        // the message size does not change.
        writePackedMix(data, int(bytes & 7));
        bytes += data.size();
        benchmark::DoNotOptimize(data.getData());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_WriteBitPacked);

void BM_ReadBitPacked(benchmark::State& state)
{
    PackedData data;
    data.setBitPacked(true);
    writePackedMix(data, 0);
    for (auto _ : state) {
        data.rewind();
        readMix(data, state);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_ReadBitPacked);

void BM_WritePlain(benchmark::State& state)
{
    PackedData data;
    int64_t bytes = 0;
    for (auto _ : state) {
        data.clear();
        // Written straight to the stream: the cursors serve the bit-packed form only.
        writeMix(data, 1);
        bytes += data.size();
        benchmark::DoNotOptimize(data.getData());
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_WritePlain);

void BM_ReadPlain(benchmark::State& state)
{
    PackedData data;
    writeMix(data, 0);
    for (auto _ : state) {
        data.rewind();
        readMix(data, state);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_ReadPlain);

// The plain loop: the stream's encoding (a flag bit, then 16 or 32 bits for
// numbers and floats) written straight into a byte buffer through a word.
struct LoopWriter {
    // The caller owns this buffer and must make it large enough, as no write checks its end.
    uint8_t* out;
    size_t at = 0;
    // Bits not yet stored, the oldest lowest.
    uint64_t pending = 0;
    int pendingBits = 0;

    // The value must have no bits set above count. With 20 bits pending, a 17-bit value makes 37:
    // four bytes go out and 5 bits stay. Copying the first four bytes of the word takes its low
    // half only on a little-endian machine.
    void put(uint64_t value, int count)
    {
        pending |= value << pendingBits;
        pendingBits += count;
        if (pendingBits >= 32) {
            std::memcpy(out + at, &pending, 4);
            at += 4;
            pending >>= 32;
            pendingBits -= 32;
        }
    }
    void flagged(bool shortForm, uint32_t value)
    {
        // The flag goes in the lowest bit, so it is read first. A short 5 becomes 11 in 17 bits,
        // and a long 100000 becomes 200000 in 33. The mask drops the sign extension of negative
        // numbers: -1 leaves as 0xFFFF.
        if (shortForm)
            put((uint64_t(value & 0xFFFFu) << 1) | 1u, 17);
        else
            put(uint64_t(value) << 1, 33);
    }
    void putInt(int32_t value) { flagged(value >= -32768 && value <= 32767, uint32_t(value)); }
    void putFloat(float value)
    {
        // The range is tested before the cast, because converting a float outside int32 is
        // undefined. NaN fails the comparisons and goes out as raw bits. 5.0f is sent as the short
        // integer 5, while 1.85f takes the long form.
        if (value >= -32768.0f && value <= 32767.0f && float(int32_t(value)) == value) {
            flagged(true, uint32_t(int32_t(value)));
        } else {
            uint32_t raw;
            std::memcpy(&raw, &value, 4);
            flagged(false, raw);
        }
    }
    size_t finish()
    {
        // Writes the remaining bits a byte at a time, with zeros filling up the last one: 5 bits
        // left over still cost a whole byte.
        for (; pendingBits > 0; pendingBits -= 8, pending >>= 8)
            out[at++] = uint8_t(pending);
        pendingBits = 0;
        return at;
    }
};

// Must give the same values in the same order as writeMix, or the comparison in sameAsStream
// fails.
size_t loopWriteMix(uint8_t* out, int salt)
{
    LoopWriter writer{out};
    for (int i = 0; i < valuesPerMessage; i += 5) {
        writer.putInt(i + salt);
        writer.putInt(100000 + i * 7919);
        writer.put((i & 2) != 0 ? 1u : 0u, 1);
        writer.putFloat(float(i));
        writer.putFloat(float(i) * 0.37f);
    }
    return writer.finish();
}

// Room for the message and a word past it, so that every read may load eight bytes.
std::vector<uint8_t> loopBuffer()
{
    return std::vector<uint8_t>(4096 + 8, 0);
}

bool sameAsStream(const uint8_t* bytes, size_t size, int salt)
{
    // Encodes the mix afresh through the stream itself. Sizes are compared first, so memcmp never
    // runs past the shorter message.
    PackedData data;
    data.setBitPacked(true);
    writeMix(data, salt);
    return size == size_t(data.size()) && std::memcmp(bytes, data.getData(), size) == 0;
}

void BM_WriteBitPackedPlainLoop(benchmark::State& state)
{
    std::vector<uint8_t> buffer = loopBuffer();
    // Checked once before timing: the buffer is filled while the arguments are evaluated, with
    // salt 3 on both sides.
    if (!sameAsStream(buffer.data(), loopWriteMix(buffer.data(), 3), 3)) {
        state.SkipWithError("the loop's bytes differ from the stream's");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes += int64_t(loopWriteMix(buffer.data(), int(bytes & 7)));
        benchmark::DoNotOptimize(buffer.data());
        // Makes the compiler treat the buffer as read, so the stores of each pass are kept.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_WriteBitPackedPlainLoop);

struct LoopReader {
    const uint8_t* in;
    // Position in bits from the start of the message; each get moves it past what it took.
    size_t bit = 0;

    // Loads eight bytes from the one that holds the current bit: bit 37 is byte 4, shifted down by
    // 5. The shift is at most 7, which leaves at least 57 good bits, enough for the longest value
    // of 33. This too relies on little-endian order.
    uint64_t peek() const
    {
        uint64_t word;
        std::memcpy(&word, in + (bit >> 3), 8);
        return word >> (bit & 7);
    }
    bool getBool()
    {
        bool value = (peek() & 1u) != 0;
        bit += 1;
        return value;
    }
    int32_t getInt()
    {
        uint64_t word = peek();
        if (word & 1u) {
            bit += 17;
            // Going through int16_t brings the sign back: 0xFFFF becomes -1.
            return int16_t(uint16_t(word >> 1));
        }
        bit += 33;
        return int32_t(uint32_t(word >> 1));
    }
    float getFloat()
    {
        uint64_t word = peek();
        // A set flag means a whole number stored as a 16-bit integer; otherwise the 32 bits after
        // the flag are the float's own.
        if (word & 1u) {
            bit += 17;
            return float(int16_t(uint16_t(word >> 1)));
        }
        bit += 33;
        uint32_t raw = uint32_t(word >> 1);
        float value;
        std::memcpy(&value, &raw, 4);
        return value;
    }
};

void BM_ReadBitPackedPlainLoop(benchmark::State& state)
{
    std::vector<uint8_t> buffer = loopBuffer();
    const size_t size = loopWriteMix(buffer.data(), 0);
    for (auto _ : state) {
        // A new reader for each pass starts again at bit 0.
        LoopReader reader{buffer.data()};
        for (int i = 0; i < valuesPerMessage; i += 5) {
            benchmark::DoNotOptimize(reader.getInt());
            benchmark::DoNotOptimize(reader.getInt());
            benchmark::DoNotOptimize(reader.getBool());
            benchmark::DoNotOptimize(reader.getFloat());
            benchmark::DoNotOptimize(reader.getFloat());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
    state.SetItemsProcessed(state.iterations() * valuesPerMessage);
}
BENCHMARK(BM_ReadBitPackedPlainLoop);

// The object of 100 values: 40 integers, 30 floats, 30 bools.
void writeObject(PackedData& data, int changed, int round)
{
    // The first changed integers differ from the baseline's i * 1000 for every round from 1 to
    // 100: value 0 becomes round, and value 1 becomes at most 101 against 1000. With changed at 0
    // the baseline itself is written.
    for (int i = 0; i < 40; ++i)
        data.writeInt(i < changed ? i + round : i * 1000);
    for (int i = 0; i < 30; ++i)
        data.writeFloat(float(i) * 0.5f);
    for (int i = 0; i < 30; ++i)
        data.writeBool(i % 3 == 0);
}

std::unique_ptr<PackedDataObject> baselineObject()
{
    PackedData data;
    data.setBitPacked(true);
    // With no baseline to compare against, this object is the starting point for the others. It is
    // detached so that it outlives the local stream.
    data.beginObjectWrite(nullptr, true);
    writeObject(data, 0, 0);
    data.endObjectWrite(false);
    return std::unique_ptr<PackedDataObject>(data.detachObject());
}

// Argument 0: bisection form; argument 1: number of changed values.
void BM_EncodeChangeSet100(benchmark::State& state)
{
    std::unique_ptr<PackedDataObject> baseline = baselineObject();
    bool bisection = state.range(0) != 0;
    int changed = int(state.range(1));
    PackedData data;
    int64_t bytes = 0;
    int round = 1;
    for (auto _ : state) {
        data.clear();
        data.setBitPacked(true);
        // Borrows the baseline by raw pointer, so its owner must stay in scope for the whole loop.
        data.beginObjectWrite(baseline.get(), bisection);
        writeObject(data, changed, round);
        data.endObjectWrite(true);
        bytes += data.size();
        // Runs from 1 to 100 and then back to 1, so it never reaches 0.
        round = round % 100 + 1;
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * 100);
    // The size of the last message only, not an average.
    state.counters["bytesPerMessage"] = double(data.size());
}
BENCHMARK(BM_EncodeChangeSet100)->Args({1, 5})->Args({0, 5})->Args({1, 40})->Args({0, 40});

void BM_DecodeChangeSet100(benchmark::State& state)
{
    std::unique_ptr<PackedDataObject> baseline = baselineObject();
    bool bisection = state.range(0) != 0;
    PackedData data;
    data.setBitPacked(true);
    data.beginObjectWrite(baseline.get(), bisection);
    writeObject(data, int(state.range(1)), 1);
    data.endObjectWrite(true);
    for (auto _ : state) {
        data.rewind();
        // The baseline and the form must be the ones used for writing, and the reads must follow
        // writeObject's order of 40 integers, 30 floats and 30 bools.
        data.beginObjectRead(baseline.get(), bisection);
        for (int i = 0; i < 40; ++i)
            benchmark::DoNotOptimize(data.readInt());
        for (int i = 0; i < 30; ++i)
            benchmark::DoNotOptimize(data.readFloat());
        for (int i = 0; i < 30; ++i)
            benchmark::DoNotOptimize(data.readBool());
        data.endObjectRead();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DecodeChangeSet100)->Args({1, 5})->Args({0, 5});

}  // namespace
