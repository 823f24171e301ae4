/*
 * Checks how TQvLabel paints and behaves. Each test builds its label through MakeLabel, whose
 * palette draws text in pure red and the Light role in pure green on white, with antialiasing off,
 * so a grabbed image can be read pixel by pixel. CheckShadow then requires every green pixel to be
 * a red pixel moved by a given offset, which covers both the engraved look of a disabled label and
 * each shadow direction. Further tests cover the focus rectangle tied to a focus control, the Alt
 * accelerator, and how auto-sizing keeps the right edge of a right-aligned label.
 */
#include "ControlsTestSupport.h"
#include "ControlsTests.h"

#include "services/ShadowLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace vv;

namespace {

// Pure colours let an exact pixel compare tell text, shadow and the white background apart.
const QRgb TextRed = qRgb(255, 0, 0);
const QRgb ShadowGreen = qRgb(0, 255, 0);

// A label with crisp text in red and its shadows in green.
TQvLabel* MakeLabel(QWidget* parent, const QString& caption) {
    auto* label = new TQvLabel(parent);
    QFont font = label->font();
    font.setPixelSize(20);
    // Without antialiasing every glyph pixel is exactly TextRed, with no blended edge colours that
    // would match neither constant.
    font.setStyleStrategy(QFont::NoAntialias);
    label->setFont(font);
    QPalette palette = label->palette();
    // All three groups get the same colours, so they hold whether the label is enabled, disabled
    // or in an inactive window.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, QColor(TextRed));
        palette.setColor(group, QPalette::Light, QColor(ShadowGreen));
        palette.setColor(group, QPalette::Window, Qt::white);
    }
    label->setPalette(palette);
    label->SetCaption(caption);
    return label;
}

// Every visible shadow pixel copies a text pixel offset pixels away.
int CheckShadow(const QImage& image, QPoint offset) {
    // Returns the count of green pixels, or -1 as soon as one lacks a red pixel at its position
    // minus offset. For example, with offset (1,1) a green pixel at (5,7) needs red at (4,6). Zero
    // means no shadow was drawn at all.
    int shadowPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != ShadowGreen) continue;
            ++shadowPixels;
            const QPoint source = QPoint(x, y) - offset;
            // A source outside the image fails as well, so a shadow whose text is cut off at the
            // border counts as wrong.
            if (!image.rect().contains(source) || image.pixel(source) != TextRed) return -1;
        }
    return shadowPixels;
}

} // namespace

void LabelTest::disabledLooksEngraved() {
    QWidget window;
    TQvLabel* label = MakeLabel(&window, "Engraved");
    // Shadow size 0, so any green can come only from the disabled engraving.
    label->SetShadowSize(0);
    label->setEnabled(false);
    // RGB32 gives opaque pixel values that compare equal to the qRgb constants.
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(CheckShadow(image, QPoint(1, 1)) > 0);
    label->setEnabled(true);
    const QImage enabled = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Enabled, the same label must draw no green at all: the count must be exactly zero, not just
    // a consistent shadow.
    QCOMPARE(CheckShadow(enabled, QPoint(1, 1)), 0);
}

void LabelTest::shadowLiesInItsDirection_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QPoint>("offset");
    // Each corner sets the signs of the expected shift; with the shadow size of 2 used below, the
    // offsets are ±2 on both axes.
    QTest::newRow("left top") << int(TShadowPosition::spLeftTop) << QPoint(-2, -2);
    QTest::newRow("left bottom") << int(TShadowPosition::spLeftBottom) << QPoint(-2, 2);
    QTest::newRow("right bottom") << int(TShadowPosition::spRightBottom) << QPoint(2, 2);
    QTest::newRow("right top") << int(TShadowPosition::spRightTop) << QPoint(2, -2);
}

void LabelTest::shadowLiesInItsDirection() {
    QFETCH(int, position);
    QFETCH(QPoint, offset);
    QWidget window;
    TQvLabel* label = MakeLabel(&window, "Shadow");
    label->SetShadowSize(2);
    label->SetShadowPos(TShadowPosition(position));
    label->SetShadowColor(QColor(ShadowGreen));
    // The label must have grown to its hint so the shifted shadow and its red source both lie
    // inside the grabbed image.
    QCOMPARE(label->size(), label->sizeHint());
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(CheckShadow(image, offset) > 0);
}

void LabelTest::focusRectangleFollowsFocusControl() {
    QWidget window;
    window.resize(200, 100);
    // The & marks L as the accelerator character, so the caption carries one.
    TQvLabel* label = MakeLabel(&window, "&Looping");
    label->move(10, 10);
    label->SetShadowSize(0);
    auto* check = new QCheckBox(&window);
    check->move(10, 50);
    auto* other = new QLineEdit(&window);
    other->move(60, 50);
    label->SetFocusControl(check);
    label->SetShowFocus(true);
    window.show();
    // Focus changes take effect only in the active window, so the window is activated and awaited
    // first.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // This image with focus elsewhere is the baseline: giving the check box focus must change the
    // painting, and moving focus away must restore exactly this image.
    const QImage without = label->grab().toImage();
    check->setFocus();
    QVERIFY(label->FocusShown());
    const QImage with = label->grab().toImage();
    QVERIFY(with != without);
    other->setFocus();
    QVERIFY(!label->FocusShown());
    QCOMPARE(label->grab().toImage(), without);
}

void LabelTest::acceleratorFocusesControl() {
    QWidget window;
    window.resize(200, 100);
    TQvLabel* label = MakeLabel(&window, "&Name");
    auto* edit = new QLineEdit(&window);
    edit->move(60, 10);
    auto* other = new QLineEdit(&window);
    other->move(60, 50);
    label->SetFocusControl(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // Alt+N matches the & before N in "&Name" and moves focus to the focus control.
    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    QVERIFY(edit->hasFocus());

    // A disabled label, or one that shows "&" as it is, has no accelerator.
    other->setFocus();
    label->setEnabled(false);
    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    QVERIFY(other->hasFocus());
    label->setEnabled(true);
    // With accelerator characters shown as they are, "&Name" no longer offers Alt+N.
    label->SetShowAccelChar(false);
    QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
    QVERIFY(other->hasFocus());
}

void LabelTest::autoSizeKeepsRightEdge() {
    QWidget window;
    TQvLabel* label = MakeLabel(&window, "A");
    label->SetAlignment(Qt::AlignRight);
    label->move(150, 10);
    // geometry().right() is the rightmost pixel column; the longer caption must widen the label to
    // the left while this column stays put.
    const int right = label->geometry().right();
    label->SetCaption("A much longer caption");
    QCOMPARE(label->geometry().right(), right);
    QVERIFY(label->width() > 100);
    // A fixed-size label keeps its bounds.
    label->SetAutoSize(false);
    // With a 20-pixel font, 13 pixels is shorter than the text, so any auto-sizing would show in
    // the compare below.
    label->setGeometry(0, 0, 50, 13);
    label->SetCaption("B");
    QCOMPARE(label->geometry(), QRect(0, 0, 50, 13));
}
