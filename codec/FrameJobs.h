#pragma once
// Decoding and encoding a frame away from the frame, on a worker thread: the
// worker reads the frame's data or bitmap and writes only the job; the thread
// that owns the image takes the result up (TGIFFrame::TakeDecode and
// TakeEncode), reporting the progress the worker recorded.
#include "codec/GifImage.h"
#include "codec/LzwCommon.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace vv {

// One progress notification, kept to be given again on the owning thread.
struct TProgressReport {
    TProgressStage Stage = TProgressStage::psStarting;
    std::uint8_t Percent = 0;
    std::string Message;
};

// Progress that is kept in reports; a raised stop ends the work with EAbort.
TLzwProgress RecordProgress(std::vector<TProgressReport>& reports, const std::atomic<bool>& stop);
// Gives the recorded reports to the image's progress notification, in order;
// its handler may cancel with EAbort.
void ReplayProgress(TGIFImage* sender, const std::vector<TProgressReport>& reports);

// An indexed picture as the encoder reads it: rows bottom-up,
// DibStride(Width, Bits) bytes each.
struct TIndexedPicture {
    int Width = 0;
    int Height = 0;
    int Bits = 0; // 1, 4 or 8
    TGIFColorMap Colors;
    const std::uint8_t* Rows = nullptr;
};

// Bitmaps decoded and then not kept, handed to the next decodes: their pages
// are already touched.
class TSpareBitmaps {
public:
    std::unique_ptr<TBitmap> Take();
    void Give(std::unique_ptr<TBitmap> bitmap);

private:
    std::mutex FMutex;
    std::vector<std::unique_ptr<TBitmap>> FBitmaps;
};

struct TFrameDecodeJob {
    // What to decode; none: the frame has a bitmap or no data, and the
    // owning thread handles it as it is.
    const TGIFItem* Item = nullptr;
    bool Interlaced = false;
    TSpareBitmaps* Spares = nullptr; // where the bitmap may come from
    // Decoded bitmaps that may be held outside the budget while this one is
    // taken up: kept within the budget too.
    std::size_t BitmapsHeld = 1;
    // What decoding gave.
    std::unique_ptr<TBitmap> Bitmap;
    bool Damaged = false;
    std::vector<TProgressReport> Reports;
    std::exception_ptr Error;
};

// Decodes the job's data into its bitmap, recording progress; a raised stop
// ends it early (with EAbort as its error).
void RunFrameDecode(TFrameDecodeJob& job, const std::atomic<bool>& stop);

struct TFrameEncodeJob {
    bool Wanted = false; // the frame has no compressed data
    // The picture encoded: the bitmap's rows, or those of Reduced.
    TIndexedPicture Picture;
    // A bitmap of more than 8 bits reduced to a BMP file image of 8 bits.
    std::unique_ptr<TMemoryStream> Reduced;
    bool Grayed = false;
    int KeyIndex = -1; // the reduced picture's transparent entry
    // The compressed data; none when encoding did not start.
    std::unique_ptr<TMemoryStream> Encoded;
    std::vector<TProgressReport> Reports;
    std::exception_ptr Error;
};

} // namespace vv
