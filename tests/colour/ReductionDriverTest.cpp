// The driver: target formats, the BMP file image it hands back, and failures.
#include "WorkingPicture.h"

#include "colour/BestQuality.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vv::test {
namespace {

// Reads a little-endian 32- or 16-bit field at a byte offset into the stream's memory; the offsets
// used below lie in the 14-byte file header and the 40-byte info header that follow the "BM"
// signature.
std::uint32_t Le32(const TMemoryStream& s, std::size_t at) { return ReadLE32(s.Memory() + at); }
std::uint16_t Le16(const TMemoryStream& s, std::size_t at) { return ReadLE16(s.Memory() + at); }
// Entry i of the colour table sits at 54 + 4 * i, right after both headers; its four bytes are
// taken in file order, so they compare directly with a TColorTable entry.
TRGBQuad TableEntry(const TMemoryStream& s, int i) {
    const std::uint8_t* q = s.Memory() + 54 + 4 * i;
    return TRGBQuad{q[0], q[1], q[2], q[3]};
}

// The seeded generator gives every run the same pixels, and the low 24 bits of each draw are the
// colour. The two resolution values differ, so a test can tell that X and Y each reach their own
// header field.
std::unique_ptr<TBitmap> TrueColourBitmap(int width, int height, unsigned seed) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(width, height, 24);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, random() & 0xFFFFFF);
    bitmap->XPelsPerMeter = 2835;
    bitmap->YPelsPerMeter = 1234;
    return bitmap;
}

// The 24-bit working copy of a bitmap, as a method sees it.
TWorkingPicture WorkingCopy(const TBitmap& bitmap) {
    TWorkingPicture picture(bitmap.Width(), bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            // Bitmap row y counts from the top, but the working buffer holds the bottom row first;
            // for height 3, bitmap row 0 becomes working row 2.
            picture.Set(x, bitmap.Height() - 1 - y, TRgb{GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return picture;
}

// For each method, the reduction is run directly on a working copy to get the expected table,
// indices and colours-important value. The driver's stream must then carry exactly these in a
// complete 8-bit BMP image.
TEST(ReduceBitmapToStream, EightBitImageLayoutForEveryMethod) {
    struct TCase {
        TColorDepthMethod Method;
        // Fills the table, leaves palette indices in the working buffer, and returns the value the
        // stream's colours-important field must hold.
        int (*Run)(TWorkingPicture&, TColorTable&); // returns colours important
    };
    const TCase cases[] = {
        {TColorDepthMethod::cdFrequencyOfUse,
         [](TWorkingPicture& p, TColorTable& t) {
             // The table and indices this call produces are what the driver's output is compared
             // against; for this method the colours-important field is expected to be 0.
             ReduceByFrequency(p.Width(), p.Height(), p.Bits(), t, 255, 255, 255, 256);
             return 0;
         }},
        {TColorDepthMethod::cdQuantizing,
         [](TWorkingPicture& p, TColorTable& t) { return ReduceByMedianCut(p.Width(), p.Height(), p.Bits(), t); }},
        {TColorDepthMethod::cdTruncate784,
         [](TWorkingPicture& p, TColorTable& t) {
             ReduceToFixed784(p.Width(), p.Height(), p.Bits(), t);
             // For this fixed table the colours-important field must be 224; the next case expects
             // 216.
             return 224;
         }},
        {TColorDepthMethod::cdTruncate666,
         [](TWorkingPicture& p, TColorTable& t) {
             ReduceToFixed666(p.Width(), p.Height(), p.Bits(), t);
             return 216;
         }},
        {TColorDepthMethod::cdTripel,
         [](TWorkingPicture& p, TColorTable& t) {
             ReduceToTripelMosaic(p.Width(), p.Height(), p.Bits(), t);
             return 0;
         }},
        {TColorDepthMethod::cdGrayscale,
         [](TWorkingPicture& p, TColorTable& t) {
             ReduceToGrayscale(p.Width(), p.Height(), p.Bits(), t);
             return 0;
         }},
        {TColorDepthMethod::cdBestQuality,
         [](TWorkingPicture& p, TColorTable& t) { return ReduceToBestQuality(p.Width(), p.Height(), p.Bits(), t); }},
    };
    // Five pixels give 5-byte index rows, padded to 8, the next multiple of 4; this is where the 8
    // * 3 below comes from.
    const auto bitmap = TrueColourBitmap(5, 3, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Method));
        TWorkingPicture expected = WorkingCopy(*bitmap);
        // Value-initialised, so any entry a method leaves unfilled must also be zero in the
        // stream.
        TColorTable table{};
        const int colorsImportant = c.Run(expected, table);

        // The driver gets the original bitmap, not the working copy the method has just changed.
        const auto stream = ReduceBitmapToStream(*bitmap, TPixelFormat::pf8bit, c.Method);
        // The stream must come back rewound to its start, so it can be loaded straight away as
        // below.
        ASSERT_EQ(stream->Position(), 0);
        // 1078 = 14 (file header) + 40 (info header) + 256 * 4 (colour table); after that come 3
        // padded rows of 8 bytes, 24 bytes in all.
        ASSERT_EQ(stream->DataSize(), 1078u + 8 * 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Memory()), 2), "BM");
        EXPECT_EQ(Le32(*stream, 2), 1078u + 8 * 3);
        // The reserved field must be 0, and the pixel offset must point right after the table.
        EXPECT_EQ(Le32(*stream, 6), 0u);
        EXPECT_EQ(Le32(*stream, 10), 1078u);
        EXPECT_EQ(Le32(*stream, 14), 40u);
        EXPECT_EQ(Le32(*stream, 18), 5u);
        // Width 5 and a positive height of 3; a positive height means bottom-up rows, matching the
        // working buffer's order.
        EXPECT_EQ(Le32(*stream, 22), 3u);
        EXPECT_EQ(Le16(*stream, 26), 1);
        EXPECT_EQ(Le16(*stream, 28), 8);
        // Compression must be 0, and the image size is the padded 24 bytes, not 5 * 3.
        EXPECT_EQ(Le32(*stream, 30), 0u);
        EXPECT_EQ(Le32(*stream, 34), 24u);
        // The resolution must be copied from the source bitmap.
        EXPECT_EQ(Le32(*stream, 38), 2835u);
        EXPECT_EQ(Le32(*stream, 42), 1234u);
        // Colours used stays 0 for every method; only colours important differs between them.
        EXPECT_EQ(Le32(*stream, 46), 0u);
        EXPECT_EQ(Le32(*stream, 50), static_cast<std::uint32_t>(colorsImportant));
        for (int i = 0; i < 256; ++i) ASSERT_EQ(TableEntry(*stream, i), table[i]) << i;
        // Row y starts at 1078 + 8 * y. The three padding bytes after each row's 5 indices are not
        // checked.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(stream->Memory()[1078 + 8 * y + x], expected.Index(x, y));

        // The platform's loader reads it back as the same picture.
        TBitmap loaded;
        loaded.LoadFromStream(*stream);
        ASSERT_EQ(loaded.BitsPerPixel(), 8);
        // The loaded bitmap counts rows from the top, so its row y is working row 2 - y.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(loaded.Pixel(x, y), QuadToColor(table[expected.Index(x, 2 - y)]));
    }
}

TEST(ReduceBitmapToStream, WidthOneGivesFourByteRows) {
    const auto bitmap = TrueColourBitmap(1, 4, 2);
    const auto stream = ReduceBitmapToStream(*bitmap, TPixelFormat::pf8bit, TColorDepthMethod::cdGrayscale);
    // A one-pixel row of 1 byte is padded to 4, so 4 rows take 16 bytes; both the image size and
    // the file size must show it.
    EXPECT_EQ(Le32(*stream, 34), 16u);
    EXPECT_EQ(stream->DataSize(), 1078u + 16);
}

TEST(ReduceBitmapToStream, FrequencyCountsTheBottomRowFirst) {
    TBitmap bitmap;
    bitmap.Allocate(2, 2, 24);
    // Row 0 of the bitmap is its top row, so red is on top and blue on the bottom.
    bitmap.SetPixel(0, 0, clRed);
    bitmap.SetPixel(1, 0, clRed);
    bitmap.SetPixel(0, 1, clBlue);
    bitmap.SetPixel(1, 1, clBlue);
    // Red and blue have 2 pixels each. Because counting starts at the bottom row, blue is met
    // first and must get entry 0.
    const auto stream = ReduceBitmapToStream(bitmap, TPixelFormat::pf8bit, TColorDepthMethod::cdFrequencyOfUse);
    EXPECT_EQ(QuadToColor(TableEntry(*stream, 0)), clBlue);
    EXPECT_EQ(QuadToColor(TableEntry(*stream, 1)), clRed);
}

// An 8-bit bitmap with only three palette entries, and 3-pixel rows, so each scan line carries
// padding.
std::unique_ptr<TBitmap> SmallPaletteBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Allocate(3, 2, 8);
    bitmap->SetPalette({TRGBQuad{0, 0, 255, 0}, TRGBQuad{0, 255, 0, 0}, TRGBQuad{255, 0, 0, 0}});
    const std::uint8_t indices[2][3] = {{0, 1, 2}, {2, 2, 1}};
    // Only the 3 index bytes of each row are written; the padding stays as allocated.
    for (int y = 0; y < 2; ++y) std::memcpy(bitmap->ScanLine(y), indices[y], 3);
    return bitmap;
}

TEST(ReduceBitmapToStream, EightBitPictureComesBackUnchanged) {
    const auto bitmap = SmallPaletteBitmap();
    for (auto method :
         {TColorDepthMethod::cdFrequencyOfUse, TColorDepthMethod::cdQuantizing, TColorDepthMethod::cdTruncate784,
          TColorDepthMethod::cdTruncate666, TColorDepthMethod::cdTripel}) {
        SCOPED_TRACE(static_cast<int>(method));
        // For these methods an 8-bit source must pass through: its palette, zeros after the last
        // entry, and its rows unchanged.
        const auto stream = ReduceBitmapToStream(*bitmap, TPixelFormat::pf8bit, method);
        EXPECT_EQ(Le32(*stream, 10), 1078u);
        EXPECT_EQ(TableEntry(*stream, 0), (TRGBQuad{0, 0, 255, 0}));
        EXPECT_EQ(TableEntry(*stream, 2), (TRGBQuad{255, 0, 0, 0}));
        EXPECT_EQ(TableEntry(*stream, 3), TRGBQuad{});
        // The comparison covers ImageSize bytes, padding included, so the rows must be copied byte
        // for byte.
        EXPECT_EQ(std::memcmp(stream->Memory() + 1078, bitmap->Bits(), bitmap->ImageSize()), 0);
    }
}

TEST(ReduceBitmapToStream, EightBitPictureTurnsGrey) {
    const auto bitmap = SmallPaletteBitmap();
    // With grayscale the table must be the full ramp, where entry i is grey level i.
    const auto stream = ReduceBitmapToStream(*bitmap, TPixelFormat::pf8bit, TColorDepthMethod::cdGrayscale);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(TableEntry(*stream, i), (TRGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0}));
    TBitmap loaded;
    loaded.LoadFromStream(*stream);
    // Top row red, green, blue; bottom row blue, blue, green.
    const int greys[2][3] = {{76, 149, 28}, {28, 28, 149}};
    // Because entry i is grey i, each loaded index is the grey level itself.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(loaded.ScanLine(y)[x], greys[y][x]) << x << "," << y;
}

TEST(ReduceBitmapToColorCount, PicksTheTargetFromTheCount) {
    struct TCase {
        int Count, Bits;
        std::uint32_t RowsOffset;
    };
    // The count picks the depth: up to 2 colours gives 1 bit, up to 16 gives 4 bits, up to 256
    // gives 8 bits, and more gives 24 bits. The row offset is 54 plus 4 bytes per table entry,
    // e.g. 54 + 4 * 16 = 118, and 54 alone at 24 bits. Each boundary is tested from both sides.
    const TCase cases[] = {{1, 1, 62},    {2, 1, 62},     {3, 4, 118},   {16, 4, 118},
                           {17, 8, 1078}, {256, 8, 1078}, {257, 24, 54}, {100000, 24, 54}};
    auto bitmap = TrueColourBitmap(7, 3, 3);
    // The source is 32-bit here, not the 24-bit one most tests use.
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Count);
        const auto stream = ReduceBitmapToColorCount(*bitmap, c.Count);
        EXPECT_EQ(Le16(*stream, 28), c.Bits);
        EXPECT_EQ(Le32(*stream, 10), c.RowsOffset);
        // Both the image size and the file size follow from the padded row length times 3 rows,
        // with nothing after the rows.
        EXPECT_EQ(Le32(*stream, 34), DibStride(7, c.Bits) * 3);
        EXPECT_EQ(stream->DataSize(), c.RowsOffset + DibStride(7, c.Bits) * 3);
        TBitmap loaded;
        loaded.LoadFromStream(*stream);
        EXPECT_EQ(loaded.Width(), 7);
        EXPECT_EQ(loaded.Height(), 3);
    }
}

TEST(ReduceBitmapToStream, TrueColourTargetKeepsEveryColour) {
    auto bitmap = TrueColourBitmap(6, 2, 4);
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    // With a 24-bit target every pixel must come back exactly, even though a reducing method is
    // named.
    const auto stream = ReduceBitmapToStream(*bitmap, TPixelFormat::pf24bit, TColorDepthMethod::cdQuantizing);
    TBitmap loaded;
    loaded.LoadFromStream(*stream);
    ASSERT_EQ(loaded.BitsPerPixel(), 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(loaded.Pixel(x, y), bitmap->Pixel(x, y));
}

TEST(ReduceBitmapToStream, OneAndFourBitsTakeTheNearestStandardColour) {
    TBitmap bitmap;
    bitmap.Allocate(4, 1, 24);
    const TColor colours[4] = {RGB(100, 100, 100), RGB(200, 200, 200), RGB(250, 5, 5), RGB(180, 190, 200)};
    for (int x = 0; x < 4; ++x) bitmap.SetPixel(x, 0, colours[x]);

    // At 1 bit the table is black, then white, and each pixel takes whichever is nearer.
    const auto mono = ReduceBitmapToStream(bitmap, TPixelFormat::pf1bit, TColorDepthMethod::cdFrequencyOfUse);
    EXPECT_EQ(TableEntry(*mono, 0), TRGBQuad{});
    EXPECT_EQ(TableEntry(*mono, 1), (TRGBQuad{255, 255, 255, 0}));
    // Four 1-bit pixels fill the top half of the first row byte, with the leftmost pixel in the
    // highest bit.
    EXPECT_EQ(mono->Memory()[62], 0b0101'0000); // black, white, black, white

    // At 4 bits the table must be the standard 16 colours. Each byte holds two pixels with the
    // left one in the high nibble, so 0x78 is entry 7 followed by entry 8.
    const auto sixteen = ReduceBitmapToStream(bitmap, TPixelFormat::pf4bit, TColorDepthMethod::cdGrayscale);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(TableEntry(*sixteen, i), StandardPalette16()[i]) << i;
    EXPECT_EQ(sixteen->Memory()[118], 0x78); // grey, silver
    EXPECT_EQ(sixteen->Memory()[119], 0x98); // red, silver
}

TEST(ReduceBitmapToStream, BitmapWithoutPixelsIsNotValid) {
    TBitmap empty;
    TBitmap noRows;
    // A bitmap that has a width but no rows must fail like one that was never allocated.
    noRows.Allocate(5, 0, 24);
    // Returning normally is reported as a failure. Only EInvalidGraphic is caught, so any other
    // exception also ends the test as failed.
    for (const TBitmap* bitmap : {&empty, &noRows}) {
        try {
            ReduceBitmapToStream(*bitmap, TPixelFormat::pf8bit, TColorDepthMethod::cdQuantizing);
            ADD_FAILURE() << "no failure";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        }
    }
}

TEST(ReduceBitmapToStream, OtherTargetsAreNotImplemented) {
    const auto bitmap = TrueColourBitmap(2, 2, 5);
    // None of these targets may produce a stream; each must raise ENotImplemented with this exact
    // message.
    for (TPixelFormat target : {TPixelFormat::pfDevice, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                                TPixelFormat::pf32bit, TPixelFormat::pfCustom}) {
        try {
            ReduceBitmapToStream(*bitmap, target, TColorDepthMethod::cdFrequencyOfUse);
            ADD_FAILURE() << "no failure for " << static_cast<int>(target);
        } catch (const ENotImplemented& e) {
            EXPECT_STREQ(e.what(), "Function not yet implemented");
        }
    }
}

} // namespace
} // namespace vv::test
