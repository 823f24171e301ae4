// The picture-independent methods: truncation cubes, tripel mosaic, greys.
#include "WorkingPicture.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace vv::test {
namespace {

// Upper ends of the channel ranges that map to each level position.
const std::vector<int> Upper4 = {42, 127, 212, 255};
// Each bound is the midpoint of two neighbouring levels, rounded down: six levels 0, 51, 102 and
// so on put the midpoint of 0 and 51 at 25.5, so 25 is the last value of position 0.
const std::vector<int> Upper6 = {25, 76, 127, 178, 229, 255};
// The seven levels are the red ramp of the 784 table (0, 43, 85, ...); 43 and 85 meet exactly at
// 64, and 64 stays at position 1, which is the lower-on-ties rule.
const std::vector<int> Upper7 = {21, 64, 106, 149, 191, 234, 255};
// Eight levels 0, 36, 73, ...: 36 and 73 meet at 54.5, so 54 is the last value of position 1.
const std::vector<int> Upper8 = {18, 54, 91, 127, 164, 200, 237, 255};

// Steps through the bounds until v fits; the last bound is 255, so any value 0..255 stops inside
// the vector. Example: v = 64 with Upper7 passes 21, stops at 64, and gives 1.
int PositionOf(int v, const std::vector<int>& upper) {
    int position = 0;
    while (v > upper[position]) ++position;
    return position;
}

// Pixel x holds grey x, so each x checks value x on all three channels at once.
TWorkingPicture GreyRamp() {
    TWorkingPicture picture(256, 1);
    for (int v = 0; v < 256; ++v) picture.Set(v, 0, TRgb{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    return picture;
}

TEST(FixedPalettes, TruncationMapsEveryValueToTheNearestLevelLowerOnTies) {
    // Two copies, because each reduction overwrites the picture's bytes with indices.
    TWorkingPicture cube784 = GreyRamp(), cube666 = GreyRamp();
    TColorTable table{};
    ReduceToFixed784(256, 1, cube784.Bits(), table);
    ReduceToFixed666(256, 1, cube666.Bits(), table);
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const int index784 = cube784.Index(v, 0);
        // The 784 index is red position times 32, plus green position times 4, plus blue position.
        // For v = 64 that is red 1, green 2 and blue 1, so index 41.
        EXPECT_EQ(index784 / 32, PositionOf(v, Upper7));
        EXPECT_EQ(index784 % 32 / 4, PositionOf(v, Upper8));
        EXPECT_EQ(index784 % 4, PositionOf(v, Upper4));
        // The 666 index is 36 red + 6 green + blue, so equal positions p give 43p. For v = 127, p
        // = 2 and the index is 86.
        EXPECT_EQ(cube666.Index(v, 0), 43 * PositionOf(v, Upper6));
    }
}

TEST(FixedPalettes, Cube784TableAndCorners) {
    TWorkingPicture picture(3, 1);
    picture.Set(0, 0, TRgb{255, 255, 255});
    picture.Set(1, 0, TRgb{0, 0, 0});
    picture.Set(2, 0, TRgb{64, 0, 0});
    TColorTable table{};
    ReduceToFixed784(3, 1, picture.Bits(), table);
    // White takes the last positions 6, 7 and 3: 6*32 + 7*4 + 3 = 223.
    EXPECT_EQ(picture.Index(0, 0), 223);
    EXPECT_EQ(picture.Index(1, 0), 0);
    EXPECT_EQ(picture.Index(2, 0), 32); // red 64 lies as near 43 as 85: the lower level wins
    // Each ramp is 255 k / (levels - 1) rounded to the nearest value, for example 255/6 = 42.5
    // gives 43.
    const int red[7] = {0, 43, 85, 128, 170, 213, 255};
    const int green[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    const int blue[4] = {0, 85, 170, 255};
    // Entries are in blue, green, red, reserved order. Index i splits into red i/32, green i/4 % 8
    // and blue i % 4.
    for (int i = 0; i < 224; ++i)
        EXPECT_EQ(table[i],
                  (TRGBQuad{std::uint8_t(blue[i % 4]), std::uint8_t(green[i / 4 % 8]), std::uint8_t(red[i / 32]), 0}))
            << i;
    // The 32 entries past the cube hold 128 in all four bytes, the reserved byte included.
    for (int i = 224; i < 256; ++i) EXPECT_EQ(table[i], (TRGBQuad{128, 128, 128, 128})) << i;
}

TEST(FixedPalettes, Cube666TableAndCorners) {
    TWorkingPicture picture(2, 1);
    picture.Set(0, 0, TRgb{255, 255, 255});
    picture.Set(1, 0, TRgb{255, 0, 0});
    TColorTable table{};
    ReduceToFixed666(2, 1, picture.Bits(), table);
    // White is 36*5 + 6*5 + 5 = 215; pure red is 36*5 = 180.
    EXPECT_EQ(picture.Index(0, 0), 215);
    EXPECT_EQ(picture.Index(1, 0), 180);
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(table[i], (TRGBQuad{std::uint8_t(51 * (i % 6)), std::uint8_t(51 * (i / 6 % 6)),
                                      std::uint8_t(51 * (i / 36)), 0}))
            << i;
    // The 40 entries past the 216-colour cube are filled like the 784 table's spare entries.
    for (int i = 216; i < 256; ++i) EXPECT_EQ(table[i], (TRGBQuad{128, 128, 128, 128})) << i;
}

TEST(TripelMosaic, WhiteShowsTheChannelsAlongTheDiagonal) {
    // Width 131 is not a multiple of four, so rows have padding; four rows let each diagonal start
    // on every channel.
    const int width = 131, height = 4;
    TWorkingPicture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Set(x, y, TRgb{255, 255, 255});
    TColorTable table{};
    ReduceToTripelMosaic(width, height, picture.Bits(), table);
    // White on each 64-step ramp is 255/4 = 63, so the red, green and blue ramps give 63, 64 + 63
    // and 128 + 63.
    const int expected[3] = {63, 127, 191};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) EXPECT_EQ(picture.Index(x, y), expected[(x + y) % 3]) << x << "," << y;
}

TEST(TripelMosaic, TableIsThreeRampsAndBlack) {
    TWorkingPicture picture(3, 1);
    // The same colour is placed at x = 0, 1 and 2 of row 0, so (x + y) % 3 makes each pixel report
    // red, green and blue in turn.
    for (int x = 0; x < 3; ++x) picture.Set(x, 0, TRgb{201, 102, 43});
    TColorTable table{};
    ReduceToTripelMosaic(3, 1, picture.Bits(), table);
    // 201 / 4 = 50 on the red ramp, the first 64 entries.
    EXPECT_EQ(picture.Index(0, 0), 201 / 4);
    EXPECT_EQ(picture.Index(1, 0), 64 + 102 / 4);
    EXPECT_EQ(picture.Index(2, 0), 128 + 43 / 4);
    for (int i = 0; i < 64; ++i) {
        const auto ramp = std::uint8_t(4 * i);
        // With blue, green, red order, {0, 0, ramp} is red; the ramps climb in steps of 4 up to
        // 252.
        EXPECT_EQ(table[i], (TRGBQuad{0, 0, ramp, 0}));
        EXPECT_EQ(table[64 + i], (TRGBQuad{0, ramp, 0, 0}));
        EXPECT_EQ(table[128 + i], (TRGBQuad{ramp, 0, 0, 0}));
        // The last 64 entries stay all zero.
        EXPECT_EQ(table[192 + i], TRGBQuad{});
    }
}

TEST(Grayscale, WeightsTheChannels) {
    const TRgb colours[] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    // Pure channels give 76, 149 and 28, so green weighs most and blue least; white still reaches
    // 255 and black stays 0.
    const int expected[] = {255, 0, 76, 149, 28, 18};
    TWorkingPicture picture(6, 1);
    for (int x = 0; x < 6; ++x) picture.Set(x, 0, colours[x]);
    TColorTable table{};
    ReduceToGrayscale(6, 1, picture.Bits(), table);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(picture.Index(x, 0), expected[x]) << x;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], (TRGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0}));
}

// Converting in place must give every pixel the index it gets on its own,
// whatever the row padding.
using TPointMethod = void (*)(int, int, std::uint8_t*, TColorTable&);
// Parameterised over methods whose index depends only on the pixel's own colour.
class InPlaceRows : public ::testing::TestWithParam<TPointMethod> {};

TEST_P(InPlaceRows, EveryPixelGetsTheIndexItGetsAlone) {
    // The widths mix multiples of four with others, so rows end with differing padding while
    // colours are read and indices written in one buffer.
    for (int width : {1, 2, 3, 5, 8, 64, 65, 130}) {
        TWorkingPicture picture = RandomPicture(width, 6, 7u + width, 256);
        // Copied before the call, because the call overwrites these bytes.
        const std::vector<TRgb> pixels = picture.Pixels();
        TColorTable table{};
        GetParam()(width, 6, picture.Bits(), table);
        const std::vector<std::uint8_t> indices = picture.Indices();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            TWorkingPicture alone(1, 1);
            alone.Set(0, 0, pixels[i]);
            // The same table is refilled; these methods' tables do not depend on the picture.
            GetParam()(1, 1, alone.Bits(), table);
            ASSERT_EQ(indices[i], alone.Index(0, 0)) << "width " << width << " pixel " << i;
        }
    }
}

// The tripel mosaic is left out because its index also depends on the pixel's position (x + y) %
// 3.
INSTANTIATE_TEST_SUITE_P(PointMethods, InPlaceRows,
                         ::testing::Values(&ReduceToFixed784, &ReduceToFixed666, &ReduceToGrayscale));

TEST(ReductionMethods, RefuseAPictureWithoutPixels) {
    TColorTable table{};
    std::uint8_t pixel[4] = {};
    // Zero width, zero height, both zero, and a negative width must each throw EInvalidGraphic.
    EXPECT_THROW(ReduceToGrayscale(0, 1, pixel, table), EInvalidGraphic);
    EXPECT_THROW(ReduceToTripelMosaic(1, 0, pixel, table), EInvalidGraphic);
    EXPECT_THROW(ReduceByMedianCut(0, 0, pixel, table), EInvalidGraphic);
    EXPECT_THROW(ReduceByFrequency(-1, 1, pixel, table, 255, 255, 255, 256), EInvalidGraphic);
}

} // namespace
} // namespace vv::test
