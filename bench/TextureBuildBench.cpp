// Building one 512 x 512 texture into a ".ctx" file: the mip chain and the
// DXT encoding of all ten levels, for DXT1 (3 bytes a pixel) and DXT5 (4).
// The pixels are noise, so no block is flat and every end-point search runs
// over distinct colours.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/TextureBuild.h"
#include "render/TextureFiles.h"

static void BM_CompressDxt(benchmark::State& state)
{
    const int bytesPerPixel = int(state.range(0));
    const int side = 512;
    std::vector<uint8_t> pixels(size_t(side) * side * bytesPerPixel);
    std::mt19937 random(7);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    TextureRtx rtx;
    std::vector<uint8_t> file;
    for (auto _ : state) {
        rtx.setPixels(pixels.data(), side, side, bytesPerPixel, false);
        encodeCtx(rtx.getChain(), side, side, uint32_t(bytesPerPixel), uint32_t(rtx.getLevelCount()), file);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(bytesPerPixel == 3 ? "DXT1" : "DXT5");
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_CompressDxt)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
