#pragma once
// A software canvas that draws into a TBitmap: filling, plain and stretched
// copies, and keyed copies that leave the target where the source has the key.
#include "Graphics.h"

#include <atomic>
#include <mutex>

namespace vv {

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : FTarget(target) {}

    TBitmap& Target() { return FTarget; }
    TColor BrushColor = clWhite;

    void FillRect(const TRect& rect);
    void Draw(int x, int y, const TGraphic& picture);
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // A recursive lock for drawing into the target from several threads.
    void Lock();
    void Unlock();
    int LockCount() const { return FLockCount; }

private:
    TBitmap& FTarget;
    std::recursive_mutex FLock;
    std::atomic<int> FLockCount{0};
};

// Holds a canvas's lock for a scope.
class TCanvasLock {
public:
    explicit TCanvasLock(TCanvas& canvas) : FCanvas(canvas) { FCanvas.Lock(); }
    ~TCanvasLock() { FCanvas.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    TCanvas& FCanvas;
};

// Once switched on (it cannot be switched off), drawing a bitmap that is not
// empty holds that bitmap's canvas lock, so that threads drawing the same
// bitmap take turns.
void SetLockedBitmapDraw();
bool LockedBitmapDraw();

// Nearest-neighbour stretch of the whole of source into rect of target,
// clipped to the target. Where keyed is true, source pixels whose colour is
// key leave the target unchanged.
void StretchBitmap(TBitmap& target, const TRect& rect, const TBitmap& source, bool keyed = false, TColor key = clNone);
// The same for the part of source in part; where the part reaches beyond the
// source, the target is left unchanged.
void StretchBitmapPart(TBitmap& target, const TRect& rect, const TBitmap& source, const TRect& part, bool keyed,
                       TColor key);
// The whole of a source of 1, 4 or 8 bits, leaving the target unchanged
// where the source pixel is palette index keyIndex (-1: none is).
void StretchBitmapKeyIndex(TBitmap& target, const TRect& rect, const TBitmap& source, int keyIndex);

} // namespace vv
