#pragma once
// Undo and redo of the document. A step records the changes a command made
// as it makes them: frames changed, moved, taken out or put in, and the
// image's own properties before and after. Frames kept by a step share their
// compressed data with the document and hold no decoded picture, so a step
// of a property change or a move costs no pixel memory; frames come back
// decoded when a step is undone or redone.
#include "codec/GifImage.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vv {

class TEditStep {
public:
    // Starts a step of the image as it is now. Steps with the same non-zero
    // merge key that follow each other become one (typing into a field).
    TEditStep(const TGIFImage& image, int mergeKey);
    TEditStep(const TEditStep&) = delete;
    TEditStep& operator=(const TEditStep&) = delete;

    // The changes, made through the step so that it can take them back.
    void ChangeFrame(TGIFImage& image, int index, const std::function<void(TGIFFrame&)>& change);
    void MoveFrame(TGIFImage& image, int from, int to);
    void DeleteFrame(TGIFImage& image, int index);
    // A frame the command put into the image at index.
    void FrameInserted(const TGIFImage& image, int index);
    // Runs a change of every frame, keeping each frame as it was.
    void ChangeEveryFrame(TGIFImage& image, const std::function<void()>& change);
    // Runs a change of the pictures of the frames at indices (ascending),
    // keeping each of them as it was; the others are not touched.
    void ChangeFramePictures(TGIFImage& image, const std::vector<int>& indices, const std::function<void()>& change);
    // Records the image's properties after the command.
    void Finish(const TGIFImage& image);

    // True when the command changed anything; ChangedFrames: any frame.
    bool Changed() const;
    bool ChangedFrames() const { return !FOperations.empty(); }
    int MergeKey() const { return FMergeKey; }
    // Takes over a later step of the same key that changed the same frames;
    // false (nothing taken) when the two differ in kind.
    bool Merge(TEditStep& later);
    // Undo and redo run without change notifications: the caller refreshes.
    void Undo(TGIFImage& image);
    void Redo(TGIFImage& image);
    // Memory the step holds (its frames' records and the compressed data it
    // alone keeps alive).
    std::size_t Bytes() const;

private:
    enum class TKind { Change, Move, Remove, Insert };
    struct TOperation {
        TKind Kind;
        int Index;  // the frame changed, taken out or put in; a move's source
        int Target; // a move's destination
        // Change: the frame's properties before and after; Remove and Insert:
        // the frame while it is out of the image.
        std::unique_ptr<TGIFFrame> Before, After;
    };
    void Apply(TGIFImage& image, TOperation& operation, bool forward);

    int FMergeKey;
    std::vector<TOperation> FOperations;
    TGIFImage FBefore, FAfter; // properties only, no frames
};

class TEditHistory {
public:
    // Beyond this the oldest steps are forgotten.
    static constexpr std::size_t DefaultBudget = std::size_t(256) << 20;

    // Forgets every step; clean tells whether the document is now as saved.
    void Clear(bool clean);
    void Add(std::unique_ptr<TEditStep> step);
    bool CanUndo() const { return FPosition > 0; }
    bool CanRedo() const { return FPosition < FSteps.size(); }
    void Undo(TGIFImage& image);
    void Redo(TGIFImage& image);
    // The document was saved as it is now.
    void MarkClean();
    // The document is as last saved (or opened).
    bool Clean() const { return FClean && *FClean == FPosition; }
    std::size_t StepCount() const { return FSteps.size(); }
    std::size_t Bytes() const;
    void SetBudget(std::size_t bytes) { FBudget = bytes; }

private:
    // Drops the oldest done steps while the history is over its budget.
    void KeepWithinBudget();

    std::deque<std::unique_ptr<TEditStep>> FSteps;
    std::size_t FPosition = 0; // steps before it are done, steps from it undone
    // The position of the saved state; none when no step leads back to it.
    std::optional<std::size_t> FClean = 0;
    std::size_t FBudget = DefaultBudget;
};

} // namespace vv
