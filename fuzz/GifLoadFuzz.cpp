// Loads a GIF stream and decodes every frame. A clear failure is fine;
// anything else (a crash, a sanitizer report, an inconsistent frame) is a finding.
#include "codec/QvGIF.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Odd sizes run with damaged data refused, so both rules get exercised.
    vv::AcceptDamagedData = size % 2 == 0;
    vv::TGIFImage image;
    vv::TReadOnlyMemoryStream stream(data, size);
    try {
        image.LoadFromStream(stream);
        image.DecodeAll();
    } catch (const vv::Exception&) {
    }
    for (int i = 0; i < image.Count(); ++i) {
        vv::TGIFFrame& frame = *image.Frames(i);
        try {
            const vv::TBitmap& bitmap = frame.DecodedBitmap();
            const vv::TPoint size = frame.ItemData()->FDimensions;
            if (!bitmap.Empty() && (bitmap.Width() != size.X || bitmap.Height() != size.Y)) __builtin_trap();
        } catch (const vv::Exception&) {
        }
    }
    vv::AcceptDamagedData = true;
    return 0;
}
