// Best quality: exact colours when there are few, the nearest entry for every
// pixel, less error than the classic methods, one palette over several pictures.
#include "WorkingPicture.h"

#include "colour/BestQuality.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

namespace vv::test {
namespace {

// Squared RGB distance; the largest possible value is 3 * 255 * 255 = 195075, which fits in an
// int.
int SquaredDistance(TRgb a, TRgb b) {
    const int dr = a.Red - b.Red, dg = a.Green - b.Green, db = a.Blue - b.Blue;
    return dr * dr + dg * dg + db * db;
}

// Sum over the pixels of the squared distance to the entry they show.
double SquaredError(const std::vector<TRgb>& pixels, const TWorkingPicture& reduced, const TColorTable& table) {
    // Indices are read back from the reduced picture and paired with pixels by position, so pixels
    // must hold the colours from before the reduction.
    const std::vector<std::uint8_t> indices = reduced.Indices();
    double sum = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) sum += SquaredDistance(pixels[i], RgbOf(table[indices[i]]));
    return sum;
}

// For every colour count up to 256, the reduction must keep every colour exactly and list the
// table in the order the colours first appear in the pixels.
TEST(BestQuality, FewColoursStayExactInOrderOfFirstAppearance) {
    for (const int colours : {1, 2, 200, 256}) {
        SCOPED_TRACE(colours);
        TWorkingPicture picture(37, 23);
        for (int i = 0; i < 37 * 23; ++i) {
            // 7 shares no factor with 2, 200 or 256, so the first `colours` pixels hit each value
            // once. The order is 0, 7, 14, … rather than 0, 1, 2, …, which is why firstSeen is
            // built from the pixels below. Red equals c, so the colours stay distinct even where c
            // * 3 wraps.
            const int c = (i * 7) % colours; // every colour appears, the first ones first
            picture.Set(i % 37, i / 37, TRgb{std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t(c * 3)});
        }
        // The reduction writes indices through Bits(), so the original colours are copied out
        // first.
        const std::vector<TRgb> pixels = picture.Pixels();
        TColorTable table{};
        // The returned count is the number of entries used, which here must be the number of
        // distinct colours.
        ASSERT_EQ(ReduceToBestQuality(37, 23, picture.Bits(), table), colours);
        std::vector<TRgb> firstSeen;
        for (const TRgb& p : pixels)
            if (std::find(firstSeen.begin(), firstSeen.end(), p) == firstSeen.end()) firstSeen.push_back(p);
        for (int i = 0; i < colours; ++i) EXPECT_EQ(RgbOf(table[i]), firstSeen[std::size_t(i)]) << i;
        // A total error of zero means every pixel points at an entry equal to its own colour.
        EXPECT_EQ(SquaredError(pixels, picture, table), 0);
    }
}

// Without dithering, each pixel's index must be the entry with the smallest squared distance among
// the first `count` entries.
TEST(BestQuality, EveryPixelTakesItsNearestEntry) {
    struct TCase {
        const char* Name;
        TWorkingPicture Picture;
        int MaxColors;
    };
    TCase cases[] = {{"257 colours", RandomPicture(40, 40, 3, 7), 256},
                     {"photo-like", PhotoLikePicture(90, 70, 5), 256},
                     {"sixteen entries", PhotoLikePicture(50, 30, 9), 16}};
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TRgb> pixels = c.Picture.Pixels();
        TColorTable table{};
        const int count =
            ReduceToBestQuality(c.Picture.Width(), c.Picture.Height(), c.Picture.Bits(), table, false, c.MaxColors);
        ASSERT_GE(count, 1);
        ASSERT_LE(count, c.MaxColors);
        const std::vector<std::uint8_t> indices = c.Picture.Indices();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_LT(indices[i], count);
            int nearest = 0;
            // The strict < keeps the lower index on a tie, so the reduction must break ties the
            // same way.
            for (int e = 1; e < count; ++e)
                if (SquaredDistance(pixels[i], RgbOf(table[e])) < SquaredDistance(pixels[i], RgbOf(table[nearest])))
                    nearest = e;
            ASSERT_EQ(indices[i], nearest) << "pixel " << i;
        }
    }
}

TEST(BestQuality, LeavesLessErrorThanTheClassicPaletteMethods) {
    const TWorkingPicture original = PhotoLikePicture(160, 120, 11);
    const std::vector<TRgb> pixels = original.Pixels();
    // Each method reduces its own copy of the original, because reducing overwrites the picture's
    // bits. The error is always measured against the untouched pixels.
    auto errorOf = [&](auto method) {
        TWorkingPicture picture = original;
        TColorTable table{};
        method(picture, table);
        return SquaredError(pixels, picture, table);
    };
    const double best =
        errorOf([](TWorkingPicture& p, TColorTable& t) { ReduceToBestQuality(p.Width(), p.Height(), p.Bits(), t); });
    const double medianCut =
        errorOf([](TWorkingPicture& p, TColorTable& t) { ReduceByMedianCut(p.Width(), p.Height(), p.Bits(), t); });
    const double frequency = errorOf([](TWorkingPicture& p, TColorTable& t) {
        ReduceByFrequency(p.Width(), p.Height(), p.Bits(), t, 255, 255, 255, 256);
    });
    // Best quality must leave less than half the squared error of median cut and of frequency of
    // use on the same picture.
    EXPECT_LT(best, 0.5 * medianCut);
    EXPECT_LT(best, 0.5 * frequency);
}

TEST(BestQuality, ResultsDoNotDependOnWhatTheThreadReducedBefore) {
    // The statistics, the nearest-colour tables and the error rows are kept
    // by the thread from call to call: each picture comes out as it does on
    // a fresh thread, after pictures of other sizes and kinds.
    struct TRun {
        const char* Name;
        TWorkingPicture Picture;
        bool Dither;
    };
    const TRun runs[] = {{"photo-like", PhotoLikePicture(120, 90, 4), false},
                         {"few colours", RandomPicture(33, 17, 8, 5), false},
                         {"photo-like dithered", PhotoLikePicture(61, 47, 6), true},
                         {"wider dithered", PhotoLikePicture(150, 20, 7), true},
                         {"photo-like again", PhotoLikePicture(120, 90, 4), false}};
    // The run is taken by value, so each call reduces a fresh copy of the picture rather than
    // indices left by an earlier call.
    auto reduce = [](TRun run) {
        TColorTable table{};
        const int count =
            ReduceToBestQuality(run.Picture.Width(), run.Picture.Height(), run.Picture.Bits(), table, run.Dither);
        return std::make_tuple(count, table, run.Picture.Indices());
    };
    for (const TRun& run : runs) {
        SCOPED_TRACE(run.Name);
        // This call runs on the test thread after every earlier run. The last run repeats the
        // first picture, so it also checks that the state left by the others does not change it.
        const auto afterOthers = reduce(run);
        std::tuple<int, TColorTable, std::vector<std::uint8_t>> fresh;
        // The new thread has reduced nothing before. Joining it before the comparisons makes
        // `fresh` complete.
        std::thread([&] { fresh = reduce(run); }).join();
        EXPECT_EQ(std::get<0>(afterOthers), std::get<0>(fresh));
        EXPECT_TRUE(std::get<1>(afterOthers) == std::get<1>(fresh));
        EXPECT_TRUE(std::get<2>(afterOthers) == std::get<2>(fresh));
    }
}

TEST(SharedPalette, CoversThePicturesTogether) {
    // Two pictures of 150 colours each, 300 together: one palette of 256 for
    // both; and two of 100 colours each keep all 200 exactly.
    auto bitmapOf = [](int firstColour, int colours) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Allocate(30, 10, 24);
        for (int i = 0; i < 300; ++i) {
            // The second bitmap starts at `colours`, so the two colour sets do not overlap. Its
            // 300 pixels repeat its colours 3 times for 100 and 2 times for 150.
            const int c = firstColour + i % colours;
            bitmap->SetPixel(i % 30, i / 30, RGB(c & 255, (c * 5) & 255, c / 2));
        }
        return bitmap;
    };
    for (const int colours : {100, 150}) {
        SCOPED_TRACE(colours);
        const auto first = bitmapOf(0, colours), second = bitmapOf(colours, colours);
        const TSharedPalette palette = ChooseSharedPalette({first.get(), second.get()});
        // 2 × 100 = 200 colours fit whole; 2 × 150 = 300 exceed 256, so the count is capped at
        // 256.
        EXPECT_EQ(palette.Count, std::min(256, 2 * colours));
        for (const TBitmap* picture : {first.get(), second.get()}) {
            const auto mapped = MapBitmapToPalette(*picture, palette, false);
            ASSERT_EQ(mapped->BitsPerPixel(), 8);
            // The mapped bitmap carries all 256 entries of the shared table, including entries
            // past Count.
            ASSERT_EQ(mapped->PaletteEntries().size(), 256u);
            for (int i = 0; i < 256; ++i) EXPECT_EQ(mapped->PaletteEntries()[std::size_t(i)], palette.Table[i]);
            int lost = 0;
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 30; ++x) lost += mapped->Pixel(x, y) != picture->Pixel(x, y);
            // With 200 colours no pixel may change. With 300, at least 44 colours must share
            // entries, and each picture is expected to lose some.
            if (2 * colours <= 256)
                EXPECT_EQ(lost, 0);
            else
                EXPECT_GT(lost, 0);
        }
    }
}

} // namespace
} // namespace vv::test
