#pragma once
// A software canvas that draws into a TBitmap: filling, plain and stretched
// copies, and keyed copies that leave the target where the source has the key.
#include "Graphics.h"

namespace vv {

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : FTarget(target) {}

    TBitmap& Target() { return FTarget; }
    TColor BrushColor = clWhite;

    void FillRect(const TRect& rect);
    void Draw(int x, int y, const TGraphic& picture);
    void StretchDraw(const TRect& rect, const TGraphic& picture);
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

private:
    TBitmap& FTarget;
};

// Nearest-neighbour stretch of the whole of source into rect of target,
// clipped to the target. Where keyed is true, source pixels whose colour is
// key leave the target unchanged.
void StretchBitmap(TBitmap& target, const TRect& rect, const TBitmap& source, bool keyed = false,
                   TColor key = clNone);

} // namespace vv
