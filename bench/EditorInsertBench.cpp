// Inserting eight 1280 x 720 JPEG photos at once into the editor's window
// (read, colour-reduce and compress every picture), with one and with two
// workers in turns in every repetition, each picture with a palette of its
// own and all with one palette. Two workers need two cores: pin to both
// (taskset -c 0,1).
#include "EditorBenchSupport.h"
#include "editor/MainWindow.h"
#include "formats/PictureFormats.h"
#include "platform/core/WorkerPool.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int PhotoCount = 8;

// Photo-like pictures: soft gradients, a few discs and sensor noise.
const QStringList& PhotoFiles() {
    static QTemporaryDir dir;
    static QStringList files;
    if (!files.isEmpty()) return files;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (int n = 0; n < PhotoCount; ++n) {
        QImage photo(1280, 720, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const double disc = std::hypot(x - 300.0 - n * 90, y - 360.0) < 180 ? 60 : 0;
                const auto channel = [&](double value) { return std::clamp(int(value + noise(random)), 0, 255); };
                row[x] = qRgb(channel(40 + y * 0.25 + disc), channel(90 + x * 0.1 + n * 8), channel(200 - y * 0.2));
            }
        }
        files << dir.filePath(QStringLiteral("photo%1.jpg").arg(n));
        photo.save(files.constLast(), "JPG", 90);
    }
    return files;
}

double InsertSeconds(int workers, bool onePalette) {
    vv::TWorkerPool::SetSharedWorkers(workers);
    auto form = std::make_unique<vv::TVavavezoForm>();
    form->show();
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    form->InsertFiles(PhotoFiles(), 0, onePalette);
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (form->Animation().Count() != PhotoCount) throw std::runtime_error("pictures missing");
    return seconds;
}

// two_vs_one: the insert's wall time with two workers over that with one (one core).
void BM_EditorInsertWorkers(benchmark::State& state) {
    const bool onePalette = state.range(0) != 0;
    vv::bench::MeasureWorkersInTurns(state, [&](int workers) { return InsertSeconds(workers, onePalette); });
}

BENCHMARK(BM_EditorInsertWorkers)
    ->ArgName("one_palette")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

} // namespace

int main(int argc, char** argv) {
    return vv::bench::RunEditorBenchmarks(argc, argv, [] {
        vv::RegisterPictureFormats();
        PhotoFiles();
    });
}
