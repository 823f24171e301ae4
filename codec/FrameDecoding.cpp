// Decoding a frame's compressed data into its bitmap, and the BMP file image
// of a decoded frame.
#include "codec/GifImage.h"
#include "codec/LzwDecoder.h"
#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"

#include <cstring>

namespace vv {

void TGIFFrame::DecodeInto(TBitmap& bitmap) {
    TGIFItem& item = *FItemData;
    const int bits = DecodedBitsFor(item.FColorBits);
    const int width = item.FDimensions.X;
    const int height = item.FDimensions.Y;
    if (width < 0 || height < 0 || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(SGIFFrameTooLarge, width, height));
    // The decoder writes every byte of the rows.
    bitmap.AllocateForOverwrite(width, height, bits);
    SetDecodedPalette(bitmap, item.FColors);
    if (bitmap.Empty()) return;
    TMemoryStream empty;
    TMemoryStream& encoded = item.FEncoded ? *item.FEncoded : empty;
    encoded.SetPosition(0);
    const bool damaged = DecodeLZW(encoded, width, height, bits, FRowsInterlaced, LzwProgressFor(FParentImage),
                                   bitmap.Bits(), AcceptDamagedData);
    FDamaged = FDamaged || damaged;
}

TBitmap& TGIFFrame::DecodedBitmap() {
    if (FDecoded && !FDecoded->Empty()) return *FDecoded;
    FDecoded = std::make_unique<TBitmap>();
    if (!FItemData->FEncoded) return *FDecoded;
    // Decode aside, so that a failure leaves the empty bitmap in place.
    auto decoded = std::make_unique<TBitmap>();
    DecodeInto(*decoded);
    FDecoded = std::move(decoded);
    return *FDecoded;
}

void TGIFFrame::DecodeToDIBStream(TMemoryStream& stream) {
    TBitmap decoded;
    DecodeInto(decoded);
    // The table as the frame has it, mid-gray entries past it included.
    const std::array<TRGBQuad, 256> quads = QuadsFromColorMap(FItemData->FColors);
    stream.Clear();
    WriteBmpImage(stream, TBmpImageHeader{decoded.Width(), decoded.Height(), decoded.BitsPerPixel(), 0, 0, 0},
                  quads.data(), quads.size(), decoded.Bits());
    stream.SetPosition(0);
}

} // namespace vv
