// Pastes the bytes as a "GIF Image" clipboard block (a 32-bit byte count, then
// a GIF stream) the way the editor does: the block becomes a picture, the
// picture a frame of a document, and the document is encoded and saved. A
// clear failure at any step is fine; anything else is a finding.
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vv::TGIFClipboardData clipboard;
    clipboard.GifBlock.assign(data, data + size);
    vv::TGIFImage pasted;
    try {
        pasted.LoadFromClipboardFormat(clipboard);
    } catch (const vv::Exception&) {
        return 0;
    }
    if (pasted.Empty()) return 0;
    vv::TGIFImage document;
    try {
        document.AddFrame(&pasted);
    } catch (const vv::Exception&) {}
    // Whatever the paste left in the document is saved next.
    try {
        document.EncodeAll();
        vv::TMemoryStream saved;
        document.SaveToStream(saved);
    } catch (const vv::Exception&) {}
    return 0;
}
