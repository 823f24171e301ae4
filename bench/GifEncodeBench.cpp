// Encoding the frames of the decode benchmark's inputs: our LZW encoder
// against giflib's EGifPutLine path, interleaved in one run; and the whole
// round trip of the 100-frame animations (load + DecodeAll + save), once
// keeping the compressed data as the editor does and once encoding every
// frame anew, against giflib's DGifSlurp and writing every frame again. Counters: megapixels
// per second of each and the speed ratio ours/giflib, in thread CPU time.
//
// Run pinned to one core:
//   taskset -c 1 gif_encode_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BenchSupport.h"
#include "GifInputs.h"

#include "codec/GifImage.h"
#include "codec/LzwEncoder.h"
#include "platform/core/Bitmap.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

using vv::bench::BenchFrame;
using vv::bench::BenchInput;
using vv::bench::ThreadSeconds;

// A frame's indices in the layout our encoder takes: a DIB of 1, 4 or 8 bits
// per pixel, bottom-up rows padded to 4 bytes.
std::vector<std::uint8_t> DibRows(const BenchFrame& frame, int bits) {
    const std::size_t stride = static_cast<std::size_t>(vv::DibStride(frame.Width, bits));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(frame.Height));
    for (int y = 0; y < frame.Height; ++y) {
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(frame.Height - 1 - y) * stride;
        for (int x = 0; x < frame.Width; ++x) {
            const unsigned index = frame.Indices[static_cast<std::size_t>(y) * frame.Width + x];
            const int bit = x * bits;
            row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
        }
    }
    return rows;
}

struct PreparedInput {
    const BenchInput* Input;
    std::vector<std::vector<std::uint8_t>> Rows;
};

// The minimum code size our encoder is given, from the table's size as giflib
// takes it: for 8-bit bitmaps of smaller tables (0 is the bitmap's own).
int CodeSizeOf(const BenchInput& input) {
    return input.BitmapBits() == 8 && input.ColorBits < 8 ? std::max(2, input.ColorBits) : 0;
}

// Our encoder writes each frame's table-based image data into one reused
// stream; bytes receives their total size.
double EncodeOurs(const PreparedInput& prepared, vv::TMemoryStream& out, std::size_t& bytes) {
    const double start = ThreadSeconds();
    bytes = 0;
    for (std::size_t i = 0; i < prepared.Rows.size(); ++i) {
        const BenchFrame& frame = prepared.Input->Frames[i];
        out.SetSize(0);
        out.SetPosition(0);
        vv::EncodeLZW(out, frame.Width, frame.Height, prepared.Input->BitmapBits(), false, {}, prepared.Rows[i].data(),
                      CodeSizeOf(*prepared.Input));
        benchmark::DoNotOptimize(out.Memory());
        bytes += out.DataSize();
    }
    return ThreadSeconds() - start;
}

double EncodeGiflib(const BenchInput& input, std::vector<std::uint8_t>& sink, ColorMapObject* map) {
    const double start = ThreadSeconds();
    sink.clear();
    int error = 0;
    GifFileType* file = EGifOpen(&sink, vv::bench::GiflibWriteToVector, &error);
    bool ok = file && EGifPutScreenDesc(file, input.ScreenWidth, input.ScreenHeight, input.ColorBits, 0, map) == GIF_OK;
    for (const BenchFrame& frame : input.Frames) {
        ok = ok && EGifPutImageDesc(file, 0, 0, frame.Width, frame.Height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < frame.Height; ++y)
            ok = EGifPutLine(
                     file, const_cast<GifPixelType*>(frame.Indices.data()) + static_cast<std::size_t>(y) * frame.Width,
                     frame.Width) == GIF_OK;
    }
    if (file) EGifCloseFile(file, &error);
    if (!ok) throw std::runtime_error("giflib cannot encode the benchmark input");
    benchmark::DoNotOptimize(sink.data());
    return ThreadSeconds() - start;
}

// Once per input, outside the timing: giflib decodes our data of the first
// frames to their indices.
void CheckOurs(const PreparedInput& prepared) {
    const std::size_t checked = std::min<std::size_t>(prepared.Rows.size(), 3);
    for (std::size_t i = 0; i < checked; ++i) {
        const BenchFrame& frame = prepared.Input->Frames[i];
        vv::TMemoryStream data;
        vv::EncodeLZW(data, frame.Width, frame.Height, prepared.Input->BitmapBits(), false, {}, prepared.Rows[i].data(),
                      CodeSizeOf(*prepared.Input));
        std::vector<std::uint8_t> gif;
        gif.reserve(1024 + data.DataSize());
        for (char c : std::string("GIF89a")) gif.push_back(static_cast<std::uint8_t>(c));
        vv::AppendLE16(gif, frame.Width);
        vv::AppendLE16(gif, frame.Height);
        for (std::uint8_t b : {0xF7, 0, 0}) gif.push_back(b); // a 256-entry global table of black
        gif.resize(gif.size() + 768);
        gif.push_back(',');
        vv::AppendLE16(gif, 0);
        vv::AppendLE16(gif, 0);
        vv::AppendLE16(gif, frame.Width);
        vv::AppendLE16(gif, frame.Height);
        gif.push_back(0);
        gif.insert(gif.end(), data.Memory(), data.Memory() + data.DataSize());
        gif.push_back(';');
        GifFileType* file = vv::bench::GiflibSlurp(gif);
        const bool same = std::memcmp(file->SavedImages[0].RasterBits, frame.Indices.data(), frame.Indices.size()) == 0;
        int error = 0;
        DGifCloseFile(file, &error);
        if (!same) throw std::runtime_error("giflib does not decode our data to the input of " + prepared.Input->Name);
    }
}

void BM_Encode(benchmark::State& state, const BenchInput& (*inputOf)()) {
    PreparedInput prepared{&inputOf(), {}};
    for (const BenchFrame& frame : prepared.Input->Frames)
        prepared.Rows.push_back(DibRows(frame, prepared.Input->BitmapBits()));
    CheckOurs(prepared);
    vv::TMemoryStream out;
    std::vector<std::uint8_t> sink;
    // giflib takes its code size from the table, as the inputs were written.
    ColorMapObject* map = GifMakeMapObject(1 << prepared.Input->ColorBits, nullptr);
    double ours = 0, theirs = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const double mine = EncodeOurs(prepared, out, bytes);
        theirs += EncodeGiflib(*prepared.Input, sink, map);
        ours += mine;
        state.SetIterationTime(mine);
    }
    GifFreeMapObject(map);
    vv::bench::ReportThroughput(state, prepared.Input->Pixels(), ours, theirs);
    // Our image data against giflib's: its file less the header, the table,
    // the image descriptors and the trailer.
    const std::size_t giflibBytes =
        sink.size() - 13 - (std::size_t(3) << prepared.Input->ColorBits) - 10 * prepared.Input->Frames.size() - 1;
    state.counters["size_ratio"] = static_cast<double>(bytes) / static_cast<double>(giflibBytes);
}

double RoundTripOurs(const BenchInput& input, bool reencode, vv::TMemoryStream& out) {
    const double start = ThreadSeconds();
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
    return ThreadSeconds() - start;
}

double RoundTripGiflib(const BenchInput& input, std::vector<std::uint8_t>& sink) {
    const double start = ThreadSeconds();
    GifFileType* in = vv::bench::GiflibSlurp(input.Gif);
    int error = 0;
    sink.clear();
    // What EGifSpew does for these inputs (no extensions), row by row through EGifPutLine.
    GifFileType* out = EGifOpen(&sink, vv::bench::GiflibWriteToVector, &error);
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
    return ThreadSeconds() - start;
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
    vv::bench::ReportThroughput(state, input.Pixels(), ours, theirs);
}

BENCHMARK_CAPTURE(BM_Encode, noisy_100x640x480, &vv::bench::NoisyAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, photo_3000x2000, &vv::bench::PhotoFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, screencast_100x800x600, &vv::bench::ScreencastAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, colours32_50x640x480, &vv::bench::ThirtyTwoColourAnimation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, dithered_1bit_1600x1200, &vv::bench::DitheredTwoColourFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, text_1bit_1600x1200, &vv::bench::TextTwoColourFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, photo_4bit_1920x1080, &vv::bench::SixteenColourPhotoFrame)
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
