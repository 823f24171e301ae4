// Undo and redo: every change of the document taken back and done again
// through the keys, byte for byte as saved; the modified flag and the
// caption's mark following the history; the memory a step costs.
#include "EditorTestSupport.h"

#include "editor/EditHistory.h"
#include "editor/MainWindow.h"
#include "services/ComboEdit.h"
#include "services/SpeedBar.h"
#include "services/SpeedBarSetup.h"
#include "services/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <malloc.h>

namespace vv {

namespace {

using TAction = std::function<void(TVavavezoForm&, const QTemporaryDir&)>;

// The dialog's answer is queued before Save As opens the dialog that takes it. The path is
// returned so the fixture builders can hand it straight back.
QString SaveThrough(TVavavezoForm& form, const QString& path) {
    ChooseInFileDialog(path);
    form.SaveAsBtnClick();
    return path;
}

// One frame and nothing else: a GIF87a file, so that a property that needs
// GIF89a shows whether undo takes the version back too.
QString PlainPicture(const QTemporaryDir& dir) {
    TVavavezoForm form;
    InsertFrames(form, dir, 1);
    return SaveThrough(form, dir.filePath(QStringLiteral("plain.gif")));
}

// Four frames with delays, a comment, looping once, one frame moved off the corner (so the
// animation needs coalescing) and one with a transparent colour.
QString Animation(const QTemporaryDir& dir) {
    TVavavezoForm form;
    InsertFrames(form, dir, 4);
    for (int i = 0; i < 4; ++i) form.Animation().Frames(i)->SetDelay(std::uint16_t(10 * (i + 1)));
    form.Animation().Frames(1)->SetOrigin(TPoint{5, 4});
    TGIFFrame& keyed = *form.Animation().Frames(2);
    // Frame 2's transparent colour is entry 3 of its own decoded palette, so the key is a colour
    // the frame actually holds.
    keyed.SetTransparentColor(QuadToColor(keyed.DecodedBitmap().Palette()->at(3)));
    form.Animation().Frames(0)->SetFrameComment(TStrings{"first"});
    form.Animation().SetLooping(true);
    return SaveThrough(form, dir.filePath(QStringLiteral("animation.gif")));
}

// The frame moved off the corner makes Delete, Cut and the moves ask first.
void AnswerCoalescingNo() { AnswerMessageBox(QMessageBox::No); }

// WhenModal is set up before the click because the chooser opens as a modal window during
// OnButtonClick. Right then Return moves one colour along from the current one and accepts it.
void PickSecondColour(TComboEdit* field) {
    WhenModal([](QWidget* modal) {
        QTest::keyClick(modal, Qt::Key_Right);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    field->OnButtonClick();
}

} // namespace

class UndoRedoTest : public QObject {
    Q_OBJECT

private slots:
    // Clearing the clipboard before every test stops a copy left by an earlier test from feeding
    // the copy and paste rows.
    void init() { QApplication::clipboard()->clear(); }

    // Each row says whether it starts from the one-frame GIF87a picture (plain) or from the
    // four-frame animation, and what change to make. The plain rows are properties that need
    // GIF89a, so undoing them must also take back the file version.
    void everyChangeUndoesAndRedoesByteForByte_data() {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<TAction>("action");
        const auto row = [](const char* name, bool plain, TAction action) { QTest::newRow(name) << plain << action; };
        // The file dialog's answer is queued first. The Insert key then opens the dialog and adds
        // the bitmap.
        row("insert", false, [](TVavavezoForm& form, const QTemporaryDir& dir) {
            ChooseInFileDialog(WriteBitmapFile(dir, QStringLiteral("more.bmp"), 20, 50, 24, 9));
            Keys(form, Qt::Key_Insert, Qt::NoModifier);
        });
        row("paste", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(2, true);
            Keys(form, Qt::Key_C, Qt::ControlModifier);
            Keys(form, Qt::Key_V, Qt::ControlModifier);
        });
        // Frame 1 is the frame moved to 5,4, so cutting it asks about coalescing. The queued No
        // answers that question before the key is sent.
        row("cut", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(1, true);
            AnswerCoalescingNo();
            Keys(form, Qt::Key_X, Qt::ControlModifier);
        });
        // Unlike the delete row, no answer is queued here: removing the last frame is expected to
        // go ahead without the coalescing question.
        row("delete the last", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(3, true);
            Keys(form, Qt::Key_Delete, Qt::NoModifier);
        });
        row("delete", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(0, true);
            AnswerCoalescingNo();
            Keys(form, Qt::Key_Delete, Qt::NoModifier);
        });
        row("move up", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(2, true);
            AnswerCoalescingNo();
            form.UpBtn->OnClick();
        });
        row("move down", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(1, true);
            AnswerCoalescingNo();
            form.DownBtn->OnClick();
        });
        row("grayscale", false, [](TVavavezoForm& form, const QTemporaryDir&) { form.GrayscaleBtn->OnClick(); });
        // Adding Shift turns Ctrl+C from copy into the coalesce command.
        row("coalesce", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            Keys(form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        });
        // The animation was saved as looping, so unchecking the box is a real change.
        row("looping", false, [](TVavavezoForm& form, const QTemporaryDir&) { form.LoopBox->setChecked(false); });
        row("repeat count", false, [](TVavavezoForm& form, const QTemporaryDir&) { form.RepeatCnt->SetValue(7); });
        row("repeat forever", false,
            [](TVavavezoForm& form, const QTemporaryDir&) { form.RepeatForever->setChecked(true); });
        row("trailing comment", true, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.TrailingComment->setPlainText(QStringLiteral("the end"));
        });
        row("frame comment", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.FrameComment->setPlainText(QStringLiteral("changed\nin two lines"));
        });
        row("new frame comment", true,
            [](TVavavezoForm& form, const QTemporaryDir&) { form.FrameComment->setPlainText(QStringLiteral("new")); });
        row("left and top", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.ImageLeft->SetValue(30);
            form.ImageTop->SetValue(12);
        });
        row("duration", true, [](TVavavezoForm& form, const QTemporaryDir&) { form.DelayTime->SetValue(25); });
        row("undraw method", true,
            [](TVavavezoForm& form, const QTemporaryDir&) { form.DisposalCombo->setCurrentIndex(2); });
        // Frame 2 is the one saved with a transparent colour, so it must be selected for turning
        // transparency off to change the bytes.
        row("transparency off", false, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.SelectFrame(2, true);
            form.TransBox->setChecked(false);
        });
        // The plain picture has no transparent colour, so the box is checked first and then a
        // colour is picked from the chooser.
        row("transparent colour", true, [](TVavavezoForm& form, const QTemporaryDir&) {
            form.TransBox->setChecked(true);
            PickSecondColour(form.TransColor);
        });
    }
    // A fresh form opens the saved file, so its history starts empty. The bytes saved before and
    // after the action are the two states that undo and redo must reproduce exactly.
    void everyChangeUndoesAndRedoesByteForByte() {
        QFETCH(bool, plain);
        QFETCH(TAction, action);
        QTemporaryDir dir;
        const QString path = plain ? PlainPicture(dir) : Animation(dir);
        TVavavezoForm form;
        form.show();
        // The window must be active before any keys are sent to it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.OpenFile(path);
        const QByteArray before = SavedBytes(form);
        QVERIFY(!form.History().CanUndo());

        action(form, dir);
        const QByteArray after = SavedBytes(form);
        QVERIFY2(after != before, "the action changed nothing");
        QVERIFY(form.Modified());
        QVERIFY(ButtonEnabled(form, "UndoBtn"));
        QVERIFY(!ButtonEnabled(form, "RedoBtn"));

        // Undo is followed by each redo shortcut in turn, Ctrl+Shift+Z and then Ctrl+Y, with an
        // undo between them, so both redo keys are shown to restore the after bytes.
        Keys(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SavedBytes(form), before);
        QVERIFY(!form.Modified());
        // Undoing the only step returns to the opened state: the document is not modified and
        // nothing is left to undo.
        QVERIFY(!ButtonEnabled(form, "UndoBtn"));
        Keys(form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(SavedBytes(form), after);
        QVERIFY(form.Modified());
        Keys(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SavedBytes(form), before);
        Keys(form, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(SavedBytes(form), after);
        // The pages and the strip show the document as it now is.
        QCOMPARE(form.ImageCount->text(), QString::number(form.Animation().Count()));
        // With no frames, the scroll bar's maximum is clamped to 0 rather than -1.
        QCOMPARE(form.ImageScroll->maximum(), std::max(0, form.Animation().Count() - 1));
    }

    // The three values stand for typing 1, 12 and 125 one key at a time. They must merge into a
    // single step, whose undo brings the delay and the field back to the file's 0.
    void typingIntoAFieldIsOneStep() {
        QTemporaryDir dir;
        TVavavezoForm form;
        form.OpenFile(PlainPicture(dir));
        for (const int value : {1, 12, 125}) form.DelayTime->SetValue(value);
        QCOMPARE(form.History().StepCount(), std::size_t(1));
        form.UndoBtnClick();
        QCOMPARE(form.Animation().Frames(0)->Delay(), 0);
        QCOMPARE(form.DelayTime->text(), QStringLiteral("0"));
    }

    void modifiedFlagAndCaptionFollowTheHistory() {
        QTemporaryDir dir;
        const QString path = PlainPicture(dir);
        TVavavezoForm form;
        form.OpenFile(path);
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo - plain.gif"));
        form.DelayTime->SetValue(5);
        QCOMPARE(form.windowTitle(), QStringLiteral("*ZD Gif Vavavezo - plain.gif"));
        // Saving keeps the history; the saved state is the clean one.
        form.SaveBtnClick();
        QVERIFY(!form.Modified());
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo - plain.gif"));
        QVERIFY(form.History().CanUndo());
        // Undoing past the saved state marks the document modified again and brings back the star;
        // redoing to that state clears both.
        form.UndoBtnClick();
        QVERIFY(form.Modified());
        QCOMPARE(form.windowTitle(), QStringLiteral("*ZD Gif Vavavezo - plain.gif"));
        form.RedoBtnClick();
        QVERIFY(!form.Modified());
        // A new change after an undo forgets the saved state's way back.
        form.UndoBtnClick();
        form.DisposalCombo->setCurrentIndex(1);
        QVERIFY(!form.History().CanRedo());
        form.UndoBtnClick();
        QVERIFY(form.Modified());

        // Opening and New start afresh.
        form.OpenFile(path);
        QVERIFY(!form.History().CanUndo() && !form.History().CanRedo());
        QVERIFY(!ButtonEnabled(form, "UndoBtn"));
        form.DelayTime->SetValue(9);
        form.SaveBtnClick();
        form.NewBtnClick();
        // New clears the history, and the title loses the file name.
        QVERIFY(!form.History().CanUndo());
        QCOMPARE(form.windowTitle(), QStringLiteral("ZD Gif Vavavezo"));
    }

    // On a fresh form the undo and redo items exist in the speed bar under these object names, but
    // they start hidden and disabled.
    void undoButtonsAreInTheCustomisationList() {
        TVavavezoForm form;
        for (const char* name : {"UndoBtn", "RedoBtn"}) {
            auto* item = form.findChild<TSpeedItem*>(QString::fromLatin1(name));
            QVERIFY2(item, name);
            QVERIFY2(!item->Visible(), name);
            QVERIFY2(!item->Enabled(), name);
        }
    }

    // With a 64 KiB budget (65536 bytes), adding 1000 delay steps makes the history drop its
    // oldest steps so that it stays within the budget.
    void theOldestStepsGoBeyondTheBudget() {
        TGIFImage image;
        TBitmap picture;
        picture.Allocate(8, 8, 8);
        image.AddFrame(&picture);
        image.EncodeAll();
        TEditHistory history;
        history.SetBudget(std::size_t(64) << 10);
        for (int i = 1; i <= 1000; ++i) {
            // Each step is created on frame 0, changed through ChangeFrame and finished before it
            // is added. Step i sets the delay to i * 10, at most 10000, which fits the 16-bit
            // delay.
            auto step = std::make_unique<TEditStep>(image, 0);
            step->ChangeFrame(image, 0, [i](TGIFFrame& frame) { frame.SetDelay(std::uint16_t(i * 10)); });
            step->Finish(image);
            history.Add(std::move(step));
        }
        QVERIFY(history.Bytes() <= std::size_t(64) << 10);
        QVERIFY(history.StepCount() > 10 && history.StepCount() < 1000);
        // The saved state went with the forgotten steps: undoing all that is
        // left never reaches it.
        while (history.CanUndo()) history.Undo(image);
        QVERIFY(!history.Clean());
        // Undo leaves the steps in place, so StepCount still counts the kept ones. With n kept,
        // steps 1001 - n to 1000 remain, and undoing them all restores step 1000 - n's delay; for
        // example, n = 400 leaves 6000.
        QCOMPARE(image.Frames(0)->Delay(), std::uint16_t(10 * (1000 - history.StepCount())));
    }

    // 1000 steps of property changes and moves on a 300-frame animation take
    // no pixel memory: far less than one copy of the frames' pictures.
    void stepsOfPropertiesAndMovesHoldNoPixels() {
        constexpr int Frames = 300, Side = 100;
        QTemporaryDir dir;
        TVavavezoForm form;
        InsertFrames(form, dir, Frames, Side, Side);
        const std::size_t stepsBefore = form.History().StepCount();
        // mallinfo2 is glibc's allocator report, and uordblks is the number of allocated bytes in
        // use. It is read after the frames are inserted, so only what the steps add gets counted.
        const std::size_t heldBefore = mallinfo2().uordblks;
        // Each pass makes two steps, a delay change and a move down, giving 500 × 2 = 1000.
        // Selecting another frame before each change keeps the changes from merging, and (i * 7) %
        // 299 never picks frame 299, the last one, which could not move down.
        for (int i = 0; i < 500; ++i) {
            form.SelectFrame(i % Frames, true);
            form.DelayTime->SetValue(i % 50 + 1);
            form.SelectFrame((i * 7) % (Frames - 1), true);
            form.DownBtnClick();
        }
        const std::size_t held = mallinfo2().uordblks - heldBefore;
        QCOMPARE(form.History().StepCount() - stepsBefore, std::size_t(1000));
        const std::size_t pixels = std::size_t(Frames) * Side * Side;
        qInfo("1000 steps on %d frames of %dx%d: %zu bytes held (%zu a step; the pictures take %zu)", Frames, Side,
              Side, held, held / 1000, pixels);
        // At one byte a pixel, the frames take 300 × 100 × 100 = 3,000,000 bytes, so the steps may
        // hold under 750,000 bytes, 750 a step on average.
        QVERIFY2(held < pixels / 4, "the steps hold pixel memory");
    }
};

static TRegisterTest<UndoRedoTest> registerUndoRedoTest;

} // namespace vv

#include "UndoRedoTest.moc"
