// Loads a GIF stream and decodes every frame, then saves what loaded and
// loads that again. A clear failure is fine; anything else (a crash, a
// sanitizer report, an inconsistent frame, a save that reads back different)
// is a finding.
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <algorithm>
#include <cstdint>

namespace {

// What loaded saves (or fails clearly), and what it saves loads again with
// the same frames and the same compressed data, completed by the terminator
// where the file stopped before it.
void CheckSaveAndReload(vv::TGIFImage& image) {
    vv::TMemoryStream saved;
    try {
        image.SaveToStream(saved);
    } catch (const vv::Exception&) {
        return;
    }
    vv::TGIFImage reread;
    saved.SetPosition(0);
    try {
        reread.LoadFromStream(saved);
    } catch (const vv::Exception&) {
        return; // a recomputed screen the reader refuses by its size
    }
    if (reread.Count() != image.Count()) __builtin_trap();
    for (int i = 0; i < image.Count(); ++i) {
        const vv::TMemoryStream& before = *image.Frames(i)->ItemData()->FEncoded;
        const vv::TMemoryStream& after = *reread.Frames(i)->ItemData()->FEncoded;
        const std::size_t size = before.DataSize();
        const bool terminatorAdded = after.DataSize() == size + 1 && after.Memory()[size] == 0;
        if ((after.DataSize() != size && !terminatorAdded) ||
            !std::equal(before.Memory(), before.Memory() + size, after.Memory()))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Odd sizes run with damaged data refused, so both rules get exercised.
    vv::AcceptDamagedData = size % 2 == 0;
    vv::TGIFImage image;
    vv::TReadOnlyMemoryStream stream(data, size);
    try {
        image.LoadFromStream(stream);
        image.DecodeAll();
    } catch (const vv::Exception&) {}
    for (int i = 0; i < image.Count(); ++i) {
        vv::TGIFFrame& frame = *image.Frames(i);
        try {
            const vv::TBitmap& bitmap = frame.DecodedBitmap();
            const vv::TPoint size = frame.ItemData()->FDimensions;
            if (!bitmap.Empty() && (bitmap.Width() != size.X || bitmap.Height() != size.Y)) __builtin_trap();
        } catch (const vv::Exception&) {}
    }
    vv::AcceptDamagedData = true;
    CheckSaveAndReload(image);
    return 0;
}
