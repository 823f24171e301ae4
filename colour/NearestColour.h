#pragma once
// The nearest entry of a palette for any colour, by squared RGB distance
// (the lower index on a tie). The colour space is split into cells of 4 x 4
// x 4 colours; the first colour asked for in a cell lists the entries that
// can be nearest to some colour of that cell (picked from the list of the
// 8 x 8 x 8 region around it). A cell whose eight corners share their nearest
// entry has it for every colour (the colours nearest to one entry form a
// convex set). Any other cell compares its entries for each colour asked for
// until it has been asked often, and then answers for all its 64 colours at
// once, so that most colours cost two look-ups.
#include "ColourReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vv::colour_detail {

class TNearestColour {
public:
    // The first count entries of table take part (count from 1 to 256).
    void SetPalette(const TColorTable& table, int count);
    // Only the entries marked take part (entry 0 when none is).
    void SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart);
    // The entries taking part.
    int Count() const { return FCount; }
    std::uint8_t Entry(int i) const { return FEntries[std::size_t(i)]; }

    std::uint8_t Index(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        const std::uint32_t cell = CellOf(blue, green, red);
        const std::uint32_t word = FCellWords[cell];
        if (word >= Unanswered) return Search(cell, blue, green, red);
        return Answer(word, blue, green, red);
    }

    // The same, for callers that ask for colours one after another.
    std::uint8_t NextIndex(std::uint8_t blue, std::uint8_t green, std::uint8_t red) { return Index(blue, green, red); }

private:
    // A cell's word is below Unanswered the block of FAnswers that answers
    // for its colours (block e answers e for all); Unanswered above its place
    // in FUnanswered; NotListed before the cell is first asked for.
    static constexpr std::uint32_t Unanswered = 0x80000000, NotListed = 0xFFFFFFFF;
    // A block holds the answers for a cell's 64 colours.
    static constexpr int AnswerBits = 6, AnswerBlock = 1 << AnswerBits;
    // Answering for a whole cell costs about as much as this many searches.
    static constexpr std::uint32_t AnswerAfter = 16;
    // An unanswered cell: its candidates and how often it was asked.
    struct TUnansweredCell {
        std::uint32_t List = 0, Asked = 0;
    };

    static std::uint32_t CellOf(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        return std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | std::uint32_t(blue >> 2);
    }
    // A colour's answer in the block of its cell's word.
    std::uint8_t Answer(std::uint32_t word, std::uint8_t blue, std::uint8_t green, std::uint8_t red) const {
        return FAnswers[std::size_t(word) << AnswerBits |
                        (std::uint32_t(red & 3) << 4 | std::uint32_t(green & 3) << 2 | std::uint32_t(blue & 3))];
    }

    // A colour of a cell without answers: lists the cell when it is new,
    // answers for the whole cell once it has been asked often enough, else
    // compares the cell's candidates.
    std::uint8_t Search(std::uint32_t cell, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
        std::uint32_t word = FCellWords[cell];
        if (word == NotListed) word = ListCell(cell);
        if (word < Unanswered) return Answer(word, blue, green, red);
        TUnansweredCell& unanswered = FUnanswered[word - Unanswered];
        if (++unanswered.Asked < AnswerAfter) return IndexIn(unanswered.List, blue, green, red);
        return Answer(AnswerCell(cell, unanswered.List), blue, green, red);
    }
    // Returns the cell's new word.
    std::uint32_t ListCell(std::uint32_t cell);
    std::uint32_t AnswerCell(std::uint32_t cell, std::uint32_t list);
    const std::vector<std::uint8_t>& RegionList(std::uint32_t region);

    std::uint8_t IndexIn(std::uint32_t list, std::uint8_t blue, std::uint8_t green, std::uint8_t red) const {
        // Eight candidates at a time in vector lanes: most cells need one or two groups.
        const TGroup* group = FGroups.data() + (list >> GroupCountBits);
        const int groups = int(list & ((1u << GroupCountBits) - 1));
        const TLanes32 b = TLanes32{} + blue, g = TLanes32{} + green, r = TLanes32{} + red;
        // The squared distances above the entries' indices: the smallest key
        // is the nearest entry, the lower index on a tie.
        TLanes32 best = TLanes32{} + std::numeric_limits<std::int32_t>::max();
        for (int k = 0; k < groups; ++k) {
            const TLanes32 db = __builtin_convertvector(group[k].Blue, TLanes32) - b,
                           dg = __builtin_convertvector(group[k].Green, TLanes32) - g,
                           dr = __builtin_convertvector(group[k].Red, TLanes32) - r;
            const TLanes32 keys =
                (db * db + dg * dg + dr * dr) << 8 | __builtin_convertvector(group[k].Entry, TLanes32);
            best = keys < best ? keys : best;
        }
        TLanes32 other = __builtin_shufflevector(best, best, 4, 5, 6, 7, 0, 1, 2, 3);
        best = other < best ? other : best;
        other = __builtin_shufflevector(best, best, 2, 3, 0, 1, 6, 7, 4, 5);
        best = other < best ? other : best;
        other = __builtin_shufflevector(best, best, 1, 0, 3, 2, 5, 4, 7, 6);
        best = other < best ? other : best;
        return static_cast<std::uint8_t>(best[0]);
    }

    static constexpr int GroupSize = 8;
    using TLanes16 = std::int16_t __attribute__((vector_size(2 * GroupSize)));
    using TLanes32 = std::int32_t __attribute__((vector_size(4 * GroupSize)));
    // GroupSize entries of a cell's list; the last group of a list is
    // filled up with copies of its last entry.
    struct TGroup {
        TLanes16 Red, Green, Blue, Entry;
    };
    // A cell's list is its first group's place above the number of groups.
    static constexpr int GroupCountBits = 6;

    int FCount = 0;
    std::array<std::uint8_t, 256> FEntries{}; // the entries taking part
    std::array<int, 256> FRed{}, FGreen{}, FBlue{};
    std::vector<std::uint32_t> FCellWords; // per cell
    std::vector<std::uint8_t> FAnswers;
    std::vector<TUnansweredCell> FUnanswered;
    std::vector<TGroup> FGroups;
    std::vector<std::vector<std::uint8_t>> FRegionLists; // per region: its entries once listed
    std::vector<bool> FRegionListed;
};

} // namespace vv::colour_detail
