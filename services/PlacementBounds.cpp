#include "PlacementBounds.h"

#include "FormSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vv {

namespace {

// How much of a window's top edge must lie on a screen to take hold of it.
constexpr int GripHeight = 24;
constexpr int MinGripWidth = 64;

QSize SaneSize(const QWidget* form, qint64 width, qint64 height) {
    const QSize design = form->size();
    const QSize lowest = (design / 2).expandedTo(QSize(1, 1));
    QSize highest = design * 2;
    // A form the user may size may have been made as large as the desktop.
    if (!form->property(PreventResizeProperty).toBool())
        highest = highest.expandedTo(FormScreen(form)->availableVirtualGeometry().size());
    const bool sane =
        width >= lowest.width() && width <= highest.width() && height >= lowest.height() && height <= highest.height();
    return sane ? QSize(int(width), int(height)) : design;
}

// Reckoned in 64 bits: stored numbers may lie anywhere in the range of int,
// where QRect's own arithmetic overflows.
bool CanTakeHold(qint64 left, qint64 top, qint64 width, qint64 height) {
    const qint64 grip = std::min<qint64>(height, GripHeight);
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        if (top < area.top() || top + grip > qint64(area.top()) + area.height()) return false;
        const qint64 right = std::min(left + width, qint64(area.left()) + area.width());
        const qint64 seen = right - std::max<qint64>(left, area.left());
        return seen >= std::min<qint64>(width, MinGripWidth);
    });
}

} // namespace

QRect CentredOnScreen(const QWidget* form, const QSize& size) {
    const QRect area = FormScreen(form)->availableGeometry();
    QRect rect(QPoint(), size);
    rect.moveCenter(area.center());
    // A window larger than the screen shows its top-left corner.
    rect.moveTopLeft(QPoint(std::max(rect.left(), area.left()), std::max(rect.top(), area.top())));
    return rect;
}

QRect SanePlacement(const QWidget* form, qint64 left, qint64 top, qint64 width, qint64 height) {
    const QSize size = SaneSize(form, width, height);
    // Lying on a screen, the place fits an int.
    if (CanTakeHold(left, top, size.width(), size.height()))
        return QRect(int(left), int(top), size.width(), size.height());
    return CentredOnScreen(form, size);
}

} // namespace vv
