// Colour reduction on a 1920 x 1080 photo-like picture: every method in
// megapixels per second and as a multiple of the time a plain copy of the
// 24-bit buffer takes (the memory-bandwidth floor). libimagequant quantizing
// the same picture to 256 colours is measured for orientation.
//
// Run pinned to one core:
//   taskset -c 1 colour_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchSupport.h"
#include "colour/ColourReduction.h"

#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace vv;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr double MegaPixels = Width * Height / 1e6;

// Sky-like gradients, a few soft discs and sensor noise: tens of thousands
// of distinct colours with neighbours alike. Deterministic.
std::vector<std::uint8_t> MakePhotoLike() {
    std::vector<std::uint8_t> bits(WorkingStride24(Width) * Height);
    std::mt19937 random(20261215);
    std::normal_distribution<double> noise(0.0, 3.0);
    struct TDisc {
        double X, Y, Radius, R, G, B;
    };
    const TDisc discs[] = {{400, 300, 220, 230, 180, 60},
                           {1300, 700, 320, 40, 120, 60},
                           {900, 200, 150, 200, 40, 50},
                           {1600, 250, 180, 90, 90, 200}};
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = bits.data() + y * WorkingStride24(Width);
        for (int x = 0; x < Width; ++x, p += 3) {
            double r = 60 + 120.0 * y / Height, g = 110 + 80.0 * y / Height, b = 200 - 60.0 * x / Width;
            for (const TDisc& d : discs) {
                const double distance = std::hypot(x - d.X, y - d.Y) / d.Radius;
                const double weight = std::clamp(1.5 - distance, 0.0, 1.0);
                r += weight * (d.R - r);
                g += weight * (d.G - g);
                b += weight * (d.B - b);
            }
            auto channel = [&](double v) {
                return static_cast<std::uint8_t>(std::clamp(v + noise(random), 0.0, 255.0));
            };
            p[0] = channel(b);
            p[1] = channel(g);
            p[2] = channel(r);
        }
    }
    return bits;
}

// The same picture with each channel cut to a few levels, so that it holds
// at most 2049 colours (13 x 13 x 12 = 2028) and frequency of use keeps full masks.
std::vector<std::uint8_t> MakePosterized(const std::vector<std::uint8_t>& photo) {
    std::vector<std::uint8_t> bits = photo;
    auto cut = [](std::uint8_t v, int levels) {
        return static_cast<std::uint8_t>(v * levels / 256 * 255 / (levels - 1));
    };
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = bits.data() + y * WorkingStride24(Width);
        for (int x = 0; x < Width; ++x, p += 3) {
            p[0] = cut(p[0], 12);
            p[1] = cut(p[1], 13);
            p[2] = cut(p[2], 13);
        }
    }
    return bits;
}

const std::vector<std::uint8_t>& Photo() {
    static const std::vector<std::uint8_t> photo = MakePhotoLike();
    return photo;
}
const std::vector<std::uint8_t>& Posterized() {
    static const std::vector<std::uint8_t> posterized = MakePosterized(Photo());
    return posterized;
}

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

// The whole driver: 24-bit working copy, method, BMP stream.
void BM_Driver(benchmark::State& state) {
    TBitmap bitmap;
    bitmap.Allocate(Width, Height, 24);
    std::memcpy(bitmap.Bits(), Photo().data(), Photo().size());
    const auto method = static_cast<TColorDepthMethod>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        auto stream = ReduceBitmapToStream(bitmap, TPixelFormat::pf8bit, method);
        benchmark::DoNotOptimize(stream->Memory());
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportRates(state, total);
}
BENCHMARK(BM_Driver)->ArgName("method")->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

// libimagequant to 256 colours: quantize and remap, no dithering.
void BM_LibImageQuant(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(std::size_t(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
        const std::uint8_t* p = Photo().data() + (Height - 1 - y) * WorkingStride24(Width);
        std::uint8_t* q = rgba.data() + std::size_t(y) * Width * 4;
        for (int x = 0; x < Width; ++x, p += 3, q += 4) {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    }
    std::vector<std::uint8_t> indices(std::size_t(Width) * Height);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        liq_attr* attr = liq_attr_create();
        liq_set_max_colors(attr, 256);
        liq_image* image = liq_image_create_rgba(attr, rgba.data(), Width, Height, 0);
        liq_result* result = nullptr;
        if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
            liq_set_dithering_level(result, 0);
            liq_write_remapped_image(result, image, indices.data(), indices.size());
            liq_result_destroy(result);
        }
        liq_image_destroy(image);
        liq_attr_destroy(attr);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ReportRates(state, total);
}
BENCHMARK(BM_LibImageQuant)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
