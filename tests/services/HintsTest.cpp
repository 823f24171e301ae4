/*
 * Tests the hint window that stands in for tooltips. It covers how CalcHintRect sizes the window,
 * bubble and text rectangle for each shape, with a tail and when wrapping. It also covers where
 * HintPosition places a hint near the screen edges, which corner TailCornerFor picks, how the drop
 * shadow is painted over the captured screen, and that a tooltip event shows this window. init
 * calls ConfigureHints with the same settings before every test, because several tests change
 * these shared settings.
 */
#include "platform/qt/Application.h"
#include "services/HintBubble.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QTest>

using namespace vv;

namespace {

// A hint window that sees a plain red screen behind itself.
class RedScreenHint : public TQvHintWindow {
protected:
    // Replaces the screen capture so that the background behind the shadow and the corners is a
    // known colour.
    QImage CaptureScreen(const QRect& rect) override {
        QImage red(rect.size(), QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        return red;
    }
};

// Measures the text the way the expected sizes need it, wrapping at maxWidth with the given
// alignment.
QSize TextSize(const QWidget& w, int maxWidth, int alignment, const QString& text) {
    return w.fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), alignment | Qt::TextWordWrap, text).size();
}

} // namespace

class HintsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ConfigureHints(0, 3, false, 2); }
    void programHintSize();
    void shapesEncloseText_data();
    void shapesEncloseText();
    void tailEnlargesWindow();
    void longHintWraps();
    void placement_data();
    void placement();
    void tailCorner_data();
    void tailCorner();
    void shadowOverCapturedScreen();
    void everyTooltipUsesHintWindow();
};

void HintsTest::programHintSize() {
    TQvHintWindow hint;
    const QSize text = TextSize(hint, 800, Qt::AlignHCenter, "New");
    const QRect window = hint.CalcHintRect(800, "New");
    // The window adds 8 by 4 pixels of margin around the text and a 3-pixel shadow on both axes.
    QCOMPARE(window, QRect(0, 0, text.width() + 8 + 3, text.height() + 4 + 3));
    QCOMPARE(hint.BubbleRect(), QRect(0, 0, text.width() + 8, text.height() + 4));
    QCOMPARE(hint.TextRect(), QRect(0, 1, text.width() + 6, text.height() + 2)); // centred: 1 to the left
    ConfigureHints(0, 0, false, 1);
    hint.CalcHintRect(800, "New");
    QCOMPARE(hint.TextRect().left(), 1 - 4); // right-aligned: 4 to the left
}

void HintsTest::shapesEncloseText_data() {
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    QTest::newRow("rounded") << 1 << "Open";
    QTest::newRow("ellipse, short") << 2 << "New";
    QTest::newRow("ellipse, long") << 2 << "Insert a picture as a new frame";
}

void HintsTest::shapesEncloseText() {
    QFETCH(int, shape);
    QFETCH(QString, text);
    ConfigureHints(shape, 3, false, 2);
    TQvHintWindow hint;
    const QSize measured = TextSize(hint, 800, Qt::AlignHCenter, text);
    const QRect window = hint.CalcHintRect(800, text);
    hint.resize(window.size());
    const QRect bubble = hint.BubbleRect();
    QCOMPARE(bubble.topLeft(), QPoint(0, 0));
    QCOMPARE(window.size(), bubble.size() + QSize(3, 3));
    // The radius is a quarter of the bubble's shorter side, but at least 6. For example, a 40 x 20
    // bubble gives max(6, 20/4=5) = 6.
    const int radius = std::max(6, std::min(measured.width() + 8, measured.height() + 4) / 4);
    QCOMPARE(hint.Radius(), radius);
    if (shape == 1)
        QCOMPARE(bubble.size(), QSize(measured.width() + 8, measured.height() + 4) + 2 * QSize(radius / 4, radius / 4));
    if (shape != 2) return;
    // The ellipse is made large enough to hold the whole text rectangle.
    const QPainterPath path = hint.BubblePath();
    const QRectF textRect(hint.TextRect());
    // Every corner of the text rectangle must lie inside the ellipse path, and a failure message
    // names the corner.
    for (QPointF corner : {textRect.topLeft(), textRect.topRight(), textRect.bottomLeft(), textRect.bottomRight()})
        QVERIFY2(path.contains(corner), qPrintable(QString("%1,%2").arg(corner.x()).arg(corner.y())));
}

void HintsTest::tailEnlargesWindow() {
    TQvHintWindow plain;
    const QRect without = plain.CalcHintRect(800, "Preview");
    ConfigureHints(0, 3, true, 2);
    TQvHintWindow tailed;
    const QRect with = tailed.CalcHintRect(800, "Preview");
    // The tail is half the text rectangle's shorter side, but at least 14 pixels.
    const int t = std::max(14, std::min(tailed.TextRect().width(), tailed.TextRect().height()) / 2);
    QCOMPARE(tailed.TailSize(), t);
    QCOMPARE(tailed.TailOffset(), t - 8);
    // The window grows by the tail height and, in width, by the tail offset t - 8. With t = 14 it
    // is 6 wider and 14 taller.
    QCOMPARE(with.size(), without.size() + QSize(t - 8, t));
}

void HintsTest::longHintWraps() {
    TQvHintWindow hint;
    const QString text = "A hint far longer than the narrow screen it has to fit on, so it wraps";
    const QRect one = hint.CalcHintRect(2000, text);
    const QRect wrapped = hint.CalcHintRect(120, text);
    // No wider than the wrap width plus the 8 pixels of margin and 3 of shadow.
    QVERIFY(wrapped.width() <= 120 + 8 + 3);
    // The text height of one line is the window height minus 7 (4 of margin and 3 of shadow);
    // wrapping must at least double it.
    QVERIFY(wrapped.height() >= 2 * (one.height() - 7) + 7);
}

void HintsTest::placement_data() {
    QTest::addColumn<QPoint>("proposed");
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<bool>("tail");
    QTest::addColumn<QPoint>("expected");
    // Screen 800 x 600, hint 100 x 20.
    QTest::newRow("room enough") << QPoint(100, 120) << QPoint(100, 100) << false << QPoint(100, 120);
    // The hint would end at 820, past the 800-pixel screen. The pointer at 690 lies left of that,
    // so the hint is pulled back to 800-100=700.
    QTest::newRow("right edge, pointer before it") << QPoint(720, 120) << QPoint(690, 100) << false << QPoint(700, 120);
    // With the pointer at 750, pulling the hint back would cover the pointer, so it is placed left
    // of the pointer at 647, which is 103 to its left.
    QTest::newRow("right edge, pointer beyond") << QPoint(750, 120) << QPoint(750, 100) << false << QPoint(647, 120);
    // The bottom would reach 625, so the hint is placed at 562 instead, 23 above the pointer's y
    // of 585.
    QTest::newRow("bottom edge") << QPoint(100, 605) << QPoint(100, 585) << false << QPoint(100, 562);
    // With a tail the hint sits above the pointer at 100-23=77, one pixel to its right.
    QTest::newRow("tail: above right of pointer") << QPoint(100, 120) << QPoint(100, 100) << true << QPoint(101, 77);
    // There is no room above, since 10-23 is negative, so the proposed y of 30 is kept.
    QTest::newRow("tail: no room above") << QPoint(100, 30) << QPoint(100, 10) << true << QPoint(101, 30);
}

void HintsTest::placement() {
    QFETCH(QPoint, proposed);
    QFETCH(QPoint, mouse);
    QFETCH(bool, tail);
    QFETCH(QPoint, expected);
    QCOMPARE(TQvHintWindow::HintPosition(proposed, QSize(100, 20), mouse, QSize(800, 600), tail), expected);
    // A hint as wide or as high as the screen stays on it wherever the pointer is.
    QCOMPARE(TQvHintWindow::HintPosition(proposed, QSize(800, 20), mouse, QSize(800, 600), tail).x(), 0);
    QCOMPARE(TQvHintWindow::HintPosition(proposed, QSize(100, 600), mouse, QSize(800, 600), tail).y(), 0);
}

void HintsTest::tailCorner_data() {
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QPoint>("mouse");
    QTest::addColumn<int>("corner");
    // Each row places the bounds below or above and to the right or left of the pointer, as its
    // name says, and expects the matching corner.
    QTest::newRow("below right") << QRect(100, 120, 100, 20) << QPoint(100, 100) << 2;
    QTest::newRow("above right") << QRect(101, 77, 100, 20) << QPoint(100, 100) << 0;
    QTest::newRow("below left") << QRect(647, 120, 100, 20) << QPoint(750, 100) << 3;
    QTest::newRow("above left") << QRect(647, 77, 100, 20) << QPoint(750, 100) << 1;
}

void HintsTest::tailCorner() {
    QFETCH(QRect, bounds);
    QFETCH(QPoint, mouse);
    QFETCH(int, corner);
    QCOMPARE(TQvHintWindow::TailCornerFor(bounds, mouse), corner);
}

void HintsTest::shadowOverCapturedScreen() {
    RedScreenHint hint;
    // ActivateHint captures the screen behind the window through CaptureScreen, which here is
    // plain red.
    hint.ActivateHint(QRect(100, 100, 0, 0), "New");
    QVERIFY(hint.isVisible());
    QCOMPARE(hint.Background().pixel(0, 0), qRgb(255, 0, 0));
    const QImage picture = hint.Render();
    const int w = picture.width(), h = picture.height();
    const QRgb red = qRgb(255, 0, 0);
    const QRgb text = hint.palette().color(QPalette::WindowText).rgb();
    const QRgb face = hint.palette().color(QPalette::Button).rgb();
    // The screen shows beside the shadow's offset ends.
    QCOMPARE(picture.pixel(w - 1, 0), red);
    QCOMPARE(picture.pixel(w - 1, 2), red);
    QCOMPARE(picture.pixel(0, h - 1), red);
    QCOMPARE(picture.pixel(2, h - 1), red);
    // The shadow: a checkerboard of window text and button face.
    for (int y = 3; y < h; ++y)
        for (int x = w - 3; x < w; ++x) QCOMPARE(picture.pixel(x, y), (x & 1) == (y & 1) ? text : face);
    // The bottom shadow row follows the same parity rule, so the checkerboard continues along it.
    for (int x = 3; x < w; ++x) QCOMPARE(picture.pixel(x, h - 1), ((x & 1) == ((h - 1) & 1)) ? text : face);
    // A raised edge round the hint colour.
    QCOMPARE(picture.pixel(0, 0), hint.palette().color(QPalette::Light).rgb());
    // w-4, h-4 is the bubble's last pixel, just inside the 3-pixel shadow, where the raised edge
    // uses the shadow colour.
    QCOMPARE(picture.pixel(w - 4, h - 4), hint.palette().color(QPalette::Shadow).rgb());
    QCOMPARE(picture.pixel(1, 1), hint.palette().color(QPalette::ToolTipBase).rgb());
}

void HintsTest::everyTooltipUsesHintWindow() {
    TApplication* app = TApplication::Instance();
    // The application's hint window must be of this class for tooltips to use it.
    auto* hint = dynamic_cast<TQvHintWindow*>(app->HintWindow());
    QVERIFY(hint);
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton("Open", &window);
    button->setToolTip("Open");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pointer is moved to the same global point that the tooltip event reports.
    QCursor::setPos(button->mapToGlobal(QPoint(5, 5)));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    // A tooltip help event sent directly shows the hint at once, without any hover delay.
    QApplication::sendEvent(button, &help);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->Caption(), QString("Open"));
    // The shown hint takes the size that CalcHintRect gives for the full screen width.
    QCOMPARE(hint->size(), hint->CalcHintRect(hint->screen()->geometry().width(), "Open").size());
    // A mouse click on the button hides the hint.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!hint->isVisible());
}

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    HintsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HintsTest.moc"
