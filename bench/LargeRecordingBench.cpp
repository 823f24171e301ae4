// A 4K screen recording of 500 frames (3840 x 2160, 4 GiB of indexed pixels)
// opened in the editor's window, scrolled over frame by frame and stepped
// through in the preview, in a fresh process with the default budget for
// decoded frames. Peak memory (the process's resident high-water mark) is
// set against the file's size + the budget + 64 MiB. The recording is made
// once with our own encoder (frames keep only their compressed data).
#include "codec/GifImage.h"
#include "editor/MainWindow.h"
#include "editor/PreviewForm.h"
#include "platform/core/BmpImage.h"
#include "platform/qt/Application.h"
#include "player/GifPlayer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Declared so that posix_spawn can hand this process's environment to the child. That environment
// includes QT_QPA_PLATFORM and the XDG_CONFIG_HOME that main sets.
extern char** environ;

namespace {

// At one byte a pixel a frame is 3840 * 2160 = 8,294,400 bytes, so 500 frames decode to
// 4,147,200,000 bytes in all.
constexpr int Width = 3840, Height = 2160, FrameCount = 500;
// The child is recognised by an argument that starts with this flag. Everything after the '=' is
// taken as the recording's path.
constexpr const char* MeasureFlag = "--measure-recording=";

// A desktop: flat bands, a window with lines of "text" that scroll one line
// every few frames, a progress bar that grows, and a moving pointer.
void DrawFrame(int frame, std::vector<std::uint8_t>& rows) {
    // One byte a pixel and a width that is a multiple of 4 mean the BMP rows need no padding, so a
    // row's offset is just its row number times Width.
    const std::size_t stride = Width; // 8 bits, a multiple of 4
    for (int y = 0; y < Height; ++y) {
        // BMP rows run bottom up, so screen row y is stored at buffer row Height - 1 - y.
        std::uint8_t* row = rows.data() + std::size_t(Height - 1 - y) * stride;
        // Every row is overwritten first, so nothing from the previous frame survives in the
        // reused buffer. 1 + y / 270 gives indices 1 to 8 in eight bands of 270 rows.
        std::memset(row, 1 + y / 270, Width);
        if (y >= 200 && y < 1900) {
            std::memset(row + 400, 20, 2800);
            // Text lines are 24 rows tall, and frame / 4 moves the text by one line every fourth
            // frame. For example, y = 248 at frame 8 gives 48 / 24 + 2 = 4.
            const int line = (y - 200) / 24 + frame / 4;
            // Only the first 14 rows of each 24 carry glyphs. Within those rows, x % 9 < 7 makes
            // 7-pixel-wide cells with 2-pixel gaps, and the colour 30 + line % 40 stays in 30..69.
            if ((y - 200) % 24 < 14)
                for (int x = 440; x < 3100; ++x)
                    if (((x / 9) * 7 + line * 13) % 11 < 6 && (x % 9) < 7) row[x] = std::uint8_t(30 + line % 40);
        }
        // The bar grows from 0 pixels at frame 0 to 2794 at frame 499; frame 250 gives 1400.
        if (y >= 1950 && y < 1990) std::memset(row + 400, 90, std::size_t(frame) * 2800 / FrameCount);
    }
    // px stays in 600..3199 and py in 300..1799. The 32-row pointer, at most 16 pixels wide,
    // therefore never leaves the buffer.
    const int px = 600 + (frame * 37) % 2600, py = 300 + (frame * 23) % 1500;
    // Row y of the pointer is y / 2 + 1 pixels wide, giving a triangle from 1 to 16 pixels.
    for (int y = 0; y < 32; ++y)
        std::memset(rows.data() + std::size_t(Height - 1 - (py + y)) * stride + px, 255, std::size_t(y / 2 + 1));
}

// Each frame is drawn into one reused buffer, wrapped as an 8-bit BMP in memory and handed to the
// image to encode. The whole file is saved once at the end.
std::string WriteRecording(const std::string& path) {
    // Index i gets the components i * 5, i * 3 and i, each wrapped to 0..255 by the uint8_t cast.
    std::array<vv::TRGBQuad, 256> quads{};
    for (int i = 0; i < 256; ++i) quads[i] = vv::TRGBQuad{std::uint8_t(i * 5), std::uint8_t(i * 3), std::uint8_t(i), 0};
    std::vector<std::uint8_t> rows(std::size_t(Width) * Height);
    vv::TMemoryStream bmp;
    vv::TGIFImage image;
    for (int f = 0; f < FrameCount; ++f) {
        DrawFrame(f, rows);
        // The stream is emptied and rewound so that each BMP starts at offset 0 rather than
        // following the previous frame's.
        bmp.SetSize(0);
        bmp.SetPosition(0);
        vv::WriteBmpImage(bmp, vv::TBmpImageHeader{Width, Height, 8, 0, 0, 0}, quads.data(), quads.size(), rows.data());
        // f equals the current count, so each new frame is appended at the end.
        image.InsertFrame(f, std::make_unique<vv::TGIFFrame>(&image));
        image.Frames(f)->ShareGlobalTable();
        image.Frames(f)->SetDelay(100);
        image.Frames(f)->EncodeDIBStream(bmp);
    }
    image.SaveToFile(path);
    return path;
}

// The function-local statics build the directory and the file on the first call only; later calls
// return the same path without encoding again. The directory is constructed first, so it is
// destroyed after the path.
std::string RecordingPath() {
    static QTemporaryDir dir;
    static const std::string path = WriteRecording(dir.filePath(QStringLiteral("recording-4k.gif")).toStdString());
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// VmHWM is given in kB. std::stol skips the leading blanks and stops at " kB". The function
// returns -1 when the line is absent.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The child: open, scroll, preview; prints the figures on one line.
int MeasureRecording(int argc, char** argv, const std::string& path) {
    vv::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("ZD Gif Vavavezo"));
    vv::TVavavezoForm form;
    form.show();
    // Events are processed before the clock starts, so showing the window is not counted as
    // opening.
    QCoreApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    form.OpenFile(QString::fromStdString(path));
    QCoreApplication::processEvents();
    const double open = Seconds(start);
    // The high-water mark is read after opening and before scrolling, so the cost of opening alone
    // is visible.
    const long afterOpen = PeakResidentKiB();
    start = std::chrono::steady_clock::now();
    // Processing events after each selection lets every frame be handled before the next one is
    // selected.
    for (int i = 0; i < form.Animation().Count(); ++i) {
        form.SelectFrame(i, true);
        QCoreApplication::processEvents();
    }
    const double scroll = Seconds(start);
    start = std::chrono::steady_clock::now();
    // The preview window as the editor shows it, stepped through every frame
    // while it is open.
    QTimer::singleShot(0, [] {
        // The zero-delay timer fires from the event loop once ShowPreview is running. If the
        // active modal widget is not a TPreviewForm, the lambda does nothing.
        auto* preview = qobject_cast<vv::TPreviewForm*>(QApplication::activeModalWidget());
        if (!preview) return;
        preview->StopBtnClick();
        for (int i = 0; i < preview->Image->Image().Count(); ++i) {
            preview->Image->SetFrameIndex(i);
            QCoreApplication::processEvents();
        }
        preview->close();
    });
    vv::ShowPreview(form.Animation(), &form);
    const double shown = Seconds(start);
    // The child prints seven fields. The two peaks are in KiB, and the budget is shifted right by
    // 20, which divides it by 1,048,576.
    std::printf("%d %.3f %.3f %.3f %ld %ld %lld\n", form.Animation().Count(), open, scroll, shown, afterOpen,
                PeakResidentKiB(), static_cast<long long>(form.Animation().DecodedBudget() >> 20));
    return 0;
}

void BM_LargeRecording(benchmark::State& state) {
    const std::string path = RecordingPath();
    // Calling RecordingPath here makes the one-time encoding happen before any timed iteration.
    const double fileMiB = double(QFile(QString::fromStdString(path)).size()) / (1 << 20);
    for (auto _ : state) {
        const std::string flag = MeasureFlag + path;
        // /proc/self/exe re-runs this same binary as the measuring child.
        std::string self = "/proc/self/exe";
        char* args[] = {self.data(), const_cast<char*>(flag.c_str()), nullptr};
        int channel[2];
        if (pipe(channel) != 0) state.SkipWithError("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and the child closes the read
        // end.
        posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        pid_t child = 0;
        const auto start = std::chrono::steady_clock::now();
        posix_spawn(&child, self.c_str(), &actions, nullptr, args, environ);
        // The parent must close its write end; otherwise read below would never see end of file
        // after the child exits.
        close(channel[1]);
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // The iteration time spans spawn to exit, Qt start-up included.
        state.SetIterationTime(Seconds(start));
        posix_spawn_file_actions_destroy(&actions);
        int frames = 0;
        double open = 0, scroll = 0, preview = 0;
        long afterOpen = 0, peak = 0;
        long long budget = 0;
        // Fewer than seven parsed fields means the child crashed or printed nothing usable.
        if (std::sscanf(output.c_str(), "%d %lf %lf %lf %ld %ld %lld", &frames, &open, &scroll, &preview, &afterOpen,
                        &peak, &budget) != 7) {
            state.SkipWithError("the measuring process gave no figures");
            return;
        }
        state.counters["frames"] = frames;
        state.counters["open_s"] = open;
        state.counters["scroll_s"] = scroll;
        state.counters["preview_s"] = preview;
        state.counters["file_MiB"] = fileMiB;
        state.counters["budget_MiB"] = double(budget);
        state.counters["peak_after_open_MiB"] = double(afterOpen) / 1024;
        state.counters["peak_MiB"] = double(peak) / 1024;
        // bar_MiB is the file size plus the budget plus 64 MiB. For example, a 300 MiB file and a
        // 512 MiB budget give 876.
        state.counters["bar_MiB"] = fileMiB + double(budget) + 64;
    }
}

// A single iteration is run, because each one starts a whole child process.
BENCHMARK(BM_LargeRecording)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // This is set before the branch, so both the parent and the measuring child run without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strncmp(argv[1], MeasureFlag, std::strlen(MeasureFlag)) == 0)
        return MeasureRecording(argc, argv, argv[1] + std::strlen(MeasureFlag));
    // The measuring process starts with the default options.
    QTemporaryDir config;
    // The child inherits this empty configuration directory and so reads no saved options. The
    // QTemporaryDir lives until main returns, after every benchmark.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
