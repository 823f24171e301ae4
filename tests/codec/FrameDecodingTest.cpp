// A frame's decoded bitmap and the BMP file image of a decoded frame.
#include "GifTestSupport.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// Asking for the bitmap creates it even when there is no data: the result is empty and
// DecodedObject is no longer null.
TEST(FrameDecoding, AFrameWithoutDataHasAnEmptyBitmap) {
    TGIFImage image;
    TGIFFrame frame(&image);
    EXPECT_TRUE(frame.DecodedBitmap().Empty());
    EXPECT_NE(frame.DecodedObject(), nullptr);
    EXPECT_EQ(frame.Width(), 0);
    EXPECT_EQ(frame.Height(), 0);
}

TEST(FrameDecoding, AFourColourFrameBecomesAFourBitBmpWithGrayFill) {
    TGIFImage image;
    // Rows: 0 1 2 / 3 2 1, local table of 4 colours (255-i, i, 255-i).
    LoadBytes(image, GifBuilder().Screen(3, 2).Image(0, 0, 3, 2, PlainLzw({0, 1, 2, 3, 2, 1}, 2), 2).Trailer().Data());
    TMemoryStream stream;
    image.Frames(0)->DecodeToDIBStream(stream);
    // The size is 54 bytes of file and info headers, plus 16 palette entries of 4 bytes, plus 2
    // rows of 3 four-bit pixels, each row padded from 2 to 4 bytes: 54 + 64 + 8 = 126.
    ASSERT_EQ(stream.DataSize(), 54u + 64u + 8u);
    const std::uint8_t* b = stream.Memory();
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(ReadLE32(b + 2), 54u + 64u + 8u);
    EXPECT_EQ(ReadLE32(b + 6), 0u);
    // Pixel data starts after the headers and palette, at byte 118.
    EXPECT_EQ(ReadLE32(b + 10), 54u + 64u);
    EXPECT_EQ(ReadLE32(b + 14), 40u);
    // Width 3 and a positive height of 2; a positive height makes the rows bottom-up.
    EXPECT_EQ(ReadLE32(b + 18), 3u);
    EXPECT_EQ(ReadLE32(b + 22), 2u);
    EXPECT_EQ(ReadLE16(b + 26), 1);
    // One plane, 4 bits per pixel, no compression and 8 bytes of pixel data.
    EXPECT_EQ(ReadLE16(b + 28), 4);
    EXPECT_EQ(ReadLE32(b + 30), 0u);
    EXPECT_EQ(ReadLE32(b + 34), 8u);
    for (int i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
    // (blue, green, red, 0) for the 4 colours, then all-128 entries.
    EXPECT_EQ(Bytes(b + 54, b + 58), (Bytes{255, 0, 255, 0}));
    EXPECT_EQ(Bytes(b + 58, b + 62), (Bytes{254, 1, 254, 0}));
    // Palette entries 4 to 15 fill bytes 70 to 117.
    for (int i = 54 + 16; i < 54 + 64; ++i) EXPECT_EQ(b[i], 128) << i;
    // Bottom-up rows of 4 bytes: row 1 first.
    EXPECT_EQ(Bytes(b + 118, b + 126), (Bytes{0x32, 0x10, 0, 0, 0x01, 0x20, 0, 0}));
    // The stream is left rewound to its start for whoever reads it.
    EXPECT_EQ(stream.Position(), 0);

    // The bitmap holds the same rows and palette.
    TBitmap& bitmap = image.Frames(0)->DecodedBitmap();
    EXPECT_EQ(bitmap.BitsPerPixel(), 4);
    EXPECT_EQ(Bytes(bitmap.Bits(), bitmap.Bits() + bitmap.ImageSize()), Bytes(b + 118, b + 126));
    ASSERT_EQ(bitmap.PaletteEntries().size(), 16u);
    EXPECT_EQ(bitmap.PaletteEntries()[1], (TRGBQuad{254, 1, 254, 0}));
    EXPECT_EQ(bitmap.PaletteEntries()[15], (TRGBQuad{128, 128, 128, 0}));
    EXPECT_EQ(bitmap.Pixel(1, 0), RGB(254, 1, 254));
}

// A 2-colour table gives 1 bit, tables of up to 16 colours give 4, and larger ones give 8.
// std::max keeps the LZW code size at least 2.
TEST(FrameDecoding, DepthFollowsTheColourTableSize) {
    const struct { int tableBits, dibBits; } cases[] = {{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}};
    for (const auto& c : cases) {
        TGIFImage image;
        LoadBytes(image, GifBuilder()
                             .Screen(2, 1, c.tableBits)
                             .Image(0, 0, 2, 1, PlainLzw({1, 0}, std::max(2, c.tableBits)))
                             .Trailer()
                             .Data());
        EXPECT_EQ(image.Frames(0)->DecodedBitmap().BitsPerPixel(), c.dibBits) << c.tableBits;
        // The depth changes only the storage: the indices read back are the same at every depth.
        EXPECT_EQ(FrameIndices(*image.Frames(0)), (Bytes{1, 0}));
    }
}

TEST(FrameDecoding, ABlackAndWhiteTableGivesAMonochromeBitmap) {
    TGIFImage image;
    LoadBytes(image, GifBuilder()
                         .Screen(1, 1, 1, 0, {{0, 0, 0}, {255, 255, 255}})
                         .Image(0, 0, 1, 1, PlainLzw({1}, 2))
                         .Trailer()
                         .Data());
    EXPECT_TRUE(image.Frames(0)->DecodedBitmap().Monochrome());
}

// There is no table on the screen and none on the image, so loading throws with this message.
TEST(FrameDecoding, AFrameWithoutAnyColourTableIsRefused) {
    TGIFImage image;
    const Bytes bytes = GifBuilder().Screen(1, 1).Image(0, 0, 1, 1, PlainLzw({1}, 2)).Trailer().Data();
    try {
        LoadBytes(image, bytes);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "Wrong number of colors; must be a power of 2");
    }
}

TEST(FrameDecoding, AFailedDecodeLeavesAnEmptyBitmapAndIsRetried) {
    TGIFImage image;
    const Bytes bytes = GifBuilder().Screen(4, 1, 2).Image(0, 0, 4, 1, PlainLzw({1, 2, 3, 1}, 2)).Trailer().Data();
    { LoadBytes(image, bytes); }
    TGIFFrame& frame = *image.Frames(0);
    // Damage the data: a sub-block that declares more bytes than it has.
    TMemoryStream& encoded = *frame.ItemData()->FEncoded;
    const Bytes good(encoded.Memory(), encoded.Memory() + encoded.DataSize());
    encoded.Clear();
    const Bytes bad = {2, 9, 0x0C};
    encoded.WriteBuffer(bad.data(), bad.size());
    frame.DecodedBitmap(); // decoded at load; an empty bitmap forces a new decode
    TBitmap blank;
    // Emptying the bitmap makes the next call decode again, this time from the damaged data.
    frame.DecodedBitmap().Assign(&blank);
    EXPECT_THROW(frame.DecodedBitmap(), EReadError);
    ASSERT_NE(frame.DecodedObject(), nullptr);
    // A failed decode leaves an empty bitmap rather than a null one, so the next request tries
    // again.
    EXPECT_TRUE(frame.DecodedObject()->Empty());
    encoded.Clear();
    encoded.WriteBuffer(good.data(), good.size());
    // With the good data restored, decoding again gives the original indices.
    EXPECT_EQ(FrameIndices(frame), (Bytes{1, 2, 3, 1}));
}

} // namespace
} // namespace vv::test
