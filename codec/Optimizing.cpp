// The image rewritten by the frame-difference optimiser: frames are built
// aside and replace the image's only when complete and smaller.
#include "codec/AnimationOptimizer.h"
#include "codec/GifImage.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <optional>

namespace vv {

namespace {

// Bytes the image's frames take when written as they are; nothing while
// some frame has no compressed data yet.
std::optional<std::int64_t> StoredBytes(TGIFImage& image) {
    const int globalCount = image.GlobalData()->FGlobalColors.Count;
    std::int64_t bytes = globalCount > 0 ? ColorTableBytes(globalCount) : 0;
    for (int i = 0; i < image.Count(); ++i) {
        const TGIFFrame& frame = *image.Frames(i);
        const TGIFItem& item = *frame.ItemData();
        if (!item.IsEncoded()) return std::nullopt;
        bytes += FrameOverheadBytes + static_cast<std::int64_t>(item.FEncoded->DataSize()) +
                 (frame.UsesLocalTable() ? ColorTableBytes(item.FColors.Count) : 0);
    }
    return bytes;
}

} // namespace

void TGIFImage::Optimize(int level) {
    if (FFrames.empty()) return;
    std::optional<TOptimizedAnimation> optimized;
    ReportProgress(TProgressStage::psStarting, 0, std::string());
    try {
        optimized = OptimizeFrames(*this, static_cast<TOptimizeLevel>(std::clamp(level, 1, 3)), [this](int percent) {
            ReportProgress(TProgressStage::psRunning, static_cast<std::uint8_t>(percent), std::string());
        });
    } catch (const std::exception& failure) {
        // The failure that is passing wins over one raised while reporting it.
        try {
            ReportProgress(TProgressStage::psEnding, 0, dynamic_cast<const EAbort*>(&failure) ? "" : failure.what());
        } catch (...) {}
        throw;
    }
    ReportProgress(TProgressStage::psEnding, 100, std::string());
    const std::optional<std::int64_t> before = StoredBytes(*this);
    if (optimized && (!before || vv::StoredBytes(*optimized) < *before)) TakeOptimizedFrames(*optimized);
}

void TGIFImage::TakeOptimizedFrames(TOptimizedAnimation& optimized) {
    // Every frame is built aside, by frames of no image (nothing is
    // reported): a failure leaves the image as it was.
    std::vector<std::unique_ptr<TGIFFrame>> made;
    for (TOptimizedFrame& built : optimized.Frames) {
        made.push_back(nullptr);
        // A frame that keeps its data keeps its item and picture too.
        if (built.SourceData) continue;
        made.back() = std::make_unique<TGIFFrame>(nullptr);
        TGIFItem& item = *made.back()->FItemData;
        item.FEncoded = std::move(built.Data);
        item.FDimensions = TPoint{built.Bounds.Width(), built.Bounds.Height()};
        item.FColors = built.Colors;
        item.FColorBits = static_cast<std::uint8_t>(ColorCountToBits(built.Colors.Count));
    }
    std::vector<std::unique_ptr<TGIFFrame>> frames;
    for (std::size_t i = 0; i < optimized.Frames.size(); ++i) {
        const TOptimizedFrame& built = optimized.Frames[i];
        std::unique_ptr<TGIFFrame>& source = FFrames[static_cast<std::size_t>(built.Source)];
        TGIFFrame& frame = *source;
        if (made[i]) {
            ReplaceShared(frame.FItemData, made[i]->FItemData);
            // The old picture goes before the new one is decoded, so that
            // the pictures of all frames are never held twice.
            TDecodedFrameCache::Leave(frame);
            frame.FDecoded.reset();
            try {
                made[i]->DecodedBitmap();
                frame.FDecoded = std::move(made[i]->FDecoded);
            } catch (const std::exception&) {
                // Out of memory: the frame decodes when its picture is asked for.
            }
        }
        frame.FUsesLocalTable = !built.UsesGlobal;
        frame.FOrigin = TPoint{built.Bounds.Left, built.Bounds.Top};
        frame.FRowsInterlaced = false;
        frame.FDamaged = false;
        frame.FKeyIndex = built.KeyIndex;
        frame.FKeyColor =
            built.KeyIndex < 0 ? clNone : TripleToColor(built.Colors.Entries[static_cast<std::size_t>(built.KeyIndex)]);
        frame.FUndrawMethod = built.Disposal;
        frame.FDelay = built.Delay;
        frames.push_back(std::move(source));
    }
    FFrames = std::move(frames);
    UniqueGlobalData();
    FGlobalData->FGlobalColors = optimized.Global;
    FGlobalData->FGlobalBits =
        static_cast<std::uint8_t>(optimized.Global.Count > 0 ? ColorCountToBits(optimized.Global.Count) : 0);
    FBackgroundIndex = -1;
    FCurrent = std::min(FCurrent, Count() - 1);
    FStandard = gs89a;
    Changed();
}

} // namespace vv
