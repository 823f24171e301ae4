#pragma once
// What the editor's benchmarks share: the window's program set up offscreen
// with a settings folder of its own, and one and two workers measured in
// turns.
#include "platform/core/WorkerPool.h"
#include "platform/qt/Application.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace vv::bench {

// Runs the benchmarks named on the command line in an offscreen editor
// program; prepare makes their inputs first.
inline int RunEditorBenchmarks(int argc, char** argv, const std::function<void()>& prepare) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("ZD Gif Vavavezo"));
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// One and two workers measured in every repetition, in turns, so that each
// meets the heap as the other left it; the counters give both times and
// two_vs_one, the two-worker time over the one-worker time.
// seconds(workers) runs the measured work once with that many workers.
inline void MeasureWorkersInTurns(benchmark::State& state, const std::function<double(int workers)>& seconds) {
    double one = 0, two = 0;
    bool twoFirst = false;
    for (auto _ : state) {
        const double first = seconds(twoFirst ? 2 : 1);
        const double second = seconds(twoFirst ? 1 : 2);
        (twoFirst ? two : one) += first;
        (twoFirst ? one : two) += second;
        twoFirst = !twoFirst;
        state.SetIterationTime(first + second);
    }
    state.counters["one_worker_ms"] = one * 1000 / double(state.iterations());
    state.counters["two_workers_ms"] = two * 1000 / double(state.iterations());
    state.counters["two_vs_one"] = two / one;
    TWorkerPool::SetSharedThreads(0);
}

} // namespace vv::bench
