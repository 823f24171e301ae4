// Frame-difference optimisation of three unoptimised animations (a screen
// recording, a sprite animation, a photo slideshow): ours (load, optimise at
// level 3, save, in memory) against gifsicle -O3 and ImageMagick's
// "-layers Optimize" run as programs on the same file in the same run, when
// they are installed. Counters: the bytes written by each and ours against
// theirs, and our CPU time against that of gifsicle run after each of our
// iterations. Times are CPU seconds (user + system) of our process and of
// the program's process, so that other load on the machine does not count;
// the programs include their start-up and file access, ours its parsing and
// writing. scratch_screens: the most memory optimising takes beyond the
// decoded frames, in screens of 4 bytes a pixel, the LZW coders' tables
// included; warm_scratch_screens: the same where those are there already.
//
// Run pinned to one core (the programs inherit it):
//   taskset -c 1 optimize_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "OptimizeInputs.h"

#include "codec/GifImage.h"
#include "platform/core/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Bytes held through new and delete, and the most held since the last reset:
// the memory optimising takes on top of the loaded image.
namespace {
std::int64_t HeldBytes = 0, PeakHeldBytes = 0;
}

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    HeldBytes += static_cast<std::int64_t>(malloc_usable_size(block));
    PeakHeldBytes = std::max(PeakHeldBytes, HeldBytes);
    return block;
}
void operator delete(void* block) noexcept {
    if (!block) return;
    HeldBytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using vv::bench::WholeFrameAnimation;

struct Prepared {
    WholeFrameAnimation Input;
    std::string File; // the input on disk for the programs
};

const std::vector<Prepared>& Inputs() {
    static const std::vector<Prepared> inputs = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vavavezo-optimize-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::vector<Prepared> prepared;
        for (WholeFrameAnimation (*make)() :
             {&vv::bench::ScreenRecording, &vv::bench::WalkingSprite, &vv::bench::PhotoSlideshow}) {
            Prepared p{make(), (folder / ("input-" + std::to_string(prepared.size()) + ".gif")).string()};
            std::ofstream(p.File, std::ios::binary)
                .write(reinterpret_cast<const char*>(p.Input.Gif.data()), std::streamsize(p.Input.Gif.size()));
            prepared.push_back(std::move(p));
        }
        return prepared;
    }();
    return inputs;
}

// Runs a program to its end; false when it cannot be started or fails.
bool RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU seconds used by the programs this process waited for.
double ChildSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::int64_t FileBytes(const std::string& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

// The command line of a peer for an input and an output file.
using Peer = std::vector<std::string> (*)(const std::string& in, const std::string& out);
std::vector<std::string> Gifsicle(const std::string& in, const std::string& out) {
    return {"gifsicle", "-O3", in, "-o", out};
}
std::vector<std::string> ImageMagick(const std::string& in, const std::string& out) {
    return {"convert", in, "-layers", "Optimize", out};
}

// Bytes a peer writes for an input, once per input; -1 when it is missing.
std::int64_t PeerBytes(Peer peer, const Prepared& input) {
    const std::string out = input.File + (peer == &Gifsicle ? ".gifsicle.gif" : ".magick.gif");
    if (FileBytes(out) < 0 && !RunProgram(peer(input.File, out))) return -1;
    return FileBytes(out);
}

// The loaded image with every frame decoded.
std::unique_ptr<vv::TGIFImage> Loaded(const Prepared& input) {
    vv::TMemoryStream in;
    in.WriteBuffer(input.Input.Gif.data(), input.Input.Gif.size());
    in.SetPosition(0);
    auto image = std::make_unique<vv::TGIFImage>();
    image->LoadFromStream(in);
    for (int i = 0; i < image->Count(); ++i) image->Frames(i)->DecodedBitmap();
    return image;
}

// The most memory optimising holds beyond the loaded image, in screens (4
// bytes a pixel), the optimised image's frames left as Optimize leaves them.
// Cold: on a thread of its own, so that the tables the thread's LZW coders
// keep from then on count too; warm: on that thread again, those tables
// there already, as on a thread that has coded before.
struct Scratch {
    double Cold = 0, Warm = 0;
};
Scratch ScratchScreens(const Prepared& input) {
    std::unique_ptr<vv::TGIFImage> cold = Loaded(input), warm = Loaded(input);
    const double screen = 4.0 * static_cast<double>(cold->ScreenWidth()) * static_cast<double>(cold->ScreenHeight());
    const auto peak = [](vv::TGIFImage& image) {
        const std::int64_t before = HeldBytes;
        PeakHeldBytes = HeldBytes;
        image.Optimize(3);
        return static_cast<double>(PeakHeldBytes - before);
    };
    Scratch scratch;
    std::thread([&] {
        scratch.Cold = peak(*cold) / screen;
        scratch.Warm = peak(*warm) / screen;
    }).join();
    return scratch;
}

void BM_Ours(benchmark::State& state) {
    const Prepared& input = Inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(input.Input.Name);
    std::int64_t bytes = 0;
    // gifsicle runs after each of our iterations, so that both see the same
    // state of a machine whose speed drifts.
    const std::string gifsicleOut = input.File + ".interleaved.gif";
    double oursSeconds = 0, gifsicleSeconds = 0;
    bool gifsicleRan = true;
    for (auto _ : state) {
        const double start = ProcessSeconds();
        vv::TMemoryStream in;
        in.WriteBuffer(input.Input.Gif.data(), input.Input.Gif.size());
        in.SetPosition(0);
        vv::TGIFImage image;
        image.LoadFromStream(in);
        image.Optimize(3);
        vv::TMemoryStream out;
        image.SaveToStream(out);
        bytes = static_cast<std::int64_t>(out.DataSize());
        const double ours = ProcessSeconds() - start;
        state.SetIterationTime(ours);
        state.PauseTiming();
        const double childStart = ChildSeconds();
        gifsicleRan = gifsicleRan && RunProgram(Gifsicle(input.File, gifsicleOut));
        gifsicleSeconds += ChildSeconds() - childStart;
        oursSeconds += ours;
        state.ResumeTiming();
    }
    if (gifsicleRan) state.counters["cpu_vs_gifsicle"] = oursSeconds / gifsicleSeconds;
    state.counters["input_bytes"] = static_cast<double>(input.Input.Gif.size());
    const Scratch scratch = ScratchScreens(input);
    state.counters["scratch_screens"] = scratch.Cold;
    state.counters["warm_scratch_screens"] = scratch.Warm;
    state.counters["ours_bytes"] = static_cast<double>(bytes);
    for (const auto& [name, peer] : {std::pair{"gifsicle", &Gifsicle}, std::pair{"magick", &ImageMagick}}) {
        const std::int64_t theirs = PeerBytes(peer, input);
        if (theirs <= 0) {
            std::fprintf(stderr, "%s is not installed or failed: no comparison with it\n", name);
            continue;
        }
        state.counters[std::string(name) + "_bytes"] = static_cast<double>(theirs);
        state.counters["size_vs_" + std::string(name)] = static_cast<double>(bytes) / static_cast<double>(theirs);
    }
}

void BM_Peer(benchmark::State& state, Peer peer) {
    const Prepared& input = Inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(input.Input.Name);
    const std::string out = input.File + ".timed.gif";
    for (auto _ : state) {
        const double start = ChildSeconds();
        if (!RunProgram(peer(input.File, out))) {
            state.SkipWithError("the program is not installed or failed");
            return;
        }
        state.SetIterationTime(ChildSeconds() - start);
    }
    state.counters["bytes"] = static_cast<double>(FileBytes(out));
}

BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Peer, gifsicle_O3, &Gifsicle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Peer, magick_layers_optimize, &ImageMagick)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Inputs().empty()) std::filesystem::remove_all(std::filesystem::path(Inputs().front().File).parent_path());
    return 0;
}
