// Playing a 200-frame 640 x 480 animation: the player's composition of every
// frame in playing order (reusing the previous screen where the disposal
// allows), against a plain composition over giflib's decoded frames, in one
// run. Counters: milliseconds per frame of each, the share of the 50 ms frame
// interval that our composition takes, and the speed ratio giflib/ours.
// A second case jumps to the last frame (a fresh composition from its start
// frame), as stepping in the preview does.
#include "BenchSupport.h"
#include "GifInputs.h"
#include "codec/GifImage.h"
#include "platform/core/Streams.h"
#include "player/core/FrameComposer.h"

#include <algorithm>

namespace {

using vv::bench::FrameCount;
using vv::bench::ScreenHeight;
using vv::bench::ScreenWidth;
using vv::bench::ThreadSeconds;

std::unique_ptr<vv::TGIFImage> LoadOurs() {
    auto image = std::make_unique<vv::TGIFImage>();
    vv::TReadOnlyMemoryStream stream(vv::bench::SpriteAnimation().data(), vv::bench::SpriteAnimation().size());
    image->LoadFromStream(stream);
    image->DecodeAll();
    return image;
}

// giflib's decoded frames composed plainly into an RGBA screen, frame after
// frame with the disposal methods (a copy of the screen for restore previous).
class GiflibPlayer {
public:
    GiflibPlayer() {
        FFile = vv::bench::GiflibSlurp(vv::bench::SpriteAnimation());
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
        double start = ThreadSeconds();
        for (int f = 0; f < image->Count(); ++f) {
            const double frameStart = ThreadSeconds();
            vv::TColor key = vv::clNone;
            benchmark::DoNotOptimize(composer.ComposeFrame(*image, f, key, true).Bits());
            worst = std::max(worst, ThreadSeconds() - frameStart);
        }
        const double mine = ThreadSeconds() - start;
        start = ThreadSeconds();
        reference.PlayAll();
        theirs += ThreadSeconds() - start;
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
        double start = ThreadSeconds();
        vv::TFrameComposer composer;
        vv::TColor key = vv::clNone;
        benchmark::DoNotOptimize(composer.ComposeFrame(*image, FrameCount - 1, key, true).Bits());
        const double mine = ThreadSeconds() - start;
        start = ThreadSeconds();
        reference.PlayAll(); // giflib has no start frames: it plays from the first
        theirs += ThreadSeconds() - start;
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
