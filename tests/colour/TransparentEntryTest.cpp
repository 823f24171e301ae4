// Pictures with transparent pixels through every method: exactly the key
// pixels get the key entry, and no opaque pixel maps to it.
#include "colour/ColourReduction.h"
#include "platform/core/Bitmap.h"

#include <gtest/gtest.h>

#include <random>

namespace vv {
namespace {

constexpr TColor Key = RGB(255, 0, 255);

// 120 x 80 pixels of thousands of colours, among them near-key colours that
// truncation puts in the key's cell; a disc of key pixels and scattered ones.
std::unique_ptr<TBitmap> KeyedPicture() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(120, 80, 24);
    std::mt19937 random(7);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            TColor c = random() & 0xFFFFFF;
            if (c == Key) c = RGB(1, 2, 3);
            if ((x - 40) * (x - 40) + (y - 40) * (y - 40) < 400 || random() % 17 == 0)
                c = Key;
            else if (random() % 11 == 0)
                c = RGB(250 + random() % 6, random() % 6, 250 + random() % 5);
            bitmap->SetPixel(x, y, c);
        }
    return bitmap;
}

TEST(ReduceKeyedBitmapTo8Bits, KeepsExactlyTheKeyPixelsTransparentWithEveryMethod) {
    const auto picture = KeyedPicture();
    for (const bool dither : {false, true})
        for (TColorDepthMethod method :
             {TColorDepthMethod::cdFrequencyOfUse, TColorDepthMethod::cdQuantizing, TColorDepthMethod::cdTruncate784,
              TColorDepthMethod::cdTruncate666, TColorDepthMethod::cdTripel, TColorDepthMethod::cdGrayscale,
              TColorDepthMethod::cdBestQuality}) {
            SCOPED_TRACE(static_cast<int>(method) + 10 * dither);
            int keyIndex = -1;
            const auto stream = ReduceKeyedBitmapTo8Bits(*picture, method, Key, keyIndex, dither);
            ASSERT_GE(keyIndex, 0);
            TBitmap reduced;
            reduced.LoadFromStream(*stream);
            ASSERT_EQ(reduced.BitsPerPixel(), 8);
            const TColor entry = QuadToColor(reduced.PaletteEntries()[static_cast<std::size_t>(keyIndex)]);
            EXPECT_EQ(entry, method == TColorDepthMethod::cdGrayscale ? LumaGray(Key) : Key);
            int mismatches = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) {
                    const bool transparent = picture->Pixel(x, y) == Key;
                    mismatches += transparent != (reduced.ScanLine(y)[x] == keyIndex);
                }
            EXPECT_EQ(mismatches, 0);
        }
}

TEST(ReduceKeyedBitmapTo8Bits, AFullGrayRampGivesUpItsLeastUsedLevelToTheKey) {
    // Every gray level is used, so one level must move to a neighbour.
    auto picture = std::make_unique<TBitmap>();
    picture->Allocate(256, 3, 24);
    for (int x = 0; x < 256; ++x) {
        picture->SetPixel(x, 0, RGB(x, x, x));
        picture->SetPixel(x, 1, RGB(x, x, x));
        picture->SetPixel(x, 2, x % 2 ? Key : RGB(x, x, x));
    }
    int keyIndex = -1;
    const auto stream = ReduceKeyedBitmapTo8Bits(*picture, TColorDepthMethod::cdGrayscale, Key, keyIndex);
    TBitmap reduced;
    reduced.LoadFromStream(*stream);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool transparent = picture->Pixel(x, y) == Key;
            EXPECT_EQ(reduced.ScanLine(y)[x] == keyIndex, transparent) << x << "," << y;
            if (!transparent) {
                EXPECT_LE(std::abs(int(GetRValue(reduced.Pixel(x, y))) - x), 1) << x;
            }
        }
}

} // namespace
} // namespace vv
