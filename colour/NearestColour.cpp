// Candidate lists per box: an entry is left out of a box's list when even
// its nearest approach to the box is farther than some other entry's
// farthest point of the box, so the nearest entry of every colour of the
// box is always in the list; and a cell's list can be taken from the list
// of the region that holds it.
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
    for (int k = 0; k < n; ++k)
        if (nearest[std::size_t(k)] <= bound) entries[kept++] = entries[k];
    return kept;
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
    FCellLists.assign(std::size_t(1) << 18, NotListed);
    FLastCell = NotListed;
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
    FCellLists[cell] = start << GroupCountBits | std::uint32_t(groups);
    return FCellLists[cell];
}

} // namespace vv::colour_detail
