// "Best quality": Wu's variance-minimising cut of a 5-bit-per-channel
// histogram of the true colours, refined by k-means passes over the
// histogram's cells, then a nearest-entry search per pixel.
#include "BestQuality.h"
#include "Dithering.h"
#include "NearestColour.h"
#include "PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace vv {

namespace {

// Cells 1..32 per channel hold the colours; index 0 is the zero border that
// the cumulative moments need.
constexpr int Side = 33;
constexpr int CellCount = Side * Side * Side;
// Up to this many distinct colours, k-means runs over the exact colours;
// beyond it over the cells.
constexpr int MaxExactColours = 16384;
constexpr int ExactSlots = 2 * MaxExactColours;
constexpr int KMeansPasses = 6;

int CellOf(int red, int green, int blue) {
    return ((red >> 3) + 1) * Side * Side + ((green >> 3) + 1) * Side + (blue >> 3) + 1;
}

struct TMoments {
    std::int64_t Weight = 0, Red = 0, Green = 0, Blue = 0, Squares = 0;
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
    const double r = double(s.Red), g = double(s.Green), b = double(s.Blue);
    return double(s.Squares) - (r * r + g * g + b * b) / double(s.Weight);
}

// How well a part of the given moments stands for its colours: the larger,
// the smaller the squared error of the part.
double Separation(const TMoments& part) {
    const double r = double(part.Red), g = double(part.Green), b = double(part.Blue);
    return (r * r + g * g + b * b) / double(part.Weight);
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

// Nearest of the first count entries to a colour, by a plain scan that the
// compiler vectorizes; used where every colour falls in a new cell.
struct TPaletteScan {
    std::array<int, 256> Red{}, Green{}, Blue{};
    int Count = 0;

    VV_VECTOR_CLONES int Nearest(int red, int green, int blue) const {
        std::array<int, 256> distance;
        for (int i = 0; i < Count; ++i) {
            const int dr = Red[i] - red, dg = Green[i] - green, db = Blue[i] - blue;
            distance[i] = dr * dr + dg * dg + db * db;
        }
        return int(std::min_element(distance.begin(), distance.begin() + Count) - distance.begin());
    }
};

std::uint8_t Mean(std::int64_t sum, std::int64_t weight) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>((2 * sum + weight) / (2 * weight), 0, 255));
}

} // namespace

struct TColourStatistics::TData {
    std::vector<TMoments> Cells = std::vector<TMoments>(CellCount);
    // Open addressing over colour + 1 (0: empty) and the pixel counts, while
    // there are few colours.
    std::vector<std::uint32_t> Slots = std::vector<std::uint32_t>(ExactSlots);
    std::vector<std::int64_t> SlotCounts = std::vector<std::int64_t>(ExactSlots);
    std::vector<std::uint32_t> ExactColours; // 0x00RRGGBB in order of first appearance
    std::vector<std::uint32_t> ExactSlotOf;  // their slots
    bool TooManyColours = false;

    void Track(std::uint32_t colour) {
        std::uint32_t slot = (colour * 0x9E3779B1u) >> 17;
        while (Slots[slot] != 0 && Slots[slot] != colour + 1) slot = (slot + 1) % ExactSlots;
        if (Slots[slot] == 0) {
            if (ExactColours.size() == MaxExactColours) {
                TooManyColours = true;
                return;
            }
            Slots[slot] = colour + 1;
            ExactColours.push_back(colour);
            ExactSlotOf.push_back(slot);
        }
        ++SlotCounts[slot];
    }

    // The exact colours as points for k-means, while they are known.
    std::vector<TMoments> ExactPoints() const {
        std::vector<TMoments> points;
        for (std::size_t i = 0; i < ExactColours.size(); ++i) {
            const std::uint32_t c = ExactColours[i];
            const std::int64_t n = SlotCounts[ExactSlotOf[i]];
            const std::int64_t r = c >> 16, g = (c >> 8) & 255, b = c & 255;
            points.push_back(TMoments{n, n * r, n * g, n * b, n * (r * r + g * g + b * b)});
        }
        return points;
    }
};

TColourStatistics::TColourStatistics() : FData(std::make_unique<TData>()) {}
TColourStatistics::~TColourStatistics() = default;

void TColourStatistics::Add(int width, int height, const std::uint8_t* bits) {
    colour_detail::RequirePixels(width, height);
    TData& data = *FData;
    TMoments* cells = data.Cells.data();
    colour_detail::ForEachPixel(width, height, bits, [&](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        if (!data.TooManyColours) data.Track(std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue);
        TMoments& cell = cells[CellOf(red, green, blue)];
        ++cell.Weight;
        cell.Red += red;
        cell.Green += green;
        cell.Blue += blue;
        cell.Squares += red * red + green * green + blue * blue;
    });
}

int TColourStatistics::ChoosePalette(TColorTable& table, int maxColors) const {
    maxColors = std::clamp(maxColors, 1, 256);
    table.fill(TRGBQuad{});
    const TData& data = *FData;
    if (!data.TooManyColours && int(data.ExactColours.size()) <= maxColors) {
        int n = 0;
        for (const std::uint32_t c : data.ExactColours)
            table[n++] = TRGBQuad{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0};
        return std::max(n, 1);
    }

    // The points k-means moves the palette over: the exact colours when
    // there are not too many, else the occupied cells.
    std::vector<TMoments> points;
    if (data.TooManyColours) {
        for (const TMoments& cell : data.Cells)
            if (cell.Weight > 0) points.push_back(cell);
    } else {
        points = data.ExactPoints();
    }

    // Cumulative moments: each cell sums every cell at or below it on all channels.
    std::vector<TMoments> m = data.Cells;
    for (int r = 1; r < Side; ++r)
        for (int g = 1; g < Side; ++g)
            for (int b = 1; b < Side; ++b)
                m[At(r, g, b)] += m[At(r - 1, g, b)] + m[At(r, g - 1, b)] + m[At(r, g, b - 1)] -
                                  m[At(r - 1, g - 1, b)] - m[At(r - 1, g, b - 1)] - m[At(r, g - 1, b - 1)] +
                                  m[At(r - 1, g - 1, b - 1)];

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

    TPaletteScan palette;
    palette.Count = int(boxes.size());
    for (int i = 0; i < palette.Count; ++i) {
        const TMoments s = Sum(m, boxes[std::size_t(i)]);
        palette.Red[i] = Mean(s.Red, s.Weight);
        palette.Green[i] = Mean(s.Green, s.Weight);
        palette.Blue[i] = Mean(s.Blue, s.Weight);
    }

    auto nearestOf = [&](const TMoments& p) {
        return palette.Nearest(Mean(p.Red, p.Weight), Mean(p.Green, p.Weight), Mean(p.Blue, p.Weight));
    };
    // Cells hold several colours that no cut can part: the points standing
    // worst for their pixels take the entries left.
    if (palette.Count < maxColors && std::size_t(palette.Count) < points.size()) {
        std::vector<std::pair<double, std::size_t>> worst;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const TMoments& p = points[k];
            const int e = nearestOf(p);
            const double dr = double(p.Red) / double(p.Weight) - palette.Red[e],
                         dg = double(p.Green) / double(p.Weight) - palette.Green[e],
                         db = double(p.Blue) / double(p.Weight) - palette.Blue[e];
            worst.emplace_back(double(p.Weight) * (dr * dr + dg * dg + db * db), k);
        }
        const std::size_t added = std::min(worst.size(), std::size_t(maxColors - palette.Count));
        std::partial_sort(worst.begin(), worst.begin() + std::ptrdiff_t(added), worst.end(), std::greater<>());
        for (std::size_t k = 0; k < added && worst[k].first > 0; ++k) {
            const TMoments& p = points[worst[k].second];
            palette.Red[palette.Count] = Mean(p.Red, p.Weight);
            palette.Green[palette.Count] = Mean(p.Green, p.Weight);
            palette.Blue[palette.Count] = Mean(p.Blue, p.Weight);
            ++palette.Count;
        }
    }

    // k-means: every entry moves to the mean of the colours nearest to it.
    std::vector<TMoments> members(std::size_t(palette.Count));
    for (int pass = 0; pass < KMeansPasses; ++pass) {
        std::fill(members.begin(), members.end(), TMoments{});
        for (const TMoments& p : points) members[std::size_t(nearestOf(p))] += p;
        bool moved = false;
        for (int i = 0; i < palette.Count; ++i) {
            const TMoments& s = members[std::size_t(i)];
            if (s.Weight == 0) continue;
            const int red = Mean(s.Red, s.Weight), green = Mean(s.Green, s.Weight), blue = Mean(s.Blue, s.Weight);
            moved = moved || red != palette.Red[i] || green != palette.Green[i] || blue != palette.Blue[i];
            palette.Red[i] = red;
            palette.Green[i] = green;
            palette.Blue[i] = blue;
        }
        if (!moved) break;
    }
    for (int i = 0; i < palette.Count; ++i)
        table[i] =
            TRGBQuad{std::uint8_t(palette.Blue[i]), std::uint8_t(palette.Green[i]), std::uint8_t(palette.Red[i]), 0};
    return palette.Count;
}

void MapToPalette(int width, int height, std::uint8_t* bits, const TColorTable& table, int count, bool dither) {
    colour_detail::RequirePixels(width, height);
    thread_local colour_detail::TNearestColour nearest;
    nearest.SetPalette(table, count);
    if (!dither) {
        colour_detail::ConvertRowsInPlace(width, height, bits,
                                          [&](const std::uint8_t* source, std::uint8_t* target, int) {
                                              for (int x = 0; x < width; ++x, source += 3)
                                                  target[x] = nearest.Index(source[0], source[1], source[2]);
                                          });
        return;
    }
    colour_detail::DitherRowsInPlace(width, height, bits, [&](int blue, int green, int red, int, int, int* error) {
        const std::uint8_t index = nearest.Index(std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red));
        error[0] = 16 * (blue - table[index].Blue);
        error[1] = 16 * (green - table[index].Green);
        error[2] = 16 * (red - table[index].Red);
        return index;
    });
}

int ReduceToBestQuality(int width, int height, std::uint8_t* bits, TColorTable& table, bool dither, int maxColors) {
    TColourStatistics statistics;
    statistics.Add(width, height, bits);
    const int count = statistics.ChoosePalette(table, maxColors);
    MapToPalette(width, height, bits, table, count, dither);
    return count;
}

} // namespace vv
