#include "platform/core/Bitmap.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(Bitmap, IndexedBmpRoundTripKeepsDepthPaletteAndPixels) {
    for (int bits : {1, 4, 8}) {
        TBitmap b;
        b.Allocate(5, 3, bits);
        auto& palette = b.PaletteEntries();
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = TRGBQuad{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3), 0};
        b.SetPixel(4, 0, QuadToColor(palette[1]));
        b.SetPixel(0, 2, QuadToColor(palette[1]));
        TMemoryStream s;
        b.SaveToStream(s);
        EXPECT_EQ(s.Memory()[10] | s.Memory()[11] << 8, 54 + 4 * (1 << bits)) << bits;
        s.SetPosition(0);
        TBitmap loaded;
        loaded.LoadFromStream(s);
        EXPECT_EQ(loaded.PixelFormat(), PixelFormatOfBits(bits));
        EXPECT_EQ(loaded.Width(), 5);
        EXPECT_EQ(loaded.Height(), 3);
        EXPECT_EQ(*loaded.Palette(), palette);
        EXPECT_EQ(loaded.Pixel(4, 0), QuadToColor(palette[1]));
        EXPECT_EQ(loaded.Pixel(0, 2), QuadToColor(palette[1]));
        EXPECT_EQ(loaded.Pixel(1, 1), QuadToColor(palette[0]));
    }
}

TEST(Bitmap, RowsAreStoredBottomUpLikeADib) {
    TBitmap b;
    b.Allocate(2, 2, 24);
    b.SetPixel(0, 0, clRed);
    EXPECT_EQ(b.ScanLine(0), b.Bits() + b.Stride());
    EXPECT_EQ(b.Bits()[b.Stride() + 2], 255);  // red byte of the top-left pixel
}

TEST(Bitmap, TooLargeOrBrokenBmpFailsWithoutAllocating) {
    const std::uint8_t header[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TReadOnlyMemoryStream s(header, sizeof header);
    TBitmap b;
    EXPECT_THROW(b.LoadFromStream(s), Exception);
    EXPECT_TRUE(b.Empty());
    const std::uint8_t notBmp[] = {'G', 'I', 'F'};
    TReadOnlyMemoryStream t(notBmp, sizeof notBmp);
    EXPECT_THROW(b.LoadFromStream(t), Exception);
}

TEST(Bitmap, ConversionToFourBitsPicksTheNearestStandardColour) {
    TBitmap b;
    b.Allocate(2, 1, 24);
    b.SetPixel(0, 0, RGB(250, 5, 5));
    b.SetPixel(1, 0, RGB(120, 130, 125));
    auto four = b.ConvertedTo(4);
    EXPECT_EQ(four->Pixel(0, 0), clRed);
    EXPECT_EQ(four->Pixel(1, 0), clGray);
}

TEST(Canvas, KeyedStretchLeavesTheTargetWhereTheSourceHasTheKey) {
    TBitmap source, target;
    source.Allocate(2, 1, 24);
    source.SetPixel(0, 0, clFuchsia);
    source.SetPixel(1, 0, clBlue);
    target.Allocate(4, 1, 24);
    target.Canvas().BrushColor = clGreen;
    target.Canvas().FillRect(Rect(0, 0, 4, 1));
    StretchBitmap(target, Rect(0, 0, 4, 1), source, true, clFuchsia);
    EXPECT_EQ(target.Pixel(0, 0), clGreen);
    EXPECT_EQ(target.Pixel(1, 0), clGreen);
    EXPECT_EQ(target.Pixel(2, 0), clBlue);
    EXPECT_EQ(target.Pixel(3, 0), clBlue);
}
