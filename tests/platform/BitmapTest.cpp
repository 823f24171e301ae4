/*
 * Checks the bitmap type and the stretch routine that draws into it. Each test builds bitmaps with
 * Allocate and fills them through SetPixel, the palette or the canvas. It then saves and reloads
 * them as BMP through a memory stream, converts them to another depth, or uses them as the source
 * or target of StretchBitmap. Results are read back through Pixel, ScanLine and the raw bits.
 */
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
        // Bytes 10 and 11 hold, little-endian, the low half of the offset to the pixel data: a
        // 54-byte header plus four bytes per palette entry, so 4 bits give 54 + 4 × 16 = 118.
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
        // No pixel at (1, 1) was set, so a freshly allocated bitmap must read as palette index 0.
        EXPECT_EQ(loaded.Pixel(1, 1), QuadToColor(palette[0]));
    }
}

TEST(Bitmap, RowsAreStoredBottomUpLikeADib) {
    TBitmap b;
    b.Allocate(2, 2, 24);
    b.SetPixel(0, 0, clRed);
    // Top row 0 begins one stride past the start of the bits, so the buffer holds the bottom row
    // first.
    EXPECT_EQ(b.ScanLine(0), b.Bits() + b.Stride());
    // Channels are stored blue, green, red, so the red byte of a pixel is its third.
    EXPECT_EQ(b.Bits()[b.Stride() + 2], 255); // red byte of the top-left pixel
}

TEST(Bitmap, TooLargeOrBrokenBmpFailsWithoutAllocating) {
    const std::uint8_t header[] = {'B',  'M',  0,    0, 0,    0,    0,    0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
                                   0,    0,    0,    0, 0,    0,    0,    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
    TReadOnlyMemoryStream s(header, sizeof header);
    TBitmap b;
    // Loading must throw before taking pixel memory, leaving the bitmap empty; a three-byte
    // stream, too short for a header, throws as well.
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
    // (250, 5, 5) lies nearest pure red, and (120, 130, 125), an almost even mix, nearest the
    // standard grey.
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
    // Two source pixels stretch over four: target column x samples source column x × 2 / 4. So
    // columns 0 and 1 take the fuchsia key and keep their green, and columns 2 and 3 take blue.
    StretchBitmap(target, Rect(0, 0, 4, 1), source, true, clFuchsia);
    EXPECT_EQ(target.Pixel(0, 0), clGreen);
    EXPECT_EQ(target.Pixel(1, 0), clGreen);
    EXPECT_EQ(target.Pixel(2, 0), clBlue);
    EXPECT_EQ(target.Pixel(3, 0), clBlue);
}

// Every source depth into both true-colour depths, shrunk, enlarged and
// clipped at the target's edges, keyed and plain: each target pixel is the
// source pixel that nearest-neighbour sampling picks, or left alone where the
// source has the key or the rectangle does not reach.
TEST(Canvas, StretchIntoTrueColourSamplesEverySourceDepth) {
    const TColor key = RGB(10, 20, 30), background = RGB(1, 2, 3);
    for (int sourceBits : {1, 4, 8, 24, 32}) {
        TBitmap source;
        source.Allocate(7, 5, sourceBits);
        if (sourceBits <= 8) {
            TPaletteEntries palette(std::size_t(1) << sourceBits);
            for (std::size_t i = 0; i < palette.size(); ++i)
                palette[i] = ColorToQuad(RGB(std::uint8_t(i * 16 + 3), std::uint8_t(255 - i * 9), std::uint8_t(i * 5)));
            // Index 0 is the key, so indexed sources of every depth can hold key pixels.
            palette[0] = ColorToQuad(key);
            source.SetPalette(palette);
        }
        // A key pixel on every third diagonal, distinct colours elsewhere.
        auto colourAt = [&](int x, int y) {
            if ((x + y) % 3 == 0) return key;
            if (!source.Palette()) return RGB(std::uint8_t(x * 30), std::uint8_t(y * 40), 99);
            const TPaletteEntries& palette = *source.Palette();
            // Starting at 1 keeps index 0 for the key diagonals only. With 16 entries, (2, 0)
            // gives 1 + 6 % 15, index 7; with 2 entries every other pixel is entry 1.
            return QuadToColor(palette[1 + std::size_t(x * 3 + y) % (palette.size() - 1)]);
        };
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) source.SetPixel(x, y, colourAt(x, y));
        for (int targetBits : {24, 32}) {
            // The first rectangle is larger than the 9 × 7 target and starts left of and above it,
            // so it both enlarges and is clipped; the second shrinks 7 × 5 into 3 × 3; the third
            // copies at equal size.
            for (const TRect rect : {Rect(-2, -1, 12, 9), Rect(3, 2, 6, 5), Rect(0, 0, 7, 5)}) {
                for (bool keyed : {false, true}) {
                    TBitmap target;
                    target.Allocate(9, 7, targetBits);
                    // Marks the fourth byte of pixel 4 in row 3; the check after the stretch
                    // requires that filling and stretching leave it as it was.
                    if (targetBits == 32) target.ScanLine(3)[4 * 4 + 3] = 0x5A; // the fourth byte is kept
                    target.Canvas().BrushColor = background;
                    target.Canvas().FillRect(Rect(0, 0, 9, 7));
                    StretchBitmap(target, rect, source, keyed, key);
                    for (int y = 0; y < 7; ++y) {
                        for (int x = 0; x < 9; ++x) {
                            TColor expected = background;
                            if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom) {
                                // Nearest-neighbour sampling by integer division: for the first
                                // rectangle, 14 wide, target x 0 gives (0 + 2) × 7 / 14, source
                                // column 1.
                                const TColor c = source.Pixel((x - rect.Left) * 7 / rect.Width(),
                                                              (y - rect.Top) * 5 / rect.Height());
                                if (!keyed || c != key) expected = c;
                            }
                            ASSERT_EQ(target.Pixel(x, y), expected)
                                << sourceBits << " bits into " << targetBits << " bits, keyed " << keyed << " at " << x
                                << "," << y;
                        }
                    }
                    if (targetBits == 32) {
                        EXPECT_EQ(target.ScanLine(3)[4 * 4 + 3], 0x5A);
                    }
                }
            }
        }
    }
}
