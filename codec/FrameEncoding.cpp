// Frames built from pictures: encoding a bitmap into compressed data, copying
// frames to and from other pictures, keyed drawing and the gray conversion.
#include "codec/GifImage.h"
#include "codec/LzwCommon.h"
#include "codec/LzwEncoder.h"
#include "colour/ColourReduction.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <optional>

namespace vv {

namespace {

// Little-endian fields of a BMP file image.
std::uint32_t Read32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}
std::uint16_t Read16(const std::uint8_t* bytes) { return std::uint16_t(bytes[0] | (bytes[1] << 8)); }

constexpr std::size_t BmpHeadersSize = 54;
constexpr std::size_t MaxKeptScratchSize = 16u << 20;

int SmallestBitsFor(int count) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

// The colour a device shows for a colour; every display here is true colour.
TColor NearestDeviceColor(TColor color) { return ColorToRGB(color); }

} // namespace

void TGIFFrame::EncodeFromBitmap() {
    if (!FDecoded || FDecoded->Empty()) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
    const TPixelFormat format = FDecoded->PixelFormat();
    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit) {
        // The picture's own BMP image goes through a buffer this thread keeps,
        // so that long animations do not pay for fresh memory per frame. A
        // progress handler that encodes meanwhile gets a buffer of its own.
        thread_local TMemoryStream scratch;
        thread_local bool inUse = false;
        TMemoryStream own;
        TMemoryStream& stream = inUse ? own : scratch;
        const bool usesScratch = !inUse;
        inUse = true;
        try {
            stream.SetSize(0);
            stream.SetPosition(0);
            FDecoded->SaveToStream(stream);
            EncodeDIBStream(stream);
        } catch (...) {
            if (usesScratch) inUse = false;
            throw;
        }
        if (usesScratch) {
            inUse = false;
            // A very large picture's buffer is not kept for the rest of the program.
            if (scratch.DataSize() > MaxKeptScratchSize) scratch.Clear();
        }
        return;
    }
    const TColorDepthMethod method = FGrayed ? TColorDepthMethod::cdGrayscale : DefaultColorDepthMethod;
    int keyIndex = -1;
    std::unique_ptr<TMemoryStream> stream = FKeyColor != clNone
                                                ? ReduceKeyedBitmapTo8Bits(*FDecoded, method, FKeyColor, keyIndex)
                                                : ReduceBitmapToStream(*FDecoded, TPixelFormat::pf8bit, method);
    if (method == TColorDepthMethod::cdGrayscale) FGrayed = true;
    if (stream->DataSize() == 0) FDecoded->SaveToStream(*stream);
    EncodeDIBStream(*stream);
    if (keyIndex >= 0) SetTransparentIndex(keyIndex);
}

void TGIFFrame::EncodeDIBStream(TMemoryStream& stream) {
    stream.SetPosition(0);
    const std::uint8_t* bytes = stream.Memory();
    const std::size_t size = stream.DataSize();
    if (size < BmpHeadersSize || bytes[0] != 'B' || bytes[1] != 'M') throw EInvalidGraphicOperation(SGIFEncodeError);
    const std::int32_t width = static_cast<std::int32_t>(Read32(bytes + 18));
    const std::int32_t height = static_cast<std::int32_t>(Read32(bytes + 22));
    const int bits = Read16(bytes + 28);
    const std::uint32_t rowsOffset = Read32(bytes + 10);
    const int entries = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (entries == 0 || width < 0 || height < 0) throw EInvalidGraphicOperation(SGIFEncodeError);
    // A GIF stores 16-bit dimensions.
    if (width > 0xFFFF || height > 0xFFFF || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(SGIFFrameTooLarge, width, height));
    const std::uint64_t rowsSize = std::uint64_t(DibStride(width, bits)) * std::uint64_t(height);
    if (BmpHeadersSize + std::size_t(entries) * 4 > size || rowsOffset > size || rowsSize > size - rowsOffset)
        throw EInvalidGraphicOperation(SGIFEncodeError);

    FRowsInterlaced = false;
    std::array<TRGBQuad, 256> quads;
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* quad = bytes + BmpHeadersSize + 4 * i;
        quads[static_cast<std::size_t>(i)] = TRGBQuad{quad[0], quad[1], quad[2], quad[3]};
    }
    FItemData->FColors = ColorMapFromQuads(quads.data(), entries);
    if (FItemData->FEncoded)
        FItemData->FEncoded->Clear();
    else
        FItemData->FEncoded = std::make_unique<TMemoryStream>();
    // Room for the worst case (12-bit codes for every pixel, sub-block
    // lengths) at once, up to a limit: growing step by step would copy and
    // touch fresh memory several times over. Pages never written are never touched.
    const std::uint64_t pixelCount = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t worstCase = pixelCount * 3 / 2 + pixelCount / 128 + 64;
    FItemData->FEncoded->Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(worstCase, 64u << 20)));

    TGIFImage* image = FParentImage;
    try {
        EncodeLZW(
            *FItemData->FEncoded, width, height, bits, false,
            [image](TProgressStage stage, std::uint8_t percent, const std::string& message) {
                ReportLzwProgress(image, stage, percent, message);
            },
            bytes + rowsOffset);
    } catch (const EAbort&) {
        FItemData->FEncoded->Clear();
        Reset();
        throw;
    } catch (...) {
        // Half-written data must not pass for an encoded frame.
        FItemData->FEncoded->Clear();
        throw;
    }

    FItemData->FColorBits = static_cast<std::uint8_t>(SmallestBitsFor(FItemData->FColors.Count));
    FItemData->FDimensions = TPoint{width, height};
    if (!image) return;
    TGIFData& global = *image->FGlobalData;
    if (global.FGlobalColors.Count == 0) {
        global.FGlobalColors = FItemData->FColors;
        global.FGlobalBits = FItemData->FColorBits;
        FUsesLocalTable = false;
    } else {
        FUsesLocalTable = true;
    }
    image->GrowScreen(std::int64_t(width) + FOrigin.X, std::int64_t(height) + FOrigin.Y);
}

void TGIFFrame::Assign(const TPersistent* source) {
    if (auto* image = dynamic_cast<const TGIFImage*>(source)) {
        if (image->Count() == 0) {
            source = nullptr;
        } else {
            const int index = image->FrameIndex();
            source = image->Frames(index >= 0 && index < image->Count() ? index : 0);
        }
    }
    auto* graphic = dynamic_cast<const TGraphic*>(source);
    if (graphic && graphic->Empty()) source = nullptr;

    if (!source) {
        Reset();
        FDecoded.reset();
    } else if (auto* frame = dynamic_cast<const TGIFFrame*>(source)) {
        if (frame == this) return;
        ReplaceShared(FItemData, frame->FItemData);
        FUsesLocalTable = frame->FParentImage == FParentImage ? frame->FUsesLocalTable : true;
        FOrigin = frame->FOrigin;
        FRowsInterlaced = frame->FRowsInterlaced;
        if (frame->FDecoded) {
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(frame->FDecoded.get());
            FDecoded = std::move(copy);
        }
        FKeyColor = frame->FKeyColor;
        FKeyIndex = frame->FKeyIndex;
        FDelay = frame->FDelay;
        FUndrawMethod = frame->FUndrawMethod;
        FGrayed = frame->FGrayed;
        FDamaged = frame->FDamaged;
        const TStrings* comment = frame->FindFrameComment();
        if (comment && comment->Count() > 0) {
            TStrings lines = *comment; // the source may be this frame's own list
            SetFrameComment(lines);
        }
    } else if (graphic) {
        Reset();
        FDecoded = std::make_unique<TBitmap>();
        try {
            FDecoded->Assign(graphic);
        } catch (const Exception&) {
            // Pictures that cannot be copied are drawn over fuchsia instead.
            TCanvas& canvas = FDecoded->Canvas();
            canvas.BrushColor = clFuchsia;
            FDecoded->SetSize(graphic->Width(), graphic->Height());
            canvas.FillRect(Rect(0, 0, graphic->Width(), graphic->Height()));
            canvas.Draw(0, 0, *graphic);
        }
        if (graphic->Transparent()) {
            if (auto* bitmap = dynamic_cast<const TBitmap*>(graphic))
                FKeyColor = bitmap->TransparentColor();
            else
                FKeyColor = NearestDeviceColor(ColorToRGB(FDecoded->Canvas().BrushColor));
        }
    } else {
        TPersistent::Assign(source);
        return;
    }
    if (FParentImage) FParentImage->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* dest) const {
    if (dynamic_cast<TGIFFrame*>(dest) || dynamic_cast<TGIFImage*>(dest)) {
        dest->Assign(this);
        return;
    }
    if (!dynamic_cast<TGraphic*>(dest)) {
        TPersistent::AssignTo(dest);
        return;
    }
    dest->Assign(&const_cast<TGIFFrame*>(this)->DecodedBitmap());
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    if (bitmap && FKeyColor != clNone) {
        bitmap->SetTransparentColor(NearestDeviceColor(ColorToRGB(FKeyColor)));
        bitmap->SetTransparent(true);
    }
}

void TGIFFrame::Draw(TCanvas& canvas, const TRect& rect, bool transparent) {
    TBitmap& bitmap = DecodedBitmap();
    std::optional<TCanvasLock> lock;
    if (LockedBitmapDraw() && !bitmap.Empty()) lock.emplace(bitmap.Canvas());
    if (FKeyColor == clNone || !transparent)
        StretchBitmap(canvas.Target(), rect, bitmap);
    else if (bitmap.BitsPerPixel() <= 8)
        StretchBitmapKeyIndex(canvas.Target(), rect, bitmap, KeyIndexIn(bitmap));
    else
        StretchBitmap(canvas.Target(), rect, bitmap, true, FKeyColor);
}

int TGIFFrame::KeyIndexIn(const TBitmap& bitmap) const {
    if (FItemData->FColors.Count > 0) return TransparentIndex();
    // Not encoded yet: the bitmap's own palette is the table to be written.
    const TPaletteEntries* palette = bitmap.Palette();
    if (!palette) return -1;
    return EntryHolding(ColorMapFromQuads(palette->data(), static_cast<int>(palette->size())), FKeyIndex, FKeyColor);
}

void TGIFFrame::ConvertToGray(bool encode) {
    if (FGrayed) return;
    if (!FDecoded && !FItemData->IsEncoded()) return;
    if (FItemData->IsEncoded() && FItemData->FColors.Count > 0) {
        // Keep the pixel indices, gray the table (of this frame alone: a copy
        // kept for undo may share it).
        UniqueItem();
        FDecoded.reset();
        // The transparent entry stays the same entry, even where another one
        // turns to the same gray.
        const int keyIndex = TransparentIndex();
        GrayColorMap(FItemData->FColors);
        FKeyIndex = keyIndex;
        FKeyColor =
            keyIndex < 0 ? clNone : TripleToColor(FItemData->FColors.Entries[static_cast<std::size_t>(keyIndex)]);
        FGrayed = true;
        try {
            DecodedBitmap();
        } catch (const EAbort&) {}
        return;
    }
    // A frame that has only its picture gets a gray picture instead; its
    // transparent pixels keep an entry of their own.
    int keyIndex = -1;
    std::unique_ptr<TMemoryStream> gray =
        FKeyColor != clNone
            ? ReduceKeyedBitmapTo8Bits(DecodedBitmap(), TColorDepthMethod::cdGrayscale, FKeyColor, keyIndex)
            : ReduceBitmapToStream(DecodedBitmap(), TPixelFormat::pf8bit, TColorDepthMethod::cdGrayscale);
    NewItem();
    if (encode) EncodeDIBStream(*gray);
    FGrayed = true;
    if (FKeyColor != clNone) FKeyColor = LumaGray(FKeyColor);
    FKeyIndex = keyIndex;
    auto bitmap = std::make_unique<TBitmap>();
    gray->SetPosition(0);
    bitmap->LoadFromStream(*gray);
    FDecoded = std::move(bitmap);
}

} // namespace vv
