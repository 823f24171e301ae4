#pragma once
// The nearest entry of a palette for colours as error diffusion asks for
// them: shifted by the error they take on, so that a picture's colours spread
// over many more cells of the colour cube, each asked for only a few times.
//
// The colour cube is split into cells of 4 x 4 x 4 colours. The first colour
// asked for in a cell settles the cell: of the entries that can be nearest to
// some colour of it, those that another entry beats over the whole cell are
// dropped, and the cell points to a block of the 64 answers for its colours:
// when one entry is left, the block of that entry alone, else a block of its
// own filled by comparing those left. Any colour then costs three loads one
// after the other and no branch to mispredict, which matters as each
// dithered pixel waits for the one before. Cells are settled from a coarser
// grid of regions that keeps its own lists. The answer is always what a scan
// of every entry gives by squared RGB distance, the lower index on a tie.
//
// Dithering in lanes asks first a coarser grid of boxes of 8 x 8 x 8
// colours, each listing up to eight entries that alone can be nearest to its
// colours (found as for a cell, over the box): one load and a comparison of
// eight done alike for every lane, so it runs as vectors, where the cells'
// three dependent loads per lane do not. Boxes with more go to the cells.
//
// Setting a palette forgets only the cells, boxes and regions the last one settled,
// so small pictures do not pay for the whole table.
//
// The tables are kept small and close, as a dithered picture asks for its
// cells all over them: a cell's code is two bytes, the codes of neighbouring
// cells (2 x 4 x 4 of them) share a cache line, and blocks start on one.
#include "ColourReduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace vv::colour_detail {

template <typename T> struct TCacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t Alignment{64};
    TCacheLineAllocator() = default;
    template <typename U> TCacheLineAllocator(const TCacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), Alignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, Alignment); }
    friend bool operator==(const TCacheLineAllocator&, const TCacheLineAllocator&) { return true; }
};

// What each channel gives of a colour's place in TDitherLookup: the bits of
// a channel are spread over it, so tables give them at once.
struct TPlaceBits {
    std::array<std::uint32_t, 256> Red, Green, Blue;
};

// A colour's answer within its cell's block takes the low bits of its place.
inline constexpr int DitherAnswerBits = 6;

constexpr TPlaceBits MakeDitherPlaceBits() {
    constexpr int AnswerBits = DitherAnswerBits;
    TPlaceBits bits{};
    for (std::uint32_t v = 0; v < 256; ++v) {
        // Cells of 4 values a channel; a cache line of codes holds 2 x 4 x 4 cells.
        const std::uint32_t cell = v >> 2, answer = v & 3;
        bits.Red[v] = ((cell >> 1) << 13 | (cell & 1) << 4) << AnswerBits | answer << 4;
        bits.Green[v] = ((cell >> 2) << 9 | (cell & 3) << 2) << AnswerBits | answer << 2;
        bits.Blue[v] = ((cell >> 2) << 5 | (cell & 3)) << AnswerBits | answer;
    }
    return bits;
}

inline constexpr TPlaceBits DitherPlaceBits = MakeDitherPlaceBits();

class TDitherLookup {
public:
    // Only the entries marked take part (entry 0 when none is).
    void SetPalette(const TColorTable& table, const std::array<bool, 256>& takesPart);

    // The nearest entry's index in bits 24..31 above its colour (red in bits
    // 16..23, green 8..15, blue 0..7).
    std::uint32_t Nearest(int blue, int green, int red) {
        const std::uint32_t place = PlaceOf(blue, green, red);
        const std::uint32_t cell = place >> AnswerBits;
        std::uint32_t block = FCells[cell];
        if (block == Unsettled) [[unlikely]]
            block = Settle(cell, blue, green, red);
        return FEntries[FBlocks[BlockSize * block + (place & (BlockSize - 1))]];
    }
    // Nearest for the colours of several lanes at once (wanted[c][k] is
    // channel c of lane k, blue first): each lane's index, and in 1/16 steps
    // what its colour misses the entry by. Done alike across the lanes, so
    // that it runs as vectors; lanes whose boxes hold more than ShortLength
    // possible answers are settled one by one after.
    template <int Lanes>
    void NearestInLanes(const int (&wanted)[3][Lanes], int (&error)[3][Lanes], std::uint8_t (&indices)[Lanes]) {
        const TShortList* shortLists[Lanes];
        alignas(32) std::uint32_t best[Lanes];
        for (int k = 0; k < Lanes; ++k) shortLists[k] = &FShortLists[BoxOf(wanted[0][k], wanted[1][k], wanted[2][k])];
        // Noted before any is listed: lanes may share a box.
        bool unanswered[Lanes], anyUnanswered = false;
        for (int k = 0; k < Lanes; ++k) {
            unanswered[k] = shortLists[k]->Unanswered();
            anyUnanswered |= unanswered[k];
        }
        for (int k = 0; k < Lanes; ++k)
            best[k] = NearestInList(*shortLists[k], wanted[0][k], wanted[1][k], wanted[2][k]);
        if (anyUnanswered) [[unlikely]]
            for (int k = 0; k < Lanes; ++k)
                if (unanswered[k])
                    best[k] = NearestOutOfList(BoxOf(wanted[0][k], wanted[1][k], wanted[2][k]), wanted[0][k],
                                               wanted[1][k], wanted[2][k]);
        for (int k = 0; k < Lanes; ++k) {
            const std::uint32_t entry = FEntries[best[k] & 255];
            error[0][k] = 16 * (wanted[0][k] - int(entry & 255));
            error[1][k] = 16 * (wanted[1][k] - int((entry >> 8) & 255));
            error[2][k] = 16 * (wanted[2][k] - int((entry >> 16) & 255));
            indices[k] = static_cast<std::uint8_t>(entry >> 24);
        }
    }
    // The nearest entry's index; error[0..2] (blue first) take what the
    // colour misses it by, 16 times over.
    std::uint8_t TakeNearest(int blue, int green, int red, int* error) {
        const std::uint32_t found = Nearest(blue, green, red);
        error[0] = 16 * (blue - int(found & 255));
        error[1] = 16 * (green - int((found >> 8) & 255));
        error[2] = 16 * (red - int((found >> 16) & 255));
        return static_cast<std::uint8_t>(found >> 24);
    }

private:
    // A box of 8 x 8 x 8 colours keeps the entries (index above colour, the
    // lowest index first, the last repeated to fill) that alone can be
    // nearest to its colours, side by side in half a cache line; a box with
    // more answers through its cells. A list whose first entry is entry 255
    // holds it alone, so a first 255 before something else marks a box not
    // listed yet or with too many.
    static constexpr int ShortLength = 8;
    static constexpr std::uint32_t Unanswerable = 0xFF000000;
    struct alignas(32) TShortList {
        std::array<std::uint32_t, ShortLength> Entries{Unanswerable};
        bool Unanswered() const { return Entries[0] >> 24 == 255 && Entries[1] != Entries[0]; }
        bool Unlisted() const { return Entries[0] == Unanswerable && Entries[1] == 0; }
    };
    static constexpr TShortList TooMany{{Unanswerable, 1}};
    static std::uint32_t BoxOf(int blue, int green, int red) {
        return std::uint32_t(red >> 3) << 10 | std::uint32_t(green >> 3) << 5 | std::uint32_t(blue >> 3);
    }
    // The nearest of a list, the lower index on a tie: the squared distance
    // above the index, which is what this returns in its low byte.
    static std::uint32_t NearestInList(const TShortList& shortList, int blue, int green, int red) {
        std::uint32_t best = ~std::uint32_t(0);
        for (const std::uint32_t entry : shortList.Entries) {
            const int db = blue - int(entry & 255), dg = green - int((entry >> 8) & 255),
                      dr = red - int((entry >> 16) & 255);
            best = std::min(best, std::uint32_t(db * db + dg * dg + dr * dr) << 8 | entry >> 24);
        }
        return best;
    }
    std::uint32_t NearestOutOfList(std::uint32_t box, int blue, int green, int red);
    void ListBox(std::uint32_t box, int blue, int green, int red);

    // A cell's code: the number of its block in FBlocks. Entry e's block
    // of its own is number e. When the codes run out, the cells settled so
    // far are forgotten.
    static constexpr std::uint16_t Unsettled = 0xFFFF;
    static constexpr std::uint32_t BlockSize = 64;
    // A region's list in FCandidates: the count less one in the low
    // ListCountBits bits, the first candidate's place (never 0) above; 0
    // marks a region not yet listed.
    static constexpr int ListCountBits = 8;

    // A colour's place: its cell (the cache line of the cell's code above
    // its place in the line) above its answer within the cell's block.
    static constexpr int AnswerBits = DitherAnswerBits;
    static std::uint32_t PlaceOf(int blue, int green, int red) {
        return DitherPlaceBits.Red[std::size_t(red)] | DitherPlaceBits.Green[std::size_t(green)] |
               DitherPlaceBits.Blue[std::size_t(blue)];
    }

    std::uint32_t Settle(std::uint32_t cell, int blue, int green, int red);
    void ForgetCells();
    static std::uint32_t RegionOf(int blue, int green, int red);
    // Fills candidates with the entries of the region of (blue, green, red),
    // those that can be nearest somewhere in the cube of side colours from
    // there up first; returns how many those are.
    int PossiblyNearestIn(int blue, int green, int red, int side, std::vector<std::uint32_t>& candidates);
    std::uint32_t RegionList(std::uint32_t region);
    std::uint32_t AddList(const std::uint32_t* candidates, int count);

    std::vector<std::uint16_t, TCacheLineAllocator<std::uint16_t>> FCells =
        std::vector<std::uint16_t, TCacheLineAllocator<std::uint16_t>>(std::size_t(1) << 18, Unsettled);
    // The entries' blocks, then the cells' own.
    std::vector<std::uint8_t, TCacheLineAllocator<std::uint8_t>> FBlocks;
    std::vector<std::uint32_t> FRegions = std::vector<std::uint32_t>(std::size_t(1) << 12);
    std::vector<TShortList, TCacheLineAllocator<TShortList>> FShortLists =
        std::vector<TShortList, TCacheLineAllocator<TShortList>>(std::size_t(1) << 15);
    std::vector<std::uint32_t> FSettledCells, FSettledRegions, FListedBoxes;
    // Lists of candidates, each the entry's index above its colour, after
    // one unused place; the first list holds every entry taking part.
    std::vector<std::uint32_t> FCandidates;
    int FEntryCount = 0;
    std::array<std::uint32_t, 256> FEntries{}; // index above colour
};

} // namespace vv::colour_detail
