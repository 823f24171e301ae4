#pragma once
// The logical screen as a browser composes it: one colour per pixel, frames
// drawn by their transparent index and clipped to the screen. Coalescing and
// the frame-difference optimisation both play an animation onto it.
#include "codec/GifImage.h"

#include <cstdint>
#include <vector>

namespace vv {

// A pixel where nothing is shown (the screen is transparent there).
inline constexpr std::uint32_t Unshown = 0xFF000000u;
// Rows top to bottom, one colour (or Unshown) per pixel.
using TScreen = std::vector<std::uint32_t>;

// The frame's rectangle clipped to a screen of width x height; may be empty.
TRect ScreenArea(TGIFFrame& frame, int screenWidth, int screenHeight);
// Draws the frame's shown pixels over the screen.
void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen);
// Makes the frame's rectangle transparent (disposal 2).
void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen);

} // namespace vv
