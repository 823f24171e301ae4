// Cut, Copy, Paste, Delete, Move Up, Move Down, Grayscale, Coalesce, Optimize,
// Undo and Redo, and the rule that enables every toolbar command.
#include "codec/GifImage.h"
#include "editor/EditHistory.h"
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

#include <utility>

namespace vv {

namespace {

QString GifClipboardFormat() { return QString::fromLatin1(GIFClipboardFormatName); }

// The clipboard block is a 32-bit little-endian byte count, then the GIF stream.
QByteArray GifStreamOfBlock(const std::vector<std::uint8_t>& block) {
    if (block.size() < GIFBlockPrefixSize) return {};
    return QByteArray(reinterpret_cast<const char*>(block.data()) + GIFBlockPrefixSize,
                      static_cast<qsizetype>(block.size() - GIFBlockPrefixSize));
}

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
        if (name != ClipboardBitmapFormat && TPicture::SupportsClipboardFormat(name)) {
            const QByteArray bytes = mime.data(format);
            contents.Formats.emplace_back(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        } else if (!bitmap && IsImageType(format) && mime.hasImage()) {
            contents.Formats.emplace_back(ClipboardBitmapFormat, BmpOfClipboardImage(mime));
            bitmap = true;
        }
    }
    return contents;
}

} // namespace

void TVavavezoForm::UpdateButtons() {
    const bool selection = HasSelection();
    const int index = FAnimation->FrameIndex();
    SaveBtn->SetEnabled(selection && !FDocumentFile.isEmpty());
    for (TSpeedItem* button : {SaveAsBtn, CutBtn, CopyBtn, DeleteBtn, PreviewBtn}) button->SetEnabled(selection);
    GrayscaleBtn->SetEnabled(!FAnimation->Empty());
    CoalesceBtn->SetEnabled(!FAnimation->Empty());
    OptimizeBtn->SetEnabled(!FAnimation->Empty());
    PasteBtn->SetEnabled(ClipboardHasPicture());
    UpBtn->SetEnabled(selection && index > 0);
    DownBtn->SetEnabled(selection && index < FAnimation->Count() - 1);
    UndoBtn->SetEnabled(FHistory->CanUndo());
    RedoBtn->SetEnabled(FHistory->CanRedo());
}

void TVavavezoForm::RecordStep(TMergeKey mergeKey, const std::function<void(TEditStep&)>& change) {
    auto step = std::make_unique<TEditStep>(*FAnimation, mergeKey);
    try {
        change(*step);
    } catch (...) {
        // Frames a failing command changed before it failed can be taken back.
        step->Finish(*FAnimation);
        if (step->ChangedFrames()) FHistory->Add(std::move(step));
        HistoryChanged();
        throw;
    }
    step->Finish(*FAnimation);
    if (step->Changed()) FHistory->Add(std::move(step));
    HistoryChanged();
}

void TVavavezoForm::HistoryChanged() {
    FModified = !FHistory->Clean();
    UpdateCaption();
    UndoBtn->SetEnabled(FHistory->CanUndo());
    RedoBtn->SetEnabled(FHistory->CanRedo());
}

void TVavavezoForm::UndoBtnClick() { ReplayStep(false); }

void TVavavezoForm::RedoBtnClick() { ReplayStep(true); }

void TVavavezoForm::ReplayStep(bool redo) {
    if (redo ? !FHistory->CanRedo() : !FHistory->CanUndo()) return;
    {
        TWaitCursorScope waitCursor;
        ++FBusy;
        const TScopeExit idle([this] { --FBusy; });
        // One refresh after the whole step instead of one for every frame it touches.
        auto onChange = std::exchange(FAnimation->OnChange, nullptr);
        const TScopeExit reconnect([&] { FAnimation->OnChange = onChange; });
        if (redo)
            FHistory->Redo(*FAnimation);
        else
            FHistory->Undo(*FAnimation);
    }
    AnimationChanged();
    HistoryChanged();
}

void TVavavezoForm::CopyBtnClick() {
    TGIFFrame* frame = CurrentFrame();
    if (FAnimation->Empty() || !frame) return;
    TGIFImage oneFrame;
    oneFrame.Assign(frame);
    TGIFClipboardData data;
    oneFrame.SaveToClipboardFormat(data);

    auto mime = std::make_unique<QMimeData>();
    if (!data.GifBlock.empty()) {
        mime->setData(GifClipboardFormat(), QByteArray(reinterpret_cast<const char*>(data.GifBlock.data()),
                                                       static_cast<qsizetype>(data.GifBlock.size())));
        mime->setData(QString::fromLatin1(GIFMimeType), GifStreamOfBlock(data.GifBlock));
    }
    if (data.Bitmap) mime->setImageData(ToQImage(*data.Bitmap));
    QApplication::clipboard()->setMimeData(mime.release());
    PasteBtn->SetEnabled(ClipboardHasPicture());
}

void TVavavezoForm::CutBtnClick() {
    if (FAnimation->FrameIndex() < 0) return;
    if (FAnimation->FrameIndex() < FAnimation->Count() - 1) OfferCoalescing();
    CopyBtnClick();
    DeleteCurrentFrame();
}

void TVavavezoForm::PasteBtnClick() {
    if (!ClipboardHasPicture()) return;
    const TScopeExit ready([this] { SetStatus(QString::fromLatin1(SReady)); });
    TPicture picture;
    picture.LoadFromClipboard(ClipboardContents(*QApplication::clipboard()->mimeData()));
    if (!picture.Empty()) AddPictureFrame(*picture.Graphic());
}

void TVavavezoForm::DeleteBtnClick() {
    const int index = FAnimation->FrameIndex();
    if (index < 0) return;
    if (index < FAnimation->Count() - 1) OfferCoalescing();
    DeleteCurrentFrame();
}

void TVavavezoForm::DeleteCurrentFrame() {
    const int index = FAnimation->FrameIndex();
    RecordStep(mkNone, [this, index](TEditStep& step) { step.DeleteFrame(*FAnimation, index); });
}

void TVavavezoForm::UpBtnClick() {
    const int index = FAnimation->FrameIndex();
    if (index <= 0) return;
    OfferCoalescing();
    RecordStep(mkNone, [this, index](TEditStep& step) { step.MoveFrame(*FAnimation, index, index - 1); });
}

void TVavavezoForm::DownBtnClick() {
    const int index = FAnimation->FrameIndex();
    if (index < 0 || index >= FAnimation->Count() - 1) return;
    OfferCoalescing();
    RecordStep(mkNone, [this, index](TEditStep& step) { step.MoveFrame(*FAnimation, index, index + 1); });
}

void TVavavezoForm::PreviewBtnClick() {
    if (HasSelection()) ShowPreview(*FAnimation, this);
}

void TVavavezoForm::GrayscaleBtnClick() { MakeGrayscale(); }

void TVavavezoForm::MakeGrayscale() {
    ChangeWholeAnimation([this] { FAnimation->ConvertToGray(true); });
}

void TVavavezoForm::CoalesceBtnClick() {
    ChangeWholeAnimation([this] { FAnimation->Coalesce(); });
}

void TVavavezoForm::OptimizeBtnClick() {
    ChangeWholeAnimation([this] {
        // Esc cancels between frames; a cancelled optimise leaves the animation as it was.
        FOptimizing = true;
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
    TWaitCursorScope waitCursor;
    ++FBusy;
    const TScopeExit idle([this] { --FBusy; });
    RecordStep(mkNone, [this, &change](TEditStep& step) { step.ChangeEveryFrame(*FAnimation, change); });
}

void TVavavezoForm::OfferCoalescing() {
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
