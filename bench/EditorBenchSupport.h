#pragma once
// What the editor's benchmarks share: the window's program set up offscreen
// with a settings folder of its own, and one worker on each core against two
// workers, measured in turns.
#include "platform/core/WorkerPool.h"
#include "platform/qt/Application.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <sched.h>
#include <string>
#include <vector>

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

// One worker pinned to each core of the process in turn, and two workers on
// all of them, measured in every repetition in turns, so that each meets the
// heap as the other left it. The cores of this kind of machine differ in
// speed by up to half, so "the one-core time" is measured on every core: the
// counters give each core's time, their mean (one_core_ms) and the two-worker
// time over that mean (two_vs_one) and over the fastest core's
// (two_vs_fastest). seconds(workers) runs the measured work once with that
// many workers.
inline void MeasureWorkersInTurns(benchmark::State& state, const std::function<double(int workers)>& seconds) {
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) cores.push_back(cpu);
    const auto onOneCore = [&](int core) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
        const double time = seconds(1);
        sched_setaffinity(0, sizeof all, &all);
        return time;
    };
    std::vector<double> oneCore(cores.size());
    double two = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::size_t core = turn % cores.size();
        const bool twoFirst = (turn / cores.size()) % 2 != 0;
        double time = twoFirst ? seconds(2) : 0;
        two += time;
        const double one = onOneCore(cores[core]);
        oneCore[core] += one;
        time += one;
        if (!twoFirst) {
            const double second = seconds(2);
            two += second;
            time += second;
        }
        ++turn;
        state.SetIterationTime(time);
    }
    const double runs = double(state.iterations());
    double sum = 0, fastest = 0;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        const double runsHere = double((turn + cores.size() - 1 - i) / cores.size());
        const double ms = runsHere > 0 ? oneCore[i] * 1000 / runsHere : 0;
        state.counters["core" + std::to_string(cores[i]) + "_ms"] = ms;
        sum += ms;
        if (ms > 0 && (fastest == 0 || ms < fastest)) fastest = ms;
    }
    const double oneCoreMs = sum / double(std::min<std::size_t>(cores.size(), turn));
    const double twoMs = two * 1000 / runs;
    state.counters["one_core_ms"] = oneCoreMs;
    state.counters["two_workers_ms"] = twoMs;
    state.counters["two_vs_one"] = twoMs / oneCoreMs;
    state.counters["two_vs_fastest"] = twoMs / fastest;
    TWorkerPool::SetSharedWorkers(0);
}

} // namespace vv::bench
