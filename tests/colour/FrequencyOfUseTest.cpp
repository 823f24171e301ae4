// Frequency of use, checked by hand on small pictures and against a plain
// reference that counts with a std::map and starts again on every overflow.
#include "WorkingPicture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vv::test {
namespace {

struct TReduced {
    TColorTable Table{};
    std::vector<std::uint8_t> Indices;
};

// The picture is taken by value, so the caller's copy keeps its colours; the defaults are full
// masks and 256 colours.
TReduced Reduce(TWorkingPicture picture, int colorsWanted = 256, std::uint8_t redMask = 255,
                std::uint8_t greenMask = 255, std::uint8_t blueMask = 255) {
    TReduced result;
    ReduceByFrequency(picture.Width(), picture.Height(), picture.Bits(), result.Table, redMask, greenMask, blueMask,
                      colorsWanted);
    // Read after the call, when the buffer holds indices in place of colours.
    result.Indices = picture.Indices();
    return result;
}

// The method as its description reads, without any shortcut.
TReduced ReferenceReduce(const std::vector<TRgb>& pixels, int colorsWanted, std::uint8_t redMask,
                         std::uint8_t greenMask, std::uint8_t blueMask) {
    auto masked = [&](TRgb c) {
        return TRgb{std::uint8_t(c.Red & redMask), std::uint8_t(c.Green & greenMask), std::uint8_t(c.Blue & blueMask)};
    };
    // Packs a colour into one 24-bit int, so the map tells distinct colours apart.
    auto keyOf = [](TRgb c) { return c.Red << 16 | c.Green << 8 | c.Blue; };
    std::map<int, int> entryOf;
    std::vector<TRgb> colours;
    std::vector<long> counts;
    // Counting starts again from nothing each time the table fills, with one mask made coarser,
    // until every masked pixel fits.
    for (bool full = true; full;) {
        full = false;
        entryOf.clear();
        colours.clear();
        counts.clear();
        for (TRgb pixel : pixels) {
            const TRgb c = masked(pixel);
            auto found = entryOf.find(keyOf(c));
            if (found != entryOf.end()) {
                ++counts[found->second];
            } else if (colours.size() == 2049) {
                full = true;
                break;
            } else {
                entryOf[keyOf(c)] = static_cast<int>(colours.size());
                colours.push_back(c);
                counts.push_back(1);
            }
        }
        if (!full) break;
        // The coarsening order goes from 255, 255, 255 to blue 254 (the shift drops the top bit
        // from uint8), then red 254, then green 254, then blue 252, and so on.
        if (redMask < greenMask)
            greenMask = std::uint8_t(greenMask << 1);
        else if (redMask > blueMask)
            redMask = std::uint8_t(redMask << 1);
        else
            blueMask = std::uint8_t(blueMask << 1);
    }
    TReduced result;
    // A value of -1 marks entries not yet given a palette slot.
    std::vector<int> paletteIndex(colours.size(), -1);
    int i = 0;
    // Each round takes the highest remaining count. The strict > keeps the earliest-seen entry on
    // ties, and zeroing the count marks it as taken.
    for (; i < colorsWanted && i < static_cast<int>(colours.size()); ++i) {
        int best = 0;
        for (int e = 1; e < static_cast<int>(colours.size()); ++e)
            if (counts[e] > counts[best]) best = e;
        paletteIndex[best] = i;
        counts[best] = 0;
        result.Table[i] = TRGBQuad{colours[best].Blue, colours[best].Green, colours[best].Red, 0};
    }
    // Unfilled entries are grey 128 with reserved 0.
    for (; i < 256; ++i) result.Table[i] = TRGBQuad{128, 128, 128, 0};
    // Only entries with a nonzero count were left out; each one is mapped to the nearest of the
    // first colorsWanted entries. When every colour fit, all counts are zero and nothing runs
    // here.
    for (std::size_t e = 0; e < colours.size(); ++e) {
        if (counts[e] == 0) continue;
        long bestDistance = -1;
        for (int k = 0; k < colorsWanted; ++k) {
            const long dr = result.Table[k].Red - colours[e].Red, dg = result.Table[k].Green - colours[e].Green,
                       db = result.Table[k].Blue - colours[e].Blue;
            // The strict < keeps the lower palette index when distances tie.
            if (bestDistance < 0 || dr * dr + dg * dg + db * db < bestDistance) {
                bestDistance = dr * dr + dg * dg + db * db;
                paletteIndex[e] = k;
            }
        }
    }
    // Each pixel goes through its masked key to its entry, then to its palette index.
    for (TRgb pixel : pixels) result.Indices.push_back(std::uint8_t(paletteIndex[entryOf[keyOf(masked(pixel))]]));
    return result;
}

// A picture with the given colours, each as often as given, in that order.
TWorkingPicture PictureOf(const std::vector<std::pair<TRgb, int>>& runs, int width) {
    int total = 0;
    for (const auto& run : runs) total += run.second;
    // The height rounds up, so a partial last row is possible.
    TWorkingPicture picture(width, (total + width - 1) / width);
    int n = 0;
    for (const auto& [colour, count] : runs)
        for (int k = 0; k < count; ++k, ++n) picture.Set(n % width, n / width, colour);
    // The partial last row is filled with the last run's colour, which adds to that colour's
    // count.
    for (; n < picture.Width() * picture.Height(); ++n) picture.Set(n % width, n / width, runs.back().first);
    return picture;
}

TEST(FrequencyOfUse, FewColoursKeptExactlyInOrderOfCountThenFirstAppearance) {
    const TRgb a{10, 20, 30}, b{200, 100, 0}, c{0, 0, 255}, d{255, 255, 255};
    // Memory order: a, b, c, c, a, d, b, a, and a again to complete the last
    // row: a four times, b and c twice (b came first), d once.
    const TReduced reduced = Reduce(PictureOf({{a, 1}, {b, 1}, {c, 2}, {a, 1}, {d, 1}, {b, 1}, {a, 1}}, 3));
    // a is counted four times, so it comes first; b and c are counted twice each, and b was seen
    // first.
    EXPECT_EQ(RgbOf(reduced.Table[0]), a);
    EXPECT_EQ(RgbOf(reduced.Table[1]), b);
    EXPECT_EQ(RgbOf(reduced.Table[2]), c);
    EXPECT_EQ(RgbOf(reduced.Table[3]), d);
    for (int i = 4; i < 256; ++i) EXPECT_EQ(reduced.Table[i], (TRGBQuad{128, 128, 128, 0})) << i;
    const std::vector<std::uint8_t> expected = {0, 1, 2, 2, 0, 3, 1, 0, 0};
    EXPECT_EQ(reduced.Indices, expected);
}

TEST(FrequencyOfUse, ColoursLeftOutTakeTheNearestLowerIndexOnTies) {
    const TRgb a{0, 0, 0}, b{0, 0, 100}, tie{0, 0, 50}, nearB{0, 0, 60};
    // Two wanted out of four colours. tie is 50 from both a and b, so it takes index 0; nearB is
    // 40 from b and 60 from a, so it takes 1.
    const TReduced reduced = Reduce(PictureOf({{a, 3}, {b, 2}, {tie, 1}, {nearB, 1}}, 7), 2);
    EXPECT_EQ(RgbOf(reduced.Table[0]), a);
    EXPECT_EQ(RgbOf(reduced.Table[1]), b);
    EXPECT_EQ(reduced.Table[2], (TRGBQuad{128, 128, 128, 0}));
    const std::vector<std::uint8_t> expected = {0, 0, 0, 1, 1, 0, 1};
    EXPECT_EQ(reduced.Indices, expected);
}

// White most often, then 2048 other colours with blue 0; optionally one more
// colour that differs from white in the lowest blue bit only.
TWorkingPicture ManyColours(bool withNearWhite) {
    // White is counted 100 times; the 2048 others have red i % 256 and green i / 256, all distinct
    // and none white, giving 2049 distinct colours.
    std::vector<std::pair<TRgb, int>> runs = {{TRgb{255, 255, 255}, 100}};
    if (withNearWhite) runs.push_back({TRgb{255, 255, 254}, 1});
    for (int i = 0; i < 2048; ++i) runs.push_back({TRgb{std::uint8_t(i % 256), std::uint8_t(i / 256), 0}, 1});
    // The 2149 or 2150 pixels are spread over rows of 64.
    return PictureOf(runs, 64);
}

TEST(FrequencyOfUse, TwoThousandFortyNineColoursKeepFullMasks) {
    const TReduced reduced = Reduce(ManyColours(false));
    // 2049 fits the table, so no mask changes and white keeps its full value.
    EXPECT_EQ(RgbOf(reduced.Table[0]), (TRgb{255, 255, 255}));
}

TEST(FrequencyOfUse, TwoThousandFiftyColoursDropTheLowestBlueBit) {
    TWorkingPicture picture = ManyColours(true);
    const TReduced reduced = Reduce(picture);
    // 2050 distinct colours force blue mask 254. White and near-white both become 255, 255, 254,
    // while the blue-0 colours stay the same, so 2049 distinct colours remain and they fit.
    EXPECT_EQ(RgbOf(reduced.Table[0]), (TRgb{255, 255, 254}));
    EXPECT_EQ(reduced.Indices[0], 0);
    // Index 100 is the near-white pixel, right after the 100 white ones.
    EXPECT_EQ(reduced.Indices[100], 0); // the near-white pixel joins white
}

TEST(FrequencyOfUse, MatchesTheReference) {
    struct TCase {
        const char* Name;
        TWorkingPicture Picture;
        int ColorsWanted;
        std::uint8_t RedMask, GreenMask, BlueMask;
    };
    // The cases cover wanted counts below the distinct count, the 2049 limit, pictures that need
    // several coarsenings, and one wanted colour.
    const TCase cases[] = {
        {"few colours", RandomPicture(37, 21, 1, 4), 256, 255, 255, 255},
        {"fewer wanted than present", RandomPicture(37, 21, 2, 5), 16, 255, 255, 255},
        {"just under the limit", RandomPicture(64, 64, 3, 12), 256, 255, 255, 255},
        {"2050 colours", ManyColours(true), 256, 255, 255, 255},
        {"photo needing coarse masks", PhotoLikePicture(123, 97, 4), 256, 255, 255, 255},
        {"noise needing very coarse masks", RandomPicture(99, 50, 5, 256), 256, 255, 255, 255},
        {"masks not nested when shifted", RandomPicture(70, 60, 6, 256), 200, 0x3F, 0x0F, 0x07},
        {"one colour wanted", PhotoLikePicture(40, 30, 7), 1, 255, 255, 255},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TReduced expected =
            ReferenceReduce(c.Picture.Pixels(), c.ColorsWanted, c.RedMask, c.GreenMask, c.BlueMask);
        const TReduced actual = Reduce(c.Picture, c.ColorsWanted, c.RedMask, c.GreenMask, c.BlueMask);
        // The whole 256-entry table must match, the grey filler included.
        EXPECT_EQ(actual.Table, expected.Table);
        EXPECT_EQ(actual.Indices, expected.Indices);
    }
}

} // namespace
} // namespace vv::test
