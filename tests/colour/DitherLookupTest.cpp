// The lookup dithering maps colours through gives what a scan of every entry
// gives (the lower index on a tie) for palettes dense, sparse, repeated and
// partial and for every fixed palette, one colour at a time or in lanes; the cubes' per-channel nearest, used
// while dithering, gives what that lookup gives.
#include "NearestByScan.h"
#include "WorkingPicture.h"

#include "colour/DitheredMethods.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vv::test {
namespace {

using colour_detail::TDitherLookup;

// The lookup's answer: the index, and the colour it reports for it.
void ExpectScanAnswers(TDitherLookup& lookup, const TColorTable& table, const std::array<bool, 256>& takesPart, int b,
                       int g, int r) {
    const std::uint32_t found = lookup.Nearest(b, g, r);
    const int expected = NearestByScan(table, takesPart, b, g, r);
    ASSERT_EQ(int(found >> 24), expected) << b << " " << g << " " << r;
    ASSERT_EQ(found & 0xFFFFFF, std::uint32_t(table[expected].Red) << 16 | std::uint32_t(table[expected].Green) << 8 |
                                    table[expected].Blue);
}

struct TPalette {
    std::string Name;
    TColorTable Table{};
    std::array<bool, 256> TakesPart{};
};

TPalette RandomPalette(const std::string& name, int entries, int spread, int skip, std::mt19937& random) {
    TPalette palette{name};
    for (int i = 0; i < entries; ++i) {
        auto channel = [&] {
            return std::uint8_t(spread == 256 ? random() % 256 : 100 + int(random() % unsigned(spread)));
        };
        palette.Table[i] = TRGBQuad{channel(), channel(), channel(), 0};
        palette.TakesPart[std::size_t(i)] = skip == 0 || i % skip != 0;
    }
    return palette;
}

// A method's own palette, all its entries taking part, or a random part of them.
TPalette FixedPalette(const std::string& name, void (*method)(int, int, std::uint8_t*, TColorTable&), int entries,
                      std::mt19937* random) {
    TPalette palette{name};
    TWorkingPicture one(1, 1);
    method(1, 1, one.Bits(), palette.Table);
    for (int i = 0; i < entries; ++i) palette.TakesPart[std::size_t(i)] = random == nullptr || (*random)() % 3 != 0;
    return palette;
}

std::vector<TPalette> Palettes() {
    std::mt19937 random(7);
    std::vector<TPalette> palettes = {
        RandomPalette("256 close together", 256, 24, 0, random),
        RandomPalette("256 over the whole cube", 256, 256, 0, random),
        RandomPalette("7 far apart", 7, 256, 0, random),
        RandomPalette("8 within a few levels", 8, 6, 0, random),
        RandomPalette("9 within a few levels", 9, 6, 0, random),
        RandomPalette("256 of 4 repeated colours", 256, 2, 0, random),
        RandomPalette("every third left out", 256, 64, 3, random),
        FixedPalette("7x8x4 cube", ReduceToFixed784, 224, nullptr),
        FixedPalette("6x6x6 cube", ReduceToFixed666, 216, nullptr),
        FixedPalette("tripel ramps", ReduceToTripelMosaic, 256, nullptr),
        FixedPalette("greys", ReduceToGrayscale, 256, nullptr),
        FixedPalette("part of the 7x8x4 cube", ReduceToFixed784, 224, &random),
        FixedPalette("part of the 6x6x6 cube", ReduceToFixed666, 216, &random),
        FixedPalette("part of the greys", ReduceToGrayscale, 256, &random),
    };
    return palettes;
}

TEST(DitherLookup, AgreesWithAScanOfEveryEntry) {
    std::mt19937 random(42);
    TDitherLookup lookup; // one lookup for all: a new palette forgets the cells the last one settled
    for (const TPalette& palette : Palettes()) {
        SCOPED_TRACE(palette.Name);
        lookup.SetPalette(palette.Table, palette.TakesPart);
        // A grid over the whole cube, cell corners and middles included.
        for (int b = 0; b < 256; b += 9)
            for (int g = 1; g < 256; g += 10)
                for (int r = 2; r < 256; r += 11) ExpectScanAnswers(lookup, palette.Table, palette.TakesPart, b, g, r);
        // Random colours, half near the entries, and runs of neighbours as
        // dithering asks for them.
        for (int k = 0; k < 20000; ++k) {
            const bool near = k % 2 == 0;
            auto channel = [&] { return near ? 90 + int(random() % 50) : int(random() % 256); };
            const int b = channel(), g = channel(), r = channel();
            for (const int step : {0, 1, 3})
                ExpectScanAnswers(lookup, palette.Table, palette.TakesPart, std::min(255, b + step),
                                  std::max(0, g - step), r);
        }
    }
}

// Eight lanes asked at once, each lane's colour from a different spot, as
// the bands of a dithered picture ask: the index and the error of every
// lane are those of a scan of every entry.
TEST(DitherLookup, LanesAgreeWithAScanOfEveryEntry) {
    constexpr int Lanes = 8;
    std::mt19937 random(17);
    TDitherLookup lookup;
    for (const TPalette& palette : Palettes()) {
        SCOPED_TRACE(palette.Name);
        lookup.SetPalette(palette.Table, palette.TakesPart);
        for (int step = 0; step < 20000; ++step) {
            int wanted[3][Lanes], error[3][Lanes];
            std::uint8_t indices[Lanes];
            for (int k = 0; k < Lanes; ++k)
                for (int c = 0; c < 3; ++c)
                    // Half the lanes near the entries of the close palettes.
                    wanted[c][k] = k % 2 == 0 ? 96 + int(random() % 24) : int(random() % 256);
            lookup.NearestInLanes(wanted, error, indices);
            for (int k = 0; k < Lanes; ++k) {
                const int b = wanted[0][k], g = wanted[1][k], r = wanted[2][k];
                const int expected = NearestByScan(palette.Table, palette.TakesPart, b, g, r);
                ASSERT_EQ(int(indices[k]), expected) << b << " " << g << " " << r;
                const TRGBQuad& entry = palette.Table[expected];
                ASSERT_EQ(error[0][k], 16 * (b - entry.Blue));
                ASSERT_EQ(error[1][k], 16 * (g - entry.Green));
                ASSERT_EQ(error[2][k], 16 * (r - entry.Red));
            }
        }
    }
}

// A colour from every cell of the cube, over entries spread across it:
// more cells with blocks of their own than the lookup keeps codes for, so
// it forgets what it settled on the way and must still answer right.
TEST(DitherLookup, AgreesWithAScanWhenEveryCellIsAskedFor) {
    std::mt19937 random(3);
    const TPalette palette = RandomPalette("256 over the whole cube", 256, 256, 0, random);
    TDitherLookup lookup;
    lookup.SetPalette(palette.Table, palette.TakesPart);
    for (int round = 0; round < 2; ++round)
        for (int b = round; b < 256; b += 4)
            for (int g = 3 - round; g < 256; g += 4)
                for (int r = 2 * round; r < 256; r += 4)
                    ExpectScanAnswers(lookup, palette.Table, palette.TakesPart, b, g, r);
}

TEST(DitherLookup, WithNoEntryMarkedEntryZeroIsTheAnswer) {
    std::mt19937 random(9);
    TPalette palette = RandomPalette("", 256, 256, 0, random);
    TDitherLookup lookup;
    lookup.SetPalette(palette.Table, std::array<bool, 256>{});
    std::array<bool, 256> entryZero{};
    entryZero[0] = true;
    for (int k = 0; k < 1000; ++k)
        ExpectScanAnswers(lookup, palette.Table, entryZero, int(random() % 256), int(random() % 256),
                          int(random() % 256));
}

// A noisy picture whose colours spread over the whole cube.
TWorkingPicture NoisyPicture(int width, int height) {
    TWorkingPicture picture = PhotoLikePicture(width, height, 3);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 7)
            picture.Set(x, y, TRgb{std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    return picture;
}

TEST(DitherLookup, CubesDitherAsTheirEntriesNearestColours) {
    struct TCase {
        const char* Name;
        TColorDepthMethod Method;
        void (*Reduce)(int, int, std::uint8_t*, TColorTable&);
        int Entries;
        unsigned PartSeed; // 0: every entry takes part
    };
    const TCase cases[] = {{"7x8x4", TColorDepthMethod::cdTruncate784, ReduceToFixed784, 224, 0},
                           {"6x6x6", TColorDepthMethod::cdTruncate666, ReduceToFixed666, 216, 0},
                           {"7x8x4, half the entries", TColorDepthMethod::cdTruncate784, ReduceToFixed784, 224, 11},
                           {"6x6x6, half the entries", TColorDepthMethod::cdTruncate666, ReduceToFixed666, 216, 12}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937 random(c.PartSeed);
        TColorTable table{};
        TWorkingPicture one(1, 1);
        c.Reduce(1, 1, one.Bits(), table);
        std::array<bool, 256> takesPart{};
        for (int i = 0; i < c.Entries; ++i) takesPart[std::size_t(i)] = c.PartSeed == 0 || random() % 2 == 0;
        TWorkingPicture byLevels = NoisyPicture(97, 61), bySearch = byLevels;
        TDitherLookup lookup;
        lookup.SetPalette(table, takesPart);
        colour_detail::DitherToCube(c.Method, byLevels.Width(), byLevels.Height(), byLevels.Bits(), table, takesPart,
                                    lookup);
        colour_detail::TNearestColour nearest;
        nearest.SetPalette(table, takesPart);
        colour_detail::DitherToNearest(bySearch.Width(), bySearch.Height(), bySearch.Bits(), nearest, table);
        EXPECT_EQ(byLevels.Indices(), bySearch.Indices());
        for (const std::uint8_t index : byLevels.Indices()) ASSERT_TRUE(takesPart[index]) << int(index);
    }
}

} // namespace
} // namespace vv::test
