// Error diffusion in bands side by side: how a height splits, every index in
// its place whatever the width and band count, each band diffused as a pass
// of its own would diffuse it, and no seam where a band starts.
#include "WorkingPicture.h"

#include "colour/DitheredMethods.h"
#include "colour/Dithering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace vv::test {
namespace {

using colour_detail::DitherRowsInPlace;
using colour_detail::TDitherBands;

TEST(DitherBands, SplitByHeightIntoEvenBandsThatCoverEveryRow) {
    struct TCase {
        int Height, Count;
    };
    const TCase cases[] = {{1, 1},   {2, 1},   {127, 1},  {128, 2},  {255, 2},  {256, 4},
                           {511, 4}, {512, 8}, {1080, 8}, {4321, 8}, {65535, 8}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Height);
        const TDitherBands bands = TDitherBands::For(c.Height);
        EXPECT_EQ(bands.Count, c.Count);
        EXPECT_EQ(bands.Rows % 2, 0);
        if (bands.Count > 1) {
            EXPECT_GE(bands.Rows, TDitherBands::MinRows);
            EXPECT_GT(bands.Start(bands.Count - 1), bands.First(bands.Count - 1));
        }
        EXPECT_EQ(bands.Start(0), 0);
        EXPECT_GT(bands.Start(bands.Count - 1) + bands.Rows, c.Height - 1) << "the last row is in a band";
        EXPECT_LT(bands.Start(bands.Count - 1), c.Height) << "the last band has a row";
    }
}

// An index that tells where it was written, with no error to pass on: the
// result must be the same function of place, band by band or not.
TEST(DitherBands, EveryIndexLandsOnItsPixel) {
    for (const int width : {1, 3, 5, 17, 1001})
        for (const int height : {1, 7, 130, 300, 777}) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            TWorkingPicture picture = PhotoLikePicture(width, height, 1);
            const std::vector<std::uint8_t> before = picture.Bytes();
            auto placeOf = [](int blue, int x, int row) { return std::uint8_t(x * 7 + row * 13 + blue); };
            DitherRowsInPlace(width, height, picture.Bits(), [&](int blue, int, int, int x, int row, int* error) {
                error[0] = error[1] = error[2] = 0;
                return placeOf(blue, x, row);
            });
            const std::size_t stride24 = WorkingStride24(width), stride8 = WorkingStride8(width);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(picture.Index(x, y), placeOf(before[y * stride24 + 3 * x], x, y)) << x << ", " << y;
                // The padding after each row keeps what was there.
                for (std::size_t p = y * stride8 + width; p < (y + 1) * stride8; ++p)
                    ASSERT_EQ(picture.Bytes()[p], before[p]) << y;
            }
        }
}

// Levels 51 apart per channel: coarse enough that every pixel passes error on.
std::uint8_t ToCube(int blue, int green, int red, int* error) {
    error[0] = 16 * (blue % 51);
    error[1] = 16 * (green % 51);
    error[2] = 16 * (red % 51);
    return std::uint8_t(red / 51 * 36 + green / 51 * 6 + blue / 51);
}

// One band as a pass of its own: rows first..end - 1 diffused from no error,
// rows before start not written; the next row's errors gathered in place.
void DiffuseBandAlone(int width, const TWorkingPicture& picture, int first, int start, int end, int maxPassedOn,
                      std::vector<std::uint8_t>& indices) {
    std::vector<int> passedOn(3 * std::size_t(width + 2)), passing(passedOn.size());
    for (int row = first; row < end; ++row) {
        std::fill(passing.begin(), passing.end(), 0);
        const int step = row % 2 == 0 ? 1 : -1;
        int carry[3] = {0, 0, 0};
        for (int n = 0, x = step > 0 ? 0 : width - 1; n < width; ++n, x += step) {
            const TRgb pixel = picture.Get(x, row);
            const int value[3] = {pixel.Blue, pixel.Green, pixel.Red};
            int wanted[3], error[3];
            for (int c = 0; c < 3; ++c) {
                const int passed = (passedOn[3 * (x + 1) + c] + carry[c] + 128 + (value[c] << 8)) >> 8;
                wanted[c] =
                    std::clamp(passed, std::max(value[c] - maxPassedOn, 0), std::min(value[c] + maxPassedOn, 255));
            }
            const std::uint8_t index = ToCube(wanted[0], wanted[1], wanted[2], error);
            if (row >= start) indices[std::size_t(row) * width + x] = index;
            for (int c = 0; c < 3; ++c) {
                carry[c] = 7 * error[c];
                passing[3 * (x + 1 - step) + c] += 3 * error[c];
                passing[3 * (x + 1) + c] += 5 * error[c];
                passing[3 * (x + 1 + step) + c] += error[c];
            }
        }
        std::swap(passedOn, passing);
    }
}

TEST(DitherBands, EachBandDiffusesAsAPassOfItsOwn) {
    struct TCase {
        int Width, Height, MaxPassedOn;
    };
    const TCase cases[] = {{1, 5, 255}, {7, 100, 255}, {33, 129, 40}, {64, 300, 255}, {101, 600, 16}, {13, 1100, 255}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height << ", " << c.MaxPassedOn);
        const TWorkingPicture picture = PhotoLikePicture(c.Width, c.Height, 2);
        const TDitherBands bands = TDitherBands::For(c.Height);
        std::vector<std::uint8_t> expected(std::size_t(c.Width) * c.Height);
        for (int k = 0; k < bands.Count; ++k)
            DiffuseBandAlone(c.Width, picture, bands.First(k), bands.Start(k),
                             std::min(bands.Start(k) + bands.Rows, c.Height), c.MaxPassedOn, expected);
        TWorkingPicture dithered = picture;
        DitherRowsInPlace(
            c.Width, c.Height, dithered.Bits(),
            [](int blue, int green, int red, int, int, int* error) { return ToCube(blue, green, red, error); },
            c.MaxPassedOn);
        EXPECT_EQ(dithered.Indices(), expected);
    }
}

// A tall picture dithered to the 6x6x6 cube: luma of what the result shows,
// per pixel.
std::vector<double> ShownLuma(TWorkingPicture picture) {
    const int width = picture.Width(), height = picture.Height();
    TColorTable table{};
    TWorkingPicture one(1, 1);
    ReduceToFixed666(1, 1, one.Bits(), table);
    std::array<bool, 256> every{};
    for (int i = 0; i < 216; ++i) every[std::size_t(i)] = true;
    colour_detail::TDitherLookup lookup;
    lookup.SetPalette(table, every);
    colour_detail::DitherToCube(TColorDepthMethod::cdTruncate666, width, height, picture.Bits(), table, every, lookup);
    std::vector<double> luma;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TRGBQuad q = table[picture.Index(x, y)];
            luma.push_back(0.299 * q.Red + 0.587 * q.Green + 0.114 * q.Blue);
        }
    return luma;
}

double Luma(TRgb c) { return 0.299 * c.Red + 0.587 * c.Green + 0.114 * c.Blue; }

constexpr int TallWidth = 192, TallHeight = 1080;

// Whether the 8 rows from y straddle the start of a band.
bool AtASeam(int y) {
    const TDitherBands bands = TDitherBands::For(TallHeight);
    for (int k = 1; k < bands.Count; ++k)
        if (y < bands.Start(k) && bands.Start(k) < y + 8) return true;
    return false;
}

TEST(DitherBands, BlocksAverageToTheRampAtSeamsAsElsewhere) {
    ASSERT_GT(TDitherBands::For(TallHeight).Count, 2);
    TWorkingPicture ramp(TallWidth, TallHeight);
    for (int y = 0; y < TallHeight; ++y)
        for (int x = 0; x < TallWidth; ++x) {
            const auto v = std::uint8_t(30 + (x + y) * 190 / (TallWidth + TallHeight));
            ramp.Set(x, y, TRgb{v, std::uint8_t(v + 7), std::uint8_t(v - 9)});
        }
    const std::vector<double> shown = ShownLuma(ramp);
    // Blocks of 8 x 8 from every fourth row, so that some are centred on
    // each seam.
    std::vector<double> atSeams, elsewhere;
    for (int by = 0; by + 8 <= TallHeight; by += 4)
        for (int bx = 0; bx + 8 <= TallWidth; bx += 8) {
            double difference = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    difference += shown[std::size_t(y) * TallWidth + x] - Luma(ramp.Get(x, y));
            (AtASeam(by) ? atSeams : elsewhere).push_back(std::abs(difference) / 64);
        }
    auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    ASSERT_FALSE(atSeams.empty());
    EXPECT_LT(mean(elsewhere), 3.0);
    EXPECT_LT(mean(atSeams), 1.1 * mean(elsewhere)) << "elsewhere " << mean(elsewhere);
}

// A flat grey between two levels of the cube shows the upper level in a
// share of pixels; no row about a seam shows a share further off it than the
// rows elsewhere do, past the first few of the picture, where any pass
// starts without error from above.
TEST(DitherBands, AFlatColourShowsNoRowOfOtherDensityAtASeam) {
    TWorkingPicture flat(TallWidth, TallHeight);
    for (int y = 0; y < TallHeight; ++y)
        for (int x = 0; x < TallWidth; ++x) flat.Set(x, y, TRgb{117, 117, 117});
    const std::vector<double> shown = ShownLuma(flat);
    std::vector<double> atSeams, elsewhere;
    constexpr int PictureStartRows = 8;
    for (int y = PictureStartRows; y < TallHeight; ++y) {
        int upper = 0;
        for (int x = 0; x < TallWidth; ++x) upper += shown[std::size_t(y) * TallWidth + x] > 117;
        const double share = double(upper) / TallWidth;
        (AtASeam(y - 4) ? atSeams : elsewhere).push_back(std::abs(share - 15.0 / 51));
    }
    const double worstElsewhere = *std::max_element(elsewhere.begin(), elsewhere.end());
    for (const double s : atSeams) EXPECT_LE(s, worstElsewhere);
}

} // namespace
} // namespace vv::test
