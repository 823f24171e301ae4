// Decoded bitmaps within a budget: frames past it keep only their compressed
// data and decode again, byte for byte, when drawn or saved; damage is still
// found at open; pictures that are not the decode of their data stay.
#include "GifTestSupport.h"

#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vv::test {
namespace {

constexpr int FrameWidth = 40, FrameHeight = 30, FrameCount = 30;
constexpr std::int64_t FrameBytes = FrameWidth * FrameHeight; // 8-bit rows of 40 bytes

// Frames of one size and 8-bit tables; frame 26 ends early (damaged).
Bytes EvenAnimation() {
    GifBuilder gif;
    gif.Screen(FrameWidth, FrameHeight, 8);
    for (int i = 0; i < FrameCount; ++i) {
        std::vector<std::uint8_t> pixels(FrameBytes);
        for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>(p * 7 + i * 13);
        if (i == 26) pixels.resize(100);
        gif.Image(0, 0, FrameWidth, FrameHeight, PlainLzw(pixels, 8, i != 26));
    }
    return gif.Trailer().Data();
}

Bytes Pixels(const TBitmap& bitmap) {
    return Bytes(bitmap.Bits(), bitmap.Bits() + std::size_t(bitmap.Stride()) * std::size_t(bitmap.Height()));
}

int DecodedFrames(const TGIFImage& image) {
    int decoded = 0;
    for (int i = 0; i < image.Count(); ++i) decoded += image.Frames(i)->DecodedObject() != nullptr;
    return decoded;
}

Bytes Saved(TGIFImage& image) {
    TMemoryStream out;
    image.SaveToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.DataSize());
}

class DecodedBudgetTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { TWorkerPool::SetSharedWorkers(GetParam()); }
    void TearDown() override { TWorkerPool::SetSharedWorkers(0); }
};

TEST_P(DecodedBudgetTest, OpeningChecksEveryFrameAndKeepsOnlyWhatFits) {
    // Room for four frames beside those the workers may hold meanwhile.
    const auto held = std::int64_t(TWorkerPool::Shared().MostPiecesHeld());
    TGIFImage image;
    image.SetDecodedBudget((3 + held) * FrameBytes + 10);
    LoadBytes(image, EvenAnimation());
    image.DecodeAll();
    ASSERT_EQ(image.Count(), FrameCount);
    EXPECT_TRUE(image.Frames(26)->Damaged());
    EXPECT_TRUE(image.Damaged());
    EXPECT_EQ(DecodedFrames(image), 4);
    EXPECT_LE(image.DecodedBytes() + (held - 1) * FrameBytes, image.DecodedBudget());
    // The first frames, which are shown first, are the ones kept.
    for (int i = 0; i < 4; ++i) EXPECT_NE(image.Frames(i)->DecodedObject(), nullptr) << i;
}

TEST_P(DecodedBudgetTest, DroppedFramesDrawAndSaveAsTheyWereByteForByte) {
    const Bytes gif = EvenAnimation();
    TGIFImage whole;
    LoadBytes(whole, gif);
    whole.DecodeAll();
    TGIFImage budgeted;
    budgeted.SetDecodedBudget(2 * FrameBytes);
    LoadBytes(budgeted, gif);
    budgeted.DecodeAll();
    // Forwards, backwards and forwards again: every frame is dropped and decoded again.
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 0; k < FrameCount; ++k) {
            const int i = pass == 1 ? FrameCount - 1 - k : k;
            EXPECT_EQ(Pixels(budgeted.Frames(i)->DecodedBitmap()), Pixels(whole.Frames(i)->DecodedBitmap())) << i;
            EXPECT_LE(DecodedFrames(budgeted), int(TDecodedFrameCache::AlwaysKept));
        }
    EXPECT_TRUE(budgeted.Frames(26)->Damaged());
    EXPECT_EQ(Saved(budgeted), Saved(whole));
    // Saving wrote the compressed data as they are: nothing was decoded for it.
    EXPECT_LE(DecodedFrames(budgeted), int(TDecodedFrameCache::AlwaysKept));
}

TEST_P(DecodedBudgetTest, APictureThatIsNotTheDecodeOfItsDataIsNeverDropped) {
    TGIFImage image;
    image.SetDecodedBudget(FrameBytes);
    LoadBytes(image, EvenAnimation());
    TBitmap picture;
    picture.SetSize(12, 9);
    picture.Canvas().BrushColor = 0x00336699;
    picture.Canvas().FillRect(TRect{0, 0, 12, 9});
    const int added = image.AddFrame(&picture);
    for (int i = 0; i < FrameCount; ++i) image.Frames(i)->DecodedBitmap();
    ASSERT_NE(image.Frames(added)->DecodedObject(), nullptr);
    EXPECT_EQ(image.Frames(added)->DecodedObject()->Width(), 12);
    // Encoded for the save, it is written as drawn.
    const Bytes saved = Saved(image);
    TGIFImage again;
    LoadBytes(again, saved);
    again.SetFrameIndex(added);
    EXPECT_EQ(again.CurrentBitmap().Pixel(5, 5), ColorToRGB(0x00336699));
}

TEST_P(DecodedBudgetTest, ABudgetLetsFramesPastTheWholeImageLimitOpen) {
    // 300 frames declared 2000 x 2000 (4 MB each, 1.2 GB together), with
    // a few pixels of data each.
    GifBuilder gif;
    gif.Screen(2000, 2000, 8);
    for (int i = 0; i < 300; ++i) gif.Image(0, 0, 2000, 2000, PlainLzw({1, 0, 1}, 8, false));
    const Bytes bytes = gif.Trailer().Data();
    TGIFImage unbounded;
    EXPECT_THROW(LoadBytes(unbounded, bytes), EInvalidGraphicOperation);
    TGIFImage bounded;
    bounded.SetDecodedBudget(16 << 20);
    LoadBytes(bounded, bytes);
    EXPECT_EQ(bounded.Count(), 300);
    bounded.DecodeAll();
    EXPECT_LE(bounded.DecodedBytes(), 16 << 20);
    EXPECT_TRUE(bounded.Frames(299)->Damaged());
}

TEST_P(DecodedBudgetTest, ACopyOfABudgetedImageTakesWhatIsLeftAndDecodesWhenAsked) {
    TGIFImage document;
    document.SetDecodedBudget(6 * FrameBytes);
    LoadBytes(document, EvenAnimation());
    for (int i = 0; i < 6; ++i) document.Frames(i)->DecodedBitmap();
    ASSERT_EQ(document.DecodedBytes(), 6 * FrameBytes);
    // A picture given to a frame is copied; bitmaps the data decode to are not.
    TBitmap picture;
    picture.SetSize(5, 4);
    document.InsertFrame(0, std::make_unique<TGIFFrame>(&document));
    document.Frames(0)->Assign(&picture);
    TGIFImage preview;
    preview.Assign(&document);
    EXPECT_EQ(preview.DecodedBudget(), 1); // nothing left: the few most recent only
    EXPECT_EQ(DecodedFrames(preview), 1);
    EXPECT_NE(preview.Frames(0)->DecodedObject(), nullptr);
    for (int i = 1; i <= FrameCount; ++i) {
        EXPECT_EQ(Pixels(preview.Frames(i)->DecodedBitmap()), Pixels(document.Frames(i)->DecodedBitmap())) << i;
        EXPECT_LE(DecodedFrames(preview), 1 + int(TDecodedFrameCache::AlwaysKept));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, DecodedBudgetTest, ::testing::Values(1, 2));

} // namespace
} // namespace vv::test
