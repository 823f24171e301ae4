#pragma once
// The logical screen of a GIF animation as it looks while one frame is
// shown, built by the frames' disposal methods. The player composes every
// frame it paints with it; the command-line tool and the benchmark use it
// without a display.
#include "codec/GifImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vv {

// Frame delays below this play at this pace; longer ones are cut to the maximum.
inline constexpr unsigned MinFrameInterval = 50;
inline constexpr unsigned MaxFrameInterval = 10000;

// Milliseconds that frame index stays on the screen: 0 (the timer never
// fires) when index is outside the frames or there are fewer than two
// frames; else the frame's delay kept within 50 ... 10000.
unsigned FrameInterval(TGIFImage& image, int index);

class TFrameComposer {
public:
    // Builds the logical screen while frame index is shown and returns it
    // (the composer keeps owning it). Reuses the last composition when it
    // shows the frame before and that frame is not restored to the previous
    // screen; else starts afresh from the latest full-screen start frame.
    // key is the transparent key colour in and out: a fresh composition may
    // choose one, a reused one gives its own. With transparent and a key the
    // bitmap is marked transparent in that colour. A failure forgets a fresh
    // composition (a reused one stays) and passes on.
    TBitmap& ComposeFrame(TGIFImage& image, int index, TColor& key, bool transparent);

    // Forgets the composition (the image changed).
    void Reset();

    const TBitmap* Composition() const { return FComposition.get(); }
    int CompositionIndex() const { return FCompositionIndex; }
    // True when the last ComposeFrame reused the composition before it.
    bool LastWasIncremental() const { return FLastWasIncremental; }

    // The first frame that a fresh composition of frame index draws: going
    // down from index, the first full-screen frame that is opaque, or that is
    // restored to the background and lies before index; frame 0 at the latest.
    static int StartFrame(TGIFImage& image, int index);

private:
    // Paints the background and the frames before index that a fresh
    // composition of index shows.
    void DrawFromStartFrame(TGIFImage& image, int index, TColor& key, TBitmap& bitmap);
    // Fill colour of a fresh composition; may set key.
    TColor BackgroundFor(TGIFImage& image, TColor& key);
    // The key colour standing for transparent pixels: preferred unless some
    // frame shows it opaquely. Kept until Reset.
    TColor FreeKeyColor(TGIFImage& image, TColor preferred);

    std::unique_ptr<TBitmap> FComposition;
    int FCompositionIndex = -1;
    TColor FCompositionKey = clNone;
    bool FLastWasIncremental = false;
    TColor FFreeKeyFor = clNone;
    TColor FFreeKey = clNone;
};

// The composition as RGBA bytes, rows top to bottom: pixels of its
// transparent colour (when it is marked transparent) get alpha 0, every other
// pixel is opaque.
void CompositionToRGBA(const TBitmap& composition, std::vector<std::uint8_t>& rgba);

} // namespace vv
