/*
 * Builds the full-screen picture of an animated image at a given frame, replaying earlier frames
 * according to each frame's disposal method. Results are kept in one reused 32-bit bitmap. When
 * the next frame is asked for and the previous frame's disposal allows it, only the previous frame
 * is undone and the new one is drawn on top; otherwise the picture is rebuilt from the nearest
 * frame that needs nothing beneath it. Transparent areas are filled with a key colour that no
 * frame shows opaquely, so they can be turned into alpha afterwards.
 */
#include "FrameComposer.h"

#include "platform/core/Canvas.h"

#include <algorithm>

namespace vv {

namespace {

TRect FrameRect(TGIFFrame& frame) {
    const TPoint origin = frame.Origin();
    return Bounds(origin.X, origin.Y, frame.Width(), frame.Height());
}

bool IsFullScreen(TGIFImage& image, TGIFFrame& frame) {
    return frame.Width() == image.ScreenWidth() && frame.Height() == image.ScreenHeight();
}

// Whether a bitmap of 1, 4 or 8 bits has a pixel of palette index.
bool UsesIndex(const TBitmap& bitmap, int index) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.PixelIndex(x, y) == index) return true;
    return false;
}

// Whether some frame has an opaque pixel of color: one of a table entry of
// that colour other than the frame's transparent one.
bool ShownOpaque(TGIFImage& image, TColor color) {
    for (int i = 0; i < image.Count(); ++i) {
        TGIFFrame& frame = *image.Frames(i);
        const TGIFColorMap& colors = frame.ItemData()->FColors;
        const int key = frame.TransparentIndex();
        for (int e = 0; e < std::min(colors.Count, 256); ++e) {
            if (e == key || TripleToColor(colors.Entries[static_cast<std::size_t>(e)]) != color) continue;
            const TBitmap& bitmap = frame.DecodedBitmap();
            if (bitmap.BitsPerPixel() <= 8 && UsesIndex(bitmap, e)) return true;
        }
    }
    return false;
}

} // namespace

TColor TFrameComposer::FreeKeyColor(TGIFImage& image, TColor preferred) {
    const TColor first = ColorToRGB(preferred);
    if (FFreeKeyFor == first) return FFreeKey;
    // Tables often hold the key colour twice; then a colour nearby that no
    // frame shows stands for the transparent pixels.
    TColor candidate = first;
    // Steps through nearby colours until one is found that no frame shows opaquely; at most 4095
    // steps are tried. Example: first 0xFF00FF gives (0xFF00FF + 0x010305) & 0xFFFFFF = 0x000404
    // at step 1. The result is cached per preferred colour until Reset.
    for (std::uint32_t step = 1; step < 4096 && ShownOpaque(image, candidate); ++step)
        candidate = static_cast<TColor>((first + step * 0x010305u) & 0xFFFFFFu);
    FFreeKeyFor = first;
    FFreeKey = candidate;
    return candidate;
}

unsigned FrameInterval(TGIFImage& image, int index) {
    // A still image, or an index out of range, gets 0; otherwise the frame's delay is clamped to
    // the allowed range.
    if (index < 0 || index >= image.Count() || image.Count() < 2) return 0;
    return std::clamp<unsigned>(image.Frames(index)->Delay(), MinFrameInterval, MaxFrameInterval);
}

void TFrameComposer::Reset() {
    FComposition.reset();
    FCompositionIndex = -1;
    FCompositionKey = clNone;
    FFreeKeyFor = clNone;
}

int TFrameComposer::StartFrame(TGIFImage& image, int index) {
    int s = std::max(index, 0);
    // Walks back to the nearest full-screen frame that hides everything before it: either opaque,
    // or cleared to the background before the frame asked for. Example: for index 5 with frame 3
    // full-screen and opaque, composition starts at 3. A negative index gives 0.
    for (; s > 0; --s) {
        TGIFFrame& frame = *image.Frames(s);
        if (!IsFullScreen(image, frame)) continue;
        if (frame.TransparentColor() == clNone) break;
        if (frame.UndrawMethod() == umRestoreBackground && s < index) break;
    }
    return s;
}

TColor TFrameComposer::BackgroundFor(TGIFImage& image, TColor& key) {
    // The image's own current frame (not the one being composed) decides.
    const int current = image.FrameIndex();
    // When the current frame has a transparent colour, the background becomes the free key, and
    // key reports it to the caller.
    if (current >= 0 && current < image.Count()) {
        const TColor frameKey = image.Frames(current)->TransparentColor();
        if (frameKey != clNone) {
            // A true-colour surface shows every colour as it is.
            key = FreeKeyColor(image, frameKey);
            return key;
        }
    }
    // Otherwise key is left as passed in, and the fill is the image's background colour for a
    // transparent image, or clWindow.
    if (image.BackgroundColor() != clNone && image.Transparent()) return image.BackgroundColor();
    return clWindow;
}

TBitmap& TFrameComposer::ComposeFrame(TGIFImage& image, int index, TColor& key, bool transparent) {
    index = std::clamp(index, 0, std::max(image.Count() - 1, 0));
    TGIFFrame& shown = *image.Frames(index);

    // Incremental drawing needs the previous frame composed last; a restore-previous disposal
    // would need the picture from before that frame, which is not kept.
    const bool incremental = FComposition && FCompositionIndex >= 0 && FCompositionIndex == index - 1 &&
                             image.Frames(index - 1)->UndrawMethod() != umRestorePrevious;
    FLastWasIncremental = incremental;
    if (incremental) {
        key = FCompositionKey;
    } else {
        // A fresh composition reuses the screen's memory: first touches of
        // new pages cost more than the drawing itself.
        FCompositionIndex = -1;
        FCompositionKey = clNone;
        if (!FComposition) FComposition = std::make_unique<TBitmap>();
    }
    TBitmap& bitmap = *FComposition;
    try {
        TCanvas& canvas = bitmap.Canvas();
        TCanvasLock lock(canvas);
        if (!incremental)
            DrawFromStartFrame(image, index, key, bitmap);
        else if (TGIFFrame& previous = *image.Frames(index - 1); previous.UndrawMethod() == umRestoreBackground)
            canvas.FillRect(FrameRect(previous));
        shown.Draw(canvas, FrameRect(shown), true);
    } catch (...) {
        // A failed fresh composition is forgotten, so its half-drawn bitmap is never taken for a
        // finished one.
        if (!incremental) Reset();
        throw;
    }
    // Incremental steps keep the transparency settings made when the composition was built.
    if (!incremental && key != clNone && transparent) {
        bitmap.SetTransparentColor(key);
        bitmap.SetTransparent(true);
    }
    FCompositionIndex = index;
    FCompositionKey = key;
    return bitmap;
}

void TFrameComposer::DrawFromStartFrame(TGIFImage& image, int index, TColor& key, TBitmap& bitmap) {
    // Pixels of a reused screen are all painted over below.
    if (bitmap.Width() != image.ScreenWidth() || bitmap.Height() != image.ScreenHeight() || bitmap.BitsPerPixel() != 32)
        bitmap.Allocate(image.ScreenWidth(), image.ScreenHeight(), 32);
    TCanvas& canvas = bitmap.Canvas();
    bitmap.SetTransparent(false);
    bitmap.SetTransparentColor(clDefault);
    canvas.BrushColor = ColorToRGB(BackgroundFor(image, key));
    canvas.FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
    const int start = StartFrame(image, index);
    // Replays the frames before index: leave and undefined disposals stay drawn, and
    // restore-background clears the frame's area with the brush's background colour.
    for (int j = start; j < index; ++j) {
        TGIFFrame& frame = *image.Frames(j);
        switch (frame.UndrawMethod()) {
        case umUndefined:
        case umLeave: frame.Draw(canvas, FrameRect(frame), true); break;
        case umRestoreBackground:
            // At the start frame the whole screen has just been filled, so clearing it again is
            // skipped.
            if (j > start) canvas.FillRect(FrameRect(frame));
            break;
        default: break; // restore previous (and 4 to 7): leaves no trace
        }
    }
}

void CompositionToRGBA(const TBitmap& composition, std::vector<std::uint8_t>& rgba) {
    const int width = composition.Width(), height = composition.Height();
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const bool keyed = composition.Transparent();
    const TColor key = keyed ? ColorToRGB(composition.TransparentColor()) : clNone;
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += 4) {
            const TColor c = composition.Pixel(x, y);
            out[0] = GetRValue(c);
            out[1] = GetGValue(c);
            out[2] = GetBValue(c);
            // Row-major RGBA, four bytes per pixel; when the bitmap is transparent, pixels of its
            // key colour get alpha 0. Example: a 2×2 composition yields 16 bytes.
            out[3] = keyed && c == key ? 0 : 255;
        }
    }
}

} // namespace vv
