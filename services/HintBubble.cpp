/*
 * Draws the program's hint bubble. ConfigureHints stores the shape, shadow, tail and alignment in
 * globals and installs TQvHintWindow, which reads those globals on every call. When a hint shows,
 * ActivateHint first runs CalcHintRect, which measures the text and sets the bubble and text
 * rectangles and the tail size. ActivateHint then places the window near the pointer, picks the
 * tail corner, shifts the bubble to make room for the tail and captures the screen behind the
 * window. Each paint renders a fresh image from that state: the captured background, the dithered
 * shadow, the filled and outlined bubble, then the text.
 */
#include "HintBubble.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vv {

// All four start at zero: a plain rectangle with no shadow, no tail and left-aligned text, for
// which Decorated is false and no screen is captured.
std::uint8_t HintShape = 0;
std::uint8_t HintShadowDepth = 0;
bool HintWithTail = false;
std::uint8_t HintTextAlignment = 0;

void ConfigureHints(int shape, int shadowDepth, bool withTail, int alignment) {
    HintShape = std::uint8_t(shape);
    HintShadowDepth = std::uint8_t(shadowDepth);
    HintWithTail = withTail;
    HintTextAlignment = std::uint8_t(alignment);
    InstallHintWindowClass([] { return std::make_unique<TQvHintWindow>(); });
}

void InstallHintWindowClass(THintWindowClass hintClass) {
    // Without an application instance nothing is installed, but the settings that ConfigureHints
    // stored are still kept.
    if (TApplication* app = TApplication::Instance()) app->SetHintWindowClass(std::move(hintClass));
}

TQvHintWindow::TQvHintWindow(QWidget* parent) : THintWindow(parent) {
    QFont font = QApplication::font("QStatusBar");
    // An empty family counts as no status-bar font, so a fixed 8-point face is used instead.
    if (font.family().isEmpty()) {
        font = QFont(QStringLiteral("MS Sans Serif"));
        font.setPointSize(8);
    }
    setFont(font);
    // Qt paints no background first, and paintEvent covers the whole window with the rendered
    // image.
    setAttribute(Qt::WA_NoSystemBackground);
}

int TQvHintWindow::AlignmentFlag() const {
    switch (HintTextAlignment) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    // Any value other than 1 or 2 falls back to left.
    default: return Qt::AlignLeft;
    }
}

QRect TQvHintWindow::CalcHintRect(int maxWidth, const QString& hint) {
    const QRect measured =
        fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), AlignmentFlag() | Qt::TextWordWrap, hint);
    // Example: text measuring 100x14 gives a 108x18 bubble and a text area inset by one pixel, and
    // radius max(6, 18/4) = 6.
    QRect bubble(0, 0, measured.width() + 8, measured.height() + 4);
    QRect text = bubble.adjusted(1, 1, -1, -1);
    if (HintTextAlignment == 1)
        text.translate(-4, 0);
    else if (HintTextAlignment == 2)
        text.translate(-1, 0);
    FRadius = std::max(6, std::min(bubble.width(), bubble.height()) / 4);
    if (HintShape == 1) {
        const int grow = FRadius / 4;
        // The rounded bubble grows by a quarter of the radius on every side, 1 pixel for radius 6,
        // which keeps the text clear of the corners.
        bubble.adjust(-grow, -grow, grow, grow);
    } else if (HintShape == 2) {
        // The smallest ellipse of this proportion around the text.
        const double h = bubble.width() / 2.0, v = bubble.height() / 2.0;
        if (h > 0 && v > 0) {
            const double m = std::round(v / 3);
            const double vm2 = (v + m) * (v + m);
            // The ellipse has vertical semi-axis v + m, and r is chosen so that it passes through
            // the bubble's corners. For the 108x18 bubble, h = 54, v = 9, m = 3 and r =
            // round(81.6) = 82, so the bubble grows by 28 left and right and by 3 up and down, to
            // 164x24.
            const double r = std::round(std::sqrt(h * h * vm2 / (vm2 - v * v)));
            const int dx = int(r - std::round(h)), dy = int(m);
            bubble.adjust(-dx, -dy, dx, dy);
        }
    }
    // Growing left the bubble's top-left negative. Shifting both rectangles puts the bubble at 0,0
    // and keeps the text where it was inside it.
    const QPoint shift = -bubble.topLeft();
    bubble.translate(shift);
    text.translate(shift);
    FBubbleRect = bubble;
    FTextRect = text;
    // The shadow lies below and to the right of the bubble, so the window grows by its depth on
    // both axes.
    QRect window(0, 0, bubble.width() + HintShadowDepth, bubble.height() + HintShadowDepth);
    FTailSize = FTailOffset = 0;
    if (HintWithTail) {
        // Example: a 106x16 text area gives tail size max(14, 8) = 14 and offset 6. The window
        // grows by 6 in width and 14 in height, and ActivateHint later moves the bubble within
        // that space to suit the tail's corner.
        FTailSize = std::max(14, std::min(text.width(), text.height()) / 2);
        FTailOffset = FTailSize - 8;
        window.setWidth(window.width() + FTailOffset);
        window.setHeight(window.height() + FTailSize);
    }
    return window;
}

QPoint TQvHintWindow::HintPosition(QPoint proposed, QSize size, QPoint mouse, QSize screenSize, bool withTail) {
    int left = proposed.x(), top = proposed.y();
    const int width = size.width(), height = size.height();
    if (withTail) {
        // With a tail, the hint goes above the pointer with its bottom edge 3 pixels clear, and
        // its left edge just right of the pointer. Each move is made only when it stays on the
        // screen.
        if (mouse.y() - height - 3 >= 0) top = mouse.y() - height - 3;
        if (mouse.x() + 1 >= 0) left = mouse.x() + 1;
    }
    if (top + height > screenSize.height()) {
        top = screenSize.height() - height;
        if (mouse.y() >= top) top = mouse.y() - height - 3;
    }
    if (left + width > screenSize.width()) {
        left = screenSize.width() - width;
        // Example on a 640x480 screen: a 100x30 hint proposed at 600,40 with the pointer at 600,20
        // is first pulled back to left 540. That would cover the pointer, so the hint goes to 497,
        // wholly left of it.
        if (mouse.x() >= left) left = mouse.x() - width - 3;
    }
    // A hint that fits neither beside nor before the pointer stays on the
    // screen at its left or top edge, even when it then covers the pointer.
    left = std::max(left, 0);
    top = std::max(top, 0);
    return QPoint(left, top);
}

int TQvHintWindow::TailCornerFor(const QRect& bounds, QPoint mouse) {
    // Corners are 0 bottom-left, 1 bottom-right, 2 top-left and 3 top-right, as BubblePath reads
    // them. The tail takes the bottom row only when the window lies wholly above the pointer, and
    // the right column only when it lies wholly left of it.
    int corner = 2;
    if (bounds.y() + bounds.height() < mouse.y()) corner = 0;
    if (bounds.x() + bounds.width() < mouse.x()) corner = corner == 2 ? 3 : 1;
    return corner;
}

void TQvHintWindow::ActivateHint(const QRect& rect, const QString& hint) {
    FCaption = hint;
    const QPoint mouseGlobal = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(mouseGlobal);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Without any screen, a 640x480 area is assumed so that layout can still go on.
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // The text may wrap at the full screen width. CalcHintRect also resets the bubble and text
    // rectangles, so the tail shift below never adds to the one from the previous hint.
    const QSize size = CalcHintRect(screenRect.width(), hint).size();
    const QPoint origin = screenRect.topLeft();
    // HintPosition works in the coordinates of this screen, with its top-left at 0,0, and the
    // result is moved back to global coordinates.
    const QPoint mouse = mouseGlobal - origin;
    const QPoint local = HintPosition(rect.topLeft() - origin, size, mouse, screenRect.size(), HintWithTail);
    const QRect bounds(local + origin, size);
    FBackground = QImage();
    FTailCorner = 2;
    if (Decorated()) {
        FTailCorner = TailCornerFor(QRect(local, size), mouse);
        if (HintWithTail) {
            // A tail at the top needs the tail's height above the bubble, and a tail at the left
            // needs its offset to the left. The bubble and text move into the space that
            // CalcHintRect added.
            const int down = (FTailCorner == 2 || FTailCorner == 3) ? FTailSize : 0;
            const int right = (FTailCorner == 0 || FTailCorner == 2) ? FTailOffset : 0;
            FBubbleRect.translate(right, down);
            FTextRect.translate(right, down);
        }
        // Take the picture behind the window without the old hint in it.
        if (isVisible()) hide();
        // The hide takes effect before the grab, while user input is held back.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FBackground = CaptureScreen(bounds);
    }
    setGeometry(bounds);
    show();
    raise();
    update();
}

QImage TQvHintWindow::CaptureScreen(const QRect& rect) {
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QImage();
    const QPoint local = rect.topLeft() - screen->geometry().topLeft();
    // Window 0 makes grabWindow read the screen itself, at coordinates relative to that screen.
    const QPixmap shot = screen->grabWindow(0, local.x(), local.y(), rect.width(), rect.height());
    // A grab of any other size is dropped, and Render then paints the window background behind the
    // shadow.
    return shot.size() == rect.size() ? shot.toImage() : QImage();
}

QPainterPath TQvHintWindow::BubblePath() const {
    QPainterPath path;
    const QRectF bubble(FBubbleRect);
    switch (HintShape) {
    case 1: path.addRoundedRect(bubble, FRadius, FRadius); break;
    case 2: path.addEllipse(bubble); break;
    default: path.addRect(bubble); break;
    }
    if (HintWithTail) {
        // The tail's base width e is a quarter of the text's smaller side, at least 8 but at most
        // half the text width. For a 106x16 text, e = 8, and the base runs from 2 to 16 pixels in
        // from the text side nearest the tip.
        const int e = std::min(std::max(8, std::min(FTextRect.width(), FTextRect.height()) / 4), FTextRect.width() / 2);
        const bool rightSide = FTailCorner == 1 || FTailCorner == 3;
        const bool bottomSide = FTailCorner == 0 || FTailCorner == 1;
        // The tip sits at the window corner on the tail's side. At the bottom it stops above the
        // shadow strip.
        const QPointF tip(rightSide ? width() : 0, bottomSide ? height() - HintShadowDepth : 0);
        const double edgeY = bottomSide ? FTextRect.y() + FTextRect.height() : FTextRect.y();
        const double sideX = rightSide ? FTextRect.x() + FTextRect.width() : FTextRect.x();
        const double sign = rightSide ? -1 : 1;
        QPainterPath tail;
        tail.addPolygon(
            QPolygonF({tip, QPointF(sideX + sign * (e / 4), edgeY), QPointF(sideX + sign * 2 * e, edgeY), tip}));
        // The union gives one outline, so the fill and the stroke show the bubble and its tail as
        // a single shape.
        path = path.united(tail);
    }
    return path;
}

QImage TQvHintWindow::Render() const {
    QImage picture(size(), QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), palette().window());
    if (Decorated() && !FBackground.isNull()) painter.drawImage(0, 0, FBackground);
    painter.setFont(font());

    const QPainterPath bubble = BubblePath();
    if (HintShadowDepth > 0) {
        // The shadow: window text where x and y have the same parity, button
        // face elsewhere.
        QImage pattern(8, 8, QImage::Format_RGB32);
        const QRgb text = palette().color(QPalette::WindowText).rgb(), face = palette().color(QPalette::Button).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pattern.setPixel(x, y, (x & 1) == (y & 1) ? text : face);
        // An origin of 0,0 keeps the checkerboard aligned to the window's pixels whatever the
        // shadow depth.
        painter.setBrushOrigin(0, 0);
        painter.fillPath(bubble.translated(HintShadowDepth, HintShadowDepth), QBrush(pattern));
    }
    // The bubble is filled after the shadow, so only the part of the shadow that lies past it
    // stays visible.
    painter.fillPath(bubble, palette().toolTipBase());
    const QColor textColor = palette().color(QPalette::ToolTipText);
    if (HintShape != 0 || HintWithTail) {
        painter.setPen(textColor);
        painter.drawPath(bubble);
    } else {
        // A raised outer edge.
        const QRect r = FBubbleRect;
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    QRect textRect = FTextRect;
    // Left-aligned text sits 2 more pixels in from the bubble's left edge.
    if (HintTextAlignment == 0) textRect.setLeft(textRect.left() + 2);
    painter.setPen(textColor);
    painter.drawText(textRect, AlignmentFlag() | Qt::TextWordWrap, FCaption);
    return picture;
}

void TQvHintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole image is rebuilt on every paint from the state that ActivateHint left.
    painter.drawImage(0, 0, Render());
}

} // namespace vv
