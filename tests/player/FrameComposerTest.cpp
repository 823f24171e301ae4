// The disposal rules of the player's composition on small crafted animations,
// checked pixel by pixel, plus frame intervals and the background choice.
#include "player/core/FrameComposer.h"
#include "GifBuilder.h"

#include <gtest/gtest.h>

namespace vv::test {
namespace {

// White is the window colour the composer fills with when no frame of the image is transparent.
constexpr TColor Black = RGB(0, 0, 0), Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255);
constexpr TColor White = RGB(255, 255, 255);
// Index order is black, red, green, blue, matching the TColor constants above, so index 1 shows as
// Red.
const std::vector<std::uint32_t> FourColors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TGifPlan Screen4(std::vector<TFramePlan> frames, int backgroundIndex = 0) {
    return TGifPlan{4, 4, FourColors, backgroundIndex, std::move(frames)};
}

// Composes frame index and reads one pixel of the result; the key colour is thrown away.
TColor Composed(TFrameComposer& composer, TGIFImage& image, int index, int x, int y, bool transparent = true) {
    TColor key = clNone;
    return composer.ComposeFrame(image, index, key, transparent).Pixel(x, y);
}

TEST(FrameComposer, RestorePreviousFrameLeavesNoTraceAndForcesFreshComposition) {
    // Frame 1 paints red over (1,1)-(2,2) and is restored to the previous screen (disposal 3).
    // Frame 2 paints green over (0,0).
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0), SolidFrame(1, 1, 2, 2, 1, 3), SolidFrame(0, 0, 1, 1, 2)}));
    TFrameComposer sequential;
    EXPECT_EQ(Composed(sequential, *image, 0, 1, 1), Black);
    EXPECT_EQ(Composed(sequential, *image, 1, 1, 1), Red);
    // Frame 1 follows frame 0 directly, so it is drawn on top of the existing composition.
    EXPECT_TRUE(sequential.LastWasIncremental());
    EXPECT_EQ(Composed(sequential, *image, 2, 1, 1), Black);
    // Undoing frame 1 needs the screen from before it, so frame 2 is composed from scratch; (1,1)
    // and (2,2) are back to frame 0's black.
    EXPECT_FALSE(sequential.LastWasIncremental());
    EXPECT_EQ(sequential.Composition()->Pixel(0, 0), Green);
    EXPECT_EQ(sequential.Composition()->Pixel(2, 2), Black);
}

TEST(FrameComposer, RestoreBackgroundFillsTheFrameRectangleBeforeTheNextFrame) {
    // No transparency anywhere: the background is the window colour.
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0), SolidFrame(1, 1, 2, 2, 1, 2), SolidFrame(0, 0, 1, 1, 2)}));
    // Frame 2 is reached either after composing frames 0 and 1, which is the incremental path, or
    // straight from a new composer.
    for (bool viaIncremental : {true, false}) {
        SCOPED_TRACE(viaIncremental ? "incremental" : "fresh");
        TFrameComposer composer;
        if (viaIncremental) {
            Composed(composer, *image, 0, 0, 0);
            Composed(composer, *image, 1, 0, 0);
        }
        TColor key = clNone;
        const TBitmap& screen = composer.ComposeFrame(*image, 2, key, true);
        EXPECT_EQ(composer.LastWasIncremental(), viaIncremental);
        EXPECT_EQ(screen.Pixel(0, 0), Green);
        for (int y = 1; y <= 2; ++y)
            for (int x = 1; x <= 2; ++x) EXPECT_EQ(screen.Pixel(x, y), White) << x << "," << y;
        EXPECT_EQ(screen.Pixel(3, 3), Black);
    }
}

// The middle frame covers the screen with index 2. Each case varies its disposal and transparency,
// and states where composition has to begin.
TEST(FrameComposer, StartFrameIsTheLatestFullScreenOpaqueOrClearedFrame) {
    struct Case {
        const char* Name;
        TFramePlan Middle;
        int StartOfShown;  // start frame when composing frame 2
        int StartOfMiddle; // start frame when composing frame 1
    } cases[] = {
        {"opaque full screen", SolidFrame(0, 0, 4, 4, 2, 1), 1, 1},
        {"transparent full screen cleared to background", SolidFrame(0, 0, 4, 4, 2, 2, 2), 1, 0},
        {"transparent full screen kept", SolidFrame(0, 0, 4, 4, 2, 1, 2), 0, 0},
        {"opaque but not full screen", SolidFrame(0, 0, 4, 3, 2, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Frame 0 is red at (0,0) and frame 2 is blue at (3,3); only the middle frame differs
        // between cases.
        auto image = LoadGif(Screen4({SolidFrame(0, 0, 1, 1, 1), c.Middle, SolidFrame(3, 3, 1, 1, 3)}));
        EXPECT_EQ(TFrameComposer::StartFrame(*image, 2), c.StartOfShown);
        EXPECT_EQ(TFrameComposer::StartFrame(*image, 1), c.StartOfMiddle);
        EXPECT_EQ(TFrameComposer::StartFrame(*image, 0), 0);
    }
}

TEST(FrameComposer, FullScreenStartFrameRestoredToPreviousShowsTheBackground) {
    // The full-screen green frame 1 is the start frame for frame 2. Because it is restored to the
    // previous screen (disposal 3), composing frame 2 begins from the background alone.
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 1, 1, 1), SolidFrame(0, 0, 4, 4, 2, 3), SolidFrame(3, 3, 1, 1, 3)}));
    TFrameComposer composer;
    TColor key = clNone;
    const TBitmap& screen = composer.ComposeFrame(*image, 2, key, true);
    EXPECT_EQ(screen.Pixel(0, 0), White); // frame 0 lies before the start frame
    EXPECT_EQ(screen.Pixel(1, 1), White); // the start frame itself is not drawn
    EXPECT_EQ(screen.Pixel(3, 3), Blue);
}

TEST(FrameComposer, ReservedDisposalValuesVanishWhenFreshButStayWhenIncremental) {
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0), SolidFrame(1, 1, 1, 1, 1, 5), SolidFrame(0, 0, 1, 1, 2)}));
    // The reader keeps the out-of-range disposal value 5 as it is.
    ASSERT_EQ(image->Frames(1)->UndrawMethod(), 5);
    TFrameComposer fresh;
    // A fresh composition of frame 2 does not show frame 1's red at (1,1).
    EXPECT_EQ(Composed(fresh, *image, 2, 1, 1), Black);
    TFrameComposer sequential;
    Composed(sequential, *image, 0, 0, 0);
    Composed(sequential, *image, 1, 0, 0);
    // Drawn incrementally, frame 1's red stays, because value 5 removes nothing.
    EXPECT_EQ(Composed(sequential, *image, 2, 1, 1), Red);
    EXPECT_TRUE(sequential.LastWasIncremental());
}

TEST(FrameComposer, TransparentFramesShowWhatLiesBelow) {
    // Full-screen green, kept after display (disposal 1), with transparent index 3.
    TFramePlan holed = SolidFrame(0, 0, 4, 4, 2, 1, 3);
    // Row 1, column 1 of a 4-wide frame is entry 1*4+1.
    holed.Indices[5] = 3; // pixel (1, 1) transparent
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 1), holed}));
    TFrameComposer composer;
    EXPECT_EQ(Composed(composer, *image, 1, 1, 1), Red);
    EXPECT_EQ(composer.Composition()->Pixel(0, 0), Green);
}

TEST(FrameComposer, AKeyColourShownOpaqueElsewhereGivesWayToAFreeOne) {
    // Black twice in the table: index 0 opaque, index 1 transparent.
    TFramePlan frame = SolidFrame(0, 0, 4, 4, 0, 1, 1);
    // Entry 0 is pixel (0,0); every other pixel stays at opaque index 0.
    frame.Indices[0] = 1;
    auto image = LoadGif(TGifPlan{4, 4, {0x000000, 0x000000, 0x00FF00, 0x0000FF}, 0, {frame}});
    TFrameComposer composer;
    TColor key = clNone;
    const TBitmap& screen = composer.ComposeFrame(*image, 0, key, true);
    // If the key were black, the opaque black pixels would turn transparent too.
    EXPECT_NE(key, Black);
    std::vector<std::uint8_t> rgba;
    CompositionToRGBA(screen, rgba);
    EXPECT_EQ(rgba[3], 0);   // (0, 0) transparent
    EXPECT_EQ(rgba[7], 255); // (1, 0) opaque black
    EXPECT_EQ(screen.Pixel(1, 0), Black);
}

TEST(FrameComposer, BackgroundChoiceAndKeyColour) {
    // Frame 0 (the image's current frame) transparent in blue: blue is the key.
    auto keyed = LoadGif(Screen4({SolidFrame(1, 1, 1, 1, 1, 0, 3), SolidFrame(2, 2, 1, 1, 2)}));
    TFrameComposer composer;
    TColor key = clNone;
    const TBitmap& screen = composer.ComposeFrame(*keyed, 0, key, true);
    EXPECT_EQ(key, Blue);
    EXPECT_EQ(screen.Pixel(0, 0), Blue);
    EXPECT_TRUE(screen.Transparent());
    EXPECT_EQ(screen.TransparentColor(), Blue);
    std::vector<std::uint8_t> rgba;
    CompositionToRGBA(screen, rgba);
    EXPECT_EQ(rgba[3], 0);                     // (0, 0) transparent
    // Alpha byte of (1,1) on a 4-wide screen: (1*4+1)*4+3 is 23.
    EXPECT_EQ(rgba[(1 * 4 + 1) * 4 + 3], 255); // (1, 1) the red frame

    // The incremental step keeps the key of the composition.
    key = clNone;
    // Composing the next frame builds on the existing composition, and reports the same key.
    composer.ComposeFrame(*keyed, 1, key, true);
    EXPECT_TRUE(composer.LastWasIncremental());
    EXPECT_EQ(key, Blue);

    // Not transparent: same fill, no key on the bitmap.
    TFrameComposer opaque;
    key = clNone;
    EXPECT_FALSE(opaque.ComposeFrame(*keyed, 0, key, false).Transparent());
    EXPECT_EQ(opaque.Composition()->Pixel(0, 0), Blue);

    // A later frame transparent: the image is transparent, its background colour fills, no key.
    auto background = LoadGif(Screen4({SolidFrame(1, 1, 1, 1, 1), SolidFrame(2, 2, 1, 1, 2, 0, 3)}, 2));
    TFrameComposer second;
    key = clNone;
    // Background index 2 is green in FourColors.
    EXPECT_EQ(second.ComposeFrame(*background, 0, key, true).Pixel(0, 0), Green);
    EXPECT_EQ(key, clNone);
    EXPECT_FALSE(second.Composition()->Transparent());

    // Nothing transparent: the window colour, whatever the background index.
    auto plain = LoadGif(Screen4({SolidFrame(1, 1, 1, 1, 1), SolidFrame(2, 2, 1, 1, 2)}, 2));
    TFrameComposer third;
    // Background index 2 is green, but without transparency the fill is the window colour.
    EXPECT_EQ(Composed(third, *plain, 0, 0, 0), White);
}

TEST(FrameComposer, FramesPartlyOutsideTheScreenAreClipped) {
    // Frame 1 is 3x3 at (2,2), so only (2,2)-(3,3) of it lands on screen, and its disposal 2
    // clears that part. Frame 2 is 2x1 at (3,0), so only (3,0) lands.
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0), SolidFrame(2, 2, 3, 3, 1, 2), SolidFrame(3, 0, 2, 1, 2)}));
    TFrameComposer composer;
    EXPECT_EQ(Composed(composer, *image, 1, 3, 3), Red);
    // The clipped part of frame 1 was cleared to the white window colour.
    EXPECT_EQ(Composed(composer, *image, 2, 3, 3), White);
    EXPECT_EQ(composer.Composition()->Pixel(3, 0), Green);
    EXPECT_EQ(composer.Composition()->Width(), 4);
}

TEST(FrameComposer, IndexAboveTheLastFrameComposesTheLastFrame) {
    auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0), SolidFrame(0, 0, 1, 1, 1)}));
    TFrameComposer composer;
    // Index 7 is above the last frame, so frame 1, red at (0,0), is composed.
    EXPECT_EQ(Composed(composer, *image, 7, 0, 0), Red);
    EXPECT_EQ(composer.CompositionIndex(), 1);
    // After Reset there is no composition, and its index reads -1.
    composer.Reset();
    EXPECT_EQ(composer.Composition(), nullptr);
    EXPECT_EQ(composer.CompositionIndex(), -1);
}

TEST(FrameInterval, DelaysAreKeptBetween50And10000Milliseconds) {
    struct Case {
        int DelayCs;
        unsigned Expected;
    } cases[] = {{0, 50}, {1, 50}, {5, 50}, {7, 70}, {1000, 10000}, {2000, 10000}};
    for (const Case& c : cases) {
        // The second frame makes this an animation; disposal 0 and -1 mean no disposal and no
        // transparent colour.
        auto image = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0, 0, -1, c.DelayCs), SolidFrame(0, 0, 4, 4, 1)}));
        EXPECT_EQ(FrameInterval(*image, 0), c.Expected) << c.DelayCs;
        // An index outside the frames gives 0.
        EXPECT_EQ(FrameInterval(*image, -1), 0u);
        EXPECT_EQ(FrameInterval(*image, 2), 0u);
    }
    auto single = LoadGif(Screen4({SolidFrame(0, 0, 4, 4, 0, 0, -1, 100)}));
    // A single frame gives 0 whatever its delay.
    EXPECT_EQ(FrameInterval(*single, 0), 0u);
}

} // namespace
} // namespace vv::test
