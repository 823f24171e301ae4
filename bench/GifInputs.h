#pragma once
// Deterministic benchmark inputs, written by giflib's encoder: the decode
// and encode benchmarks measure on the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace vv::bench {

// The palette indices of one frame, rows top to bottom.
struct BenchFrame {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Indices;
};

struct BenchInput {
    std::string Name;
    int ScreenWidth = 0, ScreenHeight = 0;
    int ColorBits = 8;              // of the global table every frame uses
    std::vector<BenchFrame> Frames; // indices below 1 << ColorBits
    std::vector<std::uint8_t> Gif;  // the frames as giflib writes them
    std::int64_t Pixels() const;
    // The bits per pixel of the frames' bitmaps: 1, 4 or 8.
    int BitmapBits() const;
};

// (a) 100 frames of 640 x 480 with noisy 256-colour content.
const BenchInput& NoisyAnimation();
// (b) one large photo-like 8-bit frame (3000 x 2000).
const BenchInput& PhotoFrame();
// (c) 100 frames of 800 x 600 screencast-like content: large flat areas,
// small changing parts.
const BenchInput& ScreencastAnimation();
// 50 frames of 640 x 480 with a 32-colour table: dithered gradients and
// moving shapes, as a cartoon or a reduced video gives.
const BenchInput& ThirtyTwoColourAnimation();
// A 1600 x 1200 two-colour picture dithered by error diffusion.
const BenchInput& DitheredTwoColourFrame();
// A 1600 x 1200 two-colour page of text.
const BenchInput& TextTwoColourFrame();
// A 1920 x 1080 photo-like frame with a 16-colour table.
const BenchInput& SixteenColourPhotoFrame();

// (d) 200 frames on a 640 x 480 screen for the player: a full-screen first
// frame, then 200 x 150 sprites moving over it with index 0 transparent,
// cycling through leave, restore background and (every tenth frame) restore
// previous; every fiftieth frame is full screen again. Every frame has a
// 20 ms delay, which plays at the player's 50 ms minimum.
inline constexpr int ScreenWidth = 640, ScreenHeight = 480, FrameCount = 200, SpriteDelayCs = 2;
const std::vector<std::uint8_t>& SpriteAnimation();

} // namespace vv::bench
