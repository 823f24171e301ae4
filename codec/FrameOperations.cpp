// Frames among other pictures: copying frames to and from images, frames and
// pictures, keyed drawing and the gray conversion.
#include "codec/GifImage.h"
#include "colour/ColourReduction.h"
#include "platform/core/Canvas.h"
#include "platform/core/Exceptions.h"

#include <optional>

namespace vv {

namespace {

// The colour a device shows for a colour; every display here is true colour.
TColor NearestDeviceColor(TColor color) { return ColorToRGB(color); }

} // namespace

void TGIFFrame::AssignFrame(const TGIFFrame& frame, bool copyBitmap) {
    if (&frame == this) return;
    ReplaceShared(FItemData, frame.FItemData);
    FUsesLocalTable = frame.FParentImage == FParentImage ? frame.FUsesLocalTable : true;
    FOrigin = frame.FOrigin;
    FRowsInterlaced = frame.FRowsInterlaced;
    if (!copyBitmap) {
        FDecoded.reset();
    } else if (frame.FDecoded) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(frame.FDecoded.get());
        FDecoded = std::move(copy);
    }
    FKeyColor = frame.FKeyColor;
    FKeyIndex = frame.FKeyIndex;
    FDelay = frame.FDelay;
    FUndrawMethod = frame.FUndrawMethod;
    FGrayed = frame.FGrayed;
    FDamaged = frame.FDamaged;
    const TStrings* comment = frame.FindFrameComment();
    if (comment && comment->Count() > 0) {
        TStrings lines = *comment; // the source may be this frame's own list
        SetFrameComment(lines);
    }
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
        AssignFrame(*frame, true);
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
