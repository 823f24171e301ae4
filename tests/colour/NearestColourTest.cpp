// The nearest-colour search gives what a scan of every entry gives, the
// lower index on a tie, for palettes dense, sparse, repeated and partial,
// for colours asked for at random and one after another.
#include "colour/NearestColour.h"
#include "NearestByScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vv::test {
namespace {

struct TPaletteCase {
    const char* Name;
    int Entries;
    int Spread; // entries drawn from 0..Spread-1 per channel around 100
    int Skip;   // every Skip-th entry takes no part (0: all do)
};
const TPaletteCase PaletteCases[] = {{"256 close together", 256, 24, 0},
                                     {"256 over the whole cube", 256, 256, 0},
                                     {"7 far apart", 7, 256, 0},
                                     {"256 of 4 repeated colours", 256, 2, 0},
                                     {"every third left out", 256, 64, 3}};

struct TPalette {
    TColorTable Table{};
    std::array<bool, 256> TakesPart{};
};

TPalette MakePalette(const TPaletteCase& c, std::mt19937& random) {
    TPalette palette;
    for (int i = 0; i < c.Entries; ++i) {
        auto channel = [&] {
            return std::uint8_t(c.Spread == 256 ? random() % 256 : 100 + int(random() % unsigned(c.Spread)));
        };
        palette.Table[i] = TRGBQuad{channel(), channel(), channel(), 0};
        palette.TakesPart[i] = c.Skip == 0 || i % c.Skip != 0;
    }
    return palette;
}

TEST(NearestColour, AgreesWithAScanOfEveryEntry) {
    std::mt19937 random(42);
    for (const TPaletteCase& c : PaletteCases) {
        SCOPED_TRACE(c.Name);
        const TPalette palette = MakePalette(c, random);
        const TColorTable& table = palette.Table;
        const std::array<bool, 256>& takesPart = palette.TakesPart;
        colour_detail::TNearestColour nearest;
        nearest.SetPalette(table, takesPart);
        for (int k = 0; k < 40000; ++k) {
            // Half near the entries, half anywhere.
            const bool near = k % 2 == 0;
            auto channel = [&] { return near ? 90 + int(random() % 50) : int(random() % 256); };
            const int b = channel(), g = channel(), r = channel();
            const int expected = NearestByScan(table, takesPart, b, g, r);
            ASSERT_EQ(nearest.Index(std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)), expected)
                << b << " " << g << " " << r;
            // Dithering asks for colours one after another, often in one cell.
            for (const int step : {0, 1, 5}) {
                const int nb = std::min(255, b + step), ng = std::max(0, g - step);
                ASSERT_EQ(nearest.NextIndex(std::uint8_t(nb), std::uint8_t(ng), std::uint8_t(r)),
                          NearestByScan(table, takesPart, nb, ng, r))
                    << nb << " " << ng << " " << r;
            }
        }
    }
}

// A cell asked for often answers for all its colours at once: every colour
// of many cells, asked for again and again in a shuffled order, before and
// after its cell has answers.
TEST(NearestColour, CellsAskedForOftenAgreeWithAScan) {
    std::mt19937 random(7);
    for (const TPaletteCase& c : PaletteCases) {
        SCOPED_TRACE(c.Name);
        const TPalette palette = MakePalette(c, random);
        colour_detail::TNearestColour nearest;
        nearest.SetPalette(palette.Table, palette.TakesPart);
        std::vector<std::array<int, 3>> colours; // blue, green, red
        for (int cell = 0; cell < 150; ++cell) {
            // Half the cells among the entries, half anywhere.
            auto corner = [&] { return 4 * int(cell % 2 == 0 ? 22 + random() % 14 : random() % 64); };
            const int b = corner(), g = corner(), r = corner();
            for (int at = 0; at < 64; ++at) colours.push_back({b + (at & 3), g + (at >> 2 & 3), r + (at >> 4)});
        }
        for (int round = 0; round < 3; ++round) {
            std::shuffle(colours.begin(), colours.end(), random);
            for (const auto& [b, g, r] : colours)
                ASSERT_EQ(nearest.Index(std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)),
                          NearestByScan(palette.Table, palette.TakesPart, b, g, r))
                    << b << " " << g << " " << r << " round " << round;
        }
    }
}

TEST(NearestColour, ACountTakesTheFirstEntries) {
    TColorTable table{};
    for (int i = 0; i < 256; ++i) table[i] = TRGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    colour_detail::TNearestColour nearest;
    nearest.SetPalette(table, 10);
    EXPECT_EQ(nearest.Index(200, 200, 200), 9);
    EXPECT_EQ(nearest.Index(4, 4, 4), 4);
    EXPECT_EQ(nearest.NextIndex(200, 200, 200), 9);
    // A new palette forgets the cell last asked for.
    nearest.SetPalette(table, 256);
    EXPECT_EQ(nearest.NextIndex(200, 200, 200), 200);
}

} // namespace
} // namespace vv::test
