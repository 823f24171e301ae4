// Opening a 300-frame 640 x 480 animation in the editor's main window (read,
// decode every frame, refresh the window) against giflib's DGifSlurp and our
// codec's own load + decode of the same file. The window runs offscreen.
#include "codec/GifImage.h"
#include "editor/MainWindow.h"
#include "platform/qt/Application.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int FrameCount = 300;
constexpr int Width = 640;
constexpr int Height = 480;

// Screencast-like frames: flat background, a moving window of noise.
std::string WriteAnimation(const std::string& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    EGifPutScreenDesc(gif, Width, Height, 8, 0, map);
    std::mt19937 random(42);
    std::vector<GifByteType> row(Width);
    for (int f = 0; f < FrameCount; ++f) {
        EGifPutImageDesc(gif, 0, 0, Width, Height, false, nullptr);
        const int left = (f * 7) % (Width - 200), top = (f * 3) % (Height - 150);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool busy = x >= left && x < left + 200 && y >= top && y < top + 150;
                row[x] = busy ? GifByteType(random() & 0xFF) : GifByteType((x / 40 + y / 40) & 3);
            }
            EGifPutLine(gif, row.data(), Width);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return path;
}

const std::string& AnimationPath() {
    static QTemporaryDir dir;
    static const std::string path = WriteAnimation(dir.filePath(QStringLiteral("long.gif")).toStdString());
    return path;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> value) return value;
    return 0;
}

void BM_GiflibSlurp(benchmark::State& state) {
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(AnimationPath().c_str(), &error);
        DGifSlurp(gif);
        benchmark::DoNotOptimize(gif->ImageCount);
        DGifCloseFile(gif, &error);
    }
}

void BM_CodecLoadDecodeAll(benchmark::State& state) {
    for (auto _ : state) {
        vv::TGIFImage image;
        image.LoadFromFile(AnimationPath());
        image.DecodeAll();
        benchmark::DoNotOptimize(image.Count());
    }
}

void BM_EditorOpen(benchmark::State& state) {
    const double pixels = double(FrameCount) * Width * Height;
    const double fileKiB = double(QFile(QString::fromStdString(AnimationPath())).size()) / 1024.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<vv::TVavavezoForm>();
        const long before = ResidentKiB();
        state.ResumeTiming();
        form->OpenFile(QString::fromStdString(AnimationPath()));
        state.PauseTiming();
        const double addedKiB = double(ResidentKiB() - before);
        state.counters["memory_ratio"] = addedKiB / (pixels / 1024.0 + fileKiB);
        state.counters["frames"] = form->Animation().Count();
        form.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodecLoadDecodeAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    vv::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("ZD Gif Vavavezo"));
    AnimationPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
