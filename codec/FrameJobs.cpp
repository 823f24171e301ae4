/*
 * Helpers for decoding and encoding frames on worker threads. RecordProgress builds a callback
 * that stores each report and throws EAbort once stop is raised. ReplayProgress later hands the
 * stored reports, in order, to the image. TSpareBitmaps passes bitmaps between jobs under a mutex.
 */
#include "codec/FrameJobs.h"
#include "platform/core/Exceptions.h"

namespace vv {

TLzwProgress RecordProgress(std::vector<TProgressReport>& reports, const std::atomic<bool>& stop) {
    // Captured by reference: reports and stop must outlive every call of the returned callback.
    return [&reports, &stop](TProgressStage stage, std::uint8_t percent, const std::string& message) {
        if (stop.load(std::memory_order_relaxed)) throw EAbort();
        reports.push_back(TProgressReport{stage, percent, message});
    };
}

std::unique_ptr<TBitmap> TSpareBitmaps::Take() {
    {
        const std::lock_guard lock(FMutex);
        if (!FBitmaps.empty()) {
            std::unique_ptr<TBitmap> bitmap = std::move(FBitmaps.back());
            FBitmaps.pop_back();
            return bitmap;
        }
    }
    // With no spare left, a new bitmap is built outside the lock.
    return std::make_unique<TBitmap>();
}

void TSpareBitmaps::Give(std::unique_ptr<TBitmap> bitmap) {
    if (!bitmap) return;
    const std::lock_guard lock(FMutex);
    FBitmaps.push_back(std::move(bitmap));
}

void ReplayProgress(TGIFImage* sender, const std::vector<TProgressReport>& reports) {
    for (const TProgressReport& report : reports)
        ReportLzwProgress(sender, report.Stage, report.Percent, report.Message);
}

} // namespace vv
