#include "ImageControl.h"

#include "ParentBackground.h"
#include "PlaybackTimer.h"
#include "platform/core/ScopeExit.h"

#include <QEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>
#include <utility>

namespace vv {

void EnableLockedBitmapDraw() { SetLockedBitmapDraw(); }

namespace {

// Copies a 32-bit bitmap into a reused RGB32 image of its size.
void BitmapToImage(const TBitmap& bitmap, QImage& image) {
    if (image.size() != QSize(bitmap.Width(), bitmap.Height()) || image.format() != QImage::Format_RGB32)
        image = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(bitmap.ScanLine(y));
        auto* target = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) target[x] = source[x] | 0xFF000000u;
    }
}

// Makes a reused 32-bit bitmap the given size.
void SizeBuffer(TBitmap& bitmap, int width, int height) {
    if (bitmap.Width() != width || bitmap.Height() != height || bitmap.BitsPerPixel() != 32)
        bitmap.Allocate(width, height, 32);
}

} // namespace

TQvImageControl::TQvImageControl(QWidget* parent) : QWidget(parent) {
    // The control paints its whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(105, 105);
    FClientWidth = width();
    FClientHeight = height();
    UpdateShownInParent();
    UpdateColor();
}

TQvImageControl::~TQvImageControl() = default;

void TQvImageControl::UpdateColor() {
    const QWidget* source = parentWidget() ? parentWidget() : this;
    const QColor c = source->palette().color(source->backgroundRole());
    FColor = RGB(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

bool TQvImageControl::InBackgroundCopy() const { return IsInBackgroundCopy(this); }

void TQvImageControl::PaintBackgroundAndImage(TCanvas& canvas) {
    canvas.BrushColor = Color();
    canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
    const TScopeExit restore([this, wasPainting = FPainting] { FPainting = wasPainting; });
    FPainting = true;
    DrawCurrentImage(canvas);
}

void TQvImageControl::RenderOffscreen(TBitmap& bitmap) {
    SizeBuffer(bitmap, ClientWidth(), ClientHeight());
    TCanvas& canvas = bitmap.Canvas();
    TCanvasLock lock(canvas);
    PaintBackgroundAndImage(canvas);
}

void TQvImageControl::CopyBackground(TCanvas& canvas) {
    TBitmap& target = canvas.Target();
    if (IsMainThread()) {
        CopyParentBackground(this, canvas);
        std::lock_guard lock(FHandOverMutex);
        SizeBuffer(FBackgroundCopy, target.Width(), target.Height());
        std::memcpy(FBackgroundCopy.Bits(), target.Bits(), target.ImageSize());
        return;
    }
    std::lock_guard lock(FHandOverMutex);
    if (FBackgroundCopy.Width() == target.Width() && FBackgroundCopy.Height() == target.Height() &&
        target.BitsPerPixel() == 32)
        std::memcpy(target.Bits(), FBackgroundCopy.Bits(), target.ImageSize());
}

void TQvImageControl::paintEvent(QPaintEvent* event) {
    if (width() < 1 || height() < 1) return;
    LockCanvas();
    const TScopeExit unlock([this] { UnlockCanvas(); });
    QPainter painter(this);
    {
        std::lock_guard lock(FHandOverMutex);
        if (!FHandedOver.isNull()) {
            QImage picture = std::move(FHandedOver);
            FHandedOver = QImage();
            const bool fits = picture.size() == size();
            if (fits) painter.drawImage(0, 0, picture);
            FSpareImage = std::move(picture);
            if (fits) return;
        }
    }
    FBufferedPaint = true;
    const TScopeExit clear([this] { FBufferedPaint = false; });
    try {
        RenderOffscreen(FOffscreen);
    } catch (...) {
        // Qt's painting cannot unwind an exception: what was drawn is shown
        // and the failure reaches the application's error handling.
        ReportPlaybackException(std::current_exception());
    }
    BitmapToImage(FOffscreen, FScreenImage);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, FScreenImage);
}

void TQvImageControl::RepaintFromAnyThread() {
    if (IsMainThread()) {
        repaint();
        return;
    }
    // A worker never touches the widget: it renders the picture and the GUI
    // thread puts it on the screen with its next paint.
    LockCanvas();
    const TScopeExit unlock([this] { UnlockCanvas(); });
    RenderOffscreen(FWorkerOffscreen);
    // The picture is converted into memory already used: first touches of
    // fresh pages would cost more than the conversion.
    {
        std::lock_guard lock(FHandOverMutex);
        if (FWorkerImage.isNull()) std::swap(FWorkerImage, FSpareImage);
    }
    BitmapToImage(FWorkerOffscreen, FWorkerImage);
    {
        std::lock_guard lock(FHandOverMutex);
        std::swap(FHandedOver, FWorkerImage); // a picture not shown yet comes back for reuse
    }
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

bool TQvImageControl::NotifyPaletteChange() {
    if (!isVisible() || !FPaletteSource || !FPaletteSource->PaletteModified()) return false;
    if (ControlPalette()) {
        QWidget* form = window();
        if (!form || !form->isActiveWindow()) return false; // try again with the next change
        // True-colour displays need no realisation: the request is taken as served.
        FPaletteSource->SetPaletteModified(false);
        return true;
    }
    FPaletteSource->SetPaletteModified(false);
    return false;
}

void TQvImageControl::PictureChanged() {
    if (FDestroying) return;
    UpdateImageSize();
    // A palette realised while painting needs no extra paint on a true-colour display.
    if (FPaletteSource) NotifyPaletteChange();
    if (!FPainting) update();
}

void TQvImageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    {
        // A worker paints with the new size only once it holds the canvas.
        TThreadLockGuard lock(FCanvasLock);
        FClientWidth = width();
        FClientHeight = height();
    }
    if (!FDestroying) UpdateImageSize();
}

bool TQvImageControl::event(QEvent* event) {
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        UpdateShownInParent();
        UpdateColor();
        break;
    case QEvent::PaletteChange: UpdateColor(); break;
    default: break;
    }
    return result;
}

void TQvImageControl::UpdateShownInParent() { FShownInParent = parentWidget() && isVisible(); }

} // namespace vv
