#pragma once
// Stretched drawing of a bitmap with one colour transparent.
#include "platform/core/Bitmap.h"
#include "platform/core/Canvas.h"

namespace vv {

// Stretches the source rectangle of bitmap into dest on the canvas (nearest
// pixel, no blending), leaving the canvas unchanged where the source pixel has
// the key colour. A dest of width or height below 1 takes the bitmap's size,
// a source of width or height below 1 is the whole bitmap. Key clNone draws
// every pixel; key clDefault (0x20000000) stands for the colour of the
// bitmap's bottom-left pixel; a monochrome bitmap is always keyed on white.
void DrawBitmapKeyed(TCanvas& canvas, TRect dest, TBitmap& bitmap, TRect source, TColor key);

} // namespace vv
