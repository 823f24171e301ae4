#pragma once
// What the benchmarks share besides their inputs: the clock they measure
// with, giflib reading and writing memory, and the throughput counters.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace vv::bench {

// The calling thread's CPU time in seconds. The machine is shared: the
// thread's own time (user and system, so page faults count) measures the
// work, not the waiting for a core.
double ThreadSeconds();

// giflib's DGifSlurp of a whole GIF in memory; throws when giflib refuses
// it. Close the result with DGifCloseFile.
GifFileType* GiflibSlurp(const std::vector<std::uint8_t>& bytes);

// giflib's output function for EGifOpen with a std::vector<std::uint8_t>*
// as user data: appends what giflib writes.
int GiflibWriteToVector(GifFileType* file, const GifByteType* data, int count);

// Megapixels per second of both sides and the ratio theirs/ours, from the
// seconds summed over the benchmark's iterations.
void ReportThroughput(benchmark::State& state, std::int64_t pixelsPerIteration, double ours, double theirs);

} // namespace vv::bench
