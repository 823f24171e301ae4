#include "codec/DecodedFrameCache.h"
#include "codec/GifImage.h"

namespace vv {

void TDecodedFrameCache::SetBudget(std::int64_t budget) {
    FBudget = budget;
    Trim();
}

void TDecodedFrameCache::Admit(TGIFFrame& frame) {
    Leave(frame);
    const TBitmap* bitmap = frame.FDecoded.get();
    if (!bitmap) return;
    FRecent.push_front(&frame);
    frame.FCache = shared_from_this();
    frame.FCacheEntry = FRecent.begin();
    frame.FCachedBytes = std::int64_t(bitmap->Stride()) * bitmap->Height();
    FBytes += frame.FCachedBytes;
    Trim();
}

void TDecodedFrameCache::Touch(TGIFFrame& frame) {
    if (!frame.FCache) return;
    TEntries& recent = frame.FCache->FRecent;
    if (frame.FCacheEntry != recent.begin()) recent.splice(recent.begin(), recent, frame.FCacheEntry);
}

void TDecodedFrameCache::Leave(TGIFFrame& frame) {
    if (!frame.FCache) return;
    // Held here until the end: the frame may have been the last holder.
    const std::shared_ptr<TDecodedFrameCache> cache = std::move(frame.FCache);
    cache->FRecent.erase(frame.FCacheEntry);
    cache->FBytes -= frame.FCachedBytes;
    frame.FCachedBytes = 0;
}

void TDecodedFrameCache::Trim() {
    while (FBytes > FBudget && FRecent.size() > AlwaysKept) {
        TGIFFrame& oldest = *FRecent.back();
        Leave(oldest);
        // A bitmap given or changed since it was decoded, or one whose data
        // are gone (to be encoded again), is the only copy of its picture.
        if (oldest.FDecoded.FromData() && oldest.FItemData->IsEncoded()) oldest.FDecoded.reset();
    }
}

} // namespace vv
