// Colour reduction on 1920 x 1080 pictures. Speed: every method on a
// photo-like picture, with and without dithering, in megapixels per second
// and as a multiple of the time a plain copy of the 24-bit buffer takes (the
// memory-bandwidth floor).
// Quality: every method with and without dithering, libimagequant and
// ImageMagick on a photo-like picture, a screenshot over a gradient wallpaper
// and a flat user interface, as time and PSNR; and banding: a dithered
// smooth gradient against the original, both blurred (sigma 2).
//
// Run pinned to one core:
//   taskset -c 1 colour_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchSupport.h"
#include "ColourPeers.h"
#include "ColourPictures.h"
#include "colour/ColourReduction.h"

#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace vv;

constexpr int Width = vv::bench::PictureWidth;
constexpr int Height = vv::bench::PictureHeight;
constexpr double MegaPixels = Width * Height / 1e6;

const std::vector<std::uint8_t>& Photo() { return vv::bench::PhotoLikePicture(); }
const std::vector<std::uint8_t>& Posterized() { return vv::bench::PosterizedPicture(); }

// Times are the thread's CPU time.
double Now() { return vv::bench::ThreadSeconds(); }
double SecondsSince(double start) { return Now() - start; }

// Median time of a plain copy of the 24-bit buffer, measured once.
double CopySeconds() {
    static const double seconds = [] {
        std::vector<std::uint8_t> target(Photo().size(), 1);
        std::vector<double> times;
        for (int i = 0; i < 31; ++i) {
            const double start = Now();
            std::memcpy(target.data(), Photo().data(), Photo().size());
            benchmark::DoNotOptimize(target.data());
            times.push_back(SecondsSince(start));
        }
        std::nth_element(times.begin(), times.begin() + 15, times.end());
        return times[15];
    }();
    return seconds;
}

void ReportRates(benchmark::State& state, double totalSeconds) {
    const double perIteration = totalSeconds / static_cast<double>(state.iterations());
    state.counters["MP/s"] = MegaPixels / perIteration;
    state.counters["x_copy"] = perIteration / CopySeconds();
}

void BM_PlainCopy(benchmark::State& state) {
    std::vector<std::uint8_t> target(Photo().size(), 1);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        std::memcpy(target.data(), Photo().data(), Photo().size());
        benchmark::DoNotOptimize(target.data());
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportRates(state, total);
}
BENCHMARK(BM_PlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

// A method converts in place: the working buffer is restored from the
// picture before every run, outside the measured time.
template <typename Method>
void RunMethod(benchmark::State& state, const std::vector<std::uint8_t>& picture, Method method) {
    std::vector<std::uint8_t> working(picture.size());
    TColorTable table{};
    double total = 0;
    for (auto _ : state) {
        std::memcpy(working.data(), picture.data(), picture.size());
        const double start = Now();
        method(working.data(), table);
        benchmark::DoNotOptimize(working.data());
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportRates(state, total);
}

void BM_Fixed784(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) { ReduceToFixed784(Width, Height, bits, t); });
}
void BM_Fixed666(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) { ReduceToFixed666(Width, Height, bits, t); });
}
void BM_Tripel(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) { ReduceToTripelMosaic(Width, Height, bits, t); });
}
void BM_Grayscale(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) { ReduceToGrayscale(Width, Height, bits, t); });
}
void BM_MedianCut(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) { ReduceByMedianCut(Width, Height, bits, t); });
}
void BM_FrequencyUpTo2049Colours(benchmark::State& state) {
    RunMethod(state, Posterized(), [](std::uint8_t* bits, TColorTable& t) {
        ReduceByFrequency(Width, Height, bits, t, 255, 255, 255, 256);
    });
}
void BM_FrequencyPhotoCoarserMasks(benchmark::State& state) {
    RunMethod(state, Photo(), [](std::uint8_t* bits, TColorTable& t) {
        ReduceByFrequency(Width, Height, bits, t, 255, 255, 255, 256);
    });
}
BENCHMARK(BM_Fixed784)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixed666)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tripel)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grayscale)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCut)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyUpTo2049Colours)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyPhotoCoarserMasks)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole driver: 24-bit working copy, method, BMP stream; with and
// without dithering. A dithered run also times the method undithered in
// every iteration, outside the measured time, and reports how many times as
// long dithering takes: interleaved, both meet the machine alike.
double DriverSeconds(const TBitmap& bitmap, TColorDepthMethod method, bool dither) {
    const double start = Now();
    auto stream = ReduceBitmapToStream(bitmap, TPixelFormat::pf8bit, method, dither);
    benchmark::DoNotOptimize(stream->Memory());
    return SecondsSince(start);
}

void BM_Driver(benchmark::State& state) {
    TBitmap bitmap;
    bitmap.Allocate(Width, Height, 24);
    std::memcpy(bitmap.Bits(), Photo().data(), Photo().size());
    const auto method = static_cast<TColorDepthMethod>(state.range(0));
    const bool dither = state.range(1) != 0;
    double total = 0, undithered = 0;
    for (auto _ : state) {
        const double seconds = DriverSeconds(bitmap, method, dither);
        state.SetIterationTime(seconds);
        total += seconds;
        if (dither) {
            state.PauseTiming();
            undithered += DriverSeconds(bitmap, method, false);
            state.ResumeTiming();
        }
    }
    ReportRates(state, total);
    if (dither) state.counters["x_undithered"] = total / undithered;
}
BENCHMARK(BM_Driver)
    ->ArgNames({"method", "dither"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The pictures of the quality comparison, by number.
const vv::bench::TPicture24& QualityPicture(std::int64_t number) {
    switch (number) {
    case 0: return vv::bench::PhotoLikePicture();
    case 1: return vv::bench::ScreenshotPicture();
    default: return vv::bench::FlatUiPicture();
    }
}

// The picture as a method shows it: through the driver, with the 8-bit
// result's colours looked up in its table.
vv::bench::TPicture24 ShownByMethod(const vv::bench::TPicture24& picture, TColorDepthMethod method, bool dither,
                                    double& seconds) {
    TBitmap bitmap;
    bitmap.Allocate(Width, Height, 24);
    std::memcpy(bitmap.Bits(), picture.data(), picture.size());
    const double start = Now();
    const auto stream = ReduceBitmapToStream(bitmap, TPixelFormat::pf8bit, method, dither);
    seconds = SecondsSince(start);
    constexpr std::size_t TableOffset = 54, RowsOffset = TableOffset + 4 * 256;
    const std::uint8_t* bytes = stream->Memory();
    vv::bench::TPicture24 shown(picture.size());
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t* quad = bytes + TableOffset + 4 * bytes[RowsOffset + y * WorkingStride8(Width) + x];
            std::memcpy(shown.data() + y * WorkingStride24(Width) + 3 * x, quad, 3);
        }
    return shown;
}

void ReportQuality(benchmark::State& state, double seconds, double psnr) {
    state.SetIterationTime(seconds);
    state.counters["MP/s"] = MegaPixels / seconds;
    state.counters["PSNR_dB"] = psnr;
}

// Arguments: picture (0 photo-like, 1 screenshot, 2 flat UI), method, dither.
void BM_Quality(benchmark::State& state) {
    const auto& picture = QualityPicture(state.range(0));
    const auto method = static_cast<TColorDepthMethod>(state.range(1));
    for (auto _ : state) {
        double seconds = 0;
        const auto shown = ShownByMethod(picture, method, state.range(2) != 0, seconds);
        ReportQuality(state, seconds, vv::bench::Psnr(picture, shown));
    }
}
BENCHMARK(BM_Quality)
    ->ArgNames({"picture", "method", "dither"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LibImageQuant(benchmark::State& state) {
    const auto& picture = QualityPicture(state.range(0));
    for (auto _ : state) {
        const auto result = vv::bench::LibImageQuant(picture, state.range(1) != 0);
        ReportQuality(state, result.Seconds, vv::bench::Psnr(picture, result.Shown));
    }
}
BENCHMARK(BM_LibImageQuant)
    ->ArgNames({"picture", "dither"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ImageMagick(benchmark::State& state) {
    const auto& picture = QualityPicture(state.range(0));
    for (auto _ : state) {
        const auto result = vv::bench::ImageMagick(picture, state.range(1) != 0);
        if (!result) {
            state.SkipWithError("ImageMagick's convert could not be run");
            break;
        }
        ReportQuality(state, result->Seconds, vv::bench::Psnr(picture, result->Shown));
    }
}
BENCHMARK(BM_ImageMagick)
    ->ArgNames({"picture", "dither"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Banding on a smooth gradient: PSNR of the result against the original,
// both blurred with sigma 2. Argument: the method, or -1 for ImageMagick;
// dithered, and best quality undithered for reference.
void BM_Banding(benchmark::State& state) {
    const auto& picture = vv::bench::SmoothGradientPicture();
    for (auto _ : state) {
        vv::bench::TPicture24 shown;
        double seconds = 0;
        if (state.range(0) < 0) {
            auto result = vv::bench::ImageMagick(picture, state.range(1) != 0);
            if (!result) {
                state.SkipWithError("ImageMagick's convert could not be run");
                break;
            }
            shown = std::move(result->Shown);
            seconds = result->Seconds;
        } else {
            shown =
                ShownByMethod(picture, static_cast<TColorDepthMethod>(state.range(0)), state.range(1) != 0, seconds);
        }
        state.SetIterationTime(seconds);
        state.counters["blurred_PSNR_dB"] = vv::bench::BlurredPsnr(picture, shown, 2.0);
    }
}
BENCHMARK(BM_Banding)
    ->ArgNames({"method", "dither"})
    ->ArgsProduct({{-1, 0, 1, 6}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
