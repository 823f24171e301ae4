// Decoding and encoding every frame on the worker pool: the same bitmaps,
// data, damage and progress, in the same order, as one thread gives, and a
// cancel that keeps the same frames.
#include "GifTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vv::test {
namespace {

// Frames of every table depth and several sizes, some interlaced, one whose
// data end before its last row (damaged once decoded).
Bytes MixedAnimation() {
    GifBuilder gif;
    gif.Screen(64, 48, 8);
    for (int i = 0; i < 40; ++i) {
        // Bits runs 1 to 8, so each table depth appears five times. For i = 23: bits 8, width 9 +
        // 161 % 50 = 20, height 5 + 115 % 40 = 40, which gives 800 pixels.
        const int bits = 1 + i % 8;
        const int width = 9 + (i * 7) % 50, height = 5 + (i * 5) % 40;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
        for (std::size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = static_cast<std::uint8_t>((p * 31 + p / 7 + static_cast<std::size_t>(i)) % (1u << bits));
        // Frame 23 keeps only a third of its pixels (800 to 266).
        if (i == 23) pixels.resize(pixels.size() / 3);
        gif.Control(0x04, static_cast<std::uint16_t>(i), 0);
        // The LZW minimum code size is at least 2 even for 1-bit frames. Positions vary with i % 5
        // and i % 3, and every fourth frame starting at i = 1 is interlaced.
        gif.Image(i % 5, i % 3, width, height, PlainLzw(pixels, std::max(2, bits), i != 23), bits, i % 4 == 1);
    }
    return gif.Trailer().Data();
}

// Everything two decodes are compared on; each vector is in frame order.
struct Decoded {
    std::vector<std::string> Reports; // stage, percent and message of every progress notification
    std::vector<Bytes> Rows;          // every frame's bitmap bytes with its palette
    std::vector<bool> Damaged;
    bool ImageDamaged = false;
};

Bytes BitmapBytes(const TBitmap& bitmap) {
    // Copying Stride times Height bytes includes row padding, so differences in padding count too.
    // Blue, green and red of each palette entry follow, so palettes are compared as well.
    Bytes bytes(bitmap.Bits(), bitmap.Bits() + std::size_t(bitmap.Stride()) * std::size_t(bitmap.Height()));
    if (const TPaletteEntries* palette = bitmap.Palette())
        for (const TRGBQuad& entry : *palette) bytes.insert(bytes.end(), {entry.Blue, entry.Green, entry.Red});
    return bytes;
}

// Decodes every frame with threads workers; cancelAt: the frame whose first
// progress notification cancels (-1: none).
Decoded DecodeWith(int threads, const Bytes& gif, int cancelAt = -1) {
    TWorkerPool::SetSharedWorkers(threads);
    TGIFImage image;
    LoadBytes(image, gif);
    Decoded result;
    int started = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string& message) {
        result.Reports.push_back(std::to_string(int(stage)) + "/" + std::to_string(percent) + "/" + message);
        // started counts starting notifications and is compared before its increment, so cancelAt
        // 17 throws at the 18th start. Frame 0 is already decoded, so that start belongs to frame
        // 18, and frames 0 to 17 are kept.
        if (stage == TProgressStage::psStarting && started++ == cancelAt) throw EAbort();
    };
    image.DecodeAll();
    // After a cancel, the test expects Count() to be only the kept frames, since every frame read
    // here must have a decoded bitmap.
    for (int i = 0; i < image.Count(); ++i) {
        result.Rows.push_back(BitmapBytes(*image.Frames(i)->DecodedObject()));
        result.Damaged.push_back(image.Frames(i)->Damaged());
    }
    result.ImageDamaged = image.Damaged();
    return result;
}

class ParallelCodingTest : public ::testing::TestWithParam<int> {
protected:
    // Puts the shared setting back to 0, so later tests don't inherit this worker count.
    void TearDown() override { TWorkerPool::SetSharedWorkers(0); }
};

TEST_P(ParallelCodingTest, GivesTheBitmapsDamageAndProgressOfOneThread) {
    const Bytes gif = MixedAnimation();
    const Decoded alone = DecodeWith(1, gif);
    ASSERT_EQ(alone.Rows.size(), 40u);
    ASSERT_TRUE(alone.Damaged[23]);
    // At least three notifications for each of the 39 frames decoded after loading.
    ASSERT_GE(alone.Reports.size(), 3u * 39);
    const Decoded shared = DecodeWith(GetParam(), gif);
    EXPECT_EQ(shared.Reports, alone.Reports);
    EXPECT_EQ(shared.Rows, alone.Rows);
    EXPECT_EQ(shared.Damaged, alone.Damaged);
    // One damaged frame, 23, is expected to mark the whole image damaged.
    EXPECT_TRUE(shared.ImageDamaged);
}

TEST_P(ParallelCodingTest, ACancelKeepsTheFramesBeforeTheCancelledOne) {
    const Bytes gif = MixedAnimation();
    const Decoded alone = DecodeWith(1, gif, 17);
    // Frame 0 was decoded on loading and reports nothing.
    ASSERT_EQ(alone.Rows.size(), 18u);
    const Decoded shared = DecodeWith(GetParam(), gif, 17);
    EXPECT_EQ(shared.Rows, alone.Rows);
    EXPECT_EQ(shared.Reports, alone.Reports);
    EXPECT_TRUE(shared.ImageDamaged);
}

TEST_P(ParallelCodingTest, AFailingFrameFailsAtItsPlaceWithTheFramesBeforeDecoded) {
    const Bytes gif = MixedAnimation();
    // With damaged data refused, frame 23 throws EReadError. The flag is restored right after the
    // call, before any check.
    AcceptDamagedData = false;
    TWorkerPool::SetSharedWorkers(GetParam());
    TGIFImage image;
    LoadBytes(image, gif);
    std::vector<int> starts;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psStarting) starts.push_back(0);
    };
    EXPECT_THROW(image.DecodeAll(), EReadError);
    AcceptDamagedData = true;
    // Frames 1 to 23 started, including the failing one.
    EXPECT_EQ(starts.size(), 23u); // frames 1 to 23
    for (int i = 0; i < 23; ++i) EXPECT_FALSE(image.Frames(i)->DecodedObject()->Empty()) << i;
    // Frame 23 itself is not checked. Frames after it must never have received a decoded object.
    for (int i = 24; i < image.Count(); ++i) EXPECT_EQ(image.Frames(i)->DecodedObject(), nullptr) << i;
}

// Pictures of 24 bits (reduced, one with a transparent colour) and of 8 bits
// of several sizes, encoded into one image; the saved stream and the
// progress.
std::pair<Bytes, std::vector<std::string>> EncodeWith(int threads) {
    TWorkerPool::SetSharedWorkers(threads);
    TGIFImage image;
    for (int i = 0; i < 24; ++i) {
        TBitmap picture;
        // Every third picture is 8-bit, the rest 24-bit.
        picture.SetPixelFormat(i % 3 == 0 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
        picture.SetSize(20 + i * 3, 12 + i);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                picture.SetPixel(x, y,
                                 static_cast<TColor>(((x * 37 + i) & 0xFF) | ((y * 11) & 0xFF) << 8 | (i * 9) << 16));
        if (i == 5) {
            // The transparent colour is the top-left pixel's.
            picture.SetTransparentColor(picture.Pixel(0, 0));
            picture.SetTransparent(true);
        }
        image.AddFrame(&picture);
    }
    std::vector<std::string> reports;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t percent, bool, const TRect&,
                           const std::string& message) {
        reports.push_back(std::to_string(int(stage)) + "/" + std::to_string(percent) + "/" + message);
    };
    image.EncodeAll();
    // Cleared so that saving adds nothing to reports.
    image.OnProgress = nullptr;
    TMemoryStream out;
    image.SaveToStream(out);
    return {Bytes(out.Memory(), out.Memory() + out.DataSize()), reports};
}

TEST_P(ParallelCodingTest, EncodingGivesTheDataAndProgressOfOneThread) {
    const auto alone = EncodeWith(1);
    // At least two notifications per frame.
    ASSERT_GE(alone.second.size(), 2u * 24);
    const auto shared = EncodeWith(GetParam());
    EXPECT_EQ(shared.second, alone.second);
    EXPECT_EQ(shared.first, alone.first);
}

TEST_P(ParallelCodingTest, ACancelledEncodeLeavesTheFramesAfterItUnencoded) {
    TWorkerPool::SetSharedWorkers(GetParam());
    TGIFImage image;
    for (int i = 0; i < 12; ++i) {
        TBitmap picture;
        picture.SetPixelFormat(TPixelFormat::pf24bit);
        picture.SetSize(30, 30);
        picture.SetPixel(i, i, 0x00FF00FF);
        image.AddFrame(&picture);
    }
    int started = 0;
    image.OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        // Throws at the 8th start, so frames 0 to 6 stay encoded. Unlike the decode, the EAbort is
        // expected to leave EncodeAll.
        if (stage == TProgressStage::psStarting && started++ == 7) throw EAbort();
    };
    EXPECT_THROW(image.EncodeAll(), EAbort);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image.Frames(i)->ItemData()->IsEncoded(), i < 7) << i;
}

// Every test runs once with 2 workers and once with 4.
INSTANTIATE_TEST_SUITE_P(Workers, ParallelCodingTest, ::testing::Values(2, 4));

} // namespace
} // namespace vv::test
