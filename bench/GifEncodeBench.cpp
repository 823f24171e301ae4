// Encoding the frames of the decode benchmark's inputs: our LZW encoder
// against giflib's EGifPutLine path, interleaved in one run; and the whole
// round trip of the 100-frame animations (load + DecodeAll + save), once
// keeping the compressed data as the editor does and once encoding every
// frame anew, against giflib's DGifSlurp and writing every frame again. Counters: megapixels
// per second of each and the speed ratio ours/giflib, in thread CPU time.
//
// Run pinned to one core:
//   taskset -c 1 gif_encode_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "GifInputs.h"

#include "codec/LzwEncoder.h"
#include "codec/QvGIF.h"
#include "platform/core/Bitmap.h"
#include "platform/core/Streams.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

namespace {

using vv::bench::BenchFrame;
using vv::bench::BenchInput;

// The machine is shared: the thread's own CPU time (user and system, so page
// faults count) measures the work, not the waiting.
double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A frame's indices in the layout our encoder takes: a DIB, bottom-up rows
// padded to 4 bytes.
std::vector<std::uint8_t> DibRows(const BenchFrame& frame) {
    const std::size_t stride = static_cast<std::size_t>(vv::DibStride(frame.Width, 8));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(frame.Height));
    for (int y = 0; y < frame.Height; ++y)
        std::memcpy(rows.data() + static_cast<std::size_t>(frame.Height - 1 - y) * stride,
                    frame.Indices.data() + static_cast<std::size_t>(y) * frame.Width, static_cast<std::size_t>(frame.Width));
    return rows;
}

struct PreparedInput {
    const BenchInput* Input;
    std::vector<std::vector<std::uint8_t>> Rows;
};

int WriteToVector(GifFileType* file, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

struct MemorySource {
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Position = 0;
};

int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return static_cast<int>(n);
}

// Our encoder writes each frame's table-based image data into one reused stream.
double EncodeOurs(const PreparedInput& prepared, vv::TMemoryStream& out) {
    const double start = Now();
    for (std::size_t i = 0; i < prepared.Rows.size(); ++i) {
        const BenchFrame& frame = prepared.Input->Frames[i];
        out.SetSize(0);
        out.SetPosition(0);
        vv::EncodeLZW(out, frame.Width, frame.Height, 8, false, {}, prepared.Rows[i].data());
        benchmark::DoNotOptimize(out.Memory());
    }
    return Now() - start;
}

double EncodeGiflib(const BenchInput& input, std::vector<std::uint8_t>& sink, ColorMapObject* map) {
    const double start = Now();
    sink.clear();
    int error = 0;
    GifFileType* file = EGifOpen(&sink, WriteToVector, &error);
    bool ok = file && EGifPutScreenDesc(file, input.ScreenWidth, input.ScreenHeight, 8, 0, map) == GIF_OK;
    for (const BenchFrame& frame : input.Frames) {
        ok = ok && EGifPutImageDesc(file, 0, 0, frame.Width, frame.Height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < frame.Height; ++y)
            ok = EGifPutLine(file, const_cast<GifPixelType*>(frame.Indices.data()) + static_cast<std::size_t>(y) * frame.Width,
                             frame.Width) == GIF_OK;
    }
    if (file) EGifCloseFile(file, &error);
    if (!ok) throw std::runtime_error("giflib cannot encode the benchmark input");
    benchmark::DoNotOptimize(sink.data());
    return Now() - start;
}

// Once per input, outside the timing: giflib decodes our data of the first
// frames to their indices.
void CheckOurs(const PreparedInput& prepared) {
    const std::size_t checked = std::min<std::size_t>(prepared.Rows.size(), 3);
    for (std::size_t i = 0; i < checked; ++i) {
        const BenchFrame& frame = prepared.Input->Frames[i];
        vv::TMemoryStream data;
        vv::EncodeLZW(data, frame.Width, frame.Height, 8, false, {}, prepared.Rows[i].data());
        std::vector<std::uint8_t> gif;
        gif.reserve(1024 + data.DataSize());
        for (char c : std::string("GIF89a")) gif.push_back(static_cast<std::uint8_t>(c));
        auto put16 = [&](int v) {
            gif.push_back(static_cast<std::uint8_t>(v));
            gif.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        put16(frame.Width);
        put16(frame.Height);
        for (std::uint8_t b : {0xF7, 0, 0}) gif.push_back(b);  // a 256-entry global table of black
        gif.resize(gif.size() + 768);
        gif.push_back(',');
        put16(0);
        put16(0);
        put16(frame.Width);
        put16(frame.Height);
        gif.push_back(0);
        gif.insert(gif.end(), data.Memory(), data.Memory() + data.DataSize());
        gif.push_back(';');
        MemorySource source{&gif};
        int error = 0;
        GifFileType* file = DGifOpen(&source, ReadMemory, &error);
        const bool same = file && DGifSlurp(file) == GIF_OK &&
                          std::memcmp(file->SavedImages[0].RasterBits, frame.Indices.data(), frame.Indices.size()) == 0;
        if (file) DGifCloseFile(file, &error);
        if (!same) throw std::runtime_error("giflib does not decode our data to the input of " + prepared.Input->Name);
    }
}

void BM_Encode(benchmark::State& state, const BenchInput& (*inputOf)()) {
    PreparedInput prepared{&inputOf(), {}};
    for (const BenchFrame& frame : prepared.Input->Frames) prepared.Rows.push_back(DibRows(frame));
    CheckOurs(prepared);
    vv::TMemoryStream out;
    std::vector<std::uint8_t> sink;
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double mine = EncodeOurs(prepared, out);
        theirs += EncodeGiflib(*prepared.Input, sink, map);
        ours += mine;
        state.SetIterationTime(mine);
    }
    GifFreeMapObject(map);
    const double megapixels = static_cast<double>(prepared.Input->Pixels()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MPps"] = megapixels / ours;
    state.counters["giflib_MPps"] = megapixels / theirs;
    state.counters["ratio"] = theirs / ours;
}

double RoundTripOurs(const BenchInput& input, bool reencode, vv::TMemoryStream& out) {
    const double start = Now();
    {
        vv::TGIFImage image;
        vv::TReadOnlyMemoryStream stream(input.Gif.data(), input.Gif.size());
        image.LoadFromStream(stream);
        image.DecodeAll();
        if (reencode)
            for (int i = 0; i < image.Count(); ++i) image.Frames(i)->ItemData()->FEncoded.reset();
        out.SetSize(0);
        out.SetPosition(0);
        image.SaveToStream(out);
        benchmark::DoNotOptimize(out.Memory());
    }
    return Now() - start;
}

double RoundTripGiflib(const BenchInput& input, std::vector<std::uint8_t>& sink) {
    const double start = Now();
    MemorySource source{&input.Gif};
    int error = 0;
    GifFileType* in = DGifOpen(&source, ReadMemory, &error);
    if (!in || DGifSlurp(in) != GIF_OK) throw std::runtime_error("giflib cannot read the benchmark input");
    sink.clear();
    // What EGifSpew does for these inputs (no extensions), row by row through EGifPutLine.
    GifFileType* out = EGifOpen(&sink, WriteToVector, &error);
    bool ok = out && EGifPutScreenDesc(out, in->SWidth, in->SHeight, in->SColorResolution, in->SBackGroundColor,
                                       in->SColorMap) == GIF_OK;
    for (int i = 0; ok && i < in->ImageCount; ++i) {
        const SavedImage& image = in->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        ok = EGifPutImageDesc(out, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) == GIF_OK;
        for (int y = 0; ok && y < d.Height; ++y)
            ok = EGifPutLine(out, image.RasterBits + static_cast<std::size_t>(y) * d.Width, d.Width) == GIF_OK;
    }
    if (out) EGifCloseFile(out, &error);
    if (!ok) throw std::runtime_error("giflib cannot write the benchmark input");
    DGifCloseFile(in, &error);
    benchmark::DoNotOptimize(sink.data());
    return Now() - start;
}

void BM_RoundTrip(benchmark::State& state, const BenchInput& (*inputOf)(), bool reencode) {
    const BenchInput& input = inputOf();
    vv::TMemoryStream out;
    std::vector<std::uint8_t> sink;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double mine = RoundTripOurs(input, reencode, out);
        theirs += RoundTripGiflib(input, sink);
        ours += mine;
        state.SetIterationTime(mine);
    }
    const double megapixels = static_cast<double>(input.Pixels()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MPps"] = megapixels / ours;
    state.counters["giflib_MPps"] = megapixels / theirs;
    state.counters["ratio"] = theirs / ours;
}

BENCHMARK_CAPTURE(BM_Encode, noisy_100x640x480, &vv::bench::NoisyAnimation)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, photo_3000x2000, &vv::bench::PhotoFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, screencast_100x800x600, &vv::bench::ScreencastAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, noisy_keep_data, &vv::bench::NoisyAnimation, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, noisy_reencode, &vv::bench::NoisyAnimation, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, screencast_keep_data, &vv::bench::ScreencastAnimation, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, screencast_reencode, &vv::bench::ScreencastAnimation, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
