#pragma once
// Unoptimised animations for the frame-difference optimisation, written by
// giflib: every frame is the whole screen over one global table, as a
// screen recorder or a simple exporter writes them. The benchmark measures
// on them and the exactness tests play them.
#include <cstdint>
#include <string>
#include <vector>

namespace vv::bench {

struct WholeFrameAnimation {
    std::string Name;
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Colours;            // 0xRRGGBB, a power of two in count
    std::vector<std::vector<std::uint8_t>> Frames; // Width * Height indices each, rows top to bottom
    int DelayCs = 10;
    std::vector<std::uint8_t> Gif; // the frames as giflib writes them
};

// 30 frames of 800 x 600 of a desktop program: text, a moving cursor, text
// being typed, a selection moving, a few frames without change.
WholeFrameAnimation ScreenRecording();
// 24 frames of 320 x 240: a figure walking over a scenery and a spinning coin.
WholeFrameAnimation WalkingSprite();
// 6 frames of 480 x 360 photo-like pictures, all different.
WholeFrameAnimation PhotoSlideshow();

} // namespace vv::bench
