/*
 * Checks how frames turn pictures into GIF data. A picture goes into an image through AddFrame and
 * is encoded by EncodeAll, SaveToStream or EncodeDIBStream. The result is judged by the frame's
 * item data (table, colour bits, dimensions, compressed bytes) and by reading the saved bytes back
 * with this codec or with giflib. Further tests cover graying, transparent keys, frames copied
 * within and across images, a save cancelled from the progress handler, and inputs that must be
 * refused. Each test builds its own image, so none relies on another's state.
 */
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "GiflibOracle.h"
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

// A picture that refuses to be copied into a bitmap and paints only its
// top-left 2 x 2 pixels red, like a transparent icon.
class UncopyablePicture : public TGraphic {
public:
    const char* ClassName() const override { return "UncopyablePicture"; }
    bool Empty() const override { return false; }
    int Width() const override { return 4; }
    int Height() const override { return 3; }
    // Resizing is ignored, so the size always stays 4 x 3.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool Transparent() const override { return true; }
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    // Only the top-left 2 x 2 pixels of the target rectangle are painted; the rest of the canvas
    // keeps whatever was there before.
    void Draw(TCanvas& canvas, const TRect& rect) const override {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) canvas.SetPixel(rect.Left + x, rect.Top + y, clRed);
    }
};

// At each depth the frame must store the picture's palette entry for entry, plus its size and
// depth, and the screen takes the picture's size.
TEST(FrameEncoding, IndexedPicturesKeepTheirPaletteAndIndices) {
    for (int bits : {1, 4, 8}) {
        TGIFImage image;
        auto bitmap = test::IndexedBitmap(37, 11, bits);
        TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
        image.EncodeAll();
        const TGIFItem& item = *frame->ItemData();
        // The first compressed byte is the LZW minimum code size. It is never below 2, so a 1-bit
        // picture writes 2.
        EXPECT_EQ(test::EncodedBytes(*frame)[0], bits == 1 ? 2 : bits) << bits;
        EXPECT_EQ(item.FColors.Count, 1 << bits);
        EXPECT_EQ(item.FColorBits, bits);
        for (int i = 0; i < item.FColors.Count; ++i)
            ASSERT_EQ(TripleToColor(item.FColors.Entries[std::size_t(i)]),
                      QuadToColor(bitmap->PaletteEntries()[std::size_t(i)]));
        EXPECT_EQ(item.FDimensions, (TPoint{37, 11}));
        EXPECT_EQ(image.ScreenWidth(), 37);
        EXPECT_EQ(image.ScreenHeight(), 11);

        // Decoding the data again gives the picture's indices.
        TGIFImage reread;
        // Saving and reading back checks the indices through the whole file, not just the stored
        // item.
        test::LoadBytes(reread, test::SavedBytes(image));
        const std::vector<std::uint8_t> indices = test::FrameIndices(*reread.Frames(0));
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(indices[std::size_t(y * 37 + x)], test::IndexAt(*bitmap, x, y)) << bits << " bits";
    }
}

// An indexed bitmap is encoded in place; its BMP file image, handed in as a
// stream, must give the very same frame and file.
TEST(FrameEncoding, BitmapsEncodeAsTheirBmpImagesDo) {
    struct Case {
        const char* name;
        int width, bits;
        std::size_t paletteEntries; // 0: as allocated
    };
    const Case cases[] = {
        {"1 bit, 1 wide", 1, 1, 0},        {"1 bit, padded rows", 37, 1, 0},
        {"4 bits, padded rows", 37, 4, 0}, {"8 bits, padded rows", 37, 8, 0},
        {"8 bits, 32 wide", 32, 8, 0},     {"8 bits, palette shorter than the depth", 13, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = test::IndexedBitmap(c.width, 7, c.bits);
        // With only 3 entries on an 8-bit picture, both routes must write the shortened palette
        // the same way.
        if (c.paletteEntries > 0) bitmap->PaletteEntries().resize(c.paletteEntries);
        bitmap->PaletteEntries()[0].Reserved = 9; // not a colour: neither route keeps it

        TGIFImage direct;
        // This route encodes from the bitmap itself when EncodeAll runs.
        TGIFFrame* fromBitmap = direct.Frames(direct.AddFrame(bitmap.get()));
        direct.EncodeAll();

        TGIFImage viaStream;
        TGIFFrame* fromStream = viaStream.Frames(viaStream.AddFrame(bitmap.get()));
        TMemoryStream dib;
        bitmap->SaveToStream(dib);
        // This route encodes from the BMP file image of the same bitmap.
        fromStream->EncodeDIBStream(dib);

        // Both routes must give the same compressed bytes, table, depth and size, and the same
        // saved file.
        EXPECT_EQ(test::EncodedBytes(*fromBitmap), test::EncodedBytes(*fromStream));
        const TGIFItem& a = *fromBitmap->ItemData();
        const TGIFItem& b = *fromStream->ItemData();
        ASSERT_EQ(a.FColors.Count, b.FColors.Count);
        for (int i = 0; i < a.FColors.Count; ++i)
            ASSERT_EQ(a.FColors.Entries[std::size_t(i)], b.FColors.Entries[std::size_t(i)]) << i;
        EXPECT_EQ(a.FColorBits, b.FColorBits);
        EXPECT_EQ(a.FDimensions, b.FDimensions);
        EXPECT_EQ(test::SavedBytes(direct), test::SavedBytes(viaStream));
    }
}

// A ramp with far more than 256 colours must come out with a full 256-entry table and code size 8,
// and must not be grayed.
TEST(FrameEncoding, TrueColourPicturesAreReducedTo256Colours) {
    TGIFImage image;
    auto bitmap = test::RgbBitmap(64, 48);
    TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
    image.EncodeAll();
    EXPECT_EQ(test::EncodedBytes(*frame)[0], 8);
    EXPECT_EQ(frame->ItemData()->FColors.Count, 256);
    EXPECT_FALSE(frame->Grayed());
    // The refresh of EncodeAll shows the reduced picture.
    EXPECT_EQ(frame->DecodedBitmap().BitsPerPixel(), 8);
    EXPECT_EQ(frame->DecodedBitmap().Width(), 64);
}

// The seed shifts only the pixels, so both pictures have the same palette. Even so, only the first
// frame's table becomes global, and the second frame writes its own.
TEST(FrameEncoding, FirstEncodedFrameSuppliesTheGlobalTable) {
    TGIFImage image;
    auto first = test::IndexedBitmap(8, 8, 4);
    auto second = test::IndexedBitmap(8, 8, 4, 3);
    image.AddFrame(first.get());
    image.AddFrame(second.get());
    image.EncodeAll();
    EXPECT_FALSE(image.Frames(0)->UsesLocalTable());
    EXPECT_TRUE(image.Frames(1)->UsesLocalTable());
    EXPECT_EQ(image.GlobalData()->FGlobalColors.Count, 16);

    // Reading the file with giflib confirms the same layout: a 16-colour global table, no local
    // table on frame 0, and 16 local colours on frame 1.
    auto read = test::ReadWithGiflib(test::SavedBytes(image));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GlobalColors.size(), 16u);
    EXPECT_TRUE(read->Frames[0].LocalColors.empty());
    EXPECT_EQ(read->Frames[1].LocalColors.size(), 16u);
}

// This graphic paints only its 2 x 2 corner, so the rest of the 4 x 3 bitmap shows fuchsia, which
// the frame takes as its transparent colour. Pixel (1, 1) is inside the corner; (3, 2) and (2, 0)
// are outside it.
TEST(FrameEncoding, UncopyablePictureIsDrawnOverFuchsia) {
    TGIFImage image;
    UncopyablePicture picture;
    TGIFFrame* frame = image.Frames(image.AddFrame(&picture));
    EXPECT_EQ(frame->TransparentColor(), clFuchsia);
    TBitmap& bitmap = frame->DecodedBitmap();
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
    EXPECT_EQ(bitmap.Pixel(3, 2), clFuchsia);
    EXPECT_EQ(bitmap.Pixel(2, 0), clFuchsia);
}

TEST(FrameEncoding, TransparentBitmapPassesItsColourOn) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(6, 6, 8);
    // The key is the colour of palette entry 4.
    const TColor key = QuadToColor(bitmap->PaletteEntries()[4]);
    bitmap->SetTransparentColor(key);
    bitmap->SetTransparent(true);
    TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
    EXPECT_EQ(frame->TransparentColor(), key);

    // ... and gets it back when copied to a bitmap.
    TBitmap copy;
    frame->AssignTo(&copy);
    EXPECT_TRUE(copy.Transparent());
    EXPECT_EQ(copy.TransparentColor(), key);
    EXPECT_EQ(copy.Width(), 6);

    // Written, the key becomes the transparent index 4.
    auto read = test::ReadWithGiflib(test::SavedBytes(image));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Frames[0].TransparentIndex, 4);
}

// Assign shares the item data between frames. A copy into another image gets a local table, while
// a copy within the source image keeps using the global table.
TEST(FrameEncoding, CopiedFramesShareDataAndGetALocalTableAcrossImages) {
    TGIFImage source;
    auto bitmap = test::IndexedBitmap(5, 5, 4);
    TGIFFrame* original = source.Frames(source.AddFrame(bitmap.get()));
    original->SetDelay(70);
    original->SetFrameComment(TStrings{"hello"});
    source.EncodeAll();
    ASSERT_FALSE(original->UsesLocalTable());

    TGIFImage other;
    other.AddFrame(bitmap.get());
    TGIFFrame* copy = other.Frames(0);
    copy->Assign(original);
    // The pointers are equal, so the compressed data is shared, not copied.
    EXPECT_EQ(copy->ItemData(), original->ItemData());
    EXPECT_TRUE(copy->UsesLocalTable());
    EXPECT_EQ(copy->Delay(), 70);
    ASSERT_NE(copy->FindFrameComment(), nullptr);
    EXPECT_EQ(*copy->FindFrameComment(), TStrings{"hello"});

    source.AddFrame(bitmap.get());
    TGIFFrame* sameImageCopy = source.Frames(1);
    sameImageCopy->Assign(original);
    EXPECT_FALSE(sameImageCopy->UsesLocalTable());
}

// Runs once with a key that is a table colour (entry 5) and once with one that is not, RGB(1, 2,
// 3).
TEST(FrameEncoding, GrayingEncodedFrameGraysTheTableAndFindsTheKey) {
    for (bool keyInTable : {true, false}) {
        TGIFImage image;
        auto bitmap = test::IndexedBitmap(9, 4, 4);
        TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
        image.EncodeAll();
        const TGIFTriple entry5 = frame->ItemData()->FColors.Entries[5];
        frame->SetTransparentColor(keyInTable ? TripleToColor(entry5) : RGB(1, 2, 3));
        const std::vector<std::uint8_t> before = test::EncodedBytes(*frame);

        // Graying an encoded frame changes only the table: the compressed indices stay the same,
        // and every entry becomes a gray.
        frame->ConvertToGray(true);
        EXPECT_TRUE(frame->Grayed());
        EXPECT_EQ(test::EncodedBytes(*frame), before); // indices kept
        for (int i = 0; i < 16; ++i) {
            const TGIFTriple& e = frame->ItemData()->FColors.Entries[std::size_t(i)];
            ASSERT_TRUE(e.Red == e.Green && e.Green == e.Blue);
        }
        // A key found in the table follows its entry to the gray; a key not found becomes clNone.
        EXPECT_EQ(frame->TransparentColor(), keyInTable ? LumaGray(TripleToColor(entry5)) : clNone);
        EXPECT_EQ(frame->DecodedBitmap().Pixel(0, 0), LumaGray(QuadToColor(bitmap->PaletteEntries()[0])));

        // A second time does nothing, even to a table that is colourful again.
        frame->ItemData()->FColors.Entries[0] = TGIFTriple{200, 10, 10};
        frame->ConvertToGray(true);
        EXPECT_EQ(frame->ItemData()->FColors.Entries[0], (TGIFTriple{200, 10, 10}));
    }
}

// A frame still holding its true-colour picture gets an 8-bit gray picture in its place. The
// argument decides whether it is encoded straight away, and the key turns gray either way.
TEST(FrameEncoding, GrayingBuiltFrameReplacesThePicture) {
    for (bool encode : {true, false}) {
        TGIFImage image;
        auto bitmap = test::RgbBitmap(10, 10);
        TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
        frame->SetTransparentColor(RGB(200, 100, 50));
        frame->ConvertToGray(encode);
        EXPECT_TRUE(frame->Grayed());
        EXPECT_EQ(frame->TransparentColor(), LumaGray(RGB(200, 100, 50)));
        EXPECT_EQ(frame->ItemData()->IsEncoded(), encode);
        const TBitmap& gray = frame->DecodedBitmap();
        EXPECT_EQ(gray.BitsPerPixel(), 8);
        const TColor c = gray.Pixel(7, 3);
        EXPECT_EQ(GetRValue(c), GetGValue(c));
        EXPECT_EQ(GetGValue(c), GetBValue(c));
    }
}

TEST(FrameEncoding, CancelledEncodingResetsTheFrameAndWritesNothing) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(20, 20, 8);
    TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
    frame->SetDelay(500);
    image.OnProgress = [](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                          const std::string&) {
        // The handler aborts once encoding reports 50 percent or more.
        if (stage == TProgressStage::psRunning && percent >= 50) throw EAbort();
    };
    TMemoryStream stream;
    EXPECT_THROW(image.SaveToStream(stream), EAbort);
    // Nothing reaches the stream, the frame is back to unencoded, and its delay of 500 is reset to
    // 0, while the picture is kept.
    EXPECT_EQ(stream.DataSize(), 0u);
    EXPECT_FALSE(frame->ItemData()->IsEncoded());
    EXPECT_EQ(frame->Delay(), 0);
    EXPECT_EQ(frame->DecodedBitmap().Width(), 20); // the picture stays

    // Without the handler, the same frame saves normally.
    image.OnProgress = nullptr;
    image.SaveToStream(stream);
    EXPECT_TRUE(frame->ItemData()->IsEncoded());
}

TEST(FrameEncoding, RefusesWhatCannotBeEncoded) {
    TGIFImage image;
    image.AddFrame(test::IndexedBitmap(4, 4, 8).get());
    TGIFFrame* frame = image.Frames(0);

    struct Case {
        const char* name;
        std::function<void(TMemoryStream&)> spoil;
        const char* message;
    };
    // Byte 28 of a BMP file image holds the bit count, so the first case claims 24 bits. Cutting
    // one byte leaves the last row short, and 40 bytes is less than the 54 bytes of headers. Byte
    // 20 is the third byte of the little-endian width at offset 18, so setting it to 1 adds 65536,
    // giving 4 + 65536 = 65540.
    const Case cases[] = {
        {"24 bits", [](TMemoryStream& s) { s.Memory()[28] = 24; }, "GIF image encoding error"},
        {"rows cut short", [](TMemoryStream& s) { s.SetSize(s.Size() - 1); }, "GIF image encoding error"},
        {"header only", [](TMemoryStream& s) { s.SetSize(40); }, "GIF image encoding error"},
        {"wider than GIF allows", [](TMemoryStream& s) { s.Memory()[20] = 1; },
         "GIF frame of 65540 x 4 pixels is too large"},
    };
    for (const Case& c : cases) {
        TMemoryStream dib;
        test::IndexedBitmap(4, 4, 8)->SaveToStream(dib);
        c.spoil(dib);
        try {
            frame->EncodeDIBStream(dib);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }

    // A frame with neither a picture nor data refuses to encode.
    TGIFFrame bare(&image);
    try {
        bare.EncodeFromBitmap();
        ADD_FAILURE() << "a frame without a picture was encoded";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "No GIF Data to write");
    }
}

// The 4 x 1 picture is stretched over 8 x 2, so each source pixel covers two target columns: x 5
// shows index 2, the key, and x 7 shows index 3.
TEST(FrameEncoding, KeyedDrawLeavesTheCanvasUnderTheKeyColour) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(4, 1, 8); // indices 0, 1, 2, 3
    TGIFFrame* frame = image.Frames(image.AddFrame(bitmap.get()));
    frame->SetTransparentColor(QuadToColor(bitmap->PaletteEntries()[2]));

    for (bool transparent : {true, false}) {
        TBitmap target;
        target.Allocate(8, 2, 24);
        target.Canvas().BrushColor = clBlue;
        target.Canvas().FillRect(Rect(0, 0, 8, 2));
        frame->Draw(target.Canvas(), Rect(0, 0, 8, 2), transparent);
        EXPECT_EQ(target.Pixel(0, 0), QuadToColor(bitmap->PaletteEntries()[0]));
        // When drawn transparent, the key's pixels keep the blue fill; otherwise the key colour is
        // painted.
        EXPECT_EQ(target.Pixel(5, 1), transparent ? clBlue : QuadToColor(bitmap->PaletteEntries()[2]));
        EXPECT_EQ(target.Pixel(7, 1), QuadToColor(bitmap->PaletteEntries()[3]));
    }
}

} // namespace
} // namespace vv
