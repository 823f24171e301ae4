// Candidate lists per box: an entry is left out of a box's list when even
// its nearest approach to the box is farther than some other entry's
// farthest point of the box, so the nearest entry of every colour of the
// box is always in the list; and a cell's list can be taken from the list
// of the region that holds it. A cell's answers for all its colours are
// found at once, each candidate's distances to the 64 colours in lanes.
#include "NearestColour.h"
#include "PixelRows.h"

#include <algorithm>
#include <limits>

namespace vv::colour_detail {

namespace {

constexpr int CellSide = 4, RegionSide = 8;

// Keeps those of the entries that can be nearest to some colour of a box of
// side values per channel from (red, green, blue). The entries' colours are
// gathered first, so that the distances vectorize.
// Returns how many of the n entries are kept, at the front.
VV_VECTOR_CLONES int KeepCandidates(int red, int green, int blue, int side, const int* reds, const int* greens,
                                    const int* blues, std::uint8_t* entries, int n) {
    std::array<int, 256> r, g, b, nearest;
    for (int k = 0; k < n; ++k) {
        const int e = entries[k];
        r[std::size_t(k)] = reds[e];
        g[std::size_t(k)] = greens[e];
        b[std::size_t(k)] = blues[e];
    }
    const int last = side - 1;
    // Per channel: the distance to the nearest and to the farthest value of lo..lo + last.
    auto approach = [last](int v, int lo) { return std::max(std::max(lo - v, v - lo - last), 0); };
    auto reach = [last](int v, int lo) { return std::max(v - lo, lo + last - v); };
    int bound = std::numeric_limits<int>::max(); // the nearest farthest point
    for (int k = 0; k < n; ++k) {
        const int nr = approach(r[std::size_t(k)], red), ng = approach(g[std::size_t(k)], green),
                  nb = approach(b[std::size_t(k)], blue);
        const int fr = reach(r[std::size_t(k)], red), fg = reach(g[std::size_t(k)], green),
                  fb = reach(b[std::size_t(k)], blue);
        nearest[std::size_t(k)] = nr * nr + ng * ng + nb * nb;
        bound = std::min(bound, fr * fr + fg * fg + fb * fb);
    }
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        entries[kept] = entries[k];
        kept += nearest[std::size_t(k)] <= bound;
    }
    return kept;
}

// Writes to answers the nearest of the n entries for PerChannel^3 colours of
// a cell, Step apart per channel from (red, green, blue): the colour
// (red + r * Step, green + g * Step, blue + b * Step) at
// (r * PerChannel + g) * PerChannel + b.
template <int PerChannel, int Step>
inline void AnswerForColours(int red, int green, int blue, const int* reds, const int* greens, const int* blues,
                             const std::uint8_t* entries, int n, std::uint8_t* answers) {
    constexpr int Colours = PerChannel * PerChannel * PerChannel;
    // The squared distances above the entries' indices: the smallest key is
    // the nearest entry, the lower index on a tie.
    std::array<std::int32_t, Colours> best;
    best.fill(std::numeric_limits<std::int32_t>::max());
    for (int k = 0; k < n; ++k) {
        const int e = entries[k];
        const int dr = red - reds[e], dg = green - greens[e], db = blue - blues[e];
        for (int at = 0; at < Colours; ++at) {
            const int r = dr + at / (PerChannel * PerChannel) * Step, g = dg + at / PerChannel % PerChannel * Step,
                      b = db + at % PerChannel * Step;
            best[std::size_t(at)] = std::min(best[std::size_t(at)], (r * r + g * g + b * b) << 8 | e);
        }
    }
    for (int at = 0; at < Colours; ++at) answers[at] = static_cast<std::uint8_t>(best[std::size_t(at)]);
}

// The nearest entries of the cell's 64 colours, in the order of its answers.
VV_VECTOR_CLONES void AnswerForCell(int red, int green, int blue, const int* reds, const int* greens, const int* blues,
                                    const std::uint8_t* entries, int n, std::uint8_t* answers) {
    AnswerForColours<CellSide, 1>(red, green, blue, reds, greens, blues, entries, n, answers);
}

// Whether the cell's eight corners, and so all its colours, share their
// nearest entry, which is written to entry.
VV_VECTOR_CLONES bool CellSettled(int red, int green, int blue, const int* reds, const int* greens, const int* blues,
                                  const std::uint8_t* entries, int n, std::uint8_t& entry) {
    std::array<std::uint8_t, 8> corners;
    AnswerForColours<2, CellSide - 1>(red, green, blue, reds, greens, blues, entries, n, corners.data());
    entry = corners[0];
    return std::all_of(corners.begin(), corners.end(), [&](std::uint8_t corner) { return corner == entry; });
}

} // namespace

void TNearestColour::SetPalette(const TColorTable& table, int count) {
    std::array<bool, 256> takesPart{};
    std::fill(takesPart.begin(), takesPart.begin() + std::clamp(count, 1, 256), true);
    SetPalette(table, takesPart);
}

void TNearestColour::SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart) {
    FCount = 0;
    for (int i = 0; i < 256; ++i) {
        FRed[i] = table[i].Red;
        FGreen[i] = table[i].Green;
        FBlue[i] = table[i].Blue;
        if (takesPart[i]) FEntries[FCount++] = static_cast<std::uint8_t>(i);
    }
    if (FCount == 0) FEntries[FCount++] = 0;
    FCellWords.assign(std::size_t(1) << 18, NotListed);
    // Block e answers e for every colour of a cell.
    FAnswers.resize(256 * AnswerBlock);
    for (std::size_t e = 0; e < 256; ++e)
        std::fill_n(FAnswers.begin() + std::ptrdiff_t(e * AnswerBlock), AnswerBlock, std::uint8_t(e));
    FUnanswered.clear();
    FGroups.clear();
    FRegionLists.resize(std::size_t(1) << 15);
    FRegionListed.assign(std::size_t(1) << 15, false);
}

const std::vector<std::uint8_t>& TNearestColour::RegionList(std::uint32_t region) {
    std::vector<std::uint8_t>& list = FRegionLists[region];
    if (FRegionListed[region]) return list;
    list.assign(FEntries.begin(), FEntries.begin() + FCount);
    list.resize(std::size_t(KeepCandidates(int(region >> 10) * RegionSide, int((region >> 5) & 31) * RegionSide,
                                           int(region & 31) * RegionSide, RegionSide, FRed.data(), FGreen.data(),
                                           FBlue.data(), list.data(), int(list.size()))));
    FRegionListed[region] = true;
    return list;
}

std::uint32_t TNearestColour::ListCell(std::uint32_t cell) {
    const int red = int(cell >> 12) * CellSide, green = int((cell >> 6) & 63) * CellSide,
              blue = int(cell & 63) * CellSide;
    const std::uint32_t region = std::uint32_t(red / RegionSide) << 10 | std::uint32_t(green / RegionSide) << 5 |
                                 std::uint32_t(blue / RegionSide);
    thread_local std::vector<std::uint8_t> entries;
    entries = RegionList(region);
    entries.resize(std::size_t(KeepCandidates(red, green, blue, CellSide, FRed.data(), FGreen.data(), FBlue.data(),
                                              entries.data(), int(entries.size()))));
    std::uint8_t settled = 0;
    if (CellSettled(red, green, blue, FRed.data(), FGreen.data(), FBlue.data(), entries.data(), int(entries.size()),
                    settled))
        return FCellWords[cell] = settled;
    const auto start = static_cast<std::uint32_t>(FGroups.size());
    const std::size_t groups = (entries.size() + GroupSize - 1) / GroupSize;
    for (std::size_t k = 0; k < groups; ++k) {
        TGroup group{};
        for (std::size_t i = 0; i < GroupSize; ++i) {
            const std::uint8_t e = entries[std::min(k * GroupSize + i, entries.size() - 1)];
            group.Red[i] = std::int16_t(FRed[e]);
            group.Green[i] = std::int16_t(FGreen[e]);
            group.Blue[i] = std::int16_t(FBlue[e]);
            group.Entry[i] = e;
        }
        FGroups.push_back(group);
    }
    FUnanswered.push_back(TUnansweredCell{start << GroupCountBits | std::uint32_t(groups), 0});
    return FCellWords[cell] = Unanswered | std::uint32_t(FUnanswered.size() - 1);
}

std::uint32_t TNearestColour::AnswerCell(std::uint32_t cell, std::uint32_t list) {
    std::array<std::uint8_t, 256> entries;
    const TGroup* group = FGroups.data() + (list >> GroupCountBits);
    const int n = int(list & ((1u << GroupCountBits) - 1)) * GroupSize;
    for (int i = 0; i < n; ++i) entries[std::size_t(i)] = std::uint8_t(group[i / GroupSize].Entry[i % GroupSize]);
    const auto block = static_cast<std::uint32_t>(FAnswers.size() / AnswerBlock);
    FAnswers.resize(FAnswers.size() + AnswerBlock);
    AnswerForCell(int(cell >> 12) * CellSide, int((cell >> 6) & 63) * CellSide, int(cell & 63) * CellSide, FRed.data(),
                  FGreen.data(), FBlue.data(), entries.data(), n, FAnswers.data() + block * AnswerBlock);
    return FCellWords[cell] = block;
}

} // namespace vv::colour_detail
