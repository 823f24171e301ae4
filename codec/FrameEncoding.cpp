// Frames built from pictures: a bitmap or a BMP file image encoded into
// compressed data, the whole image's encoding pass, and the graphic control
// and comment extensions brought in line with the frame properties.
#include "codec/FrameJobs.h"
#include "codec/GifImage.h"
#include "codec/LzwCommon.h"
#include "codec/LzwEncoder.h"
#include "colour/ColourReduction.h"
#include "platform/core/BmpImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vv {

namespace {

// The palette is read from right after these 54 bytes: the file header followed by the info header
// that ReadBmpInfoHeader is given.
constexpr std::size_t BmpHeadersSize = 54;

// Entries a table holds at each indexed depth, for example 16 at 4 bits; any other depth gives 0,
// which IndexedPictureOfDib rejects.
int TableEntriesFor(int bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// A GIF stores 16-bit dimensions.
void CheckEncodableSize(std::int32_t width, std::int32_t height) {
    // The product is taken in 64 bits: 65535 × 65535 passes the per-side test but would overflow a
    // 32-bit int.
    if (width > 0xFFFF || height > 0xFFFF || std::int64_t(width) * height > MaxBitmapPixels)
        throw EInvalidGraphicOperation(Format(SGIFFrameTooLarge, width, height));
}

// The picture of a BMP file image of 1, 4 or 8 bits; the rows stay in the stream.
TIndexedPicture IndexedPictureOfDib(const TMemoryStream& stream) {
    const std::uint8_t* bytes = stream.Memory();
    const std::size_t size = stream.DataSize();
    // The size is checked before any header byte is read.
    if (size < BmpHeadersSize || bytes[0] != 'B' || bytes[1] != 'M') throw EInvalidGraphicOperation(SGIFEncodeError);
    const TBmpInfoHeader info = ReadBmpInfoHeader(bytes + BmpFileHeaderSize, BmpHeadersSize - BmpFileHeaderSize);
    TIndexedPicture picture;
    picture.Width = info.Width;
    picture.Height = info.Height;
    picture.Bits = info.Bits;
    // The offset of the pixel rows, stored at byte 10 of the file header.
    const std::uint32_t rowsOffset = ReadLE32(bytes + 10);
    const int entries = TableEntriesFor(picture.Bits);
    if (entries == 0 || picture.Width < 0 || picture.Height < 0) throw EInvalidGraphicOperation(SGIFEncodeError);
    CheckEncodableSize(picture.Width, picture.Height);
    const std::uint64_t rowsSize =
        std::uint64_t(DibStride(picture.Width, picture.Bits)) * std::uint64_t(picture.Height);
    // The rows test subtracts instead of adding, and rowsOffset is tested against size first, so
    // neither side can wrap.
    if (BmpHeadersSize + std::size_t(entries) * 4 > size || rowsOffset > size || rowsSize > size - rowsOffset)
        throw EInvalidGraphicOperation(SGIFEncodeError);

    // Only the first entries slots are filled; ColorMapFromQuads reads no further.
    std::array<TRGBQuad, 256> quads;
    for (int i = 0; i < entries; ++i) {
        const std::uint8_t* quad = bytes + BmpHeadersSize + 4 * i;
        quads[static_cast<std::size_t>(i)] = TRGBQuad{quad[0], quad[1], quad[2], quad[3]};
    }
    picture.Colors = ColorMapFromQuads(quads.data(), entries);
    // The rows point into the stream's memory, so the stream must outlive the picture until
    // encoding ends. EncodeAside keeps it alive in job.Reduced.
    picture.Rows = bytes + rowsOffset;
    return picture;
}

// The picture of a bitmap of 1, 4 or 8 bits, read in place. A palette
// shorter than the depth allows reads as zero entries past its end.
TIndexedPicture IndexedPictureOf(const TBitmap& bitmap) {
    TIndexedPicture picture;
    picture.Width = bitmap.Width();
    picture.Height = bitmap.Height();
    picture.Bits = bitmap.BitsPerPixel();
    CheckEncodableSize(picture.Width, picture.Height);
    const int entries = TableEntriesFor(picture.Bits);
    const TPaletteEntries& palette = *bitmap.Palette();
    std::array<TRGBQuad, 256> quads{};
    // Palette entries past the palette's size stay zero, as the function comment says.
    std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), std::size_t(entries)), quads.begin());
    picture.Colors = ColorMapFromQuads(quads.data(), entries);
    // The rows are read in place, so the bitmap must not change until EncodePicture has finished.
    picture.Rows = bitmap.Bits();
    return picture;
}

// LZW data of the job's picture into the job's stream.
void EncodePicture(TFrameEncodeJob& job, const TLzwProgress& progress) {
    const TIndexedPicture& picture = job.Picture;
    job.Encoded = std::make_unique<TMemoryStream>();
    // Room for the worst case (12-bit codes for every pixel, sub-block
    // lengths) at once, up to a limit: growing step by step would copy and
    // touch fresh memory several times over. Pages never written are never touched.
    const std::uint64_t pixelCount = std::uint64_t(picture.Width) * std::uint64_t(picture.Height);
    // Twelve-bit codes cost 1.5 bytes per pixel. One length byte per 255-byte sub-block stays
    // below pixelCount / 128, and 64 bytes cover the rest. For 1000×1000 that is 1,500,000 + 7,812
    // + 64 bytes, capped at 64 MiB.
    const std::uint64_t worstCase = pixelCount * 3 / 2 + pixelCount / 128 + 64;
    job.Encoded->Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(worstCase, 64u << 20)));
    // The rows are written in order, not interlaced. This matches the FRowsInterlaced = false that
    // TakeEncode sets.
    EncodeLZW(*job.Encoded, picture.Width, picture.Height, picture.Bits, false, progress, picture.Rows);
}

} // namespace

// Nothing escapes and the frame is not changed: results and errors go into the job, so a worker
// can run this. TakeEncode applies the results on the frame's thread.
void TGIFFrame::EncodeAside(TFrameEncodeJob& job, const TLzwProgress& progress) const {
    try {
        const TBitmap& bitmap = *FDecoded;
        const TPixelFormat format = bitmap.PixelFormat();
        if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit) {
            job.Picture = IndexedPictureOf(bitmap);
        } else {
            // A frame already grayed stays gray when it is reduced again, and TakeEncode keeps the
            // flag through job.Grayed.
            const TColorDepthMethod method = FGrayed ? TColorDepthMethod::cdGrayscale : DefaultColorDepthMethod;
            // With a key colour, the reduction also reports in job.KeyIndex which entry stands for
            // that colour. TakeEncode later makes that entry the transparent index.
            job.Reduced = FKeyColor != clNone
                              ? ReduceKeyedBitmapTo8Bits(bitmap, method, FKeyColor, job.KeyIndex, DefaultDithering)
                              : ReduceBitmapToStream(bitmap, TPixelFormat::pf8bit, method, DefaultDithering);
            job.Grayed = method == TColorDepthMethod::cdGrayscale;
            // When the reduction yields no bytes, the bitmap's own BMP image is written and parsed
            // instead.
            if (job.Reduced->DataSize() == 0) FDecoded->SaveToStream(*job.Reduced); // writing only reads it
            job.Reduced->SetPosition(0);
            job.Picture = IndexedPictureOfDib(*job.Reduced);
        }
        EncodePicture(job, progress);
    } catch (...) {
        job.Error = std::current_exception();
    }
}

void TGIFFrame::EncodeFromBitmap(bool showReduced) {
    // A frame must have a non-empty bitmap to encode.
    if (!FDecoded || FDecoded->Empty()) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
    TFrameEncodeJob job;
    EncodeAside(job, LzwProgressFor(FParentImage));
    TakeEncode(job, showReduced);
}

void TGIFFrame::EncodeDIBStream(TMemoryStream& stream) {
    stream.SetPosition(0);
    // The stream must stay unchanged until encoding ends, because the rows are read from its
    // memory.
    EncodeRows(IndexedPictureOfDib(stream));
}

void TGIFFrame::EncodeRows(const TIndexedPicture& picture) {
    TFrameEncodeJob job;
    job.Picture = picture;
    // The error is held in the job so that TakeEncode does the same cleanup for every path.
    try {
        EncodePicture(job, LzwProgressFor(FParentImage));
    } catch (...) {
        job.Error = std::current_exception();
    }
    TakeEncode(job, false);
}

void TGIFFrame::TakeEncode(TFrameEncodeJob& job, bool showReduced) {
    if (job.Grayed) FGrayed = true;
    // Encoded is set only once EncodePicture has begun. Only then are the interlace flag and table
    // replaced, before the error check. A failure therefore leaves the new table with empty data.
    const bool started = job.Encoded != nullptr;
    if (started) {
        FRowsInterlaced = false;
        FItemData->FColors = job.Picture.Colors;
    }
    try {
        ReplayProgress(FParentImage, job.Reports);
        if (job.Error) std::rethrow_exception(job.Error);
    } catch (const EAbort&) {
        if (started) EmptyEncodedData();
        Reset();
        throw;
    } catch (...) {
        // Half-written data must not pass for an encoded frame.
        if (started) EmptyEncodedData();
        throw;
    }
    FItemData->FEncoded = std::move(job.Encoded);
    FItemData->FEncoded->SetPosition(0);
    // The bit depth follows the entry count of the table actually taken.
    FItemData->FColorBits = static_cast<std::uint8_t>(SmallestBitsFor(FItemData->FColors.Count));
    FItemData->FDimensions = TPoint{job.Picture.Width, job.Picture.Height};
    if (TGIFImage* image = FParentImage) {
        TGIFData& global = *image->FGlobalData;
        // The first frame encoded into an image with no global table supplies that table. Later
        // frames keep a local table unless they asked to share it and their colours match it
        // exactly.
        if (global.FGlobalColors.Count == 0) {
            global.FGlobalColors = FItemData->FColors;
            global.FGlobalBits = FItemData->FColorBits;
            FUsesLocalTable = false;
        } else {
            FUsesLocalTable = !(FSharesGlobalTable && HoldsGlobalColours());
        }
        image->GrowScreen(FOrigin, FItemData->FDimensions);
    }
    // The bitmap is swapped for the reduced rows only when a reduction took place, so the display
    // shows what will be saved.
    if (showReduced && job.Reduced) ShowRows(job.Picture);
    // The key entry is set after the table, because the index refers to it.
    if (job.KeyIndex >= 0) SetTransparentIndex(job.KeyIndex);
}

void TGIFFrame::EmptyEncodedData() {
    if (FItemData->FEncoded)
        FItemData->FEncoded->Clear();
    else
        FItemData->FEncoded = std::make_unique<TMemoryStream>();
}

void TGIFFrame::ShareGlobalTable() {
    FSharesGlobalTable = true;
    // If the frame is not encoded yet, TakeEncode applies the flag when it encodes.
    if (FItemData && FItemData->IsEncoded() && FParentImage && HoldsGlobalColours()) FUsesLocalTable = false;
}

bool TGIFFrame::HoldsGlobalColours() const {
    const TGIFColorMap& global = FParentImage->FGlobalData->FGlobalColors;
    const TGIFColorMap& own = FItemData->FColors;
    // The counts must match, because only the first Count entries of either table are compared.
    return own.Count > 0 && own.Count == global.Count &&
           std::equal(own.Entries.begin(), own.Entries.begin() + own.Count, global.Entries.begin());
}

void TGIFFrame::ShowRows(const TIndexedPicture& picture) {
    // The same depth as decoding gives (the table has 2^Bits entries), and
    // the padding after each row zero, as the decoder leaves it.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AllocateForOverwrite(picture.Width, picture.Height, picture.Bits);
    const std::size_t stride = static_cast<std::size_t>(DibStride(picture.Width, picture.Bits));
    // Bytes of a row that hold pixels. For example, width 10 at 4 bits gives (40 + 7) / 8 = 5. The
    // rest of the stride is zeroed.
    const std::size_t used = (static_cast<std::size_t>(picture.Width) * picture.Bits + 7) / 8;
    for (std::size_t row = 0; row < static_cast<std::size_t>(picture.Height); ++row) {
        std::uint8_t* target = bitmap->Bits() + row * stride;
        std::memcpy(target, picture.Rows + row * stride, used);
        std::memset(target + used, 0, stride - used);
    }
    SetDecodedPalette(*bitmap, FItemData->FColors);
    FDecoded = std::move(bitmap);
}

void TGIFFrame::SyncExtensions() {
    TExtension* control = FindExtension(FExtensionList, ekGraphicControl);
    // A control block is added only when a delay, key or disposal needs one. Its first byte holds
    // the block length, 4.
    if (!control && (FDelay != 0 || FKeyColor != clNone || FUndrawMethod != 0)) {
        auto created = std::make_unique<TExtension>(ekGraphicControl);
        created->FBlockBytes[0] = 4;
        control = created.get();
        FExtensionList.push_back(std::move(created));
    }
    if (control) {
        std::uint8_t* block = control->FBlockBytes.data();
        // The file stores hundredths of a second, so milliseconds are divided by 10: 105 ms
        // becomes 10.
        WriteLE16(block + 2, FDelay / 10u);
        const int keyIndex = TransparentIndex();
        if (keyIndex >= 0) {
            block[4] = static_cast<std::uint8_t>(keyIndex);
            // Bit 0 of the packed byte is the transparency flag.
            block[1] |= 0x01;
        } else {
            block[1] &= static_cast<std::uint8_t>(~0x01);
        }
        // The disposal goes into bits 2 to 4; 0xE3 keeps the other bits. Disposal 2 becomes 0x08.
        block[1] = static_cast<std::uint8_t>((block[1] & 0xE3) | ((FUndrawMethod & 7) << 2));
    }
    // The loop runs backwards so that an erase does not skip the next extension.
    for (std::size_t i = FExtensionList.size(); i-- > 0;) {
        const TExtension& extension = *FExtensionList[i];
        if (extension.FCategory == ekComment && (!extension.FSubBlocks || extension.FSubBlocks->Count() == 0))
            FExtensionList.erase(FExtensionList.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Any extension requires the GIF89a standard.
    if (!FExtensionList.empty() && FParentImage) FParentImage->RequireStandard(gs89a);
}

void TGIFImage::EncodeFrames(bool refresh) {
    // Workers reduce and compress; this thread takes the results up in frame
    // order (tables, screen and progress as encoding one after another gives).
    const std::size_t count = FFrames.size();
    std::vector<TFrameEncodeJob> jobs(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TGIFFrame& frame = *FFrames[i];
        // Wanted is decided before the workers start, and the workers only read the frames.
        jobs[i].Wanted = !frame.FItemData->IsEncoded() && frame.FDecoded && !frame.FDecoded->Empty();
    }
    std::atomic<bool> stop{false};
    TWorkerPool::Shared().ForEachInOrder(
        count,
        [&](std::size_t i) {
            if (jobs[i].Wanted) FFrames[i]->EncodeAside(jobs[i], RecordProgress(jobs[i].Reports, stop));
        },
        [&](std::size_t i) {
            TGIFFrame& frame = *FFrames[i];
            try {
                // Frames that are already encoded only have their extensions synced.
                if (!frame.FItemData->IsEncoded()) {
                    frame.FItemData->FEncoded.reset();
                    // With neither data nor a bitmap, there is nothing to write.
                    if (!jobs[i].Wanted) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
                    frame.TakeEncode(jobs[i], refresh);
                }
                frame.SyncExtensions();
            } catch (...) {
                // Setting stop makes the progress that RecordProgress hands the workers end the
                // remaining jobs.
                stop = true;
                throw;
            }
            // The job's streams are released as soon as its frame has taken them, so peak memory
            // stays lower.
            jobs[i] = TFrameEncodeJob{};
        });
}

} // namespace vv
