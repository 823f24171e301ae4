// The thumbnail strip: four boxes showing frames FFirstThumb .. FFirstThumb + 3,
// the current frame outlined, a scroll bar over all frames.
#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "editor/ThumbnailLayout.h"
#include "platform/core/Canvas.h"
#include "platform/core/ScopeExit.h"
#include "platform/qt/BitmapBridge.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <utility>

namespace vv {

TThumbnailBox::TThumbnailBox(TVavavezoForm* form, int tag, QWidget* parent) : QWidget(parent), FForm(form), FTag(tag) {
    setObjectName(QStringLiteral("PaintBox%1").arg(tag + 1));
}

void TThumbnailBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FForm->PaintBoxPaint(*this, painter);
}

void TThumbnailBox::mousePressEvent(QMouseEvent*) { FForm->PaintBoxMouseDown(*this); }

void TVavavezoForm::SelectFrame(int index, bool force) {
    if (force || index != FAnimation->FrameIndex()) {
        const int n = std::clamp(index, -1, FAnimation->Count() - 1);
        if (FAnimation->Count() > 0) FFirstThumb = std::max(FFirstThumb, 0);
        if (FFirstThumb < n - 3) FFirstThumb = n - 3;
        if (n < FFirstThumb) FFirstThumb = n;
        FAnimation->SetFrameIndex(n);
        if (ImageScroll->value() != FAnimation->FrameIndex()) ImageScroll->setValue(FAnimation->FrameIndex());
        RepaintThumbnails();
    }
    UpdateThumbnailLabels();
}

void TVavavezoForm::UpdateThumbnailLabels() {
    const int count = FAnimation->Count();
    for (int slot = 0; slot < 4; ++slot) {
        const int frame = FFirstThumb + slot;
        const bool shown = count > 0 && frame < count;
        FrameLabels[slot]->setVisible(shown);
        NumberLabels[slot]->setVisible(shown);
        NumberLabels[slot]->setText(QString::number(frame + 1));
        PlaceFrameNumber(slot);
    }
}

void TVavavezoForm::RepaintThumbnails() {
    if (FLoadingFile) return;
    for (TThumbnailBox* box : PaintBoxes) box->update();
}

const TBitmap* TVavavezoForm::ThumbnailPicture(TGIFFrame& frame) {
    // Paints also come while an operation reports progress (the progress
    // lets them run), and a decode started from here would run inside that
    // one: then a frame whose picture is not there shows nothing (an empty
    // picture is the one being decoded). Otherwise a frame the decoded
    // budget dropped decodes again, quietly: a progress report would run
    // events inside the paint.
    const TBitmap* decoded = frame.DecodedObject();
    if (decoded || FBusy > 0 || !frame.ItemData()->IsEncoded()) return decoded;
    const TProgressEvent progress = std::exchange(FAnimation->OnProgress, nullptr);
    const TScopeExit restore([&] { FAnimation->OnProgress = progress; });
    try {
        return &frame.DecodedBitmap();
    } catch (const std::exception&) {
        return frame.DecodedObject();
    }
}

void TVavavezoForm::PaintBoxPaint(TThumbnailBox& box, QPainter& painter) {
    const int index = box.Tag() + FFirstThumb;
    if (index < 0 || index >= FAnimation->Count()) return;
    TGIFFrame& frame = *FAnimation->Frames(index);
    const TBitmap* decoded = ThumbnailPicture(frame);
    TRect area = Rect(0, 0, box.width(), box.height());
    if (index == FAnimation->FrameIndex()) {
        const TColor caption = ColorToRGB(clActiveCaption);
        const QColor mark(GetRValue(caption), GetGValue(caption), GetBValue(caption));
        painter.setPen(QPen(mark, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(box.palette().color(QPalette::Window));
        painter.drawRect(QRectF(1.5, 1.5, area.Width() - 3, area.Height() - 3));
    }
    area = Rect(area.Left + 3, area.Top + 3, area.Right - 3, area.Bottom - 3);

    if (!decoded || decoded->Empty()) return;
    TThumbnailGeometry geometry;
    geometry.FrameWidth = decoded->Width();
    geometry.FrameHeight = decoded->Height();
    if (ThumbnailsBox->isChecked()) {
        geometry.ReferenceWidth = FAnimation->ScreenWidth();
        geometry.ReferenceHeight = FAnimation->ScreenHeight();
        geometry.FrameLeft = frame.Origin().X;
        geometry.FrameTop = frame.Origin().Y;
    } else {
        geometry.ReferenceWidth = geometry.FrameWidth;
        geometry.ReferenceHeight = geometry.FrameHeight;
    }
    const TRect target = ThumbnailTarget(geometry, area);
    if (target.IsEmpty()) return;
    // The frame stretches itself into a small picture of the target's size;
    // only that small picture crosses over to Qt.
    TBitmap& picture = box.Canvas();
    if (picture.Width() != target.Width() || picture.Height() != target.Height() || picture.BitsPerPixel() != 24)
        picture.Allocate(target.Width(), target.Height(), 24);
    frame.Draw(picture.Canvas(), Rect(0, 0, target.Width(), target.Height()), false);
    painter.setClipRect(QRect(area.Left, area.Top, area.Width(), area.Height()));
    painter.drawImage(target.Left, target.Top, ToQImage(picture));
}

void TVavavezoForm::PaintBoxMouseDown(TThumbnailBox& box) {
    if (FAnimation->Count() == 0) return;
    if (ImageScroll->isEnabled()) ImageScroll->setFocus(Qt::MouseFocusReason);
    const int index = box.Tag() + FFirstThumb;
    if (index >= 0 && index < FAnimation->Count()) RunCommand(nullptr, [this, index] { SelectFrame(index, true); });
}

void TVavavezoForm::ImageScrollChange() { SelectFrame(ImageScroll->value(), false); }

void TVavavezoForm::ThumbnailsBoxClick() { RepaintThumbnails(); }

} // namespace vv
