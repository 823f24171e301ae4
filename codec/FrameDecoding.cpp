// Decoding a frame's compressed data into its bitmap, and the BMP file image
// of a decoded frame.
#include "codec/GifImage.h"
#include "codec/LzwDecoder.h"
#include "platform/core/Exceptions.h"

#include <cstring>

namespace vv {

namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

void TGIFFrame::DecodeInto(TBitmap& bitmap) {
    TGIFItem& item = *FItemData;
    const int bits = DecodedBitsFor(item.FColorBits);
    const int width = item.FDimensions.X;
    const int height = item.FDimensions.Y;
    if (width < 0 || height < 0 || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(SGIFFrameTooLarge, width, height));
    // The decoder writes every byte of the rows.
    bitmap.AllocateForOverwrite(width, height, bits);
    // The colour table as a BMP image carries it: entries past the frame's
    // table are mid-gray.
    const std::array<TRGBQuad, 256> quads = QuadsFromColorMap(item.FColors);
    TPaletteEntries& palette = bitmap.PaletteEntries();
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = TRGBQuad{quads[i].Blue, quads[i].Green, quads[i].Red, 0};
    bitmap.SetMonochrome(bits == 1 && palette[0] == TRGBQuad{0, 0, 0, 0} && palette[1] == TRGBQuad{255, 255, 255, 0});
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
    const int bits = decoded.BitsPerPixel();
    const std::uint32_t tableBytes = 4u << bits;
    const auto imageSize = static_cast<std::uint32_t>(decoded.ImageSize());
    std::uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, imageSize + 54 + tableBytes);
    Put32(header + 10, 54 + tableBytes);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<std::uint32_t>(decoded.Width()));
    Put32(header + 22, static_cast<std::uint32_t>(decoded.Height()));
    Put16(header + 26, 1);
    Put16(header + 28, static_cast<std::uint32_t>(bits));
    Put32(header + 34, imageSize);
    const std::array<TRGBQuad, 256> quads = QuadsFromColorMap(FItemData->FColors);
    stream.Clear();
    stream.WriteBuffer(header, sizeof header);
    stream.WriteBuffer(quads.data(), tableBytes);
    if (imageSize > 0) stream.WriteBuffer(decoded.Bits(), imageSize);
    stream.SetPosition(0);
}

} // namespace vv
