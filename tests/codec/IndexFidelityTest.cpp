// What a file names by index stays that index through open, edit and save:
// the transparent entry, the background entry, the version a written block
// needs, and screens declared larger than their frames need.
#include "EncodingFixtures.h"
#include "GifTestSupport.h"
#include "codec/GifImage.h"
#include "platform/core/Canvas.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

using test::Bytes;

const TGIFTriple Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0};

// A 4x1 frame over a table holding black twice, index 1 transparent:
// pixels opaque black, transparent, white, transparent.
Bytes BlackTwiceFile() {
    return test::GifBuilder()
        .Screen(4, 1, 2, 0, {Black, Black, White, Red})
        .Control(0x01, 0, 1)
        .Image(0, 0, 4, 1, test::PlainLzw({0, 1, 2, 1}, 2))
        .Trailer()
        .Data();
}

// The transparent index of frame 0's graphic control block in a file written by us.
int WrittenTransparentIndex(TGIFImage& image) {
    TGIFImage reread;
    test::LoadBytes(reread, test::SavedBytes(image));
    const TExtension* control = FindExtension(reread.Frames(0)->ExtensionList(), ekGraphicControl);
    if (!control || !(control->Packed() & 1)) return -1;
    return control->TransparentIndex();
}

// The frame drawn keyed over a target filled with a marker colour.
std::vector<TColor> DrawnOverMarker(TGIFFrame& frame, int width) {
    constexpr TColor marker = RGB(1, 2, 3);
    TBitmap target;
    target.Allocate(width, 1, 32);
    target.Canvas().BrushColor = marker;
    target.Canvas().FillRect(Rect(0, 0, width, 1));
    frame.Draw(target.Canvas(), Rect(0, 0, width, 1), true);
    std::vector<TColor> pixels;
    for (int x = 0; x < width; ++x) pixels.push_back(target.Pixel(x, 0));
    return pixels;
}

TEST(IndexFidelity, TheTransparentEntryIsTheOneReadNotTheFirstOfItsColour) {
    TGIFImage image;
    test::LoadBytes(image, BlackTwiceFile());
    TGIFFrame& frame = *image.Frames(0);
    EXPECT_EQ(frame.TransparentIndex(), 1);
    EXPECT_EQ(WrittenTransparentIndex(image), 1);
    // Only pixels of index 1 are left out; the opaque black one is drawn.
    EXPECT_EQ(DrawnOverMarker(frame, 4), (std::vector<TColor>{clBlack, RGB(1, 2, 3), clWhite, RGB(1, 2, 3)}));
}

TEST(IndexFidelity, AKeyColourTheUserChangesIsFoundByColour) {
    TGIFImage image;
    test::LoadBytes(image, BlackTwiceFile());
    TGIFFrame& frame = *image.Frames(0);
    frame.SetTransparentColor(clWhite);
    EXPECT_EQ(WrittenTransparentIndex(image), 2);
    // Back to black: the entry read still holds it.
    frame.SetTransparentColor(clBlack);
    EXPECT_EQ(WrittenTransparentIndex(image), 1);
    frame.SetTransparentIndex(0);
    EXPECT_EQ(WrittenTransparentIndex(image), 0);
    frame.SetTransparentColor(clNone);
    EXPECT_EQ(WrittenTransparentIndex(image), -1);
}

TEST(IndexFidelity, GrayingKeepsTheTransparentEntryWhenAnotherTurnsToTheSameGray) {
    // Red and (0, 130, 0) both turn to gray 76; index 1 is transparent.
    const Bytes file = test::GifBuilder()
                           .Screen(4, 1, 2, 0, {Red, TGIFTriple{0, 130, 0}, TGIFTriple{0, 0, 255}, White})
                           .Control(0x01, 0, 1)
                           .Image(0, 0, 4, 1, test::PlainLzw({0, 1, 2, 3}, 2))
                           .Trailer()
                           .Data();
    TGIFImage image;
    test::LoadBytes(image, file);
    image.ConvertToGray(true);
    EXPECT_EQ(image.Frames(0)->TransparentIndex(), 1);
    EXPECT_EQ(WrittenTransparentIndex(image), 1);
    EXPECT_EQ(DrawnOverMarker(*image.Frames(0), 4),
              (std::vector<TColor>{RGB(76, 76, 76), RGB(1, 2, 3), RGB(28, 28, 28), clWhite}));
}

TEST(IndexFidelity, TheBackgroundEntryIsTheOneTheFileNamed) {
    // Black at 0 and 3, the background is entry 3.
    const Bytes file = test::GifBuilder()
                           .Screen(2, 1, 2, 3, {Black, White, Red, Black})
                           .Image(0, 0, 2, 1, test::PlainLzw({1, 2}, 2))
                           .Trailer()
                           .Data();
    TGIFImage image;
    test::LoadBytes(image, file);
    EXPECT_EQ(test::SavedBytes(image)[11], 3);
    image.SetBackgroundColor(clWhite);
    EXPECT_EQ(test::SavedBytes(image)[11], 1);
}

TEST(IndexFidelity, NoBackgroundColourReadsBackAsNone) {
    const Bytes file = test::GifBuilder()
                           .Screen(2, 1, 2, 0, {Black, White, Red, Black})
                           .Image(0, 0, 2, 1, test::PlainLzw({1, 2}, 2))
                           .Trailer()
                           .Data();
    TGIFImage image;
    test::LoadBytes(image, file);
    image.SetBackgroundColor(clNone);
    const Bytes saved = test::SavedBytes(image);
    EXPECT_EQ(saved[11], 4); // past the four entries
    TGIFImage reread;
    test::LoadBytes(reread, saved);
    EXPECT_EQ(reread.BackgroundColor(), clNone);
}

TEST(IndexFidelity, ABackgroundColourTheGlobalTableLacksIsAddedToIt) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(5, 3, 4);
    image.AddFrame(bitmap.get());
    image.SetBackgroundColor(RGB(1, 2, 3));
    const Bytes saved = test::SavedBytes(image);
    EXPECT_EQ(saved[10] & 7, 4); // 32 entries
    EXPECT_EQ(saved[11], 16);
    TGIFImage reread;
    test::LoadBytes(reread, saved);
    EXPECT_EQ(reread.BackgroundColor(), RGB(1, 2, 3));
    // The frame's pixels still show its own colours.
    EXPECT_EQ(test::FrameIndices(*reread.Frames(0)), test::FrameIndices(*image.Frames(0)));
}

TEST(IndexFidelity, A87aFileWrittenWithALoopBlockSays89a) {
    const Bytes frame = test::PlainLzw({1}, 2);
    const Bytes file = test::GifBuilder("GIF87a")
                           .Screen(1, 1, 2)
                           .Application("NETSCAPE2.0", {1, 0, 0})
                           .Image(0, 0, 1, 1, frame)
                           .Image(0, 0, 1, 1, frame)
                           .Trailer()
                           .Data();
    TGIFImage image;
    test::LoadBytes(image, file);
    ASSERT_TRUE(image.Looping());
    const Bytes saved = test::SavedBytes(image);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
}

TEST(IndexFidelity, AScreenDeclaredPastThePixelLimitShrinksToItsFrames) {
    const Bytes file = test::GifBuilder()
                           .Screen(20000, 20000, 1)
                           .Image(3, 4, 10, 10, test::PlainLzw(std::vector<std::uint8_t>(100, 1), 2))
                           .Trailer()
                           .Data();
    TGIFImage image;
    test::LoadBytes(image, file);
    EXPECT_EQ(image.ScreenWidth(), 13);
    EXPECT_EQ(image.ScreenHeight(), 14);
    EXPECT_EQ(test::FrameIndices(*image.Frames(0)), std::vector<std::uint8_t>(100, 1));
}

TEST(IndexFidelity, FramesFarOutKeepTheScreenWithinThePixelLimitSoWhatSavesAlsoOpens) {
    TGIFImage image;
    auto bitmap = test::IndexedBitmap(300, 200, 8);
    image.AddFrame(bitmap.get());
    image.Frames(0)->SetOrigin(TPoint{65000, 65000});
    EXPECT_LE(std::int64_t(image.ScreenWidth()) * image.ScreenHeight(), MaxBitmapPixels);
    TGIFImage reread;
    test::LoadBytes(reread, test::SavedBytes(image));
    EXPECT_EQ(reread.Frames(0)->Origin(), (TPoint{65000, 65000}));
    EXPECT_EQ(test::FrameIndices(*reread.Frames(0)), test::FrameIndices(*image.Frames(0)));
    // A file whose frames reach that far opens with its screen held at the limit.
    const Bytes far = test::GifBuilder()
                          .Screen(2, 2, 1)
                          .Image(60000, 0, 2, 2, test::PlainLzw({1, 1, 1, 1}, 2))
                          .Image(0, 0, 2, 6000, test::PlainLzw(std::vector<std::uint8_t>(12000, 1), 2))
                          .Trailer()
                          .Data();
    TGIFImage opened;
    test::LoadBytes(opened, far);
    ASSERT_EQ(opened.Count(), 2);
    TGIFImage again;
    test::LoadBytes(again, test::SavedBytes(opened));
    EXPECT_LE(std::int64_t(again.ScreenWidth()) * again.ScreenHeight(), MaxBitmapPixels);
}

} // namespace
} // namespace vv
