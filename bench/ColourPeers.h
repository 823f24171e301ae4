#pragma once
// Other quantizers measured beside ours on the same pictures: libimagequant
// (linked) and ImageMagick (its convert program, when installed). Each
// returns the picture as it shows after quantizing and the CPU seconds taken.
#include "ColourPictures.h"

#include <optional>

namespace vv::bench {

struct TPeerResult {
    TPicture24 Shown;
    double Seconds = 0;
};

// libimagequant at quality 100, 256 colours, with or without its dithering.
TPeerResult LibImageQuant(const TPicture24& picture, bool dither);

// convert +dither or -dither FloydSteinberg, then -colors 256, on one thread; the
// child's CPU time includes reading and writing the PPM files. None when
// convert cannot be run.
std::optional<TPeerResult> ImageMagick(const TPicture24& picture, bool dither);

} // namespace vv::bench
