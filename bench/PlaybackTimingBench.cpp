// Playback pace: the player plays the 200-frame 640 x 480 sprite animation
// (20 ms delays, played at the 50 ms minimum) for 10 s in an offscreen
// window, and the frame changes are counted. Counters: the ticks seen, the
// ticks the frame interval asks for, and the deviation in per cent; once with
// the timer and the drawing on the worker thread, once on the GUI thread.
#include "GifInputs.h"
#include "platform/core/Streams.h"
#include "player/GifPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int PlayMilliseconds = 10000;

void PlayFor10Seconds(benchmark::State& state, bool onWorker) {
    const std::vector<std::uint8_t>& bytes = vv::bench::SpriteAnimation();
    for (auto _ : state) {
        // The player plays only while it is shown in a window.
        QWidget window;
        auto& player = *new vv::TQvGIFVavavezo(&window);
        vv::TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
        player.Image().LoadFromStream(stream);
        player.Image().DecodeAll();
        player.Timer().SetThreaded(onWorker);
        player.SetAsyncDrawing(onWorker);
        window.show();
        int ticks = 0;
        player.OnFrameChanged = [&](vv::TQvGIFVavavezo&) { ++ticks; };
        QEventLoop loop;
        QTimer::singleShot(PlayMilliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        player.SetAnimate(true);
        loop.exec();
        player.SetAnimate(false);
        const double expected = double(clock.elapsed()) / player.FrameInterval();
        state.counters["ticks"] = ticks;
        state.counters["expected"] = expected;
        state.counters["deviation_percent"] = (ticks - expected) / expected * 100;
    }
}

void BM_PlayOnWorker(benchmark::State& state) { PlayFor10Seconds(state, true); }
void BM_PlayOnGuiThread(benchmark::State& state) { PlayFor10Seconds(state, false); }

BENCHMARK(BM_PlayOnWorker)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlayOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    vv::bench::SpriteAnimation();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
