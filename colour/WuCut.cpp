// Wu's cut over cumulative moments: the sums of any box of cells come from
// eight look-ups, so every cut position of a box is weighed at once.
#include "WuCut.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vv::colour_detail {

namespace {

// Cells 1..32 per channel hold the colours; index 0 is the zero border that
// the cumulative moments need.
constexpr int Side = 33;

struct TMoments {
    double Weight = 0, Red = 0, Green = 0, Blue = 0, Squares = 0;
    TMoments& operator+=(const TMoments& m) {
        Weight += m.Weight, Red += m.Red, Green += m.Green, Blue += m.Blue, Squares += m.Squares;
        return *this;
    }
    TMoments& operator-=(const TMoments& m) {
        Weight -= m.Weight, Red -= m.Red, Green -= m.Green, Blue -= m.Blue, Squares -= m.Squares;
        return *this;
    }
};
TMoments operator+(TMoments a, const TMoments& b) { return a += b; }
TMoments operator-(TMoments a, const TMoments& b) { return a -= b; }

// A box of cells (Lower, Upper] on red, green and blue.
struct TBox {
    std::array<int, 3> Lower{}, Upper{};
    int Volume() const { return (Upper[0] - Lower[0]) * (Upper[1] - Lower[1]) * (Upper[2] - Lower[2]); }
};

int At(int red, int green, int blue) { return red * Side * Side + green * Side + blue; }

// Sums of the cumulative moments over a box.
TMoments Sum(const std::vector<TMoments>& m, const TBox& b) {
    const auto& lo = b.Lower;
    const auto& hi = b.Upper;
    return m[At(hi[0], hi[1], hi[2])] - m[At(hi[0], hi[1], lo[2])] - m[At(hi[0], lo[1], hi[2])] +
           m[At(hi[0], lo[1], lo[2])] - m[At(lo[0], hi[1], hi[2])] + m[At(lo[0], hi[1], lo[2])] +
           m[At(lo[0], lo[1], hi[2])] - m[At(lo[0], lo[1], lo[2])];
}

double Variance(const std::vector<TMoments>& m, const TBox& box) {
    const TMoments s = Sum(m, box);
    if (s.Weight == 0) return 0;
    return s.Squares - (s.Red * s.Red + s.Green * s.Green + s.Blue * s.Blue) / s.Weight;
}

// How well a part of the given moments stands for its colours: the larger,
// the smaller the squared error of the part.
double Separation(const TMoments& part) {
    return (part.Red * part.Red + part.Green * part.Green + part.Blue * part.Blue) / part.Weight;
}

// The best cut of a box across one channel: the position whose two parts
// keep the most of the box's variance explained; -1 when no cut leaves two
// parts with pixels.
int BestCut(const std::vector<TMoments>& m, const TBox& box, int channel, double& gain) {
    const TMoments whole = Sum(m, box);
    int cut = -1;
    gain = 0;
    for (int position = box.Lower[channel] + 1; position < box.Upper[channel]; ++position) {
        TBox lower = box;
        lower.Upper[channel] = position;
        const TMoments part = Sum(m, lower);
        const TMoments rest = whole - part;
        if (part.Weight == 0 || rest.Weight == 0) continue;
        const double value = Separation(part) + Separation(rest);
        if (value > gain) {
            gain = value;
            cut = position;
        }
    }
    return cut;
}

bool CutBox(const std::vector<TMoments>& m, TBox& box, TBox& upper) {
    int bestChannel = -1, bestPosition = -1;
    double bestGain = 0;
    for (int channel = 0; channel < 3; ++channel) {
        double gain = 0;
        const int position = BestCut(m, box, channel, gain);
        if (position >= 0 && gain > bestGain) {
            bestGain = gain;
            bestChannel = channel;
            bestPosition = position;
        }
    }
    if (bestChannel < 0) return false;
    upper = box;
    upper.Lower[bestChannel] = bestPosition;
    box.Upper[bestChannel] = bestPosition;
    return true;
}

// Cumulative moments: each cell sums every cell at or below it on all
// channels. A fine cell's squares are taken as its pixels all at its mean.
// The table is kept by the thread, so that its pages are touched once.
const std::vector<TMoments>& CumulativeMoments(const std::vector<TFineCell>& histogram, const std::vector<int>& cells) {
    thread_local std::vector<TMoments> m;
    m.assign(Side * Side * Side, TMoments{});
    for (const int index : cells) {
        const TWeightedColour c = MeanOf(histogram[std::size_t(index)], index);
        const double n = c.Weight, r = c.Red, g = c.Green, b = c.Blue;
        TMoments& cell = m[std::size_t(At((index >> 13) + 1, ((index >> 7) & 31) + 1, ((index >> 1) & 31) + 1))];
        cell += TMoments{n, n * r, n * g, n * b, n * (r * r + g * g + b * b)};
    }
    for (int r = 1; r < Side; ++r)
        for (int g = 1; g < Side; ++g)
            for (int b = 1; b < Side; ++b)
                m[At(r, g, b)] += m[At(r - 1, g, b)] + m[At(r, g - 1, b)] + m[At(r, g, b - 1)] -
                                  m[At(r - 1, g - 1, b)] - m[At(r - 1, g, b - 1)] - m[At(r, g - 1, b - 1)] +
                                  m[At(r - 1, g - 1, b - 1)];
    return m;
}

// Rounded half up (the mean is never negative).
int Mean(double sum, double weight) { return std::clamp(static_cast<int>(std::floor(sum / weight + 0.5)), 0, 255); }

} // namespace

TPaletteColours CutIntoBoxes(const std::vector<TFineCell>& histogram, const std::vector<int>& cells, int maxColors) {
    const std::vector<TMoments>& m = CumulativeMoments(histogram, cells);
    // Cut the box of the largest variance until there are enough boxes.
    std::vector<TBox> boxes(1);
    boxes[0].Upper = {Side - 1, Side - 1, Side - 1};
    std::vector<double> variance(1, Variance(m, boxes[0]));
    while (int(boxes.size()) < maxColors) {
        const auto largest = std::max_element(variance.begin(), variance.end());
        if (*largest <= 0) break;
        const std::size_t chosen = std::size_t(largest - variance.begin());
        TBox upper;
        if (!CutBox(m, boxes[chosen], upper)) {
            variance[chosen] = 0;
            continue;
        }
        boxes.push_back(upper);
        variance[chosen] = boxes[chosen].Volume() > 1 ? Variance(m, boxes[chosen]) : 0;
        variance.push_back(upper.Volume() > 1 ? Variance(m, upper) : 0);
    }
    TPaletteColours palette;
    for (const TBox& box : boxes) {
        const TMoments s = Sum(m, box);
        if (s.Weight > 0) palette.Add(Mean(s.Red, s.Weight), Mean(s.Green, s.Weight), Mean(s.Blue, s.Weight));
    }
    return palette;
}

} // namespace vv::colour_detail
