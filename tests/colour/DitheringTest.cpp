// Dithering: what each method shows of a smooth ramp averages out to the
// ramp, where without it whole bands take one level; palette methods dither
// only over the entries they would use anyway.
#include "WorkingPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace vv::test {
namespace {

constexpr int Width = 256, Height = 32;

// A grey ramp along each row from 40 to 215 with a slight tint, so that the
// levels of every method fall between the values.
std::unique_ptr<TBitmap> Ramp() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(Width, Height, 24);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const int v = 40 + x * 175 / Width;
            bitmap->SetPixel(x, y, RGB(v, v + (x % 3 == 0), v));
        }
    return bitmap;
}

struct TShown {
    std::unique_ptr<TBitmap> Bitmap = std::make_unique<TBitmap>();
    std::set<int> Indices;
};

TShown Reduce(const TBitmap& picture, TColorDepthMethod method, bool dither) {
    TShown shown;
    const auto stream = ReduceBitmapToStream(picture, TPixelFormat::pf8bit, method, dither);
    shown.Bitmap->LoadFromStream(*stream);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) shown.Indices.insert(shown.Bitmap->ScanLine(y)[x]);
    return shown;
}

// Mean over 8 x 8 blocks of how far the block's average luma lies from the picture's.
double BlockError(const TBitmap& picture, const TBitmap& shown) {
    auto luma = [](TColor c) { return 0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c); };
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < Height; by += 8)
        for (int bx = 0; bx < Width; bx += 8, ++blocks) {
            double difference = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) difference += luma(shown.Pixel(x, y)) - luma(picture.Pixel(x, y));
            total += std::abs(difference) / 64;
        }
    return total / blocks;
}

TEST(Dithering, BlocksAverageToThePictureWithEveryMethod) {
    const auto ramp = Ramp();
    for (const TColorDepthMethod method :
         {TColorDepthMethod::cdFrequencyOfUse, TColorDepthMethod::cdQuantizing, TColorDepthMethod::cdTruncate784,
          TColorDepthMethod::cdTruncate666, TColorDepthMethod::cdGrayscale, TColorDepthMethod::cdBestQuality}) {
        SCOPED_TRACE(static_cast<int>(method));
        // A picture of few colours would come back exact: give it more.
        auto picture = std::make_unique<TBitmap>();
        picture->Allocate(Width, Height, 24);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const TColor c = ramp->Pixel(x, y);
                picture->SetPixel(x, y, RGB(GetRValue(c), GetGValue(c), std::min(255, GetBValue(c) + (y & 7))));
            }
        const TShown plain = Reduce(*picture, method, false);
        const TShown dithered = Reduce(*picture, method, true);
        const double plainError = BlockError(*picture, *plain.Bitmap);
        const double ditheredError = BlockError(*picture, *dithered.Bitmap);
        // Frequency of use and median cut choose palettes that stop short of
        // the ramp's ends, which no diffusion can reach.
        const bool palettesReachTheEnds =
            method != TColorDepthMethod::cdFrequencyOfUse && method != TColorDepthMethod::cdQuantizing;
        if (palettesReachTheEnds) {
            EXPECT_LT(ditheredError, 1.5) << "plain " << plainError;
        } else {
            EXPECT_LT(ditheredError, plainError * 0.6);
        }
        if (method != TColorDepthMethod::cdGrayscale) {
            for (const int index : dithered.Indices) EXPECT_TRUE(plain.Indices.count(index)) << index;
        }
    }
}

TEST(Dithering, TheTripelMosaicKeepsEachPixelOnItsChannel) {
    const auto ramp = Ramp();
    const TShown plain = Reduce(*ramp, TColorDepthMethod::cdTripel, false);
    const TShown dithered = Reduce(*ramp, TColorDepthMethod::cdTripel, true);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const int a = plain.Bitmap->ScanLine(y)[x], b = dithered.Bitmap->ScanLine(y)[x];
            ASSERT_EQ(a / 64, b / 64);
            ASSERT_LE(std::abs(a - b), 1);
        }
    // The error of the shown channel moves some levels up.
    int changed = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) changed += plain.Bitmap->ScanLine(y)[x] != dithered.Bitmap->ScanLine(y)[x];
    EXPECT_GT(changed, Width * Height / 100);
}

} // namespace
} // namespace vv::test
