// Decoding every frame of the benchmark inputs: ours (load + DecodeAll)
// against giflib's DGifSlurp on the same bytes, interleaved in one run.
// Counters: megapixels per second of each and the speed ratio ours/giflib,
// measured in thread CPU time. Both sides decode on the calling thread: the
// codec's worker pool is set to run every frame there, since the time of
// other threads is not counted.
#include "BenchSupport.h"
#include "GifInputs.h"

#include "codec/GifImage.h"
#include "platform/core/Streams.h"
#include "platform/core/WorkerPool.h"

#include <cstring>
#include <stdexcept>

namespace {

using vv::bench::BenchInput;
using vv::bench::ThreadSeconds;

double DecodeOurs(const BenchInput& input) {
    const double start = ThreadSeconds();
    {
        vv::TGIFImage image;
        vv::TReadOnlyMemoryStream stream(input.Gif.data(), input.Gif.size());
        image.LoadFromStream(stream);
        image.DecodeAll();
        benchmark::DoNotOptimize(image.Frames(image.Count() - 1)->DecodedObject()->Bits());
    }
    return ThreadSeconds() - start;
}

double DecodeGiflib(const BenchInput& input) {
    const double start = ThreadSeconds();
    GifFileType* file = vv::bench::GiflibSlurp(input.Gif);
    benchmark::DoNotOptimize(file->SavedImages[file->ImageCount - 1].RasterBits);
    int error = 0;
    DGifCloseFile(file, &error);
    return ThreadSeconds() - start;
}

// The palette index at column x of a bitmap row of 1, 4 or 8 bits.
int IndexAt(const std::uint8_t* row, int x, int bits) {
    if (bits == 8) return row[x];
    if (bits == 4) return x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4;
    return (row[x / 8] >> (7 - x % 8)) & 1;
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
        if (bitmap.BitsPerPixel() != input.BitmapBits())
            throw std::runtime_error("the bitmaps of " + input.Name + " have an unexpected depth");
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x)
                if (IndexAt(bitmap.ScanLine(y), x, input.BitmapBits()) !=
                    frame.Indices[static_cast<std::size_t>(y) * frame.Width + x])
                    throw std::runtime_error("decoded pixels differ from the input of " + input.Name);
    }
}

void BM_Decode(benchmark::State& state, const BenchInput& (*inputOf)()) {
    const BenchInput& input = inputOf();
    vv::TWorkerPool::SetSharedWorkers(1);
    CheckOurs(input);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double mine = DecodeOurs(input);
        theirs += DecodeGiflib(input);
        ours += mine;
        state.SetIterationTime(mine);
    }
    vv::bench::ReportThroughput(state, input.Pixels(), ours, theirs);
}

BENCHMARK_CAPTURE(BM_Decode, noisy_100x640x480, &vv::bench::NoisyAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, photo_3000x2000, &vv::bench::PhotoFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, screencast_100x800x600, &vv::bench::ScreencastAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, colours32_50x640x480, &vv::bench::ThirtyTwoColourAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, dithered_1bit_1600x1200, &vv::bench::DitheredTwoColourFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, text_1bit_1600x1200, &vv::bench::TextTwoColourFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, photo_4bit_1920x1080, &vv::bench::SixteenColourPhotoFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
