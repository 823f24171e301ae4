// Composed frames of generated animations against an independent composition
// written from the GIF rules, for the incremental path (playing in order) and
// the fresh path (jumping to a frame).
#include "ReferenceComposition.h"
#include "player/FrameComposer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vv::test {
namespace {

// Distinct colours everywhere (keyed drawing works on colours, the GIF rules
// on indices: with distinct colours the two agree), none of them white.
std::vector<std::uint32_t> DistinctColors(std::mt19937& random, std::set<std::uint32_t>& used, int count) {
    std::vector<std::uint32_t> colors;
    while (static_cast<int>(colors.size()) < count) {
        const std::uint32_t c = random() & 0xFFFFFF;
        if (c == 0xFFFFFF || !used.insert(c).second) continue;
        colors.push_back(c);
    }
    return colors;
}

TGifPlan RandomAnimation(unsigned seed) {
    std::mt19937 random(seed);
    std::set<std::uint32_t> used;
    TGifPlan plan;
    plan.Width = 12 + static_cast<int>(random() % 9);
    plan.Height = 10 + static_cast<int>(random() % 9);
    plan.GlobalColors = DistinctColors(random, used, 8);
    plan.BackgroundIndex = static_cast<int>(random() % 8);
    const int frames = 6 + static_cast<int>(random() % 6);
    for (int i = 0; i < frames; ++i) {
        TFramePlan frame;
        const bool fullScreen = random() % 4 == 0;
        // Frames may stick out of the screen on the right and at the bottom.
        frame.Left = fullScreen ? 0 : static_cast<int>(random() % plan.Width);
        frame.Top = fullScreen ? 0 : static_cast<int>(random() % plan.Height);
        frame.Width = fullScreen ? plan.Width : 1 + static_cast<int>(random() % 10);
        frame.Height = fullScreen ? plan.Height : 1 + static_cast<int>(random() % 10);
        frame.Disposal = static_cast<int>(random() % 4);
        // A full-screen opaque start frame restored to the previous screen
        // shows the background by design; the GIF rules would show what was
        // before it. Those cases have their own test.
        if (fullScreen && frame.Disposal == 3) frame.Disposal = 1;
        if (random() % 3 == 0) frame.LocalColors = DistinctColors(random, used, 4);
        const int colors = frame.LocalColors.empty() ? 8 : 4;
        if (random() % 2 == 0) frame.TransparentIndex = static_cast<int>(random() % colors);
        frame.Indices.resize(static_cast<std::size_t>(frame.Width) * frame.Height);
        for (auto& index : frame.Indices) index = static_cast<std::uint8_t>(random() % colors);
        plan.Frames.push_back(frame);
    }
    return plan;
}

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
