// Playing a 200-frame 640 x 480 animation: the player's composition of every
// frame in playing order (reusing the previous screen where the disposal
// allows), against a plain composition over giflib's decoded frames, in one
// run. Counters: milliseconds per frame of each, the share of the 50 ms frame
// interval that our composition takes, and the speed ratio giflib/ours.
// A second case jumps to the last frame (a fresh composition from its start
// frame), as stepping in the preview does.
#include "codec/QvGIF.h"
#include "platform/core/Streams.h"
#include "player/FrameComposer.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

namespace {

constexpr int ScreenWidth = 640, ScreenHeight = 480, FrameCount = 200;
constexpr int SpriteWidth = 200, SpriteHeight = 150;
constexpr int DelayCs = 2; // plays at the 50 ms minimum

double Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int WriteBytes(GifFileType* file, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

void Check(int result) {
    if (result != GIF_OK) throw std::runtime_error("giflib failed to write the benchmark input");
}

// A full-screen first frame, then sprites moving over it with index 0
// transparent, cycling through leave, restore background and (every tenth
// frame) restore previous; every fiftieth frame is full screen again.
const std::vector<std::uint8_t>& Animation() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out;
        std::mt19937 random(7);
        std::vector<GifColorType> colors(256);
        for (int i = 0; i < 256; ++i)
            colors[static_cast<std::size_t>(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
        int error = 0;
        GifFileType* file = EGifOpen(&out, WriteBytes, &error);
        EGifSetGifVersion(file, true);
        ColorMapObject* map = GifMakeMapObject(256, colors.data());
        Check(EGifPutScreenDesc(file, ScreenWidth, ScreenHeight, 8, 0, map));
        std::vector<GifPixelType> row(ScreenWidth);
        for (int f = 0; f < FrameCount; ++f) {
            const bool full = f % 50 == 0;
            const int w = full ? ScreenWidth : SpriteWidth, h = full ? ScreenHeight : SpriteHeight;
            const int left = full ? 0 : (f * 37) % (ScreenWidth - w), top = full ? 0 : (f * 23) % (ScreenHeight - h);
            GraphicsControlBlock control{};
            control.DisposalMode = full ? 1 : (f % 10 == 9 ? 3 : 1 + f % 2);
            control.DelayTime = DelayCs;
            control.TransparentColor = full ? -1 : 0;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            Check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, block));
            Check(EGifPutImageDesc(file, left, top, w, h, false, nullptr));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Smooth bands with a round transparent hole, plus some noise.
                    const int dx = x - w / 2, dy = y - h / 2;
                    const bool hole = !full && dx * dx + dy * dy < (h / 4) * (h / 4);
                    row[static_cast<std::size_t>(x)] =
                        hole ? 0 : GifPixelType(1 + ((x / 8 + y / 8 + f) % 200) + random() % 8);
                }
                Check(EGifPutLine(file, row.data(), w));
            }
        }
        GifFreeMapObject(map);
        if (EGifCloseFile(file, &error) != GIF_OK) throw std::runtime_error("giflib failed to close the input");
        return out;
    }();
    return bytes;
}

std::unique_ptr<vv::TGIFImage> LoadOurs() {
    auto image = std::make_unique<vv::TGIFImage>();
    vv::TReadOnlyMemoryStream stream(Animation().data(), Animation().size());
    image->LoadFromStream(stream);
    image->DecodeAll();
    return image;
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

// giflib's decoded frames composed plainly into an RGBA screen, frame after
// frame with the disposal methods (a copy of the screen for restore previous).
class GiflibPlayer {
public:
    GiflibPlayer() {
        MemorySource source{&Animation()};
        int error = 0;
        FFile = DGifOpen(&source, ReadMemory, &error);
        if (!FFile || DGifSlurp(FFile) != GIF_OK) throw std::runtime_error("giflib cannot read the input");
        FScreen.assign(static_cast<std::size_t>(ScreenWidth) * ScreenHeight, 0xFFFFFFFFu);
    }
    ~GiflibPlayer() {
        int error = 0;
        DGifCloseFile(FFile, &error);
    }
    void PlayAll() {
        for (int f = 0; f < FFile->ImageCount; ++f) Show(f);
    }

private:
    void Show(int f) {
        const SavedImage& image = FFile->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(FFile, f, &control);
        if (control.DisposalMode == 3) FSaved = FScreen;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : FFile->SColorMap;
        for (int y = 0; y < d.Height; ++y) {
            std::uint32_t* out = &FScreen[static_cast<std::size_t>(d.Top + y) * ScreenWidth + d.Left];
            const GifByteType* in = image.RasterBits + static_cast<std::size_t>(y) * d.Width;
            for (int x = 0; x < d.Width; ++x) {
                if (in[x] == control.TransparentColor) continue;
                const GifColorType& c = map->Colors[in[x]];
                out[x] = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
            }
        }
        benchmark::DoNotOptimize(FScreen.data());
        // Undraw before the next frame.
        if (control.DisposalMode == 2)
            for (int y = 0; y < d.Height; ++y)
                std::fill_n(&FScreen[static_cast<std::size_t>(d.Top + y) * ScreenWidth + d.Left], d.Width, 0xFFFFFFFFu);
        else if (control.DisposalMode == 3)
            FScreen = FSaved;
    }

    GifFileType* FFile = nullptr;
    std::vector<std::uint32_t> FScreen, FSaved;
};

void BM_PlayInOrder(benchmark::State& state) {
    const auto image = LoadOurs();
    GiflibPlayer reference;
    vv::TFrameComposer composer;
    double ours = 0, theirs = 0, worst = 0;
    for (auto _ : state) {
        double start = Now();
        for (int f = 0; f < image->Count(); ++f) {
            const double frameStart = Now();
            vv::TColor key = vv::clNone;
            benchmark::DoNotOptimize(composer.ComposeFrame(*image, f, key, true).Bits());
            worst = std::max(worst, Now() - frameStart);
        }
        const double mine = Now() - start;
        start = Now();
        reference.PlayAll();
        theirs += Now() - start;
        ours += mine;
        state.SetIterationTime(mine);
    }
    const double frames = static_cast<double>(FrameCount) * static_cast<double>(state.iterations());
    const double interval = vv::FrameInterval(*image, 1) / 1000.0;
    state.counters["ours_ms_per_frame"] = ours / frames * 1000;
    state.counters["giflib_ms_per_frame"] = theirs / frames * 1000;
    state.counters["worst_frame_ms"] = worst * 1000;
    state.counters["share_of_interval"] = ours / frames / interval;
    state.counters["ratio"] = theirs / ours;
}

void BM_JumpToLastFrame(benchmark::State& state) {
    const auto image = LoadOurs();
    GiflibPlayer reference;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double start = Now();
        vv::TFrameComposer composer;
        vv::TColor key = vv::clNone;
        benchmark::DoNotOptimize(composer.ComposeFrame(*image, FrameCount - 1, key, true).Bits());
        const double mine = Now() - start;
        start = Now();
        reference.PlayAll(); // giflib has no start frames: it plays from the first
        theirs += Now() - start;
        ours += mine;
        state.SetIterationTime(mine);
    }
    state.counters["ours_ms"] = ours / static_cast<double>(state.iterations()) * 1000;
    state.counters["giflib_play_all_ms"] = theirs / static_cast<double>(state.iterations()) * 1000;
    state.counters["ratio"] = theirs / ours;
}

BENCHMARK(BM_PlayInOrder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToLastFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
