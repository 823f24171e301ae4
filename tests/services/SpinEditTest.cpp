/*
 * These tests check how TQvSpinEdit edits numbers. They cover clamping typed values when focus
 * leaves, clearing the field, stepping with keys and buttons and at the maximum, refusing keys
 * with a beep, parsing floats, where the buttons sit and how they split, read-only stepping,
 * passing Enter to a dialog's default button, and keeping text clear of the buttons. Most tests
 * build a SpinForm on the stack, so each gets a fresh window. Change counts are reset after setup
 * so that only the action under test is counted. With a maximum of 0, the tests still set and step
 * to values above 0.
 */
#include "ControlsTestSupport.h"
#include "ControlsTests.h"

#include "services/SpinEdit.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

using namespace vv;

namespace {

// A form with one spin edit set up as the program's integer fields and a
// second field to move the focus to.
struct SpinForm {
    QWidget window;
    TQvSpinEdit* spin;
    QLineEdit* other;
    int changes = 0;
    // maxLength defaults to the largest length; the clamping test passes 5 so that "99999" fits
    // exactly.
    SpinForm(double maxValue, int maxLength = 32767) {
        window.resize(200, 80);
        spin = new TQvSpinEdit(&window);
        spin->setGeometry(10, 10, 80, 21);
        spin->SetButtonKind(TSpinButtonKind::bkStandard);
        spin->SetDecimal(0);
        spin->SetMaxValue(maxValue);
        spin->setMaxLength(maxLength);
        other = new QLineEdit(&window);
        other->setGeometry(10, 40, 80, 21);
        // OnChange counts every change notification; the tests read the count in changes.
        spin->OnChange = [this] { ++changes; };
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        spin->setFocus();
    }
};

} // namespace

void SpinEditTest::typingTooLargeClampsOnLeave() {
    SpinForm form(30000, 5);
    form.spin->selectAll();
    QTest::keyClicks(form.spin, "99999");
    QCOMPARE(form.spin->text(), QString("99999"));
    // Five keystrokes give five changes: 9, 99, 999, 9999 and 99999.
    QCOMPARE(form.changes, 5); // every intermediate value
    form.other->setFocus();
    // Moving the focus away clamps 99999 to the maximum of 30000. That is one more change, for six
    // in all.
    QCOMPARE(form.spin->text(), QString("30000"));
    QCOMPARE(form.changes, 6);
    QCOMPARE(form.spin->Value(), 30000.0);
}

void SpinEditTest::clearedFieldStaysEmpty() {
    SpinForm form(32767);
    form.spin->SetValue(12);
    form.changes = 0;
    form.spin->selectAll();
    QTest::keyClick(form.spin, Qt::Key_Backspace);
    form.other->setFocus();
    // The empty text stays empty when focus leaves and is not rewritten as 0, though Value reads
    // 0.
    QCOMPARE(form.spin->text(), QString());
    QCOMPARE(form.spin->Value(), 0.0);
    QCOMPARE(form.changes, 1); // the clearing only
}

void SpinEditTest::upAtMaximumFiresNoChange() {
    SpinForm form(32767);
    form.spin->SetValue(32767);
    form.changes = 0;
    int topClicks = 0;
    form.spin->OnTopClick = [&] { ++topClicks; };
    QTest::keyClick(form.spin, Qt::Key_Up);
    // (3, 3) lies in the upper half of the standard button pair, so both the key and the click try
    // to step up.
    QTest::mouseClick(form.spin->Button(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(form.spin->text(), QString("32767"));
    QCOMPARE(form.changes, 0);
    // At the maximum, neither step changes the text or fires OnChange, yet OnTopClick runs for
    // both.
    QCOMPARE(topClicks, 2);
    QVERIFY(!form.spin->isModified());
}

// Each row gives whether the editor is enabled, the key, its text, the text expected afterwards
// and the expected number of beeps.
void SpinEditTest::refusedKeysBeep_data() {
    QTest::addColumn<bool>("editorEnabled");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    QTest::newRow("letter") << true << int(Qt::Key_A) << "a"
                            << "12" << 1;
    QTest::newRow("point in integer field") << true << int(Qt::Key_Period) << "."
                                            << "12" << 1;
    QTest::newRow("digit") << true << int(Qt::Key_7) << "7"
                           << "127" << 0;
    QTest::newRow("minus") << true << int(Qt::Key_Minus) << "-"
                           << "12-" << 0;
    QTest::newRow("digit, editor disabled") << false << int(Qt::Key_7) << "7"
                                            << "12" << 1;
    QTest::newRow("backspace, editor disabled") << false << int(Qt::Key_Backspace) << ""
                                                << "12" << 1;
    QTest::newRow("backspace") << true << int(Qt::Key_Backspace) << ""
                               << "1" << 0;
}

void SpinEditTest::refusedKeysBeep() {
    QFETCH(bool, editorEnabled);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, beeps);
    SpinForm form(0);
    form.spin->SetValue(12);
    form.spin->SetEditorEnabled(editorEnabled);
    // The cursor goes to the end so an accepted character is appended: "12" plus "7" gives "127",
    // and Backspace gives "1".
    form.spin->end(false);
    BeepCounter beep;
    // The event is built with its text, so the field filters on the character and not only the key
    // code.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(form.spin, &press);
    QCOMPARE(form.spin->text(), expected);
    QCOMPARE(beep.count, beeps);
}

void SpinEditTest::floatAcceptsOneSeparatorAndExponent() {
    SpinForm form(0);
    form.spin->SetValueType(TValueType::vtFloat);
    form.spin->SetDecimal(2);
    form.spin->SetValue(1.5);
    // Two decimals format 1.5 as "1.50".
    QCOMPARE(form.spin->text(), QString("1.50"));
    form.spin->clear();
    BeepCounter beep;
    QTest::keyClicks(form.spin, "2.5.e3E");
    QCOMPARE(form.spin->text(), QString("2.5e3"));
    // The second '.' and the second exponent 'E' are refused, which gives two beeps and leaves
    // "2.5e3", that is 2500.
    QCOMPARE(beep.count, 2);
    QCOMPARE(form.spin->Value(), 2500.0);
}

void SpinEditTest::arrowKeysAndButtonsStep() {
    SpinForm form(100);
    form.spin->SetIncrement(5);
    form.spin->SetValue(50);
    form.changes = 0;
    int top = 0, bottom = 0;
    form.spin->OnTopClick = [&] { ++top; };
    form.spin->OnBottomClick = [&] { ++bottom; };
    QTest::keyClick(form.spin, Qt::Key_Up);
    QCOMPARE(form.spin->Value(), 55.0);
    QTest::keyClick(form.spin, Qt::Key_Down);
    QTest::keyClick(form.spin, Qt::Key_Down);
    QCOMPARE(form.spin->Value(), 45.0);
    // With an increment of 5, the steps go 50, 55, 50, 45: one up and two downs.
    QCOMPARE(form.changes, 3); // once per step
    QCOMPARE(top, 1);
    QCOMPARE(bottom, 2);
    QVERIFY(form.spin->isModified());

    // The buttons focus the edit first.
    form.other->setFocus();
    TSpinButtonBase* buttons = form.spin->Button();
    QCOMPARE(buttons->height(), form.spin->height());
    // The pair is as tall as the edit, at most 15 pixels wide, and flush with the edit's right
    // edge.
    QCOMPARE(buttons->width(), std::min(15, buttons->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    QCOMPARE(buttons->geometry().right(), form.spin->width() - 1);
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(3, 2));
    QVERIFY(form.spin->hasFocus());
    // A click at y = 2 is in the upper half, so it steps up from 45 to 50; the click near the
    // bottom steps back down to 45.
    QCOMPARE(form.spin->Value(), 50.0);
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(3, buttons->height() - 2));
    QCOMPARE(form.spin->Value(), 45.0);

    // Arrow keys can be switched off.
    form.spin->SetArrowKeys(false);
    QTest::keyClick(form.spin, Qt::Key_Up);
    QCOMPARE(form.spin->Value(), 45.0);
}

void SpinEditTest::diagonalButtonHalves() {
    SpinForm form(0);
    form.spin->SetButtonKind(TSpinButtonKind::bkDiagonal);
    TSpinButtonBase* button = form.spin->Button();
    QCOMPARE(button->width(), button->height());
    // The diagonal button is square and at least 3 pixels shorter than the edit.
    QVERIFY(button->height() <= form.spin->height() - 3);
    form.spin->SetValue(10);
    const int s = button->width();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2)); // upper-left triangle
    QCOMPARE(form.spin->Value(), 11.0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(s - 2, s - 2)); // lower-right triangle
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(s - 3, s / 2 + 1));
    // The two lower-right clicks each step down, 11 to 10 to 9. For s = 15 the third point is (12,
    // 8).
    QCOMPARE(form.spin->Value(), 9.0);
}

void SpinEditTest::readOnlyStepBeeps() {
    SpinForm form(0);
    form.spin->SetValue(3);
    form.spin->setReadOnly(true);
    BeepCounter beep;
    QTest::keyClick(form.spin, Qt::Key_Up);
    QCOMPARE(form.spin->Value(), 3.0);
    // Stepping a read-only field beeps once and leaves the value unchanged.
    QCOMPARE(beep.count, 1);
}

void SpinEditTest::enterReachesDefaultButton() {
    QDialog dialog;
    auto* spin = new TQvSpinEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setGeometry(0, 30, 60, 25);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    spin->setFocus();
    spin->setText("7");
    QTest::keyClick(spin, Qt::Key_Return);
    // Return is not consumed by the spin edit. It reaches the default button, whose click accepts
    // the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(spin->text(), QString("7"));
}

void SpinEditTest::textStopsBeforeButtons() {
    for (TSpinButtonKind kind : {TSpinButtonKind::bkStandard, TSpinButtonKind::bkDiagonal}) {
        SpinForm form(0);
        form.spin->SetButtonKind(kind);
        form.spin->setText("123456789012345678901234567890");
        form.spin->end(false);
        // The area the text is drawn in: the style's contents less the margins.
        QStyleOptionFrame option;
        option.initFrom(form.spin);
        // The line width is filled in the way a framed line edit fills its own option, so the
        // rectangle matches the one the edit lays out.
        option.lineWidth = form.spin->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, form.spin);
        const QRect contents = form.spin->style()->subElementRect(QStyle::SE_LineEditContents, &option, form.spin);
        const int textEnd = contents.right() - form.spin->textMargins().right();
        // The text area must end at least 2 pixels left of the button, for both button kinds.
        QVERIFY2(textEnd <= form.spin->Button()->x() - 2,
                 qPrintable(QString("%1 > %2").arg(textEnd).arg(form.spin->Button()->x() - 2)));
    }
}
