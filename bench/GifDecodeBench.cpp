// Decoding every frame of the benchmark inputs: ours (load + DecodeAll)
// against giflib's DGifSlurp on the same bytes, interleaved in one run.
// Counters: megapixels per second of each and the speed ratio ours/giflib,
// measured in thread CPU time.
#include "GifInputs.h"

#include "codec/QvGIF.h"
#include "platform/core/Streams.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <ctime>
#include <cstring>
#include <stdexcept>

namespace {

using vv::bench::BenchInput;
// The machine is shared: the thread's own CPU time (user and system, so page
// faults count) measures the work, not the waiting.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

double Seconds(double since) { return Clock::now() - since; }

double DecodeOurs(const BenchInput& input) {
    const auto start = Clock::now();
    {
        vv::TGIFImage image;
        vv::TReadOnlyMemoryStream stream(input.Gif.data(), input.Gif.size());
        image.LoadFromStream(stream);
        image.DecodeAll();
        benchmark::DoNotOptimize(image.Frames(image.Count() - 1)->DecodedObject()->Bits());
    }
    return Seconds(start);
}

struct MemorySource {
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Position = 0;
};

int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return static_cast<int>(n);
}

double DecodeGiflib(const BenchInput& input) {
    const auto start = Clock::now();
    MemorySource source{&input.Gif};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadMemory, &error);
    if (!file || DGifSlurp(file) != GIF_OK) throw std::runtime_error("giflib cannot read the benchmark input");
    benchmark::DoNotOptimize(file->SavedImages[file->ImageCount - 1].RasterBits);
    DGifCloseFile(file, &error);
    return Seconds(start);
}

// Once per input, outside the timing: our decoder gives the encoded indices.
void CheckOurs(const BenchInput& input) {
    vv::TGIFImage image;
    vv::TReadOnlyMemoryStream stream(input.Gif.data(), input.Gif.size());
    image.LoadFromStream(stream);
    image.DecodeAll();
    for (int i = 0; i < image.Count(); ++i) {
        const vv::TBitmap& bitmap = image.Frames(i)->DecodedBitmap();
        const vv::bench::BenchFrame& frame = input.Frames[static_cast<std::size_t>(i)];
        for (int y = 0; y < frame.Height; ++y)
            if (std::memcmp(bitmap.ScanLine(y), frame.Indices.data() + static_cast<std::size_t>(y) * frame.Width,
                            static_cast<std::size_t>(frame.Width)) != 0)
                throw std::runtime_error("decoded pixels differ from the input of " + input.Name);
    }
}

void BM_Decode(benchmark::State& state, const BenchInput& (*inputOf)()) {
    const BenchInput& input = inputOf();
    CheckOurs(input);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double mine = DecodeOurs(input);
        theirs += DecodeGiflib(input);
        ours += mine;
        state.SetIterationTime(mine);
    }
    const double megapixels = static_cast<double>(input.Pixels()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MPps"] = megapixels / ours;
    state.counters["giflib_MPps"] = megapixels / theirs;
    state.counters["ratio"] = theirs / ours;
}

BENCHMARK_CAPTURE(BM_Decode, noisy_100x640x480, &vv::bench::NoisyAnimation)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, photo_3000x2000, &vv::bench::PhotoFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, screencast_100x800x600, &vv::bench::ScreencastAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
