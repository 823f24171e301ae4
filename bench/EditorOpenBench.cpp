// Opening a 300- and a 1000-frame 640 x 480 animation in the editor's main
// window, shown (read, decode every frame, report progress, refresh the
// window), with 1 and 2 decoding workers, against giflib's DGifSlurp and our
// codec's own load + decode of the same file with as many workers in the same
// run, and the window's open with two workers against one worker on each
// core, in turns. The window runs offscreen. Memory is the heap and bulk
// memory the open adds (live bytes, not a high-water mark that earlier runs
// raised). Two workers need two cores: pin to both (taskset -c 0,1).
#include "EditorBenchSupport.h"
#include "codec/GifImage.h"
#include "editor/MainWindow.h"
#include "platform/core/BulkMemory.h"
#include "platform/core/WorkerPool.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <functional>
#include <malloc.h>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// Screencast-like frames: flat background, a moving window of noise.
std::string WriteAnimation(const std::string& path, int frameCount) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    EGifPutScreenDesc(gif, Width, Height, 8, 0, map);
    std::mt19937 random(42);
    std::vector<GifByteType> row(Width);
    for (int f = 0; f < frameCount; ++f) {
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

const std::string& AnimationPath(int frameCount) {
    static QTemporaryDir dir;
    static std::map<int, std::string> paths;
    std::string& path = paths[frameCount];
    if (path.empty())
        path = WriteAnimation(dir.filePath(QStringLiteral("long-%1.gif").arg(frameCount)).toStdString(), frameCount);
    return path;
}

// Bytes the heap and the pooled bulk memory hold now.
double LiveHeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd + vv::BulkMemoryInUse());
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GiflibSlurp(benchmark::State& state) {
    const std::string& path = AnimationPath(int(state.range(0)));
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        DGifSlurp(gif);
        benchmark::DoNotOptimize(gif->ImageCount);
        DGifCloseFile(gif, &error);
    }
}

// editor_vs_codec: the window's open time over the codec's load + decode of
// the same file, both with the second argument's number of workers. The codec
// runs once before the window, so that both find the heap in the same state
// (fresh pages cost much more than reused ones here), and is timed after the
// window is gone.
void BM_EditorOpen(benchmark::State& state) {
    const int frameCount = int(state.range(0));
    vv::TWorkerPool::SetSharedWorkers(int(state.range(1)));
    const std::string& path = AnimationPath(frameCount);
    const double pixels = double(frameCount) * Width * Height;
    const double fileBytes = double(QFile(QString::fromStdString(path)).size());
    const auto codecLoad = [&] {
        return Seconds([&] {
            vv::TGIFImage image;
            image.LoadFromFile(path);
            image.DecodeAll();
            benchmark::DoNotOptimize(image.Count());
        });
    };
    for (auto _ : state) {
        codecLoad();
        auto form = std::make_unique<vv::TVavavezoForm>();
        form->show();
        QCoreApplication::processEvents();
        const double before = LiveHeapBytes();
        const double editor = Seconds([&] {
            form->OpenFile(QString::fromStdString(path));
            QCoreApplication::processEvents();
        });
        const double memory = LiveHeapBytes() - before;
        const int frames = form->Animation().Count();
        form.reset();
        const double codec = codecLoad();
        state.SetIterationTime(editor);
        state.counters["editor_vs_codec"] = editor / codec;
        state.counters["memory_ratio"] = memory / (pixels + fileBytes);
        state.counters["frames"] = frames;
        state.counters["codec_ms"] = codec * 1000;
    }
    vv::TWorkerPool::SetSharedWorkers(0);
}

// two_vs_one: the window's open time with two workers over that with one (one core).
void BM_EditorOpenWorkers(benchmark::State& state) {
    const std::string& path = AnimationPath(int(state.range(0)));
    const auto open = [&](int workers) {
        vv::TWorkerPool::SetSharedWorkers(workers);
        auto form = std::make_unique<vv::TVavavezoForm>();
        form->show();
        QCoreApplication::processEvents();
        return Seconds([&] {
            form->OpenFile(QString::fromStdString(path));
            QCoreApplication::processEvents();
        });
    };
    vv::bench::MeasureWorkersInTurns(state, open);
}

BENCHMARK(BM_GiflibSlurp)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditorOpen)
    ->ArgsProduct({{300, 1000}, {1, 2}})
    ->ArgNames({"frames", "workers"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_EditorOpenWorkers)
    ->ArgName("frames")
    ->Arg(300)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace

int main(int argc, char** argv) {
    return vv::bench::RunEditorBenchmarks(argc, argv, [] {
        AnimationPath(300);
        AnimationPath(1000);
    });
}
