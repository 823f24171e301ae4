// The nearest entry of each colour is searched among the entries sorted by
// red + green + blue: no entry whose sum differs by more than sqrt(3) times
// the best distance found can be nearer, so the search stops there. Each
// colour starts from the entry it took in the pass before.
#include "KMeans.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <utility>

namespace vv::colour_detail {

namespace {

constexpr int MaxPasses = 24;
// Passes stop once the squared error falls by less than this part.
constexpr double SettledGain = 2e-4;

class TSortedPalette {
public:
    explicit TSortedPalette(const TPaletteColours& palette) : FCount(palette.Count) {
        std::array<int, 256> order;
        std::iota(order.begin(), order.begin() + FCount, 0);
        auto sum = [&](int e) { return palette.Red[e] + palette.Green[e] + palette.Blue[e]; };
        std::sort(order.begin(), order.begin() + FCount, [&](int a, int b) { return sum(a) < sum(b); });
        for (int i = 0; i < FCount; ++i) {
            const int e = order[std::size_t(i)];
            FEntry[i] = e;
            FRed[i] = float(palette.Red[e]);
            FGreen[i] = float(palette.Green[e]);
            FBlue[i] = float(palette.Blue[e]);
            FSum[i] = float(sum(e));
        }
        for (int e = 0; e < FCount; ++e)
            FRed256[e] = float(palette.Red[e]), FGreen256[e] = float(palette.Green[e]),
            FBlue256[e] = float(palette.Blue[e]);
    }

    // The nearest entry to c, starting from entry hint; distance receives the
    // squared distance to it.
    int Nearest(const TWeightedColour& c, int hint, float& distance) const {
        int best = hint;
        float bestDistance = Distance(c, FRed256[hint], FGreen256[hint], FBlue256[hint]);
        const float sum = c.Red + c.Green + c.Blue;
        const int start = int(std::lower_bound(FSum.begin(), FSum.begin() + FCount, sum) - FSum.begin());
        for (int i = start; i < FCount; ++i) {
            const float d = FSum[i] - sum;
            if (d * d >= 3 * bestDistance) break;
            Consider(c, i, best, bestDistance);
        }
        for (int i = start - 1; i >= 0; --i) {
            const float d = sum - FSum[i];
            if (d * d >= 3 * bestDistance) break;
            Consider(c, i, best, bestDistance);
        }
        distance = bestDistance;
        return best;
    }

private:
    static float Distance(const TWeightedColour& c, float red, float green, float blue) {
        const float dr = c.Red - red, dg = c.Green - green, db = c.Blue - blue;
        return dr * dr + dg * dg + db * db;
    }
    void Consider(const TWeightedColour& c, int i, int& best, float& bestDistance) const {
        const float d = Distance(c, FRed[i], FGreen[i], FBlue[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = FEntry[i];
        }
    }

    int FCount;
    std::array<int, 256> FEntry{};
    std::array<float, 256> FRed{}, FGreen{}, FBlue{}, FSum{};
    std::array<float, 256> FRed256{}, FGreen256{}, FBlue256{}; // by entry
};

int Rounded(double value) { return std::clamp(int(std::lround(value)), 0, 255); }

// Moves the given entries (or adds them, at the end) onto the colours of the
// largest errors, one colour each.
void MoveToWorst(const std::vector<TWeightedColour>& points, const std::vector<float>& errors,
                 const std::vector<int>& entries, TPaletteColours& palette) {
    std::vector<std::pair<float, std::size_t>> worst;
    worst.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        if (errors[k] > 0) worst.emplace_back(errors[k], k);
    const std::size_t n = std::min(worst.size(), entries.size());
    std::partial_sort(worst.begin(), worst.begin() + std::ptrdiff_t(n), worst.end(), std::greater<>());
    for (std::size_t i = 0; i < n; ++i) {
        const TWeightedColour& c = points[worst[i].second];
        const int e = entries[i];
        if (e == palette.Count) ++palette.Count;
        palette.Red[e] = Rounded(c.Red);
        palette.Green[e] = Rounded(c.Green);
        palette.Blue[e] = Rounded(c.Blue);
    }
}

} // namespace

void RefineByKMeans(const std::vector<TWeightedColour>& points, TPaletteColours& palette, int maxColors) {
    if (palette.Count == 0 || points.empty()) return;
    std::vector<int> nearest(points.size(), 0);
    std::vector<float> errors(points.size());
    double lastError = -1;
    for (int pass = 0; pass < MaxPasses; ++pass) {
        std::array<double, 256> weight{}, red{}, green{}, blue{};
        double error = 0;
        const TSortedPalette sorted(palette);
        for (std::size_t k = 0; k < points.size(); ++k) {
            const TWeightedColour& c = points[k];
            float distance = 0;
            const int e = sorted.Nearest(c, nearest[k], distance);
            nearest[k] = e;
            errors[k] = distance * c.Weight;
            error += errors[k];
            weight[e] += c.Weight;
            red[e] += double(c.Red) * c.Weight;
            green[e] += double(c.Green) * c.Weight;
            blue[e] += double(c.Blue) * c.Weight;
        }
        if (lastError >= 0 && lastError - error <= SettledGain * lastError) break;
        lastError = error;
        std::vector<int> idle;
        for (int e = 0; e < palette.Count; ++e) {
            if (weight[e] == 0) {
                idle.push_back(e);
                continue;
            }
            palette.Red[e] = Rounded(red[e] / weight[e]);
            palette.Green[e] = Rounded(green[e] / weight[e]);
            palette.Blue[e] = Rounded(blue[e] / weight[e]);
        }
        for (int e = palette.Count; e < maxColors && std::size_t(e) < points.size(); ++e) idle.push_back(e);
        if (!idle.empty()) MoveToWorst(points, errors, idle, palette);
    }
}

} // namespace vv::colour_detail
