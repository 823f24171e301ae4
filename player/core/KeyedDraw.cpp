/*
 * Draws a bitmap stretched with one colour transparent. It fills in default rectangles, holds the
 * bitmap's canvas lock and detaches its change handler while drawing. It then resolves the key
 * colour and hands everything to StretchBitmapPart.
 */
#include "KeyedDraw.h"

#include "platform/core/ScopeExit.h"

namespace vv {

void DrawBitmapKeyed(TCanvas& canvas, TRect dest, TBitmap& bitmap, TRect source, TColor key) {
    if (dest.Width() < 1) dest.Right = dest.Left + bitmap.Width();
    if (dest.Height() < 1) dest.Bottom = dest.Top + bitmap.Height();
    if (source.Width() < 1 || source.Height() < 1) source = Rect(0, 0, bitmap.Width(), bitmap.Height());

    TCanvasLock lock(bitmap.Canvas());
    // The bitmap is only read: no change notification may leave it meanwhile.
    TNotifyEvent onChange = std::move(bitmap.OnChange);
    bitmap.OnChange = nullptr;
    const TScopeExit restore([&] { bitmap.OnChange = std::move(onChange); });

    const bool keyed = key != clNone;
    if (keyed) {
        // clDefault is first replaced by the bottom-left pixel's colour. A monochrome bitmap then
        // drops whatever key was resolved and uses white.
        if (key == clDefault) key = bitmap.Pixel(0, bitmap.Height() - 1);
        key = bitmap.Monochrome() ? clWhite : ColorToRGB(key);
    }

    StretchBitmapPart(canvas.Target(), dest, bitmap, source, keyed, key);
}

} // namespace vv
