/*
 * Copies a region of a bitmap onto a canvas's target bitmap, scaled by picking the nearest source
 * pixel, and skips pixels of a key colour. Missing destination or source sizes fall back to the
 * bitmap's own size. The bitmap's change handler is detached for the whole copy. Only the part of
 * the destination that lies inside the target is visited.
 */
#include "KeyedDraw.h"

#include <algorithm>
#include <vector>

namespace vv {

void DrawBitmapKeyed(TCanvas& canvas, TRect dest, TBitmap& bitmap, TRect source, TColor key) {
    if (dest.Width() < 1) dest.Right = dest.Left + bitmap.Width();
    if (dest.Height() < 1) dest.Bottom = dest.Top + bitmap.Height();
    if (source.Width() < 1 || source.Height() < 1) source = Rect(0, 0, bitmap.Width(), bitmap.Height());

    TCanvasLock lock(bitmap.Canvas());
    // The bitmap is only read: no change notification may leave it meanwhile.
    TNotifyEvent onChange = std::move(bitmap.OnChange);
    bitmap.OnChange = nullptr;
    struct Restore {
        TBitmap& Bitmap;
        TNotifyEvent& Saved;
        // Runs on every exit, including the early returns below, so the saved handler is always
        // put back.
        ~Restore() { Bitmap.OnChange = std::move(Saved); }
    } restore{bitmap, onChange};

    const bool keyed = key != clNone;
    if (keyed) {
        // clDefault takes the key from the bottom-left pixel; a monochrome bitmap always keys out
        // white.
        if (key == clDefault) key = bitmap.Pixel(0, bitmap.Height() - 1);
        key = bitmap.Monochrome() ? clWhite : ColorToRGB(key);
    }

    TBitmap& target = canvas.Target();
    if (bitmap.Empty() || target.Empty() || dest.IsEmpty() || source.IsEmpty()) return;
    const int left = std::max(dest.Left, 0), right = std::min(dest.Right, target.Width());
    const int top = std::max(dest.Top, 0), bottom = std::min(dest.Bottom, target.Height());
    if (left >= right || top >= bottom) return;

    // Each source column is computed once and reused for every row; the 64-bit product keeps large
    // sizes from overflowing. Example: dest width 200, source width 100, a column 51 past
    // dest.Left samples source.Left + 25.
    std::vector<int> sourceX(static_cast<std::size_t>(right - left));
    for (int x = left; x < right; ++x)
        sourceX[static_cast<std::size_t>(x - left)] =
            source.Left + static_cast<int>(static_cast<long long>(x - dest.Left) * source.Width() / dest.Width());
    for (int y = top; y < bottom; ++y) {
        const int sy =
            source.Top + static_cast<int>(static_cast<long long>(y - dest.Top) * source.Height() / dest.Height());
        for (int x = left; x < right; ++x) {
            const TColor c = bitmap.Pixel(sourceX[static_cast<std::size_t>(x - left)], sy);
            if (c == clNone || (keyed && c == key)) continue; // outside the bitmap, or keyed out
            target.SetPixel(x, y, c);
        }
    }
}

} // namespace vv
