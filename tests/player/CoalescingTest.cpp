// Coalescing against the independent composition of the GIF rules: every
// frame becomes the whole screen as a browser shows it, transparent where
// nothing is shown, and the coalesced file plays the same.
#include "GifBuilder.h"
#include "ReferenceComposition.h"

#include "platform/core/Streams.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// The browser's screen while frame shown is displayed: transparent (clNone) where nothing is drawn.
std::vector<TColor> BrowserScreen(const TGifPlan& plan, int shown) { return ReferenceScreen(plan, shown, clNone); }

int IndexAt(const TBitmap& bitmap, int x, int y) {
    const int bits = bitmap.BitsPerPixel(), perByte = 8 / bits;
    return (bitmap.ScanLine(y)[x / perByte] >> (bits * (perByte - 1 - x % perByte))) & ((1 << bits) - 1);
}

// The plan of an image as our reader holds it (indices, tables, disposal, key).
TGifPlan PlanOf(TGIFImage& image) {
    TGifPlan plan{image.ScreenWidth(), image.ScreenHeight(), {}, 0, {}};
    auto colors = [](const TGIFColorMap& map) {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < map.Count; ++i) {
            const TGIFTriple& e = map.Entries[static_cast<std::size_t>(i)];
            out.push_back(std::uint32_t(e.Red) << 16 | std::uint32_t(e.Green) << 8 | e.Blue);
        }
        return out;
    };
    for (int i = 0; i < image.Count(); ++i) {
        TGIFFrame& frame = *image.Frames(i);
        const TBitmap& bitmap = frame.DecodedBitmap();
        TFramePlan f;
        f.Left = frame.Origin().X;
        f.Top = frame.Origin().Y;
        f.Width = bitmap.Width();
        f.Height = bitmap.Height();
        f.Disposal = frame.UndrawMethod();
        f.TransparentIndex = frame.TransparentIndex();
        f.DelayCs = frame.Delay() / 10;
        f.LocalColors = colors(frame.ItemData()->FColors);
        for (int y = 0; y < f.Height; ++y)
            for (int x = 0; x < f.Width; ++x) f.Indices.push_back(static_cast<std::uint8_t>(IndexAt(bitmap, x, y)));
        plan.Frames.push_back(f);
    }
    return plan;
}

TEST(Coalescing, EveryFrameBecomesTheWholeScreenAsShownAndPlaysTheSame) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const TGifPlan plan = RandomAnimation(seed);
        auto image = LoadGif(plan);
        ASSERT_TRUE(image->NeedsCoalescing());
        image->Coalesce();
        EXPECT_FALSE(image->NeedsCoalescing());
        // Saved and read again, as the editor and the companion do.
        TMemoryStream saved;
        image->SaveToStream(saved);
        auto reread = LoadGifBytes(std::vector<std::uint8_t>(saved.Memory(), saved.Memory() + saved.DataSize()));
        ASSERT_EQ(reread->Count(), static_cast<int>(plan.Frames.size()));
        const TGifPlan coalesced = PlanOf(*reread);
        for (int i = 0; i < reread->Count(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const TFramePlan& frame = coalesced.Frames[static_cast<std::size_t>(i)];
            EXPECT_EQ(frame.Left, 0);
            EXPECT_EQ(frame.Top, 0);
            EXPECT_EQ(frame.Width, plan.Width);
            EXPECT_EQ(frame.Height, plan.Height);
            EXPECT_EQ(frame.DelayCs, plan.Frames[static_cast<std::size_t>(i)].DelayCs);
            const std::vector<TColor> expected = BrowserScreen(plan, i);
            // The frame alone is the screen...
            TGifPlan alone = coalesced;
            alone.Frames = {frame};
            ASSERT_EQ(BrowserScreen(alone, 0), expected);
            // ... and so is the coalesced animation played up to it, also
            // with the frame before it deleted.
            ASSERT_EQ(BrowserScreen(coalesced, i), expected);
            if (i >= 2) {
                TGifPlan deleted = coalesced;
                deleted.Frames.erase(deleted.Frames.begin() + (i - 1));
                ASSERT_EQ(BrowserScreen(deleted, i - 1), expected);
            }
        }
    }
}

TEST(Coalescing, WhichAnimationsNeedIt) {
    auto image =
        LoadGif(TGifPlan{2, 2, {0x000000, 0xFF0000}, 0, {SolidFrame(0, 0, 2, 2, 0), SolidFrame(0, 0, 2, 2, 1, 1)}});
    EXPECT_FALSE(image->NeedsCoalescing());
    auto partial =
        LoadGif(TGifPlan{2, 2, {0x000000, 0xFF0000}, 0, {SolidFrame(0, 0, 2, 2, 0), SolidFrame(1, 1, 1, 1, 1)}});
    EXPECT_TRUE(partial->NeedsCoalescing());
    // Whole transparent frames depend on the frame before unless every frame is cleared.
    auto overKept = LoadGif(
        TGifPlan{2, 2, {0x000000, 0xFF0000}, 0, {SolidFrame(0, 0, 2, 2, 0, 1), SolidFrame(0, 0, 2, 2, 1, 2, 0)}});
    EXPECT_TRUE(overKept->NeedsCoalescing());
    auto allCleared = LoadGif(
        TGifPlan{2, 2, {0x000000, 0xFF0000}, 0, {SolidFrame(0, 0, 2, 2, 0, 2), SolidFrame(0, 0, 2, 2, 1, 2, 0)}});
    EXPECT_FALSE(allCleared->NeedsCoalescing());
}

} // namespace
} // namespace vv::test
