// Speed of the message stream: writing and reading bit-packed values, and
// delta-coding a 100-value object against a baseline.

#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/PackedData.h"
#include "foundation/PackedDataObject.h"

namespace {

constexpr int valuesPerMessage = 1000;

// A typical mix: small and large integers, flags, whole and fractional floats.
void writeMix(PackedData& data, int salt)
{
    for (int i = 0; i < valuesPerMessage; i += 5) {
        data.writeInt(i + salt);
        data.writeInt(100000 + i * 7919);
        data.writeBool((i & 2) != 0);
        data.writeFloat(float(i));
        data.writeFloat(float(i) * 0.37f);
    }
}

void readMix(PackedData& data, benchmark::State& state)
{
    for (int i = 0; i < valuesPerMessage; i += 5) {
        benchmark::DoNotOptimize(data.readInt());
        benchmark::DoNotOptimize(data.readInt());
        benchmark::DoNotOptimize(data.readBool());
        benchmark::DoNotOptimize(data.readFloat());
        benchmark::DoNotOptimize(data.readFloat());
    }
    if (data.hasReadError())
        state.SkipWithError("read past the end");
}

void BM_WriteBitPacked(benchmark::State& state)
{
    PackedData data;
    int64_t bytes = 0;
    for (auto _ : state) {
        data.clear();
        data.setBitPacked(true);
        writeMix(data, int(bytes & 7));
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
    writeMix(data, 0);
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

// The object of 100 values: 40 integers, 30 floats, 30 bools.
void writeObject(PackedData& data, int changed, int round)
{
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
        data.beginObjectWrite(baseline.get(), bisection);
        writeObject(data, changed, round);
        data.endObjectWrite(true);
        bytes += data.size();
        round = round % 100 + 1;
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * 100);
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

} // namespace
