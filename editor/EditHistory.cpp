/*
 * Records a command as a step: a list of frame operations plus copies of the image's properties
 * before and after. Undo replays the operations backward and then restores the before properties;
 * redo replays them forward and then restores the after properties. A frame that is out of the
 * image lives in its operation's Before (Remove) or After (Insert) slot. The history keeps steps
 * in a deque with a position and an optional saved-state index. Add discards the undone steps, may
 * merge the new step into the last one, and trims the oldest steps to stay within a byte budget,
 * shifting both indices.
 */
#include "editor/EditHistory.h"

#include <algorithm>

namespace vv {

namespace {

// A frame as the history keeps it: one whose compressed data hold its
// picture gives up the decoded copy.
std::unique_ptr<TGIFFrame> Keep(std::unique_ptr<TGIFFrame> frame) {
    // An encoded frame is replaced by its shared copy. A frame without encoded data is kept whole,
    // decoded picture and all.
    if (frame->ItemData()->IsEncoded()) return frame->SharedCopy();
    return frame;
}

bool SameComment(const TGIFFrame& a, const TGIFFrame& b) {
    const TStrings* first = a.FindFrameComment();
    const TStrings* second = b.FindFrameComment();
    const bool firstEmpty = !first || first->Count() == 0;
    const bool secondEmpty = !second || second->Count() == 0;
    // A missing list and an empty one count as the same; an empty list and a non-empty one differ.
    if (firstEmpty || secondEmpty) return firstEmpty == secondEmpty;
    return *first == *second;
}

bool SameFrameProperties(const TGIFFrame& a, const TGIFFrame& b) {
    return a.Origin() == b.Origin() && a.Delay() == b.Delay() && a.UndrawMethod() == b.UndrawMethod() &&
           a.TransparentColor() == b.TransparentColor() && a.TransparentIndex() == b.TransparentIndex() &&
           SameComment(a, b);
}

bool SameImageProperties(const TGIFImage& a, const TGIFImage& b) {
    return a.GlobalData() == b.GlobalData() && a.Standard() == b.Standard() &&
           a.BackgroundColor() == b.BackgroundColor() && a.BackgroundIndex() == b.BackgroundIndex() &&
           a.Looping() == b.Looping() && a.RepeatCount() == b.RepeatCount();
}

std::size_t FrameBytes(const TGIFFrame* frame) {
    if (!frame) return 0;
    std::size_t bytes = sizeof(TGIFFrame);
    for (const auto& extension : frame->ExtensionList()) {
        bytes += sizeof(TExtension);
        if (extension->FSubBlocks)
            for (const std::string& line : *extension->FSubBlocks) bytes += sizeof(std::string) + line.size();
    }
    // Compressed data count where nothing else holds them.
    const TGIFItem* item = frame->ItemData();
    // A reference count of 1 means only this frame keeps the item alive, so its compressed bytes
    // are charged here.
    if (item->RefCount() == 1) bytes += sizeof(TGIFItem) + (item->FEncoded ? item->FEncoded->DataSize() : 0);
    if (const TBitmap* picture = frame->DecodedObject())
        bytes += static_cast<std::size_t>(picture->Stride()) * static_cast<std::size_t>(picture->Height());
    return bytes;
}

std::size_t PropertiesBytes(const TGIFImage& image) {
    // Global data are counted only when this image alone holds them.
    return sizeof(TGIFImage) + (image.GlobalData()->RefCount() == 1 ? sizeof(TGIFData) : 0);
}

} // namespace

TEditStep::TEditStep(const TGIFImage& image, int mergeKey) : FMergeKey(mergeKey) {
    // Both start as the current properties, so a step that is never finished compares equal, and
    // only its operations can make it count as changed.
    FBefore.AssignProperties(image);
    FAfter.AssignProperties(image);
}

void TEditStep::ChangeFrame(TGIFImage& image, int index, const std::function<void(TGIFFrame&)>& change) {
    TGIFFrame& frame = *image.Frames(index);
    std::unique_ptr<TGIFFrame> before = frame.SharedCopy();
    change(frame);
    // No operation is recorded when the change left every compared property as it was.
    if (SameFrameProperties(*before, frame)) return;
    FOperations.push_back({TKind::Change, index, 0, std::move(before), frame.SharedCopy()});
}

void TEditStep::MoveFrame(TGIFImage& image, int from, int to) {
    if (from == to) return;
    image.MoveFrame(from, to);
    FOperations.push_back({TKind::Move, from, to, nullptr, nullptr});
}

void TEditStep::DeleteFrame(TGIFImage& image, int index) {
    // The extracted frame is stored in Before and goes back in when the step is undone.
    FOperations.push_back({TKind::Remove, index, 0, Keep(image.ExtractFrame(index)), nullptr});
}

void TEditStep::FrameInserted(const TGIFImage& image, int index) {
    (void)image.Frames(index); // fails for a frame that is not there
    FOperations.push_back({TKind::Insert, index, 0, nullptr, nullptr});
}

void TEditStep::ChangeEveryFrame(TGIFImage& image, const std::function<void()>& change) {
    std::vector<std::unique_ptr<TGIFFrame>> before;
    for (int i = 0; i < image.Count(); ++i) before.push_back(image.Frames(i)->SharedCopy());
    change();
    // Recorded as every old frame taken out from the last, then every new one put in.
    for (int i = static_cast<int>(before.size()); i-- > 0;)
        FOperations.push_back({TKind::Remove, i, 0, std::move(before[static_cast<std::size_t>(i)]), nullptr});
    // Undo replays these backward: it first extracts the new frames from the last index down, then
    // reinserts the old ones at 0, 1, 2 in order, so every index exists when it is used. The old
    // and new frame counts may differ.
    for (int i = 0; i < image.Count(); ++i) FOperations.push_back({TKind::Insert, i, 0, nullptr, nullptr});
}

void TEditStep::ChangeFramePictures(TGIFImage& image, const std::vector<int>& indices,
                                    const std::function<void()>& change) {
    std::vector<std::unique_ptr<TGIFFrame>> before;
    for (const int index : indices) before.push_back(image.Frames(index)->SharedCopy());
    change();
    // Recorded as the old frames taken out from the last, then the new ones put in.
    for (std::size_t k = before.size(); k-- > 0;)
        FOperations.push_back({TKind::Remove, indices[k], 0, std::move(before[k]), nullptr});
    // Removals from the highest index down keep the lower indices valid, and ascending inserts
    // restore each frame to its own index. With indices {1, 3}, redo removes 3 and then 1, and
    // inserts at 1 and then 3.
    for (const int index : indices) FOperations.push_back({TKind::Insert, index, 0, nullptr, nullptr});
}

void TEditStep::Finish(const TGIFImage& image) { FAfter.AssignProperties(image); }

bool TEditStep::Changed() const { return !FOperations.empty() || !SameImageProperties(FBefore, FAfter); }

bool TEditStep::Merge(TEditStep& later) {
    // Merging needs the same key and the same count of operations, all of them Change and on
    // matching frames. Two steps with no operations and the same key also merge, and only the
    // after properties pass across.
    if (later.FMergeKey != FMergeKey || later.FOperations.size() != FOperations.size()) return false;
    for (std::size_t i = 0; i < FOperations.size(); ++i) {
        const TOperation& mine = FOperations[i];
        const TOperation& theirs = later.FOperations[i];
        if (mine.Kind != TKind::Change || theirs.Kind != TKind::Change || mine.Index != theirs.Index) return false;
    }
    // The merged step keeps its own Before and takes the later After, so it runs from the first
    // state to the last.
    for (std::size_t i = 0; i < FOperations.size(); ++i) FOperations[i].After = std::move(later.FOperations[i].After);
    FAfter.AssignProperties(later.FAfter);
    return true;
}

void TEditStep::Apply(TGIFImage& image, TOperation& operation, bool forward) {
    switch (operation.Kind) {
    case TKind::Change:
        image.Frames(operation.Index)->AssignProperties(forward ? *operation.After : *operation.Before);
        break;
    case TKind::Move:
        if (forward)
            image.MoveFrame(operation.Index, operation.Target);
        else
            image.MoveFrame(operation.Target, operation.Index);
        break;
    case TKind::Remove:
    case TKind::Insert: {
        // Removing forward and inserting backward take the frame out; the others put it back.
        std::unique_ptr<TGIFFrame>& kept = operation.Kind == TKind::Remove ? operation.Before : operation.After;
        // Remove forward and Insert backward extract the frame; Remove backward reinserts Before,
        // and Insert forward reinserts After.
        if ((operation.Kind == TKind::Remove) == forward)
            kept = Keep(image.ExtractFrame(operation.Index));
        else
            image.InsertFrame(operation.Index, std::move(kept));
        break;
    }
    }
}

void TEditStep::Undo(TGIFImage& image) {
    for (auto it = FOperations.rbegin(); it != FOperations.rend(); ++it) Apply(image, *it, false);
    // The image's own properties are restored only after every frame operation has run.
    image.AssignProperties(FBefore);
}

void TEditStep::Redo(TGIFImage& image) {
    for (TOperation& operation : FOperations) Apply(image, operation, true);
    image.AssignProperties(FAfter);
}

std::size_t TEditStep::Bytes() const {
    std::size_t bytes = sizeof(TEditStep) + PropertiesBytes(FBefore) + PropertiesBytes(FAfter);
    for (const TOperation& operation : FOperations)
        bytes += sizeof(TOperation) + FrameBytes(operation.Before.get()) + FrameBytes(operation.After.get());
    return bytes;
}

// ---------------------------------------------------------------------------

void TEditHistory::Clear(bool clean) {
    FSteps.clear();
    FPosition = 0;
    // Passing true marks position 0, the state with no steps done, as saved; passing false leaves
    // no state marked as saved.
    FClean = clean ? std::optional<std::size_t>(0) : std::nullopt;
}

void TEditHistory::Add(std::unique_ptr<TEditStep> step) {
    // A new step forgets the undone ones; the saved state may go with them.
    FSteps.erase(FSteps.begin() + static_cast<std::ptrdiff_t>(FPosition), FSteps.end());
    // The saved state was among the discarded undone steps, so no step leads back to it any more.
    if (FClean && *FClean > FPosition) FClean.reset();
    // No merge happens when the last step ends at the saved state, so undo can still return
    // exactly to it. A null FClean compares unequal and allows the merge.
    if (step->MergeKey() != 0 && !FSteps.empty() && FClean != FPosition && FSteps.back()->Merge(*step)) {
        KeepWithinBudget();
        return;
    }
    FSteps.push_back(std::move(step));
    FPosition = FSteps.size();
    KeepWithinBudget();
}

void TEditHistory::Undo(TGIFImage& image) {
    if (!CanUndo()) return;
    --FPosition;
    FSteps[FPosition]->Undo(image);
}

void TEditHistory::Redo(TGIFImage& image) {
    if (!CanRedo()) return;
    FSteps[FPosition]->Redo(image);
    ++FPosition;
}

void TEditHistory::MarkClean() { FClean = FPosition; }

std::size_t TEditHistory::Bytes() const {
    std::size_t bytes = 0;
    for (const auto& step : FSteps) bytes += step->Bytes();
    return bytes;
}

void TEditHistory::KeepWithinBudget() {
    std::size_t bytes = Bytes();
    // The newest step stays whatever it holds.
    while (bytes > FBudget && FPosition > 1) {
        bytes -= FSteps.front()->Bytes();
        FSteps.pop_front();
        --FPosition;
        // The saved index shifts down with the dropped step. A saved index of 0 pointed before the
        // dropped step, so it can no longer be reached and is cleared.
        if (FClean) FClean = *FClean == 0 ? std::nullopt : std::optional<std::size_t>(*FClean - 1);
    }
}

} // namespace vv
