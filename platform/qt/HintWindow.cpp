/*
 * Paints hint text in a frameless tool-tip window that is shown without activation, sized from
 * word-wrapped font metrics.
 */
#include "HintWindow.h"

#include <QPainter>

namespace vv {

THintWindow::THintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

QRect THintWindow::CalcHintRect(int maxWidth, const QString& hint) {
    QRect text = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), Qt::AlignLeft | Qt::TextWordWrap, hint);
    // The 6 and 2 pixels of padding match the 3 and 1 pixel insets that paintEvent draws the text
    // within.
    return QRect(0, 0, text.width() + 6, text.height() + 2);
}

void THintWindow::ActivateHint(const QRect& rect, const QString& hint) {
    FCaption = hint;
    setGeometry(rect);
    show();
    raise();
    update();
}

void THintWindow::ActivateHintData(const QRect& rect, const QString& hint, void*) { ActivateHint(rect, hint); }

void THintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().toolTipBase());
    painter.setPen(palette().color(QPalette::ToolTipText));
    // Shrunk by one so the one-pixel outline stays inside the window on the right and bottom.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawText(rect().adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::TextWordWrap, FCaption);
}

} // namespace vv
