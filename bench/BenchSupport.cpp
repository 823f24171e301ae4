/*
 * Provides the benchmarks' per-thread CPU clock, giflib reading from and writing to memory, and
 * the throughput counters. GiflibSlurp wraps the byte vector in a MemorySource, and ReadMemory
 * advances that source's position. The source lives on GiflibSlurp's stack, so it is reachable
 * only while the slurp runs. GiflibWriteToVector is the matching output side for EGifOpen.
 * ReportThroughput turns the seconds both sides summed into megapixels per second.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace vv::bench {

namespace {

struct MemorySource {
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Position = 0;
};

// Copies at most count bytes from the current position and returns how many it copied. Near the
// end it returns fewer, down to 0: with 10 bytes left and count 256, it copies and returns 10.
int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->Bytes->size() - source->Position);
    std::memcpy(buffer, source->Bytes->data() + source->Position, n);
    source->Position += n;
    return static_cast<int>(n);
}

} // namespace

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

GifFileType* GiflibSlurp(const std::vector<std::uint8_t>& bytes) {
    MemorySource source{&bytes};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadMemory, &error);
    if (!file) throw std::runtime_error(GifErrorString(error));
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        throw std::runtime_error("giflib cannot read the benchmark input");
    }
    // The source is a local of this function, so clearing UserData keeps the returned file from
    // pointing at it after the return.
    file->UserData = nullptr; // everything is read: the source ends here
    return file;
}

int GiflibWriteToVector(GifFileType* file, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// ours and theirs are totals over all iterations, so megapixels counts every iteration too. For
// example, 2 MP per iteration over 50 iterations in 0.5 s gives 200 MP/s. A ratio above 1 means
// ours took less time.
void ReportThroughput(benchmark::State& state, std::int64_t pixelsPerIteration, double ours, double theirs) {
    const double megapixels = static_cast<double>(pixelsPerIteration) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MPps"] = megapixels / ours;
    state.counters["giflib_MPps"] = megapixels / theirs;
    state.counters["ratio"] = theirs / ours;
}

} // namespace vv::bench
