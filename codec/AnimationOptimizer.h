#pragma once
// Frame-difference optimisation: an animation rewritten so that each frame
// stores only what changes on the screen, every composed picture staying
// exactly as it was (frames drawn by their transparent index, disposal 2
// clearing to transparent, disposal 3 restoring what was under the frame).
#include "codec/GifImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vv {

// How hard to try. Rectangles: each frame keeps the rectangle that differs
// from the screen before it. Transparency: pixels already shown become
// transparent where that compresses better. Thorough: the disposal of every
// frame and the table of every frame are chosen by what they save.
enum class TOptimizeLevel : int { Rectangles = 1, Transparency = 2, Thorough = 3 };

struct TOptimizedFrame {
    TRect Bounds;                        // on the screen
    std::uint8_t Disposal = umLeave;     // what happens to Bounds before the next frame
    std::uint16_t Delay = 0;             // milliseconds, summed over identical frames
    int Source = 0;                      // the input frame it shows (the first of identical ones)
    bool UsesGlobal = false;             // the pixels index the global table
    TGIFColorMap Colors;                 // the frame's table (the global one when UsesGlobal)
    int KeyIndex = -1;                   // the transparent entry; -1: none
    std::unique_ptr<TMemoryStream> Data; // table-based image data, or none when
    TMemoryStream* SourceData = nullptr; // the source frame keeps its own (and its table)
    const TMemoryStream& Bytes() const { return SourceData ? *SourceData : *Data; }
};

struct TOptimizedAnimation {
    TGIFColorMap Global; // Count 0: no global table
    std::vector<TOptimizedFrame> Frames;
};

// Bytes a colour table of count entries takes in a file, padded to a power of two.
std::int64_t ColorTableBytes(int count);
// Bytes a frame takes in a file besides its table and image data (image
// descriptor, graphic control block).
inline constexpr std::int64_t FrameOverheadBytes = 10 + 8;

// Bytes the frames and the global table take in a file (descriptors,
// graphic control blocks, tables, image data).
std::int64_t StoredBytes(const TOptimizedAnimation& animation);

// The frames of the image optimised at the level; nothing when the colours a
// frame must show do not fit one table. progress gets 0 to 100 and may
// raise EAbort; the image is only read.
std::optional<TOptimizedAnimation> OptimizeFrames(TGIFImage& image, TOptimizeLevel level,
                                                  const std::function<void(int percent)>& progress);

} // namespace vv
