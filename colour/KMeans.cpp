// The nearest entry of each colour is searched among the entries sorted along
// the palette's principal axis: no entry whose place on the axis differs by
// more than the distance to beat can be nearer, so the search stops there.
// Each colour starts from the entry it took in the pass before.
//
// k-means settles in a local minimum. Swaps leave it: the entries whose
// loss would cost least move to the colours worst served in the clusters of
// the largest error, the palette settles again, and the swap is kept when
// the error fell.
#include "KMeans.h"
#include "PixelRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace vv::colour_detail {

namespace {

constexpr int MaxPasses = 24;
// Passes that let a palette settle after a swap, before it is judged.
constexpr int SwapPasses = 3;
// Passes stop once the squared error falls by less than this part.
constexpr double SettledGain = 1e-3;
// Entries whose distance to each point is measured after they moved.
constexpr int MeasuredMovers = 8;
// Entries moved by the first swap; halved after every swap that fails.
constexpr int FirstSwapSize = 16;
constexpr int MaxSwaps = 8;

class TSortedPalette {
public:
    explicit TSortedPalette(const TPaletteColours& palette) : FCount(palette.Count) {
        const std::array<float, 3> axis = PrincipalAxis(palette);
        std::array<float, 256> place;
        for (int e = 0; e < FCount; ++e)
            place[std::size_t(e)] =
                axis[0] * float(palette.Red[e]) + axis[1] * float(palette.Green[e]) + axis[2] * float(palette.Blue[e]);
        std::array<int, 256> order;
        std::iota(order.begin(), order.begin() + FCount, 0);
        std::sort(order.begin(), order.begin() + FCount,
                  [&](int a, int b) { return place[std::size_t(a)] < place[std::size_t(b)]; });
        for (int i = 0; i < FCount; ++i) {
            const int e = order[std::size_t(i)];
            FEntry[i] = e;
            FRed[i] = float(palette.Red[e]);
            FGreen[i] = float(palette.Green[e]);
            FBlue[i] = float(palette.Blue[e]);
            FPlace[i] = place[std::size_t(e)];
        }
        FAxis = axis;
    }

    // The nearest entry to c; first and second receive the squared
    // distances to it and to the next nearest.
    int NearestTwo(const TWeightedColour& c, float& first, float& second) const {
        int best = 0;
        first = second = std::numeric_limits<float>::max();
        Search(c, [&](int i, float d) {
            if (d < first) {
                second = first;
                first = d;
                best = i;
            } else if (d < second) {
                second = d;
            }
            return second;
        });
        return FEntry[best];
    }

private:
    float Distance(const TWeightedColour& c, int i) const {
        const float dr = c.Red - FRed[i], dg = c.Green - FGreen[i], db = c.Blue - FBlue[i];
        return dr * dr + dg * dg + db * db;
    }
    // Calls consider(i, distance), which returns the distance to beat, for the
    // entries that can beat it, outwards from c's sum.
    template <typename Consider> void Search(const TWeightedColour& c, Consider consider) const {
        const float place = FAxis[0] * c.Red + FAxis[1] * c.Green + FAxis[2] * c.Blue;
        const int start = int(std::lower_bound(FPlace.begin(), FPlace.begin() + FCount, place) - FPlace.begin());
        float bound = consider(start < FCount ? start : start - 1, Distance(c, start < FCount ? start : start - 1));
        for (int i = start + 1; i < FCount; ++i) {
            const float d = FPlace[i] - place;
            if (d * d >= bound) break;
            bound = consider(i, Distance(c, i));
        }
        for (int i = start - 1; i >= 0; --i) {
            const float d = place - FPlace[i];
            if (d * d >= bound) break;
            bound = consider(i, Distance(c, i));
        }
    }

    // The unit direction along which the entries spread most, by power iteration.
    static std::array<float, 3> PrincipalAxis(const TPaletteColours& palette) {
        double mean[3] = {};
        for (int e = 0; e < palette.Count; ++e)
            mean[0] += palette.Red[e], mean[1] += palette.Green[e], mean[2] += palette.Blue[e];
        for (double& m : mean) m /= palette.Count;
        double c[3][3] = {};
        for (int e = 0; e < palette.Count; ++e) {
            const double d[3] = {palette.Red[e] - mean[0], palette.Green[e] - mean[1], palette.Blue[e] - mean[2]};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) c[i][j] += d[i] * d[j];
        }
        double v[3] = {1, 1, 1};
        for (int iteration = 0; iteration < 16; ++iteration) {
            double w[3] = {};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) w[i] += c[i][j] * v[j];
            const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (length == 0) break;
            for (int i = 0; i < 3; ++i) v[i] = w[i] / length;
        }
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return {float(v[0] / length), float(v[1] / length), float(v[2] / length)};
    }

    int FCount;
    std::array<int, 256> FEntry{};
    std::array<float, 256> FRed{}, FGreen{}, FBlue{}, FPlace{};
    std::array<float, 3> FAxis{};
};

int Rounded(double value) { return std::clamp(int(std::lround(value)), 0, 255); }

void MoveTo(TPaletteColours& palette, int entry, const TWeightedColour& c) {
    if (entry == palette.Count) ++palette.Count;
    palette.Red[entry] = Rounded(c.Red);
    palette.Green[entry] = Rounded(c.Green);
    palette.Blue[entry] = Rounded(c.Blue);
}

// A palette fitted to the points: each point's nearest entry and weighted
// squared distance to it, and their sum. Lower holds for each point a bound
// below its distance to every other entry, so that a later pass can tell,
// from how far the entries moved, that its nearest entry stays nearest.
struct TFit {
    TPaletteColours Palette;
    std::vector<int> Nearest;
    std::vector<float> Errors, Lower;
    double Error = 0;

    // A fit of the palette before any point is assigned; the buffers stay.
    void Restart(const TPaletteColours& palette) {
        Palette = palette;
        Nearest.clear();
        Errors.clear();
        Lower.clear();
        Error = 0;
    }
};

// The entries whose distance to each point is measured after they moved; lanes
// past the measured ones lie infinitely far.
struct TMovers {
    std::array<float, MeasuredMovers> Red, Green, Blue;
    std::array<int, MeasuredMovers> Entry;
};

// For each of n points: its squared distance to its entry (whose colour is
// given per point) into first, and to the nearest of the measured movers
// other than its entry into mover. Lanes over the points.
VV_VECTOR_CLONES void MeasurePoints(std::size_t n, const float* __restrict red, const float* __restrict green,
                                    const float* __restrict blue, const int* __restrict nearest,
                                    const float* __restrict entryRed, const float* __restrict entryGreen,
                                    const float* __restrict entryBlue, const TMovers& movers, float* __restrict first,
                                    float* __restrict mover) {
    const TMovers m = movers;
    for (std::size_t k = 0; k < n; ++k) {
        const float dr = red[k] - entryRed[k], dg = green[k] - entryGreen[k], db = blue[k] - entryBlue[k];
        first[k] = dr * dr + dg * dg + db * db;
        float nearestMover = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < MeasuredMovers; ++i) {
            const float mr = red[k] - m.Red[i], mg = green[k] - m.Green[i], mb = blue[k] - m.Blue[i];
            const float d = mr * mr + mg * mg + mb * mb;
            nearestMover = ((d < nearestMover) & (m.Entry[i] != nearest[k])) ? d : nearestMover;
        }
        mover[k] = nearestMover;
    }
}

// What k-means works in: kept by the thread, so that the pages of its
// buffers are touched once rather than on every picture.
struct TWorkspace {
    // The points' colours by channel; per point, while it is assigned, its
    // entry's colour and its squared distances to it and to the nearest mover.
    std::vector<float> Red, Green, Blue, EntryRed, EntryGreen, EntryBlue, First, Mover;
    TFit Fit, Next, Trial;
};

TWorkspace& ThreadWorkspace() {
    thread_local TWorkspace workspace;
    return workspace;
}

class TKMeans {
public:
    TKMeans(const std::vector<TWeightedColour>& points, int maxColors, TWorkspace& workspace)
        : FPoints(points), FMaxColors(maxColors), FRed(workspace.Red), FGreen(workspace.Green), FBlue(workspace.Blue),
          FEntryRed(workspace.EntryRed), FEntryGreen(workspace.EntryGreen), FEntryBlue(workspace.EntryBlue),
          FFirst(workspace.First), FMover(workspace.Mover), FNext(workspace.Next), FTrial(workspace.Trial) {
        const std::size_t n = points.size();
        for (std::vector<float>* buffer :
             {&FRed, &FGreen, &FBlue, &FEntryRed, &FEntryGreen, &FEntryBlue, &FFirst, &FMover})
            buffer->resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            FRed[k] = points[k].Red;
            FGreen[k] = points[k].Green;
            FBlue[k] = points[k].Blue;
        }
    }

    // Moves the entries to the means of their colours until the error
    // settles; before is the palette fit's points were assigned for, if any.
    void Settle(TFit& fit, const TPaletteColours* before, int passes = MaxPasses) {
        Assign(fit, before);
        for (int pass = 1; pass < passes; ++pass) {
            FNext = fit;
            Update(FNext);
            Assign(FNext, &fit.Palette);
            const bool settled = fit.Error - FNext.Error <= SettledGain * fit.Error;
            if (FNext.Error < fit.Error) std::swap(fit, FNext);
            if (settled) break;
        }
    }

    // Tries swaps of entries from where they are missed least to where they
    // are wanted most while they lower the error.
    void Swap(TFit& fit) {
        for (int size = FirstSwapSize, swaps = 0; size > 0 && swaps < MaxSwaps; ++swaps) {
            FTrial = fit;
            if (!MoveCheapestToWorst(FTrial, size)) break;
            Settle(FTrial, &fit.Palette, SwapPasses);
            if (FTrial.Error < fit.Error)
                std::swap(fit, FTrial);
            else
                size /= 2;
        }
    }

private:
    void Assign(TFit& fit, const TPaletteColours* before) {
        const TSortedPalette sorted(fit.Palette);
        const TPaletteColours& palette = fit.Palette;
        // How far the entries moved since before (entries new since then
        // came from afar). The points' bounds drop by the farthest move but
        // of the few entries that moved farthest: distances to those are
        // measured instead.
        std::array<float, 256> drift;
        std::array<int, 256> movers;
        for (int e = 0; e < palette.Count; ++e) {
            drift[std::size_t(e)] = std::numeric_limits<float>::infinity();
            if (before && e < before->Count) {
                const float dr = float(palette.Red[e] - before->Red[e]),
                            dg = float(palette.Green[e] - before->Green[e]),
                            db = float(palette.Blue[e] - before->Blue[e]);
                drift[std::size_t(e)] = std::sqrt(dr * dr + dg * dg + db * db);
            }
            movers[std::size_t(e)] = e;
        }
        int measured = std::min(palette.Count, MeasuredMovers);
        std::partial_sort(movers.begin(), movers.begin() + measured, movers.begin() + palette.Count,
                          [&](int x, int y) { return drift[std::size_t(x)] > drift[std::size_t(y)]; });
        while (measured > 0 && drift[std::size_t(movers[std::size_t(measured - 1)])] == 0) --measured;
        const float rest = measured < palette.Count ? drift[std::size_t(movers[std::size_t(measured)])] : 0;
        fit.Nearest.resize(FPoints.size(), 0);
        fit.Errors.resize(FPoints.size());
        fit.Lower.resize(FPoints.size(), 0);
        fit.Error = 0;
        TMovers moving;
        for (int m = 0; m < MeasuredMovers; ++m) {
            const int e = m < measured ? movers[std::size_t(m)] : -1;
            constexpr float Far = std::numeric_limits<float>::infinity();
            moving.Entry[std::size_t(m)] = e;
            moving.Red[std::size_t(m)] = e < 0 ? Far : float(palette.Red[e]);
            moving.Green[std::size_t(m)] = e < 0 ? Far : float(palette.Green[e]);
            moving.Blue[std::size_t(m)] = e < 0 ? Far : float(palette.Blue[e]);
        }
        const std::size_t n = FPoints.size();
        for (std::size_t k = 0; k < n; ++k) {
            const int e = fit.Nearest[k];
            FEntryRed[k] = float(palette.Red[e]);
            FEntryGreen[k] = float(palette.Green[e]);
            FEntryBlue[k] = float(palette.Blue[e]);
        }
        MeasurePoints(n, FRed.data(), FGreen.data(), FBlue.data(), fit.Nearest.data(), FEntryRed.data(),
                      FEntryGreen.data(), FEntryBlue.data(), moving, FFirst.data(), FMover.data());
        for (std::size_t k = 0; k < n; ++k) {
            // The entry stays the nearest while the distance to it is below
            // the bound on the distance to every other entry: the bound of
            // before less the farthest move of the entries not measured, and
            // the distance to the nearest measured mover.
            float first = FFirst[k];
            float lower = fit.Lower[k] - rest;
            const float reach = std::sqrt(first);
            if (reach < lower) lower = std::min(lower, std::sqrt(FMover[k]));
            if (reach < lower) {
                fit.Lower[k] = lower;
            } else {
                float second = 0;
                fit.Nearest[k] = sorted.NearestTwo(FPoints[k], first, second);
                fit.Lower[k] = std::sqrt(second);
            }
            fit.Errors[k] = first * FPoints[k].Weight;
            fit.Error += fit.Errors[k];
        }
    }

    // Entries to the means of their colours; those without colours, and the
    // ones missing up to maxColors, to the colours worst served.
    void Update(TFit& fit) const {
        std::array<double, 256> weight{}, red{}, green{}, blue{};
        for (std::size_t k = 0; k < FPoints.size(); ++k) {
            const TWeightedColour& c = FPoints[k];
            const int e = fit.Nearest[k];
            weight[e] += c.Weight;
            red[e] += double(c.Red) * c.Weight;
            green[e] += double(c.Green) * c.Weight;
            blue[e] += double(c.Blue) * c.Weight;
        }
        std::vector<int> idle;
        TPaletteColours& palette = fit.Palette;
        for (int e = 0; e < palette.Count; ++e) {
            if (weight[e] == 0) {
                idle.push_back(e);
                continue;
            }
            palette.Red[e] = Rounded(red[e] / weight[e]);
            palette.Green[e] = Rounded(green[e] / weight[e]);
            palette.Blue[e] = Rounded(blue[e] / weight[e]);
        }
        for (int e = palette.Count; e < FMaxColors && std::size_t(e) < FPoints.size(); ++e) idle.push_back(e);
        if (idle.empty()) return;
        std::vector<std::size_t> worst = WorstPoints(fit, idle.size());
        for (std::size_t i = 0; i < worst.size(); ++i) MoveTo(palette, idle[i], FPoints[worst[i]]);
    }

    // Up to count points of the largest errors, the largest first.
    std::vector<std::size_t> WorstPoints(const TFit& fit, std::size_t count) const {
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < FPoints.size(); ++k)
            if (fit.Errors[k] > 0) order.push_back(k);
        count = std::min(count, order.size());
        std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(),
                          [&](std::size_t a, std::size_t b) { return fit.Errors[a] > fit.Errors[b]; });
        order.resize(count);
        return order;
    }

    // Moves up to size entries whose loss adds least error to the worst served
    // colour of each of the size clusters of the largest error. A point's
    // bound stands for its distance to the next nearest entry.
    bool MoveCheapestToWorst(TFit& fit, int size) const {
        const int count = fit.Palette.Count;
        // At most half the entries are wanted, so that the other half can go.
        size = std::min(size, count / 2);
        std::vector<double> loss(std::size_t(count), 0), error(std::size_t(count), 0);
        std::vector<std::size_t> worstOf(std::size_t(count), FPoints.size());
        for (std::size_t k = 0; k < FPoints.size(); ++k) {
            const auto e = std::size_t(fit.Nearest[k]);
            const double second = double(fit.Lower[k]) * fit.Lower[k];
            loss[e] += std::max(0.0, second * FPoints[k].Weight - fit.Errors[k]);
            error[e] += fit.Errors[k];
            if (worstOf[e] == FPoints.size() || fit.Errors[k] > fit.Errors[worstOf[e]]) worstOf[e] = k;
        }
        const auto entries = std::size_t(count);
        std::vector<int> byError(entries), byLoss(entries);
        std::iota(byError.begin(), byError.end(), 0);
        std::iota(byLoss.begin(), byLoss.end(), 0);
        std::sort(byError.begin(), byError.end(),
                  [&](int a, int b) { return error[std::size_t(a)] > error[std::size_t(b)]; });
        std::sort(byLoss.begin(), byLoss.end(),
                  [&](int a, int b) { return loss[std::size_t(a)] < loss[std::size_t(b)]; });
        std::vector<bool> wanted(std::size_t(count), false);
        int moved = 0;
        for (int i = 0; i < size && i < count && error[std::size_t(byError[std::size_t(i)])] > 0; ++i)
            wanted[std::size_t(byError[std::size_t(i)])] = true;
        auto cheap = byLoss.begin();
        for (int i = 0; i < count && moved < size; ++i) {
            const auto target = std::size_t(byError[std::size_t(i)]);
            if (!wanted[target]) break;
            while (cheap != byLoss.end() && wanted[std::size_t(*cheap)]) ++cheap;
            if (cheap == byLoss.end() || loss[std::size_t(*cheap)] >= error[target]) break;
            MoveTo(fit.Palette, *cheap++, FPoints[worstOf[target]]);
            ++moved;
        }
        return moved > 0;
    }

    const std::vector<TWeightedColour>& FPoints;
    int FMaxColors;
    std::vector<float>&FRed, &FGreen, &FBlue, &FEntryRed, &FEntryGreen, &FEntryBlue, &FFirst, &FMover;
    TFit &FNext, &FTrial; // the fit of the next pass, and of a swap tried
};

} // namespace

void RefineByKMeans(const std::vector<TWeightedColour>& points, TPaletteColours& palette, int maxColors) {
    if (palette.Count == 0 || points.empty()) return;
    TWorkspace& workspace = ThreadWorkspace();
    TKMeans kMeans(points, maxColors, workspace);
    TFit& fit = workspace.Fit;
    fit.Restart(palette);
    kMeans.Settle(fit, nullptr);
    kMeans.Swap(fit);
    kMeans.Settle(fit, nullptr);
    palette = fit.Palette;
}

} // namespace vv::colour_detail
