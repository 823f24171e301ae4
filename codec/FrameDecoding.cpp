// Decoding a frame's compressed data into its bitmap, on the frame's own
// thread or on a worker, and the BMP file image of a decoded frame.
#include "codec/FrameJobs.h"
#include "codec/GifImage.h"
#include "codec/LzwDecoder.h"
#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"

#include <cstring>

namespace vv {

namespace {

// Fills bitmap with the rows, palette and monochrome flag the item's
// compressed data decode to; returns whether the data are damaged. The data
// are only read, so workers may decode the same item at once.
bool DecodeItem(const TGIFItem& item, bool interlaced, const TLzwProgress& progress, TBitmap& bitmap) {
    const int bits = DecodedBitsFor(item.FColorBits);
    const int width = item.FDimensions.X;
    const int height = item.FDimensions.Y;
    if (width < 0 || height < 0 || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(SGIFFrameTooLarge, width, height));
    // The decoder writes every byte of the rows.
    bitmap.AllocateForOverwrite(width, height, bits);
    SetDecodedPalette(bitmap, item.FColors);
    if (bitmap.Empty()) return false;
    const TMemoryStream* encoded = item.FEncoded.get();
    const TLzwData data{encoded ? encoded->Memory() : nullptr, encoded ? encoded->DataSize() : 0};
    return DecodeLZW(data, width, height, bits, interlaced, progress, bitmap.Bits(), AcceptDamagedData);
}

} // namespace

void RunFrameDecode(TFrameDecodeJob& job, const std::atomic<bool>& stop) {
    const TLzwProgress record = RecordProgress(job.Reports, stop);
    try {
        std::unique_ptr<TBitmap> bitmap = job.Spares ? job.Spares->Take() : std::make_unique<TBitmap>();
        job.Damaged = DecodeItem(*job.Item, job.Interlaced, record, *bitmap);
        job.Bitmap = std::move(bitmap);
    } catch (...) {
        job.Error = std::current_exception();
    }
}

void TGIFFrame::DecodeInto(TBitmap& bitmap) {
    const bool damaged = DecodeItem(*FItemData, FRowsInterlaced, LzwProgressFor(FParentImage), bitmap);
    FDamaged = FDamaged || damaged;
}

TBitmap& TGIFFrame::DecodedBitmap() {
    if (FDecoded && !FDecoded->Empty()) {
        TDecodedFrameCache::Touch(*this);
        return *FDecoded;
    }
    FDecoded = std::make_unique<TBitmap>();
    if (!FItemData->FEncoded) return *FDecoded;
    // Decode aside, so that a failure leaves the empty bitmap in place.
    auto decoded = std::make_unique<TBitmap>();
    DecodeInto(*decoded);
    KeepDecoded(std::move(decoded));
    return *FDecoded;
}

void TGIFFrame::KeepDecoded(std::unique_ptr<TBitmap> bitmap) {
    FDecoded.SetDecoded(std::move(bitmap));
    if (FParentImage && FParentImage->FCache) FParentImage->FCache->Admit(*this);
}

void TGIFFrame::TakeDecode(TFrameDecodeJob& job) {
    if (!job.Item) {
        DecodedBitmap();
        return;
    }
    ReplayProgress(FParentImage, job.Reports);
    if (job.Error) {
        FDecoded = std::make_unique<TBitmap>();
        std::rethrow_exception(job.Error);
    }
    FDamaged = FDamaged || job.Damaged;
    // Decoded meanwhile (the progress let a paint run), or given other data.
    if (FDecoded && !FDecoded->Empty()) return;
    if (job.Item != FItemData) {
        DecodedBitmap();
        return;
    }
    // Checked at open, but past the budget: only the compressed data stay.
    const TDecodedFrameCache* cache = FParentImage ? FParentImage->FCache.get() : nullptr;
    const std::int64_t bytes = std::int64_t(job.Bitmap->Stride()) * job.Bitmap->Height();
    if (cache && !cache->HasRoomFor(bytes * std::int64_t(job.BitmapsHeld))) {
        FDecoded.reset();
        if (job.Spares) job.Spares->Give(std::move(job.Bitmap));
        return;
    }
    KeepDecoded(std::move(job.Bitmap));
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
