/*
 * Builds what lies behind a control by rendering its parent and the earlier overlapping siblings
 * into an image of the control's size, then copies that image into the canvas's target bitmap.
 * While the parent and each sibling render, a dynamic property marks them, so their own painting
 * can detect the copy through IsInBackgroundCopy. The parent's mark covers the whole rendering
 * block and ends before the copy into the bitmap.
 */
#include "ParentBackground.h"

#include "platform/core/Bitmap.h"
#include "platform/core/ScopeExit.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

constexpr const char* BackgroundCopyProperty = "vvInBackgroundCopy";

// Marks a widget as painted for a background copy until the returned guard ends.
auto MarkBackgroundCopy(QWidget* widget) {
    widget->setProperty(BackgroundCopyProperty, true);
    return TScopeExit([widget] { widget->setProperty(BackgroundCopyProperty, false); });
}

// Copies a 32-bit image into a 32-bit bitmap at (0, 0), clipped to both.
void CopyImageToBitmap(const QImage& image, TBitmap& bitmap) {
    if (bitmap.BitsPerPixel() != 32) {
        // A bitmap of another depth is filled pixel by pixel, dropping alpha; only the overlap of
        // both sizes is written.
        for (int y = 0; y < std::min(image.height(), bitmap.Height()); ++y)
            for (int x = 0; x < std::min(image.width(), bitmap.Width()); ++x) {
                const QRgb c = image.pixel(x, y);
                bitmap.SetPixel(x, y, RGB(std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)), std::uint8_t(qBlue(c))));
            }
        return;
    }
    const int width = std::min(image.width(), bitmap.Width());
    for (int y = 0; y < std::min(image.height(), bitmap.Height()); ++y)
        std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), static_cast<std::size_t>(width) * 4);
}

} // namespace

bool IsInBackgroundCopy(const QWidget* widget) { return widget && widget->property(BackgroundCopyProperty).toBool(); }

void CopyParentBackground(QWidget* control, TCanvas& canvas) {
    if (!control || !control->parentWidget()) return;
    QWidget* parent = control->parentWidget();
    const QRect area = control->geometry();
    QImage image(area.size(), QImage::Format_RGB32);
    // Pre-filled with the parent's background colour, so any part the parent leaves unpainted
    // still shows that colour.
    image.fill(parent->palette().color(parent->backgroundRole()));
    {
        const auto parentMark = MarkBackgroundCopy(parent);
        QPainter painter(&image);
        // Only the parent itself is drawn here, since DrawChildren is not passed; the siblings
        // follow separately.
        parent->render(&painter, QPoint(0, 0), QRegion(area), QWidget::DrawWindowBackground);
        for (QObject* child : parent->children()) {
            // Children are walked in stacking order, so the ones before the control lie beneath it
            // and the loop stops at the control itself.
            if (child == control) break;
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!sibling || sibling->isWindow() || !sibling->isVisible() || !sibling->geometry().intersects(area))
                continue;
            const auto siblingMark = MarkBackgroundCopy(sibling);
            // The sibling's position minus the control's corner gives its offset in the
            // control-relative image.
            sibling->render(&painter, sibling->pos() - area.topLeft(), QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    CopyImageToBitmap(image, canvas.Target());
}

} // namespace vv
