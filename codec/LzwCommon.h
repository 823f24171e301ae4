#pragma once
// Pieces the LZW decoder and encoder share: the interlaced row order and the
// way both report progress to the image they work for.
#include "platform/core/Graphics.h"

#include <cstdint>
#include <string>

namespace vv {

class TGIFImage;

// The row after y in GIF interlace order (rows 0, 8, 16 ..., then 4, 12 ...,
// then 2, 6 ..., then 1, 3, 5 ...); pass (0 to 3) advances in place. Passes
// with no rows in a short image are skipped; a result of at least height
// means the sequence is finished.
inline int NextInterlacedRow(int y, int height, int& pass) {
    y += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
    if (y < height) return y;
    if (pass == 0) {
        pass = 1;
        if (height > 4) return 4;
        y = 4;
    }
    if (pass == 1) {
        pass = 2;
        if (height > 2) return 2;
        y = 2;
    }
    if (pass == 2) {
        pass = 3;
        return 1;
    }
    return y;
}

// Relays the coder's progress to the image's progress notification; a coder
// working for no image reports nothing.
void ReportLzwProgress(TGIFImage* sender, TProgressStage stage, std::uint8_t percent, const std::string& message = {});

} // namespace vv
