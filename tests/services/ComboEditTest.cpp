/*
 * Tests TComboEdit: its ellipsis glyph, and a button that fires OnButtonClick on a mouse click or
 * on its click key, by default Alt+Down. Also covered are read-only mode, focus on click and keys
 * left to the form. ComboForm builds an active window with an edit that takes no direct input,
 * plus a second line edit used to move focus, and counts the clicks.
 */
#include "ControlsTestSupport.h"
#include "ControlsTests.h"

#include "services/ComboEdit.h"

#include <QLineEdit>
#include <QTest>

using namespace vv;

namespace {

struct ComboForm {
    QWidget window;
    TComboEdit* edit;
    QLineEdit* other;
    int clicks = 0;
    ComboForm() {
        window.resize(200, 80);
        edit = new TComboEdit(&window);
        edit->setGeometry(10, 10, 120, 21);
        // Without direct input, typing leaves the text empty, as noDirectInputKeepsButton checks.
        edit->SetDirectInput(false);
        edit->SetGlyphKind(TGlyphKind::gkEllipsis);
        edit->SetButtonWidth(17);
        edit->SetNumGlyphs(1);
        edit->SetColor(Qt::black);
        edit->OnButtonClick = [this] { ++clicks; };
        other = new QLineEdit(&window);
        other->setGeometry(10, 40, 120, 21);
        window.show();
        // The window must be active, or key clicks and focus would not reach its widgets.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

void ComboEditTest::ellipsisGlyph_data() {
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("dotStarts");
    // In each row the glyph is six pixels narrower than the button; for example 17 gives 11. The
    // third column lists where each two-pixel dot begins. In the 3 row the dots start at -3, 0 and
    // 3, so only the dot at 0 fits inside the single column.
    QTest::newRow("17") << 17 << 11 << QList<int>{0, 4, 8};
    QTest::newRow("21") << 21 << 15 << QList<int>{1, 6, 11};
    QTest::newRow("14") << 14 << 8 << QList<int>{0, 3, 6};
    QTest::newRow("3") << 3 << 1 << QList<int>{-3, 0, 3};
}

void ComboEditTest::ellipsisGlyph() {
    QFETCH(int, buttonWidth);
    QFETCH(int, width);
    QFETCH(QList<int>, dotStarts);
    const QImage glyph = TCustomComboEdit::EllipsisGlyph(buttonWidth);
    QCOMPARE(glyph.size(), QSize(width, 4));
    QCOMPARE(glyph.depth(), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x) {
            bool dot = false;
            for (int start : dotStarts) dot = dot || (x >= start && x < start + 2 && (y == 1 || y == 2));
            // The glyph is one bit deep: dots on rows 1 and 2 are black, and everything else is
            // white.
            QCOMPARE(glyph.pixel(x, y), dot ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
}

void ComboEditTest::noDirectInputKeepsButton() {
    ComboForm form;
    form.edit->setFocus();
    form.edit->setText("");
    QTest::keyClicks(form.edit, "abc");
    QCOMPARE(form.edit->text(), QString());
    QTest::mouseClick(form.edit->Button(), Qt::LeftButton);
    QCOMPARE(form.clicks, 1);
    QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(form.clicks, 2);
    // A plain Down press must not count as a click; only Alt+Down does.
    QTest::keyClick(form.edit, Qt::Key_Down);
    QCOMPARE(form.clicks, 2);
    QCOMPARE(form.edit->Color(), QColor(Qt::black));
    // The button sits at the right end, as wide as asked.
    QCOMPARE(form.edit->Button()->width(), 17);
    const QRect control = form.edit->Button()->parentWidget()->geometry();
    // At most the edit's frame, 2 pixels here, may lie between the button's container and the
    // edit's right edge.
    QVERIFY(form.edit->width() - 1 - control.right() <= 2); // only the edit's frame beyond it
}

void ComboEditTest::readOnlyBlocksButton() {
    ComboForm form;
    form.edit->SetReadOnly(true);
    form.edit->setFocus();
    // In read-only mode neither the mouse nor Alt+Down fires OnButtonClick.
    QTest::mouseClick(form.edit->Button(), Qt::LeftButton);
    QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(form.clicks, 0);
    // With the button gone, Alt+Down does nothing either.
    form.edit->SetReadOnly(false);
    // A custom glyph with button width 0 removes the button, and with it the keyboard click.
    form.edit->SetGlyphKind(TGlyphKind::gkCustom);
    form.edit->SetButtonWidth(0);
    QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(form.clicks, 0);
}

void ComboEditTest::buttonFocusesEdit() {
    ComboForm form;
    form.other->setFocus();
    bool focusedAtClick = false;
    // The handler is replaced so that it records the focus at click time; focus starts on the
    // other edit, so a true result means the click moved focus first.
    form.edit->OnButtonClick = [&] { focusedAtClick = form.edit->hasFocus(); };
    QTest::mouseClick(form.edit->Button(), Qt::LeftButton);
    QVERIFY(focusedAtClick);

    // Enter and Esc belong to the form.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.edit, &enter);
    // Return is left unaccepted so that it travels on to the window.
    QVERIFY(!enter.isAccepted());
}

// Another key clicks the button instead of Alt+Down; no key, no click by keyboard.
void ComboEditTest::clickKeyIsChosen() {
    ComboForm form;
    form.edit->setFocus();
    // F4 takes over from Alt+Down, and an empty key sequence turns keyboard clicks off entirely.
    form.edit->SetClickKey(QKeySequence(Qt::Key_F4));
    QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(form.clicks, 0);
    QTest::keyClick(form.edit, Qt::Key_F4);
    QCOMPARE(form.clicks, 1);
    form.edit->SetClickKey(QKeySequence());
    QTest::keyClick(form.edit, Qt::Key_F4);
    QTest::keyClick(form.edit, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(form.clicks, 1);
}
