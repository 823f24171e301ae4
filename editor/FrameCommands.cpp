// Cut, Copy, Paste, Delete, Move Up, Move Down, Grayscale, Reverse, Coalesce,
// Optimize, Undo and Redo, and the rule that enables every toolbar command.
// The frame commands work on every selected frame.
#include "codec/GifImage.h"
#include "editor/EditHistory.h"
#include "editor/FrameOrder.h"
#include "editor/MainWindow.h"
#include "editor/PreviewForm.h"
#include "editor/ScopeGuards.h"
#include "editor/UserTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Picture.h"
#include "platform/core/Streams.h"
#include "platform/qt/BitmapBridge.h"
#include "services/FormSettings.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>

#include <algorithm>
#include <numeric>
#include <utility>

namespace vv {

namespace {

// The whole block, prefix included, goes under this name; the bare stream goes under the GIF MIME
// type.
QString GifClipboardFormat() { return QString::fromLatin1(GIFClipboardFormatName); }

// The clipboard block is a 32-bit little-endian byte count, then the GIF stream.
QByteArray GifStreamOfBlock(const std::vector<std::uint8_t>& block) {
    // A block too short to hold the count gives an empty stream.
    if (block.size() < GIFBlockPrefixSize) return {};
    return QByteArray(reinterpret_cast<const char*>(block.data()) + GIFBlockPrefixSize,
                      static_cast<qsizetype>(block.size() - GIFBlockPrefixSize));
}

// The image Qt decoded is saved as bitmap bytes, so that it stands in the contents like any other
// format's raw bytes.
std::vector<std::uint8_t> BmpOfClipboardImage(const QMimeData& mime) {
    TBitmap bitmap;
    AssignQImage(bitmap, qvariant_cast<QImage>(mime.imageData()));
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return {stream.Memory(), stream.Memory() + stream.Size()};
}

bool IsImageType(const QString& format) {
    return format.startsWith(QLatin1String("image/")) || format == QLatin1String("application/x-qt-image");
}

// The clipboard's formats that a picture class reads, in the clipboard's
// order; a picture that Qt reads stands there as a bitmap, once.
TClipboardContents ClipboardContents(const QMimeData& mime) {
    TClipboardContents contents;
    bool bitmap = false;
    for (const QString& format : mime.formats()) {
        const std::string name = format.toStdString();
        // The bitmap format's own bytes are never copied: a bitmap entry comes only from the Qt
        // image below.
        if (name != ClipboardBitmapFormat && TPicture::SupportsClipboardFormat(name)) {
            const QByteArray bytes = mime.data(format);
            contents.Formats.emplace_back(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        } else if (!bitmap && IsImageType(format) && mime.hasImage()) {
            // The bitmap takes the place of the first image type met, and the flag keeps any later
            // image type from adding a second one.
            contents.Formats.emplace_back(ClipboardBitmapFormat, BmpOfClipboardImage(mime));
            bitmap = true;
        }
    }
    return contents;
}

} // namespace

void TVavavezoForm::UpdateButtons() {
    const bool selection = HasSelection();
    const std::vector<int> selected = SelectedFrames();
    // Save needs both a selection and a file name; Save As needs only a selection.
    SaveBtn->SetEnabled(selection && !FDocumentFile.isEmpty());
    for (TSpeedItem* button : {SaveAsBtn, CutBtn, CopyBtn, DeleteBtn, PreviewBtn}) button->SetEnabled(selection);
    GrayscaleBtn->SetEnabled(!FAnimation->Empty());
    // Reverse needs two frames: with fewer than two selected it reverses the whole animation.
    ReverseBtn->SetEnabled(FAnimation->Count() > 1);
    CoalesceBtn->SetEnabled(!FAnimation->Empty());
    OptimizeBtn->SetEnabled(!FAnimation->Empty());
    PasteBtn->SetEnabled(ClipboardHasPicture());
    // Up and Down are enabled only when stepping would change the order; e.g. 4 frames with {0}
    // selected give the identity, so Up is off.
    UpBtn->SetEnabled(selection && Reorders(SteppedOrder(FAnimation->Count(), selected, true)));
    DownBtn->SetEnabled(selection && Reorders(SteppedOrder(FAnimation->Count(), selected, false)));
    UndoBtn->SetEnabled(FHistory->CanUndo());
    RedoBtn->SetEnabled(FHistory->CanRedo());
}

// The step is built from the animation before change runs; it enters the history only if Changed
// reports a change, so a command that changed nothing leaves undo as it was.
void TVavavezoForm::RecordStep(TMergeKey mergeKey, const std::function<void(TEditStep&)>& change) {
    auto step = std::make_unique<TEditStep>(*FAnimation, mergeKey);
    try {
        change(*step);
    } catch (...) {
        // Frames a failing command changed before it failed can be taken back.
        step->Finish(*FAnimation);
        // On failure the step is kept only when it altered frames, and the exception goes on after
        // the caption and buttons catch up.
        if (step->ChangedFrames()) FHistory->Add(std::move(step));
        HistoryChanged();
        throw;
    }
    step->Finish(*FAnimation);
    if (step->Changed()) FHistory->Add(std::move(step));
    HistoryChanged();
}

void TVavavezoForm::HistoryChanged() {
    // Modified follows the history, so undoing back to the clean point clears it.
    FModified = !FHistory->Clean();
    UpdateCaption();
    UndoBtn->SetEnabled(FHistory->CanUndo());
    RedoBtn->SetEnabled(FHistory->CanRedo());
}

void TVavavezoForm::UndoBtnClick() { ReplayStep(false); }

void TVavavezoForm::RedoBtnClick() { ReplayStep(true); }

void TVavavezoForm::ReplayStep(bool redo) {
    if (redo ? !FHistory->CanRedo() : !FHistory->CanUndo()) return;
    // The step brings back its own current frame, selected alone.
    FSelected.clear();
    ChangeQuietly([this, redo] {
        TWaitCursorScope waitCursor;
        ++FBusy;
        const TScopeExit idle([this] { --FBusy; });
        if (redo)
            FHistory->Redo(*FAnimation);
        else
            FHistory->Undo(*FAnimation);
    });
    HistoryChanged();
}

// AnimationChanged runs once after change, whether it succeeded or threw; the guard reattaches the
// handler first in both paths, as it leaves scope before the catch runs.
void TVavavezoForm::ChangeQuietly(const std::function<void()>& change) {
    try {
        auto onChange = std::exchange(FAnimation->OnChange, nullptr);
        const TScopeExit reconnect([&] { FAnimation->OnChange = onChange; });
        change();
    } catch (...) {
        AnimationChanged();
        throw;
    }
    AnimationChanged();
}

void TVavavezoForm::CopyBtnClick() {
    const std::vector<int> selected = SelectedFrames();
    if (FAnimation->Empty() || selected.empty()) return;
    // The selected frames as an animation of their own: the "GIF Image"
    // block carries them all, the bitmap shows the first.
    TGIFImage clip;
    // The first selected frame is assigned and the rest appended, so the clip keeps their order in
    // the strip.
    clip.Assign(FAnimation->Frames(selected.front()));
    for (std::size_t k = 1; k < selected.size(); ++k) clip.AddFrame(FAnimation->Frames(selected[k]));
    TGIFClipboardData data;
    clip.SaveToClipboardFormat(data);

    auto mime = std::make_unique<QMimeData>();
    // The GIF formats are offered only when encoding produced a block.
    if (!data.GifBlock.empty()) {
        mime->setData(GifClipboardFormat(), QByteArray(reinterpret_cast<const char*>(data.GifBlock.data()),
                                                       static_cast<qsizetype>(data.GifBlock.size())));
        mime->setData(QString::fromLatin1(GIFMimeType), GifStreamOfBlock(data.GifBlock));
    }
    if (data.Bitmap) mime->setImageData(ToQImage(*data.Bitmap));
    // release hands the data to the clipboard, which owns it from then on.
    QApplication::clipboard()->setMimeData(mime.release());
    PasteBtn->SetEnabled(ClipboardHasPicture());
}

void TVavavezoForm::CutBtnClick() {
    if (FAnimation->FrameIndex() < 0) return;
    // Coalescing is offered before the copy, so a Yes copies coalesced frames; a Cancel throws
    // EAbort and nothing is copied or deleted.
    OfferCoalescingBeforeDelete();
    CopyBtnClick();
    DeleteSelectedFrames();
}

void TVavavezoForm::PasteBtnClick() {
    if (!ClipboardHasPicture()) return;
    const TScopeExit ready([this] { SetStatus(QString::fromLatin1(SReady)); });
    TPicture picture;
    // Only formats a picture class reads reach LoadFromClipboard; an empty result pastes nothing.
    picture.LoadFromClipboard(ClipboardContents(*QApplication::clipboard()->mimeData()));
    if (!picture.Empty()) PasteFrames(*picture.Graphic());
}

void TVavavezoForm::PasteFrames(const TGraphic& picture) {
    // The frames are made ready (encoded) apart from the document, so that a
    // picture that cannot be added leaves the document as it was.
    TGIFImage ready;
    ready.OnProgress = FAnimation->OnProgress;
    {
        TWaitCursorScope waitCursor;
        ++FBusy;
        const TScopeExit idle([this] { --FBusy; });
        // A GIF gives each of its frames; any other graphic becomes one frame.
        if (const auto* gif = dynamic_cast<const TGIFImage*>(&picture))
            for (int i = 0; i < gif->Count(); ++i) ready.AddFrame(gif->Frames(i));
        else
            ready.AddFrame(&picture);
        ready.EncodeAll();
    }
    const std::vector<int> selected = SelectedFrames();
    // E.g. selection {1,3} pastes at 4; with nothing selected the frames go to the start.
    const int at = selected.empty() ? 0 : selected.back() + 1;
    std::vector<int> pasted;
    ChangeQuietly([&] {
        RecordStep(mkNone, [&](TEditStep& step) {
            while (ready.Count() > 0) {
                const int index = at + static_cast<int>(pasted.size());
                // Frames are taken from the front of ready, so they keep their order: three frames
                // at 4 land at 4, 5 and 6.
                FAnimation->InsertFrame(index, ready.ExtractFrame(0));
                step.FrameInserted(*FAnimation, index);
                pasted.push_back(index);
            }
            // The first pasted frame becomes current; SetSelection then selects every pasted
            // frame.
            FAnimation->SetFrameIndex(at);
        });
    });
    SetSelection(pasted);
}

void TVavavezoForm::DeleteBtnClick() {
    if (FAnimation->FrameIndex() < 0) return;
    OfferCoalescingBeforeDelete();
    DeleteSelectedFrames();
}

void TVavavezoForm::OfferCoalescingBeforeDelete() {
    const std::vector<int> selected = SelectedFrames();
    // Only a run of frames at the end changes no frame that stays.
    if (selected.empty() || selected.front() + static_cast<int>(selected.size()) != FAnimation->Count())
        OfferCoalescing();
}

void TVavavezoForm::DeleteSelectedFrames() {
    const std::vector<int> selected = SelectedFrames();
    if (selected.empty()) return;
    ChangeQuietly([&] {
        RecordStep(mkNone, [&](TEditStep& step) {
            // Deleting from the highest index down keeps the lower indices still valid.
            for (auto it = selected.rbegin(); it != selected.rend(); ++it) step.DeleteFrame(*FAnimation, *it);
            // The frame after the deleted ones (or the last) becomes current.
            FAnimation->SetFrameIndex(std::min(selected.front(), FAnimation->Count() - 1));
        });
    });
}

void TVavavezoForm::ArrangeFrames(const std::vector<int>& order) {
    if (!Reorders(order)) return;
    // A Cancel here throws EAbort before any frame moves.
    OfferCoalescing();
    const std::vector<std::pair<int, int>> moves = MovesTo(order);
    // The current frame is remembered by pointer and found again after the moves, as its index may
    // change.
    const TGIFFrame* current = CurrentFrame();
    ChangeQuietly([&] {
        RecordStep(mkNone, [&](TEditStep& step) {
            // Each move assumes the ones before it are done, as MovesTo gives them.
            for (const auto& [from, to] : moves) step.MoveFrame(*FAnimation, from, to);
            for (int i = 0; i < FAnimation->Count(); ++i)
                if (FAnimation->Frames(i) == current) FAnimation->SetFrameIndex(i);
        });
    });
}

void TVavavezoForm::UpBtnClick() { ArrangeFrames(SteppedOrder(FAnimation->Count(), SelectedFrames(), true)); }

void TVavavezoForm::DownBtnClick() { ArrangeFrames(SteppedOrder(FAnimation->Count(), SelectedFrames(), false)); }

void TVavavezoForm::ReverseBtnClick() {
    std::vector<int> selected = SelectedFrames();
    if (selected.size() < 2) {
        // E.g. 4 frames give 0,1,2,3 here, reversed to 3,2,1,0.
        selected.resize(static_cast<std::size_t>(FAnimation->Count()));
        std::iota(selected.begin(), selected.end(), 0);
    }
    ArrangeFrames(ReversedOrder(FAnimation->Count(), selected));
}

void TVavavezoForm::PreviewBtnClick() {
    if (HasSelection()) ShowPreview(*FAnimation, this);
}

void TVavavezoForm::GrayscaleBtnClick() { MakeGrayscale(); }

void TVavavezoForm::MakeGrayscale() {
    const std::vector<int> selected = SelectedFrames();
    if (selected.size() < 2) {
        // With one frame or none selected, the whole image converts as one step over every frame.
        ChangeWholeAnimation([this] { FAnimation->ConvertToGray(true); });
        return;
    }
    // Several frames selected: those alone turn gray; the global table stays
    // as the other frames show it.
    TWaitCursorScope waitCursor;
    ++FBusy;
    const TScopeExit idle([this] { --FBusy; });
    ChangeQuietly([&] {
        RecordStep(mkNone, [&](TEditStep& step) {
            step.ChangeFramePictures(*FAnimation, selected, [&] {
                for (const int index : selected) FAnimation->Frames(index)->ConvertToGray(true);
            });
        });
    });
    // The selected frames are selected again, with the strip, pages and buttons refreshed.
    SetSelection(selected);
}

void TVavavezoForm::CoalesceBtnClick() {
    ChangeWholeAnimation([this] { FAnimation->Coalesce(); });
}

void TVavavezoForm::OptimizeBtnClick() {
    ChangeWholeAnimation([this] {
        // Esc cancels between frames; a cancelled optimise leaves the animation as it was.
        FOptimizing = true;
        // The flag is cleared before and after, so an Esc left over from earlier cannot cancel
        // this or a later command.
        FCancelPending = false;
        const TScopeExit done([this] {
            FOptimizing = false;
            FCancelPending = false;
            SetStatus(QString::fromLatin1(SReady));
        });
        SetStatus(QString::fromLatin1(SPressEscToCancel));
        FProgressPace.Restart();
        FAnimation->Optimize();
    });
}

void TVavavezoForm::ChangeWholeAnimation(const std::function<void()>& change) {
    if (FAnimation->Empty()) return;
    // The frames may be replaced: the current one stays selected alone.
    FSelected.clear();
    TWaitCursorScope waitCursor;
    ++FBusy;
    const TScopeExit idle([this] { --FBusy; });
    // The step covers every frame, as change may touch any of them.
    RecordStep(mkNone, [this, &change](TEditStep& step) { step.ChangeEveryFrame(*FAnimation, change); });
}

void TVavavezoForm::OfferCoalescing() {
    // Yes coalesces as an undo step of its own before the caller goes on; No goes on as is; any
    // other answer throws EAbort, so the caller stops with nothing changed.
    if (!FAnimation->NeedsCoalescing()) return;
    const auto answer =
        QMessageBox::question(this, ApplicationTitle(), QString::fromLatin1(SCoalesceFirst),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        CoalesceBtnClick();
    else if (answer != QMessageBox::No)
        throw EAbort();
}

} // namespace vv
