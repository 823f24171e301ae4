// The frame-difference optimisation against giflib: the input and the
// optimised file are both read by giflib and played by the independent
// composition of the GIF rules; every frame must show the same pixels.
#include "GifBuilder.h"
#include "GiflibOracle.h"
#include "OptimizeInputs.h"
#include "ReferenceComposition.h"

#include "codec/AnimationOptimizer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace vv::test {
namespace {

std::vector<std::uint32_t> ColoursOf(const std::vector<GiflibColor>& colours) {
    std::vector<std::uint32_t> out;
    for (const GiflibColor& c : colours)
        out.push_back(std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue);
    return out;
}

// The plan of a GIF stream as giflib reads it.
TGifPlan GiflibPlan(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    const std::optional<GiflibImage> read = ReadWithGiflib(bytes, &error);
    if (!read) {
        ADD_FAILURE() << "giflib cannot read the stream: " << error;
        return {};
    }
    TGifPlan plan{read->ScreenWidth, read->ScreenHeight, ColoursOf(read->GlobalColors), read->BackgroundIndex, {}};
    for (const GiflibFrame& f : read->Frames)
        plan.Frames.push_back(TFramePlan{f.Left, f.Top, f.Width, f.Height, f.Indices, f.Disposal, f.TransparentIndex,
                                         f.DelayHundredths, ColoursOf(f.LocalColors)});
    return plan;
}

// What a browser shows for each frame (transparent where nothing is drawn)
// with its delay; consecutive identical pictures count once, delays summed.
struct TShownFrame {
    std::vector<TColor> Screen;
    int DelayCs = 0;
};
std::vector<TShownFrame> Played(const TGifPlan& plan) {
    std::vector<TShownFrame> shown;
    PlayReference(plan, clNone, [&](int index, const std::vector<TColor>& screen) {
        const int delay = plan.Frames[static_cast<std::size_t>(index)].DelayCs;
        if (!shown.empty() && shown.back().Screen == screen)
            shown.back().DelayCs += delay;
        else
            shown.push_back({screen, delay});
        return true;
    });
    return shown;
}

// The stream after load, optimise (level 0: none) and save.
std::vector<std::uint8_t> Saved(const std::vector<std::uint8_t>& input, int level) {
    auto image = LoadGifBytes(input);
    if (level > 0) image->Optimize(level);
    TMemoryStream saved;
    image->SaveToStream(saved);
    return std::vector<std::uint8_t>(saved.Memory(), saved.Memory() + saved.DataSize());
}

// Fails unless the optimised stream plays exactly as the input on the
// input's screen; returns its plan.
TGifPlan ExpectSamePictures(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& output) {
    const TGifPlan before = GiflibPlan(input), after = GiflibPlan(output);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    const std::vector<TShownFrame> expected = Played(before), played = Played(after);
    EXPECT_EQ(after.Frames.size(), expected.size()) << "identical frames merge, no others";
    EXPECT_EQ(played.size(), expected.size());
    for (std::size_t i = 0; i < std::min(played.size(), expected.size()); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        std::size_t differing = 0;
        for (std::size_t p = 0; p < expected[i].Screen.size(); ++p)
            differing += p >= played[i].Screen.size() || played[i].Screen[p] != expected[i].Screen[p];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(played[i].DelayCs, expected[i].DelayCs);
    }
    return after;
}

TEST(AnimationOptimizer, RandomAnimationsShowTheSamePicturesAtEveryLevel) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::vector<std::uint8_t> input = BuildGif(RandomAnimation(seed));
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " level " + std::to_string(level));
            // Taken whatever their size (Optimize keeps the smaller).
            auto image = LoadGifBytes(input);
            std::optional<TOptimizedAnimation> optimized =
                OptimizeFrames(*image, static_cast<TOptimizeLevel>(level), nullptr);
            ASSERT_TRUE(optimized);
            image->TakeOptimizedFrames(*optimized);
            TMemoryStream saved;
            image->SaveToStream(saved);
            ExpectSamePictures(input, std::vector<std::uint8_t>(saved.Memory(), saved.Memory() + saved.DataSize()));
            if (HasFailure()) return;
        }
        // Optimize keeps what is smaller.
        EXPECT_LE(Saved(input, 3).size(), Saved(input, 0).size()) << "seed " << seed;
    }
}

// The optimised frames of the input at the level, taken whatever their size, saved.
std::vector<std::uint8_t> TakenAndSaved(const std::vector<std::uint8_t>& input, TOptimizeLevel level) {
    auto image = LoadGifBytes(input);
    std::optional<TOptimizedAnimation> optimized = OptimizeFrames(*image, level, nullptr);
    EXPECT_TRUE(optimized);
    if (!optimized) return {};
    image->TakeOptimizedFrames(*optimized);
    TMemoryStream saved;
    image->SaveToStream(saved);
    return std::vector<std::uint8_t>(saved.Memory(), saved.Memory() + saved.DataSize());
}

// Frames of 16 x 16 pixels that show every one of 256 colours of their own
// table, with random disposals: at random places (partly off the screen),
// some transparent, or opaque over the whole screen (so that no rectangle
// to draw mixes the colours of two frames, which no table could hold).
TGifPlan ManyColourAnimation(int frames, bool wholeScreen, unsigned seed) {
    std::mt19937 random(seed);
    TGifPlan plan{wholeScreen ? 16 : 24, wholeScreen ? 16 : 20, {0x000000, 0x808080}, 0, {}};
    std::uint32_t nextColour = 1;
    for (int f = 0; f < frames; ++f) {
        TFramePlan frame;
        frame.Left = wholeScreen ? 0 : static_cast<int>(random() % 20);
        frame.Top = wholeScreen ? 0 : static_cast<int>(random() % 16);
        frame.Width = frame.Height = 16;
        frame.Disposal = f == 0 || wholeScreen ? 1 + static_cast<int>(random() % 2) : static_cast<int>(random() % 4);
        if (!wholeScreen && random() % 3 == 0) frame.TransparentIndex = static_cast<int>(random() % 256);
        for (int i = 0; i < 256; ++i) frame.LocalColors.push_back(nextColour++);
        frame.Indices.resize(256);
        std::iota(frame.Indices.begin(), frame.Indices.end(), std::uint8_t{0});
        std::shuffle(frame.Indices.begin(), frame.Indices.end(), random);
        plan.Frames.push_back(frame);
    }
    return plan;
}

TEST(AnimationOptimizer, AnimationsOfMoreColoursThanAByteNumbersShowTheSamePictures) {
    // The screens hold a number per colour shown: two bytes of them past
    // 255 colours, four past 65535.
    const struct {
        int Frames;
        bool WholeScreen;
        const char* Numbers;
    } cases[] = {{3, false, "768 colours"}, {260, true, "66,560 colours"}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> input = BuildGif(ManyColourAnimation(c.Frames, c.WholeScreen, 7));
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(std::string(c.Numbers) + " level " + std::to_string(level));
            ExpectSamePictures(input, TakenAndSaved(input, static_cast<TOptimizeLevel>(level)));
            if (HasFailure()) return;
        }
    }
}

TEST(AnimationOptimizer, OptimisedFramesShowTheirNewPictures) {
    // The optimised frames are decoded only once the pictures they replace
    // are gone: each picture is what its new data give.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<std::uint8_t> input = BuildGif(RandomAnimation(seed));
        auto image = LoadGifBytes(input);
        std::optional<TOptimizedAnimation> optimized = OptimizeFrames(*image, TOptimizeLevel::Thorough, nullptr);
        ASSERT_TRUE(optimized);
        image->TakeOptimizedFrames(*optimized);
        TMemoryStream saved;
        image->SaveToStream(saved);
        const std::optional<GiflibImage> read =
            ReadWithGiflib(std::vector<std::uint8_t>(saved.Memory(), saved.Memory() + saved.DataSize()), nullptr);
        ASSERT_TRUE(read);
        ASSERT_EQ(static_cast<int>(read->Frames.size()), image->Count());
        for (int i = 0; i < image->Count(); ++i) {
            const GiflibFrame& expected = read->Frames[static_cast<std::size_t>(i)];
            const std::vector<GiflibColor>& table =
                expected.LocalColors.empty() ? read->GlobalColors : expected.LocalColors;
            const TBitmap& picture = image->Frames(i)->DecodedBitmap();
            ASSERT_EQ(picture.Width(), expected.Width) << "frame " << i;
            ASSERT_EQ(picture.Height(), expected.Height) << "frame " << i;
            int differing = 0;
            for (int y = 0; y < expected.Height; ++y)
                for (int x = 0; x < expected.Width; ++x) {
                    const GiflibColor& colour =
                        table[expected.Indices[static_cast<std::size_t>(y * expected.Width + x)]];
                    differing += picture.Pixel(x, y) != RGB(colour.Red, colour.Green, colour.Blue);
                }
            EXPECT_EQ(differing, 0) << "frame " << i;
        }
    }
}

TEST(AnimationOptimizer, BenchmarkInputsShowTheSamePicturesInFewerBytes) {
    struct TCase {
        bench::WholeFrameAnimation (*Make)();
        double MostOfInput; // the optimised size at most this share of the input
    };
    const TCase cases[] = {
        {&bench::ScreenRecording, 0.2},
        {&bench::WalkingSprite, 0.5},
        {&bench::PhotoSlideshow, 1.0},
    };
    for (const TCase& c : cases) {
        const bench::WholeFrameAnimation input = c.Make();
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(input.Name + " level " + std::to_string(level));
            const std::vector<std::uint8_t> output = Saved(input.Gif, level);
            ExpectSamePictures(input.Gif, output);
            EXPECT_LE(static_cast<double>(output.size()), c.MostOfInput * static_cast<double>(input.Gif.size()));
        }
    }
}

TEST(AnimationOptimizer, FramesKeepOnlyWhatChanges) {
    const bench::WholeFrameAnimation input = bench::ScreenRecording();
    const TGifPlan optimized = GiflibPlan(Saved(input.Gif, 3));
    // Frames 20 to 22 are the same picture: they merge.
    ASSERT_EQ(optimized.Frames.size(), input.Frames.size() - 2);
    const int screen = input.Width * input.Height;
    EXPECT_EQ(optimized.Frames[0].Width * optimized.Frames[0].Height, screen);
    int later = 0;
    for (std::size_t i = 1; i < optimized.Frames.size(); ++i) {
        const TFramePlan& frame = optimized.Frames[i];
        EXPECT_LT(frame.Width * frame.Height, screen) << "frame " << i;
        later += frame.Width * frame.Height;
        // A frame of few colours over the global table takes short codes.
        EXPECT_TRUE(frame.LocalColors.empty()) << "frame " << i;
    }
    EXPECT_LT(later, static_cast<int>(optimized.Frames.size() - 1) * screen / 4);
}

TEST(AnimationOptimizer, ACancelLeavesTheImageAsItWas) {
    const std::vector<std::uint8_t> input = BuildGif(RandomAnimation(5));
    auto image = LoadGifBytes(input);
    TMemoryStream before;
    image->SaveToStream(before);
    int reports = 0;
    image->OnProgress = [&](TGraphic&, TProgressStage stage, std::uint8_t, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning && ++reports == 3) throw EAbort();
    };
    EXPECT_THROW(image->Optimize(3), EAbort);
    image->OnProgress = nullptr;
    TMemoryStream after;
    image->SaveToStream(after);
    ASSERT_EQ(after.DataSize(), before.DataSize());
    EXPECT_EQ(0, std::memcmp(after.Memory(), before.Memory(), before.DataSize()));
}

} // namespace
} // namespace vv::test
