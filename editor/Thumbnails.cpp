// The thumbnail strip: boxes showing frames FFirstThumb onwards (four in the
// designed window, more in a larger one), the current frame outlined and the
// other selected ones marked, a scroll bar over all frames; selected frames
// dragged within the strip move there.
#include "editor/FrameOrder.h"
#include "editor/MainWindow.h"
#include "editor/ThumbnailBox.h"
#include "editor/ThumbnailLayout.h"
#include "platform/core/Canvas.h"
#include "platform/core/ScopeExit.h"
#include "platform/qt/BitmapBridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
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

void TThumbnailBox::mousePressEvent(QMouseEvent* event) { FForm->PaintBoxMouseDown(*this, *event); }

void TThumbnailBox::mouseMoveEvent(QMouseEvent* event) { FForm->PaintBoxMouseMove(*this, *event); }

void TThumbnailBox::mouseReleaseEvent(QMouseEvent* event) { FForm->PaintBoxMouseUp(*this, *event); }

void TVavavezoForm::CreateStripSelection() {
    DropMarker = new QWidget(this);
    DropMarker->setObjectName(QStringLiteral("DropMarker"));
    DropMarker->setAutoFillBackground(true);
    QPalette palette = DropMarker->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    DropMarker->setPalette(palette);
    DropMarker->hide();
    // The text fields keep Ctrl+A for their own text while they have the focus.
    auto* selectAll = new QAction(this);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WindowShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { RunCommand(nullptr, [this] { SelectAll(); }); });
    addAction(selectAll);
}

void TVavavezoForm::SelectFrame(int index, bool force) {
    if (!IsSelected(index)) FSelected.clear();
    if (force || index != FAnimation->FrameIndex()) {
        const int n = std::clamp(index, -1, FAnimation->Count() - 1);
        if (FAnimation->Count() > 0) FFirstThumb = std::max(FFirstThumb, 0);
        if (FFirstThumb < n - (FVisibleThumbs - 1)) FFirstThumb = n - (FVisibleThumbs - 1);
        if (n < FFirstThumb) FFirstThumb = n;
        FAnimation->SetFrameIndex(n);
        if (ImageScroll->value() != FAnimation->FrameIndex()) ImageScroll->setValue(FAnimation->FrameIndex());
        RepaintThumbnails();
    }
    KeepSelectionValid();
    UpdateThumbnailLabels();
}

void TVavavezoForm::UpdateThumbnailLabels() {
    const int count = FAnimation->Count();
    for (int slot = 0; slot < int(FrameLabels.size()); ++slot) {
        const int frame = FFirstThumb + slot;
        const bool shown = slot < FVisibleThumbs && count > 0 && frame < count;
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
    if (IsSelected(index)) {
        const TColor caption = ColorToRGB(clActiveCaption);
        const QColor mark(GetRValue(caption), GetGValue(caption), GetBValue(caption));
        QColor back = box.palette().color(QPalette::Window);
        // The other selected frames: a dashed outline on a tint of the same colour.
        const bool current = index == FAnimation->FrameIndex();
        if (!current)
            back = QColor::fromRgbF(back.redF() * 0.75f + mark.redF() * 0.25f,
                                    back.greenF() * 0.75f + mark.greenF() * 0.25f,
                                    back.blueF() * 0.75f + mark.blueF() * 0.25f);
        painter.setPen(QPen(mark, 3, current ? Qt::SolidLine : Qt::DashLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(back);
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

void TVavavezoForm::PaintBoxMouseDown(TThumbnailBox& box, const QMouseEvent& event) {
    if (FAnimation->Count() == 0) return;
    if (ImageScroll->isEnabled()) ImageScroll->setFocus(Qt::MouseFocusReason);
    const int index = box.Tag() + FFirstThumb;
    if (index < 0 || index >= FAnimation->Count()) return;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    FSelectOnRelease = false;
    RunCommand(nullptr, [this, index, modifiers] {
        if (modifiers.testFlag(Qt::ShiftModifier))
            SelectRange(index);
        else if (modifiers.testFlag(Qt::ControlModifier))
            ToggleSelected(index);
        else if (IsSelected(index) && SelectedFrames().size() > 1)
            FSelectOnRelease = true; // the press may start a drag of the whole selection
        else
            SelectFrame(index, true);
    });
    FPressedFrame = event.button() == Qt::LeftButton && IsSelected(index) ? index : -1;
    FPressPoint = box.mapTo(this, event.position().toPoint());
}

void TVavavezoForm::PaintBoxMouseMove(TThumbnailBox& box, const QMouseEvent& event) {
    if (FPressedFrame < 0 || !event.buttons().testFlag(Qt::LeftButton) || FBusy > 0) return;
    const QPoint point = box.mapTo(this, event.position().toPoint());
    if (!FDraggingFrames) {
        if ((point - FPressPoint).manhattanLength() < QApplication::startDragDistance()) return;
        FDraggingFrames = true;
        FSelectOnRelease = false;
        box.setCursor(Qt::DragMoveCursor);
    }
    // Beyond the first or the last thumbnail the strip scrolls a frame a move.
    const int shown = FVisibleThumbs;
    if (point.y() < FramePanels.front()->y() && FFirstThumb > 0) {
        --FFirstThumb;
        RepaintThumbnails();
        UpdateThumbnailLabels();
    } else if (point.y() > FramePanels[shown - 1]->geometry().bottom() && FFirstThumb + shown < FAnimation->Count()) {
        ++FFirstThumb;
        RepaintThumbnails();
        UpdateThumbnailLabels();
    }
    ShowDropMarker(DropPlace(point));
}

void TVavavezoForm::PaintBoxMouseUp(TThumbnailBox& box, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return;
    const int pressed = FPressedFrame;
    const int place = FDraggingFrames ? DropPlace(box.mapTo(this, event.position().toPoint())) : -1;
    const bool selectPressed = FSelectOnRelease;
    EndFrameDrag();
    if (selectPressed && pressed >= 0) RunCommand(nullptr, [this, pressed] { SelectOnly(pressed); });
    if (place < 0) return;
    RunCommand(nullptr,
               [this, place] { ArrangeFrames(BlockMovedOrder(FAnimation->Count(), SelectedFrames(), place)); });
}

int TVavavezoForm::DropPlace(QPoint point) const {
    if (!Bevel->geometry().contains(point)) return -1;
    // Before or after the nearest thumbnail shown, by the side of its middle:
    // left or right where the strip has columns, else above or below.
    int nearest = -1;
    int nearestDistance = 0;
    for (int slot = 0; slot < FVisibleThumbs; ++slot) {
        if (FFirstThumb + slot >= FAnimation->Count()) break;
        const int distance = (FramePanels[slot]->geometry().center() - point).manhattanLength();
        if (nearest < 0 || distance < nearestDistance) {
            nearest = slot;
            nearestDistance = distance;
        }
    }
    if (nearest < 0) return -1;
    const QPoint middle = FramePanels[nearest]->geometry().center();
    const bool after = FStripColumns > 1 ? point.x() > middle.x() : point.y() > middle.y();
    return FFirstThumb + nearest + (after ? 1 : 0);
}

void TVavavezoForm::ShowDropMarker(int place) {
    const int slot = place - FFirstThumb;
    if (place < 0 || slot < 0 || slot > FVisibleThumbs) {
        DropMarker->hide();
        return;
    }
    // Just before the thumbnail the frames go before, or after the last one.
    const bool afterLast = slot == FVisibleThumbs || FFirstThumb + slot >= FAnimation->Count();
    const QRect panel = FramePanels[afterLast ? slot - 1 : slot]->geometry();
    if (FStripColumns > 1) {
        // Columns: an upright line left of the thumbnail, or right of the last.
        DropMarker->setGeometry(afterLast ? panel.right() + 2 : panel.left() - 5, panel.top(), 3, panel.height());
    } else {
        // One column: a line above the thumbnail, or below the last one's number.
        const int top = afterLast ? NumberLabels[slot - 1]->geometry().bottom() + 1 : panel.top() - 4;
        DropMarker->setGeometry(panel.left(), top, panel.width(), 3);
    }
    DropMarker->show();
    DropMarker->raise();
}

void TVavavezoForm::EndFrameDrag() {
    if (FDraggingFrames)
        for (TThumbnailBox* box : PaintBoxes) box->unsetCursor();
    FPressedFrame = -1;
    FSelectOnRelease = false;
    FDraggingFrames = false;
    DropMarker->hide();
}

void TVavavezoForm::ImageScrollChange() { SelectFrame(ImageScroll->value(), false); }

void TVavavezoForm::ThumbnailsBoxClick() { RepaintThumbnails(); }

} // namespace vv
