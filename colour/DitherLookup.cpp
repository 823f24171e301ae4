// Lists per box of colours: an entry is left out of a box's list when even
// its nearest approach to the box is farther than some other entry's
// farthest point of the box, so the nearest entry of every colour of the box
// stays in the list; a cell's list is taken from its region's, and what is
// left of it after the entries beaten over the whole cell fills its block.
#include "DitherLookup.h"
#include "PixelRows.h"

#include <algorithm>
#include <limits>

namespace vv::colour_detail {

namespace {

constexpr int CellSide = 4, BoxSide = 8, RegionSide = 16;

int Blue(std::uint32_t c) { return int(c & 255); }
int Green(std::uint32_t c) { return int((c >> 8) & 255); }
int Red(std::uint32_t c) { return int((c >> 16) & 255); }

// Squared distance per channel from value v to the nearest and to the
// farthest value of lo..lo + side - 1.
int Approach(int v, int lo, int side) {
    const int d = std::max(std::max(lo - v, v - lo - side + 1), 0);
    return d * d;
}
int Reach(int v, int lo, int side) {
    const int d = std::max(v - lo, lo + side - 1 - v);
    return d * d;
}

// Keeps, at the front of the n candidates, those that can be nearest to some
// colour of the box of side values per channel from (blue, green, red);
// returns how many.
VV_VECTOR_CLONES int KeepCandidates(int blue, int green, int red, int side, std::uint32_t* candidates, int n) {
    std::array<int, 256> approach;
    int bound = std::numeric_limits<int>::max();
    for (int k = 0; k < n; ++k) {
        const std::uint32_t c = candidates[k];
        approach[std::size_t(k)] =
            Approach(Blue(c), blue, side) + Approach(Green(c), green, side) + Approach(Red(c), red, side);
        bound = std::min(bound, Reach(Blue(c), blue, side) + Reach(Green(c), green, side) + Reach(Red(c), red, side));
    }
    int kept = 0;
    for (int k = 0; k < n; ++k)
        if (approach[std::size_t(k)] <= bound) candidates[kept++] = candidates[k];
    return kept;
}

// Whether candidate a is nearer than b (or as near with the lower index) to
// every colour of the box of side values per channel from (blue, green,
// red): the difference of the squared distances is linear in each channel,
// so its largest value over the box lies at a corner, channel by channel.
bool WinsEverywhere(std::uint32_t a, std::uint32_t b, int blue, int green, int red, int side) {
    auto largest = [side](int va, int vb, int lo) {
        auto difference = [&](int x) { return (x - va) * (x - va) - (x - vb) * (x - vb); };
        return std::max(difference(lo), difference(lo + side - 1));
    };
    const int worst =
        largest(Blue(a), Blue(b), blue) + largest(Green(a), Green(b), green) + largest(Red(a), Red(b), red);
    return worst < 0 || (worst == 0 && (a >> 24) < (b >> 24));
}

// Keeps, at the front of the n candidates, those that can be nearest to some
// colour of the box of side values per channel from (blue, green, red) and
// that no other beats over the whole box; the one nearest to the box's
// middle, which none beats, comes last. Returns how many.
int KeepPossiblyNearest(int blue, int green, int red, int side, std::uint32_t* candidates, int n) {
    const int kept = KeepCandidates(blue, green, red, side, candidates, n);
    // The entry nearest to the middle beats most of the others; then every
    // pair of those it leaves is tried.
    std::uint32_t nearestToMiddle = 0xFFFFFFFF;
    for (int k = 0; k < kept; ++k) {
        const std::uint32_t c = candidates[k];
        const int db = 2 * (Blue(c) - blue) - side + 1, dg = 2 * (Green(c) - green) - side + 1,
                  dr = 2 * (Red(c) - red) - side + 1;
        nearestToMiddle = std::min(nearestToMiddle, std::uint32_t(db * db + dg * dg + dr * dr) << 8 | (c >> 24));
    }
    std::uint32_t centre = 0;
    for (int k = 0; k < kept; ++k)
        if ((candidates[k] >> 24) == (nearestToMiddle & 255)) centre = candidates[k];
    int others = 0;
    for (int k = 0; k < kept; ++k) {
        const std::uint32_t c = candidates[k];
        if (c != centre && !WinsEverywhere(centre, c, blue, green, red, side)) candidates[others++] = c;
    }
    std::array<bool, 256> beaten{};
    for (int a = 0; a < others; ++a)
        for (int b = 0; b < others; ++b)
            if (a != b && !beaten[std::size_t(a)])
                beaten[std::size_t(b)] =
                    beaten[std::size_t(b)] || WinsEverywhere(candidates[a], candidates[b], blue, green, red, side);
    int left = 0;
    for (int k = 0; k < others; ++k)
        if (!beaten[std::size_t(k)]) candidates[left++] = candidates[k];
    candidates[left++] = centre;
    return left;
}

// Writes the nearest of the n candidates for each colour of the cell from
// (blue, green, red), in the order of their answers in TDitherLookup::PlaceOf:
// red, green, blue from the highest bits.
VV_VECTOR_CLONES void FillBlock(int blue, int green, int red, const std::uint32_t* candidates, int n,
                                std::uint8_t* answers) {
    std::array<std::uint32_t, 64> best;
    best.fill(0xFFFFFFFF);
    for (int k = 0; k < n; ++k) {
        const std::uint32_t c = candidates[k];
        const int db = Blue(c) - blue, dg = Green(c) - green, dr = Red(c) - red;
        for (int i = 0; i < 64; ++i) {
            // The squared distance above the index: the smallest is the
            // nearest entry, the lower index on a tie.
            const int b = db - (i & 3), g = dg - ((i >> 2) & 3), r = dr - (i >> 4);
            best[std::size_t(i)] =
                std::min(best[std::size_t(i)], std::uint32_t(b * b + g * g + r * r) << 8 | (c >> 24));
        }
    }
    for (int i = 0; i < 64; ++i) answers[i] = std::uint8_t(best[std::size_t(i)]);
}

} // namespace

void TDitherLookup::ForgetCells() {
    for (const std::uint32_t cell : FSettledCells) FCells[cell] = Unsettled;
    FSettledCells.clear();
    // The entries' own blocks stay; the cells' go.
    if (FBlocks.empty())
        for (int i = 0; i < 256; ++i) FBlocks.insert(FBlocks.end(), BlockSize, std::uint8_t(i));
    FBlocks.resize(256 * BlockSize);
}

void TDitherLookup::SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart) {
    ForgetCells();
    for (const std::uint32_t box : FListedBoxes) FShortLists[box] = TShortList{};
    FListedBoxes.clear();
    for (const std::uint32_t region : FSettledRegions) FRegions[region] = 0;
    FSettledRegions.clear();
    FCandidates.assign(1, 0); // no list starts at 0
    // Of entries of one colour only the lowest index can be nearest.
    bool any = false;
    for (int i = 0; i < 256; ++i) any = any || takesPart[std::size_t(i)];
    for (int i = 0; i < 256; ++i) {
        if (!(takesPart[std::size_t(i)] || (!any && i == 0))) continue;
        const std::uint32_t colour =
            std::uint32_t(table[i].Red) << 16 | std::uint32_t(table[i].Green) << 8 | table[i].Blue;
        const bool repeated = std::any_of(FCandidates.begin() + 1, FCandidates.end(),
                                          [&](std::uint32_t c) { return (c & 0xFFFFFF) == colour; });
        if (!repeated) FCandidates.push_back(std::uint32_t(i) << 24 | colour);
        FEntries[std::size_t(i)] = std::uint32_t(i) << 24 | colour;
    }
    FEntryCount = int(FCandidates.size()) - 1;
}

std::uint32_t TDitherLookup::AddList(const std::uint32_t* candidates, int count) {
    // 4096 regions of at most 256 entries: every place fits the code.
    const std::size_t start = FCandidates.size();
    FCandidates.insert(FCandidates.end(), candidates, candidates + count);
    return std::uint32_t(start) << ListCountBits | std::uint32_t(count - 1);
}

std::uint32_t TDitherLookup::RegionList(std::uint32_t region) {
    if (FRegions[region] != 0) return FRegions[region];
    thread_local std::vector<std::uint32_t> candidates;
    candidates.assign(FCandidates.begin() + 1, FCandidates.begin() + 1 + FEntryCount);
    const int kept = KeepCandidates(int(region & 15) * RegionSide, int((region >> 4) & 15) * RegionSide,
                                    int(region >> 8) * RegionSide, RegionSide, candidates.data(), FEntryCount);
    FRegions[region] = AddList(candidates.data(), kept);
    FSettledRegions.push_back(region);
    return FRegions[region];
}

std::uint32_t TDitherLookup::RegionOf(int blue, int green, int red) {
    return std::uint32_t(red / RegionSide) << 8 | std::uint32_t(green / RegionSide) << 4 |
           std::uint32_t(blue / RegionSide);
}

int TDitherLookup::PossiblyNearestIn(int blue, int green, int red, int side, std::vector<std::uint32_t>& candidates) {
    const std::uint32_t list = RegionList(RegionOf(blue, green, red));
    const std::uint32_t* first = FCandidates.data() + (list >> ListCountBits);
    candidates.assign(first, first + (list & ((1u << ListCountBits) - 1)) + 1);
    return KeepPossiblyNearest(blue, green, red, side, candidates.data(), int(candidates.size()));
}

void TDitherLookup::ListBox(std::uint32_t box, int blue, int green, int red) {
    blue -= blue % BoxSide;
    green -= green % BoxSide;
    red -= red % BoxSide;
    thread_local std::vector<std::uint32_t> candidates;
    const int left = PossiblyNearestIn(blue, green, red, BoxSide, candidates);
    if (left > ShortLength) {
        FShortLists[box] = TooMany;
    } else {
        std::sort(candidates.begin(), candidates.begin() + left);
        for (int n = 0; n < ShortLength; ++n)
            FShortLists[box].Entries[std::size_t(n)] = candidates[std::size_t(std::min(n, left - 1))];
    }
    FListedBoxes.push_back(box);
}

// What NearestInList gives, for a box not listed yet or with too many.
std::uint32_t TDitherLookup::NearestOutOfList(std::uint32_t box, int blue, int green, int red) {
    if (FShortLists[box].Unlisted()) ListBox(box, blue, green, red);
    if (!FShortLists[box].Unanswered()) return NearestInList(FShortLists[box], blue, green, red);
    return Nearest(blue, green, red) >> 24;
}

std::uint32_t TDitherLookup::Settle(std::uint32_t cell, int blue, int green, int red) {
    blue -= blue % CellSide;
    green -= green % CellSide;
    red -= red % CellSide;
    thread_local std::vector<std::uint32_t> candidates;
    const int left = PossiblyNearestIn(blue, green, red, CellSide, candidates);
    const std::uint32_t centre = candidates[std::size_t(left - 1)];
    if (left == 1) {
        FCells[cell] = std::uint16_t(centre >> 24);
    } else {
        if (FBlocks.size() / BlockSize == Unsettled) ForgetCells();
        FCells[cell] = std::uint16_t(FBlocks.size() / BlockSize);
        FBlocks.resize(FBlocks.size() + BlockSize);
        FillBlock(blue, green, red, candidates.data(), left, FBlocks.data() + BlockSize * FCells[cell]);
    }
    FSettledCells.push_back(cell);
    return FCells[cell];
}

} // namespace vv::colour_detail
