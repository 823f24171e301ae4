// The image as a picture: loading with the first frame decoded, size and
// palette queries, the current bitmap and decoding every frame.
#include "GifTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// Builds three frames on a 6x5 screen; the control block is added after the first image, so it
// belongs to the second frame, which the transparency test reads through Frames(1).
Bytes ThreeSmallFrames() {
    return GifBuilder()
        .Screen(6, 5, 2)
        .Image(0, 0, 2, 2, PlainLzw({1, 2, 3, 0}, 2))
        .Control(0x01, 0, 3)
        .Image(1, 1, 3, 1, PlainLzw({3, 3, 1}, 2))
        .Image(0, 0, 1, 4, PlainLzw({2, 2, 2, 2}, 2))
        .Trailer()
        .Data();
}

TEST(ImageLoading, LoadingDecodesOnlyTheFirstFrameAndNotifiesOnce) {
    TGIFImage image;
    int changes = 0;
    image.OnChange = [&](TGraphic&) { ++changes; };
    // Clears the flag first so that the check after loading shows that loading itself set it.
    image.SetPaletteModified(false);
    LoadBytes(image, ThreeSmallFrames());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(image.PaletteModified());
    EXPECT_EQ(image.FrameIndex(), 0);
    EXPECT_NE(image.Frames(0)->DecodedObject(), nullptr);
    EXPECT_EQ(image.Frames(1)->DecodedObject(), nullptr);
    EXPECT_EQ(image.Frames(2)->DecodedObject(), nullptr);
    EXPECT_FALSE(image.Empty());
}

TEST(ImageLoading, WidthAndHeightAreThoseOfTheCurrentFrame) {
    TGIFImage image;
    LoadBytes(image, ThreeSmallFrames());
    EXPECT_EQ(image.ScreenWidth(), 6);
    EXPECT_EQ(image.Width(), 2);
    image.SetFrameIndex(1);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 1);
    // With no current frame (-1), Width reports 0 rather than the size of any frame.
    image.SetFrameIndex(-1);
    EXPECT_EQ(image.Width(), 0);
    // Both setters are called through member pointers; each must throw with that exact message,
    // and reaching ADD_FAILURE means it did not throw.
    for (auto set : {&TGIFImage::SetWidth, &TGIFImage::SetHeight}) {
        try {
            (image.*set)(10);
            ADD_FAILURE() << "size changed";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "Cannot change the Size of a GIF image");
        }
    }
}

TEST(ImageLoading, PaletteTransparencyAndEquality) {
    TGIFImage image, other;
    // An image that has not been loaded has neither a palette nor transparency.
    EXPECT_EQ(image.Palette(), nullptr);
    EXPECT_FALSE(image.Transparent());
    LoadBytes(image, ThreeSmallFrames());
    ASSERT_NE(image.Palette(), nullptr);
    EXPECT_EQ(image.Palette()->size(), 16u);
    EXPECT_TRUE(image.Transparent());
    // Only frame 1 carries the control block, so it is the frame that has a transparent colour.
    EXPECT_EQ(image.Frames(1)->TransparentColor(), RGB(3, 3, 3));
    image.SetTransparent(false);
    EXPECT_FALSE(image.Transparent());

    EXPECT_TRUE(image.Equals(image));
    EXPECT_FALSE(image.Equals(other));
    TBitmap bitmap;
    // Compared with a bitmap rather than another GIF image, Equals gives false.
    EXPECT_FALSE(image.Equals(bitmap));
}

TEST(ImageLoading, CurrentBitmapFallsBackToTheFirstFrame) {
    TGIFImage image;
    LoadBytes(image, ThreeSmallFrames());
    image.SetFrameIndex(2);
    EXPECT_EQ(image.CurrentBitmap().Height(), 4);
    image.SetFrameIndex(-1);
    // When no frame is current, the same bitmap object as frame 0's is returned, not a copy.
    EXPECT_EQ(&image.CurrentBitmap(), &image.Frames(0)->DecodedBitmap());
}

TEST(ImageLoading, DecodeAllDecodesEveryFrame) {
    TGIFImage image;
    LoadBytes(image, ThreeSmallFrames());
    image.DecodeAll();
    EXPECT_EQ(FrameIndices(*image.Frames(1)), (Bytes{3, 3, 1}));
    for (int i = 0; i < 3; ++i) EXPECT_NE(image.Frames(i)->DecodedObject(), nullptr);
    EXPECT_FALSE(image.Damaged());
}

// Frame 0 was decoded at load, so the first psStarting belongs to the next frame; aborting there
// drops it and every frame after it, leaving a count of 1 and moving the index from 2 back to 0.
TEST(ImageLoading, ACancelledDecodeAllDropsTheRemainingFrames) {
    TGIFImage image;
    LoadBytes(image, ThreeSmallFrames());
    image.SetFrameIndex(2);
    int decodes = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psStarting && ++decodes == 1) throw EAbort();
    };
    image.DecodeAll();
    EXPECT_EQ(image.Count(), 1);
    EXPECT_TRUE(image.Damaged());
    EXPECT_EQ(image.FrameIndex(), 0);
}

TEST(ImageLoading, OtherDecodeFailuresPassOnAndLeaveLaterFramesUndecoded) {
    TGIFImage image;
    LoadBytes(image, ThreeSmallFrames());
    // Replaces frame 1's encoded bytes with data that fail to decode.
    const Bytes bad = {2, 9, 1};
    TMemoryStream& encoded = *image.Frames(1)->ItemData()->FEncoded;
    encoded.Clear();
    encoded.WriteBuffer(bad.data(), bad.size());
    // An EReadError, unlike EAbort, is passed on without removing frames; decoding stops there, so
    // frame 2 is never decoded.
    EXPECT_THROW(image.DecodeAll(), EReadError);
    EXPECT_EQ(image.Count(), 3);
    EXPECT_EQ(image.Frames(2)->DecodedObject(), nullptr);
}

TEST(ImageLoading, AFirstFrameThatFailsToDecodeIsRemoved) {
    TGIFImage image;
    int changes = 0;
    image.OnChange = [&](TGraphic&) { ++changes; };
    // The first frame has no colour table at all; the second has a local one.
    const Bytes bytes = GifBuilder()
                            .Screen(1, 1)
                            .Image(0, 0, 1, 1, PlainLzw({1}, 2))
                            .Image(0, 0, 1, 1, PlainLzw({1}, 2), 1)
                            .Trailer()
                            .Data();
    // Loading fails on the first frame; that frame is removed, the frame with the local table
    // stays, and no change is notified.
    EXPECT_THROW(LoadBytes(image, bytes), EInvalidGraphicOperation);
    EXPECT_EQ(image.Count(), 1);
    EXPECT_TRUE(image.Frames(0)->UsesLocalTable());
    EXPECT_EQ(changes, 0);
}

TEST(ImageLoading, DamagedFramesAreReportedByTheImage) {
    TGIFImage image;
    // The data stop after 5 of 9 pixels.
    Bytes bytes = GifBuilder().Screen(3, 3, 2).Image(0, 0, 3, 3, PlainLzw({1, 2, 3, 1, 2}, 2, false)).Trailer().Data();
    LoadBytes(image, bytes);
    EXPECT_TRUE(image.Frames(0)->Damaged());
    EXPECT_TRUE(image.Damaged());
    // The four pixels that the data never reach read as index 0, and the frame is marked Damaged.
    EXPECT_EQ(FrameIndices(*image.Frames(0)), (Bytes{1, 2, 3, 1, 2, 0, 0, 0, 0}));
}

} // namespace
} // namespace vv::test
