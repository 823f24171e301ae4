// Composed frames of generated animations against an independent composition
// written from the GIF rules, for the incremental path (playing in order) and
// the fresh path (jumping to a frame).
#include "ReferenceComposition.h"
#include "player/core/FrameComposer.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// The background the player's rules choose when the image's current (first)
// frame is not transparent: the background colour of a transparent image,
// else the window colour.
TColor ExpectedBackground(const TGifPlan& plan) {
    for (const TFramePlan& frame : plan.Frames)
        if (frame.TransparentIndex >= 0) {
            const std::uint32_t c = plan.GlobalColors[static_cast<std::size_t>(plan.BackgroundIndex)];
            return RGB(std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c));
        }
    return RGB(255, 255, 255);
}

TEST(ReferenceComposition, GeneratedAnimationsMatchTheGifRulesFrameByFrame) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const TGifPlan plan = RandomAnimation(seed);
        auto image = LoadGif(plan);
        ASSERT_EQ(image->Count(), static_cast<int>(plan.Frames.size()));
        const TColor background = ExpectedBackground(plan);
        TFrameComposer sequential;
        const bool keyed = plan.Frames[0].TransparentIndex >= 0;
        for (int index = 0; index < image->Count(); ++index) {
            SCOPED_TRACE("frame " + std::to_string(index));
            // A keyed screen is filled with its key: the transparent colour,
            // or another one where some frame shows that colour opaquely.
            TColor key = clNone;
            const std::vector<TColor> composed = ScreenOf(sequential.ComposeFrame(*image, index, key, true));
            ASSERT_EQ(key != clNone, keyed);
            const std::vector<TColor> expected = ReferenceScreen(plan, index, keyed ? key : background);
            ASSERT_EQ(composed, expected);
            TFrameComposer fresh;
            TColor freshKey = clNone;
            ASSERT_EQ(ScreenOf(fresh.ComposeFrame(*image, index, freshKey, true)), expected);
            EXPECT_EQ(freshKey, key);
        }
    }
}

} // namespace
} // namespace vv::test
