#pragma once
// Pieces the LZW decoder and encoder share: the interlaced row order, the
// progress callback and the way both report progress to the image they work
// for, and the coder kept per thread.
#include "platform/core/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vv {

class TGIFImage;

// The row after y in GIF interlace order (rows 0, 8, 16 ..., then 4, 12 ...,
// then 2, 6 ..., then 1, 3, 5 ...); pass (0 to 3) advances in place. Passes
// with no rows in a short image are skipped; a result of at least height
// means the sequence is finished.
inline int NextInterlacedRow(int y, int height, int& pass) {
    y += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
    if (y < height) return y;
    if (pass == 0) {
        pass = 1;
        if (height > 4) return 4;
        y = 4;
    }
    if (pass == 1) {
        pass = 2;
        if (height > 2) return 2;
        y = 2;
    }
    if (pass == 2) {
        pass = 3;
        return 1;
    }
    return y;
}

// Progress of a long coding step: stage, percentage and, on a failing end,
// the failure's message. The handler may raise EAbort to cancel.
using TLzwProgress = std::function<void(TProgressStage stage, std::uint8_t percent, const std::string& message)>;

// Relays the coder's progress to the image's progress notification; a coder
// working for no image reports nothing.
void ReportLzwProgress(TGIFImage* sender, TProgressStage stage, std::uint8_t percent, const std::string& message = {});

// The progress of a coder working for sender; empty (nothing to report) without one.
inline TLzwProgress LzwProgressFor(TGIFImage* sender) {
    if (!sender) return {};
    return [sender](TProgressStage stage, std::uint8_t percent, const std::string& message) {
        ReportLzwProgress(sender, stage, percent, message);
    };
}

// Lends the coder kept for this thread, whose tables are reused from call to
// call; a nested call (a progress handler that codes another frame) borrows
// a coder of its own.
template <class TCoder> class TLzwCoderLease {
public:
    TLzwCoderLease() {
        thread_local std::unique_ptr<TCoder> shared;
        thread_local bool inUse = false;
        if (inUse) {
            FOwn = std::make_unique<TCoder>();
            FCoder = FOwn.get();
            return;
        }
        if (!shared) shared = std::make_unique<TCoder>();
        FCoder = shared.get();
        FInUse = &inUse;
        inUse = true;
    }
    ~TLzwCoderLease() {
        if (FInUse) *FInUse = false;
    }
    TLzwCoderLease(const TLzwCoderLease&) = delete;
    TLzwCoderLease& operator=(const TLzwCoderLease&) = delete;
    TCoder* operator->() const { return FCoder; }

private:
    std::unique_ptr<TCoder> FOwn;
    TCoder* FCoder = nullptr;
    bool* FInUse = nullptr;
};

} // namespace vv
