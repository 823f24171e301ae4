// The speed button: flat frame on hover, greyed picture while inactive,
// embossed when disabled, pressed offset, and the auto-repeat click.
#include "services/SpeedButton.h"
#include "platform/qt/Application.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

using namespace vv;

namespace {

// A 6x6 picture: a transparent border around a coloured 4x4 block with one
// pixel in the button-face colour.
QImage TestGlyph(QRgb face) {
    // ARGB32 lets the border keep alpha 0, which the greying and embossing tests check at pixel
    // (0, 0).
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) image.setPixel(x, y, qRgb(200, 40, 10));
    // This overwrites one pixel of the red block, so the tests can check that the button-face
    // colour survives greying.
    image.setPixel(2, 2, face);
    return image;
}

void Enter(QWidget* w) {
    // sendEvent delivers the event at once, so the button's hover state can be checked on the very
    // next line.
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &event);
}

void Leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos) {
    // A press or move reports the left button as held and a release reports none, so a move sent
    // between them is a drag with the button down.
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Where the first pixel of the given colour lies in the painted button.
QPoint FindColor(QWidget* w, QRgb color) {
    // grab() repaints the widget into a pixmap. Masking with 0xFFFFFF drops the alpha byte, so
    // only the colour is compared. The scan runs row by row, so the result is the topmost, then
    // leftmost, match.
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) return QPoint(x, y);
    // (-1, -1) means the colour was not painted at all; the press test checks for this before
    // comparing positions.
    return QPoint(-1, -1);
}

} // namespace

class SpeedButtonTest : public QObject {
    Q_OBJECT
private:
    QWidget* FWindow = nullptr;
    TQvSpeedButton* FButton = nullptr;
    QRgb Face() const { return FButton->palette().color(QPalette::Button).rgb(); }

private slots:
    // QTest runs init and cleanup around every test slot, so each test gets a new window and
    // button. Deleting the window in cleanup also deletes the button, which is its child.
    void init() {
        FWindow = new QWidget;
        FWindow->resize(100, 50);
        FButton = new TQvSpeedButton(FWindow);
        FButton->setGeometry(10, 10, 24, 23);
        FButton->SetGlyph(TestGlyph(FButton->palette().color(QPalette::Button).rgb()));
        FWindow->show();
        FWindow->activateWindow();
        // An inactive window would ignore the enter and leave events that the hover checks depend
        // on.
        QVERIFY(QTest::qWaitForWindowActive(FWindow));
    }
    void cleanup() { delete FWindow; }

    void flatGreyedButtonColoursUnderTheMouse() {
        FButton->SetFlat(true);
        FButton->SetGrayedInactive(true);
        QVERIFY(!FButton->ShowsFrame());
        QImage picture = FButton->CurrentPicture();
        // The weights add up to 256. So 77*200 + 150*40 + 29*10 = 21690, and 21690 / 256 = 84 in
        // integer division, giving the greyed pixel (84, 84, 84).
        const int grey = (77 * 200 + 150 * 40 + 29 * 10) / 256;
        QCOMPARE(picture.pixel(1, 1), qRgb(grey, grey, grey));
        QCOMPARE(picture.pixel(2, 2), Face());    // the face colour stays
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0); // so does transparency

        Enter(FButton);
        QVERIFY(FButton->ShowsFrame());
        QCOMPARE(FButton->CurrentPicture().pixel(1, 1), qRgb(200, 40, 10));
        Leave(FButton);
        QVERIFY(!FButton->ShowsFrame());
        QCOMPARE(FButton->CurrentPicture().pixel(1, 1), qRgb(grey, grey, grey));

        // Turning greying off restores the colours without any hover. Turning flat off shows the
        // frame with no hover.
        FButton->SetGrayedInactive(false);
        QCOMPARE(FButton->CurrentPicture().pixel(1, 1), qRgb(200, 40, 10));
        FButton->SetFlat(false);
        QVERIFY(FButton->ShowsFrame());
    }

    void disabledButtonIsEmbossedWithoutHoverFrame() {
        FButton->SetFlat(true);
        FButton->SetGrayedInactive(true);
        FButton->setEnabled(false);
        Enter(FButton);
        // A disabled button shows no hover frame, even after the mouse enters.
        QVERIFY(!FButton->ShowsFrame());
        const QImage picture = FButton->CurrentPicture();
        const QRgb shadow = FButton->palette().color(QPalette::Dark).rgb();
        const QRgb highlight = FButton->palette().color(QPalette::Light).rgb();
        QCOMPARE(picture.pixel(1, 1), shadow);
        // The red block ends at (4, 4), so (5, 5) lies just outside it, where the highlight copy
        // is drawn offset.
        QCOMPARE(picture.pixel(5, 5), highlight); // one pixel down-right of the outline
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    }

    void pressedPictureMovesOneDownAndRight() {
        const QRgb red = qRgb(200, 40, 10);
        const QPoint up = FindColor(FButton, red);
        QVERIFY(up.x() >= 0);
        // Each FindColor call grabs a new paint, so the second search sees the pressed state.
        FButton->setDown(true);
        QCOMPARE(FindColor(FButton, red), up + QPoint(1, 1));
    }

    void autoRepeatClicksWhileHeld() {
        FButton->SetAllowTimer(true);
        QCOMPARE(FButton->InitPause(), 500);
        QCOMPARE(FButton->RepeatInterval(), 100);
        // The defaults are checked first. They are then shortened so the repeats arrive within the
        // test's waits.
        FButton->SetInitPause(20);
        FButton->SetRepeatInterval(10);
        QSignalSpy clicks(FButton, &QAbstractButton::clicked);
        Mouse(FButton, QEvent::MouseButtonPress, QPoint(5, 5));
        // The press alone gives no click. Repeats start only after the initial pause.
        QCOMPARE(clicks.count(), 0);
        // QTRY_VERIFY keeps processing events while it polls, which lets the repeat timer fire.
        QTRY_VERIFY(clicks.count() >= 3);
        // Outside the button the repeat pauses.
        Mouse(FButton, QEvent::MouseMove, QPoint(60, 5));
        QVERIFY(!FButton->isDown());
        const int outside = clicks.count();
        // 60 ms is six repeat intervals of 10 ms, so a repeat that kept running would show up in
        // the count.
        QTest::qWait(60);
        QCOMPARE(clicks.count(), outside);
        Mouse(FButton, QEvent::MouseMove, QPoint(5, 5));
        QTRY_VERIFY(clicks.count() > outside);
        const int held = clicks.count();
        Mouse(FButton, QEvent::MouseButtonRelease, QPoint(5, 5));
        QCOMPARE(clicks.count(), held + 1); // the ordinary click on release
        QTest::qWait(60);
        QCOMPARE(clicks.count(), held + 1); // and no more
    }

    void releaseClickComesEvenWithoutRepeat() {
        FButton->SetAllowTimer(true);
        QSignalSpy clicks(FButton, &QAbstractButton::clicked);
        Mouse(FButton, QEvent::MouseButtonPress, QPoint(5, 5));
        Mouse(FButton, QEvent::MouseButtonRelease, QPoint(5, 5));
        // Releasing before the 500 ms pause ends gives exactly the one ordinary click.
        QCOMPARE(clicks.count(), 1);
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    SpeedButtonTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SpeedButtonTest.moc"
