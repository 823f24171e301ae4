#pragma once
// The logical screen as a browser composes it: one value per pixel, frames
// drawn by their transparent index and clipped to the screen. Coalescing
// plays an animation onto a screen of colours; the frame-difference
// optimisation onto screens of small numbers that stand for colours.
#include "codec/GifImage.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vv {

// A pixel where nothing is shown (the screen is transparent there).
inline constexpr std::uint32_t Unshown = 0xFF000000u;
// Rows top to bottom, one colour (or Unshown) per pixel.
using TScreen = std::vector<std::uint32_t>;

// How a screen of TPixel stores colours: the value of each colour a frame
// shows, and the value where nothing is shown.
template <class TPixel> struct TScreenValues {
    std::function<TPixel(std::uint32_t colour)> Of;
    TPixel Unshown;
};

// The frame's rectangle clipped to a screen of width x height; may be empty.
TRect ScreenArea(TGIFFrame& frame, int screenWidth, int screenHeight);
// Draws the frame's shown pixels over the screen.
template <class TPixel>
void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, const TScreenValues<TPixel>& values,
               std::vector<TPixel>& screen);
void DrawFrame(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen);
// Makes the frame's rectangle transparent (disposal 2).
template <class TPixel>
void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TPixel unshown, std::vector<TPixel>& screen);
void ClearRect(TGIFFrame& frame, int screenWidth, int screenHeight, TScreen& screen);

} // namespace vv
