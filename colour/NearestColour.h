#pragma once
// The nearest entry of a palette for any colour, by squared RGB distance
// (the lower index on a tie). The colour space is split into cells of 4 x 4
// x 4 colours; the first colour asked for in a cell lists the entries that
// can be nearest to some colour of that cell (picked from the list of the
// 8 x 8 x 8 region around it),
// and every colour of the cell compares only those.
#include "ColourReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vv::colour_detail {

class TNearestColour {
public:
    // The first count entries of table take part (count from 1 to 256).
    void SetPalette(const TColorTable& table, int count);
    // Only the entries marked take part (entry 0 when none is).
    void SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart);

    std::uint8_t Index(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        const std::uint32_t cell = CellOf(blue, green, red);
        std::uint32_t start = FCellStart[cell];
        if (start == NotListed) start = ListCell(cell);
        // Groups of four without branches: most cells need one group.
        const TCandidate* candidate = FLists.data() + start;
        const int groups = candidate->Red;
        ++candidate;
        std::int32_t best = Key(candidate[0], blue, green, red);
        for (int g = 0; g < groups; ++g, candidate += GroupSize)
            for (int i = 0; i < GroupSize; ++i) best = std::min(best, Key(candidate[i], blue, green, red));
        return static_cast<std::uint8_t>(best);
    }

private:
    // One entry of a cell's list. The list's first record holds in Red the
    // number of groups of GroupSize records that follow; the last group is
    // filled up with copies of its last entry.
    struct TCandidate {
        std::int16_t Red, Green, Blue;
        std::uint8_t Entry;
    };
    static constexpr int GroupSize = 4;
    static constexpr std::uint32_t NotListed = 0xFFFFFFFF;
    static std::uint32_t CellOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | std::uint32_t(blue >> 2);
    }
    // The squared distance above the entry's index: the smallest key is the
    // nearest entry, the lower index on a tie.
    static std::int32_t Key(const TCandidate& c, int blue, int green, int red) {
        const int db = c.Blue - blue, dg = c.Green - green, dr = c.Red - red;
        return (db * db + dg * dg + dr * dr) << 8 | c.Entry;
    }
    std::uint32_t ListCell(std::uint32_t cell);
    const std::vector<std::uint8_t>& RegionList(std::uint32_t region);

    int FCount = 0;
    std::array<std::uint8_t, 256> FEntries{}; // the entries taking part
    std::array<int, 256> FRed{}, FGreen{}, FBlue{};
    std::vector<std::uint32_t> FCellStart; // per cell: where its list starts in FLists
    std::vector<TCandidate> FLists;
    std::vector<std::vector<std::uint8_t>> FRegionLists; // per region: its entries once listed
    std::vector<bool> FRegionListed;
};

} // namespace vv::colour_detail
