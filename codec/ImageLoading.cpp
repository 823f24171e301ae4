// The image as a picture: loading, the size and palette queries, the current
// bitmap and decoding every frame.
#include "codec/FrameJobs.h"
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace vv {

bool TGIFImage::Equals(const TGraphic& other) const {
    const auto* image = dynamic_cast<const TGIFImage*>(&other);
    // The test compares the identity of the global data pointer, not pixels: a different class, or
    // separate data with the same content, compares unequal.
    return image && image->FGlobalData == FGlobalData;
}

bool TGIFImage::Empty() const {
    if (FFrames.empty()) return true;
    // The index is clamped, so an out-of-range FCurrent such as -1 checks frame 0.
    const TGIFFrame& frame = *FFrames[static_cast<std::size_t>(std::clamp(FCurrent, 0, Count() - 1))];
    // An image is empty only when the frame has neither a decoded bitmap nor encoded data.
    return !frame.FDecoded && !frame.FItemData->IsEncoded();
}

int TGIFImage::Width() const {
    if (Empty() || FCurrent < 0 || FCurrent >= Count()) return 0;
    // Asking for the size may decode the current frame.
    return Frames(FCurrent)->DecodedBitmap().Width();
}

int TGIFImage::Height() const {
    if (Empty() || FCurrent < 0 || FCurrent >= Count()) return 0;
    return Frames(FCurrent)->DecodedBitmap().Height();
}

void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation(SGIFChangeSize); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation(SGIFChangeSize); }

const TPaletteEntries* TGIFImage::Palette() const {
    if (FFrames.empty()) return nullptr;
    // The const_cast is needed because CurrentBitmap may decode a frame or create one.
    return const_cast<TGIFImage*>(this)->CurrentBitmap().Palette();
}

bool TGIFImage::Transparent() const {
    if (!FTransparent) return false;
    return std::any_of(FFrames.begin(), FFrames.end(),
                       [](const auto& frame) { return frame->TransparentColor() != clNone; });
}

void TGIFImage::LoadFromStream(TStream& stream) {
    LoadGIF(stream.Remaining(), stream);
    FinishLoad(true);
}

void TGIFImage::ReadData(TStream& stream) {
    LoadGIF(ReadGIFBlockSize(stream), stream);
    FinishLoad(true);
}

// Decoding the first frame right away makes a bad stream fail at load; that frame is erased before
// the exception goes on.
void TGIFImage::FinishLoad(bool decodeFirst) {
    if (decodeFirst && !FFrames.empty()) {
        try {
            FFrames.front()->DecodedBitmap();
        } catch (...) {
            FFrames.erase(FFrames.begin());
            throw;
        }
    }
    FPaletteModified = true;
    Changed();
}

TBitmap& TGIFImage::CurrentBitmap() {
    if (FFrames.empty()) {
        FCurrent = 0;
        TBitmap empty;
        // An empty image gets one frame through Assign's bitmap path; if none appears, writing has
        // nothing to work with.
        Assign(&empty);
        if (FFrames.empty()) throw EInvalidGraphicOperation(SGIFNoDataToWrite);
    }
    // An out-of-range FCurrent falls back to frame 0.
    const int index = FCurrent >= 0 && FCurrent < Count() ? FCurrent : 0;
    return Frames(index)->DecodedBitmap();
}

void TGIFImage::DecodeAll() {
    // Workers decode; this thread reports each frame's progress and keeps
    // its bitmap in frame order, as decoding one frame after another would.
    const std::size_t count = FFrames.size();
    TWorkerPool& pool = TWorkerPool::Shared();
    std::vector<TFrameDecodeJob> jobs(count);
    TSpareBitmaps spares;
    for (std::size_t i = 0; i < count; ++i) {
        const TGIFFrame& frame = *FFrames[i];
        // Frames that already hold a non-empty bitmap, or that have no encoded data, keep a null
        // Item, so their workers do nothing.
        if ((frame.FDecoded && !frame.FDecoded->Empty()) || !frame.FItemData->FEncoded) continue;
        jobs[i].Item = frame.FItemData;
        jobs[i].Interlaced = frame.FRowsInterlaced;
        jobs[i].Spares = &spares;
        jobs[i].BitmapsHeld = pool.MostPiecesHeld();
    }
    std::atomic<bool> stop{false};
    std::size_t reached = 0;
    try {
        pool.ForEachInOrder(
            count,
            [&](std::size_t i) {
                if (jobs[i].Item) RunFrameDecode(jobs[i], stop);
            },
            [&](std::size_t i) {
                // reached records the last index handed to the in-order callback, so a cancel
                // knows where to cut.
                reached = i;
                try {
                    FFrames[i]->TakeDecode(jobs[i]);
                } catch (...) {
                    // Setting stop tells the workers still running to quit before the exception
                    // leaves.
                    stop = true;
                    throw;
                }
                // The job is reset once it has been handed over, which releases its item and
                // spares.
                jobs[i] = TFrameDecodeJob{};
            });
    } catch (const EAbort&) {
        // A cancel keeps the frames decoded so far and drops the rest.
        while (static_cast<std::size_t>(Count()) > reached) FFrames.pop_back();
        FDamaged = true;
        // If every frame was dropped, FCurrent becomes -1.
        FCurrent = std::min(FCurrent, Count() - 1);
    }
}

} // namespace vv
