#pragma once
// Builds small GIF animations in memory with giflib and loads them with our
// reader, so that player tests can describe exactly the frames they need.
#include "codec/GifImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv::test {

struct TFramePlan {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Indices;      // Width * Height palette indices, rows top to bottom
    int Disposal = 0;                       // GIF disposal method 0 to 7
    int TransparentIndex = -1;              // -1: none
    int DelayCs = 0;                        // hundredths of a second
    std::vector<std::uint32_t> LocalColors; // 0xRRGGBB; empty: the global table
};

struct TGifPlan {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> GlobalColors; // 0xRRGGBB, a power of two in count
    int BackgroundIndex = 0;
    std::vector<TFramePlan> Frames;
};

// A frame of one index over its whole rectangle.
TFramePlan SolidFrame(int left, int top, int width, int height, std::uint8_t index, int disposal = 0,
                      int transparentIndex = -1, int delayCs = 0);

// A random animation of 6 to 11 frames on a screen of 12-20 x 10-18: frames
// of every disposal that may stick out of the screen, some with local
// tables, some transparent; distinct colours everywhere, none of them white.
// Full-screen frames are never restored to the previous screen.
TGifPlan RandomAnimation(unsigned seed);

// The GIF stream of the plan, written by giflib.
std::vector<std::uint8_t> BuildGif(const TGifPlan& plan);
// The plan written by giflib and read back by our reader.
std::unique_ptr<TGIFImage> LoadGif(const TGifPlan& plan);
std::unique_ptr<TGIFImage> LoadGifBytes(const std::vector<std::uint8_t>& bytes);

} // namespace vv::test
