// Cut, Copy, Paste, Delete, Move Up, Move Down, Grayscale, and the rule
// that enables every toolbar command.
#include "codec/QvGIF.h"
#include "editor/GIFMain.h"
#include "editor/PreviewForm.h"
#include "editor/ScopeGuards.h"
#include "platform/core/Exceptions.h"
#include "platform/qt/BitmapBridge.h"
#include "services/SbSetup.h"
#include "services/SpeedBar.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

namespace vv {

namespace {

const char* const SReady = "Ready";
const char* const SInvalidClipboardFormat = "Invalid clipboard format";
// Other programs read a frame as a plain GIF file of this type.
const char* const GifMimeType = "image/gif";

QString GifClipboardFormat() { return QString::fromLatin1(GIFClipboardFormatName); }

// The clipboard block is a 32-bit little-endian byte count, then the GIF stream.
QByteArray GifStreamOfBlock(const std::vector<std::uint8_t>& block) {
    if (block.size() < 4)
        return {};
    return QByteArray(reinterpret_cast<const char*>(block.data()) + 4, static_cast<qsizetype>(block.size() - 4));
}

std::unique_ptr<TBitmap> BitmapFromClipboard(const QMimeData& mime) {
    auto bitmap = std::make_unique<TBitmap>();
    AssignQImage(*bitmap, qvariant_cast<QImage>(mime.imageData()));
    return bitmap;
}

} // namespace

void TVavavezoForm::UpdateButtons() {
    const bool selection = HasSelection();
    const int index = FAnimation->FrameIndex();
    SaveBtn->SetEnabled(selection && !FDocumentFile.isEmpty());
    for (TSpeedItem* button : {SaveAsBtn, CutBtn, CopyBtn, DeleteBtn, PreviewBtn})
        button->SetEnabled(selection);
    GrayscaleBtn->SetEnabled(!FAnimation->Empty());
    PasteBtn->SetEnabled(ClipboardHasPicture());
    UpBtn->SetEnabled(selection && index > 0);
    DownBtn->SetEnabled(selection && index < FAnimation->Count() - 1);
}

void TVavavezoForm::CopyBtnClick() {
    TGIFFrame* frame = CurrentFrame();
    if (FAnimation->Empty() || !frame)
        return;
    TGIFImage oneFrame;
    oneFrame.Assign(frame);
    TGIFClipboardData data;
    oneFrame.SaveToClipboardFormat(data);

    auto mime = std::make_unique<QMimeData>();
    if (!data.GifBlock.empty()) {
        mime->setData(GifClipboardFormat(), QByteArray(reinterpret_cast<const char*>(data.GifBlock.data()),
                                                       static_cast<qsizetype>(data.GifBlock.size())));
        mime->setData(QString::fromLatin1(GifMimeType), GifStreamOfBlock(data.GifBlock));
    }
    if (data.Bitmap)
        mime->setImageData(ToQImage(*data.Bitmap));
    QApplication::clipboard()->setMimeData(mime.release());
    PasteBtn->SetEnabled(ClipboardHasPicture());
}

void TVavavezoForm::CutBtnClick() {
    CopyBtnClick();
    DeleteBtnClick();
}

void TVavavezoForm::PasteBtnClick() {
    if (!ClipboardHasPicture())
        return;
    TFinally ready([this] { SetStatus(QString::fromLatin1(SReady)); });
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    std::unique_ptr<TGraphic> picture;
    if (mime->hasFormat(GifClipboardFormat())) {
        TGIFClipboardData data;
        const QByteArray block = mime->data(GifClipboardFormat());
        data.GifBlock.assign(block.begin(), block.end());
        if (mime->hasImage())
            data.Bitmap = BitmapFromClipboard(*mime);
        auto image = std::make_unique<TGIFImage>();
        image->LoadFromClipboardFormat(data);
        picture = std::move(image);
    } else if (mime->hasImage()) {
        picture = BitmapFromClipboard(*mime);
    } else {
        throw EInvalidGraphic(SInvalidClipboardFormat);
    }
    if (picture && !picture->Empty())
        AddPictureFrame(*picture);
}

void TVavavezoForm::DeleteBtnClick() {
    if (FAnimation->FrameIndex() < 0)
        return;
    FAnimation->DeleteFrame(FAnimation->FrameIndex());
    FModified = true;
}

void TVavavezoForm::UpBtnClick() {
    const int index = FAnimation->FrameIndex();
    if (index <= 0)
        return;
    FAnimation->MoveFrame(index, index - 1);
    FModified = true;
}

void TVavavezoForm::DownBtnClick() {
    const int index = FAnimation->FrameIndex();
    if (index < 0 || index >= FAnimation->Count() - 1)
        return;
    FAnimation->MoveFrame(index, index + 1);
    FModified = true;
}

void TVavavezoForm::PreviewBtnClick() {
    if (HasSelection())
        ShowPreview(*FAnimation, this);
}

void TVavavezoForm::GrayscaleBtnClick() { MakeGrayscale(); }

void TVavavezoForm::MakeGrayscale() {
    if (FAnimation->Empty())
        return;
    TWaitCursorScope waitCursor;
    ++FBusy;
    TFinally idle([this] { --FBusy; });
    FAnimation->ConvertToGray(true);
    FModified = true;
}

} // namespace vv
