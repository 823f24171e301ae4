#pragma once
// The nearest entry of a palette for colours as error diffusion asks for
// them: shifted by the error they take on, so that a picture's colours spread
// over many more cells of the colour cube, each asked for only a few times.
//
// The colour cube is split into cells of 4 x 4 x 4 colours. The first colour
// asked for in a cell settles the cell: of the entries that can be nearest to
// some colour of it, those that another entry beats over the whole cell are
// dropped. Mostly one to four are left; the cell then holds their indices,
// and a colour of it costs one load and four distances without a branch to
// mispredict. Cells of more keep their list aside. Cells are settled from a
// coarser grid of regions that keeps its own lists. The answer is always what
// a scan of every entry gives by squared RGB distance, the lower index on a
// tie.
//
// Setting a palette forgets only the cells and regions the last one settled,
// so small pictures do not pay for the whole table.
#include "ColourReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vv::colour_detail {

class TDitherLookup {
public:
    // Only the entries marked take part (entry 0 when none is).
    void SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart);

    // The nearest entry's index in bits 24..31 above its colour (red in bits
    // 16..23, green 8..15, blue 0..7).
    std::uint32_t Nearest(int blue, int green, int red) {
        const std::uint32_t cell = CellOf(blue, green, red);
        const std::uint32_t four = FCells[cell];
        if ((four & 255) > four >> 24) [[unlikely]]
            return NearestAside(cell, blue, green, red);
        // The squared distance above the index: the smallest is the nearest
        // entry, the lower index on a tie.
        auto key = [&](std::uint32_t index) {
            return std::uint32_t(Distance(FEntries[index], blue, green, red)) << 8 | index;
        };
        const std::uint32_t best = std::min(std::min(key(four & 255), key((four >> 8) & 255)),
                                            std::min(key((four >> 16) & 255), key(four >> 24)));
        return FEntries[best & 255];
    }

private:
    // A cell's indices, one a byte from the lowest up (the last repeated
    // when fewer than four are left). A lowest byte above the highest marks a
    // cell not yet settled or one whose list is aside.
    static constexpr std::uint32_t Unsettled = 0x000000FF, ListedAside = 0x000001FF;
    static constexpr int CellIndices = 4;
    // A list's place in FCandidates: the count less one in the low
    // ListCountBits bits, the first candidate's place above.
    static constexpr int ListCountBits = 8;

    static std::uint32_t CellOf(int blue, int green, int red) {
        return std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | std::uint32_t(blue >> 2);
    }
    static int Distance(std::uint32_t entry, int blue, int green, int red) {
        const int db = int(entry & 255) - blue, dg = int((entry >> 8) & 255) - green,
                  dr = int((entry >> 16) & 255) - red;
        return db * db + dg * dg + dr * dr;
    }

    std::uint32_t NearestAside(std::uint32_t cell, int blue, int green, int red);
    void Settle(std::uint32_t cell);
    std::uint32_t RegionList(std::uint32_t region);
    std::uint32_t AddList(const std::uint32_t* candidates, int count);

    std::vector<std::uint32_t> FCells = std::vector<std::uint32_t>(std::size_t(1) << 18, Unsettled);
    std::vector<std::uint32_t> FCellLists = std::vector<std::uint32_t>(std::size_t(1) << 18);
    std::vector<std::uint32_t> FRegions = std::vector<std::uint32_t>(std::size_t(1) << 12);
    std::vector<std::uint32_t> FSettledCells, FSettledRegions;
    // Lists of candidates, each the entry's index above its colour; the
    // first list holds every entry taking part.
    std::vector<std::uint32_t> FCandidates;
    int FEntryCount = 0;
    std::array<std::uint32_t, 256> FEntries{}; // index above colour
};

} // namespace vv::colour_detail
